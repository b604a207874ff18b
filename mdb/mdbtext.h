#pragma once

#include <QString>

// Text helpers shared by the MDB decoders.
namespace MdbText {

// A text field sent by a device (manufacturer code, serial number, model
// number) made safe for an HTML log line: characters with a meaning in HTML
// are escaped and bytes that are not printable (below 0x20, 0x7F and the
// Latin-1 control codes 0x80-0x9F) are shown as \xNN (upper-case hex).
// Printable Latin-1 text, padding spaces included, stays as it is.
QString deviceText(const unsigned char *data, int count);

// Removes one trailing "<br>" from a decoded block, if there is one.
void trimTrailingBreak(QString &text);

} // namespace MdbText
