#include "app/panelrefresh.h"

#include <QDockWidget>
#include <QTimer>

QTimer *refreshWhileShown(QDockWidget *panel, int intervalMs, std::function<void()> refresh)
{
    auto *timer = new QTimer(panel);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, panel, refresh);
    QObject::connect(panel, &QDockWidget::visibilityChanged, panel, [timer, refresh](bool visible) {
        if (visible) {
            refresh();
            timer->start();
        } else {
            timer->stop();
        }
    });
    return timer;
}
