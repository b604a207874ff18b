/*
 * Turns SETUP, VEND and EXPANSION sub-commands from the controller into titled, indented text in a
 * reading. A decoder writes its title, compares the count with the highest position it reads, and
 * only then touches the payload, so a short message leaves the title and a length error. The
 * tables supply the wording for coded bytes, and the DecoderFields helpers do the formatting. The
 * request ID is handed whole to cardIdentification, which makes its own length check. Nothing is
 * kept between calls, so the decoders may run in any order.
 */
#include "mdb/cardcommands.h"

#include "mdb/cardidentification.h"
#include "mdb/decoderfields.h"

using namespace DecoderFields;

namespace {

// A level outside 1 to 3, such as 0, has no row and takes the caller's fallback text.
const NamedValue vmcFeatureLevels[] = {
    {1, "1 VMC not capable / advanced features not supported"},
    {2, "2 VMC capable and willing to perform advanced features"},
    {3, "3 VMC supports level 02 + optional expansion features"},
};

// Bits 2-0 of the display information byte.
const NamedValue displayFormats[] = {
    {0, "Numbers, uppercase letters, blank, decimal point"},
    {1, "Full ASCII"},
};

// Optional feature bits in the order they are listed; bit 1 always shows
// one of its two texts.
struct FeatureBit
{
    // Used as a shift count on a 32-bit mask, so it must stay within 0 to 31.
    int bit;
    // A null text means that the feature gets no line in that state.
    const char *whenSet;
    const char *whenClear;
};

const FeatureBit optionalFeatures[] = {
    {0, "File Transport Layer supported", nullptr},
    {1, "32 bit monetary format", "16 bit monetary format"},
    {2, "Enable multi currency / multi lingual", nullptr},
    {3, "Enable negative vend", nullptr},
    {4, "Enable data entry", nullptr},
    {5, "Enable 'Always Idle' state", nullptr},
    {6, "Allow 'Remote Vend' feature", nullptr},
    {7, "Allow 'Basket / Partial Refund / Options Price' feature", nullptr},
    {8, "Allow 'Coupon' feature", nullptr},
    {9, "Allow 'Ask Begin Session' feature", nullptr},
};

} // namespace

namespace {

// "    Name : value" (the setup's own spacing) with its field.
void spaced(Reading &r, const char *name, QStringView text)
{
    detail(r, name, u" : ", text, {});
}

// A price as the bus carries it, or the text for its special value.
void price(Reading &r, const char *name, quint16 value, bool special, const char *specialText)
{
    // The caller decides what is special because the marker differs from field to field. The
    // special text is used only when the flag is set, so a caller that passes false may pass null.
    if (special)
        labelled(r, name, QLatin1String(specialText));
    else
        scaled(r, name, value);
}

} // namespace

void setupConfigData(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("Setup Config Data\n"));
    if (count < 5)
        return lengthError(r);
    const unsigned char display = data[4];
    detail(r, "VMC Feature Level", u" : ", nameOf(vmcFeatureLevels, data[1], "Unknown Feature Level"), {});
    spaced(r, "Columns on Display", decimal(data[2]).view());
    spaced(r, "Rows on Display", decimal(data[3]).view());
    hexDetail(r, "Display Information", u" : ", display, 2);
    // The upper five bits are the type and the lower three the format: 0x09 gives type 1 and
    // format 1, "Full ASCII".
    hexDetail(r, "Display Type", u": ", display >> 3, 2);
    labelled(r, "Display Format", nameOf(displayFormats, display & 0x07, "Unused / Unassigned"));
    trim(r);
}

void setupMaxMinPrice(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("Setup Max/Min Prices\n"));
    if (count < 5)
        return lengthError(r);
    // The two limits mark "Unknown" differently, 0xFFFF for the maximum and 0 for the minimum. A
    // maximum of 0 is therefore still shown as a price.
    const quint16 maximum = be16(data + 1);
    const quint16 minimum = be16(data + 3);
    price(r, "Maximum Price", maximum, maximum == 0xFFFF, "Unknown");
    price(r, "Minimum Price", minimum, minimum == 0x0000, "Unknown");
    trim(r);
}

void vendRequest(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("Vend Request\n"));
    if (count < 5)
        return lengthError(r);
    // The price is at positions 1 and 2 and the item at 3 and 4, which is why five bytes are
    // needed.
    const quint16 item = be16(data + 3);
    price(r, "Item Price", be16(data + 1), false, nullptr);
    if (item == 0xFFFF)
        labelled(r, "Item Number", QStringLiteral("Undefined / Not Implemented"));
    else
        labelled(r, "Item Number", item);
    trim(r);
}

void vendSuccess(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("Vend Success\n"));
    if (count < 3)
        return lengthError(r);
    const quint16 item = be16(data + 1);
    if (item == 0xFFFF) {
        labelled(r, "Item Number", QStringLiteral("Undefined (FFFFh)"));
    } else {
        const MonitorText::DecimalText number = decimal(item);
        // The line shows the number twice, so 0x1234 reads "4660 (0x1234)", while the field gets
        // only the decimal text and the number.
        r.text += indent4() % u"Item Number: " % number % u" (0x" % hex(item, 4) % u")\n";
        r.addField(QLatin1String("Item Number"), number.view(), item);
    }
    trim(r);
}

void expansionRequestID(Reading &r, const unsigned char *data, int count)
{
    cardIdentification(r, QStringLiteral("Expansion Request ID\n"), data, count);
}

void expansionOptionalFeature(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("Expansion Optional Feature Bit Enable\n"));
    if (count < 5)
        return lengthError(r);
    // Big-endian, so bit 0 is the lowest bit of position 4. Bits without a table row are ignored.
    const quint32 mask = be32(data + 1);
    r.text += indent4() % u"Enabled Features:\n";
    for (const FeatureBit &feature : optionalFeatures) {
        // A mask of 3 lists the file transport and 32 bit lines. A mask of 0 still lists "16 bit
        // monetary format", so the heading never stands alone.
        const char *name = (mask & (1u << feature.bit)) ? feature.whenSet : feature.whenClear;
        if (name)
            r.text += indent8() % QLatin1String(name) % u'\n';
    }
    trim(r);
}
