#include "monitors/vts.h"

#include "link/bytes.h"
#include "base/monitortext.h"
#include "link/adapterframe.h"

namespace {
constexpr int SyncDirection = 2;
}

VTS::VTS(QObject *parent) : QObject(parent)
{
    translation.directionPrefix = true;
}

// Blue "M->" lines for the master, green "S->" for the slave; after a sync
// mark the first byte stands white on blue.
void VTS::packageProcess(QByteArrayView frame, qint64 timeUs)
{
    const int direction = MonitorText::direction(frame);
    if (direction == SyncDirection) {
        synByte = 1; // lastTickEnd stays: the next gap counts from before the mark
        return;
    }
    LogRecord &r = translation;
    r.startTick = AdapterFrame::readU32(frame, AdapterFrame::StartTickOffset);
    r.endTick = AdapterFrame::readU32(frame, AdapterFrame::EndTickOffset);
    const quint32 previousEnd = lastTickEnd;
    lastTickEnd = r.endTick;
    if (direction != 0 && direction != 1)
        return; // no line; a pending highlight waits for the next line

    r.timeUs = timeUs;
    r.gap = quint32(r.startTick - previousEnd); // unsigned: wraps modulo 2^32
    r.direction = qint16(direction);
    r.mode = qint16(MonitorText::mode(frame));
    Bytes::assign(r.bytes, AdapterFrame::payloadView(frame));
    r.colour = direction == 0 ? LineColour::Blue : LineColour::Green;
    r.layout = synByte ? LogRecord::Layout::Highlight : LogRecord::Layout::Line;
    synByte = 0;
    emit showTranslation();
}
