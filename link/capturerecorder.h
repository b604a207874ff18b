#pragma once

#include "link/capturewriter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

// Records the good frames of a connection into capture files in one folder.
//
// start() begins a new file, named after the local time
// (Capture_yyyyMMdd_HHmmss.pcap, with _2, _3, ... when that name is taken);
// a file that would grow past the largest file size is closed and the next
// one begun. What has been recorded reaches the disk within a sync interval
// of being recorded: the records are handed to the operating system on the
// GUI thread, and the wait for the disk runs on a worker thread, so a slow
// disk never holds up the window. When the captures in the folder hold more than the keep limit,
// the oldest (by the time in the name, then the number) are deleted, never
// the file being written nor one that another process is writing; only
// files named as above count, anything else in the folder is left alone.
//
// An error (a full disk, a folder that cannot be made or written) stops the
// recording: the file keeps every record up to the last whole one that
// reached the disk, failed() says what happened, and nothing is recorded
// until the next start().
//
// Given one named file instead (setSingleFile, the command-line decoder's
// --record), the recorder keeps a whole run in it: the first start() creates
// it, later ones go on in it, stop() only hands it to the disk and close()
// ends it; it has no largest size and nothing is deleted. After an error it
// stays stopped, so that what it holds is never overwritten.
class CaptureRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MiB = 1024 * 1024;
    static constexpr qint64 DefaultMaxFileBytes = 256 * MiB;
    static constexpr qint64 DefaultKeepMiB = 4096;
    static constexpr int DefaultSyncMs = 1000;

    explicit CaptureRecorder(QObject *parent = nullptr);
    ~CaptureRecorder() override;

    void setFolder(const QString &folder) { m_folder = folder; }
    QString folder() const { return m_folder; }
    void setSingleFile(const QString &path) { m_singleFile = path; }
    // Off: start() begins no file (and a file being written is closed).
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    // Old captures past the new limit are deleted at once.
    void setKeepBytes(qint64 bytes);
    qint64 keepBytes() const { return m_keepBytes; }
    void setMaxFileBytes(qint64 bytes) { m_maxFileBytes = bytes; }
    void setSyncInterval(int ms);
    // The local time that names a new file (tests give their own).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // Milliseconds on a steady clock, that the sync interval is measured on.
    void setSteadyClock(std::function<qint64()> clock) { m_steadyMs = std::move(clock); }

    // A new file for a new connection; false when recording is off or the
    // file cannot be made (failed() has been emitted then).
    bool start();
    // Closes the file being written, if any (a single file is only synced).
    void stop();
    // Closes the file being written, a single file too.
    void close();
    // Appends one good frame as it came off the link, with its arrival time.
    void record(const QByteArray &frame, qint64 timeUs);
    // Appends the record of a link event (LinkEventRecord), among the frames.
    void recordLinkEvent(const QByteArray &record, qint64 timeUs);

    bool isRecording() const { return m_writer.isOpen(); }
    QString currentFile() const { return m_writer.isOpen() ? m_writer.path() : QString(); }
    QString lastError() const { return m_error; } // of the latest failure
    // The box's frames in the file being or last written, and the link events among them.
    qint64 recordedFrames() const { return m_writer.records() - m_linkEventRecords; }
    qint64 recordedLinkEvents() const { return m_linkEventRecords; }

signals:
    // The file now being written; empty when recording has ended.
    void fileChanged(const QString &path);
    // An error has stopped the recording; the text says what and where.
    void failed(const QString &reason);

private:
    static constexpr int MaxNameTries = 100; // names taken by others at once
    struct OldFile
    {
        QString path;
        qint64 size;
        bool held; // found being written by another process
    };

    bool openNext();
    QString freePath() const;
    void listOldFiles();
    void prune();
    void syncSoon();
    void syncNow();
    void syncToDisk();
    bool failIfDiskFailed();
    bool fail(const QString &reason);

    CaptureWriter m_writer;

    qint64 m_linkEventRecords = 0; // of the records in m_writer's file
    QTimer *m_syncTimer; // for the records that wait for the interval to be up
    int m_syncMs = DefaultSyncMs;
    qint64 m_syncedMs = 0; // the last sync, or the file's beginning
    QElapsedTimer m_steady;
    std::function<qint64()> m_steadyMs;
    QString m_folder;
    QString m_singleFile;
    bool m_singleBegun = false; // the single file has been created
    bool m_enabled = true;
    qint64 m_keepBytes = DefaultKeepMiB * MiB;
    qint64 m_maxFileBytes = DefaultMaxFileBytes;
    std::function<QDateTime()> m_clock;
    QList<OldFile> m_oldFiles; // the other captures of the folder, oldest first
    qint64 m_oldBytes = 0;
    QString m_error;
    bool m_announced = false; // fileChanged has named the file being written
    struct DiskSync;
    std::shared_ptr<DiskSync> m_diskSync; // shared with the worker thread
};
