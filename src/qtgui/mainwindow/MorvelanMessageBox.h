#pragma once
// The application's message box: the program's display name as title and the
// application's icon.
#include <QMessageBox>

#include "mainwindow/GuiConstants.h"


class MorvelanMessageBox : public QMessageBox {
  Q_OBJECT
public:
  MorvelanMessageBox(Icon icon, const QString& text, StandardButtons buttons = Ok, QWidget* parent = nullptr);
};
