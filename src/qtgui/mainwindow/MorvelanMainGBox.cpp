/*
 * Shows the action buttons of one view at a time and turns clicks into dialogs, companion programs
 * or card checks. PIN change and diagnostics first test the profile, then search the configured
 * PKCS#11 modules on a worker thread while a wait dialog shows. The worker reports by signals
 * instead of opening boxes itself, and they reach this object's thread as queued calls. The slots
 * that show a box or end the wait go through inOrder(), so what arrives while a box is open runs
 * after it, in order of arrival. boxOpen, deferred, waitDialog and cardCheckBinding are used on
 * the GUI thread alone.
 */
#include "mainwindow/MorvelanMainGBox.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStringList>
#include <QRunnable>
#include <QScrollBar>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cards/ChangePinDialog.h"
#include "cards/ChangeTokenPinWindow.h"
#include "cards/Pkcs11Utils.h"
#include "cardservice/PleaseWaitDialog.h"
#include "engine/MVSecret.h"
#include "engine/MVWorkerThreads.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/InstallPaths.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/MorvelanSignatureGui.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/net/tsclient.h"
#include "ui_MorvelanMainGBox.h"

namespace {

// Guards programsOverride, which setProgramsFolder() writes and programsFolder() reads.
QMutex programsMutex;
QString programsOverride;

QString appTitle() { return appDisplayName(); }

// getUserCrt's code when the engine's authentication ended without a
// certificate (EMRV_AUTH_ERROR): the user cancelled, or was already told.
constexpr int kAuthenticationEnded = 209;

// Blocks until the box is closed and bypasses inOrder(), so it belongs in click handlers on the
// GUI thread; the worker emits showCritical() instead.
void criticalBox(const QString& title, const QString& text, QMessageBox::StandardButton button = QMessageBox::Ok)
{
  QMessageBox box(QMessageBox::Critical, title, text, button);
  box.exec();
}

// The profile's ';'-separated module list through the C interface: this runs
// on a worker, where the engine's reader (which shows its own box) must not.
int readModuleList(QString& list)
{
  // Cleared first, so that a failing call leaves an empty list and not the caller's old text.
  list.clear();
  MrvProfile* p = mrvGuiCtx != nullptr ? mrvGuiCtx->profile : nullptr;
  if (p == nullptr)
    return 20;
  long length = 0;
  // The attribute is asked for twice: without a buffer the call yields the length, then the second
  // call fills the buffer. Codes up to 10 are accepted, larger ones end the reading.
  int rc = mrvGetProfileAttr(p, MRVPROFILE_ATTR_PKCS11_LIB_LIST, nullptr, &length);
  if (rc > 10)
    return rc;
  // A negative length, or one above 1048576 bytes, is refused before it can size the buffer.
  if (length < 0 || length > (1 << 20))
    return 20;
  std::vector<char> buf(static_cast<std::size_t>(length) + 1, '\0');
  // The size offered now counts the extra byte: a length of 40 gives a buffer of 41.
  length = static_cast<long>(buf.size());
  rc = mrvGetProfileAttr(p, MRVPROFILE_ATTR_PKCS11_LIB_LIST, buf.data(), &length);
  if (rc > 10)
    return rc;
  list = QString::fromUtf8(buf.data(), static_cast<int>(std::strlen(buf.data())));
  return rc;
}

// Ties a button to its picture and view through a pointer to a form member, so that one loop can
// set up, show or fit the buttons. The table itself holds no widget and needs a form instance to
// reach one.
struct ButtonPicture {
  MenuCustomButton* Ui_MorvelanMainGBox::*button;
  const char* picture;
  int view;  // 1 basic, 0 advanced, 2 cards
};

// A new button needs a row here: without one, the constructor gives it no picture and showView()
// neither shows nor hides it.
const ButtonPicture kButtons[] = {
    {&Ui_MorvelanMainGBox::SignatureButton, "Podpisz.svg", 1},
    {&Ui_MorvelanMainGBox::SealButton, "Pieczetuj.svg", 1},
    {&Ui_MorvelanMainGBox::VerifySignatureButton, "Weryfikuj.svg", 1},
    {&Ui_MorvelanMainGBox::ContrSignatureButton, "Kontrasygnata.svg", 0},
    {&Ui_MorvelanMainGBox::TimestampButton, "Znakuj czasem.svg", 0},
    {&Ui_MorvelanMainGBox::ChangePinButton, "Zmien pin.svg", 2},
    {&Ui_MorvelanMainGBox::UnlockCardButton, "Odblokuj.svg", 2},
    {&Ui_MorvelanMainGBox::TimeStampLoginButton, "Znacznik Login.svg", 0},
    {&Ui_MorvelanMainGBox::XmlSignatureButton, "Podpisz z zalacznikiem.svg", 0},
    {&Ui_MorvelanMainGBox::CardDiagnosticButton, "Diagnostyka.svg", 2},
    {&Ui_MorvelanMainGBox::RezedeButton, "Odnowienie certyfikatu.svg", 2},
    {&Ui_MorvelanMainGBox::TolvoActivationButton, "mobile.svg", 2},
};

// Null when no application object is set or when it is of another type, hence the test in each
// caller.
MorvelanSignatureGui* signatureGui(QObject* app) { return qobject_cast<MorvelanSignatureGui*>(app); }

// The width each side-bar button keeps for its text, also when the bar's
// scroll bar shows (the advanced and card views hold more buttons than the
// window's height).
constexpr int kButtonWidth = 150;

// The widest line of a button's text in its font.
int textWidth(const QPushButton* button)
{
  // Measured line by line, since a text may hold line breaks and only its widest line counts.
  const QFontMetrics fm(button->font());
  int width = 0;
  for (const QString& line : button->text().split(QLatin1Char('\n')))
    width = std::max(width, fm.horizontalAdvance(line));
  return width;
}

// The button's font as the form gave it, kept before the first fitting
// shrinks it: a new language fits its texts again from there.
constexpr const char* kFormFont = "mvFormFont";

}  // namespace

MorvelanMainGBox::MorvelanMainGBox(QWidget* parent) : QGroupBox(parent), ui(new Ui_MorvelanMainGBox)
{
  ui->setupUi(this);
  // Room for the buttons, their margins and the scroll bar beside them.
  ui->scrollArea->verticalScrollBar()->ensurePolished();
  const QMargins margins = ui->buttonsLayout->contentsMargins();
  ui->scrollArea->setMinimumWidth(kButtonWidth + margins.left() + margins.right() +
                                  ui->scrollArea->verticalScrollBar()->sizeHint().width());
  for (const ButtonPicture& b : kButtons) {
    MenuCustomButton* button = ui.get()->*b.button;
    button->custom_setImage(QStringLiteral(":/images/images/") + QString::fromLatin1(b.picture));
    // Only the basic buttons start visible, matching the view the main window names when it is
    // built.
    button->setVisible(b.view == 1);
  }
  // These use the default connection type: emitted on the GUI thread, the slots run at once;
  // emitted by the worker, they are queued to the GUI thread. The worker relies on this to keep
  // boxes off its own thread.
  connect(this, &MorvelanMainGBox::hideWait, this, &MorvelanMainGBox::on_hideWait);
  connect(this, &MorvelanMainGBox::showWait, this, &MorvelanMainGBox::on_showWait);
  connect(this, &MorvelanMainGBox::showCritical, this, &MorvelanMainGBox::on_showCritical);
  connect(this, &MorvelanMainGBox::showWarning, this, &MorvelanMainGBox::on_showWarning);
  connect(this, &MorvelanMainGBox::showMorvelanMessageBox, this, &MorvelanMainGBox::on_showMorvelanMessageBox);
}

MorvelanMainGBox::~MorvelanMainGBox()
{
  // The check's signals are queued to this object; it must not outlive it.
  if (cardCheck.valid())
    cardCheck.wait();
  // A ready future only means that the check has returned; the pool is waited for as well, so that
  // its runnable has ended before the members go.
  cardCheckPool.waitForDone();
  delete waitDialog;
}

void MorvelanMainGBox::setApp(QObject* application)
{
  app = application;
}

void MorvelanMainGBox::setProgramsFolder(const QString& folder)
{
  QMutexLocker lock(&programsMutex);
  programsOverride = folder;
}

QString MorvelanMainGBox::programsFolder()
{
  QMutexLocker lock(&programsMutex);
  if (!programsOverride.isEmpty())
    return programsOverride;
  // The companions lie in bin/ beside each other, under the prefix or in the
  // tree the running program belongs to.
  return QFileInfo(installpaths::find(QStringLiteral("bin/morvelan_rezede"))).path();
}

void MorvelanMainGBox::showView(int view)
{
  if (view != 0 && view != 1 && view != 2)
    return;
  for (const ButtonPicture& b : kButtons)
    (ui.get()->*b.button)->setVisible(b.view == view);
  // Basic buttons keep the form's font; only the other two views are fitted to the width.
  if (view == 1)
    return;
  for (const ButtonPicture& b : kButtons)
    if (b.view == view)
      checkButtonSize(ui.get()->*b.button);
}

// Shrinks the font one point at a time until both the size hint and the widest line are within
// kButtonWidth: a 10 point text that first fits at 8 is measured at 10, 9 and 8. A font sized in
// pixels reports a point size of -1 and is left alone.
void MorvelanMainGBox::checkButtonSize(QPushButton* button)
{
  if (button == nullptr)
    return;
  // Stored once only; a later call would otherwise save an already shrunken font as the form's.
  if (!button->property(kFormFont).isValid())
    button->setProperty(kFormFont, button->font());
  QFont font = button->font();
  // A point size of 1 is the floor: a text that never fits must not loop.
  while ((button->sizeHint().width() > kButtonWidth || textWidth(button) > kButtonWidth) && font.pointSize() > 1) {
    font.setPointSize(font.pointSize() - 1);
    button->setFont(font);
  }
}

void MorvelanMainGBox::changeEvent(QEvent* event)
{
  if (event != nullptr && event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    // The new texts have other widths: each shown button is fitted again
    // from the form's font, as the view fitted it in the first language.
    for (const ButtonPicture& b : kButtons) {
      // isHidden() tells whether the button itself was hidden, so the buttons of the current view
      // are fitted even while the whole window is hidden. Those of another view just get their
      // form font back and are fitted by the next showView().
      MenuCustomButton* button = ui.get()->*b.button;
      const QVariant form = button->property(kFormFont);
      if (form.isValid())
        button->setFont(form.value<QFont>());
      if (b.view != 1 && !button->isHidden())
        checkButtonSize(button);
    }
    if (layout() != nullptr)
      layout()->invalidate();
  }
  QGroupBox::changeEvent(event);
}

// ---------------------------------------------------------------- action dialogs

void MorvelanMainGBox::on_SignatureButton_clicked()
{
  ui->SignatureButton->setFocusPolicy(Qt::NoFocus);
  // Emitted before the dialog starts, so that the main window is out of the way while the action
  // runs; the other handlers that open an action dialog keep this order.
  Q_EMIT mainWindowVisibleRequest(false);
  if (MorvelanSignatureGui* gui = signatureGui(app))
    gui->startSignatureDialog(false);
}

void MorvelanMainGBox::on_SealButton_clicked()
{
  ui->SealButton->setFocusPolicy(Qt::NoFocus);
  if (mrvGuiCtx == nullptr || !mrvGuiCtx->prepareProfile(false))
    return;
  QString address, sealId, user;
  // Asked while the main window still shows: without a remote seal configuration the handler
  // returns before any request to hide it.
  if (mrvGuiCtx->getVardoConfigurationInt(&address, &sealId, &user) != 0) {
    criticalBox(appTitle(),
                tr("Pieczęć zdalna nie jest skonfigurowana. Jeśli chcesz skonfigurować pieczęć zdalną naciśnij "
                   "przycisk „Anuluj”, a później wejdź do ustawień programu i w zakładce „mrvSeal” wprowadź dane "
                   "konfiguracyjne.") +
                    QLatin1Char('\n') + tr("Jeśli masz pieczęć na karcie użyj klawisza Podpisz."),
                QMessageBox::Cancel);
    return;
  }
  Q_EMIT mainWindowVisibleRequest(false);
  if (MorvelanSignatureGui* gui = signatureGui(app))
    gui->startSignatureDialog(true);
}

void MorvelanMainGBox::on_VerifySignatureButton_clicked()
{
  ui->VerifySignatureButton->setFocusPolicy(Qt::NoFocus);
  Q_EMIT mainWindowVisibleRequest(false);
  if (MorvelanSignatureGui* gui = signatureGui(app))
    gui->startVerifyDialog();
}

void MorvelanMainGBox::on_ContrSignatureButton_clicked()
{
  ui->ContrSignatureButton->setFocusPolicy(Qt::NoFocus);
  Q_EMIT mainWindowVisibleRequest(false);
  if (MorvelanSignatureGui* gui = signatureGui(app))
    gui->startContrSignatureWizard();
}

void MorvelanMainGBox::on_TimestampButton_clicked()
{
  ui->TimestampButton->setFocusPolicy(Qt::NoFocus);
  Q_EMIT mainWindowVisibleRequest(false);
  if (MorvelanSignatureGui* gui = signatureGui(app))
    gui->startTimestampDialog();
}

void MorvelanMainGBox::on_XmlSignatureButton_clicked()
{
  ui->XmlSignatureButton->setFocusPolicy(Qt::NoFocus);
  Q_EMIT mainWindowVisibleRequest(false);
  if (MorvelanSignatureGui* gui = signatureGui(app))
    gui->startXmlSignatureDialog();
}

// ---------------------------------------------------------------- card functions

bool MorvelanMainGBox::cardProfileReady(bool viaSignal)
{
  // The order matters: init() runs only after the profile was prepared, and profileType is read
  // only after both have succeeded.
  if (mrvGuiCtx == nullptr || !mrvGuiCtx->prepareProfile(false) || !mrvGuiCtx->init())
    return false;
  if (mrvGuiCtx->profileType == MRVPROFILE_TYPE_PKCS11)
    return true;
  const QString text = tr("Opcje karty są dostępne tylko dla profilu używającego urządzenia PKCS#11.");
  // The signal leads to on_showCritical(), which waits its turn behind an open box; criticalBox()
  // shows its box at once.
  if (viaSignal)
    Q_EMIT showCritical(appTitle(), text);
  else
    criticalBox(appTitle(), text);
  return false;
}

void MorvelanMainGBox::startCardCheck(void (MorvelanMainGBox::*open)())
{
  // Emitted on the GUI thread, so the wait dialog is up before the worker starts and can send its
  // first hideWait().
  Q_EMIT showWait();
  // The last check's binding goes first; otherwise a success would open that check's window as
  // well.
  QObject::disconnect(cardCheckBinding);
  cardCheckBinding = connect(this, &MorvelanMainGBox::finishedCheckIfCardIsAvaliable, this, open);
  // Held by a shared pointer because a packaged_task cannot be copied, while the function given to
  // the runnable must be copyable. The future kept in cardCheck lets the destructor wait for the
  // result.
  auto task = std::make_shared<std::packaged_task<bool()>>([this] { return checkIfCardIsAvailable(); });
  cardCheck = task->get_future();
  cardCheckPool.start(QRunnable::create([task] {
    mvworkers::markThread();
    (*task)();
  }));
}

void MorvelanMainGBox::endCardCheck()
{
  // Disconnecting an empty handle does nothing, so the slots that open a window and on_hideWait()
  // may both call this for one check.
  QObject::disconnect(cardCheckBinding);
  cardCheckBinding = QMetaObject::Connection();
}

void MorvelanMainGBox::on_ChangePinButton_clicked()
{
  ui->ChangePinButton->setFocusPolicy(Qt::NoFocus);
  if (!cardProfileReady(false))
    return;
  startCardCheck(&MorvelanMainGBox::on_startChangeTokenPinWindow);
}

void MorvelanMainGBox::on_CardDiagnosticButton_clicked()
{
  ui->CardDiagnosticButton->setFocusPolicy(Qt::NoFocus);
  if (!cardProfileReady(true))
    return;
  startCardCheck(&MorvelanMainGBox::on_startCardDiagnosticDialog);
}

void MorvelanMainGBox::on_startChangeTokenPinWindow()
{
  // Waits behind an open box, such as the load failure of an earlier module in the list. When the
  // step runs, emitting hideWait() calls on_hideWait() directly, so the wait dialog is gone before
  // the window is built.
  inOrder([this] {
    Q_EMIT hideWait();
    endCardCheck();
    try {
      auto* window = new ChangeTokenPinWindow(this);
      window->show();
    } catch (...) {
    }
  });
}

void MorvelanMainGBox::on_startCardDiagnosticDialog()
{
  inOrder([this] {
    Q_EMIT hideWait();
    endCardCheck();
    if (MorvelanSignatureGui* gui = signatureGui(app))
      gui->startCardDiagnosticDialog();
  });
}

// Runs on the pool's worker. Modules are tried in list order and the first usable one ends the
// search. `answered` records that some module loaded and reported on its reader, card or token,
// which spares the user the final message that no library was found. With the list "a.so; ;b.so",
// where a.so does not load and b.so finds no card, the blank entry is skipped, the user gets a
// load message and then a warning, and the method returns false after hideWait().
bool MorvelanMainGBox::checkIfCardIsAvailable()
{
  QString list;
  const int listRc = readModuleList(list);
  if (listRc > 10) {
    Q_EMIT showCritical(tr("Błąd!"), tr("Błąd konfiguracji.\n(mrvGetProfileAttr : ") + QString::number(listRc) +
                                         QLatin1Char(')'));
    // An empty list splits into one empty entry, which the loop skips, so this failure is followed
    // by the final message about a missing library.
    list.clear();
  }

  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  const QString downloadLink = QStringLiteral("<a href=\"%1\">Dalvon</a>").arg(QString::fromLatin1(DALVON_DOWNLOAD_PAGE));
  bool answered = false;
  for (const QString& entry : list.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
    const QString path = entry.trimmed();
    if (path.isEmpty())
      continue;

    const int loaded = p11.initLibrary(path);
    if (loaded != 0) {
      QString hint;
      if (path.contains(QLatin1String("IDPrimePKCS11")))
        hint = tr("Proszę zainstalować oprogramowanie SAC ze strony Dalvon ") + downloadLink;
      else if (path.contains(QLatin1String("novarip11.dll")) || path.contains(QLatin1String("libkarvenp11")))
        hint = tr("Proszę zainstalować oprogramowanie KARVEN ze strony ") + downloadLink;
      Q_EMIT showMorvelanMessageBox(
          appTitle(), Pkcs11Utils::getErrorText(loaded) + QStringLiteral("<br>") + hint +
                          tr(" i uruchomić ponownie MORVELAN Signature.") + QStringLiteral("<br>") +
                          tr("Brak instalacji tego oprogramowania może spowodować, że karta nie będzie widoczna."));
      continue;
    }

    QString tolvoAddress;
    if (Pkcs11Utils::isKarvenLib(path) && MVGuiUtils::getTolvoAdressFromConfig(tolvoAddress)) {
      QString host, user, password;
      int port = 0;
      // The proxy is looked up for the module's configured address and handed over before the
      // slots are read. With neither a host nor a port the module is left as it is.
      if (MVGuiUtils::getProxyForUrl(tolvoAddress, host, &port, user, password) && (port != 0 || !host.isEmpty())) {
        // A module without the maker's proxy function keeps its own settings;
        // only a refusal is worth telling.
        const int rc = p11.setProxy(host, port, user, password);
        if (rc != 0 && rc != P11U_NO_VENDOR_FUNCTION)
          Q_EMIT showWarning(appTitle(), tr("Nie można ustawić proxy."));
      }
      // Reached whether or not a proxy was found or accepted, so the password is wiped on each of
      // these paths.
      mvWipe(password);
    }

    int count = 0;
    const int slots = p11.initSlots(count);
    // The results tested here and below pass the search on to the next module; any other value
    // counts as success and ends it.
    if (slots == P11U_NO_READER || slots == P11U_NO_CARD) {
      Q_EMIT showWarning(appTitle(), tr("Nie znaleziono karty.") + tr(" Dla biblioteki ") + path);
      answered = true;
      continue;
    }
    if (slots == P11U_NO_TOKEN_INFO) {
      Q_EMIT showCritical(appTitle(), tr("Nie można pobrać informacji o tokenie.") + tr(" Dla biblioteki ") + path);
      answered = true;
      continue;
    }
    // Stored before the signal, so that the path is in place when the GUI thread opens the window.
    // No hideWait() is sent on this path: the slot bound by startCardCheck() emits it.
    cardwindows::setCheckedModulePath(path);
    Q_EMIT finishedCheckIfCardIsAvaliable();
    return true;
  }

  if (!answered)
    Q_EMIT showCritical(appTitle(), tr("Nie znaleziono żadnej biblioteki. Proszę zainstalować oprogramowanie SAC i "
                                       "KARVEN ze strony ") +
                                        QString::fromLatin1(DALVON_DOWNLOAD_PAGE));
  // Sent last, so that it is queued behind the messages above: the wait dialog and the window
  // binding go once their boxes are closed.
  Q_EMIT hideWait();
  return false;
}

void MorvelanMainGBox::on_UnlockCardButton_clicked()
{
  ui->UnlockCardButton->setFocusPolicy(Qt::NoFocus);
  if (!cardProfileReady(false))
    return;
  // Unlocking does without the worker's search: the dialog is set up on the GUI thread under a
  // wait cursor. The arrow comes back before exec() and also when an exception is thrown.
  try {
    setCursor(Qt::WaitCursor);
    ChangePinDialog dialog(nullptr);
    const bool ready = dialog.initCustomComponents(ChangePinDialog::UnblockPin, TokenDescription());
    setCursor(Qt::ArrowCursor);
    if (ready)
      dialog.exec();
  } catch (...) {
    setCursor(Qt::ArrowCursor);
  }
}

// ---------------------------------------------------------------- companion programs

bool MorvelanMainGBox::startCompanion(const char* program)
{
  // Started directly, without a shell: a program that is missing or cannot
  // run makes the start fail here instead of in a background shell.
  return QProcess::startDetached(programsFolder() + QLatin1Char('/') + QString::fromLatin1(program), QStringList());
}

void MorvelanMainGBox::on_RezedeButton_clicked()
{
  ui->RezedeButton->setFocusPolicy(Qt::NoFocus);
  // False covers only a failed start; how the program ends later is not watched.
  if (!startCompanion("morvelan_rezede"))
    criticalBox(appTitle(), tr("Wystąpił błąd podczas uruchamiania MORVELAN Odnowienie Certyfikatu!!!"));
}

void MorvelanMainGBox::on_TolvoActivationButton_clicked()
{
  ui->TolvoActivationButton->setFocusPolicy(Qt::NoFocus);
  if (!startCompanion("morvelan_tolvoconfiguration"))
    criticalBox(appTitle(), tr("Wystąpił błąd podczas uruchamiania MORVELAN Tolvo Konfiguracja!!!"));
}

// ---------------------------------------------------------------- time-stamp login

void MorvelanMainGBox::on_TimeStampLoginButton_clicked()
{
  ui->TimeStampLoginButton->setFocusPolicy(Qt::NoFocus);
  if (mrvGuiCtx == nullptr || !mrvGuiCtx->prepareProfile(false) || !mrvGuiCtx->init())
    return;
  MrvGuiCtx* engine = mrvGuiCtx;
  // A certificate the engine still keeps is its own; forgetting it without
  // releasing it would leak it.
  auto releaseKept = [engine](SignedCertificate* mine) {
    if (engine->userSigCert != nullptr && engine->userSigCert != mine)
      mrvDeleteObject(engine->userSigCert);
    engine->clearUserSigCertificate();
  };
  // Drops a certificate kept from an earlier choice before getUserCrt() asks for a new one.
  releaseKept(nullptr);

  const QString failure = tr("Wystąpił błąd podczas wyboru certyfikatu!");
  SignedCertificate* certificate = nullptr;
  const int rc = engine->getUserCrt(&certificate, 1, true, true);
  // A failed authentication has told its cause, and a cancelled PIN or
  // choice is no error: neither gets a second box.
  if (rc == kAuthenticationEnded)
    return;
  if (rc > 10 || certificate == nullptr) {
    criticalBox(appTitle(), failure);
    return;
  }

  std::string login, password;
  if (getTimeStampLoginAndPassword(certificate, login, password) != 0) {
    criticalBox(appTitle(), failure);
  } else {
    std::string address;
    // The address is optional: if it cannot be read or is empty, its line is left out and the
    // login and password are still shown.
    const bool haveAddress =
        engine->ctx != nullptr && getDalvonAddress(engine->ctx, address) == 0 && !address.empty();
    QString text = tr("Dane do logowania do serwera znakowania czasem: ") + QLatin1Char('\n');
    if (haveAddress)
      text += tr("Adres: ") + QString::fromStdString(address) + QLatin1Char('\n');
    text += tr("Login: ") + QString::fromStdString(login) + QLatin1Char('\n');
    QString secret = QString::fromStdString(password);
    text += tr("Hasło: ") + secret;
    MorvelanMessageBox box(QMessageBox::Information, appTitle(), text);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
    // The box's label shares the text's buffer: wiped in place before the
    // box lets it go.
    mvWipeInPlace(text);
    // secret and text hold separate copies of the password, so each needs its own wipe.
    mvWipe(secret);
    mvWipe(text);
  }
  std::fill(password.begin(), password.end(), '\0');

  // When both pointers are equal, the object is left to releaseKept() below and so is deleted
  // once; a certificate the engine does not keep is deleted here.
  if (certificate != engine->userSigCert)
    mrvDeleteObject(certificate);
  releaseKept(nullptr);
  engine->deinit(false);
}

// ---------------------------------------------------------------- message slots

void MorvelanMainGBox::inOrder(std::function<void()> step)
{
  // While a box is open, its exec() runs a nested event loop that goes on delivering queued
  // signals. Without this queue a second box would open on top of the first, or the wait would end
  // beneath it.
  if (boxOpen)
    deferred.push_back(std::move(step));
  else
    step();
}

void MorvelanMainGBox::runBox(QMessageBox& box)
{
  boxOpen = true;
  box.exec();
  boxOpen = false;
  // A deferred box runs its own exec and drains the rest itself.
  while (!boxOpen && !deferred.empty()) {
    // Taken out of the queue before it runs, since the step may open a box whose own runBox()
    // drains the rest. If warning B and a hide step wait behind box A, B runs from here, its
    // nested call runs the hide step, and this loop then finds the queue empty.
    std::function<void()> next = std::move(deferred.front());
    deferred.pop_front();
    next();
  }
}

void MorvelanMainGBox::on_showCritical(QString title, QString text)
{
  // Title and text are captured by value, because a deferred step runs after this slot has
  // returned.
  inOrder([this, title, text] {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    runBox(box);
  });
}

void MorvelanMainGBox::on_showWarning(QString title, QString text)
{
  inOrder([this, title, text] {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    runBox(box);
  });
}

void MorvelanMainGBox::on_showMorvelanMessageBox(QString title, QString text)
{
  inOrder([this, title, text] {
    MorvelanMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, nullptr, Qt::Dialog);
    // The texts built by the card check carry line breaks and a link as markup, which plain text
    // would show literally.
    box.setTextFormat(Qt::RichText);
    runBox(box);
  });
}

void MorvelanMainGBox::on_showWait()
{
  auto* next = new PleaseWaitDialog(nullptr);
  // waitDialog points to the new dialog before the old one is deleted: the old one's destructor
  // runs the event loop, where a queued hideWait() may arrive and remove the new dialog. Hence the
  // null test before show().
  PleaseWaitDialog* previous = waitDialog;
  waitDialog = next;
  delete previous;
  if (waitDialog != nullptr)
    waitDialog->show();
}

void MorvelanMainGBox::on_hideWait()
{
  // The end of a check, failed or not: its window binding goes with it.
  inOrder([this] {
    // Both calls tolerate having nothing to do, so a hideWait() that arrives after the wait has
    // ended changes no dialog or binding.
    hideWaitNow();
    endCardCheck();
  });
}

void MorvelanMainGBox::hideWaitNow()
{
  // Forgotten before it goes: its destructor runs the event loop, which may
  // deliver the next queued hideWait().
  if (PleaseWaitDialog* dialog = waitDialog) {
    waitDialog = nullptr;
    dialog->hide();
    delete dialog;
  }
  // Changed, not pushed: a pushed cursor would stay over every later window.
  if (QApplication::overrideCursor() != nullptr)
    QApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
}
