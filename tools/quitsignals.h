#pragma once

class QCoreApplication;

// SIGINT and SIGTERM end the application's event loop, through a socket
// pair, so that the tool closes its port and files cleanly.
namespace QuitSignals {
void install(QCoreApplication &app);
}
