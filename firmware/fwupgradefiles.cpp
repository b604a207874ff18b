// The firmware files of an upgrade: finding the INI/DAT pair and building the
// INI and DAT packets from them.
#include "firmware/fwupgrade.h"
#include "firmware/loaderprotocol.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {
constexpr int IniVersionOffset = 12;
constexpr int IniMinimumSize = 8; // up to the total; the version text may be missing
using LoaderProtocol::PacketStart;

quint16 readBe16(const QByteArray &bytes, int offset)
{
    return quint16(((unsigned char)bytes[offset] << 8) | (unsigned char)bytes[offset + 1]);
}
}

bool FWUpgrade::openFirmware(const QString &filePath)
{
    rejected = false;
    setStatus("File not found");
    if (filePath.isEmpty() || !QFileInfo(filePath).isDir())
        return false;
    const QFileInfoList files =
        QDir(filePath).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    QString ini;
    QString dat;
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        if (name.startsWith(QLatin1String("INI")))
            ini = file.absoluteFilePath();
        else if (name.startsWith(QLatin1String("DAT")))
            dat = file.absoluteFilePath();
    }
    if (ini.isEmpty() || dat.isEmpty()
        || QFileInfo(ini).fileName().mid(3) != QFileInfo(dat).fileName().mid(3))
        return false;
    iniPath = ini;
    datPath = dat;
    iniFile.close();
    datFile.close();
    iniFile.setFileName(iniPath);
    datFile.setFileName(datPath);
    setStatus("File ok");
    return true;
}

bool FWUpgrade::binSendINI()
{
    if (!iniFile.open(QIODevice::ReadOnly)) {
        qDebug() << iniFile.fileName();
        return false;
    }
    datFile.close();
    const QByteArray ini = iniFile.readAll();
    iniFile.close();
    if (ini.size() < 2 || ini[0] != 'U' || ini[1] != 'P')
        return false;
    if (ini.size() < IniMinimumSize) {
        // Without its total the file cannot say how many packets to send.
        qDebug() << "INI file too short:" << ini.size();
        return false;
    }
    chunkField = readBe16(ini, 4);
    chunkTotal = readBe16(ini, 6);
    sequence = 0;

    QByteArray packet;
    packet.append(PacketStart);
    packet.append('\0');
    packet.append('\0');
    packet.append(ini);
    packet = withCrc(packet);

    setProgress(0);
    QByteArray version = ini.mid(IniVersionOffset);
    const qsizetype zero = version.indexOf('\0');
    if (zero >= 0)
        version.truncate(zero);
    setStatus(QString("V : %1 Chunk : %3 Total : %4 ")
                  .arg(QString::fromUtf8(version), QString::number(chunkField),
                       QString::number(chunkTotal)));
    // Sent once and not kept for resending: only the guard watches its answer.
    writePort(packet);
    return true;
}

bool FWUpgrade::binSendDAT()
{
    if (sequence == chunkTotal) {
        setStatus("Upgrade end");
        guardTimer->stop();
        upgradeInProgress = false;
        emit upgradeEnd();
        return false;
    }
    if (!datFile.isOpen() && !datFile.open(QIODevice::ReadOnly))
        return false;
    if (!datFile.seek(qint64(sequence) * ChunkSize)) {
        datFile.close();
        return false;
    }
    ++sequence;
    const QByteArray chunk = datFile.read(ChunkSize);

    QByteArray packet;
    packet.append(PacketStart);
    packet.append(char(sequence >> 8));
    packet.append(char(sequence & 0xFF));
    packet.append(chunk);
    packet = withCrc(packet);

    setStatus(QString("Sequence : %1").arg(sequence));
    transmit(packet);
    setProgress(progressMaximum() * sequence / chunkTotal);
    datFile.close();
    return true;
}
