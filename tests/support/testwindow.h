#pragma once

#include "base/apppaths.h"
#include "app/mainwindow.h"
#include "app/portconnection.h"
#include "app/recording.h"
#include "app/replaycontrol.h"
#include "view/logview.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real main window whose application directory (settings.ini, firmware/)
// is a fresh temporary directory, with dialogs and the browser replaced by
// recorders so that nothing modal ever opens.
struct TestWindow
{
    explicit TestWindow(const QByteArray &settingsIni = QByteArray())
    {
        AppPaths::setAppDirOverride(dir.path());
        if (!settingsIni.isEmpty()) {
            QFile ini(dir.filePath("settings.ini"));
            if (ini.open(QIODevice::WriteOnly))
                ini.write(settingsIni);
        }
        window = std::make_unique<MainWindow>();
        window->seams.getSaveFileName = [this](QWidget *, const QString &title, const QString &,
                                               const QString &, QString *selectedFilter) {
            messages << title;
            if (selectedFilter)
                *selectedFilter = saveFilter;
            return saveName;
        };
        window->seams.getOpenFileName = [this](QWidget *, const QString &title, const QString &,
                                               const QString &) {
            messages << title;
            return openName;
        };
        window->seams.warning = [this](QWidget *, const QString &title, const QString &text) {
            messages << title + "|" + text;
        };
        window->seams.about = [this](QWidget *, const QString &title, const QString &text) {
            messages << title + "|" + text;
        };
        window->seams.question = [this](QWidget *, const QString &title, const QString &text) {
            messages << title + "|" + text;
            return answerYes;
        };
        window->seams.openUrl = [this](const QUrl &url) {
            openedUrls << url;
            return true;
        };
    }

    ~TestWindow()
    {
        window.reset();
        AppPaths::setAppDirOverride(QString());
    }

    // Destroys the window (which writes settings.ini) and returns the file.
    QByteArray closeAndReadSettings()
    {
        window.reset();
        QFile ini(dir.filePath("settings.ini"));
        return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    }

    MainWindow *operator->() const { return window.get(); }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    QStringList messages;
    QList<QUrl> openedUrls;
    bool answerYes = false;
    QString saveName;   // what the save dialog returns (empty: cancelled)
    QString openName;   // what the open dialog returns (empty: cancelled)
    QString saveFilter = QStringLiteral("Text File (*.txt)"); // the filter it reports
};
