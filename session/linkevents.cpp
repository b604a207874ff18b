// The link's events as a decoding shows them: their kind in the event log,
// their text, and the marker lines of a connection's turns.
#include "session/decodesession.h"

#include "base/busmodes.h"
#include "base/logrecord.h"
#include "link/linkevent.h"
#include "session/events.h"

namespace {

using Kind = LinkEvent::Kind;

struct Shown
{
    EventKinds::Id kind;
    bool marker; // a line of its own in the log
};

// The switch has no default, so a compiler can warn when a new kind is missing. Bad frames,
// given-up frames and noise get no marker line and appear only in the event log. The return at the
// end catches a value outside the enum.
Shown shownAs(Kind kind)
{
    switch (kind) {
    case Kind::Connected:
        return {EventKinds::Connected, true};
    case Kind::Disconnected:
        return {EventKinds::Disconnected, true};
    case Kind::BadFrame:
        return {EventKinds::BadFrame, false};
    case Kind::FrameGivenUp:
        return {EventKinds::FrameGivenUp, false};
    case Kind::Noise:
        return {EventKinds::Noise, false};
    case Kind::WatchdogReopen:
        return {EventKinds::WatchdogReopen, true};
    case Kind::PortLost:
        return {EventKinds::PortLost, true};
    case Kind::PortBack:
        return {EventKinds::PortBack, true};
    case Kind::ModeChange:
        return {EventKinds::ModeChange, true};
    case Kind::UpgradeStart:
        return {EventKinds::UpgradeStart, true};
    case Kind::UpgradeEnd:
        return {EventKinds::UpgradeEnd, true};
    }
    return {EventKinds::Noise, false};
}

QString modeText(int mode, int baud)
{
    QString text = BusModes::name(mode);
    if (text.isEmpty())
        text = QStringLiteral("mode %1").arg(mode);
    // baud is an index into the mode's list of rates, not a rate; an index outside the list, such
    // as -1, leaves the rate out.
    const QStringList &rates = BusModes::rates(mode);
    if (baud >= 0 && baud < rates.size())
        text += QStringLiteral(", ") + rates[baud];
    return text;
}

QString withDetail(const QString &text, const QString &detail)
{
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}

QString textOf(const LinkEvent &e)
{
    switch (e.kind) {
    case Kind::Connected:
        // Both texts go in with one arg() call, so that a "%2" within the first is not taken for a
        // placeholder, as it would be in chained calls.
        return QStringLiteral("Connected to %1: %2").arg(e.text, modeText(e.mode, e.baud));
    case Kind::Disconnected:
        return QStringLiteral("Disconnected");
    case Kind::BadFrame:
        return QStringLiteral("Bad frame of %1 bytes: %2")
            .arg(e.length)
            .arg(e.badTrailer ? QStringLiteral("it does not end with 0D 0A") : QStringLiteral("wrong check byte"));
    case Kind::FrameGivenUp:
        return QStringLiteral("Frame given up: %1 of its %2 bytes came").arg(e.count).arg(e.claimed);
    case Kind::Noise:
        return e.count == 1 ? QStringLiteral("1 byte of noise skipped")
                            : QStringLiteral("%1 bytes of noise skipped").arg(e.count);
    case Kind::WatchdogReopen:
        // count holds milliseconds here; dividing by 1000.0 keeps the fraction, so 2500 reads "2.5
        // s".
        return QStringLiteral("No data for %1 s: %2")
            .arg(e.count / 1000.0)
            .arg(e.ok ? QStringLiteral("port reopened") : QStringLiteral("the port cannot be opened again"));
    case Kind::PortLost:
        return QStringLiteral("Port lost (%1)").arg(e.text);
    case Kind::PortBack:
        // A negative mode stands for none known, so modeText() is not asked.
        return e.mode < 0 ? QStringLiteral("Port back") : QStringLiteral("Port back: %1").arg(modeText(e.mode, e.baud));
    case Kind::ModeChange:
        return QStringLiteral("Mode set: %1").arg(modeText(e.mode, e.baud));
    case Kind::UpgradeStart:
        return withDetail(QStringLiteral("Firmware upgrade started"), e.text);
    case Kind::UpgradeEnd:
        return withDetail(e.ok ? QStringLiteral("Firmware upgrade done") : QStringLiteral("Firmware upgrade stopped"),
                          e.text);
    }
    return QString();
}

// A line whatever came: breaks and other control characters in a port's
// name or a reason become blanks.
QString oneLine(QString text)
{
    // U+2028 and U+2029 are separators and not control characters in Unicode, so they are tested
    // by name. Each character is replaced singly: "\r\n" leaves two blanks.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

std::optional<Event::Severity> severityOf(const LinkEvent &e)
{
    // These two kinds cover success and failure alike, so ok has to decide whether the event is an
    // error.
    if ((e.kind == Kind::UpgradeEnd || e.kind == Kind::WatchdogReopen) && !e.ok)
        return Event::Severity::Error;
    return std::nullopt; // the kind's own
}

std::optional<qint64> countOf(const LinkEvent &e)
{
    switch (e.kind) {
    case Kind::BadFrame:
        return e.length;
    case Kind::FrameGivenUp:
    case Kind::Noise:
        return e.count;
    // A WatchdogReopen ends here although its count is set, because that is a time in milliseconds
    // and not a number of things.
    default:
        return std::nullopt;
    }
}

} // namespace

bool DecodeSession::linkEvent(const LinkEvent &event)
{
    const Shown shown = shownAs(event.kind);
    const QString &key = EventKinds::key(shown.kind);
    const QString text = oneLine(textOf(event));
    // -1 remains for an event without a marker, and no serial is used up for it.
    qint64 serial = -1;
    if (shown.marker) {
        LogRecord marker;
        marker.layout = LogRecord::Layout::Marker;
        marker.timeUs = event.timeUs;
        marker.serial = serial = m_nextSerial++;
        marker.reading.text = text;
        // This must stay the first field: LinePrinter::appendJson() prints the first field's text
        // as "link".
        marker.reading.addField(QLatin1String("kind"), key);
        m_host->appendRecord(marker);
    }
    // Every event goes to the event log, marker or not; the serial ties it to its marker line if
    // there is one.
    m_events->addLinkEvent(event.timeUs, key, text, severityOf(event), countOf(event), serial);
    return shown.marker;
}
