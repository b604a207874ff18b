#pragma once

#include <QDockWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableView;
class QTimer;
class VendLog;
class VendsModel;
struct WindowSeams;

// The vends of the cashless readers and the cash on the bus as a dock
// (View -> Vends): the totals, a table of the rows, and Export CSV through
// the window's dialogs. Redrawn at most every 250 ms, only while shown and
// only when the vend log has moved.
class VendsPanel : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int DefaultRefreshMs = 250;

    // folder gives the folder the export dialog opens in.
    VendsPanel(const VendLog *log, WindowSeams &seams, std::function<QString()> folder, QWidget *parent = nullptr);

    void setRefreshInterval(int ms);
    // Catches up with the log now, if it has moved.
    void refresh();
    // Export CSV: asks for a name and writes every row; a failure is said in a message box.
    void exportCsv();
    // Writes the rows as CSV; the reason on failure.
    bool writeCsv(const QString &path, QString *error) const;

    VendsModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    QLabel *totals() const { return m_totals; }
    QPushButton *exportButton() const { return m_export; }

signals:
    void statusMessage(const QString &text);

private:
    const VendLog *m_log;
    WindowSeams &m_seams;
    std::function<QString()> m_folder;
    VendsModel *m_model;
    QLabel *m_totals;
    QPushButton *m_export;
    QTableView *m_table;
    QTimer *m_timer;
    quint64 m_shownRevision = ~quint64(0);
};
