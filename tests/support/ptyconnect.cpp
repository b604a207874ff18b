/*
 * Drives the main window's port settings and connect action as a test needs them, with a
 * pseudo-terminal as the serial port. connect() builds on selectPort(), then checks what arrives
 * at the master end.
 */
#include "support/ptyconnect.h"

#include "app/mainwindow.h"
#include "link/comm.h"
#include "settings/settings.h"
#include "support/pty.h"
#include "ui_settings.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QTest>

void PtyConnect::selectPort(MainWindow &window, const QString &path)
{
    // The item must exist before findData() looks for its path, or the index would be -1 and no
    // port selected.
    window.settings->setExtraPort("PTY test port", path);
    window.settings->comboBoxPort->setCurrentIndex(window.settings->comboBoxPort->findData(path));
}

bool PtyConnect::typePort(MainWindow &window, const QString &text)
{
    QLineEdit *edit = window.settings->comboBoxPort->lineEdit();
    if (!edit)
        return false;
    edit->clear();
    QTest::keyClicks(edit, text);
    window.settings->ui->pushButtonAccept->click();
    return true;
}

bool PtyConnect::connect(MainWindow &window, TestPty &pty)
{
    if (!pty.isOpen())
        return false;
    selectPort(window, pty.slavePath());
    window.findChild<QAction *>("actionConnect")->trigger();
    const QByteArray modeSet = Comm::modeSetFrame(window.settings->comboBoxMode->currentIndex(),
                                                  window.settings->comboBoxBaud->currentIndex());
    // A port that did not open fails at once, without the 2 second wait; extra bytes read along
    // with the frame fail the comparison.
    return window.settings->serialPort->isOpen() && pty.readAtLeast(int(modeSet.size())) == modeSet;
}
