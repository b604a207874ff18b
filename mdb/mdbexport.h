#pragma once

#include "base/mdbtypes.h"
#include "base/monitorhost.h"
#include "link/capturewriter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class MDB;

// The MDB messages of captures as a pcap file of the link type LINKTYPE_MDB
// (300), the form Wireshark's MDB dissector reads. Each record is one MDB
// message, time-stamped with its frame's arrival time, behind a
// pseudo-header:
//
//   controller -> peripheral:  00 FF            then the message's bytes
//   peripheral -> controller:  00 FE address    then the message's bytes
//
// address being that of the peripheral that answers: the first byte of the
// command it answers, masked with 0xF8 (0x00 before the first command).
//
// Messages, their bytes and their directions are the MDB monitor's own: one
// bus-data frame of the MDB mode is one message (a frame without bus bytes
// is none), and the mode bits tell a command, a peripheral's answer and the
// controller's acknowledgement apart. The adapter box reports no bus reset,
// so the bus-reset event (0xFD) never occurs; a RESET command is a command.
class MdbExport : private MonitorHost
{
public:
    enum Event : quint8 { ToPeripheral = 0xFF, ToController = 0xFE, BusReset = 0xFD };
    static constexpr quint8 Version = 0;
    static constexpr quint8 NoAddress = 0x00;
    static constexpr quint8 AddressMask = 0xF8;

    MdbExport();
    ~MdbExport() override;

    // Creates the file (or empties an existing one).
    bool open(const QString &path);
    // One adapter frame as a capture holds it; the MDB bus-data frames become
    // records, every other frame is passed over.
    void frame(const QByteArray &frame, qint64 timeUs);
    bool close();

    bool failed() const { return m_writer.failed(); }
    QString errorString() const { return m_writer.errorString(); }
    qint64 messages() const { return m_writer.records(); }

    // True for the roles a peripheral sends.
    static bool fromPeripheral(Mdb::Role role);
    static QByteArray pseudoHeader(Mdb::Role role, quint8 address);

    // Where the captures hold no MDB message: a file of no records is
    // written (a script counts on the file), or none is made and a file
    // already at the path is left as it was.
    enum class WhenEmpty { WriteFile, NoFile };

    // Exports the captures, in the order given ("-": standard input), into
    // one file; never onto one of them.
    struct Result
    {
        qint64 messages = 0;
        QStringList refused;    // captures that could not be read at all: missing, unreadable, foreign
        QStringList incomplete; // where a capture stopped at damage; records that were skipped
        QString writeError;     // the export could not be written (or would overwrite a capture)
    };
    static Result exportCaptures(const QStringList &captures, const QString &path,
                                 WhenEmpty whenEmpty = WhenEmpty::WriteFile);

private:
    void appendRecord(const LogRecord &record) override; // every message, shown or hidden
    void openAtFirstMessage(const QString &path) { m_pendingPath = path; }

    std::unique_ptr<MDB> m_mdb;
    CaptureWriter m_writer;
    qint64 m_timeUs = 0;
    quint8 m_address = NoAddress;
    QByteArray m_record; // reused from one message to the next
    QString m_pendingPath; // made at the first message, if not open yet
};
