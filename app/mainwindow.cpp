#include "app/mainwindow.h"

#include "app/apppaths.h"
#include "app/lamplook.h"
#include "app/logview.h"
#include "app/devicespanel.h"
#include "firmware/downloader.h"
#include "firmware/fwupgrade.h"
#include "link/linksession.h"
#include "mdb/mdbsummary.h"
#include "monitors/capturereplay.h"
#include "monitors/decodesession.h"
#include "settings/settings.h"
#include "ui_dialogfirmware.h"
#include "ui_mainwindow.h"
#include "ui_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>

namespace {
// Message boxes show their text as plain text: it can carry outside input (a
// manifest's version, a file name), which must never be read as markup with
// links to follow.
bool plainMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                     const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

struct BarMenuName
{
    const char *objectName;
    const char *title;
};

// In the order of MainWindow::BarMenu, which is their order on the bar.
const BarMenuName barMenuNames[] = {{"menuFile", "&File"}, {"menuView", "&View"}};

WindowSeams realSeams()
{
    WindowSeams s;
    s.getSaveFileName = [](QWidget *parent, const QString &title, const QString &path,
                           const QString &filter, QString *selectedFilter) {
        return QFileDialog::getSaveFileName(parent, title, path, filter, selectedFilter);
    };
    s.getOpenFileName = [](QWidget *parent, const QString &title, const QString &path,
                           const QString &filter) {
        return QFileDialog::getOpenFileName(parent, title, path, filter);
    };
    s.warning = [](QWidget *parent, const QString &title, const QString &text) {
        plainMessageBox(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
    };
    s.question = [](QWidget *parent, const QString &title, const QString &text) {
        return plainMessageBox(parent, QMessageBox::Question, title, text,
                               QMessageBox::Yes | QMessageBox::No);
    };
    s.about = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::about(parent, title, text);
    };
    s.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return s;
}
}

// The icons live in the static core library; without this call the linker
// may drop their resource data from the program.
static void initIconResources()
{
    Q_INIT_RESOURCE(icon);
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), seams(realSeams())
{
    initIconResources();
    session = new DecodeSession(this, this);
    settings = new Settings(this);
    // The session decodes the mode that the mode selector shows.
    session->setMode(settings->comboBoxMode->currentIndex());
    connect(settings->comboBoxMode, &QComboBox::currentIndexChanged, session, &DecodeSession::setMode);
    link = new LinkSession(settings->serialPort, this);
    ui = new Ui_MainWindow;

    firmwareUi = new Ui::DialogFirmware;
    dialogFirmware = new QDialog(this);
    ui->setupUi(this);
    buildFirmwareDialog();
    ui->textBrowserParsed->setStyleSheet(
        "QTextBrowser {  font-family:\"Consolas\", \"Courier New\", monospace; font-size:14px;}");

    fwUpgrade = new FWUpgrade(settings->serialPort, firmwareUi, this);
    downloader = new Downloader(this);
    connect(downloader, &Downloader::progress, this, &MainWindow::onDownloadProgress);

    connect(downloader, &Downloader::allFinished, this, &MainWindow::onDownloadFinished);
    connect(downloader, &Downloader::failed, this, &MainWindow::onDownloadFailed);

    settingsStore = new QSettings(AppPaths::settingsFile(), QSettings::IniFormat, this);
    setUpLink();
    connectActions();
    buildStatusBar();
    setUpRecording();
    buildDevicesPanel();
    setUpReplay();
    buildExportMdbAction();

    // Lines of the old mode are shown before anything of the new one.
    connect(settings->comboBoxMode, &QComboBox::currentIndexChanged, ui->textBrowserParsed, &LogView::flush);
    buildViewMenu();

    loadSettings();
    checkForUpdates();
}

MainWindow::~MainWindow()
{
    saveSettings();
    delete ui;
    delete firmwareUi;
}

void MainWindow::buildFirmwareDialog()
{
    firmwareUi->setupUi(dialogFirmware);
}

void MainWindow::connectActions()
{
    connect(ui->actionConfig, &QAction::triggered, this, &MainWindow::configure);
    connect(ui->actionConnect, &QAction::triggered, this, &MainWindow::portToggle);
    connect(ui->actionClear, &QAction::triggered, ui->textBrowserParsed, &LogView::clear);
    connect(ui->actionTranslate, &QAction::triggered, this, &MainWindow::toggleInterpret);
    connect(ui->actionSave, &QAction::triggered, this, &MainWindow::saveTextBrowserToFile);
}

void MainWindow::buildDevicesPanel()
{
    devicesPanel = new DevicesPanel(&session->summary(), this);
    addDockWidget(Qt::RightDockWidgetArea, devicesPanel);
    devicesPanel->hide();
    QAction *show = devicesPanel->toggleViewAction();
    show->setObjectName("actionDevices");
    barMenu(BarMenu::View)->addAction(show);
    // Clear starts the books afresh with the log.
    connect(ui->actionClear, &QAction::triggered, this, [this] { session->summary().reset(); });
}

void MainWindow::buildStatusBar()
{
    modeLabel = new QLabel(this);
    modeLabel->setObjectName("modeLabel");
    statusBar()->addPermanentWidget(modeLabel);
    connect(settings, &QDialog::accepted, this, &MainWindow::settingAccepted);
    connect(ui->actionAbout, &QAction::triggered, this, &MainWindow::showAbout);
    connect(ui->actionLog, &QAction::triggered, this, &MainWindow::loadFileToTextBrowser);
    connect(settings->ui->pushButtonAccept, &QPushButton::clicked, this, &MainWindow::settingAccepted);

    commStatusLamp = new QLabel(this);
    commStatusLamp->setObjectName("commStatusLamp");
    commStatusLamp->setFixedSize(12, 12);
    lampLook = new LampLook(commStatusLamp, this);
    updateCommStatus(false);
    statusBar()->addPermanentWidget(lampLook->holder());
}

void MainWindow::appendLine(const QString &html)
{
    if (!replay || !replay->isRunning())
        viewHoldsOwnLines = true;
    ui->textBrowserParsed->appendLine(html);
}

bool MainWindow::filterChecked(Filter filter) const
{
    const Ui_DialogSettings *s = settings->ui;
    switch (filter) {
    case Filter::Poll:
        return s->checkBoxPoll->isChecked();
    case Filter::Coin:
        return s->checkBoxCoin->isChecked();
    case Filter::Bill:
        return s->checkBoxBill->isChecked();
    case Filter::Card:
        return s->checkBoxCard->isChecked();
    case Filter::Remote:
        return s->checkBoxRemote->isChecked();
    case Filter::Amount:
        return s->checkBoxAmount->isChecked();
    case Filter::Button:
        return s->checkBoxButton->isChecked();
    }
    return true;
}

void MainWindow::configure()
{
    settings->updateBaudrate(settings->comboBoxMode->currentIndex());
    settings->show();
}

void MainWindow::toggleInterpret()
{
    ui->textBrowserParsed->flush();
    interpret = !interpret;
    showInterpretIcon();
}

void MainWindow::showInterpretIcon()
{
    ui->actionTranslate->setIcon(
        QIcon(interpret ? ":/icon/translate.png" : ":/icon/translateDisable.png"));
}

void MainWindow::showAbout()
{
    seams.about(this, "About Tallyvue",
                "App " + QApplication::applicationVersion() + "\nFirmware\n" + boxFirmwareVersion);
}

QMenu *MainWindow::barMenu(BarMenu which)
{
    const auto find = [this](int index) {
        return ui->menubar->findChild<QMenu *>(QLatin1String(barMenuNames[index].objectName),
                                               Qt::FindDirectChildrenOnly);
    };
    const int index = int(which);
    if (QMenu *menu = find(index))
        return menu;
    QMenu *menu = new QMenu(tr(barMenuNames[index].title), ui->menubar);
    menu->setObjectName(QLatin1String(barMenuNames[index].objectName));
    QAction *before = nullptr;
    for (int later = index + 1; later < int(std::size(barMenuNames)) && !before; ++later) {
        if (QMenu *next = find(later))
            before = next->menuAction();
    }
    ui->menubar->insertMenu(before, menu);
    return menu;
}
