#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// The box's firmware loader as the simulated box drives it. While the box is
// in its loader (after the program's boot command) every byte from the
// program goes to the loader and everything the loader says goes back; once
// the loader is finished (the last DAT packet acknowledged, or given up) the
// box returns to normal traffic.
class BoxLoader
{
public:
    virtual ~BoxLoader() = default;
    // Bytes the loader sends when it starts (its first token).
    virtual QByteArray start() = 0;
    // Bytes from the program; returns the loader's answer (may be empty).
    virtual QByteArray receive(const QByteArray &bytes) = 0;
    // Called every tick with the milliseconds since start(): repeated tokens
    // and other timed output.
    virtual QByteArray poll(qint64 elapsedMs) { (void)elapsedMs; return QByteArray(); }
    virtual bool finished() const = 0;
    // What the loader kept once finished (the reassembled image); empty if
    // it gave up.
    virtual QByteArray result() const { return QByteArray(); }
    // The firmware version the box runs after a finished upgrade; empty to
    // keep the old one.
    virtual QString firmwareVersion() const { return QString(); }
};

using BoxLoaderFactory = std::function<std::unique_ptr<BoxLoader>()>;
