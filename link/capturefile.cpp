/*
 * Names capture files by local time, recognises such names and puts them in order. Recognition and
 * ordering share one pattern, whose first group is the time and whose second is the optional
 * number.
 */
#include "link/capturefile.h"

#include <QRegularExpression>

#include <chrono>

namespace CaptureFile {

qint64 nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString fileName(const QDateTime &localTime)
{
    return localTime.toString(QStringLiteral("'Capture_'yyyyMMdd_HHmmss'.pcap'"));
}

namespace {
const QRegularExpression &namePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^Capture_([0-9]{8}_[0-9]{6})(?:_([0-9]+))?\\.pcap$"));
    return pattern;
}

// The number behind the time as digits without leading zeros; none is 1.
QString numberOf(const QRegularExpressionMatch &match)
{
    // The number stays text, so that a long run of digits cannot overflow an integer.
    QString digits = match.captured(2);
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return digits.isEmpty() ? QStringLiteral("1") : digits;
}
}

bool isCaptureName(const QString &name)
{
    return namePattern().match(name).hasMatch();
}

bool beganBefore(const QString &a, const QString &b)
{
    const QRegularExpressionMatch first = namePattern().match(a);
    const QRegularExpressionMatch second = namePattern().match(b);
    if (!first.hasMatch() || !second.hasMatch())
        return a < b;
    // The time is of fixed width: its digits compare as the times do.
    if (const int byTime = first.captured(1).compare(second.captured(1)))
        return byTime < 0;
    const QString n = numberOf(first);
    const QString m = numberOf(second);
    // Without leading zeros the longer number is the larger: "10" comes after "9", which a plain
    // text comparison would reverse.
    if (n.size() != m.size())
        return n.size() < m.size();
    // Equal numbers, such as "_2" and "_02", fall back to the whole names, so two different names
    // still have an order.
    return n != m ? n < m : a < b;
}

} // namespace CaptureFile
