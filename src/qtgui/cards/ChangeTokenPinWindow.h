#pragma once
// The signing program's window for changing the user PIN of a token chosen in
// a tree of the profile's PKCS#11 slots and tokens. The tree is read on a
// worker thread when the window opens, every 50 seconds and on request; the
// tool bar's "Zmień PIN" runs the change-PIN dialog on the selected token and,
// for an IDPrime card, offers to change its second PIN alike.
#include <QByteArray>
#include <QMainWindow>
#include <QModelIndex>
#include <QSharedPointer>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QToolBar>

#include <memory>
#include <vector>

#include "cards/Pkcs11Utils.h"
#include "cards/RefreshPkcs11DataWorker.h"
#include "src/pkcs11/pkcs11.h"

class QAction;
class QMutex;
class QTimer;
class PleaseWaitDialog;
class SignedCertificate;
class Ui_ChangeTokenPinWindow;

namespace cardwindows {

// The module the last successful card check loaded (any thread).
QString checkedModulePath();
void setCheckedModulePath(const QString& path);

// One slot of a module that holds a token.
struct TokenEntry {
  int slot = 0;  // index into the module's list of slots with a token
  QString label;
  QString serial;
  QString manufacturer;
  bool pinLocked = false;
};

// The tokens of the module at `path`; `rc` is 0 or a Pkcs11Utils code.
std::vector<TokenEntry> listTokens(const QString& path, int& rc);
// Changes the user PIN of the token of `slot` through the client
// (PKCS11Device::changePIN) in a session of its own; 0 or the Pkcs11Utils
// code of the failure (3 a wrong PIN, 5 a blocked one).
int changeUserPin(const QString& path, int slot, const QByteArray& oldPin, const QByteArray& newPin);
// Sets a new user PIN with the PUK as the security officer's PIN, through
// the client (PKCS11Device::initPIN); codes as for changeUserPin.
int unblockUserPin(const QString& path, int slot, const QByteArray& puk, const QByteArray& newPin);

}  // namespace cardwindows

// The window's tool bar: refresh and "Zmień PIN", each announced by a signal.
class ChangePinToolBar : public QToolBar {
  Q_OBJECT
public:
  explicit ChangePinToolBar(QWidget* parent = nullptr);
  void retranslate();

  QAction* refreshAction = nullptr;
  QAction* changePinAction = nullptr;

Q_SIGNALS:
  void viewRefresh();
  void changePin();

private Q_SLOTS:
  void refreshViewSlot();
  void changePinSlot();
};

class ChangeTokenPinWindow : public QMainWindow {
  Q_OBJECT
public:
  // Loads the profile's module; throws std::runtime_error (after a critical
  // message) when it cannot be loaded, and no window is made.
  explicit ChangeTokenPinWindow(QWidget* parent = nullptr);
  ~ChangeTokenPinWindow() override;

  // The module loaded when the window was built.
  QString modulePath() const { return module; }

Q_SIGNALS:
  void refreshPkcs11View(bool force, Pkcs11Utils::Pkcs11Ret ret, QSharedPointer<QStandardItemModel> pPkcs11DataModel,
                         QWidget* parentWidget);
  void showWait();
  void hideWait();

public Q_SLOTS:
  void showSlotInfo(QSharedPointer<CK_SLOT_INFO> slotPtr);
  void showTokenInfo(QSharedPointer<CK_TOKEN_INFO> tokenPtr, QModelIndex modelIndex);
  void showCertificateInfo(QSharedPointer<SignedCertificate> certPtr, QModelIndex modelIndex);
  void forceRefreshView();
  void refreshView();
  void changeTokenPin();
  // The worker's types by reference: its queued call's arguments are read
  // after the hand-over (engine/ThreadHandoff.h).
  void on_refreshPkcs11View(bool forced, const Pkcs11Utils::Pkcs11Ret& ret,
                            const QSharedPointer<QStandardItemModel>& pPkcs11DataModel, QWidget* parentWidget);
  void on_showWarning(QString title, QString text);
  void showWaitDialog();
  void hideWaitDialog();
  void showPkcsView();

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void startRefresh(bool force);
  // The profile's module list, split at every semicolon (empty parts kept).
  static QStringList profileModules();

  // Ended (waited for) by the window's end.
  RefreshWorkerSet refreshWorkers;
  std::unique_ptr<Ui_ChangeTokenPinWindow> ui;
  QSharedPointer<QStandardItemModel> pkcs11DataModel;
  QTimer* refreshTimer = nullptr;
  std::unique_ptr<QMutex> viewMutex;
  // Shared with every worker the window starts, so that both outlive the
  // window while a worker still runs.
  std::shared_ptr<QMutex> refreshMutex;
  std::unique_ptr<PleaseWaitDialog> waitDialog;
  // Read and set by the workers under refreshMutex.
  std::shared_ptr<bool> warningShown;
  QString module;
};
