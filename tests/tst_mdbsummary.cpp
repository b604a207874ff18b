// The device and money summary: fed by the MDB monitor with every message,
// hidden ones too, and equal to what a plain count of the same frames gives.
#include "link/adapterframe.h"
#include "mdb/mdb.h"
#include "mdb/mdbfacts.h"
#include "mdb/mdbsummary.h"
#include "session/decodesession.h"
#include "sim/simmodes.h"
#include "support/fakehost.h"
#include "support/mdbbus.h"
#include "support/mdbbytes.h"

#include <QtTest>

using Mdb::Device;
using Filter = MonitorHost::Filter;

namespace {

using namespace MdbBytes;

// Counts made straight from the bytes, without the monitor.
struct Tally
{
    // Indexed by the number of the device. Entry 0 takes the commands whose address belongs to no
    // known device.
    MdbSummary::Counters counters[Mdb::DeviceCount];
    quint64 toTubes = 0, toCashBox = 0, rejected = 0, slugs = 0, manual = 0, byCommand = 0;
    quint64 stacked = 0, escrowed = 0, returned = 0;
    // In these pairs index 0 is the first cashless reader and index 1 the second.
    quint64 sessions[2] = {}, approved[2] = {}, approvedAmount[2] = {}, denied[2] = {}, cancelled[2] = {};
    bool cancelPending[2] = {}; // VEND CANCEL sent: the next VEND DENIED is its answer
};

// The money in a good reply counts once the controller's ACK follows it.
void tallyMoney(Tally &t, quint8 command, const QByteArray &d)
{
    // Drops the checksum byte, which must not be read as a status or an amount. The caller passes
    // only replies of two bytes or more, so at least one byte is left for fields[0] below.
    const QByteArray fields = d.chopped(1);
    if (command == 0x0B && fields != QByteArray(1, 0x0B)) {
        for (int i = 0; i < fields.size(); ++i) {
            const quint8 b = quint8(fields[i]);
            // A coin dispensed by hand takes two bytes, with the number of coins in bits 4 to 6 of
            // the first: 92 stands for one coin.
            if (b >= 0x80) {
                t.manual += (b >> 4) & 7;
                ++i;
            } else if (b >= 0x40) {
                // Bits 4 and 5 tell where the coin went: 40 gives 0, the cash box; 52 gives 1, the
                // tubes; other values count as rejected.
                const int routing = (b >> 4) & 3;
                (routing == 0 ? t.toCashBox : routing == 1 ? t.toTubes : t.rejected) += 1;
                // Skips the second byte of the pair. In 52 19 the 19 belongs to the coin, and a
                // second byte of 20 or more would otherwise be counted as an event of its own.
                ++i;
            } else if (b >= 0x20) {
                // The low five bits are the number of slugs, so 21 adds one. Bytes below 20 match
                // no branch and add nothing.
                t.slugs += b & 0x1F;
            }
        }
    } else if (command == 0x33) {
        // The high digit tells what became of the bill: 8 is stacked, 9 escrowed and A returned.
        // So 94 is an escrowed bill, and bytes outside 80 to AF are passed over.
        for (char c : fields) {
            const quint8 b = quint8(c);
            if (b >= 0x80 && b < 0xB0)
                ++(b < 0x90 ? t.stacked : b < 0xA0 ? t.escrowed : t.returned);
        }
    } else if (command == 0x12 || command == 0x62) {
        // The comparison gives 0 or 1, which serves as the index of the reader.
        const int reader = command == 0x62;
        if (fields[0] == 0x03)
            ++t.sessions[reader];
        // The approved amount is the two bytes after the code, high byte first: 05 00 50 adds 80
        // units.
        if (fields[0] == 0x05) {
            ++t.approved[reader];
            t.approvedAmount[reader] += be16(fields, 1);
        }
        // The same code ends both a refused vend and a cancelled one, so the flag left by the
        // controller's commands decides. The flag is not cleared here but by a 03 or 07 reply or
        // by a later command.
        if (fields[0] == 0x06)
            ++(t.cancelPending[reader] ? t.cancelled : t.denied)[reader];
        if (fields[0] == 0x03 || fields[0] == 0x07)
            t.cancelPending[reader] = false;
    }
}

// Walks the messages once and remembers the last command, since a reply does not name its device.
// Money is added only for a reply with a good checksum that the controller acknowledges in the
// very next message.
Tally tally(const QList<Message> &messages)
{
    Tally t;
    quint8 command = 0;
    for (int i = 0; i < messages.size(); ++i) {
        const Message &m = messages[i];
        const quint8 first = quint8(m.data[0]);
        // The size check keeps out a peripheral's one-byte answer: its only byte is also its last
        // and so has the mode bit set, just like the first byte of a command.
        if (m.modes[0] == 1 && m.data.size() > 1 && deviceByAddress(first) == Device::None) {
            ++t.counters[0].unknownCommands;
            // Forgets the earlier command, so an answer to the unknown address is not credited to
            // the device asked before it.
            command = 0;
            continue;
        }
        if (m.modes[0] == 1 && deviceByAddress(first) != Device::None) {
            command = first;
            MdbSummary::Counters &c = t.counters[int(deviceByAddress(first))];
            ++c.commands;
            c.checksumErrors += sumHolds(m.data) ? 0 : 1;
            // The high digit of the second byte is the number of coins to pay out: 0D 23 adds two.
            // A command with a wrong checksum adds none.
            if (first == 0x0D && sumHolds(m.data))
                t.byCommand += quint8(m.data[1]) >> 4;
            // The reader's VEND: CANCEL (01) opens a cancel, REQUEST (00) and
            // SESSION COMPLETE (04) close it, and so does its RESET.
            const Device d = deviceByAddress(first);
            if ((d == Device::Cashless1 || d == Device::Cashless2) && sumHolds(m.data)) {
                const int reader = d == Device::Cashless2;
                // With two bytes there is only the command and its checksum. FF then stands for no
                // subcommand and matches none of the values tested below.
                const quint8 sub = m.data.size() > 2 ? quint8(m.data[1]) : 0xFF;
                // Looking at the low digit alone lets one test serve both readers: 13 and 63 are
                // both VEND.
                if ((first & 0x0F) == 0x03 && sub == 0x01)
                    t.cancelPending[reader] = true;
                if (((first & 0x0F) == 0x03 && (sub == 0x00 || sub == 0x04)) || (first & 0x0F) == 0x00)
                    t.cancelPending[reader] = false;
            }
            continue;
        }
        // From here on the message is an answer or an acknowledgement, and it counts for the
        // device the last command addressed.
        MdbSummary::Counters &c = t.counters[int(deviceByAddress(command))];
        // A peripheral sets the mode bit on the last byte of its message, while the controller
        // leaves it clear.
        const bool fromPeripheral = m.modes.back() == 1;
        // A gap of exactly 5 is still in time. Lateness is counted for one-byte answers too, so
        // this stands ahead of the branch that leaves early.
        c.lateReplies += fromPeripheral && m.gap > 5 ? 1 : 0;
        // 00 and FF count from either side, but AA only from the controller, as it is the
        // controller that asks for a repeat.
        if (m.data.size() == 1) {
            const quint8 b = first;
            c.acks += b == 0x00 ? 1 : 0;
            c.naks += b == 0xFF ? 1 : 0;
            c.rets += b == 0xAA && !fromPeripheral ? 1 : 0;
            continue;
        }
        ++c.replies;
        c.checksumErrors += sumHolds(m.data) ? 0 : 1;
        // The very next message must be a lone 00 without the mode bit. If AA or FF follows
        // instead, this copy of the reply adds no money, and one sent again is judged by what
        // follows it. The length check comes first so that the last message does not look past the
        // end.
        const bool acked = i + 1 < messages.size() && messages[i + 1].data == QByteArray(1, 0)
            && messages[i + 1].modes[0] == 0;
        if (sumHolds(m.data) && acked)
            tallyMoney(t, command, m.data);
    }
    return t;
}

// The summary keeps coins and bills by type while the tally keeps one sum, so the types are added
// up before comparing.
quint64 total(const MdbSummary::PerType &counts)
{
    quint64 n = 0;
    for (quint64 c : counts)
        n += c;
    return n;
}

// Finds a line of the report by device and label. A missing line gives a text that no test
// expects, so it shows up as a failed comparison and not as an empty value.
QString reportValue(const MdbSummary &summary, Device device, const QString &label)
{
    for (const MdbSummary::Group &g : summary.report()) {
        if (g.device != device)
            continue;
        for (const MdbSummary::Line &l : g.lines) {
            if (l.label == label)
                return l.value;
        }
    }
    return QStringLiteral("(none)");
}

// The summary of frames fed through a session with the given filters cleared.
struct Fed
{
    // Feeds everything in the constructor, so a test can look at the result at once. The filters
    // are cleared before the session gets the configuration, and that happens before the first
    // frame.
    explicit Fed(const QList<QByteArray> &frames, std::initializer_list<Filter> cleared = {})
    {
        for (Filter f : cleared)
            host.clearFilter(f);
        session.setConfig(host.config);
        for (const QByteArray &f : frames)
            session.busData(f);
    }
    // Has to stay declared ahead of session: members are built in this order and destroyed in
    // reverse, and session is given a pointer to the host.
    FakeHost host;
    DecodeSession session{&host};
    const MdbSummary &summary() { return session.summary(); }
};

} // namespace

// Each test that feeds frames builds its own Fed, so no counter carries over from one test or row
// to the next.
class TestMdbSummary : public QObject
{
    Q_OBJECT
private slots:
    void moneyText_data();
    void moneyText();
    void cycleCountersEqualAPlainCount();
    void cycleIdentityAndMoney();
    void hiddenPollStillCounted();
    void moneyCountsOnceTheControllerAcknowledges_data();
    void moneyCountsOnceTheControllerAcknowledges();
    void answersPairWithTheLastCommandOnTheWire();
    void readerOutcomes_data();
    void readerOutcomes();
    void clearStartsAfresh();
};

// Two whole cycles of the simulated machine: every counter of every device
// equals the count made from the bytes alone, with or without filters.
void TestMdbSummary::cycleCountersEqualAPlainCount()
{
    const QList<QByteArray> frames = SimModes::cycleFrames(0, 2);
    const Tally t = tally(messagesOf(frames));
    Fed shown(frames);
    Fed hidden(frames, {Filter::Poll, Filter::Coin, Filter::Bill, Filter::Card});
    // Shows that the filters really hid lines. Without this, equal counters would say nothing
    // about hidden messages.
    QVERIFY(hidden.host.lines.size() < shown.host.lines.size());
    // Device::None is included because commands to unknown addresses are counted there.
    for (const Device d : {Device::None, Device::CoinChanger, Device::BillValidator, Device::Cashless1,
                           Device::Cashless2}) {
        for (Fed *fed : {&shown, &hidden}) {
            const MdbSummary::Counters &got = fed->summary().device(d).counters;
            const MdbSummary::Counters &want = t.counters[int(d)];
            // The number of the device serves as the failure text, as the condition alone would
            // not tell which pass of the loop failed.
            const QByteArray which = QByteArray::number(int(d));
            QVERIFY2(got.commands == want.commands, which);
            QVERIFY2(got.replies == want.replies, which);
            QVERIFY2(got.acks == want.acks, which);
            QVERIFY2(got.naks == want.naks, which);
            QVERIFY2(got.rets == want.rets, which);
            QVERIFY2(got.checksumErrors == want.checksumErrors, which);
            QVERIFY2(got.lateReplies == want.lateReplies, which);
            QVERIFY2(got.unknownCommands == want.unknownCommands, which);
        }
    }
    // The cycle has something to count everywhere.
    for (const Device d : {Device::CoinChanger, Device::BillValidator, Device::Cashless1, Device::Cashless2}) {
        // Two zeros would also be equal, so the cycle must really contain commands and ACKs for
        // every device compared.
        QVERIFY(t.counters[int(d)].commands > 0 && t.counters[int(d)].acks > 0);
        QVERIFY(shown.summary().device(d).answered);
    }
    QCOMPARE(t.counters[int(Device::BillValidator)].checksumErrors, 2u);  // one bad reply a cycle
    QCOMPARE(t.counters[int(Device::CoinChanger)].rets, 2u);
    QVERIFY(t.counters[int(Device::CoinChanger)].lateReplies > 0);
    QVERIFY(t.counters[int(Device::BillValidator)].lateReplies > 0);

    const MdbSummary &s = shown.summary();
    QCOMPARE(total(s.coins().toTubes), t.toTubes);
    QCOMPARE(total(s.coins().toCashBox), t.toCashBox);
    QCOMPARE(total(s.coins().rejected), t.rejected);
    QCOMPARE(s.coins().slugs, t.slugs);
    QCOMPARE(total(s.coins().dispensedManually), t.manual);
    QCOMPARE(total(s.coins().dispensedByCommand), t.byCommand);
    QCOMPARE(total(s.bills().stacked), t.stacked);
    QCOMPARE(total(s.bills().escrowed), t.escrowed);
    QCOMPARE(total(s.bills().returned), t.returned);
    for (const Device d : {Device::Cashless1, Device::Cashless2}) {
        const int r = d == Device::Cashless2;
        QCOMPARE(s.reader(d).sessions, t.sessions[r]);
        QCOMPARE(s.reader(d).vendsApproved, t.approved[r]);
        QCOMPARE(s.reader(d).approvedAmount, t.approvedAmount[r]);
        QCOMPARE(s.reader(d).vendsDenied, t.denied[r]);
        QCOMPARE(s.reader(d).vendsCancelled, t.cancelled[r]);
        QVERIFY(t.sessions[r] > 0 && t.approved[r] > 0);
    }
    // The same guard for the money: every kind of event must occur in the frames. Denials and
    // cancels are asked of the first reader only.
    for (quint64 n : {t.toTubes, t.toCashBox, t.rejected, t.slugs, t.manual, t.byCommand, t.stacked,
                      t.escrowed, t.returned, t.denied[0], t.cancelled[0]})
        QVERIFY(n > 0);
}

// What the devices said about themselves, and the money in the machine's
// units, as the report shows them after one cycle.
void TestMdbSummary::cycleIdentityAndMoney()
{
    Fed fed(SimModes::cycleFrames(0, 1));
    const MdbSummary &s = fed.summary();
    struct Row
    {
        Device device;
        const char *label;
        const char *value;
    };
    // Amounts are credits times the scaling factor, with the point set by the decimal places. For
    // the deposited coins, credits 4 and 10 make 14, times 5 is 70, and two places give 0.70.
    const Row rows[] = {
        {Device::CoinChanger, "Manufacturer", "SIM"},
        {Device::CoinChanger, "Serial number", "CC0000000042"},
        {Device::CoinChanger, "Model", "CHANGER 7"},
        {Device::CoinChanger, "Software version", "0120"},
        {Device::CoinChanger, "Feature level", "3"},
        {Device::CoinChanger, "Currency", "ISO 4217 840"},
        {Device::CoinChanger, "Scaling factor", "5"},
        {Device::CoinChanger, "Decimal places", "2"},
        // Type 2 (credit 4) to a tube, type 3 (credit 10) to the cash box.
        {Device::CoinChanger, "Coins deposited", "2 (0.70)"},
        {Device::CoinChanger, "Coins rejected", "1"},
        {Device::CoinChanger, "Slugs", "1"},
        {Device::CoinChanger, "Coins dispensed", "2 (0.40)"},
        {Device::BillValidator, "Model", "VALIDATOR 2"},
        {Device::BillValidator, "Feature level", "2"},
        {Device::BillValidator, "Scaling factor", "100"},
        {Device::BillValidator, "Bills stacked", "1 (5.00)"},
        {Device::BillValidator, "Bills escrowed", "2"},
        {Device::BillValidator, "Bills returned", "1"},
        {Device::Cashless1, "Serial number", "CR0000000099"},
        {Device::Cashless1, "Sessions", "2"},
        {Device::Cashless1, "Vends approved", "1 (1.50)"},
        // VEND REQUEST 250 denied; VEND REQUEST 80 cancelled by the
        // controller's VEND CANCEL, which the reader answers with VEND DENIED.
        {Device::Cashless1, "Vends denied", "1 (2.50)"},
        {Device::Cashless1, "Vends cancelled", "1 (0.80)"},
        {Device::Cashless1, "Vends failed", "0"},
        {Device::Cashless2, "Model", "READER 6"},
        {Device::Cashless2, "Scaling factor", "10"},
        {Device::Cashless2, "Vends approved", "1 (1.50)"},
        {Device::Cashless2, "Answered", "Yes"},
    };
    for (const Row &r : rows)
        QCOMPARE(reportValue(s, r.device, QLatin1String(r.label)), QLatin1String(r.value));
    QVERIFY(s.device(Device::Cashless2).lastSeen.has_value());
}

// A POLL and its ACK hidden by the poll filter still count: the summary is
// fed by the monitor, not by the view.
void TestMdbSummary::hiddenPollStillCounted()
{
    // The first argument of each call is the gap before the message and the second its bytes. Both
    // polls are answered by a lone 00, so there is no data reply in these frames.
    Fed fed(MdbBus().vmc(3, "0B 0B").reply(2, "00").vmc(3, "33 33").reply(2, "00").frames, {Filter::Poll});
    // Confirms that nothing was shown, so the counts below can only come from hidden messages.
    QVERIFY(fed.host.lines.isEmpty());
    const MdbSummary &s = fed.summary();
    QCOMPARE(s.device(Device::CoinChanger).counters.commands, 1u);
    QCOMPARE(s.device(Device::CoinChanger).counters.acks, 1u);
    QCOMPARE(s.device(Device::BillValidator).counters.acks, 1u);
    QVERIFY(s.device(Device::CoinChanger).answered);
    QCOMPARE(*s.device(Device::BillValidator).lastSeen, 50u); // the end of its ACK
}

void TestMdbSummary::moneyCountsOnceTheControllerAcknowledges_data()
{
    QTest::addColumn<QByteArrayList>("frames");
    QTest::addColumn<int>("toTubes");
    // The checksum is added to the bytes: 52 + 19 is 6B. 52 is a coin of type 2 sent to the tubes,
    // which is why the test looks at entry 2.
    const QByteArray deposit = MdbBus::summed("52 19");
    QTest::newRow("acknowledged") << MdbBus().vmc(3, "0B 0B").reply(1, deposit).ack(1, "00").frames << 1;
    // The coin is on the wire twice, but only the second copy is followed by the ACK.
    QTest::newRow("asked again: counted once")
        << MdbBus().vmc(3, "0B 0B").reply(1, deposit).ack(1, "AA").reply(1, deposit).ack(1, "00").frames << 1;
    QTest::newRow("NAKed, then sent again")
        << MdbBus().vmc(3, "0B 0B").reply(1, deposit).ack(1, "FF").vmc(3, "0B 0B").reply(1, deposit)
               .ack(1, "00").frames
        << 1;
    // The next POLL comes where the ACK should be. The reply waiting for it must be dropped and
    // not counted later.
    QTest::newRow("never acknowledged")
        << MdbBus().vmc(3, "0B 0B").reply(1, deposit).vmc(3, "0B 0B").frames << 0;
    // The last byte is 00 where the sum is 6B. The ACK that follows does not make up for a wrong
    // checksum.
    QTest::newRow("checksum wrong")
        << MdbBus().vmc(3, "0B 0B").reply(1, "52 19 00").ack(1, "00").frames << 0;
    // The gap of 9 is over the limit of 5, but lateness has a counter of its own and does not keep
    // the money out.
    QTest::newRow("late reply still counts")
        << MdbBus().vmc(3, "0B 0B").reply(9, deposit).ack(1, "00").frames << 1;
}

void TestMdbSummary::moneyCountsOnceTheControllerAcknowledges()
{
    QFETCH(QByteArrayList, frames);
    QFETCH(int, toTubes);
    Fed fed(frames);
    QCOMPARE(int(fed.summary().coins().toTubes[2]), toTubes);
}

// With the polls hidden, the log and the summary both pair a coin changer's
// reply with the POLL on the wire.
void TestMdbSummary::answersPairWithTheLastCommandOnTheWire()
{
    // The bill validator's POLL comes first on purpose. If hiding the second POLL kept it from
    // being remembered, the coin reply would be paired with 33 and read as a bill event.
    Fed fed(MdbBus().vmc(3, "33 33").reply(2, "00").vmc(3, "0B 0B").reply(2, MdbBus::summed("52 19"))
                .ack(1, "00").frames,
            {Filter::Poll});
    QCOMPARE(fed.host.lines.size(), 2); // the reply and its ACK
    QVERIFY(fed.host.lines.first().contains("Coin Deposited"));
    const MdbSummary &s = fed.summary();
    QCOMPARE(s.coins().toTubes[2], 1u);
    // The validator's lone 00 is an ACK and not a reply, so only the changer has one.
    QCOMPARE(s.device(Device::CoinChanger).counters.replies, 1u);
    QCOMPARE(s.device(Device::BillValidator).counters.replies, 0u);
}

void TestMdbSummary::readerOutcomes_data()
{
    QTest::addColumn<QByteArrayList>("frames");
    QTest::addColumn<int>("sessions");
    QTest::addColumn<int>("denied");
    QTest::addColumn<int>("cancelled");
    QTest::addColumn<int>("failed");
    // A request for 00 50, that is 80 units. The reader's 06 carries no amount, so the sums
    // checked in the test can come only from this request.
    const QByteArray request = MdbBus::summed("13 00 00 50 00 05");
    const QByteArray cancel = MdbBus::summed("13 01");
    const QByteArray denied = MdbBus::summed("06");
    QTest::newRow("denied") << MdbBus().vmc(3, request).reply(1, "00").vmc(3, "12 12").reply(1, denied)
                                   .ack(1, "00").frames << 0 << 1 << 0 << 0;
    // The 00 after the cancel only acknowledges it. The outcome is the 06 that a later POLL
    // brings, and the cancel must be remembered until then.
    QTest::newRow("cancelled: VEND CANCEL, then VEND DENIED to a POLL")
        << MdbBus().vmc(3, request).reply(1, "00").vmc(3, cancel).reply(1, "00").vmc(3, "12 12").reply(1, denied)
               .ack(1, "00").frames << 0 << 0 << 1 << 0;
    QTest::newRow("cancelled: VEND DENIED as the answer to VEND CANCEL")
        << MdbBus().vmc(3, request).reply(1, "00").vmc(3, cancel).reply(1, denied).ack(1, "00").frames
        << 0 << 0 << 1 << 0;
    // The same 06 is sent twice, but the first copy is NAKed, so only the second may count.
    QTest::newRow("cancelled: the answer NAKed and sent again counts once")
        << MdbBus().vmc(3, request).reply(1, "00").vmc(3, cancel).reply(1, "00").vmc(3, "12 12").reply(1, denied)
               .ack(1, "FF").vmc(3, "12 12").reply(1, denied).ack(1, "00").frames << 0 << 0 << 1 << 0;
    // The cancel comes before the request. The new request closes it, so the 06 is a plain denial.
    QTest::newRow("a cancel ends with the next vend request")
        << MdbBus().vmc(3, cancel).reply(1, "00").vmc(3, request).reply(1, "00").vmc(3, "12 12").reply(1, denied)
               .ack(1, "00").frames << 0 << 1 << 0 << 0;
    // The approval is acknowledged first, and then the controller reports with 13 03 that the vend
    // failed. This moves only the failed counter and leaves the denials at zero.
    QTest::newRow("failed after approval")
        << MdbBus().vmc(3, request).reply(1, "00").vmc(3, "12 12").reply(1, MdbBus::summed("05 00 50"))
               .ack(1, "00").vmc(3, MdbBus::summed("13 03")).reply(1, "00").frames << 0 << 0 << 0 << 1;
    QTest::newRow("level 1 BEGIN SESSION: code and funds")
        << MdbBus().vmc(3, "12 12").reply(1, MdbBus::summed("03 01 F4")).ack(1, "00").frames << 1 << 0 << 0 << 0;
    // One byte more than the row above, and no session may be counted: the length of the reply
    // matters as well as its code.
    QTest::newRow("BEGIN SESSION of 4 bytes: no session")
        << MdbBus().vmc(3, "12 12").reply(1, MdbBus::summed("03 01 F4 00")).ack(1, "00").frames << 0 << 0 << 0 << 0;
}

// Denials, cancels and failures of the first reader, each counted apart.
void TestMdbSummary::readerOutcomes()
{
    QFETCH(QByteArrayList, frames);
    QFETCH(int, sessions);
    QFETCH(int, denied);
    QFETCH(int, cancelled);
    QFETCH(int, failed);
    Fed fed(frames);
    const MdbSummary::ReaderBook &r = fed.summary().reader(Device::Cashless1);
    QCOMPARE(int(r.sessions), sessions);
    QCOMPARE(int(r.vendsDenied), denied);
    QCOMPARE(int(r.vendsCancelled), cancelled);
    QCOMPARE(int(r.vendsFailed), failed);
    // Each row has at most one outcome with a price, so the amount is either 0 or 50 in hex. A
    // denied amount must not turn up among the cancelled ones.
    QCOMPARE(int(r.deniedAmount), denied * 0x50);
    QCOMPARE(int(r.cancelledAmount), cancelled * 0x50);
}

void TestMdbSummary::clearStartsAfresh()
{
    Fed fed(SimModes::cycleFrames(0, 1));
    MdbSummary &s = fed.session.summary();
    // A reset has to change the revision too, as it changes what the summary holds.
    const quint64 before = s.revision();
    s.reset();
    QVERIFY(s.revision() != before);
    for (const Device d : {Device::CoinChanger, Device::BillValidator, Device::Cashless1, Device::Cashless2}) {
        QCOMPARE(s.device(d).counters.commands, 0u);
        QCOMPARE(s.device(d).counters.acks, 0u);
        QVERIFY(!s.device(d).answered);
        QVERIFY(!s.device(d).lastSeen);
    }
    QCOMPARE(total(s.coins().toTubes) + total(s.coins().dispensedByCommand) + s.coins().slugs, 0u);
    QCOMPARE(total(s.bills().stacked), 0u);
    QCOMPARE(s.reader(Device::Cashless1).sessions + s.reader(Device::Cashless2).vendsApproved, 0u);
    // Cleared values show as "never" and as a zero amount. The two decimal places in 0.00 come
    // from the changer's setup, which the reset keeps.
    QCOMPARE(reportValue(s, Device::CoinChanger, "Last seen"), QStringLiteral("never"));
    QCOMPARE(reportValue(s, Device::CoinChanger, "Coins deposited"), QStringLiteral("0 (0.00)"));
    // What the devices said about themselves stays.
    QCOMPARE(reportValue(s, Device::CoinChanger, "Serial number"), QStringLiteral("CC0000000042"));
    QCOMPARE(reportValue(s, Device::Cashless2, "Scaling factor"), QStringLiteral("10"));
    // The monitor goes on; the books start from the next message, and a
    // reply waiting for its ACK before the reset is not counted after it.
    const QByteArrayList pending = MdbBus().vmc(3, "0B 0B").reply(1, MdbBus::summed("52 19")).frames;
    for (const QByteArray &f : pending)
        fed.session.busData(f);
    s.reset();
    // The ACK still counts for the changer, because the monitor remembers the last command across
    // the reset. The coin it would have confirmed is gone.
    fed.session.busData(MdbBus().ack(1, "00").frames.first());
    QCOMPARE(total(s.coins().toTubes), 0u);
    QCOMPARE(s.device(Device::CoinChanger).counters.acks, 1u);
}

// Units are multiplied by the scaling factor before the point is set: 40 times 5 is 200, which two
// places turn into 2.00.
void TestMdbSummary::moneyText_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<int>("scaling");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("scaled, two places") << qint64(40) << 5 << 2 << QStringLiteral("2.00");
    QTest::newRow("zero, two places") << qint64(0) << 1 << 2 << QStringLiteral("0.00");
    // With fewer digits than places, zeros fill the gap: 5 must give 0.05 and not 0.5.
    QTest::newRow("below one") << qint64(5) << 1 << 2 << QStringLiteral("0.05");
    QTest::newRow("as many digits as places") << qint64(42) << 1 << 2 << QStringLiteral("0.42");
    QTest::newRow("no places") << qint64(150) << 1 << 0 << QStringLiteral("150");
    QTest::newRow("zero, no places") << qint64(0) << 1 << 0 << QStringLiteral("0");
    // The sign must stay apart from the digits, or the padding would be one zero short or land in
    // front of the minus.
    QTest::newRow("negative") << qint64(-5) << 1 << 2 << QStringLiteral("-0.05");
    // -12345 times 10 is -123450, and three places give -123.450. The last zero stays.
    QTest::newRow("negative, long") << qint64(-12345) << 10 << 3 << QStringLiteral("-123.450");
    QTest::newRow("many places") << qint64(7) << 1 << 9 << QStringLiteral("0.000000007");
    // All 19 digits must come out exactly, which a calculation in double could not give, as it
    // holds only about 16.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << 1 << 4
                             << QStringLiteral("922337203685477.5807");
}

void TestMdbSummary::moneyText()
{
    QFETCH(qint64, units);
    QFETCH(int, scaling);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    // The columns are plain int because rows are easier to write that way. Every value in them
    // fits the narrower types the function takes.
    QCOMPARE(MdbFacts::money(units, quint16(scaling), quint8(decimals)), text);
}

// Nothing here opens a window, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TestMdbSummary)
#include "tst_mdbsummary.moc"
