#pragma once
// The frameless "please wait" box shown while the GUI thread blocks on a long
// step (a card or service call, rendering pages). It shows and paints itself
// at once with the busy cursor; destroying it gives the cursor back. Made on
// the stack around the blocking work.
#include <QDialog>

class PleaseWaitDialog : public QDialog {
  Q_OBJECT
public:
  // Frameless, modal and on top, 340 x 150, centred over `parent` (over the
  // screen without one); shown and painted before the constructor returns.
  explicit PleaseWaitDialog(QWidget* parent = nullptr);
  ~PleaseWaitDialog() override;
};
