/*
 * Reads a capture through libpcap, one record at a time. Opening by path or argument leads to the
 * open that takes a stream, which checks the link type and sets the status to Reading; next then
 * delivers records until the end or damage changes that status. For adapter captures it passes
 * over records that are not whole frames and counts them, and skippedText reports them afterwards.
 */
#include "link/capturereader.h"

#include "link/adapterframe.h"
#include "link/cfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <pcap/pcap.h>

#include <cerrno>
#include <cstring>
#include <limits>

using namespace CaptureFile;

namespace {
constexpr int ReadBufferSize = 64 * 1024;
}

CaptureReader::CaptureReader(int linkType) : m_linkType(linkType) {}

CaptureReader::~CaptureReader()
{
    close();
}

bool CaptureReader::open(const QString &path)
{
    close();
    std::FILE *stream = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!stream) {
        m_name = path;
        return refuse(QStringLiteral("cannot open %1: %2").arg(path, qt_error_string(errno)));
    }
    // The buffer has to be set before the first read, which is the fgetc in the open called next.
    std::setvbuf(stream, nullptr, _IOFBF, ReadBufferSize);
    return open(stream, path);
}

// Takes the stream over whether or not it succeeds, so the caller must not close it.
bool CaptureReader::open(std::FILE *stream, const QString &name)
{
    close();
    m_name = name;
    m_error.clear();
    m_recordsSeen = m_recordsRead = m_skipped = m_firstSkipped = 0;
    m_firstSkippedOffset = 0;

    // An empty file is an empty capture: a recording that got no frame
    // before the program ended. libpcap would call it truncated.
    const int first = std::fgetc(stream);
    if (first == EOF) {
        const bool readError = std::ferror(stream);
        // Saved first, because fclose may change errno.
        const int error = errno;
        std::fclose(stream);
        if (readError)
            return refuse(QStringLiteral("cannot read %1: %2").arg(name, qt_error_string(error)));
        m_status = Status::End;
        return true;
    }
    // The byte taken to test for an empty file goes back, since libpcap must see the header from
    // its start. The C library guarantees room for one such byte.
    std::ungetc(first, stream);
    CFile::usedByOneThread(stream);
    // Where records start is counted for classic pcap; asking the stream
    // costs a system call per record. pcapng blocks vary, so there it asks.
    m_askOffsets = first == 0x0A;

    char errorText[PCAP_ERRBUF_SIZE] = {};
    m_pcap = pcap_fopen_offline_with_tstamp_precision(stream, PCAP_TSTAMP_PRECISION_MICRO, errorText);
    if (!m_pcap) {
        std::fclose(stream); // libpcap leaves a stream it refused to the caller
        const QString detail = QString::fromLocal8Bit(errorText);
        if (detail.contains(QLatin1String("truncated")))
            return refuse(QStringLiteral("%1: stopped at byte offset 0: the file header is cut short").arg(name));
        return refuse(QStringLiteral("%1 is not a pcap capture (%2)").arg(name, detail));
    }
    m_fileLinkType = pcap_datalink(m_pcap);
    // refuse closes the capture but leaves m_fileLinkType as read, so the type of the refused file
    // stays known until the next close.
    if (m_fileLinkType != m_linkType) {
        if (m_linkType == LinkTypeAdapter)
            return refuse(QStringLiteral("%1 is not a Tallyvue capture: its link type is %2, not %3")
                              .arg(name, linkTypeText(m_fileLinkType), linkTypeText(m_linkType)));
        return refuse(QStringLiteral("%1 has the link type %2, not %3")
                          .arg(name, linkTypeText(m_fileLinkType), linkTypeText(m_linkType)));
    }
    // A pipe cannot tell positions: classic pcap is counted from the end of
    // its file header, pcapng gets no offsets (-1).
    const qint64 start = qint64(CFile::tell(pcap_file(m_pcap)));
    m_offset = start >= 0 ? start : (m_askOffsets ? -1 : FileHeaderSize);
    m_askOffsets = m_askOffsets && start >= 0;
    m_status = Status::Reading;
    return true;
}

bool CaptureReader::openArgument(const QString &argument)
{
    if (argument == QLatin1String("-"))
        return open(stdin, QStringLiteral("standard input"));
    return open(argument);
}

bool CaptureReader::openFile(const QString &path)
{
    const QFileInfo info(path);
    // A path that does not exist goes on to open, whose message gives the system's reason.
    if (info.exists() && !info.isFile()) {
        close();
        m_name = path;
        return refuse(QStringLiteral("%1 is not a regular file: captures are replayed from files, "
                                     "not from devices or pipes").arg(path));
    }
    return open(path);
}

// Keeps the name, error text and counts, so they outlast the capture; opening a stream resets
// them.
void CaptureReader::close()
{
    if (m_pcap)
        pcap_close(m_pcap); // closes the stream too
    m_pcap = nullptr;
    m_status = Status::Closed;
    m_fileLinkType = -1;
}

// Common end of a failed open, with or without a libpcap handle. It returns false so that callers
// can return its result directly.
bool CaptureReader::refuse(const QString &message)
{
    if (m_pcap)
        pcap_close(m_pcap);
    m_pcap = nullptr;
    m_status = Status::Closed;
    m_error = message;
    return false;
}

bool CaptureReader::next(CaptureRecord &record)
{
    return next(record, std::numeric_limits<qint64>::max());
}

// False does not have to mean the end: after skipLimit skipped records in one call it also returns
// false, with the status still Reading, and the next call goes on behind them. A limit of 0 acts
// like 1. The record is left untouched whenever the result is false.
bool CaptureReader::next(CaptureRecord &record, qint64 skipLimit)
{
    if (m_status != Status::Reading)
        return false;
    for (qint64 skips = 0;;) {
        if (m_askOffsets)
            m_offset = qint64(CFile::tell(pcap_file(m_pcap)));
        // Kept before the read, because m_offset moves on below while the messages and the record
        // need the start. In classic pcap a first record of 100 bytes starts at 24 and the next at
        // 24 + 16 + 100 = 140.
        const qint64 offset = m_offset;
        pcap_pkthdr *header = nullptr;
        const u_char *data = nullptr;
        const int result = pcap_next_ex(m_pcap, &header, &data);
        // libpcap reports the end of a capture file with this code; other results than 1 are
        // treated as damage.
        if (result == PCAP_ERROR_BREAK) {
            m_status = Status::End;
            return false;
        }
        // The number is ready before the result is judged, so that damage can name its record, but
        // m_recordsSeen grows only once the record has been read.
        const qint64 number = m_recordsSeen + 1;
        if (result != 1) {
            const QString detail = QString::fromLocal8Bit(pcap_geterr(m_pcap));
            stopAtDamage(number, offset, detail.contains(QLatin1String("truncated"))
                                             ? QStringLiteral("the record is cut short")
                                             : QStringLiteral("the record is damaged (%1)").arg(detail));
            return false;
        }
        m_recordsSeen = number;
        // Where libpcap may have cut the record short, the stream says how
        // far it has read.
        if (header->caplen != header->len || int(header->caplen) >= pcap_snapshot(m_pcap))
            m_offset = qint64(CFile::tell(pcap_file(m_pcap)));
        else if (m_offset >= 0)
            m_offset += RecordHeaderSize + qint64(header->caplen);
        // libpcap hands over caplen bytes at data, and no more. It cuts a
        // record longer than the file's snap length down to it (caplen below
        // len), and a damaged header may claim caplen above len: neither is
        // a whole frame. The frame check reads only within the caplen bytes.
        const int size = int(header->caplen);
        // Other link types skip this test: their records are delivered with the caplen bytes at
        // hand, even when cut short.
        if (m_linkType == LinkTypeAdapter
            && (header->caplen != header->len
                || !AdapterFrame::isWellFormed(reinterpret_cast<const char *>(data), size))) {
            if (m_skipped++ == 0) {
                m_firstSkipped = number;
                m_firstSkippedOffset = offset;
            }
            if (++skips >= skipLimit)
                return false;
            continue;
        }
        // tv_usec is in microseconds because open asked for that precision, also for files stamped
        // in nanoseconds.
        record.timeUs = qint64(header->ts.tv_sec) * 1000000 + qint64(header->ts.tv_usec);
        // The bytes are copied out, as libpcap may reuse its buffer at the next read.
        record.bytes.resize(size);
        if (size > 0)
            std::memcpy(record.bytes.data(), data, size_t(size));
        record.number = number;
        record.offset = offset;
        ++m_recordsRead;
        return true;
    }
}

// Damage is final: with the status no longer Reading, next returns false until another open.
void CaptureReader::stopAtDamage(qint64 number, qint64 offset, const QString &reason)
{
    m_status = Status::Damaged;
    m_error = QStringLiteral("%1: stopped at record %2 (byte offset %3): %4")
                  .arg(m_name).arg(number).arg(offset).arg(reason);
}

QString CaptureReader::skippedText() const
{
    if (m_skipped == 0)
        return QString();
    const QString what = m_skipped == 1 ? QStringLiteral("1 record skipped that is not a whole adapter frame")
                                        : QStringLiteral("%1 records skipped that are not whole adapter frames").arg(m_skipped);
    return QStringLiteral("%1: %2 (the first is record %3 at byte offset %4)")
        .arg(m_name, what)
        .arg(m_firstSkipped)
        .arg(m_firstSkippedOffset);
}

// Sets the counts as if that many records had gone by: 10 records with 3 skipped leave 7 read. The
// first skipped one is taken to be record 1, right behind the file header at offset 24. skipped
// must not exceed records.
void CaptureReader::countAsAfter(qint64 records, qint64 skipped)
{
    m_recordsSeen = records;
    m_recordsRead = records - skipped;
    m_skipped = skipped;
    m_firstSkipped = skipped > 0 ? 1 : 0;
    m_firstSkippedOffset = skipped > 0 ? FileHeaderSize : 0;
}

// Damage does not discard what came before it: the records up to there are returned and problem
// tells where reading stopped. It can hold two lines, the error and the skipped records, and is
// empty when there was neither.
QList<CaptureRecord> CaptureReader::readAll(const QString &path, QString *problem, int linkType)
{
    QList<CaptureRecord> records;
    CaptureReader reader(linkType);
    QStringList problems;
    if (reader.open(path)) {
        // One record serves the whole loop. The list's copy shares its bytes until next writes new
        // ones, when QByteArray detaches, so earlier entries keep their content.
        CaptureRecord record;
        while (reader.next(record))
            records.append(record);
    }
    if (!reader.errorString().isEmpty())
        problems << reader.errorString();
    if (!reader.skippedText().isEmpty())
        problems << reader.skippedText();
    if (problem)
        *problem = problems.join(QLatin1Char('\n'));
    return records;
}

QString CaptureReader::linkTypeText(int linkType)
{
    // libpcap 1.10 has no names for these two.
    if (linkType == LinkTypeAdapter)
        return QStringLiteral("147 (USER0)");
    if (linkType == LinkTypeMdb)
        return QStringLiteral("300 (MDB)");
    // libpcap gives null for a type it does not know; the number then stands alone.
    const char *name = pcap_datalink_val_to_name(linkType);
    return name ? QStringLiteral("%1 (%2)").arg(linkType).arg(QLatin1String(name)) : QString::number(linkType);
}
