#pragma once
// The window that deletes a remote-signing token: the readers, tokens and
// certificates of the signing profile's PKCS#11 module, read again every 30
// seconds and on request, the details of the selected element, and one
// action that cuts the selected remote-signing token's entry out of the
// cloud-token file. The module reads that file at every slot listing, so the
// token then disappears from the tree; no PKCS#11 object is destroyed and no
// service is asked. Everything runs on the GUI thread.
#include <QByteArray>
#include <QMainWindow>
#include <QSharedPointer>
#include <QStandardItemModel>

#include <memory>

#include "src/pkcs11/pkcs11.h"
#include "tolvo/TolvoDeleteTokenMainWindowForm.h"

class QActionGroup;
class QCloseEvent;
class QMutex;
class QShowEvent;
class QTimer;
class SignedCertificate;

class TolvoDeleteTokenMainWindow : public QMainWindow {
  Q_OBJECT
public:
  // Loads the profile's module and reads the tree once; throws
  // std::runtime_error("PKCS#11 error") after a message box when the module
  // cannot be loaded. `configPath` is the cloud-token file.
  TolvoDeleteTokenMainWindow(QWidget* parent, const QByteArray& configPath);
  ~TolvoDeleteTokenMainWindow() override;

  // For the tests: the widgets and the refresh timer.
  Ui_TolvoDeleteTokenMainWindow& widgets() { return form; }
  QTimer* refreshTimer() const { return timer; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

public Q_SLOTS:
  void showCertificateInfo(QSharedPointer<SignedCertificate> certificate);
  void showTokenInfo(QSharedPointer<CK_TOKEN_INFO> info);
  void showSlotInfo(QSharedPointer<CK_SLOT_INFO> info);
  void showPkcsView();
  void forceRefreshView();
  void refreshView();
  void tolvoDeleteTokenView();

protected:
  void refreshPkcs11View(bool force);

private:
  // The outcome of the default-certificate check of the entry to delete.
  enum class DefaultCheck { NotDefault, Reset, Declined };
  DefaultCheck checkDefaultCertificate(const std::string& certificateBase64);
  // Selects the first certificate item, else the first token, else the
  // first slot.
  void selectFirstItem();
  void setDeleteEnabled(bool enabled);

  Ui_TolvoDeleteTokenMainWindow form;
  QTimer* timer = nullptr;
  std::unique_ptr<QMutex> refreshLock;
  QActionGroup* actionGroup = nullptr;
  QByteArray configPath;
  QSharedPointer<QStandardItemModel> tokenModel;
  bool lockKept = false;  // the close handling holds the refresh lock for good
  bool loggingOn = false;
};
