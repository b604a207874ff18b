#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// Something that happened on the link to the box rather than on the bus: a
// connection made or lost, a frame thrown away, the watchdog's reopening,
// the mode-set, an upgrade. The live link reports them as they happen and
// records them in the capture among the frames, so that a replay and the
// command-line decoder see the same events as the live session did.
struct LinkEvent
{
    // The numbers are those of the capture record: never change one.
    enum class Kind : quint8 {
        Connected = 1,      // Connect opened the port; mode and baud as told to the box, text: the port
        Disconnected = 2,   // Disconnect closed it
        BadFrame = 3,       // bytes: the frame as it came (clipped to ClipBytes); badTrailer: why
        FrameGivenUp = 4,   // count of claimed bytes had come
        Noise = 5,          // count bytes skipped hunting for a header
        WatchdogReopen = 6, // ok: the port opened again; count: the silence (ms) that ran it
        PortLost = 7,       // text: why
        PortBack = 8,       // mode and baud as told to the box again
        ModeChange = 9,     // a mode-set while connected, of another mode or baud than the last one
        UpgradeStart = 10,  // text: the firmware file
        UpgradeEnd = 11,    // ok: it succeeded; text: how it ended
    };
    static constexpr int KindCount = 11;
    // The bytes of a bad frame kept in a record: enough to see what came.
    static constexpr int ClipBytes = 4096;

    Kind kind = Kind::Connected;
    qint64 timeUs = 0; // arrival at the PC, µs since 1970 UTC
    QByteArray bytes;
    int length = 0;  // BadFrame: its length before clipping
    int count = 0;   // FrameGivenUp, Noise: bytes; WatchdogReopen: ms
    int claimed = 0; // FrameGivenUp: the length its header claimed
    int mode = -1;   // Connected, PortBack, ModeChange
    int baud = -1;   // -1: none
    bool ok = true;  // WatchdogReopen, UpgradeEnd
    bool badTrailer = false; // BadFrame: the trailer, not the check byte, was wrong
    QString text;

    bool operator==(const LinkEvent &o) const
    {
        return kind == o.kind && timeUs == o.timeUs && bytes == o.bytes && length == o.length && count == o.count
            && claimed == o.claimed && mode == o.mode && baud == o.baud && ok == o.ok
            && badTrailer == o.badTrailer && text == o.text;
    }
};

// A link event as a capture record: an adapter frame of a type the box never
// sends, whose body begins with a mark of its own:
//   A5 5A | length | E0 | "TVLE" | version 1 | kind | fields by kind | XOR | 0D 0A
// A reader that does not know it takes it for one of the box's heartbeats
// and shows nothing.
namespace LinkEventRecord {

constexpr quint8 FrameType = 0xE0;
constexpr int MarkOffset = 5;
constexpr int VersionOffset = 9;
constexpr int KindOffset = 10;
constexpr int FieldsOffset = 11;
constexpr quint8 Version = 1;

QByteArray frame(const LinkEvent &event);
// True when the frame (whole, checked) carries the mark of a link event.
bool isRecord(const QByteArray &frame);
// The event of a record with its time; nothing for a frame that is no link
// event, or whose fields do not fit its kind (a later version's record).
std::optional<LinkEvent> read(const QByteArray &frame, qint64 timeUs);

} // namespace LinkEventRecord
