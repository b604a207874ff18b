// settings.ini: read once while the window is built, written once when it is
// destroyed.
#include "app/mainwindow.h"

#include "app/apppaths.h"
#include "app/logview.h"
#include "settings/settings.h"
#include "ui_mainwindow.h"
#include "ui_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QSerialPort>
#include <QSettings>
#include <QStatusBar>

namespace {
struct StoredBox
{
    const char *key;
    QCheckBox *Ui_DialogSettings::*box;
};

const StoredBox storedBoxes[] = {
    {"iebusRemote", &Ui_DialogSettings::checkBoxRemote},
    {"iebusAmount", &Ui_DialogSettings::checkBoxAmount},
    {"iebusButton", &Ui_DialogSettings::checkBoxButton},
    {"MDBPoll", &Ui_DialogSettings::checkBoxPoll},
};
}

void MainWindow::loadSettings()
{
    QSettings &store = *settingsStore;
    restoreGeometry(store.value("geometry").toByteArray());
    restoreState(store.value("state").toByteArray(), 0);

    const QString portText = store.value("serial/portName", QString()).toString();
    qDebug() << "load settings";
    qDebug().noquote() << portText;
    const int portIndex = settings->comboBoxPort->findText(portText, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (portIndex >= 0)
        settings->comboBoxPort->setCurrentIndex(portIndex);
    qDebug() << portIndex;
    qDebug() << "Serial Infro";
    qDebug().nospace() << "bandRate " << settings->serialPort->baudRate();

    interpret = store.value("interpret", true).toBool();
    showInterpretIcon();

    settings->comboBoxMode->setCurrentIndex(store.value("mode", 0).toInt());
    settings->comboBoxBaud->setCurrentIndex(store.value("baudrate", 0).toInt());
    for (const StoredBox &b : storedBoxes)
        (settings->ui->*b.box)->setChecked(store.value(b.key, true).toBool());
    settings->checkBoxUpdate->setChecked(store.value("Update", true).toBool());

    settingAccepted();
    logPath = store.value("logPath", AppPaths::appDir()).toString();
    // The line limit of the log view; 0 keeps every line, anything unreadable the default.
    bool valid = false;
    const qlonglong maxLines = store.value("maxLines", LogView::DefaultMaximumLineCount).toLongLong(&valid);
    ui->textBrowserParsed->setMaximumLineCount(valid && maxLines >= 0 ? maxLines
                                                                      : LogView::DefaultMaximumLineCount);
}

void MainWindow::saveSettings()
{
    QSettings &store = *settingsStore;
    qDebug() << "save settings";
    store.setValue("serial/portName", settings->comboBoxPort->currentText());
    store.setValue("interpret", interpret);
    store.setValue("mode", settings->comboBoxMode->currentIndex());
    store.setValue("baudrate", settings->comboBoxBaud->currentIndex());
    store.setValue("geometry", saveGeometry());
    store.setValue("state", saveState(0));
    for (const StoredBox &b : storedBoxes)
        store.setValue(b.key, int((settings->ui->*b.box)->checkState()));
    store.setValue("Update", int(settings->checkBoxUpdate->checkState()));
    store.setValue("logPath", logPath);
    store.setValue("maxLines", ui->textBrowserParsed->maximumLineCount());
    qDebug().noquote() << store.value("serial/portName").toString();
    store.sync();
}

void MainWindow::settingAccepted()
{
    modeLabel->setText(settings->comboBoxMode->currentText() + " "
                       + settings->comboBoxBaud->currentText());
    settings->serialPort->setPortName(settings->comboBoxPort->currentData().toString());
    statusBar()->showMessage("Current port is " + settings->serialPort->portName());
}
