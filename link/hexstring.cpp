#include "link/hexstring.h"

QString hexStringGenerate(QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
