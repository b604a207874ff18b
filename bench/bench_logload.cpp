// Loading a large log file into the view: how long reading the file takes,
// how long loading takes in all, and the longest time the window's event loop
// is kept from running while it loads.
//
//   bench_logload [lines]   (default 300000; run with QT_QPA_PLATFORM=offscreen
//                            where there is no display)
#include "app/apppaths.h"
#include "app/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include "app/logview.h"
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {
QString writeLog(const QString &path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return QString();
    QTextStream out(&file);
    for (int i = 0; i < lines; ++i) {
        out << QString::asprintf("%04d : M-> 0B 0B", i % 10000) << '\n'
            << "    POLL \u00e4\u00f6\u00fc" << '\n';
        ++i;
    }
    return path;
}

qint64 readMs(const QString &path)
{
    QElapsedTimer t;
    t.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QTextStream in(&file);
    const QString text = in.readAll();
    return text.isEmpty() ? -1 : t.elapsed();
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 300000;

    QTemporaryDir dir;
    AppPaths::setAppDirOverride(dir.path());
    const QString path = writeLog(dir.filePath("big.txt"), lines);

    MainWindow window;
    window.seams.getOpenFileName = [&](QWidget *, const QString &, const QString &,
                                       const QString &) { return path; };
    window.seams.warning = [](QWidget *, const QString &, const QString &text) {
        std::fprintf(stderr, "warning: %s\n", qPrintable(text));
    };
    window.show();
    auto *view = window.findChild<LogView *>("textBrowserParsed");

    const qint64 read = readMs(path);

    // A 1 ms ticker notes the longest pause of the event loop.
    qint64 longestStall = 0;
    QList<QPair<qint64, qint64>> stalls; // (at ms, length ms) of pauses over 20 ms
    QElapsedTimer sinceTick;
    QElapsedTimer total;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 stall = sinceTick.restart();
        longestStall = qMax(longestStall, stall);
        if (stall > 20)
            stalls.append({total.elapsed() - stall, stall});
    });

    QTimer::singleShot(0, [&] {
        ticker.start();
        sinceTick.start();
        total.start();
        QMetaObject::invokeMethod(&window, "loadFileToTextBrowser");
    });
    // Done when the view holds every line and the event loop has run once more.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (total.isValid() && view->lineCount() >= lines)
            app.quit();
    });
    poll.start();
    app.exec();

    std::printf("lines %d  read %lld ms  load total %lld ms  longest stall %lld ms\n", lines,
                read, total.elapsed(), longestStall);
    for (const auto &s : stalls)
        std::printf("  pause of %lld ms at %lld ms\n", s.second, s.first);
    return 0;
}
