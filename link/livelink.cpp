/*
 * Runs the link to the box and optionally records it. The receiver cuts the port's bytes into
 * frames; each one is written to the capture if that is open, heartbeats are answered, and the
 * batch is then emitted with one shared arrival time. Capture trouble, met at a write or a timer
 * tick, ends in syncCapture(), which stops the recording and leaves the port running. Port errors
 * only raise lost(); closing the port is left to the owner.
 */
#include "link/livelink.h"

#include "link/adapterframe.h"
#include "link/capturefile.h"
#include "link/comm.h"

#include <QSerialPort>
#include <QTimer>

using namespace AdapterFrame;

namespace {
// Read errors in a row without a byte arriving: a pseudo-terminal whose far
// side closed reports nothing else.
constexpr int ReadErrorsForLoss = 3;

// Decides by exclusion: whatever is none of these four types counts as a heartbeat, so a new frame
// type has to be added here or it gets answered with heart().
bool isHeartbeat(quint8 type)
{
    return type != TypeNone && type != TypeBusData && type != TypeVersion && type != TypeUpgradeRequest;
}
} // namespace

LiveLink::LiveLink(QObject *parent)
    : QObject(parent),
      m_port(new QSerialPort(this)),
      m_comm(new Comm(m_port, this)),
      m_syncTimer(new QTimer(this))
{
    m_syncTimer->setInterval(DefaultSyncMs);
    connect(m_syncTimer, &QTimer::timeout, this, &LiveLink::syncCapture);
    connect(m_port, &QSerialPort::readyRead, this, &LiveLink::readData);
    connect(m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onError(int(error)); });
}

LiveLink::~LiveLink()
{
    close();
}

bool LiveLink::open(const QString &device, int mode, int baudIndex)
{
    m_port->setPortName(device);
    m_port->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_error = QStringLiteral("cannot open %1: %2").arg(device, m_port->errorString());
        return false;
    }
    m_readErrors = 0;
    m_comm->modeSet(mode, baudIndex);
    return true;
}

bool LiveLink::record(const QString &path)
{
    if (!m_writer.open(path)) {
        m_error = m_writer.errorString();
        return false;
    }
    m_syncTimer->start();
    return true;
}

void LiveLink::setSyncInterval(int ms)
{
    m_syncTimer->setInterval(ms);
}

void LiveLink::close()
{
    if (m_port->isOpen())
        m_port->close();
    m_syncTimer->stop();
    if (m_writer.isOpen()) {
        m_writer.sync();
        m_writer.close();
    }
}

void LiveLink::readData()
{
    const QByteArray chunk = m_port->readAll();
    // An empty read leaves the error count alone, so only arriving bytes break a run of read
    // errors.
    if (chunk.isEmpty())
        return;
    m_readErrors = 0;
    const QList<QByteArray> frames = m_receiver.feed(chunk);
    if (frames.isEmpty())
        return;
    const qint64 arrivalUs = CaptureFile::nowUs();
    for (const QByteArray &frame : frames) {
        // Once syncCapture() has closed the writer, the rest of the batch skips recording but is
        // still answered and emitted.
        if (m_writer.isOpen() && !m_writer.write(arrivalUs, frame) && m_writer.failed())
            syncCapture(); // tells of the failure
        if (isHeartbeat(quint8(frame[4])))
            m_comm->heart();
    }
    emit framesArrived(frames, arrivalUs);
}

void LiveLink::syncCapture()
{
    if (!m_writer.isOpen() && !m_writer.failed())
        return;
    if (m_writer.isOpen() && m_writer.sync())
        return;
    m_syncTimer->stop();
    const QString reason = m_writer.errorString();
    m_writer.close();
    emit recordingFailed(reason);
}

void LiveLink::onError(int error)
{
    // A failed open() signals an error too, while the port is closed; open() reports that one
    // through errorString().
    if (!m_port->isOpen())
        return;
    if (error == QSerialPort::ResourceError) {
        emit lost(QStringLiteral("removed"));
    } else if (error == QSerialPort::ReadError && ++m_readErrors >= ReadErrorsForLoss) {
        emit lost(QStringLiteral("not readable"));
    }
}
