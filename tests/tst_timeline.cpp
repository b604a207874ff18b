// The session's timeline and the strip chart drawn from it: over the
// simulator's traffic spread across several minutes, with the fault fixture
// and link events among it, the buckets equal the messages counted from the
// records and the errors and warnings counted from the events, per minute
// and at other steps; the chart shows the buckets of the step it chose and
// marks exactly the steps with errors and warnings.
#include "app/timelinechart.h"
#include "session/decodesession.h"
#include "session/events.h"
#include "session/timeline.h"
#include "sim/simmodes.h"
#include "support/mdbfaults.h"

#include <QDateTime>
#include <QImage>
#include <QtTest>

#include <map>

namespace {
// 2027-01-15 08:00:13.123456 UTC: not on a minute.
constexpr qint64 StartUs = 1800000013LL * 1000000 + 123456;
constexpr qint64 SpanUs = 8 * 60 * 1000000LL;

// Every record the session makes, as the timeline should see it.
struct Records : MonitorHost
{
    struct Seen
    {
        qint64 timeUs;
        int lane;
    };
    void appendRecord(const LogRecord &r) override
    {
        seen.append({r.timeUs, r.mode == 0 ? int(r.mdb.device) : Timeline::OtherLane});
    }
    QList<Seen> seen;
};

// The simulator's cycles with the fixture's faults in the middle, a frame
// every so often over eight minutes; one frame without a time; and link
// events, one of them without a time.
void feed(DecodeSession &session)
{
    QList<QByteArray> frames = SimModes::cycleFrames(DecodeSession::ModeMdb, 2);
    const QByteArrayList faults = MdbFaults::fixture();
    for (qsizetype i = 0; i < faults.size(); ++i)
        frames.insert(frames.size() / 2 + i, faults[i]);
    const qint64 every = SpanUs / frames.size();
    for (qsizetype i = 0; i < frames.size(); ++i)
        session.busData(frames[i], i == 7 ? 0 : StartUs + i * every);
    EventLog &log = session.events();
    log.addLinkEvent(StartUs + 3 * 60 * 1000000LL, QStringLiteral("port-lost"), QStringLiteral("Port lost"));
    log.addLinkEvent(StartUs + 150 * 1000000LL, QStringLiteral("bad-frame"), QStringLiteral("A bad frame"));
    log.addLinkEvent(StartUs + 151 * 1000000LL, QStringLiteral("noise"), QStringLiteral("Noise"));
    log.addLinkEvent(0, QStringLiteral("port-lost"), QStringLiteral("Port lost, no time"));
}

qint64 binOf(qint64 timeUs, qint64 step, qint64 offset)
{
    const qint64 s = timeUs / 1000000 + offset;
    return (s >= 0 ? s / step : (s - step + 1) / step) * step - offset;
}

// Buckets counted straight from the records and the events list.
std::map<qint64, Timeline::Bucket> countBy(const Records &records, const QList<Event> &events, qint64 step,
                                           qint64 offset)
{
    std::map<qint64, Timeline::Bucket> bins;
    for (const Records::Seen &r : records.seen) {
        if (r.timeUs > 0)
            ++bins[binOf(r.timeUs, step, offset)].messages[size_t(r.lane)];
    }
    for (const Event &e : events) {
        if (e.timeUs <= 0)
            continue;
        Timeline::Bucket &b = bins[binOf(e.timeUs, step, offset)];
        if (e.severity == Event::Severity::Error)
            ++b.errors;
        else if (e.severity == Event::Severity::Warning)
            ++b.warnings;
    }
    for (auto &[start, b] : bins)
        b.start = start;
    return bins;
}

void compareBins(const std::vector<Timeline::Bucket> &bins, const std::map<qint64, Timeline::Bucket> &counted,
                 qint64 step)
{
    QVERIFY(!bins.empty());
    QCOMPARE(bins.front().start, counted.begin()->first);
    QCOMPARE(bins.back().start, counted.rbegin()->first);
    for (const Timeline::Bucket &b : bins) {
        const auto it = counted.find(b.start);
        const Timeline::Bucket expected = it == counted.end() ? Timeline::Bucket{b.start, {}, 0, 0} : it->second;
        QVERIFY2(b == expected, qPrintable(QStringLiteral("step %1 at %2: %3 messages, %4 errors, %5 warnings; "
                                                          "counted %6, %7, %8")
                                               .arg(step).arg(b.start).arg(b.total()).arg(b.errors).arg(b.warnings)
                                               .arg(expected.total()).arg(expected.errors).arg(expected.warnings)));
    }
}
} // namespace

class TestTimeline : public QObject
{
    Q_OBJECT
private slots:
    void bucketsEqualTheCounts_data();
    void bucketsEqualTheCounts();
    void chartShowsItsBuckets();
    void clockSetBackAndCapacity();
    void resetStartsAfresh();
    void stepFitsTheWidth_data();
    void stepFitsTheWidth();
};

void TestTimeline::bucketsEqualTheCounts_data()
{
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("offset");
    QTest::newRow("per minute") << qint64(60) << qint64(0);
    QTest::newRow("per minute, UTC+5:30") << qint64(60) << qint64(19800);
    QTest::newRow("per second") << qint64(1) << qint64(0);
    QTest::newRow("per 10 min, UTC-3:30") << qint64(600) << qint64(-12600);
    QTest::newRow("per 7 s") << qint64(7) << qint64(3600);
}

void TestTimeline::bucketsEqualTheCounts()
{
    QFETCH(qint64, step);
    QFETCH(qint64, offset);
    Records records;
    DecodeSession session(&records);
    feed(session);
    const QList<Event> events = session.events().events();
    QVERIFY(events.size() > 40);
    const std::map<qint64, Timeline::Bucket> counted = countBy(records, events, step, offset);
    if (step == 60)
        QCOMPARE(qint64(counted.size()), SpanUs / 60000000 + 1); // every minute has traffic
    compareBins(session.timeline().binned(step, offset), counted, step);

    // Every timed record and every timed error and warning is somewhere.
    quint64 messages = 0, errors = 0, warnings = 0;
    for (const Timeline::Bucket &s : session.timeline().seconds()) {
        messages += s.total();
        errors += s.errors;
        warnings += s.warnings;
    }
    QCOMPARE(messages, quint64(records.seen.size() - 1));
    QCOMPARE(errors, quint64(std::count_if(events.begin(), events.end(), [](const Event &e) {
                 return e.timeUs > 0 && e.severity == Event::Severity::Error;
             })));
    QVERIFY(warnings > 0);
}

void TestTimeline::chartShowsItsBuckets()
{
    Records records;
    DecodeSession session(&records);
    feed(session);
    const Timeline &timeline = session.timeline();
    TimelineChart chart(&timeline);
    chart.resize(700, 140);
    chart.refresh();
    const qint64 offset = QDateTime::fromSecsSinceEpoch(timeline.firstSecond()).offsetFromUtc();
    QCOMPARE(chart.step(),
             TimelineChart::stepFor(timeline.lastSecond() - timeline.firstSecond() + 1,
                                    chart.plotRect().width() / TimelineChart::MinimumBarPx));
    QCOMPARE(chart.step(), qint64(2)); // 8 minutes on 634 pixels
    const std::vector<Timeline::Bucket> &bins = chart.buckets();
    QVERIFY(chart.buckets() == timeline.binned(chart.step(), offset));
    compareBins(chart.buckets(), countBy(records, session.events().events(), chart.step(), offset), chart.step());

    // A mark in the errors row over every step with errors, and none over a
    // step without whose neighbours have none either (a mark is wider than
    // a narrow step); the same for warnings.
    const QImage image = chart.grab().toImage();
    const auto has = [&](int i, quint32 Timeline::Bucket::*what) {
        return i >= 0 && i < int(bins.size()) && bins[size_t(i)].*what > 0;
    };
    int withErrors = 0;
    for (int i = 0; i < int(bins.size()); ++i) {
        const int x = int(chart.columnRect(i).center().x());
        const QColor error(image.pixel(x, chart.errorRow().center().y()));
        const QColor warning(image.pixel(x, chart.warningRow().center().y()));
        if (has(i, &Timeline::Bucket::errors))
            QCOMPARE(error, TimelineChart::errorColour());
        else if (!has(i - 1, &Timeline::Bucket::errors) && !has(i + 1, &Timeline::Bucket::errors))
            QVERIFY(error != TimelineChart::errorColour());
        if (has(i, &Timeline::Bucket::warnings))
            QCOMPARE(warning, TimelineChart::warningColour());
        else if (!has(i - 1, &Timeline::Bucket::warnings) && !has(i + 1, &Timeline::Bucket::warnings))
            QVERIFY(warning != TimelineChart::warningColour());
        withErrors += has(i, &Timeline::Bucket::errors);
    }
    QVERIFY(withErrors > 0 && withErrors < int(bins.size()) / 4);
    QVERIFY(!chart.describe(0).isEmpty());
    QCOMPARE(chart.bucketAt(chart.plotRect().left() - 1), -1);

    QSignalSpy clicked(&chart, &TimelineChart::momentClicked);
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(int(chart.columnRect(3).center().x()), 60));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().toLongLong(), bins[3].start * 1000000);
}

// A clock set back puts a second in its place; a full timeline lets the oldest go.
void TestTimeline::clockSetBackAndCapacity()
{
    Timeline timeline(3);
    LogRecord r;
    for (qint64 s : {100, 105, 102, 105, 101})
        timeline.record((r.timeUs = s * 1000000 + 5, r));
    QList<qint64> seconds;
    for (const Timeline::Bucket &b : timeline.seconds())
        seconds << b.start;
    QCOMPARE(seconds, QList<qint64>({101, 102, 105})); // 100 let go when 101 came
    QCOMPARE(timeline.seconds().back().total(), quint64(2));
    timeline.record((r.timeUs = 99 * 1000000, r)); // older than all kept
    QCOMPARE(timeline.seconds().size(), size_t(3));
    QCOMPARE(timeline.seconds().front().start, qint64(101));
}

// Clear and a replay's reset begin the timeline again.
void TestTimeline::resetStartsAfresh()
{
    Records records;
    DecodeSession session(&records);
    feed(session);
    QVERIFY(!session.timeline().isEmpty());
    const quint64 revision = session.timeline().revision();
    session.reset();
    QVERIFY(session.timeline().isEmpty());
    QVERIFY(session.timeline().revision() > revision);
    session.events().addLinkEvent(StartUs, QStringLiteral("port-lost"), QStringLiteral("Port lost"));
    QCOMPARE(session.timeline().seconds().size(), size_t(1));
    QCOMPARE(session.timeline().seconds().front().errors, quint32(1));
}

void TestTimeline::stepFitsTheWidth_data()
{
    QTest::addColumn<qint64>("span");
    QTest::addColumn<int>("bars");
    QTest::addColumn<qint64>("step");
    QTest::newRow("a minute") << qint64(60) << 300 << qint64(1);
    QTest::newRow("ten minutes") << qint64(600) << 300 << qint64(5);
    QTest::newRow("an hour") << qint64(3600) << 300 << qint64(30);
    QTest::newRow("a night") << qint64(8 * 3600) << 300 << qint64(120);
    QTest::newRow("a night, narrow") << qint64(8 * 3600) << 60 << qint64(600);
    QTest::newRow("a week") << qint64(7 * 86400) << 300 << qint64(3600);
    QTest::newRow("a year") << qint64(365 * 86400) << 100 << qint64(4 * 86400);
}

void TestTimeline::stepFitsTheWidth()
{
    QFETCH(qint64, span);
    QFETCH(int, bars);
    QFETCH(qint64, step);
    QCOMPARE(TimelineChart::stepFor(span, bars), step);
    QVERIFY((span + step - 1) / step + 1 <= bars);
}

QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
