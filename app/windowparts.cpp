// The window's own slots of the live link, which its parts carry out, and
// the wiring between the parts.
#include "app/mainwindow.h"

#include "app/portconnection.h"
#include "app/replaycontrol.h"
#include "ui_mainwindow.h"

#include <QStatusBar>

// Must run before setUpReplay(), which passes the connection pointer on and calls through it. The
// window is the parent and so deletes the object.
void MainWindow::setUpConnection()
{
    connection = new PortConnection({settings, session, ui->textBrowserParsed, statusBar(), ui->actionConnect,
                                     ui->actionConfig, fwUpgrade},
                                    this);
    connect(connection, &PortConnection::boxVersion, this, &MainWindow::takeBoxVersion);
    connect(connection, &PortConnection::upgradeRequested, this, [this] { upgradeStart(true); });
}

void MainWindow::setUpReplay()
{
    replayControl = new ReplayControl({this, &seams, session, settings, connection, fwUpgrade, ui->textBrowserParsed,
                                       statusBar(), ui->actionClear, ui->actionLog, barMenu(BarMenu::File),
                                       ui->toolBar, [this] { showModeAndSpeed(); }},
                                      this);
    // The connection asks through this callback whether it may go live. The lambda reads
    // replayControl at each call, so it is installed after that pointer is set.
    connection->setReadyForLive([this] { return replayControl->readyForLive(); });
}

void MainWindow::portToggle()
{
    connection->toggle();
}

void MainWindow::readData()
{
    connection->readData();
}

void MainWindow::updateCommStatus(bool on)
{
    connection->setCommStatus(on);
}
