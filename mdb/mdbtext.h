#pragma once

#include <QString>

// Text helpers shared by the MDB decoders.
namespace MdbText {

// A text field sent by a device as Latin-1 (the cashless device's
// manufacturer code, serial number, model number) made safe for a reading:
// characters with a meaning in HTML are marked as the device's
// (Reading::markupSafe), so that the line's HTML escapes them, and bytes that
// are not printable (below 0x20, 0x7F and the Latin-1 control codes
// 0x80-0x9F) are shown as \xNN (upper-case hex). Printable Latin-1 text,
// padding spaces included, stays as it is.
QString deviceText(const unsigned char *data, int count);
// The same written at the end of out.
void appendDeviceText(QString &out, const unsigned char *data, int count);

// The same for a field whose bytes are UTF-8 text (the coin changer's
// identification). A well-formed sequence becomes its character; every byte
// of a malformed or cut-off sequence, and of a sequence whose character would
// break the line or change how it reads (C1 controls, private-use characters, format characters such
// as bidirectional overrides, line and paragraph separators), is shown as
// \xNN. Bytes below 0x80 are treated as in deviceText. Nothing beyond count
// is read: a sequence cut by the field's end shows as its bytes.
QString deviceTextUtf8(const unsigned char *data, int count);
void appendDeviceTextUtf8(QString &out, const unsigned char *data, int count);

} // namespace MdbText
