#include "firmware/fwupgrade.h"

#include <QTimer>

FWUpgrade::FWUpgrade(QSerialPort *port, Ui::DialogFirmware *ui, QObject *parent)
    : QObject(parent), guardTimer(new QTimer(this)), m_port(port), m_ui(ui)
{
    guardTimer->setSingleShot(true);
    guardTimer->setInterval(3000);
    connect(guardTimer, &QTimer::timeout, this, [this] { upgradeInProgress = false; });
}

bool FWUpgrade::openFirmware(const QString &filePath)
{
    Q_UNUSED(filePath); // lands with the upgrader
    return false;
}

void FWUpgrade::upgradeHandling(const QByteArray &data)
{
    Q_UNUSED(data);
}
