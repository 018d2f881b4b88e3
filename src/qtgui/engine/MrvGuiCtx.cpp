#include "engine/MrvGuiCtx.h"

#include "OutputFile.h"

#include <sys/random.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextCodec>
#include <QThread>
#include <QTreeWidgetItem>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "actions/MVResultEvent.h"
#include "cards/PinDialog.h"
#include "cards/Pkcs11Utils.h"
#include "documents/QuestionEvents.h"
#include "documents/SelectProfileDialog.h"
#include "documents/SelectUserCertificateDialog.h"
#include "engine/CoreHandles.h"
#include "engine/MVSecret.h"
#include "engine/MVWorkerThreads.h"
#include "engine/PinTimer.h"
#include "engine/ThreadHandoff.h"
#include "libut/Logger.h"
#include "src/api/core/pinapi_int.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/MorvelanTranslator.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/hashlistapi.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/core/rawkeyapi.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/seals/sealapi.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/src/tsl/tslmanager.h"
#include "signcert.h"
#include "tolvo/TolvoAcceptOnDeviceDialog.h"
#include "tolvo/TolvoPinDialog.h"

// The logged entry point of the token query (declared by the interface's
// entry table only).
extern "C" int mrvSignTokenIsTolvo(MRVctx* mrvCtx, bool* out) noexcept;
extern "C" int mrvCheckIfCardMatchesProfile(MRVctx* mrvCtx) noexcept;
extern "C" int mrvGetUserAllCrts(MRVctx* mrvCtx, CertificateList** list) noexcept;

const char MrvGuiCtx::kProfileRoot[] = "SOFTWARE\\NOVARI TRELK\\MORVELAN_SIGNER\\3.9\\Profile";
const char MrvGuiCtx::kMakerTsaUrl[] = "https://tsa.morvelan.pl";

namespace {

// The web site named in the message about remote signatures.
const char kMakerSite[] = "https://www.morvelan.pl";
const char kDalvon[] = "DAT_DALVON";

void critical(const QString& text)
{
  QMessageBox box(QMessageBox::Critical, MrvGuiCtx::tr("Błąd!"), text, QMessageBox::Ok);
  box.exec();
}

// The same box for a step that may run on a worker: off the GUI thread it is
// asked through the engine's question protocol, as a worker opens no window.
void critical(MrvGuiCtx& engine, const QString& text)
{
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    critical(text);
    return;
  }
  int answer = 0;
  (void)engine.sendEvent(
      new ShowMessageBoxEvent(QMessageBox::Critical, MrvGuiCtx::tr("Błąd!"), text, QMessageBox::Ok, &answer));
}

QString configError(const char* call, int code)
{
  return MrvGuiCtx::tr("Błąd konfiguracji.\n(") + QString::fromUtf8(call) + " : " + QString::number(code) + ")";
}

void logInfo(const char* text) { Logger::get().info(text); }

using corehandles::HandleHolder;
using corehandles::readTextAttr;

int readIntAttr(MrvProfile* p, long id, std::int64_t& out)
{
  char buf[8] = {};
  long length = sizeof buf;
  const int rc = mrvGetProfileAttr(p, id, buf, &length);
  if (rc <= 10)
    std::memcpy(&out, buf, sizeof out);
  return rc;
}

void releaseBuffer(char*& text)
{
  if (text) {
    mrvDeleteBuffer(text, static_cast<long>(std::strlen(text)));
    text = nullptr;
  }
}

// An event for one receiver, held by the relay until delivery: sent to the
// receiver if it still lives, else dropped (with a result's tree item, which
// no tree adopted).
class TargetedEvent : public QEvent {
public:
  static Type kind()
  {
    static const Type registered = static_cast<Type>(QEvent::registerEventType());
    return registered;
  }
  TargetedEvent(QPointer<QObject> to, QEvent* event) : QEvent(kind()), target(std::move(to)), payload(event) {}
  ~TargetedEvent() override
  {
    if (payload != nullptr && payload->type() == MVResultEvent::kType)
      delete static_cast<MVResultEvent*>(payload.get())->treeItem;
  }
  TargetedEvent(const TargetedEvent&) = delete;
  TargetedEvent& operator=(const TargetedEvent&) = delete;

  QPointer<QObject> target;
  std::unique_ptr<QEvent> payload;
};

// Delivers the workers' events on the GUI thread to the engine's receiver as
// it is at delivery: a receiver that is null or gone by then gets nothing, and
// the dropped question releases its worker as cancelled.
class EventRelay : public QObject {
public:
  explicit EventRelay(MrvGuiCtx* engine) : engine_(engine) {}
  bool event(QEvent* e) override
  {
    // What the poster wrote before posting, the relay and the event
    // included, is seen here.
    threadhandoff::received();
    if (e->type() < QEvent::User)
      return QObject::event(e);
    if (e->type() == TargetedEvent::kind()) {
      auto* targeted = static_cast<TargetedEvent*>(e);
      if (QObject* to = targeted->target.data()) {
        QCoreApplication::sendEvent(to, targeted->payload.get());
        // Delivered: what the receiver took of it is the receiver's.
        targeted->payload.reset();
      }
      return true;
    }
    // While the session ends, a question is dropped: its worker reads the
    // cancelled answer and goes on to its end.
    if (engine_->closingSession() && dynamic_cast<MVQuestionEvent*>(e) != nullptr)
      return true;
    if (QObject* receiver = engine_->eventReceiver.data())
      QCoreApplication::sendEvent(receiver, e);
    return true;
  }

private:
  MrvGuiCtx* engine_;
};

}  // namespace

// ---------------------------------------------------------------- object

MrvGuiCtx* mrvGuiCtx = nullptr;

MrvGuiCtx::MrvGuiCtx() : settings(new ConfManager)
{
  if (mrvGuiCtx == nullptr)
    mrvGuiCtx = this;
  // The desktop's outputs are the user's documents: a new one gets the mode
  // any program's output gets (a replaced one keeps its own).
  OutputFile::useUmaskForNewFiles(true);
  cachedPin.reserve(64);
  sealPin.reserve(64);
  resetGuiContext();
  utf8Codec = QTextCodec::codecForName("UTF-8");
  // The application may end before the engine (the signer's engine outlives
  // it): its end cancels the calls of the session and of the workers' cores
  // for good (a window's step on the session stops too) and waits for the
  // task workers as deinit does.
  endStopper_ = mvworkers::addStopper([this](int ms) {
    cancelWorkerCalls(true);
    (void)waitForWorkers(ms);
  });
}

MrvGuiCtx::~MrvGuiCtx()
{
  // A task worker uses the engine until its run ends: its calls are
  // cancelled and the engine waits for it, bounded as deinit's wait is.
  mvworkers::removeStopper(endStopper_);
  cancelWorkerCalls(true);
  if (!waitForWorkers(workerEndWaitMs))
    logInfo("MrvGuiCtx::~MrvGuiCtx a task worker is still running");
  // So does a window's step on a worker (MVWorkerAction), also one its
  // window abandoned: it is told to stop and waited for.
  if (!mvworkers::endJobs(workerEndWaitMs))
    logInfo("MrvGuiCtx::~MrvGuiCtx a worker's step is still running");
  if (mrvGuiCtx == this)
    mrvGuiCtx = nullptr;
  mvWipeInPlace(cachedPin);
  mvWipeInPlace(sealPin);
  mvWipeInPlace(pin2);
  delete settings;
  settings = nullptr;
  delete pinTimer;
  pinTimer = nullptr;
  deinitLog();
  delete relay_.data();
}

bool MrvGuiCtx::resetGuiContext()
{
  skipAllExisting = false;
  overwriteAllExisting = false;
  if (settings)
    settings->outputFolder.clear();
  fromVerifyWizard = false;
  return true;
}

// ---------------------------------------------------------------- report

// ---------------------------------------------------------------- worker cores

namespace {

// The report texts of the calling thread's CoreScope.
struct ThreadCore {
  QString coreReport;
  QVector<ReportEntry> guiReport;
};
thread_local ThreadCore* threadCore = nullptr;

// The cores of the live CoreScopes, for cancelWorkerCalls: a core is taken
// out before its scope ends, so it is never cancelled after its release.
std::mutex scopedCoresMutex;
std::vector<MRVctx*> scopedCores;

// A CAdES signature at the basic form: no time-stamp, no network.
bool isPlainCades(const MVTaskParam& t)
{
  return (t.signatureFormat == SGN_FORMAT_CADES_CMS || t.signatureFormat == SGN_FORMAT_CADES_SMIME) &&
         t.signatureForm <= 4;
}

}  // namespace

MrvGuiCtx::CoreScope::CoreScope(MRVctx* core)
{
  if (core == nullptr || threadCore != nullptr)
    return;
  threadCore = new ThreadCore;
  mrvcore::threadCtx = core;
  active = true;
  std::lock_guard<std::mutex> lock(scopedCoresMutex);
  scopedCores.push_back(core);
}

MrvGuiCtx::CoreScope::~CoreScope()
{
  if (!active)
    return;
  {
    std::lock_guard<std::mutex> lock(scopedCoresMutex);
    const auto at = std::find(scopedCores.begin(), scopedCores.end(), mrvcore::threadCtx);
    if (at != scopedCores.end())
      scopedCores.erase(at);
  }
  mrvcore::threadCtx = nullptr;
  delete threadCore;
  threadCore = nullptr;
}

int MrvGuiCtx::concurrentTaskSlots(const std::list<QSharedPointer<MVTaskParam>>& tasks)
{
  if (tasks.size() < 2 || opType != MRV_OP_SIGN || profileType != MRVPROFILE_TYPE_PKCS12 || settings == nullptr)
    return 1;
  if (pinPolicy() != ConfManager::PinKeepForDocuments)
    return 1;
  const QString folder = settings->outputFolder;
  for (const QSharedPointer<MVTaskParam>& t : tasks) {
    if (t.isNull() || t->opType != MRV_OP_SIGN || t->skip || t->outputExists != 0 || !isPlainCades(*t))
      return 1;
    // A detached signature into another folder copies its document there
    // first, which may ask about an existing copy.
    if (!folder.isEmpty() && t->signatureType == SGN_TYPE_DETACHED &&
        QFileInfo(t->input).absolutePath() != QFileInfo(t->output).absolutePath())
      return 1;
  }
  const int cores = std::max(1, QThread::idealThreadCount());
  return static_cast<int>(std::min<std::size_t>(tasks.size(), static_cast<std::size_t>(std::min(cores, 4))));
}

void MrvGuiCtx::setReportText(QString text)
{
  QVector<ReportEntry>& guiReport = threadCore != nullptr ? threadCore->guiReport : guiReportText;
  QString& coreReport = threadCore != nullptr ? threadCore->coreReport : coreReportText;
  if (!text.isEmpty()) {
    guiReport.append({'I', text});
    return;
  }
  const char* report = ctx ? mrvReportText(ctx) : nullptr;
  if (report == nullptr || *report == '\0')
    return;
  const QString raw = QString::fromUtf8(report);
  QString formatted;
  QXmlStreamReader reader(raw);
  QXmlStreamWriter writer(&formatted);
  writer.setAutoFormatting(true);
  QXmlStreamReader::TokenType last = QXmlStreamReader::NoToken;
  while (!reader.atEnd()) {
    last = reader.readNext();
    if (last != QXmlStreamReader::Invalid && last != QXmlStreamReader::EndDocument)
      writer.writeCurrentToken(reader);
  }
  const QString chosen = last == QXmlStreamReader::Invalid ? raw : formatted;
  coreReport.append(QTextCodec::codecForName("utf-8")->toUnicode(chosen.toUtf8()));
}

void MrvGuiCtx::resetReportText()
{
  QVector<ReportEntry>& guiReport = threadCore != nullptr ? threadCore->guiReport : guiReportText;
  QString& coreReport = threadCore != nullptr ? threadCore->coreReport : coreReportText;
  guiReport.clear();
  coreReport.clear();
}

QString MrvGuiCtx::getMrvReportText() const
{
  const ThreadCore* own = threadCore;
  const QString& coreReport = own != nullptr ? own->coreReport : coreReportText;
  const QVector<ReportEntry>& guiReport = own != nullptr ? own->guiReport : guiReportText;
  if (coreReport.trimmed().isEmpty() && guiReport.isEmpty())
    return QString();
  // The engine's lines go inside the core's root, so that the report stays
  // one XML document.
  return reportWithEntries(coreReport, guiReport);
}

// ---------------------------------------------------------------- events

QObject* MrvGuiCtx::relay()
{
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr)
    return nullptr;
  std::lock_guard<std::mutex> lock(relayMutex_);
  if (relay_.isNull()) {
    auto* r = new EventRelay(this);
    r->moveToThread(app->thread());
    // Gone with the application object, and with it every event still queued.
    QObject::connect(app, &QObject::destroyed, r, [r] { delete r; }, Qt::DirectConnection);
    relay_ = r;
  }
  return relay_.data();
}

void MrvGuiCtx::postEvent(QEvent* event)
{
  if (event == nullptr)
    return;
  QObject* r = relay();
  if (r == nullptr) {
    delete event;
    return;
  }
  threadhandoff::Sending sending;
  QCoreApplication::postEvent(r, event, Qt::NormalEventPriority);
}

void MrvGuiCtx::postEventTo(const QPointer<QObject>& target, QEvent* event)
{
  if (event == nullptr)
    return;
  postEvent(new TargetedEvent(target, event));
}

bool MrvGuiCtx::sendEvent(QEvent* event)
{
  auto* question = dynamic_cast<MVQuestionEvent*>(event);
  if (question == nullptr || closing_.load()) {
    delete event;
    return false;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    // On the GUI thread the wait would never end; the answers stay cancelled.
    qWarning("MrvGuiCtx::sendEvent refused: called without a worker thread");
    delete question;
    return false;
  }
  QObject* r = relay();
  if (r == nullptr) {
    delete question;
    return false;
  }
  MVQuestionWait wait;
  wait.mutex = &eventMutex;
  wait.cond = &eventHandled;
  question->attach(&wait);
  // Posted before the lock: an event Qt drops at once releases the wait under
  // the same mutex. The flag, read under the mutex, makes a lost wake-up
  // impossible either way.
  {
    threadhandoff::Sending sending;
    QCoreApplication::postEvent(r, question, Qt::NormalEventPriority);
  }
  std::unique_lock<std::mutex> lock(eventMutex);
  eventHandled.wait(lock, [&wait] { return wait.answered; });
  return !wait.cancelled;
}

// ---------------------------------------------------------------- session

bool MrvGuiCtx::load()
{
  mvXmlInit();
  settings->loadConfiguration(PROFILE_MEDIA_SYSTEM, std::string(), false);
  settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
#ifndef MORVELAN_TOLVOCONFIGURATION
  // The configuration program leaves the settings as it finds them.
  settings->updateSettingsIfNeeded(true);
#endif
  checkLastRunVersion();
  try {
    settings->testAndCopyProfiles();
    profileMedia = PROFILE_MEDIA_USER;
    profileCfgFileName = settings->getProfileCfgFileName(PROFILE_MEDIA_USER, QString());
  } catch (const std::exception& e) {
    critical(tr("Błąd podczas kopiowania profilu") + ": " + QString::fromUtf8(e.what()));
    return false;
  } catch (...) {
    critical(tr("Błąd podczas odczytu profilu"));
    return false;
  }
  settings->setPredefinedExtensionsConfigIfNotSet();

  long count = 0;
  ProfileIterator* rawIt = nullptr;
  lastResult = mrvGetProfileIterator(profileMedia, kProfileRoot, &count, &rawIt);
  HandleHolder iterator(rawIt);
  if (lastResult > 10) {
    critical(configError("mrvGetProfileIterator", lastResult));
    return false;
  }
  if (!iterator) {
    critical(tr("Błąd konfiguracji.\nNie ma utworzonych żadnych profili. "));
    return false;
  }

  const bool useDefault = !settings->NoDefaultProfile && !settings->GuiSigProfile.empty();
  const QString defaultName = QString::fromStdString(settings->GuiSigProfile);
  HandleHolder chosen;
  if (count == 0) {
    MorvelanMessageBox box(QMessageBox::Warning, QString(), tr("Konfiguracja pakietu nie zawiera żadnego profilu."));
    box.exec();
    return false;
  } else if (count == 1) {
    MrvProfile* p = nullptr;
    lastResult = mrvGetNextProfile(rawIt, &p);
    chosen.reset(p);
    if (lastResult > 10 || p == nullptr) {
      critical(configError("mrvGetNextProfile", lastResult));
      return false;
    }
    std::string name;
    lastResult = readTextAttr(p, MRVPROFILE_ATTR_NAME, name);
    if (lastResult > 10) {
      critical(configError("mrvGetProfileAttr", lastResult));
      return false;
    }
    const QString found = QString::fromUtf8(name.c_str());
    if (useDefault && found.compare(defaultName, Qt::CaseInsensitive) != 0) {
      critical(tr("Błąd konfiguracji.\n(Błąd odczytu profilu : ") + defaultName + ")");
      return false;
    }
    profileName = found;
  } else {
    QString wanted = defaultName;
    if (!useDefault) {
      QStringList names;
      for (long i = 0; i < count; ++i) {
        MrvProfile* p = nullptr;
        lastResult = mrvGetNextProfile(rawIt, &p);
        HandleHolder held(p);
        if (lastResult > 10) {
          critical(configError("mrvGetNextProfile", lastResult));
          return false;
        }
        if (p == nullptr)
          continue;
        char name[256] = {};
        long length = sizeof name - 1;
        if (mrvGetProfileAttr(p, MRVPROFILE_ATTR_NAME, name, &length) > 10)
          continue;
        names << QString::fromUtf8(name);
      }
      SelectProfileDialog dialog(nullptr);
      dialog.setProfileNameList(names);
      if (dialog.exec() != QDialog::Accepted)
        return false;
      wanted = dialog.getSelectedProfileName();
    }
    MrvProfile* p = mrvGetProfileByName(wanted.toUtf8().constData(), profileMedia);
    chosen.reset(p);
    if (p == nullptr) {
      QMessageBox box(QMessageBox::NoIcon, QString(), tr("Błąd odczytu profilu ") + wanted, QMessageBox::Ok);
      box.exec();
      return false;
    }
    selectedProfileName = wanted;
    profileName = wanted;
  }

  auto* chosenProfile = static_cast<MrvProfile*>(chosen.get());
  std::int64_t type = 0;
  lastResult = readIntAttr(chosenProfile, MRVPROFILE_ATTR_TYPE, type);
  if (lastResult > 10) {
    critical(configError("mrvGetProfileAttr", lastResult));
    return false;
  }
  profileType = static_cast<int>(type);
  if (profileType == MRVPROFILE_TYPE_PKCS11) {
    std::string lib;
    lastResult = readTextAttr(chosenProfile, MRVPROFILE_ATTR_PKCS11_LIB, lib);
    if (lastResult > 10) {
      critical(configError("mrvGetProfileAttr", lastResult));
      return false;
    }
    pkcs11LibraryPath = QString::fromUtf8(lib.c_str());
  }
  chosen.reset();
  iterator.reset();

  prepareProfile(false);

  QString path = getDatabasePath();
  if (path.isEmpty()) {
    critical(tr("Błąd konfiguracji.\nNieobsługiwany typ bazy danych."));
    return false;
  }
  if (!QDir(path).exists())
    QDir().mkdir(path);
  if (!path.endsWith(QDir::separator()))
    path += QDir::separator();
  writeLog(path);
  const bool ok = createDb();
  if (ok) {
    char id[256] = {};
    long length = sizeof id;
    const int rc = profile ? mrvGetProfileAttr(profile, MRVPROFILE_ATTR_SKEY_ID, id, &length) : 20;
    if (rc > 10 || length < 1) {
      settings->resetDefaultCertificate();
    } else {
      settings->defaultCertificateSet = true;
      settings->setDefaultCertificateId(std::string(id, static_cast<std::size_t>(std::min<long>(length, sizeof id))));
    }
  }
  return ok;
}

bool MrvGuiCtx::prepareProfile(bool reread)
{
  if (profile != nullptr) {
    if (!reread)
      return true;
    profile = nullptr;  // forgotten: the handle is the interface's
  }
  profile = mrvReadProfile(profileMedia, profileCfgFileName.toUtf8().constData(), profileName.toUtf8().constData());
  if (profile == nullptr) {
    critical(configError("mrvReadProfile", lastResult));
    return false;
  }
  if (profileChecked)
    return true;

  char* url = nullptr;
  char* user = nullptr;
  char* pass = nullptr;
  const int found = mrvGetServerByName(profile, kDalvon, &url, &user, &pass);
  const bool plainHttp = found == 0 && url != nullptr && std::strncmp(url, "http://", 7) == 0;
  releaseBuffer(url);
  releaseBuffer(user);
  releaseBuffer(pass);
  profileChecked = true;
  if (!plainHttp)
    return true;

  int rc = mrvDelServer(profile, kDalvon);
  if (rc != 0) {
    writeLog(tr("Błąd usuwania serwera DAT_DALVON: ") + QString::number(rc));
    return false;
  }
  rc = mrvAddServer(profile, 3, nullptr, kDalvon, kMakerTsaUrl, "", "");
  if (rc != 0) {
    writeLog(tr("Błąd dodawania serwera DAT_DALVON: ") + QString::number(rc));
    return false;
  }
  rc = mrvWriteProfile(profile, profileMedia, kProfileRoot);
  if (rc != 0) {
    writeLog(tr("Błąd zapisu profilu: ") + QString::number(rc));
    return false;
  }
  return true;
}

bool MrvGuiCtx::init()
{
  if (profile == nullptr)
    return false;
  if (ctx != nullptr)
    return true;

  TSLManager* tsl = TSLManager::getInstance();
  char dbDir[1024] = {};
  long length = sizeof dbDir - 1;
  if (mrvGetProfileAttr(profile, MRVPROFILE_ATTR_DB, dbDir, &length) <= 10)
    tsl->setMrvDbDir(dbDir);
  tsl->loadAllTSL();

  auto sessionFailed = [this](int code, const char* call) {
    profile = nullptr;
    const QString text = getErrorText(code) + "\n" + "(" + QString::fromUtf8(call) + tr(" kod błędu : ") +
                         QString::number(code) + ")";
    writeLog(text);
    critical(text);
    return false;
  };

  if (mainCtx == nullptr) {
    const std::int64_t one = 1;
    mrvSetProfileAttr(profile, MRVPROFILE_ATTR_INIT_FLAG, reinterpret_cast<const char*>(&one), sizeof one);
    lastResult = mrvInitEx(&mainCtx, profile);
    if (lastResult == 195) {
      QMessageBox box(QMessageBox::Information, tr("Błąd!"),
                      tr("Podpisy tolvo nie są wspierane w bieżącej bibliotece PKCS#11. Aby skorzystać z podpisów "
                         "tolvo pobierz najnowszą wersję oprogramowania KARVEN ze strony ") +
                          QString::fromUtf8(kMakerSite),
                      QMessageBox::Ok);
      box.exec();
    } else if (lastResult > 10) {
      mainCtx = nullptr;
      return sessionFailed(lastResult, "mrvInitEx");
    }
    std::int64_t type = 0;
    int rc = readIntAttr(profile, MRVPROFILE_ATTR_TYPE, type);
    if (rc > 10) {
      lastResult = rc;
      critical(configError("mrvGetProfileAttr", rc));
      return false;
    }
    if (type == MRVPROFILE_TYPE_PKCS11) {
      std::string lib;
      rc = readTextAttr(profile, MRVPROFILE_ATTR_PKCS11_LIB, lib);
      if (rc > 10) {
        lastResult = rc;
        critical(configError("mrvGetProfileAttr", rc));
        return false;
      }
      pkcs11LibraryPath = QString::fromUtf8(lib.c_str());
    }
    std::vector<char> seed = generateSeed(32);
    mrvRbgInit(mainCtx, seed.data(), static_cast<int>(seed.size()));
    explicit_bzero(seed.data(), seed.size());
  }

  MRVctx* session = nullptr;
  lastResult = mrvCloneCtx(mainCtx, &session);
  ctx = session;
  if (lastResult > 10) {
    ctx = nullptr;
    return sessionFailed(lastResult, "mrvInitEx");
  }

  struct Option {
    long id;
    const char* name;
    long value;
    bool set;
  };
  const ConfManager& s = *settings;
  const Option options[] = {
      {12, "MRVOPT_VERIFY_ALL_TIMESTAMPS. ", 1, true},
      {27, "MRVOPT_NEW_ARL_NEEDED. ", 0, true},
      {23, "MRVOPT_CRT_CACHE . ", 0, true},
      {17, "MRVOPT_CONNECT_TIMEOUT . ", s.GuiNetTimeout, s.GuiNetTimeout != 0},
      {15, "MRVOPT_HASH_ALGO . ", s.GuiHash, true},
      {21, "MRVOPT_SYM_ALGO . ", s.GuiSym, true},
      {30, "MRVOPT_IGNORE_RECIPIENT_ERRORS. ", 0, true},
      {28, "MRVOPT_COMMITMENT_TYPE_INDICATION. ", s.GuiCommitmentType, s.GuiCommitmentType != 0},
      {5, "MRVOPT_REMEMBER_PIN_TIME. ", s.GuiKeepPinMinutes / 60, s.GuiPinQueryType == ConfManager::PinKeepForTime},
      {33, "MRVOPT_CADES_ARCHIVE_DIGEST_METHOD. ", s.CadesArchiveDigestMethod, true},
  };
  for (const Option& o : options) {
    if (!o.set)
      continue;
    const int rc = mrvSetOption(ctx, o.id, o.value);
    if (rc > 10) {
      lastResult = rc;
      critical(tr("Błąd ustawienia opcji: ") + QString::fromUtf8(o.name) + getErrorText(rc));
      return false;
    }
  }

  tsl->downloadEUAndPLTsl();
  updateVerifyTime();
  addGraphSign = settings->GuiAddGraphSign;
  addGraphSeal = settings->GuiAddGraphSeal;
  return true;
}

// ---------------------------------------------------------------- PINs and authentication

namespace {

// A PIN held for one call: its own buffer, wiped when the call ends.
struct SecretText {
  QString text;
  SecretText() = default;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { mvWipe(text); }
  void take(const QString& from)
  {
    mvWipe(text);
    mvAppendCopy(text, from);
  }
};

// A wiped cache (NUL characters only) counts as empty.
bool usable(const QString& cache)
{
  for (const QChar c : cache)
    if (c != QChar(0))
      return true;
  return false;
}

// Overwrites a cache and empties it; the buffer is released only after.
void forget(QString& cache)
{
  mvWipeInPlace(cache);
  cache.clear();
}

// Replaces a cache with a copy of its own of `pin`; the old value is wiped.
void replaceCache(QString& cache, const QString& pin)
{
  forget(cache);
  cache.reserve(std::max(64, pin.size()));
  cache.append(pin.constData(), pin.size());
}

void logDebug(const QString& line, const char* tag = nullptr)
{
  Logger& l = Logger::get();
  if (l.enabled && l.level >= ILogger::Debug)
    l.debug(line.toUtf8().constData(), tag);
}

void logError(const QString& line)
{
  Logger& l = Logger::get();
  if (l.enabled && l.level >= ILogger::Error)
    l.error(line.toUtf8().constData());
}

const char* yesNo(bool v) { return v ? "TRUE" : "FALSE"; }

void criticalApp(const QString& text)
{
  QMessageBox box(QMessageBox::Critical, appDisplayName(), text, QMessageBox::Ok);
  box.exec();
}

void appBox(QMessageBox::Icon icon, const QString& text)
{
  MorvelanMessageBox box(icon, QString(), text);
  box.exec();
}

// The bytes of a token label in the token's information.
constexpr std::size_t kTokenLabelBytes = 32;

// The label (attribute 5) of a profile, as it was set; at most 250 bytes are
// read.
QString tokenLabelOf(MrvProfile* p)
{
  if (p == nullptr)
    return QString();
  char label[251] = {};
  long length = 250;
  if (mrvGetProfileAttr(p, MRVPROFILE_ATTR_SKEY_TOKEN, label, &length) > 10)
    return QString();
  return QString::fromUtf8(label);
}

bool isRemoteToken(MRVctx* ctx)
{
  bool remote = false;
  return ctx != nullptr && mrvSignTokenIsTolvo(ctx, &remote) == 0 && remote;
}

// The validity end of the remote-signing token, as the token writes it.
QString remoteValidity()
{
  QString validTo;
  Pkcs11Utils::Instance().getTokenValidityTime(validTo, QStringLiteral("tolvo"));
  return validTo;
}

QDateTime utcIn(int seconds) { return QDateTime::currentDateTimeUtc().addSecs(seconds); }

#ifndef MORVELAN_TOLVOCONFIGURATION
const char kRefusedRemotePin[] = "274905";

void writeTextAttr(MrvProfile* p, long id, const std::string& value)
{
  if (p != nullptr)
    mrvSetProfileAttr(p, id, value.data(), static_cast<long>(value.size()));
}
#endif

#ifdef MORVELAN_TOLVOCONFIGURATION
// The configuration program does not announce a certificate's end.
void warnOfCertificateEnd(const std::vector<char>&) {}
#else
// Warns when the chosen certificate's validity ends within 15 days (whole
// calendar days, in UTC).
void warnOfCertificateEnd(const std::vector<char>& der)
{
  if (der.empty())
    return;
  SignedCertificate* cert = nullptr;
  if (mrvAllocateCertFromMem(der.data(), static_cast<long>(der.size()), &cert) > 10 || cert == nullptr)
    return;
  long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  const int rc = mrvGetCertValidityTime(cert, 1, &y, &mo, &d, &h, &mi, &s);
  mrvDeleteObject(cert);
  if (rc > 10)
    return;
  const QDateTime end(QDate(static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d)),
                      QTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s)), Qt::UTC);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  if (!end.isValid() || end <= now)
    return;
  const qint64 days = now.daysTo(end);
  if (days > 15)
    return;
  const QString text = MrvGuiCtx::tr("Certyfikat straci ważność za %n dni.", nullptr, static_cast<int>(days));
  QMessageBox box(QMessageBox::Warning, appDisplayName(), text, QMessageBox::Ok);
  box.exec();
}
#endif

}  // namespace

// ---------------------------------------------------------------- workers

MrvGuiCtx::RunningWorker::RunningWorker(MrvGuiCtx* engine) : engine_(engine)
{
  if (engine_ == nullptr)
    return;
  std::lock_guard<std::mutex> lock(engine_->workersMutex_);
  ++engine_->runningWorkers_;
}

MrvGuiCtx::RunningWorker::~RunningWorker()
{
  if (engine_ == nullptr)
    return;
  std::vector<MRVctx*> orphans;
  {
    // Woken under the lock: a waiter that sees no worker may destroy the
    // engine at once.
    std::lock_guard<std::mutex> lock(engine_->workersMutex_);
    if (--engine_->runningWorkers_ == 0)
      orphans.swap(engine_->orphanedSessions_);
    engine_->workersEnded_.notify_all();
  }
  for (MRVctx* session : orphans)
    (void)mrvDeinit(session);
}

void MrvGuiCtx::cancelWorkerCalls(bool cancel)
{
  if (MRVctx* session = ctx.session())
    (void)mrvCancelPendingCalls(session, cancel ? 1 : 0);
  std::lock_guard<std::mutex> lock(scopedCoresMutex);
  for (MRVctx* core : scopedCores)
    (void)mrvCancelPendingCalls(core, cancel ? 1 : 0);
}

void MrvGuiCtx::cancelRun()
{
  skipAllExisting = true;
  cancelRequested = true;
  cancelWorkerCalls(true);
}

int MrvGuiCtx::runningWorkers()
{
  std::lock_guard<std::mutex> lock(workersMutex_);
  return runningWorkers_;
}

bool MrvGuiCtx::waitForWorkers(int ms)
{
  QCoreApplication* app = QCoreApplication::instance();
  const bool guiThread = app != nullptr && QThread::currentThread() == app->thread();
  closing_.store(true);
  QElapsedTimer clock;
  clock.start();
  bool idle = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(workersMutex_);
      idle = workersEnded_.wait_for(lock, std::chrono::milliseconds(10), [this] { return runningWorkers_ == 0; });
    }
    if (idle || clock.elapsed() >= ms)
      break;
    // Only the questions queued at the relay are delivered (and dropped
    // there): no window, and no other event reaches a receiver meanwhile.
    if (!guiThread)
      continue;
    QObject* r = nullptr;
    {
      std::lock_guard<std::mutex> lock(relayMutex_);
      r = relay_.data();
    }
    if (r != nullptr)
      for (QEvent::Type type : {ShowOverwriteExtQuestionDialogEvent::kType, ShowRenameDialogEvent::kType,
                                ShowPinDialogEvent::kType, ShowMessageBoxEvent::kType})
        QCoreApplication::sendPostedEvents(r, type);
  }
  closing_.store(false);
  return idle;
}

bool MrvGuiCtx::deinit(bool rederivePinKeepTime)
{
  logInfo("MrvGuiCtx::deinit start");
  // A worker inside its task works on the session: its calls are cancelled,
  // and the session ends after it. Once none runs the session's own calls
  // below may use the network again.
  cancelWorkerCalls(true);
  if (!waitForWorkers(workerEndWaitMs))
    logInfo("MrvGuiCtx::deinit a task worker is still running; it ends the session");
  else
    cancelWorkerCalls(false);
  if (rederivePinKeepTime && isRemoteToken(ctx)) {
    // The PIN of a remote-signing token is kept while the token's validity
    // lasts, whatever the policy was.
    logInfo("MrvGuiCtx::deinit sign token is Tolvo");
    const int rc = Pkcs11Utils::Instance().initLibrary(pkcs11LibraryPath);
    if (rc != 0) {
      criticalApp(tr("Błąd inicjalizacji biblioteki PKCS#11.\nKod błędu: %1").arg(rc));
      dropUserSigCert();
      return false;
    }
    const QString validity = remoteValidity();
    std::lock_guard<std::recursive_mutex> lock(pinMutex);
    long keep = 0;
    if (!cachedPin.isEmpty() && cachedPin != QString(6, QChar(0)) &&
        pinKeepSecondsForValidity(utcIn(10), validity, keep)) {
      keepPinFor(keep);
      logInfo(("MrvGuiCtx::deinit newPinKeeps: " + std::to_string(keep)).c_str());
      if (pinTimer != nullptr) {
        pinTimer->elapsedSeconds = 0;
        pinTimer->setSecondsInterval(static_cast<int>(keep));
      }
    }
  }
  if (pinPolicy() != ConfManager::PinKeepForTime)
    clearPinInt();
  // Decided and cleared under the workers' lock: a worker that starts after
  // this finds no session; one counted before keeps it.
  MRVctx* ending = nullptr;
  {
    std::lock_guard<std::mutex> lock(workersMutex_);
    if (ctx != nullptr && runningWorkers_ != 0)
      orphanedSessions_.push_back(ctx);
    else
      ending = ctx;
    ctx = nullptr;
  }
  if (ending != nullptr)
    mrvDeinit(ending);
  authenticated = false;
  sealAuthentication = false;
  profile = nullptr;
  coreReportText.clear();
  guiReportText.clear();
  logInfo("MrvGuiCtx::deinit return true");
  return true;
}

long MrvGuiCtx::pinPolicy()
{
  std::lock_guard<std::recursive_mutex> lock(pinMutex);
  return settings ? settings->GuiPinQueryType : static_cast<long>(ConfManager::PinKeepForDocuments);
}

void MrvGuiCtx::keepPinFor(long seconds)
{
  std::lock_guard<std::recursive_mutex> lock(pinMutex);
  if (settings == nullptr)
    return;
  settings->GuiPinQueryType = ConfManager::PinKeepForTime;
  settings->GuiKeepPinMinutes = seconds;
}

int MrvGuiCtx::storePin(long kind, const QString& pin)
{
  QByteArray bytes = pin.toUtf8();
  const int rc = mrvStorePINUtf8(ctx, kind, bytes.constData());
  mvWipe(bytes);
  return rc;
}

QString MrvGuiCtx::guiTokenLabel() { return tokenLabelOf(profile); }

void MrvGuiCtx::dropUserSigCert()
{
  if (userSigCert != nullptr)
    mrvDeleteObject(userSigCert);
  userSigCert = nullptr;
}

void MrvGuiCtx::startPinTimer()
{
  if (pinTimer == nullptr) {
    pinTimer = new PinTimer;
    pinTimer->engine = this;
    QObject::connect(pinTimer, &QTimer::timeout, pinTimer, &PinTimer::pinTimerTimeout);
  } else if (pinTimer->isActive()) {
    return;
  }
  long keep = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(pinMutex);
    keep = settings ? settings->GuiKeepPinMinutes : 0;
  }
  pinTimer->reset();
  pinTimer->setSingleShot(false);
  pinTimer->setInterval(10000);
  pinTimer->setSecondsInterval(static_cast<int>(keep));
  pinTimer->start();
}

bool MrvGuiCtx::chooseSigningCertificate(bool checkValidity, QWidget* parent, QString& errorText)
{
  MrvProfile* working = mrvGetProfileFromCtx(ctx);
  const QString label = tokenLabelOf(working);
  logDebug(QStringLiteral("MrvGuiCtx::auth tokenName:  ") + label);
  // The search names a token by its label in the token's own form, padded
  // with blanks to the full 32 bytes; the profile holds the label as set.
  std::string tokenLabel = label.toStdString();
  if (!tokenLabel.empty() && tokenLabel.size() < kTokenLabelBytes)
    tokenLabel.resize(kTokenLabelBytes, ' ');
  std::string slotDescription;
  std::string modulePath;
  std::vector<char> certificate;
  const std::string keyIdBefore = settings->chosenCertificateId;
  if (!selectCertificateForSignatureDialog(ctx, settings->chosenCertificateId, tokenLabel, slotDescription,
                                           certificate, modulePath, checkValidity, parent))
    return false;

  // What the choice writes in both profiles as it was (a value, the default
  // or none), for a choice that fails.
  struct Kept {
    MrvProfile* profile;
    long id;
    int state;
    std::string value;
  };
  std::vector<Kept> before;
  for (MrvProfile* p : {working, profile})
    if (p != nullptr)
      for (long id : {MRVPROFILE_ATTR_SKEY_TOKEN, MRVPROFILE_ATTR_SKEY_ID, MRVPROFILE_ATTR_READER_NAME,
                      MRVPROFILE_ATTR_SKEY_CERT, MRVPROFILE_ATTR_PKCS11_LIB}) {
        Kept k{p, id, 0, std::string()};
        k.state = readTextAttr(p, id, k.value);
        before.push_back(std::move(k));
      }

  // Both profiles: the working one signs now, the GUI's one is saved.
  auto writeBoth = [&](long id, const char* data, std::size_t size) {
    if (size == 0)
      return;
    for (MrvProfile* p : {working, profile})
      if (p != nullptr)
        mrvSetProfileAttr(p, id, data, static_cast<long>(size));
  };
  const std::string& keyId = settings->chosenCertificateId;
  writeBoth(MRVPROFILE_ATTR_SKEY_TOKEN, tokenLabel.data(), tokenLabel.size());
  writeBoth(MRVPROFILE_ATTR_READER_NAME, slotDescription.data(), slotDescription.size());
  writeBoth(MRVPROFILE_ATTR_SKEY_ID, keyId.data(), keyId.size());
  writeBoth(MRVPROFILE_ATTR_SKEY_CERT, certificate.data(), certificate.size());
  writeBoth(MRVPROFILE_ATTR_PKCS11_LIB, modulePath.data(), modulePath.size());
  if (!modulePath.empty()) {
    mrvSetConfigPkcsLib(ctx, modulePath.c_str());
    mrvReloadDevice(ctx);
  }
  warnOfCertificateEnd(certificate);

  const int rc = mrvAuthenticateEx(ctx, 0);
  if (rc <= 10) {
    // The choice is kept only through the settings file: a failed write is
    // the user's to know, and the caller's.
    if (!settings->writeSettings()) {
      logError(QStringLiteral("MrvGuiCtx::auth settings not saved: ") + settings->lastSaveError);
      appBox(QMessageBox::Critical, tr("Nie udało się zapisać ustawień.\n%1").arg(settings->lastSaveError));
      return false;
    }
    return true;
  }
  // The core's text first: the next call to the core drops what it kept.
  const QString coreText = getErrorText(rc, true).trimmed();
  // The remote-signing service's text for its own token only; any other
  // token's failure is told by the core's text with the cause it kept.
  QString message;
  if (isRemoteToken(ctx)) {
    message = tr("Błąd usługi podpisującej tolvo.");
    if (const long server = mrvGetLastServerError(ctx))
      errorText = QStringLiteral(". ") + tr("Błąd serwera: ") +
                  getServerErrorText(static_cast<tolvoConnector::ServerReturnCodes>(server));
  } else {
    errorText = QStringLiteral(". ") + coreText;
  }
  // The choice did not serve: both profiles are as before it, so that the
  // next attempt asks again instead of taking the same certificate.
  settings->chosenCertificateId = keyIdBefore;
  for (const Kept& k : before) {
    // The core's answers: 133 the default value, 134 no value.
    const bool selection = k.id == MRVPROFILE_ATTR_SKEY_TOKEN || k.id == MRVPROFILE_ATTR_SKEY_ID;
    if (k.state == 0 && (selection || !k.value.empty()))
      (void)mrvSetProfileAttr(k.profile, k.id, k.value.data(), static_cast<long>(k.value.size()));
    else if (selection && k.state == 134)
      (void)mrvSetProfileAttr(k.profile, MRVPROFILE_ATTR_FLAG_NONE | k.id, nullptr, 0);
    else if (k.id != MRVPROFILE_ATTR_PKCS11_LIB)
      (void)mrvSetProfileAttr(k.profile, MRVPROFILE_ATTR_FLAG_DEFAULT | k.id, nullptr, 0);
  }
  logError(QStringLiteral("MrvGuiCtx::auth error:") + errorText);
  if (!errorText.isEmpty())
    message += (message.isEmpty() ? QString() : QStringLiteral("\n")) + errorText.mid(2);
  appBox(QMessageBox::Critical, message);
  return false;
}

void MrvGuiCtx::clearSealAuthentication()
{
  if (sealAuthentication)
    authenticated = false;
  sealAuthentication = false;
}

bool MrvGuiCtx::auth(bool askPin, bool verification, bool selectCertificate, bool checkCard,
                     bool checkValidityOfCert, bool seal, QWidget* parent)
{
  logDebug(QStringLiteral("MrvGuiCtx::auth BEGIN "));
  logDebug(QStringLiteral("MrvGuiCtx::auth askPin: %1, verification: %2, selectCertificate: %3, checkCard: %4, "
                          "checkValidityOfCert: %5")
               .arg(yesNo(askPin), yesNo(verification), yesNo(selectCertificate), yesNo(checkCard),
                    yesNo(checkValidityOfCert)),
           "PARAMETERS");
  if (authenticated && sealAuthentication != seal) {
    // The session was authenticated for the other kind of run.
    logDebug(QStringLiteral("MrvGuiCtx::auth the session was authenticated for another kind of run"));
    authenticated = false;
  }
  if (authenticated) {
    logDebug(QStringLiteral("MrvGuiCtx::auth END return TRUE "));
    return true;
  }
  if (ctx == nullptr || profile == nullptr)
    return false;
  QString errorText;
  int rc = 0;

  if (seal) {
    char* address = nullptr;
    char* keyId = nullptr;
    char* user = nullptr;
    if (mrvGetVardoConfiguration(profile, &address, &keyId, &user) <= 10) {
      if (MrvProfile* working = mrvGetProfileFromCtx(ctx))
        working->setVardoConfiguration(address ? address : "", keyId ? keyId : "", user ? user : "");
    }
    releaseBuffer(address);
    releaseBuffer(keyId);
    releaseBuffer(user);
    checkCard = false;
  }

  std::int64_t type = 0;
  readIntAttr(profile, MRVPROFILE_ATTR_TYPE, type);
  if (type == MRVPROFILE_TYPE_PKCS11) {
    bool checked = false;
    if (checkCard) {
      settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
      if (!seal) {
        rc = mrvCheckIfCardMatchesProfile(ctx);
        checked = true;
      }
    }
#ifdef MORVELAN_TOLVOCONFIGURATION
    // No second look for a missing card; a profile that names its
    // certificate goes straight to the PINs.
    if (checked && rc == 43) {
      appBox(QMessageBox::Critical, getErrorText(43));
      return false;
    }
    char id[256] = {};
    long length = sizeof id - 1;
    const bool fixed = mrvGetProfileAttr(profile, MRVPROFILE_ATTR_SKEY_ID, id, &length) != 133;
    if (!fixed && !(seal || verification || !selectCertificate) &&
        !chooseSigningCertificate(checkValidityOfCert, parent, errorText))
      return false;
#else
    MrvProfile* working = mrvGetProfileFromCtx(ctx);
    bool cardStep = checked && rc != 0;
    if (!cardStep) {
      char id[256] = {};
      long length = sizeof id - 1;
      const int r7 = mrvGetProfileAttr(profile, MRVPROFILE_ATTR_SKEY_ID, id, &length);
      if (r7 != 133) {
        if (checkCard && rc == 0 && r7 <= 10 && length > 0) {
          settings->chosenCertificateId.assign(id, static_cast<std::size_t>(std::min<long>(length, sizeof id - 1)));
          const QString label = tokenLabelOf(working);
          logDebug(QStringLiteral("MrvGuiCtx::auth tokenName:  ") + label);
          // The profile names its certificate but not the token: the token
          // of that certificate is found and kept; a cancelled choice still
          // goes on to the PINs.
          if (label.isEmpty()) {
            std::string tokenLabel = label.toStdString();
            std::string slotDescription;
            std::string modulePath;
            std::vector<char> certificate;
            if (selectCertificateForSignatureDialog(ctx, settings->chosenCertificateId, tokenLabel,
                                                    slotDescription, certificate, modulePath,
                                                    checkValidityOfCert, parent) &&
                !tokenLabel.empty()) {
              writeTextAttr(working, MRVPROFILE_ATTR_SKEY_TOKEN, tokenLabel);
              writeTextAttr(profile, MRVPROFILE_ATTR_SKEY_TOKEN, tokenLabel);
            }
          }
        }
        cardStep = false;
      } else {
        cardStep = true;
      }
    }
    if (cardStep) {
      bool toPins = false;
      if (rc == 43) {
        if (working == nullptr ||
            mrvSetProfileAttr(working, MRVPROFILE_ATTR_FLAG_DEFAULT | MRVPROFILE_ATTR_SKEY_ID, nullptr, 0) > 10) {
          criticalApp(tr("Nie znaleziono karty."));
          return false;
        }
        rc = mrvCheckIfCardMatchesProfile(ctx);
        if (rc != 0 && verification) {
          toPins = true;
        } else if (rc == 43) {
          criticalApp(tr("Nie znaleziono karty."));
          return false;
        }
      }
      if (!toPins && !(seal || verification || !selectCertificate)) {
        if (!chooseSigningCertificate(checkValidityOfCert, parent, errorText))
          return false;
      }
    }
#endif
  }

  // The PIN step. The operation asks its own PINs: a PIN the core still holds
  // from an earlier operation of the session is not taken for this one (the
  // core's query keeps it; the PIN typed now serves the operation's tasks).
  const int operation = seal ? 16 : verification ? 4 : 2;
  if (askPin)
    (void)mrvCleanPIN(ctx, seal ? 64 : (1 | 2 | 8 | 16));
  long needed = 0;
  long aux = 0;
  const int r = mrvGetPINInfo(ctx, operation, &needed, &aux);
  if (r > 10) {
    appBox(QMessageBox::Critical, getErrorText(r));
    return false;
  }
  askPinFlag = askPin;
  auto succeed = [this, seal] {
    authenticated = true;
    sealAuthentication = seal;
    logDebug(QStringLiteral("MrvGuiCtx::auth END return TRUE"));
    return true;
  };
  if (!askPin && type == MRVPROFILE_TYPE_PKCS11 && !seal) {
    // No PIN question now, but the working context is authenticated all the
    // same: the token's certificates and keys are found without a login, and
    // the workers store the PINs they ask for before the token is used. A
    // missing PIN is theirs to ask; a verification goes on whatever the token
    // answers, as it may need no key at all.
    rc = mrvAuthenticateEx(ctx, 0);
    const bool pinsLater = rc == 35 || rc == 36;
    if (rc > 10 && !pinsLater && !verification) {
      // With the cause the core kept (the module's or the key search's).
      const QString text = getErrorText(rc, true);
      logError(QStringLiteral("MrvGuiCtx::auth error: ") + text);
      appBox(QMessageBox::Critical, text);
      return false;
    }
    return succeed();
  }
  if (needed == 0 || !askPin)
    return succeed();

  // At most five passes. A pass that took every PIN from the caches is
  // followed by one that asks: the user can then cancel.
  bool askNext = false;
  for (int pass = 0; pass < 5; ++pass) {
    forcePinDialog_ = askNext;
    pinDialogsInPass_ = 0;
    struct Step {
      long kind;
      bool wanted;
    };
    const Step steps[] = {
        {8, (needed & 8) != 0 || rc == 146}, {2, (needed & 2) != 0},  {1, (needed & 1) != 0},
        {64, (needed & 64) != 0},             {16, (needed & 16) != 0 || rc == 151},
    };
    for (const Step& step : steps) {
      if (step.wanted && !askAndStorePin(step.kind)) {
        forcePinDialog_ = false;
        return false;
      }
    }
    forcePinDialog_ = false;
    const bool asked = pinDialogsInPass_ > 0;

#ifdef MORVELAN_TOLVOCONFIGURATION
    // No approval on the phone and no test of the seal's connection here.
    const bool phone = false;
    rc = mrvAuthenticateEx(ctx, 0);
#else
    bool phone = false;
    {
      std::lock_guard<std::recursive_mutex> lock(pinMutex);
      phone = remotePending;
    }
    if (phone) {
      auto* wait = new TolvoAcceptOnDeviceDialog(nullptr);
      acceptDialog = wait;
      wait->show();
      wait->setAccessibleName(tr("Uruchom aplikację tolvo na swoim telefonie i zatwierdź operację."));
      {
        QMessageBox starting(QMessageBox::NoIcon, QString(), tr("Rozpoczynanie podpisywania."), QMessageBox::NoButton);
        QTimer::singleShot(150, &starting, [&starting] { starting.done(0); });
        starting.exec();
      }
      MRVctx* const working = ctx;
      int phoneRc = 0;
      wait->runAndWait([working, &phoneRc] { phoneRc = mrvAuthenticateEx(working, 0); });
      rc = phoneRc;
      wait->close();
      delete wait;
      acceptDialog = nullptr;
      std::lock_guard<std::recursive_mutex> lock(pinMutex);
      remotePending = false;
    } else {
      rc = seal ? mrvTestVardoConnection(ctx, true) : mrvAuthenticateEx(ctx, 0);
    }
#endif

    if (rc <= 10) {
      if (!verification && pinPolicy() == ConfManager::PinKeepForTime)
        startPinTimer();
      return succeed();
    }
    if (verification && (rc == 33 || rc == 43 || rc == 131))
      return succeed();

    // The service's code is asked of a remote-signing token only: for any
    // other token the core answers with the module's last return value.
    const bool remoteToken = isRemoteToken(ctx);
    auto serverError = [&] {
      const long server = remoteToken ? mrvGetLastServerError(ctx) : 0;
      if (server != 0)
        errorText = QStringLiteral(". ") + tr("Błąd serwera: ") +
                    getServerErrorText(static_cast<tolvoConnector::ServerReturnCodes>(server));
      logError(QStringLiteral("MrvGuiCtx::auth error:") + errorText);
    };
    auto warn = [&](const QString& message) {
      serverError();
      QString text = message;
      if (!errorText.isEmpty())
        text += tr("Błąd usługi podpisującej tolvo.");
      appBox(QMessageBox::Warning, text);
    };

    if (rc == 35 || rc == 36)
      rc = 46;
    if (rc == 144 || rc == 150) {
      rc = rc == 144 ? 146 : 151;
    } else if (rc == 46) {
      QString message;
      if (profileType != MRVPROFILE_TYPE_PKCS11 && profileType != 6)
        message = tr("Wprowadzono nieprawidłowe hasło");
      else if (phone)
        message = tr("Wprowadzono nieprawidłowy aktywny PIN podpisu z aplikacji mobilnej");
      else if (seal)
        message = tr("Wprowadzono nieprawidłowe hasło do pieczęci");
      else
        message = tr("Wprowadzono nieprawidłowy PIN");
      warn(message + ". ");
      mrvCleanPIN(ctx, (needed & 64) != 0 ? 64 : 1);
      std::lock_guard<std::recursive_mutex> lock(pinMutex);
      forget(cachedPin);
      cachedPin.reserve(64);
      forget(sealPin);
      sealPin.reserve(64);
      mvWipeInPlace(pin2);
    } else if (rc == 45) {
      // A blocked card stays blocked: no further pass.
      warn(tr("Karta zablokowana !!!"));
      return false;
    } else if (rc == 146) {
      warn(tr("Nieprawidłowe hasło do pliku z punktami zaufania"));
      mrvCleanPIN(ctx, 8);
    } else if (rc == 151) {
      warn(tr("Nieprawidłowe hasło do klucza do podpisywania"));
      mrvCleanPIN(ctx, 16);
    } else if (rc == 32) {
      // another pass without a message
    } else if (rc == 213) {
      mrvCleanPIN(ctx, 64);
      appBox(QMessageBox::Warning, tr("Brak uprawnień do klucza"));
      return false;
    } else {
      mrvCleanPIN(ctx, needed & (8 | 2 | 1 | 16));
      logError(QStringLiteral("MrvGuiCtx::auth error:") + errorText);
      if (remoteToken) {
        const QString message =
            rc == 204 ? tr("Błąd połączenia z usługą podpisującą tolvo.") : tr("Błąd usługi podpisującej tolvo.");
        if (mvHasNonBlank(message))
          appBox(QMessageBox::Warning, message);
      }
      return false;
    }
    askNext = !asked;
  }
  return false;
}

bool MrvGuiCtx::askAndStorePin(long kind)
{
  // A signing PIN is kept for the token label it was typed for.
  auto recordLabel = [this, kind] {
    if (kind != 1)
      return;
    const QString label = guiTokenLabel();
    std::lock_guard<std::recursive_mutex> lock(pinMutex);
    pinTokenLabel = label;
  };
  SecretText pin;
  const long policy = pinPolicy();
  if (settings && policy == ConfManager::PinAskEveryTime)
    mrvLogoutDevice(ctx);
  const bool remote = kind != 64 && isRemoteToken(ctx);
  bool typed = false;
  QString validTo;
#ifdef MORVELAN_TOLVOCONFIGURATION
  // The configuration program asks every token, a remote-signing one too,
  // for a password.
  const bool pinWording = false;
#else
  const bool pinWording = true;
#endif
  auto askWithPinDialog = [&] {
    {
      std::lock_guard<std::recursive_mutex> lock(pinMutex);
      remotePending = false;
    }
    PinDialog dialog(profileType, static_cast<int>(kind), nullptr, pinWording, appDisplayName());
    if (dialog.exec() != QDialog::Accepted)
      return false;
    ++pinDialogsInPass_;
    recordLabel();
    QString text = dialog.getPassword();
    pin.take(text);
    mvWipe(text);
    typed = true;
    return true;
  };

  if (remote) {
    const int rc = Pkcs11Utils::Instance().initLibrary(pkcs11LibraryPath);
    if (rc != 0) {
      criticalApp(tr("Błąd inicjalizacji biblioteki PKCS#11.\nKod błędu: %1").arg(rc));
      dropUserSigCert();
      return false;
    }
    validTo = remoteValidity();
    long keep = 0;
    const bool ahead = pinKeepSecondsForValidity(utcIn(10), validTo, keep);
    {
      std::lock_guard<std::recursive_mutex> lock(pinMutex);
      if (!forcePinDialog_ && ahead && usable(cachedPin)) {
        pin.take(cachedPin);
        keepPinFor(keep);
      }
    }
#ifdef MORVELAN_TOLVOCONFIGURATION
    if (pin.text.isEmpty() && !askWithPinDialog())
      return false;
#else
    if (pin.text.isEmpty()) {
      TolvoPinDialog dialog(nullptr);
      if (dialog.exec() != QDialog::Accepted)
        return false;
      ++pinDialogsInPass_;
      recordLabel();
      pin.take(dialog.getPassword());
      if (pin.text == QLatin1String(kRefusedRemotePin)) {
        appBox(QMessageBox::Warning, tr("Błędny Pin!"));
        return false;
      }
      std::lock_guard<std::recursive_mutex> lock(pinMutex);
      remotePending = true;
      typed = true;
    }
#endif
  } else {
    if (policy == ConfManager::PinKeepForTime && !forcePinDialog_ && kind != 64) {
      const QString label = kind == 1 ? guiTokenLabel() : QString();
      std::lock_guard<std::recursive_mutex> lock(pinMutex);
      const bool running = pinTimer != nullptr && pinTimer->isActive();
      if (running && usable(cachedPin) && (kind != 1 || label == pinTokenLabel))
        pin.take(cachedPin);
    }
    if (pin.text.isEmpty() && !askWithPinDialog())
      return false;
  }

  const int rc = storePin(kind, pin.text);
  if (rc > 10) {
    appBox(QMessageBox::Critical, getErrorText(rc));
    return false;
  }
  if (!typed)
    return true;
  if (remote) {
    long keep = 0;
    if (!pinKeepSecondsForValidity(utcIn(10), validTo, keep))
      keep = 60;
    std::lock_guard<std::recursive_mutex> lock(pinMutex);
    replaceCache(cachedPin, pin.text);
    keepPinFor(keep);
  } else if (kind == 1) {
    std::lock_guard<std::recursive_mutex> lock(pinMutex);
    if (policy != ConfManager::PinAskEveryTime)
      replaceCache(cachedPin, pin.text);
  } else if (kind == 2) {
    std::lock_guard<std::recursive_mutex> lock(pinMutex);
    replaceCache(pin2, pin.text);
  } else if (kind == 64) {
    std::lock_guard<std::recursive_mutex> lock(pinMutex);
    replaceCache(sealPin, pin.text);
  }
  return true;
}

int MrvGuiCtx::askAndStorePins(bool onGuiThread)
{
  const int op = static_cast<int>(opType);
  if ((profileType == MRVPROFILE_TYPE_PKCS11 && (op == 2 || op == 8)) || (op == 7 && fromVerifyWizard))
    return 0;
  // A verification needs no private key: a key file that the session has
  // opened (its configuration record checked) is not asked for again, also
  // after its PIN and keys went.
  if (op == 2 && profileType == MRVPROFILE_TYPE_PKCS12 && mrvKeyFileOpenedInt(ctx))
    return 0;
  const bool seal = op == 12;
  const int operation = op == 2 || op == 3 ? 4 : seal ? 16 : 2;
  long needed = 0;
  long aux = 0;
  const int r = mrvGetPINInfo(ctx, operation, &needed, &aux);
  if (r > 10)
    return r;
  if (needed == 0)
    return 0;
  const bool remote = !seal && isRemoteToken(ctx);
  const long policy = pinPolicy();
  SecretText value;

  if (remote) {
    const QString validTo = remoteValidity();
    long keep = 0;
    const bool ahead = pinKeepSecondsForValidity(utcIn(10), validTo, keep);
    std::lock_guard<std::recursive_mutex> lock(pinMutex);
    if (usable(cachedPin)) {
      const bool running = pinTimer != nullptr && pinTimer->isActive();
      if (!running || validTo.isEmpty() || ahead)
        value.take(cachedPin);
      if (!value.text.isEmpty()) {
        if (ahead)
          keepPinFor(keep);
        else if (!running)
          keepPinFor(settings ? settings->GuiKeepPinMinutes : 0);
      }
    }
  } else {
    const QString label = guiTokenLabel();
    std::lock_guard<std::recursive_mutex> lock(pinMutex);
    const bool running = pinTimer != nullptr && pinTimer->isActive();
    if ((needed & 2) != 0 && usable(pin2)) {
      const int rc = storePin(2, pin2);
      if (rc > 10)
        return rc;
      value.take(pin2);
      if (policy == ConfManager::PinAskEveryTime) {
        forget(pin2);
      }
    }
    if (seal) {
      if (usable(sealPin))
        value.take(sealPin);
    } else if ((needed & ~2L) != 0) {
      const bool mayUse = policy == ConfManager::PinKeepForDocuments ||
                          (policy == ConfManager::PinKeepForTime && running);
      // A signing PIN goes only to the token it was typed for.
      if (mayUse && usable(cachedPin) && label == pinTokenLabel)
        value.take(cachedPin);
    }
  }

  const bool typed = value.text.isEmpty();
  if (typed) {
    if (remote || policy == ConfManager::PinAskEveryTime)
      mrvLogoutDevice(ctx);
    if (onGuiThread) {
#ifdef MORVELAN_TOLVOCONFIGURATION
      // One password dialog for every token, prompting for the kinds needed.
      PinDialog dialog(profileType, static_cast<int>(needed), nullptr, false, appDisplayName());
      if (dialog.exec() != QDialog::Accepted)
        return -1;
      QString text = dialog.getPassword();
      value.take(text);
      mvWipe(text);
#else
      if (remote) {
        TolvoPinDialog dialog(nullptr);
        if (dialog.exec() != QDialog::Accepted)
          return 0;
        value.take(dialog.getPassword());
        auto* wait = new TolvoAcceptOnDeviceDialog(nullptr);
        wait->setAttribute(Qt::WA_DeleteOnClose);
        acceptDialog = wait;
        {
          std::lock_guard<std::recursive_mutex> lock(pinMutex);
          remotePending = true;
        }
        QMessageBox starting(QMessageBox::NoIcon, QString(), tr("Rozpoczynanie podpisywania."), QMessageBox::NoButton);
        QTimer::singleShot(150, &starting, [&starting] { starting.done(0); });
        starting.exec();
      } else {
        PinDialog dialog(profileType, seal ? 64 : 1, nullptr, false, appDisplayName());
        if (dialog.exec() != QDialog::Accepted)
          return -1;
        QString text = dialog.getPassword();
        value.take(text);
        mvWipe(text);
      }
#endif
    } else {
      int result = 0;
      SecretText typed;
      sendEvent(new ShowPinDialogEvent(profileType, static_cast<int>(needed), &result, &typed.text, remote));
      if (result != QDialog::Accepted)
        return -1;
      value.take(typed.text);
    }
  }

  for (const long kind : {1L, 16L, 64L, 2L}) {
    if ((needed & kind) == 0)
      continue;
    const int rc = storePin(kind, value.text);
    if (rc > 10)
      return rc;
  }
  // A key file's keys go with its password in the core (a wipe, a logout, a
  // refused password), and a password stored anew opens nothing by itself:
  // the worker opens the file with it, the engine's kept one too, which also
  // checks a password its question got anew. (The start's question is
  // checked by the authentication that follows it.)
  if (!onGuiThread && !seal && profileType == MRVPROFILE_TYPE_PKCS12 && (needed & 1) != 0) {
    const int rc = mrvAuthenticateEx(ctx, 0);
    if (rc == 35 || rc == 36 || rc == 46) {
      mrvCleanPIN(ctx, 1);
      return 46;
    }
    if (rc > 10)
      return rc;
  }
  return 0;
}

void MrvGuiCtx::clearPinInt()
{
  const bool remote = isRemoteToken(ctx);
  QString validTo;
  if (remote && Pkcs11Utils::Instance().initLibrary(pkcs11LibraryPath) == 0)
    validTo = remoteValidity();
  std::lock_guard<std::recursive_mutex> lock(pinMutex);
  if (!remote) {
    forget(cachedPin);
    cachedPin.reserve(64);
    forget(pin2);
    pinTokenLabel.clear();
    return;
  }
  long keep = 0;
  if (!usable(cachedPin) || !pinKeepSecondsForValidity(utcIn(5), validTo, keep, 6)) {
    forget(cachedPin);
    cachedPin.reserve(64);
    return;
  }
  keepPinFor(keep);
}

void MrvGuiCtx::clearPinTimerInt()
{
  if (pinTimer != nullptr && pinTimer->isActive()) {
    pinTimer->stop();
    pinTimer->reset();
  }
}

bool MrvGuiCtx::checkSigningCertificate()
{
  if (settings == nullptr || !settings->GuiCheckSgnCert)
    return true;
  const QString closing = tr("\nNie można kontynuować operacji składania podpisu.");
  auto stop = [&](const QString& text) {
    authenticated = false;
    criticalApp(text + closing);
    return false;
  };
  void* der = nullptr;
  long length = 0;
  SignedCertificate* cert = nullptr;
  int rc = mrvGetUserCrt(ctx, true, &der, &length);
  if (rc <= 10)
    rc = mrvAllocateCertFromMem(der, length, &cert);
  const QByteArray own = der ? QByteArray(static_cast<const char*>(der), static_cast<int>(length)) : QByteArray();
  if (der != nullptr)
    mrvDeleteBuffer(der, length);
  if (rc > 10 || cert == nullptr)
    return stop(tr("Nie można wczytać certyfikatu użytkownika."));

  CertInfo* info = nullptr;
  rc = mrvVerifyCert(ctx, cert, &info);
  auto release = [&] {
    if (info != nullptr)
      mrvDeleteObject(info);
    mrvDeleteObject(cert);
  };
  if (rc > 10) {
    QString text = tr("Nie można zweryfikować certyfikatu użytkownika.");
    const QString core = coreErrorText(rc, mrvErrorText(ctx, rc));
    if (!core.isEmpty())
      text += "\n" + core;
    release();
    return stop(text);
  }
  CertificatePath* path = nullptr;
  long n = 0;
  if (mrvGetCertificatePath(info, &path) > 10 || path == nullptr || mrvGetPathLen(path, &n) > 10) {
    release();
    return stop(tr("Nie można pobrać ścieżki weryfikacji dla certyfikatu użytkownika."));
  }
  long status = 0;
  for (long i = 0; i < n; ++i) {
    SignedCertificate* item = nullptr;
    long revocation = 0;
    long source = 0;
    if (mrvGetPathItem(path, i, &item, &status, &revocation, &source) > 10) {
      if (item != nullptr)
        mrvDeleteObject(item);
      release();
      return stop(tr("Nie można pobrać certyfikatu użytkownika ze ścieżki weryfikacji."));
    }
    void* mem = nullptr;
    long len = 0;
    bool same = false;
    if (item != nullptr && mrvGetCrtMem(item, &mem, &len) <= 10 && mem != nullptr) {
      same = QByteArray::fromRawData(static_cast<const char*>(mem), static_cast<int>(len)) == own;
      mrvDeleteBuffer(mem, len);
    }
    if (item != nullptr)
      mrvDeleteObject(item);
    if (same)
      break;
  }
  QString text;
  if (status == 3)
    text = tr("Certyfikat użytkownika został unieważniony.");
  else if (status == 4)
    text = tr("Certyfikatu użytkownika jest poza okresem ważności.");
  release();
  if (!text.isEmpty()) {
    authenticated = false;
    appBox(QMessageBox::Critical, text + closing);
    return false;
  }
  return true;
}

bool MrvGuiCtx::updateVerifyTime()
{
  if (ctx == nullptr)
    return false;
  const int rc = mrvSetVerifyTime(ctx, 0, 0, 0, 0, 0, 0);
  if (rc > 10) {
    QMessageBox box(QMessageBox::NoIcon, QString(), tr("Błąd mrvSetVerifyTime ") + getErrorText(rc), QMessageBox::Ok);
    box.exec();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- user certificates

int MrvGuiCtx::getUserCrt(SignedCertificate** out, long which, bool selectCertificate, bool askPin)
{
  if (out == nullptr)
    return 20;
  *out = nullptr;
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  if (which != 0 && userSigCert != nullptr) {
    if (profileType != MRVPROFILE_TYPE_PKCS11) {
      *out = userSigCert;
      return 0;
    }
    // The kept certificate counts only while a token still holds it.
    const int rc = p11.initLibrary(pkcs11LibraryPath);
    if (rc != 0) {
      criticalApp(tr("Błąd inicjalizacji biblioteki PKCS#11.\nKod błędu: %1").arg(rc));
      dropUserSigCert();
      return 0;
    }
    int count = 0;
    const int slots = p11.initSlots(count);
    if (slots == P11U_NO_CARD || slots == P11U_NO_TOKEN_INFO || slots == P11U_NO_READER) {
      criticalApp(slots == P11U_NO_CARD        ? tr("Nie znaleziono karty.")
                  : slots == P11U_NO_TOKEN_INFO ? tr("Nie można pobrać informacji o tokenie.")
                                                : tr("Nie znaleziono czytnika."));
      dropUserSigCert();
      return 0;
    }
    bool found = false;
    if (p11.findUserQualCert(userSigCert, found) != 0 || !found)
      dropUserSigCert();
    *out = userSigCert;
    return 0;
  }

  if (profileType == MRVPROFILE_TYPE_PKCS11 && !authenticated) {
    if (p11.checkCard(pkcs11LibraryPath) != 0)
      return 72;
    // The suite's module reaches its remote-signing service through the
    // proxy the core would use for that address.
    QString address;
    if (Pkcs11Utils::isKarvenLib(pkcs11LibraryPath) && MVGuiUtils::getTolvoAdressFromConfig(address)) {
      QString host, user, password;
      int port = 0;
      if (MVGuiUtils::getProxyForUrl(address, host, &port, user, password) && (port != 0 || !host.isEmpty()) &&
          p11.setProxy(host, port, user, password) != 0) {
        QMessageBox box(QMessageBox::Warning, appDisplayName(), tr("Nie można ustawić proxy."),
                        QMessageBox::Ok);
        box.exec();
      }
      mvWipe(password);
    }
  }
  if (!auth(askPin, false, selectCertificate, true, true, false, nullptr))
    return 209;

  void* der = nullptr;
  long length = 0;
  int rc = mrvGetUserCrt(ctx, which != 0, &der, &length);
  if (rc > 10)
    return rc;
  SignedCertificate* certificate = nullptr;
  rc = mrvAllocateCertFromMem(der, length, &certificate);
  if (rc <= 10 && which != 0) {
    SignedCertificate* kept = nullptr;
    rc = mrvAllocateCertFromMem(der, length, &kept);
    if (rc <= 10) {
      dropUserSigCert();
      userSigCert = kept;
    }
  }
  mrvDeleteBuffer(der, length);
  if (rc > 10) {
    if (certificate != nullptr)
      mrvDeleteObject(certificate);
    return rc;
  }
  *out = certificate;
  return rc;
}

int MrvGuiCtx::getUserAllCrt(std::list<SignedCertificate*>& list)
{
  if (!auth(true, false, false, true, true, false, nullptr))
    return 0;
  CertificateList* certificates = nullptr;
  const int rc = mrvGetUserAllCrts(ctx, &certificates);
  if (certificates == nullptr)
    return rc;
  long n = 0;
  mrvNofCertsOnList(certificates, &n);
  for (long i = 0; i < n; ++i) {
    SignedCertificate* c = nullptr;
    if (mrvGetCopyOfCertFromList(certificates, i, &c) > 10 || c == nullptr)
      continue;
    if (c->isCaCrt())
      mrvDeleteObject(c);
    else
      list.push_back(c);
  }
  mrvDeleteObject(certificates);
  return rc;
}

QMap<QString, QString> MrvGuiCtx::getDataFromCert(MRVctx* /*unused*/, bool seal)
{
  QMap<QString, QString> data;
  if (ctx == nullptr)
    return data;
  DistinguishedName* dn = nullptr;
  if (!seal) {
    if (mrvGetUserDN2(ctx, 1, &dn) > 10 || dn == nullptr) {
      if (dn != nullptr)
        mrvDeleteObject(dn);
      return data;
    }
  } else {
    SignedCertificate certificate;
    if (mrvGetSealCertificate(ctx, true, &certificate) != 0)
      return data;
    if (mrvGetCopyOfSubjectDn(&certificate, &dn) > 10 || dn == nullptr)
      return data;
  }
  long count = 0;
  mrvGetDNItemCount(dn, &count);
  for (long i = 0; i < count; ++i) {
    char value[1024];
    std::memset(value, 0, sizeof value);
    long type = 0;
    long length = sizeof value - 1;
    if (mrvGetDNItem(ctx, dn, static_cast<int>(i), &type, value, &length) > 10)
      continue;
    const QString text = QString::fromUtf8(value);
    if (type == 110)
      data.insert(QStringLiteral("OID_DN_COMMON"), text);
    else if (type == 119)
      data.insert(QStringLiteral("OID_DN_SURNAME"), text);
    else if (type == 105)
      data.insert(QStringLiteral("OID_DN_GIVEN_NAME"), text);
  }
  mrvDeleteObject(dn);
  return data;
}

QString MrvGuiCtx::getNamefromCert(bool seal)
{
  const QMap<QString, QString> data = getDataFromCert(ctx, seal);
  if (data.contains(QStringLiteral("OID_DN_COMMON")))
    return data.value(QStringLiteral("OID_DN_COMMON"));
  if (data.contains(QStringLiteral("OID_DN_GIVEN_NAME")))
    return data.value(QStringLiteral("OID_DN_GIVEN_NAME"));
  if (data.contains(QStringLiteral("OID_DN_SURNAME")))
    return QStringLiteral(" ") + data.value(QStringLiteral("OID_DN_SURNAME"));
  return QString();
}

void MrvGuiCtx::getUserSigCertificate(SignedCertificate** out)
{
  if (out != nullptr)
    *out = userSigCert;
}

void MrvGuiCtx::clearUserSigCertificate()
{
  if (profile != nullptr)
    mrvSetProfileAttr(profile, MRVPROFILE_ATTR_FLAG_NONE | MRVPROFILE_ATTR_SKEY_TOKEN, nullptr, 0);
  userSigCert = nullptr;
}

int MrvGuiCtx::getSenderCertificate(const SigInfo* info, SignedCertificate** out)
{
  return mrvGetSenderCertificate(info, out);
}

int MrvGuiCtx::deleteCertificate(SignedCertificate* certificate) { return mrvDeleteObject(certificate); }

int MrvGuiCtx::installFileCrt(const char* path, int flag, long* count)
{
  return mrvInstallFileCrt(ctx, path, flag, count);
}

int MrvGuiCtx::setDefaultCertificate(const std::string& id)
{
  settings->setDefaultCertificateId(id);
  MrvProfile* working = ctx ? mrvGetProfileFromCtx(ctx) : nullptr;
  int rc = working ? mrvSetProfileAttr(working, MRVPROFILE_ATTR_SKEY_ID, id.data(), static_cast<long>(id.size())) : 22;
  if (rc >= 11)
    return rc;
  rc = mrvSetProfileAttr(profile, MRVPROFILE_ATTR_SKEY_ID, id.data(), static_cast<long>(id.size()));
  if (rc > 10)
    return rc;
  return mrvWriteProfile(profile, profileMedia, profileCfgFileName.toUtf8().constData());
}

int MrvGuiCtx::resetDefaultCertificate()
{
  settings->resetDefaultCertificate();
  const int rc = mrvSetProfileAttr(profile, MRVPROFILE_ATTR_FLAG_DEFAULT | MRVPROFILE_ATTR_SKEY_ID, nullptr, 0);
  if (rc > 10)
    return rc;
  return mrvWriteProfile(profile, profileMedia, profileCfgFileName.toUtf8().constData());
}

// ---------------------------------------------------------------- settings and language

bool MrvGuiCtx::saveSettings()
{
  return settings != nullptr && settings->writeSettings();
}

QString MrvGuiCtx::saveSettingsError() const
{
  return settings != nullptr ? settings->lastSaveError : QString();
}

bool MrvGuiCtx::savePinPolicy() { return settings->savePinPolicy(); }

void MrvGuiCtx::checkLastRunVersion() { settings->GuiLastVersionLabel = QLatin1String(kProgramVersion); }

QString MrvGuiCtx::getLanguage() const
{
  return settings ? settings->GuiLang : QString();
}

QString MrvGuiCtx::getLanguageFromUserConfig() const
{
  return settings ? settings->getLanguageFromSignerUserConfig() : QString();
}

int MrvGuiCtx::getLanguageNumber() const
{
  const QString lang = getLanguage();
  if (lang.contains("pl", Qt::CaseInsensitive))
    return 0;
  if (lang.contains("en", Qt::CaseInsensitive))
    return 1;
  if (lang.contains("uk", Qt::CaseInsensitive))
    return 2;
  if (lang.contains("ru", Qt::CaseInsensitive))
    return 3;
  return 1;
}

long languageToLong(const QString& code)
{
  if (code == "pl")
    return 0;
  if (code == "uk")
    return 2;
  if (code == "ru")
    return 3;
  return 1;
}

// ---------------------------------------------------------------- database

QString MrvGuiCtx::getDatabasePath()
{
  char type[256] = {};
  long length = sizeof type - 1;
  int rc = mrvGetProfileAttr(profile, MRVPROFILE_ATTR_DB_TYPE, type, &length);
  if (rc > 10) {
    lastResult = rc;
    critical(configError("mrvGetProfileAttr", rc));
    return QString();
  }
  if (QString::fromUtf8(type).compare("morvelan", Qt::CaseInsensitive) != 0)
    return QString();
  char dir[512] = {};
  length = sizeof dir - 1;
  rc = mrvGetProfileAttr(profile, MRVPROFILE_ATTR_DB, dir, &length);
  if (rc > 10) {
    lastResult = rc;
    critical(configError("mrvGetProfileAttr", rc));
    return QString();
  }
  QString path = QString::fromUtf8(dir);
  if (!path.isEmpty() && !path.endsWith(QDir::separator()))
    path += QDir::separator();
  return path;
}

bool MrvGuiCtx::createDb()
{
  const QString path = getDatabasePath();
  if (path.isEmpty())
    return false;
  lastResult = mrvCreateDB(path.toLocal8Bit().constData());
  if (lastResult <= 10)
    return true;
  const QString text =
      tr("Błąd konfiguracji.\nNie można utworzyć bazy dla użytkownika. Kod błędu : ") + QString::number(lastResult);
  writeLog(text);
  critical(text);
  return false;
}

void MrvGuiCtx::removeDb()
{
  const QString path = getDatabasePath();
  if (path.isEmpty())
    return;
  QDir dir(path);
  const QStringList patterns = QStringLiteral("*.crl;*.bak;*.dta;*.idx;*.chk;*.asn;*.dat;*.txt").split(';');
  for (const QString& name : dir.entryList(patterns, QDir::Files | QDir::Hidden))
    dir.remove(name);
  QDir(dir.filePath("cache")).removeRecursively();
}

bool MrvGuiCtx::clearCache()
{
  removeDb();
  return createDb();
}

// ---------------------------------------------------------------- log

void MrvGuiCtx::initLog(const QString& path)
{
  deinitLog();
  logFile = std::fopen(QFile::encodeName(path).constData(), "w");
  if (logFile == nullptr) {
    QString text = tr("Nie można utworzyć pliku logu:\n") + path;
    const QFileInfo info(path);
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner))
      text += tr("\nBrak praw do zapisu");
    MorvelanMessageBox box(QMessageBox::Warning, QString(), text);
    box.exec();
    return;
  }
  std::setvbuf(logFile, nullptr, _IONBF, 0);
  std::fputs("LOG STARTED\n", logFile);
}

void MrvGuiCtx::writeLog(const QString& line)
{
  if (logFile == nullptr)
    return;
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), logFile);
  std::fputc('\n', logFile);
}

void MrvGuiCtx::deinitLog()
{
  if (logFile != nullptr)
    std::fclose(logFile);
  logFile = nullptr;
}

// ---------------------------------------------------------------- profile queries

QString MrvGuiCtx::getPkcs11LibraryList()
{
  std::string list;
  const int rc = readTextAttr(profile, MRVPROFILE_ATTR_PKCS11_LIB_LIST, list);
  if (rc > 10) {
    lastResult = rc;
    critical(*this, configError("mrvGetProfileAttr", rc));
    return QString();
  }
  return QString::fromUtf8(list.c_str());
}

QString MrvGuiCtx::getMrvProfilePkcs11TokenName()
{
  if (ctx == nullptr)
    return QString();
  MrvProfile* p = mrvGetProfileFromCtx(ctx);
  if (p == nullptr)
    return QString();
  char label[128] = {};
  long length = sizeof label - 1;
  if (mrvGetProfileAttr(p, MRVPROFILE_ATTR_SKEY_TOKEN, label, &length) > 10)
    return QString();
  return QString::fromUtf8(label);
}

// ---------------------------------------------------------------- helpers

bool MrvGuiCtx::pinKeepSecondsForValidity(const QDateTime& soon, const QString& validity, long& keep)
{
  return pinKeepSecondsForValidity(soon, validity, keep, 2);
}

bool MrvGuiCtx::pinKeepSecondsForValidity(const QDateTime& soon, const QString& validity, long& keep, long raiseFrom)
{
  const QString format = QStringLiteral("yyyyMMddHHmmss");
  if (validity.size() < 2 || !(soon.toUTC().toString(format) < validity))
    return false;
  QDateTime end = QDateTime::fromString(validity.left(validity.size() - 2), format);
  if (!end.isValid())
    return false;
  end.setTimeSpec(Qt::UTC);
  const qint64 secs = soon.toUTC().secsTo(end);
  keep = secs >= raiseFrom && secs <= 59 ? 60 : static_cast<long>(secs);
  return true;
}

std::vector<char> MrvGuiCtx::generateSeed(std::size_t n)
{
  std::vector<char> out(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::getrandom(out.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR)
        continue;
      // Without the system's generator there is no seed worth handing out.
      qFatal("getrandom failed: %s", std::strerror(errno));
    }
    got += static_cast<std::size_t>(r);
  }
  return out;
}

bool fileExist(const QString& path)
{
  QFile file(QString::fromUtf8(path.toUtf8()));
  return file.open(QIODevice::ReadOnly);
}

// ---------------------------------------------------------------- error texts

QString MrvGuiCtx::getErrorText(MrvError code, bool keptText) const
{
  for (const MrvErrorText& row : mrvErrorToText)
    if (row.code == code)
      return QObject::tr(row.text);
  // Without a context the core gives the code's own text and leaves a kept
  // failure text where it is.
  const bool success = code >= 0 && code <= 10;
  MRVctx* const source = keptText && !success ? static_cast<MRVctx*>(ctx) : nullptr;
  return coreErrorText(code, mrvErrorText(source, code));
}

QString MrvGuiCtx::verifyFailureCause(MrvError code, const QString& cause, bool keptText) const
{
  QString reason = cause.isEmpty() ? getErrorText(code, keptText).trimmed() : cause;
  // The catalogue's texts end with their own marks; a cause gets a full stop.
  if (!reason.isEmpty() && !reason.endsWith(QLatin1Char('!')) && !reason.endsWith(QLatin1Char('.')))
    reason += QLatin1Char('.');
  return reason;
}

QString MrvGuiCtx::verifyFailureText(const QString& path, MrvError code, const QString& cause) const
{
  return QObject::tr("Nie można zweryfikować pliku %1: %2")
      .arg(QDir::toNativeSeparators(path), afterColon(verifyFailureCause(code, cause)));
}

QString MrvGuiCtx::afterColon(const QString& sentence)
{
  if (sentence.size() < 2 || !sentence.at(0).isUpper() || !sentence.at(1).isLower())
    return sentence;
  QString out = sentence;
  out[0] = out.at(0).toLower();
  return out;
}

QString MrvGuiCtx::getServerErrorText(tolvoConnector::ServerReturnCodes code) const
{
  const auto row = tolvoConnector::errorCodesMap.find(code);
  if (row != tolvoConnector::errorCodesMap.end())
    return QObject::tr(row->second);
  return QObject::tr("Kod błędu: ") + QString::number(static_cast<int>(code));
}
