#pragma once

#include "link/linkhealth.h"

#include <QElapsedTimer>
#include <QLabel>

#include <functional>

class LinkSession;
class QTimer;

// The link's health in the status bar while the port is open: frames per
// second, bad frames and frames given up since Connect, every counter in the
// tool-tip, in red while faults rose within the last ten seconds. Hidden
// while the port is closed.
class LinkHealthLabel : public QLabel
{
    Q_OBJECT
public:
    // About once a second, with the frames of a read that comes within
    // RefreshGraceMs of that, or by the timer RefreshGraceMs after.
    static constexpr int RefreshMs = 1000;
    static constexpr int RefreshGraceMs = 100;

    LinkHealthLabel(LinkSession *link, QWidget *parent = nullptr);

    QTimer *refreshTimer() const { return m_timer; }
    // Milliseconds on a steady clock (tests drive time themselves).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    const LinkHealth &health() const { return m_health; }
    bool showsFaults() const { return m_red; }
    // Reads the link's counters now.
    void refresh();

private:
    void begin();
    void refreshAndWait();

    LinkSession *m_link;
    QTimer *m_timer;
    LinkHealth m_health;
    QElapsedTimer m_steady;
    std::function<qint64()> m_clock;
    bool m_red = false;
    qint64 m_refreshedMs = 0;
};
