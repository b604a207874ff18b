#include "app/mainwindow.h"

#include "base/apppaths.h"
#include "app/colourlegend.h"
#include "app/logfiles.h"
#include "app/portconnection.h"
#include "app/recording.h"
#include "app/replaycontrol.h"
#include "app/updatecheck.h"
#include "view/logview.h"
#include "app/devicespanel.h"
#include "firmware/downloader.h"
#include "base/recordtext.h"
#include "firmware/fwupgrade.h"
#include "link/linksession.h"
#include "mdb/mdbsummary.h"
#include "session/decodesession.h"
#include "settings/settings.h"
#include "ui_dialogfirmware.h"
#include "ui_mainwindow.h"
#include "ui_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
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

constexpr int MinimumBoxWidth = 320; // a message box's title fits on its title bar
constexpr int DevicesShareOfWidth = 40; // per cent of the window the Devices panel takes at most when shown

struct BarMenuName
{
    const char *objectName;
    const char *title;
};

// In the order of MainWindow::BarMenu, which is their order on the bar.
const BarMenuName barMenuNames[] = {{"menuFile", "&File"}, {"menuView", "&View"}, {"menuHelp", "&Help"}};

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
    // As QMessageBox::about, but in plain text (the box's firmware version
    // is the box's own text) and wide enough for its title.
    s.about = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
            grid->addItem(new QSpacerItem(MinimumBoxWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                          grid->rowCount(), 0, 1, grid->columnCount());
        box.exec();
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
    // The session decodes with the mode, interpret switch and filters the
    // user sets; each change is pushed into it and applies from the next message.
    pushSessionConfig();
    connect(settings->comboBoxMode, &QComboBox::currentIndexChanged, this, &MainWindow::pushSessionConfig);
    for (QCheckBox *box : {settings->ui->checkBoxPoll, settings->ui->checkBoxCoin, settings->ui->checkBoxBill,
                           settings->ui->checkBoxCard, settings->ui->checkBoxRemote, settings->ui->checkBoxAmount,
                           settings->ui->checkBoxButton})
        connect(box, &QCheckBox::toggled, this, &MainWindow::pushSessionConfig);
    ui = new Ui_MainWindow;

    firmwareUi = new Ui::DialogFirmware;
    dialogFirmware = new QDialog(this);
    ui->setupUi(this);
    buildFirmwareDialog();
    ui->textBrowserParsed->setStyleSheet(
        "QTextBrowser {  font-family:\"Consolas\", \"Courier New\", monospace; font-size:14px;}");

    fwUpgrade = new FWUpgrade(settings->serialPort, this);
    connect(fwUpgrade, &FWUpgrade::statusChanged, firmwareUi->labelStatus, &QLabel::setText);
    connect(fwUpgrade, &FWUpgrade::progressChanged, firmwareUi->progressBar, &QProgressBar::setValue);
    downloader = new Downloader(this);
    connect(downloader, &Downloader::progress, this, &MainWindow::onDownloadProgress);

    connect(downloader, &Downloader::allFinished, this, &MainWindow::onDownloadFinished);
    connect(downloader, &Downloader::failed, this, &MainWindow::onDownloadFailed);

    settingsStore = new QSettings(AppPaths::settingsFile(), QSettings::IniFormat, this);
    setUpConnection();
    logFiles = new LogFiles(this, ui->textBrowserParsed, seams);
    connectActions();
    buildStatusBar();
    recording = new Recording(connection->link()->recorder(), statusBar(), session, this);
    buildDevicesPanel();
    buildEventsPanel();
    buildVendsPanel();
    setUpReplay();
    buildExportMdbAction();

    // Lines of the old mode are shown before anything of the new one.
    connect(settings->comboBoxMode, &QComboBox::currentIndexChanged, ui->textBrowserParsed, &LogView::flush);
    buildViewMenu();
    buildFileMenu();
    buildHelpMenu();
    colourLegend = new ColourLegend(ui->centralwidget);
    ui->gridLayout->addWidget(colourLegend, 2, 0);
    colourLegend->setMode(settings->comboBoxMode->currentIndex());
    connect(settings->comboBoxMode, &QComboBox::currentIndexChanged, colourLegend, &ColourLegend::setMode);

    loadSettings();
    updates = new UpdateCheck(this, settingsStore, seams, [this] { return settings->checkBoxUpdate->isChecked(); });
    connect(updates, &UpdateCheck::firmwareAccepted, this, &MainWindow::startFirmwareDownload);
    checkForUpdates();
}

void MainWindow::checkForUpdates()
{
    updates->checkProgram();
}

void MainWindow::checkForUpdatesFirmware()
{
    updates->checkFirmware(boxFirmwareVersion);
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
    // The box's text message and the downloader's file names land in the
    // status label: never let them be read as markup. A long path wraps
    // rather than widening the dialog.
    firmwareUi->labelStatus->setTextFormat(Qt::PlainText);
    firmwareUi->labelStatus->setWordWrap(true);
    firmwareUi->progressBar->setMaximum(FWUpgrade::ProgressMaximum);
    // A technician with files of his own must know where to put them.
    firmwareUi->labelFolder->setText(
        tr("The firmware files (INI* and DAT*) are read from %1; the firmware download that the update "
           "check offers fills this folder.")
            .arg(QDir::toNativeSeparators(AppPaths::firmwareDir())));
}

// Save, and the two ways to it that the window has always had.
void MainWindow::saveTextBrowserToFile()
{
    logFiles->saveDialog();
}

void MainWindow::saveAsTxt(const QString &path)
{
    logFiles->save(path, LogSaver::Format::Text);
}

void MainWindow::saveAsHtml(const QString &path)
{
    logFiles->save(path, LogSaver::Format::Html);
}

void MainWindow::loadFileToTextBrowser()
{
    logFiles->loadDialog();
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
    // Shown, the panel never takes more than its share of a small window: the log keeps the rest.
    connect(devicesPanel, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible)
            return;
        QTimer::singleShot(0, this, [this] {
            const int share = width() * DevicesShareOfWidth / 100;
            if (devicesPanel->isVisible() && !devicesPanel->isFloating() && devicesPanel->width() > share)
                resizeDocks({devicesPanel}, {share}, Qt::Horizontal);
        });
    });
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

    connection->addToStatusBar();
}

void MainWindow::appendRecord(const LogRecord &record)
{
    if (replayControl)
        replayControl->noteLine();
    ui->textBrowserParsed->appendLine(RecordText::look(record), {record.timeUs, record.serial});
}

LogView *MainWindow::logView() const
{
    return ui->textBrowserParsed;
}

SessionConfig MainWindow::sessionConfig() const
{
    const Ui_DialogSettings *s = settings->ui;
    SessionConfig config;
    config.mode = settings->comboBoxMode->currentIndex();
    config.interpret = interpret;
    const std::pair<Filter, QCheckBox *> boxes[] = {
        {Filter::Poll, s->checkBoxPoll},     {Filter::Coin, s->checkBoxCoin},     {Filter::Bill, s->checkBoxBill},
        {Filter::Card, s->checkBoxCard},     {Filter::Remote, s->checkBoxRemote}, {Filter::Amount, s->checkBoxAmount},
        {Filter::Button, s->checkBoxButton},
    };
    for (const auto &[filter, box] : boxes)
        config.setShown(filter, box->isChecked());
    return config;
}

void MainWindow::pushSessionConfig()
{
    session->setConfig(sessionConfig());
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
    pushSessionConfig();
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
