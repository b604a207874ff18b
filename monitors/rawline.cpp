#include "monitors/rawline.h"

#include "link/adapterframe.h"
#include "monitors/monitortext.h"

QString RawLine::lineFor(const QByteArray &frame)
{
    const quint32 startTick = AdapterFrame::readU32(frame, AdapterFrame::StartTickOffset);
    const quint32 endTick = AdapterFrame::readU32(frame, AdapterFrame::EndTickOffset);
    const quint32 gap = startTick - lastTickEnd; // unsigned: wraps modulo 2^32
    lastTickEnd = endTick;

    QStringView colour;
    switch (MonitorText::direction(frame)) {
    case 0:
        colour = u"blue";
        break;
    case 1:
        colour = u"green";
        break;
    default:
        return QString(); // appended as a blank line
    }
    // <span style='color: COLOUR;'>GAP : HEX</span>
    return MonitorText::line(colour, gap, {}, AdapterFrame::payloadView(frame));
}
