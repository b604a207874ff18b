/*
 * Translates between the names, indexes and rates of the bus modes. The position in modeNames is
 * the mode's index, and the numbers in rates() and fromName() rely on it, so a change of order has
 * to be made in all three. rateIndex() compares rates in the form rateKey() gives them, on both
 * sides.
 */
#include "base/busmodes.h"

namespace BusModes {

namespace {
const char *const modeNames[Count] = {"MDB", "VSI", "VTS", "232", "ISS", "Debug", "485", "CAN", "TTL"};

// A rate as typed: lower case, without blanks and without "bps".
QString rateKey(const QString &rate)
{
    QString key = rate.toLower();
    key.remove(QLatin1Char(' '));
    // "250 kbps" becomes "250k" and "1 Mbps" becomes "1m", while "9600" stays as it is; a rate
    // typed without its unit thus gives the same key.
    if (key.endsWith(QLatin1String("bps")))
        key.chop(3);
    return key;
}
} // namespace

QString name(int mode)
{
    return mode >= 0 && mode < Count ? QString::fromLatin1(modeNames[mode]) : QString();
}

QStringList names()
{
    QStringList out;
    for (const char *n : modeNames)
        out.append(QString::fromLatin1(n));
    return out;
}

int fromName(const QString &text)
{
    if (text.compare(QLatin1String("iebus"), Qt::CaseInsensitive) == 0)
        return 4;
    for (int i = 0; i < Count; ++i) {
        if (text.compare(QLatin1String(modeNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const QStringList &rates(int mode)
{
    // The lists are static because the function returns a reference, which has to stay valid after
    // the call.
    static const QStringList none;
    static const QStringList serial = {"4800", "9600", "19200", "38400", "57600", "115200"};
    static const QStringList can = {"125 kbps", "250 kbps", "500 kbps", "1 Mbps"};
    switch (mode) {
    case 3: // 232
    case 6: // 485
    case 8: // TTL
        return serial;
    case 7: // CAN
        return can;
    default:
        return none;
    }
}

int rateIndex(int mode, const QString &rate)
{
    const QString key = rateKey(rate);
    if (key.isEmpty())
        return -1;
    const QStringList &list = rates(mode);
    for (int i = 0; i < list.size(); ++i) {
        if (key == rateKey(list[i])) // "9600", "250k", "1m"
            return i;
    }
    return -1;
}

} // namespace BusModes
