/*
 * Writes bytes as spaced hexadecimal text in one pass, into room already sized by size().
 */
#include "link/hexstring.h"

QString hexStringGenerate(const QByteArray &bytes)
{
    return HexText(bytes).toString();
}

void HexText::writeTo(QChar *&out) const
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    char16_t *p = reinterpret_cast<char16_t *>(out);
    for (qsizetype i = 0; i < m_bytes.size(); ++i) {
        const uchar b = uchar(m_bytes[i]);
        if (i > 0)
            *p++ = u' ';
        *p++ = Digits[b >> 4];
        *p++ = Digits[b & 0x0F];
    }
    // The advanced position goes back to the caller, so the next piece of a string-builder
    // expression continues there.
    out = reinterpret_cast<QChar *>(p);
}

QString HexText::toString() const
{
    QString text(size(), Qt::Uninitialized);
    QChar *out = text.data();
    writeTo(out);
    return text;
}
