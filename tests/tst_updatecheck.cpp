// The update checks of the program and of the box firmware against a real
// HTTPS server on loopback, the firmware download in the firmware dialog,
// and the upgrade that follows it over a pseudo-terminal.
#include "app/updatecheck.h"
#include "base/version.h"
#include "base/apppaths.h"
#include "app/mainwindow.h"
#include "app/portconnection.h"
#include "app/updateversion.h"
#include "firmware/downloader.h"
#include "firmware/fwupgrade.h"
#include "firmware/securerequest.h"
#include "link/adapterframe.h"
#include "link/comm.h"
#include "link/linksession.h"
#include "settings/settings.h"
#include "sim/loaderpeer.h"
#include "support/httpsserver.h"
#include "support/pty.h"
#include "support/ptyconnect.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <memory>

namespace {
// The window is given the server's base address and asks for these paths beneath it. Bodies are
// served and requests counted under the same text, so both must match what the program asks for.
const QString ProgramPath = "/updates/Kelto/Windows/update.json";
const QString FirmwarePath = "/updates/Kelto/Firmware/update.json";

struct Asked
{
    QString title;
    QString text;
};

// High byte first: 768 is 0x0300 and becomes the bytes 03 00. Values above 65535 would lose their
// upper bits.
QByteArray be16(int v)
{
    QByteArray b;
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
    return b;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A short write counts as a failure too. The file is closed when f goes out of scope, so the
// content is on disk for whoever opens it next.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// A file that cannot be opened gives a marker text instead of empty content, so a comparison with
// the expected bytes fails and shows why.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replies are children of their manager until they are deleted, so this becomes true when the
// reply object is gone, not merely when it has finished. A null manager gives false, so a wait on
// this also fails if no check was ever started.
bool noReplyLeft(QNetworkAccessManager *manager)
{
    return manager && manager->findChildren<QNetworkReply *>().isEmpty();
}
}

// Most tests run the same way: set what the server answers, make a window, wait until the program
// check's reply is gone, then trigger the firmware check and look at the questions, files and
// serial bytes that result. The server lives through all tests while window, terminal and
// directory are made anew for each data row, so request counts are compared with a count taken
// beforehand.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void versionComparison_data();
    void versionComparison();
    void boxVersionInUse_data();
    void boxVersionInUse();
    void programCheck_data();
    void programCheck();
    void updateSwitchOffSendsNothing();
    void updateServerSetting_data();
    void updateServerSetting();
    void firmwareManifest_data();
    void firmwareManifest();
    void firmwareCheckOncePerRun();
    void firmwareDownloadThenUpgrade();
    void downloadWithoutSizeLeavesLabel();
    void failedDownloadStartsNoUpgrade_data();
    void failedDownloadStartsNoUpgrade();
    void messageBoxesShowPlainText_data();
    void messageBoxesShowPlainText();

private:
    // The default text is a marker, not an address: makeWindow replaces it with the base address
    // of the running server, whose port is not known here.
    void makeWindow(bool update = true, const QString &serverSetting = QStringLiteral("<test server>"));
    bool connectWindow();
    // The label is found by its object name. Without a label of that name in the firmware dialog
    // the lookup returns null, so a rename there must be followed here.
    QString status() const { return window->dialogFirmware->findChild<QLabel *>("labelStatus")->text(); }
    void serveFirmware(const QString &version = "2.0.1");
    QByteArray modeSetFrame() const;

    TestHttpsServer server;
    // Members are destroyed from the last to the first, so the window goes before the terminal and
    // the directory it uses, the same order cleanup() follows.
    std::unique_ptr<QTemporaryDir> appDir;
    std::unique_ptr<TestPty> pty;
    std::unique_ptr<MainWindow> window;
    WindowSeams realSeams; // the window's own, before the tests replace them
    QList<Asked> asked;
    QList<QUrl> opened;
    bool answerYes = false;
    QByteArray dat;
    QByteArray ini;
};

// Runs once, before the first test and before the data functions, which is why those may already
// ask the server for addresses. The TLS configuration is handed over before any window exists, as
// a window sends its first request when it is made.
void TestUpdateCheck::initTestCase()
{
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Version::text()));
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    SecureRequest::setSslConfiguration(server.clientConfiguration());
    // 1636 bytes: two pieces of 768 and a last one of 100, so the upgrade also has to carry a
    // piece that is not full. The pattern makes neighbouring bytes differ, so a shifted or dropped
    // byte shows in the comparison.
    for (int i = 0; i < 2 * 768 + 100; ++i)
        dat.append(char((i * 31) & 0xFF));
    // The 768 and the 3 agree with dat, which makes three pieces of at most 768 bytes; a change to
    // the length of dat must be carried over here. The version text ends with a zero byte and is
    // the one serveFirmware() offers by default.
    ini = QByteArray("UP") + be16(1) + be16(768) + be16(3) + QByteArray(4, '\0') + "2.0.1" + QByteArray(1, '\0');
}

// Runs before each data row. The new directory keeps settings and firmware files of one row from
// reaching the next, and the override must be set before makeWindow() writes the settings there.
void TestUpdateCheck::init()
{
    appDir = std::make_unique<QTemporaryDir>();
    AppPaths::setAppDirOverride(appDir->path());
    asked.clear();
    opened.clear();
    answerYes = false;
    // The program check at start-up finds nothing newer unless a test says so.
    server.setBody(ProgramPath, json({{"version", Version::text()}, {"url", "https://downloads.invalid/t.zip"}}));
}

// The window goes first, while its terminal and directory still exist. The override is cleared
// before the directory is removed, so the paths do not point to a deleted place.
void TestUpdateCheck::cleanup()
{
    window.reset();
    pty.reset();
    AppPaths::setAppDirOverride(QString());
    appDir.reset();
}

void TestUpdateCheck::makeWindow(bool update, const QString &serverText)
{
    QSettings store(AppPaths::settingsFile(), QSettings::IniFormat);
    store.setValue("Update", update);
    store.setValue("updateServer",
                   serverText == QLatin1String("<test server>") ? server.baseUrl().toString() : serverText);
    store.sync();
    window = std::make_unique<MainWindow>();
    realSeams = window->seams;
    // The program check's reply is still on its way: its answer finds these.
    window->seams.question = [this](QWidget *, const QString &title, const QString &text) {
        asked.append({title, text});
        // Read when the question comes, not when the window is made, so a test may set answerYes
        // after makeWindow(), as the firmware tests do to leave the program check unaffected.
        return answerYes;
    };
    window->seams.openUrl = [this](const QUrl &url) {
        opened.append(url);
        return true;
    };
}

// Built from what the window has selected at the moment of the call, so the expected frame follows
// the settings in use and not a fixed mode.
QByteArray TestUpdateCheck::modeSetFrame() const
{
    return Comm::modeSetFrame(window->settings->comboBoxMode->currentIndex(),
                              window->settings->comboBoxBaud->currentIndex());
}

// Needs a window from makeWindow(). It is called after the program check is over, so that what
// follows on the line belongs to the test.
bool TestUpdateCheck::connectWindow()
{
    pty = std::make_unique<TestPty>();
    return PtyConnect::connect(*window, *pty);
}

// The version changes the manifest alone; the file names and the version inside ini stay 2.0.1. A
// test passing "1.0" therefore offers something older than a box with 2.0.1, and no file is
// fetched.
void TestUpdateCheck::serveFirmware(const QString &version)
{
    server.setBody(FirmwarePath, json({{"version", version},
                                       {"DAT", server.url("/fw/DAT_2.0.1.bin").toString()},
                                       {"INI", server.url("/fw/INI_2.0.1.bin").toString()},
                                       {"COF", server.url("/fw/COF_2.0.1.bin").toString()}}));
    server.setBody("/fw/DAT_2.0.1.bin", dat);
    server.setBody("/fw/INI_2.0.1.bin", ini);
    server.setBody("/fw/COF_2.0.1.bin", "cof");
}

// The rows fix the order: parts count as numbers, so 1.10 is after 1.9; a further part makes a
// version newer even when it is zero, so 1.2.0 is after 1.2; text behind the number is ignored, so
// 1.3-beta counts as 1.3. Equal versions are never newer.
void TestUpdateCheck::versionComparison_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("inUse");
    QTest::addColumn<bool>("newer");
    QTest::newRow("1.2.6 after 1.2.5") << "1.2.6" << "1.2.5" << true;
    QTest::newRow("1.3 after 1.2.5") << "1.3" << "1.2.5" << true;
    QTest::newRow("1.2.5 equal") << "1.2.5" << "1.2.5" << false;
    QTest::newRow("1.2.4 older") << "1.2.4" << "1.2.5" << false;
    QTest::newRow("1.2.0 after 1.2") << "1.2.0" << "1.2" << true;
    QTest::newRow("1.2 not after 1.2.0") << "1.2" << "1.2.0" << false;
    QTest::newRow("1.10 after 1.9") << "1.10" << "1.9" << true;
    QTest::newRow("1.9 not after 1.10") << "1.9" << "1.10" << false;
    QTest::newRow("1.3-beta read as 1.3") << "1.3-beta" << "1.2.5" << true;
    // From here on at least one side has no leading number. "1.0" sorts before "beta" and "gamma"
    // after it, as plain text would, and any version is newer than an empty one.
    QTest::newRow("1.0 not after beta") << "1.0" << "beta" << false;
    QTest::newRow("gamma after beta") << "gamma" << "beta" << true;
    QTest::newRow("Beta not after beta") << "Beta" << "beta" << false;
    QTest::newRow("anything after the empty text") << "0.1" << "" << true;
    QTest::newRow("empty not after empty") << "" << "" << false;
}

void TestUpdateCheck::versionComparison()
{
    QFETCH(QString, offered);
    QFETCH(QString, inUse);
    QFETCH(bool, newer);
    QCOMPARE(UpdateVersion::isNewer(offered, inUse), newer);
}

// What precedes the first underscore is dropped and later underscores stay, so A_B_3 gives B_3. A
// text without one is taken whole.
void TestUpdateCheck::boxVersionInUse_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("inUse");
    QTest::newRow("XY_2.0.1") << "XY_2.0.1" << "2.0.1";
    QTest::newRow("no underscore") << "2.0.1" << "2.0.1";
    QTest::newRow("two underscores") << "A_B_3" << "B_3";
    QTest::newRow("empty") << "" << "";
}

void TestUpdateCheck::boxVersionInUse()
{
    QFETCH(QString, box);
    QFETCH(QString, inUse);
    QCOMPARE(UpdateVersion::boxVersionInUse(box), inUse);
}

// An empty question, openedUrl or warning means that none may appear. The warning is a regular
// expression, matched at its start where the rest depends on the parser, the address or the
// network error.
void TestUpdateCheck::programCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question"); // empty: none
    QTest::addColumn<QString>("openedUrl");
    QTest::addColumn<QString>("warning");

    // The url is taken as a JSON value and not as text, so that a row can also put a number there.
    const auto manifest = [](const QString &version, const QJsonValue &url) {
        return json({{"version", version}, {"url", url}});
    };
    // The current version is spelled out here, while the program takes it from Version::text().
    // When that changes, this text and the rows around 1.2.5 have to change too.
    const QString text = "New version %1 is available.\nCurrent version: 1.2.5\nDownload now?";
    QTest::newRow("1.2.6 offered, Yes opens the url")
        << 200 << manifest("1.2.6", "https://downloads.invalid/tallyvue.zip") << true << text.arg("1.2.6")
        << "https://downloads.invalid/tallyvue.zip" << QString();
    QTest::newRow("1.3 offered, No opens nothing")
        << 200 << manifest("1.3", "https://downloads.invalid/t.zip") << false << text.arg("1.3") << QString()
        << QString();
    // Plain http is accepted here because the address is merely opened for the user. Firmware
    // files, which the program fetches itself, must come over https; firmwareManifest_data() has
    // the rows for that.
    QTest::newRow("http url opened") << 200 << manifest("2.0", "http://downloads.invalid/t.zip") << true
                                     << text.arg("2.0") << "http://downloads.invalid/t.zip" << QString();
    QTest::newRow("1.2.5 shows nothing") << 200 << manifest("1.2.5", "https://downloads.invalid/t.zip") << true
                                         << QString() << QString() << QString();
    QTest::newRow("older shows nothing") << 200 << manifest("1.2", "https://downloads.invalid/t.zip") << true
                                         << QString() << QString() << QString();
    QTest::newRow("missing url") << 200 << json({{"version", "9.9"}}) << true << QString() << QString()
                                 << "^Update json missing fields$";
    QTest::newRow("url not a string") << 200 << manifest("9.9", 42) << true << QString() << QString()
                                      << "^Update json missing fields$";
    QTest::newRow("missing version") << 200 << json({{"url", "https://downloads.invalid/t.zip"}}) << true
                                     << QString() << QString() << "^Update json missing fields$";
    // 9.9 is newer than the running version, so the scheme of the address is the one thing that
    // can hold the question back.
    QTest::newRow("file url refused") << 200 << manifest("9.9", "file:///etc/passwd") << true << QString()
                                      << QString() << "^Update json url is not an http or https address:";
    QTest::newRow("javascript url refused") << 200 << manifest("9.9", "javascript:alert(1)") << true << QString()
                                            << QString() << "^Update json url is not an http or https address:";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>hello</html>") << true << QString() << QString()
                              << "^Invalid update json:";
    // Valid JSON, but not an object, gets the same warning as text that is no JSON at all.
    QTest::newRow("JSON array") << 200 << QByteArray("[1,2]") << true << QString() << QString()
                                << "^Invalid update json:";
    QTest::newRow("HTTP error status") << 500 << QByteArray() << true << QString() << QString()
                                       << "^Update check failed:";
}

void TestUpdateCheck::programCheck()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QString, openedUrl);
    QFETCH(QString, warning);
    if (status == 200)
        server.setBody(ProgramPath, body);
    else
        server.setStatus(ProgramPath, status, "Internal Server Error");
    // The expectation has to be in place before the message comes. It also works the other way: Qt
    // Test fails the row if the warning never appears.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    answerYes = yes;
    // Taken before makeWindow(), which sends the request, and compared because the server keeps
    // counting over all rows.
    const int before = server.requestCount(ProgramPath);
    makeWindow();
    // Rows that expect no question need this wait most: without it they would pass before the
    // answer had arrived.
    QTRY_VERIFY(noReplyLeft(window->updates->programManager()));
    QCOMPARE(server.requestCount(ProgramPath), before + 1);
    if (question.isEmpty()) {
        QCOMPARE(asked.size(), 0);
    } else {
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QString("Update Available"));
        QCOMPARE(asked[0].text, question);
    }
    QCOMPARE(opened, openedUrl.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(openedUrl)});
}

// With the switch off neither check may create its network manager, so both stay null. The count
// covers all paths of the server, and the box version 1.0 is older than the offered 2.0.1, so a
// check that did run would have had something to ask.
void TestUpdateCheck::updateSwitchOffSendsNothing()
{
    serveFirmware();
    const int before = int(server.requests().size());
    makeWindow(false);
    window->boxFirmwareVersion = "XY_1.0";
    // The slot is called by name. Window and test share a thread, so it runs at once and its
    // effects can be checked on the next line.
    QMetaObject::invokeMethod(window.get(), "checkForUpdatesFirmware");
    QVERIFY(!window->updates->programManager());
    QVERIFY(!window->updates->firmwareManager());
    QVERIFY(window->updates->firmwareCheckPending()); // a later frame with the switch on still checks
    QCOMPARE(int(server.requests().size()), before);
}

void TestUpdateCheck::updateServerSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("debug");
    QTest::addColumn<QString>("warning");
    // This row is added only if the build has no update server compiled in.
    if (QByteArray(TALLYVUE_UPDATE_SERVER).isEmpty())
        QTest::newRow("not configured") << "" << "Update server not configured" << QString();
    QTest::newRow("http server refused") << "http://127.0.0.1:1" << QString()
                                         << "^Update server is not an https address:";
    // The scheme is right here, but the setting must be a bare server address: the program adds
    // the path itself. It gives the same warning as the http row.
    QTest::newRow("server with a path refused") << "https://127.0.0.1:1/updates" << QString()
                                                << "^Update server is not an https address:";
}

// The setting is judged while the window is being made, so nothing is waited for. A missing
// manager shows that no request was begun, and nothing has to listen at the addresses in the rows.
void TestUpdateCheck::updateServerSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, debug);
    QFETCH(QString, warning);
    if (!debug.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(debug));
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    makeWindow(true, setting);
    QVERIFY(!window->updates->programManager());
}

void TestUpdateCheck::firmwareManifest_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("warning");
    // Here dat is the address of the file and hides the member of that name, which holds the
    // bytes. The 2.0.2 files are not served; as the question is answered with No, they are not
    // fetched either.
    const QString dat = server.url("/fw/DAT_2.0.2.bin").toString();
    const QString iniUrl = server.url("/fw/INI_2.0.2.bin").toString();
    const QString cof = server.url("/fw/COF_2.0.2.bin").toString();
    const QString text = "New version %1 is available.\nCurrent version: %2\nUpdate now?";
    QTest::newRow("XY_2.0.1 compared as 2.0.1, 2.0.2 offered")
        << json({{"version", "2.0.2"}, {"DAT", dat}, {"INI", iniUrl}, {"COF", cof}}) << "XY_2.0.1"
        << text.arg("2.0.2", "2.0.1") << QString();
    QTest::newRow("XY_2.0.1 equal to 2.0.1")
        << json({{"version", "2.0.1"}, {"DAT", dat}, {"INI", iniUrl}, {"COF", cof}}) << "XY_2.0.1" << QString()
        << QString();
    QTest::newRow("2.0.1 without underscore")
        << json({{"version", "2.0.1"}, {"DAT", dat}, {"INI", iniUrl}, {"COF", cof}}) << "2.0.1" << QString()
        << QString();
    QTest::newRow("empty box version always offered")
        << json({{"version", "0.1"}, {"DAT", dat}, {"INI", iniUrl}, {"COF", cof}}) << "" << text.arg("0.1", "")
        << QString();
    QTest::newRow("missing COF") << json({{"version", "9.0"}, {"DAT", dat}, {"INI", iniUrl}}) << "XY_1.0"
                                 << QString() << "^Update json missing fields$";
    // Just the scheme is changed, so host, port and path cannot be the reason for the refusal. One
    // wrong address among the three is enough to drop the whole offer, as the INI row also shows.
    QUrl plain(dat);
    plain.setScheme("http");
    QTest::newRow("DAT over http refused")
        << json({{"version", "9.0"}, {"DAT", plain.toString()}, {"INI", iniUrl}, {"COF", cof}}) << "XY_1.0"
        << QString() << "^Update json firmware address is not https:";
    QTest::newRow("INI as a file address refused")
        << json({{"version", "9.0"}, {"DAT", dat}, {"INI", "file:///tmp/INI_2.0.2.bin"}, {"COF", cof}}) << "XY_1.0"
        << QString() << "^Update json firmware address is not https:";
}

void TestUpdateCheck::firmwareManifest()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, box);
    QFETCH(QString, question);
    QFETCH(QString, warning);
    server.setBody(FirmwarePath, manifest);
    makeWindow(true);
    // The program check is finished first, so that questions and warnings from here on come from
    // the firmware check.
    QTRY_VERIFY(noReplyLeft(window->updates->programManager()));
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    // An old file laid out as a probe: accepting an update empties the firmware directory, so it
    // would be gone if the program had gone ahead without a Yes.
    QVERIFY(writeFile(AppPaths::firmwareDir() + "/DAT_old.bin", "old"));
    window->boxFirmwareVersion = box;
    QMetaObject::invokeMethod(window.get(), "checkForUpdatesFirmware");
    // The check counts as done when its request starts, not when the answer comes. That keeps a
    // second version frame arriving in between from sending another request.
    QVERIFY(!window->updates->firmwareCheckPending());
    QTRY_VERIFY(noReplyLeft(window->updates->firmwareManager()));
    if (question.isEmpty()) {
        QCOMPARE(asked.size(), 0);
    } else {
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QString("Firmware Update Available"));
        QCOMPARE(asked[0].text, question);
    }
    // No: the firmware directory stays as it was and nothing is fetched.
    QVERIFY(QFile::exists(AppPaths::firmwareDir() + "/DAT_old.bin"));
    QVERIFY(!window->downloader->isBusy());
}

void TestUpdateCheck::firmwareCheckOncePerRun()
{
    serveFirmware("1.0"); // not newer: no question
    makeWindow(true);
    QTRY_VERIFY(noReplyLeft(window->updates->programManager()));
    QVERIFY(connectWindow());
    const int before = server.requestCount(FirmwarePath);
    const QByteArray text = "XY_2.0.1";
    // The payload is one length byte followed by the text: for XY_2.0.1 that is 8 and then the
    // eight characters.
    const QByteArray frame = AdapterFrame::build(AdapterFrame::TypeVersion, QByteArray(1, char(text.size())) + text);
    QVERIFY(pty->write(frame));
    QTRY_COMPARE(window->boxFirmwareVersion, QString(text));
    QTRY_VERIFY(noReplyLeft(window->updates->firmwareManager()));
    // Both texts differ from the first, so even a changed version must not start another check.
    // Frames are handled in order, so once the last version shows, the one before it has been
    // dealt with too.
    for (const QByteArray &later : {QByteArray("XY_2.0.2"), QByteArray("XY_2.0.3")})
        QVERIFY(pty->write(
            AdapterFrame::build(AdapterFrame::TypeVersion, QByteArray(1, char(later.size())) + later)));
    QTRY_COMPARE(window->boxFirmwareVersion, QString("XY_2.0.3"));
    QVERIFY(noReplyLeft(window->updates->firmwareManager())); // no second request was made
    QCOMPARE(server.requestCount(FirmwarePath), before + 1);
    QCOMPARE(asked.size(), 0);
}

// The whole path in one go: version frame, manifest, question, three downloads, file check, boot
// command, transfer to the simulated box and the mode set again at the end.
void TestUpdateCheck::firmwareDownloadThenUpgrade()
{
    serveFirmware();
    makeWindow(true);
    QTRY_VERIFY(noReplyLeft(window->updates->programManager()));
    QVERIFY(connectWindow());
    // Files of an earlier version, which must be gone afterwards: the directory listing further
    // down allows the three new names and nothing else.
    QVERIFY(writeFile(AppPaths::firmwareDir() + "/INI_1.0.bin", "UP"));
    QVERIFY(writeFile(AppPaths::firmwareDir() + "/DAT_1.0.bin", "old"));
    QStringList labels;
    // Slots run in the order they were connected. The window connected its own in its constructor,
    // so the label is already up to date when it is read here.
    connect(window->downloader, &Downloader::progress, this, [&] { labels.append(status()); });
    answerYes = true;

    const QByteArray text = "XY_2.0.0";
    QVERIFY(pty->write(AdapterFrame::build(AdapterFrame::TypeVersion, QByteArray(1, char(text.size())) + text)));
    const QByteArray boot = Comm::bootFrame();
    // The boot command is sent after the downloads and the file check, so its arrival means that
    // all of these are over and their results can be compared without further waiting.
    QCOMPARE(pty->readAtLeast(int(boot.size()), 10000), boot);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].text, QString("New version 2.0.1 is available.\nCurrent version: 2.0.0\nUpdate now?"));
    QVERIFY(window->dialogFirmware->isVisible());
    QCOMPARE(status(), QString("File ok"));
    QVERIFY(labels.contains("DAT_2.0.1.bin 100%"));
    QVERIFY(labels.contains("INI_2.0.1.bin 100%"));
    QVERIFY(labels.contains("COF_2.0.1.bin 100%"));
    QCOMPARE(QDir(AppPaths::firmwareDir()).entryList(QDir::Files, QDir::Name),
             (QStringList{"COF_2.0.1.bin", "DAT_2.0.1.bin", "INI_2.0.1.bin"}));
    QVERIFY(window->fwUpgrade->upgradeInProgress);

    // After the boot command the link has a reconnect timer running; the box begins to speak once
    // that has stopped.
    QTRY_VERIFY(!window->connection->link()->reconnectTimer()->isActive());
    LoaderPeer box;
    QVERIFY(pty->write(box.start()));
    QElapsedTimer timer;
    timer.start();
    // LoaderPeer plays the box: it is fed what the program writes and its answers go back, until
    // it has everything or ten seconds have passed. An empty answer means it has nothing to say
    // yet.
    while (!box.finished() && timer.elapsed() < 10000) {
        const QByteArray answer = box.feed(pty->read(100));
        if (!answer.isEmpty())
            QVERIFY(pty->write(answer));
    }
    QVERIFY(box.finished());
    // Equal to the byte, so the last piece of 100 arrived without padding.
    QCOMPARE(box.image(), dat);
    const QByteArray modeSet = modeSetFrame();
    QCOMPARE(pty->readAtLeast(int(modeSet.size()), 5000), modeSet);
    QCOMPARE(status(), QString("Upgrade end: upgrade succeeded, firmware version 2.0.1 sent"));
}

// Qt reports a total of -1 when the size of a reply is unknown. No percentage can be worked out
// then, so the label has to keep the text it had.
void TestUpdateCheck::downloadWithoutSizeLeavesLabel()
{
    serveFirmware();
    TestHttpsServer::Route route;
    route.body = QByteArray(300000, 'd');
    route.announceSize = false;
    route.inTwoParts = true;
    server.setRoute("/fw/DAT_2.0.1.bin", route);
    makeWindow(true);
    QTRY_VERIFY(noReplyLeft(window->updates->programManager()));
    QList<QPair<qint64, QString>> seen; // total, label after the window's handler
    connect(window->downloader, &Downloader::progress, this,
            [&](const QString &, qint64, qint64 total) { seen.append({total, status()}); });
    QSignalSpy finished(window->downloader, &Downloader::allFinished);
    answerYes = true;
    window->boxFirmwareVersion = "XY_1.0";
    QMetaObject::invokeMethod(window.get(), "checkForUpdatesFirmware");
    QVERIFY(finished.wait(10000));
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.first().first, qint64(-1));
    QCOMPARE(seen.first().second, QString("Fetching firmware..."));
    // The other two files do have a size and may change the label. So each step without a total is
    // compared with the label just before it, not with the first text.
    for (int i = 1; i < seen.size(); ++i)
        if (seen[i].first <= 0)
            QCOMPARE(seen[i].second, seen[i - 1].second);
}

// The files are fetched in the order DAT, INI, COF and the second one fails in both rows. DAT is
// therefore complete and stays, and COF is not fetched any more.
void TestUpdateCheck::failedDownloadStartsNoUpgrade_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("HTTP error status") << "404" << "Download of INI_2.0.1.bin failed: HTTP status 404 Not Found"
                                       << QStringList{"DAT_2.0.1.bin"};
    QTest::newRow("file cannot be written") << "directory" << "Download of INI_2.0.1.bin failed: cannot write the file"
                                            << QStringList{"DAT_2.0.1.bin"};
}

void TestUpdateCheck::failedDownloadStartsNoUpgrade()
{
    QFETCH(QString, failure);
    QFETCH(QString, label);
    QFETCH(QStringList, left);
    serveFirmware();
    if (failure == "404")
        server.setStatus("/fw/INI_2.0.1.bin", 404, "Not Found");
    makeWindow(true);
    QTRY_VERIFY(noReplyLeft(window->updates->programManager()));
    QVERIFY(connectWindow());
    // A directory of the same name makes opening the file for writing fail, whatever rights the
    // test runs with.
    if (failure == "directory") {
        // Stands in the way after the directory was emptied (subdirectories stay).
        QVERIFY(QDir().mkpath(AppPaths::firmwareDir() + "/INI_2.0.1.bin"));
    }
    QSignalSpy failed(window->downloader, &Downloader::failed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Firmware download failed:"));
    answerYes = true;
    window->boxFirmwareVersion = "XY_1.0";
    QMetaObject::invokeMethod(window.get(), "checkForUpdatesFirmware");
    QVERIFY(failed.wait(10000));
    QVERIFY2(status().startsWith(label), qPrintable(status()));
    QVERIFY(!window->fwUpgrade->upgradeInProgress);
    QVERIFY(!window->connection->link()->reconnectTimer()->isActive());
    // Hidden files are listed too, so a partial or temporary file left behind would be noticed.
    // Directories are not, so the one standing in the way of INI does not count.
    QCOMPARE(QDir(AppPaths::firmwareDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
    QCOMPARE(readFile(AppPaths::firmwareDir() + "/DAT_2.0.1.bin"), dat);
    QCOMPARE(pty->read(100), QByteArray()); // no boot command
}

void TestUpdateCheck::messageBoxesShowPlainText_data()
{
    QTest::addColumn<bool>("question");
    QTest::addColumn<QString>("text");
    QTest::newRow("offered version with a link") << true
        << "New version <a href='file:///etc/passwd'>9.9</a> is available.\nCurrent version: 1.2.5\nDownload now?";
    QTest::newRow("file name with markup") << false << "Cannot open file: <img src='x'>";
}

// The real boxes, not the test's stand-ins: what the server or a file name
// brings in is shown as it is, never as markup.
void TestUpdateCheck::messageBoxesShowPlainText()
{
    QFETCH(bool, question);
    QFETCH(QString, text);
    // Guards the test itself: with a text that does not look like markup, an automatic box would
    // show it unchanged as well.
    QVERIFY(Qt::mightBeRichText(text)); // an automatic box would read it as markup
    makeWindow(false);
    // Starts as a value other than the expected one, so the comparison fails if the box was never
    // reached.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QMessageBox::StandardButtons buttons;
    QTimer poll;
    // The real box blocks its caller in an event loop of its own, so it has to be read and closed
    // from a timer started beforehand. Until the box is the active modal widget the timer just
    // tries again.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, so the timer cannot fire again for a box that is closing.
        poll.stop();
        format = box->textFormat();
        shown = box->text();
        buttons = box->standardButtons();
        box->button(question ? QMessageBox::No : QMessageBox::Ok)->click();
    });
    poll.start(5);
    // The poll answers this with No, so the real question must return false. For the warning it
    // presses Ok, the one button that box has.
    if (question)
        QVERIFY(!realSeams.question(window.get(), "Update Available", text));
    else
        realSeams.warning(window.get(), "File Error", text);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, text);
    QCOMPARE(buttons, question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::StandardButtons(QMessageBox::Ok));
}

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
