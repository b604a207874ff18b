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
    // everyReply: also a good reply without facts is handed on (with no
    // facts) once acknowledged, for those who follow the replies themselves.
    explicit MdbAckGate(bool everyReply = false) : m_everyReply(everyReply) {}

    struct Origin
    {
        qint64 serial = -1;
        qint64 timeUs = 0;
        quint32 tick = 0; // start tick
        Mdb::Role role = Mdb::Role::Command;
        quint8 command = 0;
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
            if (hasFacts(m) || (m_everyReply && !r.has(LogRecord::ChecksumError))) // only a good reply has facts
                m_pending = Pending{m, originOf(r)};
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
        Mdb::Message message;
        Origin origin;
    };

    static Origin originOf(const LogRecord &r)
    {
        return Origin{r.serial, r.timeUs, r.startTick, r.mdb.role, r.mdb.command};
    }

    bool m_everyReply;
    std::optional<Pending> m_pending;
};
