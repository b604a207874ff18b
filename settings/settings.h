#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSerialPort;
class Ui_DialogSettings;

// The dialog that holds the choice of port, bus mode, bus speed, display
// filters and the update switch. It owns the program's one serial port.
class Settings : public QDialog
{
    Q_OBJECT
public:
    explicit Settings(QWidget *parent = nullptr);
    ~Settings() override;

    // Rebuilds the speed list for a mode; the previously chosen speed position
    // stays chosen when the new list has it, else the first speed is chosen.
    void updateBaudrate(int mode);

    // One more port item after the system's ports (for example a simulated
    // box); its data is the device path. Empty text removes it.
    void setExtraPort(const QString &text, const QString &portName);

    Ui_DialogSettings *ui;
    QPushButton *pushButtonRefresh;
    QComboBox *comboBoxPort;
    QComboBox *comboBoxMode;
    QComboBox *comboBoxBaud;
    QCheckBox *checkBoxUpdate;
    QSerialPort *serialPort;

public slots:
    void populatePorts();

private:
    void buildConnTab();
    void fillBaudList(int mode);

    QString m_extraPortText;
    QString m_extraPortName;
};
