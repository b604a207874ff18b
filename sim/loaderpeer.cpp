/*
 * Runs the loader's half of the upgrade as a state machine driven only by incoming bytes. start()
 * or announce() picks the token and the text; feed() then collects input in one buffer, and the
 * handler of the current state takes bytes from its front and adds answers to a shared output.
 * Packets pass the length and CRC test before answerPacket() looks at their sequence number and
 * stores the chunk. Silences and rejections requested earlier are looked up there by the same
 * number.
 */
#include "sim/loaderpeer.h"

#include "link/bytes.h"

#include "firmware/crc16.h"
#include "firmware/loaderprotocol.h"
#include "firmware/loadertext.h"

namespace {
using namespace LoaderProtocol;
constexpr int PacketOverhead = 5;                      // 02, sequence, CRC
constexpr int FullPacket = PacketOverhead + LoaderPeer::ChunkSize;
constexpr int MaxIniPacket = PacketOverhead + 4096;
// Gives 126: at two encoded bytes per character that is 252, and with 3 more the length byte is
// exactly full at 255.
constexpr int MaxText = (255 - 3) / 2;                 // L is one byte

}

LoaderPeer::LoaderPeer(const QByteArray &versionText) : m_version(versionText.left(MaxText)) {}

QByteArray LoaderPeer::start()
{
    // Leftover bytes of an earlier exchange must not count as the token answer. Requested
    // silences, rejections and the mute are kept, so they can be set before the start.
    m_buffer.clear();
    m_ini.clear();
    m_image.clear();
    m_total = 0;
    m_lastAcknowledged = -1;
    m_acknowledged = 0;
    m_repeats = 0;
    m_text = m_version;
    m_textOnly = false;
    m_token = TokenUpgrade;
    m_state = State::WaitTokenAnswer;
    return QByteArray(1, char(TokenUpgrade));
}

QByteArray LoaderPeer::announce(const QByteArray &text)
{
    m_buffer.clear();
    m_text = text.left(MaxText);
    m_textOnly = true;
    m_token = TokenText;
    m_state = State::WaitTokenAnswer;
    return QByteArray(1, char(TokenText));
}

QByteArray LoaderPeer::textMessage(const QByteArray &text)
{
    const QByteArray encoded = LoaderText::encode(text.left(MaxText));
    QByteArray message;
    message.append(char(TextStart));
    message.append(char(TextSecond));
    message.append(char(TextHeader + encoded.size()));
    message.append(encoded);
    return message;
}

void LoaderPeer::stayQuiet(int sequence, int times)
{
    m_quiet[sequence] += times;
}

void LoaderPeer::rejectPacket(int sequence)
{
    m_reject[sequence] = true;
}

QByteArray LoaderPeer::feed(const QByteArray &fromProgram)
{
    QByteArray out;
    // Muted input is not buffered either, so it does not turn up after unmuting.
    if (m_mute)
        return out;
    m_buffer.append(fromProgram);
    bool progressed = true;
    // One feed may complete several steps. A handler returns true after it consumed something, and
    // the loop then looks again in the possibly new state; false means that it needs more bytes.
    while (progressed && !m_buffer.isEmpty()) {
        switch (m_state) {
        case State::WaitTokenAnswer:
            progressed = onTokenAnswer(out);
            break;
        case State::WaitEcho:
            progressed = onEcho(out);
            break;
        case State::WaitIni:
        case State::WaitData:
        case State::Finished:
            progressed = onPacket(out);
            break;
        case State::Idle:
        case State::Rejected:
            m_buffer.clear();
            progressed = false;
            break;
        }
    }
    return out;
}

bool LoaderPeer::onTokenAnswer(QByteArray &out)
{
    // The expected answer is the token's complement: 0x16 gives 0xE9, 0x08 gives 0xF7. Anything
    // before it is dropped as noise.
    const qsizetype at = m_buffer.indexOf(char(~m_token));
    if (at < 0) {
        m_buffer.clear();
        return false;
    }
    m_buffer.remove(0, at + 1);
    out.append(textMessage(m_text));
    m_state = State::WaitEcho;
    return true;
}

bool LoaderPeer::onEcho(QByteArray &out)
{
    // The program echoes the plain text, not the encoded form that was sent.
    if (m_buffer.startsWith(m_text)) {
        m_buffer.remove(0, m_text.size());
        if (m_textOnly) {
            m_state = State::Idle;
        } else {
            out.append(char(Ack));
            m_state = State::WaitIni;
        }
        return true;
    }
    if (m_buffer.size() < m_text.size() && m_text.startsWith(m_buffer))
        return false; // the rest of the echo is still on its way
    // Not an echo from here: drop one byte and compare again, so with the text "AB" the input
    // "xAB" still matches.
    m_buffer.remove(0, 1);
    return true;
}

bool LoaderPeer::onPacket(QByteArray &out)
{
    if ((unsigned char)m_buffer[0] != PacketStart) {
        m_buffer.remove(0, 1);
        return true;
    }
    const int length = completePacketLength();
    if (length == 0)
        return false;
    if (length < 0) {
        // Damaged beyond doubt: dropped like a packet lost on the line.
        m_buffer.clear();
        return false;
    }
    const QByteArray packet = m_buffer.left(length);
    m_buffer.remove(0, length);
    out.append(answerPacket(packet));
    return true;
}

// Length of the complete packet at the head of the buffer, 0 while it is not
// complete, -1 when it cannot become a good packet any more.
int LoaderPeer::completePacketLength() const
{
    const int size = int(m_buffer.size());
    if (size < 3)
        return 0;
    const bool ini = m_state == State::WaitIni;
    // Only DAT packets have a known largest size, 5 + 768 = 773 bytes. Once that many are there,
    // the CRC at that place decides, even if more bytes follow.
    if (!ini && size >= FullPacket)
        return crcMatches(m_buffer, FullPacket) ? FullPacket : -1;
    if (size > (ini ? MaxIniPacket : FullPacket))
        return -1;
    // A shorter packet carries no length, so its CRC is tried at the current end of the buffer. A
    // last chunk of 100 bytes is recognised when exactly 105 bytes are there; until then the
    // result is 0 and the bytes stay.
    return crcMatches(m_buffer, size) ? size : 0;
}

QByteArray LoaderPeer::answerPacket(const QByteArray &packet)
{
    const int sequence = Bytes::be16(packet, 1);
    const QByteArray body = packet.mid(3, packet.size() - PacketOverhead);
    if (m_state == State::WaitIni)
        return sequence == 0 ? answerIni(body) : QByteArray();
    // Tested before the Finished state, because the acknowledgement of the very last packet can be
    // lost too.
    if (sequence == m_lastAcknowledged) {
        // Our acknowledgement was lost: say it again, store nothing.
        if (quietFor(sequence))
            return {};
        ++m_repeats;
        return answer(Ack, sequence);
    }
    if (m_state == State::Finished || sequence != m_lastAcknowledged + 1)
        return {};
    if (quietFor(sequence))
        return {};
    // take() removes the entry, so a rejection works once, and gives false for a number never
    // entered.
    if (m_reject.take(sequence)) {
        m_state = State::Rejected;
        return answer(Nak, sequence);
    }
    m_image.append(body);
    m_lastAcknowledged = sequence;
    ++m_acknowledged;
    if (sequence == m_total)
        m_state = State::Finished;
    return answer(Ack, sequence);
}

QByteArray LoaderPeer::answerIni(const QByteArray &body)
{
    if (quietFor(0))
        return {};
    if (m_reject.take(0)) {
        m_state = State::Rejected;
        return answer(Nak, 0);
    }
    m_ini = body;
    // INI bytes 01 2C mean 300 DAT packets. An INI file under 8 bytes counts as zero packets,
    // which finishes the upgrade at once.
    m_total = body.size() >= 8 ? Bytes::be16(body, 6) : 0;
    m_lastAcknowledged = 0;
    ++m_acknowledged;
    m_state = m_total == 0 ? State::Finished : State::WaitData;
    return answer(Ack, 0);
}

bool LoaderPeer::quietFor(int sequence)
{
    // Each call that returns true uses up one silent arrival, so it must be asked once per packet.
    auto it = m_quiet.find(sequence);
    if (it == m_quiet.end() || it.value() <= 0)
        return false;
    if (--it.value() == 0)
        m_quiet.erase(it);
    return true;
}

QByteArray LoaderPeer::answer(unsigned char code, int sequence)
{
    QByteArray bytes;
    bytes.append(char(code));
    bytes.append(char((sequence >> 8) & 0xFF));
    bytes.append(char(sequence & 0xFF));
    return bytes;
}

bool LoaderPeer::crcMatches(const QByteArray &bytes, int length)
{
    if (length < PacketOverhead || length > bytes.size())
        return false;
    // The CRC covers everything from the start byte up to its own two bytes, which follow high
    // byte first.
    const unsigned short crc =
        Cal_CRC16(reinterpret_cast<const unsigned char *>(bytes.constData()), unsigned(length - 2));
    return (unsigned char)bytes[length - 2] == (crc >> 8)
        && (unsigned char)bytes[length - 1] == (crc & 0xFF);
}
