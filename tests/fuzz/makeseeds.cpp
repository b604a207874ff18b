// tallyvue-fuzz-seeds: writes the seed corpora of the fuzz targets from what
// the simulated box really sends: the bus-data frames of each mode's traffic
// (SimModes::cycleFrames), the box's other frames, both sides of a whole
// firmware upgrade between the upgrader and the loader peer, capture files
// of the box's frames as the recorder writes them, and the box's frames as a
// serial server sends them over Telnet (RFC 2217).
//
//   tallyvue-fuzz-seeds <seeds directory>     (scripts/fuzz.sh --seeds)
//
// Each file stays small (Budget bytes): a seed only has to show the fuzzer
// the shape of real input.
#include "fuzz/fuzzfirmware.h"
#include "firmware/fwupgrade.h"
#include "link/adapterframe.h"
#include "link/linkevent.h"
#include "link/capturewriter.h"
#include "link/comportclient.h"
#include "link/telnetcodec.h"
#include "sim/loaderpeer.h"
#include "sim/simmodes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {
constexpr int Budget = 700;

QString root;

bool write(const QString &target, const QString &name, const QByteArray &content)
{
    QDir().mkpath(root + "/" + target);
    QFile file(root + "/" + target + "/" + name);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    if (!ok)
        QTextStream(stderr) << "cannot write " << file.fileName() << "\n";
    return ok;
}

// A frame record of the frames layout: length, ticks, direction, payload.
QByteArray record(const QByteArray &frame)
{
    const QByteArray payload = AdapterFrame::payload(frame);
    QByteArray out(1, char(qMin<qsizetype>(payload.size(), 255)));
    for (int offset : {AdapterFrame::StartTickOffset, AdapterFrame::EndTickOffset})
        out.append(frame.mid(offset, 4));
    out.append(frame[AdapterFrame::DirectionOffset]);
    return out + payload.left(255);
}

// The frames (as records, or as on the wire) in pieces of whole frames, each
// as long as fits into the budget.
QList<QByteArray> pieces(const QList<QByteArray> &frames, bool asRecords)
{
    QList<QByteArray> out(1);
    for (const QByteArray &frame : frames) {
        const QByteArray bytes = asRecords ? record(frame) : frame;
        if (out.last().size() + bytes.size() > Budget)
            out.append(QByteArray());
        out.last().append(bytes);
    }
    return out;
}

QByteArray within(const QList<QByteArray> &frames, bool asRecords)
{
    return pieces(frames, asRecords).first();
}

bool linkSeeds()
{
    bool ok = true;
    const QList<QByteArray> modes = {"mdb", "vsi", "vts", "232", "iss", "debug", "485", "can", "ttl"};
    for (int mode = 0; mode < modes.size(); ++mode) {
        // 1 ms between chunks of 7 bytes (the link carries about 11), so
        // frames are split at many places.
        ok &= write("framereceiver", QString::fromLatin1(modes[mode]),
                    QByteArray(1, char(1)) + char(7) + within(SimModes::cycleFrames(mode, 2), false));
    }
    using namespace AdapterFrame;
    const QByteArray version = build(TypeVersion, QByteArray(1, char(9)) + "SIM_1.0.0");
    const QByteArray heartbeat = build(0x04);
    const QByteArray upgrade = build(TypeUpgradeRequest);
    const QByteArray data = SimModes::cycleFrames(0).first();
    QByteArray badCheck = data;
    badCheck[badCheck.size() - 3] = char(badCheck[badCheck.size() - 3] ^ 0x01);
    QByteArray longLength = data;
    longLength[3] = char(0x7F);
    // In one read; and in chunks of 5 bytes, 50 ms apart (the corrupted
    // length is given up before the good frame behind it arrives).
    ok &= write("framereceiver", "box-frames", QByteArray(2, '\0') + version + heartbeat + upgrade + data);
    ok &= write("framereceiver", "faults", QByteArray(1, char(50)) + char(5) + "\x13\x37\xA5" + badCheck + data
                                                + longLength + data + heartbeat);
    return ok;
}

bool decoderSeeds()
{
    // A whole MDB cycle (every decoding appears in it) in pieces. Header
    // byte: the host flags (0: interpret on, every filter checked; the first
    // piece again with interpretation off and the poll filter unchecked).
    const QList<QByteArray> mdb = pieces(SimModes::cycleFrames(0), true);
    bool ok = true;
    for (int i = 0; i < mdb.size(); ++i)
        ok &= write("mdb", QString("cycle-%1").arg(i + 1, 2, 10, QChar('0')), QByteArray(1, '\0') + mdb[i]);
    ok &= write("mdb", "plain-no-poll", QByteArray(1, char(0x03)) + mdb.first());
    for (int mode = 1; mode < SimModes::ModeCount; ++mode) {
        ok &= write("monitors", SimModes::name(mode).toLower(),
                    QByteArray(1, '\0') + char(mode - 1) + within(SimModes::cycleFrames(mode, 2), true));
    }
    return ok;
}

// The frames as a capture file writes them, one record each, a millisecond apart.
QByteArray capture(const QList<QByteArray> &frames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("seed.pcap");
    CaptureWriter writer;
    if (!dir.isValid() || !writer.open(path))
        return QByteArray();
    qint64 time = 1747563300000000; // 2025-05-18 10:15 UTC
    for (const QByteArray &frame : frames)
        writer.write(time += 1000, frame);
    if (!writer.close())
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool captureSeeds()
{
    // Records cost 16 bytes each beside the frame: fewer frames per seed.
    QList<QByteArray> mdb;
    for (const QByteArray &frame : SimModes::cycleFrames(0)) {
        if (mdb.size() == 12)
            break;
        mdb.append(frame);
    }
    QList<QByteArray> modes;
    for (int mode = 0; mode < SimModes::ModeCount; ++mode)
        modes.append(SimModes::cycleFrames(mode).first());
    using namespace AdapterFrame;
    modes << build(TypeVersion, QByteArray(1, char(9)) + "SIM_1.0.0") << build(0x04) << build(TypeUpgradeRequest);
    // The link's events among the frames, one of each kind.
    for (int kind = 1; kind <= LinkEvent::KindCount; ++kind) {
        LinkEvent e;
        e.kind = LinkEvent::Kind(kind);
        e.mode = 3;
        e.baud = 1;
        e.count = 7;
        e.claimed = 40;
        e.text = QStringLiteral("ttyUSB0");
        e.bytes = mdb.first();
        e.length = int(e.bytes.size());
        modes << LinkEventRecord::frame(e);
    }
    const QByteArray mdbFile = capture(mdb);
    bool ok = !mdbFile.isEmpty() && write("capturereader", "mdb", mdbFile);
    ok &= write("capturereader", "modes", capture(modes));
    ok &= write("capturereader", "cut-short", mdbFile.left(mdbFile.size() - 7));
    return ok;
}

// What a serial server says over Telnet: ser2net's greeting, its answers to
// the line settings and notifications, and the box's frames with every 0xFF
// doubled; whole, and in chunks of 3 bytes.
bool telnetSeeds()
{
    const QByteArray greeting = QByteArray::fromHex("fffb03fffd03fffb01fffe01fffd00fffb00fffd2c");
    QByteArray answers;
    const QList<QByteArray> values = {QByteArray::fromHex("0001c200"), "\x08", "\x01", "\x01", "\x01"};
    for (int code = ComPortClient::SetBaudRate; code <= ComPortClient::SetControl; ++code)
        answers += ComPortClient::command(quint8(code + ComPortClient::ServerOffset), values[code - 1]);
    answers += ComPortClient::command(ComPortClient::NotifyModemState + ComPortClient::ServerOffset, "\xff");
    const QByteArray frames = Telnet::escape(within(SimModes::cycleFrames(3, 2), false).left(400));
    bool ok = write("telnet", "ser2net-session", QByteArray(1, '\0') + greeting + answers + frames);
    ok &= write("telnet", "in-pieces", QByteArray(1, char(3)) + greeting + answers + frames.left(200));
    return ok;
}

// A whole upgrade: what the loader said (the upgrader's input) and what the
// program said (the loader peer's input), each as one stream.
bool upgradeSeeds()
{
    QTemporaryDir dir;
    if (!dir.isValid() || !FuzzFirmware::install(dir.path()))
        return false;
    FuzzFirmware::Port port;
    FWUpgrade upgrader(&port);
    if (!upgrader.openFirmware(dir.path()))
        return false;
    upgrader.upgradeInProgress = true;
    LoaderPeer peer;
    QByteArray fromBox = peer.start();
    QByteArray boxSaid;
    QByteArray programSaid;
    while (!fromBox.isEmpty()) {
        boxSaid.append(fromBox);
        upgrader.upgradeHandling(fromBox);
        const QByteArray fromProgram = port.take();
        programSaid.append(fromProgram);
        fromBox = peer.feed(fromProgram);
    }
    if (!peer.finished())
        return false;
    // The DAT packets are long: the loader peer's seed keeps the INI packet
    // and the first DAT packet.
    const int packetOverhead = 5; // 02, sequence, CRC
    const int keep = int(programSaid.indexOf(char(LoaderProtocol::PacketStart))) + packetOverhead
        + int(FuzzFirmware::ini().size()) + packetOverhead + FuzzFirmware::ChunkSize;
    bool ok = write("upgrader", "upgrade", QByteArray(1, '\0') + boxSaid);
    ok &= write("upgrader", "upgrade-in-pieces", QByteArray(1, char(3)) + boxSaid);
    ok &= write("upgrader", "text-message",
                QByteArray(1, '\0') + char(LoaderProtocol::TokenText) + LoaderPeer::textMessage("Loader text"));
    ok &= write("loaderpeer", "upgrade", QByteArray(1, '\0') + QByteArray(1, '\0') + programSaid.left(keep));
    return ok;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (argc != 2) {
        QTextStream(stderr) << "usage: tallyvue-fuzz-seeds <seeds directory>\n";
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);
    return linkSeeds() && decoderSeeds() && upgradeSeeds() && captureSeeds() && telnetSeeds() ? 0 : 1;
}
