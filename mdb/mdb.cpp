#include "mdb/mdb.h"

#include "monitors/monitorhost.h"

MDB::MDB(MonitorHost *host) : mainWindow(host) {}

void MDB::packageProcess(const QByteArray &frame)
{
    Q_UNUSED(frame); // decoding lands with the MDB monitor
}
