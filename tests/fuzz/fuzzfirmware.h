#pragma once

// The firmware pair the upgrader target upgrades with, and the port it talks
// to. The seed tool runs a whole upgrade with the same pair against the
// loader peer, so the seeds are what a real exchange puts on the line.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QString>

namespace FuzzFirmware {

constexpr int Packets = 3;
constexpr int ChunkSize = 768;

// INI: "UP", format, chunk size, packet count, four spare bytes, version text.
inline QByteArray ini()
{
    QByteArray b("UP");
    const int fields[] = {1, ChunkSize, Packets};
    for (int v : fields) {
        b.append(char(v >> 8));
        b.append(char(v & 0xFF));
    }
    return b + QByteArray(4, '\0') + "2.0.1" + QByteArray(1, '\0');
}

inline QByteArray dat()
{
    QByteArray b;
    for (int i = 0; i < Packets * ChunkSize - 100; ++i) // the last packet is short
        b.append(char((i * 7 + i / 256) & 0xFF));
    return b;
}

// Writes the pair into dir; true when both files are complete.
inline bool install(const QString &dir)
{
    QDir().mkpath(dir);
    QFile i(dir + "/INI_2.0.1.bin");
    QFile d(dir + "/DAT_2.0.1.bin");
    return i.open(QIODevice::WriteOnly) && i.write(ini()) == ini().size() && d.open(QIODevice::WriteOnly)
        && d.write(dat()) == dat().size();
}

// The serial port as the upgrader sees it: keeps what was written until taken.
class Port : public QIODevice
{
public:
    Port() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    QByteArray take()
    {
        QByteArray out;
        out.swap(m_written);
        return out;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        m_written.append(data, size);
        return size;
    }

private:
    QByteArray m_written;
};

} // namespace FuzzFirmware
