#pragma once

#include <QByteArray>

// The text encoding of the box loader's text messages: every byte is first
// combined by exclusive or with its position in the text, then travels as two
// hexadecimal digits, low nibble first.
namespace LoaderText {

// Characters back to bytes, as the upgrader reads them: a character up to
// 0x40 gives its code minus 0x30, any other its code minus 55, all modulo 256.
// An odd count gets the value 45 appended and sets *odd.
QByteArray decode(const QByteArray &characters, bool *odd = nullptr);

// Bytes to characters (upper-case digits), as the box's loader sends them.
QByteArray encode(const QByteArray &text);

}
