#include "link/framereceiver.h"

#include "link/adapterframe.h"

#include <QDebug>

using namespace AdapterFrame;

QList<QByteArray> FrameReceiver::feed(const QByteArray &chunk)
{
    rxBuffer.append(chunk);
    return parse();
}

QList<QByteArray> FrameReceiver::abandonPartial()
{
    if (rxState == Hunting || rxBuffer.isEmpty())
        return {};
    consume(1);
    return parse();
}

QList<QByteArray> FrameReceiver::parse()
{
    QList<QByteArray> frames;
    bool progress = true;
    while (progress && available() > 0) {
        switch (rxState) {
        case Hunting:
            progress = hunt();
            break;
        case HeaderSeen:
            progress = readLength();
            break;
        case LengthKnown:
            progress = takeFrame(frames);
            break;
        default:
            qDebug() << "rxData default";
            rxState = Hunting;
            break;
        }
    }
    rxBuffer.remove(0, m_head);
    m_head = 0;
    return frames;
}

// State 0: skip everything up to the next A5 5A, or a last A5 that may start
// one. Returns false when more data is needed.
bool FrameReceiver::hunt()
{
    const int size = available();
    int pos = 0;
    while (pos < size && !(at(pos) == Header1 && (pos + 1 == size || at(pos + 1) == Header2)))
        ++pos;
    consume(pos);
    if (available() < 2)
        return false;
    rxState = HeaderSeen;
    return true;
}

bool FrameReceiver::readLength()
{
    if (available() <= 3)
        return false;
    rxLength = (int(at(2)) << 8) | int(at(3));
    if (rxLength < MinLength)
        consume(1); // broken length: resynchronise right behind this header byte
    else
        rxState = LengthKnown;
    return true;
}

bool FrameReceiver::takeFrame(QList<QByteArray> &frames)
{
    if (available() < rxLength) {
        // A corrupted length can claim more bytes than will ever come; once a
        // complete good frame stands behind it, the stalled header is given up.
        if (!goodFrameBehindStall())
            return false;
        consume(1);
        return true;
    }
    if (xorCheck(rxBuffer, m_head + 2, m_head + rxLength - 4) != at(rxLength - 3)) {
        ++badChecks;
        qDebug() << "FCC error";
        qDebug().noquote() << rxBuffer.mid(m_head).toHex().toUpper();
        consume(1);
        return true;
    }
    frames.append(rxBuffer.mid(m_head, rxLength));
    consume(rxLength);
    return true;
}

bool FrameReceiver::goodFrameBehindStall() const
{
    const int size = available();
    for (int pos = 1; pos + MinLength <= size; ++pos) {
        if (at(pos) != Header1 || at(pos + 1) != Header2)
            continue;
        const int length = (int(at(pos + 2)) << 8) | int(at(pos + 3));
        if (length < MinLength || pos + length > size)
            continue;
        if (xorCheck(rxBuffer, m_head + pos + 2, m_head + pos + length - 4) == at(pos + length - 3))
            return true;
    }
    return false;
}

void FrameReceiver::consume(int count)
{
    m_head += count;
    if (count > 0)
        rxState = Hunting;
}
