#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The line of the VSI and raw serial monitors: gap and payload in hex, blue for
// the master, green for the slave, an empty line for any other direction.
// Each monitor owns one, so each keeps its own lastTickEnd.
class RawLine
{
public:
    // The line for one bus-data frame; moves lastTickEnd to the frame's endTick.
    QString lineFor(const QByteArray &frame);

    quint32 lastTickEnd = 0;
};
