#include "app/mdbexportjob.h"

#include <QThread>

MdbExportJob::MdbExportJob(QObject *parent) : QObject(parent) {}

MdbExportJob::~MdbExportJob()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool MdbExportJob::start(const QString &capture, const QString &path)
{
    if (m_thread)
        return false;
    // A capture without MDB traffic makes no file: the window says so instead.
    m_thread = QThread::create([this, capture, path] {
        m_result = MdbExport::exportCaptures({capture}, path, MdbExport::WhenEmpty::NoFile);
    });
    // QThread::finished comes from the thread itself; the connection runs
    // the handler here, once the result is complete.
    connect(m_thread, &QThread::finished, this, [this, capture, path] {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
        emit finished(m_result, capture, path);
    });
    m_thread->start();
    return true;
}
