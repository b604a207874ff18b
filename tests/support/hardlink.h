#pragma once

#include <QString>

// Makes link a second name (a hard link) of the existing file target; Qt has
// symbolic links only (QFile::link).
bool makeHardLink(const QString &target, const QString &link);
