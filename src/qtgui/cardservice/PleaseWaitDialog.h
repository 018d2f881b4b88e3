#pragma once
// The frameless "please wait" box shown during a long step (a card or service
// call, rendering pages). It shows and paints itself at once with the busy
// cursor; destroying it gives the cursor back. Made on the stack around the
// step. A dialog that comes up meanwhile (the message the wait ends in, a
// question) is not covered: the box steps aside while it is shown and comes
// back when it closes. A box that waits for a worker (mvRunWithWait) offers a
// cancel button; one around work on the GUI thread itself shows none.
#include <QDialog>
#include <QPointer>
#include <QVector>

class PleaseWaitDialog : public QDialog {
  Q_OBJECT
public:
  // Frameless, modal and on top, at least 340 x 150 and as large as its text
  // needs, centred over the window of `parent` (without one over the active
  // window, else the screen) and kept there as that window moves, titled with
  // the program's name; shown and painted before the constructor returns.
  explicit PleaseWaitDialog(QWidget* parent = nullptr);
  ~PleaseWaitDialog() override;

  // Shows the "Anuluj" button (object name "cancelButton"); a click emits
  // cancelRequested once and disables the button.
  void setCancellable(bool cancellable);

Q_SIGNALS:
  void cancelRequested();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void centreOverParent();
  void stepAside(QWidget* dialog);
  void comeBack(QWidget* dialog);

  // The window the box stays centred on (none: the screen).
  QPointer<QWidget> anchor_;
  // The dialogs shown over the wait, while they are up.
  QVector<QPointer<QWidget>> over_;
  bool cursorHeld_ = false;
  class QPushButton* cancelButton_ = nullptr;
};
