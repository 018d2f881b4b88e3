#pragma once
// One refresh of the card windows' token tree on a thread of its own: every
// module of the signing profile is reloaded and read into one model, which
// goes back to the window that started the refresh. The module list is read
// on the GUI thread and handed over; the worker touches no widget.
#include <QMetaType>
#include <QSharedPointer>
#include <QStandardItemModel>
#include <QString>
#include <QThread>

#include <memory>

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
