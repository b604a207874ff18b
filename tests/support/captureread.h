#pragma once

#include "link/capturereader.h"

#include <QList>
#include <QString>

// A whole capture read back, with how reading ended.
struct CaptureRead
{
    QList<CaptureRecord> records;
    QList<QByteArray> frames; // the records' bytes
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
            out.records << record;
            out.frames << record.bytes;
        }
    }
    out.status = reader.status();
    out.error = reader.errorString();
    out.skipped = reader.skippedText();
    return out;
}
