#pragma once

#include "base/busmodes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class DecodeSession;
class LinePrinter;
struct LinkEvent;

// The command-line decoder's core: adapter frames of any type in, the lines
// the window would show out through a LinePrinter, with counts of what came.
//
// With a fixed bus mode it decodes the frames of that mode only, as the
// window does with that mode selected. Without one it follows the mode
// recorded in the frames: each bus-data frame goes to the monitor of its own
// mode, and a change of mode (a capture made across a mode change, or
// captures of several buses) is announced through the note function. Each
// monitor keeps its state from one frame of its mode to the next, as the
// window's monitors do across connections.
class CaptureDecoder
{
public:
    static constexpr int FollowFrames = -1;

    CaptureDecoder(LinePrinter &printer, int mode = FollowFrames);
    ~CaptureDecoder();
    CaptureDecoder(const CaptureDecoder &) = delete;
    CaptureDecoder &operator=(const CaptureDecoder &) = delete;

    // Told of mode changes while following the frames.
    void setNote(std::function<void(const QString &)> note) { m_note = std::move(note); }

    // One good adapter frame as it came off the link, with its arrival time
    // and its number (in its capture, or since the port was opened).
    void frame(const QByteArray &frame, qint64 timeUs, qint64 number);
    // One event of the live link, with its number among the records (a
    // capture's records of them go through frame()).
    void linkEvent(const LinkEvent &event, qint64 number);

    // Decodes a whole capture ("-": standard input). Refused: it could not be
    // read at all (missing, unreadable, no pcap, another link type); Damaged:
    // it was decoded up to damage, or records were skipped. problems
    // receives what went wrong, one message each.
    enum class Outcome { Read, Damaged, Refused };
    Outcome decodeFile(const QString &path, QStringList *problems);

    // Good frames that failed their check byte or records skipped (not whole
    // adapter frames), for the statistics.
    void addBadFrames(qint64 count) { m_badFrames += count; }

    qint64 frames() const { return m_frames; }
    // Bus-data frames of other modes than the fixed one: not shown.
    qint64 otherModeFrames() const;
    QString otherModesNote() const;
    // Frames by type, bus data by mode, bad frames; one line each.
    QStringList statsLines() const;

    DecodeSession &session() { return *m_session; }

private:
    void busData(const QByteArray &frame, int mode, qint64 timeUs, qint64 number);

    LinePrinter &m_printer;
    std::unique_ptr<DecodeSession> m_session;
    int m_fixedMode;
    int m_followed = -2; // the mode last followed; -2: none yet
    QString m_source;    // the capture being read, for the notes
    std::function<void(const QString &)> m_note;
    qint64 m_frames = 0;
    qint64 m_badFrames = 0;
    qint64 m_linkEvents = 0;
    std::array<qint64, 256> m_byType{};
    std::array<qint64, BusModes::Count + 1> m_busByMode{}; // by mode, and last a mode byte outside them
};
