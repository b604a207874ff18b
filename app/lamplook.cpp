#include "app/lamplook.h"

#include <QLabel>

LampLook::LampLook(QLabel *lamp, QObject *parent) : QObject(parent), m_lamp(lamp)
{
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
    apply(on);
    m_timer.start();
}

// Frames came during the interval: blink once more; none came: show the state.
void LampLook::tick()
{
    if (!m_changed) {
        apply(m_state);
        return;
    }
    m_changed = false;
    apply(!m_shown);
    m_timer.start();
}

void LampLook::apply(bool on)
{
    if (m_applied && on == m_shown)
        return;
    m_lamp->setStyleSheet(QLatin1String(styleSheet(on)));
    m_shown = on;
    m_applied = true;
}
