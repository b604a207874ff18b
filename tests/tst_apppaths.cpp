// Where settings, firmware and other files go: next to the executable when
// its folder is writable and not an installed tree, in the user's folders
// otherwise. Real windows and a real downloader write into temporary trees.
#include "app/logfiles.h"
#include "base/apppaths.h"
#include "app/mainwindow.h"
#include "firmware/downloader.h"
#include "support/tmpfs.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// A tree as an installation or a copy leaves it: <root>/bin for the
// executable, the user's folders beside it.
bool canWriteIn(const QString &dir)
{
    QFile probe(dir + "/probe");
    return probe.open(QIODevice::WriteOnly) && probe.remove();
}

struct Tree
{
    QTemporaryDir root;
    QString bin() const { return root.filePath("bin"); }
    QString config() const { return root.filePath("home/config/tallyvue"); }
    QString data() const { return root.filePath("home/data/tallyvue"); }

    bool make(bool installed)
    {
        if (!QDir().mkpath(bin()))
            return false;
        if (!installed)
            return true;
        QDir().mkpath(root.filePath("share/applications"));
        QFile entry(root.filePath("share/applications/tallyvue.desktop"));
        return entry.open(QIODevice::WriteOnly) && entry.write("[Desktop Entry]\n") > 0;
    }
    QStringList filesIn(const QString &dir) const
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};
}

class TestAppPaths : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_tree = std::make_unique<Tree>(); }
    void cleanup();
    void whereFilesGo_data();
    void whereFilesGo();
    void userFoldersAreTheStandardOnes();

private:
    std::unique_ptr<Tree> m_tree;
    std::unique_ptr<ReadOnlyMount> m_readOnly; // over the tree's bin, where permissions do not stop this user
};

void TestAppPaths::cleanup()
{
    AppPaths::setAppDirOverride(QString());
    AppPaths::setUserDirsOverride(QString(), QString());
    m_readOnly.reset();
    if (m_tree)
        QFile::setPermissions(m_tree->bin(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_tree.reset();
}

void TestAppPaths::whereFilesGo_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("portable");
    QTest::newRow("own writable folder") << false << false << true;
    QTest::newRow("installed tree") << true << false << false;
    QTest::newRow("read-only folder") << false << true << false;
}

void TestAppPaths::whereFilesGo()
{
    QFETCH(bool, installed);
    QFETCH(bool, readOnly);
    QFETCH(bool, portable);
    Tree &tree = *m_tree;
    QVERIFY(tree.make(installed));
    if (readOnly) {
        QVERIFY(QFile::setPermissions(tree.bin(), QFile::ReadOwner | QFile::ExeOwner));
        if (canWriteIn(tree.bin())) {
            // Root writes whatever the permissions say: a read-only file
            // system stops it.
            m_readOnly = std::make_unique<ReadOnlyMount>(tree.bin());
            if (!m_readOnly->isMounted())
                QSKIP(qPrintable(m_readOnly->error()));
            QVERIFY(!canWriteIn(tree.bin()));
        }
    }
    AppPaths::setAppDirOverride(tree.bin());
    AppPaths::setUserDirsOverride(tree.config(), tree.data());

    QCOMPARE(AppPaths::isPortable(), portable);
    const QString config = portable ? tree.bin() : tree.config();
    const QString data = portable ? tree.bin() : tree.data();
    QCOMPARE(AppPaths::configDir(), config);
    QCOMPARE(AppPaths::settingsFile(), config + "/settings.ini");
    QCOMPARE(AppPaths::dataDir(), data);
    QCOMPARE(AppPaths::firmwareDir(), data + "/firmware");
    QCOMPARE(AppPaths::captureDir(), data + "/captures");
    QCOMPARE(AppPaths::dataPath("replays"), data + "/replays");
    if (portable)
        QCOMPARE(AppPaths::defaultLogDir(), tree.bin());
    else
        QVERIFY(!AppPaths::defaultLogDir().startsWith(tree.root.path()));

    // A run of the program: the downloader makes the firmware folder, the
    // window writes settings.ini when it closes, starting the log dialogs
    // in the default folder.
    {
        Downloader downloader;
        MainWindow window;
        QCOMPARE(window.logFiles->logPath(), AppPaths::defaultLogDir());
    }
    QVERIFY(QFileInfo(data + "/firmware").isDir());
    QVERIFY(QFileInfo::exists(config + "/settings.ini"));
    if (!portable)
        QCOMPARE(tree.filesIn(tree.bin()), QStringList());
}

void TestAppPaths::userFoldersAreTheStandardOnes()
{
    QVERIFY(m_tree->make(true));
    AppPaths::setAppDirOverride(m_tree->bin());
    QVERIFY(!AppPaths::isPortable());
    QCOMPARE(AppPaths::configDir(), QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    QCOMPARE(AppPaths::dataDir(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QTEST_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
