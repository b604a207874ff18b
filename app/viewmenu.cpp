// The View menu: finding in the log, going back to the newest line, and the
// display filters, which can be toggled here while the port is open and the
// settings dialog is locked. The filter actions and the dialog's check boxes
// stay in step both ways; the monitors read the check boxes.
#include "app/mainwindow.h"

#include "view/findbar.h"
#include "view/logview.h"
#include "settings/settings.h"
#include "ui_mainwindow.h"
#include "ui_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>

namespace {
// Ties a menu action's object name to a check box of the settings dialog. The box is a pointer to
// member, so the tables can be constant and are resolved against settings->ui when the menu is
// built.
struct FilterAction
{
    const char *objectName;
    QCheckBox *Ui_DialogSettings::*box;
};

const FilterAction mdbFilters[] = {
    {"actionFilterPoll", &Ui_DialogSettings::checkBoxPoll},
    {"actionFilterCoin", &Ui_DialogSettings::checkBoxCoin},
    {"actionFilterBill", &Ui_DialogSettings::checkBoxBill},
    {"actionFilterCard", &Ui_DialogSettings::checkBoxCard},
};
const FilterAction iebusFilters[] = {
    {"actionFilterRemote", &Ui_DialogSettings::checkBoxRemote},
    {"actionFilterAmount", &Ui_DialogSettings::checkBoxAmount},
    {"actionFilterButton", &Ui_DialogSettings::checkBoxButton},
};
}

// Builds the find bar, then the menu whose actions use it. The settings dialog and its ui must
// exist by then, as the filter actions take their text and state from its check boxes.
void MainWindow::buildViewMenu()
{
    findBar = new FindBar(ui->textBrowserParsed, ui->centralwidget);
    ui->gridLayout->addWidget(findBar, 1, 0);

    QMenu *menu = barMenu(BarMenu::View);
    QAction *find = menu->addAction(tr("&Find..."), this, &MainWindow::showFindBar);
    find->setObjectName(QStringLiteral("actionFind"));
    find->setShortcut(QKeySequence::Find);
    QAction *next = menu->addAction(tr("Find &Next"), this, [this] {
        // The bar is opened first, so that F3 also works while it is hidden.
        showFindBar();
        findBar->findNext();
    });
    next->setObjectName(QStringLiteral("actionFindNext"));
    next->setShortcut(QKeySequence(Qt::Key_F3));
    QAction *previous = menu->addAction(tr("Find &Previous"), this, [this] {
        showFindBar();
        findBar->findPrevious();
    });
    previous->setObjectName(QStringLiteral("actionFindPrevious"));
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    QAction *newest = menu->addAction(tr("Go to the &Newest Line"), ui->textBrowserParsed,
                                      &LogView::scrollToBottom);
    newest->setObjectName(QStringLiteral("actionNewestLine"));
    newest->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
    menu->addSeparator();
    actionShowTime = menu->addAction(tr("Show &Time"));
    actionShowTime->setObjectName(QStringLiteral("actionShowTime"));
    actionShowTime->setCheckable(true);
    actionShowTime->setStatusTip(tr("Begin each line with the local time its frame arrived"));
    connect(actionShowTime, &QAction::toggled, ui->textBrowserParsed, &LogView::setShowTime);

    // Generic over the array type, so that tables of different lengths (four and three entries
    // here) go through the same loop.
    const auto addFilters = [this, menu](const QString &title, const auto &filters) {
        menu->addSection(title);
        for (const FilterAction &f : filters) {
            QCheckBox *box = settings->ui->*f.box;
            QAction *action = menu->addAction(box->text());
            action->setObjectName(QLatin1String(f.objectName));
            action->setCheckable(true);
            // The state is copied before the connections are made, so building the menu changes no
            // check box.
            action->setChecked(box->isChecked());
            // The two connections do not chase each other: toggled() is emitted on a change alone,
            // so a click on the action sets the box, the box sets the action to the state it
            // already has, and it ends there.
            connect(action, &QAction::toggled, box, &QCheckBox::setChecked);
            connect(box, &QCheckBox::toggled, action, &QAction::setChecked);
        }
    };
    addFilters(tr("MDB filters"), mdbFilters);
    addFilters(tr("ISS filters"), iebusFilters);
}

void MainWindow::showFindBar()
{
    // With the bar already visible open() is not called again, and Find Next and Find Previous go
    // straight to the search.
    if (!findBar->isVisible())
        findBar->open();
}
