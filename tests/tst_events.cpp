// The event log and the vend log: over a fixture with every kind of fault
// and over whole simulator cycles, their counts equal counts made straight
// from the bytes (without the monitor) and, for the fixture, counted by hand.
#include "base/csv.h"
#include "link/adapterframe.h"
#include "mdb/mdbsummary.h"
#include "mdb/vendlog.h"
#include "session/decodesession.h"
#include "session/events.h"
#include "sim/simmodes.h"
#include "support/fakehost.h"
#include "support/mdbbus.h"
#include "support/mdbfaults.h"
#include "support/mdbbytes.h"

#include <QtTest>

using Mdb::Device;
using Filter = MonitorHost::Filter;

namespace {

using namespace MdbBytes;

// The device of a command byte by its address bits.

bool isReader(Device d) { return d == Device::Cashless1 || d == Device::Cashless2; }

// The events and vends as a technician would count them on a printout of
// the bytes: the rules of session/events.h, applied message by message.
struct Count
{
    // Keyed by the kind names EventLog uses. An entry appears only when it is first incremented,
    // so a kind that never occurs is absent here, and a whole-map comparison also catches a kind
    // that only one side counted.
    QMap<QString, int> kinds;
    // Vends per reader: sessions, approved, denied, cancelled, failed.
    int sessions[2] = {}, approved[2] = {}, denied[2] = {}, cancelled[2] = {}, failed[2] = {};
    int coins = 0, bills = 0;

    // What is remembered of one device between messages. Whether it has ever answered decides how
    // its silence is counted, and the statuses of its last acknowledged POLL reply decide which
    // ones are new.
    struct Peer
    {
        bool answered = false, stopped = false;
        int missed = 0;
        QSet<int> statuses;
    };
    Peer peers[Mdb::DeviceCount];
    // Set by a command to a known device and cleared by whatever the peripheral sends back. If it
    // is still set when the next command comes, the earlier command went unanswered.
    bool waiting = false;
    Device waitingFor = Device::None;
    quint8 command = 0;
    // Set per reader by VEND CANCEL. A reader answers a cancel with the same VEND DENIED it uses
    // for a refusal, so only this flag tells the two apart.
    bool cancel[2] = {};
    QByteArray pending; // a good reply waiting for the controller's ACK
    quint8 pendingCommand = 0;

    // A device that has answered before gives two unanswered-command events and then, on the third
    // miss in a row, one stopped-answering; further misses are silent until it answers. A device
    // that has never answered gives three unanswered-command events and then nothing, and never
    // counts as stopped.
    void unanswered(Device d)
    {
        Peer &p = peers[int(d)];
        ++p.missed;
        if (p.stopped || (!p.answered && p.missed > 3))
            return;
        if (p.answered && p.missed >= 3) {
            p.stopped = true;
            ++kinds["stopped-answering"];
        } else {
            ++kinds["unanswered-command"];
        }
    }
    // Takes anything the peripheral sends, even with a bad checksum, as proof that it is alive. A
    // gap of 5 is still on time and 6 is late; that is counted before the device is looked at, so
    // a late reply after an unknown command counts too.
    void answer(Device d, const Message &m)
    {
        waiting = false;
        if (m.gap > 5)
            ++kinds["late-reply"];
        if (d == Device::None)
            return;
        Peer &p = peers[int(d)];
        // Tested before the flag is cleared below, so one return gives one answering-again.
        if (p.stopped)
            ++kinds["answering-again"];
        p.stopped = false;
        // Only misses in a row add up: two misses, an answer and two more misses never reach the
        // three of stopped-answering.
        p.missed = 0;
        p.answered = true;
    }
    // Counts a code only when the last acknowledged reply did not hold it. A changer that reports
    // 7, 7, nothing, 7 in four replies gives two events, one for the first 7 and one for the last.
    void statuses(Device d, const QSet<int> &now)
    {
        // Coin: 1, 2, 10 are work, not faults; bill: 3 (busy). 11 and 6: JUST RESET.
        const QSet<int> skip = d == Device::CoinChanger ? QSet<int>{1, 2, 10} : QSet<int>{0, 3};
        const int reset = d == Device::CoinChanger ? 11 : 6;
        for (int code : now) {
            if (skip.contains(code) || peers[int(d)].statuses.contains(code))
                continue;
            ++kinds[code == reset ? "just-reset"
                                  : d == Device::CoinChanger ? "coin-status" : "bill-status"];
        }
        // The new set replaces the old one instead of joining it, so a code missing from this
        // reply counts again when it returns. This must come after the loop above, which still
        // compares with the old set.
        QSet<int> kept;
        for (int code : now)
            if (!skip.contains(code))
                kept.insert(code);
        peers[int(d)].statuses = kept;
    }
    // Runs when the controller ACKs a reply, and only then do its coins, bills, statuses and vends
    // count. A reply that is repeated after a RET is therefore counted once.
    void acknowledged(quint8 cmd, const QByteArray &reply)
    {
        const Device d = deviceByAddress(cmd);
        // Drops the checksum. A lone byte is handled as ACK or NAK and never gets here, so at
        // least one byte is left for f[0] below.
        const QByteArray f = reply.chopped(1);
        QSet<int> now;
        if (cmd == 0x0B && f != QByteArray(1, 0x0B)) {
            for (int i = 0; i < f.size(); ++i) {
                const quint8 b = quint8(f[i]);
                // A coin activity takes two bytes. The second is stepped over, or in 51 03 the 03
                // would be read as a status. A first byte with nothing after it is ignored here;
                // layout() counts it as incomplete.
                if (b >= 0x40 && i + 1 < f.size()) {
                    // Only deposits below 0x80 are coins, and bits 4 and 5 give their routing,
                    // where 3 means rejected. 0x51 has routing 1 and counts; 0x71 has routing 3
                    // and does not.
                    coins += b < 0x80 && ((b >> 4) & 3) != 3;
                    ++i;
                } else if (b < 0x10) {
                    now.insert(b);
                }
            }
        } else if (cmd == 0x0B) {
            now.insert(11);
        } else if (cmd == 0x33) {
            for (char c : f) {
                const quint8 b = quint8(c);
                // Only a bill with routing 0, stacked, counts. One held in escrow has 0x90 to 0x9F
                // and is left out, so a bill is not counted both on arrival and when it is
                // stacked.
                bills += b >= 0x80 && b < 0x90;
                if (b >= 0x01 && b <= 0x0F)
                    now.insert(b);
            }
        }
        // Called even when the reply held no status at all, because the empty set is what ends the
        // statuses reported before.
        if (cmd == 0x0B || cmd == 0x33)
            statuses(d, now);
        if (!isReader(d))
            return;
        // The comparison gives 0 for Cashless 1 and 1 for Cashless 2, the index into the
        // per-reader arrays.
        const int r = d == Device::Cashless2;
        switch (quint8(f[0])) {
        case 0x00: ++kinds["just-reset"]; break;
        case 0x03:
            // A session counts only at a length that layout() accepts. With 5 bytes it gives a
            // length-error and no session, but the cancel flag is cleared either way.
            if (f.size() == 3 || f.size() >= 10)
                ++sessions[r];
            cancel[r] = false;
            break;
        case 0x05: ++approved[r]; break;
        case 0x06:
            // Chooses the array first and then increments this reader's element in it, so one VEND
            // DENIED goes to exactly one of the two counts.
            ++(cancel[r] ? cancelled : denied)[r];
            ++kinds[cancel[r] ? "vend-cancelled" : "vend-denied"];
            break;
        case 0x07: cancel[r] = false; break;
        case 0x0A: ++kinds["reader-malfunction"]; break;
        default: break;
        }
    }
    // Follows the cancel flag through the reader's commands. The low four bits name the command
    // whichever of the two addresses it went to: 0 is RESET and 3 is VEND. These take effect when
    // sent, without waiting for an ACK.
    void readerCommand(Device d, const QByteArray &m)
    {
        const int r = d == Device::Cashless2;
        // The last byte is the checksum, so a subcommand needs at least three bytes. For a shorter
        // command 0xFF stands in, which matches none of the cases below.
        const quint8 sub = m.size() > 2 ? quint8(m[1]) : 0xFF;
        if ((m[0] & 0x0F) == 0x00 || ((m[0] & 0x0F) == 0x03 && (sub == 0x00 || sub == 0x04)))
            cancel[r] = false;
        if ((m[0] & 0x0F) == 0x03 && sub == 0x01)
            cancel[r] = true;
        if ((m[0] & 0x0F) == 0x03 && sub == 0x03) {
            ++kinds["vend-failed"];
            ++failed[r];
        }
    }
    // What the decoding of a reply finds wrong with its layout, good
    // checksum or not: a coin activity cut off, a BEGIN SESSION neither of
    // level 1 (3 bytes) nor of level 2 (10 bytes).
    void layout(const QByteArray &f)
    {
        if (command == 0x0B) {
            for (int i = 0; i < f.size(); ++i) {
                // The increment inside the condition steps over the second byte of an activity.
                // For 51 alone it reaches the size of 1 and counts; for 51 03 it reaches 1 of 2
                // and the loop goes on behind it.
                if (quint8(f[i]) >= 0x40 && ++i == f.size())
                    ++kinds["incomplete"];
            }
        }
        if ((command == 0x12 || command == 0x62) && quint8(f[0]) == 0x03 && f.size() != 3 && f.size() < 10)
            ++kinds["length-error"];
    }
    // Sorts a message by its mode bits. Set on the first byte it is a command, set on the last
    // byte it comes from the peripheral, and otherwise it is the controller's answer to a reply.
    void message(const Message &m)
    {
        const quint8 first = quint8(m.data[0]);
        const Device d = deviceByAddress(first);
        const bool commandBit = m.modes[0] == 1;
        // In a one-byte message the first byte is also the last, so the mode bit alone cannot tell
        // a command from a peripheral's ACK or NAK. Such a byte is a command only if its address
        // bits name a device.
        if (commandBit && (d != Device::None || m.data.size() > 1)) {
            // Must come before waitingFor is overwritten, since the miss belongs to the device of
            // the previous command. A command still waiting when the frames end is not counted.
            if (waiting)
                unanswered(waitingFor);
            // A reply the controller never acknowledged is dropped here, and its facts with it.
            pending.clear();
            waiting = d != Device::None;
            waitingFor = d;
            command = d != Device::None ? first : 0;
            if (d == Device::None) {
                ++kinds["unknown-command"];
                return;
            }
            // The changer's EXPANSION knows IDENTIFICATION, FEATURE ENABLE
            // and SEND DIAGNOSTIC STATUS.
            if (first == 0x0F && m.data.size() > 1 && !QList<int>{0, 1, 5}.contains(quint8(m.data[1])))
                ++kinds["unknown-subcommand"];
            // A command with a bad checksum still waits for an answer, but it does not touch the
            // cancel flag. The unknown-subcommand check above is independent, so one command can
            // count for both.
            if (!sumHolds(m.data))
                ++kinds["checksum-error"];
            else if (isReader(d))
                readerCommand(d, m.data);
            return;
        }
        const Device to = deviceByAddress(command);
        if (m.modes.back() == 1 && m.data.size() == 1) { // the peripheral's ACK or NAK
            answer(to, m);
            if (first == 0xFF)
                ++kinds["nak"];
            // A bare ACK to a POLL means nothing to report, so a status that comes after it is a
            // new one.
            if (first == 0x00 && (command == 0x0B || command == 0x33))
                peers[int(to)].statuses.clear();
            return;
        }
        if (m.modes.back() == 1) { // a data reply
            answer(to, m);
            layout(m.data.chopped(1));
            // Cleared before the check, so that an ACK following a reply with a bad checksum finds
            // nothing to count.
            pending.clear();
            if (sumHolds(m.data)) {
                pending = m.data;
                pendingCommand = command;
            } else {
                ++kinds["checksum-error"];
            }
            return;
        }
        // An ACK without a pending reply counts nothing. After RET or NAK the reply is forgotten
        // below, and its facts wait for a repeat that is acknowledged.
        switch (first) { // the controller's answer to a reply
        case 0x00:
            if (!pending.isEmpty())
                acknowledged(pendingCommand, pending);
            break;
        case 0xAA: ++kinds["ret"]; break;
        case 0xFF: ++kinds["nak"]; break;
        default: ++kinds["unknown-data"]; break;
        }
        pending.clear();
    }
};

// Starts from a fresh Count each time, so no device state or cancel flag carries over from one
// list of frames to another.
Count countOf(const QList<QByteArray> &frames)
{
    Count c;
    for (const Message &m : messagesOf(frames))
        c.message(m);
    return c;
}

// Turns the log's hash into the same map type as Count::kinds, so that QCOMPARE can set the two
// side by side.
QMap<QString, int> kindsOf(const EventLog &log)
{
    QMap<QString, int> out;
    const QHash<QString, quint64> counts = log.perKind();
    for (auto i = counts.begin(); i != counts.end(); ++i)
        out[i.key()] = int(i.value());
    return out;
}

// The fixture counted by hand, kind by kind.
const QMap<QString, int> FixtureKinds = {
    {"checksum-error", 2},     {"nak", 2},             {"ret", 1},
    {"late-reply", 1},         {"unknown-command", 1}, {"unknown-subcommand", 1},
    {"unknown-data", 1},       {"length-error", 1},    {"incomplete", 1},
    {"unanswered-command", 5}, {"stopped-answering", 1}, {"answering-again", 1},
    {"just-reset", 3},         {"coin-status", 3},     {"bill-status", 2},
    {"reader-malfunction", 1}, {"vend-denied", 1},     {"vend-cancelled", 1},
    {"vend-failed", 1},
};

// A session that has been fed all the frames at construction, each with the same time of 1000,
// ready to be questioned.
struct Fed
{
    explicit Fed(const QList<QByteArray> &frames, bool hideAll = false)
    {
        if (hideAll) {
            for (Filter f : {Filter::Poll, Filter::Coin, Filter::Bill, Filter::Card})
                host.clearFilter(f);
        }
        // The session gets its filters through the configuration, so they are cleared before this
        // call.
        session.setConfig(host.config);
        for (const QByteArray &f : frames)
            session.busData(f, 1000);
    }
    // Declared before the session, which holds a pointer to it: members are built in this order
    // and destroyed in reverse, so the host outlives the session.
    FakeHost host;
    DecodeSession session{&host};
};

// What a filter reads of each event without its text is what the whole event says.
bool facetsMatch(const EventLog &log)
{
    for (qsizetype i = 0; i < log.size(); ++i) {
        const Event e = log.at(i);
        const EventLog::Facets f = log.facetsAt(i);
        if (f.severity != e.severity || f.kind != e.kind || f.device != e.device) {
            qWarning() << "event" << i << e.kind << e.device << "facets" << f.kind << f.device;
            return false;
        }
    }
    return true;
}
} // namespace

class TestEvents : public QObject
{
    Q_OBJECT
private slots:
    void fixtureHasEveryKind();
    void eventsEqualAPlainCount_data();
    void eventsEqualAPlainCount();
    void vendsEqualAPlainCount_data();
    void vendsEqualAPlainCount();
    void eventsNameTheirMessage();
    void eventsOfHiddenMessagesSaySo();
    void statusEndsWithAPlainAnswer_data();
    void statusEndsWithAPlainAnswer();
    void fixtureVendRows();
    void csvQuoting();
    void serialsNeverCountBack();
    void capKeepsTheNewest();
    void linkEvents();
};

// The hand count and the plain count agree on the fixture: the plain count
// is sound, and the fixture holds every kind that messages make.
void TestEvents::fixtureHasEveryKind()
{
    QCOMPARE(countOf(MdbFaults::fixture()).kinds, FixtureKinds);
    // Kinds marked as link come from the connection, not from bus messages, so the fixture cannot
    // hold them. A new message kind in the table fails here until the fixture shows it.
    for (const EventKinds::Kind &k : EventKinds::all())
        QVERIFY2(k.link || FixtureKinds.contains(QLatin1String(k.key)), k.key);
}

void TestEvents::eventsEqualAPlainCount_data()
{
    QTest::addColumn<QByteArrayList>("frames");
    QTest::addColumn<bool>("hideAll");
    QTest::newRow("fault fixture") << MdbFaults::fixture() << false;
    QTest::newRow("fault fixture, every filter cleared") << MdbFaults::fixture() << true;
    // The last two rows run whole cycles. In the final one the devices already have a history of
    // answers when the faults begin, and the plain count must follow the same history.
    QTest::newRow("two simulator cycles") << QByteArrayList(SimModes::cycleFrames(0, 2)) << false;
    QTest::newRow("simulator cycles, then the fixture")
        << QByteArrayList(SimModes::cycleFrames(0, 3) + MdbFaults::fixture()) << true;
}

void TestEvents::eventsEqualAPlainCount()
{
    QFETCH(QByteArrayList, frames);
    QFETCH(bool, hideAll);
    Fed fed(frames, hideAll);
    const EventLog &log = fed.session.events();
    const Count want = countOf(frames);
    QCOMPARE(kindsOf(log), want.kinds);
    // Nothing was dropped by the cap, so the counters and the events still held describe the same
    // set.
    QCOMPARE(log.added(), quint64(log.size()));
    // The per-device counts must add up to the total, which fails if an event is counted under no
    // device or under two.
    quint64 perDevice = 0;
    for (quint64 n : log.perDevice())
        perDevice += n;
    QCOMPARE(perDevice, log.added());
    QVERIFY(facetsMatch(log));
}

void TestEvents::vendsEqualAPlainCount_data()
{
    QTest::addColumn<QByteArrayList>("frames");
    QTest::newRow("fault fixture") << MdbFaults::fixture();
    QTest::newRow("three simulator cycles") << QByteArrayList(SimModes::cycleFrames(0, 3));
}

void TestEvents::vendsEqualAPlainCount()
{
    QFETCH(QByteArrayList, frames);
    // Every filter is cleared, so the vends must be counted from the messages themselves and not
    // from what the log shows.
    Fed fed(frames, true);
    const VendLog &log = fed.session.vends();
    const Count want = countOf(frames);
    for (const Device d : {Device::Cashless1, Device::Cashless2}) {
        const int r = d == Device::Cashless2;
        QCOMPARE(int(log.reader(d).sessions), want.sessions[r]);
        QCOMPARE(int(log.reader(d).approved), want.approved[r]);
        QCOMPARE(int(log.reader(d).denied), want.denied[r]);
        QCOMPARE(int(log.reader(d).cancelled), want.cancelled[r]);
        QCOMPARE(int(log.reader(d).failed), want.failed[r]);
        // The summary counts the same.
        QCOMPARE(int(fed.session.summary().reader(d).vendsCancelled), want.cancelled[r]);
        QCOMPARE(int(fed.session.summary().reader(d).vendsDenied), want.denied[r]);
    }
    int coins = 0, bills = 0, vends = 0;
    for (const VendRow &row : log.rows()) {
        // A rejected coin may have a row but is no coin taken, matching the routing test in
        // Count::acknowledged.
        coins += row.kind == VendRow::Kind::Coin && row.routing != Mdb::Rejected;
        bills += row.kind == VendRow::Kind::Bill;
        vends += row.kind == VendRow::Kind::Vend && row.price.has_value();
    }
    QCOMPARE(coins, want.coins);
    QCOMPARE(bills, want.bills);
    // Failed vends are not added to the sum: a vend fails only after its approval, so it is
    // already among the approved.
    QCOMPARE(vends, want.approved[0] + want.denied[0] + want.cancelled[0] + want.approved[1] + want.denied[1]
                        + want.cancelled[1]);
    // Without this, a fixture lacking one of these would pass with zero on both sides.
    QVERIFY(want.cancelled[0] > 0 && want.denied[0] > 0 && want.coins > 0 && want.bills > 0);
}

// An event names the record of its message: its serial, tick and time.
void TestEvents::eventsNameTheirMessage()
{
    struct Serials : FakeHost
    {
        void appendRecord(const LogRecord &r) override
        {
            ticks[r.serial] = r.startTick;
            FakeHost::appendRecord(r);
        }
        QHash<qint64, quint32> ticks;
    } host;
    DecodeSession session(&host);
    session.setConfig(host.config);
    for (const QByteArray &f : MdbFaults::fixture())
        session.busData(f, 42);
    const QList<Event> events = session.events().events();
    // The sum of the hand count in FixtureKinds; a fault added to the fixture changes both.
    QCOMPARE(events.size(), 30);
    for (const Event &e : events) {
        // Checked before the lookup below, because operator[] on a missing serial would quietly
        // insert a tick of 0. No filter is cleared here, so every event's message is in the log.
        QVERIFY2(host.ticks.contains(e.serial), qPrintable(e.kind));
        QCOMPARE(*e.tick, host.ticks[e.serial]);
        QCOMPARE(e.timeUs, 42);
        // Compares two truths, so it fails both for a listed kind that is no error and for an
        // error of a kind not listed.
        QCOMPARE(e.severity == Event::Severity::Error,
                 QStringList({"checksum-error", "stopped-answering", "coin-status", "bill-status",
                              "reader-malfunction", "vend-failed"}).contains(e.kind));
    }
    // Returns the first event of the kind, or an empty one whose text cannot match. Of the
    // fixture's three coin-status events only the first is checked by its text.
    const auto find = [&](const char *kind) {
        for (const Event &e : events)
            if (e.kind == QLatin1String(kind))
                return e;
        return Event();
    };
    QCOMPARE(find("vend-denied").text, QString("Cashless 1 denied the vend of item 12 for 1.50"));
    QCOMPARE(find("vend-cancelled").text,
             QString("The vend of item 5 for 0.80 was cancelled (VEND CANCEL, answered by VEND DENIED)"));
    QCOMPARE(find("stopped-answering").text,
             QString("The coin changer stopped answering: 3 commands in a row without an answer"));
    QCOMPARE(find("answering-again").device, QString("coin changer"));
    QCOMPARE(find("unknown-command").device, QString("MDB"));
    QCOMPARE(find("coin-status").text, QString("The coin changer reports: Tube Jam"));
    QCOMPARE(find("reader-malfunction").text,
             QString("Cashless 1 reports a malfunction: error code 0x83 (Reader failure)"));
}

// An event whose message a display filter kept out of the log says so,
// whichever message it names: the one with the fault (a late reply), an
// unanswered command, a reply whose facts counted at its ACK (JUST RESET).
void TestEvents::eventsOfHiddenMessagesSaySo()
{
    struct Shown : FakeHost
    {
        void appendRecord(const LogRecord &r) override
        {
            serials.insert(r.serial);
            FakeHost::appendRecord(r);
        }
        QSet<qint64> serials;
    } host;
    // Only POLL is hidden, so the fixture gives both hidden and shown messages and the flag is
    // tested both ways.
    host.clearFilter(Filter::Poll);
    DecodeSession session(&host);
    session.setConfig(host.config);
    for (const QByteArray &f : MdbFaults::fixture())
        session.busData(f, 42);
    QSet<QString> hiddenKinds;
    for (const Event &e : session.events().events()) {
        QCOMPARE(e.hidden, !host.serials.contains(e.serial));
        if (e.hidden)
            hiddenKinds.insert(e.kind);
    }
    // Makes sure the comparison above met hidden events of each sort, and the check after it that
    // enough records were still shown.
    for (const char *kind : {"late-reply", "unanswered-command", "stopped-answering", "just-reset"})
        QVERIFY2(hiddenKinds.contains(QLatin1String(kind)), kind);
    QVERIFY(host.serials.size() > 20);
}

// The fixture's vends row by row, money in the reader's units (scale 1, 2 decimals).
// A status repeated in the following POLL replies is one event; a POLL
// answered without it in between, by an ACK or by an acknowledged reply that
// carries no facts (0x41: a bill tried while disabled), ends it.
void TestEvents::statusEndsWithAPlainAnswer_data()
{
    QTest::addColumn<QByteArray>("between");
    QTest::addColumn<bool>("acknowledged");
    QTest::addColumn<int>("statuses");
    QTest::newRow("repeated") << MdbBus::hex("01 01") << true << 1;
    QTest::newRow("peripheral ACK") << MdbBus::hex("00") << false << 2;
    QTest::newRow("plain reply") << MdbBus::hex("41 41") << true << 2;
    // Without the ACK the middle reply never counts, so the status from the first POLL still
    // stands at the third: one event. Acknowledged, as in the row above, the same bytes empty the
    // set and the third POLL gives a second.
    QTest::newRow("plain reply not acknowledged") << MdbBus::hex("41 41") << false << 1;
}

void TestEvents::statusEndsWithAPlainAnswer()
{
    QFETCH(QByteArray, between);
    QFETCH(bool, acknowledged);
    QFETCH(int, statuses);
    MdbBus bus;
    bus.vmc(2, "33 33").reply(2, "01 01").ack(2, "00");
    bus.vmc(2, "33 33").reply(2, between);
    if (acknowledged)
        bus.ack(2, "00");
    bus.vmc(2, "33 33").reply(2, "01 01").ack(2, "00");
    Fed fed(bus.frames);
    QCOMPARE(fed.session.events().countOf("bill-status"), quint64(statuses));
    // The total equals the status count, so the exchange raises no other kind, not even where the
    // ACK is left out.
    QCOMPARE(fed.session.events().size(), qsizetype(statuses));
}

void TestEvents::fixtureVendRows()
{
    Fed fed(MdbFaults::fixture());
    QStringList rows;
    for (const VendRow &row : fed.session.vends().rows()) {
        // All six texts are filled in by one arg() call, so a percent sign in one of them is not
        // taken for a place marker. An empty routing or result leaves its spaces, which is why the
        // expected rows have double and triple ones.
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(row.deviceText(), row.price ? row.money(*row.price) : QStringLiteral("-"),
                         row.kind == VendRow::Kind::Vend ? row.outcomeText() : row.routingText(),
                         row.resultText(), row.funds ? row.money(*row.funds) : QStringLiteral("-"),
                         row.sessionEnded ? QStringLiteral("ended") : QStringLiteral("open"));
    }
    QCOMPARE(rows, QStringList({"coin changer - tubes  - open", "bill validator -   - open",
                                "cashless 1 1.50 denied  5.00 ended", "cashless 1 0.80 cancelled  5.00 ended",
                                "cashless 1 1.00 failed failure 5.00 ended"}));
}

void TestEvents::csvQuoting()
{
    VendRow row;
    // Headings and fields are listed separately, and a column added to only one of them would
    // shift the rest.
    QCOMPARE(VendLog::csvColumns().size(), VendLog::csvFields(row).size());
    const QString csv = VendLog::csv({row});
    QVERIFY(csv.startsWith("kind,time,tick,device,"));
    QVERIFY(csv.endsWith("\r\n"));
    // One line end for the header and one for the single row.
    QCOMPARE(csv.count("\r\n"), 2);
    // A comma or a quote in a field is quoted, its quotes doubled.
    QCOMPARE(Csv::field("a,b"), QString("\"a,b\""));
    QCOMPARE(Csv::field("say \"x\""), QString("\"say \"\"x\"\"\""));
    QCOMPARE(Csv::field("two\nlines"), QString("\"two\nlines\""));
    QCOMPARE(Csv::field("plain"), QString("plain"));
}

// A reset of the session starts the logs afresh but never the serials.
void TestEvents::serialsNeverCountBack()
{
    Fed fed(MdbFaults::fixture());
    const qint64 next = fed.session.nextSerial();
    QVERIFY(next > 0);
    fed.session.reset();
    QCOMPARE(fed.session.events().size(), 0);
    QCOMPARE(fed.session.vends().rows().size(), 0);
    QCOMPARE(fed.session.nextSerial(), next);
    fed.session.busData(MdbFaults::fixture().first(), 1);
    // The first frame makes one record and takes one serial, continuing from before the reset. An
    // old serial therefore never names a newer record.
    QCOMPARE(fed.session.nextSerial(), next + 1);
}

void TestEvents::capKeepsTheNewest()
{
    // With room for three, the five events 0 to 4 leave 2, 3 and 4. The count per kind still
    // includes the two dropped ones.
    EventLog log(3);
    for (int i = 0; i < 5; ++i)
        log.addLinkEvent(i, "noise", QString::number(i));
    QCOMPARE(log.size(), 3);
    QCOMPARE(log.added(), 5u);
    QCOMPARE(log.dropped(), 2u);
    QCOMPARE(log.at(0).text, QString("2"));
    QCOMPARE(log.at(2).text, QString("4"));
    QCOMPARE(log.countOf("noise"), 5u);
    const quint64 revision = log.revision();
    log.reset();
    // A reset must change the revision too, or a reader that compares revisions would keep showing
    // the old events.
    QVERIFY(log.revision() != revision);
    QCOMPARE(log.size(), 0);
    QCOMPARE(log.countOf("noise"), 0u);
}

void TestEvents::linkEvents()
{
    EventLog log;
    // Given no severity, the event takes the one of its kind. It belongs to no bus message, hence
    // the serial of -1 below.
    log.addLinkEvent(5, "frame-given-up", "A frame given up", std::nullopt, 37);
    log.addLinkEvent(6, "port-lost", "Port lost", Event::Severity::Warning);
    QCOMPARE(log.at(0).severity, Event::Severity::Warning);
    QCOMPARE(*log.at(0).count, 37);
    QCOMPARE(log.at(0).device, QString("link"));
    QCOMPARE(log.at(0).serial, -1);
    QCOMPARE(log.at(1).severity, Event::Severity::Warning); // its own, not the kind's error
    QCOMPARE(EventKinds::severity(u"port-lost"), Event::Severity::Error);
    QCOMPARE(EventKinds::name(u"vend-cancelled"), QString("Vend cancelled"));
    QCOMPARE(log.countOfDevice("link"), 2u);
    // A kind missing from the table must still give the same facets as its whole event.
    log.addLinkEvent(7, "hub-reset", "A kind of no table entry");
    QVERIFY(facetsMatch(log));
}

QTEST_GUILESS_MAIN(TestEvents)
#include "tst_events.moc"
