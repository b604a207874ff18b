/*
 * Checks the exact bytes that Comm writes to its device for the mode set, heartbeat and boot
 * commands. Each data row picks a command and its arguments, and the frame caught in a QBuffer is
 * compared as hex text. A further case hands Comm a buffer that was not opened and expects no
 * bytes.
 */
#include "link/comm.h"

#include <QBuffer>
#include <QtTest>

class TestComm : public QObject
{
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void nothingWrittenWhileClosed();
};

void TestComm::commands_data()
{
    QTest::addColumn<int>("command"); // 0 mode set, 1 heartbeat, 2 boot
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QByteArray>("expected");

    // Bytes 3 and 4 hold the length of the whole frame, here 0x000A = 10. The byte before 0D 0A
    // XORs everything from the length on: 0A ^ 01 ^ 03 ^ 05 = 0D.
    QTest::newRow("mode set 232 at 115200") << 0 << 3 << 5 << QByteArray::fromHex("A55A000A0103050D0D0A");
    QTest::newRow("mode set MDB, empty baud list") << 0 << 0 << -1 << QByteArray::fromHex("A55A000A0100FFF40D0A");
    QTest::newRow("mode set CAN at 125 kbps") << 0 << 7 << 0 << QByteArray::fromHex("A55A000A0107000C0D0A");
    QTest::newRow("mode selector without item") << 0 << -1 << -1 << QByteArray::fromHex("A55A000A01FFFF0B0D0A");
    QTest::newRow("heartbeat") << 1 << 0 << 0 << QByteArray::fromHex("A55A0008050D0D0A");
    QTest::newRow("boot") << 2 << 0 << 0 << QByteArray::fromHex("A55A0008060E0D0A");
}

void TestComm::commands()
{
    QFETCH(int, command);
    QFETCH(int, mode);
    QFETCH(int, baud);
    QFETCH(QByteArray, expected);

    QBuffer port;
    port.open(QIODevice::WriteOnly);
    Comm comm(&port);
    if (command == 0)
        comm.modeSet(mode, baud);
    else if (command == 1)
        comm.heart();
    else
        comm.boot();
    QCOMPARE(port.data().toHex(' ').toUpper(), expected.toHex(' ').toUpper());
}

void TestComm::nothingWrittenWhileClosed()
{
    QBuffer port;
    Comm comm(&port);
    comm.modeSet(0, 0);
    comm.heart();
    comm.boot();
    QVERIFY(port.data().isEmpty());
}

QTEST_APPLESS_MAIN(TestComm)
#include "tst_comm.moc"
