#pragma once

#include "session/events.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <deque>
#include <optional>

// The events of an event log as table rows, through a filter (severity, kind,
// device): the model keeps the numbers of the events that pass, counted from
// the log's last reset, and maps each row to one of them. refresh() takes in
// what the log added as new rows at the end and lets go, as removed rows at
// the top, what its ring let go; only a new filter or a reset of the log
// (Clear, a replay) resets the model, so a view of a long night keeps its
// place and its selection while events come in.
class EventsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Time, Tick, Severity, Device, Kind, Text, ColumnCount };
    enum class Severities { All, Errors, Warnings, Notes };

    struct Filter
    {
        Severities severity = Severities::All;
        QString kind;   // a kind's key; empty: every kind
        QString device; // empty: every device
        bool operator==(const Filter &o) const
        {
            return severity == o.severity && kind == o.kind && device == o.device;
        }
    };

    explicit EventsModel(const EventLog *log, QObject *parent = nullptr);

    void setFilter(const Filter &filter);
    const Filter &filter() const { return m_filter; }
    bool passes(const Event &event) const;

    // Catches up with the log (see above).
    void refresh();

    // The event of a row; null for a row that is none.
    std::optional<Event> eventAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Every role of a cell from one look at its event (a view asks for several to draw it).
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The colour a row of that severity is drawn on; invalid for none.
    static QColor background(Event::Severity severity);
    // "13:05:42.123" (local time); empty for no time.
    static QString timeOfDay(qint64 timeUs);

private:
    bool passes(Event::Severity severity, const QString &kind, const QString &device) const;
    QVariant value(const Event &e, int column, int role) const;
    QString clockText(qint64 timeUs) const;
    bool passesAll() const { return m_filter == Filter(); }
    void rebuild();
    void take(quint64 from, quint64 to, std::deque<quint64> &into) const;

    const EventLog *m_log;
    Filter m_filter;
    std::deque<quint64> m_rows; // the events shown, by their number since the log's last reset
    quint64 m_taken = 0;        // the events of the log looked at
    quint64 m_generation = 0;
    // "HH:mm:ss" of the seconds of rows drawn lately, by the second (UTC): a
    // view's rows share a few seconds, and the local clock is slow to read.
    mutable std::array<std::pair<qint64, QString>, 8> m_clockSeconds{};
};
