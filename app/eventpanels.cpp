// View -> Events and View -> Vends: the docks over the session's event log,
// timeline and vend log, below the log view, tabbed when both are shown.
// Clear starts all three afresh with the log, as it does the Devices summary.
#include "app/mainwindow.h"

#include "app/eventspanel.h"
#include "app/logfiles.h"
#include "app/vendspanel.h"
#include "mdb/vendlog.h"
#include "session/decodesession.h"
#include "session/events.h"
#include "session/timeline.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

namespace {
constexpr int PanelShareOfHeight = 40; // per cent of the window a bottom panel takes when first shown
const char *const ShownOnce = "shownOnce";

// Shown for the first time below the log, the panel takes its share of the
// window's height; later the user's size stays, but never more than that.
void placeBelowLog(MainWindow *window, QDockWidget *panel)
{
    window->addDockWidget(Qt::BottomDockWidgetArea, panel);
    panel->hide();
    QObject::connect(panel, &QDockWidget::visibilityChanged, window, [window, panel](bool visible) {
        if (!visible)
            return;
        QTimer::singleShot(0, window, [window, panel] {
            const int share = window->height() * PanelShareOfHeight / 100;
            const bool shownBefore = panel->property(ShownOnce).toBool();
            if (!panel->isVisible() || panel->isFloating() || (shownBefore && panel->height() <= share))
                return;
            panel->setProperty(ShownOnce, true);
            window->resizeDocks({panel}, {share}, Qt::Vertical);
        });
    });
    // Chosen from the menu, a panel tabbed behind the other comes to the front.
    QAction *show = panel->toggleViewAction();
    QObject::connect(show, &QAction::triggered, panel, [panel](bool on) {
        if (on)
            panel->raise();
    });
    window->barMenu(MainWindow::BarMenu::View)->addAction(show);
}
} // namespace

void MainWindow::buildEventsPanel()
{
    eventsPanel = new EventsPanel(&session->events(), &session->timeline(), ui->textBrowserParsed, this);
    placeBelowLog(this, eventsPanel);
    eventsPanel->toggleViewAction()->setObjectName(QStringLiteral("actionEvents"));
    connect(eventsPanel, &EventsPanel::statusMessage, this, [this](const QString &text) {
        statusBar()->showMessage(text);
    });
    connect(ui->actionClear, &QAction::triggered, this, [this] {
        session->events().reset();
        session->timeline().clear();
    });
}

void MainWindow::buildVendsPanel()
{
    vendsPanel = new VendsPanel(&session->vends(), seams, [this] { return logFiles->logPath(); }, this);
    placeBelowLog(this, vendsPanel);
    tabifyDockWidget(eventsPanel, vendsPanel);
    vendsPanel->toggleViewAction()->setObjectName(QStringLiteral("actionVends"));
    connect(vendsPanel, &VendsPanel::statusMessage, this, [this](const QString &text) {
        statusBar()->showMessage(text);
    });
    connect(ui->actionClear, &QAction::triggered, this, [this] { session->vends().reset(); });
}
