/*
 * Presents the vend log as a flat table that follows the log only when refresh() is called.
 * m_first, m_count and m_generation describe the stretch of the log the views know about; rowAt()
 * translates a table row through them and gives null for a row the log no longer holds. refresh()
 * is the one place that moves them, with removals told before insertions. Cell texts come partly
 * from the row itself and partly from its CSV fields, which are cached for one row at a time.
 */
#include "app/vendsmodel.h"

#include "app/eventsmodel.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

namespace {
// The fields of VendLog::csvFields that the table shows as they are.
enum CsvField { CsvKind = 0, CsvDevice = 3, CsvFunds = 5, CsvItem = 6, CsvPrice = 7, CsvOutcome = 8, CsvAmount = 9,
                CsvResult = 10, CsvValue = 16 };

QString fullTime(qint64 timeUs)
{
    // Zero and negative times count as not known and show nothing.
    if (timeUs <= 0)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(timeUs / 1000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QColor outcomeColour(const VendRow &row)
{
    switch (row.outcome) {
    case VendRow::Outcome::Failed:
        return QColor(0xFF, 0xD6, 0xD6);
    case VendRow::Outcome::Denied:
        return QColor(0xFF, 0xE8, 0xC4);
    case VendRow::Outcome::Cancelled:
        return QColor(0xE8, 0xE8, 0xE8);
    // An invalid colour stands for no colour; data() tests isValid() and leaves such rows to the
    // view's palette.
    default:
        return QColor();
    }
}
} // namespace

VendsModel::VendsModel(const VendLog *log, QObject *parent) : QAbstractTableModel(parent), m_log(log)
{
    m_generation = log->generation();
    // Rows are numbered over the log's whole generation: m_first is the number of table row 0,
    // equal to the rows dropped before it.
    m_first = log->rowsDropped();
    m_count = int(log->rows().size());
}

const QStringList &VendsModel::fields(int row) const
{
    // The cells of one row share a single csvFields() call; a new revision makes the cache stale
    // because rows can change in place. rowAt() must be non-null for this row, which cellText()
    // checks first.
    if (row != m_fieldsRow || m_log->revision() != m_fieldsRevision) {
        m_fieldsRow = row;
        m_fieldsRevision = m_log->revision();
        m_fields = VendLog::csvFields(*rowAt(row));
    }
    return m_fields;
}

QString VendsModel::cellText(int index, int column) const
{
    const VendRow *r = rowAt(index);
    if (!r)
        return QString();
    const VendRow &row = *r;
    const bool vend = row.kind == VendRow::Kind::Vend;
    switch (column) {
    case Time:
        return EventsModel::timeOfDay(row.timeUs);
    case SessionStart:
        return vend && row.inSession ? EventsModel::timeOfDay(row.sessionStartUs) : QString();
    case SessionEnd:
        return row.sessionEnded ? EventsModel::timeOfDay(row.sessionEndUs) : QString();
    case Duration: {
        const std::optional<qint64> ms = row.durationMs();
        // Milliseconds become seconds with three decimals, so 1234 shows as 1.234 s.
        return ms ? QString::number(double(*ms) / 1000.0, 'f', 3) + QStringLiteral(" s") : QString();
    }
    case Item:
        return vend ? fields(index).at(CsvItem) : QStringLiteral("type %1").arg(row.type);
    case Outcome:
        if (vend)
            return row.outcomeText();
        return row.kind == VendRow::Kind::Coin ? row.routingText() : QStringLiteral("stacked");
    default:
        break;
    }
    // Indexed by column, so the order must follow the column enum; -1 marks columns the switch has
    // already answered.
    static const int csvField[ColumnCount] = {-1, CsvKind, CsvDevice, -1, CsvFunds, CsvItem, CsvPrice, CsvOutcome,
                                            CsvAmount, CsvResult, -1, -1, CsvValue};
    const int field = column >= 0 && column < ColumnCount ? csvField[column] : -1;
    return field < 0 ? QString() : fields(index).at(field);
}

void VendsModel::refresh()
{
    // A new generation voids the old row numbers, so the views are reset instead of being told of
    // single changes.
    if (m_log->generation() != m_generation) {
        beginResetModel();
        m_fieldsRow = -1;
        m_generation = m_log->generation();
        m_first = m_log->rowsDropped();
        m_count = int(m_log->rows().size());
        endResetModel();
        return;
    }
    const quint64 dropped = m_log->rowsDropped();
    if (dropped > m_first) {
        // With m_first 100, 50 rows and 103 dropped, 3 rows go and 47 stay. With 170 dropped the
        // bound holds it to 50, the rows the views know.
        const int gone = int(qMin<quint64>(dropped - m_first, quint64(m_count)));
        if (gone > 0) {
            beginRemoveRows(QModelIndex(), 0, gone - 1);
            // The rows move up, so the cached row number would now mean another row.
            m_fieldsRow = -1;
            m_count -= gone;
            m_first += quint64(gone);
            endRemoveRows();
        }
        // Skips rows that came and went between two refreshes and were never shown.
        m_first = dropped;
    }
    const int total = int(m_log->rows().size());
    if (total > m_count) {
        // The count changes only between the begin and end calls, as Qt requires of a model.
        beginInsertRows(QModelIndex(), m_count, total - 1);
        m_count = total;
        endInsertRows();
    }
    if (m_count > 0) // the open sessions' rows change in place
        emit dataChanged(index(0, 0), index(m_count - 1, ColumnCount - 1));
}

const VendRow *VendsModel::rowAt(int row) const
{
    const QList<VendRow> &rows = m_log->rows();
    // Until the next refresh the model may lag behind the log.
    if (row < 0 || row >= m_count || m_log->generation() != m_generation)
        return nullptr;
    // With m_first 100 and 103 dropped, row 5 is entry 2 of the log, while row 1 gives -2 and so
    // null. The arithmetic is signed for that case.
    const qint64 at = qint64(m_first) + row - qint64(m_log->rowsDropped());
    return at >= 0 && at < rows.size() ? &rows[at] : nullptr;
}

int VendsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int VendsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VendsModel::data(const QModelIndex &index, int role) const
{
    const VendRow *row = rowAt(index.row());
    if (!row)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::ToolTipRole:
        if (index.column() == Time)
            return fullTime(row->timeUs);
        if (index.column() == SessionStart && row->inSession)
            return fullTime(row->sessionStartUs);
        if (index.column() == SessionEnd && row->sessionEnded)
            return fullTime(row->sessionEndUs);
        return QVariant();
    case Qt::BackgroundRole: {
        const QColor colour = outcomeColour(*row);
        return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
    }
    case Qt::ForegroundRole:
        // The backgrounds are fixed light colours, so the text is fixed too; a dark theme's light
        // text would be hard to read on them.
        return outcomeColour(*row).isValid() ? QVariant(QBrush(Qt::black)) : QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == Funds || index.column() == Price || index.column() == Amount
            || index.column() == Value || index.column() == Duration)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant VendsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char *const titles[] = {"Time", "Kind", "Device", "Session start", "Funds", "Item", "Price",
                                         "Outcome", "Amount", "Result", "Session end", "Duration", "Value"};
    // The titles stand in column order, as csvField does; a new column needs an entry in both.
    return section >= 0 && section < ColumnCount ? tr(titles[section]) : QVariant();
}
