#include "cards/GetAdminPinWorker.h"

#include <QMutexLocker>
#include <QStringList>

#include <memory>
#include <stdexcept>

#include "cards/RefreshPkcs11DataWorker.h"
#include "cardservice/CardServiceManager.h"
#include "engine/MVSecret.h"
#include "engine/MVWorkerThreads.h"

GetAdminPinWorker::GetAdminPinWorker(QMutex* mutex, QObject* parent) : QObject(parent), refreshMutex(mutex) {}

void GetAdminPinWorker::adminPinOperationStep1(QString tokenName, QString serialNumber, QString moduleList)
{
  mvworkers::markThread();
  std::unique_ptr<CardServiceManager> manager;
  try {
    manager.reset(new CardServiceManager);
  } catch (const std::runtime_error& e) {
    Q_EMIT hideWait();
    Q_EMIT showError(QString::fromStdString(e.what()));
    return;
  }
  QString idPrimeLib;
  for (const QString& path : moduleList.split(QLatin1Char(';'), Qt::KeepEmptyParts))
    if (path.contains(QLatin1String("IDPrimePKCS11"), Qt::CaseInsensitive)) {
      idPrimeLib = path;
      break;
    }
  if (idPrimeLib.isEmpty()) {
    Q_EMIT showError(tr("Nie znaleziono biblioteki IdPrimePkcs11!") +
                     tr(". Proszę zainstalować oprogramowanie SAC ze strony ") + cardSoftwareDownloadPage());
    Q_EMIT allWorkFinished();
    Q_EMIT hideWait();
    return;
  }
  try {
    bool available = false;
    {
      QMutexLocker lock(refreshMutex);
      available = manager->checkAdminPinAvailable(idPrimeLib, serialNumber);
    }
    if (available) {
      Q_EMIT hideWait();
      Q_EMIT authAndGetPin(idPrimeLib, tokenName, serialNumber);
      return;
    }
    Q_EMIT showError(tr("Wystąpił błąd podczas pobierania PIN'u!"));
  } catch (const std::runtime_error& e) {
    Q_EMIT showError(QString::fromStdString(e.what()));
  }
  Q_EMIT allWorkFinished();
  Q_EMIT hideWait();
}

void GetAdminPinWorker::adminPinOperationStep2(QString serialNumber)
{
  mvworkers::markThread();
  try {
    CardServiceManager manager;
    QString pin = manager.getAdminPinFromServer(serialNumber);
    Q_EMIT hideWait();
    Q_EMIT showAdminPin(pin);
    // A queued call still shares the buffer, and its slot wipes it; alone,
    // the worker's copy is wiped here.
    mvWipe(pin);
  } catch (const std::runtime_error& e) {
    Q_EMIT hideWait();
    Q_EMIT showError(QString::fromStdString(e.what()));
  }
  Q_EMIT allWorkFinished();
}
