#include "mdb/mdbtext.h"

#include "support/decoderrun.h"

#include <QtTest>

using namespace DecoderRun;

// Text fields sent by a device (manufacturer code, serial and model number)
// on their way into an HTML log line.
class TestDeviceText : public QObject
{
    Q_OBJECT

private slots:
    void deviceText_data();
    void deviceText() { verify(MdbText::deviceText); }
};

void TestDeviceText::deviceText_data()
{
    addColumns();
    addRow("printable ASCII and padding unchanged", "20 41 7A 7E 25 31 5C 20 20", " Az~%1\\  ");
    addRow("markup and quotes escaped", "3C 73 63 72 69 70 74 3E 26 22 27",
           "&lt;script&gt;&amp;&quot;&#39;");
    addRow("C0 controls, NUL included, shown as hex", "00 09 0A 0D 1F", "\\x00\\x09\\x0A\\x0D\\x1F");
    addRow("DEL and C1 controls shown as hex", "7F 80 85 9F", "\\x7F\\x80\\x85\\x9F");
    addRow("printable Latin-1 above 0x9F unchanged", "A0 A9 E9 FF", "\u00a0\u00a9\u00e9\u00ff");
    addRow("count 0", "", "");
    addRow("count -1", "", "", -1);
}

QTEST_APPLESS_MAIN(TestDeviceText)
#include "tst_devicetext.moc"
