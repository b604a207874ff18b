// The File and Help menus as a desktop user expects them: the log files,
// the captures and Quit under File, About and the keyboard shortcuts under
// Help. (The View menu is viewmenu.cpp.)
#include "app/mainwindow.h"

#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

// Called once the replay and the export have put their actions into File.
void MainWindow::buildFileMenu()
{
    QMenu *file = barMenu(BarMenu::File);
    QAction *first = file->actions().value(0);
    QAction *openLog = new QAction(tr("&Open Log..."), this);
    openLog->setObjectName(QStringLiteral("actionOpenLog"));
    openLog->setShortcut(QKeySequence::Open);
    connect(openLog, &QAction::triggered, ui->actionLog, &QAction::trigger);
    QAction *saveLog = new QAction(tr("&Save Log..."), this);
    saveLog->setObjectName(QStringLiteral("actionSaveLog"));
    saveLog->setShortcut(QKeySequence::Save);
    connect(saveLog, &QAction::triggered, ui->actionSave, &QAction::trigger);
    file->insertActions(first, {openLog, saveLog});
    file->insertSeparator(first);
    file->addSeparator();
    QAction *quit = file->addAction(tr("&Quit"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("actionQuit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void MainWindow::buildHelpMenu()
{
    QMenu *help = barMenu(BarMenu::Help);
    QAction *about = help->addAction(tr("&About Tallyvue"), ui->actionAbout, &QAction::trigger);
    about->setObjectName(QStringLiteral("actionHelpAbout"));
    QAction *keys = help->addAction(tr("&Keyboard Shortcuts"), this, &MainWindow::showShortcuts);
    keys->setObjectName(QStringLiteral("actionShortcuts"));
}

// Every action of the window that has a key, in menu order.
void MainWindow::showShortcuts()
{
    QStringList lines;
    for (QAction *menu : ui->menubar->actions()) {
        if (!menu->menu())
            continue;
        for (QAction *action : menu->menu()->actions()) {
            if (action->shortcut().isEmpty())
                continue;
            lines << QStringLiteral("%1\t%2")
                         .arg(action->shortcut().toString(QKeySequence::NativeText),
                              action->text().remove(QLatin1Char('&')).remove(QStringLiteral("...")));
        }
    }
    lines << tr("%1\tStop a load or a save of the log, close the find bar").arg(QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText));
    lines << tr("%1\tGo to the newest line").arg(QKeySequence(Qt::Key_End).toString(QKeySequence::NativeText));
    seams.about(this, tr("Keyboard Shortcuts"), lines.join(QLatin1Char('\n')));
}
