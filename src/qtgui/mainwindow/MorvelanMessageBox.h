#pragma once
// The application's message box: whatever title the caller gives, it shows
// the program's display name, and it carries the program's icon.
#include <QMessageBox>

#include "mainwindow/GuiConstants.h"


class MorvelanMessageBox : public QMessageBox {
  Q_OBJECT
public:
  // No parent; the caller sets icon, text and buttons and runs it.
  MorvelanMessageBox();
  // As QMessageBox's constructor; `title` is replaced by APP_DISPLAY_NAME and
  // a `defaultButton` other than NoButton becomes the default button.
  MorvelanMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons = NoButton,
                     QWidget* parent = nullptr,
                     Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint,
                     StandardButton defaultButton = NoButton);

private:
  void brand();
};
