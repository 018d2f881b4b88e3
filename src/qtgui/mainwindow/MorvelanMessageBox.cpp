/*
 * Gives both constructors of the message box one shared step for icon and title.
 */
#include "mainwindow/MorvelanMessageBox.h"

#include <QIcon>

MorvelanMessageBox::MorvelanMessageBox() : QMessageBox() { brand(); }

MorvelanMessageBox::MorvelanMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                                       QWidget* parent, Qt::WindowFlags flags, StandardButton defaultButton)
    : QMessageBox(icon, title, text, buttons, parent, flags)
{
  // Must follow the base constructor, which has already set `title`; the display name then
  // overwrites it.
  brand();
  if (defaultButton != NoButton)
    setDefaultButton(defaultButton);
}

void MorvelanMessageBox::brand()
{
  setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  setWindowTitle(appDisplayName());
}
