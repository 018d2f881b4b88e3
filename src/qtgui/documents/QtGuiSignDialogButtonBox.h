#pragma once
// The row of buttons at the bottom of the action dialogs and wizards. The
// owners connect the buttons' own clicked signals.
#include <QDialogButtonBox>
#include <QList>

class QPushButton;

class QtGuiSignDialogButtonBox : public QDialogButtonBox {
  Q_OBJECT
public:
  enum ButtonType { Options = 0, Cancel = 1, Next = 2, Close = 3, Verify = 4 };

  // Builds all five buttons.
  explicit QtGuiSignDialogButtonBox(QWidget* parent = nullptr);
  ~QtGuiSignDialogButtonBox() override;

  // Makes the buttons of `types` not made yet, then lays out every made
  // button in the order Options, Cancel, Close, Next, Verify.
  void buildButtonBox(QList<ButtonType>& types);
  void setButtonVisible(ButtonType type, bool visible);
  void setButtonEnabled(ButtonType type, bool enabled);
  void setOptionsAvailable(bool available);
  void switchToActionStartView();
  void switchToActionEndView();
  // The button of `type`; null until made and for other values.
  QPushButton* button(ButtonType type) const;

  QPushButton* optionsButton = nullptr;
  QPushButton* cancelButton = nullptr;
  QPushButton* nextButton = nullptr;
  QPushButton* closeButton = nullptr;
  QPushButton* verifyButton = nullptr;

Q_SIGNALS:
  void options();
  void closeDialog();

private:
  QPushButton*& slot(ButtonType type);
};
