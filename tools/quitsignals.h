#pragma once

class QCoreApplication;

// SIGINT and SIGTERM (Ctrl-C) end the application's event loop, so that the
// tool closes its port and files cleanly.
namespace QuitSignals {
void install(QCoreApplication &app);
}
