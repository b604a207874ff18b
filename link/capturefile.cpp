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

bool isCaptureName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^Capture_\\d{8}_\\d{6}(_\\d+)?\\.pcap$"));
    return pattern.match(name).hasMatch();
}

} // namespace CaptureFile
