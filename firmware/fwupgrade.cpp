// The receive state machine of the firmware upgrade, its timers and the
// packets that go out through transmit.
#include "firmware/fwupgrade.h"

#include "link/bytes.h"

#include "firmware/firmwarelog.h"
#include "firmware/loadertext.h"

#include "firmware/loaderprotocol.h"

#include <QDebug>
#include <QIODevice>

const char *const FWUpgrade::rxStateName[] = {"Rx_Token", "Rx_UP", "Rx_INI", "Rx_Data", "Rx_Log"};

using namespace LoaderProtocol;

FWUpgrade::FWUpgrade(QIODevice *port, QObject *parent)
    : QThread(parent), guardTimer(new QTimer(this)), port(port)
{
    guardTimer->setObjectName("guardTimer");
    guardTimer->setSingleShot(true);
    guardTimer->setInterval(3000);
    // A child like the guard, so that the window's objects can be looked at.
    responseTimer.setParent(this);
    responseTimer.setObjectName("responseTimer");
    responseTimer.setInterval(responseTimeoutMs);
    connect(guardTimer, &QTimer::timeout, this, &FWUpgrade::guardExpired);
    connect(&responseTimer, &QTimer::timeout, this, &FWUpgrade::responseTimeout);
}

QString FWUpgrade::stoppedText()
{
    return QStringLiteral("Upgrade stopped: no answer from the box");
}

QString FWUpgrade::succeededText(const QString &version)
{
    if (version.isEmpty())
        return QStringLiteral("Upgrade end: upgrade succeeded (the INI file names no version)");
    return QStringLiteral("Upgrade end: upgrade succeeded, firmware version %1 sent").arg(version);
}

void FWUpgrade::rxStateTrans(RxState state)
{
    rxState = state;
    qCDebug(lcFirmware) << "rxState->" << rxStateName[state];
}

void FWUpgrade::writePort(const QByteArray &bytes)
{
    // Write errors are not looked at; a closed port (the box restarting)
    // simply loses the bytes, and the resending takes care of them.
    if (port && port->isOpen() && !bytes.isEmpty())
        port->write(bytes);
}

void FWUpgrade::transmit(const QByteArray &packet)
{
    txPacket = packet;
    retryCount = 0;
    writePort(packet);
    responseTimer.start(responseTimeoutMs);
}

void FWUpgrade::waitResponseReset()
{
    responseTimer.stop();
    retryCount = 0;
}

void FWUpgrade::tokenResponse(char token)
{
    transmit(QByteArray(1, char(~token)));
}

void FWUpgrade::setStatus(const QString &text)
{
    emit statusChanged(text);
}

void FWUpgrade::setProgress(int value)
{
    emit progressChanged(value);
}

void FWUpgrade::upgradeHandling(const QByteArray &data)
{
    rxBuffer.append(data);
    while (!rxBuffer.isEmpty()) {
        const unsigned char first = (unsigned char)rxBuffer[0];
        switch (rxState) {
        case Rx_Token:
            if (first == TokenText) {
                tokenResponse(char(TokenText));
                rxStateTrans(Rx_Log);
            } else if (first == TokenUpgrade && upgradeCondition()) {
                rejected = false; // the box starts over: a stall is news again
                tokenResponse(char(TokenUpgrade));
                rxStateTrans(Rx_UP);
            }
            rxBuffer.remove(0, 1);
            break;
        case Rx_UP:
            if (!versionResponse())
                return;
            guardTimer->start();
            rxStateTrans(Rx_INI);
            break;
        case Rx_INI:
            if (first == Ack) {
                waitResponseReset();
                if (binSendINI()) {
                    guardTimer->start();
                    rxStateTrans(Rx_Data);
                } else {
                    procedureReset();
                }
            }
            rxBuffer.remove(0, 1);
            break;
        case Rx_Data:
            if (first == Ack || first == Nak) {
                if (!handleDataAnswer())
                    return;
            } else {
                rxBuffer.remove(0, 1);
            }
            break;
        case Rx_Log:
            if (!versionResponse())
                return;
            waitResponseReset(); // the echo of a shown text is not repeated
            rxStateTrans(Rx_Token);
            break;
        }
    }
}

// An acknowledgement or rejection at the head of rxBuffer; false when it is
// not complete yet.
bool FWUpgrade::handleDataAnswer()
{
    if (rxBuffer.size() < 3)
        return false;
    const quint16 answered = Bytes::be16(rxBuffer, 1);
    if (answered != sequence) {
        rxBuffer.remove(0, 1);
        return true;
    }
    const bool ack = (unsigned char)rxBuffer[0] == Ack;
    waitResponseReset();
    guardTimer->start();
    if (ack) {
        if (!binSendDAT())
            procedureReset();
    } else {
        setStatus("Upgrade was rejected");
        rejected = true;
        procedureReset();
    }
    // Only the answer byte goes; its sequence bytes meet the table again.
    rxBuffer.remove(0, 1);
    return true;
}

bool FWUpgrade::versionResponse()
{
    if ((unsigned char)rxBuffer[0] != TextStart) {
        rxBuffer.remove(0, 1);
        return false;
    }
    if (rxBuffer.size() < 2)
        return false;
    if ((unsigned char)rxBuffer[1] != TextSecond) {
        rxBuffer.remove(0, 2);
        return false;
    }
    if (rxBuffer.size() < TextHeader)
        return false;
    const int length = (unsigned char)rxBuffer[2];
    if (length < TextHeader) {
        // Too short to hold even its own header: not a text message.
        qCDebug(lcFirmware) << "Invalid text message length" << length;
        rxBuffer.remove(0, TextHeader);
        return false;
    }
    if (rxBuffer.size() < length)
        return false;
    qCDebug(lcFirmware) << "len" << length;
    translate(rxBuffer.mid(TextHeader, length - TextHeader));
    rxBuffer.remove(0, length);
    return true;
}

void FWUpgrade::translate(const QByteArray &text)
{
    bool odd = false;
    const QByteArray bytes = LoaderText::decode(text, &odd);
    if (odd)
        qCDebug(lcFirmware) << "Warning: Nibble array size is odd!";
    transmit(bytes);
    setStatus(QString::fromUtf8(bytes));
}

bool FWUpgrade::upgradeCondition() const
{
    return !iniFile.fileName().isEmpty() && !datFile.fileName().isEmpty();
}

void FWUpgrade::responseTimeout()
{
    if (!upgradeInProgress) {
        // The box's answers no longer reach us: resending would only talk
        // into the frame receiver's stream.
        waitResponseReset();
        return;
    }
    if (retryCount > 2) {
        endUpgradeModeStopped(); // resets the procedure as well
        return;
    }
    writePort(txPacket);
    responseTimer.start(responseTimeoutMs);
    ++retryCount;
    // A token answer or a short text echo carries no sequence number.
    const int shownSequence = txPacket.size() >= 3
        ? Bytes::be16(txPacket, 1)
        : 0;
    setStatus(QString("Response Timeout %1 sequence %2")
                  .arg(QString::number(retryCount), QString::number(shownSequence)));
}

void FWUpgrade::procedureReset()
{
    rxStateTrans(Rx_Token);
    rxBuffer.clear();
    responseTimer.stop();
    retryCount = 0;
}

void FWUpgrade::guardExpired()
{
    if (!upgradeInProgress)
        return;
    // While a packet still has resendings left the mode lasts: the response
    // timer decides, and ends the mode after its last resending.
    if (responseTimer.isActive()) {
        guardTimer->start();
        return;
    }
    endUpgradeModeStopped();
}

// A firmware file failed while the upgrade ran: the mode ends now, not when
// the guard expires, and the user reads what is wrong on this side. The
// caller resets the procedure.
void FWUpgrade::stopForLocalFault(const QString &problem)
{
    const QString text = "Upgrade stopped: " + problem;
    qCDebug(lcFirmware).noquote() << text;
    const bool wasInProgress = upgradeInProgress;
    upgradeInProgress = false;
    guardTimer->stop();
    setStatus(text);
    if (wasInProgress)
        emit upgradeFinished(false, text);
}

// The upgrade mode ends without the last acknowledgement: the upgrader starts
// afresh at the box's next token, and the user learns that it stopped.
void FWUpgrade::endUpgradeModeStopped()
{
    const bool wasInProgress = upgradeInProgress;
    upgradeInProgress = false;
    guardTimer->stop();
    procedureReset();
    if (wasInProgress && !rejected)
        setStatus(stoppedText());
    if (wasInProgress)
        emit upgradeFinished(false, rejected ? QStringLiteral("Upgrade was rejected") : stoppedText());
}

QByteArray FWUpgrade::withCrc(QByteArray packet)
{
    const unsigned short crc =
        Cal_CRC16(reinterpret_cast<const unsigned char *>(packet.constData()), unsigned(packet.size()));
    packet.append(char(crc >> 8));
    packet.append(char(crc & 0xFF));
    return packet;
}
