#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSerialPort;
class QTimer;
namespace Ui { class DialogFirmware; }

// Talks to the box's firmware loader while an upgrade runs.
class FWUpgrade : public QObject
{
    Q_OBJECT
public:
    FWUpgrade(QSerialPort *port, Ui::DialogFirmware *ui, QObject *parent = nullptr);

    bool openFirmware(const QString &filePath);
    void upgradeHandling(const QByteArray &data);

    bool upgradeInProgress = false;
    QTimer *guardTimer;

signals:
    void upgradeEnd();

private:
    QSerialPort *m_port;
    Ui::DialogFirmware *m_ui;
};
