#include "settings/settings.h"

#include "base/busmodes.h"
#include "ui_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QVBoxLayout>

namespace {
// The name as the serial port itself reports it, so that ttyUSB0 and
// /dev/ttyUSB0 (or COM3 and \\.\COM3) compare equal.
QString canonicalPortName(const QString &name)
{
    QSerialPort probe;
    probe.setPortName(name);
    return probe.portName();
}

// A stored item text is "name description" and so always holds a blank; a
// stored typed device is a path, or a bare name without one.
bool storedTextIsTyped(const QString &text)
{
    return !text.isEmpty() && (text.startsWith(QLatin1Char('/')) || !text.contains(QLatin1Char(' ')));
}
}

Settings::Settings(QWidget *parent) : QDialog(parent), ui(new Ui_DialogSettings)
{
    serialPort = new QSerialPort(this);
    serialPort->setObjectName("serialPort");
    ui->setupUi(this);
    buildConnTab();
    populatePorts();

    serialPort->setPortName(portName());
    serialPort->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    serialPort->setDataBits(QSerialPort::Data8);
    serialPort->setParity(QSerialPort::NoParity);
    serialPort->setStopBits(QSerialPort::OneStop);
    serialPort->setFlowControl(QSerialPort::NoFlowControl);

    connect(pushButtonRefresh, &QPushButton::clicked, this, &Settings::populatePorts);
    // A typed name of a listed port shows as that port's item once accepted.
    connect(ui->pushButtonAccept, &QPushButton::clicked, this, [this] {
        const int listed = listedPort(comboBoxPort->currentText());
        if (listed >= 0)
            comboBoxPort->setCurrentIndex(listed);
    });
    connect(ui->pushButtonAccept, &QPushButton::clicked, this, &QDialog::accept);
    // Connected after the lists are filled, so that filling them does not run it.
    connect(comboBoxMode, &QComboBox::currentIndexChanged, this, &Settings::fillBaudList);

    setWindowTitle("Settings");
    setWindowIcon(QIcon(":/icon/settings.png"));
}

Settings::~Settings()
{
    delete ui;
}

void Settings::buildConnTab()
{
    auto *column = new QVBoxLayout(ui->tabConn);
    auto *modeRow = new QHBoxLayout;
    auto *portRow = new QHBoxLayout;

    comboBoxMode = new QComboBox(ui->tabConn);
    comboBoxMode->setObjectName("comboBoxMode");
    comboBoxMode->addItems(BusModes::names());
    comboBoxBaud = new QComboBox(ui->tabConn);
    comboBoxBaud->setObjectName("comboBoxBaud");
    comboBoxBaud->addItems(BusModes::rates(3)); // until a mode is chosen: the serial rates
    comboBoxPort = new QComboBox(ui->tabConn);
    comboBoxPort->setObjectName("comboBoxPort");
    // A device path can be typed in; it never joins the list, and there is
    // no completion, which would turn a typed ttyS1 into a listed ttyS10.
    comboBoxPort->setEditable(true);
    comboBoxPort->setInsertPolicy(QComboBox::NoInsert);
    comboBoxPort->setCompleter(nullptr);
    comboBoxPort->setToolTip("Choose a port, or type the path of a serial device, or the address of a serial "
                             "server: tcp://HOST:PORT (raw) or rfc2217://HOST:PORT (RFC 2217)");
    pushButtonRefresh = new QPushButton(QIcon(":/icon/refresh.png"), "Refresh", ui->tabConn);
    pushButtonRefresh->setObjectName("pushButtonRefresh");
    checkBoxUpdate = new QCheckBox("Update", ui->tabConn);
    checkBoxUpdate->setObjectName("checkBoxUpdate");
    checkBoxUpdate->setChecked(true);

    // Sized against the main window as it is while the dialog is built.
    const int width = parentWidget() ? parentWidget()->width() : 640;
    comboBoxMode->setMinimumWidth(width / 4);
    comboBoxBaud->setMinimumWidth(width / 4);
    comboBoxPort->setMinimumWidth(width / 2);

    modeRow->addWidget(comboBoxMode);
    modeRow->addWidget(comboBoxBaud);
    portRow->addWidget(comboBoxPort);
    portRow->addWidget(pushButtonRefresh);
    column->addLayout(modeRow);
    column->addLayout(portRow);
    column->addWidget(checkBoxUpdate);
    column->addStretch();
}

void Settings::populatePorts()
{
    // A typed device outlives the rebuild; it is selected when now listed.
    const QString typed = portIsTyped() ? comboBoxPort->currentText().trimmed() : QString();
    comboBoxPort->clear();
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        comboBoxPort->addItem(info.portName() + " " + info.description(), info.portName());
    if (ports.isEmpty() && m_extraPortText.isEmpty())
        comboBoxPort->addItem("No ports available");
    if (!m_extraPortText.isEmpty())
        comboBoxPort->addItem(m_extraPortText, m_extraPortName);
    if (typed.isEmpty())
        return;
    const int listed = listedPort(typed);
    if (listed >= 0)
        comboBoxPort->setCurrentIndex(listed);
    else
        comboBoxPort->setEditText(typed);
}

// The item that a text in the port box stands for: the item with exactly
// that text, else the item whose port has that name; -1 for none.
int Settings::listedPort(const QString &text) const
{
    const int byText = comboBoxPort->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (byText >= 0)
        return byText;
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return -1;
    const QString name = canonicalPortName(wanted);
    for (int i = 0; i < comboBoxPort->count(); ++i) {
        const QString data = comboBoxPort->itemData(i).toString();
        if (!data.isEmpty() && canonicalPortName(data) == name)
            return i;
    }
    return -1;
}

QString Settings::portName() const
{
    const int listed = listedPort(comboBoxPort->currentText());
    return listed >= 0 ? comboBoxPort->itemData(listed).toString() : comboBoxPort->currentText().trimmed();
}

bool Settings::portIsTyped() const
{
    return listedPort(comboBoxPort->currentText()) < 0 && !comboBoxPort->currentText().trimmed().isEmpty();
}

QString Settings::portText() const
{
    const int listed = listedPort(comboBoxPort->currentText());
    return listed >= 0 ? comboBoxPort->itemText(listed) : comboBoxPort->currentText().trimmed();
}

int Settings::restorePort(const QString &text)
{
    const int listed = listedPort(text);
    if (listed >= 0)
        comboBoxPort->setCurrentIndex(listed);
    else if (storedTextIsTyped(text))
        comboBoxPort->setEditText(text);
    return listed;
}

void Settings::setExtraPort(const QString &text, const QString &portName)
{
    m_extraPortText = text;
    m_extraPortName = portName;
    populatePorts();
}

void Settings::fillBaudList(int mode)
{
    comboBoxBaud->clear();
    comboBoxBaud->addItems(BusModes::rates(mode)); // the first item becomes current
}

void Settings::updateBaudrate(int mode)
{
    const int previous = comboBoxBaud->currentIndex();
    fillBaudList(mode);
    if (previous >= 0 && previous < comboBoxBaud->count())
        comboBoxBaud->setCurrentIndex(previous);
}
