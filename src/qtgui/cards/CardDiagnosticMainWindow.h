#pragma once
// The card diagnostics window: a tree of the readers, tokens and certificates
// of every PKCS#11 module of the signing profile with a panel describing the
// selected element, and a tree of what PC/SC sees. The PKCS#11 tree is read
// again every 50 seconds and on request by a refresh worker; from the window
// the user saves a certificate, downloads an IDPrime card's administrator PIN
// and switches the suite's module's logging.
#include <QMainWindow>
#include <QModelIndex>
#include <QSharedPointer>
#include <QStandardItemModel>
#include <QString>
#include <QThread>

#include <memory>

#include "cards/CardDiagnosticMainWindowForm.h"
#include "cards/Pkcs11Utils.h"
#include "cards/RefreshPkcs11DataWorker.h"
#include "src/pkcs11/pkcs11.h"

class GetAdminPinWorker;
class KarvenLoggingSwitch;
class PleaseWaitDialog;
class QActionGroup;
class QMutex;
class QTimer;
class SignedCertificate;

class CardDiagnosticMainWindow : public QMainWindow {
  Q_OBJECT
public:
  // `refreshMutex` is the application object's: every refresh worker of
  // every diagnostics window holds it while it reads the modules. The
  // window never deletes it.
  explicit CardDiagnosticMainWindow(QMutex* refreshMutex, QWidget* parent = nullptr);
  ~CardDiagnosticMainWindow() override;

public Q_SLOTS:
  void showSlotInfo(QSharedPointer<CK_SLOT_INFO> slotPtr);
  void showTokenInfo(QSharedPointer<CK_TOKEN_INFO> tokenPtr, QModelIndex modelIndex);
  void showCertificateInfo(QSharedPointer<SignedCertificate> certPtr, QModelIndex modelIndex);
  void saveCertificate();
  void forceRefreshView();
  void refreshView();
  void downloadPinForThales();
  void setLoggingForKarven();
  bool getLoggingForKarven();
  void showPcscView();
  void showPkcsView();
  // The worker's types by reference: its queued call's arguments are read
  // after the hand-over (engine/ThreadHandoff.h).
  void on_refreshPkcs11View(bool forced, const Pkcs11Utils::Pkcs11Ret& ret,
                            const QSharedPointer<QStandardItemModel>& dataModel, QWidget* parentWidget);
  void on_showWarning(QString title, QString text);
  void showWaitDialog();
  void hideWaitDialog();
  void getAdminPin(QString idPrimeLib, QString tokenName, QString serialNumber);
  void showAdminPinInfo(QString adminPin);
  void showErrorMessage(QString error);
  void registerCerificate();
  void showRaport();

Q_SIGNALS:
  void showWait();
  void hideWait();
  // The token's trimmed label and serial number and the profile's module
  // list, by value: the worker keeps no pointer into the window.
  void getAdminPinStep1(QString tokenName, QString serialNumber, QString moduleList);
  void getAdminPinStep2(QString serialNumber);

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  // Starts a refresh worker on the PKCS#11 page, reads PC/SC on the other.
  void refresh(bool forced);
  void startRefreshWorker(bool forced);
  void readPcsc(bool busy);
  // The card summary below the tree; a null token empties it.
  void fillCardSummary(const CK_TOKEN_INFO* token, const QString& readerName);
  void setTokenRowsVisible(bool visible);
  // Clears the tree's selection and announces the element at `index`.
  void showElement(const QModelIndex& index);
  // The application's override cursor (one entry of ours on its stack).
  void setAppCursor(Qt::CursorShape shape);

  QThread adminPinThread;
  // Ended (waited for) by the window's end.
  RefreshWorkerSet refreshWorkers;
  Ui_CardDiagnosticMainWindow ui;
  QSharedPointer<QStandardItemModel> pkcs11DataModel;
  QSharedPointer<QStandardItemModel> pcscDataModel;
  QTimer* refreshTimer = nullptr;
  QMutex* viewMutex = nullptr;
  QMutex* refreshMutex;
  QActionGroup* viewGroup = nullptr;
  PleaseWaitDialog* waitDialog = nullptr;
  int selectedKind = 0;
  GetAdminPinWorker* adminPinWorker = nullptr;
  bool loggingEnabled = false;
  // Shared with the refresh workers, which may outlive the window.
  std::shared_ptr<bool> warningShown;
  QSharedPointer<CK_TOKEN_INFO> selectedToken;
  QSharedPointer<SignedCertificate> selectedCertificate;
  QSharedPointer<CK_SLOT_INFO> selectedSlot;

  KarvenLoggingSwitch* loggingSwitch = nullptr;
  bool viewLocked = false;        // closing took viewMutex for good
  bool environmentLogging = false;  // the module's logging variables are set
  bool cursorPushed = false;
  bool destroying = false;
};
