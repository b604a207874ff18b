#pragma once

#include "mdb/mdbexport.h"

#include <QObject>
#include <QString>

class QThread;

// One MDB export for Wireshark at a time, on a thread of its own so that the
// window goes on showing the bus while a large capture is read.
class MdbExportJob : public QObject
{
    Q_OBJECT
public:
    explicit MdbExportJob(QObject *parent = nullptr);
    ~MdbExportJob() override; // waits for an export that is still running

    bool isRunning() const { return m_thread != nullptr; }
    // False while another export runs.
    bool start(const QString &capture, const QString &path);

signals:
    void finished(const MdbExport::Result &result, const QString &capture, const QString &path);

private:
    QThread *m_thread = nullptr;
    MdbExport::Result m_result;
};
