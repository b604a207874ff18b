/*
 * Decodes adapter frames into printed lines while counting them for the statistics. decodeFile
 * pulls records from a reader and passes each to frame, which sends link events and bus data on to
 * one DecodeSession and only counts the other types. The printer is told the record before the
 * session decodes it, because the session hands over its lines during that call. The counters and
 * the followed mode carry on from one file to the next.
 */
#include "session/capturedecoder.h"

#include "link/adapterframe.h"
#include "link/capturereader.h"
#include "link/linkevent.h"
#include "base/busmodes.h"
#include "session/decodesession.h"
#include "session/lineprinter.h"

using namespace AdapterFrame;

namespace {
constexpr int UnknownMode = BusModes::Count;

QString typeName(int type)
{
    if (isHeartbeat(quint8(type)))
        return QStringLiteral("heartbeat");
    switch (type) {
    case TypeNone:
        return QStringLiteral("nothing to do");
    case TypeBusData:
        return QStringLiteral("bus data");
    case TypeVersion:
        return QStringLiteral("firmware version");
    default: // TypeUpgradeRequest
        return QStringLiteral("upgrade request");
    }
}

QString modeName(int mode)
{
    return mode < UnknownMode ? BusModes::name(mode) : QStringLiteral("other modes");
}
} // namespace

CaptureDecoder::CaptureDecoder(LinePrinter &printer, int mode)
    : m_printer(printer),
      m_session(std::make_unique<DecodeSession>(&printer)),
      m_fixedMode(mode)
{
    // When following, MDB is only a starting value: the first bus-data frame switches the session
    // to its own mode before it is decoded.
    m_session->setConfig(printer.options().config(mode == FollowFrames ? DecodeSession::ModeMdb : mode));
}

CaptureDecoder::~CaptureDecoder() = default;

void CaptureDecoder::frame(const QByteArray &frame, qint64 timeUs, qint64 number)
{
    // Shorter frames are dropped uncounted, before byte 4 is read.
    if (frame.size() < MinLength)
        return;
    const int type = quint8(frame[4]);
    // A record of this type that does not read as an event falls through and is counted as a frame
    // of that type.
    if (type == LinkEventRecord::FrameType) {
        if (const std::optional<LinkEvent> event = LinkEventRecord::read(frame, timeUs)) {
            linkEvent(*event, number);
            return;
        }
    }
    ++m_frames;
    ++m_byType[size_t(type)];
    if (type != TypeBusData)
        return;
    const int mode = DecodeSession::frameMode(frame);
    // A mode outside the table goes into the extra last slot, which keeps the index inside the
    // array.
    ++m_busByMode[size_t(mode >= 0 && mode < BusModes::Count ? mode : UnknownMode)];
    m_printer.setFrame(frame, number);
    busData(frame, mode, timeUs, number);
}

void CaptureDecoder::linkEvent(const LinkEvent &event, qint64 number)
{
    ++m_linkEvents;
    m_printer.setRecord(number);
    m_session->linkEvent(event);
}

void CaptureDecoder::busData(const QByteArray &frame, int mode, qint64 timeUs, qint64 number)
{
    // The first mode, with m_followed still -2, is taken without a note. Frames of modes 0, 0 and
    // 3 give one note, at the third.
    if (m_fixedMode == FollowFrames && mode != m_followed) {
        if (m_followed != -2 && m_note) {
            const QString name = BusModes::name(mode);
            m_note(QStringLiteral("%1: the bus mode is %2 from record %3 on")
                       .arg(m_source, name.isEmpty() ? QString::number(mode) : name)
                       .arg(number));
        }
        m_followed = mode;
        // Must precede busData, since the session drops frames whose mode is not its own. With a
        // fixed mode that same check holds back the other modes.
        m_session->setMode(mode);
    }
    m_session->busData(frame, timeUs);
}

CaptureDecoder::Outcome CaptureDecoder::decodeFile(const QString &path, QStringList *problems)
{
    CaptureReader reader;
    if (!reader.openArgument(path)) {
        problems->append(reader.errorString());
        return Outcome::Refused;
    }
    m_source = reader.name();
    CaptureRecord record;
    while (reader.next(record))
        frame(record.bytes, record.timeUs, record.number);
    // Taken after the loop, when the reader's count covers the whole file.
    m_badFrames += reader.skippedRecords();
    Outcome outcome = Outcome::Read;
    if (reader.damaged()) {
        problems->append(reader.errorString() + QStringLiteral("; the records before it are decoded"));
        outcome = Outcome::Damaged;
    }
    // Skipped records alone make the outcome Damaged, and a file with both troubles gives two
    // messages.
    if (reader.skippedRecords() > 0) {
        problems->append(reader.skippedText());
        outcome = Outcome::Damaged;
    }
    return outcome;
}

qint64 CaptureDecoder::otherModeFrames() const
{
    if (m_fixedMode == FollowFrames)
        return 0;
    qint64 sum = 0;
    // The extra slot counts as another mode too: with mode 0 fixed and counts of 10, 4 and 1 in
    // slots 0, 2 and the last, the sum is 5.
    for (size_t mode = 0; mode < m_busByMode.size(); ++mode) {
        if (int(mode) != m_fixedMode)
            sum += m_busByMode[mode];
    }
    return sum;
}

QString CaptureDecoder::otherModesNote() const
{
    const qint64 other = otherModeFrames();
    if (other == 0)
        return QString();
    QStringList modes;
    for (size_t mode = 0; mode < m_busByMode.size(); ++mode) {
        if (int(mode) != m_fixedMode && m_busByMode[mode] > 0)
            modes << QStringLiteral("%1 %2").arg(modeName(int(mode))).arg(m_busByMode[mode]);
    }
    return QStringLiteral("%1 bus-data %2 of other modes not shown (%3); --mode chooses the mode")
        .arg(other)
        .arg(other == 1 ? QStringLiteral("frame") : QStringLiteral("frames"), modes.join(", "));
}

QStringList CaptureDecoder::statsLines() const
{
    QStringList lines;
    lines << QStringLiteral("frames: %1").arg(m_frames);
    for (int type = 0; type < int(m_byType.size()); ++type) {
        // Types that never came are left out; the others show at least two hex digits, so 7
        // becomes 0x07.
        if (m_byType[size_t(type)] == 0)
            continue;
        QString line = QStringLiteral("  0x%1 %2: %3")
                           .arg(type, 2, 16, QLatin1Char('0'))
                           .arg(typeName(type))
                           .arg(m_byType[size_t(type)]);
        // The mode counts add up to the bus-data count, since frame raises both for the same
        // frames.
        if (type == TypeBusData) {
            QStringList modes;
            for (size_t mode = 0; mode < m_busByMode.size(); ++mode) {
                if (m_busByMode[mode] > 0)
                    modes << QStringLiteral("%1 %2").arg(modeName(int(mode))).arg(m_busByMode[mode]);
            }
            line += QStringLiteral(" (%1)").arg(modes.join(", "));
        }
        lines << line;
    }
    if (m_linkEvents > 0)
        lines << QStringLiteral("link events: %1").arg(m_linkEvents);
    lines << QStringLiteral("bad frames: %1").arg(m_badFrames);
    return lines;
}
