/*
 * Keeps an ordered entry for each scanned line with matches, carrying the running total of matches
 * before it. restart() empties the entries, resume() starts a timer, and step() scans on from
 * m_scanned until its time is up or no line is left. Queries search the entries by line number and
 * pass over those whose lines have left the store.
 */
#include "view/logsearch.h"

#include "view/loglines.h"

#include <QElapsedTimer>

#include <algorithm>

LogSearch::LogSearch(const LogLines *lines, QObject *parent) : QObject(parent), m_lines(lines)
{
    connect(&m_timer, &QTimer::timeout, this, &LogSearch::step);
}

void LogSearch::setPattern(const QString &pattern, Qt::CaseSensitivity cs)
{
    m_pattern = pattern;
    m_cs = cs;
    restart();
}

void LogSearch::restart()
{
    m_hits.clear();
    m_total = 0;
    m_scanned = m_lines->first();
    resume();
}

void LogSearch::resume()
{
    if (m_scanned < m_lines->first()) // lines left the store unscanned
        m_scanned = m_lines->first();
    if (!m_pattern.isEmpty() && !isComplete() && !m_timer.isActive())
        m_timer.start(0);
    emit progressed();
}

bool LogSearch::isComplete() const
{
    return m_pattern.isEmpty() || m_scanned >= m_lines->end();
}

void LogSearch::step()
{
    QElapsedTimer turn;
    turn.start();
    m_scanned = qMax(m_scanned, m_lines->first());
    const size_t gone = firstHeld(); // entries of lines that left the store
    // firstHeld() skips stale entries anyway, so they are erased in bulk instead of shifting the
    // vector every turn.
    if (gone > 4096)
        m_hits.erase(m_hits.begin(), m_hits.begin() + qsizetype(gone));
    while (m_scanned < m_lines->end()) {
        const QList<int> found = positions(m_scanned);
        if (!found.isEmpty()) {
            m_hits.push_back({m_scanned, m_total, int(found.size())});
            m_total += found.size();
        }
        ++m_scanned;
        // The clock is read only at line numbers divisible by 64, which keeps the check cheap but
        // lets a turn overrun slightly.
        if ((m_scanned & 63) == 0 && turn.elapsed() >= TurnBudgetMs)
            break;
    }
    if (isComplete())
        m_timer.stop();
    emit progressed();
}

// Matches do not overlap: "aa" in "aaaa" is found at 0 and 2. An empty pattern must return early,
// as the loop would never advance.
QList<int> LogSearch::positions(qint64 line) const
{
    QList<int> found;
    if (m_pattern.isEmpty() || !m_lines->holds(line))
        return found;
    const QString text = m_lines->plain(line);
    for (qsizetype at = text.indexOf(m_pattern, 0, m_cs); at >= 0;
         at = text.indexOf(m_pattern, at + m_pattern.size(), m_cs))
        found.append(int(at));
    return found;
}

size_t LogSearch::firstHeld() const
{
    const auto it = std::lower_bound(m_hits.begin(), m_hits.end(), m_lines->first(),
                                     [](const Hit &h, qint64 line) { return h.line < line; });
    return size_t(it - m_hits.begin());
}

// m_total still includes lines that have left, so their matches are subtracted. Entries with 2, 3
// and 1 matches have before 0, 2 and 5 and a total of 6; once the first line is gone, the count is
// 6 - 2 = 4.
qint64 LogSearch::count() const
{
    const size_t held = firstHeld();
    return held < m_hits.size() ? m_total - m_hits[held].before : 0;
}

qint64 LogSearch::indexOf(const Match &match) const
{
    const auto it = std::lower_bound(m_hits.begin(), m_hits.end(), match.line,
                                     [](const Hit &h, qint64 line) { return h.line < line; });
    if (it == m_hits.end() || it->line != match.line || !m_lines->holds(match.line))
        return 0;
    const int k = int(positions(match.line).indexOf(match.pos));
    if (k < 0)
        return 0;
    // The match's own entry is held, so m_hits[held] exists. With before 5, a first held before of
    // 2 and k = 0, the number is 4.
    const size_t held = firstHeld();
    return it->before - m_hits[held].before + k + 1;
}

LogSearch::Match LogSearch::next(qint64 line, int pos) const
{
    auto it = std::lower_bound(m_hits.begin() + qsizetype(firstHeld()), m_hits.end(), line,
                               [](const Hit &h, qint64 l) { return h.line < l; });
    for (; it != m_hits.end(); ++it) {
        for (int at : positions(it->line)) {
            if (it->line > line || at > pos)
                return {it->line, at, int(m_pattern.size())};
        }
    }
    return {};
}

LogSearch::Match LogSearch::previous(qint64 line, int pos) const
{
    const auto begin = m_hits.begin() + qsizetype(firstHeld());
    // upper_bound lands past the entry of the line itself, so the first step back still tries that
    // line for matches before pos.
    auto it = std::upper_bound(begin, m_hits.end(), line,
                               [](qint64 l, const Hit &h) { return l < h.line; });
    while (it != begin) {
        --it;
        const QList<int> found = positions(it->line);
        for (auto at = found.rbegin(); at != found.rend(); ++at) {
            if (it->line < line || *at < pos)
                return {it->line, *at, int(m_pattern.size())};
        }
    }
    return {};
}

LogSearch::Match LogSearch::first() const
{
    // Starting from the line before the first one held makes next() ignore the position.
    return next(m_lines->first() - 1, 0);
}

LogSearch::Match LogSearch::last() const
{
    return previous(m_lines->end(), 0);
}
