#pragma once
// A cursor shape over the whole application for a scope (the wait cursor
// while the GUI thread blocks, the arrow over a question), taken back when
// the scope ends.
#include <QApplication>
#include <QCursor>

class OverrideCursor {
public:
  explicit OverrideCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(QCursor(shape)); }
  ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
  OverrideCursor(const OverrideCursor&) = delete;
  OverrideCursor& operator=(const OverrideCursor&) = delete;
};
