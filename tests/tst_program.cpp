// The built program as a user starts it.
#include "base/version.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

namespace {
// Runs the program to its end; withoutDisplay: as over SSH or from a script,
// with no X or Wayland display and no Qt platform chosen.
bool run(QProcess &program, const QStringList &arguments, bool withoutDisplay)
{
    if (withoutDisplay) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        program.setProcessEnvironment(environment);
    }
    program.start(QStringLiteral(TALLYVUE_PROGRAM), arguments);
    return program.waitForFinished(60000);
}
}

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void version_data();
    void version();
    void help();
    void simulatedBoxMissing();
};

void TestProgram::version_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("withoutDisplay");
    QTest::newRow("long") << "--version" << false;
    QTest::newRow("short") << "-v" << false;
    QTest::newRow("long, no display") << "--version" << true;
    QTest::newRow("short, no display") << "-v" << true;
}

// The version that main() sets, as the program itself reports it.
void TestProgram::version()
{
    QFETCH(QString, option);
    QFETCH(bool, withoutDisplay);
    QProcess program;
    QVERIFY2(run(program, {option}, withoutDisplay), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput(), QByteArray("tallyvue ") + Version::text() + "\n");
}

// Mended: without a display, --help aborted for want of one.
void TestProgram::help()
{
    QProcess program;
    QVERIFY2(run(program, {"--help"}, true), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString text = QString::fromLocal8Bit(program.readAllStandardOutput());
    QVERIFY2(text.startsWith("Usage: "), qPrintable(text));
    for (const char *option : {"--simulated-box", "--help", "--version"})
        QVERIFY2(text.contains(option), option);
}

// Built without the simulator, the program says so to --simulated-box and
// stops instead of showing a window without the box that was asked for.
void TestProgram::simulatedBoxMissing()
{
#ifndef TALLYVUE_PROGRAM_WITHOUT_SIMULATOR
    QSKIP("this program has the simulator");
#else
    QProcess program;
    program.start(QStringLiteral(TALLYVUE_PROGRAM), {"--simulated-box"});
    QVERIFY2(program.waitForFinished(60000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(program.readAllStandardError().contains(
        "\ntallyvue: --simulated-box is not available: this build has no simulated adapter box\n"));
#endif
}

QTEST_APPLESS_MAIN(TestProgram)
#include "base/version.h"
#include "tst_program.moc"
