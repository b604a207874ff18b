#include "app/panelrefresh.h"

#include <QAbstractItemView>
#include <QDockWidget>
#include <QScrollBar>
#include <QTimer>

#include <memory>

QTimer *refreshWhileShown(QDockWidget *panel, int intervalMs, std::function<void()> refresh,
                          std::function<void()> tick)
{
    auto *timer = new QTimer(panel);
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, panel, tick ? tick : refresh);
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

namespace {

// Keeps a table scrolled to the bottom while it is there, whenever its range
// grows: also when it lays out what an update added only later (a column
// sized to its contents, a delayed layout). Scrolled up, it holds still.
void followWhileAtBottom(QAbstractItemView *table)
{
    static const char *const Installed = "followsWhileAtBottom";
    if (table->property(Installed).toBool())
        return;
    table->setProperty(Installed, true);
    QScrollBar *bar = table->verticalScrollBar();
    auto atBottom = std::make_shared<bool>(bar->value() == bar->maximum());
    QObject::connect(bar, &QScrollBar::valueChanged, table,
                     [bar, atBottom](int value) { *atBottom = value == bar->maximum(); });
    QObject::connect(bar, &QScrollBar::rangeChanged, table, [bar, atBottom](int, int maximum) {
        if (*atBottom)
            bar->setValue(maximum);
    });
}

} // namespace

void updateFollowingTheNewest(QAbstractItemView *table, const std::function<void()> &update)
{
    followWhileAtBottom(table);
    update();
}
