#pragma once
// The look the renewal step dialogs share: the blue gradient behind white
// bold text, tool buttons framed only under the mouse, and the placement
// centred over the opener.
#include <QDialog>
#include <QFileDialog>
#include <QFont>
#include <QWidget>

#include "mainwindow/ConfManager.h"
#include "rezedeification/GuiCtx.h"

namespace wizardlook {

// Horizontal gradient with a thin bottom line; labels white.
inline constexpr const char kHorizontalStyle[] =
    "QDialog { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #004f87, stop:1 #709ccf);"
    " border: none; border-bottom: 1px solid qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #777777,"
    " stop:0.5 #bbbbbb, stop:1 #ffffff); color: #222222; }"
    "QLabel { color: #ffffff; }"
    "QToolButton { background: transparent; border: none; color: #ffffff; font-weight: bold; margin: 0px; }"
    "QToolButton:hover { border: 1px solid #004080; border-radius: 6px; background: #004f87; }";

// Vertical gradient from the top; labels and tool buttons transparent.
inline constexpr const char kVerticalStyle[] =
    "QDialog { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #004f87, stop:1 #709ccf);"
    " border: none; }"
    "QGroupBox { background: transparent; border: none; }"
    "QLabel, QCheckBox, QRadioButton { background: transparent; border: none; color: #ffffff;"
    " font-weight: bold; }"
    "QToolButton { background: transparent; border: none; color: #ffffff; font-weight: bold; margin: 0px; }"
    "QToolButton:hover { border: 1px solid #004080; border-radius: 6px; background: #004f87; }";

inline QFont font(int pointSize, bool bold = true)
{
  QFont f;
  f.setPointSize(pointSize);
  f.setBold(bold);
  return f;
}

// Centres `self` over `parent`'s geometry, halving the differences of
// widths and heights (integer division); nothing without a parent.
inline void centreOver(QWidget* self, const QWidget* parent)
{
  if (parent == nullptr)
    return;
  const QRect p = parent->geometry();
  self->move(p.x() + (p.width() - self->width()) / 2, p.y() + (p.height() - self->height()) / 2);
}

// Every step dialog: the program's icon, no context-help button.
inline void prepareWindow(QDialog* dialog)
{
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  dialog->setWindowFlags((dialog->windowFlags() | Qt::Dialog) & ~Qt::WindowContextHelpButtonHint);
}

// The options of the step dialogs' file dialogs: symbolic links kept as
// named, and Qt's own dialog when the settings ask for it.
inline QFileDialog::Options fileDialogOptions()
{
  QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
  const GuiCtx* g = GuiCtx::current();
  if (g != nullptr && g->confManager() != nullptr && g->confManager()->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  return options;
}

}  // namespace wizardlook
