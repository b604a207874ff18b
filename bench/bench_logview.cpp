// The log view under a stream of monitor lines: cost per appended line when
// the view holds 10k, 100k and 1M lines, and memory per line, side by side
// with a bare text browser that gets one append() per line.
//
// The lines are the simulator's MDB cycles decoded with interpretation; they
// go in as 480 lines/s at ten flushes a second would bring them, 48 at a
// time, each batch shown and painted before the next. Each figure is the
// mean over the 10,000 lines that end at its mark.
//
//   bench_logview [lines] [naive-lines]   (defaults 1000000 and 100000; run
//   with QT_QPA_PLATFORM=offscreen, and under xvfb-run -a for real painting)
#include "base/recordtext.h"
#include "view/logview.h"
#include "session/decodesession.h"
#include "base/monitorhost.h"
#include "sim/simmodes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextBrowser>

#include <cstdio>
#include <functional>

namespace {
constexpr int Batch = 48;
constexpr int Window = 10000; // lines over which one cost figure is averaged

const char *StyleSheet = "QTextBrowser {  font-family:\"Consolas\", \"Courier New\", monospace; font-size:14px;}";

// The records, and their lines as HTML for the text browser.
struct Collect : MonitorHost
{
    QList<LogRecord> records;
    QStringList html;
    void appendRecord(const LogRecord &record) override
    {
        records.append(record);
        html.append(RecordText::html(record));
    }
};

Collect mdbLines()
{
    Collect host;
    DecodeSession session(&host);
    for (const QByteArray &frame : SimModes::cycleFrames(DecodeSession::ModeMdb, 40))
        session.busData(frame);
    // A number of lines that divides every window: each window sees the
    // same lines, so the figures differ only by what the view holds.
    host.records = host.records.mid(0, Window / 2);
    host.html = host.html.mid(0, Window / 2);
    return host;
}

double residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toDouble() * 4;
}

struct Figures
{
    QList<QPair<int, double>> usPerLine; // (lines held, µs per line over the window before)
    double kbPerLine = 0;
};

// Appends `total` lines through append(line number), calling show() after
// every batch, and notes the cost per line over the window before each mark.
Figures run(int total, const QList<int> &marks, const std::function<void(int)> &append,
            const std::function<void()> &show)
{
    Figures f;
    const double before = residentKb();
    QElapsedTimer clock;
    qint64 windowStart = 0;
    for (int n = 0; n < total;) {
        for (int i = 0; i < Batch && n < total; ++i, ++n) {
            for (int mark : marks) {
                if (n == mark - Window)
                    windowStart = clock.isValid() ? clock.nsecsElapsed() : (clock.start(), 0);
            }
            append(n);
        }
        show();
        QCoreApplication::processEvents();
        for (int mark : marks) {
            if (n >= mark && n - Batch < mark)
                f.usPerLine.append({mark, (clock.nsecsElapsed() - windowStart) / 1000.0 / (n - (mark - Window))});
        }
    }
    f.kbPerLine = (residentKb() - before) / total;
    return f;
}

void print(const char *name, const Figures &f)
{
    for (const auto &[mark, us] : f.usPerLine)
        std::printf("  %-14s at %7d lines: %8.2f us per line\n", name, mark, us);
    std::printf("  %-14s memory: %.3f KB per line\n", name, f.kbPerLine);
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int total = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int naiveTotal = argc > 2 ? QByteArray(argv[2]).toInt() : 100000;
    const Collect lines = mdbLines();
    const qsizetype count = lines.records.size();
    std::printf("bench_logview on %s: %lld distinct MDB lines\n", qPrintable(QGuiApplication::platformName()),
                count);

    Figures view;
    {
        LogView log;
        log.setStyleSheet(QLatin1String(StyleSheet));
        log.setMaximumLineCount(0);
        log.resize(800, 600);
        log.show();
        QCoreApplication::processEvents();
        QList<int> marks;
        for (int m : {10000, 100000, 1000000}) {
            if (m <= total)
                marks.append(m);
        }
        // A record's look is made as the window makes it, line by line.
        view = run(total, marks, [&](int n) { log.appendLine(RecordText::look(lines.records[n % count])); },
                   [&] { log.flush(); });
        print("log view", view);
        std::printf("  %-14s store: %.3f KB per line\n", "log view",
                    log.lines().bytesUsed() / 1024.0 / log.lineCount());
        // What Save costs for everything held.
        QElapsedTimer save;
        save.start();
        const qsizetype textSize = log.toPlainText().size();
        const qint64 textMs = save.restart();
        const qsizetype htmlSize = log.toHtml().size();
        std::printf("  %-14s Save of %lld lines: text %lld ms (%lld chars), HTML %lld ms (%lld chars)\n",
                    "log view", qsizetype(log.lineCount()), textMs, textSize, save.elapsed(), htmlSize);
    }
    Figures naive;
    {
        QTextBrowser browser;
        browser.setStyleSheet(QLatin1String(StyleSheet));
        browser.resize(800, 600);
        browser.show();
        QCoreApplication::processEvents();
        QList<int> marks;
        for (int m : {10000, 100000}) {
            if (m <= naiveTotal)
                marks.append(m);
        }
        naive = run(naiveTotal, marks, [&](int n) { browser.append(lines.html[n % count]); }, [] {});
        print("naive browser", naive);
    }

    const auto at = [](const Figures &f, int mark) {
        for (const auto &[m, us] : f.usPerLine) {
            if (m == mark)
                return us;
        }
        return 0.0;
    };
    const double at10k = at(view, 10000);
    const double atEnd = view.usPerLine.isEmpty() ? 0 : view.usPerLine.last().second;
    const auto verdict = [](bool ok) { return ok ? "reached" : "MISSED"; };
    std::printf("goal: cost at %d lines <= 1.2 x cost at 10k: %.2fx  %s\n", view.usPerLine.last().first,
                atEnd / at10k, verdict(atEnd <= 1.2 * at10k));
    for (int mark : {10000, 100000}) {
        if (at(naive, mark) > 0 && at(view, mark) > 0)
            std::printf("goal: >= 5x faster than the naive browser at %d lines: %.1fx  %s\n", mark,
                        at(naive, mark) / at(view, mark), verdict(at(naive, mark) >= 5 * at(view, mark)));
    }
    std::printf("goal: <= 0.7 KB per line: %.3f KB  %s\n", view.kbPerLine, verdict(view.kbPerLine <= 0.7));
    return 0;
}
