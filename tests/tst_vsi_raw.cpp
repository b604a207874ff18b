// VSI and raw serial monitors: bus-data frames in, exact log lines out.
#include "link/adapterframe.h"
#include "monitors/rs232.h"
#include "monitors/vsi.h"
#include "support/fakehost.h"

#include <QtTest>

namespace {
using Frames = QList<QByteArray>;

// Builds a whole bus-data frame from a hex payload. The default mode 1 serves the shared table;
// the raw tests pass other modes.
QByteArray frame(quint32 start, quint32 end, quint8 direction, const char *hex, quint8 mode = 1)
{
    return AdapterFrame::busData(start, end, direction, mode, QByteArray::fromHex(hex));
}

// Expected line for direction 0; green() is the one for direction 1. The comparison is exact, so
// the spacing inside the style attribute counts.
QString blue(const char *text) { return QStringLiteral("<span style='color: blue;'>%1</span>").arg(text); }
QString green(const char *text) { return QStringLiteral("<span style='color: green;'>%1</span>").arg(text); }

// VSI and raw lines are the same line for line.
void lineTable()
{
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<QStringList>("lines");

    // The number is the gap since the previous frame's end, padded to four digits: 100 - 88 = 12
    // gives 0012.
    QTest::newRow("master 10 02 after 12 ticks")
        << Frames{frame(0, 88, 0, "10"), frame(100, 104, 0, "1002")}
        << QStringList{blue("0000 : 10"), blue("0012 : 10 02")};
    QTest::newRow("slave 41 42 0D after 250 ticks")
        << Frames{frame(0, 50, 1, "41"), frame(300, 310, 1, "41420d")}
        << QStringList{green("0000 : 41"), green("0250 : 41 42 0D")};
    // With no frame before it, the gap counts from 0: 7 - 0 = 7.
    QTest::newRow("first line shows its startTick")
        << Frames{frame(7, 9, 0, "00ff")} << QStringList{blue("0007 : 00 FF")};
    // No payload still gives a line, with the trailing space after the colon.
    QTest::newRow("empty payload (18-byte frame)")
        << Frames{frame(0, 88, 1, "01"), frame(100, 101, 1, "")}
        << QStringList{green("0000 : 01"), green("0012 : ")};
    // The frame of 0 to 500 shows no data, yet its end counts for the next gap: 503 - 500 = 3.
    QTest::newRow("direction 2 gives a blank line and moves lastTickEnd")
        << Frames{frame(0, 500, 2, "aa"), frame(503, 510, 0, "bb")}
        << QStringList{QString(), blue("0003 : BB")};
    QTest::newRow("direction 0x80 gives a blank line and moves lastTickEnd")
        << Frames{frame(0, 500, 0x80, "aa"), frame(503, 510, 1, "bb")}
        << QStringList{QString(), green("0003 : BB")};
    QTest::newRow("direction 0xFF gives a blank line")
        << Frames{frame(1, 2, 0xff, "aa")} << QStringList{QString()};
    // The subtraction is unsigned 32-bit: 999 - 1000 wraps to 4294967295 and is shown as it is,
    // not clamped to 0.
    QTest::newRow("startTick one below lastTickEnd wraps")
        << Frames{frame(0, 1000, 0, "01"), frame(999, 1001, 0, "02")}
        << QStringList{blue("0000 : 01"), blue("4294967295 : 02")};
    // Four digits are a minimum, not a limit: 12355 - 10 = 12345.
    QTest::newRow("five-digit gap in full")
        << Frames{frame(0, 10, 0, "01"), frame(12355, 12360, 1, "02")}
        << QStringList{blue("0000 : 01"), green("12345 : 02")};
    // 205 - 200 = 5; counted from the start tick it would be 105.
    QTest::newRow("gap counts from endTick, not startTick")
        << Frames{frame(100, 200, 0, "01"), frame(205, 206, 0, "02")}
        << QStringList{blue("0100 : 01"), blue("0005 : 02")};
}

// Works for a monitor that is constructed from a host and has packageProcess(). Host and monitor
// are new for each row, so the last end tick starts at 0 each time.
template <typename Monitor>
void checkLines()
{
    QFETCH(Frames, frames);
    QFETCH(QStringList, lines);
    FakeHost host;
    Monitor monitor(&host);
    for (const QByteArray &f : frames)
        monitor.packageProcess(f);
    QCOMPARE(host.lines, lines);
}
}

class TestVsiRaw : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs each slot with its _data slot by name; both monitors run the one table, so a
    // change to either's format shows here.
    void vsiLines_data() { lineTable(); }
    void vsiLines() { checkLines<VSI>(); }
    void rawLines_data() { lineTable(); }
    void rawLines() { checkLines<RS232>(); }

    void rawModesShareLastTickEnd()
    {
        // One monitor keeps one end tick across modes 3, 6 and 8: 420 - 400 = 20, then 431 - 430 =
        // 1.
        FakeHost host;
        RS232 raw(&host);
        raw.packageProcess(frame(0, 400, 0, "01", 3));  // "232"
        raw.packageProcess(frame(420, 430, 1, "02", 6)); // "485"
        raw.packageProcess(frame(431, 440, 0, "03", 8)); // "TTL"
        QCOMPARE(host.lines,
                 (QStringList{blue("0000 : 01"), green("0020 : 02"), blue("0001 : 03")}));
    }

    void monitorsKeepTheirOwnLastTickEnd()
    {
        // The raw line counts from 0 (1010) and the second VSI line from VSI's own end, 1030 -
        // 1000 = 30. A shared end tick would give 10 for both.
        FakeHost host;
        VSI vsi(&host);
        RS232 raw(&host);
        vsi.packageProcess(frame(0, 1000, 0, "01"));
        raw.packageProcess(frame(1010, 1020, 0, "02", 3));
        vsi.packageProcess(frame(1030, 1040, 0, "03"));
        QCOMPARE(host.lines,
                 (QStringList{blue("0000 : 01"), blue("1010 : 02"), blue("0030 : 03")}));
    }

    void truncatedFrameReadsNothingBeyondIt()
    {
        FakeHost host;
        VSI vsi(&host);
        // One payload byte makes a 19-byte frame; cut to 12 bytes it must still give one line, a
        // blank one.
        vsi.packageProcess(frame(5, 9, 0, "01").left(12));
        QCOMPARE(host.lines, QStringList{QString()});
    }
};

QTEST_GUILESS_MAIN(TestVsiRaw)
#include "tst_vsi_raw.moc"
