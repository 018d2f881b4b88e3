#pragma once
// The application context of the recertification program (and of the card
// activation program): the settings store, the chosen signing profile, the
// core's signing context for it and a second context, held in memory, that
// carries TLS to the certification authority's services. Every other part of
// these programs reaches the core and the settings through it. GUI thread
// only; every failure is shown to the user in one message box and turns into
// a false or empty result.
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <memory>

#include "rezedeification/RezedeificationParameters.h"

class ConfManager;
class MrvProfile;
struct MRVctx;

class GuiCtx {
  Q_DECLARE_TR_FUNCTIONS(GuiCtx)

public:
  // Which program the context serves: the card activation program accepts a
  // module without remote signing silently and needs no TLS context.
  enum Program { Rezede, Activator };

  explicit GuiCtx(Program program = Rezede);
  ~GuiCtx();
  GuiCtx(const GuiCtx&) = delete;
  GuiCtx& operator=(const GuiCtx&) = delete;

  // Settings, profile, core, signing and TLS contexts; once the signing
  // context exists a further call only loads the settings again.
  bool init();
  // Settings, profile choice and the profile's certificate database.
  bool load();
  // The in-memory TLS context with the profile's proxy and the trusted
  // certificates of the settings.
  bool initMrvTls();
  // Installs the certificates of "GuiRezedeificationTlsCertPath" into `ctx`:
  // a self-signed CA as a trusted root, any other as an ordinary
  // certificate. False at the first that fails (those before it stay).
  bool loadTLSCCKcertificate(MRVctx* ctx);

  QString getPkcs11Library() const { return m_pkcs11Library; }
  // The module of the signing context from now on (profile and context).
  void setPkcs11Library(const QString& path);
  // The module paths of the profile's list, empty parts kept.
  QStringList getPkcs11LibraryList();

  // The fixed text of a result code, else the core's; translated.
  QString getErrorText(int code) const;

  QString getLanguage() const;
  void setLanguage(const QString& language);
  RezedeificationParameters::Language getLanguageNumber() const;
  QString getLanguageFromSignerUserConfig() const;
  // false when the settings file could not be written, with the file and the
  // reason in the settings' lastSaveError.
  bool setLanguageInSignerUserConfig(const QString& language);
  // Writes the settings file; false when it could not be written, with the
  // reason in the settings' lastSaveError.
  bool saveSattings();

  MRVctx* ctx() const { return m_ctx; }
  MRVctx* tlsCtx() const { return m_tlsCtx; }
  MrvProfile* profile() const { return m_profile; }
  const QString& profileName() const { return m_profileName; }
  ConfManager* confManager() const { return m_confManager.get(); }
  int lastResult() const { return m_lastResult; }

  // The context whose profile the program uses (the last one to read its
  // profile), for the GUI library's proxy look-up.
  static GuiCtx* current() { return s_current; }

  // The profile store's root of the signing program, which these programs share.
  static const char kProfileRoot[];

private:
  MRVctx* m_ctx = nullptr;
  MRVctx* m_tlsCtx = nullptr;
  MrvProfile* m_profile = nullptr;
  QString m_profileName;
  int m_profileMedia = 0;
  std::unique_ptr<ConfManager> m_confManager;
  int m_lastResult = 0;
  QString m_pkcs11Library;
  Program m_program;
  static GuiCtx* s_current;
};
