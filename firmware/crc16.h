#pragma once

// CRC-16/XMODEM (polynomial 0x1021, initial value 0, not reflected, no final
// XOR), the check of every INI and DAT packet of the firmware upgrade.

// Shifts one byte through the register, most significant bit first.
unsigned short UpdateCRC16(unsigned short crc, unsigned char byte);

// CRC of length bytes: the message followed by two zero bytes is shifted
// through the register, which leaves the CRC in it.
unsigned short Cal_CRC16(const unsigned char *data, unsigned int length);
