#pragma once

// The bytes of the box loader's protocol, shared by the upgrader (the
// program's side) and the loader peer (the box's side), so that both speak
// one definition of the wire format.
namespace LoaderProtocol {

constexpr unsigned char TokenUpgrade = 0x16; // the loader asks for an upgrade
constexpr unsigned char TokenText = 0x08;    // the loader announces a text message
constexpr unsigned char Ack = 0x06;
constexpr unsigned char Nak = 0x15;
constexpr unsigned char TextStart = 0x7E;    // "~", then "$", then the length L
constexpr unsigned char TextSecond = 0x24;
constexpr int TextHeader = 3;                // L counts these three bytes too
constexpr unsigned char PacketStart = 0x02;  // INI and DAT packets
constexpr int ChunkSize = 768;               // image bytes in one DAT packet

} // namespace LoaderProtocol
