#pragma once

#include <QList>
#include <QObject>
#include <QSocketNotifier>

// The read notifier an object reads through (a serial port's among its own
// children, a socket's in its engine), or none: a reader that rests between
// reads turns it off.
inline QSocketNotifier *readNotifierOf(const QObject *owner, Qt::FindChildOptions options)
{
    const QList<QSocketNotifier *> notifiers = owner->findChildren<QSocketNotifier *>(options);
    for (QSocketNotifier *notifier : notifiers) {
        if (notifier->type() == QSocketNotifier::Read)
            return notifier;
    }
    return nullptr;
}
