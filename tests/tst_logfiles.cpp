// Saving the log view as text or HTML and loading a text file into it, with the
// file dialogs and message boxes replaced through the window's seams.
#include "app/logfiles.h"
#include "base/apppaths.h"
#include "view/logloader.h"
#include "view/logsaver.h"
#include "view/logview.h"
#include "app/mainwindow.h"
#include "link/linkevent.h"
#include "session/decodesession.h"
#include "support/htmllook.h"
#include "support/testrecords.h"

#include <QAction>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <memory>

namespace {
// Drives a MainWindow through saving its log view to files and loading files into it, then checks
// the bytes written, the text shown, the warnings and the status bar. Before every test and data
// row, init() builds a fresh window on temporary directories and puts lambdas in place of its
// dialogs. The lambdas answer from member variables and record each call, so a test sets the
// answers through saveLog() or openLog() and then reads the recorded lists. Saves and large loads
// go on from the event loop, so a check of their result has to wait until isSaving() or loading()
// turns false.
struct DialogCall
{
    QString title, path, filter;
};

// The filter the save dialog starts with, the first of its list.
const QString textFilter = QStringLiteral("Text File (*.txt)");
const QString htmlFilter = QStringLiteral("HTML File (*.html)");
const QString allFilter = QStringLiteral("All Files (*)");

// Has characters of two, three and four bytes in UTF-8, the last one a surrogate pair in a
// QString, so a save or load that breaks the encoding shows up in the comparisons.
const QString otherLine =
    QStringLiteral("<span style='color: green;'>0013 : \u00e4\u00df \u20ac \u65e5\u672c \U0001F600</span>");
// The view's plain text after rawLine(12, 0, "10 02") followed by otherLine. Its second line has
// to stay equal to the text inside otherLine's span; largeLoad() takes that line alone with
// section('\n', 1).
const QString shownText = QStringLiteral("0012 : 10 02\n0013 : \u00e4\u00df \u20ac \u65e5\u672c \U0001F600");

// A file that cannot be opened gives a marker instead of an empty array, so saveEmptyView() can
// tell a missing file from one that was written empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Lines of 63 characters, at least the given size in all.
QString lines(char c, qsizetype size)
{
    QString text;
    // Each pass adds 64 characters, so the size is rounded up to a multiple of 64: a size of 100
    // gives 128 characters in two lines. The overshoot is at most 63, which
    // largeLoadKeepsCharactersAcrossSlices() relies on.
    while (text.size() < size)
        text += QString(63, QLatin1Char(c)) + QLatin1Char('\n');
    return text;
}

// A short write counts as failure. The file is closed when f goes out of scope, so the bytes are
// on hand for whatever opens the path next.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
}

class TestLogFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saveDialog();
    void saveCancelled();
    void save_data();
    void save();
    void bigSaveBesideTheWindow_data();
    void bigSaveBesideTheWindow();
    void addedExtensionAsksBeforeReplacing_data();
    void addedExtensionAsksBeforeReplacing();
    void saveEmptyView_data();
    void saveEmptyView();
    void saveFailureWarns_data();
    void saveFailureWarns();

    void openDialogAndCancel();
    void loadUnopenable();
    void loadReplacesView();
    void nonAsciiRoundTrip();
    void markerLinesSavedAndLoaded();
    void loadedHtmlShowsItsSource();
    void largeLoad();
    void largeLoadKeepsCharactersAcrossSlices();
    void secondLargeLoadDropsTheFirstDocument();
    void clearStopsLargeLoad();
    void newLoadReplacesLargeLoad();
    void loadCancelled_data();
    void loadCancelled();
    void loadLargerThanTheLimit();
    void longLinesCut_data();
    void longLinesCut();

private:
    // Runs the whole save as the user would start it; an empty name plays a cancelled dialog. A
    // timeout in the QTRY_VERIFY returns from this helper only, so the calling test still runs its
    // own checks afterwards.
    void saveLog(const QString &name, const QString &filter = textFilter)
    {
        m_saveName = name;
        m_saveFilter = filter;
        // The slot is looked up by its name at run time, so renaming it still compiles and then
        // simply saves nothing.
        QMetaObject::invokeMethod(m_window.get(), "saveTextBrowserToFile");
        // The file is written beside the window: done when the saver is.
        QTRY_VERIFY(!m_window->logFiles->isSaving());
    }
    // The slot runs within this call. A small file is fully loaded on return, while a large one
    // has only begun and needs a QTRY_VERIFY on loading().
    void openLog(const QString &name) { m_openName = name; QMetaObject::invokeMethod(m_window.get(), "loadFileToTextBrowser"); }
    bool loading() const { return LogLoader::running(view()) != nullptr; }
    LogView *view() const { return m_window->findChild<LogView *>("textBrowserParsed"); }
    QString file(const QString &name) const { return m_files->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_appDir, m_files;
    // Declared after the directories so that it is destroyed before them. Its seams hold lambdas
    // that capture this test object and use the members below.
    std::unique_ptr<MainWindow> m_window;
    // What the replaced dialogs answer next. They keep their values until the next saveLog() or
    // openLog() sets them.
    QString m_saveName, m_saveFilter, m_openName;
    QList<DialogCall> m_saveCalls, m_openCalls;
    QList<QPair<QString, QString>> m_warnings, m_questions;
    bool m_answerYes = false;
};

void TestLogFiles::init()
{
    m_appDir = std::make_unique<QTemporaryDir>();
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_appDir->isValid() && m_files->isValid());
    // Set before the window is built, so that whatever the window takes from the application
    // directory, from its constructor on, comes from the temporary one.
    AppPaths::setAppDirOverride(m_appDir->path());
    m_window = std::make_unique<MainWindow>();
    m_saveCalls.clear();
    m_openCalls.clear();
    m_warnings.clear();
    m_questions.clear();
    m_answerYes = false;
    WindowSeams &s = m_window->seams;
    s.getSaveFileName = [this](QWidget *, const QString &title, const QString &path, const QString &filter,
                               QString *selectedFilter) {
        m_saveCalls.append({title, path, filter});
        // The save dialog has two results: the name it returns and the filter handed back through
        // this pointer, which picks the extension for a name that has none.
        if (selectedFilter)
            *selectedFilter = m_saveFilter;
        return m_saveName;
    };
    s.question = [this](QWidget *, const QString &title, const QString &text) {
        m_questions.append({title, text});
        return m_answerYes;
    };
    s.getOpenFileName = [this](QWidget *, const QString &title, const QString &path, const QString &filter) {
        m_openCalls.append({title, path, filter});
        return m_openName;
    };
    s.warning = [this](QWidget *, const QString &title, const QString &text) { m_warnings.append({title, text}); };
}

void TestLogFiles::cleanup()
{
    // The window goes first, while the override is still in place, so nothing it does on closing
    // meets a different application directory.
    m_window.reset();
    AppPaths::setAppDirOverride(QString());
}

void TestLogFiles::saveDialog()
{
    saveLog(QString());
    QCOMPARE(m_saveCalls.size(), 1);
    QCOMPARE(m_saveCalls[0].title, QStringLiteral("Save Log File"));
    QCOMPARE(m_saveCalls[0].filter, QStringLiteral("Text File (*.txt);;HTML File (*.html);;All Files (*)"));
    // The suggested name is the directory, "Log_", eight digits, an underscore and six digits,
    // with no extension: Log_12345678_123456 would match. The directory is escaped because a
    // temporary path may contain characters that mean something in a pattern.
    const QRegularExpression name("^" + QRegularExpression::escape(m_appDir->path()) + "/Log_\\d{8}_\\d{6}$");
    QVERIFY2(name.match(m_saveCalls[0].path).hasMatch(), qPrintable(m_saveCalls[0].path));
}

void TestLogFiles::saveCancelled()
{
    m_window->appendRecord(TestRecords::rawLine(12, 0, "10 02"));
    saveLog(QString());
    // Cancelling must not move the directory the next dialog starts in; it is still the
    // application directory.
    QCOMPARE(m_window->logFiles->logPath(), m_appDir->path());
    QVERIFY(QDir(m_files->path()).isEmpty());
    QVERIFY(m_warnings.isEmpty());
}

void TestLogFiles::save_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("saved"); // the file written; empty: none
    QTest::addColumn<QString>("kind");  // "text", "html" or "none"
    QTest::newRow("capture.txt") << "capture.txt" << textFilter << "capture.txt" << "text";
    QTest::newRow("capture.TXT") << "capture.TXT" << textFilter << "capture.TXT" << "text";
    QTest::newRow("capture.html") << "capture.html" << textFilter << "capture.html" << "html";
    QTest::newRow("capture.Html") << "capture.Html" << textFilter << "capture.Html" << "html";
    QTest::newRow("capture.txt, HTML filter: the name decides") << "capture.txt" << htmlFilter << "capture.txt" << "text";
    // An extension other than .txt or .html is refused whatever the filter, rather than having a
    // second one added. Only names without an extension are completed.
    QTest::newRow("capture.log, all files, saves nothing") << "capture.log" << allFilter << "" << "none";
    QTest::newRow("capture.log, text filter, saves nothing") << "capture.log" << textFilter << "" << "none";
    QTest::newRow("capture.htm saves nothing") << "capture.htm" << htmlFilter << "" << "none";
    // Mended: a name without an extension gets the chosen filter's.
    QTest::newRow("mylog, text filter") << "mylog" << textFilter << "mylog.txt" << "text";
    QTest::newRow("mylog, HTML filter") << "mylog" << htmlFilter << "mylog.html" << "html";
    QTest::newRow("mylog, all files: plain text") << "mylog" << allFilter << "mylog.txt" << "text";
    // The trailing dot is not doubled: the result is mylog.html, not mylog..html.
    QTest::newRow("mylog. ends in a dot") << "mylog." << htmlFilter << "mylog.html" << "html";
    // The only dot is the leading one, so the name counts as having no extension. The saved
    // .mylog.txt is a hidden file on Unix, which is why save() lists the directory with
    // QDir::Hidden.
    QTest::newRow(".mylog is a name, not an extension") << ".mylog" << textFilter << ".mylog.txt" << "text";
}

void TestLogFiles::save()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, saved);
    QFETCH(QString, kind);
    // A directory of its own, different from both temporary roots, so that the change of logPath()
    // can be seen.
    QVERIFY(QDir(m_files->path()).mkdir("logs"));
    const QString path = file("logs/" + saved);
    m_window->appendRecord(TestRecords::rawLine(12, 0, "10 02"));
    m_window->logView()->appendLine(lookOfHtml(otherLine));

    saveLog(file("logs/" + name), filter);
    QVERIFY(m_questions.isEmpty());
    // Checked before the branch on kind: the directory is remembered even when the name is refused
    // and nothing is written.
    QCOMPARE(m_window->logFiles->logPath(), file("logs"));
    if (kind == "none") {
        QCOMPARE(QDir(file("logs")).entryList(QDir::Files | QDir::Hidden), QStringList());
        // Mended: the user is told why nothing was saved.
        QCOMPARE(m_warnings.size(), 1);
        QCOMPARE(m_warnings[0].first, QStringLiteral("Save Log File"));
        QCOMPARE(m_warnings[0].second,
                 QStringLiteral("The log was not saved: %1 ends neither in .txt nor in .html.\n"
                                "Choose a name ending in .txt for plain text or .html for HTML.")
                     .arg(name));
    } else {
        QVERIFY(m_warnings.isEmpty());
        QCOMPARE(QDir(file("logs")).entryList(QDir::Files | QDir::Hidden), QStringList {saved});
    }
    if (kind == "text") {
        QCOMPARE(readFile(path), shownText.toUtf8());
    } else if (kind == "html") {
        const QByteArray html = readFile(path);
        // The view is the reference for the whole document; the checks after it make sure that
        // this reference itself holds the colour and the characters expected.
        QCOMPARE(html, view()->toHtml().toUtf8());
        QVERIFY(html.startsWith("<!DOCTYPE HTML"));
        QVERIFY(html.contains("color:#0000ff;\">0012 : 10 02</span>"));
        QVERIFY(html.contains(QStringLiteral("\u65e5\u672c \U0001F600").toUtf8()));
    }

    saveLog(QString()); // the next dialog opens where the last file was chosen
    QVERIFY(m_saveCalls.last().path.startsWith(file("logs") + "/Log_"));
}

void TestLogFiles::bigSaveBesideTheWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("text") << "big.txt" << false;
    QTest::newRow("html") << "big.html" << false;
    QTest::newRow("text cancelled") << "big.txt" << true;
    QTest::newRow("html cancelled") << "big.html" << true;
}

// A big log is written beside the window: Save returns at once, the file
// holds what a text browser would have saved, and the status bar says so; a
// cancelled save leaves no file behind.
void TestLogFiles::bigSaveBesideTheWindow()
{
    QFETCH(QString, name);
    QFETCH(bool, cancel);
    constexpr int Lines = 60000;
    for (int i = 0; i < Lines; ++i)
        m_window->appendRecord(TestRecords::mdbLine(i, true, "0B 0B", QStringLiteral("POLL")));
    view()->flush();
    const bool html = name.endsWith(".html");
    // Taken before the save starts, as the bytes the file must hold in the end.
    const QByteArray expected = (html ? view()->toHtml() : view()->toPlainText()).toUtf8();
    const QString path = file(name);
    // Connected before the save starts so that no emission is missed. The wait() below needs the
    // signal to come from the event loop: one emitted directly inside cancel() would already be
    // over and the wait would time out.
    QSignalSpy done(&m_window->logFiles->saver(), &LogSaver::finished);
    if (html)
        m_window->saveAsHtml(path);
    else
        m_window->saveAsTxt(path);
    // Depends on the log being big enough for the save to outlast the call; with far fewer records
    // this check could fail without any fault in the saver.
    QVERIFY(m_window->logFiles->isSaving()); // returned at once, the file still being written
    if (cancel)
        m_window->logFiles->saver().cancel();
    QVERIFY(done.wait(60000));
    QVERIFY(m_warnings.isEmpty());
    if (cancel) {
        QCOMPARE(done[0][0].value<LogSaver::Outcome>(), LogSaver::Outcome::Cancelled);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 QStringLiteral("Saving the log cancelled; %1 was not written").arg(path));
        return;
    }
    QCOMPARE(readFile(path), expected);
    // The count is of the view's lines, one for each record, although the text of each record here
    // takes two rows because of the reading "POLL".
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Saved %1 lines to %2").arg(Lines).arg(path));
}

// The dialog asked about replacing the name as typed; a file under the name
// with the added extension is replaced only when the user says so.
void TestLogFiles::addedExtensionAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("mylog, yes") << "mylog" << true << true << true;
    QTest::newRow("mylog, no") << "mylog" << false << true << false;
    // The typed name is already the final one, so no second question comes. The file is replaced
    // although m_answerYes is false, which shows that the answer was not consulted.
    QTest::newRow("mylog.txt: the dialog asked") << "mylog.txt" << false << false << true;
}

void TestLogFiles::addedExtensionAsksBeforeReplacing()
{
    QFETCH(QString, name);
    QFETCH(bool, answerYes);
    QFETCH(bool, asked);
    QFETCH(bool, replaced);
    QVERIFY(writeFile(file("mylog.txt"), "an older log\n"));
    m_window->appendRecord(TestRecords::rawLine(12, 0, "10 02"));
    m_answerYes = answerYes;
    saveLog(file(name));
    if (asked) {
        QCOMPARE(m_questions.size(), 1);
        QCOMPARE(m_questions[0].first, QStringLiteral("Save Log File"));
        QCOMPARE(m_questions[0].second,
                 file("mylog.txt") + QStringLiteral(" already exists.\nDo you want to replace it?"));
    } else {
        QVERIFY(m_questions.isEmpty());
    }
    // The new content is shorter than the old, so a match also shows that nothing of the older log
    // is left behind it.
    QCOMPARE(readFile(file("mylog.txt")), replaced ? QByteArray("0012 : 10 02") : QByteArray("an older log\n"));
    QVERIFY(m_warnings.isEmpty());
}

void TestLogFiles::saveEmptyView_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty.txt") << "empty.txt";
    QTest::newRow("empty.html") << "empty.html";
}

void TestLogFiles::saveEmptyView()
{
    QFETCH(QString, name);
    saveLog(file(name));
    if (name.endsWith(".txt")) {
        QCOMPARE(readFile(file(name)), QByteArray());
    } else {
        const QByteArray html = readFile(file(name));
        QVERIFY(html.contains("<body"));
        QVERIFY(!html.contains("<span"));
    }
}

// Mended: a capture that cannot be saved is reported with the file and the reason.
void TestLogFiles::saveFailureWarns_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    // The reasons are the system's own error texts in English as Linux words them; another
    // platform or language would give other strings.
    QTest::newRow("directory missing") << "missing/capture.txt" << "No such file or directory";
    QTest::newRow("name is a directory") << "adir.html" << "Is a directory";
    // On Linux this device opens normally and fails only when written to, so the row covers an
    // error that comes after a successful open.
    QTest::newRow("device full while writing") << "/dev/full" << "No space left on device";
}

void TestLogFiles::saveFailureWarns()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    if (!path.startsWith('/'))
        path = file(path);
    // A directory takes the name of the target, so opening it for writing fails.
    if (path.endsWith("adir.html"))
        QVERIFY(QDir().mkdir(path));
    if (path == "/dev/full" && !QFile::exists(path))
        QSKIP("no /dev/full here");
    m_window->appendRecord(TestRecords::rawLine(12, 0, "10 02"));

    // /dev/full has no extension, so the dialog's way would add .txt and write to another path. It
    // is handed to saveAsTxt() directly, which is also why the wait for the saver is repeated
    // below.
    if (path.endsWith(".txt") || path.endsWith(".html"))
        saveLog(path);
    else
        m_window->saveAsTxt(path);
    QTRY_VERIFY(!m_window->logFiles->isSaving());
    QCOMPARE(m_warnings.size(), 1);
    QCOMPARE(m_warnings[0].first, QStringLiteral("File Error"));
    QCOMPARE(m_warnings[0].second, QStringLiteral("Cannot save file %1: %2").arg(path, reason));
}

void TestLogFiles::openDialogAndCancel()
{
    m_window->appendRecord(TestRecords::rawLine(12, 0, "10 02"));
    openLog(QString());
    QCOMPARE(m_openCalls.size(), 1);
    QCOMPARE(m_openCalls[0].title, QStringLiteral("Open File"));
    QCOMPARE(m_openCalls[0].path, QString());
    QCOMPARE(m_openCalls[0].filter, QStringLiteral("Text Files (*.txt);;All Files (*)"));
    QCOMPARE(view()->toPlainText(), QStringLiteral("0012 : 10 02"));
    QVERIFY(m_warnings.isEmpty());
}

void TestLogFiles::loadUnopenable()
{
    m_window->appendRecord(TestRecords::rawLine(12, 0, "10 02"));
    openLog(file("nothing-here.txt"));
    QCOMPARE(m_warnings.size(), 1);
    QCOMPARE(m_warnings[0].first, QStringLiteral("File Error"));
    QCOMPARE(m_warnings[0].second, QStringLiteral("Cannot open file: No such file or directory"));
    // A failed open leaves the view's lines alone; the old content goes only when there is
    // something to replace it.
    QCOMPARE(view()->toPlainText(), QStringLiteral("0012 : 10 02"));
}

void TestLogFiles::loadReplacesView()
{
    // CRLF endings must come out as plain line feeds, and the tags must show as text. The ending
    // after "last" leaves an empty last line, so the record appended later follows an empty row:
    // "last\n" + "\n0012 : 10 02".
    QVERIFY(writeFile(file("in.txt"), "first line\r\n<b>not bold</b>\r\nlast\r\n"));
    m_window->logView()->appendLine(lookOfHtml(otherLine));
    openLog(file("in.txt"));
    QCOMPARE(view()->toPlainText(), QStringLiteral("first line\n<b>not bold</b>\nlast\n"));
    m_window->appendRecord(TestRecords::rawLine(12, 0, "10 02")); // monitors go on below the loaded text
    QCOMPARE(view()->toPlainText(), QStringLiteral("first line\n<b>not bold</b>\nlast\n\n0012 : 10 02"));
}

void TestLogFiles::nonAsciiRoundTrip()
{
    m_window->appendRecord(TestRecords::rawLine(12, 0, "10 02"));
    m_window->logView()->appendLine(lookOfHtml(otherLine));
    saveLog(file("round.txt"));
    QCOMPARE(readFile(file("round.txt")), shownText.toUtf8());
    // Emptied first, so that the text compared below can only have come from the file.
    view()->clear();
    openLog(file("round.txt"));
    QCOMPARE(view()->toPlainText(), shownText);
}

// The connection's marker lines go into a saved log as the view shows them,
// styled apart in HTML, and come back with a loaded one.
void TestLogFiles::markerLinesSavedAndLoaded()
{
    LinkEvent e;
    e.kind = LinkEvent::Kind::Connected;
    e.mode = 0;
    e.text = "ttyUSB0";
    m_window->session->linkEvent(e);
    m_window->appendRecord(TestRecords::rawLine(12, 0, "10 02"));
    e.kind = LinkEvent::Kind::PortLost;
    // The angle brackets check escaping: they stay as they are in the view and the text file and
    // become &lt; and &gt; in the HTML.
    e.text = "removed <at once>";
    m_window->session->linkEvent(e);
    const QString shown = "[link] Connected to ttyUSB0: MDB\n0012 : 10 02\n[link] Port lost (removed <at once>)";
    QCOMPARE(view()->toPlainText(), shown);
    saveLog(file("markers.txt"));
    QCOMPARE(readFile(file("markers.txt")), shown.toUtf8());
    saveLog(file("markers.html"));
    const QByteArray html = readFile(file("markers.html"));
    QVERIFY(html.contains("background-color:#e8e8e8;\">[link] Port lost (removed &lt;at once&gt;)</span>"));
    view()->clear();
    openLog(file("markers.txt"));
    QCOMPARE(view()->toPlainText(), shown);
}

void TestLogFiles::loadedHtmlShowsItsSource()
{
    m_window->appendRecord(TestRecords::rawLine(12, 0, "10 02"));
    saveLog(file("log.html"));
    openLog(file("log.html"));
    QCOMPARE(view()->toPlainText(), QString::fromUtf8(readFile(file("log.html"))));
}

void TestLogFiles::largeLoad()
{
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += QStringLiteral("%1 : M-> 0B 0B \u00e4\n").arg(i, 5, 10, QLatin1Char('0'));
    // Each line has 20 characters, 800000 in all. This guards the test itself: should the slice
    // size grow too much, the load might finish at once and the checks below would no longer test
    // a running one.
    QVERIFY(text.size() > 4 * LogLoader::SliceChars);
    QVERIFY(writeFile(file("big.txt"), text.toUtf8()));
    const QFont font = view()->textFont();

    openLog(file("big.txt"));
    QVERIFY(loading()); // the rest follows from the event loop
    // Appended while slices are still to come. It must end up below the whole loaded text and keep
    // its colour, not land between two slices.
    m_window->appendRecord(TestRecords::rawLine(12, 0, "10 02"));
    QTRY_VERIFY(!loading());
    QCOMPARE(view()->toPlainText(), text + "\n" + "0012 : 10 02");
    QVERIFY(view()->toHtml().contains("color:#0000ff;\">0012 : 10 02</span>"));
    QCOMPARE(view()->textFont(), font);
    m_window->logView()->appendLine(lookOfHtml(otherLine));
    QVERIFY(view()->toPlainText().endsWith("0012 : 10 02\n" + shownText.section('\n', 1)));
}

void TestLogFiles::largeLoadKeepsCharactersAcrossSlices()
{
    // A character outside the BMP right where the first slice ends.
    QString text = lines('x', LogLoader::SliceChars - 64);
    // Pads the text to SliceChars - 1 characters, so the first half of the surrogate pair is the
    // last of one slice and the second half the first of the next. The padding count cannot go
    // negative, since lines() overshoots by at most 63 of the 64 left free.
    text += QString(LogLoader::SliceChars - 1 - text.size(), 'x') + QStringLiteral("\U0001F600\n")
        + lines('y', 3 * LogLoader::SliceChars) + QStringLiteral("\u00e4\n");
    QVERIFY(writeFile(file("big.txt"), text.toUtf8()));
    openLog(file("big.txt"));
    QTRY_VERIFY(!loading());
    QCOMPARE(view()->toPlainText(), text);
    // The text ends with a line feed, which leaves an empty last line, hence one more than the
    // line feeds.
    QCOMPARE(view()->lineCount(), text.count(QLatin1Char('\n')) + 1);
}

void TestLogFiles::secondLargeLoadDropsTheFirstDocument()
{
    QVERIFY(writeFile(file("a.txt"), lines('a', 4 * LogLoader::SliceChars).toUtf8()));
    QVERIFY(writeFile(file("b.txt"), lines('b', 4 * LogLoader::SliceChars).toUtf8()));
    openLog(file("a.txt"));
    QTRY_VERIFY(!loading());
    const qint64 firstLoadEnd = view()->lines().end();
    openLog(file("b.txt"));
    QTRY_VERIFY(!loading());
    QCOMPARE(view()->toPlainText(), lines('b', 4 * LogLoader::SliceChars));
    // Line numbers go on across loads and are not used again. The second log's first line has the
    // number that was the first log's end, so no older line is held before it.
    QCOMPARE(view()->lines().first(), firstLoadEnd); // none of the first log's lines stay
}

void TestLogFiles::clearStopsLargeLoad()
{
    QVERIFY(writeFile(file("big.txt"), lines('x', 8 * LogLoader::SliceChars).toUtf8()));
    openLog(file("big.txt"));
    QVERIFY(loading());
    m_window->findChild<QAction *>("actionClear")->trigger();
    QTRY_VERIFY(!loading());
    // Gives a slice still queued the chance to run; if the clear had not stopped the load, its
    // text would turn up in the view here.
    QCoreApplication::processEvents();
    QCOMPARE(view()->toPlainText(), QString());
}

void TestLogFiles::newLoadReplacesLargeLoad()
{
    QVERIFY(writeFile(file("big.txt"), lines('x', 8 * LogLoader::SliceChars).toUtf8()));
    QVERIFY(writeFile(file("small.txt"), "small\n"));
    openLog(file("big.txt"));
    openLog(file("small.txt"));
    // The small file is loaded within openLog(), so nothing is running any more, provided the big
    // load was dropped and not merely left behind.
    QVERIFY(!loading());
    QCoreApplication::processEvents();
    QCOMPARE(view()->toPlainText(), QStringLiteral("small\n"));
}

void TestLogFiles::loadCancelled_data()
{
    QTest::addColumn<bool>("escape"); // else the progress's Cancel button
    QTest::newRow("Esc") << true;
    QTest::newRow("Cancel button") << false;
}

// A cancelled load leaves the view as it was, lines appended meanwhile included.
void TestLogFiles::loadCancelled()
{
    QFETCH(bool, escape);
    // Lets the progress appear without the usual delay, so the test does not have to outlast it.
    m_window->logFiles->progressDelayMs = 0;
    m_window->show();
    // The Esc key press needs an active window to arrive as it would from a user.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Large enough that the load is still running after the progress has appeared and the test has
    // cancelled it.
    QVERIFY(writeFile(file("big.txt"), lines('x', 512 * LogLoader::SliceChars).toUtf8()));
    m_window->appendRecord(TestRecords::rawLine(12, 0, "10 02"));
    openLog(file("big.txt"));
    QVERIFY(loading());
    m_window->logView()->appendLine(lookOfHtml(otherLine));
    auto *progress = m_window->findChild<QWidget *>(QStringLiteral("loadProgress"));
    QVERIFY(progress);
    QTRY_VERIFY(progress->isVisible()); // shown once the load has taken the delay
    if (escape)
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
    else
        progress->findChild<QPushButton *>(QStringLiteral("pushButtonCancelLoad"))->click();
    QVERIFY(!loading());
    QCOMPARE(view()->toPlainText(), shownText);
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Loading the log cancelled"));
    // The load has ended by now, but the progress widget may go only once the event loop runs, so
    // its absence is waited for.
    QTRY_VERIFY(!m_window->findChild<QWidget *>(QStringLiteral("loadProgress")));
}

// A log longer than the line limit: its newest lines, and the status bar says so.
void TestLogFiles::loadLargerThanTheLimit()
{
    view()->setMaximumLineCount(100);
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    QVERIFY(writeFile(file("long.txt"), text.toUtf8()));
    openLog(file("long.txt"));
    QTRY_VERIFY(!loading());
    QCOMPARE(view()->lineCount(), 100);
    QVERIFY(view()->toPlainText().startsWith(QStringLiteral("line 4901\n")));
    QVERIFY(view()->toPlainText().endsWith(QStringLiteral("line 4999\n")));
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("Loaded the newest 100 of the log's 5001 lines (line limit 100)"));
}

void TestLogFiles::longLinesCut_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparseZeros"); // then the file grows by as many zero bytes, sparse
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: the status bar keeps what it said
    // The expected messages spell the limit out as 10000, so they have to change along with the
    // constant.
    const qsizetype limit = LogLoader::LineCharsLimit;
    const QString cut(QChar(0x2026));
    // The zeros form one unended line five times the limit long. The view keeps as many of them as
    // the limit allows, then the ellipsis, with no line feed after it.
    QTest::newRow("sparse file, a line of zeros") << QByteArray("first\n") << qint64(5 * limit) << "first\n"
        + QString(limit, QChar(0)) + cut << "1 line longer than 10000 characters cut short (\u2026), the rest of it skipped";
    // The second line is over by a single character and is still cut: its last 'b' gives way to
    // the ellipsis. The short line after it shows that reading picks up again at the next line
    // feed.
    QTest::newRow("two long lines") << (QByteArray(3 * limit, 'a') + "\n" + QByteArray(limit + 1, 'b') + "\nshort\n")
        << qint64(0) << QString(limit, 'a') + cut + "\n" + QString(limit, 'b') + cut + "\nshort\n"
        << "2 lines longer than 10000 characters cut short (\u2026), the rest of each skipped";
    // The four bytes are one character that takes two places in a QString, one on each side of the
    // limit. It is dropped whole, so the line keeps limit - 1 characters before the ellipsis.
    QTest::newRow("no half character at the cut") << (QByteArray(limit - 1, 'x') + "\xf0\x9f\x98\x80yz\n") << qint64(0)
        << QString(limit - 1, 'x') + cut + "\n" << "1 line longer than 10000 characters cut short (\u2026), the rest of it skipped";
    // Exactly at the limit nothing is cut and no message appears, so the one set before the load
    // stays.
    QTest::newRow("a line of the limit") << (QByteArray(limit, 'z') + "\n") << qint64(0) << QString(limit, 'z') + "\n"
                                         << "";
}

// A line longer than the limit keeps its start and "\u2026", the rest of it
// is skipped (a sparse file's zeros never end a line), and the status bar
// says so.
void TestLogFiles::longLinesCut()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseZeros);
    QFETCH(QString, text);
    QFETCH(QString, message);
    {
        // The block closes the file before it is loaded. resize() makes it longer without writing
        // the zeros out, and with sparseZeros at 0 it leaves the size as it is.
        QFile f(file("long.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        QVERIFY(f.resize(bytes.size() + sparseZeros));
    }
    m_window->statusBar()->showMessage("before the load");
    openLog(file("long.txt"));
    QTRY_VERIFY(!loading());
    QCOMPARE(view()->toPlainText(), text);
    QCOMPARE(m_window->statusBar()->currentMessage(), message.isEmpty() ? QString("before the load") : message);
}

QTEST_MAIN(TestLogFiles)
#include "tst_logfiles.moc"
