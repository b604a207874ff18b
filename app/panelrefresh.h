#pragma once

#include <functional>

class QAbstractItemView;
class QDockWidget;
class QTimer;

// A panel's refresh: at once when it is shown, then every interval while it
// stays shown (tick, where given, instead), never while nobody sees it. The
// timer is the panel's (its interval can be changed).
QTimer *refreshWhileShown(QDockWidget *panel, int intervalMs, std::function<void()> refresh,
                          std::function<void()> tick = {});

// Updates a table's model: scrolled to the newest row, the table follows
// what the update adds; scrolled up, it holds still.
void updateFollowingTheNewest(QAbstractItemView *table, const std::function<void()> &update);
