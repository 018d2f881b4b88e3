// The settings that live in the signing profile (HTTP proxy, use of the
// system proxy settings, the remote-seal service), the remote-seal connection
// test, and the separate core context that carries TLS to the card service.
#include "engine/MrvGuiCtx.h"

#include <string.h>

#include <QCoreApplication>
#include <QMessageBox>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/CoreHandles.h"
#include "engine/MVSecret.h"
#include "mainwindow/ConfManager.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/seals/sealapi.h"

namespace {

void critical(const QString& text)
{
  QMessageBox box(QMessageBox::Critical, MrvGuiCtx::tr("Błąd!"), text, QMessageBox::Ok);
  box.exec();
}

// A text of the settings dialog as the core takes it: the local 8-bit
// encoding, in a buffer that is wiped when it goes (it may be a password).
class LocalText {
public:
  explicit LocalText(const QString& text) : bytes_(text.toLocal8Bit()) {}
  ~LocalText() { mvWipe(bytes_); }
  LocalText(const LocalText&) = delete;
  LocalText& operator=(const LocalText&) = delete;
  const char* c_str() const { return bytes_.constData(); }

private:
  QByteArray bytes_;
};

using corehandles::CoreText;
using corehandles::ObjectRelease;

using ProfileHolder = std::unique_ptr<MrvProfile, ObjectRelease>;
using CertHolder = std::unique_ptr<SignedCertificate, ObjectRelease>;

// The texts of the remote-seal connection test by code; any other code is
// an unknown error.
struct CodeText {
  int code;
  const char* text;
};
constexpr CodeText kVardoTestTexts[] = {
    {35, QT_TRANSLATE_NOOP("QObject", "Brak hasła do pieczęci")},
    {46, QT_TRANSLATE_NOOP("QObject", "Błędny login lub hasło")},
    {106, QT_TRANSLATE_NOOP("QObject", "Przekroczony czas oczekiwania.")},
    {204, QT_TRANSLATE_NOOP("QObject", "Wystąpił błąd podczas połączenia")},
    {211, QT_TRANSLATE_NOOP("QObject", "Wystąpił błąd podczas połączenia")},
    {212, QT_TRANSLATE_NOOP("QObject", "Błędny identyfikator klucza")},
    {213, QT_TRANSLATE_NOOP("QObject", "Brak uprawnień do klucza")},
    {214, QT_TRANSLATE_NOOP("QObject", "Brak skonfigurowanego serwera do składania pieczęci")},
    {218, QT_TRANSLATE_NOOP("QObject", "Błędny certyfikat SSL")},
    {219, QT_TRANSLATE_NOOP("QObject", "Błąd połączenia przy pomocy SSL")},
    {220, QT_TRANSLATE_NOOP("QObject", "Błędny format URL.")},
    {221, QT_TRANSLATE_NOOP("QObject", "Nie udało się rozpoznać adresu serwera.")},
    {222, QT_TRANSLATE_NOOP("QObject", "Zbyt duży rozmiar podpisu.")},
};

// mrvInstallRoot's answer for a certificate that is no self-signed CA.
constexpr int kNoCaAutoCrt = 63;  // EMRV_NO_CA_AUTO_CRT
// The database type of a profile whose database lives in memory.
constexpr char kMemoryDb[] = "w pamieci";

}  // namespace

// ---------------------------------------------------------------- profile changes

namespace {

// The second step of every profile change: a refused change returns its
// code, an accepted one is written to the profile file.
int writeAfter(MrvGuiCtx& engine, int rc)
{
  if (rc > 10)
    return rc;
  const LocalText file(engine.profileCfgFileName);
  return mrvWriteProfile(engine.profile, engine.profileMedia, file.c_str());
}

}  // namespace

int MrvGuiCtx::deleteProxyInt() { return writeAfter(*this, mrvDeleteProxy(profile)); }

int MrvGuiCtx::addProxyInt(const QString& host, int port, const QString& user, const QString& password)
{
  const LocalText h(host), u(user), p(password);
  return writeAfter(*this, mrvAddProxy(profile, h.c_str(), port, u.c_str(), p.c_str()));
}

int MrvGuiCtx::setUseSystemProxySettingsInt(bool use)
{
  return writeAfter(*this, mrvSetUseSystemProxySettings(profile, use));
}

int MrvGuiCtx::deleteVardoConfigurationInt() { return writeAfter(*this, mrvDeleteVardoConfiguration(profile)); }

int MrvGuiCtx::addVardoConfigurationInt(const QString& address, const QString& sealId, const QString& user)
{
  const LocalText a(address), s(sealId), u(user);
  return writeAfter(*this, mrvSetVardoConfiguration(profile, a.c_str(), s.c_str(), u.c_str()));
}

int MrvGuiCtx::getVardoConfigurationInt(QString* address, QString* sealId, QString* user)
{
  CoreText a, s, u;
  const int rc = mrvGetVardoConfiguration(profile, a.out(), s.out(), u.out());
  if (rc != 0)
    return rc;
  if (address != nullptr)
    *address = a.utf8();
  if (sealId != nullptr)
    *sealId = s.utf8();
  if (user != nullptr)
    *user = u.utf8();
  return 0;
}

QString MrvGuiCtx::testVardoConnection()
{
  const int rc = mrvTestVardoConnection(ctx, false);
  if (rc == 0)
    return QString();
  for (const CodeText& t : kVardoTestTexts)
    if (t.code == rc)
      return QObject::tr(t.text);
  return tr("Nieznany błąd");
}

// ---------------------------------------------------------------- card-service TLS

bool MrvGuiCtx::initMrvCtxTLS()
{
  if (tlsCtxReady)
    return true;

  ProfileHolder memory(mrvCreateProfile(MRVPROFILE_TYPE_MEMORY));
  if (!memory) {
    critical(tr("initMrvTls() Błąd funkcji mrvCreateProfile"));
    return false;
  }
  // Every failure below releases the new profile with its holder.
  auto failed = [](const QString& text, int rc) {
    critical(text + QString::number(rc));
    return false;
  };

  int rc = mrvSetProfileAttr(memory.get(), MRVPROFILE_ATTR_DB_TYPE, kMemoryDb,
                             static_cast<long>(sizeof kMemoryDb - 1));
  if (rc > 10)
    return failed(tr("initMrvTls() Błąd funkcji mrvSetProfileAttr (MRVPROFILE_ATTR_DB_TYPE): "), rc);

  {
    CoreText host, user, password;
    int port = 0;
    bool useSystem = false;
    rc = mrvGetProxy(profile, host.out(), &port, user.out(), password.out(), &useSystem);
    if (rc > 10)
      return failed(tr("initMrvTls() Błąd funkcji mrvGetProxy(): "), rc);
    rc = mrvSetUseSystemProxySettings(memory.get(), useSystem);
    if (rc > 10)
      return failed(tr("initMrvTls() Błąd funkcji mrvSetUseSystemProxySettings(): "), rc);
    if (port != 0) {
      rc = mrvAddProxy(memory.get(), host.get(), port, user.get(), password.get());
      if (rc > 10)
        return failed(tr("initMrvTls() Błąd funkcji mrvAddProxy(): "), rc);
    }
  }

  // The context owns the profile from here on, and deletes it when it fails.
  MRVctx* made = nullptr;
  rc = mrvInitEx(&made, memory.release());
  if (rc > 10)
    return failed(tr("initMrvTls() Błąd funkcji mrvInitEx: "), rc);

  rc = mrvAuthenticateEx(made, 0);
  if (rc > 10) {
    mrvDeinit(made);
    return failed(tr("initMrvTls() Błąd funkcji mrvAuthenticateEx: "), rc);
  }

  tlsCtx = made;
  tlsCtxReady = loadTLSCCKcertificate(tlsCtx);
  if (!tlsCtxReady) {
    // A context without its anchors is of no use; the next call starts anew.
    mrvDeinit(tlsCtx);
    tlsCtx = nullptr;
  }
  return tlsCtxReady;
}

bool MrvGuiCtx::loadTLSCCKcertificate(MRVctx* c)
{
  const std::vector<std::string> paths =
      splitString(settings != nullptr ? settings->GuiCardServiceCertPath : std::string(), "|");
  for (const std::string& path : paths) {
    SignedCertificate* read = nullptr;
    int rc = mrvAllocateCertFromFile(path.c_str(), &read);
    CertHolder certificate(read);
    if (rc > 10 || !certificate) {
      critical(tr("Błąd wczytywania certyfikatu TLS z konfiguracji. Kod błędu: ") + QString::number(rc));
      return false;
    }
    rc = mrvInstallRoot(c, certificate.get(), KM_LOCATION_CONFIG, 0);
    if (rc == kNoCaAutoCrt) {
      // Not a self-signed CA: it goes into the database, to complete paths.
      long count = 0;
      rc = mrvInstallFileCrt(c, path.c_str(), 1, &count);
    }
    if (rc != 0) {
      certificate.reset();
      critical(tr("Błąd dodawania certyfikatu TLS do punktu zaufania. Kod błędu: ") + QString::number(rc));
      return false;
    }
  }
  return true;
}
