/*
 * Shows the current certificate beside the one that will replace it and lets the user confirm the
 * renewal or correct the contact data first. setupUi creates the widgets and retranslateUi gives
 * them their fixed texts; the constructor then fills in contact data, validity periods and subject
 * attributes, and hides labels that have nothing to show. Texts that depend on both the language
 * and the session are written by applyRunTimeTexts, which must follow every retranslateUi because
 * that call puts placeholders back. The dates, mail and phone number are kept in members, so the
 * later slots and a change of language do not need the certificate again.
 */
#include "rezede/AcceptRezedeificationParametersDialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "rezede/MailDialog.h"
#include "rezede/WizardLook.h"
#include "signcert.h"
#include "src/api/core/crtapi_int.h"

namespace {

// The label belongs to `owner`, so the returned pointer must not be deleted by the caller.
QLabel* makeLabel(QWidget* owner, const char* name, int pointSize, bool bold = false)
{
  auto* l = new QLabel(owner);
  l->setObjectName(QString::fromLatin1(name));
  l->setFont(wizardlook::font(pointSize, bold));
  return l;
}

// Certificate and service texts are shown as they are, never as markup.
QLabel* valueLabel(QWidget* owner, const char* name)
{
  QLabel* l = makeLabel(owner, name, 12);
  // Must be set explicitly: by default a QLabel guesses from the content whether it is rich text.
  l->setTextFormat(Qt::PlainText);
  return l;
}

QToolButton* wideButton(QWidget* owner, const char* name)
{
  auto* b = new QToolButton(owner);
  b->setObjectName(QString::fromLatin1(name));
  b->setFont(wizardlook::font(14));
  // Minimum and maximum height are equal, which fixes the height at 50, while the width may grow
  // from 300.
  b->setMinimumSize(300, 50);
  b->setMaximumHeight(50);
  return b;
}

// The calendar date (UTC, as stored) of notBefore (0) or notAfter (1).
QDate validityDate(const SignedCertificate* certificate, unsigned long which)
{
  long y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
  // An unreadable time gives a null date, which dateText turns into an empty string.
  if (mrvGetCertValidityTime(certificate, which, &y, &m, &d, &h, &mi, &s) != 0)
    return QDate();
  return QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

// Keeps an invalid date off the screen. Its parts are all 0, so it would otherwise be printed as
// "00-00-0".
QString dateText(const QDate& date)
{
  return date.isValid() ? getStringFromQDate(date) : QString();
}

}  // namespace

// Must run once before any of the label or button pointers is used. The main grid holds captions
// in column 0 and the current and new values in columns 2 and 3; column 1 is just a gap.
void Ui_AcceptRezedeificationParametersDialog::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("AcceptRezedeificationParametersDialog"));
  // Only a starting size: the dialog's constructor adjusts it to the content at the end.
  dialog->resize(882, 661);
  dialog->setFont(wizardlook::font(12, false));
  dialog->setSizeGripEnabled(false);
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  dialog->setStyleSheet(QString::fromLatin1(wizardlook::kHorizontalStyle));
  verticalLayout = new QVBoxLayout(dialog);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  titleLabel = makeLabel(dialog, "titleLabel", 18, true);
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setMaximumHeight(75);
  verticalLayout->addWidget(titleLabel);

  // Created without a parent and adopted by verticalLayout further down. The widgets put into it
  // already belong to the dialog.
  gridLayout = new QGridLayout;
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  oldCertLabel = makeLabel(dialog, "oldCertLabel", 14, true);
  gridLayout->addWidget(oldCertLabel, 0, 2);
  label_3 = makeLabel(dialog, "label_3", 14, true);
  gridLayout->addWidget(label_3, 0, 3);
  validityTileLabel = makeLabel(dialog, "validityTileLabel", 14, true);
  gridLayout->addWidget(validityTileLabel, 1, 0);
  oldValidityTileLabel = makeLabel(dialog, "oldValidityTileLabel", 12);
  gridLayout->addWidget(oldValidityTileLabel, 1, 2);
  newValidityTileLabel = makeLabel(dialog, "newValidityTileLabel", 12);
  gridLayout->addWidget(newValidityTileLabel, 1, 3);
  label_2 = makeLabel(dialog, "label_2", 14, true);
  gridLayout->addWidget(label_2, 2, 0);
  oldDeviceType = makeLabel(dialog, "oldDeviceType", 12);
  gridLayout->addWidget(oldDeviceType, 2, 2);
  newDeviceType = makeLabel(dialog, "newDeviceType", 12);
  gridLayout->addWidget(newDeviceType, 2, 3);
  // This spacer and the one in row 8 can expand, so spare height goes around the attribute block.
  gridLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 0);
  oldUserIdentifierLabel = makeLabel(dialog, "oldUserIdentifierLabel", 14, true);
  gridLayout->addWidget(oldUserIdentifierLabel, 6, 0);

  gridLayout_9 = new QGridLayout;
  gridLayout_9->setObjectName(QStringLiteral("gridLayout_9"));
  oldCertVerticalLayout = new QVBoxLayout;
  oldCertVerticalLayout->setObjectName(QStringLiteral("oldCertVerticalLayout"));
  newCertVerticalLayout = new QVBoxLayout;
  newCertVerticalLayout->setObjectName(QStringLiteral("newCertVerticalLayout"));
  // Holds the addresses of the label members, not the labels, because these do not exist yet; the
  // loop below creates each label and stores it through the address.
  struct Row {
    QLabel** caption;
    const char* captionName;
    QLabel** oldValue;
    const char* oldName;
    QLabel** newValue;
    const char* newName;
  };
  // The order here is the order on screen. Captions, current values and new values go into three
  // separate layouts, so a line matches across them only because each row adds one label to each.
  const Row rows[] = {
      {&nameLabel, "nameLabel", &oldNameValueLabel, "oldNameValueLabel", &newNameValueLabel, "newNameValueLabel"},
      {&surnameLabel, "surnameLabel", &oldSurnameValueLabel, "oldSurnameValueLabel", &newSurnameValueLabel,
       "newSurnameValueLabel"},
      {&pseudoLabel, "pseudoLabel", &oldPseudoValueLabel, "oldPseudoValueLabel", &newPseudoValueLabel,
       "newPseudoValueLabel"},
      {&commonNameLabel, "commonNameLabel", &oldCommonNameValueLabel, "oldCommonNameValueLabel",
       &newCommonNameValueLabel, "newCommonNameValueLabel"},
      {&serialNumberLabel, "serialNumberLabel", &oldSerialNumberValueLabel, "oldSerialNumberValueLabel",
       &newSerialNumberValueLabel, "newSerialNumberValueLabel"},
      {&countryLabel, "countryLabel", &oldCountryValueLabel, "oldCountryValueLabel", &newCountryValueLabel,
       "newCountryValueLabel"},
      {&stateLabel, "stateLabel", &oldStateValueLabel, "oldStateValueLabel", &newStateValueLabel,
       "newStateValueLabel"},
      {&localityLabel, "localityLabel", &oldLocalityValueLabel, "oldLocalityValueLabel", &newLocalityValueLabel,
       "newLocalityValueLabel"},
      {&organizationLabel, "organizationLabel", &oldOrganizationValueLabel, "oldOrganizationValueLabel",
       &newOrganizationValueLabel, "newOrganizationValueLabel"},
      {&organizationUnitLabel, "organizationUnitLabel", &oldOrganizationUnitValueLabel,
       "oldOrganizationUnitValueLabel", &newOrganizationUnitValueLabel, "newOrganizationUnitValueLabel"},
  };
  int r = 0;
  for (const Row& row : rows) {
    *row.caption = makeLabel(dialog, row.captionName, 12);
    gridLayout_9->addWidget(*row.caption, r++, 0);
    *row.oldValue = valueLabel(dialog, row.oldName);
    oldCertVerticalLayout->addWidget(*row.oldValue);
    *row.newValue = valueLabel(dialog, row.newName);
    newCertVerticalLayout->addWidget(*row.newValue);
  }
  gridLayout->addLayout(gridLayout_9, 7, 0);
  gridLayout->addLayout(oldCertVerticalLayout, 7, 2);
  gridLayout->addLayout(newCertVerticalLayout, 7, 3);
  // Nothing else is placed in column 1, so this fixed spacer alone keeps the captions 40 pixels
  // away from the values.
  gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 7, 1);
  gridLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 8, 0);
  contactDataLabel = makeLabel(dialog, "contactDataLabel", 14, true);
  gridLayout->addWidget(contactDataLabel, 9, 0);
  auto* contactCaptions = new QVBoxLayout;
  mailLabel = makeLabel(dialog, "mailLabel", 14);
  contactCaptions->addWidget(mailLabel);
  phoneNumberLabel = makeLabel(dialog, "phoneNumberLabel", 14);
  contactCaptions->addWidget(phoneNumberLabel);
  gridLayout->addLayout(contactCaptions, 10, 0);
  auto* contactValues = new QVBoxLayout;
  // The contact values are typed by the user, so they use the plain-text label as well.
  mailValueLabel = valueLabel(dialog, "mailValueLabel");
  contactValues->addWidget(mailValueLabel);
  phoneNumberValueLabel = valueLabel(dialog, "phoneNumberValueLabel");
  contactValues->addWidget(phoneNumberValueLabel);
  gridLayout->addLayout(contactValues, 10, 2);
  verticalLayout->addLayout(gridLayout);

  buttonLayout = new QHBoxLayout;
  buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
  changeContactButton = wideButton(dialog, "changeContactButton");
  buttonLayout->addWidget(changeContactButton);
  nextButton = wideButton(dialog, "nextButton");
  nextButton->setLayoutDirection(Qt::RightToLeft);
  buttonLayout->addWidget(nextButton);
  verticalLayout->addLayout(buttonLayout);

  // Comes after the last widget has been created, since it dereferences every label and button.
  retranslateUi(dialog);
  // Connects the on_nextButton_clicked and on_changeContactButton_clicked slots by the buttons'
  // object names. Renaming a button or a slot alone still compiles, but the click then does
  // nothing.
  QMetaObject::connectSlotsByName(dialog);
}

// Sets only texts that do not depend on the session, so it can be called again whenever the
// language changes.
void Ui_AcceptRezedeificationParametersDialog::retranslateUi(QDialog* dialog)
{
  dialog->setWindowTitle(AcceptRezedeificationParametersDialog::tr("MORVELAN Odnowienie certyfikatu"));
  titleLabel->setText(AcceptRezedeificationParametersDialog::tr("Potwierdzenie parametrów odnowienia"));
  oldCertLabel->setText(AcceptRezedeificationParametersDialog::tr("Odnawiasz certyfikat:"));
  label_3->setText(AcceptRezedeificationParametersDialog::tr("Na certyfikat:"));
  validityTileLabel->setText(AcceptRezedeificationParametersDialog::tr("Okres ważności:"));
  // The validity and carrier texts here are placeholders, which applyRunTimeTexts replaces.
  oldValidityTileLabel->setText(AcceptRezedeificationParametersDialog::tr("od .. do .."));
  newValidityTileLabel->setText(AcceptRezedeificationParametersDialog::tr("od .. do .."));
  label_2->setText(AcceptRezedeificationParametersDialog::tr("Zapisany:"));
  oldDeviceType->setText(AcceptRezedeificationParametersDialog::tr("na karcie"));
  newDeviceType->setText(AcceptRezedeificationParametersDialog::tr("na dotychczasowym nośniku"));
  oldUserIdentifierLabel->setText(AcceptRezedeificationParametersDialog::tr("Dane użytkownika:"));
  nameLabel->setText(AcceptRezedeificationParametersDialog::tr("Imię:"));
  surnameLabel->setText(AcceptRezedeificationParametersDialog::tr("Nazwisko:"));
  pseudoLabel->setText(AcceptRezedeificationParametersDialog::tr("Pseudonim:"));
  commonNameLabel->setText(AcceptRezedeificationParametersDialog::tr("Nazwa powszechna:"));
  serialNumberLabel->setText(AcceptRezedeificationParametersDialog::tr("Numer seryjny:"));
  countryLabel->setText(AcceptRezedeificationParametersDialog::tr("Kraj:"));
  stateLabel->setText(AcceptRezedeificationParametersDialog::tr("Województwo:"));
  localityLabel->setText(AcceptRezedeificationParametersDialog::tr("Lokalizacja:"));
  organizationLabel->setText(AcceptRezedeificationParametersDialog::tr("Organizacja:"));
  organizationUnitLabel->setText(AcceptRezedeificationParametersDialog::tr("Jednostka organizacyjna:"));
  contactDataLabel->setText(AcceptRezedeificationParametersDialog::tr("Dane kontaktowe"));
  mailLabel->setText(AcceptRezedeificationParametersDialog::tr("Twój mail:"));
  phoneNumberLabel->setText(AcceptRezedeificationParametersDialog::tr("Numer telefonu komórkowego:"));
  changeContactButton->setText(AcceptRezedeificationParametersDialog::tr("Popraw dane kontaktowe"));
  nextButton->setText(AcceptRezedeificationParametersDialog::tr("Dalej"));
}

// Gives an empty string both for a missing certificate and for an attribute the subject does not
// have, so callers cannot tell the two apart.
QString getAttribute(SignedCertificate* certificate, AttributeValue::AttrType type)
{
  if (certificate == nullptr)
    return QString();
  const AttributeValue* value = certificate->tbsCertificate.subject.findAttribute(type);
  if (value == nullptr)
    return QString();
  std::string text;
  value->valueToString(text, 0);
  // The length is passed along, so the text is not cut at a zero byte.
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The first entry with the type wins and later duplicates are ignored. An absent type gives an
// empty string, which the constructor takes as "keep the current value".
QString getAttribute(std::vector<std::pair<int, QString>> dn, AttributeValue::AttrType type)
{
  const auto it =
      std::find_if(dn.begin(), dn.end(), [type](const std::pair<int, QString>& p) { return p.first == type; });
  return it == dn.end() ? QString() : it->second;
}

// Day and month are padded to two digits: 7 March 2025 becomes "07-03-2025".
QString getDateString(int year, int month, int day)
{
  return QStringLiteral("%1-%2-%3")
      .arg(day, 2, 10, QLatin1Char('0'))
      .arg(month, 2, 10, QLatin1Char('0'))
      .arg(year);
}

// Does not check the date; where it may be invalid, dateText is the one to call.
QString getStringFromQDate(QDate date)
{
  return getDateString(date.year(), date.month(), date.day());
}

// Everything needed from oldCertificate is read here and copied into labels and strings; the
// pointer itself is not stored.
AcceptRezedeificationParametersDialog::AcceptRezedeificationParametersDialog(
    std::vector<std::pair<int, QString>> newDn, QString validFrom, QString validTo, SignedCertificate* oldCertificate,
    int maxAdditionalPeriod, int validPeriod, bool plusRemainingDays, RezedeificationParameters::DateChoice dateChoice,
    QString mailArg, QString phoneArg, RezedeificationParameters::RezedeificationType recertificationType,
    bool oldCertIsTolvo, QWidget* parent)
    : QDialog(parent), carrier(recertificationType), oldIsTolvo(oldCertIsTolvo)
{
  // Has to come first, because the rest of the constructor writes to the widgets it creates.
  ui.setupUi(this);
  wizardlook::prepareWindow(this);

  // Contact data.
  if (!phoneArg.isEmpty()) {
    ui.phoneNumberValueLabel->setText(phoneArg);
    // Kept beside the label, because the contact dialog is later filled from this member.
    phoneNumber = phoneArg;
  } else {
    ui.phoneNumberLabel->hide();
    ui.phoneNumberValueLabel->hide();
  }
  if (!mailArg.isEmpty()) {
    ui.mailValueLabel->setText(mailArg);
    mail = mailArg;
  } else {
    ui.mailLabel->hide();
    ui.mailValueLabel->hide();
  }
  // With neither a mail nor a phone number the whole contact block goes, including the button that
  // would open the editing dialog.
  if (mailArg.isEmpty() && phoneArg.isEmpty()) {
    ui.contactDataLabel->hide();
    ui.changeContactButton->hide();
  }

  // Validity: the current certificate's stored dates; the new one's from the
  // service when it gave both ends, else computed from the session.
  const QDate notBefore = validityDate(oldCertificate, 0);
  const QDate notAfter = validityDate(oldCertificate, 1);
  oldFrom = dateText(notBefore);
  oldTo = dateText(notAfter);
  // One date alone is not enough: if either end is missing, both are computed.
  if (!validTo.isEmpty() && !validFrom.isEmpty()) {
    newFrom = validFrom;
    newTo = validTo;
  } else {
    const QDate today = QDate::currentDate();
    // An immediate renewal counts from today; otherwise the new period starts where the current
    // one ends.
    const QDate start = dateChoice == RezedeificationParameters::NOW ? today : notAfter;
    // addMonths stays within the target month: 31 January plus one month is the last day of
    // February.
    QDate end = start.addMonths(validPeriod);
    // The days left on the current certificate are added up to the limit. For an immediate renewal
    // on 10 March 2024 with 24 months, an old end of 25 March 2024 and a limit of 30, min(30, 15)
    // adds 15 days and the new end is 25 March 2026. With a limit of 10 it would be 20 March 2026.
    // The template argument is spelled out because the limit is an int and daysTo gives a qint64.
    if (plusRemainingDays)
      end = end.addDays(std::min<qint64>(maxAdditionalPeriod, today.daysTo(notAfter)));
    newFrom = dateChoice == RezedeificationParameters::NOW ? getStringFromQDate(today) : oldTo;
    // If the old end date could not be read and the renewal starts from it, the computed end is
    // invalid too and the text stays empty.
    newTo = dateText(end);
  }

  // Subject attributes, current and new.
  struct Row {
    AttributeValue::AttrType type;
    QLabel* caption;
    QLabel* oldValue;
    QLabel* newValue;
    // True for rows whose labels are hidden when they have no text. Given name, surname and serial
    // number have it false and stay in place even when empty.
    bool byValue;
  };
  const Row rows[] = {
      {AttributeValue::ATTR_GN, ui.nameLabel, ui.oldNameValueLabel, ui.newNameValueLabel, false},
      {AttributeValue::ATTR_SN, ui.surnameLabel, ui.oldSurnameValueLabel, ui.newSurnameValueLabel, false},
      {AttributeValue::ATTR_PSEUDONYM, ui.pseudoLabel, ui.oldPseudoValueLabel, ui.newPseudoValueLabel, false},
      {AttributeValue::ATTR_CN, ui.commonNameLabel, ui.oldCommonNameValueLabel, ui.newCommonNameValueLabel, true},
      {AttributeValue::ATTR_SERIAL_NUMBER, ui.serialNumberLabel, ui.oldSerialNumberValueLabel,
       ui.newSerialNumberValueLabel, false},
      {AttributeValue::ATTR_C, ui.countryLabel, ui.oldCountryValueLabel, ui.newCountryValueLabel, true},
      {AttributeValue::ATTR_ST, ui.stateLabel, ui.oldStateValueLabel, ui.newStateValueLabel, true},
      {AttributeValue::ATTR_L, ui.localityLabel, ui.oldLocalityValueLabel, ui.newLocalityValueLabel, true},
      {AttributeValue::ATTR_O, ui.organizationLabel, ui.oldOrganizationValueLabel, ui.newOrganizationValueLabel,
       true},
      {AttributeValue::ATTR_OU, ui.organizationUnitLabel, ui.oldOrganizationUnitValueLabel,
       ui.newOrganizationUnitValueLabel, true},
  };
  for (const Row& row : rows) {
    const QString current = getAttribute(oldCertificate, row.type);
    row.oldValue->setText(current);
    // The pseudonym row is decided by the current certificate: without a pseudonym there, all
    // three labels are hidden and the rest of the loop body is skipped.
    if (row.type == AttributeValue::ATTR_PSEUDONYM && current.isEmpty()) {
      row.caption->hide();
      row.oldValue->hide();
      row.newValue->hide();
      continue;
    }
    const QString renewed = getAttribute(newDn, row.type);
    // An attribute the service did not send is shown as unchanged: with "PL" in the current
    // certificate and no country in newDn, the new column shows "PL" too.
    row.newValue->setText(renewed.isEmpty() ? current : renewed);
    if (row.byValue) {
      row.caption->setVisible(!current.isEmpty());
      row.oldValue->setVisible(!row.oldValue->text().isEmpty());
      row.newValue->setVisible(!row.newValue->text().isEmpty());
    }
  }
  // Needs the four date strings, so it runs after they have been worked out.
  applyRunTimeTexts();

  if (parent != nullptr)
    setGeometry(parent->geometry().x(), parent->geometry().y(), 100, 100);
  // Comes after labels have been filled and hidden, so that the size fits what is left. Centring
  // follows, as it depends on the final size.
  adjustSize();
  wizardlook::centreOver(this, parent);
}

AcceptRezedeificationParametersDialog::~AcceptRezedeificationParametersDialog() = default;

// Works only from members, so it can be repeated after a change of language without the
// constructor's arguments.
void AcceptRezedeificationParametersDialog::applyRunTimeTexts()
{
  const QString from = tr("od"), to = tr("do");
  ui.oldValidityTileLabel->setText(from + QLatin1Char(' ') + oldFrom + QLatin1Char(' ') + to + QLatin1Char(' ') +
                                   oldTo);
  ui.newValidityTileLabel->setText(from + QLatin1Char(' ') + newFrom + QLatin1Char(' ') + to + QLatin1Char(' ') +
                                   newTo);
  const QString card = tr("na karcie"), cloud = tr("w chmurze (tolvo)");
  // For the two "same" cases the type itself tells where the current certificate is; for the two
  // "new" cases oldIsTolvo decides. NEW_CARD_TYPE with oldIsTolvo set reads "w chmurze (tolvo)"
  // and "na nowej karcie". Any other value leaves the texts from retranslateUi.
  switch (carrier) {
  case RezedeificationParameters::SAME_CARD:
    ui.oldDeviceType->setText(card);
    ui.newDeviceType->setText(tr("na dotychczasowym nośniku"));
    break;
  case RezedeificationParameters::SAME_TOLVO:
    ui.oldDeviceType->setText(cloud);
    ui.newDeviceType->setText(tr("na dotychczasowym nośniku"));
    break;
  case RezedeificationParameters::NEW_CARD_TYPE:
    ui.oldDeviceType->setText(oldIsTolvo ? cloud : card);
    ui.newDeviceType->setText(tr("na nowej karcie"));
    break;
  case RezedeificationParameters::NEW_TOLVO:
    ui.oldDeviceType->setText(oldIsTolvo ? cloud : card);
    ui.newDeviceType->setText(cloud);
    break;
  default:
    break;
  }
}

// Closes the dialog with the Accepted result; `mail` and `phoneNumber` then hold the values the
// user confirmed.
void AcceptRezedeificationParametersDialog::on_nextButton_clicked()
{
  accept();
}

// Opens the editor with the current values and waits for it. Members and labels change only when
// it is accepted; cancelling leaves everything as it was.
void AcceptRezedeificationParametersDialog::on_changeContactButton_clicked()
{
  MailDialog dialog(MailDialog::MailAndPhone, true, false, this);
  dialog.ui.mailLineEdit->setText(mail);
  dialog.setPhoneNumber(phoneNumber);
  if (dialog.exec() != QDialog::Accepted)
    return;
  // Trimmed, so blanks around a pasted address reach neither the label nor the stored value.
  mail = dialog.ui.mailLineEdit->text().trimmed();
  ui.mailValueLabel->setText(mail);
  phoneNumber = dialog.getPhoneNumber();
  if (!phoneNumber.isEmpty()) {
    ui.phoneNumberValueLabel->setText(phoneNumber);
    // The constructor hides both phone labels when it gets no number, so a number entered here has
    // to bring them back.
    ui.phoneNumberLabel->show();
    ui.phoneNumberValueLabel->show();
  }
}

void AcceptRezedeificationParametersDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange) {
    // The Designer texts come back; the contact and attribute values stay.
    ui.retranslateUi(this);
    // Must follow retranslateUi, which has just overwritten the validity and carrier labels with
    // placeholders.
    applyRunTimeTexts();
  }
  // The base class gets every event, including the language change handled above.
  QDialog::changeEvent(event);
}
