// The text pieces the monitors build their lines from equal what QString::arg
// and QByteArray::toHex give: numbers padded as arg pads them, hex runs of any
// length, alone and inside a longer string, and whole lines equal to the
// templates they stand for.
#include "link/hexstring.h"
#include "base/monitortext.h"

#include "support/testrecords.h"

#include <QtTest>

#include <limits>

namespace {
// The counter is an int because a char cannot reach 256, so the loop would never end.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

// The reference comes from Qt alone: toHex(' ') puts a space between bytes and none at the ends,
// so 0b a5 gives "0B A5" and no bytes give an empty string.
QString upperHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }
}

class TestMonitorText : public QObject
{
    Q_OBJECT
private slots:
    void decimalAsArgPadsIt_data();
    void decimalAsArgPadsIt();
    void hexOfAnyLength_data();
    void hexOfAnyLength();
    void linesEqualTheirTemplates();
};

void TestMonitorText::decimalAsArgPadsIt_data()
{
    QTest::addColumn<qint64>("value");
    // The smallest qint64 has no positive counterpart, so code that simply negates a value before
    // taking its digits fails on that row.
    const qint64 values[] = {0, 7, -7, 42, -990, 12345, -12345, std::numeric_limits<qint32>::min(),
                             std::numeric_limits<quint32>::max(), std::numeric_limits<qint64>::max(),
                             std::numeric_limits<qint64>::min()};
    for (qint64 v : values)
        QTest::newRow(QByteArray::number(v).constData()) << v;
}

void TestMonitorText::decimalAsArgPadsIt()
{
    QFETCH(qint64, value);
    // Width 0 pads nothing, while 30 exceeds even the 20 characters of the smallest qint64, so
    // every row gets padded at least once.
    for (int width : {0, 1, 2, 3, 4, 5, 12, 30}) {
        // Zeros go between the sign and the digits, spaces before the sign: -7 at width 4 is
        // "-007" or "  -7".
        for (char16_t fill : {u' ', u'0'}) {
            const QString expected = QStringLiteral("%1").arg(value, width, 10, QChar(fill));
            QCOMPARE(MonitorText::DecimalText(value, width, fill).view().toString(), expected);
        }
    }
    QCOMPARE(QString(u'[' % MonitorText::decimal(value, 3) % u']'), QStringLiteral("[%1]").arg(value, 3));
}

void TestMonitorText::hexOfAnyLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("none") << QByteArray();
    // A byte below 0x10 must keep its leading zero: "0B", not "B".
    QTest::newRow("one") << QByteArray("\x0b", 1);
    QTest::newRow("two") << QByteArray::fromHex("0ba5");
    QTest::newRow("every byte value") << everyByte();
}

void TestMonitorText::hexOfAnyLength()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(HexText(bytes).toString(), upperHex(bytes));
    QCOMPARE(QString(u'<' % HexText(bytes) % u'>'), u'<' + upperHex(bytes) + u'>');
    QCOMPARE(hexStringGenerate(bytes), upperHex(bytes));
    QCOMPARE(MonitorText::hexText(bytes), upperHex(bytes));
}

// The MDB line templates, filled in the standard's order, and a raw line.
void TestMonitorText::linesEqualTheirTemplates()
{
    const QByteArray bytes = QByteArray::fromHex("0b0b");
    LogRecord r = TestRecords::mdbLine(12, true, "0b0b", QString());
    QCOMPARE(RecordText::html(r),
             QStringLiteral("<span style='color: %4;'>%1 : %3 %2</span>")
                 .arg(QStringLiteral("0012"), upperHex(bytes), QStringLiteral("M->"), QStringLiteral("green")));
    r = TestRecords::mdbLine(-7, false, "0b0b", QStringLiteral("POLL %1 ") + Reading::markupSafe(u'<') + u'b'
                                                  + Reading::markupSafe(u'>'), LineColour::Red);
    // The multi-string arg fills all places in one pass, so the "%1" inside the POLL text stays as
    // it is; chained arg calls would replace it.
    QCOMPARE(RecordText::html(r),
             QStringLiteral("<span style='color: %4;'>%1 : %6 %2<br>%5%3</span>")
                 .arg(QStringLiteral("-007"), upperHex(bytes), QStringLiteral("POLL %1 &lt;b&gt;"),
                      QStringLiteral("red"), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"), QStringLiteral("S->")));
    // A time longer than four digits is not cut, and without bytes the space after the colon
    // remains.
    r = TestRecords::rawLine(4294967295, 0, "");
    QCOMPARE(RecordText::html(r), QStringLiteral("<span style='color: blue;'>4294967295 : </span>"));
    // The difference wraps at 32 bits: 0xFFFFFFF0 is 16 short of the wrap, and 16 + 5 = 21.
    QCOMPARE(MonitorText::gapText(5, 0xFFFFFFF0u), QStringLiteral("0021"));
}

QTEST_GUILESS_MAIN(TestMonitorText)
#include "tst_monitortext.moc"
