/*
 * Keeps an ascending list of event numbers and works out each cell from the log when a view asks
 * for it. A changed filter or a new log generation goes through rebuild(); otherwise refresh()
 * removes rows from the top and then appends what take() finds past m_taken. eventAt() turns a row
 * into a position in the log by subtracting the dropped count, and data() and multiData() answer
 * from it through value(). Nothing here listens to the log, so the owner has to call refresh().
 */
#include "app/eventsmodel.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

#include <algorithm>

namespace {
constexpr QRgb ErrorBackground = 0xFFFFD6D6;
constexpr QRgb WarningBackground = 0xFFFFE8C4;

QString tickText(const std::optional<quint32> &tick)
{
    return tick ? QString::number(*tick) : QString();
}
} // namespace

EventsModel::EventsModel(const EventLog *log, QObject *parent)
    : QAbstractTableModel(parent), m_log(log), m_generation(log->generation())
{
    rebuild();
}

QColor EventsModel::background(Event::Severity severity)
{
    switch (severity) {
    case Event::Severity::Error:
        return QColor::fromRgb(ErrorBackground);
    case Event::Severity::Warning:
        return QColor::fromRgb(WarningBackground);
    case Event::Severity::Note:
        break;
    }
    return QColor();
}

QString EventsModel::timeOfDay(qint64 timeUs)
{
    // Zero or less stands for no time; other values are microseconds, cut to milliseconds.
    if (timeUs <= 0)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(timeUs / 1000).toString(QStringLiteral("HH:mm:ss.zzz"));
}

void EventsModel::setFilter(const Filter &filter)
{
    // An equal filter must not reset the model, which would cost a view its selection.
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuild();
}

bool EventsModel::passes(const Event &e) const
{
    return passes(e.severity, e.kind, e.device);
}

bool EventsModel::passes(Event::Severity severity, const QString &kind, const QString &device) const
{
    switch (m_filter.severity) {
    case Severities::All:
        break;
    case Severities::Errors:
        if (severity != Event::Severity::Error)
            return false;
        break;
    case Severities::Warnings:
        if (severity != Event::Severity::Warning)
            return false;
        break;
    case Severities::Notes:
        if (severity != Event::Severity::Note)
            return false;
        break;
    }
    return (m_filter.kind.isEmpty() || kind == m_filter.kind) && (m_filter.device.isEmpty() || device == m_filter.device);
}

// The numbers from..to (to excluded) of the events that pass, onto into:
// read from the events' facets, no event's text is made.
void EventsModel::take(quint64 from, quint64 to, std::deque<quint64> &into) const
{
    const quint64 dropped = m_log->dropped();
    if (passesAll()) {
        // Events may have been added and dropped again since the last look, so the start is moved
        // up to the oldest one kept. With from 90, to 103 and 100 dropped, the numbers 100 to 102
        // are taken, at log positions 0 to 2.
        for (quint64 n = qMax(from, dropped); n < to; ++n)
            into.push_back(n);
        return;
    }
    for (quint64 n = qMax(from, dropped); n < to; ++n) {
        const EventLog::Facets f = m_log->facetsAt(qsizetype(n - dropped));
        if (passes(f.severity, f.kind, f.device))
            into.push_back(n);
    }
}

void EventsModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    m_generation = m_log->generation();
    m_taken = m_log->added();
    take(0, m_taken, m_rows);
    endResetModel();
}

void EventsModel::refresh()
{
    if (m_log->generation() != m_generation) {
        rebuild();
        return;
    }
    const quint64 dropped = m_log->dropped();
    // The rows ascend, so a binary search finds the first one still in the log. With rows 2, 5, 9
    // and 6 dropped, it stops at 9 and rows 0 and 1 go.
    const auto kept = std::lower_bound(m_rows.begin(), m_rows.end(), dropped);
    if (kept != m_rows.begin()) {
        beginRemoveRows(QModelIndex(), 0, int(kept - m_rows.begin()) - 1);
        m_rows.erase(m_rows.begin(), kept);
        endRemoveRows();
    }
    // Collected apart first, because beginInsertRows() needs the number of new rows before m_rows
    // changes.
    std::deque<quint64> fresh;
    take(m_taken, m_log->added(), fresh);
    // Moved on even if no event passed the filter, so that rejected events are not looked at
    // again.
    m_taken = m_log->added();
    if (fresh.empty())
        return;
    const int first = int(m_rows.size());
    // The last row is inclusive: one row kept and three fresh ones make rows 1 to 3.
    beginInsertRows(QModelIndex(), first, first + int(fresh.size()) - 1);
    m_rows.insert(m_rows.end(), fresh.begin(), fresh.end());
    endInsertRows();
}

std::optional<Event> EventsModel::eventAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return std::nullopt;
    const quint64 n = m_rows[size_t(row)];
    const quint64 dropped = m_log->dropped();
    // Between a drop of the log and the next refresh a row may name an event let go.
    if (m_log->generation() != m_generation || n < dropped || n >= m_log->added())
        return std::nullopt;
    return m_log->at(qsizetype(n - dropped));
}

int EventsModel::rowCount(const QModelIndex &parent) const
{
    // A table has no rows below a cell, hence 0 for a valid parent.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int EventsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EventsModel::data(const QModelIndex &index, int role) const
{
    const std::optional<Event> e = eventAt(index.row());
    return e ? value(*e, index.column(), role) : QVariant();
}

void EventsModel::multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const
{
    const std::optional<Event> e = eventAt(index.row());
    for (QModelRoleData &roleData : roleDataSpan)
        roleData.setData(e ? value(*e, index.column(), roleData.role()) : QVariant());
}

// timeOfDay, the text of its second made once.
QString EventsModel::clockText(qint64 timeUs) const
{
    if (timeUs <= 0)
        return QString();
    const qint64 ms = timeUs / 1000;
    const qint64 second = ms / 1000;
    // The second picks one of eight slots, and a later second with the same remainder takes the
    // slot over. For 17042000 us, ms is 17042, second is 17 and the slot is 1.
    auto &[known, text] = m_clockSeconds[size_t(second % qint64(m_clockSeconds.size()))];
    // An unused slot holds second 0 with an empty text, so the test for empty keeps second 0 from
    // matching it.
    if (known != second || text.isEmpty()) {
        known = second;
        text = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("HH:mm:ss."));
    }
    // Padded to three digits: 42 ms becomes "042".
    return text + QString::number(ms % 1000).rightJustified(3, QLatin1Char('0'));
}

QVariant EventsModel::value(const Event &e, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Time:
            return clockText(e.timeUs);
        case Tick:
            return tickText(e.tick);
        case Severity:
            return EventKinds::severityName(e.severity);
        case Device:
            return e.device;
        case Kind:
            return EventKinds::name(e.kind);
        case Text:
            return e.text;
        default:
            return QVariant();
        }
    case Qt::ToolTipRole:
        if (column == Time && e.timeUs > 0)
            return QDateTime::fromMSecsSinceEpoch(e.timeUs / 1000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (column == Text)
            return e.text;
        return QVariant();
    case Qt::BackgroundRole: {
        const QColor colour = background(e.severity);
        // Notes have no colour of their own; an empty QVariant leaves the background to the view.
        return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
    }
    case Qt::ForegroundRole:
        // Dark text on the light rows, whatever the style's text colour.
        return background(e.severity).isValid() ? QVariant(QBrush(Qt::black)) : QVariant();
    default:
        return QVariant();
    }
}

QVariant EventsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char *const titles[] = {"Time", "Tick", "Severity", "Device", "Kind", "Text"};
    return section >= 0 && section < ColumnCount ? tr(titles[section]) : QVariant();
}
