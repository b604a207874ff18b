#pragma once

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

// Requests to the update server: HTTPS with the peer's certificate verified.
// TLS errors are never ignored; a reply with one simply fails.
namespace SecureRequest {

// The SSL configuration every request carries. By default the system's CA
// certificates; tests give one that trusts the CA of their loopback server.
void setSslConfiguration(const QSslConfiguration &configuration);
void resetSslConfiguration();

// A GET request for url with that configuration and peer verification on.
QNetworkRequest request(const QUrl &url);

// An https address with a host.
bool isHttps(const QUrl &url);

}
