/*
 * Replaces a card's current PIN, signature PIN and signature PUK with codes the user types twice.
 * initCustomComponents prepares a run: it copies the current codes, finds the two tokens with the
 * given serial number and accepts a card whose PIN is not initialized or has expired. While the
 * user types, checkPin steers the icons, the warning and the OK button; OK then runs checkPins,
 * looks for both tokens again and sends the changes through the vendor's module. Simple mode takes
 * one PIN for both PIN roles, advanced mode takes them separately. m_changed and the current codes
 * record what the card has already accepted, so another OK after a partial failure carries on from
 * there.
 */
#include "cardservice/IdPrimeChangePinDialog.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include "cards/Pkcs11Utils.h"
#include "cardservice/IdPrimeChangePinDialogForm.h"
#include "engine/MVSecret.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/PinValidationUtils.h"

#if defined(MORVELAN_REZEDE) || defined(MORVELAN_ACTIVATOR)
#include "rezedeification/GuiCtx.h"
#else
#include "engine/MrvGuiCtx.h"
#endif

#ifndef IDPRIME_VENDOR_MODULE
// A build may define another path; it has to be a string literal, because QStringLiteral takes the
// macro below.
#define IDPRIME_VENDOR_MODULE "/usr/lib/libeTPkcs11.so"
#endif

#if defined(MORVELAN_ACTIVATOR)
// Defined elsewhere; the two helpers that use it accept null.
extern GuiCtx* activatorGuiCtx;
#endif

namespace {

// The PIN roles of the vendor's change by role.
constexpr unsigned int kRoleUser = 1;                 // CKU_USER: the card PIN
// Both vendor roles lie above the range of a signed int, hence the unsigned type here and in the
// change table.
constexpr unsigned int kRoleSignature = 0x80000002u;  // CKU_VENDOR_DEFINED + 2
constexpr unsigned int kRolePuk = 0x80000003u;        // CKU_VENDOR_DEFINED + 3

// The module of the program's signing profile and its settings store.
QString configuredModule()
{
#if defined(MORVELAN_REZEDE)
  // Without a context the path is empty; the callers hand it to initLibrary as it is and go by the
  // return code.
  return GuiCtx::current() != nullptr ? GuiCtx::current()->getPkcs11Library() : QString();
#elif defined(MORVELAN_ACTIVATOR)
  return activatorGuiCtx != nullptr ? activatorGuiCtx->getPkcs11Library() : QString();
#else
  return mrvGuiCtx != nullptr ? mrvGuiCtx->pkcs11LibraryPath : QString();
#endif
}

// Null means that there is no settings store; the logging helpers then do nothing.
ConfManager* settingsStore()
{
#if defined(MORVELAN_REZEDE)
  return GuiCtx::current() != nullptr ? GuiCtx::current()->confManager() : nullptr;
#elif defined(MORVELAN_ACTIVATOR)
  return activatorGuiCtx != nullptr ? activatorGuiCtx->confManager() : nullptr;
#else
  return mrvGuiCtx != nullptr ? mrvGuiCtx->settings : nullptr;
#endif
}

// Runs from initCustomComponents, which already talks to the card before the dialog is visible,
// and again from showEvent, so two calls in a row are normal.
void loggingOn()
{
  if (ConfManager* settings = settingsStore())
    settings->turnOnPkcs11Logging();
}

void loggingOff()
{
  if (ConfManager* settings = settingsStore())
    settings->turnOffPkcs11Logging();
}

void box(QMessageBox::Icon icon, const QString& text)
{
  QMessageBox message(icon, appDisplayName(), text, QMessageBox::Ok);
  (void)message.exec();
}

void stateBox(QMessageBox::Icon icon, const QString& text)
{
  MorvelanMessageBox message;
  message.setText(text);
  message.setIcon(icon);
  (void)message.exec();
}

// Empty text passes, so an untouched field raises no warning; checkPins reports empty fields on
// its own.
bool invalidChars(const QString& text)
{
  return !text.isEmpty() &&
         (PinValidationUtils::containsWhitespace(text) || PinValidationUtils::containsNonAsciiChars(text));
}

// A code that holds white space or a non-ASCII character empties its pair.
bool validatePinField(QLineEdit* code, QLineEdit* confirmation)
{
  // Only the code is tested: a bad character in the confirmation alone makes it differ from a
  // valid code, which the later comparison catches.
  if (!invalidChars(code->text()))
    return false;
  mvWipeEntry(code);
  mvWipeEntry(confirmation);
  return true;
}

// Both limits are inclusive: with 4 and 16, lengths 4 and 16 pass, 3 and 17 do not.
bool within(const QString& text, int min, int max) { return text.size() >= min && text.size() <= max; }

// Replaces `to` by an own copy of `from`, the old text wiped first.
void replaceSecret(QString& to, const QString& from)
{
  // `from` must be a different string than `to`, since the target is wiped before the source is
  // read.
  mvWipeInPlace(to);
  to.clear();
  mvAppendCopy(to, from);
}

// Moves the text of one field into another (when there is one to move).
void moveEntry(QLineEdit* from, QLineEdit* to)
{
  // An empty source leaves the target alone, so switching modes does not replace a typed code by
  // nothing.
  if (from->text().isEmpty())
    return;
  // A copy of its own: wiping the source must not reach the target's text.
  QString moved;
  mvAppendCopy(moved, from->text());
  to->setText(moved);
  mvWipe(moved);
  mvWipeEntry(from);
}

}  // namespace

// The limits go by role: 1 is the card PIN (4 to 16), 3 the signature PIN (6 to 16), 4 the PUK (8
// to 16). Simple mode applies the limits of 3 to its one PIN.
IdPrimeChangePinDialog::IdPrimeChangePinDialog(QWidget* parent)
    : QDialog(parent),
      ui(new Ui_IdPrimeChangePinDialog),
      m_pin1MinLength(4),
      m_pin1MaxLength(16),
      m_pin3MinLength(6),
      m_pin3MaxLength(16),
      m_pin4MinLength(8),
      m_pin4MaxLength(16)
{
  // Has to come before any use of a widget. The on_..._clicked style slots have no connect call
  // here: the generated setup connects them by object name, so renaming a widget in the form
  // disconnects its slot without a compile error.
  ui->setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setWindowTitle(appDisplayName());
  ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
  // Only the text changes; the button keeps its reject role and so ends in on_buttonBox_rejected.
  ui->buttonBox->button(QDialogButtonBox::Close)->setText(tr("Anuluj"));
  m_validPixmap = QPixmap(QStringLiteral(":/images/images/checkmark.png"))
                      .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  m_invalidPixmap = QPixmap(QStringLiteral(":/images/images/delete-30.png"))
                        .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  for (QLabel* status : {ui->newPin1InputStatusLabel, ui->newPin3InputStatusLabel, ui->newPin4InputStatusLabel})
    status->setPixmap(m_invalidPixmap);
  for (QToolButton* show :
       {ui->newPin1VisibilityToolButton, ui->newPin3VisibilityToolButton, ui->newPin4VisibilityToolButton})
    show->hide();
  for (QLineEdit* field : {ui->newPin1LineEdit, ui->newPin1ConfirmLineEdit, ui->newPin3LineEdit,
                           ui->newPin3ConfirmLineEdit, ui->newPin4LineEdit, ui->newPin4ConfirmLineEdit}) {
    // A keystroke emits both signals, setText only textChanged, which is how texts moved between
    // fields get checked. checkPin works from the fields' present content, so a second run gives
    // the same result.
    connect(field, &QLineEdit::textEdited, this, &IdPrimeChangePinDialog::checkPin);
    connect(field, &QLineEdit::textChanged, this, &IdPrimeChangePinDialog::checkPin);
  }
  ui->detailsButton->setIcon(QIcon(QStringLiteral(":/images/images/strzalka-prawo.png")));
  // The dialog comes up as its flow shows it: one PIN, the card's details
  // folded, no warning about characters.
  hideAdvancedPinOptions();
  ui->detailsInfoWidget->hide();
  ui->invalidCharsLabel->hide();
  // The wrapped warning of the advanced options asks for the height its
  // width needs, so that no size of the dialog cuts it off.
  ui->advancedUserLabel->installEventFilter(this);
  adjustSize();
}

bool IdPrimeChangePinDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == ui->advancedUserLabel && event->type() == QEvent::Resize) {
    QLabel* label = ui->advancedUserLabel;
    const int needed = label->heightForWidth(label->width());
    // The comparison ends the cycle: a new minimum height can cause another resize, which then
    // finds the height already set. The test for a positive value skips the -1 that Qt gives when
    // the height does not depend on the width.
    if (needed > 0 && needed != label->minimumHeight())
      label->setMinimumHeight(needed);
  }
  // The resize is only observed here and still goes through the normal handling.
  return QDialog::eventFilter(watched, event);
}

// The entry fields can still be wiped here, because the child widgets are destroyed later, by the
// QWidget base destructor.
IdPrimeChangePinDialog::~IdPrimeChangePinDialog()
{
  for (QString* pin : {&m_currentPin1, &m_currentPin3, &m_currentPin4, &m_newPin1, &m_newPin3, &m_newPin4}) {
    mvWipeInPlace(*pin);
    pin->clear();
  }
  clearAllPasswords();
}

// The check box is the only record of the mode, so each check reads the state the user sees.
bool IdPrimeChangePinDialog::advanced() const { return ui->advancedOptionsCheckBox->isChecked(); }

// False means that a box has already told the user the reason. True is returned only for a card
// whose PIN is not initialized or has expired.
bool IdPrimeChangePinDialog::initCustomComponents(const QString& serialNumber, const QString& currentPin1,
                                                  const QString& currentPin3, const QString& currentPin4)
{
  hideAdvancedPinOptions();
  ui->labelTitle->setText(tr("Aktywacja karty"));
  replaceSecret(m_currentPin1, currentPin1);
  replaceSecret(m_currentPin3, currentPin3);
  replaceSecret(m_currentPin4, currentPin4);
  // The flags belong to the codes just replaced. Index 0 is the card PIN, 1 the signature PIN, 2
  // the PUK, the same order as in sameAsCurrent and in the change table.
  for (bool& changed : m_changed)
    changed = false;
  ui->detailsInfoWidget->hide();
  ui->invalidCharsLabel->hide();
  adjustSize();
  setPinsLengths();
  loggingOn();

  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  int rc = p11.initLibrary(configuredModule());
  if (rc != 0) {
    box(QMessageBox::Critical, Pkcs11Utils::getErrorText(rc));
    return false;
  }
  // Required by initSlots; the value is not used, the return code decides.
  int count = 0;
  rc = p11.initSlots(count);
  // Three results have texts of their own; any other non-zero code falls through to getErrorText
  // below.
  if (rc == Pkcs11Utils::P11R_NO_CARD) {
    box(QMessageBox::Warning, tr("Nie znaleziono karty."));
    return false;
  }
  if (rc == Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR) {
    box(QMessageBox::Critical, tr("Nie można pobrać informacji o tokenie."));
    return false;
  }
  if (rc == Pkcs11Utils::P11R_NO_READER) {
    box(QMessageBox::Warning, tr("Nie znaleziono czytnika."));
    return false;
  }
  if (rc != 0) {
    box(QMessageBox::Critical, Pkcs11Utils::getErrorText(rc));
    return false;
  }

  // The return code is dropped on purpose of the count below: if the list stays empty, matching is
  // 0 and the card is refused as having fewer than two tokens.
  QList<TokenDescription> tokens;
  (void)p11.getTokenList(tokens, false, false);
  int matching = 0;
  for (const TokenDescription& token : tokens) {
    if (token.serialNumber != serialNumber)
      continue;
    ++matching;
    // One card appears as two tokens with the same serial number; the label tells them apart, and
    // the comparison is case-sensitive.
    if (token.label.contains(QLatin1String("Digital")))
      m_qualifiedToken = token;
    else
      m_nonQualifiedToken = token;
  }
  setTokensInfo();
  // Exactly two tokens must match: three give the first message, one or none the second.
  if (matching > 2) {
    box(QMessageBox::Critical, tr("Znaleziono więcej niż 2 tokeny o numerze seryjnym: ") + serialNumber);
    return false;
  }
  if (matching < 2) {
    box(QMessageBox::Critical, tr("Znaleziono mniej niż 2 tokeny o numerze seryjnym: ") + serialNumber);
    return false;
  }

  // Starting from UNKNOWN means that a state left unset ends in a refusal.
  PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
  rc = p11.getPinState(state);
  if (rc != 0) {
    box(QMessageBox::Critical, Pkcs11Utils::getErrorText(rc));
    return false;
  }
  switch (state) {
  case PKCS11Device::PINSTATE_NOT_INITIALIZED:
  case PKCS11Device::PINSTATE_EXPIRED:
    return true;
  case PKCS11Device::PINSTATE_UNKNOWN:
    stateBox(QMessageBox::Warning, tr("Status PIN'u użytkownika jest nieznany."));
    return false;
  case PKCS11Device::PINSTATE_BLOCKED:
    stateBox(QMessageBox::Information, tr("PIN użytkownika jest zablokowany."));
    return false;
  // Every state not named above is reported as an initialized PIN.
  default:
    stateBox(QMessageBox::Warning, tr("PIN użytkownika jest zainicjalizowany."));
    return false;
  }
}

void IdPrimeChangePinDialog::setTokensInfo()
{
  // Widgets without a suffix describe the non-qualified token, those ending in Sig the qualified
  // one.
  ui->tokenInfo->setText(m_nonQualifiedToken.label);
  ui->snInfo->setText(m_nonQualifiedToken.serialNumber);
  ui->readerInfo->setText(m_nonQualifiedToken.slotDescription);
  ui->typeInfo->setText(m_nonQualifiedToken.model);
  ui->tokenInfoSig->setText(m_qualifiedToken.label);
  ui->snInfoSig->setText(m_qualifiedToken.serialNumber);
  ui->readerInfoSig->setText(m_qualifiedToken.slotDescription);
  ui->typeInfoSig->setText(m_qualifiedToken.model);
}

void IdPrimeChangePinDialog::setPinsLengths()
{
  const auto hint = [](int min, int max) { return tr("od %1 do %2 znaków").arg(min).arg(max); };
  // The single PIN of simple mode must suit the card (4 to 16) and the signature (6 to 16), so the
  // narrower range is shown: "od 6 do 16 znaków".
  if (advanced())
    ui->pin1LengthInfo->setText(hint(m_pin1MinLength, m_pin1MaxLength));
  else
    ui->pin1LengthInfo->setText(hint(m_pin3MinLength, m_pin3MaxLength));
  ui->pin3LengthInfo->setText(hint(m_pin3MinLength, m_pin3MaxLength));
  ui->pin4LengthInfo->setText(hint(m_pin4MinLength, m_pin4MaxLength));
}

// ---------------------------------------------------------------- live check

void IdPrimeChangePinDialog::updateNewPin1InputStatus()
{
  // The same choice as in setPinsLengths: "12345" typed twice is valid in advanced mode and too
  // short in simple mode.
  const int min = advanced() ? m_pin1MinLength : m_pin3MinLength;
  const int max = advanced() ? m_pin1MaxLength : m_pin3MaxLength;
  const QString& code = ui->newPin1LineEdit->text();
  const QString& confirmation = ui->newPin1ConfirmLineEdit->text();
  // The icon asks for equal texts, which is stricter than the OK button; see checkPin.
  const bool valid = within(code, min, max) && within(confirmation, min, max) && code == confirmation;
  ui->newPin1InputStatusLabel->setPixmap(valid ? m_validPixmap : m_invalidPixmap);
}

void IdPrimeChangePinDialog::updateNewPin3InputStatus()
{
  const QString& code = ui->newPin3LineEdit->text();
  const QString& confirmation = ui->newPin3ConfirmLineEdit->text();
  const bool valid = within(code, m_pin3MinLength, m_pin3MaxLength) &&
                     within(confirmation, m_pin3MinLength, m_pin3MaxLength) && code == confirmation;
  ui->newPin3InputStatusLabel->setPixmap(valid ? m_validPixmap : m_invalidPixmap);
}

// The PUK has the same limits in both modes.
void IdPrimeChangePinDialog::updateNewPin4InputStatus()
{
  const QString& code = ui->newPin4LineEdit->text();
  const QString& confirmation = ui->newPin4ConfirmLineEdit->text();
  const bool valid = within(code, m_pin4MinLength, m_pin4MaxLength) &&
                     within(confirmation, m_pin4MinLength, m_pin4MaxLength) && code == confirmation;
  ui->newPin4InputStatusLabel->setPixmap(valid ? m_validPixmap : m_invalidPixmap);
}

// Works everything out afresh from the fields, so it may run at any time and in any number. It
// changes no field, so it does not trigger itself through textChanged.
void IdPrimeChangePinDialog::checkPin()
{
  updateNewPin1InputStatus();
  updateNewPin3InputStatus();
  updateNewPin4InputStatus();

  ui->invalidCharsLabel->hide();
  bool invalid = false;
  // QT_TR_NOOP only marks the texts for translation; the lookup happens in tr() below, in the
  // language set at that moment.
  const struct {
    QLineEdit* field;
    const char* message;
  } tested[] = {
      {ui->newPin1LineEdit, QT_TR_NOOP("Kod PIN zawiera nieprawidłowe znaki.")},
      {ui->newPin3LineEdit, QT_TR_NOOP("Kod PIN do podpisu zawiera nieprawidłowe znaki.")},
      {ui->newPin4LineEdit, QT_TR_NOOP("Kod PUK do podpisu zawiera nieprawidłowe znaki.")},
  };
  for (const auto& t : tested) {
    if (!invalidChars(t.field->text()))
      continue;
    // The loop goes on after a hit, so the last one supplies the text: with bad characters in both
    // the PIN and the PUK, the PUK message is shown.
    invalid = true;
    ui->invalidCharsLabel->setText(tr(t.message));
    ui->invalidCharsLabel->show();
  }
  adjustSize();

  // Compares lengths, not contents. "123456" against "123457" enables OK while the icon stays
  // invalid; checkPins then tells the user that the repetition is wrong.
  const auto sized = [](QLineEdit* code, QLineEdit* confirmation, int min, int max) {
    return within(code->text(), min, max) && confirmation->text().size() == code->text().size();
  };
  bool enable = !invalid && sized(ui->newPin4LineEdit, ui->newPin4ConfirmLineEdit, m_pin4MinLength, m_pin4MaxLength);
  // The signature PIN counts only in advanced mode; in simple mode its fields are hidden and empty
  // and would keep OK disabled.
  if (advanced())
    enable = enable && sized(ui->newPin1LineEdit, ui->newPin1ConfirmLineEdit, m_pin1MinLength, m_pin1MaxLength) &&
             sized(ui->newPin3LineEdit, ui->newPin3ConfirmLineEdit, m_pin3MinLength, m_pin3MaxLength);
  else
    enable = enable && sized(ui->newPin1LineEdit, ui->newPin1ConfirmLineEdit, m_pin3MinLength, m_pin3MaxLength);
  ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(enable);
}

// ---------------------------------------------------------------- modes

void IdPrimeChangePinDialog::showAdvancedPinOptions()
{
  // With two PINs on show, each label has to say which one it means.
  ui->pin1Label->setText(tr("Kod PIN do karty:"));
  ui->newPin1Label->setText(tr("Kod PIN do karty:"));
  ui->newPin1ConfirmLabel->setText(tr("Powtórzenie PIN-u do karty:"));
  ui->pin1LengthLabel->setText(tr("Długość PIN-u do karty:"));
  ui->pin4Label->setText(tr("Kod PUK do podpisu:"));
  ui->newPin4Label->setText(tr("Kod PUK do podpisu:"));
  ui->newPin4ConfirmLabel->setText(tr("Powtórzenie PUK-u do podpisu:"));
  ui->pin4LengthLabel->setText(tr("Długość PUK-u do podpisu:"));
  ui->pin3LayoutWidget->show();
  ui->advancedUserLabel->show();
  // The one PIN of simple mode becomes the signature PIN.
  moveEntry(ui->newPin1LineEdit, ui->newPin3LineEdit);
  // The confirmation moves along, so a PIN already repeated need not be typed again. It was held
  // to the signature PIN's limits in simple mode and still fits them here.
  moveEntry(ui->newPin1ConfirmLineEdit, ui->newPin3ConfirmLineEdit);
  // A placeholder until the next checkPin, which the check box's slot calls after the switch.
  for (QLabel* status : {ui->newPin1InputStatusLabel, ui->newPin3InputStatusLabel, ui->newPin4InputStatusLabel})
    status->setPixmap(m_invalidPixmap);
}

void IdPrimeChangePinDialog::hideAdvancedPinOptions()
{
  ui->pin1Label->setText(tr("Kod PIN:"));
  ui->newPin1Label->setText(tr("Kod PIN:"));
  ui->newPin1ConfirmLabel->setText(tr("Powtórzenie PIN-u:"));
  ui->pin1LengthLabel->setText(tr("Długość PIN-u:"));
  ui->pin4Label->setText(tr("Kod PUK:"));
  ui->newPin4Label->setText(tr("Kod PUK:"));
  ui->newPin4ConfirmLabel->setText(tr("Powtórzenie PUK-u:"));
  ui->pin4LengthLabel->setText(tr("Długość PUK-u:"));
  ui->pin3LayoutWidget->hide();
  ui->advancedUserLabel->hide();
  // The signature PIN, when there is one, takes the place of the card PIN: "1234" and "567890"
  // leave "567890". With no signature PIN typed, "1234" stays and is too short for simple mode.
  moveEntry(ui->newPin3LineEdit, ui->newPin1LineEdit);
  moveEntry(ui->newPin3ConfirmLineEdit, ui->newPin1ConfirmLineEdit);
  // Leaves the fields about to be out of sight empty, so no code stays where the user cannot see
  // it.
  mvWipeEntry(ui->newPin3LineEdit);
  mvWipeEntry(ui->newPin3ConfirmLineEdit);
  for (QLabel* status : {ui->newPin1InputStatusLabel, ui->newPin3InputStatusLabel, ui->newPin4InputStatusLabel})
    status->setPixmap(m_invalidPixmap);
}

void IdPrimeChangePinDialog::on_advancedOptionsCheckBox_clicked()
{
  if (advanced())
    showAdvancedPinOptions();
  else
    hideAdvancedPinOptions();
  // The order matters: the switch moves texts and resets the icons, so the limits and the check
  // have to follow it. The size is adjusted last, to the final content.
  setPinsLengths();
  checkPin();
  adjustSize();
}

void IdPrimeChangePinDialog::on_detailsButton_clicked()
{
  ui->detailsInfoWidget->setVisible(!ui->detailsInfoWidget->isVisible());
  const QString arrow = ui->detailsButton->isChecked() ? QStringLiteral(":/images/images/strzalka-dol.png")
                                                       : QStringLiteral(":/images/images/strzalka-prawo.png");
  ui->detailsButton->setIcon(QIcon(arrow));
  adjustSize();
}

void IdPrimeChangePinDialog::on_newPin1VisibilityToolButton_pressed()
{
  ui->newPin1LineEdit->setEchoMode(QLineEdit::Normal);
}
void IdPrimeChangePinDialog::on_newPin1VisibilityToolButton_released()
{
  ui->newPin1LineEdit->setEchoMode(QLineEdit::Password);
}
void IdPrimeChangePinDialog::on_newPin3VisibilityToolButton_pressed()
{
  ui->newPin3LineEdit->setEchoMode(QLineEdit::Normal);
}
void IdPrimeChangePinDialog::on_newPin3VisibilityToolButton_released()
{
  ui->newPin3LineEdit->setEchoMode(QLineEdit::Password);
}
void IdPrimeChangePinDialog::on_newPin4VisibilityToolButton_pressed()
{
  ui->newPin4LineEdit->setEchoMode(QLineEdit::Normal);
}
void IdPrimeChangePinDialog::on_newPin4VisibilityToolButton_released()
{
  ui->newPin4LineEdit->setEchoMode(QLineEdit::Password);
}

// ---------------------------------------------------------------- fields

void IdPrimeChangePinDialog::clearNewPasswordLine()
{
  for (QLineEdit* field : {ui->newPin1LineEdit, ui->newPin3LineEdit, ui->newPin4LineEdit})
    mvWipeEntry(field);
}

void IdPrimeChangePinDialog::clearConfirmPasswordLine()
{
  for (QLineEdit* field : {ui->newPin1ConfirmLineEdit, ui->newPin3ConfirmLineEdit, ui->newPin4ConfirmLineEdit})
    mvWipeEntry(field);
}

// Covers all six fields, those hidden in simple mode included.
void IdPrimeChangePinDialog::clearAllPasswords()
{
  clearNewPasswordLine();
  clearConfirmPasswordLine();
}

// ---------------------------------------------------------------- OK

bool IdPrimeChangePinDialog::sameAsCurrent(int role, const QString& code) const
{
  // Indexed like m_changed, not by the PKCS#11 role constants.
  const QString* current[] = {&m_currentPin1, &m_currentPin3, &m_currentPin4};
  // After a successful change the current code is the new one. If the card PIN went through and
  // the signature PIN failed, the user presses OK again with the same card PIN, and refusing it as
  // unchanged would block the retry.
  return !m_changed[role] && code == *current[role];
}

// The order is characters, empty fields, repetition, then equality with the current codes; the
// first failure ends the check. Lengths are not tested here, as checkPin keeps OK disabled until
// they fit.
bool IdPrimeChangePinDialog::checkPins()
{
  ui->invalidCharsLabel->hide();
  // `clear` is false for bad characters, because validatePinField has already emptied the pair
  // concerned and the other entries may stay. Returning false lets the callers return the result
  // directly. OK stays off until the next edit runs checkPin.
  const auto refuse = [this](const QString& text, bool clear) {
    box(QMessageBox::Warning, text);
    if (clear)
      clearAllPasswords();
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    return false;
  };
  QLineEdit* pin1 = ui->newPin1LineEdit;
  QLineEdit* pin1c = ui->newPin1ConfirmLineEdit;
  QLineEdit* pin3 = ui->newPin3LineEdit;
  QLineEdit* pin3c = ui->newPin3ConfirmLineEdit;
  QLineEdit* pin4 = ui->newPin4LineEdit;
  QLineEdit* pin4c = ui->newPin4ConfirmLineEdit;

  if (advanced()) {
    if (validatePinField(pin1, pin1c))
      return refuse(tr("Kod PIN zawiera nieprawidłowe znaki."), false);
    if (validatePinField(pin3, pin3c))
      return refuse(tr("Kod PIN do podpisu zawiera nieprawidłowe znaki."), false);
    if (validatePinField(pin4, pin4c))
      return refuse(tr("Kod PUK do podpisu zawiera nieprawidłowe znaki."), false);
    // Comes after the character checks, which would otherwise leave an emptied pair to be reported
    // as missing input.
    for (QLineEdit* field : {pin1, pin1c, pin3, pin3c, pin4, pin4c})
      if (field->text().isEmpty())
        return refuse(tr("Nie wszystkie wymagane pola zostały uzupełnione."), true);
    if (pin1->text() != pin1c->text())
      return refuse(tr("Niepoprawnie powtórzony kod PIN do karty."), true);
    if (pin3->text() != pin3c->text())
      return refuse(tr("Niepoprawnie powtórzony kod PIN do podpisu."), true);
    if (pin4->text() != pin4c->text())
      return refuse(tr("Niepoprawnie powtórzony kod PUK."), true);
    // Each code is compared with the current code of its own role only; the card PIN and the
    // signature PIN may be equal to each other.
    if (sameAsCurrent(0, pin1->text()))
      return refuse(tr("Proszę podać inny kod PIN do karty."), true);
    if (sameAsCurrent(1, pin3->text()))
      return refuse(tr("Proszę podać inny kod PIN do podpisu."), true);
    if (sameAsCurrent(2, pin4->text()))
      return refuse(tr("Proszę podać inny kod PUK."), true);
    return true;
  }
  if (validatePinField(pin1, pin1c))
    return refuse(tr("Kod PIN zawiera nieprawidłowe znaki."), false);
  if (validatePinField(pin4, pin4c))
    return refuse(tr("Kod PUK do podpisu zawiera nieprawidłowe znaki."), false);
  for (QLineEdit* field : {pin1, pin1c, pin4, pin4c})
    if (field->text().isEmpty())
      return refuse(tr("Nie wszystkie wymagane pola zostały uzupełnione."), true);
  if (pin1->text() != pin1c->text())
    return refuse(tr("Niepoprawnie powtórzony kod PIN."), true);
  if (pin4->text() != pin4c->text())
    return refuse(tr("Niepoprawnie powtórzony kod PUK."), true);
  // The one PIN will replace two codes, so it must differ from both: with "111111" and "222222" as
  // current PINs, either one is refused. A role already changed no longer counts.
  if (sameAsCurrent(0, pin1->text()) || sameAsCurrent(1, pin1->text()))
    return refuse(tr("Proszę podać inny kod PIN."), true);
  if (sameAsCurrent(2, pin4->text()))
    return refuse(tr("Proszę podać inny kod PUK."), true);
  return true;
}

// Asks the module for the token again, since the card may have been swapped while the dialog was
// open. Copies go into the call, so that the expected values stay intact for the comparison.
bool IdPrimeChangePinDialog::checkToken(const TokenDescription& token)
{
  QString label = token.label;
  QString serialNumber = token.serialNumber;
  QString slotDescription = token.slotDescription;
  QString model = token.model;
  QString manufacturer = token.manufacturerId;
  const int rc = Pkcs11Utils::Instance().getTokenInfo(label, serialNumber, slotDescription, model, manufacturer);
  if (rc != 0) {
    QString text = Pkcs11Utils::getErrorText(rc);
    if (rc == Pkcs11Utils::P11R_MORE_THAN_ONE_CARD)
      text += tr("\nPozostaw podłączoną jedynie kartę, którą chcesz aktywować.");
    box(QMessageBox::Critical, text);
    return false;
  }
  // Label, serial number and slot decide; the slot description means that the same card in another
  // reader is refused too. Model and manufacturer are not compared.
  if (label != token.label || serialNumber != token.serialNumber || slotDescription != token.slotDescription) {
    box(QMessageBox::Warning, tr("Nie znaleziono oczekiwanej karty!") + QStringLiteral("\n\n") + tr("Nazwa tokenu") +
                                  QStringLiteral(": ") + token.label + QLatin1Char('\n') + tr("Numer seryjny karty") +
                                  QStringLiteral(": ") + token.serialNumber + QLatin1Char('\n') + tr("Czytnik") +
                                  QStringLiteral(": ") + token.slotDescription + QLatin1Char('\n') + tr("Typ karty") +
                                  QStringLiteral(": ") + token.model);
    return false;
  }
  return true;
}

// Every early return leaves the dialog open, so the user can correct the cause and press OK again.
// The configured module is used to find the card, the vendor's module to change the codes.
void IdPrimeChangePinDialog::on_buttonBox_accepted()
{
  if (!checkPins())
    return;
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  const QString configured = configuredModule();
  // Loaded anew on each attempt, because an earlier one may have ended with the vendor's module in
  // use.
  int rc = p11.initLibrary(configured);
  if (rc != 0) {
    box(QMessageBox::Critical, Pkcs11Utils::getErrorText(rc));
    return;
  }
  int count = 0;
  rc = p11.initSlots(count);
  if (rc == Pkcs11Utils::P11R_NO_CARD) {
    box(QMessageBox::Warning, tr("Nie znaleziono karty."));
    return;
  }
  if (rc == Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR) {
    box(QMessageBox::Critical, tr("Nie można pobrać informacji o tokenie."));
    return;
  }
  if (rc == Pkcs11Utils::P11R_NO_READER) {
    box(QMessageBox::Warning, tr("Nie znaleziono czytnika."));
    return;
  }
  if (rc != 0) {
    box(QMessageBox::Critical, Pkcs11Utils::getErrorText(rc));
    return;
  }
  // The second token is asked for only if the first is found, so at most one message appears.
  if (!checkToken(m_nonQualifiedToken) || !checkToken(m_qualifiedToken))
    return;

  replaceSecret(m_newPin1, ui->newPin1LineEdit->text());
  // m_newPin1 has to be set first: in simple mode it also serves as the signature PIN.
  replaceSecret(m_newPin3, advanced() ? ui->newPin3LineEdit->text() : m_newPin1);
  replaceSecret(m_newPin4, ui->newPin4LineEdit->text());

  const QString vendor = QStringLiteral(IDPRIME_VENDOR_MODULE);
  rc = p11.initLibrary(vendor);
  if (rc != 0) {
    box(QMessageBox::Critical, tr("Błąd ładowania biblioteki %1. ").arg(vendor) + Pkcs11Utils::getErrorText(rc));
    return;
  }
  rc = p11.setSelectedSlot(m_nonQualifiedToken);
  if (rc != 0) {
    box(QMessageBox::Critical, tr("Wystąpił błąd!\n") + Pkcs11Utils::getErrorText(rc));
    return;
  }
  // All three on the non-qualified token's slot, in this order. A change
  // already made (its code now current) is not sent again.
  const struct {
    // Points at the member and is writable, because the loop stores the new code there after a
    // successful change.
    QString* current;
    const QString* wanted;
    unsigned int role;
    bool pukRole;
  } changes[] = {
      {&m_currentPin1, &m_newPin1, kRoleUser, false},
      {&m_currentPin3, &m_newPin3, kRoleSignature, false},
      {&m_currentPin4, &m_newPin4, kRolePuk, true},
  };
  for (int i = 0; i < 3; ++i) {
    const auto& change = changes[i];
    // Both tests are needed. If the card PIN was changed to "135790" and a later step failed, the
    // same entry is skipped on the next OK, while "246802" is sent with "135790" as the old code.
    if (m_changed[i] && *change.current == *change.wanted)
      continue;
    rc = p11.changePin(*change.current, *change.wanted, change.role);
    if (rc != 0) {
      // A wrong code, or any failure of the PUK change, is shown as a warning; other failures are
      // shown as errors.
      if (change.pukRole || rc == Pkcs11Utils::P11R_WRONG_PIN)
        box(QMessageBox::Warning, Pkcs11Utils::getErrorText(rc));
      else
        box(QMessageBox::Critical, tr("Wystąpił błąd!\n") + Pkcs11Utils::getErrorText(rc));
      // Changes made before the failure stay on the card and stay recorded.
      return;
    }
    // Recorded at once, before the next change can fail: the card now expects this code as the old
    // one.
    replaceSecret(*change.current, *change.wanted);
    m_changed[i] = true;
  }
  // Puts the program's own module back. A failure is reported but does not keep the dialog open,
  // since all three codes are already changed.
  rc = p11.initLibrary(configured);
  if (rc != 0)
    box(QMessageBox::Critical, Pkcs11Utils::getErrorText(rc));
  accept();
}

// Goes through close() so that closeEvent can ask its question and turn the logging off.
void IdPrimeChangePinDialog::on_buttonBox_rejected() { close(); }

// ---------------------------------------------------------------- events

void IdPrimeChangePinDialog::showEvent(QShowEvent* event)
{
  loggingOn();
  QDialog::showEvent(event);
}

void IdPrimeChangePinDialog::closeEvent(QCloseEvent* event)
{
#ifdef MORVELAN_ACTIVATOR
  MorvelanMessageBox question(QMessageBox::Question, appDisplayName(),
                              tr("Czy chcesz przerwać proces?"), QMessageBox::Yes | QMessageBox::No);
  // Any answer but Yes keeps the dialog open, with logging still on.
  if (question.exec() != QMessageBox::Yes) {
    event->ignore();
    return;
  }
#endif
  loggingOff();
  QDialog::closeEvent(event);
}

void IdPrimeChangePinDialog::changeEvent(QEvent* event)
{
  QDialog::changeEvent(event);
  // Translates the form's texts again when the application's language changes while the dialog
  // exists.
  if (event->type() == QEvent::LanguageChange && ui)
    ui->retranslateUi(this);
}
