#include "tolvo/TolvoAcceptOnDeviceDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QLayout>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "ui_TolvoAcceptOnDeviceDialog.h"

TolvoAcceptOnDeviceDialog::TolvoAcceptOnDeviceDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_TolvoAcceptOnDeviceDialogClass)
{
  setAccessibleName(tr("Uruchom aplikację tolvo na swoim telefonie i zatwierdź operację."));
  ui->setupUi(this);
  setFixedSize(layout()->sizeHint());
  setModal(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  setWindowFlags(Qt::SplashScreen | Qt::WindowStaysOnTopHint);
}

TolvoAcceptOnDeviceDialog::~TolvoAcceptOnDeviceDialog()
{
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  QApplication::processEvents();
}

void TolvoAcceptOnDeviceDialog::setMainText(const QByteArray& text) { ui->textLabel->setText(QString::fromUtf8(text)); }

void TolvoAcceptOnDeviceDialog::runAndWait(std::function<void()> work)
{
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::exception_ptr failure;
  // Throws std::system_error when the thread cannot start, before the dialog shows.
  std::thread worker([&work, &failure, finished, this] {
    try {
      if (work)
        work();
    } catch (...) {
      failure = std::current_exception();
    }
    *finished = true;
    // The widget belongs to the GUI thread: the close travels as a queued call.
    QMetaObject::invokeMethod(this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
  });
  // The dialog's own modal loop. A close that arrives while the dialog is
  // being shown, before the loop runs, has set `finished` already: the loop
  // is then not entered. While it runs, it ends on the dialog's close (the
  // work's, or the reject key) and on a finished work seen by the timer.
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  QTimer watch;
  connect(&watch, &QTimer::timeout, &loop, [&loop, finished] {
    if (*finished)
      loop.quit();
  });
  watch.start(20);
  setResult(0);
  show();
  if (!*finished)
    (void)loop.exec(QEventLoop::DialogExec);
  // The loop may have ended early (the reject key): the work still ends first.
  worker.join();
  watch.stop();
  // The worker's close, when still queued, is spent now, so that it cannot
  // end a later wait of this dialog.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  if (!isHidden())
    hide();
  if (failure)
    std::rethrow_exception(failure);
}
