#pragma once
// The contact data of a renewal: the e-mail address for messages about the
// qualified certificate, the mobile phone with its country prefix, and two
// optional marketing consents. The input is checked here (a plausibility
// rule for the address, a pattern for the whole international number); no
// service is called.
#include <QDialog>
#include <QString>

#include <string>
#include <vector>

#include "rezedeification/RezedeificationParameters.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;

class Ui_MailDialog {
public:
  QLabel* mailLabel = nullptr;
  QLineEdit* mailLineEdit = nullptr;
  QLabel* mailInformationLabel = nullptr;
  QLabel* phoneLabel = nullptr;
  QComboBox* phoneComboBox = nullptr;
  QLineEdit* phoneLineEdit = nullptr;
  QFrame* line = nullptr;
  QCheckBox* emailCheckBox = nullptr;
  QLabel* emailCheckBoxLabel = nullptr;
  QToolButton* fullTextEmailToolButton = nullptr;
  QCheckBox* phoneCheckBox = nullptr;
  QLabel* phoneCheckBoxLabel = nullptr;
  QToolButton* fullTextPhoneQToolButton = nullptr;
  QToolButton* userDataToolButton = nullptr;
  QToolButton* nextButton = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};

// One row of the country table: dialling prefix, country name, flag code.
struct PhoneInformation {
  QString prefix;
  QString name;
  QString flag;
};

// An address passes when it starts with an ASCII letter or digit, has an at
// sign and a "." after the last at sign, and does not end with that ".".
bool isChar(char c);
bool isValidMail(std::string mail);

class MailDialog : public QDialog {
  Q_OBJECT
public:
  enum State { MailAndPhone = 0, MailOnly = 1, PhoneOnly = 2 };

  MailDialog(State state, bool phoneOptional, bool consentsVisible, QWidget* parent = nullptr);
  ~MailDialog() override;

  QString getMail() const;
  QString getPhoneNumber() const { return phoneNumber; }
  // Always the e-mail consent, then the phone consent.
  std::vector<RezedeificationParameters::Agreement> getAgreements() const;
  // Presets the field with the last nine characters and selects the row of
  // the prefix before them (the last equal row of the table).
  void setPhoneNumber(QString number);

  // The country table every dialog fills its list from, in the list's order.
  static const std::vector<PhoneInformation>& countries();

  bool phoneOptional;
  Ui_MailDialog ui;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

private Q_SLOTS:
  void on_nextButton_clicked();
  void on_fullTextEmailToolButton_clicked();
  void on_fullTextPhoneQToolButton_clicked();
  void on_userDataToolButton_clicked();

private:
  void loadPhoneInformation();

  QString phoneNumber;
  State state;
};
