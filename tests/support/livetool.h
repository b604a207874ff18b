#pragma once

#include "support/decodetool.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <csignal>

// tallyvue-decode on a port, as a user runs it in a terminal: its standard
// output and error collected while it runs, Ctrl-C to end it.
struct LiveTool
{
    LiveTool()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TZ", "UTC");
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [this] { err += QString::fromUtf8(process.readAllStandardError()); });
    }
    bool start(const QStringList &arguments)
    {
        process.start(DecodeTool::path(), arguments);
        return process.waitForStarted(5000);
    }
    // Waits for the end of a run that ends by itself.
    bool waitForEnd()
    {
        QSignalSpy finished(&process, &QProcess::finished);
        if (process.state() != QProcess::NotRunning && !finished.wait(10000))
            return false;
        out += process.readAllStandardOutput();
        err += QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit;
    }
    bool interruptAndWait()
    {
        ::kill(pid_t(process.processId()), SIGINT);
        return waitForEnd();
    }
    QProcess process;
    QByteArray out;
    QString err;
};
