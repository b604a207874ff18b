#pragma once

#include <QDockWidget>

class MdbSummary;
class QLabel;
class QTimer;
class QTreeWidget;

// The device and money summary of the MDB bus as a dock (View -> Devices):
// one branch per device, redrawn at most a few times a second and only when
// the summary has changed. A legend explains the log line colours.
class DevicesPanel : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int DefaultRefreshMs = 250;
    static constexpr int MinimumWidth = 160;

    explicit DevicesPanel(const MdbSummary *summary, QWidget *parent = nullptr);

    void setRefreshInterval(int ms);
    // Redraws now if the summary has changed since the last redraw.
    void refresh();

    QTreeWidget *tree() const { return m_tree; }
    QLabel *legend() const { return m_legend; }

private:
    const MdbSummary *m_summary;
    QTreeWidget *m_tree;
    QLabel *m_legend;
    QTimer *m_timer;
    quint64 m_shownRevision = ~quint64(0);
};
