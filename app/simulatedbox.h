#pragma once

#include <QString>

class MainWindow;

// The port item of the simulated adapter box (option --simulated-box).
namespace SimulatedBoxPort {

inline const QString itemText = QStringLiteral("SIM Simulated adapter box");
// What the program says to --simulated-box when it was built without the
// simulator (TALLYVUE_SIMULATOR off, e.g. where there is no openpty).
inline const QString unavailableText =
    QStringLiteral("--simulated-box is not available: this build has no simulated adapter box");

// Adds the item after the system's ports, with the pty path as its data. A
// port restored from settings.ini stays selected when it is still there;
// otherwise (nothing saved, the simulated box saved, or a port that has
// gone) the simulated box is selected, so that Connect shows traffic at once.
void attach(MainWindow &window, const QString &portPath);

} // namespace SimulatedBoxPort
