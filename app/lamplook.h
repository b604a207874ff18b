#pragma once

#include <QObject>
#include <QTimer>

class QLabel;

// The look of the link lamp. The lamp's state may invert with every good
// frame; its look is applied at most once per interval, so a busy link shows
// as a steady blink instead of costing a style-sheet change per frame, and a
// link that goes quiet settles on the lamp's real state.
class LampLook : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 100;

    explicit LampLook(QLabel *lamp, QObject *parent = nullptr);

    void setState(bool on);
    bool shownState() const { return m_shown; }
    void setInterval(int ms) { m_timer.setInterval(ms); }

    static const char *styleSheet(bool on);

private:
    void tick();
    void apply(bool on);

    QLabel *m_lamp;
    QTimer m_timer;
    bool m_state = false;
    bool m_shown = false;
    bool m_applied = false;   // a look has been applied at all
    bool m_changed = false;   // the state changed since the last look
};
