#include "app/lamplook.h"

#include <QLabel>

LampLook::LampLook(QLabel *lamp, QObject *parent)
    : QObject(parent), m_holder(new QWidget(lamp->parentWidget())), m_labels{lamp, new QLabel(m_holder)}
{
    m_holder->setFixedSize(lamp->size());
    // Opaque, in the status bar's own colour: a blink paints the holder and
    // a label, not the status bar and the window behind them as well.
    m_holder->setAutoFillBackground(true);
    lamp->setParent(m_holder);
    lamp->show();
    for (const bool on : {false, true}) {
        m_labels[on]->setFixedSize(lamp->size());
        m_labels[on]->setStyleSheet(QLatin1String(styleSheet(on)));
    }
    m_labels[true]->move(0, m_holder->height()); // out of view
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LampLook::tick);
}

const char *LampLook::styleSheet(bool on)
{
    return on ? "background-color: #00c800;border-radius: 6px;border: 1px solid #004400;"
              : "background-color: gray;border-radius: 6px;border: 1px solid #404040;";
}

void LampLook::setState(bool on)
{
    m_state = on;
    if (m_timer.isActive()) {
        m_changed = true;
        return;
    }
    const qint64 since = m_lastLook.isValid() ? m_lastLook.elapsed() : m_intervalMs;
    if (since >= m_intervalMs) {
        settle(on);
        return;
    }
    m_changed = true;
    m_timer.start(int(m_intervalMs - since));
}

void LampLook::paintWith()
{
    if (m_changed && m_timer.isActive() && m_timer.remainingTime() <= m_intervalMs / 2) {
        m_timer.stop();
        tick();
    }
}

// Frames came during the interval: blink once more, and look again at the
// next interval's end; none came: show the state.
void LampLook::tick()
{
    if (!m_changed) {
        settle(m_state);
        return;
    }
    m_changed = false;
    show(!m_shown);
    m_lastLook.start();
    m_timer.start(m_intervalMs);
}

// The label of the state becomes the lamp, and its name goes with it.
// Settling on the look already shown applies no look: the interval still
// runs from the last change, so that an idle box's next heartbeat is shown
// at once instead of starting a timer (and a blink, and another settling,
// two more wake-ups at each heartbeat).
void LampLook::settle(bool on)
{
    const bool changes = m_shown != on; // what is in view; the name may move all the same
    if (m_lampOn != on) {
        const QString name = lamp()->objectName();
        lamp()->setObjectName(QString());
        m_lampOn = on;
        lamp()->setObjectName(name);
    }
    show(on);
    if (changes)
        m_lastLook.start();
}

// The one out of view stands just below the holder, where nothing of it is
// painted. Moved, not hidden and shown: a widget shown in a window under the
// pointer asks the display server where the pointer is, a round trip at
// every blink.
void LampLook::show(bool on)
{
    m_shown = on;
    QLabel *front = m_labels[on];
    if (front->pos().isNull())
        return;
    m_labels[!on]->move(0, m_holder->height());
    front->move(0, 0);
}
