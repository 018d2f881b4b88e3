#pragma once
// A renewal's new card that is active already: the holder gives the card PIN
// set earlier (and, behind the advanced option, a separate signature PIN),
// or ends the program when someone else set the codes. Touches no card.
#include <QDialog>
#include <QString>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;

struct Ui_CardActivatedDialog {
  QLabel* infoLabel = nullptr;
  QLabel* infoLabel2 = nullptr;
  QLabel* cardPinLabel = nullptr;
  QLineEdit* cardPinLineEdit = nullptr;
  QLabel* signPinLabel = nullptr;
  QLineEdit* signPinLineEdit = nullptr;
  QCheckBox* advancedOptionsCheckBox = nullptr;
  QToolButton* endButton = nullptr;
  QToolButton* nextButton = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};

class CardActivatedDialog : public QDialog {
  Q_OBJECT
public:
  explicit CardActivatedDialog(bool showAdvancedOption, QWidget* parent = nullptr);
  ~CardActivatedDialog() override;

  // Set when Next is accepted; `signPin` only with the advanced option on.
  QString cardPin;
  QString signPin;
  // Last state of the advanced option (0 off).
  int advancedOptions = 0;

public Q_SLOTS:
  void nextButtonClicked();
  void advancedOptionsCheckBoxClicked(int state);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  Ui_CardActivatedDialog ui;
};
