/*
 * Serves fixed answers over TLS on the loopback address, with a CA and a server certificate made
 * by openssl. start() has to succeed before url() holds a usable port and clientConfiguration() a
 * CA to trust. Each connection then passes from onConnection() to onReadable(), which collects
 * bytes in a property of the socket until the request header is complete, notes the path, looks up
 * its route and answers once before closing. Routes are looked up per request, so a test can
 * change them while the server runs.
 */
#include "support/httpsserver.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QPointer>
#include <QTimer>

namespace {
// PEM texts held in memory, since the directory openssl writes to is temporary. Either made is
// true and all three texts are non-empty, or error says what failed.
struct Material
{
    bool made = false;
    QString error;
    QByteArray ca;
    QByteArray cert;
    QByteArray key;
};

// File names in the arguments are relative to dir. A failed start, a run over 30 seconds, a crash
// and a non-zero exit code all return false.
bool runOpenssl(const QString &dir, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start("openssl", arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *error = "openssl " + arguments.join(' ') + ": " + process.errorString() + " "
            + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One CA and one server certificate for 127.0.0.1, shared by every server of
// the process.
const Material &material()
{
    static Material m;
    // A failure is kept too: later calls return the same error without running openssl again.
    if (m.made || !m.error.isEmpty())
        return m;
    QTemporaryDir dir;
    const QString d = dir.path();
    {
        // The block closes the file, so its text is written out before openssl reads it. Clients
        // match the address they connect to against subjectAltName.
        QFile ext(d + "/server.ext");
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    }
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // The order matters: the last step signs server.csr with the CA key from the first. The chain
    // stops at the first failure, so error describes that step.
    const bool ok =
        runOpenssl(d, QStringList{"req", "-x509"} + ec
                       + QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj",
                                     "/CN=Tallyvue Test CA", "-addext",
                                     "basicConstraints=critical,CA:TRUE", "-addext",
                                     "keyUsage=critical,keyCertSign,cRLSign"},
                   &m.error)
        && runOpenssl(d, QStringList{"req"} + ec
                          + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                      &m.error)
        && runOpenssl(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                          "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext"},
                      &m.error);
    if (!ok)
        return m;
    m.ca = readFile(d + "/ca.crt");
    m.cert = readFile(d + "/server.crt");
    m.key = readFile(d + "/server.key");
    m.made = !m.ca.isEmpty() && !m.cert.isEmpty() && !m.key.isEmpty();
    if (!m.made)
        m.error = "openssl made no certificate";
    return m;
}
}

TestHttpsServer::TestHttpsServer() = default;

TestHttpsServer::~TestHttpsServer() = default;

bool TestHttpsServer::start()
{
    const Material &m = material();
    if (!m.made) {
        m_error = m.error;
        return false;
    }
    m_ca = QSslCertificate(m.ca, QSsl::Pem);
    m_cert = QSslCertificate(m.cert, QSsl::Pem);
    m_key = QSslKey(m.key, QSsl::Ec, QSsl::Pem);
    if (m_ca.isNull() || m_cert.isNull() || m_key.isNull()) {
        m_error = "certificates do not load";
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(m_cert);
    config.setPrivateKey(m_key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server = new QSslServer(this);
    m_server->setSslConfiguration(config);
    // QSslServer queues a socket only after its TLS handshake, so onConnection() gets encrypted
    // sockets.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TestHttpsServer::onConnection);
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

QUrl TestHttpsServer::baseUrl() const
{
    QUrl u;
    u.setScheme("https");
    u.setHost("127.0.0.1");
    u.setPort(m_server ? m_server->serverPort() : 0);
    return u;
}

QUrl TestHttpsServer::url(const QString &path) const
{
    QUrl u = baseUrl();
    u.setPath(path, QUrl::TolerantMode);
    return u;
}

QSslConfiguration TestHttpsServer::clientConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({m_ca});
    return config;
}

// For example, status 503 with reason "Busy" answers "HTTP/1.1 503 Busy" and repeats Busy in a
// small HTML body.
void TestHttpsServer::setStatus(const QString &path, int status, const QByteArray &reason)
{
    Route route;
    route.status = status;
    route.reason = reason;
    route.body = "<html><body>" + reason + "</body></html>";
    m_routes[path] = route;
}

void TestHttpsServer::onConnection()
{
    while (m_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // Bytes that arrived before readyRead was connected may raise no further signal, so they
        // are handled here.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void TestHttpsServer::onReadable(QSslSocket *socket)
{
    // A header can arrive in pieces, such as "GET /a HT" and then the rest; the property joins
    // them between calls.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    // Set before answering, so that further bytes on this socket cause neither a second answer nor
    // a second entry in requests().
    socket->setProperty("answered", true);
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    // "GET /a HTTP/1.1" gives /a. The path is compared as sent, percent escapes and query
    // included, so a route's key must have that form.
    const QString path = words.size() >= 2 ? QString::fromLatin1(words[1]) : QString();
    m_requests.append(path);

    const Route route = m_routes.value(path, Route{404, "not here", true, "Not Found", false});
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(route.status) + " " + route.reason + "\r\n";
    answer += "Connection: close\r\n";
    if (route.announceSize)
        answer += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    answer += "\r\n";
    if (!route.inTwoParts) {
        socket->write(answer + route.body);
        // Closing waits until the written bytes have gone out.
        socket->disconnectFromHost();
        return;
    }
    const qsizetype half = route.body.size() / 2;
    socket->write(answer + route.body.left(half));
    // The client may hang up during the 250 ms, which deletes the socket; the QPointer is then
    // null and the rest is dropped. A body of 5 bytes goes out as 2, then 3.
    QPointer<QSslSocket> later(socket);
    QTimer::singleShot(250, this, [later, rest = route.body.mid(half)] {
        if (!later)
            return;
        later->write(rest);
        later->disconnectFromHost();
    });
}
