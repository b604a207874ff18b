#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringBuilder>
#include <QStringView>
#include <QtGlobal>

#include <cstring>
#include <iterator>

// Text pieces shared by the bus monitors.
namespace MonitorText {

// A number in decimal, right-aligned to at least width characters (at most
// 30) the way QString::arg pads it: zeros go between the minus sign and the
// digits, any other fill before the sign. A gap is (gap, 4, '0'): 7 gives
// 0007, -7 gives -007, 12345 gives 12345.
class DecimalText
{
public:
    DecimalText(qint64 value, int width = 0, char16_t fill = u' ');
    QStringView view() const { return QStringView(std::end(m_buffer) - m_length, m_length); }

private:
    char16_t m_buffer[32]; // the text stands at its end
    int m_length = 0;
};

// The number as a piece of a string-builder expression, so that a decoder
// writes a detail line in one go: indent % u"Decimal Places [" % decimal(n) % u"]<br>".
inline DecimalText decimal(qint64 value, int width = 0, char16_t fill = u' ')
{
    return DecimalText(value, width, fill);
}

// startTick - lastTickEnd modulo 2^32, unsigned decimal, at least four digits.
QString gapText(quint32 startTick, quint32 lastTickEnd);

// Bytes as every monitor shows them (hexStringGenerate); empty for no bytes.
QString hexText(QByteArrayView bytes);

// The direction byte of a bus-data frame (0 master, 1 slave); -1 when the frame
// is too short to hold one, which like every other value shows no direction.
int direction(QByteArrayView frame);
// The bus-mode index a bus-data frame carries (its mode byte read signed); -1
// for a frame too short to hold one.
int mode(QByteArrayView frame);

} // namespace MonitorText

namespace MonitorText {
// How a number text kept in a buffer of its own (anything with view())
// joins a string-builder expression: copied straight to its place.
template <typename Text>
struct ViewConcatenable
{
    using type = Text;
    using ConvertTo = QString;
    enum { ExactSize = true };
    static qsizetype size(const type &number) { return number.view().size(); }
    static void appendTo(const type &number, QChar *&out)
    {
        const QStringView text = number.view();
        std::memcpy(static_cast<void *>(out), text.data(), size_t(text.size()) * sizeof(QChar));
        out += text.size();
    }
};
} // namespace MonitorText

template <>
struct QConcatenable<MonitorText::DecimalText> : MonitorText::ViewConcatenable<MonitorText::DecimalText>
{
};
