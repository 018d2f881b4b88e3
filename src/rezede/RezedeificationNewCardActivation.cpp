// The new card of a renewal onto a new card: whether its PIN is usable, and
// its activation with the transport code the recertification service hands
// out for the session (the suite's own module or the IDPrime set-up).
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <QThread>

#include "activation/ActivateCardDialog.h"
#include "cardservice/RezedeificationLogger.h"
#include "cards/Pkcs11Utils.h"
#include "engine/MVSecret.h"
#include "rezede/ActivateKarvenPinDialog.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationManager.h"

namespace {

const char kEndFalse[] = "RezedeificationManager activateNewCard()  return FALSE. END";
const char kEndTrue[] = "RezedeificationManager activateNewCard() return TRUE. END";

bool isKarvenModule(const QString& path)
{
  return path.contains(QLatin1String("novarip11.dll"), Qt::CaseInsensitive) ||
         path.contains(QLatin1String("libkarvenp11"), Qt::CaseInsensitive);
}

// The activated card's token carries its application's serial number (and
// label), no longer the chip's: the token is found again in its reader, so
// that the later steps select the card. The card resets after the
// activation and shows again a moment later; the wait is bounded.
void findActivatedToken(TokenDescription& token)
{
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt > 0)
      QThread::msleep(500);
    p11.deinitLibrary();
    if (p11.initLibrary(token.libraryPath) != Pkcs11Utils::P11R_OK)
      continue;
    QList<TokenDescription> tokens;
    (void)p11.getTokenList(tokens, false, false);
    for (const TokenDescription& t : tokens)
      if (t.slotDescription.trimmed() == token.slotDescription.trimmed()) {
        token.serialNumber = t.serialNumber;
        token.label = t.label;
        token.slotIndex = t.slotIndex;
        return;
      }
  }
  RezedeificationLogger::get()->error(
      "RezedeificationManager activateNewCard(). the activated card is not found again");
}

}  // namespace

bool RezedeificationManager::newCardIsActivated()
{
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  (void)p11.selectTokenBySerialNumberAndName(m_newToken.serialNumber, m_newToken.label, m_newToken.slotDescription);
  PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
  int minLength = 0, maxLength = 0, tries = 0;
  bool cannotUnblock = false;
  if (p11.getPinInfo(minLength, maxLength, state, tries, cannotUnblock) == Pkcs11Utils::P11R_NOT_SUPPORTED)
    (void)p11.getPinState(state);
  switch (state) {
  case PKCS11Device::PINSTATE_NOT_INITIALIZED:
  case PKCS11Device::PINSTATE_EXPIRED: return false;
  case PKCS11Device::PINSTATE_UNKNOWN: throw RezedeificationException(tr("Status PIN'u nieznany!"));
  case PKCS11Device::PINSTATE_BLOCKED: throw RezedeificationException(tr("PIN zablokowany!"));
  default: return true;
  }
}

bool RezedeificationManager::activateNewCard()
{
  RezedeificationLogger* log = RezedeificationLogger::get();
  log->info("RezedeificationManager activateNewCard(). BEGIN");
  QByteArray received;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  try {
    received = m_serviceConnector.getTransportCode(m_sessionId);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  if (received.isEmpty())
    throw RezedeificationException(tr("Błąd pobrania kodu transpotowego. Nie można aktywować nowej karty."));
  log->error("RezedeificationManager activateNewCard(). Transport code received");

  ActivateCardDialog activation(nullptr);
  QString code = QString::fromUtf8(received);
  mvWipe(received);
  bool twoPins = false;
  const bool accepted = activation.checkActivationCode(code, &twoPins, true);
  mvWipe(code);
  if (!accepted)
    throw RezedeificationException(tr("Błędny kod transportowy. Nie można aktywować nowej karty."));

  if (GuiCtx* ctx = guiCtx(); ctx != nullptr)
    ctx->setPkcs11Library(m_newToken.libraryPath);
  activation.withoutView = true;

  if (isKarvenModule(m_newToken.libraryPath)) {
    log->info("RezedeificationManager activateNewCard() Start Karven activation");
    ActivateKarvenPinDialog dialog(m_parent);
    if (!dialog.initCustomComponents(twoPins) || dialog.exec() != QDialog::Accepted) {
      log->error(kEndFalse);
      return false;
    }
    QString puk = dialog.getPuk();
    QStringList pins = dialog.getPins();
    const bool activated = activation.activateKarven(pins, puk);
    mvWipe(puk);
    if (activated) {
      // A copy of its own: the dialog wipes its entries when it goes.
      mvWipe(m_newCardPin);
      mvAppendCopy(m_newCardPin, pins.first());
    }
    for (QString& pin : pins)
      mvWipe(pin);
    if (!activated) {
      log->error("RezedeificationManager activateNewCard(): activateKarven return FALSE. END");
      return false;
    }
    findActivatedToken(m_newToken);
    log->info(kEndTrue);
    return true;
  }

  log->error("RezedeificationManager activateNewCard() Start IDPrime activation");
  activation.setTokenInformation(m_newToken);
  const bool activated = activation.activateIdprime(m_newCardKnownPin, m_newCardPin, false);
  if (activated)
    log->info(kEndTrue);
  else
    log->error(kEndFalse);
  return activated;
}
