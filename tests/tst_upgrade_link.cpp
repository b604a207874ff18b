// A firmware upgrade over a real pseudo-terminal: the box asks for it with an
// upgrade request frame, the window sends the boot command, reconnects, the
// upgrader talks to the loader peer, and the box gets its mode again after.
#include "base/apppaths.h"
#include "app/mainwindow.h"
#include "app/portconnection.h"
#include "firmware/fwupgrade.h"
#include "link/adapterframe.h"
#include "link/comm.h"
#include "link/linksession.h"
#include "settings/settings.h"
#include "sim/loaderpeer.h"
#include "support/pty.h"
#include "support/ptyconnect.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// High byte first, as the INI fields need it: 768 gives 03 00. Only the low 16 bits survive, so
// 65535 (FF FF) is the largest count a test can ask for.
QByteArray be16(int v)
{
    QByteArray b;
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
    return b;
}

// True only when the file opened and took the whole content. The QFile closes on return, so the
// bytes are out before the caller triggers an upgrade. Empty content succeeds too (0 == 0) and
// leaves an empty file, which the "DAT empty" row needs.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}
}

// Each test function, and each data row, gets its own folder, pseudo-terminal and window from
// init(), so no firmware file or link state passes from one row to the next.
class TestUpgradeLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void upgradeRequestRunsTheWholeUpgrade();
    void upgradeRequestWithoutFirmware_data();
    void upgradeRequestWithoutFirmware();
    void dialogSaysWhereTheFilesComeFrom();

private:
    bool connectWindow();
    // Looks the label up by its object name at each call; the callers use the result without a
    // null check, so the name has to stay in step with the dialog.
    QLabel *status() const { return window->dialogFirmware->findChild<QLabel *>("labelStatus"); }

    // Members are destroyed in reverse order, so even without cleanup() the window would go before
    // the pty, and the folder last.
    std::unique_ptr<QTemporaryDir> appDir;
    std::unique_ptr<TestPty> pty;
    std::unique_ptr<MainWindow> window;
};

void TestUpgradeLink::init()
{
    // The order matters: the override comes before settingsFile() and firmwareDir() are asked for
    // their paths, and the settings are on disk before the window is constructed.
    appDir = std::make_unique<QTemporaryDir>();
    AppPaths::setAppDirOverride(appDir->path());
    QSettings ini(AppPaths::settingsFile(), QSettings::IniFormat);
    ini.setValue("Update", false);
    ini.sync();
    // writeFile() cannot create a missing folder, so it has to exist before a test puts its INI
    // and DAT files there.
    QDir().mkpath(AppPaths::firmwareDir());
    pty = std::make_unique<TestPty>();
    window = std::make_unique<MainWindow>();
}

void TestUpgradeLink::cleanup()
{
    // Taken down in reverse of init(): the window goes while its port and folder still exist, and
    // the override is dropped before the folder it names is deleted.
    window.reset();
    pty.reset();
    AppPaths::setAppDirOverride(QString());
    appDir.reset();
}

bool TestUpgradeLink::connectWindow()
{
    return PtyConnect::connect(*window, *pty);
}

void TestUpgradeLink::upgradeRequestRunsTheWholeUpgrade()
{
    QVERIFY(connectWindow());
    QByteArray dat;
    // 2 * 768 + 300 = 1836 bytes: two full packets and a last one of 300, so the INI below asks
    // for 3 packets and the short last packet is covered too.
    for (int i = 0; i < 2 * 768 + 300; ++i)
        dat.append(char((i * 13) & 0xFF));
    // "UP", then three 16-bit fields, the second being the packet size (768) and the third the
    // packet count (3), four zero bytes and the version with its closing NUL: 18 bytes in all.
    const QByteArray ini =
        QByteArray("UP") + be16(1) + be16(768) + be16(3) + QByteArray(4, '\0') + "2.0.1" + QByteArray(1, '\0');
    QVERIFY(writeFile(AppPaths::firmwareDir() + "/INI_2.0.1.bin", ini));
    QVERIFY(writeFile(AppPaths::firmwareDir() + "/DAT_2.0.1.bin", dat));

    QVERIFY(pty->write(AdapterFrame::build(AdapterFrame::TypeUpgradeRequest)));
    const QByteArray boot = Comm::bootFrame();
    // The boot command has to be the first thing the window sends after the request; any byte
    // before it would fail the comparison.
    QCOMPARE(pty->readAtLeast(int(boot.size())), boot);
    QVERIFY(window->dialogFirmware->isVisible());
    QVERIFY(window->fwUpgrade->upgradeInProgress);
    // The box restarts into its loader; the window reopens the port meanwhile.
    QTRY_VERIFY(!window->connection->link()->reconnectTimer()->isActive());
    QVERIFY(window->settings->serialPort->isOpen());

    // Plays the box's loader from here on. It speaks first: start() gives the bytes that open the
    // exchange, and the loop below then carries data both ways.
    LoaderPeer box("LDR_1.4");
    QVERIFY(pty->write(box.start()));
    QElapsedTimer timer;
    timer.start();
    // The 10-second limit keeps a stalled transfer from hanging the test; the check after the loop
    // tells a finished box from a timeout.
    while (!box.finished() && timer.elapsed() < 10000) {
        const QByteArray fromProgram = pty->read(100);
        const QByteArray answer = box.feed(fromProgram);
        if (!answer.isEmpty())
            QVERIFY(pty->write(answer));
    }
    QVERIFY(box.finished());
    // Both files must arrive byte for byte, the INI with its closing NUL and the image at 1836
    // bytes, with no padding left from the short packet.
    QCOMPARE(box.ini(), ini);
    QCOMPARE(box.image(), dat);

    // After the end the box comes back and gets its mode again.
    const QByteArray modeSet = Comm::modeSetFrame(window->settings->comboBoxMode->currentIndex(),
                                                  window->settings->comboBoxBaud->currentIndex());
    QCOMPARE(pty->readAtLeast(int(modeSet.size()), 5000), modeSet);
    QCOMPARE(status()->text(), QString("Upgrade end: upgrade succeeded, firmware version 2.0.1 sent"));
    QCOMPARE(window->dialogFirmware->findChild<QProgressBar *>("progressBar")->value(), 100);
    QVERIFY(!window->fwUpgrade->upgradeInProgress);
    QVERIFY(!window->connection->link()->reconnectTimer()->isActive());
}

void TestUpgradeLink::upgradeRequestWithoutFirmware_data()
{
    // The DAT column tells null from empty: QByteArray() writes no file, QByteArray("") writes one
    // of 0 bytes.
    QTest::addColumn<QByteArray>("ini"); // written as INI_2.0.1.bin
    QTest::addColumn<QByteArray>("dat"); // written as DAT_2.0.1.bin unless null
    QTest::addColumn<QString>("expected"); // %1: the firmware folder
    // A valid 12-byte start of an INI asking for 1 packet of 768 bytes, so each row using it fails
    // for the one reason in its name.
    const QByteArray header = QByteArray("UP") + be16(1) + be16(768) + be16(1) + QByteArray(4, '\0');
    QTest::newRow("INI without its DAT") << header << QByteArray()
                                         << "File not found: DAT_2.0.1.bin (to go with INI_2.0.1.bin) in %1";
    QTest::newRow("INI without UP") << QByteArray("XX") + header.mid(2) << QByteArray("image")
                                    << "Upgrade not started: %1/INI_2.0.1.bin does not begin with \"UP\": "
                                       "it is no firmware INI file";
    QTest::newRow("INI too short") << QByteArray("UP") << QByteArray("image")
                                   << "Upgrade not started: %1/INI_2.0.1.bin is too short (2 bytes; an INI file "
                                      "has at least 8)";
    QTest::newRow("DAT empty") << header << QByteArray("")
                               << "Upgrade not started: %1/DAT_2.0.1.bin is empty, but the INI file asks for 1 packet";
    // Counts that do not fit the DAT: each was sent and ended "succeeded".
    const auto asking = [&](int total) {
        // Same layout as the INI of the successful upgrade; only the packet count varies.
        return QByteArray("UP") + be16(1) + be16(768) + be16(total) + QByteArray(4, '\0') + "2.0.1" + QByteArray(1, '\0');
    };
    // The rows fill %2 to %4 and put "%1" back in place of %1. The multi-argument arg() replaces
    // in one pass, so that marker survives until the test fills in the folder.
    const QString mismatch = "Upgrade not started: %1/DAT_2.0.1.bin holds %2 bytes (%3 of up to 768 bytes), "
                             "but the INI file asks for %4";
    // 3940 = 5 * 768 + 100, so this image takes 6 packets, the last with 100 bytes.
    const QByteArray dat3940(3940, 'D');
    QTest::newRow("count 0, 3940 bytes") << asking(0) << dat3940
                                         << mismatch.arg("%1", "3940", "6 packets", "0 packets");
    QTest::newRow("count 1, 3940 bytes") << asking(1) << dat3940
                                         << mismatch.arg("%1", "3940", "6 packets", "1 packet");
    QTest::newRow("count 6, 100 bytes") << asking(6) << QByteArray(100, 'D')
                                        << mismatch.arg("%1", "100", "1 packet", "6 packets");
    QTest::newRow("count 65535, 3940 bytes") << asking(65535) << dat3940
                                             << mismatch.arg("%1", "3940", "6 packets", "65535 packets");
}

// The local files are at fault: the dialog says what is wrong at once, no
// boot command goes out and nothing is left waiting for the box.
void TestUpgradeLink::upgradeRequestWithoutFirmware()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, dat);
    QFETCH(QString, expected);
    QVERIFY(connectWindow());
    QVERIFY(writeFile(AppPaths::firmwareDir() + "/INI_2.0.1.bin", ini));
    if (!dat.isNull())
        QVERIFY(writeFile(AppPaths::firmwareDir() + "/DAT_2.0.1.bin", dat));
    QVERIFY(pty->write(AdapterFrame::build(AdapterFrame::TypeUpgradeRequest)));
    // The request is handled in the window's event loop, so the dialog appears some time after the
    // write; QTRY_VERIFY keeps the loop running until then.
    QTRY_VERIFY(window->dialogFirmware->isVisible());
    QCOMPARE(status()->text(), expected.arg(QDir::toNativeSeparators(AppPaths::firmwareDir())));
    QVERIFY(!window->fwUpgrade->upgradeInProgress);
    QVERIFY(!window->fwUpgrade->guardTimer->isActive());
    QVERIFY(!window->connection->link()->reconnectTimer()->isActive());
    QCOMPARE(pty->read(100), QByteArray()); // no boot command
}

// Where a technician's own firmware files go, and a way to close the dialog.
void TestUpgradeLink::dialogSaysWhereTheFilesComeFrom()
{
    // The label is filled without any upgrade request, so this test needs no connection.
    auto *folder = window->dialogFirmware->findChild<QLabel *>("labelFolder");
    QVERIFY(folder);
    QCOMPARE(folder->text(), "The firmware files (INI* and DAT*) are read from "
                                 + QDir::toNativeSeparators(AppPaths::firmwareDir())
                                 + "; the firmware download that the update check offers fills this folder.");
    window->dialogFirmware->show();
    // The click must wait until the window system has exposed the dialog.
    QVERIFY(QTest::qWaitForWindowExposed(window->dialogFirmware));
    auto *buttons = window->dialogFirmware->findChild<QDialogButtonBox *>("buttonBox");
    QVERIFY(buttons);
    QPushButton *close = buttons->button(QDialogButtonBox::Close);
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!window->dialogFirmware->isVisible());
}

QTEST_MAIN(TestUpgradeLink)
#include "tst_upgrade_link.moc"
