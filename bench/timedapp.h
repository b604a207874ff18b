#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QString>

// Shared by the benchmarks that watch the window's event loop.
//
// The application, timing its own work: every top-level event delivery is
// timed, and deliveries that follow each other with less than GapNs between
// them count as one stretch without waiting. The longest stretch is the
// longest time the window could not have answered; measuring it adds no
// wake-ups of its own.
class TimedApp : public QApplication
{
public:
    using QApplication::QApplication;
    static constexpr qint64 GapNs = 100000;

    bool notify(QObject *receiver, QEvent *event) override
    {
        qint64 start = 0;
        if (m_depth++ == 0) {
            start = m_clock.nsecsElapsed();
            if (start - m_lastEnd > GapNs)
                m_stretchStart = start;
        }
        // The class names are static: kept as they are, and made into a text
        // for the longest delivery alone, so that measuring costs the
        // measured process next to nothing.
        const int type = event->type();
        const char *name = receiver->metaObject()->className();
        const char *parentName = receiver->parent() ? receiver->parent()->metaObject()->className() : nullptr;
        const bool result = QApplication::notify(receiver, event);
        if (--m_depth == 0) {
            m_lastEnd = m_clock.nsecsElapsed();
            m_longest = qMax(m_longest, m_lastEnd - m_stretchStart);
            if (m_lastEnd - start > m_longestOne) {
                m_longestOne = m_lastEnd - start;
                m_longestName = name;
                m_longestParent = parentName;
                m_longestType = type;
            }
        }
        return result;
    }

    void resetLongest() { m_longest = m_longestOne = 0; }
    qint64 longestMs() const { return m_longest / 1000000; }
    // The longest single event delivery, for telling what a stall was.
    QString longestEvent() const
    {
        QString what = QLatin1String(m_longestName);
        if (m_longestParent)
            what += QLatin1String(" of ") + QLatin1String(m_longestParent);
        return QStringLiteral("%1 ms, %2 event %3").arg(m_longestOne / 1000000).arg(what).arg(m_longestType);
    }

private:
    QElapsedTimer m_clock = [] { QElapsedTimer t; t.start(); return t; }();
    int m_depth = 0;
    qint64 m_stretchStart = 0;
    qint64 m_lastEnd = 0;
    qint64 m_longest = 0;
    qint64 m_longestOne = 0;
    const char *m_longestName = "";
    const char *m_longestParent = nullptr;
    int m_longestType = 0;
};

// Runs the event loop for ms; returns the longest stretch without waiting.
inline qint64 runFor(int ms)
{
    auto *app = static_cast<TimedApp *>(QCoreApplication::instance());
    app->resetLongest();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return app->longestMs();
}
