#pragma once
// The frameless, always-on-top wait while the user approves a remote-signing
// operation in the phone application. runAndWait runs the request on a
// thread of its own while the dialog's modal loop keeps the GUI painted.
#include <QByteArray>
#include <QDialog>

#include <functional>
#include <memory>

class Ui_TolvoAcceptOnDeviceDialogClass;

class TolvoAcceptOnDeviceDialog : public QDialog {
  Q_OBJECT
public:
  // Pushes the busy cursor; the destructor pushes the arrow.
  explicit TolvoAcceptOnDeviceDialog(QWidget* parent);
  ~TolvoAcceptOnDeviceDialog() override;

  // The instruction text, given as UTF-8.
  void setMainText(const QByteArray& text);

  // Runs `work` on a new thread and this dialog modally meanwhile; the modal
  // loop ends when the work has returned. Returns only after the thread has
  // been joined, also when the loop ended earlier. An exception that escapes
  // `work` is thrown again here, after the join; a thread that cannot start
  // throws std::system_error before anything is shown.
  void runAndWait(std::function<void()> work);

private:
  std::unique_ptr<Ui_TolvoAcceptOnDeviceDialogClass> ui;
};
