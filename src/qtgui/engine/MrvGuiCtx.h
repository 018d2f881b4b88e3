#pragma once
// The GUI operation engine: the one object through which the graphical
// programs reach the core. It loads the settings, chooses the signing profile,
// opens and closes the core session, gathers the report texts of an operation
// and hands questions from worker threads to the GUI thread.
//
// Session operations (load, prepareProfile, init, deinit, resetGuiContext) run
// on the GUI thread; only sendEvent, postEvent and the task workers' count
// cross threads. deinit ends the session only once no task worker runs.
#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "documents/ReportIndent.h"
#include "engine/MVTaskParam.h"
#include "libut/StrUtils.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "tolvo/TolvoConnector.h"

class ConfManager;
class QEvent;
class QObject;
class QTextCodec;
class QDialog;
class SignedCertificate;
class SigInfo;
class PinTimer;
class QWidget;
class MVResultEvent;
class QStandardItem;
class QTreeWidgetItem;
struct GuiSignatureStatus;
struct MRVctx;

// The code type getErrorText takes: the C interface's codes and the engine's
// own negative task codes.
typedef int MrvError;

class QImage;
class QPainter;
class QRect;
class QSvgRenderer;

namespace mrvcore {
// The core context of the calling thread's MrvGuiCtx::CoreScope, or null.
inline thread_local MRVctx* threadCtx = nullptr;
}  // namespace mrvcore

// The engine's core context as the calling thread sees it: inside a
// MrvGuiCtx::CoreScope (a worker of a concurrent signing run) the scope's own
// context, everywhere else the engine's session. Assigning sets the session.
class MrvCoreCtxRef {
public:
  MrvCoreCtxRef& operator=(MRVctx* c)
  {
    session_ = c;
    return *this;
  }
  operator MRVctx*() const { return mrvcore::threadCtx != nullptr ? mrvcore::threadCtx : session_; }
  MRVctx* operator->() const { return static_cast<MRVctx*>(*this); }
  // The engine's session whatever the thread's scope.
  MRVctx* session() const { return session_; }

private:
  MRVctx* session_ = nullptr;
};

class MrvGuiCtx {
  Q_DECLARE_TR_FUNCTIONS(MrvGuiCtx)

public:
  MrvGuiCtx();
  ~MrvGuiCtx();
  MrvGuiCtx(const MrvGuiCtx&) = delete;
  MrvGuiCtx& operator=(const MrvGuiCtx&) = delete;
  // The visible signature's image (fonts need the QGuiApplication; no engine
  // state is used): the label, the signer's name, the date and the time,
  // beside or replaced by the user's graphic, drawn larger than the
  // appearance of `width` x `height`. A null image (a side below 1, or an
  // image that cannot be made) means the signing cannot go on.
  //
  // With `text`, also the lines the image shows and the rectangle they fill,
  // as fractions of the image from its top-left corner (no lines: a graphic
  // alone), for the text layer laid over the picture.
  struct ImageText {
    QStringList lines;
    QRectF box;
  };
  QImage makeImageFromTxt(int width, int height, const QString& name, bool seal, ImageText* text = nullptr);
  // An opaque white image of trunc(w) x trunc(h) with `lines` nested frames
  // and the four lines drawn; null for a side below 1 or above 4096.
  QImage makeSignInBorder(double w, double h, int lines, const QString& l1 = QString(),
                          const QString& l2 = QString(), const QString& l3 = QString(),
                          const QString& l4 = QString());
#ifndef MORVELAN_TOLVOCONFIGURATION
  // Loads `renderer` with the four lines laid out as an SVG drawing (the
  // text of svgTextFromLines); true when it loaded.
  static bool createSVGFromText(const QString& l1, const QString& l2, const QString& l3, const QString& l4,
                                QSvgRenderer* renderer);
  static QString svgTextFromLines(const QString& l1, const QString& l2, const QString& l3, const QString& l4);
#endif
  // Fits the painter's font to the longest line of `text` in `rect`.
  void adjustFont(const QString& text, const QRect& rect, QPainter* painter);
  // The factor the image is drawn larger by: for text and SVG (`vector`) from
  // the smaller side, for a raster graphic of gw x gh from its ratio to w x h.
  double calculateSizeFactor(bool vector, double w, double h, double gw = 0, double gh = 0);
  // Now in local time: "dd.MM.yyyy", and "H:mm:ss" with the offset from UTC
  // (" +02'00'"; a zero offset as " -00'00'"); the same for a given time.
  QString getCurrentDateToImg();
  QString getCurrentTimeToImg();
  static QString dateToImg(const QDateTime& local);
  static QString timeToImg(const QDateTime& local);

  // Per-operation reset; returns true.
  bool resetGuiContext();

  // Makes `core` (a clone of the session) the core context of the engine's
  // calls on this thread, with report texts of its own, for the scope's
  // lifetime; null changes nothing. Scopes do not nest.
  class CoreScope {
  public:
    explicit CoreScope(MRVctx* core);
    ~CoreScope();
    CoreScope(const CoreScope&) = delete;
    CoreScope& operator=(const CoreScope&) = delete;

  private:
    bool active = false;
  };
  // How many tasks of `tasks` may run at once, each on a clone of the
  // session: more than 1 only for personal signatures in CAdES at the basic
  // form with a key file and a PIN kept between documents, where no task
  // can ask the user anything (no existing output, no copy into an output
  // folder). A card or a token signs one file at a time.
  int concurrentTaskSlots(const std::list<QSharedPointer<MVTaskParam>>& tasks);
  // A non-empty text is appended to the engine's report as an information
  // line; an empty one takes the core's report of the last call on ctx,
  // pretty-printed.
  void setReportText(QString text);
  // The report as one XML document: the core's report with the engine's
  // lines inside its root element; empty when there is neither.
  QString getMrvReportText() const;
  // Empties the calling thread's report texts: each task's report holds its
  // own calls only.
  void resetReportText();

  // Posts an event that needs no answer (results, progress, add a task) to
  // the event receiver; the event passes to the event loop.
  void postEvent(QEvent* event);
  // Posts `event` for `target` (a worker's receiver) through the engine's
  // relay: it is sent to `target` on the GUI thread if `target` still lives
  // then, else deleted, with a result's tree item. So the worker never
  // touches an object that the GUI thread may be destroying meanwhile.
  void postEventTo(const QPointer<QObject>& target, QEvent* event);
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
  // remote-signing token cannot be loaded. A task worker still running
  // works on the session: deinit first waits for it (waitForWorkers with
  // workerEndWaitMs); one still running after that keeps the session, which
  // the last running worker ends when it is done, and ctx is null here.
  bool deinit(bool rederivePinKeepTime);

  // Counts a task worker's run (a local of MorvelanAbstractActionQThread::run)
  // among the running workers while it lives. The one that brings the count
  // to zero ends the sessions deinit left to the running workers.
  class RunningWorker {
  public:
    explicit RunningWorker(MrvGuiCtx* engine);
    ~RunningWorker();
    RunningWorker(const RunningWorker&) = delete;
    RunningWorker& operator=(const RunningWorker&) = delete;

  private:
    MrvGuiCtx* engine_;
  };
  // The task workers running now.
  int runningWorkers();
  // Waits, at most `ms`, until no task worker runs; true when none does.
  // On the GUI thread, the questions the workers ask meanwhile are answered
  // as cancelled (no window opens), so that a worker waiting for an answer
  // goes on to its end.
  bool waitForWorkers(int ms);
  // Cancels (true) or allows again (false) the network work of the session's
  // calls and of every core in a CoreScope: a worker stuck in a network wait
  // returns at once with the cancelled code, so that the end waits for it
  // only a moment.
  void cancelWorkerCalls(bool cancel);
  // The user cancelled the run: a task not yet in place is not put in place
  // (its result says cancelled, -23), and a core call of the session or of
  // a running task stops at its next block or wait.
  void cancelRun();
  // deinit's bound on that wait, a last resort: the calls are cancelled first.
  int workerEndWaitMs = 30000;
  // waitForWorkers is running: questions are answered as cancelled.
  bool closingSession() const { return closing_.load(); }

  // Writes the settings file; false when it could not be written (the old
  // file stays whole), with the translated reason in saveSettingsError().
  bool saveSettings();
  QString saveSettingsError() const;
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

  // The profile's PKCS#11 modules, ";"-separated; empty, after an error box,
  // when the profile gives none. Callable from a worker: the box is then
  // asked of the GUI thread through sendEvent.
  QString getPkcs11LibraryList();
  QString getMrvProfilePkcs11TokenName();

  // Settings that live in the signing profile (GUI thread): each change is
  // made on `profile`, which is then written to its file at once. The core's
  // code; a refused change writes nothing.
  int deleteProxyInt();
  int addProxyInt(const QString& host, int port, const QString& user, const QString& password);
  int setUseSystemProxySettingsInt(bool use);
  int deleteVardoConfigurationInt();
  int addVardoConfigurationInt(const QString& address, const QString& sealId, const QString& user);
  // The remote-seal configuration of `profile`: 0 with the three outputs set,
  // else the core's code with the outputs left alone.
  int getVardoConfigurationInt(QString* address, QString* sealId, QString* user);
  // Tests the remote-seal service through ctx: the user's text of the
  // failure, empty when the connection works.
  QString testVardoConnection();
  // The card service's TLS context (tlsCtx), made once per process with the
  // proxy of `profile` and the trust anchors of GuiCardServiceCertPath; false
  // (after a message box) when it cannot be made, and no context is kept.
  bool initMrvCtxTLS();
  // Installs the certificates of GuiCardServiceCertPath in `c`: a self-signed
  // CA as a trust point, any other into the database. False (after a message
  // box) at the first that fails.
  bool loadTLSCCKcertificate(MRVctx* c);

  // Authentication and PIN entry (GUI thread). Prepares the working
  // context's profile, asks the PINs the core reports as missing (when
  // `askPin`), authenticates and keeps the typed PIN as the PIN policy says.
  // True when the operation may go on.
  bool auth(bool askPin, bool verification, bool selectCertificate, bool checkCard, bool checkValidityOfCert,
            bool seal, QWidget* parent);
  // Clears the mark of an authentication made for sealing; the session it
  // marked is no longer counted as authenticated.
  void clearSealAuthentication();
  // Asks or reuses one PIN of `kind` and stores it in the core (GUI thread);
  // false when cancelled or refused.
  bool askAndStorePin(long kind);
  // From a worker: stores every PIN the current operation lacks, from the
  // caches or asked through the question protocol. 0 when stored, -1 when the
  // user cancelled, else the core's code.
  int askAndStorePins(bool onGuiThread);
  // Forgets the cached PINs (wiped); a remote-signing token keeps its PIN
  // while its validity lasts.
  void clearPinInt();
  // Stops a running PIN timer and resets it.
  void clearPinTimerInt();
  // With GuiCheckSgnCert: the user's signing certificate verifies and is
  // neither revoked nor out of its validity; false stops the signing.
  bool checkSigningCertificate();
  // Clears any fixed verification time in the core; false on error or
  // without a working context.
  bool updateVerifyTime();

  // User certificates. `which` non-zero: the signing certificate (kept in
  // userSigCert), 0: the encryption certificate. `out` is null on every path
  // without a certificate.
  int getUserCrt(SignedCertificate** out, long which, bool selectCertificate, bool askPin);
  // Appends the user's certificates other than CA certificates.
  int getUserAllCrt(std::list<SignedCertificate*>& list);
  // The common name, given name and surname of the signing (or seal)
  // certificate under "OID_DN_COMMON", "OID_DN_GIVEN_NAME", "OID_DN_SURNAME";
  // empty when the name cannot be had. Any thread.
  QMap<QString, QString> getDataFromCert(MRVctx* unused, bool seal);
  // The signer's display name from those data (any thread).
  QString getNamefromCert(bool seal);
  void getUserSigCertificate(SignedCertificate** out);
  // Empties the GUI profile's token label and forgets userSigCert.
  void clearUserSigCertificate();
  int getSenderCertificate(const SigInfo* info, SignedCertificate** out);
  int deleteCertificate(SignedCertificate* certificate);
  int installFileCrt(const char* path, int flag, long* count);
  // Stores the default signing certificate in the settings and both profiles
  // and writes the GUI profile.
  int setDefaultCertificate(const std::string& id);
  // Forgets the default certificate in the settings and the GUI profile (the
  // working context's profile keeps it until the profile is read again).
  int resetDefaultCertificate();

  // The PIN keep time of a remote-signing token from its validity end (the
  // token's UTC time text, "yyyyMMddHHmmss" and two more characters), seen
  // from `soon` (UTC, now + 10 s): false when the validity does not lie after
  // `soon`; else `keep` is the seconds until the end, at least a minute when
  // the end is 2 to 59 seconds away.
  static bool pinKeepSecondsForValidity(const QDateTime& soon, const QString& validity, long& keep);
  // The same with the lower end of the raised range given (a result from
  // `raiseFrom` to 59 seconds becomes 60).
  static bool pinKeepSecondsForValidity(const QDateTime& soon, const QString& validity, long& keep, long raiseFrom);

  // `n` random bytes from the operating system (getrandom(2)).
  static std::vector<char> generateSeed(std::size_t n);

  // File formats (GUI thread; getFileSignFormats also on a worker).
  // The format the extension mapping of the current run (seals under
  // operation 12, else signatures) gives for a file.
  SgnFormatGui getSignatureFormatFromFilepath(const QString& path);
  // The mapping key that applies to a file: "*." and its upper-case suffix
  // when the mapping has it, else "*.*".
  void getExtensionType(const QString& path, QString& key);
  // Analyses a signed or protected file into `task` (protectionType,
  // signatureType, detached, sameDocumentReference, containerDocuments) and
  // appends the names of its detached documents to `references`. The core's
  // code: 89 when the file is no signed or protected message.
  int getMessageInfo(const QString& path, QSharedPointer<MVTaskParam> task, std::list<QString>& references);
  // Finds the detached document `name` of a signature in `dir`: a selected
  // path still queued, or one found not to be a signature, is taken out of
  // its list; else the file must exist. A name that leads out of `dir` is
  // never found (`found` is then the name itself).
  bool findDetachedDataFileName(const QString& dir, const QString& name, std::list<QString>& queue,
                                std::list<QString>& leftovers, QString& found);

  // Task lists (GUI thread). Results are 0 or a rejection code.
  bool buildTaskList(MrvOpType op, const QStringList& paths, std::list<QSharedPointer<MVTaskParam>>& tasks,
                     std::list<MVBadFileParam>& badFiles);
  // Why the file at `path` cannot be read for signing (missing, a folder,
  // unreadable, empty; for a PDF also not a PDF or damaged), or an empty
  // string when it can.
  static QString unreadableFileCause(const QString& path, bool pdf);
  bool buildSignatureTaskList(const QList<QSharedPointer<MVTaskParam>>& in,
                              std::list<QSharedPointer<MVTaskParam>>& tasks, std::list<MVBadFileParam>& badFiles,
                              bool seal);
  bool buildProtectionTaskList(const QList<QSharedPointer<MVTaskParam>>& in,
                               std::list<QSharedPointer<MVTaskParam>>& tasks, std::list<MVBadFileParam>& badFiles);
  int buildSignatureTask(QSharedPointer<MVTaskParam> task);
  int buildSealTask(QSharedPointer<MVTaskParam> task);
  int buildProtectionTask(QSharedPointer<MVTaskParam> task);
  int buildAddSignatureTask(QSharedPointer<MVTaskParam> task);
  int buildTstList(const QString& path, std::list<QString>& queue, std::list<QString>& references,
                   QSharedPointer<MVTaskParam> task, std::list<QString>& leftovers);
  int buildVerifyList(const QString& path, std::list<QString>& queue, std::list<QString>& references,
                      QSharedPointer<MVTaskParam> task, std::list<QString>& leftovers);
  int buildCtrList(QSharedPointer<MVTaskParam> task);

  // File operations around a task (worker thread). Before the operation:
  // the inputs are checked and an existing output is settled with the user
  // (0, or 202 / 56 for an unusable input). After a successful operation: the
  // working file replaces its destination (rename(2), never a removal before
  // the replacement exists); 0, -18, -5 or -6. The result goes through a
  // working file of the task's own and replaces its destination only while
  // that is still the file it was when the task began (else -24), and not
  // once the run is cancelled (-23).
  int fileOperationsBegin(QSharedPointer<MVTaskParam> task);
  int fileOperationsEnd(QSharedPointer<MVTaskParam> task);
  // Makes the task's own working file (mkostemps) and names it in
  // `temporary`: after `workingBase`, or else after the `temporary` name the
  // task was given. False when none can be made. fileOperationsBegin makes
  // it; an operation run without it makes it at its start (hasWorkingFile).
  bool makeWorkingFile(MVTaskParam& task);
  // Makes a file for the task alone named "<stem>.XXXXXX<suffix>" (mkostemps,
  // never an existing file) and lists it among the task's own files; empty
  // when none can be made.
  QString makeOwnFile(MVTaskParam& task, const QString& stem, const QString& suffix);
  bool hasWorkingFile(MVTaskParam& task)
  {
    return !task.temporary.isEmpty() || task.workingBase.isEmpty() || makeWorkingFile(task);
  }
  // fileOperationsBegin's checks and questions, before the working file.
  int settleFiles(QSharedPointer<MVTaskParam> task);
  // After a failed or stopped task: removes the working files the task made
  // itself (`ownFiles`), never an input, nor the output that existed before,
  // nor any other file whatever its name.
  void removeWorkingFiles(QSharedPointer<MVTaskParam> task);
  // Copies one file, asking when the target exists; `to` changes when the
  // user gives another name. False when nothing was copied and the target
  // is not to be used.
  bool copyFileWithQuestion(QString& from, QString& to);
  // Copies files into the run's output folder: (source, target) pairs.
  std::list<std::pair<QString, QString>> copyFileListWithQuestion(const QStringList& paths);
  // Deletes the files of `dir` matching any of the ";"-separated patterns.
  static void removeFiles(const QString& dir, const QString& patterns);
  // Deletes a directory tree; a symbolic link is removed as an entry, never
  // followed. True when the directory is gone (or never was).
  static bool removeDir(const QString& path);

  // Further operations on one task (worker thread, between the file
  // operations). Each returns the core's code or a negative code of the GUI.
  int createPkcs7SignatureAndEncrypt(QSharedPointer<MVTaskParam> task, const char* recipients,
                                     long recipientsLength, MVResultEvent* event);
  int timestamp(QSharedPointer<MVTaskParam> task);
  int countersign(QSharedPointer<MVTaskParam> task, MVResultEvent* event);
  int addLong(QSharedPointer<MVTaskParam> task, MVResultEvent* event);
  int addLongInt(const QStringList& documents, const QString& signature, const QString& out,
                 SignatureFileFormat fileFormat, SgnTypeGui type);
  int addArchive(QSharedPointer<MVTaskParam> task, MVResultEvent* event);
  int addArchiveInt(const QStringList& documents, const QString& signature, const QString& out,
                    SignatureFileFormat fileFormat, SgnTypeGui type);
  int addSignature(QSharedPointer<MVTaskParam> task, MVResultEvent* event);
  int extractDocument(QSharedPointer<MVTaskParam> task);
  // Signing and sealing one task (worker thread): the signature (or the
  // service's seal) of `input` in the task's format and packaging written to
  // `temporary`, with a signature time-stamp above level 4; a signature is
  // then extended to the LONG (9) or archive (12) form, recorded in `event`
  // as operation 8 or 9. The code of the signature or seal itself; on a
  // failure no working file is left.
  int sign(QSharedPointer<MVTaskParam> task, MVResultEvent* event);
  int seal(QSharedPointer<MVTaskParam> task, MVResultEvent* event);
  // The visible signature's JPEG image, three times the appearance's size
  // (sides swapped on a page turned by 90 or 270 degrees, and a seal's image
  // turned back), in the appearance's image stream. False, with no image left
  // there, when none can be made.
  bool prepareSignArea(PdfSigAppCtx* appearance, bool seal);
  // Verification of one task (worker thread): the file opened as its format
  // needs, the result tree (resulttree item types and roles) hung in the
  // event at the start, the task's aggregates (message information, lowest
  // status and form, proof by revocation) recorded. 0 or the failing code.
  int verifySignature(QSharedPointer<MVTaskParam> task, MVResultEvent* event);
  // The status line of a signature (or counter-signature) record, and the
  // text of a verification reason code.
  static void getSigStatus(GuiSignatureStatus& status, bool counterSignature, QString& text);
  static QString getReasonText(int reason);
  // How the user gives a signer's path a trusted root: the text that follows
  // reason 2 (no path to a trusted root).
  static QString noRootHint();
  // The kind line of a signature's details from its qualification bits
  // (1 qualified certificate, 2 qualified device, 4 a seal).
  static QString getKindText(long qualification);
  // The evidence under a signature's (or counter-signature's) item: its
  // signature time stamps (count and highest readable status, 1 when none),
  // its archive time stamps, and its counter-signatures, walked to a bounded
  // depth and folded into the task's aggregates. 0 or the failing code.
  int analyseTimeStamps(const SigInfo* sig, QTreeWidgetItem* parent, long& count, long& highestStatus);
  int analyseArchiveTimeStamps(const SigInfo* sig, QTreeWidgetItem* parent, long& count);
  int analyseContrSignatures(const SigInfo* sig, QTreeWidgetItem* parent, int& lowestStatus,
                             bool& statusProvenByRevocation, long& signatureForm, int depth = 0);
  // The revocation-list date of a signature or counter-signature: a `status`
  // of 3 for reason 11 (revocation data older than the signing time) that no
  // time stamp of status 3 or 4 settles is raised to 4 when the signer's path
  // names the issue date of the revocation list used for its certificate;
  // `proofTime` then receives that date in seconds since the epoch (UTC) and
  // stays 0 otherwise. With `pastDatesOnly` a date not before now keeps the
  // status. 0, or the code above 10 of a path call.
  static int applyRevocationDateRule(SigInfo* sig, long timeStampCount, long highestTimeStamp, long reason,
                                     long& status, long& proofTime, bool pastDatesOnly);
  // The signature information model of one signed file, below `root`, and
  // its pieces: the counter-signatures of a signature (`depth` levels below
  // the file's signature, shown to 32 levels), and the signed attributes of a
  // signature appended as (name, value) pairs in the GUI language. 0 or a
  // code up to 10 when complete, else the failing code.
  int buidModelSignedDocument(const QString& path, QStandardItem* root);
  int buildModelContrSignature(const SigInfo* sig, QStandardItem* parent, int depth = 0);
  int getSignatureSignedAttributes(const SigInfo* sig, QList<QPair<QString, QString>>& pairs);
  // Report lines of a verification: the kinds and types of the file's
  // signatures, and the document's SHA-256 digest.
  void addFullSignTypeReport(QSharedPointer<MVTaskParam> task);
  void addFileHashToReport(QSharedPointer<MVTaskParam> task);

  // The user's text of a failure code (any thread), with the text the core
  // kept of the failure when `keptText`. A success never takes a kept text:
  // that belongs to a failure.
  QString getErrorText(MrvError code, bool keptText = true) const;
  // Why a file was not verified, as its result line and its reports say it:
  // `cause` (what is wrong with the file itself) when given, else the text
  // of `code` (with the core's kept text when `keptText`), ending in a mark.
  QString verifyFailureCause(MrvError code, const QString& cause, bool keptText = true) const;
  // Why the file at `path` was not verified, naming it: its
  // verifyFailureCause.
  QString verifyFailureText(const QString& path, MrvError code, const QString& cause) const;
  // A sentence put after a colon: its first letter small when a small one
  // follows it (an abbreviation such as "PDF" or a lone capital stays).
  static QString afterColon(const QString& sentence);
  // The user's text of a remote-signing service code (any thread).
  QString getServerErrorText(tolvoConnector::ServerReturnCodes code) const;

  // The profile root that both programs enumerate.
  static const char kProfileRoot[];
  // The HTTPS address that replaces a plain-HTTP "DAT_DALVON" entry.
  static const char kMakerTsaUrl[];

  QString coreReportText;
  QVector<ReportEntry> guiReportText;
  bool profileChecked = false;
  bool xmlSignatureMode = false;
  MRVctx* mainCtx = nullptr;
  MrvCoreCtxRef ctx;
  MRVctx* tlsCtx = nullptr;
  MrvProfile* profile = nullptr;
  QString profileName;
  MrvOpType opType{};
  bool fromVerifyWizard = false;
  bool askPinFlag = false;
  // The last successful authentication was made for sealing: the session
  // holds the seal password, which proves nothing for a signature (nor a
  // signing session for a seal), so auth authenticates again when the kind
  // asked for differs.
  bool sealAuthentication = false;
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
  // A worker's wait for the answer to its question (std::mutex, not QMutex:
  // ThreadSanitizer models the C library's locks, not Qt's futex paths).
  std::mutex eventMutex;
  std::condition_variable eventHandled;
  std::atomic<bool> skipAllExisting{false};
  // The user cancelled the run: a task not yet in place is not put in
  // place (its result says cancelled); reset when a run starts.
  std::atomic<bool> cancelRequested{false};
  std::atomic<bool> overwriteAllExisting{false};
  bool authenticated = false;
  int lastResult = 0;
  std::FILE* logFile = nullptr;
  QTextCodec* utf8Codec = nullptr;
  // cachedPin, pin2, sealPin, pinTokenLabel, the PIN policy fields of the
  // settings and remotePending are shared by the GUI thread and the workers:
  // pinMutex guards them. Every cache holds a buffer of its own (never shared
  // with another string), so that wiping it reaches the only copy.
  QString cachedPin, pin2, sealPin, pinTokenLabel;
  QDateTime verifyTimeOverride;
  bool verifyTimeOverrideSet = false;
  SignedCertificate* userSigCert = nullptr;
  PinTimer* pinTimer = nullptr;
  bool addGraphSign = false;
  bool addGraphSeal = false;
  bool remotePending = false;
  QDialog* acceptDialog = nullptr;
  std::recursive_mutex pinMutex;

private:
  // The choice of the signing certificate and its use: the chosen token,
  // slot, key, certificate and module written to both profiles, the device
  // reloaded and authenticated. False when cancelled or refused.
  bool chooseSigningCertificate(bool checkValidity, QWidget* parent, QString& errorText);
  // The current PIN policy and the change to policy 2 with a keep time, under
  // pinMutex.
  long pinPolicy();
  void keepPinFor(long seconds);
  // Starts the PIN keep-time timer unless it runs.
  void startPinTimer();
  // Stores `pin` as `kind` in the core (UTF-8; the bytes are wiped).
  int storePin(long kind, const QString& pin);
  // The label (attribute 5) of the GUI profile.
  QString guiTokenLabel();
  void dropUserSigCert();
  // Set by auth for a pass that follows one of cached PINs only: the PINs
  // are asked, not reused. Counts the dialogs of a pass.
  bool forcePinDialog_ = false;
  int pinDialogsInPass_ = 0;

  QObject* relay();
  std::mutex relayMutex_;
  QPointer<QObject> relay_;

  // The running task workers and the sessions deinit left to the last of
  // them, under workersMutex_.
  std::mutex workersMutex_;
  std::condition_variable workersEnded_;
  int runningWorkers_ = 0;
  std::vector<MRVctx*> orphanedSessions_;
  // While waitForWorkers runs: questions are answered as cancelled.
  std::atomic<bool> closing_{false};
  // The application's end stops this engine's workers first
  // (engine/MVWorkerThreads.h).
  long endStopper_ = 0;
};

// The program's engine: the first engine made, until it is destroyed. The
// workers reach the engine through it.
extern MrvGuiCtx* mrvGuiCtx;

// The engine's splitString is the foundation library's.
using ZUDAVARUVO::splitString;

// The SHA-256 digest of a file as upper-case hexadecimal, or the failure text
// "Nie udało się policzyć skrótu SHA256 z dokumentu: " and the path.
std::string getHashFromFile(std::string path);

// The kinds and types of the signatures of a verified task (its msgInfo) as
// report text; empty on any failure or without signatures. Sets the task's
// signatureFormat and lowestStatus.
QString getFileSignFormats(QSharedPointer<MVTaskParam> task);
// The GUI format of a detected signature or protection type (-1 for none).
SgnFormatGui sgnFormatFromProtectionType(SignatureFileFormat type);

// True when the file (a UTF-8 path) can be opened for reading.
bool fileExist(const QString& path);
// "pl" 0, "uk" 2, "ru" 3, anything else 1 (exact, case-sensitive).
long languageToLong(const QString& code);
