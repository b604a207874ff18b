#pragma once

#include "base/logrecord.h"

#include <optional>

// When the facts of an MDB message count: a good command's at once, a good
// reply's once the controller ACKs it. A reply that is NAKed, asked again
// (RET) or left unanswered is sent again by the peripheral and would
// otherwise count twice. The facts come with the message they stand in, so
// that what is derived from them names that message's line and time.
class MdbAckGate
{
public:
    struct Origin
    {
        qint64 serial = -1;
        qint64 timeUs = 0;
        quint32 tick = 0; // start tick
        Mdb::Role role = Mdb::Role::Command;
        quint8 command = 0;
        bool hidden = false; // kept out of the log by a display filter
    };

    // Calls apply(const Mdb::Message &, const Origin &) with the facts that
    // count now, if any.
    template <typename Apply>
    void feed(const LogRecord &r, Apply &&apply)
    {
        const Mdb::Message &m = r.mdb;
        switch (m.role) {
        case Mdb::Role::Command:
            m_pending.reset(); // a new exchange: an unacknowledged reply is sent again
            if (!r.has(LogRecord::ChecksumError) && hasFacts(m))
                apply(m, originOf(r));
            break;
        case Mdb::Role::Reply:
            m_pending.reset();
            if (hasFacts(m)) // only a good reply has facts
                m_pending.emplace(m, originOf(r));
            break;
        case Mdb::Role::VmcAck:
            if (m_pending)
                apply(m_pending->message, m_pending->origin);
            m_pending.reset();
            break;
        case Mdb::Role::VmcRet:
        case Mdb::Role::VmcNak:
        case Mdb::Role::UnknownCommand:
            m_pending.reset();
            break;
        default:
            break;
        }
    }

    void clear() { m_pending.reset(); }

    static bool hasFacts(const Mdb::Message &m) { return m.setup || m.identity || !m.events.isEmpty(); }

private:
    struct Pending
    {
        Pending(const Mdb::Message &m, const Origin &o) : origin(o)
        {
            message.role = m.role;
            message.device = m.device;
            message.command = m.command;
            message.subcommand = m.subcommand;
            message.setup = m.setup;
            message.identity = m.identity;
            message.events = m.events;
        }
        Mdb::Message message;
        Origin origin;
    };

    static Origin originOf(const LogRecord &r)
    {
        return Origin{r.serial, r.timeUs, r.startTick, r.mdb.role, r.mdb.command, r.hidden};
    }

    std::optional<Pending> m_pending;
};
