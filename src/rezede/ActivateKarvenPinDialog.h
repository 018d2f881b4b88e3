#pragma once
// The new codes of a card of the suite's own module that a renewal moves to:
// the user PIN, optionally the PIN of the card's second token, and the PUK,
// each typed twice. Next is offered only while every asked pair has a right
// length and both texts are equal; the dialog changes nothing on the card.
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "activation/PinEntryRules.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;

struct Ui_ActivateKarvenPinDialog {
  QLabel* titleLabel = nullptr;
  QLabel* label = nullptr;
  QLabel* token1Label = nullptr;
  QLabel* pinLabel = nullptr;
  QLineEdit* pinLineEdit = nullptr;
  QLabel* pinConfirmLabel = nullptr;
  QLineEdit* pinConfirmLineEdit = nullptr;
  QLabel* pinInputStatusLabel = nullptr;
  QLabel* pinLengthLabel = nullptr;
  QLabel* token2Label = nullptr;
  QLabel* pinLabel2 = nullptr;
  QLineEdit* pinLineEdit2 = nullptr;
  QLabel* pinConfirmLabel2 = nullptr;
  QLineEdit* pinConfirmLineEdit2 = nullptr;
  QLabel* pinInputStatusLabel2 = nullptr;
  QLabel* pinLengthLabel2 = nullptr;
  QLabel* pukLabel = nullptr;
  QLineEdit* pukLineEdit = nullptr;
  QLabel* pukConfirmLabel = nullptr;
  QLineEdit* pukConfirmLineEdit = nullptr;
  QLabel* pukInputStatusLabel = nullptr;
  QLabel* pukLengthLabel = nullptr;
  QToolButton* breakButton = nullptr;
  QToolButton* nextButton = nullptr;

  void setupUi(QDialog* dialog);
};

class ActivateKarvenPinDialog : public QDialog {
  Q_OBJECT
public:
  explicit ActivateKarvenPinDialog(QWidget* parent = nullptr);
  ~ActivateKarvenPinDialog() override;

  // Shows or hides the second PIN and reads the selected token's PIN limits;
  // false (the module's error shown) when they cannot be read.
  bool initCustomComponents(bool twoPins);
  void setPin2Visible(bool visible);
  // The PIN, then the second PIN when one was typed.
  QStringList getPins() const;
  QString getPuk() const;
  bool isUserInputOK() const;

  void updatePinInputStatus();
  void updatePinInputStatus2();
  void updatePukInputStatus();

public Q_SLOTS:
  void checkPin(const QString& text);
  void checkPinConfirm(const QString& text);
  void checkPin2(const QString& text);
  void checkPinConfirm2(const QString& text);
  void checkPuk(const QString& text);
  void checkPukConfirm(const QString& text);
  void clearPinLine();
  void clearPinConfirmLine();
  void clearPinLine2();
  void clearPinConfirmLine2();
  void clearPukLine();
  void clearPukConfirmLine();
  void on_nextButton_clicked();
  void on_breakButton_clicked();
  void reject() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  // The pair rule: both lengths within the limits, neither empty, equal.
  static bool pairIsRight(const QLineEdit* entry, const QLineEdit* confirmation, int minLength, int maxLength);
  // After a change in `changed`: the pair's mark, then Next and the focus.
  void showPairState(bool right, QLabel* mark, QLineEdit* changed);
  void centreOverParent();

  Ui_ActivateKarvenPinDialog ui;
  int pinMinLength = 0;
  int pinMaxLength = 0;
  int pukMinLength = kActivationPukMinLength;
  int pukMaxLength = kActivationPukMaxLength;
  QPixmap okPixmap;
  QPixmap errorPixmap;
  QWidget* parent = nullptr;
  bool pinInputOk = false;
  bool pin2InputOk = false;
  bool pukInputOk = false;
};
