#pragma once

#include "link/capturewriter.h"
#include "link/framereceiver.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class Comm;
class QSerialPort;
class QTimer;

// A live adapter box on a serial port, without a window: the port opened as
// Connect opens it (115200 bit/s, 8N1), the mode-set sent, the box's
// heartbeats answered, and every good frame handed on with its arrival time.
// Optionally every good frame is also recorded into a capture file, which
// reaches the disk at least once per sync interval; an error stops the
// recording (recordingFailed), not the link.
class LiveLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultSyncMs = 1000;

    explicit LiveLink(QObject *parent = nullptr);
    ~LiveLink() override;

    // Opens the port and sends the mode-set with the bus-mode and baud
    // indexes (-1 goes out as 0xFF, as from an empty selector).
    bool open(const QString &device, int mode, int baudIndex);
    // Records from now on into the file (created, or emptied).
    bool record(const QString &path);
    // Closes the port and the capture file, whose records are then on the disk.
    void close();

    QString errorString() const { return m_error; }
    qint64 badChecks() const { return m_receiver.counters().badFrames(); }
    bool isRecording() const { return m_writer.isOpen(); }
    qint64 recordedFrames() const { return m_writer.records(); }
    void setSyncInterval(int ms);

signals:
    void framesArrived(const QList<QByteArray> &frames, qint64 arrivalUs);
    // The port went away (unplugged, or the far side of a pty hung up).
    void lost(const QString &reason);
    void recordingFailed(const QString &reason);

private:
    void readData();
    void onError(int error);
    void syncCapture();

    QSerialPort *m_port;
    Comm *m_comm;
    QTimer *m_syncTimer;
    FrameReceiver m_receiver;
    CaptureWriter m_writer;
    QString m_error;
    int m_readErrors = 0;
};
