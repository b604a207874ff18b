#include "monitors/vts.h"

VTS::VTS(QObject *parent) : QObject(parent) {}

void VTS::packageProcess(const QByteArray &frame)
{
    Q_UNUSED(frame); // lands with the monitor
}
