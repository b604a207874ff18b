#pragma once

#include <QObject>
#include <QString>

#include <functional>

class DecodeSession;
class FWUpgrade;
class LampLook;
class LinkHealthLabel;
class LinkSession;
class LogView;
class QAction;
class QLabel;
class QStatusBar;
class Settings;
struct LinkEvent;

// The window's side of the live link to the box: Connect and Disconnect on
// the settings dialog's port, the lamp and the link's health in the status
// bar, the status messages and the Connect and Config actions as the link
// reports on the port, and the good frames and the link's events into the
// decoding session.
class PortConnection : public QObject
{
    Q_OBJECT
public:
    // What it works with; all of them the window's, and living as long.
    struct Parts
    {
        Settings *settings;
        DecodeSession *session;
        LogView *view;
        QStatusBar *statusBar;
        QAction *connectAction;
        QAction *configAction;
        FWUpgrade *upgrader;
    };

    PortConnection(const Parts &parts, QObject *parent);

    // Asked before each Connect: whatever stands in the way of a live
    // connection ends (a replay), or false and the port stays closed.
    void setReadyForLive(std::function<bool()> ready) { m_readyForLive = std::move(ready); }
    // The link's health, then the lamp, rightmost.
    void addToStatusBar();

    LinkSession *link() const { return m_link; }
    // Connect, or Disconnect when the port is open.
    void toggle();
    // The port is open, or a remote one is being connected.
    bool isOpen() const;
    // Reads what the port holds now.
    void readData();

    // The port as the status bar names it; taken from the port box.
    const QString &portShown() const { return m_portShown; }
    void takePortName();

    // The comm-status flag and the lamp's look of it.
    void setCommStatus(bool on);
    bool commStatus() const { return m_commStatus; }
    QLabel *lamp() const;
    LampLook *lampLook() const { return m_lampLook; }
    LinkHealthLabel *health() const { return m_health; }

signals:
    void boxVersion(const QString &version);
    void upgradeRequested();

private:
    void wireLink();
    void showLinkEvent(const LinkEvent &event);
    void showGoodFrames(const QList<QByteArray> &frames, qint64 arrivalUs);
    void showReopened(bool ok);
    void showPortLost(const QString &reason);
    void setOpenActions();
    void setClosedActions();

    Parts m_parts;
    LinkSession *m_link;
    LampLook *m_lampLook;
    LinkHealthLabel *m_health;
    std::function<bool()> m_readyForLive;
    QString m_portShown;
    bool m_commStatus = false;
};
