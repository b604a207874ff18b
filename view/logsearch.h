#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

class LogLines;

// Finds a plain text in the lines of a log, as the view's plain text shows
// them. The lines are scanned from the event loop a few milliseconds at a
// time, so a search of a million lines never freezes the window; lines that
// arrive later are scanned as they come (resume), lines that leave drop out.
// Each line with matches costs one entry; the matches inside a line are found
// again when asked for.
class LogSearch : public QObject
{
    Q_OBJECT
public:
    struct Match
    {
        qint64 line = -1;
        int pos = 0;
        int length = 0;
        bool isValid() const { return line >= 0; }
    };

    explicit LogSearch(const LogLines *lines, QObject *parent = nullptr);

    void setPattern(const QString &pattern, Qt::CaseSensitivity cs);
    QString pattern() const { return m_pattern; }
    // Scans the lines appended since; after a clear, starts over.
    void resume();
    void restart();
    // True while every line held has been scanned.
    bool isComplete() const;

    qint64 count() const;
    // The 1-based number of the match among all, 0 if it is not one.
    qint64 indexOf(const Match &match) const;
    // The first match starting after (next) or before (previous) the
    // position, among the lines scanned; invalid if there is none.
    Match next(qint64 line, int pos) const;
    Match previous(qint64 line, int pos) const;
    Match first() const;
    Match last() const;

    static constexpr int TurnBudgetMs = 8;

signals:
    void progressed();

private:
    struct Hit
    {
        qint64 line;
        qint64 before; // matches in the lines before
        int count;
    };
    void step();
    QList<int> positions(qint64 line) const;
    size_t firstHeld() const;

    const LogLines *m_lines;
    QString m_pattern;
    Qt::CaseSensitivity m_cs = Qt::CaseInsensitive;
    std::vector<Hit> m_hits;
    qint64 m_total = 0;
    qint64 m_scanned = 0; // first line not yet scanned
    QTimer m_timer;
};
