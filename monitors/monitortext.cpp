#include "monitors/monitortext.h"

#include "link/adapterframe.h"

namespace MonitorText {

QString hexText(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text.append(QLatin1Char(' '));
        const auto b = quint8(bytes[i]);
        text.append(QLatin1Char(digits[b >> 4]));
        text.append(QLatin1Char(digits[b & 0x0F]));
    }
    return text;
}

QString gapText(quint32 startTick, quint32 lastTickEnd)
{
    const quint32 gap = startTick - lastTickEnd; // unsigned: wraps modulo 2^32
    return QStringLiteral("%1").arg(gap, 4, 10, QLatin1Char('0'));
}

int direction(const QByteArray &frame)
{
    if (frame.size() <= AdapterFrame::DirectionOffset)
        return -1;
    return quint8(frame[AdapterFrame::DirectionOffset]);
}

} // namespace MonitorText
