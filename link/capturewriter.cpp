#include "link/capturewriter.h"

#include "link/cfile.h"

#include <QFile>

#include <pcap/pcap.h>

#include <cerrno>
#include <cstdio>
#include <utility>

using namespace CaptureFile;

namespace {
constexpr int LinkTypeFieldOffset = 20; // last field of the file header

// A quota used up is a full disk to its user (EDQUOT is POSIX only).
bool diskFull(int error)
{
#ifdef EDQUOT
    if (error == EDQUOT)
        return true;
#endif
    return error == ENOSPC;
}

CaptureWriter::DiskRoom &diskRoom()
{
    static CaptureWriter::DiskRoom room;
    return room;
}

void closePcap(pcap *&handle)
{
    if (handle)
        pcap_close(handle);
    handle = nullptr;
}
}

CaptureWriter::CaptureWriter(int linkType, int snapLength)
    : m_linkType(linkType), m_snapLength(qBound(1, snapLength, 262144))
{
}

CaptureWriter::~CaptureWriter()
{
    close();
}

bool CaptureWriter::open(const QString &path, Creation creation)
{
    close();
    m_path = path;
    m_error.clear();
    m_failed = false;
    m_size = m_flushed = m_synced = 0;
    m_records = 0;
    m_unflushedEnds.clear();

    const QByteArray name = QFile::encodeName(path);
    std::FILE *file = creation == Creation::New ? CFile::createNew(name.constData())
                                                : std::fopen(name.constData(), "wb");
    if (!file)
        return fail(errno, "create");
    m_regularFile = CFile::isRegularFile(file);
    // Where no lock is to be had, the file is written all the same, only
    // unguarded against another process's clean-up.
    if (m_regularFile)
        CFile::tryLock(file);
    // Room for the largest record twice over: the C library then never
    // writes part of a record on its own, only flush() writes.
    m_bufferSize = qMax<qint64>(64 * 1024, 2 * (RecordHeaderSize + m_snapLength));
    m_buffer.reset(new char[size_t(m_bufferSize)]);
    std::setvbuf(file, m_buffer.get(), _IOFBF, size_t(m_bufferSize));

    // libpcap 1.10 writes savefiles only for the link types it knows, and
    // LINKTYPE_MDB (300) is newer than it. So libpcap always writes the
    // header for LINKTYPE_USER0, and for another link type only the header's
    // link-type field is set afterwards (setLinkTypeField).
    m_pcap = pcap_open_dead_with_tstamp_precision(LinkTypeAdapter, m_snapLength, PCAP_TSTAMP_PRECISION_MICRO);
    if (m_pcap)
        m_dumper = pcap_dump_fopen(m_pcap, file);
    if (!m_dumper) {
        // For a link type it accepts, libpcap fails only when the header
        // cannot be written, and then it has closed the file itself.
        m_failed = true;
        m_error = QStringLiteral("cannot create %1: %2")
                      .arg(path, m_pcap ? QString::fromLocal8Bit(pcap_geterr(m_pcap)) : QStringLiteral("out of memory"));
        if (!m_pcap)
            std::fclose(file);
        closePcap(m_pcap);
        removeFile();
        return false;
    }
    m_size = FileHeaderSize;
    if (!flush() || !setLinkTypeField()) {
        removeFile();
        return false;
    }
    return true;
}

// A file that never got its header is no capture. Only a regular file is
// removed: the path may name a device (/dev/full) or a pipe.
void CaptureWriter::removeFile()
{
    if (m_regularFile)
        QFile::remove(m_path);
}

bool CaptureWriter::setLinkTypeField()
{
    if (m_linkType == LinkTypeAdapter)
        return true;
    // In the byte order of the rest of the header: the host's.
    const quint32 field = quint32(m_linkType);
    if (!CFile::writeAt(pcap_dump_file(m_dumper), LinkTypeFieldOffset, &field, sizeof field))
        return fail(errno, "write");
    return true;
}

bool CaptureWriter::write(qint64 timeUs, const char *data, int size)
{
    if (!m_dumper)
        return false;
    if (size < 0 || size > m_snapLength) {
        m_error = QStringLiteral("a record of %1 bytes is longer than %2 bytes").arg(size).arg(m_snapLength);
        return false;
    }
    const qint64 recordSize = RecordHeaderSize + size;
    if (m_size - m_flushed + recordSize > m_bufferSize && !flush())
        return false;
    pcap_pkthdr header;
    qint64 seconds = timeUs / 1000000;
    if (timeUs % 1000000 < 0)
        --seconds;
    header.ts.tv_sec = decltype(header.ts.tv_sec)(seconds);
    header.ts.tv_usec = decltype(header.ts.tv_usec)(timeUs - seconds * 1000000);
    header.caplen = header.len = bpf_u_int32(size);
    pcap_dump(reinterpret_cast<u_char *>(m_dumper), &header, reinterpret_cast<const u_char *>(data));
    m_size += recordSize;
    ++m_records;
    m_unflushedEnds.push_back(m_size);
    return true;
}

bool CaptureWriter::flush()
{
    if (!m_dumper)
        return false;
    if (m_flushed == m_size)
        return true;
    const qint64 size = m_size - m_flushed;
    const qint64 taken = diskRoom() ? qBound<qint64>(0, diskRoom()(m_path, m_flushed, size), size) : size;
    if (pcap_dump_flush(m_dumper) != 0)
        return fail(errno, "write");
    if (taken < size) {
        // As a disk that fills up: the first bytes are written, the rest refused.
        CFile::truncate(pcap_dump_file(m_dumper), m_flushed + taken);
        return fail(ENOSPC, "write");
    }
    m_flushed = m_size;
    m_unflushedEnds.clear();
    return true;
}

void CaptureWriter::setDiskRoom(DiskRoom room)
{
    diskRoom() = std::move(room);
}

bool CaptureWriter::sync()
{
    if (!flush())
        return false;
    if (m_synced == m_flushed)
        return true;
    // EINVAL: a pipe or a device, which keeps nothing to wait for.
    if (!CFile::syncData(pcap_dump_file(m_dumper)) && errno != EINVAL)
        return fail(errno, "write");
    m_synced = m_flushed;
    return true;
}

std::function<int()> CaptureWriter::detachedSync()
{
    if (!flush() || m_synced == m_flushed)
        return {};
    // A descriptor of its own keeps the file open for the task.
    const int fd = CFile::duplicate(pcap_dump_file(m_dumper));
    if (fd < 0)
        return {};
    m_synced = m_flushed;
    return [fd] {
        const int error = !CFile::syncData(fd) && errno != EINVAL ? errno : 0;
        CFile::close(fd);
        return error;
    };
}

QString CaptureWriter::errorText(int error)
{
    return diskFull(error) ? QStringLiteral("the disk is full") : qt_error_string(error);
}

bool CaptureWriter::isBeingWritten(const QString &path)
{
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    // Taken, the lock goes with the close.
    const bool held = CFile::tryLock(file) == CFile::Lock::HeldElsewhere;
    std::fclose(file);
    return held;
}

bool CaptureWriter::close()
{
    if (!m_dumper)
        return !m_failed;
    const bool ok = flush(); // a failure has closed the file already
    if (m_dumper)
        pcap_dump_close(m_dumper);
    m_dumper = nullptr;
    closePcap(m_pcap);
    return ok;
}

bool CaptureWriter::fail(int error, const char *what)
{
    m_failed = true;
    m_error = QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(what), m_path, errorText(error));
    if (m_dumper) {
        // What the disk did not take is dropped rather than written later,
        // and the file is cut back to its last whole record.
        std::FILE *file = pcap_dump_file(m_dumper);
        CFile::discardBuffered(file);
        if (m_regularFile && !CFile::truncate(file, lastWholeRecordEnd(file)))
            m_error += QStringLiteral(" (and it could not be cut back to its last whole record)");
        pcap_dump_close(m_dumper);
        m_dumper = nullptr;
    }
    closePcap(m_pcap);
    return false;
}

// The end of the last whole record in the file: a flush that failed may have
// written some of its records, and part of the next one, before the disk was
// full. The records behind it count no more.
qint64 CaptureWriter::lastWholeRecordEnd(std::FILE *file)
{
    const qint64 onDisk = CFile::size(file);
    std::size_t kept = 0;
    while (kept < m_unflushedEnds.size() && m_unflushedEnds[kept] <= onDisk)
        ++kept;
    m_records -= qint64(m_unflushedEnds.size() - kept);
    m_size = m_flushed = kept > 0 ? m_unflushedEnds[kept - 1] : m_flushed;
    m_unflushedEnds.clear();
    return m_size;
}
