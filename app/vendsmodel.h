#pragma once

#include "mdb/vendlog.h"

#include <QAbstractTableModel>
#include <QStringList>

// The rows of a vend log as a table. A vend's row changes while its session
// goes on (approved, then success, then the session's end), so a refresh
// redraws the rows as well as adding the new ones at the end and letting go,
// at the top, those the log let go; only a reset of the log (Clear, a
// replay) resets the model.
class VendsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Time, Kind, Device, SessionStart, Funds, Item, Price, Outcome, Amount, Result, SessionEnd,
                  Duration, Value, ColumnCount };

    explicit VendsModel(const VendLog *log, QObject *parent = nullptr);

    // Catches up with the log (see above).
    void refresh();
    const VendRow *rowAt(int row) const;
    // What a cell shows, as data() gives it.
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const QStringList &fields(int row) const;

    const VendLog *m_log;
    quint64 m_generation = 0;
    quint64 m_first = 0; // the number of the first row shown, since the log's last reset
    int m_count = 0;
    // The CSV fields of the row painted last: a row's cells are asked for one after another.
    mutable int m_fieldsRow = -1;
    mutable quint64 m_fieldsRevision = 0;
    mutable QStringList m_fields;
};
