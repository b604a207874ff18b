#pragma once

#include <QString>

// A port on a serial server across the network, as the port box and
// tallyvue-decode --port take it: tcp://HOST:PORT for the raw bytes of the
// serial line, rfc2217://HOST:PORT for Telnet with the COM port control
// option. HOST is a name, an IPv4 address or an IPv6 address in brackets
// ([::1]); the scheme may be written in any case.
struct RemoteAddress
{
    enum class Kind { None, Raw, Rfc2217 };

    Kind kind = Kind::None; // None: the name is a local device
    QString host;
    quint16 port = 0;
    QString error; // why a name with a remote scheme cannot be used; empty when it can

    // The name begins with tcp:// or rfc2217:// (and so is no device path).
    static bool isRemote(const QString &name);
    static RemoteAddress parse(const QString &name);

    bool isValid() const { return kind != Kind::None && error.isEmpty(); }
};
