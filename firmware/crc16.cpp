/*
 * Divides the message bit by bit, keeping the remainder in a 16-bit register.
 */
#include "firmware/crc16.h"

unsigned short UpdateCRC16(unsigned short crc, unsigned char byte)
{
    for (int bit = 7; bit >= 0; --bit) {
        // Read before the shift, which drops this bit from the register.
        const bool top = crc & 0x8000;
        crc = (unsigned short)((crc << 1) | ((byte >> bit) & 1));
        if (top)
            crc ^= 0x1021;
    }
    return crc;
}

unsigned short Cal_CRC16(const unsigned char *data, unsigned int length)
{
    unsigned short crc = 0;
    for (unsigned int i = 0; i < length; ++i)
        crc = UpdateCRC16(crc, data[i]);
    crc = UpdateCRC16(crc, 0);
    crc = UpdateCRC16(crc, 0);
    return crc;
}
