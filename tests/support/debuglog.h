#pragma once

#include <QString>
#include <QStringList>

// Records the program's debug output so tests can count its messages
// ("port reconnecting:", "FCC error", ...). Warnings and worse still reach
// the previous handler.
namespace DebugLog {
void install();
void clear();
int count(const QString &prefix);
const QStringList &lines();
}
