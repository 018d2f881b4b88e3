#include "cardservice/PleaseWaitDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

PleaseWaitDialog::PleaseWaitDialog(QWidget* parent)
  : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
  setObjectName(QStringLiteral("PleaseWaitDialog"));
  setModal(true);
  setFixedSize(340, 150);
  setStyleSheet(QStringLiteral("QDialog#PleaseWaitDialog { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                               "stop:0 #004f87, stop:1 #709ccf); }"
                               "QLabel { color: white; }"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(tr("Proszę czekać..."), this);
  label->setObjectName(QStringLiteral("waitLabel"));
  QFont font = label->font();
  font.setPointSize(30);
  font.setBold(true);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);

  QRect over;
  if (parent != nullptr && parent->isVisible())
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
