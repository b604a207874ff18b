/*
 * Formats a frame's bytes and tick gap as text for the monitors and picks out its direction byte.
 */
#include "monitors/monitortext.h"

#include "link/adapterframe.h"
#include "link/hexstring.h"

namespace MonitorText {

QString hexText(const QByteArray &bytes)
{
    QByteArray copy = bytes; // hexStringGenerate takes a modifiable array
    return hexStringGenerate(copy);
}

QString gapText(quint32 startTick, quint32 lastTickEnd)
{
    // A start of 5 after an end of 4294967290 gives 11, shown as 0011.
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
