#pragma once
// Pieces the document dialogs build their forms from.
#include <QFrame>
#include <QHBoxLayout>
#include <QWidget>

namespace dialogparts {

// A sunken horizontal line in grey, named `name`.
QFrame* greyLine(QWidget* parent, const char* name);

// The white band at the top of a dialog (named "widget", 64 pixels high),
// with its horizontal layout in `band`.
QWidget* whiteBand(QWidget* parent, QHBoxLayout*& band);

}  // namespace dialogparts
