// The built program as a user starts it.
#include <QProcess>
#include <QtTest>

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void version_data();
    void version();
    void simulatedBoxMissing();
};

void TestProgram::version_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("long") << "--version";
    QTest::newRow("short") << "-v";
}

// The version that main() sets, as the program itself reports it.
void TestProgram::version()
{
    QFETCH(QString, option);
    QProcess program;
    program.start(QStringLiteral(TALLYVUE_PROGRAM), {option});
    QVERIFY2(program.waitForFinished(60000), qPrintable(program.errorString()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput(), QByteArray("tallyvue 1.2.5\n"));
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
#include "tst_program.moc"
