#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

// Faults the simulated box can put on the link, planned ("every n-th frame")
// or one at a time. Noise never contains 0xA5, so it cannot fake a frame
// header: a test can count on every good frame still being a good frame.
struct FaultPlan
{
    int noiseEvery = 0;          // noise bytes before every n-th frame (0 = never)
    int noiseBytes = 5;
    int corruptCheckEvery = 0;   // every n-th frame with a wrong check byte
    int corruptLengthEvery = 0;  // every n-th frame with a wrong length field
    int silenceEveryMs = 0;      // a silence this often (0 = never) ...
    int silenceMs = 4000;        // ... this long (longer than the 3 s watchdog)
    int hangUpAfterMs = 0;       // hang up this long after the start (0 = never)
    int replugAfterMs = 0;       // come back on a new pty after a hang-up (0 = never)
};

class FaultInjector
{
public:
    enum FrameFault { CorruptCheck, CorruptLength };

    explicit FaultInjector(const FaultPlan &plan = FaultPlan(), quint32 seed = 1);

    // The bytes that go onto the link for one frame: the frame with the
    // planned and queued faults applied.
    QByteArray apply(const QByteArray &frame);

    void queueNoise(int count) { m_queuedNoise += qMax(0, count); }
    void queueFault(FrameFault fault) { m_queued.append(fault); }
    QByteArray noise(int count);

    static QByteArray corruptCheck(QByteArray frame);
    // One bit flipped in the length's high byte: the field claims 1024 bytes
    // more than the frame has (the box's frames are all shorter), more than the box sends before the receiver's
    // time bound gives the frame up (unless the link runs near full load).
    // (A length that is only a little off would be checked over the wrong
    // bytes and pass the XOR once in 256 times, taking good frames with it.)
    static QByteArray corruptLength(QByteArray frame);

    const FaultPlan &plan() const { return m_plan; }
    int noiseInjected = 0;
    int checksCorrupted = 0;
    int lengthsCorrupted = 0;

private:
    static bool due(int every, int count) { return every > 0 && count % every == 0; }

    FaultPlan m_plan;
    QRandomGenerator m_random;
    int m_frames = 0;
    int m_queuedNoise = 0;
    QList<FrameFault> m_queued;
};
