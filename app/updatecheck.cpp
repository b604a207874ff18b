// Update checks of the program and of the box firmware, and the firmware
// download's progress and end.
#include "app/mainwindow.h"

#include "app/updateversion.h"
#include "firmware/downloader.h"
#include "firmware/securerequest.h"
#include "settings/settings.h"
#include "ui_dialogfirmware.h"

#include <QCheckBox>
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
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "Update check failed:" << reply->errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << "Invalid update json:" << parseError.errorString();
        return std::nullopt;
    }
    return document.object();
}

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

void sendManifestRequest(QNetworkAccessManager *&manager, QObject *parent, QUrl url,
                         const char *path, std::function<void(QNetworkReply *)> handler)
{
    if (!manager)
        manager = new QNetworkAccessManager(parent);
    url.setPath(QString::fromLatin1(path));
    QNetworkReply *reply = manager->get(SecureRequest::request(url));
    QObject::connect(reply, &QNetworkReply::finished, parent, [reply, handler] { handler(reply); });
}
}

// The update server: settings.ini "updateServer", else the built-in default.
// Only a bare https address (scheme, host, port) is taken.
QUrl MainWindow::updateServer() const
{
    const QString text =
        settingsStore->value("updateServer", QString::fromUtf8(TALLYVUE_UPDATE_SERVER)).toString().trimmed();
    if (text.isEmpty()) {
        qDebug() << "Update server not configured";
        return {};
    }
    const QUrl url(text, QUrl::StrictMode);
    const bool bare = (url.path().isEmpty() || url.path() == QLatin1String("/")) && !url.hasQuery()
        && !url.hasFragment() && url.userInfo().isEmpty();
    if (!SecureRequest::isHttps(url) || !bare) {
        qWarning() << "Update server is not an https address:" << text;
        return {};
    }
    return url;
}

void MainWindow::checkForUpdates()
{
    if (!settings->checkBoxUpdate->isChecked())
        return;
    const QUrl server = updateServer();
    if (server.isEmpty())
        return;
    sendManifestRequest(updateManager, this, server, ProgramManifestPath,
                        [this](QNetworkReply *reply) { onUpdateReply(reply); });
}

void MainWindow::checkForUpdatesFirmware()
{
    if (!settings->checkBoxUpdate->isChecked() || !firmwareCheckPending)
        return;
    firmwareCheckPending = false;
    const QUrl server = updateServer();
    if (server.isEmpty())
        return;
    sendManifestRequest(firmwareUpdateManager, this, server, FirmwareManifestPath,
                        [this](QNetworkReply *reply) { onFirmwareUpdateReply(reply); });
}

void MainWindow::onUpdateReply(QNetworkReply *reply)
{
    const std::optional<QJsonObject> manifest = readManifest(reply);
    if (!manifest)
        return;
    const QString version = manifest->value("version").toString();
    const QString url = manifest->value("url").toString();
    if (version.isEmpty() || url.isEmpty()) {
        qWarning() << "Update json missing fields";
        return;
    }
    const QUrl address(url, QUrl::StrictMode);
    if (!isWebAddress(address)) {
        // Only a web address goes to the browser, never a file or a program.
        qWarning() << "Update json url is not an http or https address:" << url;
        return;
    }
    const QString current = QCoreApplication::applicationVersion();
    if (!UpdateVersion::isNewer(version, current))
        return;
    const bool yes = seams.question(
        this, tr("Update Available"),
        tr("New version %1 is available.\nCurrent version: %2\nDownload now?").arg(version, current));
    if (yes)
        seams.openUrl(address);
}

void MainWindow::onFirmwareUpdateReply(QNetworkReply *reply)
{
    const std::optional<QJsonObject> manifest = readManifest(reply);
    if (!manifest)
        return;
    const QString version = manifest->value("version").toString();
    const QStringList files = {manifest->value("DAT").toString(), manifest->value("INI").toString(),
                               manifest->value("COF").toString()};
    if (version.isEmpty() || files.contains(QString())) {
        qWarning() << "Update json missing fields";
        return;
    }
    QList<QUrl> addresses;
    for (const QString &file : files) {
        const QUrl address(file, QUrl::StrictMode);
        if (!SecureRequest::isHttps(address)) {
            // Firmware is code for the box: it comes over verified HTTPS only.
            qWarning() << "Update json firmware address is not https:" << file;
            return;
        }
        addresses.append(address);
    }
    const QString current = UpdateVersion::boxVersionInUse(boxFirmwareVersion);
    if (!UpdateVersion::isNewer(version, current))
        return;
    const bool yes = seams.question(
        this, tr("Firmware Update Available"),
        tr("New version %1 is available.\nCurrent version: %2\nUpdate now?").arg(version, current));
    if (!yes)
        return;
    downloader->clearFirmwareDir();
    dialogFirmware->show();
    firmwareUi->labelStatus->setText("Fetching firmware...");
    for (const QUrl &address : addresses)
        downloader->addUrl(address);
    downloader->start();
}

void MainWindow::onDownloadProgress(const QString &fileName, qint64 received, qint64 total)
{
    if (total <= 0)
        return;
    firmwareUi->labelStatus->setText(fileName + " " + QString::number(int(received * 100 / total)) + "%");
}

void MainWindow::onDownloadFinished()
{
    firmwareUi->labelStatus->setText("All firmware files downloaded.");
    upgradeStart(false);
}

void MainWindow::onDownloadFailed(const QString &fileName, const QString &reason)
{
    // No upgrade follows: the set of files is not complete.
    firmwareUi->labelStatus->setText(QString("Download of %1 failed: %2").arg(fileName, reason));
}
