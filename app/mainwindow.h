#pragma once

#include "mdb/mdbexport.h"
#include "monitors/monitorhost.h"

#include <QMainWindow>
#include <QString>
#include <QUrl>

#include <functional>

class CaptureReplay;
class DecodeSession;
class DevicesPanel;
class Downloader;
class FWUpgrade;
class FindBar;
class LampLook;
class LinkSession;
class MdbExportJob;
class QAction;
class QDialog;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QSettings;
class Settings;
class Ui_MainWindow;
namespace Ui { class DialogFirmware; }

// Dialogs and the browser as the window reaches them. Tests replace these so
// that no real file dialog, message box or browser is ever opened.
struct WindowSeams
{
    // Also reports the filter the user chose (selectedFilter may be null).
    std::function<QString(QWidget *, const QString &title, const QString &path, const QString &filter,
                          QString *selectedFilter)>
        getSaveFileName;
    std::function<QString(QWidget *, const QString &title, const QString &path, const QString &filter)>
        getOpenFileName;
    std::function<void(QWidget *, const QString &title, const QString &text)> warning;
    std::function<bool(QWidget *, const QString &title, const QString &text)> question; // true = Yes
    std::function<void(QWidget *, const QString &title, const QString &text)> about;
    std::function<bool(const QUrl &)> openUrl;
};

class MainWindow : public QMainWindow, public MonitorHost
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // MonitorHost: every monitor line reaches the log view through appendLine.
    void appendLine(const QString &html) override;
    bool interpretEnabled() const override { return interpret; }
    bool filterChecked(Filter filter) const override;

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
    enum class BarMenu { File, View };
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
    QString logPath;
    QLabel *captureLabel = nullptr; // the capture file being written, in the status bar
    bool firmwareCheckPending = true;
    QNetworkAccessManager *updateManager = nullptr;         // program check, made at first use
    QNetworkAccessManager *firmwareUpdateManager = nullptr; // firmware check, made at first use
    WindowSeams seams;
    int loadProgressDelayMs = 1000; // a log load shows its progress after this long
    LampLook *lampLook = nullptr;   // applies the lamp's look, at most ten times a second
    FindBar *findBar = nullptr;     // under the log view, opened with Ctrl+F
    DevicesPanel *devicesPanel; // View -> Devices: the MDB device and money summary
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
    void showInterpretIcon();
    void showAbout();
    void setUpLink();
    void showGoodFrames(const QList<QByteArray> &frames);
    void takeBoxVersion(const QString &version);
    void showReopened(bool ok);
    void showPortLost(const QString &reason);
    void onDownloadProgress(const QString &fileName, qint64 received, qint64 total);
    void onDownloadFinished();
    void onDownloadFailed(const QString &fileName, const QString &reason);
    QUrl updateServer() const;
    void onUpdateReply(QNetworkReply *reply);
    void onFirmwareUpdateReply(QNetworkReply *reply);
    void setClosedActions();
    void buildViewMenu();
    void showFindBar();
    void setOpenActions();
    void takePortName();
    void setUpRecording();
    void loadRecordingSettings();
    void saveRecordingSettings();
    void showCaptureFile(const QString &path);
    void showRecordingFailure(const QString &reason);
    void buildDevicesPanel();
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

    bool m_sessionFromReplay = false; // the session's state is a replay's
    qint64 m_replayShownAt = 0;       // when the replay label last changed, ms
    MdbExportJob *m_exportJob = nullptr; // File -> Export MDB for Wireshark
};
