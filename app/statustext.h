#pragma once

class QLabel;
class QString;

// A status-bar text that changes while it stands (a rate, a percentage). A
// label whose size can change tells its layout at every new text, and the
// status bar's layout tells the window's: the whole window is laid out again,
// its docks animated, once a second. So the label is held at a fixed size
// that only grows with a wider text; fit() lets it shrink again (when the
// text starts over).
namespace StatusText {
void set(QLabel *label, const QString &text);
void fit(QLabel *label);
} // namespace StatusText
