#include "monitors/vts.h"

#include "link/adapterframe.h"
#include "monitors/monitortext.h"

namespace {
constexpr int SyncDirection = 2;

struct VtsTemplates
{
    const char *plain;       // %1 gap, %2 hex text
    const char *highlighted; // %1 gap, %2 first byte, %3 the rest
};

// Index by direction (0 master, 1 slave). The spacing inside the style
// attributes differs between the templates and is kept as it is.
const VtsTemplates templates[] = {
    {"<span style='color: blue;'>%1 : M-> %2</span>",
     "<span style='color: blue;'>%1 : M-> </span>"
     "<span style='color:white;background-color:#297EA3;'>%2</span>"
     "<span style='color:blue;'>%3</span>"},
    {"<span style='color: green;'>%1 : S-> %2</span>",
     "<span style='color:green;'>%1 : S-> </span>"
     "<span style='color:white;background-color:#297EA3;'>%2</span>"
     "<span style='color:green;'>%3</span>"},
};
}

VTS::VTS(QObject *parent) : QObject(parent) {}

void VTS::packageProcess(const QByteArray &frame)
{
    const int direction = MonitorText::direction(frame);
    if (direction == SyncDirection) {
        synByte = 1; // lastTickEnd stays: the next gap counts from before the mark
        return;
    }
    const quint32 startTick = AdapterFrame::readU32(frame, AdapterFrame::StartTickOffset);
    const quint32 endTick = AdapterFrame::readU32(frame, AdapterFrame::EndTickOffset);
    const quint32 previousEnd = lastTickEnd;
    lastTickEnd = endTick;
    if (direction != 0 && direction != 1)
        return; // no line; a pending highlight waits for the next line

    translation = buildLine(direction, MonitorText::gapText(startTick, previousEnd),
                            MonitorText::hexText(AdapterFrame::payloadView(frame)));
    emit showTranslation();
}

QString VTS::buildLine(int direction, const QString &gap, const QString &hex)
{
    const VtsTemplates &t = templates[direction];
    if (synByte == 0)
        return QLatin1String(t.plain).arg(gap, hex);
    synByte = 0;
    const QStringView text(hex);
    return QLatin1String(t.highlighted).arg(gap, text.left(2), text.mid(2));
}
