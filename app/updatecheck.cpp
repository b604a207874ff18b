// Update checks of the program and of the box firmware.
#include "app/updatecheck.h"

#include "app/applog.h"
#include "app/updateversion.h"
#include "app/windowseams.h"
#include "firmware/securerequest.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

#include <optional>

namespace {
const char ProgramManifestPath[] = "/updates/Kelto/Windows/update.json";
const char FirmwareManifestPath[] = "/updates/Kelto/Firmware/update.json";

// Common steps of both answer handlers: the manifest object, or nothing
// after the warning.
std::optional<QJsonObject> readManifest(QNetworkReply *reply)
{
    // Done first so that each return below frees the reply. Deletion waits for the event loop, so
    // the reply can still be read here.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcUpdate) << "Update check failed:" << reply->errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    // A document can parse well and still be an array, so both conditions are needed before
    // object() is used.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcUpdate) << "Invalid update json:" << parseError.errorString();
        return std::nullopt;
    }
    return document.object();
}

// The scheme alone isn't enough: an address without a host is refused too.
bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

// The manager is passed by reference so that the first request creates it and later ones reuse it.
// The path replaces whatever path the server address had, which is why server() takes only a bare
// one.
void sendManifestRequest(QNetworkAccessManager *&manager, QObject *parent, QUrl url,
                         const char *path, std::function<void(QNetworkReply *)> handler)
{
    if (!manager)
        manager = new QNetworkAccessManager(parent);
    url.setPath(QString::fromLatin1(path));
    QNetworkReply *reply = manager->get(SecureRequest::request(url));
    // With parent as the context object, the handler no longer runs once the UpdateCheck is
    // destroyed.
    QObject::connect(reply, &QNetworkReply::finished, parent, [reply, handler] { handler(reply); });
}
}

// The store and the seams are kept by pointer and reference, so both must outlive this object.
// enabled is called without a test, so it must hold a function.
UpdateCheck::UpdateCheck(QWidget *window, QSettings *store, WindowSeams &seams, std::function<bool()> enabled)
    : QObject(window), m_window(window), m_store(store), m_seams(seams), m_enabled(std::move(enabled))
{
}

// Only a bare https address (scheme, host, port) is taken.
QUrl UpdateCheck::server() const
{
    // The built-in address serves only when the key is absent; a key saved as blank text switches
    // the checks off.
    const QString text =
        m_store->value("updateServer", QString::fromUtf8(TALLYVUE_UPDATE_SERVER)).toString().trimmed();
    if (text.isEmpty()) {
        qCDebug(lcUpdate) << "Update server not configured";
        return {};
    }
    const QUrl url(text, QUrl::StrictMode);
    // A lone "/" still counts as bare. User info, a query or a fragment would otherwise go along,
    // since only the path is replaced later.
    const bool bare = (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery()
        && !url.hasFragment() && url.userInfo().isEmpty();
    if (!SecureRequest::isHttps(url) || !bare) {
        qCWarning(lcUpdate) << "Update server is not an https address:" << text;
        return {};
    }
    return url;
}

void UpdateCheck::checkProgram()
{
    if (!m_enabled())
        return;
    const QUrl address = server();
    if (address.isEmpty())
        return;
    sendManifestRequest(m_programManager, this, address, ProgramManifestPath,
                        [this](QNetworkReply *reply) { onProgramReply(reply); });
}

void UpdateCheck::checkFirmware(const QString &boxVersion)
{
    // The switch is tested before the flag is cleared, so a call made while checks are off leaves
    // the run's one check for later.
    if (!m_enabled() || !m_firmwarePending)
        return;
    // Cleared before the address is read and the request sent: a missing server or a failed reply
    // uses up the check as well.
    m_firmwarePending = false;
    const QUrl address = server();
    if (address.isEmpty())
        return;
    // The version is captured by value because the answer arrives after this call has returned.
    sendManifestRequest(m_firmwareManager, this, address, FirmwareManifestPath,
                        [this, boxVersion](QNetworkReply *reply) { onFirmwareReply(reply, boxVersion); });
}

void UpdateCheck::onProgramReply(QNetworkReply *reply)
{
    const std::optional<QJsonObject> manifest = readManifest(reply);
    if (!manifest)
        return;
    // toString() gives an empty text for a missing key and for a value that isn't a string, so one
    // test covers both.
    const QString version = manifest->value("version").toString();
    const QString url = manifest->value("url").toString();
    if (version.isEmpty() || url.isEmpty()) {
        qCWarning(lcUpdate) << "Update json missing fields";
        return;
    }
    const QUrl address(url, QUrl::StrictMode);
    if (!isWebAddress(address)) {
        // Only a web address goes to the browser, never a file or a program.
        qCWarning(lcUpdate) << "Update json url is not an http or https address:" << url;
        return;
    }
    const QString current = QCoreApplication::applicationVersion();
    if (!UpdateVersion::isNewer(version, current))
        return;
    const bool yes = m_seams.question(
        m_window, tr("Update Available"),
        tr("New version %1 is available.\nCurrent version: %2\nDownload now?").arg(version, current));
    if (yes)
        m_seams.openUrl(address);
}

void UpdateCheck::onFirmwareReply(QNetworkReply *reply, const QString &boxVersion)
{
    const std::optional<QJsonObject> manifest = readManifest(reply);
    if (!manifest)
        return;
    const QString version = manifest->value("version").toString();
    // The order DAT, INI, COF is kept through to firmwareAccepted(), whose receiver gets a plain
    // list without names.
    const QStringList files = {manifest->value("DAT").toString(), manifest->value("INI").toString(),
                               manifest->value("COF").toString()};
    if (version.isEmpty() || files.contains(QString())) {
        qCWarning(lcUpdate) << "Update json missing fields";
        return;
    }
    QList<QUrl> addresses;
    // One unsuitable address drops the whole offer before the user is asked, so a partial set is
    // never handed on.
    for (const QString &file : files) {
        const QUrl address(file, QUrl::StrictMode);
        if (!SecureRequest::isHttps(address)) {
            // Firmware is code for the box: it comes over verified HTTPS only.
            qCWarning(lcUpdate) << "Update json firmware address is not https:" << file;
            return;
        }
        addresses.append(address);
    }
    // The manifest's version is compared with the part after the box's first underscore, and the
    // question shows that same part.
    const QString current = UpdateVersion::boxVersionInUse(boxVersion);
    if (!UpdateVersion::isNewer(version, current))
        return;
    const bool yes = m_seams.question(
        m_window, tr("Firmware Update Available"),
        tr("New version %1 is available.\nCurrent version: %2\nUpdate now?").arg(version, current));
    if (yes)
        emit firmwareAccepted(addresses);
}

