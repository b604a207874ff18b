#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Capture files: classic pcap files, written and read through libpcap.
//
// A Tallyvue capture has the link type LINKTYPE_USER0 (147). Each record is
// one whole adapter frame exactly as it came off the serial link, from the
// header A5 5A to the trailer 0D 0A (see link/adapterframe.h), time-stamped
// with the host's arrival time in microseconds. Only good frames (check byte
// and trailer right) are recorded, of every type, before any mode or filter
// decides what the window shows.
namespace CaptureFile {

constexpr int LinkTypeAdapter = 147; // LINKTYPE_USER0: one adapter frame per record
constexpr int LinkTypeMdb = 300;     // LINKTYPE_MDB: pseudo-header and one MDB message
constexpr int SnapLength = 65535;    // the largest adapter frame
constexpr int FileHeaderSize = 24;   // classic pcap file header
constexpr int RecordHeaderSize = 16; // classic pcap record header

// The host's clock now, in microseconds since 1970-01-01 00:00 UTC.
qint64 nowUs();

// "Capture_yyyyMMdd_HHmmss.pcap" for the given local time.
QString fileName(const QDateTime &localTime);
// True for the names fileName gives, also with a "_2", "_3", ... before the
// extension (a second file started within the same second).
bool isCaptureName(const QString &name);
// True when capture a was begun before capture b, by their names: the time
// in the name, then the number behind it (none being 1), so that _2 comes
// before _10. Names that are no capture names compare as text.
bool beganBefore(const QString &a, const QString &b);

} // namespace CaptureFile

// One record of a capture.
struct CaptureRecord
{
    qint64 timeUs = 0;  // microseconds since 1970-01-01 00:00 UTC
    QByteArray bytes;   // a capture of adapter frames: one whole frame, A5 5A .. 0D 0A
    qint64 number = 0;  // position in the file, the first record being 1
    qint64 offset = 0;  // byte offset of the record's header in the file (-1: a pipe could not tell)
};
