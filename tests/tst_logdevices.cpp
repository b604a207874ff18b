// Log -> load of what is not a regular file, or is one of gigabytes: a
// device, a FIFO, a huge sparse file. Each loads from the event loop as a big
// log does (the window answers, the progress and Cancel show), keeps to the
// line limit and the limit of one line, and a device is not read to an end
// it does not have.
#include "app/logfiles.h"
#include "view/logloader.h"
#include "view/logview.h"
#include "app/mainwindow.h"
#include "support/htmllook.h"
#include "support/testwindow.h"

#include <QPointer>
#include <QStatusBar>
#include <QtTest>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// A FIFO and its writer on a thread of its own. The writer opens the FIFO
// (which waits for a reader), writes what it is given as it is given, and
// closes it when told, or after holdMs without being told anything (so that
// a reader that blocks the test's thread is not waited for forever). Made
// late, it opens the FIFO only after holdMs, unless told to close before.
class FifoWriter
{
public:
    explicit FifoWriter(const QString &path, bool late = false, int holdMs = 10000)
        : m_path(QFile::encodeName(path)), m_late(late), m_holdMs(holdMs)
    {
        if (mkfifo(m_path.constData(), 0600) == 0)
            m_thread = std::thread([this] { run(); });
    }
    ~FifoWriter()
    {
        close();
        // A writer still waiting for a reader gets one.
        const int reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        if (m_thread.joinable())
            m_thread.join();
        if (reader >= 0)
            ::close(reader);
    }
    bool isMade() const { return m_thread.joinable(); }
    void write(const QByteArray &bytes) { tell([&] { m_queue.push_back(bytes); }); }
    void close() { tell([&] { m_closing = true; }); }

private:
    template<typename F> void tell(F change)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }
    void run()
    {
        if (m_late) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_changed.wait_for(lock, std::chrono::milliseconds(m_holdMs), [this] { return m_closing; }))
                return;
        }
        const int fd = ::open(m_path.constData(), O_WRONLY);
        if (fd < 0)
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const bool told = m_changed.wait_for(lock, std::chrono::milliseconds(m_holdMs),
                                                 [this] { return m_closing || !m_queue.empty(); });
            if (!told || (m_closing && m_queue.empty()))
                break;
            const QByteArray bytes = m_queue.front();
            m_queue.pop_front();
            for (qsizetype at = 0; at < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
                if (n <= 0)
                    break;
                at += n;
            }
        }
        ::close(fd);
    }

    QByteArray m_path;
    bool m_late;
    int m_holdMs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    bool m_closing = false;
    std::thread m_thread;
};

constexpr qint64 MiB = qint64(1) << 20;
}

class TestLogDevices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
    void load_data();
    void load();
    void cancelled_data();
    void cancelled();

private:
    static LogView *view(TestWindow &w) { return w->findChild<LogView *>("textBrowserParsed"); }
    static bool loading(TestWindow &w) { return LogLoader::running(view(w)) != nullptr; }
    static void openLog(TestWindow &w, const QString &path)
    {
        w.openName = path;
        QMetaObject::invokeMethod(w.window.get(), "loadFileToTextBrowser");
    }
};

void TestLogDevices::load_data()
{
    QTest::addColumn<QString>("source");  // "zero": /dev/zero; "fifo": a FIFO written in parts
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QString>("text");    // what the view then shows
    QTest::addColumn<QString>("message"); // in the status bar; empty: it keeps what it said
    const QString cut = QString(LogLoader::LineCharsLimit, QChar(0)) + QChar(0x2026);
    QTest::newRow("/dev/zero") << "zero" << 0 << cut
                               << "Stopped reading /dev/zero after 1 MiB: a device need not end; 1 line longer "
                                  "than 10000 characters cut short (\u2026), the rest of it skipped";
    QTest::newRow("FIFO") << "fifo" << 0 << "first\nsecond\nthird\n" << "";
    QTest::newRow("FIFO beyond the line limit") << "fifo" << 2 << "third\n"
                                                << "Loaded the newest 2 of the log's 4 lines (line limit 2)";
}

// The load goes on from the event loop: a FIFO is read part by part as its
// writer writes, up to its close; /dev/zero up to the device limit, its
// endless line cut.
void TestLogDevices::load()
{
    QFETCH(QString, source);
    QFETCH(int, maxLines);
    QFETCH(QString, text);
    QFETCH(QString, message);
    TestWindow w;
    view(w)->setMaximumLineCount(maxLines);
    w->statusBar()->showMessage("before the load");
    std::unique_ptr<FifoWriter> fifo;
    if (source == "zero") {
        openLog(w, "/dev/zero");
        QVERIFY(loading(w));
        LogLoader::running(view(w))->setDeviceBytesLimit(MiB); // before its first turn
    } else {
        fifo = std::make_unique<FifoWriter>(w.dir.filePath("log.fifo"));
        QVERIFY(fifo->isMade());
        fifo->write("first\nsec");
        openLog(w, w.dir.filePath("log.fifo"));
        QVERIFY(loading(w)); // the window did not wait for the writer
        LogLoader *loader = LogLoader::running(view(w));
        QTRY_COMPARE(loader->bytesRead(), qint64(9));
        QVERIFY(loading(w)); // while the writer holds the FIFO open
        fifo->write("ond\nthird\n");
        QTRY_COMPARE(loader->bytesRead(), qint64(19));
        QVERIFY(loading(w));
        fifo->close();
    }
    QTRY_VERIFY(!loading(w));
    QCOMPARE(view(w)->toPlainText(), text);
    QCOMPARE(w->statusBar()->currentMessage(), message.isEmpty() ? QString("before the load") : message);
}

void TestLogDevices::cancelled_data()
{
    QTest::addColumn<QString>("source"); // "sparse": a file of 2 GB of zeros; "fifo": a FIFO its
                                         // writer leaves idle; "lonely fifo": one without a writer
    QTest::newRow("2 GB sparse file") << "sparse";
    QTest::newRow("idle FIFO") << "fifo";
    QTest::newRow("FIFO without a writer") << "lonely fifo";
}

// A load that would go on for long shows its progress and Cancel, and Esc
// ends it; the view keeps what it held. (A FIFO that no writer has opened
// reads as ended: the load waits for it to have data instead.)
void TestLogDevices::cancelled()
{
    QFETCH(QString, source);
    TestWindow w;
    w->logFiles->progressDelayMs = 0;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w->logView()->appendLine(lookOfHtml("<span>before</span>"));
    const QString path = w.dir.filePath(source == "sparse" ? "sparse.txt" : "log.fifo");
    std::unique_ptr<FifoWriter> fifo;
    if (source != "sparse") {
        fifo = std::make_unique<FifoWriter>(path, source == "lonely fifo");
        QVERIFY(fifo->isMade());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(2048 * MiB));
    }
    openLog(w, path);
    QVERIFY(loading(w));
    LogLoader *loader = LogLoader::running(view(w));
    QSignalSpy progress(loader, &LogLoader::progress);
    const QPointer<QWidget> bar = w->findChild<QWidget *>(QStringLiteral("loadProgress"));
    QVERIFY(bar);
    QTRY_VERIFY(bar && bar->isVisible()); // the bar goes with a load that ended
    if (source == "sparse") {
        while (progress.size() < 3)
            QVERIFY(progress.wait(5000)); // turn by turn
    }
    QVERIFY(loading(w));
    QTest::keyClick(w.window.get(), Qt::Key_Escape);
    QVERIFY(!loading(w));
    QCOMPARE(view(w)->toPlainText(), QStringLiteral("before"));
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Loading the log cancelled"));
}

QTEST_MAIN(TestLogDevices)
#include "tst_logdevices.moc"
