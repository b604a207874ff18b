#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QList>

#include <functional>
#include <vector>

// Cuts the adapter box's byte stream into checked frames.
//
// Bytes are appended to rxBuffer; the receiver hunts for the header A5 5A,
// reads the length, waits for the whole frame and checks its trailer 0D 0A
// and its XOR byte. A bad frame costs only its first byte: hunting resumes right
// behind it, so a corrupted length or check byte never swallows the good
// frames that follow. (The box ends every frame with 0D 0A. With the XOR byte
// alone, a length raised by line noise and filled by the traffic behind it
// would pass one time in 256 and take the good frames inside with it.)
//
// A frame whose claimed length has not fully arrived is waited for as long as
// its missing bytes take on the link (115200 bit/s, 10 bits a byte) plus a
// margin, counted from the arrival of the chunk that brought its header. Only
// then is it given up, so a genuine frame whose payload happens to hold a
// whole frame is never cut short, while a corrupted length cannot hold back
// the frames behind it for long. The caller that drives the receiver arms a
// timer to stallDeadlineIn(), so that this also happens when no byte follows.
class FrameReceiver
{
public:
    enum State { Hunting = 0, HeaderSeen = 1, LengthKnown = 2 };

    static constexpr int LinkBytesPerSecond = 115200 / 10;
    static constexpr int StallMarginMs = 100;

    // Milliseconds since some fixed point; must never go backwards.
    using Clock = std::function<qint64()>;

    // What the receiver threw away, told as it happens.
    struct Event
    {
        enum Kind {
            BadCheck,   // bytes: the frame its length claimed, with its trailer but a wrong XOR byte
            BadTrailer, // bytes: the frame its length claimed, not ending with 0D 0A
            GivenUp,    // count of the claimed bytes had come when the frame was given up
            Noise,      // count bytes skipped in one run of the hunt for a header
        };
        Kind kind;
        QByteArray bytes;
        int count = 0;
        int claimed = 0; // GivenUp: the length its header claimed
    };
    using EventSink = std::function<void(const Event &)>;

    // Totals since the receiver was made. A bad or given-up frame costs only
    // its first byte: the bytes behind it are read again, as frames or noise.
    struct Counters
    {
        qint64 frames = 0;       // good frames handed on
        qint64 badChecks = 0;    // claimed frames with their trailer whose XOR byte did not match
        qint64 badTrailers = 0;  // claimed frames that do not end with 0D 0A
        qint64 givenUp = 0;      // frames whose claimed length did not come in time
        qint64 givenUpBytes = 0; // the bytes that had come of those
        qint64 noiseBytes = 0;   // bytes skipped while hunting for a header

        qint64 badFrames() const { return badChecks + badTrailers; }
        bool operator==(const Counters &o) const
        {
            return frames == o.frames && badChecks == o.badChecks && badTrailers == o.badTrailers
                && givenUp == o.givenUp && givenUpBytes == o.givenUpBytes && noiseBytes == o.noiseBytes;
        }
    };

    FrameReceiver();
    // Replaces the steady clock (tests drive time themselves).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Told of every event while the receiver parses; without one the events
    // are only counted.
    void setEventSink(EventSink sink) { m_sink = std::move(sink); }

    // The good frames of one parse as views into the receiver's own bytes,
    // in stream order. They stay valid until the receiver parses again (the
    // next feedInPlace, feed, giveUpOverdue or abandonPartial): a caller
    // that keeps a frame beyond that copies it.
    using Frames = std::vector<QByteArrayView>;

    // Appends the chunk and returns every good frame that is now complete.
    const Frames &feedInPlace(QByteArrayView chunk);
    // The same frames, each a copy of its own.
    QList<QByteArray> feed(const QByteArray &chunk) { return copies(feedInPlace(chunk)); }
    static QList<QByteArray> copies(const Frames &frames);

    // Parses again at the present time: a frame that waits past its deadline
    // is given up (its first byte dropped) and the frames behind it returned.
    QList<QByteArray> giveUpOverdue();

    // Gives up on a frame whose length claimed more bytes than came (called
    // when the link has been silent for a while): its first byte is dropped
    // and the rest of the buffer is parsed again.
    QList<QByteArray> abandonPartial();

    // Milliseconds from now until the frame that waits for its missing bytes
    // is given up (0 when that is overdue); -1 when no frame waits.
    qint64 stallDeadlineIn() const;

    // Time that count bytes take on the link, rounded up to whole milliseconds.
    static qint64 transferMs(qint64 count);

    const Counters &counters() const { return m_counters; }

    QByteArray rxBuffer; // bytes not yet consumed
    int rxState = Hunting;
    int rxLength = 0;

private:
    // The chunk that ended just before stream position end came at time.
    struct Arrival
    {
        qint64 end;
        qint64 time;
    };

    const Frames &parse();
    void dropConsumed();
    bool hunt();
    bool readLength();
    bool takeFrame();
    void reject(Event::Kind kind);
    void giveUp();
    void endNoiseRun();
    qint64 stallDeadline() const;
    qint64 now() const { return m_clock ? m_clock() : m_steady.elapsed(); }
    int available() const { return int(rxBuffer.size()) - m_head; }
    quint8 at(int i) const { return quint8(rxBuffer[m_head + i]); }
    void consume(int count);

    // Consumed bytes are removed from rxBuffer once per parse, not once per
    // frame, so a large chunk of many frames costs linear time. The bytes
    // not consumed move to m_spare, which becomes rxBuffer: the frames
    // handed out stay where they are until the next parse.
    int m_head = 0;
    QByteArray m_spare;
    Frames m_frames;           // of the last parse, into m_spare or rxBuffer
    qint64 m_base = 0;         // stream position of rxBuffer[0]
    QList<Arrival> m_arrivals; // of the chunks still (partly) in rxBuffer
    qint64 m_now = 0;          // time of the parse under way
    qint64 m_deadline = -1;    // of the frame waiting for its bytes; -1: none
    int m_noiseRun = 0;        // bytes skipped in the run of the hunt under way
    Counters m_counters;
    EventSink m_sink;
    Clock m_clock;
    QElapsedTimer m_steady;
};
