#include "cardservice/PleaseWaitDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "cardservice/BlueDialogStyle.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/WindowPlacement.h"

PleaseWaitDialog::PleaseWaitDialog(QWidget* parent)
  : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
  setObjectName(QStringLiteral("PleaseWaitDialog"));
  // Over the window it covers (showEvent), not where windows usually open.
  setProperty(windowplacement::kPlacesItself, true);
  setModal(true);
  setMinimumSize(340, 150);
  setWindowTitle(appDisplayName());
  setStyleSheet(QString::fromUtf8(kBlueDialogStyle));
  auto* layout = new QVBoxLayout(this);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  layout->setSpacing(6);
  layout->setContentsMargins(11, 11, 11, 11);
  auto* label = new QLabel(tr("Proszę czekać..."), this);
  label->setObjectName(QStringLiteral("label"));
  QFont font = label->font();
  font.setPointSize(30);
  font.setBold(true);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  cancelButton_ = new QPushButton(tr("Anuluj"), this);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  cancelButton_->setVisible(false);
  layout->addWidget(cancelButton_, 0, Qt::AlignHCenter);
  connect(cancelButton_, &QPushButton::clicked, this, [this] {
    cancelButton_->setEnabled(false);
    Q_EMIT cancelRequested();
  });
  // Never smaller than its 30-point text needs.
  ensurePolished();
  resize(sizeHint().expandedTo(minimumSize()));

  centreOverParent();

  QApplication::setOverrideCursor(Qt::WaitCursor);
  cursorHeld_ = true;
  qApp->installEventFilter(this);
  show();
  QCoreApplication::processEvents();
}

PleaseWaitDialog::~PleaseWaitDialog()
{
  qApp->removeEventFilter(this);
  if (cursorHeld_)
    QApplication::restoreOverrideCursor();
  QCoreApplication::processEvents();
}

void PleaseWaitDialog::setCancellable(bool cancellable)
{
  cancelButton_->setVisible(cancellable);
  cancelButton_->setEnabled(cancellable);
  resize(sizeHint().expandedTo(size()));
  centreOverParent();
}

void PleaseWaitDialog::centreOverParent()
{
  // Over the window the wait is for, in screen coordinates (a parent inside
  // a window has its geometry in its own parent's): the parent's window, or
  // without a parent the window the user was working in when the box came
  // up; without either over the screen rather than wherever the window
  // manager would put a frameless window.
  if (anchor_.isNull()) {
    if (QWidget* owner = parentWidget()) {
      anchor_ = owner->window();
    } else {
      QWidget* active = QApplication::activeWindow();
      if (active != nullptr && active != this && qobject_cast<PleaseWaitDialog*>(active) == nullptr)
        anchor_ = active;
    }
  }
  QRect over;
  if (QWidget* top = anchor_.data()) {
    // A window not shown yet (a dialog that waits while it is built) opens
    // centred on the window it belongs to, or on the screen: the box waits
    // there; one that places itself opens where its geometry says.
    const QWidget* owner = top->parentWidget() != nullptr ? top->parentWidget()->window() : nullptr;
    if (top->isVisible() || top->property(windowplacement::kPlacesItself).toBool())
      over = top->isVisible() ? top->frameGeometry() : top->geometry();
    else if (owner != nullptr && owner->isVisible())
      over = owner->frameGeometry();
    else if (QScreen* screen = top->screen())
      over = screen->availableGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    over = screen->availableGeometry();
  }
  if (over.isValid())
    move(over.center() - QPoint(width() / 2, height() / 2));
}

void PleaseWaitDialog::showEvent(QShowEvent* event)
{
  // The parent may have moved, or been placed by the window manager, since
  // the box was made.
  centreOverParent();
  QDialog::showEvent(event);
}

bool PleaseWaitDialog::eventFilter(QObject* watched, QEvent* event)
{
  const QEvent::Type type = event->type();
  // The window it waits for moved, grew or was placed on its first show.
  if (watched == anchor_.data() && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show))
    centreOverParent();
  if ((type == QEvent::Show || type == QEvent::Hide) && watched != this && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    // Another dialog window (a message box, a question), not a wait box. A
    // dialog being destroyed is no QDialog any more when it hides.
    if (type == QEvent::Hide && over_.contains(QPointer<QWidget>(w)))
      comeBack(w);
    else if (type == QEvent::Show && w->isWindow() && qobject_cast<QDialog*>(w) != nullptr &&
             qobject_cast<PleaseWaitDialog*>(w) == nullptr)
      stepAside(w);
  }
  return QDialog::eventFilter(watched, event);
}

void PleaseWaitDialog::stepAside(QWidget* dialog)
{
  if (std::find(over_.begin(), over_.end(), QPointer<QWidget>(dialog)) != over_.end())
    return;
  over_.append(dialog);
  connect(dialog, &QObject::destroyed, this, [this] { comeBack(nullptr); });
  if (over_.size() > 1)
    return;
  hide();
  // The dialog is for the user to answer: no busy cursor over it.
  if (cursorHeld_) {
    QApplication::restoreOverrideCursor();
    cursorHeld_ = false;
  }
}

void PleaseWaitDialog::comeBack(QWidget* dialog)
{
  over_.removeAll(QPointer<QWidget>(dialog));
  over_.removeAll(QPointer<QWidget>());
  if (!over_.isEmpty() || isVisible())
    return;
  if (!cursorHeld_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorHeld_ = true;
  }
  show();
}
