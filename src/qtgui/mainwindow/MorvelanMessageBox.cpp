#include "mainwindow/MorvelanMessageBox.h"

#include <QApplication>
#include <QIcon>

MorvelanMessageBox::MorvelanMessageBox(Icon icon, const QString& text, StandardButtons buttons, QWidget* parent)
    : QMessageBox(icon, QString::fromUtf8(APP_DISPLAY_NAME), text, buttons, parent)
{
  setWindowIcon(QApplication::windowIcon());
}
