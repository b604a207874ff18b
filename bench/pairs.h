#pragma once

#include <QByteArray>

#include <algorithm>
#include <ctime>
#include <vector>

// Shared by the benchmarks that measure a share by pairs of runs taking
// turns: the time each side takes, and the figure made of the pairs.

// This thread's CPU time so far, in seconds: what other load on the machine
// takes of the processor does not count in it.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Runs the two sides of a pair by turns, turn(side) at a time, the one to go
// first alternating, until both are done(): a load that comes and goes, or a
// cache the other warmed, then favours neither.
template <typename Side, typename Turn>
void takeTurns(Side &a, Side &b, Turn turn)
{
    for (int n = 0; !a.done() || !b.done(); ++n) {
        turn(n % 2 ? a : b);
        turn(n % 2 ? b : a);
    }
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each ratio as the percent it adds, one decimal, apart by spaces.
inline QByteArray percents(const std::vector<double> &ratios)
{
    QByteArray text;
    for (double r : ratios)
        text += QByteArray::number(100.0 * (r - 1.0), 'f', 1) + ' ';
    return text.trimmed();
}
