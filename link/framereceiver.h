#pragma once

#include <QByteArray>
#include <QList>

// Cuts the adapter box's byte stream into checked frames.
//
// Bytes are appended to rxBuffer; the receiver hunts for the header A5 5A,
// reads the length, waits for the whole frame and checks its XOR byte. A bad
// frame costs only its first byte: hunting resumes right behind it, so a
// corrupted length or check byte never swallows the good frames that follow.
class FrameReceiver
{
public:
    enum State { Hunting = 0, HeaderSeen = 1, LengthKnown = 2 };

    // Appends the chunk and returns every good frame that is now complete,
    // in stream order.
    QList<QByteArray> feed(const QByteArray &chunk);

    // Gives up on a frame whose length claimed more bytes than came (called
    // when the link has been silent for a while): its first byte is dropped
    // and the rest of the buffer is parsed again.
    QList<QByteArray> abandonPartial();

    QByteArray rxBuffer; // bytes not yet consumed
    int rxState = Hunting;
    int rxLength = 0;
    qint64 badChecks = 0; // frames whose check byte did not match

private:
    QList<QByteArray> parse();
    bool hunt();
    bool readLength();
    bool takeFrame(QList<QByteArray> &frames);
    bool goodFrameBehindStall() const;
    int available() const { return int(rxBuffer.size()) - m_head; }
    quint8 at(int i) const { return quint8(rxBuffer[m_head + i]); }
    void consume(int count);

    // Consumed bytes are removed from rxBuffer once per parse, not once per
    // frame, so a large chunk of many frames costs linear time.
    int m_head = 0;
};
