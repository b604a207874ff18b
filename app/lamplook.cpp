#include "app/lamplook.h"

#include <QLabel>

LampLook::LampLook(QLabel *lamp, QObject *parent)
    : QObject(parent), m_lamp(lamp), m_holder(new QWidget(lamp->parentWidget())), m_twin(new QLabel(m_holder))
{
    m_holder->setFixedSize(lamp->size());
    // Opaque, in the status bar's own colour: a blink paints the holder and
    // the lamp, not the status bar and the window behind them as well.
    m_holder->setAutoFillBackground(true);
    lamp->setParent(m_holder);
    lamp->show();
    m_twin->setFixedSize(lamp->size());
    m_lamp->setStyleSheet(QLatin1String(styleSheet(false)));
    m_twin->setStyleSheet(QLatin1String(styleSheet(true)));
    m_twin->move(0, m_holder->height()); // out of view
    m_timer.setInterval(DefaultIntervalMs);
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
    settle(on);
    m_timer.start();
}

void LampLook::paintWith()
{
    if (m_changed && m_timer.isActive() && m_timer.remainingTime() <= m_timer.interval() / 2) {
        m_timer.stop();
        tick();
    }
}

// Frames came during the interval: blink once more; none came: show the state.
void LampLook::tick()
{
    if (!m_changed) {
        settle(m_state);
        return;
    }
    m_changed = false;
    blink(!m_shown);
    m_timer.start();
}

// Whichever of the two has the look is shown; the twin takes it if neither
// has, which happens once as a busy stretch of the link begins.
void LampLook::blink(bool on)
{
    if (m_lampOn != on && m_twinOn != on) {
        m_twin->setStyleSheet(QLatin1String(styleSheet(on)));
        m_twinOn = on;
    }
    showLamp(m_lampOn == on);
    m_shown = on;
}

// The lamp itself takes the look, so that it tells the state.
void LampLook::settle(bool on)
{
    if (m_lampOn != on) {
        m_lamp->setStyleSheet(QLatin1String(styleSheet(on)));
        m_lampOn = on;
    }
    showLamp(true);
    m_shown = on;
}

// The one out of view stands just below the holder, where nothing of it is
// painted. Moved, not hidden and shown: a widget shown in a window under the
// pointer asks the display server where the pointer is, a round trip at
// every blink.
void LampLook::showLamp(bool lamp)
{
    QLabel *front = lamp ? m_lamp : m_twin;
    if (front->pos().isNull())
        return;
    (lamp ? m_twin : m_lamp)->move(0, m_holder->height());
    front->move(0, 0);
}
