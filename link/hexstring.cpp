#include "link/hexstring.h"

QString hexStringGenerate(const QByteArray &bytes)
{
    return HexText(bytes).view().toString();
}

HexText::HexText(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    m_text.resize(3 * bytes.size() - 1); // two digits per byte, one blank between
    char16_t *p = m_text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        if (i > 0)
            *p++ = u' ';
        *p++ = Digits[b >> 4];
        *p++ = Digits[b & 0x0F];
    }
}
