// The Telnet stream of a serial server with the COM port control option
// (RFC 2217), and the addresses of remote ports: pure code, bytes in and out.
#include "link/comportclient.h"
#include "link/remoteaddress.h"
#include "link/telnetcodec.h"

#include <QtTest>

using namespace Telnet;
using Commands = QList<Command>;

// Feeds fixed byte strings and address texts to the Telnet decoder, the escaping, the COM port
// client and the address parser, and compares exact results. A Decoder returns the plain data and
// appends the commands it finds to a list; feedAll() hands such commands to a ComPortClient one by
// one and joins its replies. The client tests call start() first, then play the server's side with
// answer() and settingsAnswered(). The tests share no state, as each builds its own decoder and
// client. Commands is declared as a meta type because it is a column type in the decode table.
Q_DECLARE_METATYPE(Commands)

namespace {
QByteArray hex(const char *text)
{
    // fromHex() skips characters that are no hex digits, so a typo in a table gives other bytes
    // instead of an error.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

Command negotiated(quint8 verb, quint8 option)
{
    return Command{verb, option, {}};
}

// The payload is what the decoder reports: without the option byte, and with each doubled 0xFF
// already made one.
Command sub(quint8 option, const QByteArray &payload)
{
    return Command{SB, option, payload};
}

// The server's answer to one setting: its code + 100 and the value it set.
QByteArray answer(quint8 code, const QByteArray &value)
{
    return subnegotiation(ComPort, QByteArray(1, char(code + ComPortClient::ServerOffset)) + value);
}

// Each call has a decoder of its own, so fromServer must hold whole commands: one cut off at the
// end is not continued by the next call. Plain data in the stream is thrown away.
QByteArray feedAll(ComPortClient &client, const QByteArray &fromServer)
{
    Decoder decoder;
    Commands commands;
    decoder.decode(fromServer, commands);
    QByteArray out;
    for (const Command &command : commands)
        out += client.take(command);
    return out;
}

// What ser2net answers to the five settings when it sets them as asked.
QByteArray settingsAnswered()
{
    // The baud rate is four bytes, high byte first: 0x0001C200 is 115200. The others are one byte
    // each: 8 data bits, parity 1 for none, 1 stop bit, flow control 1 for none.
    // clientReadyOnConfirmedSettings() relies on the answer to 5 being last.
    return answer(1, hex("0001C200")) + answer(2, hex("08")) + answer(3, hex("01")) + answer(4, hex("01"))
        + answer(5, hex("01"));
}
} // namespace

// Qt Test runs each private slot as a test; one whose name ends in _data fills the table for its
// namesake, which then runs once per row.
class TestTelnetCodec : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void decodeSplitAnywhere_data() { decode_data(); }
    void decodeSplitAnywhere();
    void longSubnegotiationDropped();
    void escape_data();
    void escape();
    void clientStart();
    void clientAnswers_data();
    void clientAnswers();
    void clientReadyOnConfirmedSettings();
    void clientRefusals_data();
    void clientRefusals();
    void clientNotificationsAndFlowControl();
    void address_data();
    void address();
};

// Data and commands are separate columns, so their order relative to each other is not checked.
// decodeSplitAnywhere() uses these rows too, so each must hold wherever the stream is cut.
void TestTelnetCodec::decode_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Commands>("commands");

    QTest::newRow("plain data") << hex("A5 5A 00 08 04 0C 0D 0A") << hex("A5 5A 00 08 04 0C 0D 0A") << Commands();
    QTest::newRow("IAC IAC is one 0xFF") << hex("01 FF FF 02 FF FF FF FF") << hex("01 FF 02 FF FF") << Commands();
    // Telnet's text mode would drop the NUL after a CR; in binary serial data that would lose a
    // byte.
    QTest::newRow("CR NUL stays data") << hex("0D 00 0D 0A") << hex("0D 00 0D 0A") << Commands();
    QTest::newRow("negotiations between data")
        << hex("41 FF FB 03 42 FF FD 2C FF FE 01 FF FC 00 43") << hex("41 42 43")
        << Commands{negotiated(WILL, 3), negotiated(DO, 44), negotiated(DONT, 1), negotiated(WONT, 0)};
    QTest::newRow("subnegotiation") << hex("FF FA 2C 65 00 01 C2 00 FF F0 07")
                                    << hex("07") << Commands{sub(44, hex("65 00 01 C2 00"))};
    // Pairs are read from the left: after 6B, FF FF is one 0xFF of payload, and only the following
    // FF F0 ends it.
    QTest::newRow("subnegotiation with a 0xFF in it")
        << hex("FF FA 2C 6B FF FF FF F0") << QByteArray() << Commands{sub(44, hex("6B FF"))};
    // FF FB does two things here: it closes the payload 6B 10 and starts WILL 1. Only 55 is left
    // as data.
    QTest::newRow("subnegotiation without IAC SE ends at the next command")
        << hex("FF FA 2C 6B 10 FF FB 01 55") << hex("55")
        << Commands{sub(44, hex("6B 10")), negotiated(WILL, 1)};
    // These commands are two bytes long. Taking an option byte after them would swallow the data
    // 61 and 62.
    QTest::newRow("commands of their own") << hex("FF F1 61 FF F9 62 FF F3")
                                            << hex("61 62") << Commands{{NOP, 0, {}}, {249, 0, {}}, {243, 0, {}}};
    QTest::newRow("a stray SE is a command, not data") << hex("FF F0 31") << hex("31") << Commands{{SE, 0, {}}};
    // FF FD still waits for its option, so it is neither reported as a command nor returned as
    // data.
    QTest::newRow("unfinished command at the end") << hex("31 FF FD") << hex("31") << Commands();
}

void TestTelnetCodec::decode()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, data);
    QFETCH(Commands, commands);
    Decoder decoder;
    Commands got;
    QCOMPARE(decoder.decode(stream, got), data);
    QCOMPARE(got, commands);
}

// A read may end anywhere, even inside IAC IAC or a subnegotiation: the
// data and commands come out the same.
void TestTelnetCodec::decodeSplitAnywhere()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, data);
    QFETCH(Commands, commands);
    // The cuts at 0 and at the full size make one of the two reads empty. The second decode() must
    // append to got, or the commands of the first part would be lost.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        Decoder decoder;
        Commands got;
        QByteArray joined = decoder.decode(stream.left(cut), got);
        joined += decoder.decode(stream.mid(cut), got);
        QCOMPARE(joined, data);
        QCOMPARE(got, commands);
    }
    // One byte per call puts a break at every position at once, so a three-byte command spans
    // three calls, which a single cut never does.
    Decoder bytewise;
    Commands got;
    QByteArray joined;
    for (const char byte : stream)
        joined += bytewise.decode(QByteArray(1, byte), got);
    QCOMPARE(joined, data);
    QCOMPARE(got, commands);
}

// A peer that never ends its subnegotiation cannot make it grow: it is
// dropped, and the data after its end comes through.
void TestTelnetCodec::longSubnegotiationDropped()
{
    Decoder decoder;
    Commands got;
    const QByteArray stream = hex("FF FA 2C") + QByteArray(100000, 'x') + hex("FF F0 44 FF FF");
    QCOMPARE(decoder.decode(stream, got), hex("44 FF"));
    QVERIFY(got.isEmpty());
    // The counter goes up by one for the whole subnegotiation, not for each byte lost.
    QCOMPARE(decoder.droppedSubnegotiations(), 1);
    QVERIFY(!decoder.isInCommand());
}

void TestTelnetCodec::escape_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("escaped");
    QTest::newRow("nothing") << QByteArray() << QByteArray();
    QTest::newRow("no 0xFF") << hex("A5 5A 00 08 05 0D 0D 0A") << hex("A5 5A 00 08 05 0D 0D 0A");
    QTest::newRow("0xFF doubled") << hex("FF 01 FF FF") << hex("FF FF 01 FF FF FF FF");
}

void TestTelnetCodec::escape()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, escaped);
    // The qualifier is needed: inside the class, plain escape would name the test slot, which
    // hides the function of the namespace.
    QCOMPARE(Telnet::escape(data), escaped);
    Decoder decoder;
    Commands commands;
    QCOMPARE(decoder.decode(escaped, commands), data); // and back
    QVERIFY(commands.isEmpty());
}

void TestTelnetCodec::clientStart()
{
    ComPortClient client;
    // In order: WILL and DO for binary (0), WILL and DO for suppress go-ahead (3), then WILL alone
    // for COM port control (2C, 44), which the server accepts with DO.
    QCOMPARE(client.start(), hex("FF FB 00 FF FD 00 FF FB 03 FF FD 03 FF FB 2C"));
    QCOMPARE(client.state(), ComPortClient::State::Negotiating);
    QCOMPARE(subnegotiation(ComPort, hex("01 00 01 C2 00")), hex("FF FA 2C 01 00 01 C2 00 FF F0"));
}

void TestTelnetCodec::clientAnswers_data()
{
    QTest::addColumn<QByteArray>("fromServer");
    QTest::addColumn<QByteArray>("answer");
    // The expected bytes come from the client's own lineSettings(), so these rows check when the
    // settings are sent, not what they contain.
    const QByteArray settings = ComPortClient::lineSettings();
    // Agreement to what the client asked for is not answered again.
    QTest::newRow("agreement to binary and go-ahead")
        << hex("FF FD 00 FF FB 00 FF FD 03 FF FB 03") << QByteArray();
    QTest::newRow("the option agreed: the line settings") << hex("FF FD 2C") << settings;
    QTest::newRow("agreed twice: settings once") << hex("FF FD 2C FF FD 2C") << settings;
    QTest::newRow("echo offered: refused") << hex("FF FB 01") << hex("FF FE 01");
    // A DO is refused with WONT (FC), whereas a WILL is refused with DONT (FE).
    QTest::newRow("unknown option asked for: refused") << hex("FF FD 18 FF FD 1F") << hex("FF FC 18 FF FC 1F");
    QTest::newRow("unknown option offered: refused") << hex("FF FB 05") << hex("FF FE 05");
    // These confirm a state that already holds. Answering them could make two peers reply to each
    // other without end.
    QTest::newRow("refusal of a refused option: not answered") << hex("FF FC 05 FF FE 18") << QByteArray();
    // The WILL agrees to the DO sent by start() and gets no reply; the WONT then changes an option
    // that was on, so it is confirmed with DONT.
    QTest::newRow("binary withdrawn after agreement")
        << hex("FF FB 00 FF FC 00") << hex("FF FE 00");
    QTest::newRow("subnegotiation of another option ignored") << hex("FF FA 18 01 FF F0") << QByteArray();
    // What ser2net 4 sends first, then its answer to the client's WILL.
    QTest::newRow("ser2net's greeting")
        << hex("ff fb 03 ff fd 03 ff fb 01 ff fe 01 ff fd 00 ff fb 00 ff fd 2c ff fa 2c 6b 00 ff f0")
        << hex("FF FE 01") + settings;
}

void TestTelnetCodec::clientAnswers()
{
    QFETCH(QByteArray, fromServer);
    QFETCH(QByteArray, answer);
    ComPortClient client;
    client.start();
    // The bytes returned by start() are not part of the expected answer. In the greeting row only
    // WILL 1 and DO 2C draw a reply: the refusal FF FE 01, then the settings.
    QCOMPARE(feedAll(client, fromServer), answer);
    // No row confirms the five settings, so even a client that has sent them is still negotiating.
    QCOMPARE(client.state(), ComPortClient::State::Negotiating);
}

void TestTelnetCodec::clientReadyOnConfirmedSettings()
{
    ComPortClient client;
    client.start();
    // Answers before the option was agreed are none of the client's.
    QCOMPARE(feedAll(client, settingsAnswered()), QByteArray());
    QVERIFY(!client.isReady());
    feedAll(client, hex("FF FD 2C"));
    // The last answer is FF FA 2C 69 01 FF F0, 7 bytes, so cutting 7 off leaves four settings
    // confirmed. The mask answer makes five answers in all, which shows that counting answers is
    // not enough.
    const QByteArray answers = settingsAnswered();
    // All five needed, in any order; the masks' answers do not count.
    QCOMPARE(feedAll(client, answers.left(answers.size() - 7) + answer(10, hex("00"))), QByteArray());
    QVERIFY(!client.isReady());
    QCOMPARE(feedAll(client, answers.right(7)), QByteArray());
    QVERIFY(client.isReady());
    QCOMPARE(client.failure(), QString());
}

void TestTelnetCodec::clientRefusals_data()
{
    QTest::addColumn<QByteArray>("fromServer");
    QTest::addColumn<QString>("failure");
    const QByteArray agreed = hex("FF FD 2C");
    QTest::newRow("option refused") << hex("FF FE 2C") << "the server refuses the COM port control of RFC 2217";
    // 0x00002580 is 9600. The agreement has to come first, since the client ignores answers before
    // it.
    QTest::newRow("baud kept at 9600") << agreed + answer(1, hex("00002580"))
                                       << "the server set the line to 9600 bit/s, not 115200";
    QTest::newRow("seven data bits") << agreed + answer(2, hex("07")) << "the server set 7 data bits, not 8";
    QTest::newRow("even parity") << agreed + answer(3, hex("03")) << "the server set parity even, not none";
    QTest::newRow("two stop bits") << agreed + answer(4, hex("02")) << "the server set 2 stop bits, not 1";
    QTest::newRow("hardware flow control") << agreed + answer(5, hex("03"))
                                           << "the server set flow control hardware, not none";
    // The length is reported instead of a rate made from the three bytes that came.
    QTest::newRow("baud answer cut short") << agreed + answer(1, hex("01C200"))
                                           << "the server's answer to a line setting is 3 bytes long, not 4";
}

void TestTelnetCodec::clientRefusals()
{
    QFETCH(QByteArray, fromServer);
    QFETCH(QString, failure);
    ComPortClient client;
    client.start();
    feedAll(client, fromServer);
    QCOMPARE(client.state(), ComPortClient::State::Failed);
    QCOMPARE(client.failure(), failure);
    // DO 18 would normally draw WONT 18; a failed client sends nothing at all.
    QCOMPARE(feedAll(client, settingsAnswered() + hex("FF FD 18")), QByteArray()); // and stays failed
}

void TestTelnetCodec::clientNotificationsAndFlowControl()
{
    ComPortClient client;
    client.start();
    feedAll(client, hex("FF FD 2C") + settingsAnswered());
    QVERIFY(client.isReady());
    // -1 means that no line state has been reported yet, which keeps it apart from a reported 0.
    QCOMPARE(client.lineState(), -1);
    // The 0xFF travels doubled inside the subnegotiation and must come out as 255; read through a
    // signed char it would be -1. Code 8 suspends the client, and code 9 below resumes it.
    feedAll(client, answer(6, hex("60")) + answer(7, hex("FF")) + answer(8, QByteArray()));
    QCOMPARE(client.lineState(), 0x60);
    QCOMPARE(client.modemState(), 0xFF);
    QVERIFY(client.isSuspended());
    feedAll(client, answer(9, QByteArray()) + answer(0, "ser2net") + answer(12, hex("03")));
    QVERIFY(!client.isSuspended());
    // A later answer that differs (another client set the line) is no fault of this one.
    feedAll(client, answer(1, hex("00002580")));
    // The same 9600 answer makes a client fail while it is still negotiating, as in
    // clientRefusals_data().
    QVERIFY(client.isReady());
}

// The scheme alone decides the kind, so faulty remote addresses keep theirs, with an empty host,
// port 0 and an error text. Local device names give None and no error.
void TestTelnetCodec::address_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind"); // RemoteAddress::Kind
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");
    const int none = int(RemoteAddress::Kind::None);
    const int raw = int(RemoteAddress::Kind::Raw);
    const int telnet = int(RemoteAddress::Kind::Rfc2217);
    QTest::newRow("device") << "/dev/ttyUSB0" << none << "" << 0 << "";
    QTest::newRow("bare name") << "ttyS0" << none << "" << 0 << "";
    QTest::newRow("raw") << "tcp://box.example:4001" << raw << "box.example" << 4001 << "";
    QTest::newRow("rfc2217, scheme in capitals, blanks around")
        << "  RFC2217://127.0.0.1:2217 " << telnet << "127.0.0.1" << 2217 << "";
    QTest::newRow("IPv6") << "rfc2217://[::1]:7000" << telnet << "::1" << 7000 << "";
    QTest::newRow("no port") << "tcp://host" << raw << "" << 0
                             << "tcp://host is no address of the form tcp://HOST:PORT";
    QTest::newRow("port 0") << "tcp://host:0" << raw << "" << 0
                            << "tcp://host:0 has no port number from 1 to 65535 (tcp://HOST:PORT)";
    // 65536 is the first value past 16 bits and would wrap to 0 if it were narrowed unchecked.
    QTest::newRow("port too big") << "rfc2217://host:65536" << telnet << "" << 0
                                  << "rfc2217://host:65536 has no port number from 1 to 65535 (rfc2217://HOST:PORT)";
    // A lenient number conversion would read +80 as 80, so the sign has to be refused separately.
    QTest::newRow("port not a number") << "tcp://host:+80" << raw << "" << 0
                                       << "tcp://host:+80 has no port number from 1 to 65535 (tcp://HOST:PORT)";
    QTest::newRow("a path after the port") << "tcp://host:80/x" << raw << "" << 0
                                           << "tcp://host:80/x has no port number from 1 to 65535 (tcp://HOST:PORT)";
    QTest::newRow("no host") << "tcp://:80" << raw << "" << 0 << "tcp://:80 is no address of the form tcp://HOST:PORT";
    // Without brackets, the colons of the host cannot be told from the one before the port.
    QTest::newRow("IPv6 without brackets") << "tcp://::1:80" << raw << "" << 0
                                           << "tcp://::1:80 is no address of the form tcp://HOST:PORT";
}

void TestTelnetCodec::address()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, error);
    const RemoteAddress address = RemoteAddress::parse(name);
    QCOMPARE(int(address.kind), kind);
    QCOMPARE(RemoteAddress::isRemote(name), kind != int(RemoteAddress::Kind::None));
    QCOMPARE(address.host, host);
    QCOMPARE(int(address.port), port);
    QCOMPARE(address.error, error);
    QCOMPARE(address.isValid(), kind != int(RemoteAddress::Kind::None) && error.isEmpty());
}

// This main() creates no application object, which suits tests without an event loop; one that
// needs timers or sockets would need another macro. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestTelnetCodec)
#include "tst_telnetcodec.moc"
