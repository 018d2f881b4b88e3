#include "rezedeification/GuiCtx.h"

#include <QMessageBox>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "documents/SelectProfileDialog.h"
#include "libut/StrUtils.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "src/api/core/calist_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/errtextapi_int.h"
#include "engine/CoreHandles.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/profiles/mrvprofile_int.h"

GuiCtx* GuiCtx::s_current = nullptr;

// The proxy look-up of the GUI library asks the context that started last.
MrvProfile* rezedeCurrentProfile() { return GuiCtx::current() != nullptr ? GuiCtx::current()->profile() : nullptr; }

const char GuiCtx::kProfileRoot[] = "SOFTWARE\\NOVARI TRELK\\MORVELAN_SIGNER\\3.9\\Profile";

namespace {

using corehandles::CoreText;
using corehandles::HandleHolder;
using corehandles::readTextAttr;

// The program's own texts of result codes, looked up before the core's.
struct CodeText {
  int code;
  const char* text;
};
constexpr CodeText kErrorTexts[] = {
    {125, QT_TRANSLATE_NOOP("GuiCtx", "Brak zdefiniowanego serwera znakowania czasem")},
    {89, QT_TRANSLATE_NOOP("GuiCtx", "Wskazany plik nie zawiera prawidłowego podpisu")},
    {43, QT_TRANSLATE_NOOP("GuiCtx", "Proszę włożyć kartę do czytnika")},
    {44, QT_TRANSLATE_NOOP("GuiCtx", "Błąd podczas komunikacji z kartą")},
    {183, QT_TRANSLATE_NOOP("GuiCtx", "Wskazany plik nie jest plikiem XML.")},
    {-1, QT_TRANSLATE_NOOP("GuiCtx", "Dokument pominięty na żądanie użytkownika")},
    {-16, QT_TRANSLATE_NOOP("GuiCtx", "Brak dokumentu do weryfikacji podpisu odłączonego")},
    {-17, QT_TRANSLATE_NOOP("GuiCtx", "Nie można złożyć podpisu równoległego pod dokumentem")},
    {-18, QT_TRANSLATE_NOOP("GuiCtx", "Nie można utworzyć pliku tymczasowego")},
    {-5, QT_TRANSLATE_NOOP("GuiCtx", "Nie można usunąć pliku wejściowego ")},
    {-6, QT_TRANSLATE_NOOP("GuiCtx", "Nie można zmienić nazwy pliku wyjściowego")},
    {-19, QT_TRANSLATE_NOOP("GuiCtx", "Operacja niedostępna dla dokumentu pdf")},
    {-20, QT_TRANSLATE_NOOP("GuiCtx", "Błąd wewnętrzny aplikacji")},
    {-21, QT_TRANSLATE_NOOP("GuiCtx", "Nie można otworzyć podpisanego dokumentu")},
    {-22, QT_TRANSLATE_NOOP("GuiCtx", "Dodawanie kontrpodpisu do podpisów w postaci LONG lub archiwalnej nie jest "
                                      "aktualnie obsługiwane")},
};

constexpr int kTolvoUnsupported = 195;  // EMRV_TOLVO_IS_UNSUPPORTED
constexpr int kNoCaAutoCrt = 63;        // EMRV_NO_CA_AUTO_CRT
constexpr char kMemoryDb[] = "w pamieci";

void critical(const QString& text)
{
  QMessageBox box(QMessageBox::Critical, GuiCtx::tr("Błąd!"), text, QMessageBox::Ok);
  box.exec();
}

void plain(const QString& text)
{
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
  box.exec();
}

QString configError(const char* function, int code)
{
  return GuiCtx::tr("Błąd konfiguracji.\n(") + QString::fromLatin1(function) + QStringLiteral(" : ") +
         QString::number(code) + QStringLiteral(")");
}

// A text attribute read into a fixed buffer of `size` bytes.
int readFixedAttr(MrvProfile* p, long id, std::size_t size, std::string& out)
{
  std::vector<char> buffer(size + 1, '\0');
  long length = static_cast<long>(size);
  const int rc = mrvGetProfileAttr(p, id, buffer.data(), &length);
  if (rc <= 10)
    out.assign(buffer.data());
  return rc;
}

}  // namespace

GuiCtx::GuiCtx(Program program)
  : m_profileMedia(MVGuiUtils::getProfileMedia()), m_confManager(new ConfManager), m_program(program)
{
}

GuiCtx::~GuiCtx()
{
  if (s_current == this)
    s_current = nullptr;
}

bool GuiCtx::load()
{
  ConfManager& settings = *m_confManager;
  settings.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  // The user's language before this program's first text (its boxes below).
  MVGuiUtils::applyLanguage(MVGuiUtils::startLanguage(settings.getLanguageFromSignerUserConfig()));
  if (settings.CommonProfiles == 0) {
    try {
      settings.testAndCopyProfiles();
    } catch (const std::exception& e) {
      critical(tr("Błąd podczas kopiowania profilu") + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
      return false;
    } catch (...) {
      critical(tr("Błąd podczas odczytu profilu"));
      return false;
    }
  }

  m_profileMedia = PROFILE_MEDIA_USER;
  long count = 0;
  ProfileIterator* rawIterator = nullptr;
  m_lastResult = mrvGetProfileIterator(m_profileMedia, kProfileRoot, &count, &rawIterator);
  HandleHolder iterator(rawIterator);
  // An empty store gives no iterator: that is the missing profile, not a
  // configuration error.
  if (m_lastResult > 10 || (rawIterator == nullptr && count > 0)) {
    critical(configError("mrvGetProfileIterator", m_lastResult));
    return false;
  }

  const bool useDefault = !settings.NoDefaultProfile && !settings.GuiSigProfile.empty();
  const QString defaultName = QString::fromLocal8Bit(settings.GuiSigProfile.c_str());
  HandleHolder chosen;
  if (count <= 0 || rawIterator == nullptr) {
    MorvelanMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(tr("Konfiguracja pakietu nie zawiera żadnego profilu."));
    box.exec();
    return false;
  }
  if (count == 1) {
    MrvProfile* p = nullptr;
    m_lastResult = mrvGetNextProfile(rawIterator, &p);
    chosen.reset(p);
    if (m_lastResult > 10 || p == nullptr) {
      critical(configError("mrvGetNextProfile", m_lastResult));
      return false;
    }
    std::string name;
    m_lastResult = readTextAttr(p, MRVPROFILE_ATTR_NAME, name);
    if (m_lastResult > 10) {
      critical(configError("mrvGetProfileAttr", m_lastResult));
      return false;
    }
    const QString found = QString::fromUtf8(name.c_str());
    if (useDefault && found.compare(defaultName, Qt::CaseInsensitive) != 0) {
      critical(tr("Błąd konfiguracji.\n(Błąd odczytu profilu : ") + defaultName + QStringLiteral(")"));
      return false;
    }
    m_profileName = found;
  } else {
    QString wanted = defaultName;
    if (!useDefault) {
      QStringList names;
      for (long i = 0; i < count; ++i) {
        MrvProfile* p = nullptr;
        m_lastResult = mrvGetNextProfile(rawIterator, &p);
        HandleHolder held(p);
        if (m_lastResult > 10 || p == nullptr)
          continue;
        std::string name;
        if (readFixedAttr(p, MRVPROFILE_ATTR_NAME, 255, name) <= 10)
          names << QString::fromUtf8(name.c_str());
      }
      SelectProfileDialog dialog(nullptr);
      dialog.setProfileNameList(names);
      if (dialog.exec() != QDialog::Accepted)
        return false;
      wanted = dialog.getSelectedProfileName();
    }
    MrvProfile* p = mrvGetProfileByName(wanted.toLocal8Bit().constData(), m_profileMedia);
    chosen.reset(p);
    if (p == nullptr) {
      plain(tr("Błąd odczytu profilu ") + wanted);
      return false;
    }
    m_profileName = wanted;
  }

  auto* profile = static_cast<MrvProfile*>(chosen.get());
  std::int64_t type = 0;
  {
    char number[8] = {};
    long length = sizeof number;
    m_lastResult = mrvGetProfileAttr(profile, MRVPROFILE_ATTR_TYPE, number, &length);
    if (m_lastResult > 10) {
      critical(configError("mrvGetProfileAttr", m_lastResult));
      return false;
    }
    std::memcpy(&type, number, sizeof type);
  }
  std::string module;
  m_lastResult = readTextAttr(profile, MRVPROFILE_ATTR_PKCS11_LIB, module);
  if (m_lastResult > 10 && type != MRVPROFILE_TYPE_PKCS11) {
    // A profile without a PKCS#11 module (a key file, keys in memory) cannot
    // serve the card programs: the user is told what to get instead.
    MorvelanMessageBox box;
    box.setIcon(QMessageBox::Critical);
    box.setText(tr("Ten program działa tylko z kartą kryptograficzną, a profil „%1” jej nie używa: dodaj profil "
                   "karty (PKCS#11) do pliku profili %2, instalując pakiet z obsługą karty.")
                    .arg(m_profileName, ConfManager::getProfileCfgFileName(PROFILE_MEDIA_SYSTEM, QString())));
    box.exec();
    return false;
  }
  if (m_lastResult > 10) {
    critical(configError("mrvGetProfileAttr", m_lastResult));
    return false;
  }
  m_pkcs11Library = QString::fromUtf8(module.c_str());
  std::string dbType;
  m_lastResult = readFixedAttr(profile, MRVPROFILE_ATTR_DB_TYPE, 255, dbType);
  if (m_lastResult > 10) {
    critical(configError("mrvGetProfileAttr", m_lastResult));
    return false;
  }
  if (QString::fromUtf8(dbType.c_str()).compare(QLatin1String("morvelan"), Qt::CaseInsensitive) != 0) {
    critical(tr("Błąd konfiguracji.\nNieobsługiwany typ bazy danych."));
    return false;
  }
  std::string db;
  m_lastResult = readFixedAttr(profile, MRVPROFILE_ATTR_DB, 511, db);
  if (m_lastResult > 10) {
    critical(configError("mrvGetProfileAttr", m_lastResult));
    return false;
  }
  m_lastResult = mrvCreateDB(db.c_str());
  if (m_lastResult > 10) {
    critical(tr("Błąd konfiguracji.\nNie można utworzyć bazy dla użytkownika. Kod błędu : ") +
             QString::number(m_lastResult));
    return false;
  }
  return true;
}

bool GuiCtx::init()
{
  if (!load())
    return false;
  if (m_profile == nullptr) {
    m_profile = mrvReadProfile(m_profileMedia, kProfileRoot, m_profileName.toLocal8Bit().constData());
    if (m_profile == nullptr) {
      critical(configError("mrvReadProfile", m_lastResult));
      return false;
    }
  }
  s_current = this;
  if (m_ctx != nullptr)
    return true;

  auto failed = [this](int code) {
    critical(getErrorText(code) + QStringLiteral("\n") + tr("(mrvInitEx kod błędu : ") + QString::number(code) +
             QStringLiteral(")"));
    // The context took the profile and released it with its failure.
    m_profile = nullptr;
    return false;
  };
  MRVctx* made = nullptr;
  m_lastResult = mrvInitEx(&made, m_profile);
  if (m_lastResult > 10 && m_lastResult != kTolvoUnsupported)
    return failed(m_lastResult);
  if (m_lastResult == kTolvoUnsupported && m_program == Rezede) {
    // The module cannot sign remotely: said once, and the renewal goes on.
    QMessageBox box(QMessageBox::Warning, tr("Błąd!"), getErrorText(kTolvoUnsupported), QMessageBox::Ok);
    box.exec();
  }
  m_lastResult = mrvCloneCtx(made, &m_ctx);
  if (m_lastResult > 10) {
    m_ctx = nullptr;
    return failed(m_lastResult);
  }
  if (m_program == Activator)
    return true;
  return initMrvTls();
}

bool GuiCtx::initMrvTls()
{
  MrvProfile* raw = mrvCreateProfile(MRVPROFILE_TYPE_MEMORY);
  if (raw == nullptr) {
    critical(QStringLiteral("initMrvTls() ") + tr("Błąd funkcji") + QStringLiteral(" mrvCreateProfile"));
    return false;
  }
  // Until the context takes it, the new profile goes with every failure.
  HandleHolder memory(raw);
  // The function's name stays as it is; the words around it are the user's.
  auto failed = [](const char* function, int rc) {
    critical(QStringLiteral("initMrvTls() ") + tr("Błąd funkcji") + QLatin1Char(' ') + QString::fromLatin1(function) +
             QString::number(rc));
    return false;
  };
  int rc = mrvSetProfileAttr(raw, MRVPROFILE_ATTR_DB_TYPE, kMemoryDb, static_cast<long>(sizeof kMemoryDb - 1));
  if (rc != 0)
    return failed("mrvSetProfileAttr (MRVPROFILE_ATTR_DB_TYPE): ", rc);
  {
    CoreText host, user, password;
    int port = 0;
    bool useSystem = false;
    rc = mrvGetProxy(m_profile, host.out(), &port, user.out(), password.out(), &useSystem);
    if (rc != 0)
      return failed("mrvGetProxy(): ", rc);
    rc = mrvSetUseSystemProxySettings(raw, useSystem);
    if (rc != 0)
      return failed("mrvSetUseSystemProxySettings(): ", rc);
    if (port != 0) {
      rc = mrvAddProxy(raw, host.get(), port, user.get(), password.get());
      if (rc != 0)
        return failed("mrvAddProxy(): ", rc);
    }
  }
  // The context owns the profile from here on, also when it fails.
  memory.release();
  MRVctx* made = nullptr;
  rc = mrvInitEx(&made, raw);
  if (rc > 10)
    return failed("mrvInitEx: ", rc);
  m_tlsCtx = made;
  rc = mrvAuthenticateEx(m_tlsCtx, 0);
  if (rc > 10)
    return failed("mrvAuthenticateEx: ", rc);
  return loadTLSCCKcertificate(m_tlsCtx);
}

bool GuiCtx::loadTLSCCKcertificate(MRVctx* ctx)
{
  const std::vector<std::string> paths = ZUDAVARUVO::splitString(m_confManager->GuiRezedeificationTlsCertPath, "|");
  for (const std::string& path : paths) {
    SignedCertificate* read = nullptr;
    int rc = mrvAllocateCertFromFile(path.c_str(), &read);
    HandleHolder certificate(read);
    if (rc != 0 || read == nullptr) {
      critical(tr("Błąd wczytywania certyfikatu TLS z konfiguracji. Kod błędu: ") + QString::number(rc));
      return false;
    }
    rc = mrvInstallRoot(ctx, read, KM_LOCATION_CONFIG, 0);
    if (rc == kNoCaAutoCrt) {
      // Not a self-signed CA (a sub-CA or the server's own): an ordinary
      // certificate, which completes the server's path.
      long installed = 0;
      rc = mrvInstallFileCrt(ctx, path.c_str(), 1, &installed);
    }
    if (rc != 0) {
      critical(tr("Błąd dodawania certyfikatu TLS do punktu zaufania. Kod błędu: ") + QString::number(rc));
      return false;
    }
  }
  return true;
}

void GuiCtx::setPkcs11Library(const QString& path)
{
  m_pkcs11Library = path;
  const QByteArray utf8 = path.toUtf8();
  if (m_profile != nullptr)
    (void)mrvSetProfileAttr(m_profile, MRVPROFILE_ATTR_PKCS11_LIB, utf8.constData(), utf8.size());
  if (m_ctx != nullptr) {
    (void)mrvSetConfigPkcsLib(m_ctx, utf8.constData());
    (void)mrvReloadDevice(m_ctx);
  }
}

QStringList GuiCtx::getPkcs11LibraryList()
{
  std::string list;
  m_lastResult = m_profile != nullptr ? readTextAttr(m_profile, MRVPROFILE_ATTR_PKCS11_LIB_LIST, list) : 20;
  if (m_lastResult > 10) {
    critical(configError("mrvGetProfileAttr", m_lastResult));
    return QStringList{QString()};
  }
  return QString::fromUtf8(list.c_str()).split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

QString GuiCtx::getErrorText(int code) const
{
  for (const CodeText& t : kErrorTexts)
    if (t.code == code)
      return tr(t.text);
  return coreErrorText(code, mrvErrorText(m_ctx, code));
}

QString GuiCtx::getLanguage() const { return m_confManager ? m_confManager->GuiLang : QString(); }

void GuiCtx::setLanguage(const QString& language)
{
  if (m_confManager)
    m_confManager->GuiLang = language;
}

RezedeificationParameters::Language GuiCtx::getLanguageNumber() const
{
  const QString language = getLanguage();
  if (language.contains(QLatin1String("pl"), Qt::CaseInsensitive))
    return RezedeificationParameters::POLISH;
  if (language.contains(QLatin1String("en"), Qt::CaseInsensitive))
    return RezedeificationParameters::ENGLISH;
  if (language.contains(QLatin1String("uk"), Qt::CaseInsensitive))
    return RezedeificationParameters::UKRAINIAN;
  if (language.contains(QLatin1String("ru"), Qt::CaseInsensitive))
    return RezedeificationParameters::RUSSIAN;
  return RezedeificationParameters::ENGLISH;
}

QString GuiCtx::getLanguageFromSignerUserConfig() const
{
  return m_confManager ? m_confManager->getLanguageFromSignerUserConfig() : QString();
}

bool GuiCtx::setLanguageInSignerUserConfig(const QString& language)
{
  return !m_confManager || m_confManager->saveLanguageToSignerUserConfig(language);
}

bool GuiCtx::saveSattings()
{
  return m_confManager && m_confManager->writeSettings();
}
