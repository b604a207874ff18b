#pragma once

#include "mdb/mdbexport.h"
#include "app/windowseams.h"
#include "base/monitorhost.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class CaptureReplay;
class DecodeSession;
class DevicesPanel;
class EventsPanel;
class VendsPanel;
class Downloader;
class FWUpgrade;
class FindBar;
class ColourLegend;
class LampLook;
class LinkHealthLabel;
class LogFiles;
class LogView;
class LinkSession;
class MdbExportJob;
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

    Ui_MainWindow *ui;
    DecodeSession *session; // the bus monitors, fed with the bus-data frames
    Settings *settings;
    // The link to the box on the settings dialog's port: reading, frames,
    // recording (its recorder), the watchdog and the reconnections.
    LinkSession *link = nullptr;
    bool interpret = true;
    bool commStatus = false;
    QString boxFirmwareVersion;
    Ui::DialogFirmware *firmwareUi;
    QDialog *dialogFirmware;
    FWUpgrade *fwUpgrade;
    Downloader *downloader;
    QSettings *settingsStore;
    QLabel *modeLabel;
    QLabel *commStatusLamp;
    QString portShown;    // the port as the status bar names it
    QLabel *captureLabel = nullptr; // the capture file being written, in the status bar
    UpdateCheck *updates; // the update checks of the program and of the box's firmware
    WindowSeams seams;
    LogFiles *logFiles; // Log and Save: loading and saving the log view
    LampLook *lampLook = nullptr;   // applies the lamp's look, at most ten times a second
    LinkHealthLabel *linkHealth = nullptr; // frames per second and faults since Connect
    FindBar *findBar = nullptr;     // under the log view, opened with Ctrl+F
    ColourLegend *colourLegend = nullptr; // beside the log: what the current bus's colours mean
    QAction *actionShowTime = nullptr;    // View -> Show Time (settings.ini showTime)
    DevicesPanel *devicesPanel; // View -> Devices: the MDB device and money summary
    EventsPanel *eventsPanel = nullptr; // View -> Events: the strip chart, the counts and the events
    VendsPanel *vendsPanel = nullptr;   // View -> Vends: the vends and the cash, with their totals
    // Replay of a capture through the session (File -> Open capture).
    CaptureReplay *replay = nullptr;
    QAction *actionOpenCapture = nullptr; // also on the tool bar; Stop replay while one runs
    QAction *actionReplayPace = nullptr;  // checked: at the original pace
    QAction *actionReplayPause = nullptr;
    QLabel *replayLabel = nullptr;        // the capture being replayed and how far, in the status bar
    QString capturePath;                  // folder of the capture opened last
    bool viewHoldsOwnLines = false;       // lines that no capture brings back (live, a loaded log)

private slots:
    void portToggle();
    void readData();
    void settingAccepted();
    void saveTextBrowserToFile();
    void checkForUpdates();
    void checkForUpdatesFirmware();
    void loadFileToTextBrowser();

private:
    void buildFirmwareDialog();
    void connectActions();
    void buildStatusBar();
    void configure();
    void toggleInterpret();
    void pushSessionConfig();
    void showInterpretIcon();
    void showAbout();
    void setUpLink();
    void showGoodFrames(const QList<QByteArray> &frames, qint64 arrivalUs);
    void takeBoxVersion(const QString &version);
    void showReopened(bool ok);
    void showPortLost(const QString &reason);
    void startFirmwareDownload(const QList<QUrl> &files);
    void onDownloadProgress(const QString &fileName, qint64 received, qint64 total);
    void onDownloadFinished();
    void onDownloadFailed(const QString &fileName, const QString &reason);
    void setClosedActions();
    void buildViewMenu();
    void buildFileMenu();
    void buildHelpMenu();
    void showShortcuts();
    void showFindBar();
    void setOpenActions();
    void takePortName();
    void setUpRecording();
    void loadRecordingSettings();
    void noteBadSetting(const QString &problem);
    void saveRecordingSettings();
    void showCaptureFile(const QString &path);
    void showRecordingFailure(const QString &reason);
    void buildDevicesPanel();
    void buildEventsPanel(); // app/eventpanels.cpp
    void buildVendsPanel();
    void setUpReplay();
    void loadReplaySettings();
    void saveReplaySettings();
    void replayToggle();
    void openCapture();
    void replayCapture(const QString &path);
    void prepareViewForReplay();
    void showReplayRunning(bool running);
    void showReplayProgress();
    bool readyForLive();
    void showModeAndSpeed();
    void buildExportMdbAction();
    QString captureToExport() const;
    void exportMdbForWireshark();
    void showMdbExport(const MdbExport::Result &result, const QString &capture, const QString &path);

    QStringList m_badSettings; // the values of settings.ini that could not be used
    bool m_sessionFromReplay = false; // the session's state is a replay's
    qint64 m_replayShownAt = 0;       // when the replay label last changed, ms
    MdbExportJob *m_exportJob = nullptr; // File -> Export MDB for Wireshark
};
