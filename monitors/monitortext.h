#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <iterator>

// Text pieces shared by the bus monitors.
namespace MonitorText {

// One log line: <span style='color: COLOUR;'>GAP : PREFIXHEX</span> with the
// gap as gapText writes it (signed here) and the bytes as hexStringGenerate
// writes them. The second form puts "<br>", indent and reading before
// "</span>". A line is built for every frame, so it is put together in one
// allocation.
QString line(QStringView colour, qint64 gap, QStringView prefix, QByteArrayView bytes);
QString line(QStringView colour, qint64 gap, QStringView prefix, QByteArrayView bytes,
             QStringView indent, QStringView reading);

// A number in decimal, right-aligned to at least width characters (at most
// 30) the way QString::arg pads it: zeros go between the minus sign and the
// digits, any other fill before the sign. A gap is (gap, 4, '0'): 7 gives
// 0007, -7 gives -007, 12345 gives 12345.
class DecimalText
{
public:
    DecimalText(qint64 value, int width = 0, char16_t fill = u' ');
    QStringView view() const { return QStringView(m_start, std::end(m_buffer)); }

private:
    char16_t m_buffer[32];
    const char16_t *m_start;
};

inline void appendDecimal(QString &text, qint64 value, int width = 0, char16_t fill = u' ')
{
    text += DecimalText(value, width, fill).view();
}

// startTick - lastTickEnd modulo 2^32, unsigned decimal, at least four digits.
QString gapText(quint32 startTick, quint32 lastTickEnd);

// Bytes as every monitor shows them (hexStringGenerate); empty for no bytes.
QString hexText(QByteArrayView bytes);

// The direction byte of a bus-data frame (0 master, 1 slave); -1 when the frame
// is too short to hold one, which like every other value shows no direction.
int direction(const QByteArray &frame);

} // namespace MonitorText
