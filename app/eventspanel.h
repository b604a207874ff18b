#pragma once

#include <QDockWidget>

class EventLog;
class EventsModel;
class LogView;
class QComboBox;
class QLabel;
class QTableView;
class QTableWidget;
class QTimer;
class Timeline;
class TimelineChart;
struct Event;

// What happened when, as a dock (View -> Events): the strip chart of the
// session, the counts per kind and per device, the filters (severity, kind,
// device) and the table of the events that pass them. Redrawn at most every
// 250 ms, only while shown and only when the log or the timeline has moved.
// A double-click on an event goes to its line in the log view, a click on
// the chart to the first line of that moment; where there is no line, the
// status bar says why (statusMessage).
class EventsPanel : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int DefaultRefreshMs = 250;

    EventsPanel(const EventLog *log, const Timeline *timeline, LogView *view, QWidget *parent = nullptr);

    void setRefreshInterval(int ms);
    // Catches up with the log and the timeline now, if they have moved.
    void refresh();

    // Goes to the line of the event in that row of the table, or says why it has none.
    void goToRow(int row);
    // Goes to the first line at or after the moment (µs since 1970 UTC).
    void goToTime(qint64 timeUs);

    EventsModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    TimelineChart *chart() const { return m_chart; }
    QTableWidget *kindCounts() const { return m_kinds; }
    QTableWidget *deviceCounts() const { return m_devices; }
    QComboBox *severityBox() const { return m_severity; }
    QComboBox *kindBox() const { return m_kindBox; }
    QComboBox *deviceBox() const { return m_deviceBox; }
    QLabel *shownLabel() const { return m_shown; }

signals:
    void statusMessage(const QString &text);

private:
    QWidget *makeCounts();
    QWidget *makeFilters();
    void makeTable();
    void applyFilter();
    QTimer *slice(void (EventsPanel::*part)());
    void refreshInSlices();
    void refreshTable();
    void refreshCounts();
    void updateCounts();
    void updateChoices();
    void updateShown();
    void showLine(qint64 line);
    QString whatIs(const Event &e) const;

    const EventLog *m_log;
    LogView *m_view;
    EventsModel *m_model;
    TimelineChart *m_chart;
    QTableWidget *m_kinds;
    QTableWidget *m_devices;
    QComboBox *m_severity;
    QComboBox *m_kindBox;
    QComboBox *m_deviceBox;
    QLabel *m_shown;
    QTableView *m_table;
    QTimer *m_timer;
    QTimer *m_tableSlice;  // the second and third of a refresh from the timer
    QTimer *m_countsSlice;
    quint64 m_tableRevision = ~quint64(0);
    quint64 m_countsRevision = ~quint64(0);
};
