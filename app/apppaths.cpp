/*
 * Derives the settings, firmware and capture paths from appDir(), so one override moves them
 * together.
 */
#include "app/apppaths.h"

#include <QCoreApplication>

namespace {
QString &overrideDir()
{
    static QString dir;
    return dir;
}
}

QString AppPaths::appDir()
{
    // Without an override a QCoreApplication must already exist, as Qt needs it here.
    return overrideDir().isEmpty() ? QCoreApplication::applicationDirPath() : overrideDir();
}

void AppPaths::setAppDirOverride(const QString &dir)
{
    overrideDir() = dir;
}

QString AppPaths::settingsFile()
{
    return appDir() + "/settings.ini";
}

QString AppPaths::firmwareDir()
{
    return appDir() + "/firmware";
}

QString AppPaths::captureDir()
{
    return appDir() + "/captures";
}
