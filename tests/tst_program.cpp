// The built program as a user starts it.
#include <QProcess>
#include <QtTest>

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void version_data();
    void version();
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

QTEST_APPLESS_MAIN(TestProgram)
#include "tst_program.moc"
