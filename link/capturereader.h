#pragma once

#include "link/capturefile.h"

#include <QList>
#include <QString>

#include <cstdio>
#include <memory>

struct pcap;

// Reads a pcap (or pcapng) file through libpcap, record by record in file
// order, with time stamps in microseconds.
//
// The reader expects one link type and refuses a file of any other. An
// empty file (0 bytes) is a capture without records. A damaged file is read
// up to the damage: next() then returns false with status() Damaged, and
// errorString() tells the record number and byte offset where reading
// stopped. In a capture of adapter frames, a record that is not one whole
// adapter frame with a matching check byte and trailer (the receiver's own test) is
// skipped and counted, and the records after it are read as usual.
class CaptureReader
{
public:
    enum class Status { Closed, Reading, End, Damaged };

    explicit CaptureReader(int linkType = CaptureFile::LinkTypeAdapter);
    ~CaptureReader();
    CaptureReader(const CaptureReader &) = delete;
    CaptureReader &operator=(const CaptureReader &) = delete;

    // False, with errorString() saying why, for a file that cannot be
    // opened or read, is no pcap file, or has another link type.
    bool open(const QString &path);
    // The same for a stream the caller opened (standard input, bytes in
    // memory); the reader closes it. The name stands in the messages.
    bool open(std::FILE *stream, const QString &name);
    // open(path), but "-" stands for standard input, as on a command line.
    bool openArgument(const QString &argument);
    // open(path), but only a regular file: what reads from the event loop
    // must not wait on a FIFO for its writer, nor read a device without end.
    bool openFile(const QString &path);
    void close();

    // The next record; false at the end of the file or at damage. The
    // record's bytes are reused from one call to the next where possible.
    bool next(CaptureRecord &record);
    // next(), but after skipping skipLimit records it returns false with
    // status() still Reading, to be called again: a file of millions of
    // damaged records then holds up no turn of the event loop.
    bool next(CaptureRecord &record, qint64 skipLimit);

    Status status() const { return m_status; }
    bool damaged() const { return m_status == Status::Damaged; }
    // Why open() failed, or where and why reading stopped at damage.
    QString errorString() const { return m_error; }
    QString name() const { return m_name; }
    int fileLinkType() const { return m_fileLinkType; } // -1 until a file is open
    qint64 recordsRead() const { return m_recordsRead; }
    // Records met in the file so far, skipped ones included.
    qint64 recordsMet() const { return m_recordsSeen; }
    // Where the next record starts; -1 where a pipe cannot tell.
    qint64 offset() const { return m_offset; }

    qint64 skippedRecords() const { return m_skipped; }
    // Names the skipped records (how many, the first one's number and byte
    // offset); empty when none was skipped.
    QString skippedText() const;

    // Every record of a file. problem, if given, receives errorString()
    // and skippedText(), or stays empty for a clean file.
    static QList<CaptureRecord> readAll(const QString &path, QString *problem = nullptr,
                                        int linkType = CaptureFile::LinkTypeAdapter);

    // "147 (USER0)", "1 (EN10MB)": a link type as the messages name it.
    static QString linkTypeText(int linkType);

    // For tests: counts on as though records records, skipped ones among
    // them (the first at the file's first record), had come before the next
    // one, so that counts past 2^31 need no file of that many records.
    void countAsAfter(qint64 records, qint64 skipped);

private:
    bool refuse(const QString &message);
    void stopAtDamage(qint64 number, qint64 offset, const QString &reason);

    int m_linkType;
    pcap *m_pcap = nullptr;
    Status m_status = Status::Closed;
    QString m_name;
    QString m_error;
    int m_fileLinkType = -1;
    qint64 m_offset = 0;     // where the next record starts
    bool m_askOffsets = false;
    qint64 m_recordsSeen = 0; // records met in the file, skipped ones included
    qint64 m_recordsRead = 0; // records given out
    qint64 m_skipped = 0;
    qint64 m_firstSkipped = 0;
    qint64 m_firstSkippedOffset = 0;
};
