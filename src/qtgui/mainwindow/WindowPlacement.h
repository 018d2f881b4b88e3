#pragma once
// Where the desktop programs' windows open: every top-level window and
// dialog inside the available area of its screen, frame included, centred on
// the window it belongs to or, without one in sight, on that area; a window
// larger than the area is shrunk to it. Each program installs the placement
// once at start-up; a window that places itself asks only to be kept inside.
#include <QObject>

class QWidget;

namespace windowplacement {

// The dynamic property a window sets (true) when it chooses its own place
// (a remembered position, a box over the window it covers): its first show
// then only keeps it inside the screen's available area.
constexpr const char* kPlacesItself = "mvPlacesItself";

// Centres `window` on `over`'s frame (`over` null: its parent's window),
// or on its screen's available area when there is no such window or it is
// hidden, then keeps it inside that area.
void centre(QWidget* window, const QWidget* over = nullptr);
// Shrinks `window` to its screen's available area when larger and moves it
// into that area, where it is.
void keepInside(QWidget* window);

// Installs on the application the placement of each top-level window and
// dialog at its first show (once per application).
void install();

}  // namespace windowplacement
