/*
 * Changes or unblocks the user PIN of a PKCS#11 token. After construction initCustomComponents
 * must succeed before the dialog is shown: it chooses the token, finds the module that serves it
 * and reads the PIN's state and length limits. Typing only switches the OK button; pressing it
 * looks the token up again, compares it with the remembered one and then runs the PIN operation.
 * The module work goes through the shared Pkcs11Utils instance, whose loaded module and selected
 * slot carry over from one call to the next. PINs are wiped on closing, except for the accepted
 * pair, which the caller may read until the dialog is destroyed.
 */
#include "cards/ChangePinDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "actions/MVWorkerAction.h"
#include "cards/Pkcs11Utils.h"
#include "cardservice/PleaseWaitDialog.h"
#include "documents/SelectTokenDialog.h"
#include "documents/TextQLineEditFilter.h"
#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/PinValidationUtils.h"
#include "mainwindow/WindowPlacement.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"

#if __has_include("cardservice/CardServiceManager.h")
#include "cardservice/CardServiceManager.h"
// Selects the branch of getAdminPinForThales that talks to the card service. Without the header
// the dialog still builds, but that method can only report failure.
#define CHANGEPIN_HAS_CARD_SERVICE 1
#endif

namespace {
// The most a PIN field takes; also the upper bound of a token that gives none.
constexpr int kPinFieldLength = 64;
}  // namespace

// The form: header band, the three PIN fields with their notes, the card
// details that fold out, and the buttons.
class Ui_ChangePinDialog {
public:
  // All widgets are created in setupUi below the dialog, which deletes them as their parent.
  QVBoxLayout* verticalLayout = nullptr;
  QWidget* topWidget = nullptr;
  QLabel* labelIcon = nullptr;
  QLabel* labelTitle = nullptr;
  QLabel* actualCodeLabel = nullptr;
  QLineEdit* actualCodeLineEdit = nullptr;
  // Shows the number of tries left for the PIN, or its state after a wrong entry.
  QLabel* actualCodelHealthLabel = nullptr;
  QLabel* newCodeLabel = nullptr;
  QLineEdit* newCodeLineEdit = nullptr;
  QLabel* newCodeConfirmLabel = nullptr;
  QLineEdit* newCodeConfirmLineEdit = nullptr;
  QLabel* codeLengthLabel = nullptr;
  QLabel* codeLengthInfo = nullptr;
  QLabel* invalidCharsLabel = nullptr;
  QWidget* cardInfoHeader = nullptr;
  QToolButton* detailsButton = nullptr;
  QWidget* detailsInfoWidget = nullptr;
  QLabel* tokenLabel = nullptr;
  QLabel* tokenInfo = nullptr;
  QLabel* snLabel = nullptr;
  QLabel* snInfo = nullptr;
  QLabel* readerLabel = nullptr;
  QLabel* readerInfo = nullptr;
  QLabel* typeLabel = nullptr;
  QLabel* typeInfo = nullptr;
  QDialogButtonBox* buttonBox = nullptr;

  // Builds the form without connecting anything; the dialog's constructor makes the connections by
  // hand. QMetaObject::connectSlotsByName is not called, and adding it would run slots named in
  // the on_..._clicked style twice.
  void setupUi(QDialog* dialog)
  {
    dialog->setObjectName(QStringLiteral("ChangePinDialog"));
    dialog->resize(439, 411);
    dialog->setMinimumWidth(400);
    dialog->setSizeGripEnabled(true);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setSizeConstraint(QLayout::SetMinimumSize);

    topWidget = named<QWidget>(dialog, "topWidget");
    topWidget->setFixedHeight(64);
    // Lets a plain QWidget paint the background from its style sheet. The rule selects by object
    // name, so the border is not repeated around the labels inside the band.
    topWidget->setAttribute(Qt::WA_StyledBackground);
    topWidget->setStyleSheet(QStringLiteral(
        "#topWidget { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #004f87, stop:1 #709ccf); "
        "border-bottom: 1px solid; color: #222222; }"));
    auto* top = new QHBoxLayout(topWidget);
    labelIcon = named<QLabel>(topWidget, "labelIcon");
    labelIcon->setFixedSize(48, 48);
    labelIcon->setPixmap(QPixmap(QStringLiteral(":/images/images/card.png")));
    labelIcon->setScaledContents(true);
    labelTitle = named<QLabel>(topWidget, "labelTitle");
    QFont bold = labelTitle->font();
    bold.setBold(true);
    labelTitle->setFont(bold);
    top->addWidget(labelIcon);
    top->addWidget(labelTitle, 1);
    verticalLayout->addWidget(topWidget);

    auto* fields = new QWidget(dialog);
    auto* grid = new QGridLayout(fields);
    actualCodeLabel = named<QLabel>(fields, "actualCodeLabel");
    actualCodeLineEdit = pinEdit(fields, "actualCodeLineEdit");
    actualCodelHealthLabel = named<QLabel>(fields, "actualCodelHealthLabel");
    newCodeLabel = named<QLabel>(fields, "newCodeLabel");
    newCodeLineEdit = pinEdit(fields, "newCodeLineEdit");
    newCodeConfirmLabel = named<QLabel>(fields, "newCodeConfirmLabel");
    newCodeConfirmLineEdit = pinEdit(fields, "newCodeConfirmLineEdit");
    codeLengthLabel = named<QLabel>(fields, "codeLengthLabel");
    codeLengthInfo = named<QLabel>(fields, "codeLengthInfo");
    invalidCharsLabel = named<QLabel>(fields, "invalidCharsLabel");
    invalidCharsLabel->setFont(bold);
    invalidCharsLabel->setStyleSheet(QStringLiteral("color: #d9534f;"));
    invalidCharsLabel->setWordWrap(false);
    // checkPin shows this line when a PIN contains characters it refuses; it spans both columns
    // because the text does not wrap.
    invalidCharsLabel->hide();
    grid->addWidget(actualCodeLabel, 0, 0);
    grid->addWidget(actualCodeLineEdit, 0, 1);
    grid->addWidget(actualCodelHealthLabel, 1, 1);
    grid->addWidget(newCodeLabel, 3, 0);
    grid->addWidget(newCodeLineEdit, 3, 1);
    grid->addWidget(newCodeConfirmLabel, 4, 0);
    grid->addWidget(newCodeConfirmLineEdit, 4, 1);
    grid->addWidget(codeLengthLabel, 5, 0);
    grid->addWidget(codeLengthInfo, 5, 1);
    grid->addWidget(invalidCharsLabel, 6, 0, 1, 2);
    verticalLayout->addWidget(fields);

    cardInfoHeader = named<QWidget>(dialog, "cardInfoHeader");
    cardInfoHeader->setFixedHeight(24);
    cardInfoHeader->setAttribute(Qt::WA_StyledBackground);
    cardInfoHeader->setStyleSheet(
        QStringLiteral("#cardInfoHeader { border-top: 1px solid grey; border-bottom: 1px solid grey; }"));
    auto* header = new QHBoxLayout(cardInfoHeader);
    header->setContentsMargins(4, 0, 4, 0);
    detailsButton = named<QToolButton>(cardInfoHeader, "detailsButton");
    detailsButton->setCheckable(true);
    detailsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    detailsButton->setAutoRaise(true);
    // The icon follows the button's checked state: the down arrow while the details are open, the
    // right arrow while they are folded.
    QIcon arrows;
    arrows.addPixmap(QPixmap(QStringLiteral(":/images/images/strzalka-dol.png")), QIcon::Normal, QIcon::On);
    arrows.addPixmap(QPixmap(QStringLiteral(":/images/images/strzalka-prawo.png")), QIcon::Normal, QIcon::Off);
    detailsButton->setIcon(arrows);
    header->addWidget(detailsButton);
    header->addStretch(1);
    verticalLayout->addWidget(cardInfoHeader);

    detailsInfoWidget = named<QWidget>(dialog, "detailsInfoWidget");
    auto* details = new QGridLayout(detailsInfoWidget);
    int row = 0;
    // The pairs hold the addresses of the members, so the loop can store the new labels in them.
    // The names table must keep the same order, because row picks both the names and the grid
    // line: row 1 creates snLabel and snInfo and puts them in the second line.
    for (auto pair : {std::make_pair(&tokenLabel, &tokenInfo), std::make_pair(&snLabel, &snInfo),
                      std::make_pair(&readerLabel, &readerInfo), std::make_pair(&typeLabel, &typeInfo)}) {
      static const char* const names[][2] = {
          {"tokenLabel", "tokenInfo"}, {"snLabel", "snInfo"}, {"readerLabel", "readerInfo"}, {"typeLabel", "typeInfo"}};
      *pair.first = named<QLabel>(detailsInfoWidget, names[row][0]);
      (*pair.first)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      *pair.second = named<QLabel>(detailsInfoWidget, names[row][1]);
      (*pair.second)->setWordWrap(true);
      details->addWidget(*pair.first, row, 0);
      details->addWidget(*pair.second, row, 1);
      ++row;
    }
    detailsInfoWidget->hide();
    verticalLayout->addWidget(detailsInfoWidget);

    buttonBox = named<QDialogButtonBox>(dialog, "buttonBox");
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Close);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(9, 0, 9, 9);
    buttons->addWidget(buttonBox);
    verticalLayout->addLayout(buttons);
    // Has to come last, since it sets texts on labels created above.
    retranslateUi(dialog);
  }

  // Sets the wording that is the same for both kinds of dialog; the captions that depend on
  // changing or unblocking come from initCustomComponents. XX stands in for the number of tries
  // until that method has read it.
  void retranslateUi(QDialog*)
  {
    tokenLabel->setText(ChangePinDialog::tr("Token:"));
    snLabel->setText(ChangePinDialog::tr("Numer seryjny:"));
    readerLabel->setText(ChangePinDialog::tr("Czytnik:"));
    typeLabel->setText(ChangePinDialog::tr("Typ karty:"));
    detailsButton->setText(ChangePinDialog::tr("Informacje o karcie"));
    actualCodelHealthLabel->setText(ChangePinDialog::tr("Pozostała liczba prób: XX"));
  }

private:
  template <class W>
  static W* named(QWidget* parent, const char* name)
  {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
  }
  // PIN entries stop at kPinFieldLength characters: what OK reads is what the user sees.
  static QLineEdit* pinEdit(QWidget* parent, const char* name)
  {
    auto* edit = named<QLineEdit>(parent, name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(kPinFieldLength);
    return edit;
  }
};

namespace {

// The option that getAdminPinForThales reads before it uses the card service, so that it can set
// the old value again.
constexpr long kMathematicalCheckOption = 37;

QString title() { return appDisplayName(); }

// Blocks until the user closes the box. It has no parent, so it does not depend on the dialog
// being visible, as during initCustomComponents.
void message(QMessageBox::Icon icon, const QString& text)
{
  QMessageBox box(icon, title(), text, QMessageBox::Ok);
  box.exec();
}

void morvelanMessage(QMessageBox::Icon icon, const QString& text)
{
  MorvelanMessageBox box;
  box.setIcon(icon);
  box.setText(text);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

// The arrow over the whole application: the busy cursor a caller or a wait
// dialog left becomes the arrow (nothing is pushed onto Qt's cursor stack).
void arrowCursor()
{
  if (QApplication::overrideCursor() != nullptr)
    QApplication::changeOverrideCursor(Qt::ArrowCursor);
}

// Goes by the module's file path alone; nothing is loaded or asked.
bool isIdPrimePath(const QString& path) { return path.contains(QLatin1String("IDPrimePKCS11"), Qt::CaseInsensitive); }

// Does nothing without a GUI context or settings. The calls are not paired: the constructor and
// showEvent switch logging on, while done, closeEvent and the destructor switch it off, so both
// settings calls must tolerate being repeated.
void loggingOn()
{
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOnPkcs11Logging();
}

void loggingOff()
{
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOffPkcs11Logging();
}

// A copy that holds a buffer of its own, so that wiping it reaches no field.
QString ownCopy(const QString& text)
{
  // A plain assignment would share the character buffer with the source through Qt's implicit
  // sharing, so the characters are appended to a new string instead.
  QString copy;
  mvAppendCopy(copy, text);
  return copy;
}

}  // namespace

// Leaves a form without a token: the labels, limits and PIN state come from initCustomComponents,
// which has to be called next.
ChangePinDialog::ChangePinDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_ChangePinDialog), parentWidget(parent)
{
  ui->setupUi(this);
  // textEdited is emitted for the user's typing only, textChanged also when code sets the text.
  // Both hand checkPin the content of the field that changed.
  connect(ui->newCodeConfirmLineEdit, &QLineEdit::textEdited, this, &ChangePinDialog::checkPin);
  connect(ui->newCodeLineEdit, &QLineEdit::textChanged, this, &ChangePinDialog::checkPin);
  connect(ui->detailsButton, &QToolButton::clicked, this, &ChangePinDialog::on_detailsButton_clicked);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &ChangePinDialog::on_buttonBox_accepted);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &ChangePinDialog::on_buttonBox_rejected);
  ui->invalidCharsLabel->hide();
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setWindowTitle(title());

  // Each PIN field gets a filter of its own, and the filter's request to clear the line wipes just
  // that field.
  const std::pair<QLineEdit*, void (ChangePinDialog::*)()> fields[] = {
      {ui->actualCodeLineEdit, &ChangePinDialog::clearOldPasswordLine},
      {ui->newCodeLineEdit, &ChangePinDialog::clearNewPasswordLine},
      {ui->newCodeConfirmLineEdit, &ChangePinDialog::clearConfirmPasswordLine}};
  for (const auto& field : fields) {
    auto* filter = new TextQLineEditFilter(field.first);
    field.first->installEventFilter(filter);
    connect(filter, &TextQLineEditFilter::requireLineCleared, this, field.second);
  }

  // Comes before initCustomComponents loads any module.
  loggingOn();
  ui->detailsInfoWidget->hide();
  adjustSize();
  windowplacement::centre(this);
}

ChangePinDialog::~ChangePinDialog()
{
  emptyPinFields();
  mvWipeInPlace(acceptedOldPin);
  mvWipeInPlace(acceptedNewPin);
  // A dialog that was never shown (its preparation failed) never closed:
  // the logging it switched on goes with it.
  loggingOff();
  // Acts on the shared instance, so code that uses Pkcs11Utils after this dialog cannot count on
  // the module still being loaded.
  Pkcs11Utils::Instance().deinitLibrary();
  arrowCursor();
}

// After a successful operation this returns the kept copy, because closing has emptied the fields;
// before that, it returns what the field holds now. When the administrator PIN came from the card
// service, the kept text is that of the hidden field, not the administrator PIN.
QString ChangePinDialog::getOldPin() const
{
  return acceptedPinsKept ? acceptedOldPin : ui->actualCodeLineEdit->text();
}

QString ChangePinDialog::getNewPin() const
{
  return acceptedPinsKept ? acceptedNewPin : ui->newCodeLineEdit->text();
}

void ChangePinDialog::clearOldPasswordLine() { mvWipeEntry(ui->actualCodeLineEdit); }
void ChangePinDialog::clearNewPasswordLine() { mvWipeEntry(ui->newCodeLineEdit); }
void ChangePinDialog::clearConfirmPasswordLine() { mvWipeEntry(ui->newCodeConfirmLineEdit); }

void ChangePinDialog::emptyPinFields()
{
  mvWipeEntry(ui->newCodeConfirmLineEdit);
  mvWipeEntry(ui->newCodeLineEdit);
  mvWipeEntry(ui->actualCodeLineEdit);
}

void ChangePinDialog::setOkEnabled(bool enabled)
{
  if (QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok))
    ok->setEnabled(enabled);
}

// Returns true only when the token was found, its module is loaded and selected in Pkcs11Utils,
// and the length limits are set. On false the dialog must not be shown; the user has been told
// why, unless they cancelled the choice of token themselves.
bool ChangePinDialog::initCustomComponents(DialogType type, TokenDescription token)
{
  const QString colon = QStringLiteral(":");
  // Any type other than UNBLOCK_PIN is treated as a change from here on.
  dialogType = type == UNBLOCK_PIN ? UNBLOCK_PIN : CHANGE_PIN;
  ui->newCodeLabel->setText(tr("Nowy PIN") + colon);
  ui->newCodeConfirmLabel->setText(tr("Powtórzenie PIN-u") + colon);
  ui->codeLengthLabel->setText(tr("Długość PIN-u") + colon);
  QString okText;
  if (type == CHANGE_PIN) {
    ui->labelTitle->setText(tr("Zmiana PIN-u"));
    ui->actualCodeLabel->setText(tr("Aktualny PIN") + colon);
    okText = tr("Zmień");
  } else if (type == UNBLOCK_PIN) {
    ui->labelTitle->setText(tr("Odblokuj kartę"));
    ui->actualCodeLabel->setText(tr("Kod PUK") + colon);
    okText = tr("Odblokuj");
  }
  if (QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok)) {
    ok->setText(okText);
    // OK stays off until checkPin has seen an acceptable entry.
    ok->setEnabled(false);
  }
  if (QPushButton* close = ui->buttonBox->button(QDialogButtonBox::Close))
    close->setText(tr("Anuluj"));
  ui->detailsInfoWidget->hide();
  adjustSize();

  QStringList paths;
  if (mrvGuiCtx != nullptr)
    paths = mrvGuiCtx->getPkcs11LibraryList().split(QLatin1Char(';'), Qt::KeepEmptyParts);
  // A caller that hands the token with its module (the token PIN window)
  // has it looked for there; a token the user picks here comes from the
  // modules the dialog serves.
  const bool handedModule = !token.label.isEmpty() && !token.libraryPath.isEmpty();
  if (token.label.isEmpty() && !selectToken(token, false, paths))
    return false;
  // Once the token names its module, only that one is searched. handedModule was computed before
  // selectToken filled the description, so a token picked in this dialog still passes through the
  // module filter in the loop, although it has a library path by now.
  if (!token.libraryPath.isEmpty())
    paths = QStringList{token.libraryPath};

  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  const QString forLibrary = tr(" Dla biblioteki: ");
  QString found;
  // Takes the first module that knows the token. A module that fails reports its reason and the
  // search goes on. Leaving the loop by break keeps the matching module loaded, and the PIN
  // queries further down depend on that.
  for (const QString& path : paths) {
    // Among the profile's modules only the suite's and IDPrime's; a token
    // handed with its module is looked for there, whoever made it.
    if (!handedModule && !Pkcs11Utils::isKarvenLib(path) && !isIdPrimePath(path))
      continue;
    const int loaded = p11.initLibrary(path);
    if (loaded != 0) {
      message(QMessageBox::Critical, Pkcs11Utils::getErrorText(loaded));
      continue;
    }
    int count = 0;
    const int slots = p11.initSlots(count);
    if (slots == Pkcs11Utils::P11R_NO_CARD) {
      message(QMessageBox::Information, tr("Nie znaleziono karty.") + forLibrary + path);
      continue;
    }
    if (slots == Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR) {
      message(QMessageBox::Information, tr("Nie można pobrać informacji o tokenie.") + forLibrary + path);
      continue;
    }
    if (slots == Pkcs11Utils::P11R_NO_READER) {
      message(QMessageBox::Information, tr("Nie znaleziono czytnika.") + forLibrary + path);
      continue;
    }
    // getTokenInfo can write its own findings into these arguments. They are set afresh for each
    // module, so that one module's answer does not become the search term for the next.
    label = token.label;
    serialNumber = token.serialNumber;
    slotDescription = token.slotDescription;
    model = token.model;
    manufacturerId = token.manufacturerId;
    const int rc = p11.getTokenInfo(label, serialNumber, slotDescription, model, manufacturerId);
    if (rc == Pkcs11Utils::P11R_OK) {
      found = path;
      break;
    }
    // Several tokens answer the description: the user names one, and the
    // search goes on with the next module.
    if (rc == Pkcs11Utils::P11R_MORE_THAN_ONE_CARD)
      p11.selectToken(token, false, false, false, false, false, false, QList<QString>());
  }
  if (found.isEmpty()) {
    message(QMessageBox::Critical, tr("Nie znaleziono tokenu."));
    return false;
  }

  // Remembered for OK, which loads the same module again.
  libraryPath = found;
  const bool karven = Pkcs11Utils::isKarvenLib(found);
  // Must precede the PIN queries, which take no token argument.
  p11.setSelectedSlot(token);
  ui->tokenInfo->setText(label);
  ui->snInfo->setText(serialNumber);
  ui->readerInfo->setText(slotDescription);
  ui->typeInfo->setText(model);

  if (karven) {
    int minLen = 0, maxLen = 0, triesLeft = 0;
    PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
    // Besides the limits and the tries left, this fills cannotUnblock, which later decides between
    // initPin and unlockPin.
    const int info = p11.getPinInfo(minLen, maxLen, state, triesLeft, cannotUnblock);
    if (info != 0) {
      message(QMessageBox::Critical, Pkcs11Utils::getErrorText(info));
      return false;
    }
    bool notActivated = false, agentAuthenticated = false, cloudToken = false;
    const int data = p11.getTokenData(notActivated, agentAuthenticated, cloudToken);
    if (data == Pkcs11Utils::P11R_OK && notActivated) {
      message(QMessageBox::Critical, Pkcs11Utils::getErrorText(Pkcs11Utils::P11R_CARD_NOT_ACTIVATED));
      return false;
    }
    // A module that does not support this query, or has no data for it, is accepted; any other
    // error ends the preparation.
    if (data != Pkcs11Utils::P11R_OK && data != Pkcs11Utils::P11R_NOT_SUPPORTED &&
        data != Pkcs11Utils::P11R_DATA_NOT_AVAILABLE) {
      message(QMessageBox::Critical, Pkcs11Utils::getErrorText(data));
      return false;
    }
    const int s = static_cast<int>(state);
    const QString notInitialised = tr("PIN użytkownika nie jest zainicjalizowany.");
    const QString unknown = tr("Status PIN'u użytkownika jest nieznany.");
    const QString notBlocked = tr("PIN użytkownika nie jest zablokowany.");
    // Changing needs a usable PIN. PINSTATE_OK and any state numbered above 4 pass and show the
    // tries left; this test comes first, so it wins over the named states after it. What matches
    // no branch is reported as blocked.
    if (dialogType == CHANGE_PIN) {
      if (state == PKCS11Device::PINSTATE_OK || s > 4) {
        ui->actualCodelHealthLabel->setText(tr("Pozostała liczba prób: ") + QLatin1Char(' ') +
                                            QString::number(triesLeft));
      } else if (state == PKCS11Device::PINSTATE_UNKNOWN) {
        morvelanMessage(QMessageBox::Warning, unknown);
        return false;
      } else if (state == PKCS11Device::PINSTATE_NOT_INITIALIZED || state == PKCS11Device::PINSTATE_EXPIRED) {
        morvelanMessage(QMessageBox::Warning, notInitialised);
        return false;
      } else {
        morvelanMessage(QMessageBox::Information, tr("PIN użytkownika jest zablokowany."));
        return false;
      }
    } else {
      // Unblocking is the mirror case: only a blocked PIN passes. The counter is hidden because it
      // counts tries of the PIN, while the field now takes the PUK.
      if (state == PKCS11Device::PINSTATE_BLOCKED) {
        ui->actualCodelHealthLabel->hide();
      } else if (state == PKCS11Device::PINSTATE_OK) {
        morvelanMessage(QMessageBox::Information, notBlocked);
        return false;
      } else if (state == PKCS11Device::PINSTATE_UNKNOWN) {
        morvelanMessage(QMessageBox::Warning, unknown);
        return false;
      } else if (state == PKCS11Device::PINSTATE_NOT_INITIALIZED || state == PKCS11Device::PINSTATE_EXPIRED) {
        morvelanMessage(QMessageBox::Warning, notInitialised);
        return false;
      } else {
        morvelanMessage(QMessageBox::Information,
                        notBlocked + QLatin1Char('\n') + tr("Liczba pozostałych prób : ") + QString::number(triesLeft));
        return false;
      }
    }
    pinMinLength = minLen;
    pinMaxLength = maxLen;
  } else {
    // The query's result is ignored on purpose of the flow: the state starts as unknown, and only
    // a PIN reported as not initialised stops the dialog.
    PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
    (void)p11.getPinState(state);
    if (state == PKCS11Device::PINSTATE_NOT_INITIALIZED) {
      morvelanMessage(QMessageBox::Warning, tr("PIN użytkownika nie jest zainicjalizowany."));
      return false;
    }
    ui->actualCodelHealthLabel->clear();
    int minLen = 0, maxLen = 0;
    if (const int rc = p11.getTokenPinLengths(minLen, maxLen)) {
      message(QMessageBox::Critical, Pkcs11Utils::getErrorText(rc));
      return false;
    }
    pinMinLength = minLen;
    // A maximum of 0 means that the token gave no upper bound, so the field's own limit applies:
    // reported lengths of 4 and 0 become 4 to 64.
    pinMaxLength = maxLen > 0 ? maxLen : kPinFieldLength;
    // The IDPrime card profile takes PINs of 6 to 16 characters, whatever
    // wider bounds its module reports.
    if (found.contains(QLatin1String("IDPrimePKCS11"))) {
      // Narrows the range but never widens it. A range of 4 to 64 becomes 6 to 16, and showLengths
      // adds the note about the card profile; a range of 8 to 12 stays as it is, without the note.
      const int profileMin = 6, profileMax = 16;
      // Has to be worked out before the two limits are narrowed, since afterwards neither
      // comparison could be true.
      profilePolicy = pinMinLength < profileMin || pinMaxLength > profileMax;
      pinMinLength = std::max(pinMinLength, profileMin);
      pinMaxLength = std::min(pinMaxLength, profileMax);
    }
    // The card PIN of an IDPrime card is unblocked with the administrator PIN
    // from the card service, not with a typed PUK.
    if (!token.label.contains(QLatin1String("Digital")) && dialogType == UNBLOCK_PIN) {
      // With the field hidden, the old PIN is empty when OK is pressed; getAdminPinForThales
      // supplies it then.
      ui->actualCodeLabel->hide();
      ui->actualCodeLineEdit->hide();
      adjustSize();
    }
  }
  showLengths();
  return true;
}

// Collects the tokens of all given modules, leaves the choice to the user if there are several and
// returns the chosen one in token. That argument is reset first, so it comes back empty when
// nothing was found or the user cancelled.
bool ChangePinDialog::selectToken(TokenDescription& token, bool keepCloudTokens, QStringList libraryPaths)
{
  token = TokenDescription();
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  const QString signaturePrefix = tr("PIN do podpisu") + QLatin1Char(' ');
  const QString cardPrefix = tr("PIN do karty") + QLatin1Char(' ');
  QList<TokenDescription> all;
  for (const QString& path : libraryPaths) {
    // A module that does not load is passed over without a message; the user hears about it only
    // if no token is found at all.
    if (p11.initLibrary(path) != 0)
      continue;
    QList<TokenDescription> tokens;
    p11.getTokenList(tokens, false, false);
    // One IDPrime card can offer two tokens, one for each PIN. The prefix tells the user which PIN
    // is meant: labels containing Digital belong to the signature PIN, the others to the card PIN.
    if (!tokens.isEmpty() && path.contains(QLatin1String("IDPrimePKCS11")))
      for (TokenDescription& t : tokens)
        t.label.prepend(t.label.contains(QLatin1String("Digital")) ? signaturePrefix : cardPrefix);
    all.append(tokens);
  }
  // Walks from the end so that a removal does not shift entries still to be visited: taking out
  // index 2 leaves indexes 0 and 1 where they were.
  if (!keepCloudTokens)
    for (int i = all.size() - 1; i >= 0; --i)
      if (all[i].model == QLatin1String("tolvo"))
        all.removeAt(i);

  if (all.isEmpty()) {
    message(QMessageBox::Warning, tr("Nie znaleziono tokenu."));
    return false;
  }
  // A single token is taken without asking.
  if (all.size() > 1) {
    SelectTokenDialog choice(this);
    choice.setTokens(all);
    if (choice.exec() != QDialog::Accepted)
      return false;
    token = choice.getSelectedToken();
  } else {
    token = all.front();
  }
  // The prefixes were for display only. They must go, because initCustomComponents and the check
  // on OK look the token up by its real label.
  token.label.remove(signaturePrefix);
  token.label.remove(cardPrefix);
  return true;
}

// Runs for the new PIN and for its repetition, with text being the field that changed. It judges
// characters and lengths only; whether both entries are equal is tested in on_buttonBox_accepted.
void ChangePinDialog::checkPin(QString text)
{
  // Hidden first, so the warning disappears as soon as the text is acceptable again.
  ui->invalidCharsLabel->hide();
  if (PinValidationUtils::containsWhitespace(text) || PinValidationUtils::containsNonAsciiChars(text)) {
    ui->invalidCharsLabel->setText(tr("Kod PIN zawiera nieprawidłowe znaki."));
    ui->invalidCharsLabel->setVisible(true);
    setOkEnabled(false);
    adjustSize();
    return;
  }
  const int length = text.length();
  // With limits of 6 and 16, a new PIN of 8 characters leaves OK off while the repetition is
  // empty, because 8 is not 0. Five characters leave it off in any case.
  setOkEnabled(pinMinLength <= length && length <= pinMaxLength &&
               length == ui->newCodeConfirmLineEdit->text().length());
}

// Fetches the administrator PIN for the remembered card in two steps: a check on a worker thread
// whether one is available, then the download. True means that adminPin is filled. On false the
// caller just stops, as failures have already been reported here.
bool ChangePinDialog::getAdminPinForThales(QString& adminPin)
{
  std::unique_ptr<PleaseWaitDialog> wait(new PleaseWaitDialog(nullptr));
  MRVctx* ctx = mrvGuiCtx != nullptr ? static_cast<MRVctx*>(mrvGuiCtx->ctx) : nullptr;
  // Read before any service call, so that the value from before can be set again.
  long savedOption = 0;
  (void)mrvGetOption(ctx, kMathematicalCheckOption, &savedOption);
  // Common end for failures. The wait box is hidden first so that it does not stay in front of the
  // message. The fields are emptied and OK is switched off, so the user has to type the PIN again.
  // The result is always false, so callers can return it directly.
  auto failed = [&](const QString& text) {
    wait->hide();
    arrowCursor();
    message(QMessageBox::Warning, text);
    emptyPinFields();
    setOkEnabled(false);
    return false;
  };
#ifdef CHANGEPIN_HAS_CARD_SERVICE
  try {
    std::unique_ptr<CardServiceManager> service(new CardServiceManager);
    // The availability check reads the card and calls the service: it runs
    // on a worker behind the wait box, which repaints and offers cancel. The
    // work has a client of its own and copies only, so that a cancelled
    // check, abandoned after a short grace, reaches nothing of the dialog.
    struct Check {
      bool available = false;
      std::string error;
      bool failed = false;
    };
    const auto check = std::make_shared<Check>();
    const auto client = std::make_shared<CardServiceManager>();
    const QString library = libraryPath, serial = serialNumber;
    const MVWaitResult ran = mvRunWithWait(
        nullptr,
        [client, library, serial, check](const std::atomic<bool>&) {
          // An exception must not leave the worker thread, so its text is stored and thrown again
          // below on this thread, where the outer catch handles it like an error from the
          // download.
          try {
            check->available = client->checkAdminPinAvailable(library, serial);
          } catch (const std::exception& e) {
            check->error = e.what();
            check->failed = true;
          }
        },
        {}, wait.get(), 250);
    // Tested before anything in check is read, because an abandoned worker may still be writing to
    // it. No message appears, as the user asked for the cancellation.
    if (ran == MVWaitResult::Cancelled) {
      (void)mrvSetOption(ctx, kMathematicalCheckOption, savedOption);
      wait->hide();
      arrowCursor();
      emptyPinFields();
      setOkEnabled(false);
      return false;
    }
    if (check->failed)
      throw std::runtime_error(check->error);
    if (!check->available)
      return failed(tr("Nie udało się pobrać z serwera PUK'u do karty."));
    wait->hide();
    arrowCursor();
    // Runs on this thread and blocks it until the service has answered.
    adminPin = service->getAdminPin(libraryPath, label, serialNumber);
    (void)mrvSetOption(ctx, kMathematicalCheckOption, savedOption);
    (void)mrvLogoutDevice(ctx);
    // An empty answer counts as no PIN, and the caller then ends without trying the card.
    return !adminPin.isEmpty();
  } catch (const std::exception& e) {
    (void)mrvSetOption(ctx, kMathematicalCheckOption, savedOption);
    return failed(QString::fromUtf8(e.what()));
  }
#else
  // This build has no card service client: no administrator PIN is available.
  (void)adminPin;
  (void)mrvSetOption(ctx, kMathematicalCheckOption, savedOption);
  return failed(tr("Nie udało się pobrać z serwera PUK'u do karty."));
#endif
}

// True only for unblocking the card PIN in an IDPrime module. A token with Digital in its label
// holds the signature PIN, for which the user types the PUK. The label comes from the lookup just
// made, not from the remembered one.
bool ChangePinDialog::idPrimeCardPinUnblock(const QString& foundLabel) const
{
  return dialogType == UNBLOCK_PIN && isIdPrimePath(libraryPath) && !foundLabel.contains(QLatin1String("Digital"));
}

// Runs for the OK button and, through keyPressEvent, for Return and Enter. Nothing is sent to the
// card until the module, the slots, the token's identity and the entries have been checked, in
// that order. Only success closes the dialog; after an error it stays open for another attempt.
void ChangePinDialog::on_buttonBox_accepted()
{
  // Each its own buffer, wiped on every way out.
  QString oldPin = ownCopy(ui->actualCodeLineEdit->text());
  QString newPin = ownCopy(ui->newCodeLineEdit->text());
  QString repeated = ownCopy(ui->newCodeConfirmLineEdit->text());
  // Holds pointers to the three strings, not copies. It is declared after them and so destroyed
  // before them, while they still exist. As getAdminPinForThales writes into oldPin, the fetched
  // administrator PIN is wiped here too.
  struct Wipe {
    QString* texts[3];
    ~Wipe()
    {
      for (QString* t : texts)
        mvWipeInPlace(*t);
    }
  } wipe{{&oldPin, &newPin, &repeated}};

  // For an IDPrime card PIN the old entry is empty at this point, so any typed new PIN passes.
  if (oldPin == newPin) {
    emptyPinFields();
    message(QMessageBox::Critical,
            tr("Wystąpił błąd!\n") + tr("Podany PIN jest taki sam jak poprzedni. Proszę wprowadzić inny PIN!"));
    return;
  }
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  // Module and slots are read afresh, because the card may have been removed or exchanged since
  // the dialog was opened.
  const int loaded = p11.initLibrary(libraryPath);
  if (loaded != 0) {
    message(QMessageBox::Critical, Pkcs11Utils::getErrorText(loaded));
    return;
  }
  int count = 0;
  const int slots = p11.initSlots(count);
  if (slots == Pkcs11Utils::P11R_NO_CARD) {
    message(QMessageBox::Warning, tr("Nie znaleziono karty."));
    return;
  }
  if (slots == Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR) {
    message(QMessageBox::Critical, tr("Nie można pobrać informacji o tokenie."));
    return;
  }
  if (slots == Pkcs11Utils::P11R_NO_READER) {
    message(QMessageBox::Warning, tr("Nie znaleziono czytnika."));
    return;
  }

  // getTokenInfo gets copies, because it writes back what it found; the members must keep the
  // expected values for the comparison below.
  QString foundLabel = label, foundSerial = serialNumber, foundSlot = slotDescription, foundModel = model,
          foundMaker = manufacturerId;
  const int lookup = p11.getTokenInfo(foundLabel, foundSerial, foundSlot, foundModel, foundMaker);
  if (lookup != 0) {
    QString text = Pkcs11Utils::getErrorText(lookup);
    if (lookup == Pkcs11Utils::P11R_MORE_THAN_ONE_CARD)
      text += dialogType == UNBLOCK_PIN
                  ? tr("\nPozostaw podłączoną jedynie kartę, którą chcesz odblokować.")
                  : tr("\nPozostaw podłączoną jedynie kartę, dla której chcesz przeprowadzić zmianę kodu PIN.");
    message(QMessageBox::Critical, text);
    return;
  }
  // Name, serial number and reader must all match. The PIN operation therefore does not reach
  // another card that happens to answer, and a different reader name alone is enough to stop.
  if (foundLabel != label || foundSerial != serialNumber || foundSlot != slotDescription) {
    const QString sep = QStringLiteral(": ");
    const QChar nl = QLatin1Char('\n');
    message(QMessageBox::Warning, tr("Nie znaleziono oczekiwanej karty!") + nl + nl + tr("Nazwa tokenu") + sep + label +
                                      nl + tr("Numer seryjny karty") + sep + serialNumber + nl + tr("Czytnik") + sep +
                                      slotDescription + nl + tr("Typ karty") + sep + model + nl);
    return;
  }

  const bool adminFromService = idPrimeCardPinUnblock(foundLabel);
  // When the service supplies the administrator PIN, the empty old field is expected, and the new
  // PIN and its repetition are required instead. In the other cases an empty repetition is caught
  // by the comparison that follows.
  const bool missing = adminFromService ? (newPin.isEmpty() || repeated.isEmpty())
                                        : (newPin.isEmpty() || oldPin.isEmpty());
  if (missing) {
    message(QMessageBox::Warning, tr("Nie wszystkie wymagane pola zostały uzupełnione."));
    emptyPinFields();
    setOkEnabled(false);
    return;
  }
  // The full comparison of the two entries; checkPin compared lengths only, so 123456 and 123465
  // get this far.
  if (repeated != newPin) {
    message(QMessageBox::Warning, tr("Niepoprawnie powtórzone hasło."));
    emptyPinFields();
    setOkEnabled(false);
    return;
  }

  int rc = 0;
  QString success;
  if (dialogType == UNBLOCK_PIN) {
    // On success oldPin holds the administrator PIN and is used below just like a typed PUK.
    if (adminFromService && !getAdminPinForThales(oldPin)) {
      arrowCursor();
      return;
    }
    // cannotUnblock is what getPinInfo reported during preparation; when it is set, the PIN is
    // initialised anew instead of being unlocked.
    rc = cannotUnblock ? p11.initPin(oldPin, newPin) : p11.unlockPin(oldPin, newPin);
    success = tr("Karta odblokowana.");
  } else {
    rc = p11.changePin(oldPin, newPin);
    success = tr("PIN zmieniony.");
  }

  if (rc == Pkcs11Utils::P11R_OK) {
    message(QMessageBox::Information, success);
    // What the caller may read back once the fields are emptied.
    mvWipeInPlace(acceptedOldPin);
    mvWipeInPlace(acceptedNewPin);
    // Taken from the field rather than from oldPin, so a downloaded administrator PIN is not kept.
    // Both copies must be made before accept, which runs done and empties the fields.
    acceptedOldPin = ownCopy(ui->actualCodeLineEdit->text());
    acceptedNewPin = ownCopy(newPin);
    // From now on getOldPin and getNewPin return the copies.
    acceptedPinsKept = true;
    accept();
    return;
  }
  if (rc == Pkcs11Utils::P11R_WRONG_PIN) {
    if (dialogType == UNBLOCK_PIN) {
      message(QMessageBox::Warning, tr("Nieprawidłowy kod PUK."));
      return;
    }
    int minLen = 0, maxLen = 0, tries = 0;
    // A local copy, so that this query for the status does not alter the value with which the
    // dialog was prepared.
    bool noUnblock = cannotUnblock;
    PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
    const int info = p11.getPinInfo(minLen, maxLen, state, tries, noUnblock);
    QString status;
    // The order matters: a failed query leaves the numbers meaningless and must not be read as 0
    // tries. With a valid answer, 0 tries count as blocked even if the state says otherwise, and 2
    // tries are shown as the number left.
    if (info != 0 || state == PKCS11Device::PINSTATE_UNKNOWN || state == PKCS11Device::PINSTATE_NOT_INITIALIZED)
      status = tr("Stan PIN'u nieznany.");
    else if (state == PKCS11Device::PINSTATE_BLOCKED || tries < 1)
      status = tr("PIN zablokowany.");
    else
      status = tr("Pozostała liczba prób: ") + QString::number(tries);
    ui->actualCodelHealthLabel->setText(status);
    ui->actualCodelHealthLabel->show();
    message(QMessageBox::Warning, Pkcs11Utils::getErrorText(rc) + QLatin1Char('\n') + status);
    return;
  }
  message(QMessageBox::Critical, tr("Wystąpił błąd!\n") + Pkcs11Utils::getErrorText(rc));
}

void ChangePinDialog::on_detailsButton_clicked()
{
  // isHidden looks at the panel's own flag. The button is then set from the result, so arrow and
  // panel agree even though the click has already toggled the button.
  ui->detailsInfoWidget->setVisible(ui->detailsInfoWidget->isHidden());
  ui->detailsButton->setChecked(ui->detailsInfoWidget->isVisible());
  adjustSize();
}

void ChangePinDialog::on_buttonBox_rejected()
{
  reject();
  close();
}

void ChangePinDialog::keyPressEvent(QKeyEvent* event)
{
  // Keys no field took: Return and Enter run OK while it is enabled; nothing
  // else (Escape included) reaches the default handling, so Escape never
  // closes the dialog.
  QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
  // The test for an enabled button keeps the keyboard from getting round the check of characters
  // and lengths.
  if (ok != nullptr && ok->isEnabled() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
    on_buttonBox_accepted();
  event->accept();
}

// QDialog's handler rejects a dialog that is still visible and so comes through done as well;
// switching off and wiping then simply happen twice.
void ChangePinDialog::closeEvent(QCloseEvent* event)
{
  loggingOff();
  emptyPinFields();
  QDialog::closeEvent(event);
}

void ChangePinDialog::showEvent(QShowEvent* event)
{
  // Closing switched the logging off, so a dialog that is shown again needs it switched on once
  // more.
  loggingOn();
  QDialog::showEvent(event);
}

void ChangePinDialog::showLengths()
{
  // tr replaces %n with the maximum and picks the plural form by it, then arg puts the minimum in
  // place of %1. Limits of 6 and 16 give the Polish text "od 6 do 16 znaków".
  QString text = tr("od %1 do %n znaków", nullptr, static_cast<int>(pinMaxLength)).arg(pinMinLength);
  if (profilePolicy)
    text += QLatin1Char(' ') + tr("(wymóg profilu karty)");
  ui->codeLengthInfo->setText(text);
}

void ChangePinDialog::changeEvent(QEvent* event)
{
  // Qt sends this event when a translator is installed or removed while the dialog exists.
  if (event->type() == QEvent::LanguageChange)
    ui->retranslateUi(this);
  QDialog::changeEvent(event);
}

void ChangePinDialog::done(int result)
{
  // accept() and reject() do not pass through closeEvent: the PINs go and the
  // logging is switched off here as well.
  loggingOff();
  // Comes before QDialog::done, which hides the dialog and lets exec return, so the caller finds
  // empty fields and gets the PINs from the accepted copies.
  emptyPinFields();
  QDialog::done(result);
}
