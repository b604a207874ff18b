#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStringList>
#include <QUrl>

class QSslServer;
class QSslSocket;

// A small HTTPS server on 127.0.0.1 for tests. Its CA and server certificate
// are made at test time with the openssl command-line tool (Debian package
// openssl); clientConfiguration() trusts that CA and nothing else.
class TestHttpsServer : public QObject
{
    Q_OBJECT
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        bool announceSize = true; // false: no Content-Length, the end of the body closes
        QByteArray reason = "OK";
        bool inTwoParts = false; // the second half of the body follows 250 ms later
    };

    TestHttpsServer();
    ~TestHttpsServer() override;

    // Makes the certificates (once per process) and listens on a free port.
    bool start();
    QString errorText() const { return m_error; }

    QUrl baseUrl() const;                 // https://127.0.0.1:port
    QUrl url(const QString &path) const;  // baseUrl() with that path
    QSslConfiguration clientConfiguration() const;

    void setRoute(const QString &path, const Route &route) { m_routes[path] = route; }
    void setBody(const QString &path, const QByteArray &body) { m_routes[path] = Route{200, body, true, "OK", false}; }
    void setStatus(const QString &path, int status, const QByteArray &reason);

    QStringList requests() const { return m_requests; } // paths in order of arrival
    int requestCount(const QString &path) const { return int(m_requests.count(path)); }

private:
    void onConnection();
    void onReadable(QSslSocket *socket);
    bool makeCertificates();

    QSslServer *m_server = nullptr;
    QHash<QString, Route> m_routes;
    QStringList m_requests;
    QString m_error;
    QSslCertificate m_ca;
    QSslCertificate m_cert;
    QSslKey m_key;
};
