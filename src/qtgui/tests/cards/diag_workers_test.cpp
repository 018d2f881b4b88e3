// The diagnostics workers: the refresh over the profile's module list
// (SoftHSM, the rewriting module, modules that do not load: one warning per
// window life, the advice by the path, the last loaded module's result, the
// refresh mutex) and the administrator-PIN steps with the card service not
// reachable (their signals, in order).
#include <QMutex>
#include <QStandardItemModel>
#include <QStringList>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

#include "cards/GetAdminPinWorker.h"
#include "cards/Pkcs11Utils.h"
#include "cards/RefreshPkcs11DataWorker.h"
#include "diag_module_fixture.h"
#include "engine/MrvGuiCtx.h"
#include "engine/ThreadHandoff.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/tests/tls/tls_peer.h"

namespace {

const QString kMissingIdPrime = QStringLiteral("/nonexistent/libIDPrimePKCS11.so");
const QString kMissingKarven = QStringLiteral("/nonexistent/libkarvenp11.so");
const QString kMissingOther = QStringLiteral("/nonexistent/libother.so");
const QString kMissingNovari = QStringLiteral("/nonexistent/NOVARIP11.DLL");

// What one refresh delivered.
struct Outcome {
  bool arrived = false;
  bool force = false;
  Pkcs11Ret ret = Pkcs11Utils::P11R_GENERAL_ERROR;
  QSharedPointer<QStandardItemModel> model;
  QStringList warnings;  // title, then text, per warning
  bool modelOnGuiThread = false;
};

class DiagWorkers : public cardtest::DiagModule {
protected:
  void SetUp() override
  {
    cardtest::DiagModule::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_TRUE(makeToken("alpha", "123456"));
    engine.reset(new MrvGuiCtx);
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    engine->settings->GuiUpdateHost = "upd.example.org";
  }
  void TearDown() override
  {
    engine.reset();
    cardtest::DiagModule::TearDown();
  }

  // Runs one refresh worker to its end over `modules`, the flag shared.
  Outcome refresh(const QStringList& modules, bool force = false)
  {
    Outcome out;
    auto* worker = new RefreshPkcs11DataWorker(force, shown, nullptr, &mutex, modules.join(QLatin1Char(';')));
    QObject receiver;
    QObject::connect(worker, &RefreshPkcs11DataWorker::refreshPkcs11View, &receiver,
                     [&out](bool f, const Pkcs11Utils::Pkcs11Ret& ret, const QSharedPointer<QStandardItemModel>& model,
                            QWidget*) {
                       threadhandoff::received();
                       out.arrived = true;
                       out.force = f;
                       out.ret = ret;
                       out.model = model;
                       out.modelOnGuiThread = model && model->thread() == QThread::currentThread();
                     });
    QObject::connect(worker, &RefreshPkcs11DataWorker::showWarning, &receiver,
                     [&out](QString title, QString text) { out.warnings << title << text; });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    const QPointer<RefreshPkcs11DataWorker> gone(worker);
    worker->start();
    EXPECT_TRUE(guitest::spinUntil([&] { return out.arrived; }, 60000));
    // Without a running event loop deferred deletions wait to be sent.
    EXPECT_TRUE(guitest::spinUntil(
        [&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return gone.isNull();
        },
        10000))
        << "the worker did not delete itself";
    return out;
  }

  // The text of a load failure of `path` as the utility service reports it.
  QString failureOf(const QString& path)
  {
    const Pkcs11Ret rc = path.isEmpty() ? Pkcs11Utils::P11R_LIBRARY_INIT_ERROR : p11.initLibrary(path);
    p11.deinitLibrary();
    return Pkcs11Utils::getErrorText(rc);
  }

  std::unique_ptr<MrvGuiCtx> engine;
  std::shared_ptr<bool> shown = std::make_shared<bool>(false);
  QMutex mutex;
};

// One warning in a window's life, for the first module that fails, with the
// advice its path calls for; failures of other modules or an empty entry
// use up the warning silently. The tokens of the modules that load are in
// the model all the same.
TEST_F(DiagWorkers, OneWarningPerWindowWithAdviceByPath)
{
  const QString page = QStringLiteral("https://upd.example.org/pobierz/oprogramowanie/");
  const QString sac = QStringLiteral(". Proszę zainstalować oprogramowanie SAC ze strony ") + page;
  const QString karven = QStringLiteral(". Proszę zainstalować oprogramowanie KARVEN ze strony ") + page;
  struct Case {
    const char* name;
    QStringList modules;
    QString warned;  // the path the warning names; empty: none
    QString advice;
  } const cases[] = {
      {"idprime first", {hsmPath, kMissingIdPrime, kMissingKarven}, kMissingIdPrime, sac},
      {"suite module", {kMissingKarven, hsmPath}, kMissingKarven, karven},
      {"other maker's module name", {kMissingNovari}, kMissingNovari, karven},
      {"empty entry first", {QString(), kMissingIdPrime, hsmPath}, QString(), QString()},
      {"unknown module first", {kMissingOther, kMissingKarven}, QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown = std::make_shared<bool>(false);
    const Outcome first = refresh(c.modules);
    ASSERT_TRUE(first.arrived);
    EXPECT_TRUE(*shown) << "the flag is set by any failure";
    if (c.warned.isEmpty()) {
      EXPECT_TRUE(first.warnings.isEmpty()) << first.warnings.join(QLatin1Char('|')).toStdString();
    } else {
      EXPECT_EQ((QStringList{QString::fromUtf8(APP_DISPLAY_NAME),
                             failureOf(c.warned) + QLatin1Char(' ') + c.warned + c.advice}),
                first.warnings);
    }
    // Later refreshes of the same window stay silent.
    const Outcome second = refresh(c.modules);
    EXPECT_TRUE(second.warnings.isEmpty());
    if (c.modules.contains(hsmPath)) {
      ASSERT_TRUE(first.model);
      EXPECT_EQ(2, first.model->rowCount()) << "alpha and the free slot";
    }
  }
}

// The result code is that of the last module that loaded; the force flag
// comes back as given; the model belongs to the GUI thread.
TEST_F(DiagWorkers, LastLoadedModuleDecidesResult)
{
  set("slots.fail");
  const Outcome failingLast = refresh({hsmPath, path()}, true);
  EXPECT_NE(Pkcs11Utils::P11R_OK, failingLast.ret);
  EXPECT_TRUE(failingLast.force);
  const Outcome failingFirst = refresh({path(), hsmPath, kMissingOther});
  EXPECT_EQ(Pkcs11Utils::P11R_OK, failingFirst.ret);
  EXPECT_FALSE(failingFirst.force);
  EXPECT_TRUE(failingFirst.modelOnGuiThread);
  ASSERT_TRUE(failingFirst.model);
  EXPECT_EQ(2, failingFirst.model->rowCount());
  EXPECT_TRUE(failingFirst.warnings.isEmpty());
}

// A refresh waits for the refresh mutex before it touches the modules, and
// the last module it loaded stays loaded.
TEST_F(DiagWorkers, WaitsForRefreshMutex)
{
  Outcome out;
  mutex.lock();
  auto* worker = new RefreshPkcs11DataWorker(false, shown, nullptr, &mutex, hsmPath);
  QObject receiver;
  QObject::connect(worker, &RefreshPkcs11DataWorker::refreshPkcs11View, &receiver,
                   [&out](bool, const Pkcs11Utils::Pkcs11Ret&, const QSharedPointer<QStandardItemModel>&, QWidget*) {
                     threadhandoff::received();
                     out.arrived = true;
                   });
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
  EXPECT_FALSE(guitest::spinUntil([&] { return out.arrived; }, 700)) << "the worker did not wait";
  EXPECT_TRUE(p11.loadedLibraryPath().isEmpty());
  mutex.unlock();
  EXPECT_TRUE(guitest::spinUntil([&] { return out.arrived; }, 60000));
  EXPECT_EQ(hsmPath, p11.loadedLibraryPath());
}

// The download page of the advice: https on the update host of the
// settings, whatever scheme or path the setting holds; the built-in page
// without one.
TEST_F(DiagWorkers, DownloadPageFromSettings)
{
  struct Case {
    const char* host;
    QString page;
  } const cases[] = {
      {"upd.example.org", QStringLiteral("https://upd.example.org/pobierz/oprogramowanie/")},
      {"http://other.example:8080/x/y", QStringLiteral("https://other.example/pobierz/oprogramowanie/")},
      {"", QString::fromLatin1(DALVON_DOWNLOAD_PAGE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    engine->settings->GuiUpdateHost = c.host;
    EXPECT_EQ(c.page, cardSoftwareDownloadPage());
    EXPECT_TRUE(cardSoftwareDownloadPage().startsWith(QLatin1String("https://")));
    EXPECT_TRUE(cardSoftwareDownloadPage().endsWith(QLatin1String("/pobierz/oprogramowanie/")));
  }
}

// The administrator-PIN steps when the card service cannot answer: what the
// window is told, in order, for a missing service address, a profile
// without an IDPrime module and a request that fails.
TEST_F(DiagWorkers, AdminPinStepsReportInOrder)
{
  const QString noHost = QStringLiteral("showError:Konfiguracja: Brak zdefiniowanego adresu serwera.");
  const QString noPuk = QStringLiteral("showError:Nie udało się pobrać z serwera PUK'u do karty.");
  // The engine has no working context here: the token scan cannot start.
  const QString noScan = QStringLiteral("showError:Nie udało się przeszukać dostępnych certyfikatów!");
  const QString noModule = QStringLiteral(
      "showError:Nie znaleziono biblioteki IdPrimePkcs11!. Proszę zainstalować "
      "oprogramowanie SAC ze strony https://upd.example.org/pobierz/oprogramowanie/");
  struct Case {
    const char* name;
    const char* cardHost;
    int step;
    QString modules;
    QStringList seen;
  } const cases[] = {
      {"check, no service address", "", 1, kMissingIdPrime, {QStringLiteral("hideWait"), noHost}},
      {"check, no IDPrime module", "https://card.example.org", 1, hsmPath + QStringLiteral(";x.so"),
       {noModule, QStringLiteral("allWorkFinished"), QStringLiteral("hideWait")}},
      {"check fails", "https://card.example.org", 1, QStringLiteral(";") + kMissingIdPrime,
       {noScan, QStringLiteral("allWorkFinished"), QStringLiteral("hideWait")}},
      {"fetch, no service address", "", 2, QString(),
       {QStringLiteral("hideWait"), noHost, QStringLiteral("allWorkFinished")}},
      {"fetch fails", "https://card.example.org", 2, QString(),
       {QStringLiteral("hideWait"), noPuk, QStringLiteral("allWorkFinished")}},
  };
  // The card service's client needs a TLS context before it is asked; the
  // session PKI's core stands in for the profile's.
  tlspeer::SessionCore core;
  engine->tlsCtx = &core.ctx;
  engine->tlsCtxReady = true;
  // The proxy of the service's address comes from the profile.
  engine->profile = mrvCreateProfile(MRVPROFILE_TYPE_MEMORY);
  ASSERT_NE(nullptr, engine->profile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->settings->GuiCardHost = c.cardHost;
    GetAdminPinWorker worker(&mutex);
    QStringList seen;
    QObject::connect(&worker, &GetAdminPinWorker::allWorkFinished, [&] { seen << QStringLiteral("allWorkFinished"); });
    QObject::connect(&worker, &GetAdminPinWorker::hideWait, [&] { seen << QStringLiteral("hideWait"); });
    QObject::connect(&worker, &GetAdminPinWorker::showError,
                     [&](QString e) { seen << QStringLiteral("showError:") + e; });
    QObject::connect(&worker, &GetAdminPinWorker::showAdminPin, [&](QString) { seen << QStringLiteral("pin"); });
    QObject::connect(&worker, &GetAdminPinWorker::authAndGetPin,
                     [&](QString, QString, QString) { seen << QStringLiteral("auth"); });
    if (c.step == 1)
      worker.adminPinOperationStep1(QStringLiteral("Jan"), QStringLiteral("IDP0000000000042"), c.modules);
    else
      worker.adminPinOperationStep2(QStringLiteral("IDP0000000000042"));
    EXPECT_EQ(c.seen, seen) << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(mutex.tryLock()) << "the refresh mutex was left locked";
    mutex.unlock();
  }
  engine->tlsCtx = nullptr;
  engine->tlsCtxReady = false;
  mrvDeleteObject(engine->profile);
  engine->profile = nullptr;
}

}  // namespace
