#pragma once
// The last confirmation of a renewal: the certificate being renewed and the
// one to be issued side by side (validity, carrier, ten subject attributes),
// and the contact data sent with the request, which the user may correct.
#include <QDate>
#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

#include "attrvalue.h"
#include "rezedeification/RezedeificationParameters.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class SignedCertificate;

class Ui_AcceptRezedeificationParametersDialog {
public:
  QVBoxLayout* verticalLayout = nullptr;
  QLabel* titleLabel = nullptr;
  QGridLayout* gridLayout = nullptr;
  QLabel* oldCertLabel = nullptr;
  QLabel* label_3 = nullptr;
  QLabel* validityTileLabel = nullptr;
  QLabel* oldValidityTileLabel = nullptr;
  QLabel* newValidityTileLabel = nullptr;
  QLabel* label_2 = nullptr;
  QLabel* oldDeviceType = nullptr;
  QLabel* newDeviceType = nullptr;
  QLabel* oldUserIdentifierLabel = nullptr;
  QGridLayout* gridLayout_9 = nullptr;
  QVBoxLayout* oldCertVerticalLayout = nullptr;
  QVBoxLayout* newCertVerticalLayout = nullptr;
  QLabel* nameLabel = nullptr;
  QLabel* oldNameValueLabel = nullptr;
  QLabel* newNameValueLabel = nullptr;
  QLabel* surnameLabel = nullptr;
  QLabel* oldSurnameValueLabel = nullptr;
  QLabel* newSurnameValueLabel = nullptr;
  QLabel* pseudoLabel = nullptr;
  QLabel* oldPseudoValueLabel = nullptr;
  QLabel* newPseudoValueLabel = nullptr;
  QLabel* commonNameLabel = nullptr;
  QLabel* oldCommonNameValueLabel = nullptr;
  QLabel* newCommonNameValueLabel = nullptr;
  QLabel* serialNumberLabel = nullptr;
  QLabel* oldSerialNumberValueLabel = nullptr;
  QLabel* newSerialNumberValueLabel = nullptr;
  QLabel* countryLabel = nullptr;
  QLabel* oldCountryValueLabel = nullptr;
  QLabel* newCountryValueLabel = nullptr;
  QLabel* stateLabel = nullptr;
  QLabel* oldStateValueLabel = nullptr;
  QLabel* newStateValueLabel = nullptr;
  QLabel* localityLabel = nullptr;
  QLabel* oldLocalityValueLabel = nullptr;
  QLabel* newLocalityValueLabel = nullptr;
  QLabel* organizationLabel = nullptr;
  QLabel* oldOrganizationValueLabel = nullptr;
  QLabel* newOrganizationValueLabel = nullptr;
  QLabel* organizationUnitLabel = nullptr;
  QLabel* oldOrganizationUnitValueLabel = nullptr;
  QLabel* newOrganizationUnitValueLabel = nullptr;
  QLabel* contactDataLabel = nullptr;
  QLabel* mailLabel = nullptr;
  QLabel* phoneNumberLabel = nullptr;
  QLabel* mailValueLabel = nullptr;
  QLabel* phoneNumberValueLabel = nullptr;
  QHBoxLayout* buttonLayout = nullptr;
  QToolButton* changeContactButton = nullptr;
  QToolButton* nextButton = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};

// The first attribute of the type in the certificate's subject, as UTF-8
// text; "" when the subject has none.
QString getAttribute(SignedCertificate* certificate, AttributeValue::AttrType type);
// The text of the first pair of the type; "" when there is none.
QString getAttribute(std::vector<std::pair<int, QString>> dn, AttributeValue::AttrType type);
// DD-MM-YYYY, day and month zero-padded, the year as a plain number.
QString getDateString(int year, int month, int day);
QString getStringFromQDate(QDate date);

class AcceptRezedeificationParametersDialog : public QDialog {
  Q_OBJECT
public:
  AcceptRezedeificationParametersDialog(std::vector<std::pair<int, QString>> newDn, QString validFrom,
                                        QString validTo, SignedCertificate* oldCertificate, int maxAdditionalPeriod,
                                        int validPeriod, bool plusRemainingDays,
                                        RezedeificationParameters::DateChoice dateChoice, QString mail,
                                        QString phoneNumber,
                                        RezedeificationParameters::RezedeificationType recertificationType,
                                        bool oldCertIsTolvo, QWidget* parent);
  ~AcceptRezedeificationParametersDialog() override;

  QString mail;
  QString phoneNumber;

protected:
  void changeEvent(QEvent* event) override;

private Q_SLOTS:
  void on_changeContactButton_clicked();
  void on_nextButton_clicked();

private:
  void applyRunTimeTexts();

  Ui_AcceptRezedeificationParametersDialog ui;
  // Kept for the texts translated at run time.
  QString oldFrom, oldTo, newFrom, newTo;
  int carrier = 0;
  bool oldIsTolvo = false;
};
