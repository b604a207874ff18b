#pragma once

#include "base/busmodes.h"
#include "base/mdbtypes.h"
#include "base/reading.h"

#include <QByteArray>
#include <QtGlobal>

// The colour of a log line, as its markup names it.
enum class LineColour : quint8 { Black, Red, Green, Blue, Brown, Magenta };

// One message of a bus as data: when and where it came, its bytes, how its
// log line looks and what it means. Every monitor makes one per message; the
// session hands them to its sink (the window's view, a capture tool, the
// command-line printer), and the line's HTML, its plain text and what the
// log view paints are rendered from it (base/recordtext).
struct LogRecord
{
    enum Flag : quint16 {
        ChecksumError = 1 << 0,     // the message's checksum does not hold
        Late = 1 << 1,              // a peripheral's answer after more than Mdb::LateGap ticks
        UnknownCommand = 1 << 2,    // a command byte of no device
        UnknownSubcommand = 1 << 3, // an EXPANSION sub-command the device does not have
        UnknownData = 1 << 4,       // an acknowledgement that is none of ACK, RET and NAK
        LengthError = 1 << 5,       // too short or too long for its layout
        Incomplete = 1 << 6,        // an activity cut off by the end of the message
        Nak = 1 << 7,               // a NAK, the controller's or a peripheral's
        Ret = 1 << 8,               // the controller asks for the answer again
    };

    enum class Layout : quint8 {
        Line,      // <span colour>GAP : [DIR ]HEX[<br>READING]</span>
        Blank,     // an empty line (a raw frame of no direction)
        Highlight, // VTS: the first byte after a sync mark stands out
        Marker,    // an event of the link, not of the bus: the reading's title, styled apart
    };

    // Which message: the decoding session numbers every record its monitors
    // make, hidden or shown, and never counts back, so a serial names one
    // message for the whole run of the program; -1: not numbered.
    qint64 serial = -1;

    // When and where.
    qint64 timeUs = 0;      // arrival at the PC, microseconds since 1970 UTC; 0: not known
    quint32 startTick = 0;  // the box's ticks
    quint32 endTick = 0;
    qint64 gap = 0;         // as the line shows it: signed on MDB, unsigned on the other buses
    qint16 direction = -1;  // the frame's direction byte; -1 for a frame without one
    qint16 mode = -1;       // the bus mode index

    // The bytes the line shows: on MDB the data bytes, with their mode bits apart.
    QByteArray bytes;
    QByteArray modeBits;

    // How the line looks.
    Layout layout = Layout::Line;
    LineColour colour = LineColour::Black;
    bool directionPrefix = false; // "M-> " or "S-> " before the bytes
    bool interpreted = false;     // the reading is shown (the interpret switch was on)
    bool hidden = false;          // a display filter keeps the message out of the log
    quint8 readingIndent = 0;     // no-break spaces before the reading's first line
    bool checksumNote = false;    // the reading opens with the red "FCC err " (MDB)
    quint16 flags = 0;

    Reading reading;
    Mdb::Message mdb; // on MDB

    bool has(Flag flag) const { return flags & flag; }
    // A message of the MDB bus (not a marker line of the link): what the
    // summary, the events and the vends read.
    bool isMdbMessage() const { return mode == BusModes::Mdb && !bytes.isEmpty(); }
    bool fromMaster() const { return direction == 0; }
    // The reading shows as part of the line: the interpret switch was on and
    // there is something to say (a checksum error is said on its own).
    bool showsReading() const { return interpreted && (checksumNote || !reading.isEmpty()); }
};
