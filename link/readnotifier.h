#pragma once

#include <QObject>
#include <QSocketNotifier>

// The read notifier an object reads through (a serial port's among its own
// children, a socket's in its engine), or none: a reader that rests between
// reads turns it off. Asked several times per read, so it walks the
// children in place rather than collecting them into a list.
inline QSocketNotifier *readNotifierOf(const QObject *owner, Qt::FindChildOptions options)
{
    for (QObject *child : owner->children()) {
        auto *notifier = qobject_cast<QSocketNotifier *>(child);
        if (notifier && notifier->type() == QSocketNotifier::Read)
            return notifier;
    }
    if (options.testFlag(Qt::FindChildrenRecursively)) {
        for (QObject *child : owner->children()) {
            if (QSocketNotifier *notifier = readNotifierOf(child, options))
                return notifier;
        }
    }
    return nullptr;
}
