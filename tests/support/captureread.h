#pragma once

#include "link/capturereader.h"
#include "link/linkevent.h"

#include <QList>
#include <QString>

// A whole capture read back, with how reading ended.
struct CaptureRead
{
    // The box's frames; the link's events, recorded among them, apart.
    QList<CaptureRecord> records;
    QList<QByteArray> frames; // the records' bytes
    QList<LinkEvent> linkEvents;
    CaptureReader::Status status = CaptureReader::Status::Closed;
    QString error;   // CaptureReader::errorString
    QString skipped; // CaptureReader::skippedText
};

inline CaptureRead readCapture(const QString &path)
{
    CaptureRead out;
    CaptureReader reader;
    if (reader.open(path)) {
        CaptureRecord record;
        while (reader.next(record)) {
            if (const std::optional<LinkEvent> e = LinkEventRecord::read(record.bytes, record.timeUs)) {
                out.linkEvents << *e;
                continue;
            }
            out.records << record;
            out.frames << record.bytes;
        }
    }
    out.status = reader.status();
    out.error = reader.errorString();
    out.skipped = reader.skippedText();
    return out;
}
