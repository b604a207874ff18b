/*
 * Formats tick gaps and frame bytes for the monitors' lines; numbers are built in a buffer inside
 * the object, without heap storage.
 */
#include "base/monitortext.h"

#include "link/adapterframe.h"
#include "link/hexstring.h"

#include <QStringBuilder>

#include <iterator>

namespace MonitorText {

namespace {
constexpr int GapWidth = 4;
// Keeps padding within the 32-character buffer; a qint64 with its sign needs at most 20.
constexpr int MaxWidth = 30;
}

DecimalText::DecimalText(qint64 value, int width, char16_t fill)
{
    // Written backwards from the end of the buffer: digits, zeros, sign, other fill.
    char16_t *const end = std::end(m_buffer);
    char16_t *p = end;
    const bool negative = value < 0;
    // Subtracting as unsigned keeps the lowest qint64 defined, which has no positive counterpart.
    quint64 magnitude = negative ? 0 - quint64(value) : quint64(value);
    do {
        *--p = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // A negative value enters even at width 0, because its sign is written here.
    if (width > 0 || negative) {
        width = qMin(width, MaxWidth);
        if (fill == u'0') {
            while (end - p < width - int(negative))
                *--p = u'0';
        }
        if (negative)
            *--p = u'-';
        while (end - p < width)
            *--p = fill;
    }
    m_length = int(end - p);
}

QString gapText(quint32 startTick, quint32 lastTickEnd)
{
    // An end at 0xFFFFFFFE and a start at 2 give 4, shown as 0004.
    const quint32 gap = startTick - lastTickEnd; // unsigned: wraps modulo 2^32
    return DecimalText(gap, GapWidth, u'0').view().toString();
}

QString hexText(QByteArrayView bytes)
{
    return HexText(bytes).toString();
}

int direction(QByteArrayView frame)
{
    if (frame.size() <= AdapterFrame::DirectionOffset)
        return -1;
    return quint8(frame[AdapterFrame::DirectionOffset]);
}

int mode(QByteArrayView frame)
{
    if (frame.size() <= AdapterFrame::ModeOffset)
        return -1;
    // A mode byte of 0xFF also gives -1, just like a short frame.
    return qint8(frame[AdapterFrame::ModeOffset]);
}

} // namespace MonitorText
