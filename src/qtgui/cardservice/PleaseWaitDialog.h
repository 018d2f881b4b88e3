#pragma once
// The modal "please wait" box shown while the GUI thread blocks on a long
// step (a card check, rendering pages). It shows itself at once with the busy
// cursor; destroying it gives the cursor back.
#include <QDialog>

class PleaseWaitDialog : public QDialog {
  Q_OBJECT
public:
  // Frameless, modal and on top, 340 x 150, centred over `parent` (over the
  // screen without one); shown and painted before the constructor returns.
  explicit PleaseWaitDialog(QWidget* parent = nullptr);
  ~PleaseWaitDialog() override;
};
