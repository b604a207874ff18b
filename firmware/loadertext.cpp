/*
 * Turns loader text into hexadecimal digits and back. Both directions combine each byte with the
 * low eight bits of its index and put the low nibble first, so decode undoes encode; decode
 * rejects no character.
 */
#include "firmware/loadertext.h"

namespace {
unsigned char nibbleValue(unsigned char c)
{
    return (unsigned char)(c <= 0x40 ? c - 0x30 : c - 55);
}
}

QByteArray LoaderText::decode(const QByteArray &characters, bool *odd)
{
    QByteArray values;
    values.reserve(characters.size() + 1);
    for (char c : characters)
        values.append(char(nibbleValue((unsigned char)c)));
    const bool isOdd = values.size() % 2 != 0;
    // The 45 becomes the last pair's high half, and 45 * 16 + low keeps its low eight bits: a lone
    // "1" decodes to 0xD1.
    if (isOdd)
        values.append(char(45));
    if (odd)
        *odd = isOdd;

    QByteArray bytes;
    bytes.reserve(values.size() / 2);
    for (qsizetype i = 0; i + 1 < values.size(); i += 2) {
        const unsigned char low = (unsigned char)values[i];
        const unsigned char high = (unsigned char)values[i + 1];
        const unsigned char position = (unsigned char)(bytes.size() & 0xFF);
        bytes.append(char((unsigned char)(high * 16 + low) ^ position));
    }
    return bytes;
}

QByteArray LoaderText::encode(const QByteArray &text)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() * 2);
    // "AB" is 41 42; combined with 0 and 1 it is 41 43, sent as "1434".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const unsigned char b = (unsigned char)text[i] ^ (unsigned char)(i & 0xFF);
        out.append(digits[b & 0x0F]);
        out.append(digits[b >> 4]);
    }
    return out;
}
