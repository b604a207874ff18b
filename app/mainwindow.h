#pragma once

#include "mdb/mdbexport.h"
#include "app/windowseams.h"
#include "base/monitorhost.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class DecodeSession;
class DevicesPanel;
class EventsPanel;
class VendsPanel;
class Downloader;
class FWUpgrade;
class FindBar;
class ColourLegend;
class LogFiles;
class LogView;
class MdbExportJob;
class PortConnection;
class Recording;
class ReplayControl;
class QAction;
class QDialog;
class QLabel;
class QMenu;
class QSettings;
class Settings;
class UpdateCheck;
class Ui_MainWindow;
namespace Ui { class DialogFirmware; }

class MainWindow : public QMainWindow, public MonitorHost
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // MonitorHost: every message the session shows reaches the log view here.
    void appendRecord(const LogRecord &record) override;
    // The mode, interpret switch and filters as the user set them, for the session.
    SessionConfig sessionConfig() const;
    // The log view, textBrowserParsed.
    LogView *logView() const;

    // The comm-status flag and the lamp (the port connection's).
    void updateCommStatus(bool on);
    void loadSettings();
    void saveSettings();
    void saveAsTxt(const QString &path);
    void saveAsHtml(const QString &path);

    // Runs the steps that start a firmware upgrade; showDialog is false after
    // a completed download, whose handler has already shown the dialog.
    void upgradeStart(bool showDialog);

    // The menus of the menu bar. Each is made when something is first put
    // into it, so the bar shows no empty menu; they stand in this order.
    enum class BarMenu { File, View, Help };
    QMenu *barMenu(BarMenu which);

    // The parts of the window, each with its own state.
    DecodeSession *session; // the bus monitors, fed with the bus-data frames
    Settings *settings;
    // The live link to the box on the settings dialog's port (its link:
    // reading, frames, recording, the watchdog and the reconnections), the
    // lamp and the link's health.
    PortConnection *connection = nullptr;
    Recording *recording = nullptr;       // the capture being written, in the status bar
    ReplayControl *replayControl = nullptr; // File -> Open Capture
    UpdateCheck *updates; // the update checks of the program and of the box's firmware
    LogFiles *logFiles;   // Log and Save: loading and saving the log view
    DevicesPanel *devicesPanel; // View -> Devices: the MDB device and money summary
    EventsPanel *eventsPanel = nullptr; // View -> Events: the strip chart, the counts and the events
    VendsPanel *vendsPanel = nullptr;   // View -> Vends: the vends and the cash, with their totals
    FindBar *findBar = nullptr;         // under the log view, opened with Ctrl+F
    ColourLegend *colourLegend = nullptr; // beside the log: what the current bus's colours mean

    bool interpret = true;
    QString boxFirmwareVersion;
    Ui::DialogFirmware *firmwareUi;
    QDialog *dialogFirmware;
    FWUpgrade *fwUpgrade;
    Downloader *downloader;
    QSettings *settingsStore;
    QLabel *modeLabel;
    WindowSeams seams;
    QAction *actionShowTime = nullptr;    // View -> Show Time (settings.ini showTime)

private slots:
    void portToggle();
    void readData();
    void settingAccepted();
    void saveTextBrowserToFile();
    void checkForUpdates();
    void checkForUpdatesFirmware();
    void loadFileToTextBrowser();

private:
    Ui_MainWindow *ui;

    void buildFirmwareDialog();
    void connectActions();
    void buildStatusBar();
    void configure();
    void toggleInterpret();
    void pushSessionConfig();
    void showInterpretIcon();
    void showAbout();
    void setUpConnection();
    void takeBoxVersion(const QString &version);
    void startFirmwareDownload(const QList<QUrl> &files);
    void onDownloadProgress(const QString &fileName, qint64 received, qint64 total);
    void onDownloadFinished();
    void onDownloadFailed(const QString &fileName, const QString &reason);
    void buildViewMenu();
    void buildFileMenu();
    void buildHelpMenu();
    void showShortcuts();
    void showFindBar();
    void noteBadSetting(const QString &problem);
    void buildDevicesPanel();
    void buildEventsPanel(); // app/eventpanels.cpp
    void buildVendsPanel();
    void setUpReplay();
    void showModeAndSpeed();
    void buildExportMdbAction();
    QString captureToExport() const;
    void exportMdbForWireshark();
    void showMdbExport(const MdbExport::Result &result, const QString &capture, const QString &path);

    QStringList m_badSettings; // the values of settings.ini that could not be used
    MdbExportJob *m_exportJob = nullptr; // File -> Export MDB for Wireshark
};
