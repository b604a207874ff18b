// VTS monitor: bus-data frames in, exact lines out through showTranslation.
#include "link/adapterframe.h"
#include "base/recordtext.h"
#include "monitors/vts.h"

#include <QtTest>

namespace {
using Frames = QList<QByteArray>;

// Mode 2 is fixed here, since all frames in this test go to the VTS monitor.
QByteArray frame(quint32 start, quint32 end, quint8 direction, const char *hex)
{
    return AdapterFrame::busData(start, end, direction, 2, QByteArray::fromHex(hex));
}
// A direction 2 frame with no payload. It shows no line itself but makes the monitor highlight the
// first byte of the next line it builds.
QByteArray sync(quint32 start = 0, quint32 end = 0) { return frame(start, end, 2, ""); }

QString master(const char *gap, const char *hex)
{
    return QStringLiteral("<span style='color: blue;'>%1 : M-> %2</span>").arg(gap, hex);
}
QString slave(const char *gap, const char *hex)
{
    return QStringLiteral("<span style='color: green;'>%1 : S-> %2</span>").arg(gap, hex);
}
// Expected line after a sync: head is the highlighted first byte, and tail the rest with its
// leading space, as in "55" and " 01 02".
QString masterMarked(const char *gap, const char *head, const char *tail)
{
    return QStringLiteral("<span style='color: blue;'>%1 : M-> </span>"
                          "<span style='color:white;background-color:#297EA3;'>%2</span>"
                          "<span style='color:blue;'>%3</span>")
        .arg(gap, head, tail);
}
// The first span has no space after "color:", unlike slave() and masterMarked(). The comparison is
// by exact text, so keep the difference.
QString slaveMarked(const char *gap, const char *head, const char *tail)
{
    return QStringLiteral("<span style='color:green;'>%1 : S-> </span>"
                          "<span style='color:white;background-color:#297EA3;'>%2</span>"
                          "<span style='color:green;'>%3</span>")
        .arg(gap, head, tail);
}
}

class TestVts : public QObject
{
    Q_OBJECT
private slots:
    void lines_data()
    {
        QTest::addColumn<Frames>("frames");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("master 55 01 02 after 12 ticks")
            << Frames{frame(0, 88, 1, "aa"), frame(100, 110, 0, "550102")}
            << QStringList{slave("0000", "AA"), master("0012", "55 01 02")};
        // The sync ends at 95, yet the gap stays 100 - 88 = 12: a sync does not move the last end
        // tick, otherwise it would be 5.
        QTest::newRow("sync then master highlights the first byte")
            << Frames{frame(0, 88, 1, "aa"), sync(90, 95), frame(100, 110, 0, "550102")}
            << QStringList{slave("0000", "AA"), masterMarked("0012", "55", " 01 02")};
        QTest::newRow("sync then slave highlights the first byte")
            << Frames{sync(), frame(30, 40, 1, "0a0b")}
            << QStringList{slaveMarked("0030", "0A", " 0B")};
        // The first line uses the highlight up; the second is plain, with a gap of 45 - 40 = 5.
        QTest::newRow("highlight covers one line only")
            << Frames{sync(), frame(30, 40, 0, "0102"), frame(45, 50, 0, "0304")}
            << QStringList{masterMarked("0030", "01", " 02"), master("0005", "03 04")};
        // The pending highlight is a flag, not a count: the second sync adds nothing, and the line
        // after the marked one is plain.
        QTest::newRow("two syncs highlight once")
            << Frames{sync(), sync(), frame(30, 40, 1, "0102"), frame(41, 42, 1, "03")}
            << QStringList{slaveMarked("0030", "01", " 02"), slave("0001", "03")};
        // Direction 5 builds no line and leaves the highlight pending, but unlike a sync it moves
        // the end tick: 210 - 200 = 10.
        QTest::newRow("sync then direction 5 waits and moves lastTickEnd")
            << Frames{sync(), frame(10, 200, 5, "ff"), frame(210, 220, 0, "0102")}
            << QStringList{masterMarked("0010", "01", " 02")};
        QTest::newRow("direction 0x80 builds no line")
            << Frames{frame(0, 100, 0x80, "ff"), frame(103, 104, 1, "01")}
            << QStringList{slave("0003", "01")};
        // With one byte there is nothing after the head, but the third span is still written,
        // empty.
        QTest::newRow("highlighted one-byte payload")
            << Frames{sync(), frame(7, 8, 0, "c3")} << QStringList{masterMarked("0007", "C3", "")};
        // Nothing to highlight still gives the marked form, with head and tail both empty, and
        // must not read past the payload.
        QTest::newRow("highlighted empty payload")
            << Frames{sync(), frame(7, 8, 1, "")} << QStringList{slaveMarked("0007", "", "")};
        QTest::newRow("empty payload")
            << Frames{frame(7, 8, 0, "")} << QStringList{master("0007", "")};
        // Unsigned 32-bit subtraction, as 999 - 1000 wraps to 4294967295.
        QTest::newRow("startTick one below lastTickEnd wraps")
            << Frames{frame(0, 1000, 0, "01"), frame(999, 1000, 1, "02")}
            << QStringList{master("0000", "01"), slave("4294967295", "02")};
        // 100005 - 5 = 100000: the gap grows past four digits instead of being cut.
        QTest::newRow("five-digit gap in full")
            << Frames{frame(0, 5, 0, "01"), frame(100005, 100006, 0, "02")}
            << QStringList{master("0000", "01"), master("100000", "02")};
    }

    void lines()
    {
        QFETCH(Frames, frames);
        QFETCH(QStringList, lines);
        VTS vts;
        QStringList shown;
        // The text is copied at each signal, because vts.translation holds just the latest line.
        // The connection is direct, so the copy is made before the next frame goes in.
        connect(&vts, &VTS::showTranslation, &vts, [&] { shown.append(RecordText::html(vts.translation)); });
        for (const QByteArray &f : frames)
            vts.packageProcess(f);
        QCOMPARE(shown, lines);
    }

    // Neither a sync nor a direction 3 frame may emit showTranslation or clear the translation, so
    // one signal is counted and the first line is still there at the end.
    void syncKeepsTheLastLine()
    {
        VTS vts;
        QSignalSpy spy(&vts, &VTS::showTranslation);
        vts.packageProcess(frame(0, 10, 0, "01"));
        vts.packageProcess(sync(11, 12));
        vts.packageProcess(frame(20, 30, 3, "02"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(RecordText::html(vts.translation), master("0000", "01"));
    }
};

// No widgets are involved, so the test runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestVts)
#include "tst_vts.moc"
