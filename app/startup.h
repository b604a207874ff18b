#pragma once

class MainWindow;

// What the entry point does to the window before showing it.
namespace Startup {
void decorate(MainWindow &window);
}
