#pragma once
// The modal wait while the user approves a remote-signing operation on the
// phone: the work runs on a thread of its own meanwhile.
#include <QDialog>

#include <functional>

class TolvoAcceptOnDeviceDialog : public QDialog {
  Q_OBJECT
public:
  explicit TolvoAcceptOnDeviceDialog(QWidget* parent);

  // Runs `task` on its own thread and this dialog modally; the dialog closes
  // when the task ends, and the thread is joined before the return.
  void runAndWait(std::function<void()> task);
};
