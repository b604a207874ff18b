/*
 * Decides whether an offered version is newer, and takes the comparable part out of the box's
 * version text.
 */
#include "app/updateversion.h"

#include <QVersionNumber>

bool UpdateVersion::isNewer(const QString &offered, const QString &inUse)
{
    const QVersionNumber offeredNumber = QVersionNumber::fromString(offered);
    const QVersionNumber inUseNumber = QVersionNumber::fromString(inUse);
    // As numbers 2.10 is newer than 2.9; as texts it would be older, since "1" sorts before "9".
    if (!offeredNumber.isNull() && !inUseNumber.isNull())
        return QVersionNumber::compare(offeredNumber, inUseNumber) > 0;
    return QString::compare(inUse, offered, Qt::CaseSensitive) < 0;
}

QString UpdateVersion::boxVersionInUse(const QString &boxFirmwareVersion)
{
    const qsizetype underscore = boxFirmwareVersion.indexOf(QLatin1Char('_'));
    return underscore < 0 ? boxFirmwareVersion : boxFirmwareVersion.mid(underscore + 1);
}
