#include "mdb/mdbtext.h"

#include "base/reading.h"

namespace MdbText {

namespace {

// Latin-1 control codes: C0, DEL and C1 (0x80-0x9F, among them NEL, a line break).
bool isControl(unsigned char c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// A byte as \xNN written at p; the end of what was written.
char16_t *putHex(char16_t *p, unsigned char c)
{
    static constexpr char16_t HexDigits[] = u"0123456789ABCDEF";
    *p++ = u'\\';
    *p++ = u'x';
    *p++ = HexDigits[c >> 4];
    *p++ = HexDigits[c & 0x0F];
    return p;
}

// One byte read as Latin-1, written at p (four characters at most): markup
// characters marked as the device's (the line's HTML escapes them), controls
// as \xNN, printable Latin-1 as itself, padding spaces included.
char16_t *putLatin1(char16_t *p, unsigned char c)
{
    if (isControl(c))
        return putHex(p, c);
    *p++ = Reading::markupSafe(QChar(c)).unicode();
    return p;
}

void appendHex(QString &out, unsigned char c)
{
    char16_t text[4];
    out.append(QStringView(text, putHex(text, c)));
}

void appendLatin1(QString &out, unsigned char c)
{
    char16_t text[4];
    out.append(QStringView(text, putLatin1(text, c)));
}

// The well-formed UTF-8 sequence at data[0], wholly within count bytes: its
// length (2 to 4) and code point. 0 when the bytes there are no such
// sequence: a stray continuation byte, an overlong form, a surrogate, a code
// point above U+10FFFF, or a sequence cut short (by the field's end, too).
int utf8Sequence(const unsigned char *data, int count, char32_t *codePoint)
{
    const unsigned char lead = data[0];
    int length = 0;
    char32_t value = 0;
    unsigned char low = 0x80; // range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : low;   // no overlong forms
        high = lead == 0xED ? 0x9F : high; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (length > count)
        return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char c = data[i];
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
            return 0;
        value = (value << 6) | (c & 0x3F);
    }
    *codePoint = value;
    return length;
}

// Characters that would break the log line or change how the rest of it
// reads: controls (C1 among them), format characters (bidirectional
// overrides, zero-width marks), the line and paragraph separators, and the
// private-use characters, among which a reading marks the device's markup
// characters.
bool disturbsLine(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_PrivateUse:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

void appendDeviceText(QString &out, const unsigned char *data, int count)
{
    // Written in place into room for the longest (every byte a control's
    // \xNN), and what is left over given back.
    const qsizetype start = out.size();
    out.resize(start + 4 * qMax(count, 0));
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *p = begin + start;
    for (int i = 0; i < count; ++i)
        p = putLatin1(p, data[i]);
    out.truncate(p - begin);
}

QString deviceText(const unsigned char *data, int count)
{
    QString out;
    appendDeviceText(out, data, count);
    return out;
}

void appendDeviceTextUtf8(QString &out, const unsigned char *data, int count)
{
    out.reserve(out.size() + count);
    int i = 0;
    while (i < count) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            appendLatin1(out, c); // ASCII reads the same either way
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const int length = utf8Sequence(data + i, count - i, &codePoint);
        if (length == 0) {
            appendHex(out, c); // the next byte starts afresh
            ++i;
            continue;
        }
        if (disturbsLine(codePoint)) {
            for (int k = 0; k < length; ++k)
                appendHex(out, data[i + k]);
        } else {
            out += codePoint == 0x00A0 ? QString(Reading::markupSafe(QChar(0x00A0))) // no indent
                                       : QString::fromUcs4(&codePoint, 1);
        }
        i += length;
    }
}

QString deviceTextUtf8(const unsigned char *data, int count)
{
    QString out;
    appendDeviceTextUtf8(out, data, count);
    return out;
}

} // namespace MdbText
