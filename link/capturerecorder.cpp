#include "link/capturerecorder.h"

#include "link/linklog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace CaptureFile;

// The state of the waits for the disk, shared with the worker thread.
struct CaptureRecorder::DiskSync
{
    std::atomic<bool> running{false};
    std::mutex lock;
    QString error; // of a wait that failed, until the GUI thread reports it
};

CaptureRecorder::CaptureRecorder(QObject *parent)
    : QObject(parent),
      m_syncTimer(new QTimer(this)),
      m_clock(&QDateTime::currentDateTime),
      m_diskSync(std::make_shared<DiskSync>())
{
    m_steady.start();
    m_steadyMs = [this] { return m_steady.elapsed(); };
    m_syncTimer->setObjectName(QStringLiteral("captureSyncTimer"));
    m_syncTimer->setSingleShot(true);
    connect(m_syncTimer, &QTimer::timeout, this, &CaptureRecorder::syncNow);
}

CaptureRecorder::~CaptureRecorder()
{
    m_writer.sync();
    m_writer.close();
}

void CaptureRecorder::setEnabled(bool on)
{
    m_enabled = on;
    if (!on)
        close();
}

void CaptureRecorder::setSyncInterval(int ms)
{
    m_syncMs = qMax(1, ms);
}

void CaptureRecorder::setKeepBytes(qint64 bytes)
{
    m_keepBytes = bytes;
    if (m_writer.isOpen())
        prune();
}

bool CaptureRecorder::start()
{
    if (!m_singleFile.isEmpty()) {
        if (m_singleBegun || !m_enabled)
            return m_writer.isOpen();
        m_singleBegun = true;
        return openNext();
    }
    stop();
    if (!m_enabled)
        return false;
    return openNext();
}

void CaptureRecorder::stop()
{
    if (!m_singleFile.isEmpty()) {
        if (m_writer.isOpen()) {
            syncToDisk();
            failIfDiskFailed();
        }
        return;
    }
    close();
}

void CaptureRecorder::close()
{
    if (!m_writer.isOpen())
        return;
    m_syncTimer->stop();
    syncToDisk();
    if (failIfDiskFailed())
        return;
    if (!m_writer.close()) {
        fail(m_writer.errorString());
        return;
    }
    m_announced = false;
    emit fileChanged(QString());
}

void CaptureRecorder::record(const QByteArray &frame, qint64 timeUs)
{
    if (!m_writer.isOpen())
        return;
    if (m_singleFile.isEmpty() && m_writer.records() > 0
        && m_writer.size() + RecordHeaderSize + frame.size() > m_maxFileBytes && !openNext())
        return;
    if (!m_writer.write(timeUs, frame) && m_writer.failed()) {
        fail(m_writer.errorString());
        return;
    }
    syncSoon();
}

// A record reaches the disk at most a sync interval after it came. One that
// comes when most of an interval has passed since the last sync goes at
// once: an idle box's heartbeat, once a second, is then synced in the turn
// of the event loop that read it, where a timer of its own woke the window
// once more every second. Otherwise the timer syncs when the interval since
// the last sync is up, once an interval however busy the link.
void CaptureRecorder::syncSoon()
{
    if (m_syncTimer->isActive())
        return;
    const qint64 left = m_syncMs - (m_steadyMs() - m_syncedMs);
    if (left <= m_syncMs / 4)
        syncNow();
    else
        m_syncTimer->start(int(left));
}

void CaptureRecorder::recordLinkEvent(const QByteArray &record, qint64 timeUs)
{
    const qint64 before = m_writer.records();
    const QString file = m_writer.path();
    this->record(record, timeUs);
    // Written into this file, or as the first record of the next one.
    if (m_writer.records() == before + 1 || (m_writer.path() != file && m_writer.records() == 1))
        ++m_linkEventRecords;
}

// Closes the file being written, if any, and begins the next one.
bool CaptureRecorder::openNext()
{
    if (m_writer.isOpen()) {
        syncToDisk();
        if (failIfDiskFailed())
            return false;
        if (!m_writer.close())
            return fail(m_writer.errorString());
    }
    if (!m_singleFile.isEmpty()) {
        if (!m_writer.open(m_singleFile))
            return fail(m_writer.errorString());
    } else {
        if (!QDir().mkpath(m_folder))
            return fail(QStringLiteral("cannot create the folder %1").arg(m_folder));
        // A name is taken only if it is still free when the file is made: another
        // Tallyvue on the folder may have begun a file of the same second meanwhile.
        for (int tries = 1; !m_writer.open(freePath(), CaptureWriter::Creation::New); ++tries) {
            if (tries == MaxNameTries || !QFileInfo::exists(m_writer.path()))
                return fail(m_writer.errorString());
        }
        listOldFiles();
        prune();
    }
    m_linkEventRecords = 0;
    m_syncedMs = m_steadyMs();
    m_announced = true;
    emit fileChanged(m_writer.path());
    return true;
}

QString CaptureRecorder::freePath() const
{
    const QDir dir(m_folder);
    const QString name = fileName(m_clock());
    QString path = dir.filePath(name);
    const QString stem = name.chopped(int(qstrlen(".pcap")));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1_%2.pcap").arg(stem).arg(n));
    return path;
}

// The other captures of the folder, in the order they were begun.
void CaptureRecorder::listOldFiles()
{
    m_oldFiles.clear();
    m_oldBytes = 0;
    const QFileInfoList entries = QDir(m_folder).entryInfoList(QDir::Files);
    const QString current = QFileInfo(m_writer.path()).fileName();
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() == current || !isCaptureName(entry.fileName()))
            continue;
        m_oldFiles.append({entry.filePath(), entry.size(), false});
        m_oldBytes += entry.size();
    }
    std::sort(m_oldFiles.begin(), m_oldFiles.end(), [](const OldFile &a, const OldFile &b) {
        return beganBefore(QFileInfo(a.path).fileName(), QFileInfo(b.path).fileName());
    });
}

// A capture that another process is writing (another Tallyvue on the same
// folder) is left alone, for as long as it is written; its bytes still
// count, as the folder holds them. (A file closed a moment ago may still be
// held by its last wait for the disk.)
void CaptureRecorder::prune()
{
    bool held = false;
    for (auto it = m_oldFiles.begin(); it != m_oldFiles.end() && m_oldBytes + m_writer.size() > m_keepBytes;) {
        if (CaptureWriter::isBeingWritten(it->path)) {
            if (!it->held)
                qCDebug(lcCapture).noquote() << "the old capture" << it->path << "is still open for writing: left alone for now";
            it->held = true;
            held = true;
            ++it;
            continue;
        }
        if (!QFile::remove(it->path))
            qCDebug(lcCapture).noquote() << "cannot delete the old capture" << it->path;
        m_oldBytes -= it->size;
        it = m_oldFiles.erase(it);
    }
    // Looked at again an interval later, whether records come or not.
    if (held && m_writer.isOpen() && !m_syncTimer->isActive())
        m_syncTimer->start(m_syncMs);
}

void CaptureRecorder::syncNow()
{
    if (!m_writer.isOpen() || failIfDiskFailed())
        return;
    if (!m_writer.flush()) {
        fail(m_writer.errorString());
        return;
    }
    // While the disk is still busy with the last wait, these records go
    // with the next one, an interval later.
    if (m_diskSync->running)
        m_syncTimer->start(m_syncMs);
    else
        syncToDisk();
    prune();
}

// Flushes on this thread and leaves the wait for the disk to a worker; a
// failed flush shows in the writer's state.
void CaptureRecorder::syncToDisk()
{
    m_syncedMs = m_steadyMs();
    std::function<int()> wait = m_writer.detachedSync();
    if (!wait)
        return;
    m_diskSync->running = true;
    QThreadPool::globalInstance()->start(
        [state = m_diskSync, wait = std::move(wait), path = m_writer.path()] {
            if (const int error = wait()) {
                const std::lock_guard<std::mutex> guard(state->lock);
                state->error = QStringLiteral("cannot write %1: %2").arg(path, CaptureWriter::errorText(error));
            }
            state->running = false;
        });
}

// A wait for the disk that failed stops the recording, as a failed write does.
bool CaptureRecorder::failIfDiskFailed()
{
    QString error;
    {
        const std::lock_guard<std::mutex> guard(m_diskSync->lock);
        error.swap(m_diskSync->error);
    }
    if (!error.isEmpty())
        fail(error);
    else if (m_writer.failed())
        fail(m_writer.errorString());
    else
        return false;
    return true;
}

bool CaptureRecorder::fail(const QString &reason)
{
    m_syncTimer->stop();
    m_writer.close();
    m_error = reason;
    qCDebug(lcCapture).noquote() << "recording stopped:" << reason;
    if (m_announced)
        emit fileChanged(QString());
    m_announced = false;
    emit failed(reason);
    return false;
}
