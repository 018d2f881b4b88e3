// The logins of a renewal: once per carrier and run, with a PIN the manager
// knows already or one the user types, retried or cancelled by the user; and
// the second login of an IDPrime card, to its main token with PIN#1.
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QLayout>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <memory>
#include <vector>

#include "actions/MVWorkerAction.h"
#include "cards/PinDialog.h"
#include "cards/Pkcs11Utils.h"
#include "engine/MVSecret.h"
#include "engine/MVWorkerThreads.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/OverrideCursor.h"
#include "rezede/RezedeificationManager.h"
#include "tolvo/TolvoAcceptOnDeviceDialog.h"
#include "tolvo/TolvoPinDialog.h"

namespace {

constexpr int kSigningKeyPin = 1;  // the PIN dialog's kinds
constexpr int kCardPin1 = 32;
// How long a cancelled remote-signing login may take to end before it is
// abandoned: the module ends its wait at once when its session closes.
constexpr int kLoginGraceMs = 500;
// The same for a login with a PIN held already, which works on the
// program's shared door to the module: the GUI thread waits longer before it
// goes on without it.
constexpr int kHeldLoginGraceMs = 5000;

bool answeredYes(const QString& text)
{
  OverrideCursor arrow(Qt::ArrowCursor);
  MorvelanMessageBox box(QMessageBox::Question, RezedeificationManager::tr("Błąd"), text,
                         QMessageBox::Yes | QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool retryAfterFailedLogin()
{
  return answeredYes(RezedeificationManager::tr("Wystąpił błąd podczas logowania do karty.\nCzy chcesz spróbować "
                                                "ponownie?"));
}

bool confirmCancel() { return answeredYes(RezedeificationManager::tr("Czy chcesz anulować recertyfikację?")); }

[[noreturn]] void cancelled() { throw RezedeificationException(RezedeificationManager::tr("Anulowano operację.")); }

// What the user types in the PIN dialog of `kind`; empty when the dialog was
// left without a PIN and the renewal goes on (a confirmed cancel throws).
QString typedPin(int kind, const QString& title)
{
  QString pin;
  {
    OverrideCursor arrow(Qt::ArrowCursor);
    PinDialog dialog(0, kind, nullptr, true, title);
    if (dialog.exec() == QDialog::Accepted)
      mvAppendCopy(pin, dialog.getPassword());
  }
  if (pin.isEmpty() && confirmCancel())
    cancelled();
  return pin;
}

// A remote-signing login as its worker sees it: the loaded module, a
// session of its own on the selected token, its own copy of the PIN. Shared
// by the GUI thread and the worker, so that a login abandoned after a cancel
// reaches nothing of the window and nothing of the program's shared door to
// the module.
class RemoteLogin {
public:
  RemoteLogin(std::shared_ptr<PKCS11LibInfo> module, int slotIndex, const QString& pin)
      : module_(std::move(module)), slotIndex_(slotIndex), pin_(pin.toLocal8Bit())
  {
  }
  ~RemoteLogin() { mvWipe(pin_); }
  RemoteLogin(const RemoteLogin&) = delete;
  RemoteLogin& operator=(const RemoteLogin&) = delete;

  // On the worker: the slot of the token as the last listing of slots with
  // a token counts it, a session there, C_Login, and the session closed
  // again (the login belongs to the token; the later steps log in anew).
  void run(const std::atomic<bool>& cancelled)
  {
    const CK_FUNCTION_LIST& f = module_->functions;
    CK_ULONG count = 0;
    std::vector<CK_SLOT_ID> slots;
    if (f.C_GetSlotList(CK_TRUE, nullptr, &count) == CKR_OK && count > 0 && count <= 65536) {
      slots.resize(count);
      if (f.C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK)
        count = 0;
      slots.resize(count);
    }
    if (slotIndex_ < 0 || static_cast<std::size_t>(slotIndex_) >= slots.size()) {
      rv_ = CKR_TOKEN_NOT_PRESENT;
      return;
    }
    CK_SESSION_HANDLE h = 0;
    CK_RV rv = f.C_OpenSession(slots[static_cast<std::size_t>(slotIndex_)], CKF_SERIAL_SESSION | CKF_RW_SESSION,
                               nullptr, nullptr, &h);
    if (rv != CKR_OK) {
      rv_ = rv;
      return;
    }
    session_.store(h);
    // A cancel before the session was published finds none to close.
    if (cancelled.load()) {
      endSession();
      rv_ = CKR_FUNCTION_CANCELED;
      return;
    }
    rv = f.C_Login(h, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin_.data()), static_cast<CK_ULONG>(pin_.size()));
    mvWipe(pin_);
    rv_ = rv == CKR_USER_ALREADY_LOGGED_IN ? CKR_OK : rv;
    endSession();
  }

  // Closes the login's session once, from whichever side comes first: on
  // the module the close also ends a login that waits for the phone.
  void endSession()
  {
    const CK_SESSION_HANDLE h = session_.exchange(0);
    if (h != 0)
      (void)module_->functions.C_CloseSession(h);
  }

  // The login's result for the window, once the work has ended.
  int result() const
  {
    switch (rv_) {
      case CKR_OK:
        return Pkcs11Utils::P11R_OK;
      case CKR_PIN_LOCKED:
        return Pkcs11Utils::P11R_PIN_BLOCKED;
      case CKR_PIN_INCORRECT:
      case CKR_PIN_INVALID:
      case CKR_PIN_LEN_RANGE:
        return Pkcs11Utils::P11R_WRONG_PIN;
      default:
        return Pkcs11Utils::P11R_GENERAL_ERROR;
    }
  }

private:
  const std::shared_ptr<PKCS11LibInfo> module_;
  const int slotIndex_;
  QByteArray pin_;
  std::atomic<CK_SESSION_HANDLE> session_{0};
  CK_RV rv_ = CKR_GENERAL_ERROR;
};

// The login of `pin` to the selected remote-signing token while the phone
// confirmation shows: the login runs on a worker and the window keeps
// painting; the confirmation's cancel (its button or the Escape key) closes
// the login's session, which ends the module's wait for the phone, and ends
// the renewal's login with the cancel's text.
int loginOnPhoneApproval(const QString& pin)
{
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  std::shared_ptr<PKCS11LibInfo> module;
  const QByteArray path = p11.loadedLibraryPath().toUtf8();
  if (path.isEmpty() || !PKCS11Device::getHandle(path.constData(), module) || !module)
    return Pkcs11Utils::P11R_LIBRARY_INIT_ERROR;
  const auto login = std::make_shared<RemoteLogin>(std::move(module), p11.selectedSlotIndex(), pin);

  TolvoAcceptOnDeviceDialog confirm(nullptr);
  auto* cancel = new QPushButton(QCoreApplication::translate("PleaseWaitDialog", "Anuluj"), &confirm);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  confirm.layout()->addWidget(cancel);
  confirm.layout()->setAlignment(cancel, Qt::AlignHCenter);
  confirm.setFixedSize(confirm.layout()->sizeHint());

  MVWorkerAction action([login](const std::atomic<bool>& cancelled) { login->run(cancelled); });
  // The close goes to the module from a thread of its own, joined by the
  // program's end: the window never waits for the module's lock (only when
  // no thread can start, it does).
  action.setCanceller([login] {
    if (!mvworkers::start([login] { login->endSession(); }))
      login->endSession();
  });
  QEventLoop loop;
  QObject::connect(&action, &MVWorkerAction::finished, &loop, &QEventLoop::quit);
  QObject::connect(&action, &MVWorkerAction::cancelled, &loop, &QEventLoop::quit);
  QObject::connect(cancel, &QPushButton::clicked, &action, [cancel, &action] {
    cancel->setEnabled(false);
    action.cancel();
  });
  QObject::connect(&confirm, &QDialog::rejected, &action, &MVWorkerAction::cancel);
  confirm.show();
  action.start();
  if (action.isRunning())
    loop.exec();
  if (action.isCancelled()) {
    (void)action.waitFor(kLoginGraceMs);
    confirm.hide();
    cancelled();
  }
  confirm.hide();
  return login->result();
}

}  // namespace

int RezedeificationManager::loginWithHeldPin(const QString& pin)
{
  // The worker's own copy of the PIN, wiped when the last holder lets it go
  // (the caller wipes its own after a failure, even while an abandoned login
  // still runs).
  struct Held {
    QString pin;
    std::atomic<int> rc{Pkcs11Utils::P11R_GENERAL_ERROR};
    ~Held() { mvWipe(pin); }
  };
  const auto held = std::make_shared<Held>();
  mvAppendCopy(held->pin, pin);
  // A remote-signing token's module asks its service, which may wait for
  // the phone: the login runs on a worker behind the wait box, whose cancel
  // closes the login's session (from a thread of its own, so that the window
  // never waits for the module's lock).
  const MVWaitResult ran = mvRunWithWait(
      nullptr,
      [held](const std::atomic<bool>&) {
        held->rc.store(Pkcs11Utils::Instance().login(held->pin, CKU_USER));
        mvWipe(held->pin);
      },
      [] {
        if (!mvworkers::start([] { Pkcs11Utils::Instance().endPendingLogin(); }))
          Pkcs11Utils::Instance().endPendingLogin();
      },
      nullptr, kHeldLoginGraceMs);
  if (ran == MVWaitResult::Cancelled)
    cancelled();
  return held->rc.load();
}

void RezedeificationManager::loginToCard(int cardType)
{
  if (cardType != RezedeificationParameters::OLD_CARD && cardType != RezedeificationParameters::NEW_CARD)
    return;
  const bool old = cardType == RezedeificationParameters::OLD_CARD;
  bool& loggedIn = old ? m_oldCardLoggedIn : m_newCardLoggedIn;
  QString& typed = old ? m_oldCardPin : m_newCardPin;
  QString& known = old ? m_oldCardKnownPin : m_newCardKnownPin;
  const bool tolvo = old ? m_oldIsTolvo : m_newIsTolvo;
  if (loggedIn)
    return;
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();

  // A PIN known already is tried once; a rejected one is never sent again.
  // A known PIN that logs in becomes the carrier's PIN for the run's later
  // logins too (the writes log in with it after the known copy is erased).
  if (const QString& pin = !typed.isEmpty() ? typed : known; !pin.isEmpty()) {
    if (loginWithHeldPin(pin) == Pkcs11Utils::P11R_OK) {
      if (typed.isEmpty())
        mvAppendCopy(typed, known);
      loggedIn = true;
      return;
    }
    mvWipe(typed);
    mvWipe(known);
  }

  for (;;) {
    int rc = Pkcs11Utils::P11R_GENERAL_ERROR;
    if (tolvo) {
      TolvoPinDialog dialog(nullptr);
      if (dialog.exec() != QDialog::Accepted) {
        if (confirmCancel())
          cancelled();
        continue;
      }
      // Own copies: the dialog wipes its buffers when it goes.
      mvWipe(typed);
      mvAppendCopy(typed, dialog.getPassword());
      // The phone confirmation shows while the login waits for it.
      try {
        rc = loginOnPhoneApproval(typed);
      } catch (...) {
        mvWipe(typed);
        throw;
      }
    } else {
      QString pin = typedPin(kSigningKeyPin, m_title);
      if (pin.isEmpty())
        continue;
      mvWipe(typed);
      typed = pin;
      rc = p11.login(typed, CKU_USER);
    }
    if (rc == Pkcs11Utils::P11R_OK) {
      loggedIn = true;
      return;
    }
    mvWipe(typed);
    if (rc == Pkcs11Utils::P11R_PIN_BLOCKED)
      throw RezedeificationException(
          tr("PIN użytkownika jest zablokowany. Odblokuj PIN w programie MORVELAN Signature, a następnie ponownie "
             "uruchom proces recertyfikacji."));
    if (!retryAfterFailedLogin())
      cancelled();
  }
}

unsigned long RezedeificationManager::loginToBaseToken(const QString& tokenLabel)
{
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  for (;;) {
    QString pin = typedPin(kCardPin1, m_title);
    if (pin.isEmpty())
      continue;
    const int cut = tokenLabel.indexOf(QLatin1String(" (Digital"));
    const QString base = cut < 0 ? tokenLabel : tokenLabel.left(cut);
    QList<TokenDescription> tokens;
    (void)p11.getTokenList(tokens, false, false);
    int rc = Pkcs11Utils::P11R_NO_CARD;
    unsigned long session = 0;
    for (const TokenDescription& t : tokens)
      if (t.label == base) {
        rc = p11.login(t.slotIndex, pin, CKU_USER, &session);
        break;
      }
    mvWipe(pin);
    if (rc == Pkcs11Utils::P11R_OK)
      return session;
    if (!retryAfterFailedLogin())
      cancelled();
  }
}
