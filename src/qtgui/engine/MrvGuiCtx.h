#pragma once
// The GUI operation engine: the one object through which the graphical
// programs reach the core. It loads the settings, chooses the signing profile,
// opens and closes the core session, gathers the report texts of an operation
// and hands questions from worker threads to the GUI thread.
//
// Session operations (load, prepareProfile, init, deinit, resetGuiContext) run
// on the GUI thread and never while a worker task runs; only sendEvent and
// postEvent cross threads.
#include <QDateTime>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QWaitCondition>

#include <cstdio>
#include <string>
#include <vector>

#include "src/src/profiles/mrvprofile.h"
#include "tolvo/TolvoConnector.h"

class ConfManager;
class QEvent;
class QObject;
class QTextCodec;
class QDialog;
class SignedCertificate;
class PinTimer;
struct MRVctx;

// The operation of the dialog that is open (codes 0 to 12).
enum MrvOpType : int {};
// The code type getErrorText takes: the C interface's codes and the engine's
// own negative task codes.
typedef int MrvError;

class MrvGuiCtx {
public:
  MrvGuiCtx();
  ~MrvGuiCtx();
  MrvGuiCtx(const MrvGuiCtx&) = delete;
  MrvGuiCtx& operator=(const MrvGuiCtx&) = delete;

  // Per-operation reset; returns true.
  bool resetGuiContext();
  // A non-empty text is appended to the engine's report; an empty one takes
  // the core's report of the last call on ctx, pretty-printed.
  void setReportText(QString text);
  QString getMrvReportText() const;

  // Posts an event that needs no answer (results, progress, add a task) to
  // the event receiver; the event passes to the event loop.
  void postEvent(QEvent* event);
  // Asks the GUI thread a question (an MVQuestionEvent) and waits, without a
  // time limit, until the receiver's handler has answered. The event passes to
  // the event loop. False when the question was not answered: no receiver or
  // a receiver destroyed before it answered (the answer variables then hold
  // the cancelled answer), a call on the GUI thread (refused: it would wait for
  // itself), or an event that is no question.
  bool sendEvent(QEvent* event);

  // Start-up: settings, profile choice, profile and database; false when the
  // program cannot go on.
  bool load();
  // Reads the chosen profile (again when `reread`); false on failure.
  bool prepareProfile(bool reread);
  // Opens the core session; false on failure.
  bool init();
  // Closes the core session; false only when the PKCS#11 module of a
  // remote-signing token cannot be loaded.
  bool deinit(bool rederivePinKeepTime);

  bool saveSettings();
  bool savePinPolicy();
  void checkLastRunVersion();
  QString getLanguage() const;
  QString getLanguageFromUserConfig() const;
  int getLanguageNumber() const;

  QString getDatabasePath();
  bool createDb();
  bool clearCache();
  void removeDb();

  void initLog(const QString& path);
  void writeLog(const QString& line);
  void deinitLog();

  QString getPkcs11LibraryList();
  QString getMrvProfilePkcs11TokenName();

  // Forgets the cached PINs (wiped).
  void clearPinInt();
  // Applies the verification-time override to ctx.
  void updateVerifyTime();

  // The PIN keep time of a remote-signing token from its validity end (the
  // token's UTC time text, "yyyyMMddHHmmss" and two more characters), seen
  // from `soon` (UTC, now + 10 s): false when the validity does not lie after
  // `soon`; else `keep` is the seconds until the end, at least a minute when
  // the end is 2 to 59 seconds away.
  static bool pinKeepSecondsForValidity(const QDateTime& soon, const QString& validity, long& keep);

  // `n` random bytes from the operating system (getrandom(2)).
  static std::vector<char> generateSeed(std::size_t n);

  // The user's text of a failure code (any thread).
  QString getErrorText(MrvError code) const;
  // The user's text of a remote-signing service code (any thread).
  QString getServerErrorText(tolvoConnector::ServerReturnCodes code) const;

  // The profile root that both programs enumerate.
  static const char kProfileRoot[];
  // The version label of this build.
  static const char kVersionLabel[];
  // The HTTPS address that replaces a plain-HTTP "DAT_DALVON" entry.
  static const char kMakerTsaUrl[];

  QString coreReportText;
  QString guiReportText;
  bool profileChecked = false;
  bool xmlSignatureMode = false;
  MRVctx* mainCtx = nullptr;
  MRVctx* ctx = nullptr;
  MRVctx* tlsCtx = nullptr;
  MrvProfile* profile = nullptr;
  QString profileName;
  MrvOpType opType{};
  bool fromVerifyWizard = false;
  bool askPinFlag = false;
  bool tlsCtxReady = false;
  QString pkcs11LibraryPath;
  ConfManager* settings = nullptr;
  int profileType = 0;
  ProfileMedia profileMedia = PROFILE_MEDIA_USER;
  QString profileCfgFileName;
  QString selectedProfileName;
  // The GUI-thread object that answers the workers' events; null or destroyed,
  // a question is answered as cancelled.
  QPointer<QObject> eventReceiver;
  QMutex eventMutex;
  QWaitCondition eventHandled;
  bool skipAllExisting = false;
  bool overwriteAllExisting = false;
  bool authenticated = false;
  int lastResult = 0;
  std::FILE* logFile = nullptr;
  QTextCodec* utf8Codec = nullptr;
  QString cachedPin, pin2, sealPin, pinTokenLabel;
  QDateTime verifyTimeOverride;
  bool verifyTimeOverrideSet = false;
  SignedCertificate* userSigCert = nullptr;
  PinTimer* pinTimer = nullptr;
  bool addGraphSign = false;
  bool addGraphSeal = false;
  bool remotePending = false;
  QDialog* acceptDialog = nullptr;

private:
  QObject* relay();
  QMutex relayMutex_;
  QPointer<QObject> relay_;
};

// True when the file (a UTF-8 path) can be opened for reading.
bool fileExist(const QString& path);
// "pl" 0, "uk" 2, "ru" 3, anything else 1 (exact, case-sensitive).
long languageToLong(const QString& code);
