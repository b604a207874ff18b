#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

class MonitorHost;

// The ieBus monitor ("ISS"). Each bus-data frame carries one ieBus message at
// frame offsets 17 .. length-4, ending in an additive checksum. Bad or short
// messages are shown red and in full; good ones may be hidden by the Remote,
// Amount and Button filters and, with the interpret flag on, get a reading of
// their addressing and first data byte.
class Iebus : public QObject
{
    Q_OBJECT
public:
    Iebus(QObject *parent, MonitorHost *host);

    void packageProcess(const QByteArray &frame);

    // The reading of one message body as HTML; sets lineColor. Empty while
    // the interpret flag is off.
    QString interpretor(QByteArrayView body);

    QString lineColor = QStringLiteral("black"); // kept between messages

private:
    bool dropped(QByteArrayView body) const;

    MonitorHost *m_host;
    quint32 lastTickEnd = 0; // endTick of the last message that gave a line
};
