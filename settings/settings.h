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

    // The port box takes a listed port or a device path typed into it (a
    // pseudo-terminal, a symbolic link such as /dev/serial/by-id/...), or
    // the address of a serial server (tcp://HOST:PORT, rfc2217://HOST:PORT),
    // which the link opens across the network. A typed text that names a
    // listed port (its item text, or its name with or without /dev/) counts
    // as that listed port.
    // The name to open: the listed port's bare name, or the typed path.
    QString portName() const;
    // True when the box holds a typed device that is not a listed port.
    bool portIsTyped() const;
    // What settings.ini keeps: the listed port's item text, or the typed path.
    QString portText() const;
    // Chooses a stored port again: its item when listed, else a stored typed
    // path goes back into the box. Returns the item chosen, -1 if none.
    int restorePort(const QString &text);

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
    int listedPort(const QString &text) const;

    QString m_extraPortText;
    QString m_extraPortName;
};
