#include "app/panelrefresh.h"

#include <QAbstractItemView>
#include <QDockWidget>
#include <QScrollBar>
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

void updateFollowingTheNewest(QAbstractItemView *table, const std::function<void()> &update)
{
    const QScrollBar *bar = table->verticalScrollBar();
    const bool follow = bar->value() == bar->maximum();
    update();
    if (follow)
        table->scrollToBottom();
}
