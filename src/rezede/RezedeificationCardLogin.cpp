// The logins of a renewal: once per carrier and run, with a PIN the manager
// knows already or one the user types, retried or cancelled by the user; and
// the second login of an IDPrime card, to its main token with PIN#1.
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QList>
#include <QMessageBox>

#include "cards/PinDialog.h"
#include "cards/Pkcs11Utils.h"
#include "engine/MVSecret.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/OverrideCursor.h"
#include "rezede/RezedeificationManager.h"
#include "tolvo/TolvoAcceptOnDeviceDialog.h"
#include "tolvo/TolvoPinDialog.h"

namespace {

constexpr int kSigningKeyPin = 1;  // the PIN dialog's kinds
constexpr int kCardPin1 = 32;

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

}  // namespace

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
    if (p11.login(pin, CKU_USER) == Pkcs11Utils::P11R_OK) {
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
      // Shown while the phone confirms the login; its own loop is not run.
      TolvoAcceptOnDeviceDialog confirm(nullptr);
      confirm.show();
      QApplication::processEvents();
      // Own copies: the dialog wipes its buffers when it goes.
      mvWipe(typed);
      mvAppendCopy(typed, dialog.getPassword());
      rc = p11.login(typed, CKU_USER);
      confirm.close();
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
