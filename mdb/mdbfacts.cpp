/*
 * Turns the bytes of an MDB message into typed facts on record.mdb: a setup, an identity, or
 * events such as a coin deposited or a vend approved. addCommandFacts and addReplyFacts are the
 * ways in; both pick a decoder by the device and command already set in record.mdb, so the message
 * must be classified first. The setup and identity decoders check the length before reading a
 * field and return nullopt when it does not fit. Amounts stay in the bus's unscaled units; money
 * turns such units into decimal text.
 */
#include "mdb/mdbfacts.h"

#include "link/bytes.h"

#include <iterator>

using Bytes::be16;
using Mdb::Event;

namespace MdbFacts {

namespace {

// The pointer borrows the array's storage and holds only while the array lives unchanged. Unsigned
// bytes keep values from 0x80 up from turning negative in the shifts and comparisons.
const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// Copies the bytes, so an identity does not depend on the message buffer, which is reused.
QByteArray text(const unsigned char *p, int count)
{
    return QByteArray(reinterpret_cast<const char *>(p), count);
}

// Manufacturer code (3), serial number (12), model (12), version (2 BCD).
Mdb::Identity identityAt(const unsigned char *p)
{
    // Reads 29 bytes from p without a check (3 + 12 + 12 + 2); the callers test the length first.
    Mdb::Identity id;
    id.manufacturer = text(p, 3);
    id.serial = text(p + 3, 12);
    id.model = text(p + 15, 12);
    id.version = be16(p + 27);
    return id;
}

void add(LogRecord &record, Event::Kind kind, quint8 type = 0, quint8 count = 0, quint16 amount = 0)
{
    Event e{kind};
    e.type = type;
    e.count = count;
    e.amount = amount;
    record.mdb.events.append(e);
}

void coinReplyFacts(LogRecord &record, const unsigned char *data, int count)
{
    switch (record.mdb.command) {
    case 0x09:
        record.mdb.setup = coinSetup(data, count);
        break;
    case 0x0B:
        // Bytes are counted here, not activities. coinActivities stops at MaxActivities entries,
        // so a longer reply is left out whole instead of being counted in part.
        if (count > MaxActivities)
            break;
        // An Incomplete activity matches no branch below and so gives no event.
        for (const CoinActivity &a : coinActivities(data, count)) {
            if (a.kind == CoinActivity::Deposited) {
                Event e{Event::CoinDeposited};
                e.type = a.type;
                // One coin per activity: a.count is no count for a deposit, since its bits overlap
                // the routing. 0x52 is type 2 with routing 1, yet a.count holds 5.
                e.count = 1;
                e.routing = a.routing;
                record.mdb.events.append(e);
            } else if (a.kind == CoinActivity::Dispensed) {
                add(record, Event::CoinsDispensed, a.type, a.count);
            } else if (a.kind == CoinActivity::Slugs) {
                add(record, Event::Slugs, 0, a.count);
            } else if (a.kind == CoinActivity::Status) {
                add(record, Event::CoinStatus, a.type);
            }
        }
        break;
    case 0x0F:
        if (record.mdb.subcommand == 0x00)
            record.mdb.identity = coinIdentity(data, count);
        break;
    default:
        break;
    }
}

// Bits 6-4 of a bill POLL status byte with bit 7 set.
void billPollFacts(LogRecord &record, const unsigned char *data, int count)
{
    if (count > MaxActivities)
        return;
    const Event::Kind byRouting[] = {Event::BillStacked, Event::BillEscrowed, Event::BillReturned};
    for (int i = 0; i < count; ++i) {
        // For example 0x94 has bit 7 set, routing 1 and type 4: BillEscrowed of type 4. Routings 3
        // to 7 give no event, as such a byte is also above 0x0F and fails the status test.
        const int routing = (data[i] >> 4) & 7;
        if ((data[i] & 0x80) && routing < 3)
            add(record, byRouting[routing], data[i] & 0x0F);
        else if (data[i] >= 0x01 && data[i] <= 0x0F) // the validator's status bytes
            add(record, Event::BillStatus, data[i]);
    }
}

void billReplyFacts(LogRecord &record, const unsigned char *data, int count)
{
    if (record.mdb.command == 0x31)
        record.mdb.setup = billSetup(data, count);
    else if (record.mdb.command == 0x33)
        billPollFacts(record, data, count);
    else if (record.mdb.command == 0x37 && (record.mdb.subcommand == 0x00 || record.mdb.subcommand == 0x02))
        record.mdb.identity = billIdentity(data, count);
}

// Every reader reply opens with its response code, whichever command it answers.
void readerReplyFacts(LogRecord &record, const unsigned char *data, int count)
{
    // data[0] exists because addReplyFacts turns away replies without a byte before the checksum.
    switch (data[0]) {
    case 0x00:
        add(record, Event::ReaderJustReset);
        break;
    case 0x01:
        record.mdb.setup = readerConfig(data, count);
        break;
    // Lengths of 2 and of 4 to 9 give no event.
    case 0x03:
        // A level 1 reader sends the response code and the funds only.
        if (count == 3 || count >= 10)
            add(record, Event::SessionBegun, 0, 0, be16(data + 1));
        break;
    case 0x05:
        if (count >= 3)
            add(record, Event::VendApproved, 0, 0, be16(data + 1));
        break;
    case 0x06:
        add(record, Event::VendDenied);
        break;
    case 0x07:
        add(record, Event::SessionEnded);
        break;
    case 0x09:
        record.mdb.identity = readerIdentity(data, count);
        break;
    case 0x0A:
        if (count >= 2)
            add(record, Event::ReaderMalfunction, data[1]);
        break;
    default:
        break;
    }
}

bool isReader(Mdb::Device device)
{
    return device == Mdb::Device::Cashless1 || device == Mdb::Device::Cashless2;
}

// The VMC's VEND command: command byte, sub-command, its fields, checksum.
void vendFacts(LogRecord &record, const unsigned char *d, int size)
{
    // Unlike count in the reply decoders, size includes the checksum: a request needs 1 + 1 + 2 +
    // 2 + 1 = 7 bytes, a success 1 + 1 + 2 + 1 = 5. The caller ensures at least 3, so d[1] can be
    // read.
    switch (d[1]) {
    case 0x00: // VEND REQUEST: price, item number
        if (size >= 7) {
            add(record, Event::VendRequested, 0, 0, be16(d + 2));
            // add has no item parameter, so the item goes into the event just appended.
            record.mdb.events.back().item = be16(d + 4);
        }
        break;
    case 0x01:
        add(record, Event::VendCancelRequested);
        break;
    case 0x02: // VEND SUCCESS: item number
        if (size >= 5) {
            add(record, Event::VendSucceeded);
            record.mdb.events.back().item = be16(d + 2);
        }
        break;
    case 0x03:
        add(record, Event::VendFailed);
        break;
    case 0x04:
        add(record, Event::SessionCompleted);
        break;
    default:
        break;
    }
}

} // namespace

QVarLengthArray<CoinActivity, MaxActivities> coinActivities(const unsigned char *data, int count)
{
    QVarLengthArray<CoinActivity, MaxActivities> out;
    for (int i = 0; i < count && out.size() < MaxActivities; ++i) {
        const quint8 b = data[i];
        CoinActivity a{CoinActivity::Status};
        a.first = b;
        // This test must come before the one for 0x20, because that bit belongs to the count or
        // routing here. 0xB2 0x14 reads as Dispensed, type 2, count 3, inTube 20, and not as
        // slugs.
        if (b & 0xC0) { // the two-byte activities
            a.kind = (b & 0x80) ? CoinActivity::Dispensed : CoinActivity::Deposited;
            a.type = b & 0x0F;
            a.count = (b >> 4) & 0x07;
            a.routing = (b >> 4) & 0x03;
            // Stepping i consumes the second byte, which would otherwise be read as an activity of
            // its own.
            if (i + 1 < count)
                a.inTube = data[++i];
            else
                a.kind = CoinActivity::Incomplete;
        } else if (b & 0x20) {
            a.kind = CoinActivity::Slugs;
            a.count = b & 0x1F;
        } else {
            a.type = b; // 0x10-0x1F are no status the standard names
        }
        out.append(a);
    }
    return out;
}

std::optional<Mdb::Setup> coinSetup(const unsigned char *data, int count)
{
    // 7 leading bytes and 16 credits make 23; bytes 5 and 6 are not kept.
    if (count != 23)
        return std::nullopt;
    Mdb::Setup s;
    s.featureLevel = data[0];
    s.country = be16(data + 1);
    s.scaling = data[3];
    s.decimals = data[4];
    s.hasCredits = true;
    for (int i = 0; i < 16; ++i)
        s.credits[size_t(i)] = data[7 + i];
    return s;
}

std::optional<Mdb::Setup> billSetup(const unsigned char *data, int count)
{
    // 11 leading bytes and 16 credits make 27. The scaling takes two bytes here, against one in
    // coinSetup, which shifts the fields after it.
    if (count != 27)
        return std::nullopt;
    Mdb::Setup s;
    s.featureLevel = data[0];
    s.country = be16(data + 1);
    s.scaling = be16(data + 3);
    s.decimals = data[5];
    s.hasCredits = true;
    for (int i = 0; i < 16; ++i)
        s.credits[size_t(i)] = data[11 + i];
    return s;
}

std::optional<Mdb::Setup> readerConfig(const unsigned char *data, int count)
{
    // hasCredits is left at its default, since a reader's configuration brings no credit table.
    if (count < 8 || data[0] != 0x01)
        return std::nullopt;
    Mdb::Setup s;
    s.featureLevel = data[1];
    s.country = be16(data + 2);
    s.scaling = data[4];
    s.decimals = data[5];
    return s;
}

std::optional<Mdb::Identity> coinIdentity(const unsigned char *data, int count)
{
    return count == 33 ? std::optional(identityAt(data)) : std::nullopt;
}

std::optional<Mdb::Identity> billIdentity(const unsigned char *data, int count)
{
    // Both lengths share the same first 29 bytes; the four extra ones of the longer form are not
    // read.
    return count == 29 || count == 33 ? std::optional(identityAt(data)) : std::nullopt;
}

std::optional<Mdb::Identity> readerIdentity(const unsigned char *data, int count)
{
    // 30 is the response code and the 29 bytes identityAt reads.
    if (count < 30 || data[0] != 0x09)
        return std::nullopt;
    return identityAt(data + 1);
}

// The checksum is not tested here; MdbAckGate holds back the facts of a command flagged with a
// checksum error.
void addCommandFacts(LogRecord &record)
{
    const QByteArray &d = record.bytes;
    if (record.mdb.device == Mdb::Device::CoinChanger && record.mdb.command == 0x0D && d.size() == 3) {
        // Low four bits are the coin type, high four the count: 0x32 asks for 3 coins of type 2.
        const quint8 y = quint8(d[1]);
        add(record, Event::DispenseCommand, y & 0x0F, y >> 4);
    }
    if (isReader(record.mdb.device) && (record.mdb.command & 0x0F) == 0x03 && d.size() >= 3)
        vendFacts(record, bytes(d), int(d.size()));
}

// Call this for good replies only: MdbAckGate tests the checksum flag for commands, but takes any
// facts on a reply as valid.
void addReplyFacts(LogRecord &record)
{
    const int count = int(record.bytes.size()) - 1; // the checksum is no field
    if (count < 1)
        return;
    const unsigned char *data = bytes(record.bytes);
    switch (record.mdb.device) {
    case Mdb::Device::CoinChanger:
        coinReplyFacts(record, data, count);
        break;
    case Mdb::Device::BillValidator:
        billReplyFacts(record, data, count);
        break;
    case Mdb::Device::Cashless1:
    case Mdb::Device::Cashless2:
        readerReplyFacts(record, data, count);
        break;
    case Mdb::Device::None:
        break;
    }
}

QString money(qint64 units, quint16 scaling, quint8 decimals)
{
    // Written backwards from the end of a buffer of its own: the digits,
    // the decimal point among them, zeros before a short amount's, the sign.
    const qint64 value = units * scaling;
    // Negating in unsigned arithmetic also holds for the lowest qint64, whose magnitude does not
    // fit a qint64.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    // Room for the worst case: decimals of 255 need 255 digits, a point, a leading zero and a
    // sign.
    char16_t buffer[24 + 256];
    char16_t *const end = std::end(buffer);
    char16_t *p = end;
    do {
        // Units 5, scaling 10 and decimals 2 give the value 50: "0" and "5" are written, the loop
        // goes on as only two characters stand, then come the point and a zero, giving "0.50".
        // With decimals 0 no point is written.
        if (end - p == decimals && decimals > 0)
            *--p = u'.';
        *--p = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 || end - p <= decimals);
    if (value < 0)
        *--p = u'-';
    return QString(reinterpret_cast<const QChar *>(p), end - p);
}

} // namespace MdbFacts
