// settings.ini: read once while the window is built, written once when it is
// destroyed.
#include "app/mainwindow.h"

#include "app/applog.h"
#include "app/logfiles.h"
#include "app/portconnection.h"
#include "app/recording.h"
#include "app/replaycontrol.h"

#include "base/apppaths.h"
#include "link/linksession.h"
#include "view/logview.h"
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
// range, not a number) falls back to the first item, so that a damaged file
// can never leave a selector without a choice. An empty list has nothing to
// choose. Returns what was wrong, empty when nothing was.
QString restoreIndex(QComboBox *box, const QVariant &stored, const char *key)
{
    bool ok = false;
    const int index = stored.toInt(&ok);
    if (ok && index >= 0 && index < box->count()) {
        box->setCurrentIndex(index);
    } else if (box->count() > 0) {
        box->setCurrentIndex(0);
        return QStringLiteral("%1=%2 is not in the list, using %3")
            .arg(QLatin1String(key), stored.toString(), box->itemText(0));
    }
    return {};
}
}

// A value of settings.ini that could not be used, and what is used instead:
// in the debug output at once, in the status bar after start-up.
void MainWindow::noteBadSetting(const QString &problem)
{
    if (problem.isEmpty())
        return;
    qCDebug(lcSettings).noquote() << "settings: " + problem;
    m_badSettings << problem;
}

void MainWindow::loadSettings()
{
    QSettings &store = *settingsStore;
    restoreGeometry(store.value("geometry").toByteArray());
    restoreState(store.value("state").toByteArray(), 0);

    const QString portText = store.value("serial/portName", QString()).toString();
    qCDebug(lcSettings) << "load settings";
    qCDebug(lcSettings).noquote() << portText;
    const int portIndex = settings->restorePort(portText);
    qCDebug(lcSettings) << portIndex;
    qCDebug(lcSettings) << "Serial Infro";
    qCDebug(lcSettings).nospace() << "bandRate " << settings->serialPort->baudRate();

    interpret = store.value("interpret", true).toBool();
    showInterpretIcon();
    pushSessionConfig();

    m_badSettings.clear();
    noteBadSetting(restoreIndex(settings->comboBoxMode, store.value("mode", 0), "mode"));
    noteBadSetting(restoreIndex(settings->comboBoxBaud, store.value("baudrate", 0), "baudrate"));
    for (const StoredBox &b : storedBoxes)
        (settings->ui->*b.box)->setChecked(store.value(b.key, true).toBool());
    settings->checkBoxUpdate->setChecked(store.value("Update", true).toBool());

    settingAccepted();
    logFiles->setLogPath(store.value("logPath", AppPaths::defaultLogDir()).toString());
    recording->load(store, [this](const QString &problem) { noteBadSetting(problem); });
    actionShowTime->setChecked(store.value("showTime", false).toBool());
    // The line limit of the log view; 0 keeps every line, anything unreadable the default.
    bool valid = false;
    const QVariant storedMaxLines = store.value("maxLines", LogView::DefaultMaximumLineCount);
    qlonglong maxLines = storedMaxLines.toLongLong(&valid);
    if (!valid || maxLines < 0) {
        maxLines = LogView::DefaultMaximumLineCount;
        noteBadSetting(QStringLiteral("maxLines=%1 is not a number of lines, using %2")
                           .arg(storedMaxLines.toString()).arg(maxLines));
    }
    ui->textBrowserParsed->setMaximumLineCount(maxLines);
    replayControl->load(store);
    // Said once, all together, when start-up is over: after main() has
    // added the simulated box, whose port the status bar would name instead.
    if (!m_badSettings.isEmpty())
        QTimer::singleShot(0, this, [this] { statusBar()->showMessage("settings.ini: " + m_badSettings.join("; ")); });
}

void MainWindow::saveSettings()
{
    QSettings &store = *settingsStore;
    qCDebug(lcSettings) << "save settings";
    store.setValue("serial/portName", settings->portText());
    store.setValue("interpret", interpret);
    store.setValue("mode", settings->comboBoxMode->currentIndex());
    store.setValue("baudrate", settings->comboBoxBaud->currentIndex());
    store.setValue("geometry", saveGeometry());
    store.setValue("state", saveState(0));
    for (const StoredBox &b : storedBoxes)
        store.setValue(b.key, int((settings->ui->*b.box)->checkState()));
    store.setValue("Update", int(settings->checkBoxUpdate->checkState()));
    store.setValue("logPath", logFiles->logPath());
    recording->save(store);
    store.setValue("maxLines", ui->textBrowserParsed->maximumLineCount());
    store.setValue("showTime", actionShowTime->isChecked());
    replayControl->save(store);
    qCDebug(lcSettings).noquote() << store.value("serial/portName").toString();
    store.sync();
}

void MainWindow::settingAccepted()
{
    showModeAndSpeed();
    const QString before = settings->serialPort->portName();
    connection->takePortName();
    // Another port chosen while a lost one is awaited: the wait is over.
    if (settings->serialPort->portName() != before)
        connection->link()->stopWaiting();
    statusBar()->showMessage("Current port is " + connection->portShown());
}

void MainWindow::showModeAndSpeed()
{
    modeLabel->setText(settings->comboBoxMode->currentText() + " "
                       + settings->comboBoxBaud->currentText());
}
