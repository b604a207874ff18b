/*
 * Drives the main window as a user would, through its actions, combo boxes and check boxes, and
 * checks what it then shows, stores and counts. All tests but one build their own TestWindow,
 * either bare or from the text of a settings.ini; the arrow reaches the MainWindow, the dot
 * reaches what the helper keeps, such as the recorded messages and the temporary folder. Stored
 * settings are proved by closing one window and starting a second on what the first wrote. The
 * debug log and the application folder override outlive a single window, so the tests that use
 * them clear or reset them.
 */
#include "view/logview.h"
#include "sim/simmodes.h"
#include "app/colourlegend.h"
#include "app/logfiles.h"
#include "base/version.h"
#include "app/devicespanel.h"
#include "app/startup.h"
#include "firmware/fwupgrade.h"
#include "link/adapterframe.h"
#include "link/linksession.h"
#include "session/decodesession.h"
#include "support/mdbbus.h"
#include "settings/settings.h"
#include "session/decodesession.h"
#include "support/debuglog.h"
#include "support/testwindow.h"
#include "ui_settings.h"
#include "support/testrecords.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QSerialPortInfo>
#include <QTimer>

#include <QMessageBox>
#include <QtTest>

// Qt Test runs the private slots in the order declared here and feeds a slot from the one of the
// same name ending in _data, so the two names of such a pair must change together.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first test. QTEST_MAIN makes the application object
    // itself, so the version and the debug log have to be set up here, ahead of the first window.
    void initTestCase()
    {
        QApplication::setApplicationVersion(QString::fromLatin1(Version::text()));
        // The message counts in storedIndexNotInItsList are taken from this log.
        DebugLog::install();
    }
    void windowLayout();
    void titleAndAbout();
    void translateTwice();
    void clearLeavesMonitorsAlone();
    void namedWidgets();
    void firstStartDefaults();
    void storedSettingsReadBack();
    void storedIndexNotInItsList_data();
    void storedIndexNotInItsList();
    void badSettingsSaidInTheStatusBar_data();
    void badSettingsSaidInTheStatusBar();
    void missingSavedPort();
    void settingsWrittenOnClose();
    void okShowsModeAndSpeed();
    void configKeepsChosenSpeed_data();
    void configKeepsChosenSpeed();
    void modeChangeRebuildsSpeedList();
    void refreshWithoutPorts();
    void menusMadeOnFirstUse();
    void fileAndHelpMenus();
    void aboutBoxIsPlainAndWide();
    void colourLegendFollowsTheMode();
    void devicesPanelGivesWay();
    void showTimeStored();
    void defaultIntervals_data();
    void defaultIntervals();
    void devicesPanel();
};

namespace {
// The value of a device's line in the Devices panel; empty if not shown.
QString panelValue(MainWindow *w, const QString &device, const QString &label)
{
    // Matches by the shown text: column 0 holds the names, column 1 the value. The result is also
    // empty for a line whose value is empty, so a test that waits for "0" waits for the line to
    // appear as well. The device name is tested in the inner loop's condition, which skips the
    // lines of other devices.
    QTreeWidget *tree = w->devicesPanel->tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tree->topLevelItem(i);
        for (int k = 0; top->text(0) == device && k < top->childCount(); ++k) {
            if (top->child(k)->text(0) == label)
                return top->child(k)->text(1);
        }
    }
    return QString();
}
}

void TestMainWindow::windowLayout()
{
    TestWindow w;
    QStringList actions;
    // Name and text are joined so that one comparison covers both, and the order of the buttons
    // too.
    for (QAction *a : w->findChild<QToolBar *>("toolBar")->actions())
        actions << a->objectName() + ":" + a->text();
    // A QIcon made from a file name is not null even if the file cannot be loaded, so a pixmap is
    // drawn from it: a picture left out of the resources fails here under its own name.
    for (const char *icon : {"logo.ico", "connect.png", "disconnect.png", "settings.png", "clear.png",
                             "translate.png", "translateDisable.png", "log.png", "save.png",
                             "about.png", "refresh.png", "replay.png", "replayStop.png"})
        QVERIFY2(!QIcon(QString(":/icon/") + icon).pixmap(16, 16).isNull(), icon);
    // This checks only that an icon was set on the action; that the pictures load was settled by
    // the loop above.
    for (QAction *a : w->findChild<QToolBar *>("toolBar")->actions())
        QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
    QCOMPARE(actions, QStringList({"actionConnect:Connect", "actionConfig:Config", "actionLog:Log",
                                   "actionSave:Save", "actionTranslate:Translate",
                                   "actionClear:Clear", "actionAbout:About",
                                   "actionOpenCapture:Open &Capture..."}));
    QCOMPARE(w->logView()->styleSheet(),
             QString("QTextBrowser {  font-family:\"Consolas\", \"Courier New\", monospace; font-size:14px;}"));
    QCOMPARE(w->connection->lamp()->size(), QSize(12, 12));
    QCOMPARE(w->connection->lamp()->styleSheet(),
             QString("background-color: gray;border-radius: 6px;border: 1px solid #404040;"));
    QCOMPARE(w->dialogFirmware->objectName(), QString("DialogFirmware"));
    QCOMPARE(w->dialogFirmware->windowTitle(), QString("Firmware Update"));
    QVERIFY(!w->dialogFirmware->isVisible());
}

void TestMainWindow::titleAndAbout()
{
    TestWindow w;
    Startup::decorate(*w.window);
    QCOMPARE(w->windowTitle(), QString("Tallyvue"));

    w->findChild<QAction *>("actionAbout")->trigger();
    // The helper records a box as title, a bar, then text. With no firmware version known the text
    // still ends in a line break, so its third line is there but empty.
    QCOMPARE(w.messages, QStringList({QString("About Tallyvue|App %1\nFirmware\n").arg(Version::text())}));

    // The box reports its version: the About text carries it on the third line.
    w.messages.clear();
    w->show();
    w->boxFirmwareVersion = "SIM_1.0.0";
    w->findChild<QAction *>("actionAbout")->trigger();
    QCOMPARE(w.messages, QStringList({QString("About Tallyvue|App %1\nFirmware\nSIM_1.0.0").arg(Version::text())}));
}

void TestMainWindow::translateTwice()
{
    TestWindow w;
    // QIcon has no comparison of its own, so both icons are drawn at 16 x 16 and their images
    // compared.
    const auto iconIs = [&w](const char *resource) {
        return w->findChild<QAction *>("actionTranslate")->icon().pixmap(16, 16).toImage()
            == QIcon(resource).pixmap(16, 16).toImage();
    };
    // A fresh window interprets, so two triggers must go from true to false and back to true, with
    // the icon changing at both steps.
    QVERIFY(w->sessionConfig().interpret);
    QVERIFY(iconIs(":/icon/translate.png"));
    w->findChild<QAction *>("actionTranslate")->trigger();
    QVERIFY(!w->sessionConfig().interpret);
    QVERIFY(iconIs(":/icon/translateDisable.png"));
    w->findChild<QAction *>("actionTranslate")->trigger();
    QVERIFY(w->sessionConfig().interpret);
    QVERIFY(iconIs(":/icon/translate.png"));
}

void TestMainWindow::clearLeavesMonitorsAlone()
{
    TestWindow w;
    // The first argument is shown padded to four digits: 12 comes out as 0012.
    w->appendRecord(TestRecords::rawLine(12, 0, "10 02")); // <span style='color: blue;'>0012 : 10 02</span>
    // These three bytes stay waiting in the receiver's rxBuffer. They are there so that the last
    // check can tell emptying the log from resetting the link: Clear may do only the first, or the
    // start of data still arriving would be lost.
    w->connection->link()->receiver().feed(QByteArray::fromHex("A55A00"));
    QCOMPARE(w->logView()->toPlainText(), QString("0012 : 10 02"));
    w->findChild<QAction *>("actionClear")->trigger();
    QVERIFY(w->logView()->toPlainText().isEmpty());
    QCOMPARE(w->connection->link()->receiver().rxBuffer, QByteArray::fromHex("A55A00"));
}

void TestMainWindow::namedWidgets()
{
    TestWindow w;
    // Other tests and the dialog's code reach widgets by these names, and findChild simply returns
    // null for a name that has changed. The first list is looked up below the Settings dialog, the
    // second below the main window.
    for (const char *name : {"comboBoxPort", "comboBoxMode", "comboBoxBaud", "pushButtonRefresh",
                             "checkBoxUpdate", "checkBoxPoll", "checkBoxCoin", "checkBoxBill",
                             "checkBoxCard", "checkBoxRemote", "checkBoxAmount", "checkBoxButton",
                             "pushButtonAccept", "tabWidget", "tabConn"})
        QVERIFY2(w->settings->findChild<QWidget *>(name), name);
    for (const char *name : {"textBrowserParsed", "toolBar", "statusbar", "centralwidget"})
        QVERIFY2(w->findChild<QWidget *>(name), name);
    QCOMPARE(w->settings->windowTitle(), QString("Settings"));
    QCOMPARE(w->settings->objectName(), QString("DialogSettings"));
    QStringList tabs;
    for (int i = 0; i < w->settings->ui->tabWidget->count(); ++i)
        tabs << w->settings->ui->tabWidget->tabText(i);
    QCOMPARE(tabs, QStringList({"Conn", "MDB", "ISS", "VSI", "VTS", "CAN"}));
    QCOMPARE(w->settings->comboBoxMode->minimumWidth(), 160);
    QCOMPARE(w->settings->comboBoxPort->minimumWidth(), 320);
}

void TestMainWindow::firstStartDefaults()
{
    TestWindow w;
    Settings *s = w->settings;
    // TestWindow is given no settings text here, so the values below are the window's own
    // defaults.
    QCOMPARE(s->comboBoxMode->currentText(), QString("MDB"));
    QCOMPARE(s->comboBoxBaud->count(), 6);
    QCOMPARE(s->comboBoxBaud->currentText(), QString("4800"));
    // Goes over all check boxes of the dialog, so a new box that starts unchecked fails this test
    // and is named in the message.
    for (QCheckBox *box : s->findChildren<QCheckBox *>())
        QVERIFY2(box->isChecked(), qPrintable(box->objectName()));
    QVERIFY(w->sessionConfig().interpret);
    QCOMPARE(s->comboBoxPort->currentIndex(), 0);
    // The message carries the item's data, not its display text. On a machine without ports the
    // data is invalid and turns into an empty string, so both sides then end after "is ".
    QCOMPARE(w->statusBar()->currentMessage(), "Current port is " + s->comboBoxPort->currentData().toString());
    QCOMPARE(w->modeLabel->text(), QString("MDB 4800"));
    // Without a stored logPath the logs go to the folder the test window was given.
    QCOMPARE(w->logFiles->logPath(), w.dir.path());
}

void TestMainWindow::storedSettingsReadBack()
{
    // QSettings reads keys in [General] without a group name, so they are plain "mode" and
    // "baudrate" in the code. Both are positions counted from 0: mode 7 is CAN, and speed 2 is the
    // third of its four speeds, 500 kbps. The check boxes are stored as Qt::CheckState numbers, 0
    // for unchecked and 2 for checked.
    TestWindow w("[General]\nmode=7\nbaudrate=2\ninterpret=false\nMDBPoll=0\niebusAmount=2\n"
                 "Update=0\nlogPath=/tmp/logs\n");
    Settings *s = w->settings;
    QCOMPARE(s->comboBoxMode->currentText(), QString("CAN"));
    QCOMPARE(s->comboBoxBaud->count(), 4);
    QCOMPARE(s->comboBoxBaud->currentText(), QString("500 kbps"));
    QCOMPARE(w->modeLabel->text(), QString("CAN 500 kbps"));
    QVERIFY(!w->sessionConfig().interpret);
    QVERIFY(!s->ui->checkBoxPoll->isChecked());
    QVERIFY(s->ui->checkBoxAmount->isChecked());
    QVERIFY(!s->checkBoxUpdate->isChecked());
    QCOMPARE(w->logFiles->logPath(), QString("/tmp/logs"));
}

// Mended: a stored mode or speed that its list does not have falls back to
// the first item, so the window never starts without a mode.
void TestMainWindow::storedIndexNotInItsList_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("message"); // the debug message; empty: none
    // The two values are judged one after the other: 99 falls back to MDB, then speed 3 is looked
    // up in the list that goes with MDB and stands as 38400. So there is one message, about the
    // mode alone.
    QTest::newRow("mode=99") << QByteArray("mode=99\nbaudrate=3") << "MDB 38400" << 0 << 3
                             << "settings: mode=99 is not in the list, using MDB";
    QTest::newRow("mode=-3") << QByteArray("mode=-3") << "MDB 4800" << 0 << 0
                             << "settings: mode=-3 is not in the list, using MDB";
    QTest::newRow("mode=abc") << QByteArray("mode=abc") << "MDB 4800" << 0 << 0
                              << "settings: mode=abc is not in the list, using MDB";
    // Text that is not a number must not pass as 0 unnoticed: the speed ends at the first item
    // either way, but here it has to be reported.
    QTest::newRow("232, baudrate=abc") << QByteArray("mode=3\nbaudrate=abc") << "232 4800" << 3 << 0
                                       << "settings: baudrate=abc is not in the list, using 4800";
    QTest::newRow("CAN, baudrate=9") << QByteArray("mode=7\nbaudrate=9") << "CAN 125 kbps" << 7 << 0
                                     << "settings: baudrate=9 is not in the list, using 125 kbps";
    // -1 is wrong here because TTL has speeds to choose from. The VSI row below stores the same -1
    // and it is right there, since an empty list has no other index.
    QTest::newRow("TTL, baudrate=-1") << QByteArray("mode=8\nbaudrate=-1") << "TTL 4800" << 8 << 0
                                      << "settings: baudrate=-1 is not in the list, using 4800";
    // Valid files load as they always did.
    QTest::newRow("CAN, baudrate=2") << QByteArray("mode=7\nbaudrate=2") << "CAN 500 kbps" << 7 << 2 << "";
    // The label is the mode, a space and the speed, so without a speed it ends in the space.
    QTest::newRow("VSI has no speed") << QByteArray("mode=1\nbaudrate=-1") << "VSI " << 1 << -1 << "";
}

void TestMainWindow::storedIndexNotInItsList()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, label);
    QFETCH(int, mode);
    QFETCH(int, baud);
    QFETCH(QString, message);
    // The log is shared by all rows, so messages of the row before would be counted too. It is
    // cleared before the window is built, because the settings are read while it is being built.
    DebugLog::clear();
    TestWindow w("[General]\n" + ini + "\n");
    QCOMPARE(w->modeLabel->text(), label);
    QCOMPARE(w->settings->comboBoxMode->currentIndex(), mode);
    QCOMPARE(w->settings->comboBoxBaud->currentIndex(), baud);
    QCOMPARE(w->session->mode(), mode);
    // The first count allows no other settings message beside the expected one; the second checks
    // its wording.
    QCOMPARE(DebugLog::count("settings: "), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(DebugLog::count(message), 1);
    // Said in the status bar too, once start-up is over.
    const QString portMessage = "Current port is " + w->settings->comboBoxPort->currentData().toString();
    // The status bar text is the debug message with its first 10 characters, "settings: ", cut off
    // and "settings.ini: " put in front. It arrives only once the event loop runs, hence the
    // waiting comparison.
    QTRY_COMPARE(w->statusBar()->currentMessage(),
                 message.isEmpty() ? portMessage : "settings.ini: " + message.mid(int(qstrlen("settings: "))));

    // What is written back is the choice the window made.
    const QString iniPath = w.dir.filePath("settings.ini");
    // Closing the window writes the file, so the stored values can be read only after this call.
    w.closeAndReadSettings();
    QSettings stored(iniPath, QSettings::IniFormat);
    QCOMPARE(stored.value("mode").toInt(), mode);
    QCOMPARE(stored.value("baudrate").toInt(), baud);
}

// Mended: a value the window cannot use was said in the debug output only.
// Every one of them is named in one status bar message, shown once.
void TestMainWindow::badSettingsSaidInTheStatusBar_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("message");
    QTest::newRow("captureKeepMiB=lots") << QByteArray("captureKeepMiB=lots")
                                         << "captureKeepMiB=lots is not a number of MiB, using 4096";
    QTest::newRow("captureKeepMiB=-5") << QByteArray("captureKeepMiB=-5")
                                       << "captureKeepMiB=-5 is not a number of MiB, using 4096";
    QTest::newRow("maxLines=many") << QByteArray("maxLines=many")
                                   << "maxLines=many is not a number of lines, using 500000";
    QTest::newRow("maxLines=-1") << QByteArray("maxLines=-1") << "maxLines=-1 is not a number of lines, using 500000";
    // The file names the keys in another order than the message does: the message goes by mode,
    // speed, capture limit and line limit. Speed 9 is reported against 4800, the first speed of
    // the list left after mode 99 became MDB.
    QTest::newRow("all together") << QByteArray("maxLines=x\ncaptureKeepMiB=y\nbaudrate=9\nmode=99")
                                  << "mode=99 is not in the list, using MDB; baudrate=9 is not in the list, using 4800; "
                                     "captureKeepMiB=y is not a number of MiB, using 4096; "
                                     "maxLines=x is not a number of lines, using 500000";
}

void TestMainWindow::badSettingsSaidInTheStatusBar()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, message);
    TestWindow w("[General]\n" + ini + "\n");
    // The spy starts after the window is built, so it counts only what is said from now on.
    QSignalSpy said(w->statusBar(), &QStatusBar::messageChanged);
    const QString expected = "settings.ini: " + message;
    QTRY_COMPARE(w->statusBar()->currentMessage(), expected);
    // One more turn of the event loop gives a second message the chance to appear before the
    // count, so that a size of 1 means the faults came together in one message.
    QCoreApplication::processEvents();
    QCOMPARE(said.size(), 1);
    QCOMPARE(said[0][0].toString(), expected);
}

void TestMainWindow::missingSavedPort()
{
    // The port is stored under the group serial. A name that matches no port leaves the first item
    // chosen; this holds without ports too, as the list then has one item saying so.
    TestWindow w("[serial]\nportName=COM99 Gone adapter\n");
    QCOMPARE(w->settings->comboBoxPort->currentIndex(), 0);
}

void TestMainWindow::settingsWrittenOnClose()
{
    QByteArray ini;
    {
        // The inner block ends the first window before the second starts. The file's bytes are
        // copied to ini first, since they must outlast the window and its folder.
        TestWindow w;
        w->settings->setExtraPort("PTY test port", "/dev/pts/test");
        // The extra port comes after the system's ports, so it is the last item whatever ports the
        // machine has.
        w->settings->comboBoxPort->setCurrentIndex(w->settings->comboBoxPort->count() - 1);
        // The mode goes first because changing it rebuilds the speed list; a speed set before it
        // would be lost. In mode 3 speed 5 is the sixth item, 115200.
        w->settings->comboBoxMode->setCurrentIndex(3);
        w->settings->comboBoxBaud->setCurrentIndex(5);
        w->settings->ui->checkBoxButton->setChecked(false);
        w->findChild<QAction *>("actionTranslate")->trigger();
        const QString iniPath = w.dir.filePath("settings.ini");
        w.closeAndReadSettings();

        QSettings stored(iniPath, QSettings::IniFormat);
        // The display text is stored, not the device path given as the second argument of
        // setExtraPort.
        QCOMPARE(stored.value("serial/portName").toString(), QString("PTY test port"));
        QCOMPARE(stored.value("mode").toInt(), 3);
        QCOMPARE(stored.value("baudrate").toInt(), 5);
        QCOMPARE(stored.value("interpret").toBool(), false);
        // Check boxes are written as Qt::CheckState numbers: the one cleared above gives 0, those
        // left alone give 2.
        QCOMPARE(stored.value("iebusButton").toInt(), 0);
        QCOMPARE(stored.value("MDBPoll").toInt(), 2);
        QCOMPARE(stored.value("Update").toInt(), 2);
        QCOMPARE(stored.value("logPath").toString(), w.dir.path());
        QVERIFY(stored.contains("geometry"));
        QVERIFY(stored.contains("state"));

        // A second start restores the port by its display text.
        QFile file(iniPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        ini = file.readAll();
    }
    // Only the stored bytes link the two windows, so what matches below has been through the file.
    TestWindow again(ini);
    QCOMPARE(again->settings->comboBoxMode->currentText(), QString("232"));
    QCOMPARE(again->settings->comboBoxBaud->currentText(), QString("115200"));
    QVERIFY(!again->settings->ui->checkBoxButton->isChecked());
}

void TestMainWindow::okShowsModeAndSpeed()
{
    TestWindow w;
    w->findChild<QAction *>("actionConfig")->trigger();
    QVERIFY(w->settings->isVisible());
    w->settings->comboBoxMode->setCurrentIndex(7);
    w->settings->comboBoxBaud->setCurrentIndex(3);
    // The label is checked after the dialog is accepted, the step that takes the choice over.
    // Speed 3 is the fourth CAN speed, 1 Mbps.
    w->settings->ui->pushButtonAccept->click();
    QVERIFY(!w->settings->isVisible());
    QCOMPARE(w->modeLabel->text(), QString("CAN 1 Mbps"));
    w->settings->comboBoxMode->setCurrentIndex(1);
    // click() works on a hidden button too, so the dialog need not be opened again. VSI has no
    // speed, and the label keeps the space after the mode.
    w->settings->ui->pushButtonAccept->click();
    QCOMPARE(w->modeLabel->text(), QString("VSI "));
}

void TestMainWindow::configKeepsChosenSpeed_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("shown");
    QTest::newRow("232 keeps 38400") << 3 << 3 << "38400";
    QTest::newRow("TTL keeps 115200") << 8 << 5 << "115200";
    QTest::newRow("CAN keeps 1 Mbps") << 7 << 3 << "1 Mbps";
    // A fresh window is already in mode 0, so choosing it again sends no change signal and the six
    // serial speeds are still listed. Index -1 then deselects, and opening Config must not choose
    // a speed in its place.
    QTest::newRow("MDB has no speed") << 0 << -1 << "";
}

void TestMainWindow::configKeepsChosenSpeed()
{
    QFETCH(int, mode);
    QFETCH(int, chosen);
    QFETCH(QString, shown);
    TestWindow w;
    // Mode before speed, as the mode change fills the list that the speed index refers to.
    w->settings->comboBoxMode->setCurrentIndex(mode);
    w->settings->comboBoxBaud->setCurrentIndex(chosen);
    // Opening the dialog is the step under test: if it sets up the speed list again, it has to put
    // the chosen speed back.
    w->findChild<QAction *>("actionConfig")->trigger();
    QCOMPARE(w->settings->comboBoxBaud->currentIndex(), chosen);
    QCOMPARE(w->settings->comboBoxBaud->currentText(), shown);
}

void TestMainWindow::modeChangeRebuildsSpeedList()
{
    TestWindow w;
    QComboBox *baud = w->settings->comboBoxBaud;
    // Before Config is used the serial rates stand even in mode MDB.
    QCOMPARE(baud->count(), 6);
    // The list is rebuilt as soon as the mode changes, without opening or accepting the dialog,
    // and starts at its first speed.
    w->settings->comboBoxMode->setCurrentIndex(7);
    QCOMPARE(baud->count(), 4);
    QCOMPARE(baud->currentText(), QString("125 kbps"));
    // Back in MDB the list is empty, unlike the six speeds at the start, because this time the
    // mode has really changed.
    w->settings->comboBoxMode->setCurrentIndex(0);
    QCOMPARE(baud->count(), 0);
    QCOMPARE(baud->currentIndex(), -1);
    // A speed chosen beyond the new list falls back to the first speed.
    w->settings->comboBoxMode->setCurrentIndex(3);
    // Index 5 exists among the six serial speeds but not among the four of CAN, so it cannot be
    // carried over.
    baud->setCurrentIndex(5);
    w->settings->comboBoxMode->setCurrentIndex(7);
    w->findChild<QAction *>("actionConfig")->trigger();
    QCOMPARE(baud->currentText(), QString("125 kbps"));
}

void TestMainWindow::refreshWithoutPorts()
{
    TestWindow w;
    // Whatever ports this machine has, an extra item comes after them and
    // goes again when it is removed.
    const int systemPorts = w->settings->comboBoxPort->count();
    w->settings->setExtraPort("SIM Simulated adapter box", "/dev/pts/x");
    QCOMPARE(w->settings->comboBoxPort->itemText(w->settings->comboBoxPort->count() - 1),
             QString("SIM Simulated adapter box"));
    // Empty strings take the extra port away again. Refresh then fills the list anew, and the
    // count must be back at what the system alone gave.
    w->settings->setExtraPort(QString(), QString());
    w->settings->pushButtonRefresh->click();
    QCOMPARE(w->settings->comboBoxPort->count(), systemPorts);
    // This part depends on the machine: only without serial ports is there a placeholder item, and
    // it has no data, so it cannot be taken for a device.
    if (QSerialPortInfo::availablePorts().isEmpty()) {
        QCOMPARE(w->settings->comboBoxPort->itemText(0), QString("No ports available"));
        QVERIFY(!w->settings->comboBoxPort->itemData(0).isValid());
    }
}

void TestMainWindow::menusMadeOnFirstUse()
{
    TestWindow w;
    // File, View and Help hold their actions from the start, each made once
    // and in that order, whichever was made first.
    QCOMPARE(w->menuBar()->actions().size(), 3);
    // The menus are asked for in reverse order on purpose: were they placed in the order of
    // asking, the comparison with the menu bar below would fail.
    QMenu *help = w->barMenu(MainWindow::BarMenu::Help);
    QMenu *view = w->barMenu(MainWindow::BarMenu::View);
    QMenu *file = w->barMenu(MainWindow::BarMenu::File);
    QCOMPARE(w->barMenu(MainWindow::BarMenu::View), view);
    QCOMPARE(w->barMenu(MainWindow::BarMenu::File), file);
    QCOMPARE(w->menuBar()->actions(), (QList<QAction *>{file->menuAction(), view->menuAction(), help->menuAction()}));
    // Asking twice must give the same menu, not a second one of the same name.
    QCOMPARE(w->menuBar()->findChildren<QMenu *>("menuFile").size(), 1);
    QCOMPARE(file->objectName(), QString("menuFile"));
    QCOMPARE(file->title(), QString("&File"));
    QCOMPARE(view->title(), QString("&View"));
    QCOMPARE(help->title(), QString("&Help"));
}

// File as a desktop user expects it: the log files first, the captures, Quit
// last; Help with About and the keyboard shortcuts.
void TestMainWindow::fileAndHelpMenus()
{
    TestWindow w;
    QStringList file;
    for (QAction *a : w->barMenu(MainWindow::BarMenu::File)->actions()) {
        // Separators have neither name nor shortcut and are left out. An action without a shortcut
        // leaves just the space after its name, as in "actionOpenCapture ".
        if (!a->isSeparator())
            file << a->objectName() + " " + a->shortcut().toString();
    }
    QCOMPARE(file, (QStringList{"actionOpenLog Ctrl+O", "actionSaveLog Ctrl+S", "actionOpenCapture ",
                                "actionReplayPace ", "actionReplayPause ", "actionExportMdb ", "actionQuit Ctrl+Q"}));
    // With openName empty there is no file to open, and the two actions leave only the titles of
    // their dialogs in the messages.
    w.openName.clear();
    w->findChild<QAction *>("actionOpenLog")->trigger();
    w->findChild<QAction *>("actionSaveLog")->trigger();
    QCOMPARE(w.messages, (QStringList{"Open File", "Save Log File"}));

    w.messages.clear();
    w->findChild<QAction *>("actionHelpAbout")->trigger();
    // value() gives an empty string for a missing entry, so if no box was shown the check fails
    // instead of reading past the end of the list.
    QVERIFY(w.messages.value(0).startsWith("About Tallyvue|App "));
    w->findChild<QAction *>("actionShortcuts")->trigger();
    QVERIFY(w.messages.value(1).startsWith("Keyboard Shortcuts|"));
    for (const char *key : {"Ctrl+O\tOpen Log", "Ctrl+S\tSave Log", "Ctrl+Q\tQuit", "Ctrl+F\tFind",
                            "F3\tFind Next", "Ctrl+End\tGo to the Newest Line"})
        QVERIFY2(w.messages.value(1).contains(key), key);

    // The window has to be on the screen first; a window never shown is not visible anyway, and
    // the Quit check would pass without Quit doing anything.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    w->findChild<QAction *>("actionQuit")->trigger();
    QTRY_VERIFY(!w->isVisible());
}

// The real About box: the box's own firmware text as plain text, never
// markup, and the box wide enough for its title.
void TestMainWindow::aboutBoxIsPlainAndWide()
{
    QTemporaryDir dir;
    // The override holds for the whole process, so it is set before the window is built and taken
    // back at the end. The inner block destroys the window while the folder still exists.
    AppPaths::setAppDirOverride(dir.path());
    {
        // MainWindow is used directly because TestWindow records messages instead of showing the
        // box, and here the box itself is measured.
        MainWindow w;
        w.boxFirmwareVersion = "<b>SIM</b>";
        bool seen = false;
        // The timer is set before the trigger, which does not return until the box is closed. It
        // fires inside the box's own event loop, checks the box and accepts it, which lets the
        // trigger return.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = true;
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QVERIFY(box->text().endsWith("<b>SIM</b>"));
            // The 100 pixels are room beside the title text for what else the title bar holds.
            QVERIFY(box->width() >= box->fontMetrics().horizontalAdvance(box->windowTitle()) + 100);
            box->accept();
        });
        w.findChild<QAction *>("actionAbout")->trigger();
        // A QVERIFY that fails in the lambda leaves only the lambda. The flag shows out here that
        // the box was really found.
        QVERIFY(seen);
    }
    AppPaths::setAppDirOverride(QString());
}

// Beside the log, what the colours of the bus shown mean.
void TestMainWindow::colourLegendFollowsTheMode()
{
    TestWindow w;
    auto *legend = w->findChild<ColourLegend *>("colourLegend");
    QVERIFY(legend);
    QVERIFY(legend->text().startsWith("MDB lines: "));
    QVERIFY(legend->text().contains("<span style='color: magenta;'>cashless 2</span>"));
    // The mode constant serves as the index in the combo box, so the order of the list and the
    // constants must agree. The legend follows the change at once, without the dialog being
    // accepted.
    w->settings->comboBoxMode->setCurrentIndex(DecodeSession::ModeIss);
    QVERIFY(legend->text().startsWith("ISS lines: "));
    QVERIFY(legend->text().contains("<span style='color: black;'>from the hub unit (0x800)</span>"));
    w->settings->comboBoxMode->setCurrentIndex(DecodeSession::ModeCan);
    QVERIFY(legend->text().contains("<span style='color: blue;'>master to slave</span>"));
}

// View -> Show Time starts off, is kept in settings.ini (showTime) and
// reaches the log view.
void TestMainWindow::showTimeStored()
{
    QByteArray written;
    {
        TestWindow w;
        auto *show = w->findChild<QAction *>("actionShowTime");
        QVERIFY(show && show->isCheckable() && !show->isChecked());
        QVERIFY(!w->logView()->showsTime());
        show->trigger();
        QVERIFY(w->logView()->showsTime());
        // Closing writes the settings and hands back the bytes of the file, which the second
        // window below starts from.
        written = w.closeAndReadSettings();
    }
    QVERIFY2(written.contains("showTime=true"), written.constData());
    TestWindow again(written);
    QVERIFY(again->findChild<QAction *>("actionShowTime")->isChecked());
    QVERIFY(again->logView()->showsTime());
}

// At 800 x 600 the Devices panel, full of values, leaves the log more than half the window.
void TestMainWindow::devicesPanelGivesWay()
{
    TestWindow w;
    w->resize(800, 600);
    w->show();
    // Widths are final only once the window is laid out on the screen, so the test waits for that
    // before it measures.
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    // Two cycles of simulated traffic go in before the panel opens, so that it is measured with
    // real values and not with an empty tree.
    for (const QByteArray &frame : SimModes::cycleFrames(DecodeSession::ModeMdb, 2))
        w->session->busData(frame);
    w->devicesPanel->toggleViewAction()->trigger();
    QTRY_VERIFY(w->devicesPanel->isVisible());
    // Redraws now rather than on the panel's timer, so the widths below are those with the values
    // in place.
    w->devicesPanel->refresh();
    QTRY_VERIFY(w->logView()->width() > 400);
    // Docked, the panel may take two fifths of the window: 800 * 2 / 5 = 320 pixels. Floating, it
    // takes nothing from the log, so its width does not matter.
    QVERIFY(w->devicesPanel->isFloating() || w->devicesPanel->width() <= 800 * 2 / 5);
}

void TestMainWindow::defaultIntervals_data()
{
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("singleShot");
    // The first column must match a key of the table in defaultIntervals; a name not found there
    // gives a null timer and fails the row.
    QTest::newRow("link watchdog") << "linkWatchdog" << 3000 << true;
    QTest::newRow("reconnect") << "reconnectTimer" << 300 << false;
    QTest::newRow("lost-port poll") << "lostPortPoll" << 1000 << false;
    QTest::newRow("read coalescing") << "readCoalesce" << 25 << true;
    QTest::newRow("upgrade guard") << "guardTimer" << 3000 << true;
    QTest::newRow("upgrade response time-out") << "responseTimer" << 5000 << false;
}

// The timers of the window as the program builds it, before anything ran.
void TestMainWindow::defaultIntervals()
{
    QFETCH(QString, timer);
    QFETCH(int, interval);
    QFETCH(bool, singleShot);
    TestWindow w;
    const QHash<QString, QTimer *> timers{
        {"linkWatchdog", w->connection->link()->linkWatchdog()},
        {"reconnectTimer", w->connection->link()->reconnectTimer()},
        {"lostPortPoll", w->connection->link()->lostPortPoll()},
        {"readCoalesce", w->connection->link()->readCoalesce()},
        {"guardTimer", w->fwUpgrade->guardTimer},
        {"responseTimer", w->fwUpgrade->findChild<QTimer *>("responseTimer", Qt::FindDirectChildrenOnly)},
    };
    QTimer *t = timers.value(timer);
    QVERIFY(t);
    QCOMPARE(t->interval(), interval);
    QCOMPARE(t->isSingleShot(), singleShot);
    // Building the window must not start any of these timers.
    QVERIFY(!t->isActive());
    // The timer's own interval and the member have to agree, both 5000.
    if (timer == "responseTimer")
        QCOMPARE(w->fwUpgrade->responseTimeoutMs, interval); // what each sending starts it with
}

// View -> Devices shows the summary of the MDB traffic, hidden messages
// counted too; it redraws on its timer, not per message, and Clear resets it.
void TestMainWindow::devicesPanel()
{
    TestWindow w;
    QAction *devices = w->findChild<QAction *>("actionDevices");
    QVERIFY(devices);
    QCOMPARE(devices->text(), QString("Devices"));
    QVERIFY(w->barMenu(MainWindow::BarMenu::View)->actions().contains(devices));
    w->show();
    QVERIFY(!w->devicesPanel->isVisible());
    // A redraw every 20 ms keeps the waits below short.
    w->devicesPanel->setRefreshInterval(20);
    devices->trigger();
    QVERIFY(w->devicesPanel->isVisible());
    // Before the first redraw the value is empty, so this waits for a drawn 0 to compare the later
    // counts with.
    QTRY_COMPARE(panelValue(w.window.get(), "Coin changer", "Commands"), QString("0"));
    for (const char *colour : {"green", "blue", "brown", "magenta", "red"})
        QVERIFY2(w->devicesPanel->legend()->text().contains(QString("color: %1;").arg(colour)), colour);
    QVERIFY(!w->devicesPanel->tree()->toolTip().isEmpty());

    // Hides the poll messages from the log, to show that the panel counts them all the same.
    w->settings->ui->checkBoxPoll->setChecked(false);
    // Two commands to address 3 with one reply between them: the panel must come to 2 commands, 1
    // ACK and Answered "Yes".
    const QByteArrayList frames = MdbBus().vmc(3, "0B 0B").reply(2, "00").vmc(3, "0B 0B").frames;
    for (const QByteArray &frame : frames)
        w->session->busData(frame);
    // No event loop has run since the frames went in, so the timer cannot have fired; a count of 2
    // here would mean a redraw per message.
    QCOMPARE(panelValue(w.window.get(), "Coin changer", "Commands"), QString("0")); // not yet redrawn
    // Only the first comparison has to wait, as the same redraw fills the other two lines.
    QTRY_COMPARE(panelValue(w.window.get(), "Coin changer", "Commands"), QString("2"));
    QCOMPARE(panelValue(w.window.get(), "Coin changer", "ACK"), QString("1"));
    QCOMPARE(panelValue(w.window.get(), "Coin changer", "Answered"), QString("Yes"));

    // Clear also shows only after the next redraw. The device's lines stay, with their values back
    // at the start.
    w->findChild<QAction *>("actionClear")->trigger();
    QTRY_COMPARE(panelValue(w.window.get(), "Coin changer", "Commands"), QString("0"));
    QCOMPARE(panelValue(w.window.get(), "Coin changer", "Answered"), QString("No"));
}

// Supplies main() with an application object for widgets. The class is declared in a .cpp file, so
// its moc output has to be included below, after the class.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
