#pragma once

#include <functional>

class QDockWidget;
class QTimer;

// A panel's refresh: at once when it is shown, then every interval while it
// stays shown, never while nobody sees it. The timer is the panel's (its
// interval can be changed).
QTimer *refreshWhileShown(QDockWidget *panel, int intervalMs, std::function<void()> refresh);
