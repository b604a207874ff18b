// The firmware downloader against a real HTTPS server on loopback.
#include "base/apppaths.h"
#include "firmware/downloader.h"
#include "firmware/securerequest.h"
#include "support/httpsserver.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// The bytes cycle through 23 values from the seed on, so 'a' gives a to w and then a again.
// Different seeds and sizes make a swapped, cut or shifted file fail the comparison.
QByteArray content(char seed, int size)
{
    QByteArray b;
    for (int i = 0; i < size; ++i)
        b.append(char(seed + i % 23));
    return b;
}

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden entries and directories are listed too, so a leftover temporary file shows up. Sorting by
// name lets the tests compare against a fixed list.
QStringList firmwareEntries()
{
    return QDir(AppPaths::firmwareDir()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot,
                                                   QDir::Name);
}
}

// Qt Test runs initTestCase() once, then init() and cleanup() around each test function and each
// data row. The server lives through all of them, so its request list can hold entries from
// earlier tests; tests note its length first and compare only what follows. The application
// directory is new each time.
class TestDownloader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyQueueFinishesAtOnce();
    void filesArriveInOrder();
    void sizeNotAnnounced();
    void refusedAddresses_data();
    void refusedAddresses();
    void failures_data();
    void failures();
    void clearFirmwareDirKeepsSubdirectories();

private:
    TestHttpsServer server;
    std::unique_ptr<QTemporaryDir> appDir;
    const QByteArray dat = content('a', 3000);
    const QByteArray ini = content('I', 40);
    const QByteArray cof = content('c', 900);
};

// Requests accept the test server only with its client configuration installed; the "untrusted
// server" row shows what happens without it. A failure here makes Qt Test skip the remaining
// tests.
void TestDownloader::initTestCase()
{
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    SecureRequest::setSslConfiguration(server.clientConfiguration());
}

// Sets the bodies again each time because a test may have replaced one, as sizeNotAnnounced() does
// for DAT_2.bin.
void TestDownloader::init()
{
    appDir = std::make_unique<QTemporaryDir>();
    AppPaths::setAppDirOverride(appDir->path());
    server.setBody("/fw/DAT_2.bin", dat);
    server.setBody("/fw/INI_2.bin", ini);
    server.setBody("/fw/COF_2.bin", cof);
}

// Also runs after a failed check, so the SSL configuration that failures() may have reset is back
// for the next row. The path override is changed before the directory it names is deleted.
void TestDownloader::cleanup()
{
    SecureRequest::setSslConfiguration(server.clientConfiguration());
    AppPaths::setAppDirOverride(QString());
    appDir.reset();
}

void TestDownloader::emptyQueueFinishesAtOnce()
{
    Downloader downloader;
    QVERIFY(QDir(AppPaths::firmwareDir()).exists());
    QSignalSpy finished(&downloader, &Downloader::allFinished);
    downloader.start();
    // There is no wait here: the signal has to be emitted inside start() itself.
    QCOMPARE(finished.size(), 1);
}

void TestDownloader::filesArriveInOrder()
{
    Downloader downloader;
    {
        // The inner block closes the old file before the download starts. Of its 5000 bytes, 2000
        // would remain behind the new 3000 if the file were overwritten without being truncated.
        QFile old(AppPaths::firmwareDir() + "/DAT_2.bin");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x')); // longer than the new file
    }
    QSignalSpy finished(&downloader, &Downloader::allFinished);
    QSignalSpy failed(&downloader, &Downloader::failed);
    QSignalSpy progress(&downloader, &Downloader::progress);
    const int before = int(server.requests().size());
    QVERIFY(downloader.addUrl(server.url("/fw/DAT_2.bin")));
    QVERIFY(downloader.addUrl(server.url("/fw/INI_2.bin")));
    QVERIFY(downloader.addUrl(server.url("/fw/COF_2.bin")));
    downloader.start();
    QVERIFY(finished.wait(10000));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(server.requests().mid(before), (QStringList{"/fw/DAT_2.bin", "/fw/INI_2.bin", "/fw/COF_2.bin"}));
    QCOMPARE(readFile(AppPaths::firmwareDir() + "/DAT_2.bin"), dat);
    QCOMPARE(readFile(AppPaths::firmwareDir() + "/INI_2.bin"), ini);
    QCOMPARE(readFile(AppPaths::firmwareDir() + "/COF_2.bin"), cof);
    QCOMPARE(firmwareEntries(), (QStringList{"COF_2.bin", "DAT_2.bin", "INI_2.bin"}));

    QStringList names;
    // Repeated reports for one file collapse into one name, but a file reported again after
    // another would be added twice, so interleaved downloads fail the comparison below. The third
    // signal argument is the total, which must match the size on disk.
    for (const QList<QVariant> &args : progress) {
        const QString name = args.at(0).toString();
        if (names.isEmpty() || names.last() != name)
            names.append(name);
        QCOMPARE(args.at(2).toLongLong(), qint64(readFile(AppPaths::firmwareDir() + "/" + name).size()));
    }
    QCOMPARE(names, (QStringList{"DAT_2.bin", "INI_2.bin", "COF_2.bin"}));
}

void TestDownloader::sizeNotAnnounced()
{
    const QByteArray big = content('b', 300000);
    TestHttpsServer::Route route;
    route.body = big;
    route.announceSize = false;
    route.inTwoParts = true;
    // Replaces the route that init() set for this path, so the 300000 bytes are served without a
    // size and in two parts.
    server.setRoute("/fw/DAT_2.bin", route);
    Downloader downloader;
    QSignalSpy finished(&downloader, &Downloader::allFinished);
    QSignalSpy progress(&downloader, &Downloader::progress);
    QVERIFY(downloader.addUrl(server.url("/fw/DAT_2.bin")));
    downloader.start();
    QVERIFY(finished.wait(10000));
    // While the body comes the total is unknown; once it has ended the
    // network library reports the size it counted.
    QVERIFY(progress.size() >= 2);
    // Stops one short of the last report, which is checked separately below.
    for (int i = 0; i + 1 < progress.size(); ++i)
        QCOMPARE(progress.at(i).at(2).toLongLong(), qint64(-1));
    QCOMPARE(progress.last().at(2).toLongLong(), qint64(big.size()));
    QCOMPARE(readFile(AppPaths::firmwareDir() + "/DAT_2.bin"), big);
}

void TestDownloader::refusedAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("warning");
    const QString base = server.baseUrl().toString();
    // The name has to be judged after percent-decoding: %2F becomes a slash, %5C a backslash and
    // %2E%2E the parent directory, none of which shows in the encoded form.
    QTest::newRow("encoded slash in the name") << base + "/fw/a%2FDAT_2.bin" << "^Firmware file name refused:";
    QTest::newRow("encoded backslash in the name") << base + "/fw/..%5CDAT_2.bin" << "^Firmware file name refused:";
    QTest::newRow("two dots") << base + "/fw/%2E%2E" << "^Firmware file name refused:";
    QTest::newRow("one dot") << base + "/fw/%2E" << "^Firmware file name refused:";
    // Host, port and path stay those of a good address, so only the scheme can cause the refusal.
    QUrl plain = server.url("/fw/DAT_2.bin");
    plain.setScheme("http");
    QTest::newRow("http address") << plain.toString() << "^Firmware address refused, not https:";
    QTest::newRow("file address") << QString("file:///etc/DAT_2.bin") << "^Firmware address refused, not https:";
}

void TestDownloader::refusedAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, warning);
    Downloader downloader;
    QSignalSpy finished(&downloader, &Downloader::allFinished);
    // Must come before the call that warns; the test fails if no matching warning appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QVERIFY(!downloader.addUrl(QUrl(address)));
    // A good address after the refused one shows that the queue still works and that the refused
    // one left neither a request nor a file.
    QVERIFY(downloader.addUrl(server.url("/fw/INI_2.bin")));
    const int before = int(server.requests().size());
    downloader.start();
    QVERIFY(finished.wait(10000));
    QCOMPARE(server.requests().mid(before), QStringList{"/fw/INI_2.bin"});
    QCOMPARE(firmwareEntries(), QStringList{"INI_2.bin"});
}

// The "failure" column selects the setup in failures(); "requested" lists the paths the server
// should see and "left" the entries that should remain in the firmware directory.
void TestDownloader::failures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("failingFile");
    QTest::addColumn<QString>("reason"); // a regular expression
    QTest::addColumn<QStringList>("requested");
    QTest::addColumn<QStringList>("left");

    const QStringList datIni = {"/fw/DAT_2.bin", "/fw/INI_2.bin"};
    QTest::newRow("HTTP error status") << "404" << "INI_2.bin" << "^HTTP status 404 Not Found$" << datIni
                                       << QStringList{"DAT_2.bin"};
    QTest::newRow("server error") << "500" << "INI_2.bin" << "^HTTP status 500 Internal Server Error$" << datIni
                                  << QStringList{"DAT_2.bin"};
    // INI_2.bin is missing from the requested paths: the file must prove writable before its
    // request goes out.
    QTest::newRow("file cannot be written") << "directory" << "INI_2.bin" << "^cannot write the file"
                                            << QStringList{"/fw/DAT_2.bin"}
                                            << QStringList{"DAT_2.bin", "INI_2.bin"}; // the directory in the way
    // The TLS handshake fails before any HTTP request is sent, so the server records no path.
    QTest::newRow("untrusted server") << "untrusted" << "DAT_2.bin" << "SSL|certificate" << QStringList{}
                                      << QStringList{};
    QTest::newRow("connection refused") << "refused" << "DAT_2.bin" << "refused" << QStringList{} << QStringList{};
}

void TestDownloader::failures()
{
    QFETCH(QString, failure);
    QFETCH(QString, failingFile);
    QFETCH(QString, reason);
    QFETCH(QStringList, requested);
    QFETCH(QStringList, left);

    Downloader downloader;
    QUrl datUrl = server.url("/fw/DAT_2.bin");
    if (failure == "404")
        server.setStatus("/fw/INI_2.bin", 404, "Not Found");
    else if (failure == "500")
        server.setStatus("/fw/INI_2.bin", 500, "Internal Server Error");
    else if (failure == "directory")
        QVERIFY(QDir().mkpath(AppPaths::firmwareDir() + "/INI_2.bin"));
    else if (failure == "untrusted")
        SecureRequest::resetSslConfiguration();
    if (failure == "refused") {
        // Port 0 lets the system pick a free port. The listener is destroyed at the end of this
        // block, so nothing listens on that port when the download connects.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        datUrl.setPort(closed.serverPort());
    }

    QSignalSpy finished(&downloader, &Downloader::allFinished);
    QSignalSpy failed(&downloader, &Downloader::failed);
    const int before = int(server.requests().size());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Firmware download failed:"));
    QVERIFY(downloader.addUrl(datUrl));
    QVERIFY(downloader.addUrl(server.url("/fw/INI_2.bin")));
    QVERIFY(downloader.addUrl(server.url("/fw/COF_2.bin")));
    downloader.start();
    // Polls the count, so a signal already emitted inside start() counts as well;
    // QSignalSpy::wait() would only notice a new one.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
    QCOMPARE(failed.at(0).at(0).toString(), failingFile);
    const QString why = failed.at(0).at(1).toString();
    QVERIFY2(QRegularExpression(reason, QRegularExpression::CaseInsensitiveOption).match(why).hasMatch(),
             qPrintable(why));
    QVERIFY(!downloader.isBusy());
    // One failure ends the whole run: COF_2.bin is still queued behind the failing file, yet it is
    // never requested and allFinished stays silent.
    QCOMPARE(finished.size(), 0);
    QCOMPARE(server.requests().mid(before), requested);
    QCOMPARE(firmwareEntries(), left); // no partial file, no temporary file
    if (left.contains("DAT_2.bin"))
        QCOMPARE(readFile(AppPaths::firmwareDir() + "/DAT_2.bin"), dat);
}

void TestDownloader::clearFirmwareDirKeepsSubdirectories()
{
    Downloader downloader;
    const QString dir = AppPaths::firmwareDir();
    QVERIFY(QDir().mkpath(dir + "/keep"));
    // Opening for writing creates each file empty, and f closes it at the end of each pass, before
    // the clearing starts.
    for (const char *name : {"DAT_1.bin", "INI_1.bin", ".hidden"}) {
        QFile f(dir + "/" + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    downloader.clearFirmwareDir();
    // Only the two plain files go; the dot file survives along with the subdirectory.
    QCOMPARE(firmwareEntries(), (QStringList{".hidden", "keep"}));
}

// Unlike an appless main, this creates the application object that the event loop and the network
// classes need.
QTEST_MAIN(TestDownloader)
#include "tst_downloader.moc"
