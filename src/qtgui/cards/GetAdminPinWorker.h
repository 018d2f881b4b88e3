#pragma once
// The two card-service steps of downloading an IDPrime card's administrator
// PIN, run in the diagnostics window's admin-PIN thread: the availability
// check and the fetch. The authentication between them needs the user and
// runs on the GUI thread (the window's getAdminPin).
#include <QObject>
#include <QString>

class QMutex;

class GetAdminPinWorker : public QObject {
  Q_OBJECT
public:
  // `refreshMutex` is held while the check reads the card through the
  // process-wide PKCS#11 utility.
  explicit GetAdminPinWorker(QMutex* refreshMutex, QObject* parent = nullptr);

public Q_SLOTS:
  // The token's trimmed label and serial number and the profile's module
  // list (read on the GUI thread), all by value.
  void adminPinOperationStep1(QString tokenName, QString serialNumber, QString moduleList);
  void adminPinOperationStep2(QString serialNumber);

Q_SIGNALS:
  void allWorkFinished();
  void hideWait();
  void showError(QString error);
  void showAdminPin(QString adminPin);
  void authAndGetPin(QString idPrimeLib, QString tokenName, QString serialNumber);

private:
  QMutex* refreshMutex;
};
