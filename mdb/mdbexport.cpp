#include "mdb/mdbexport.h"

#include "base/busmodes.h"
#include "base/logrecord.h"
#include "link/adapterframe.h"
#include "link/capturereader.h"
#include "link/cfile.h"
#include "mdb/mdb.h"

#include <QFile>
#include <QFileInfo>

using Mdb::Role;

namespace {

// Why writing path would destroy one of the captures; empty when it would
// not. Files are compared by device and inode, not by name, so a hard link
// is seen; "-" is the file standard input reads, if it is one.
QString overwriteProblem(const QStringList &captures, const QString &path)
{
    const QByteArray out = QFile::encodeName(path);
    for (const QString &capture : captures) {
        if (capture == QLatin1String("-")) {
            if (CFile::isOpenOn(0, out.constData()))
                return QStringLiteral("%1 is one of the captures to export: standard input reads it").arg(path);
        } else if (CFile::sameFile(QFile::encodeName(capture).constData(), out.constData())) {
            if (QFileInfo(capture).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
                return QStringLiteral("%1 is one of the captures to export").arg(path);
            return QStringLiteral("%1 is one of the captures to export: the same file as %2").arg(path, capture);
        }
    }
    return QString();
}

} // namespace

MdbExport::MdbExport()
    : m_mdb(std::make_unique<MDB>(static_cast<MonitorHost *>(this))), m_writer(CaptureFile::LinkTypeMdb)
{
}

MdbExport::~MdbExport() = default;

bool MdbExport::open(const QString &path)
{
    return m_writer.open(path);
}

bool MdbExport::close()
{
    return m_writer.close();
}

void MdbExport::frame(const QByteArray &frame, qint64 timeUs)
{
    if (frame.size() <= AdapterFrame::ModeOffset || quint8(frame[4]) != AdapterFrame::TypeBusData
        || frame[AdapterFrame::ModeOffset] != BusModes::Mdb || (!m_writer.isOpen() && m_pendingPath.isEmpty()))
        return;
    m_timeUs = timeUs;
    m_mdb->packageProcess(frame); // tells appendRecord
}

bool MdbExport::fromPeripheral(Role role)
{
    switch (role) {
    case Role::Reply:
    case Role::PeripheralAck:
    case Role::PeripheralNak:
    case Role::PeripheralOther:
        return true;
    case Role::Command:
    case Role::UnknownCommand:
    case Role::VmcAck:
    case Role::VmcRet:
    case Role::VmcNak:
    case Role::UnknownData:
        break;
    }
    return false;
}

QByteArray MdbExport::pseudoHeader(Role role, quint8 address)
{
    QByteArray header(1, char(Version));
    if (fromPeripheral(role)) {
        header.append(char(ToController));
        header.append(char(address));
    } else {
        header.append(char(ToPeripheral));
    }
    return header;
}

void MdbExport::appendRecord(const LogRecord &record)
{
    if (record.bytes.isEmpty())
        return; // a frame without bus bytes is no message
    // The peripheral that answers is the one the last command went to, known
    // to its device or not.
    const Role role = record.mdb.role;
    if (role == Role::Command || role == Role::UnknownCommand)
        m_address = quint8(record.mdb.command & AddressMask);
    if (!m_writer.isOpen() && (m_writer.failed() || !m_writer.open(m_pendingPath)))
        return;
    m_record = pseudoHeader(role, m_address);
    m_record += record.bytes;
    m_writer.write(m_timeUs, m_record);
}

MdbExport::Result MdbExport::exportCaptures(const QStringList &captures, const QString &path, WhenEmpty whenEmpty)
{
    Result result;
    // Before anything is made or emptied.
    result.writeError = overwriteProblem(captures, path);
    if (!result.writeError.isEmpty())
        return result;
    MdbExport out;
    CaptureReader reader;
    CaptureRecord record;
    for (const QString &capture : captures) {
        if (!reader.openArgument(capture)) {
            result.refused << reader.errorString();
            continue;
        }
        // The file is made once a capture has opened, or with NoFile at the
        // first message: a mistyped capture leaves nothing behind.
        if (whenEmpty == WhenEmpty::NoFile)
            out.openAtFirstMessage(path);
        else if (!out.m_writer.isOpen() && !out.failed() && !out.open(path))
            break;
        while (!out.failed() && reader.next(record))
            out.frame(record.bytes, record.timeUs);
        if (out.failed())
            break;
        if (reader.damaged())
            result.incomplete << reader.errorString();
        if (!reader.skippedText().isEmpty())
            result.incomplete << reader.skippedText();
    }
    out.close();
    if (out.failed())
        result.writeError = out.errorString();
    result.messages = out.messages();
    return result;
}
