#pragma once
// One refresh of the card windows' token tree on a thread of its own: every
// module of the signing profile is reloaded and read into one model, which
// goes back to the window that started the refresh. The module list is read
// on the GUI thread and handed over; the worker touches no widget.
#include <QMetaType>
#include <QPointer>
#include <QSharedPointer>
#include <QStandardItemModel>
#include <QString>
#include <QThread>

#include <memory>
#include <vector>

#include "cards/Pkcs11Utils.h"

class QMutex;
class QWidget;

Q_DECLARE_METATYPE(Pkcs11Utils::Pkcs11Ret)
Q_DECLARE_METATYPE(QSharedPointer<QStandardItemModel>)

// The certification authority's page with the signing software: https on
// the update check's host (a setting), the built-in page without one.
QString cardSoftwareDownloadPage();

class RefreshPkcs11DataWorker : public QThread {
  Q_OBJECT
public:
  // `warningShown` is the starting window's flag, shared so that it outlives
  // a closed window; it is read and set only under `refreshMutex`.
  RefreshPkcs11DataWorker(bool force, std::shared_ptr<bool> warningShown, QWidget* parentWidget,
                          QMutex* refreshMutex, QString moduleList, QObject* parent = nullptr);
  // The same over a mutex the worker shares with its window, so that the
  // mutex outlives a window closed while the worker still runs.
  RefreshPkcs11DataWorker(bool force, std::shared_ptr<bool> warningShown, QWidget* parentWidget,
                          std::shared_ptr<QMutex> refreshMutex, QString moduleList, QObject* parent = nullptr);
  // Waits for the thread's end: a worker deleted while it runs never leaves
  // its thread behind.
  ~RefreshPkcs11DataWorker() override;
  RefreshPkcs11DataWorker(const RefreshPkcs11DataWorker&) = delete;
  RefreshPkcs11DataWorker& operator=(const RefreshPkcs11DataWorker&) = delete;

  // The workers of the process not deleted yet (any thread).
  static int liveCount();

Q_SIGNALS:
  void refreshPkcs11View(bool force, Pkcs11Utils::Pkcs11Ret ret, QSharedPointer<QStandardItemModel> pPkcs11DataModel,
                         QWidget* parentWidget);
  void showWarning(QString title, QString text);

protected:
  void run() override;

private:
  bool force;
  std::shared_ptr<bool> warningShown;
  QWidget* parentWidget;
  QMutex* refreshMutex;
  std::shared_ptr<QMutex> sharedMutex;
  QString moduleList;
};

// The refresh workers one window started. A worker deletes itself when its
// thread has finished; endAll (the window's end, on the GUI thread) waits
// for those still there and deletes them, so that no refresh thread and no
// module call of the window outlives it.
class RefreshWorkerSet {
public:
  RefreshWorkerSet() = default;
  ~RefreshWorkerSet() { endAll(); }
  RefreshWorkerSet(const RefreshWorkerSet&) = delete;
  RefreshWorkerSet& operator=(const RefreshWorkerSet&) = delete;

  void add(RefreshPkcs11DataWorker* worker);
  // Disconnects each remaining worker from `receiver` (its results find
  // nothing to change), waits for its thread and deletes it.
  void endAll(QObject* receiver = nullptr);

private:
  std::vector<QPointer<RefreshPkcs11DataWorker>> workers;
};
