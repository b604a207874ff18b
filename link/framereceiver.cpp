#include "link/framereceiver.h"

#include "link/bytes.h"
#include "link/linklog.h"

#include "link/adapterframe.h"


using namespace AdapterFrame;

FrameReceiver::FrameReceiver()
{
    m_steady.start();
}

const FrameReceiver::Frames &FrameReceiver::feedInPlace(QByteArrayView chunk)
{
    m_now = now();
    if (!chunk.isEmpty()) {
        rxBuffer.append(chunk);
        m_arrivals.append({m_base + rxBuffer.size(), m_now});
    }
    return parse();
}

QList<QByteArray> FrameReceiver::copies(const Frames &frames)
{
    QList<QByteArray> owned;
    owned.reserve(qsizetype(frames.size()));
    for (const QByteArrayView frame : frames)
        owned.append(frame.toByteArray());
    return owned;
}

QList<QByteArray> FrameReceiver::giveUpOverdue()
{
    m_now = now();
    return copies(parse());
}

QList<QByteArray> FrameReceiver::abandonPartial()
{
    m_now = now();
    if (rxState == Hunting || rxBuffer.isEmpty())
        return {};
    if (rxState == LengthKnown) {
        giveUp();
    } else {
        ++m_noiseRun; // a header whose length never came
        consume(1);
    }
    return copies(parse());
}

qint64 FrameReceiver::stallDeadlineIn() const
{
    if (m_deadline < 0 || rxState != LengthKnown)
        return -1;
    return qMax<qint64>(0, m_deadline - now());
}

qint64 FrameReceiver::transferMs(qint64 count)
{
    return (count * 1000 + LinkBytesPerSecond - 1) / LinkBytesPerSecond;
}

const FrameReceiver::Frames &FrameReceiver::parse()
{
    m_frames.clear();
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
            progress = takeFrame();
            break;
        default:
            qCDebug(lcLink) << "rxData default";
            rxState = Hunting;
            break;
        }
    }
    endNoiseRun();
    dropConsumed();
    return m_frames;
}

void FrameReceiver::dropConsumed()
{
    if (m_head == 0)
        return;
    m_spare.resize(0);
    m_spare.append(QByteArrayView(rxBuffer).sliced(m_head));
    rxBuffer.swap(m_spare);
    m_base += m_head;
    m_head = 0;
    while (!m_arrivals.isEmpty() && m_arrivals.first().end <= m_base)
        m_arrivals.removeFirst();
}

// State 0: skip everything up to the next A5 5A, or a last A5 that may start
// one. Returns false when more data is needed.
bool FrameReceiver::hunt()
{
    const int size = available();
    int pos = 0;
    while (pos < size && !(at(pos) == Header1 && (pos + 1 == size || at(pos + 1) == Header2)))
        ++pos;
    if (pos > 0) {
        m_noiseRun += pos;
        consume(pos);
    }
    if (available() < 2)
        return false;
    if (m_noiseRun > 0)
        endNoiseRun();
    rxState = HeaderSeen;
    return true;
}

void FrameReceiver::endNoiseRun()
{
    if (m_noiseRun == 0)
        return;
    m_counters.noiseBytes += m_noiseRun;
    if (m_sink)
        m_sink({Event::Noise, QByteArray(), m_noiseRun, 0});
    m_noiseRun = 0;
}

bool FrameReceiver::readLength()
{
    if (available() <= 3)
        return false;
    rxLength = Bytes::be16(rxBuffer, m_head + 2);
    if (rxLength < MinLength) {
        // Broken length: resynchronise right behind this header byte, which
        // was no header after all.
        ++m_noiseRun;
        consume(1);
    } else
        rxState = LengthKnown;
    return true;
}

bool FrameReceiver::takeFrame()
{
    if (available() < rxLength) {
        // Wait while the missing bytes can still be on their way; a corrupted
        // length that claims more than ever comes is given up after that.
        if (m_deadline < 0)
            m_deadline = stallDeadline();
        if (m_now < m_deadline)
            return false;
        qCDebug(lcLink) << "frame given up:" << available() << "of" << rxLength << "bytes came";
        giveUp();
        return true;
    }
    const QByteArrayView frame = QByteArrayView(rxBuffer).sliced(m_head, rxLength);
    // The box ends every frame with 0D 0A: a claim that ends elsewhere is a
    // length raised by noise, refused without the XOR over all it claims.
    if (quint8(frame[rxLength - 2]) != Trailer1 || quint8(frame[rxLength - 1]) != Trailer2) {
        // Its head only: the claim may be a long stretch of good frames.
        qCDebug(lcLink).noquote() << "trailer error:" << rxLength << "bytes claimed"
                           << rxBuffer.mid(m_head, 16).toHex(' ').toUpper();
        reject(Event::BadTrailer);
        return true;
    }
    if (xorOf(frame.sliced(2, rxLength - 5)) != quint8(frame[rxLength - 3])) { // type .. body
        qCDebug(lcLink) << "FCC error";
        qCDebug(lcLink).noquote() << rxBuffer.mid(m_head).toHex().toUpper();
        reject(Event::BadCheck);
        return true;
    }
    m_frames.push_back(frame);
    ++m_counters.frames;
    consume(rxLength);
    return true;
}

// A bad frame costs its first byte only; hunting resumes behind it.
void FrameReceiver::reject(Event::Kind kind)
{
    ++(kind == Event::BadTrailer ? m_counters.badTrailers : m_counters.badChecks);
    if (m_sink)
        m_sink({kind, rxBuffer.mid(m_head, rxLength), rxLength, 0});
    consume(1);
}

// The frame waiting for its claimed bytes is given up: its first byte goes.
void FrameReceiver::giveUp()
{
    const int came = qMin(available(), rxLength);
    ++m_counters.givenUp;
    m_counters.givenUpBytes += came;
    if (m_sink)
        m_sink({Event::GivenUp, QByteArray(), came, rxLength});
    consume(1);
}

// The header's arrival is that of the chunk that brought it; what came with
// it need not be waited for. (Bytes put into rxBuffer by hand count as
// arriving now.)
qint64 FrameReceiver::stallDeadline() const
{
    const qint64 start = m_base + m_head;
    qint64 arrived = m_now;
    qint64 present = available();
    for (const Arrival &a : m_arrivals) {
        if (a.end > start) {
            arrived = a.time;
            present = a.end - start;
            break;
        }
    }
    return arrived + transferMs(qMax<qint64>(0, rxLength - present)) + StallMarginMs;
}

void FrameReceiver::consume(int count)
{
    m_head += count;
    if (count > 0) {
        rxState = Hunting;
        m_deadline = -1;
    }
}
