#pragma once

class MainWindow;

// What the entry point does to the window before showing it.
namespace Startup {
void decorate(MainWindow &window);
// The name under which the user's folders (AppPaths) and the desktop entry
// know the program: "tallyvue".
void nameApplication();
}
