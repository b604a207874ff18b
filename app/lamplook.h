#pragma once

#include <QObject>
#include <QTimer>

class QLabel;
class QWidget;

// The look of the link lamp. The lamp's state may invert with every good
// frame; its look is applied at most once per interval, so a busy link shows
// as a steady blink instead of costing a style-sheet change per frame, and a
// link that goes quiet settles on the lamp's real state.
//
// Even once per interval a style-sheet change costs a good part of a live
// window's time: it runs all of the styling again, and cold. So the lamp has
// a twin, inside a holder of the lamp's size that takes the lamp's place:
// while the link is busy, a blink only brings the one into view and moves
// the other out, the twin having the other look. On a quiet link, and when
// the look settles, the lamp itself is given the look.
class LampLook : public QObject
{
    Q_OBJECT
public:
    // A little longer than the log view's flush interval: while lines come,
    // the view's flush comes first and takes the blink along (paintWith).
    static constexpr int DefaultIntervalMs = 250;

    // lamp: a label of its final size, not yet placed; it starts off.
    explicit LampLook(QLabel *lamp, QObject *parent = nullptr);

    // What to place where the lamp goes: the lamp and its twin.
    QWidget *holder() const { return m_holder; }
    void setState(bool on);
    bool shownState() const { return m_shown; }
    void setInterval(int ms) { m_timer.setInterval(ms); }
    // The window paints now: a blink due in the second half of the interval
    // is done along with it, one paint instead of two.
    void paintWith();

    static const char *styleSheet(bool on);

private:
    void tick();
    void blink(bool on);
    void settle(bool on);
    void showLamp(bool lamp);

    QLabel *m_lamp;
    QWidget *m_holder;
    QLabel *m_twin;
    QTimer m_timer;
    bool m_state = false;
    bool m_shown = false;
    bool m_lampOn = false;  // the look the lamp's own style sheet gives
    bool m_twinOn = true;   // the twin's
    bool m_changed = false; // the state changed since the last look
};
