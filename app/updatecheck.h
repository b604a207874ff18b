#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QSettings;
class QWidget;
struct WindowSeams;

// The update checks of the program (at start-up) and of the box's firmware
// (at the box's first version frame of the run), against the manifests on
// the update server of settings.ini. A newer program is offered in the
// browser; a newer firmware is offered and, when the user takes it, handed
// to the window to download (firmwareAccepted).
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    // enabled: the settings dialog's update switch, asked at each check.
    UpdateCheck(QWidget *window, QSettings *store, WindowSeams &seams, std::function<bool()> enabled);

    void checkProgram();
    // Once per run; boxVersion is the box's firmware version text.
    void checkFirmware(const QString &boxVersion);

    // The update server: settings.ini "updateServer", else the built-in
    // default; only a bare https address. Empty: no check is made.
    QUrl server() const;

    bool firmwareCheckPending() const { return m_firmwarePending; }
    // The connections of the two checks, made at their first use.
    QNetworkAccessManager *programManager() const { return m_programManager; }
    QNetworkAccessManager *firmwareManager() const { return m_firmwareManager; }

signals:
    // The user took the firmware offered: its DAT, INI and COF files.
    void firmwareAccepted(const QList<QUrl> &files);

private:
    void onProgramReply(QNetworkReply *reply);
    void onFirmwareReply(QNetworkReply *reply, const QString &boxVersion);

    QWidget *m_window;
    QSettings *m_store;
    WindowSeams &m_seams;
    std::function<bool()> m_enabled;
    bool m_firmwarePending = true;
    QNetworkAccessManager *m_programManager = nullptr;
    QNetworkAccessManager *m_firmwareManager = nullptr;
};
