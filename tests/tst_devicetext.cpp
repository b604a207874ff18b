/*
 * Checks how MdbText::deviceText and MdbText::deviceTextUtf8 turn raw bytes into text, the first
 * taking one byte per character, the second decoding UTF-8. Qt Test pairs each test slot with the
 * slot of the same name plus _data and runs it once per row. A row holds a name, the input bytes
 * as hex, the expected text and, where it matters, a byte count.
 */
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
    void deviceTextUtf8_data();
    void deviceTextUtf8() { verify(MdbText::deviceTextUtf8); }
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

// The coin changer's fields: the bytes read as UTF-8.
void TestDeviceText::deviceTextUtf8_data()
{
    addColumns();
    addRow("ASCII, padding and markup as in Latin-1", "3C 41 26 27 20 20", "&lt;A&amp;&#39;  ");
    addRow("C0 controls and DEL shown as hex", "00 09 0A 0D 7F", "\\x00\\x09\\x0A\\x0D\\x7F");
    addRow("e-acute as UTF-8 (C3 A9) is one character", "43 61 66 C3 A9 20", "Caf\u00e9 ");
    addRow("three- and four-byte sequences", "E2 82 AC F0 9F 98 80", "\u20ac\U0001F600");
    addRow("stray continuation bytes", "80 41 BF", "\\x80A\\xBF");
    addRow("bytes that never start a sequence", "C0 AF C1 F5 FF", "\\xC0\\xAF\\xC1\\xF5\\xFF");
    // Decoded loosely, these three bytes would give 0x2F, a slash; the overlong form is rejected
    // and each byte shown.
    addRow("overlong form", "E0 80 AF", "\\xE0\\x80\\xAF");
    addRow("encoded surrogate", "ED A0 80", "\\xED\\xA0\\x80");
    addRow("above U+10FFFF", "F4 90 80 80", "\\xF4\\x90\\x80\\x80");
    // E2 82 lacks its third byte, so both are escaped, and 41 must be read afresh as A, not
    // swallowed; C3 A9 after it still decodes.
    addRow("sequence cut short by a later byte", "E2 82 41 C3 A9", "\\xE2\\x82A\u00e9");
    addRow("sequence cut by the end of the input", "41 C3", "A\\xC3");
    // Count 3 limits the field to 41 E2 82; AC would complete the euro sign but lies past the
    // count and must not be used.
    addRow("sequence cut by the field's end, its rest behind the field", "41 E2 82 AC", "A\\xE2\\x82", 3);
    addRow("C1 control NEL shown as its bytes", "41 C2 85 42", "A\\xC2\\x85B");
    addRow("line and paragraph separators shown as their bytes", "E2 80 A8 E2 80 A9",
           "\\xE2\\x80\\xA8\\xE2\\x80\\xA9");
    addRow("bidirectional override and byte order mark shown as their bytes", "E2 80 AE EF BB BF",
           "\\xE2\\x80\\xAE\\xEF\\xBB\\xBF");
    addRow("printable character above U+009F", "C2 A0 C2 A9", "\u00a0\u00a9");
    addRow("count 0", "", "");
    addRow("count -1", "", "", -1);
}

QTEST_APPLESS_MAIN(TestDeviceText)
#include "tst_devicetext.moc"
