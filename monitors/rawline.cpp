/*
 * Turns a bus-data frame into a log record whose gap is measured from the end of the frame before
 * it, and hands that record to the sink.
 */
#include "monitors/rawline.h"

#include "link/bytes.h"
#include "base/monitorhost.h"
#include "base/monitortext.h"
#include "link/adapterframe.h"

// <span style='color: COLOUR;'>GAP : HEX</span>
void RawLine::recordFor(QByteArrayView frame, qint64 timeUs, LogRecord &r)
{
    r.timeUs = timeUs;
    r.startTick = AdapterFrame::readU32(frame, AdapterFrame::StartTickOffset);
    r.endTick = AdapterFrame::readU32(frame, AdapterFrame::EndTickOffset);
    // Must come before lastTickEnd moves on, or the gap would be taken from this frame's own end.
    r.gap = quint32(r.startTick - lastTickEnd); // unsigned: wraps modulo 2^32
    // Moved on for every direction, so a blank line's frame also sets where the next gap starts.
    lastTickEnd = r.endTick;
    r.direction = qint16(MonitorText::direction(frame));
    r.mode = qint16(MonitorText::mode(frame));
    const QByteArrayView payload = AdapterFrame::payloadView(frame);
    Bytes::assign(r.bytes, payload);
    switch (r.direction) {
    case 0:
        r.layout = LogRecord::Layout::Line;
        r.colour = LineColour::Blue;
        break;
    case 1:
        r.layout = LogRecord::Layout::Line;
        r.colour = LineColour::Green;
        break;
    default:
        r.layout = LogRecord::Layout::Blank; // appended as a blank line
        break;
    }
}

void RawMonitor::packageProcess(QByteArrayView frame, qint64 timeUs)
{
    m_line.recordFor(frame, timeUs, m_record);
    m_sink->appendRecord(m_record);
}
