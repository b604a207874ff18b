#pragma once

#include <QString>

// Where Tallyvue keeps the files it reads and writes.
//
// A program run from a folder of its own that it can write into (a build
// folder, a portable copy) keeps everything next to the executable:
// settings.ini, firmware/, captures/ and so on. An installed program (its
// desktop entry lies at ../share/applications from its folder, or the folder
// cannot be written) keeps them in the user's own folders:
//
//   settings.ini       QStandardPaths::AppConfigLocation (Linux: ~/.config/tallyvue)
//   firmware/, ...     QStandardPaths::AppDataLocation   (Linux: ~/.local/share/tallyvue)
//
// Nothing here creates a folder; whoever writes a file makes its folder.
// Tests point the executable's folder (and the user's folders) at temporary
// directories, so that they never touch another test's or the user's files.
namespace AppPaths {

QString appDir();          // the executable's folder (or the test override)
bool isPortable();         // true: settings and data next to the executable

QString configDir();       // the folder of settings.ini
QString settingsFile();    // configDir() + "/settings.ini"
QString dataDir();         // the folder of what the program writes
QString dataPath(const QString &name); // dataDir() + "/" + name, e.g. "captures"
QString firmwareDir();     // dataPath("firmware"): the downloaded firmware files
QString captureDir();      // dataPath("captures"): the recorded capture files
QString defaultLogDir();   // where the log dialogs start: appDir() when portable, else the documents folder

// Tests: dir stands for the executable's folder; empty restores the default.
void setAppDirOverride(const QString &dir);
// Tests: the user's config and data folders; empty restores QStandardPaths.
void setUserDirsOverride(const QString &configDir, const QString &dataDir);

} // namespace AppPaths
