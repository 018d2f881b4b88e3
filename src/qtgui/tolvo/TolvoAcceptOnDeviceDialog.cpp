#include "tolvo/TolvoAcceptOnDeviceDialog.h"

#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

#include "mainwindow/MorvelanMessageBox.h"

TolvoAcceptOnDeviceDialog::TolvoAcceptOnDeviceDialog(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QString::fromUtf8(APP_DISPLAY_NAME));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Uruchom aplikację tolvo na swoim telefonie i zatwierdź operację."), this));
}

void TolvoAcceptOnDeviceDialog::runAndWait(std::function<void()> task)
{
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    if (task)
      task();
    ended = true;
    // Closed on the GUI thread, where the dialog lives.
    QMetaObject::invokeMethod(this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
  });
  // The user may close the wait early; the task still ends before the return.
  while (!ended)
    exec();
  worker.join();
}
