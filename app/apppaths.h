#pragma once

#include <QString>

// The application directory that holds settings.ini and the firmware
// directory. Tests point it at a temporary directory so that they never touch
// another test's or the user's files.
namespace AppPaths {
QString appDir();
void setAppDirOverride(const QString &dir); // empty restores the default
QString settingsFile();                     // appDir() + "/settings.ini"
QString firmwareDir();                      // appDir() + "/firmware"
QString captureDir();                       // appDir() + "/captures", beside settings.ini
}
