#pragma once

#include "link/capturewriter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The built tallyvue-decode run as a user runs it, and the capture files it reads.
namespace DecodeTool {

constexpr qint64 FirstUs = 1735689600000000; // 2025-01-01 00:00:00 UTC

inline QString path()
{
    return QCoreApplication::applicationDirPath() + "/../tools/tallyvue-decode";
}

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Runs the tool to its end with the arguments (and standard input, if any),
// in UTC, so that --time shows times the test can write down. With
// inputFile, standard input is read from that file instead.
inline Run run(const QStringList &arguments, const QByteArray &input = QByteArray(),
               const QString &inputFile = QString())
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "UTC");
    tool.setProcessEnvironment(env);
    if (!inputFile.isEmpty())
        tool.setStandardInputFile(inputFile);
    tool.start(path(), arguments);
    Run r;
    if (!tool.waitForStarted(5000))
        return r;
    if (!input.isEmpty())
        tool.write(input);
    if (inputFile.isEmpty())
        tool.closeWriteChannel();
    r.finished = tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit;
    r.exitCode = tool.exitCode();
    r.out = tool.readAllStandardOutput();
    r.err = QString::fromUtf8(tool.readAllStandardError());
    return r;
}

// The time stamp of the index-th record of writeCapture.
inline qint64 timeOf(int index)
{
    return FirstUs + index * qint64(1000123);
}

inline bool writeCapture(const QString &file, const QList<QByteArray> &frames)
{
    CaptureWriter writer;
    if (!writer.open(file))
        return false;
    for (int i = 0; i < frames.size(); ++i) {
        if (!writer.write(timeOf(i), frames[i]))
            return false;
    }
    return writer.close();
}

inline QByteArray readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace DecodeTool
