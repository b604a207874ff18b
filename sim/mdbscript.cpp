/*
 * Turns each scripting call into bus messages appended to one list, so the order of calls is the
 * order on the bus; the compound steps are built from the simple ones, down to the controller's
 * ACK that closes a data answer.
 */
#include "sim/mdbmessages.h"
#include "sim/mdbscenario.h"

QByteArray MdbScript::bytes(std::initializer_list<int> values)
{
    QByteArray out;
    out.reserve(int(values.size()));
    for (int v : values)
        out.append(char(v & 0xFF));
    return out;
}

QByteArray MdbScript::field(const char *text, int width)
{
    QByteArray out(text);
    // Truncating past the end changes nothing, so short text only reaches the padding loop: "AB"
    // with width 4 becomes "AB" and two blanks.
    out.truncate(width);
    while (out.size() < width)
        out.append(' ');
    return out;
}

void MdbScript::command(const QByteArray &bytes, quint32 gap)
{
    messages.append(MdbSim::command(bytes, gap));
}

void MdbScript::ack(quint32 gap)
{
    messages.append(MdbSim::peripheralByte(MdbSim::Ack, gap));
}

void MdbScript::controller(quint8 value, quint32 gap)
{
    messages.append(MdbSim::controllerByte(value, gap));
}

void MdbScript::answer(const QByteArray &bytes, quint32 gap)
{
    messages.append(MdbSim::response(bytes, gap));
    controller(MdbSim::Ack);
}

void MdbScript::acked(const QByteArray &bytes, quint32 gap)
{
    command(bytes, gap);
    ack();
}

void MdbScript::exchange(const QByteArray &cmd, const QByteArray &reply, quint32 gap)
{
    command(cmd, gap);
    answer(reply);
}
