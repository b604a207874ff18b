// The firmware upgrader against the loader peer (the box side), through the
// upgrader's input function: CRC, text messages, INI and DAT packets,
// acknowledgements, rejection, resending and the end of the upgrade mode.
#include "base/apppaths.h"
#include "firmware/crc16.h"
#include "firmware/fwupgrade.h"
#include "firmware/loadertext.h"
#include "sim/loaderpeer.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The port as the upgrader sees it: records every write.
class CaptureDevice : public QIODevice
{
public:
    // Opened at construction, so the device is already writable when Rig hands it to FWUpgrade.
    CaptureDevice() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    QByteArray take()
    {
        // Empties only what has gathered since the last call. The writes list is left alone, so
        // packets can still be counted over a whole run after the pump or a test has taken the
        // bytes.
        const QByteArray d = pending;
        pending.clear();
        return d;
    }
    QList<QByteArray> writes;

protected:
    // Nothing can be read here: the box's bytes reach the upgrader through direct calls of
    // upgradeHandling.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        pending.append(data, size);
        // One entry per write call. packetsWithSequence looks at the first bytes of each entry, so
        // it counts a packet only if the upgrader writes it in one piece.
        writes.append(QByteArray(data, size));
        return size;
    }

private:
    QByteArray pending;
};

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

// High byte first, as in the sequence numbers of the packets and the fields of the INI file: 768
// is 0x0300 and becomes 03 00.
QByteArray be16(int v)
{
    return bytes({(v >> 8) & 0xFF, v & 0xFF});
}

// Layout by offset: "UP" at 0, a 1 at 2, the chunk field at 4, the packet count at 6, four zero
// bytes at 8, the version from 12 and a closing zero. With the default version that makes 12 + 5 +
// 1 = 18 bytes. The chunk field is only shown in the status; tests pass 1, 3 or 5 there while
// packets carry up to 768 bytes.
QByteArray iniFile(int chunkField, int total, const QByteArray &version = "2.0.1")
{
    return QByteArray("UP") + be16(1) + be16(chunkField) + be16(total) + QByteArray(4, '\0') + version
        + QByteArray(1, '\0');
}

// The i / 256 term shifts every block of 256 bytes by one, so chunks differ from each other: byte
// 0 is 0, byte 768 is 3. Without it each 768-byte chunk would be the same, and a chunk sent twice
// or in the wrong order would not show in a comparison.
QByteArray image(int size)
{
    QByteArray b;
    for (int i = 0; i < size; ++i)
        b.append(char((i * 7 + i / 256) & 0xFF));
    return b;
}

// The CRC covers the whole packet, the leading 02 and the sequence included, and is appended high
// byte first: 02 00 01 01 02 03 gets 9C C5. The packet is taken by value, so the caller's bytes
// stay as they were.
QByteArray withCrc(QByteArray packet)
{
    const unsigned short crc =
        Cal_CRC16(reinterpret_cast<const unsigned char *>(packet.constData()), unsigned(packet.size()));
    packet.append(char(crc >> 8));
    packet.append(char(crc & 0xFF));
    return packet;
}

// Opening with WriteOnly truncates an existing file, which filesChangedDuringTheUpgrade relies on
// to put new content in place during a run. The file is closed when f goes out of scope, before
// the caller continues.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// An upgrader with a real firmware dialog, a firmware directory and a port
// that records what goes out.
struct Rig
{
    QTemporaryDir dir;
    QLabel labelStatus;
    QProgressBar progressBar;
    // Declared before the upgrader that writes to it. Members are destroyed in reverse order, so
    // the upgrader is gone before its port, the label and the progress bar are.
    CaptureDevice port;
    std::unique_ptr<FWUpgrade> up;
    QTimer pump;
    // Not owned, and null until runAsync sets it. The peer has to stay alive for as long as the
    // event loop can still tick the pump.
    LoaderPeer *peer = nullptr;
    QStringList texts; // status texts as the exchange saw them

    Rig()
    {
        up = std::make_unique<FWUpgrade>(&port);
        QObject::connect(up.get(), &FWUpgrade::statusChanged, &labelStatus, &QLabel::setText);
        QObject::connect(up.get(), &FWUpgrade::progressChanged, &progressBar, &QProgressBar::setValue);
        // Answers reach the upgrader only while the upgrade mode lasts, as
        // the receiver steps aside only then.
        progressBar.setValue(0); // as the dialog starts
        QObject::connect(&pump, &QTimer::timeout, [this] {
            // The status is recorded before the peer's answer goes in. In the other order an
            // acknowledgement would replace "Response Timeout 2 sequence 2" with the text of the
            // next packet before the list had seen it. Repeats of the same text are kept once.
            if (texts.isEmpty() || texts.last() != status())
                texts.append(status());
            // The port is emptied on each tick, even when there is no peer to hear it, so the peer
            // gets every byte once and in order.
            const QByteArray out = port.take();
            if (!peer || out.isEmpty())
                return;
            const QByteArray answer = peer->feed(out);
            if (!answer.isEmpty() && up->upgradeInProgress)
                up->upgradeHandling(answer);
        });
        pump.setInterval(1);
    }

    QString firmwareDir() const { return dir.path() + "/firmware"; }

    // False covers two cases: a file could not be written, or openFirmware refused the pair. Tests
    // with unsuitable files count on the second and then read the reason from status(). Both names
    // share the suffix, because the pair is matched by it.
    bool install(const QByteArray &ini, const QByteArray &dat, const QString &suffix = "_2.0.1.bin")
    {
        QDir().mkpath(firmwareDir());
        return writeFile(firmwareDir() + "/INI" + suffix, ini) && writeFile(firmwareDir() + "/DAT" + suffix, dat)
            && up->openFirmware(firmwareDir());
    }

    QString status() const { return labelStatus.text(); }

    // Box bytes in, program bytes to the peer, until both are quiet.
    void exchange(LoaderPeer &box, QByteArray fromBox)
    {
        // Runs entirely within the call, without the event loop, so neither the guard nor a
        // response time-out can fire in the middle, however short its interval. It ends when the
        // peer has nothing more to say, which is also how a quiet or rejecting peer stops it.
        while (!fromBox.isEmpty()) {
            up->upgradeHandling(fromBox);
            fromBox = box.feed(port.take());
        }
    }

    // The upgrade start and a running exchange driven by the event loop.
    void runAsync(LoaderPeer &box)
    {
        // The mode flag and the guard are set by hand here, as upgradeHandling is called directly.
        // The first byte from the box is handed over at once; everything after it passes through
        // the pump, one step per tick, which leaves room for the timers to fire in between.
        peer = &box;
        up->upgradeInProgress = true;
        up->guardTimer->start();
        up->upgradeHandling(box.start());
        pump.start();
    }

    // Counts sends over the whole run, resends included. A packet has 5 bytes around its payload
    // (02, two for the sequence, two for the CRC), so a size above 5 means that it carries
    // something. The uchar casts keep bytes from 0x80 up from turning negative when the sequence
    // is put together.
    int packetsWithSequence(int sequence) const
    {
        int n = 0;
        for (const QByteArray &w : port.writes)
            if (w.size() > 5 && w[0] == 0x02 && ((uchar(w[1]) << 8) | uchar(w[2])) == sequence)
                ++n;
        return n;
    }
};

// The third byte is the length of the whole message, 3 header bytes + 6 characters = 9. Each pair
// of characters is one byte, low nibble first, XORed with its index: "16" is 0x61 ^ 0 = a, "36" is
// 0x63 ^ 1 = b, "16" is 0x61 ^ 2 = c.
const QByteArray textAbc = bytes({0x7E, 0x24, 0x09}) + "163616";

} // namespace

// The cases follow or disturb one course. The box sends 16 and gets E9; it sends a text message
// and gets the text back; it sends 06 and gets the INI packet as sequence 0; then each 06 with
// sequence k brings DAT packet k + 1, until the last one is acknowledged. state() moves from
// Rx_Token through Rx_UP and Rx_INI to Rx_Data on the way, and returns to Rx_Token when the
// upgrade ends, is rejected or is stopped.
class TestCrcUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void crc16_data();
    void crc16();
    void textCodec_data();
    void textCodec();
    void datPacketExample();
    void textMessage_data();
    void textMessage();
    void textTokenShowsAndEchoesOnce();
    void upgradeTokenWithoutFirmwareIsDropped();
    void wholeUpgradeShowsProgress();
    void chunks_data();
    void chunks();
    void acknowledgementOfAnotherSequenceIgnored();
    void rejection();
    void stallAfterARejectionAndANewStartIsShown();
    void resendingWhileTheModeLasts();
    void endAfterTheLastResend();
    void guardEndsModeWhenIniUnanswered();
    void responseTimeoutWithoutSequenceBytes_data();
    void responseTimeoutWithoutSequenceBytes();
    void shortIniFiles_data();
    void shortIniFiles();
    void datFileChecked_data();
    void datFileChecked();
    void filesChangedDuringTheUpgrade_data();
    void filesChangedDuringTheUpgrade();
    void pairChoice_data();
    void pairChoice();
    void loaderPeerAnswers_data();
    void loaderPeerAnswers();
};

void TestCrcUpgrade::crc16_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    // 0x31C3 is the well-known check value of CRC-16/XMODEM: polynomial 0x1021, initial value 0,
    // no reflection. The zero start value is also why the empty input gives 0.
    QTest::newRow("check value 123456789") << QByteArray("123456789") << 0x31C3;
    QTest::newRow("empty") << QByteArray() << 0x0000;
    QTest::newRow("single A") << QByteArray("A") << 0x58E5;
    QTest::newRow("DAT packet 1 of 01 02 03") << bytes({0x02, 0x00, 0x01, 0x01, 0x02, 0x03}) << 0x9CC5;
}

void TestCrcUpgrade::crc16()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc);
    QCOMPARE(int(Cal_CRC16(reinterpret_cast<const unsigned char *>(data.constData()), unsigned(data.size()))),
             crc);
}

void TestCrcUpgrade::textCodec_data()
{
    QTest::addColumn<QByteArray>("characters");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("odd");
    QTest::newRow("163616 is abc") << QByteArray("163616") << QByteArray("abc") << false;
    // The missing high nibble counts 45: (45 * 16 + 1) mod 256 = 0xD1, xor 2.
    QTest::newRow("odd count") << QByteArray("16361") << QByteArray("ab\xD3") << true;
    QTest::newRow("loader encoding") << LoaderText::encode("LOADER_1.0") << QByteArray("LOADER_1.0") << false;
    QTest::newRow("empty") << QByteArray() << QByteArray() << false;
}

void TestCrcUpgrade::textCodec()
{
    QFETCH(QByteArray, characters);
    QFETCH(QByteArray, text);
    QFETCH(bool, odd);
    // Starts as the opposite of the expected value, so the comparison below fails if decode leaves
    // the flag untouched.
    bool wasOdd = !odd;
    QCOMPARE(LoaderText::decode(characters, &wasOdd), text);
    QCOMPARE(wasOdd, odd);
}

void TestCrcUpgrade::datPacketExample()
{
    Rig rig;
    // The INI names 3 as chunk and asks for 1 packet, and the DAT holds just 3 bytes, so the first
    // DAT packet is also the last and short enough to spell out in full.
    const QByteArray ini = iniFile(3, 1);
    QVERIFY(rig.install(ini, bytes({1, 2, 3})));
    rig.up->upgradeHandling(bytes({0x16}));
    QCOMPARE(rig.port.take(), bytes({0xE9}));
    rig.up->upgradeHandling(textAbc);
    QCOMPARE(rig.port.take(), QByteArray("abc"));
    QCOMPARE(rig.status(), QString("abc"));
    rig.up->upgradeHandling(bytes({0x06}));
    // The INI file travels unchanged as the payload of sequence 0, with the same framing as a DAT
    // packet.
    QCOMPARE(rig.port.take(), withCrc(bytes({0x02, 0x00, 0x00}) + ini));
    QCOMPARE(rig.status(), QString("V : 2.0.1 Chunk : 3 Total : 1 "));
    rig.up->upgradeHandling(bytes({0x06, 0x00, 0x00}));
    QCOMPARE(rig.port.take(), bytes({0x02, 0x00, 0x01, 0x01, 0x02, 0x03, 0x9C, 0xC5}));
    QCOMPARE(rig.status(), QString("Sequence : 1"));
    // Progress counts packets sent, not acknowledged: 1 of 1 gives 100 although the box has not
    // yet answered this packet.
    QCOMPARE(rig.progressBar.value(), 100);
}

void TestCrcUpgrade::textMessage_data()
{
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<QByteArray>("echo");
    QTest::addColumn<int>("stateAfter");

    QTest::newRow("abc in one piece") << QList<QByteArray>{textAbc} << QByteArray("abc") << int(FWUpgrade::Rx_INI);
    // The first arrival holds 5 of the 9 bytes that the length byte announces. The upgrader has to
    // keep them and join them to the rest.
    QTest::newRow("L beyond the bytes received waits")
        << QList<QByteArray>{textAbc.left(5), textAbc.mid(5)} << QByteArray("abc") << int(FWUpgrade::Rx_INI);
    // The empty second arrival calls the upgrader once more without new data; by then the stray
    // byte must be gone and the message behind it read.
    QTest::newRow("stray byte before the message")
        << QList<QByteArray>{QByteArray("x") + textAbc, QByteArray()} << QByteArray("abc")
        << int(FWUpgrade::Rx_INI);
    // L below 3 cannot hold its own header: the three bytes go, nothing is
    // echoed and the upgrader still waits for a text message.
    QTest::newRow("L below 3 refused") << QList<QByteArray>{bytes({0x7E, 0x24, 0x02, 0x31})} << QByteArray()
                                       << int(FWUpgrade::Rx_UP);
    QTest::newRow("L below 3, then a good message")
        << QList<QByteArray>{bytes({0x7E, 0x24, 0x00}), textAbc} << QByteArray("abc") << int(FWUpgrade::Rx_INI);
    // Length 8 is 3 header bytes + 5 characters. The last pair has only its low nibble, and the
    // byte that comes out of it is echoed like any other.
    QTest::newRow("odd character count")
        << QList<QByteArray>{bytes({0x7E, 0x24, 0x08}) + "16361"} << QByteArray("ab\xD3") << int(FWUpgrade::Rx_INI);
}

void TestCrcUpgrade::textMessage()
{
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(QByteArray, echo);
    QFETCH(int, stateAfter);
    Rig rig;
    QVERIFY(rig.install(iniFile(1, 1), image(10)));
    rig.up->upgradeHandling(bytes({0x16}));
    QCOMPARE(rig.port.take(), bytes({0xE9}));
    // The expected message has to be announced before the call that prints it. Qt Test fails the
    // row if it does not appear, so this also checks that the warning is given.
    if (QByteArray(QTest::currentDataTag()).startsWith("odd"))
        QTest::ignoreMessage(QtDebugMsg, "Warning: Nibble array size is odd!");
    for (int i = 0; i < arrivals.size(); ++i) {
        rig.up->upgradeHandling(arrivals[i]);
        // Only this row looks at the port between arrivals. The other rows let the output gather,
        // so the check after the loop sees everything sent since E9.
        if (i + 1 < arrivals.size() && QByteArray(QTest::currentDataTag()).startsWith("L beyond"))
            QCOMPARE(rig.port.take(), QByteArray()); // nothing dropped, nothing sent yet
    }
    QCOMPARE(rig.port.take(), echo);
    QCOMPARE(int(rig.up->state()), stateAfter);
    // The lone D3 byte is not valid UTF-8. Converting the expected echo the same way gives the
    // replacement character that the label shows.
    if (!echo.isEmpty())
        QCOMPARE(rig.status(), QString::fromUtf8(echo));
}

void TestCrcUpgrade::textTokenShowsAndEchoesOnce()
{
    Rig rig;
    rig.up->responseTimeoutMs = 20;
    rig.up->upgradeInProgress = true;
    LoaderPeer box;
    rig.exchange(box, box.announce("Loader ready"));
    // Two separate writes: the answer to the token first, then the echo of the text, each sent
    // once.
    QCOMPARE(rig.port.writes, (QList<QByteArray>{bytes({0xF7}), QByteArray("Loader ready")}));
    QCOMPARE(rig.status(), QString("Loader ready"));
    QCOMPARE(int(rig.up->state()), int(FWUpgrade::Rx_Token));
    // With no message awaiting an answer the resend must be off. Otherwise the text on display
    // would soon be replaced by a time-out notice, here after 20 ms.
    QVERIFY(!rig.up->resending()); // no "Response Timeout" follows
}

void TestCrcUpgrade::upgradeTokenWithoutFirmwareIsDropped()
{
    Rig rig;
    // No install() has run, so there is no firmware to offer. The upgrader stays silent instead of
    // answering E9, which would lead the box into an exchange that cannot be completed.
    rig.up->upgradeHandling(bytes({0x16}));
    QCOMPARE(rig.port.writes.size(), 0);
    QCOMPARE(int(rig.up->state()), int(FWUpgrade::Rx_Token));
}

void TestCrcUpgrade::wholeUpgradeShowsProgress()
{
    Rig rig;
    const QByteArray ini = iniFile(5, 3);
    // 2036 bytes: two full packets and one of 500, matching the count of 3 in the INI.
    const QByteArray dat = image(2 * 768 + 500);
    QVERIFY(rig.install(ini, dat));
    QSignalSpy progress(&rig.progressBar, &QProgressBar::valueChanged);
    QSignalSpy ended(rig.up.get(), &FWUpgrade::upgradeEnd);
    rig.up->upgradeInProgress = true;
    LoaderPeer box("LDR_7");
    rig.exchange(box, box.start());

    QVERIFY(box.finished());
    QCOMPARE(box.ini(), ini);
    QCOMPARE(box.image(), dat);
    QList<int> values;
    for (const QList<QVariant> &args : progress)
        values.append(args.at(0).toInt());
    // Whole percentages rounded down: 100 / 3 = 33, 200 / 3 = 66, then 100. The 0 set by Rig comes
    // before the spy exists, and the bar reports only changes, so no 0 appears.
    QCOMPARE(values, (QList<int>{33, 66, 100}));
    QCOMPARE(rig.status(), QString("Upgrade end: upgrade succeeded, firmware version 2.0.1 sent"));
    QCOMPARE(ended.size(), 1);
    QVERIFY(!rig.up->upgradeInProgress);
    QVERIFY(!rig.up->guardTimer->isActive());
    QCOMPARE(int(rig.up->state()), int(FWUpgrade::Rx_Token));
}

void TestCrcUpgrade::chunks_data()
{
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("payloadSizes");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("endText");
    QTest::newRow("1000 bytes in 2 chunks") << 1000 << 2 << QList<int>{768, 232} << QByteArray("3.0")
                                            << "Upgrade end: upgrade succeeded, firmware version 3.0 sent";
    QTest::newRow("no version") << 1000 << 2 << QList<int>{768, 232} << QByteArray()
                                << "Upgrade end: upgrade succeeded (the INI file names no version)";
    // Exactly one full packet; no empty packet may follow to mark the end. The next row goes one
    // byte over and needs a second packet with a payload of 1, unpadded.
    QTest::newRow("768 bytes in 1 chunk") << 768 << 1 << QList<int>{768} << QByteArray("2.0.1")
                                          << "Upgrade end: upgrade succeeded, firmware version 2.0.1 sent";
    QTest::newRow("769 bytes in 2 chunks, the last of 1") << 769 << 2 << QList<int>{768, 1} << QByteArray("2.0.1")
                                                          << "Upgrade end: upgrade succeeded, firmware version 2.0.1 sent";
}

void TestCrcUpgrade::chunks()
{
    QFETCH(int, imageSize);
    QFETCH(int, total);
    QFETCH(QList<int>, payloadSizes);
    QFETCH(QByteArray, version);
    QFETCH(QString, endText);
    Rig rig;
    const QByteArray dat = image(imageSize);
    QVERIFY(rig.install(iniFile(1, total, version), dat));
    QSignalSpy ended(rig.up.get(), &FWUpgrade::upgradeEnd);
    rig.up->upgradeInProgress = true;
    rig.up->upgradeHandling(bytes({0x16}));
    rig.up->upgradeHandling(textAbc);
    rig.up->upgradeHandling(bytes({0x06}));
    // Drops E9, the echo and the INI packet, so that the loop sees DAT packets alone.
    rig.port.take();
    QList<int> sizes;
    QByteArray sent;
    for (int k = 0; k <= total; ++k) {
        // Acknowledging k asks for packet k + 1, and k = 0 acknowledges the INI packet. The loop
        // therefore runs one step past the last packet: acknowledging sequence total sends nothing
        // and ends the upgrade.
        rig.up->upgradeHandling(bytes({0x06}) + be16(k));
        const QByteArray packet = rig.port.take();
        if (k == total) {
            QCOMPARE(packet, QByteArray());
            break;
        }
        QCOMPARE(packet.left(3), bytes({0x02}) + be16(k + 1));
        // Cuts off the last two bytes and computes them again, which checks the CRC over the
        // header and the payload. The payload itself is what remains after 3 header and 2 CRC
        // bytes.
        QCOMPARE(packet, withCrc(packet.left(packet.size() - 2)));
        sizes.append(int(packet.size()) - 5);
        sent.append(packet.mid(3, packet.size() - 5));
    }
    QCOMPARE(sizes, payloadSizes);
    QCOMPARE(sent, dat);
    QCOMPARE(rig.status(), endText);
    QCOMPARE(ended.size(), 1);
    QVERIFY(!rig.up->upgradeInProgress);
}

void TestCrcUpgrade::acknowledgementOfAnotherSequenceIgnored()
{
    Rig rig;
    QVERIFY(rig.install(iniFile(1, 6), image(6 * 768)));
    // Token, text message and acknowledgement arrive in one call. The upgrader has to work through
    // them in turn, as a port may deliver several messages together.
    rig.up->upgradeHandling(bytes({0x16}) + textAbc + bytes({0x06}));
    for (int k = 0; k < 4; ++k)
        rig.up->upgradeHandling(bytes({0x06}) + be16(k));
    QCOMPARE(rig.up->currentSequence(), quint16(4));
    rig.port.take();
    // Packet 4 is outstanding, so an acknowledgement of 5 must neither send anything nor move the
    // sequence. The matching 4 afterwards shows that the upgrader was still waiting as before.
    rig.up->upgradeHandling(bytes({0x06, 0x00, 0x05}));
    QCOMPARE(rig.port.take(), QByteArray());
    QCOMPARE(rig.up->currentSequence(), quint16(4));
    QCOMPARE(int(rig.up->state()), int(FWUpgrade::Rx_Data));
    rig.up->upgradeHandling(bytes({0x06, 0x00, 0x04}));
    QCOMPARE(rig.port.take().left(3), bytes({0x02, 0x00, 0x05}));
}

void TestCrcUpgrade::rejection()
{
    Rig rig;
    QVERIFY(rig.install(iniFile(1, 3), image(3 * 768)));
    // The 20 ms can only run out in QTRY_VERIFY below, since exchange does not enter the event
    // loop. The status read right after the exchange is therefore the one set by the rejection.
    rig.up->guardTimer->setInterval(20);
    LoaderPeer box;
    box.rejectPacket(2);
    rig.up->upgradeInProgress = true;
    rig.up->guardTimer->start();
    rig.exchange(box, box.start());
    QCOMPARE(rig.status(), QString("Upgrade was rejected"));
    QCOMPARE(int(rig.up->state()), int(FWUpgrade::Rx_Token));
    QVERIFY(!rig.up->resending());
    // The guard ends the mode later; the rejection stays what the user reads.
    QTRY_VERIFY(!rig.up->upgradeInProgress);
    QCOMPARE(rig.status(), QString("Upgrade was rejected"));
}

// The box starts over while the mode still lasts after a rejection; when
// that second attempt gets stuck the user learns that it stopped.
void TestCrcUpgrade::stallAfterARejectionAndANewStartIsShown()
{
    Rig rig;
    QVERIFY(rig.install(iniFile(1, 3), image(3 * 768)));
    rig.up->guardTimer->setInterval(200);
    LoaderPeer first;
    first.rejectPacket(2);
    rig.up->upgradeInProgress = true;
    rig.up->guardTimer->start();
    rig.exchange(first, first.start());
    QCOMPARE(rig.status(), QString("Upgrade was rejected"));

    // Goes through the same open mode with a new peer that does not answer the INI packet,
    // sequence 0. The earlier rejection must no longer hold back the stop text once this attempt
    // hangs; in rejection() the guard leaves the status alone.
    LoaderPeer second;
    second.stayQuiet(0);
    rig.exchange(second, second.start());
    QCOMPARE(int(rig.up->state()), int(FWUpgrade::Rx_Data));
    QTRY_VERIFY(!rig.up->upgradeInProgress);
    QCOMPARE(rig.status(), FWUpgrade::stoppedText());
}

void TestCrcUpgrade::resendingWhileTheModeLasts()
{
    Rig rig;
    const QByteArray dat = image(3 * 768);
    QVERIFY(rig.install(iniFile(1, 3), dat));
    // The guard is shorter than the response time-out, as in the program.
    rig.up->responseTimeoutMs = 250;
    rig.up->guardTimer->setInterval(100);
    LoaderPeer box;
    // The peer ignores packet 2 twice. The upgrader waits 250 ms each time, longer than the
    // guard's 100 ms, so the run can finish only if the guard does not end the mode while a resend
    // is pending.
    box.stayQuiet(2, 2);
    QSignalSpy ended(rig.up.get(), &FWUpgrade::upgradeEnd);
    rig.runAsync(box);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    QVERIFY(box.finished());
    QCOMPARE(box.image(), dat);
    // One first send and two resends; the third copy is answered.
    QCOMPARE(rig.packetsWithSequence(2), 3);
    QVERIFY(rig.texts.contains("Response Timeout 1 sequence 2"));
    QVERIFY(rig.texts.contains("Response Timeout 2 sequence 2"));
    QCOMPARE(rig.status(), QString("Upgrade end: upgrade succeeded, firmware version 2.0.1 sent"));
}

void TestCrcUpgrade::endAfterTheLastResend()
{
    Rig rig;
    QVERIFY(rig.install(iniFile(1, 2), image(2 * 768)));
    rig.up->responseTimeoutMs = 30;
    rig.up->guardTimer->setInterval(100);
    LoaderPeer box;
    // 100 ignored copies are far more than the upgrader sends, so it runs out of attempts first.
    box.stayQuiet(1, 100);
    QSignalSpy ended(rig.up.get(), &FWUpgrade::upgradeEnd);
    rig.runAsync(box);
    QTRY_VERIFY(!rig.up->upgradeInProgress);
    QCOMPARE(rig.packetsWithSequence(1), 4); // sent once, resent three times
    QCOMPARE(rig.status(), FWUpgrade::stoppedText());
    QVERIFY(!rig.up->resending());
    QCOMPARE(int(rig.up->state()), int(FWUpgrade::Rx_Token));
    // upgradeEnd reports success only; a stopped upgrade shows in the status and in the cleared
    // mode flag.
    QCOMPARE(ended.size(), 0);
}

void TestCrcUpgrade::guardEndsModeWhenIniUnanswered()
{
    Rig rig;
    QVERIFY(rig.install(iniFile(1, 2), image(2 * 768)));
    // Shorter than the guard, so a response time-out on the INI packet would fire first and send a
    // second copy. The count of 1 for sequence 0 at the end shows that none was running.
    rig.up->responseTimeoutMs = 20;
    rig.up->guardTimer->setInterval(30);
    LoaderPeer box;
    box.stayQuiet(0); // the INI packet is never resent: only the guard watches it
    rig.runAsync(box);
    QTRY_VERIFY(!rig.up->upgradeInProgress);
    QCOMPARE(rig.status(), FWUpgrade::stoppedText());
    QVERIFY(!rig.up->resending());
    QCOMPARE(int(rig.up->state()), int(FWUpgrade::Rx_Token));
    QCOMPARE(rig.packetsWithSequence(0), 1);
}

void TestCrcUpgrade::responseTimeoutWithoutSequenceBytes_data()
{
    QTest::addColumn<QByteArray>("fromBox");
    QTest::addColumn<QByteArray>("resent");
    // These messages are shorter than the three bytes that hold a packet's type and sequence. The
    // time-out must resend them as they are and report sequence 0 rather than read past their end.
    // In the second row "1626" decodes to 0x61 and 0x62 ^ 1, which is "ac".
    QTest::newRow("token answer") << bytes({0x16}) << bytes({0xE9});
    QTest::newRow("two-byte text echo") << bytes({0x16, 0x7E, 0x24, 0x07}) + "1626" << QByteArray("ac");
}

void TestCrcUpgrade::responseTimeoutWithoutSequenceBytes()
{
    QFETCH(QByteArray, fromBox);
    QFETCH(QByteArray, resent);
    Rig rig;
    QVERIFY(rig.install(iniFile(1, 1), image(4)));
    rig.up->responseTimeoutMs = 200;
    rig.up->upgradeInProgress = true;
    rig.up->upgradeHandling(fromBox);
    // Taken after the first answer has gone out, so any later write is the resend.
    const qsizetype sentBefore = rig.port.writes.size();
    QTRY_VERIFY(rig.port.writes.size() > sentBefore);
    QCOMPARE(rig.port.writes.last(), resent);
    QCOMPARE(rig.status(), QString("Response Timeout 1 sequence 0"));
    rig.up->upgradeInProgress = false;
}

void TestCrcUpgrade::shortIniFiles_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("status"); // after the INI packet; or the refusal, %1 the INI file
    QTest::addColumn<bool>("refused");
    QTest::newRow("no UP header") << QByteArray("XP") + be16(1) + be16(2) + be16(1)
                                  << "Upgrade not started: %1 does not begin with \"UP\": it is no firmware INI file"
                                  << true;
    // A single byte is reported as a wrong header, not as a short file: the "UP" check comes
    // before the length check.
    QTest::newRow("one byte") << QByteArray("U")
                              << "Upgrade not started: %1 does not begin with \"UP\": it is no firmware INI file"
                              << true;
    QTest::newRow("6 bytes, no total") << QByteArray("UP") + be16(1) + be16(2)
                                       << "Upgrade not started: %1 is too short (6 bytes; an INI file has at least 8)"
                                       << true;
    // Eight bytes just reach the end of the packet count, which is all that sending needs. The
    // version stays empty, hence the two spaces after "V :".
    QTest::newRow("8 bytes, no version") << QByteArray("UP") + be16(1) + be16(2) + be16(1)
                                         << QString("V :  Chunk : 2 Total : 1 ") << false;
    // No closing zero follows the version here, so reading it must stop at the end of the file.
    QTest::newRow("version to the end of the file")
        << QByteArray("UP") + be16(1) + be16(2) + be16(1) + QByteArray(4, '\0') + "3.1"
        << QString("V : 3.1 Chunk : 2 Total : 1 ") << false;
}

// A file that cannot be sent is refused before the box is booted into its
// loader, with the reason; the box's upgrade token then finds no firmware.
void TestCrcUpgrade::shortIniFiles()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, status);
    QFETCH(bool, refused);
    Rig rig;
    QCOMPARE(rig.install(ini, image(4)), !refused);
    if (refused) {
        QCOMPARE(rig.status(), status.arg(QDir::toNativeSeparators(rig.firmwareDir() + "/INI_2.0.1.bin")));
        // Everything that would normally bring the upgrader up to the INI packet, in one call.
        // After a refusal not even the token may be answered.
        rig.up->upgradeHandling(bytes({0x16}) + textAbc + bytes({0x06}));
        QCOMPARE(rig.port.writes.size(), 0);
        QCOMPARE(int(rig.up->state()), int(FWUpgrade::Rx_Token));
        return;
    }
    rig.up->upgradeHandling(bytes({0x16}) + textAbc);
    rig.port.take();
    rig.up->upgradeHandling(bytes({0x06}));
    QCOMPARE(rig.port.take(), withCrc(bytes({0x02, 0x00, 0x00}) + ini));
    QCOMPARE(rig.status(), status);
    QCOMPARE(int(rig.up->state()), int(FWUpgrade::Rx_Data));
}

void TestCrcUpgrade::datFileChecked_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("datSize");
    QTest::addColumn<QString>("status"); // %1: the DAT file; "File ok" when it fits
    const QString mismatch = "Upgrade not started: %1 holds %2 bytes (%3 of up to 768 bytes), but the INI file asks for %4";
    // The arguments are filled in together in one pass, so passing "%1" for the first one leaves
    // that marker in the text. The test puts the path of the DAT file there once its Rig has made
    // a folder.
    const auto refused = [&](int size, const char *needed, const char *asked) {
        return mismatch.arg("%1", QString::number(size), QLatin1String(needed), QLatin1String(asked));
    };
    // Counts that did not fit their DAT and were sent all the same.
    QTest::newRow("count 0, 3940 bytes") << 0 << 3940 << refused(3940, "6 packets", "0 packets");
    QTest::newRow("count 1, 3940 bytes") << 1 << 3940 << refused(3940, "6 packets", "1 packet");
    QTest::newRow("count 6, 100 bytes") << 6 << 100 << refused(100, "1 packet", "6 packets");
    QTest::newRow("count 65535, 3940 bytes") << 65535 << 3940 << refused(3940, "6 packets", "65535 packets");
    // The edges of (N - 1) * 768 < L <= N * 768.
    QTest::newRow("N * 768") << 3 << 3 * 768 << "File ok";
    // One byte over three full packets needs a fourth. With a count of 3 that byte would be left
    // behind.
    QTest::newRow("N * 768 + 1") << 3 << 3 * 768 + 1 << refused(3 * 768 + 1, "4 packets", "3 packets");
    QTest::newRow("(N - 1) * 768 + 1") << 3 << 2 * 768 + 1 << "File ok";
    // Two full packets use up the file, so the third packet asked for would have no data.
    QTest::newRow("(N - 1) * 768") << 3 << 2 * 768 << refused(2 * 768, "2 packets", "3 packets");
    QTest::newRow("1 byte, 1 packet") << 1 << 1 << "File ok";
    QTest::newRow("count 0, 1 byte") << 0 << 1 << refused(1, "1 packet", "0 packets");
    QTest::newRow("empty DAT, one packet asked for")
        << 1 << 0 << "Upgrade not started: %1 is empty, but the INI file asks for 1 packet";
    // An empty file with a count of 0 fits the formula above, as -768 < 0 <= 0, and so needs a
    // refusal of its own.
    QTest::newRow("empty DAT, no packet asked for")
        << 0 << 0 << "Upgrade not started: %1 is empty and the INI file asks for 0 packets: there is no firmware to send";
}

// A count that does not fit the DAT is refused before the box is booted; one
// that fits sends the whole image and nothing more.
void TestCrcUpgrade::datFileChecked()
{
    QFETCH(int, total);
    QFETCH(int, datSize);
    QFETCH(QString, status);
    Rig rig;
    const QByteArray ini = iniFile(1, total);
    const QByteArray dat = image(datSize);
    QCOMPARE(rig.install(ini, dat), status == "File ok");
    QCOMPARE(rig.status(), status.arg(QDir::toNativeSeparators(rig.firmwareDir() + "/DAT_2.0.1.bin")));
    if (status != "File ok")
        return;
    rig.up->upgradeInProgress = true;
    LoaderPeer box("LDR_7");
    rig.exchange(box, box.start());
    QVERIFY(box.finished());
    QCOMPARE(box.image(), dat);
    // Together these two show that the count in the INI is met exactly: the last sequence goes out
    // once and nothing follows it.
    QCOMPARE(rig.packetsWithSequence(total), 1);
    QCOMPARE(rig.packetsWithSequence(total + 1), 0);
    QCOMPARE(rig.status(), QString("Upgrade end: upgrade succeeded, firmware version 2.0.1 sent"));
}

void TestCrcUpgrade::filesChangedDuringTheUpgrade_data()
{
    QTest::addColumn<QString>("file");       // INI or DAT
    QTest::addColumn<QByteArray>("content"); // written over it; empty: the file is removed
    QTest::addColumn<QString>("status");     // %1: the file, %2: why it cannot be opened
    QTest::newRow("INI removed") << "INI" << QByteArray() << "Upgrade stopped: cannot read %1 (%2)";
    QTest::newRow("INI without UP") << "INI" << QByteArray("XP") + be16(1) + be16(1) + be16(2)
                                    << "Upgrade stopped: %1 does not begin with \"UP\": it is no firmware INI file";
    QTest::newRow("DAT removed") << "DAT" << QByteArray() << "Upgrade stopped: cannot read %1 (%2)";
    // The INI is the file that changes, but the message names the DAT, whose 1536 bytes give 2
    // packets. %1 stands for the changed file, so the DAT path has a marker of its own.
    QTest::newRow("INI asks for a packet more") << "INI" << iniFile(1, 3)
                                               << "Upgrade stopped: {DAT} holds 1536 bytes (2 packets of up to 768 "
                                                  "bytes), but the INI file asks for 3 packets";
}

// A firmware file that fails while the upgrade runs ends the upgrade mode at
// once, saying which file is at fault, instead of blaming the box when the
// guard expires.
void TestCrcUpgrade::filesChangedDuringTheUpgrade()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, status);
    Rig rig;
    QVERIFY(rig.install(iniFile(1, 2), image(2 * 768)));
    QSignalSpy ended(rig.up.get(), &FWUpgrade::upgradeEnd);
    rig.up->upgradeInProgress = true;
    rig.up->guardTimer->start();
    rig.up->upgradeHandling(bytes({0x16}) + textAbc);
    // Each file is changed just before the step that reads it. The INI is read when the 06 after
    // the text arrives, the DAT when sequence 0 is acknowledged, so the DAT rows go one step
    // further first.
    if (file == "DAT")
        rig.up->upgradeHandling(bytes({0x06})); // the INI packet goes out
    const QString path = rig.firmwareDir() + "/" + file + "_2.0.1.bin";
    QVERIFY(content.isEmpty() ? QFile::remove(path) : writeFile(path, content));
    rig.port.take();
    rig.up->upgradeHandling(file == "DAT" ? bytes({0x06, 0x00, 0x00}) : bytes({0x06}));
    QCOMPARE(rig.port.take(), QByteArray());
    // Opening the removed file here as well yields the system's own error text, which differs
    // between platforms and cannot be written into the data table.
    QFile gone(path);
    if (status.contains("%2"))
        QVERIFY(!gone.open(QIODevice::ReadOnly));
    status.replace("{DAT}", QDir::toNativeSeparators(rig.firmwareDir() + "/DAT_2.0.1.bin"));
    if (status.contains("%1"))
        status = status.arg(QDir::toNativeSeparators(path));
    QCOMPARE(rig.status(), status.contains("%2") ? status.arg(gone.errorString()) : status);
    QVERIFY(!rig.up->upgradeInProgress);
    QVERIFY(!rig.up->guardTimer->isActive());
    QVERIFY(!rig.up->resending());
    QCOMPARE(int(rig.up->state()), int(FWUpgrade::Rx_Token));
    // Stopping on a file error must not look like a completed upgrade to whoever listens for
    // upgradeEnd.
    QCOMPARE(ended.size(), 0);
}

void TestCrcUpgrade::pairChoice_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("ini"); // empty: no pair
    QTest::addColumn<QString>("dat");
    QTest::addColumn<QString>("status"); // %1: the firmware folder
    QTest::newRow("one pair") << QStringList{"INI_2.0.1.bin", "DAT_2.0.1.bin", "COF_2.0.1.bin"}
                              << "INI_2.0.1.bin" << "DAT_2.0.1.bin" << "File ok";
    QTest::newRow("two pairs: the last in name order")
        << QStringList{"INI_1.bin", "DAT_1.bin", "INI_2.bin", "DAT_2.bin"} << "INI_2.bin" << "DAT_2.bin"
        << "File ok";
    // The last INI and the last DAT are picked separately and then compared. The complete pair
    // with suffix _1 is not used as a fallback, so an older firmware is not chosen unnoticed.
    QTest::newRow("last names do not match")
        << QStringList{"INI_1.bin", "DAT_1.bin", "INI_3.bin", "DAT_2.bin"} << QString() << QString()
        << "File not found: INI_3.bin and DAT_2.bin in %1 are not a pair (the names must match after INI and DAT)";
    // The prefix is case-sensitive. The lower-case file counts as absent, and the message gives
    // the name that would match the DAT.
    QTest::newRow("ini_x.bin is no INI file")
        << QStringList{"ini_x.bin", "DAT_x.bin"} << QString() << QString()
        << "File not found: INI_x.bin (to go with DAT_x.bin) in %1";
    QTest::newRow("INI only") << QStringList{"INI_x.bin"} << QString() << QString()
                              << "File not found: DAT_x.bin (to go with INI_x.bin) in %1";
    QTest::newRow("empty directory") << QStringList{} << QString() << QString()
                                     << "File not found: no INI* and DAT* files in %1";
}

void TestCrcUpgrade::pairChoice()
{
    QFETCH(QStringList, files);
    QFETCH(QString, ini);
    QFETCH(QString, dat);
    QFETCH(QString, status);
    Rig rig;
    QDir().mkpath(rig.firmwareDir());
    // The contents fit each other, 4 bytes for a count of 1, so a refusal can come only from the
    // names.
    for (const QString &name : files)
        QVERIFY(writeFile(rig.firmwareDir() + "/" + name, name.startsWith("DAT") ? image(4) : iniFile(1, 1)));
    const bool found = rig.up->openFirmware(rig.firmwareDir());
    QCOMPARE(found, !ini.isEmpty());
    QCOMPARE(rig.status(), status.arg(QDir::toNativeSeparators(rig.firmwareDir())));
    if (found) {
        QCOMPARE(QFileInfo(rig.up->iniFilePath()).fileName(), ini);
        QCOMPARE(QFileInfo(rig.up->datFilePath()).fileName(), dat);
    }
    // Runs after each row, also after a pair was found: a folder that does not exist is refused
    // and its message replaces the earlier status.
    QVERIFY(!rig.up->openFirmware(rig.dir.path() + "/missing"));
    QCOMPARE(rig.status(), "File not found: no firmware folder " + QDir::toNativeSeparators(rig.dir.path() + "/missing"));
}

namespace {
QByteArray datPacket(int sequence, const QByteArray &chunk)
{
    return withCrc(bytes({0x02}) + be16(sequence) + chunk);
}
}

void TestCrcUpgrade::loaderPeerAnswers_data()
{
    QTest::addColumn<QList<QByteArray>>("fromProgram"); // after the INI packet of a 2-packet image
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<int>("imageSize");
    const QByteArray one = image(768);
    const QByteArray two = image(100);
    QByteArray damaged = datPacket(1, one);
    // Index 10 lies in the payload, behind the 3 header bytes. One flipped bit with the old CRC
    // kept makes the packet fail its check.
    damaged[10] = char(damaged[10] ^ 0x01);
    QTest::newRow("both packets") << QList<QByteArray>{datPacket(1, one), datPacket(2, two)}
                                  << bytes({0x06, 0, 1, 0x06, 0, 2}) << 868;
    // The packet has 768 + 5 = 773 bytes. The peer has to hold the first 400 and answer once, when
    // the rest is there.
    QTest::newRow("packet split over two arrivals")
        << QList<QByteArray>{datPacket(1, one).left(400), datPacket(1, one).mid(400)} << bytes({0x06, 0, 1})
        << 768;
    // A repeat comes when the program did not get the acknowledgement. Answering it again lets the
    // program move on, while storing it again would spoil the image.
    QTest::newRow("repeat acknowledged again, stored once")
        << QList<QByteArray>{datPacket(1, one), datPacket(1, one)} << bytes({0x06, 0, 1, 0x06, 0, 1}) << 768;
    // No answer goes out for the damaged copy; the program's response time-out is what brings the
    // good one.
    QTest::newRow("damaged packet dropped silently")
        << QList<QByteArray>{damaged, datPacket(1, one)} << bytes({0x06, 0, 1}) << 768;
    QTest::newRow("out of order ignored") << QList<QByteArray>{datPacket(2, two)} << QByteArray() << 0;
}

void TestCrcUpgrade::loaderPeerAnswers()
{
    QFETCH(QList<QByteArray>, fromProgram);
    QFETCH(QByteArray, answers);
    QFETCH(int, imageSize);
    LoaderPeer box("V1");
    // Takes the peer to the point where it expects DAT packet 1. The steps depend on each other:
    // token, text, echo, then the INI packet, from which the peer learns the total of 2.
    QCOMPARE(box.start(), bytes({0x16}));
    QCOMPARE(box.feed(bytes({0xE9})), LoaderPeer::textMessage("V1"));
    QCOMPARE(box.feed("V1"), bytes({0x06}));
    QCOMPARE(box.feed(withCrc(bytes({0x02, 0x00, 0x00}) + iniFile(1, 2))), bytes({0x06, 0x00, 0x00}));
    QCOMPARE(box.total(), 2);
    QByteArray got;
    for (const QByteArray &packet : fromProgram)
        got.append(box.feed(packet));
    QCOMPARE(got, answers);
    QCOMPARE(int(box.image().size()), imageSize);
    // 868 = 768 + 100, both packets stored. With only the first one, or none, the peer must not
    // call itself finished.
    QCOMPARE(box.finished(), imageSize == 868);
}

// Rig contains a label and a progress bar, which need an application object, and the time-out
// cases need its event loop.
QTEST_MAIN(TestCrcUpgrade)
#include "tst_crc_upgrade.moc"
