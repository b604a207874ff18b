#pragma once

#include "link/capturefile.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

struct pcap;
struct pcap_dumper;

// Writes a classic pcap file through libpcap: the file header for the given
// link type, then one record per write, in microseconds.
//
// Writing costs no system call: records collect in a buffer that is handed
// to the operating system by flush() (and to the disk by sync()), always at a
// record boundary, so the file on disk always ends with a whole record. After
// an error (a full disk, a vanished folder) the file is cut back to the last
// whole record the operating system took, every further write is refused,
// and errorString() says what happened.
//
// While it is open, the file carries a lock (CFile::tryLock), by which
// isBeingWritten() tells, also in another process, that it is still written.
class CaptureWriter
{
public:
    explicit CaptureWriter(int linkType = CaptureFile::LinkTypeAdapter,
                           int snapLength = CaptureFile::SnapLength);
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter &) = delete;
    CaptureWriter &operator=(const CaptureWriter &) = delete;

    enum class Creation {
        Replace, // an existing file is emptied
        New,     // an existing file is left alone, and open() fails
    };
    // Creates the file and writes its header through to the operating
    // system, so that a full disk shows at once.
    bool open(const QString &path, Creation creation = Creation::Replace);
    bool isOpen() const { return m_dumper != nullptr; }

    // Appends one record. False when nothing was written: the writer is not
    // open or has failed, or the record is longer than the snap length.
    bool write(qint64 timeUs, const char *data, int size);
    bool write(qint64 timeUs, const QByteArray &bytes)
    {
        return write(timeUs, bytes.constData(), int(bytes.size()));
    }

    bool flush(); // hands the buffered records to the operating system
    bool sync();  // flush, then waits until the file's data is on the disk
    // Flushes, then hands back what sync() would wait for as a task of its
    // own: it may run on another thread, also after the writer has closed
    // the file or begun the next one, and returns 0 or the error number.
    // Empty when there is nothing new for the disk or the flush failed.
    std::function<int()> detachedSync();
    // Flushes and closes; false if the last records could not be written.
    bool close();

    bool failed() const { return m_failed; }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    int linkType() const { return m_linkType; }
    qint64 size() const { return m_size; }      // bytes of the file, buffered ones included
    qint64 records() const { return m_records; }

    // What an error number means for a capture file ("the disk is full").
    static QString errorText(int error);
    // True while a writer, of this process or another, has the file open.
    static bool isBeingWritten(const QString &path);

    // A seam for tests that fill a disk where none can be mounted: asked
    // before size bytes at offset of the file at path go to the operating
    // system, it answers how many of them the disk takes. Fewer make the
    // write fail as a full disk does (ENOSPC) after that many bytes. Empty
    // (the default): every byte. Set it only while no writer writes.
    using DiskRoom = std::function<qint64(const QString &path, qint64 offset, qint64 size)>;
    static void setDiskRoom(DiskRoom room);

private:
    bool fail(int error, const char *what);
    bool setLinkTypeField();
    qint64 lastWholeRecordEnd(std::FILE *file);
    void removeFile();

    int m_linkType;
    int m_snapLength;
    pcap *m_pcap = nullptr;
    pcap_dumper *m_dumper = nullptr;
    std::unique_ptr<char[]> m_buffer;
    qint64 m_bufferSize = 0;
    QString m_path;
    QString m_error;
    bool m_failed = false;
    bool m_regularFile = false;
    qint64 m_size = 0;     // bytes written so far, header included
    qint64 m_flushed = 0;  // bytes the operating system has (a record boundary)
    qint64 m_synced = 0;   // bytes on the disk
    qint64 m_records = 0;
    // Where each record since the last flush ends: after a flush that the
    // disk took only in part, the file is cut back to the last whole one.
    std::vector<qint64> m_unflushedEnds;
};
