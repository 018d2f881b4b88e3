/*
 * Takes a smart card from its delivered state to one with the user's own codes: it reads an
 * activation code, finds the PKCS#11 module and token that go with it, has the new PINs and PUK
 * set and installs the certificate the code carries. The first show queues refreshView, which goes
 * through the code, the library, the token and the PIN limits in that order, since each step uses
 * what the one before it found. Its getPinInfo call decides karvenModule, and with it whether
 * on_btnActivate_clicked leads to activateKarven, with the PINs typed here, or to activateIdprime,
 * which opens a dialog of its own. tokenNames and userCertificates are filled by
 * checkActivationCode and used from the front, so their order is the order of the tokens. Codes
 * live in members, entries and short-lived copies, and are wiped where they are replaced or
 * dropped.
 */
#include "activation/ActivateCardDialog.h"
#include "activation/ActivationCode.h"

#include "activation/ActivateCardDialogForm.h"
#include "activation/PinEntryRules.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <string>

#include "asnoids.h"
#include "cards/PinDialog.h"
#include "cards/Pkcs11Utils.h"
#include "cardservice/ActivationCodeDialog.h"
#include "cardservice/IdPrimeChangePinDialog.h"
#include "engine/MVSecret.h"
#include "libpkcs11obj/pkcs11karven.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/OverrideCursor.h"
#include "mainwindow/PinValidationUtils.h"
#include "qcstmt.h"
#include "rezedeification/GuiCtx.h"
#include "settings/Languages.h"
#include "x509ext.h"

#if defined(MORVELAN_REZEDE)
#include "cardservice/RezedeificationLogger.h"
#endif

namespace {

// The program's log; the activation program writes none.
void logInfo(const char* line)
{
#if defined(MORVELAN_REZEDE)
  RezedeificationLogger::get()->info(line);
#else
  (void)line;
#endif
}

void logError(const std::string& line)
{
#if defined(MORVELAN_REZEDE)
  RezedeificationLogger::get()->error(line);
#else
  (void)line;
#endif
}

// A message over the wait cursor, with the arrow while it is shown.
void tell(QMessageBox::Icon icon, const QString& title, const QString& text)
{
  OverrideCursor arrow(Qt::ArrowCursor);
  QMessageBox box(icon, title, text, QMessageBox::Ok);
  box.exec();
}

// The activation codes' AES key from the settings (32 hexadecimal digits);
// empty when there is none, so that nothing decrypts.
std::string activationKeyHex()
{
  GuiCtx* ctx = GuiCtx::current();
  if (ctx == nullptr || ctx->confManager() == nullptr)
    return std::string();
  return ctx->confManager()->GuiActivationCodeKey;
}

// The key's copy of a parse is wiped as soon as the parse is over.
class KeyCopy {
public:
  KeyCopy() : hex(activationKeyHex()) {}
  ~KeyCopy()
  {
    // explicit_bzero is used because the string dies right after it: a plain memset here could be
    // dropped by the optimiser as a store nobody reads. The test keeps &hex[0] away from an empty
    // key.
    if (!hex.empty())
      explicit_bzero(&hex[0], hex.size());
  }
  KeyCopy(const KeyCopy&) = delete;
  KeyCopy& operator=(const KeyCopy&) = delete;
  std::string hex;
};

}  // namespace

namespace {

// The user type that goes with the transport code at login. Logins with one of the user's own PINs
// pass CKU_USER instead.
constexpr unsigned long kAgentUserType = CKU_KARVEN_PERSONALIZATION_AGENT;

QString displayName() { return appDisplayName(); }

// The window's messages: critical, no parent, the program's name as title.
void critical(const QString& text) { tell(QMessageBox::Critical, displayName(), text); }
void warning(const QString& text) { tell(QMessageBox::Warning, displayName(), text); }
void information(const QString& text) { tell(QMessageBox::Information, displayName(), text); }

// The result is 16 by 16 whatever the proportions of the drawing, so the mark beside an entry
// keeps its size when it changes between right and wrong.
QPixmap markPixmap(const char* path)
{
  return QPixmap(QString::fromLatin1(path)).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Null without an application context or its settings, so each caller tests the result before use.
ConfManager* settings()
{
  GuiCtx* ctx = GuiCtx::current();
  return ctx != nullptr ? ctx->confManager() : nullptr;
}

// The first common name of the subject; empty when it has none.
QString subjectCommonName(const SignedCertificate& certificate)
{
  const AttributeValue* attribute = certificate.tbsCertificate.subject.findAttribute(
      static_cast<DistinguishedName::AttrType>(AttributeValue::ATTR_CN));
  if (attribute == nullptr)
    return QString();
  std::string text;
  attribute->valueToString(text, 2);
  // The length is passed along, so a zero byte inside the name does not cut it short.
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

bool isQualified(const SignedCertificate& certificate)
{
  // A certificate counts as qualified only when the extension is there, decodes with a positive
  // result and says so itself. One without the extension, or with one that cannot be read, is an
  // ordinary certificate here.
  const Extension* e = certificate.tbsCertificate.extensions.inner.findExtension(OID_QC_STATEMENTS);
  QcStatements statements;
  return e != nullptr && statements.readFromOctStr(&e->extnValue, 0) > 0 && statements.isQualified() != 0;
}

}  // namespace

// Builds the window and its connections without touching the card; that waits for refreshView,
// queued by the first show.
ActivateCardDialog::ActivateCardDialog(QWidget* parent) : QDialog(parent), ui(new Ui_ActivateCardDialog)
{
  ui->setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setWindowTitle(displayName());
  ui->btnActivate->setEnabled(true);
  // While this is true refreshView returns at once, so the object can be used for its activation
  // methods alone.
  withoutView = false;
  // Also sets pin2InputOk, so the hidden second pair does not hold back the activate button of a
  // card with one PIN.
  setPin2Visible(false);

  // Without an application context there is no language to keep: the
  // program's language stays as it is.
  GuiCtx* ctx = GuiCtx::current();
  if (ctx != nullptr) {
    setLanguage(MVGuiUtils::startLanguage(ctx->getLanguageFromSignerUserConfig()));
  }

  connect(ui->languageComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &ActivateCardDialog::setLanguage_clicked);
  // The combo box is the model's parent and so frees it.
  auto* model = new QStandardItemModel(ui->languageComboBox);
  Languages::prepareModel(model);
  // Setting a model makes the combo box select a row and emit currentIndexChanged. Without the
  // flag setLanguage_clicked would take that for the user's choice and save the first language of
  // the list over the stored one.
  fillingLanguages = true;
  ui->languageComboBox->setModel(model);
  fillingLanguages = false;
  Languages::fitList(ui->languageComboBox);
  const QString stored = ctx != nullptr ? ctx->getLanguageFromSignerUserConfig() : QString();
  const int index = Languages::getIndexOfLang(QString::fromUtf8(stored.toUtf8()));
  // The flag is down again, so a row other than the current one passes through setLanguage_clicked
  // and applies the language like a click. With -1 the list stays on the row it has.
  if (index != -1)
    ui->languageComboBox->setCurrentIndex(index);

  // Either entry of a pair leads to the same check, so correcting the first one also renews the
  // verdict on its repetition.
  connect(ui->pinLineEdit, &QLineEdit::textChanged, this, &ActivateCardDialog::checkPin);
  connect(ui->pinConfirmLineEdit, &QLineEdit::textChanged, this, &ActivateCardDialog::checkPinConfirm);
  connect(ui->pinLineEdit2, &QLineEdit::textChanged, this, &ActivateCardDialog::checkPin2);
  connect(ui->pinConfirmLineEdit2, &QLineEdit::textChanged, this, &ActivateCardDialog::checkPinConfirm2);
  connect(ui->pukLineEdit, &QLineEdit::textChanged, this, &ActivateCardDialog::checkPuk);
  connect(ui->pukConfirmLineEdit, &QLineEdit::textChanged, this, &ActivateCardDialog::checkPukConfirm);
  for (QLineEdit* e : {ui->pinLineEdit, ui->pinConfirmLineEdit, ui->pinLineEdit2, ui->pinConfirmLineEdit2,
                       ui->pukLineEdit, ui->pukConfirmLineEdit})
    e->installEventFilter(this);

  okPixmap = markPixmap(":/images/images/checkmark.png");
  errorPixmap = markPixmap(":/images/images/delete-30.png");

  ui->invalidCharsLabel->hide();
  ui->pinVisibilityToolButton->hide();
  ui->pinLineEdit2VisibilityToolButton->hide();
  ui->pukLineEditVisibilityToolButton->hide();

  // Keeps the window on low screens. With a desktop 768 pixels high, a minimum height of 729 or
  // more is lowered to 728, while 728 and below stay as they are.
  const int desktopHeight = QApplication::desktop()->height();
  if (minimumHeight() >= desktopHeight - 39) {
    setMinimumHeight(desktopHeight - 40);
    adjustSize();
  }
  // Each call starts from the entry the previous one ended with. The calls have to stay in this
  // order, or the chain from the PIN to the repeated PUK falls apart.
  setTabOrder(ui->pinLineEdit, ui->pinConfirmLineEdit);
  setTabOrder(ui->pinConfirmLineEdit, ui->pinLineEdit2);
  setTabOrder(ui->pinLineEdit2, ui->pinConfirmLineEdit2);
  setTabOrder(ui->pinConfirmLineEdit2, ui->pukLineEdit);
  setTabOrder(ui->pukLineEdit, ui->pukConfirmLineEdit);
}

ActivateCardDialog::~ActivateCardDialog()
{
  // Members and entries are wiped while ui still exists, because the pointers to the entries are
  // held in it.
  wipeCodes();
  for (QLineEdit* e : {ui->pinLineEdit, ui->pinConfirmLineEdit, ui->pinLineEdit2, ui->pinConfirmLineEdit2,
                       ui->pukLineEdit, ui->pukConfirmLineEdit})
    mvWipeEntry(e);
  delete ui;
}

// These five members hold codes between the steps. A new member that keeps a PIN, a PUK or an
// activation code belongs in this list too, as the destructor relies on it.
void ActivateCardDialog::wipeCodes()
{
  for (QString* s : {&cardPin, &signPin, &cardPuk, &transportCode, &activationCode})
    mvWipe(*s);
}

void ActivateCardDialog::showError(const QString& text) const { critical(text); }

// Sets up the certificate tree and has no failing path, so the result is true in every case.
bool ActivateCardDialog::initCustomComponents()
{
  ui->certificateTreeWidget->initCustomComponenets();
  return true;
}

void ActivateCardDialog::setPin2Visible(bool visible)
{
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui->token1Label, ui->token2Label, ui->pinLabel2, ui->pinLineEdit2, ui->pinInputStatusLabel2,
           ui->pinLineEdit2VisibilityToolButton, ui->pinConfirmLabel2, ui->pinConfirmLineEdit2,
           ui->pinLengthLabel2})
    w->setVisible(visible);
  // A hidden pair counts as right and a newly shown one as wrong, until checkPin2 has judged what
  // is typed in it.
  pin2InputOk = !visible;
}

// Switches the entries with their labels and marks. The activate button is not among them: it
// follows updateActivateButton, which also looks at what was typed.
void ActivateCardDialog::enableInput(bool enable)
{
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui->pinLineEdit, ui->pinConfirmLineEdit, ui->pukLineEdit, ui->pukConfirmLineEdit, ui->pukLabel,
           ui->pukConfirmLabel, ui->pinLabel, ui->pinConfirmLabel, ui->pinLengthLabel, ui->pukLengthLabel,
           ui->pinLengthLabel2, ui->pinLabel2, ui->pinLineEdit2, ui->pinConfirmLabel2, ui->pinConfirmLineEdit2,
           ui->pinInputStatusLabel, ui->pukInputStatusLabel, ui->pinInputStatusLabel2, ui->token1Label,
           ui->token2Label})
    w->setEnabled(enable);
}

// Forgets what an earlier refresh learned about the token, so that a changed card is not shown
// with old data. libraryPath and the codes stay. It has to run before loadActivationCode, which
// sets activationCodeLoaded and certificateLoaded that are cleared here.
void ActivateCardDialog::clearLoadedData()
{
  for (QLabel* l : {ui->pukLengthLabel, ui->pinLengthLabel, ui->pinLengthLabel2, ui->snInfo, ui->readerInfo,
                    ui->typeInfo, ui->tokenInfo})
    l->clear();
  ui->crtStatusLabelValue->setText(QObject::tr("nieodczytany"));
  certificateLoaded = false;
  ui->pinStatusLabelValue->setText(QObject::tr("nieznany"));
  for (QString* s : {&tokenName, &tokenSerial, &tokenReader, &tokenModel, &tokenManufacturer})
    s->clear();
  activationCodeLoaded = false;
  inputAllowed = false;
}

// Puts the window back to the look it has before a card is read. Unlike clearLoadedData it also
// empties the certificate tree and wipes typed codes, but it leaves the token members alone.
void ActivateCardDialog::resetView()
{
  for (QLabel* l : {ui->pukLengthLabel, ui->pinLengthLabel, ui->pinLengthLabel2})
    l->clear();
  ui->crtStatusLabelValue->setText(QObject::tr("nieodczytany"));
  ui->pinStatusLabelValue->setText(QObject::tr("nieznany"));
  for (QLabel* l : {ui->tokenInfo, ui->snInfo, ui->readerInfo, ui->typeInfo})
    l->clear();
  ui->certificateTreeWidget->clear();
  certificateLoaded = false;
  // clear() has emptied the tree, so it is set up anew before the next certificate goes in.
  ui->certificateTreeWidget->initCustomComponenets();
  for (QLineEdit* e : {ui->pinLineEdit, ui->pinConfirmLineEdit, ui->pukLineEdit, ui->pukConfirmLineEdit})
    mvWipeEntry(e);
  enableInput(false);
}

// Shows the front of userCertificates, which is also the one importCertificate writes next. With
// an empty list the window stays as it is.
void ActivateCardDialog::showCertificate()
{
  if (userCertificates.empty())
    return;
  ui->certificateTreeWidget->setCertificate(&userCertificates.front());
  ui->crtStatusLabelValue->setText(QObject::tr("odczytany"));
}

// Reads code, library, token and PIN data in turn and opens the entries once the card has accepted
// the transport code. False means that a step failed or the user cancelled, and leaves the view
// half filled; on_refreshToolButton_clicked resets it then.
bool ActivateCardDialog::refreshView()
{
  if (withoutView)
    return true;
  retranslate();
  clearLoadedData();
  enableInput(false);
  ui->btnActivate->setEnabled(false);

  // Without a library path no token has been handed over or found yet, and selectLibrary may need
  // the token name and serial number from the code to tell the cards apart.
  if (libraryPath.isEmpty())
    activationCodeRequired = true;
  if (activationCodeRequired && !loadActivationCode(false))
    return false;
  // The question of the first code is settled. Further down the flag gets a new value from the
  // card's own answer.
  activationCodeRequired = false;

  if (!selectLibrary())
    return false;
  if (GuiCtx* ctx = GuiCtx::current())
    ctx->setPkcs11Library(libraryPath);
  if (!loadToken())
    return false;

  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  int minLen = 0, maxLen = 0, triesLeft = 0;
  bool cannotUnblock = false;
  PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
  int rc = p11.getPinInfo(minLen, maxLen, state, triesLeft, cannotUnblock);
  // This answer tells the two kinds of module apart. One that does not support the call has its
  // PIN state read by getPinState and is activated by activateIdprime. rc is overwritten, so the
  // check below covers whichever call came last.
  if (rc == Pkcs11Utils::P11R_NOT_SUPPORTED) {
    rc = p11.getPinState(state);
    karvenModule = false;
    ui->btnActivate->setEnabled(state == PKCS11Device::PINSTATE_NOT_INITIALIZED);
  } else {
    karvenModule = true;
  }
  if (rc != Pkcs11Utils::P11R_OK) {
    critical(Pkcs11Utils::getErrorText(rc));
    return false;
  }

  // The card gives the limits of the PIN only; those of the PUK start from the values the members
  // already hold. The settings are then worked into both minimum lengths.
  if (karvenModule) {
    pinMinLength = minLen;
    pinMaxLength = maxLen;
    if (ConfManager* conf = settings()) {
      pinMinLength = minLengthWithSetting(pinMinLength, pinMaxLength, conf->GuiActivatorPinMinLength);
      pukMinLength = minLengthWithSetting(pukMinLength, pukMaxLength, conf->GuiActivatorPukMinLength);
    }
    // Nothing longer than the card takes can be typed, so nothing is cut.
    for (QLineEdit* e : {ui->pinLineEdit, ui->pinConfirmLineEdit, ui->pinLineEdit2, ui->pinConfirmLineEdit2})
      e->setMaxLength(pinMaxLength);
    for (QLineEdit* e : {ui->pukLineEdit, ui->pukConfirmLineEdit})
      e->setMaxLength(pukMaxLength);
    // Called a second time because the length hints can be written only now that pinMinLength is
    // known.
    retranslate();
    bool notActivated = false, agentAuthenticated = false, cloudToken = false;
    rc = p11.getTokenData(notActivated, agentAuthenticated, cloudToken);
    if (rc == Pkcs11Utils::P11R_OK) {
      tokenDataKnown = true;
    } else if (rc == Pkcs11Utils::P11R_DATA_NOT_AVAILABLE) {
      // Missing token data does not stop the refresh. It only keeps the focus from being moved to
      // the PIN entry at the end.
      tokenDataKnown = false;
    } else {
      critical(Pkcs11Utils::getErrorText(rc));
      return false;
    }
    activationCodeRequired = notActivated;
  } else {
    // The PINs for this kind of module are entered in the dialog that activateIdprime opens, so
    // the entries here have no use.
    ui->userInputWidget->hide();
  }

  switch (state) {
    case PKCS11Device::PINSTATE_UNKNOWN:
      ui->pinStatusLabelValue->setText(QObject::tr("nieznany"));
      break;
    case PKCS11Device::PINSTATE_NOT_INITIALIZED:
    // An expired PIN is treated like one never set: in both cases the card still waits for the
    // user's own PIN.
    case PKCS11Device::PINSTATE_EXPIRED:
      ui->pinStatusLabelValue->setText(QObject::tr("dobry, transportowy"));
      inputAllowed = karvenModule;
      break;
    case PKCS11Device::PINSTATE_BLOCKED:
      ui->pinStatusLabelValue->setText(QObject::tr("zablokowany"));
      break;
    default:
      ui->pinStatusLabelValue->setText(QObject::tr("dobry, zainicjowany"));
      break;
  }

  if (karvenModule) {
    // Tries the transport code on the card before the user types anything. Success opens the
    // entries even when the PIN state above left inputAllowed false, so for this module the login
    // has the last word.
    rc = p11.login(transportCode, kAgentUserType);
    if (rc == Pkcs11Utils::P11R_OK) {
      inputAllowed = true;
    } else if (rc == Pkcs11Utils::P11R_WRONG_PIN) {
      critical(QObject::tr("Nieprawidłowy kod aktywacyjny") + QStringLiteral("!"));
      // Setting the flag makes the nested refresh ask for another code. Without it libraryPath,
      // set by now, would let the refresh skip the question and try the refused code again. The
      // chain ends with an accepted code, a cancelled code dialog or another error.
      activationCodeRequired = true;
      return refreshView();
    } else {
      critical(Pkcs11Utils::getErrorText(rc));
      reject();
      close();
      return false;
    }
  }
  // Done only after the login, so a certificate from a refused transport code is not put on
  // display.
  if (certificateLoaded)
    showCertificate();
  retranslate();
  enableInput(inputAllowed);
  if (!inputAllowed)
    ui->certificateTreeWidget->setFocus();
  else if (tokenDataKnown && activationCodeRequired)
    ui->pinLineEdit->setFocus();
  // Hiding first makes the toggle below take its showing branch, so after a refresh the details
  // are open and the tool tip matches, however the user left them.
  ui->detailsInfoWidget->hide();
  on_detailsButton_clicked();
  // There is nothing to type in this window for such a card, so the activation starts at once. Its
  // outcome does not reach the result: true is returned also after a cancelled or failed
  // activation.
  if (!karvenModule)
    on_btnActivate_clicked();
  return true;
}

void ActivateCardDialog::retranslate()
{
  ui->pukConfirmLabel->setText(tr("Potwierdzenie PUK-a"));
  ui->pukLabel->setText(tr("Kod PUK:"));
  ui->pinLabel->setText(tr("Kod PIN:"));
  ui->pinConfirmLabel->setText(tr("Potwierdzenie PIN-u:"));
  // Zero means that no limits have been read from a card yet. The hints then keep what they show.
  if (pinMinLength == 0)
    return;
  // tr puts hi in place of %n and picks the plural form by it, then arg fills %1 with lo. With 4
  // and 8 the Polish text reads "od 4 do 8 znaków".
  auto hint = [](int lo, int hi) {
    return tr("od %1 do %n znaków", nullptr, hi).arg(lo);
  };
  ui->pinLengthLabel->setText(hint(pinMinLength, pinMaxLength));
  ui->pinLengthLabel2->setText(hint(pinMinLength, pinMaxLength));
  ui->pukLengthLabel->setText(hint(pukMinLength, pukMaxLength));
}

// Saves the language and then applies it. A failed save only brings a warning, and the window
// changes its language all the same.
void ActivateCardDialog::setLanguage(const QString& language)
{
  if (GuiCtx* ctx = GuiCtx::current()) {
    ctx->setLanguage(language);
    if (!ctx->saveSattings() && ctx->confManager() != nullptr)
      warning(tr("Nie udało się zapisać ustawień.\n%1").arg(ctx->confManager()->lastSaveError));
#if defined(MORVELAN_ACTIVATOR)
    if (ctx->confManager() != nullptr && !ctx->confManager()->saveLanguageToSignerUserConfig(language))
      warning(tr("Nie udało się zapisać ustawień.\n%1").arg(ctx->confManager()->lastSaveError));
#endif
  }
  MVGuiUtils::applyLanguage(language);
  ui->retranslateUi(this);
#if defined(MORVELAN_ACTIVATOR)
  // The certificate is filled in again so that its texts follow the new language.
  if (!userCertificates.empty())
    showCertificate();
#endif
}

void ActivateCardDialog::setLanguage_clicked(int index)
{
  // Drops the signal that setModel emits in the constructor, which is no choice of the user's.
  if (fillingLanguages)
    return;
  setLanguage(Languages::getLangAtIndex(index));
}

void ActivateCardDialog::on_detailsButton_clicked()
{
  if (ui->detailsInfoWidget->isVisible()) {
    ui->detailsInfoWidget->hide();
    ui->detailsButton->setToolTip(QObject::tr("Pokaż informacje o karcie ..."));
  } else {
    ui->detailsInfoWidget->show();
    ui->detailsButton->setToolTip(QObject::tr("Ukryj informacje o karcie ..."));
  }
}

void ActivateCardDialog::on_btnClose_clicked()
{
  reject();
  close();
}

bool ActivateCardDialog::event(QEvent* e)
{
  // Qt sends this event before the window is first shown, so the module's logging is on before the
  // queued refresh makes its first call. closeEvent turns it off.
  if (e->type() == QEvent::Polish) {
    if (ConfManager* conf = settings())
      conf->turnOnPkcs11Logging();
  }
  return QWidget::event(e);
}

void ActivateCardDialog::changeEvent(QEvent* e)
{
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) {
    // The form's texts go in first and retranslate follows, because it writes the length hints,
    // which depend on the card and are unknown to the form.
    ui->retranslateUi(this);
    retranslate();
  }
}

// The first refresh waits for the first show, once the window is on screen:
// a window that is never shown (the renewal's) never asks for a code, even
// when a message's event loop runs before withoutView is set.
void ActivateCardDialog::showEvent(QShowEvent* e)
{
  QDialog::showEvent(e);
  // Showing the window again later does not read the card anew; that is left to the refresh
  // button. The timer is bound to this object, so nothing runs if the window is gone before the
  // event loop comes round.
  if (!firstShown) {
    firstShown = true;
    QTimer::singleShot(0, this, &ActivateCardDialog::refreshView);
  }
}

void ActivateCardDialog::closeEvent(QCloseEvent* e)
{
  MorvelanMessageBox box(QMessageBox::Question, displayName(), QObject::tr("Czy chcesz przerwać aktywację?"),
                         QMessageBox::Yes | QMessageBox::No, this);
  OverrideCursor arrow(Qt::ArrowCursor);
  // After No the window stays, with its logging still on. Logging is turned off only once the
  // close is going through.
  if (box.exec() == QMessageBox::No) {
    e->ignore();
    return;
  }
  if (ConfManager* conf = settings())
    conf->turnOffPkcs11Logging();
  e->accept();
}

// Escape in an entry does not close the window.
bool ActivateCardDialog::eventFilter(QObject* watched, QEvent* e)
{
  // Returning true swallows the key, which QDialog would otherwise take as a rejection. The filter
  // sits on the six code entries only, so Escape works as usual elsewhere.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
    return true;
  return QDialog::eventFilter(watched, e);
}

// ---------------------------------------------------------------- entries

void ActivateCardDialog::clearPinLine() { mvWipeEntry(ui->pinLineEdit); }
void ActivateCardDialog::clearPinLine2() { mvWipeEntry(ui->pinLineEdit2); }
void ActivateCardDialog::clearPinConfirmLine() { mvWipeEntry(ui->pinConfirmLineEdit); }
void ActivateCardDialog::clearPinConfirmLine2() { mvWipeEntry(ui->pinConfirmLineEdit2); }
void ActivateCardDialog::clearPukLine() { mvWipeEntry(ui->pukLineEdit); }
void ActivateCardDialog::clearPukConfirmLine() { mvWipeEntry(ui->pukConfirmLineEdit); }

void ActivateCardDialog::markPair(QLabel* mark, bool ok) { mark->setPixmap(ok ? okPixmap : errorPixmap); }

// Judges a PIN and its repetition as one pair against the card's limits. The flag is set before
// the button is updated, as the button's state is worked out from it.
void ActivateCardDialog::checkPin()
{
  pinInputOk = pinPairIsRight(ui->pinLineEdit->text(), ui->pinConfirmLineEdit->text(), pinMinLength, pinMaxLength);
  markPair(ui->pinInputStatusLabel, pinInputOk);
  updateActivateButton();
}
void ActivateCardDialog::checkPinConfirm() { checkPin(); }

void ActivateCardDialog::checkPin2()
{
  // With the pair hidden there is nothing to judge, and it must not block the button.
  if (!pin2Shown()) {
    pin2InputOk = true;
  } else {
    pin2InputOk =
        pinPairIsRight(ui->pinLineEdit2->text(), ui->pinConfirmLineEdit2->text(), pinMinLength, pinMaxLength);
    markPair(ui->pinInputStatusLabel2, pin2InputOk);
  }
  updateActivateButton();
}
void ActivateCardDialog::checkPinConfirm2() { checkPin2(); }

void ActivateCardDialog::checkPuk()
{
  pukInputOk = pinPairIsRight(ui->pukLineEdit->text(), ui->pukConfirmLineEdit->text(), pukMinLength, pukMaxLength);
  markPair(ui->pukInputStatusLabel, pukInputOk);
  updateActivateButton();
}
void ActivateCardDialog::checkPukConfirm() { checkPuk(); }

// inputAllowed comes from refreshView, so correctly typed codes alone do not enable the button
// before the card has accepted the transport code.
void ActivateCardDialog::updateActivateButton()
{
  ui->btnActivate->setEnabled(inputAllowed && pinInputOk && pin2InputOk && pukInputOk);
}

// The code is readable only while the button is held down; releasing it brings the password dots
// back. The other two buttons work alike.
void ActivateCardDialog::on_pinVisibilityToolButton_pressed() { ui->pinLineEdit->setEchoMode(QLineEdit::Normal); }
void ActivateCardDialog::on_pinVisibilityToolButton_released()
{
  ui->pinLineEdit->setEchoMode(QLineEdit::Password);
}
void ActivateCardDialog::on_pinLineEdit2VisibilityToolButton_pressed()
{
  ui->pinLineEdit2->setEchoMode(QLineEdit::Normal);
}
void ActivateCardDialog::on_pinLineEdit2VisibilityToolButton_released()
{
  ui->pinLineEdit2->setEchoMode(QLineEdit::Password);
}
void ActivateCardDialog::on_pukLineEditVisibilityToolButton_pressed()
{
  ui->pukLineEdit->setEchoMode(QLineEdit::Normal);
}
void ActivateCardDialog::on_pukLineEditVisibilityToolButton_released()
{
  ui->pukLineEdit->setEchoMode(QLineEdit::Password);
}

// isHidden tells whether the entry itself was hidden by setPin2Visible. isVisible would also be
// false whenever the whole window is not on screen, and the second PIN would be lost.
bool ActivateCardDialog::pin2Shown() const { return !ui->pinLineEdit2->isHidden(); }

// Takes at most the number of characters the card accepts; confirmPin compares the codes after the
// same cut.
QString ActivateCardDialog::entry(QLineEdit* edit, int maxLength) const { return edit->text().left(maxLength); }

// Parses an activation code and spreads its contents over the members. `code` is changed too: it
// loses a leading ';'. A refused code gives false, with a message if the parser supplied one, and
// parts read before the fault may already be in the members. `twoPins` is written only on success,
// so the caller has to give it a starting value.
bool ActivateCardDialog::checkActivationCode(QString& code, bool* twoPins, bool renewalMode)
{
  // Emptied before the parse, so that certificates and token names of an earlier code cannot be
  // mixed with those of this one.
  userCertificates.clear();
  tokenNames.clear();
  // The caller may pass activationCode itself: copy before it is changed.
  QString text = code;
  // A code kept from before goes wiped (while the caller's shares it, that
  // one is only let go).
  mvWipe(activationCode);
  activationCode = text;
  // Dropping the ';' below gives `code` a buffer of its own: the first one
  // is then held here alone and goes wiped (while shared, its other holder
  // wipes it).
  struct Wipe {
    QString& text;
    ~Wipe() { mvWipe(text); }
  } wipe{text};
  ActivationCodeContent content;
  QString message;
  bool accepted = false;
  {
    // The inner block ends the key's life right after the parse, before any message box can hold
    // up the method.
    KeyCopy key;
    accepted = parseActivationCode(text, renewalMode, key.hex, content, message);
  }
  // The parser has seen the text with its ';', only the caller's copy loses it: ";abc" goes back
  // as "abc".
  if (text.startsWith(QLatin1Char(';')))
    code.remove(0, 1);
  // What was read before a fault stays, as after a partial fill.
  if (content.hasCardSerial)
    cardSerial = content.cardSerial;
  if (content.hasTransportCode) {
    // The old code is wiped first, because the assignment alone would let its buffer go with the
    // digits still in it.
    mvWipe(transportCode);
    transportCode = content.transportCode;
  }
  // The two arrays match by index, in the order card PIN, signature PIN, PUK, and secretsRead may
  // be 3 at most. With 2, cardPin and signPin are replaced and cardPuk keeps its earlier value.
  QString* const secrets[] = {&cardPin, &signPin, &cardPuk};
  QString* const read[] = {&content.cardPin, &content.signPin, &content.cardPuk};
  for (int k = 0; k < content.secretsRead; ++k) {
    mvWipe(*secrets[k]);
    *secrets[k] = *read[k];
  }
  // Swapping hands the certificates over without copying them; the list cleared above goes to
  // content and ends with it.
  userCertificates.swap(content.userCertificates);
  tokenNames = content.tokenNames;
  if (!accepted) {
    if (!message.isEmpty())
      showError(message);
    return false;
  }
  if (twoPins != nullptr)
    *twoPins = content.twoPins;
  activationCodeRequired = false;
  // A renewal leaves both flags as they were, since its code is not one that the window shows.
  if (!renewalMode) {
    activationCodeLoaded = true;
    // The window shows the code's first certificate, when it carries one.
    certificateLoaded = !userCertificates.empty();
  }
  return true;
}

// Decrypts a single field with the key from the settings. The key copy is wiped on both ways out;
// on failure the user has already been told the reason.
bool ActivateCardDialog::decryptPin(const QByteArray& field, QString& secret)
{
  KeyCopy key;
  QString message;
  if (decryptActivationSecret(field, key.hex, secret, message))
    return true;
  showError(message);
  return false;
}

// ---------------------------------------------------------------- module and token

void ActivateCardDialog::setTokenInformation(const TokenDescription& token)
{
  // Hands over a token chosen elsewhere. Setting libraryPath keeps refreshView from asking for a
  // code on its own account and lets selectLibrary skip its search. A refresh clears the other
  // five values and reads them again from the card.
  tokenName = token.label;
  tokenSerial = token.serialNumber;
  tokenReader = token.slotDescription;
  tokenModel = token.model;
  tokenManufacturer = token.manufacturerId;
  libraryPath = token.libraryPath;
}

// Finds the module for the card. A path already set is kept, and a single configured one is taken
// without a trial, so that loadToken reports its errors. Of several, exactly one must have a token
// matching the code.
bool ActivateCardDialog::selectLibrary()
{
  if (!libraryPath.isEmpty())
    return true;
  GuiCtx* ctx = GuiCtx::current();
  const QStringList paths = ctx != nullptr ? ctx->getPkcs11LibraryList() : QStringList();
  if (paths.size() == 1) {
    libraryPath = paths.front();
    return true;
  }
  if (paths.isEmpty()) {
    critical(QObject::tr("W konfiguracji profilu nie znajduje się żadna biblioteka PKCS#11"));
    return false;
  }
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  QStringList candidates;
  for (const QString& path : paths) {
    int count = 0;
    // A library that does not load or sees no card is passed over without a message, as the card
    // may belong to another one in the list.
    if (p11.initLibrary(path) != Pkcs11Utils::P11R_OK || p11.initSlots(count) != Pkcs11Utils::P11R_OK || count == 0)
      continue;
    // Made afresh for every library, because getTokenInfo fills in the strings it is given and the
    // search values must not carry over from one library to the next.
    QString label = tokenNames.isEmpty() ? QString() : tokenNames.first();
    QString serial = cardSerial;
    QString slot, model, maker;
    const int rc = p11.getTokenInfo(label, serial, slot, model, maker);
    // Several matching tokens still prove that this is the right library; choosing between them is
    // left to loadToken.
    if ((rc == Pkcs11Utils::P11R_OK && slot != QLatin1String("tolvo")) || rc == Pkcs11Utils::P11R_MORE_THAN_ONE_CARD)
      candidates.append(path);
  }
  if (candidates.isEmpty()) {
    critical(QObject::tr("Nie znaleziono tokenu dla wskazanego kodu! Proszę podłączyć odpowiednią kartę."));
    return false;
  }
  if (candidates.size() > 1) {
    critical(QObject::tr("Pozostaw podłączoną jedynie kartę, którą chcesz aktywować"));
    return false;
  }
  // The search has ended with the last configured library, not necessarily this one, which is why
  // loadToken initialises the chosen path again.
  libraryPath = candidates.front();
  return true;
}

// Loads the module and settles on one token, whose data go into the members and the details. Only
// a library that fails to load closes the window. After the other errors it stays open, so that
// the user can plug in a card or reader and refresh.
bool ActivateCardDialog::loadToken()
{
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  int rc = p11.initLibrary(libraryPath);
  if (rc != Pkcs11Utils::P11R_OK) {
    critical(Pkcs11Utils::getErrorText(rc));
    reject();
    close();
    return false;
  }
  int count = 0;
  rc = p11.initSlots(count);
  if (rc == Pkcs11Utils::P11R_NO_CARD) {
    warning(QObject::tr("Nie znaleziono karty"));
    return false;
  }
  if (rc == Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR) {
    critical(QObject::tr("Nie można pobrać informacji o tokenie."));
    return false;
  }
  if (rc == Pkcs11Utils::P11R_NO_READER) {
    warning(QObject::tr("Nie znaleziono czytnika."));
    return false;
  }
  if (rc != Pkcs11Utils::P11R_OK) {
    critical(Pkcs11Utils::getErrorText(rc));
    return false;
  }
  // In a refresh these five are empty at this point and come back filled. They are read again
  // below only when more than one token answers.
  rc = p11.getTokenInfo(tokenName, tokenSerial, tokenReader, tokenModel, tokenManufacturer);
  if (rc != Pkcs11Utils::P11R_OK) {
    if (rc != Pkcs11Utils::P11R_MORE_THAN_ONE_CARD) {
      critical(Pkcs11Utils::getErrorText(rc));
      return false;
    }
    // Copies the token's data but leaves libraryPath alone, which setTokenInformation would
    // overwrite.
    auto take = [this](const TokenDescription& t) {
      tokenName = t.label;
      tokenSerial = t.serialNumber;
      tokenReader = t.slotDescription;
      tokenModel = t.model;
      tokenManufacturer = t.manufacturerId;
    };
    if (count == 2 && libraryPath.contains(QLatin1String("IDPrimePKCS11"), Qt::CaseInsensitive)) {
      // One IDPrime card shows two tokens with one serial number: the
      // signature token is the one named "Digital".
      QList<TokenDescription> tokens;
      p11.getTokenList(tokens, false, false);
      if (tokens.size() < 2) {
        critical(QObject::tr("Brak dwóch tokenów o takim samym numerze seryjnym"));
        return false;
      }
      // Two different serial numbers mean two cards, and more than two tokens cannot be one card
      // either. In both cases the user has to unplug the others rather than have one picked for
      // him.
      if (tokens.size() > 2 || tokens[0].serialNumber != tokens[1].serialNumber) {
        critical(QObject::tr("Pozostaw podłączoną jedynie kartę, którą chcesz aktywować"));
        return false;
      }
      take(tokens[0].label.contains(QLatin1String("Digital")) ? tokens[0] : tokens[1]);
    } else {
      TokenDescription chosen;
      if (!p11.selectToken(chosen, false, true, false, false, false, false, QList<QString>()))
        return false;
      // A selection that ends well but names no token falls back to the first token in the list.
      if (chosen.label.isEmpty()) {
        QList<TokenDescription> tokens;
        p11.getTokenList(tokens, false, false);
        if (tokens.isEmpty())
          return false;
        chosen = tokens.front();
      }
      take(chosen);
    }
  }
  ui->tokenInfo->setText(tokenName);
  ui->snInfo->setText(tokenSerial);
  ui->readerInfo->setText(tokenReader);
  ui->typeInfo->setText(tokenModel);
  return true;
}

void ActivateCardDialog::on_refreshToolButton_clicked()
{
  {
    OverrideCursor wait(Qt::WaitCursor);
    resetView();
    // The second reset removes what a refresh that stopped half way has already written into the
    // window.
    if (!refreshView())
      resetView();
  }
  // resetView has cleared the length hints. They are written again here, from the limits still
  // known, also when the refresh failed.
  retranslate();
}

// ---------------------------------------------------------------- activation

bool ActivateCardDialog::loadActivationCode(bool isInstallCert)
{
  // When no code is needed the earlier one and its certificates stay untouched, and the caller may
  // go on.
  if (!activationCodeRequired)
    return true;
  userCertificates.clear();
  tokenNames.clear();
  ActivationCodeDialog dialog(this);
  dialog.setActivationCodeFilePath(activationCodeFilePath);
  if (isInstallCert)
    dialog.setInstallCertMode();
  // On a cancel activationCode keeps its value, while the lists of certificates and token names
  // are already empty.
  if (dialog.exec() != QDialog::Accepted)
    return false;
  mvWipe(activationCode);
  // A copy of its own: the dialog wipes its code when it goes.
  mvAppendCopy(activationCode, dialog.getActivationCode());
  bool twoPins = false;
  // The member itself is passed, so a leading ';' is removed from it as well.
  const bool ok = checkActivationCode(activationCode, &twoPins, false);
  // Set for a refused code too: twoPins is still false then, and the second pair is hidden.
  setPin2Visible(twoPins);
  return ok;
}

// The second pair counts only while it is shown; otherwise its empty entries would block every
// card with one PIN.
bool ActivateCardDialog::isPinEmpty()
{
  if (ui->pinLineEdit->text().isEmpty() || ui->pinConfirmLineEdit->text().isEmpty() ||
      ui->pukLineEdit->text().isEmpty() || ui->pukConfirmLineEdit->text().isEmpty())
    return true;
  return pin2Shown() && (ui->pinLineEdit2->text().isEmpty() || ui->pinConfirmLineEdit2->text().isEmpty());
}

bool ActivateCardDialog::confirmPin()
{
  auto same = [](QLineEdit* a, QLineEdit* b, int maxLength) {
    return a->text().left(maxLength) == b->text().left(maxLength);
  };
  if (!same(ui->pukLineEdit, ui->pukConfirmLineEdit, pukMaxLength) ||
      !same(ui->pinLineEdit, ui->pinConfirmLineEdit, pinMaxLength))
    return false;
  return !pin2Shown() || same(ui->pinLineEdit2, ui->pinConfirmLineEdit2, pinMaxLength);
}

// Leads to one of the two activations. For the entries of this window the checks run from
// forbidden characters through missing codes to wrong repetitions, and the first one that fails is
// reported. Nothing is sent to the card until all have passed.
void ActivateCardDialog::on_btnActivate_clicked()
{
  // The wait cursor for the whole activation; every message shows the arrow
  // over it, and it goes on every path.
  OverrideCursor wait(Qt::WaitCursor);
  if (!karvenModule) {
    // The members serve as input and as output here; activateIdprime allows for that.
    if (activateIdprime(cardPin, signPin, true))
      accept();
    return;
  }
  QString puk = entry(ui->pukLineEdit, pukMaxLength);
  QString pin = entry(ui->pinLineEdit, pinMaxLength);
  QString pin2;
  // Holds references, so it also wipes pin2, which gets its value only later. It is declared after
  // the three strings and is therefore destroyed before them, on every return.
  struct Wipe {
    QString &a, &b, &c;
    ~Wipe()
    {
      mvWipe(a);
      mvWipe(b);
      mvWipe(c);
    }
  } wipe{puk, pin, pin2};
  const bool second = pin2Shown();
  if (second)
    pin2 = entry(ui->pinLineEdit2, pinMaxLength);
  // True means that the code contains forbidden characters, not that it is valid.
  if (PinValidationUtils::validatePinField(pin)) {
    warning(tr("Kod PIN zawiera nieprawidłowe znaki."));
    clearPinLine();
    clearPinConfirmLine();
  } else if (second && PinValidationUtils::validatePinField(pin2)) {
    warning(tr("Kod PIN2 zawiera nieprawidłowe znaki."));
    clearPinLine2();
    clearPinConfirmLine2();
  } else if (PinValidationUtils::validatePinField(puk)) {
    warning(tr("Kod PUK zawiera nieprawidłowe znaki."));
    clearPukLine();
    clearPukConfirmLine();
  } else if (isPinEmpty()) {
    warning(tr("Nie wszystkie wymagane pola zostały uzupełnione."));
    for (QLineEdit* e : {ui->pinLineEdit, ui->pinConfirmLineEdit, ui->pinLineEdit2, ui->pinConfirmLineEdit2,
                         ui->pukLineEdit, ui->pukConfirmLineEdit})
      mvWipeEntry(e);
  } else if (confirmPin()) {
    QStringList pins{pin};
    if (second)
      pins.append(pin2);
    // The window closes only after success. After a failure the method leaves with the button
    // still enabled and the entries filled, so the user can try again.
    if (activateKarven(pins, puk))
      accept();
    return;
  } else {
    warning(tr("Niepoprawnie powtórzony kod."));
    clearPukLine();
    clearPukConfirmLine();
    clearPinLine();
    clearPinConfirmLine();
  }
  // Reached only after a refused entry. The button comes back when new typing makes the pairs
  // right.
  ui->btnActivate->setEnabled(false);
}

void ActivateCardDialog::reportKarvenFailure(int code) const
{
  // P11R_WRONG_PIN is told as a wrong activation code, because the login that opens activateKarven
  // uses the transport code from it. Other results get the text of Pkcs11Utils.
  const QString text = code == Pkcs11Utils::P11R_WRONG_PIN
                           ? tr("Nieprawidłowy kod aktywacyjny") + QStringLiteral("!")
                           : tr("Wystąpił błąd!\n") + Pkcs11Utils::getErrorText(code);
  tell(QMessageBox::Critical, QString(), text);
  logError(" ActivateCardDialog::activateKarven(). return FALSE END");
}

// Logs in with the transport code, activates the card with the PUK and then gives every token its
// PIN and, with a loaded code, its certificate. False means that a step failed and was reported. A
// certificate that could not be installed still gives true, since the card itself is active by
// then.
bool ActivateCardDialog::activateKarven(QStringList pins, QString puk)
{
  logInfo(" ActivateCardDialog::activateKarven(). BEGIN");
  struct Wipe {
    QStringList& pins;
    QString& puk;
    ~Wipe()
    {
      for (QString& p : pins)
        mvWipe(p);
      mvWipe(puk);
    }
  } wipe{pins, puk};
  // Token i of the code takes the i-th PIN: too few PINs would leave a token
  // without one, so nothing is sent to the card.
  if (pins.isEmpty() || pins.size() < tokenNames.size()) {
    reportKarvenFailure(Pkcs11Utils::P11R_GENERAL_ERROR);
    return false;
  }
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  // Any value but zero is a failure, which works because P11R_OK is zero. The same goes for the
  // calls below.
  if (const int rc = p11.login(transportCode, kAgentUserType)) {
    reportKarvenFailure(rc);
    return false;
  }
  if (const int rc = p11.activateCard(puk)) {
    reportKarvenFailure(rc);
    return false;
  }
  bool importOk = true;
  // The body runs before the test, so a code without token names still sets one PIN, on the token
  // already selected. With names A and B and PINs p and q, the first pass gives p to A and the
  // second q to B, both lists losing their front each time.
  do {
    if (!tokenNames.isEmpty() && !p11.selectTokenByName(tokenNames.first(), tokenReader)) {
      tell(QMessageBox::Critical, QString(), tr("Nie znaleziono tokenu o określonej nazwie!\n"));
      logError("ActivateCardDialog::activateKarven(). No token found with name: " +
               tokenNames.first().toStdString());
      logError("ActivateCardDialog::activateKarven(). return FALSE END");
      return false;
    }
    if (const int rc = p11.initPin(puk, pins.first())) {
      logError("ActivateCardDialog::activateKarven(). initPin return: " + Pkcs11Utils::getErrorText(rc).toStdString());
      reportKarvenFailure(rc);
      return false;
    }
    // The certificate is written under the user's login with the PIN just set. The result of that
    // login is not looked at; the installation after it reports its own failure.
    if (activationCodeLoaded) {
      (void)p11.login(pins.first(), CKU_USER);
      importOk = importCertificate();
    }
    // Removed only after the import, because certificateLabel looks at the first name to choose
    // the label.
    if (!tokenNames.isEmpty())
      tokenNames.removeFirst();
    mvWipe(pins.first());
    pins.removeFirst();
  } while (!tokenNames.isEmpty());
#if defined(MORVELAN_ACTIVATOR)
  const QString title = displayName();
#else
  const QString title = QStringLiteral("MORVELAN Odnowienie certyfikatu");
#endif
  tell(QMessageBox::Information, title,
       importOk ? tr("Karta aktywowana.") : tr("Karta została aktywowana ale nie udało się zainstalować certyfikatu."));
  logInfo(" ActivateCardDialog::activateKarven(). return TRUE END");
  return true;
}

// Later rules win over earlier ones: the common name, then "QUALIFIED", then "SEAL" for the token
// named "KARVEN 2". A qualified certificate going to that token is therefore labelled "SEAL".
QString ActivateCardDialog::certificateLabel(const SignedCertificate& certificate) const
{
  QString label = subjectCommonName(certificate);
  if (isQualified(certificate))
    label = QStringLiteral("QUALIFIED");
  if (!tokenNames.isEmpty() && tokenNames.first() == QLatin1String("KARVEN 2"))
    label = QStringLiteral("SEAL");
  return label;
}

// Installs the front certificate and removes it only on success, so that the next token finds its
// own at the front. An empty list, or a refusal to try again, gives false.
bool ActivateCardDialog::importCertificate()
{
  if (userCertificates.empty())
    return false;
  // The encoding serves only as a test that the certificate can be written out; installCert gets
  // the certificate itself.
  std::vector<char> der;
  if (userCertificates.front().writeToVector(der) <= 0 || der.empty())
    return false;
  // Nothing in the body changes activationCodeLoaded, so the loop ends with a successful
  // installation or when the user declines another try.
  while (activationCodeLoaded) {
    const SignedCertificate& certificate = userCertificates.front();
    if (Pkcs11Utils::Instance().installCert(certificate, certificateLabel(certificate)) == Pkcs11Utils::P11R_OK)
      break;
    OverrideCursor arrow(Qt::ArrowCursor);
    const QString question =
        tr("Wystąpił błąd podczas instalacji certyfikatu na karcie.\nCzy chcesz spróbować ponownie?");
    MorvelanMessageBox box(QMessageBox::Question, tr("Błąd"), question, QMessageBox::Yes | QMessageBox::No, this);
    if (box.exec() != QMessageBox::Yes)
      return false;
  }
  userCertificates.erase(userCertificates.begin());
  return true;
}

namespace {

// The card's own token of an IDPrime card: its serial number and not the
// signature ("Digital") token; the last such in the list.
bool cardToken(const QString& serial, TokenDescription& out)
{
  QList<TokenDescription> tokens;
  Pkcs11Utils::Instance().getTokenList(tokens, false, false);
  bool found = false;
  for (const TokenDescription& t : tokens)
    if (t.serialNumber == serial && !t.label.contains(QLatin1String("Digital"))) {
      out = t;
      found = true;
    }
  // When no token fits, `out` is left as the caller passed it.
  return found;
}

}  // namespace

// Writes only the certificate, for a card whose PINs are already set. It asks first for the
// signature PIN and then for the card PIN, each until the card accepts it; a cancel at either
// question ends the method with nothing installed.
void ActivateCardDialog::installCertificate()
{
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  TokenDescription card;
  cardToken(cardSerial, card);
  OverrideCursor arrow(Qt::ArrowCursor);
  for (;;) {
    PinDialog ask(0, 1, nullptr, true, displayName());
    if (ask.exec() != QDialog::Accepted)
      return;
    QString pin = ask.getPassword();
    const int rc = p11.login(pin, CKU_USER);
    // Wiped before the result is looked at, so neither the way out nor another round leaves the
    // PIN behind.
    mvWipe(pin);
    if (rc == Pkcs11Utils::P11R_OK)
      break;
    critical(rc == Pkcs11Utils::P11R_WRONG_PIN ? tr("Błędny PIN do podpisu") + QStringLiteral("!")
                                               : tr("Wystąpił bład podczas logowania") + QStringLiteral("!"));
  }
  unsigned long session = 0;
  for (;;) {
    PinDialog ask(0, 32, nullptr, true, displayName());
    if (ask.exec() != QDialog::Accepted)
      return;
    QString pin = ask.getPassword();
    // This login goes to the card's own token by its slot and yields a session, which stays open
    // during the import and is closed at the end.
    const int rc = p11.login(card.slotIndex, pin, CKU_USER, &session);
    mvWipe(pin);
    if (rc == Pkcs11Utils::P11R_OK)
      break;
    critical(rc == Pkcs11Utils::P11R_WRONG_PIN ? tr("Błędny PIN do karty") + QStringLiteral("!")
                                               : tr("Wystąpił bład podczas logowania") + QStringLiteral("!"));
  }
  if (importCertificate())
    information(tr("Certyfikat został nagrany."));
  else
    information(tr("Nie udało się zainstalować certyfikatu."));
  (void)p11.closeSession(session);
}

// Sets the PINs through a separate dialog and then installs the certificate, if one is wanted. The
// two references receive the new PINs and may be cardPin and signPin themselves. True is returned
// once the PINs are set, even when the certificate could not be installed.
bool ActivateCardDialog::activateIdprime(QString& newCardPin, QString& newSignPin, bool withCertificates)
{
  logInfo(" ActivateCardDialog::activateIdprime(). BEGIN");
  // The flag decides further down whether a login and an import follow the PIN change.
  activationCodeLoaded = withCertificates;
  // A cancelled code dialog ends the activation (it would come back forever).
  if (activationCodeRequired && tokenNames.isEmpty() && !loadActivationCode(false)) {
    logInfo(" ActivateCardDialog::activateIdprime(). return FALSE END");
    return false;
  }
  // Without certificates there may be no code to name the token, so the token already known is put
  // in the list and passes the comparison below.
  if (!withCertificates && !tokenName.isEmpty())
    tokenNames.append(tokenName);
  auto notFound = [this]() {
    showError(tr("Nie znaleziono tokenu o określonej nazwie!\n"));
    logError(" ActivateCardDialog::activateIdprime(). return FALSE END");
  };
  // The token the code names first must be the one the window has loaded; otherwise the new PINs
  // would go to another card. What the code brought is dropped, so it is not used for the next
  // attempt.
  if (tokenNames.isEmpty() || tokenNames.first() != tokenName) {
    notFound();
    tokenNames.clear();
    userCertificates.clear();
    cardSerial.clear();
    return false;
  }
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  if (!p11.selectTokenByName(tokenNames.first(), tokenReader)) {
    notFound();
    return false;
  }
  IdPrimeChangePinDialog dialog(nullptr);
  // The serial number from the code goes first; the token's own is used when the code gave none.
  const QString serial = cardSerial.isEmpty() ? tokenSerial : cardSerial;
  logInfo(("ActivateCardDialog::activateIdprime(). Card serial number: " + serial.toStdString()).c_str());
  bool ok = false;
  {
    OverrideCursor arrow(Qt::ArrowCursor);
    ok = dialog.initCustomComponents(serial, cardPin, signPin, cardPuk);
  }
  // The set-up dialog could not start. If the card's PIN state is already in order and a code is
  // loaded, the certificate alone is offered. False is returned even after such an installation,
  // as no PIN was set here.
  if (!ok) {
    PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
    const int rc = p11.getPinState(state);
    if (rc != Pkcs11Utils::P11R_OK) {
      showError(Pkcs11Utils::getErrorText(rc));
    } else if (state == PKCS11Device::PINSTATE_OK && activationCodeLoaded) {
      OverrideCursor arrow(Qt::ArrowCursor);
      MorvelanMessageBox box(QMessageBox::Question, displayName(), tr("Czy chcesz zainstalować certyfikat?"),
                             QMessageBox::Yes | QMessageBox::No);
      if (box.exec() == QMessageBox::Yes)
        installCertificate();
    }
    return false;
  }
  if (dialog.exec() != QDialog::Accepted) {
    logInfo(" ActivateCardDialog::activateIdprime(). return FALSE END");
    return false;
  }
  // Copies of their own: the set-up dialog wipes its codes when it goes.
  // newCardPin and newSignPin may be cardPin and signPin themselves.
  QString newCard, newSign;
  mvAppendCopy(newCard, dialog.newPin1());
  mvAppendCopy(newSign, dialog.newPin3());
  // The new PINs are safe in the two local copies by now, so all four can be wiped, aliases
  // included. They have to be empty, because mvAppendCopy adds to what is there.
  for (QString* s : {&newCardPin, &newSignPin, &cardPin, &signPin})
    mvWipe(*s);
  mvAppendCopy(cardPin, newCard);
  mvAppendCopy(signPin, newSign);
  // An alias of a member holds its PIN already: appending again would
  // double it.
  if (&newCardPin != &cardPin)
    mvAppendCopy(newCardPin, newCard);
  if (&newSignPin != &signPin)
    mvAppendCopy(newSignPin, newSign);
  mvWipe(newCard);
  mvWipe(newSign);
  // With no code loaded there is no certificate to install, and the new PINs complete the
  // activation.
  if (!activationCodeLoaded) {
    information(tr("Karta aktywowana."));
    logInfo(" ActivateCardDialog::activateIdprime(). return TRUE END");
    return true;
  }
  // The set-up dialog loaded the module anew: the token chosen above is
  // selected again for the signature PIN and the certificate (without it
  // the login below fails and says so).
  (void)p11.selectTokenByName(tokenName, tokenReader);
  TokenDescription card;
  unsigned long session = 0;
  bool opened = false;
  if (cardToken(cardSerial, card)) {
    // Opens a session on the card's own token with the new card PIN and holds it until the import
    // is over. `opened` remembers whether there is one to close.
    opened = p11.login(card.slotIndex, cardPin, CKU_USER, &session) == Pkcs11Utils::P11R_OK;
    if (!opened)
      showError(tr("Wystąpił bład podczas logowania") + QStringLiteral("!"));
  } else {
    showError(tr("Wystąpił bład podczas logowania") + QStringLiteral("!"));
  }
  // A failed login is shown but does not end the method: the PINs on the card are already changed,
  // and the import below gives the final answer on the certificate.
  if (p11.login(signPin, CKU_USER) != Pkcs11Utils::P11R_OK)
    showError(tr("Wystąpił bład podczas logowania") + QStringLiteral("!"));
  const bool imported = importCertificate();
  if (opened)
    (void)p11.closeSession(session);
  information(imported ? tr("Karta aktywowana.")
                       : tr("Karta została zainicjalizowana ale nie udało się zainstalować certyfikatu."));
  logInfo(" ActivateCardDialog::activateIdprime(). return TRUE END");
  return true;
}
