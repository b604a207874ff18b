#include "sim/busmessage.h"

quint32 byteTicks(int count, int bitsPerByte, int bitsPerSecond)
{
    if (count <= 0 || bitsPerSecond <= 0)
        return 1;
    const qint64 bits = qint64(count) * bitsPerByte * 1000;
    const qint64 ticks = (bits + bitsPerSecond - 1) / bitsPerSecond;
    return quint32(qMax<qint64>(1, ticks));
}

BusMessage BusScenario::next()
{
    // A cycle is never empty in practice; the guard keeps a broken one from
    // spinning for ever.
    for (int tries = 0; m_pos >= m_pending.size() && tries < 3; ++tries) {
        m_pending = cycle(m_cycles++);
        m_pos = 0;
    }
    if (m_pos >= m_pending.size())
        return BusMessage();
    return m_pending.at(m_pos++);
}
