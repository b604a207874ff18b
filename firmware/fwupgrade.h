#pragma once

#include "firmware/crc16.h"
#include "firmware/loaderprotocol.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>
#include <QTimer>

class QIODevice;

// Talks to the box's firmware loader while an upgrade runs: answers its
// tokens, decodes and echoes its text message, sends the INI packet and the
// numbered DAT packets and resends the last packet on time-out.
//
// Derives from QThread, but its thread is never started: everything runs on
// the GUI thread. It shows nothing itself: its status texts and progress go
// out through statusChanged and progressChanged, which the window binds to
// the firmware dialog.
//
// The upgrade mode (upgradeInProgress) lasts while the box answers within the
// guard interval, and also while the last packet still has resendings left;
// when it ends without the last acknowledgement the procedure is reset and
// the dialog says that the upgrade stopped.
//
// A fault of the local files (missing, unreadable, not a firmware INI file)
// is told as such: before the box is booted when openFirmware finds it, and
// at once, ending the upgrade mode, when a file changed during the upgrade.
class FWUpgrade : public QThread
{
    Q_OBJECT
public:
    enum RxState { Rx_Token, Rx_UP, Rx_INI, Rx_Data, Rx_Log };
    static const char *const rxStateName[];

    static constexpr int ChunkSize = LoaderProtocol::ChunkSize;

    // port: where the packets go (the serial port); not owned.
    explicit FWUpgrade(QIODevice *port, QObject *parent = nullptr);
    // Where the packets go from now on (a remote port instead of the serial one).
    void setPort(QIODevice *device) { port = device; }

    // The progress of an upgrade runs from 0 to this.
    static constexpr int ProgressMaximum = 100;

    // Looks for the INI/DAT pair in the directory filePath and checks that
    // both files can be sent; false, with the reason in the status text, when
    // they cannot.
    bool openFirmware(const QString &filePath);
    // One chunk of bytes read from the port while the upgrade mode lasts.
    void upgradeHandling(const QByteArray &data);

    RxState state() const { return rxState; }
    quint16 currentSequence() const { return sequence; }
    QString iniFilePath() const { return iniPath; }
    QString datFilePath() const { return datPath; }
    bool resending() const { return responseTimer.isActive(); } // a packet awaits its answer

    bool upgradeInProgress = false;
    QTimer *guardTimer;             // 3000 ms single shot; ends the upgrade mode
    int responseTimeoutMs = 5000;   // resend interval of the last packet

    // Status text when the upgrade mode ends without the last acknowledgement.
    static QString stoppedText();
    // Status text after the last acknowledgement; version is the INI file's.
    static QString succeededText(const QString &version);

signals:
    void upgradeEnd();
    // The upgrade mode ended: ok after the last acknowledgement, else
    // stopped; text: the status that says how.
    void upgradeFinished(bool ok, const QString &text);
    // A status text for the firmware dialog: plain text, never markup (it
    // can carry the box's own message and file names).
    void statusChanged(const QString &text);
    // The upgrade's progress, 0 to ProgressMaximum.
    void progressChanged(int value);

public slots:
    void procedureReset();
    void responseTimeout();

private:
    void rxStateTrans(RxState state);
    void tokenResponse(char token);
    void translate(const QByteArray &text);
    void transmit(const QByteArray &packet);
    void waitResponseReset();
    bool versionResponse();
    bool upgradeCondition() const;
    bool checkFiles(const QString &ini, const QString &dat);
    void refuse(const QString &text);
    void stopForLocalFault(const QString &problem);
    bool binSendINI();
    bool binSendDAT();
    bool handleDataAnswer();
    void guardExpired();
    void endUpgradeModeStopped();
    void writePort(const QByteArray &bytes);
    void setStatus(const QString &text);
    void setProgress(int value);
    static QByteArray withCrc(QByteArray packet);

    QIODevice *port;
    RxState rxState = Rx_Token;
    QByteArray rxBuffer;
    QByteArray txPacket;
    QTimer responseTimer;
    int retryCount = 0;
    QFile iniFile;
    QFile datFile;
    QString iniPath;
    QString datPath;
    quint16 sequence = 0;
    quint16 chunkField = 0;
    quint16 chunkTotal = 0;
    QString sentVersion; // the version text of the INI packet sent
    bool rejected = false; // the box refused the current packet; shown until it starts over
};
