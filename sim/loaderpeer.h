#pragma once

#include "firmware/loaderprotocol.h"

#include <QByteArray>
#include <QMap>

// The box side of the firmware upgrade protocol: the loader that the adapter
// box runs after the boot command. A pure class: bytes from the program go in
// through feed(), the bytes the loader answers come out; no port, no timer.
//
// An upgrade as the loader runs it:
//   start()            -> 0x16 (the loader asks for an upgrade)
//   program: 0xE9      -> 7E 24 L + the encoded version text
//   program: the echo  -> 0x06 when the echo equals the text
//   program: INI packet 02 00 00 <ini> CRC  -> 06 00 00
//   program: DAT packet 02 k_hi k_lo <chunk> CRC -> 06 k_hi k_lo
// until DAT packet `total` (INI bytes 6 and 7, big-endian) is acknowledged;
// then finished() is true and image() holds the reassembled image.
// announce(text) runs the shorter text exchange: 0x08, the token answer 0xF7,
// the text message, the echo (not acknowledged).
//
// Packets are checked by their CRC-16/XMODEM and their sequence number. A
// packet ends where the bytes received so far end with its CRC (looked at
// after every feed), a DAT packet at the latest after 768 image bytes; the
// INI packet has no fixed size (at most 4096 bytes of INI file). A packet
// with a wrong CRC is dropped without an answer, as if lost on the line, so
// that the program resends it. A repeat of the packet acknowledged last (its
// acknowledgement was lost) is acknowledged again and not stored twice.
// Packets out of order are ignored. The upgrade ends after DAT packet
// `total`, whatever the size of the image.
//
// On request the loader rejects a packet (rejectPacket) or stays silent, as
// if the packet were lost on the line (stayQuiet, setMute).
class LoaderPeer
{
public:
    enum class State { Idle, WaitTokenAnswer, WaitEcho, WaitIni, WaitData, Finished, Rejected };

    static constexpr int ChunkSize = LoaderProtocol::ChunkSize;

    explicit LoaderPeer(const QByteArray &versionText = "LOADER_1.0");

    // The loader's greeting after it started: the upgrade token 0x16.
    QByteArray start();
    // A text to show: the token 0x08; the message follows the token answer.
    QByteArray announce(const QByteArray &text);
    // Bytes from the program in, the loader's answer out (possibly empty).
    QByteArray feed(const QByteArray &fromProgram);

    // The next `times` arrivals of packet `sequence` (0 = INI) get no answer.
    void stayQuiet(int sequence, int times = 1);
    // Packet `sequence` is rejected with 0x15 when it arrives.
    void rejectPacket(int sequence);
    // A muted loader swallows everything and answers nothing.
    void setMute(bool mute) { m_mute = mute; }

    State state() const { return m_state; }
    bool finished() const { return m_state == State::Finished; }
    QByteArray ini() const { return m_ini; }
    QByteArray image() const { return m_image; }
    int total() const { return m_total; }
    int packetsAcknowledged() const { return m_acknowledged; }
    int repeatsSeen() const { return m_repeats; }

    // The text message as the loader sends it: 7E 24 L, encoded text.
    static QByteArray textMessage(const QByteArray &text);

private:
    bool onTokenAnswer(QByteArray &out);
    bool onEcho(QByteArray &out);
    bool onPacket(QByteArray &out);
    int completePacketLength() const;
    QByteArray answerPacket(const QByteArray &packet);
    QByteArray answerIni(const QByteArray &body);
    bool quietFor(int sequence);
    static QByteArray answer(unsigned char code, int sequence);
    static bool crcMatches(const QByteArray &bytes, int length);

    QByteArray m_version;
    QByteArray m_text;         // the text message being exchanged
    bool m_textOnly = false;   // announce(): no upgrade after the echo
    unsigned char m_token = 0;
    State m_state = State::Idle;
    QByteArray m_buffer;
    QByteArray m_ini;
    QByteArray m_image;
    int m_total = 0;
    int m_lastAcknowledged = -1;
    int m_acknowledged = 0;
    int m_repeats = 0;
    bool m_mute = false;
    QMap<int, int> m_quiet;
    QMap<int, bool> m_reject;
};
