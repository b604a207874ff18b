#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QLabel;
class QWidget;

// The look of the link lamp. The lamp's state may invert with every good
// frame; its look is applied at most once per interval, so a busy link shows
// as a steady blink instead of costing a change per frame, and a link that
// goes quiet settles on the lamp's real state. A lone change (an idle box's
// heartbeat) is shown at once and needs no timer.
//
// A style-sheet change runs all of the styling again, and cold: even once a
// second, for a heartbeat, it was a good part of an idle window's time. So
// there are two labels, one for each look, each styled once, inside a holder
// of the lamp's size that takes the lamp's place; a blink only brings the
// one into view and moves the other out. The lamp is the label that the look
// last settled on: its style sheet tells the state, and it carries the
// lamp's object name.
class LampLook : public QObject
{
    Q_OBJECT
public:
    // A little longer than the log view's flush interval while lines
    // stream (500 ms): while lines come, the view's flush comes first and
    // takes the blink along (paintWith).
    static constexpr int DefaultIntervalMs = 600;

    // lamp: a label of its final size, named, not yet placed; it starts off.
    explicit LampLook(QLabel *lamp, QObject *parent = nullptr);

    // What to place where the lamp goes: both labels.
    QWidget *holder() const { return m_holder; }
    QLabel *lamp() const { return m_labels[m_lampOn]; }
    void setState(bool on);
    bool shownState() const { return m_shown; }
    bool lookDue() const { return m_timer.isActive(); }
    void setInterval(int ms) { m_intervalMs = ms; }
    // The window paints now: a blink due in the second half of the interval
    // is done along with it, one paint instead of two.
    void paintWith();

    static const char *styleSheet(bool on);

private:
    void tick();
    void show(bool on);
    void settle(bool on);

    QWidget *m_holder;
    QLabel *m_labels[2]; // by look: off, on
    QTimer m_timer;              // runs only while a look is due
    QElapsedTimer m_lastLook;    // since the last look was applied
    int m_intervalMs = DefaultIntervalMs;
    bool m_state = false;
    bool m_shown = false;
    bool m_lampOn = false;  // the look settled on
    bool m_changed = false; // the state changed since the last look
};
