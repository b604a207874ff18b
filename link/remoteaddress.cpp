/*
 * Turns a port name into a remote address or finds that it is a local device. parse() matches the
 * scheme, lets splitHostPort() cut the rest in two, then checks the port number. Faults come back
 * as text in the address, not as a failed call; no host is looked up here.
 */
#include "link/remoteaddress.h"

namespace {
struct Scheme
{
    const char *prefix;
    RemoteAddress::Kind kind;
};

const Scheme schemes[] = {
    {"tcp://", RemoteAddress::Kind::Raw},
    {"rfc2217://", RemoteAddress::Kind::Rfc2217},
};

bool hostCharacterOk(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
}

// HOST:PORT, or [IPV6]:PORT; the host without its brackets.
bool splitHostPort(const QString &rest, QString &host, QString &port)
{
    qsizetype colon = -1;
    // For [::1]:4000 the bracket closes at index 4, so the host is ::1 and the port starts after
    // the colon at 5.
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0 || close + 1 >= rest.size() || rest[close + 1] != QLatin1Char(':'))
            return false;
        host = rest.mid(1, close - 1);
        colon = close + 1;
        for (const QChar c : host) {
            if (!(c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                  || c == QLatin1Char(':') || c == QLatin1Char('.')))
                return false;
        }
    } else {
        // An IPv6 address without brackets fails below: its remaining colons are no host
        // characters.
        colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
        host = rest.left(colon);
        for (const QChar c : host) {
            if (!hostCharacterOk(c))
                return false;
        }
    }
    port = rest.mid(colon + 1);
    return !host.isEmpty();
}
} // namespace

bool RemoteAddress::isRemote(const QString &name)
{
    for (const Scheme &scheme : schemes) {
        if (name.trimmed().startsWith(QLatin1String(scheme.prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

RemoteAddress RemoteAddress::parse(const QString &name)
{
    RemoteAddress address;
    const QString text = name.trimmed();
    for (const Scheme &scheme : schemes) {
        const QLatin1String prefix(scheme.prefix);
        if (!text.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // Set before the checks, so that a malformed remote name stays remote with an error and is
        // not opened as a local device.
        address.kind = scheme.kind;
        QString host;
        QString port;
        const QString usage = prefix + QStringLiteral("HOST:PORT");
        if (!splitHostPort(text.mid(prefix.size()), host, port)) {
            address.error = QStringLiteral("%1 is no address of the form %2").arg(text, usage);
            return address;
        }
        bool ok = false;
        const uint number = port.toUInt(&ok);
        if (!ok || number == 0 || number > 65535 || !port.front().isDigit()) {
            address.error = QStringLiteral("%1 has no port number from 1 to 65535 (%2)").arg(text, usage);
            return address;
        }
        address.host = host;
        address.port = quint16(number);
        return address;
    }
    return address;
}
