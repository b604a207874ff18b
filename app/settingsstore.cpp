// settings.ini: read once while the window is built, written once when it is
// destroyed.
#include "app/mainwindow.h"

#include "app/apppaths.h"
#include "app/logview.h"
#include "link/linksession.h"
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
#include <QTimer>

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

// Makes a stored index current when its list has it; anything else (out of
// range, not a number) falls back to the first item, with a debug message,
// so that a damaged file can never leave a selector without a choice. An
// empty list has nothing to choose.
void restoreIndex(QComboBox *box, const QVariant &stored, const char *key)
{
    bool ok = false;
    const int index = stored.toInt(&ok);
    if (ok && index >= 0 && index < box->count()) {
        box->setCurrentIndex(index);
    } else if (box->count() > 0) {
        qDebug().noquote().nospace() << "settings: " << key << "=" << stored.toString()
                                     << " is not in the list, using " << box->itemText(0);
        box->setCurrentIndex(0);
    }
}
}

void MainWindow::loadSettings()
{
    QSettings &store = *settingsStore;
    restoreGeometry(store.value("geometry").toByteArray());
    restoreState(store.value("state").toByteArray(), 0);

    const QString portText = store.value("serial/portName", QString()).toString();
    qDebug() << "load settings";
    qDebug().noquote() << portText;
    const int portIndex = settings->restorePort(portText);
    qDebug() << portIndex;
    qDebug() << "Serial Infro";
    qDebug().nospace() << "bandRate " << settings->serialPort->baudRate();

    interpret = store.value("interpret", true).toBool();
    showInterpretIcon();

    restoreIndex(settings->comboBoxMode, store.value("mode", 0), "mode");
    restoreIndex(settings->comboBoxBaud, store.value("baudrate", 0), "baudrate");
    for (const StoredBox &b : storedBoxes)
        (settings->ui->*b.box)->setChecked(store.value(b.key, true).toBool());
    settings->checkBoxUpdate->setChecked(store.value("Update", true).toBool());

    settingAccepted();
    logPath = store.value("logPath", AppPaths::defaultLogDir()).toString();
    loadRecordingSettings();
    // The line limit of the log view; 0 keeps every line, anything unreadable the default.
    bool valid = false;
    const qlonglong maxLines = store.value("maxLines", LogView::DefaultMaximumLineCount).toLongLong(&valid);
    ui->textBrowserParsed->setMaximumLineCount(valid && maxLines >= 0 ? maxLines
                                                                      : LogView::DefaultMaximumLineCount);
    loadReplaySettings();
}

void MainWindow::saveSettings()
{
    QSettings &store = *settingsStore;
    qDebug() << "save settings";
    store.setValue("serial/portName", settings->portText());
    store.setValue("interpret", interpret);
    store.setValue("mode", settings->comboBoxMode->currentIndex());
    store.setValue("baudrate", settings->comboBoxBaud->currentIndex());
    store.setValue("geometry", saveGeometry());
    store.setValue("state", saveState(0));
    for (const StoredBox &b : storedBoxes)
        store.setValue(b.key, int((settings->ui->*b.box)->checkState()));
    store.setValue("Update", int(settings->checkBoxUpdate->checkState()));
    store.setValue("logPath", logPath);
    saveRecordingSettings();
    store.setValue("maxLines", ui->textBrowserParsed->maximumLineCount());
    saveReplaySettings();
    qDebug().noquote() << store.value("serial/portName").toString();
    store.sync();
}

void MainWindow::settingAccepted()
{
    showModeAndSpeed();
    const QString before = settings->serialPort->portName();
    takePortName();
    // Another port chosen while a lost one is awaited: the wait is over.
    if (settings->serialPort->portName() != before)
        link->stopWaiting();
    statusBar()->showMessage("Current port is " + portShown);
}

void MainWindow::showModeAndSpeed()
{
    modeLabel->setText(settings->comboBoxMode->currentText() + " "
                       + settings->comboBoxBaud->currentText());
}
