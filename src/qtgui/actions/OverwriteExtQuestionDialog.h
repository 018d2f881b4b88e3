#pragma once
// The question asked when a task's output file already exists: replace it,
// replace every existing output of the run, leave it, rename it or stop.
// exec() answers the overwrite codes of the engine: 0 stop (also closing the
// window or Escape), 1 replace, 2 replace all, 3 leave, 4 rename.
#include <QDialog>
#include <QFileInfo>

#include <memory>

class Ui_OverwriteExtQuestionDialog;
class ShowOverwriteExtQuestionDialogEvent;

class OverwriteExtQuestionDialog : public QDialog {
  Q_OBJECT
public:
  // The buttons a caller can hide; not the answer codes.
  enum Buttons : int { ButtonReplace = 0, ButtonReplaceAll = 1, ButtonLeave = 2, ButtonInterrupt = 3, ButtonRename = 4 };

  OverwriteExtQuestionDialog(const QFileInfo& file, QWidget* parent = nullptr);
  ~OverwriteExtQuestionDialog() override;

  // Shows or hides the button of that value; other values are ignored.
  void setButtonVisible(Buttons button, bool visible);

  // The bit of `button` in the hidden-button set of the question event.
  static constexpr int hiddenBit(Buttons button) { return 1 << button; }
  // Answers an overwrite question on the GUI thread: shows the dialog for the
  // event's file without parent, with the buttons of the event's hidden set
  // (bit `hiddenBit(b)` for button b) removed, stores the code through the
  // event's answer and wakes the asking worker. Returns the code.
  static int answer(ShowOverwriteExtQuestionDialogEvent* event);

private Q_SLOTS:
  void on_buttonReplace_clicked();
  void on_buttonReplaceAll_clicked();
  void on_buttonLeave_clicked();
  void on_buttonRename_clicked();
  void on_buttonInterrupt_clicked();

private:
  std::unique_ptr<Ui_OverwriteExtQuestionDialog> ui;
  QFileInfo file;
};
