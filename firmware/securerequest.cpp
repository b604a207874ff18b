/*
 * Builds network requests from one SSL configuration shared by the whole process; each request
 * carries its own copy, so a change reaches only requests built later.
 */
#include "firmware/securerequest.h"

#include <QSslSocket>

#include <optional>

namespace {
std::optional<QSslConfiguration> &configured()
{
    static std::optional<QSslConfiguration> configuration;
    return configuration;
}
}

void SecureRequest::setSslConfiguration(const QSslConfiguration &configuration)
{
    configured() = configuration;
}

void SecureRequest::resetSslConfiguration()
{
    configured().reset();
}

QNetworkRequest SecureRequest::request(const QUrl &url)
{
    QNetworkRequest request(url);
    QSslConfiguration ssl = configured().value_or(QSslConfiguration::defaultConfiguration());
    // Set after the stored configuration is copied, so that one with a laxer verify mode cannot
    // switch verification off.
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
    return request;
}

bool SecureRequest::isHttps(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}
