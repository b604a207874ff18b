#pragma once

#include "link/bytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// One framed packet on the serial link to the adapter box:
//   A5 5A | length (u16 BE, whole frame) | type | body | XOR(2..length-4) | 0D 0A
namespace AdapterFrame {

enum Type : quint8 {
    TypeNone = 0x00,
    TypeModeSet = 0x01,
    TypeBusData = 0x02,
    TypeVersion = 0x03,
    TypeHeartbeat = 0x05,
    TypeBoot = 0x06,
    TypeUpgradeRequest = 0x50,
};

// Every type the box sends but these is one of its heartbeats, answered with
// the program's heartbeat.
constexpr bool isHeartbeat(quint8 type)
{
    return type != TypeNone && type != TypeBusData && type != TypeVersion && type != TypeUpgradeRequest;
}

constexpr int MinLength = 8;
constexpr quint8 Header1 = 0xA5;
constexpr quint8 Header2 = 0x5A;
constexpr quint8 Trailer1 = 0x0D;
constexpr quint8 Trailer2 = 0x0A;

// Bus-data record offsets (type 0x02).
constexpr int StartTickOffset = 5;
constexpr int EndTickOffset = 9;
constexpr int DirectionOffset = 13;
constexpr int ModeOffset = 14;
constexpr int PayloadOffset = 15;
constexpr int BusDataOverhead = 18; // header .. mode, plus check and trailer

// XOR of bytes [from, to] inclusive; out-of-range positions are ignored.
quint8 xorCheck(const QByteArray &bytes, int from, int to);
// XOR of every byte.
quint8 xorOf(QByteArrayView bytes);

// A complete frame of the given type and body, check byte and trailer included.
QByteArray build(quint8 type, const QByteArray &body = QByteArray());

// A bus-data frame as the box sends it.
QByteArray busData(quint32 startTick, quint32 endTick, quint8 direction, quint8 mode,
                   const QByteArray &payload);

// Big-endian u32 at offset; 0 if the frame is too short.
inline quint32 readU32(QByteArrayView frame, int offset)
{
    if (offset < 0 || offset + 4 > frame.size())
        return 0;
    return Bytes::be32(frame, offset);
}

// The bus-data payload (offsets 15 .. length-4); empty for frames of 18 bytes or fewer.
QByteArray payload(const QByteArray &frame);
// The same bytes without a copy, for as long as the frame lives unchanged.
inline QByteArrayView payloadView(QByteArrayView frame)
{
    const qsizetype count = frame.size() - BusDataOverhead;
    if (count <= 0)
        return QByteArrayView();
    return frame.sliced(PayloadOffset, count);
}

// The text of a firmware-version frame (type 0x03): byte 5, read signed,
// counts the Latin-1 characters from byte 6; the text is clipped to what the
// frame holds before its check byte, and a negative count gives none.
QString firmwareVersion(const QByteArray &frame);

// True for exactly one frame that the receiver takes as good: the header,
// a length field equal to size (at least 8), a matching check byte and the
// trailer 0D 0A. Reads only data[0 .. size-1].
bool isWellFormed(const char *data, int size);

} // namespace AdapterFrame
