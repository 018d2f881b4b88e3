#include "cardservice/PleaseWaitDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "cardservice/BlueDialogStyle.h"

PleaseWaitDialog::PleaseWaitDialog(QWidget* parent)
  : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
  setObjectName(QStringLiteral("PleaseWaitDialog"));
  setModal(true);
  setMinimumSize(340, 150);
  setMaximumSize(340, 150);
  setWindowTitle(tr("PleaseWaitDialog"));
  setStyleSheet(QString::fromUtf8(kBlueDialogStyle));
  auto* layout = new QVBoxLayout(this);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  layout->setSpacing(6);
  layout->setContentsMargins(11, 11, 11, 11);
  // The box keeps its 340 x 150: a fixed-size layout would widen it to the
  // 30-point text instead.
  auto* label = new QLabel(tr("Proszę czekać..."), this);
  label->setObjectName(QStringLiteral("label"));
  QFont font = label->font();
  font.setPointSize(30);
  font.setBold(true);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);

  // Over the parent; without one over the screen rather than wherever the
  // window manager would put a frameless window.
  QRect over;
  if (parent != nullptr)
    over = parent->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    over = screen->availableGeometry();
  if (over.isValid())
    move(over.center() - QPoint(width() / 2, height() / 2));

  QApplication::setOverrideCursor(Qt::WaitCursor);
  show();
  QCoreApplication::processEvents();
}

PleaseWaitDialog::~PleaseWaitDialog()
{
  QApplication::restoreOverrideCursor();
  QCoreApplication::processEvents();
}
