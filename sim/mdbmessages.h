#pragma once

#include "sim/busmessage.h"

#include <QByteArray>

// MDB messages as the box forwards them: every 9-bit bus byte becomes two
// payload bytes, the value and then the mode bit (0 or 1). The controller sets
// the mode bit on the first byte of a command, a peripheral on the last byte
// of its answer (the checksum, or a lone ACK/NAK).
namespace MdbSim {

constexpr int BitsPerByte = 11; // start, 8 data, mode, stop
constexpr int BitsPerSecond = 9600;
constexpr quint8 Ack = 0x00;
constexpr quint8 Ret = 0xAA;
constexpr quint8 Nak = 0xFF;

// Low 8 bits of the sum of the bytes.
quint8 checksum(const QByteArray &bytes);

// A controller command: checksum appended, mode bit on the first byte.
BusMessage command(const QByteArray &bytes, quint32 gap);
// A peripheral's data answer: checksum appended, mode bit on the checksum.
BusMessage response(const QByteArray &bytes, quint32 gap);
// A peripheral's lone ACK or NAK, sent with the mode bit.
BusMessage peripheralByte(quint8 value, quint32 gap);
// The controller's ACK, RET or NAK after a data answer (no mode bit).
BusMessage controllerByte(quint8 value, quint32 gap);
// Any message from its data bytes and mode bits (equal length).
BusMessage message(quint8 direction, const QByteArray &data, const QByteArray &modes, quint32 gap);

// The data bytes and mode bits of a payload, as the monitor splits it.
QByteArray dataBytes(const QByteArray &payload);
QByteArray modeBytes(const QByteArray &payload);

} // namespace MdbSim
