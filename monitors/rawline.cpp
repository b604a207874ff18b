#include "monitors/rawline.h"

#include "link/adapterframe.h"
#include "monitors/monitortext.h"

QString RawLine::lineFor(const QByteArray &frame)
{
    const quint32 startTick = AdapterFrame::readU32(frame, AdapterFrame::StartTickOffset);
    const quint32 endTick = AdapterFrame::readU32(frame, AdapterFrame::EndTickOffset);
    const QString hex = MonitorText::hexText(AdapterFrame::payload(frame));
    const QString gap = MonitorText::gapText(startTick, lastTickEnd);
    lastTickEnd = endTick;

    switch (MonitorText::direction(frame)) {
    case 0:
        return QStringLiteral("<span style='color: blue;'>%1 : %2</span>").arg(gap, hex);
    case 1:
        return QStringLiteral("<span style='color: green;'>%1 : %2</span>").arg(gap, hex);
    default:
        return QString(); // appended as a blank line
    }
}
