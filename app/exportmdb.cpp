// File -> Export MDB for Wireshark: the MDB messages of a capture as a pcap
// file of link type 300, which Wireshark's MDB dissector reads.
#include "app/mainwindow.h"

#include "base/apppaths.h"
#include "app/mdbexportjob.h"
#include "link/capturefile.h"
#include "link/capturerecorder.h"
#include "link/linksession.h"
#include "app/portconnection.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>

namespace {
const char *const ExportTitle = "Export MDB for Wireshark";
}

void MainWindow::buildExportMdbAction()
{
    // One job object serves each export, so the finished connection below is made once and stays
    // valid for the life of the window.
    m_exportJob = new MdbExportJob(this);
    auto *action = new QAction(tr("Export MDB for Wireshark..."), this);
    action->setObjectName("actionExportMdb");
    action->setStatusTip(tr("Write the MDB messages of a capture as a pcap file for Wireshark"));
    barMenu(BarMenu::File)->addAction(action);
    connect(action, &QAction::triggered, this, &MainWindow::exportMdbForWireshark);
    connect(m_exportJob, &MdbExportJob::finished, this,
            [this, action](const MdbExport::Result &result, const QString &capture, const QString &path) {
                // Enabled again before the result is reported, so the menu entry already works
                // while a warning is up.
                action->setEnabled(true);
                showMdbExport(result, capture, path);
            });
}

// The capture being recorded, else the newest one in the captures folder,
// else the folder itself.
QString MainWindow::captureToExport() const
{
    const QString current = connection->link()->recorder()->currentFile();
    // A recording in progress wins over anything in the folder, even a file changed later.
    if (!current.isEmpty())
        return current;
    const QDir folder(AppPaths::captureDir());
    // QDir::Time sorts by modification time, newest first, so the first name that isCaptureName
    // accepts is the newest capture. The wildcard is only a coarse filter.
    const QFileInfoList files = folder.entryInfoList({"Capture_*.pcap"}, QDir::Files, QDir::Time);
    for (const QFileInfo &file : files) {
        if (CaptureFile::isCaptureName(file.fileName()))
            return file.absoluteFilePath();
    }
    return folder.absolutePath();
}

void MainWindow::exportMdbForWireshark()
{
    // The disabled action keeps the menu from getting here during an export; this check covers any
    // other call.
    if (m_exportJob->isRunning())
        return;
    const QString capture = seams.getOpenFileName(this, tr(ExportTitle), captureToExport(),
                                                  tr("Captures (*.pcap *.pcapng);;All files (*)"));
    if (capture.isEmpty())
        return;
    const QFileInfo source(capture);
    // completeBaseName drops only the last suffix: Capture_1.2.pcapng suggests
    // Capture_1.2_MDB.pcap, in the folder of the source.
    const QString suggested = source.dir().filePath(source.completeBaseName() + "_MDB.pcap");
    const QString path = seams.getSaveFileName(this, tr(ExportTitle), suggested,
                                               tr("MDB for Wireshark (*.pcap)"), nullptr);
    if (path.isEmpty())
        return;
    // Disabled only once both names are chosen, so cancelling either dialog leaves the action
    // usable. The lookup depends on the object name set in buildExportMdbAction; the finished
    // handler enables the action again.
    if (auto *action = findChild<QAction *>("actionExportMdb"))
        action->setEnabled(false);
    statusBar()->showMessage(tr("Exporting the MDB messages of %1 ...").arg(source.fileName()));
    m_exportJob->start(capture, path);
}

void MainWindow::showMdbExport(const MdbExport::Result &result, const QString &capture, const QString &path)
{
    const QString name = QFileInfo(capture).fileName();
    // Failures are tested before the message count, so a failed export is not reported as a
    // capture without messages. When both texts are set, the write error is the one shown.
    if (!result.writeError.isEmpty() || !result.refused.isEmpty()) {
        statusBar()->showMessage(tr("MDB export of %1 failed").arg(name));
        seams.warning(this, tr(ExportTitle),
                      result.writeError.isEmpty() ? result.refused.join("\n") : result.writeError);
        return;
    }
    if (result.messages == 0) {
        // Not even a file of no records is made: an empty export would
        // only look like a result in Wireshark.
        statusBar()->showMessage(tr("Nothing exported: %1 holds no MDB message").arg(name));
        QString text = tr("%1 holds no MDB message, so nothing was exported and %2 was not written.")
                           .arg(name, QFileInfo(path).fileName());
        // Reading may have stopped before any message was found, so the reasons are added to the
        // warning.
        if (!result.incomplete.isEmpty())
            text += "\n" + result.incomplete.join("\n");
        seams.warning(this, tr(ExportTitle), text);
        return;
    }
    // The count is filled in first, then both names in a single call, so a file name that itself
    // contains %3 is not taken for a place marker.
    statusBar()->showMessage(tr("Exported %1 MDB messages of %2 to %3").arg(result.messages).arg(name, path));
    // An incomplete export still counts as a success: the status bar gives the count, and the
    // warning adds what cut it short.
    if (!result.incomplete.isEmpty())
        seams.warning(this, tr(ExportTitle),
                      result.incomplete.join("\n") + "\n" + tr("The messages before it were exported."));
}
