// The firmware files of an upgrade: finding the INI/DAT pair, checking them
// before the box is booted into its loader, and building the INI and DAT
// packets from them.
#include "firmware/fwupgrade.h"

#include "link/bytes.h"
#include "firmware/firmwarelog.h"
#include "firmware/loaderprotocol.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {
constexpr int IniVersionOffset = 12;
constexpr int IniMinimumSize = 8; // up to the total; the version text may be missing
using LoaderProtocol::ChunkSize;
using LoaderProtocol::PacketStart;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Why the directory holds no usable pair; empty when ini and dat are one.
// The pair is the last INI and the last DAT file in name order, and their
// names must match after those three letters.
QString pairProblem(const QString &dir, const QString &ini, const QString &dat)
{
    const QString where = shown(dir);
    if (ini.isEmpty() && dat.isEmpty())
        return QString("File not found: no INI* and DAT* files in %1").arg(where);
    if (dat.isEmpty())
        return QString("File not found: DAT%1 (to go with %2) in %3").arg(ini.mid(3), ini, where);
    if (ini.isEmpty())
        return QString("File not found: INI%1 (to go with %2) in %3").arg(dat.mid(3), dat, where);
    if (ini.mid(3) != dat.mid(3))
        return QString("File not found: %1 and %2 in %3 are not a pair (the names must match after INI and DAT)")
            .arg(ini, dat, where);
    return QString();
}

// Reads the whole file; on failure, problem says why.
bool readAll(const QString &path, QByteArray *content, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QString("cannot read %1 (%2)").arg(shown(path), file.errorString());
        return false;
    }
    *content = file.readAll();
    return true;
}

// What keeps the INI file's content from being sent; empty when it will do.
QString iniProblem(const QString &path, const QByteArray &ini)
{
    if (ini.size() < 2 || ini[0] != 'U' || ini[1] != 'P')
        return QString("%1 does not begin with \"UP\": it is no firmware INI file").arg(shown(path));
    if (ini.size() < IniMinimumSize)
        return QString("%1 is too short (%2 bytes; an INI file has at least %3)")
            .arg(shown(path))
            .arg(ini.size())
            .arg(IniMinimumSize);
    return QString();
}

QString packets(qint64 count)
{
    return count == 1 ? QStringLiteral("1 packet") : QStringLiteral("%1 packets").arg(count);
}

// The DAT packets carry the image in order, ChunkSize bytes each, the last
// one the rest and never empty. So a count N fits an image of L bytes exactly
// when (N - 1) * ChunkSize < L <= N * ChunkSize, that is N = ceil(L /
// ChunkSize) with L > 0. An empty image fits no count and a count of 0 no
// image: the upgrade would end "succeeded" with nothing sent.
qint64 packetsFor(qint64 imageSize)
{
    return (imageSize + ChunkSize - 1) / ChunkSize;
}

// What keeps an image of size bytes from going out in total packets; empty
// when it fits.
QString fitProblem(const QString &path, qint64 size, quint16 total)
{
    if (size == 0 && total == 0)
        return QString("%1 is empty and the INI file asks for 0 packets: there is no firmware to send")
            .arg(shown(path));
    if (size == 0)
        return QString("%1 is empty, but the INI file asks for %2").arg(shown(path), packets(total));
    if (packetsFor(size) != total)
        return QString("%1 holds %2 bytes (%3 of up to %4 bytes), but the INI file asks for %5")
            .arg(shown(path))
            .arg(size)
            .arg(packets(packetsFor(size)))
            .arg(ChunkSize)
            .arg(packets(total));
    return QString();
}

// What keeps the DAT file from being sent for an INI file that asks for
// total packets; empty when it will do.
QString datProblem(const QString &path, quint16 total)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString("cannot read %1 (%2)").arg(shown(path), file.errorString());
    return fitProblem(path, file.size(), total);
}
}

bool FWUpgrade::openFirmware(const QString &filePath)
{
    rejected = false;
    setStatus("File not found");
    if (filePath.isEmpty() || !QFileInfo(filePath).isDir()) {
        refuse(QString("File not found: no firmware folder %1").arg(shown(filePath)));
        return false;
    }
    const QFileInfoList files =
        QDir(filePath).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    QString ini;
    QString dat;
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        if (name.startsWith(QLatin1String("INI")))
            ini = name;
        else if (name.startsWith(QLatin1String("DAT")))
            dat = name;
    }
    const QString problem = pairProblem(filePath, ini, dat);
    if (!problem.isEmpty()) {
        refuse(problem);
        return false;
    }
    const QDir dir(filePath);
    if (!checkFiles(dir.absoluteFilePath(ini), dir.absoluteFilePath(dat)))
        return false;
    iniPath = dir.absoluteFilePath(ini);
    datPath = dir.absoluteFilePath(dat);
    iniFile.close();
    datFile.close();
    iniFile.setFileName(iniPath);
    datFile.setFileName(datPath);
    setStatus("File ok");
    return true;
}

// The files are checked before the boot command: a fault of theirs is told
// at once and the box stays where it is.
bool FWUpgrade::checkFiles(const QString &ini, const QString &dat)
{
    QByteArray content;
    QString problem;
    if (readAll(ini, &content, &problem))
        problem = iniProblem(ini, content);
    if (problem.isEmpty())
        problem = datProblem(dat, Bytes::be16(content, 6));
    if (problem.isEmpty())
        return true;
    refuse("Upgrade not started: " + problem);
    return false;
}

void FWUpgrade::refuse(const QString &text)
{
    qCDebug(lcFirmware).noquote() << text;
    setStatus(text);
}

bool FWUpgrade::binSendINI()
{
    QByteArray ini;
    QString problem;
    if (readAll(iniFile.fileName(), &ini, &problem))
        problem = iniProblem(iniFile.fileName(), ini);
    if (problem.isEmpty()) // the count sent must fit the image too
        problem = datProblem(datFile.fileName(), Bytes::be16(ini, 6));
    datFile.close();
    if (!problem.isEmpty()) {
        stopForLocalFault(problem); // the file changed since it was checked
        return false;
    }
    chunkField = Bytes::be16(ini, 4);
    chunkTotal = Bytes::be16(ini, 6);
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
    sentVersion = QString::fromUtf8(version);
    setStatus(QString("V : %1 Chunk : %3 Total : %4 ")
                  .arg(sentVersion, QString::number(chunkField), QString::number(chunkTotal)));
    // Sent once and not kept for resending: only the guard watches its answer.
    writePort(packet);
    return true;
}

bool FWUpgrade::binSendDAT()
{
    if (sequence == chunkTotal) {
        setStatus(succeededText(sentVersion));
        guardTimer->stop();
        upgradeInProgress = false;
        emit upgradeEnd();
        emit upgradeFinished(true, succeededText(sentVersion));
        return false;
    }
    if (!datFile.isOpen() && !datFile.open(QIODevice::ReadOnly)) {
        stopForLocalFault(
            QString("cannot read %1 (%2)").arg(shown(datFile.fileName()), datFile.errorString()));
        return false;
    }
    if (!datFile.seek(qint64(sequence) * ChunkSize)) {
        stopForLocalFault(QString("cannot read %1 at byte %2 (%3)")
                              .arg(shown(datFile.fileName()))
                              .arg(qint64(sequence) * ChunkSize)
                              .arg(datFile.errorString()));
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
    setProgress(ProgressMaximum * sequence / chunkTotal);
    datFile.close();
    return true;
}
