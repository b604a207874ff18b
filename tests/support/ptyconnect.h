#pragma once

#include <QString>

class MainWindow;
class TestPty;

namespace PtyConnect {
// Adds the pty as the extra port item and makes it the current port.
void selectPort(MainWindow &window, const QString &path);
// Types a device into the port box as a user does and presses OK; false
// when the box takes no typing.
bool typePort(MainWindow &window, const QString &text);
// Selects the pty, presses Connect and reads the mode set the window sends;
// true when the port opened and the mode set arrived as expected.
bool connect(MainWindow &window, TestPty &pty);
}
