/*
 * Works out the folders for settings, data and logs from one decision, isPortable(), which looks
 * at the executable's folder. When it is true the paths lead to that folder, otherwise to the
 * user's standard ones. The overrides are read on each call, so a test may set them at any time,
 * and a new executable folder brings a new decision.
 */
#include "base/apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

// Set by the build: the desktop entry's path from the installed program's folder.
#ifndef TALLYVUE_INSTALLED_MARK
#define TALLYVUE_INSTALLED_MARK "../share/applications/tallyvue.desktop"
#endif

namespace {
struct Overrides
{
    QString appDir;
    QString configDir;
    QString dataDir;
};

Overrides &overrides()
{
    static Overrides o;
    return o;
}

// Whether a file can be made in dir: what counts, whatever the permission
// bits say (root may write anywhere; Windows folders carry access lists).
bool canWriteIn(const QString &dir)
{
    // QTemporaryFile fills in the XXXXXX and removes the file when probe goes out of scope.
    QTemporaryFile probe(dir + "/.tallyvue-write-probe-XXXXXX");
    return probe.open();
}

bool installedIn(const QString &dir)
{
    return QFileInfo::exists(dir + "/" + QStringLiteral(TALLYVUE_INSTALLED_MARK));
}

// The override wins over the standard location. If Qt knows no such location, the executable's
// folder stands in, as an empty folder would turn "/settings.ini" into a path at the root.
QString userDir(const QString &override, QStandardPaths::StandardLocation location)
{
    const QString dir = override.isEmpty() ? QStandardPaths::writableLocation(location) : override;
    return dir.isEmpty() ? AppPaths::appDir() : dir;
}
}

QString AppPaths::appDir()
{
    const QString &dir = overrides().appDir;
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

bool AppPaths::isPortable()
{
    // Decided once per folder: the probe makes and removes a file.
    static QString decidedFor;
    static bool portable = true;
    const QString dir = appDir();
    // A test's new folder is decided afresh; a change of rights goes unnoticed while the folder
    // stays the same.
    if (dir != decidedFor) {
        decidedFor = dir;
        // The installed mark is looked for first, so no probe file is made in an installed
        // program's folder.
        portable = !installedIn(dir) && canWriteIn(dir);
    }
    return portable;
}

QString AppPaths::configDir()
{
    return isPortable() ? appDir() : userDir(overrides().configDir, QStandardPaths::AppConfigLocation);
}

QString AppPaths::settingsFile()
{
    return configDir() + "/settings.ini";
}

QString AppPaths::dataDir()
{
    return isPortable() ? appDir() : userDir(overrides().dataDir, QStandardPaths::AppDataLocation);
}

QString AppPaths::dataPath(const QString &name)
{
    return dataDir() + "/" + name;
}

QString AppPaths::firmwareDir()
{
    return dataPath("firmware");
}

QString AppPaths::captureDir()
{
    return dataPath("captures");
}

QString AppPaths::defaultLogDir()
{
    if (isPortable())
        return appDir();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt may name a documents folder that does not exist, so it has to be a directory; otherwise
    // the home folder serves.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void AppPaths::setAppDirOverride(const QString &dir)
{
    overrides().appDir = dir;
}

void AppPaths::setUserDirsOverride(const QString &configDir, const QString &dataDir)
{
    overrides().configDir = configDir;
    overrides().dataDir = dataDir;
}
