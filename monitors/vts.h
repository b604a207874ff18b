#pragma once

#include "base/logrecord.h"

#include <QByteArray>
#include <QObject>

// The VTS monitor: "M->"/"S->" hex lines. A frame of direction 2 is a sync
// mark: it shows nothing and highlights the first byte of the next line shown.
// The line is not handed on here: its record is stored in translation and
// announced by showTranslation, whose handler (the session's) passes it on.
class VTS : public QObject
{
    Q_OBJECT
public:
    explicit VTS(QObject *parent = nullptr);

    void packageProcess(QByteArrayView frame, qint64 timeUs = 0);

    LogRecord translation; // the line made last; read by the showTranslation handler

signals:
    void showTranslation();

private:
    int synByte = 0;          // 1 after a sync mark until the next line is made
    quint32 lastTickEnd = 0;  // endTick of the last frame of a direction other than 2
};
