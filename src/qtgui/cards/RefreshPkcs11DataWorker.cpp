/*
 * Reads the tokens of a list of PKCS#11 modules on a worker thread and hands them over as a tree
 * model. run() works through the shared Pkcs11Utils instance while holding the refresh mutex,
 * releases it, moves the model to the application's thread and emits it with the result.
 * RefreshWorkerSet keeps guarded pointers to its workers, so endAll() can skip those already gone
 * and delete the rest, each deletion waiting for its thread.
 */
#include "cards/RefreshPkcs11DataWorker.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QStringList>
#include <QUrl>

#include "engine/MrvGuiCtx.h"
#include "engine/MVWorkerThreads.h"
#include "engine/ThreadHandoff.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"

#include <algorithm>
#include <atomic>

namespace {

// Counts worker objects, started or not; the destructor lowers it only after wait(), so a
// counted-out worker has no run() left executing.
std::atomic<int> liveWorkers{0};

}  // namespace

QString cardSoftwareDownloadPage()
{
  QString host;
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    host = QString::fromStdString(mrvGuiCtx->settings->GuiUpdateHost).trimmed();
  // The setting may carry a scheme or a path: only its host counts.
  const QUrl url = QUrl::fromUserInput(host);
  if (host.isEmpty() || !url.isValid() || url.host().isEmpty())
    return QString::fromLatin1(DALVON_DOWNLOAD_PAGE);
  // A port or user name in the setting is dropped too, and https replaces whatever scheme it had.
  return QStringLiteral("https://") + url.host() + QStringLiteral("/pobierz/oprogramowanie/");
}

RefreshPkcs11DataWorker::RefreshPkcs11DataWorker(bool forceFlag, std::shared_ptr<bool> shown, QWidget* widget,
                                                 QMutex* mutex, QString modules, QObject* parent)
  : QThread(parent), force(forceFlag), warningShown(std::move(shown)), parentWidget(widget), refreshMutex(mutex),
    moduleList(std::move(modules))
{
  // The result travels to the GUI thread in a queued signal.
  qRegisterMetaType<Pkcs11Utils::Pkcs11Ret>("Pkcs11Utils::Pkcs11Ret");
  qRegisterMetaType<QSharedPointer<QStandardItemModel>>("QSharedPointer<QStandardItemModel>");
  ++liveWorkers;
}

RefreshPkcs11DataWorker::RefreshPkcs11DataWorker(bool forceFlag, std::shared_ptr<bool> shown, QWidget* widget,
                                                 std::shared_ptr<QMutex> mutex, QString modules, QObject* parent)
  : RefreshPkcs11DataWorker(forceFlag, std::move(shown), widget, mutex.get(), std::move(modules), parent)
{
  // Shares ownership of the mutex that refreshMutex points to, so it outlives run(); with the
  // raw-pointer constructor the caller must see to that.
  sharedMutex = std::move(mutex);
}

RefreshPkcs11DataWorker::~RefreshPkcs11DataWorker()
{
  // run() uses this object's members, and Qt does not allow a QThread to be destroyed while
  // running.
  wait();
  --liveWorkers;
}

int RefreshPkcs11DataWorker::liveCount() { return liveWorkers.load(); }

void RefreshWorkerSet::add(RefreshPkcs11DataWorker* worker)
{
  workers.erase(std::remove_if(workers.begin(), workers.end(),
                               [](const QPointer<RefreshPkcs11DataWorker>& w) { return w.isNull(); }),
                workers.end());
  workers.emplace_back(worker);
}

void RefreshWorkerSet::endAll(QObject* receiver)
{
  std::vector<QPointer<RefreshPkcs11DataWorker>> ending;
  // Empties the member first, so an add() made during the deletions cannot disturb the loop.
  ending.swap(workers);
  for (const QPointer<RefreshPkcs11DataWorker>& w : ending) {
    if (w.isNull())
      continue;
    if (receiver != nullptr)
      QObject::disconnect(w.data(), nullptr, receiver, nullptr);
    // The destructor waits for the thread; the deletion it had queued for
    // itself goes with it.
    delete w.data();
  }
}

void RefreshPkcs11DataWorker::run()
{
  mvworkers::markThread();
  QSharedPointer<QStandardItemModel> model(new QStandardItemModel);
  // "a;;b" gives three entries and an empty list gives one empty entry, which takes the failure
  // path below.
  const QStringList paths = moduleList.split(QLatin1Char(';'), Qt::KeepEmptyParts);
  Pkcs11Ret result = Pkcs11Utils::P11R_OK;
  {
    // Held across unloading, loading and reading, since other users of the same instance would
    // otherwise see it half reloaded.
    QMutexLocker lock(refreshMutex);
    Pkcs11Utils& p11 = Pkcs11Utils::Instance();
    p11.deinitLibrary();
    for (const QString& path : paths) {
      // An empty entry names no module: it fails like one that cannot load.
      const Pkcs11Ret rc = path.isEmpty() ? Pkcs11Utils::P11R_LIBRARY_INIT_ERROR : p11.initLibrary(path);
      if (rc == Pkcs11Utils::P11R_OK) {
        result = p11.readTokens(model, parentWidget, true, false);
        continue;
      }
      // The flag is shared, so workers given the same one warn at most once between them; a null
      // flag silences warnings.
      if (warningShown == nullptr || *warningShown)
        continue;
      *warningShown = true;
      QString advice;
      if (path.contains(QLatin1String("IDPrimePKCS11"), Qt::CaseInsensitive))
        advice = tr(". Proszę zainstalować oprogramowanie SAC ze strony ");
      else if (path.contains(QLatin1String("novarip11.dll"), Qt::CaseInsensitive) ||
               path.contains(QLatin1String("libkarvenp11"), Qt::CaseInsensitive))
        advice = tr(". Proszę zainstalować oprogramowanie KARVEN ze strony ");
      if (advice.isEmpty())
        continue;
      threadhandoff::Sending sending;
      Q_EMIT showWarning(appDisplayName(), Pkcs11Utils::getErrorText(rc) + QLatin1Char(' ') +
                                                                  path + advice + cardSoftwareDownloadPage());
    }
  }
  // The model is the GUI thread's from here on.
  if (QCoreApplication::instance() != nullptr)
    model->moveToThread(QCoreApplication::instance()->thread());
  threadhandoff::Sending sending;
  Q_EMIT refreshPkcs11View(force, result, model, parentWidget);
}
