#pragma once

#include <QByteArray>
#include <QVarLengthArray>
#include <QtGlobal>

#include <array>
#include <optional>

// The MDB side of a message's record: who sent it to whom, what it answers,
// and what it says about money, sessions and the devices. The MDB monitor
// classifies every message once, shown or hidden by the display filters, and
// pairs each answer with the last command on the wire; the log line, the
// device summary, the export for Wireshark and the tool all read the same.
namespace Mdb {

enum class Device : quint8 { None, CoinChanger, BillValidator, Cashless1, Cashless2 };
constexpr int DeviceCount = 5;

enum class Role : quint8 {
    Command,         // a VMC command of a known device
    UnknownCommand,  // a VMC command byte that belongs to no device
    Reply,           // a peripheral's data reply (mode bit on its last byte)
    PeripheralAck,   // a lone 0x00 with the mode bit
    PeripheralNak,   // a lone 0xFF with the mode bit
    PeripheralOther, // any other lone byte with the mode bit
    VmcAck,
    VmcRet,
    VmcNak,
    UnknownData,     // an acknowledgement that is none of 0x00, 0xAA and 0xFF
};

// What one message says about money, sessions and the devices' states, in
// bus units.
struct Event
{
    enum Kind : quint8 {
        CoinDeposited,       // type, routing (CoinRouting), count 1
        CoinsDispensed,      // manual payout seen by the changer: type, count
        DispenseCommand,     // the VMC's DISPENSE: type, count
        Slugs,               // count
        CoinStatus,          // type holds the status code 0..15 (11: JUST RESET)
        BillStacked,         // type
        BillEscrowed,        // type
        BillReturned,        // type
        BillStatus,          // type holds the status byte 0x01..0x0F (0x06: validator reset)
        SessionBegun,        // amount: funds available
        VendRequested,       // amount: item price; item
        VendApproved,        // amount: vend amount (0xFFFF: electronic token)
        VendDenied,
        VendCancelled,       // the reader's VEND DENIED that answers the VMC's VEND CANCEL
        SessionEnded,        // the reader's END SESSION
        ReaderJustReset,
        ReaderMalfunction,   // type holds the error code
        // The VMC's side of a vend (commands).
        VendCancelRequested, // VEND CANCEL
        VendSucceeded,       // VEND SUCCESS: item
        VendFailed,          // VEND FAILURE
        SessionCompleted,    // SESSION COMPLETE
    };
    Kind kind;
    quint8 type = 0;
    quint8 count = 0;
    quint8 routing = 0;
    quint16 amount = 0;
    quint16 item = 0;
};

enum CoinRouting : quint8 { CashBox = 0, Tubes = 1, NotUsed = 2, Rejected = 3 };

// A device's setup reply or reader configuration.
struct Setup
{
    quint8 featureLevel = 0;
    quint16 country = 0;  // four BCD digits as sent; first digit 0: telephone code
    quint16 scaling = 1;
    quint8 decimals = 0;
    bool hasCredits = false; // coin and bill setups carry credits per type
    std::array<quint8, 16> credits{};
};

// A device's identification reply; the text fields as sent.
struct Identity
{
    QByteArray manufacturer;
    QByteArray serial;
    QByteArray model;
    quint16 version = 0; // four BCD digits
};

// What the monitor made of one message beyond its bytes and its line.
struct Message
{
    Role role = Role::UnknownData;
    Device device = Device::None; // a reply's or acknowledgement's: that of the command it answers
    quint8 command = 0;           // the command byte, or for an answer the command it answers (0: none)
    quint8 subcommand = 0;        // EXPANSION sub-command of the coin changer or bill validator
    // Facts, only from messages whose checksum holds.
    std::optional<Setup> setup;
    std::optional<Identity> identity;
    QVarLengthArray<Event, 16> events;
};

// An answer after more ticks than this is late.
constexpr qint32 LateGap = 5;

} // namespace Mdb
