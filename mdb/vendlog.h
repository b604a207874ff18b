#pragma once

#include "base/logrecord.h"
#include "mdb/mdbackgate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <array>
#include <optional>

// One row of the vend log: a vend of a cashless reader, from the reader's
// session to its end, or cash the bus carried (a coin deposited, a bill
// stacked). Amounts are in bus units; scaling and decimals make them money
// once the device's setup is known.
struct VendRow
{
    enum class Kind : quint8 { Vend, Coin, Bill };
    // The reader's answer to the vend: none yet, a session without any
    // vend, approved (with an amount, or an electronic token), denied,
    // cancelled by the VMC's VEND CANCEL, or approved and then failed (the
    // VMC's VEND FAILURE).
    enum class Outcome : quint8 { Pending, NoVend, Approved, Token, Denied, Cancelled, Failed };
    // What the VMC reports after an approval.
    enum class Result : quint8 { None, Success, Failure };

    Kind kind = Kind::Vend;
    Mdb::Device device = Mdb::Device::None;
    // The row's message: the VEND REQUEST (or, for a session without one,
    // its BEGIN SESSION), the coin changer's or validator's reply.
    qint64 timeUs = 0;
    std::optional<quint32> tick;
    qint64 serial = -1;

    // A vend's session: begun (with the funds the reader offers), ended.
    bool inSession = false;
    qint64 sessionStartUs = 0;
    quint32 sessionStartTick = 0;
    std::optional<quint16> funds; // 0xFFFF: not yet determined
    std::optional<quint16> item;
    std::optional<quint16> price;
    Outcome outcome = Outcome::Pending;
    std::optional<quint16> amount; // approved
    Result result = Result::None;
    std::optional<quint16> soldItem; // of VEND SUCCESS
    bool sessionCompleted = false;   // the VMC's SESSION COMPLETE
    bool sessionEnded = false;       // the reader's END SESSION
    qint64 sessionEndUs = 0;
    quint32 sessionEndTick = 0;

    // Cash: the coin or bill type, a coin's routing (Mdb::CoinRouting), and
    // its credit in bus units once the setup gives it.
    quint8 type = 0;
    quint8 routing = 0;
    std::optional<quint16> credit;

    // Of the device, when its setup was known.
    bool scaled = false;
    quint16 scaling = 1;
    quint8 decimals = 0;

    // The session's length, from the arrival times where both are known,
    // else from the box's ticks (1 ms); none before the session ended.
    std::optional<qint64> durationMs() const;
    // An amount of this row in money ("1.50"), or "150 scaled" before the setup is known.
    QString money(quint64 units) const;
    // "approved", "token", "denied", "cancelled", "failed", "no vend", "pending".
    QString outcomeText() const;
    QString resultText() const; // "success", "failure" or empty
    // "coin changer", "bill validator", "cashless 1", "cashless 2".
    QString deviceText() const;
    // A deposited coin's routing: "tubes", "cash box", "not used", "rejected"; empty for other rows.
    QString routingText() const;
    // What the row is worth: an approved vend's amount, a coin's or bill's credit (a rejected coin: none).
    std::optional<quint64> valueUnits() const;
};

// The vends of both cashless readers and the cash seen on the bus, as rows,
// with totals. Fed with every MDB message (hidden ones too); money counts
// once the controller has acknowledged the reply that carries it, as in the
// device summary.
class VendLog
{
public:
    static constexpr qsizetype DefaultCapacity = 1000000; // rows kept; the oldest go first

    struct ReaderTotals
    {
        quint64 sessions = 0;
        quint64 approved = 0;
        quint64 approvedAmount = 0; // bus units; token vends add nothing
        quint64 tokens = 0;
        quint64 denied = 0;
        quint64 deniedAmount = 0; // the prices asked for
        quint64 cancelled = 0;
        quint64 cancelledAmount = 0;
        quint64 failed = 0;
        quint64 failedAmount = 0; // approved, then failed
    };
    struct CashTotals
    {
        std::array<quint64, 16> coins{}; // accepted (tubes, cash box, not used), by type
        quint64 coinsRejected = 0;
        std::array<quint64, 16> bills{}; // stacked, by type
    };

    explicit VendLog(qsizetype capacity = DefaultCapacity) : m_capacity(qMax<qsizetype>(1, capacity)) {}

    void mdbMessage(const LogRecord &record);
    // The facts an acknowledgement gate let through, for a session whose
    // one gate serves several logs (instead of mdbMessage).
    void acknowledgedFacts(const Mdb::Message &m, const MdbAckGate::Origin &origin) { apply(m, origin); }
    // Starts the rows and totals afresh (Clear); the devices' setups stay.
    void reset();
    // Forgets everything, as if no message had come yet.
    void clear();

    // Grows with every change of a row or total; a view redraws when it has moved.
    quint64 revision() const { return m_revision; }
    // Grows with every reset and clear: a view that holds rows by their
    // number since the last reset starts afresh when it has moved.
    quint64 generation() const { return m_generation; }
    const QList<VendRow> &rows() const { return m_rows; }
    quint64 rowsDropped() const { return m_dropped; }

    const ReaderTotals &reader(Mdb::Device cashless) const;
    const CashTotals &cash() const { return m_cash; }
    const std::optional<Mdb::Setup> &setup(Mdb::Device device) const { return m_setups[size_t(device)]; }
    // The value of the accepted coins and the stacked bills, in money; empty before the setup is known.
    QString coinValue() const;
    QString billValue() const;
    // The totals as lines of text: one per reader, one for the cash.
    QStringList totalsText() const;

    // The rows as CSV (RFC 4180: a header line, CRLF line ends, fields with
    // a comma, a quote or a line break quoted); times as local time to the ms.
    static QString csv(const QList<VendRow> &rows);
    static QStringList csvColumns();
    static QStringList csvFields(const VendRow &row);

private:
    struct Reader
    {
        bool inSession = false;
        QVarLengthArray<qint64, 4> sessionRows; // absolute indexes of the open session's rows
        qint64 current = -1;                    // absolute index of the reader's current vend row
    };

    void apply(const Mdb::Message &m, const MdbAckGate::Origin &origin);
    void readerEvent(const Mdb::Event &e, Mdb::Device device, const MdbAckGate::Origin &origin);
    void cashRow(VendRow::Kind kind, Mdb::Device device, const Mdb::Event &e, const MdbAckGate::Origin &origin);
    VendRow &append(VendRow row);
    VendRow *rowAt(qint64 absolute);
    void endSession(Reader &reader, const MdbAckGate::Origin *origin);
    VendRow *vendRow(Reader &reader, Mdb::Device device, const MdbAckGate::Origin &origin);
    void stampMoney(VendRow &row) const;

    qsizetype m_capacity;
    QList<VendRow> m_rows;
    quint64 m_dropped = 0;
    std::array<Reader, 2> m_readers;
    std::array<ReaderTotals, 2> m_totals;
    CashTotals m_cash;
    std::array<std::optional<Mdb::Setup>, Mdb::DeviceCount> m_setups;
    quint64 m_revision = 0;
    quint64 m_generation = 0;
    MdbAckGate m_gate; // of mdbMessage(); a session's one gate serves it otherwise, so it comes last
};
