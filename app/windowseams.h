#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Dialogs and the browser as the window reaches them. Tests replace these so
// that no real file dialog, message box or browser is ever opened.
struct WindowSeams
{
    // Also reports the filter the user chose (selectedFilter may be null).
    std::function<QString(QWidget *, const QString &title, const QString &path, const QString &filter,
                          QString *selectedFilter)>
        getSaveFileName;
    std::function<QString(QWidget *, const QString &title, const QString &path, const QString &filter)>
        getOpenFileName;
    std::function<void(QWidget *, const QString &title, const QString &text)> warning;
    std::function<bool(QWidget *, const QString &title, const QString &text)> question; // true = Yes
    std::function<void(QWidget *, const QString &title, const QString &text)> about;
    std::function<bool(const QUrl &)> openUrl;
};
