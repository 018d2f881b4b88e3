#include "cards/ChangeTokenPinWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cstring>

#include "cards/Pkcs11Utils.h"
#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "src/pkcs11/pkcs11dev.h"

namespace cardwindows {

namespace {

QMutex checkedMutex;
QString checkedPath;

QString field(const CK_UTF8CHAR* bytes, std::size_t n)
{
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<int>(n)).trimmed();
}

// The Pkcs11Utils code of a module's answer to a PIN operation.
int pinCode(CK_RV rv)
{
  switch (rv) {
  case CKR_OK: return P11U_OK;
  case CKR_PIN_INCORRECT: return 3;
  case CKR_PIN_LOCKED: return P11U_PIN_BLOCKED;
  default: return P11U_ERROR;
  }
}

// A client on the module (shared with Pkcs11Utils when it holds the same
// path) with the slots that hold a token; 0 or a Pkcs11Utils code.
int openDevice(PKCS11Device& device, const QString& path)
{
  const QByteArray name = path.toUtf8();
  if (name.isEmpty())
    return P11U_LOAD;
  if (device.initLib(name.constData()) != 0)
    return P11U_LOAD;
  if (device.initSlots(1) != 0 || device.slotNum == 0)
    return P11U_NO_CARD;
  return P11U_OK;
}

CK_UTF8CHAR_PTR bytes(const QByteArray& a)
{
  return reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(a.constData()));
}

}  // namespace

QString checkedModulePath()
{
  QMutexLocker lock(&checkedMutex);
  return checkedPath;
}

void setCheckedModulePath(const QString& path)
{
  QMutexLocker lock(&checkedMutex);
  checkedPath = path;
}

std::vector<TokenEntry> listTokens(const QString& path, int& rc)
{
  std::vector<TokenEntry> out;
  PKCS11Device device;
  rc = openDevice(device, path);
  if (rc != 0)
    return out;
  for (int i = 0; i < device.slotNum; ++i) {
    CK_TOKEN_INFO info;
    std::memset(&info, 0, sizeof info);
    if (device.getTokenInfo(i, &info) != 0) {
      rc = P11U_NO_TOKEN_INFO;
      out.clear();
      return out;
    }
    TokenEntry e;
    e.slot = i;
    e.label = field(info.label, sizeof info.label);
    e.serial = field(info.serialNumber, sizeof info.serialNumber);
    e.manufacturer = field(info.manufacturerID, sizeof info.manufacturerID);
    e.pinLocked = (info.flags & CKF_USER_PIN_LOCKED) != 0;
    out.push_back(e);
  }
  return out;
}

int changeUserPin(const QString& path, int slot, const QByteArray& oldPin, const QByteArray& newPin)
{
  PKCS11Device device;
  int rc = openDevice(device, path);
  if (rc != 0)
    return rc;
  if (slot < 0 || slot >= device.slotNum)
    return P11U_NO_CARD;
  if (device.openSession(slot, false) != 0)
    return P11U_ERROR;
  const CK_RV rv = device.module->functions.C_SetPIN(device.hSession, bytes(oldPin),
                                                     static_cast<CK_ULONG>(oldPin.size()), bytes(newPin),
                                                     static_cast<CK_ULONG>(newPin.size()));
  device.closeSession();
  return pinCode(rv);
}

int unblockUserPin(const QString& path, int slot, const QByteArray& puk, const QByteArray& newPin)
{
  PKCS11Device device;
  int rc = openDevice(device, path);
  if (rc != 0)
    return rc;
  if (slot < 0 || slot >= device.slotNum)
    return P11U_NO_CARD;
  if (device.openSession(slot, false) != 0)
    return P11U_ERROR;
  rc = P11U_OK;
  if (device.login(reinterpret_cast<const unsigned char*>(puk.constData()), puk.size(), CKU_SO) != 0) {
    rc = pinCode(device.lastRv);
  } else {
    rc = pinCode(device.module->functions.C_InitPIN(device.hSession, bytes(newPin),
                                                     static_cast<CK_ULONG>(newPin.size())));
    device.logout();
  }
  device.closeSession();
  return rc;
}

}  // namespace cardwindows

ChangeTokenPinWindow::ChangeTokenPinWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
  setObjectName(QStringLiteral("ChangeTokenPinWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(tr("Zmień PIN"));

  module_ = cardwindows::checkedModulePath();
  int rc = 0;
  tokens_ = cardwindows::listTokens(module_, rc);

  auto* layout = new QVBoxLayout(this);
  moduleLabel_ = new QLabel(module_, this);
  moduleLabel_->setObjectName(QStringLiteral("moduleLabel"));
  layout->addWidget(moduleLabel_);
  auto* form = new QFormLayout;
  tokenCombo_ = new QComboBox(this);
  tokenCombo_->setObjectName(QStringLiteral("tokenCombo"));
  for (const cardwindows::TokenEntry& t : tokens_)
    tokenCombo_->addItem(t.serial.isEmpty() ? t.label : t.label + QStringLiteral(" (") + t.serial + QLatin1Char(')'));
  form->addRow(tr("Token:"), tokenCombo_);
  auto secret = [this](const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
  };
  oldPin_ = secret("oldPinEdit");
  newPin_ = secret("newPinEdit");
  repeatPin_ = secret("repeatPinEdit");
  form->addRow(tr("Obecny PIN:"), oldPin_);
  form->addRow(tr("Nowy PIN:"), newPin_);
  form->addRow(tr("Powtórz nowy PIN:"), repeatPin_);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(this);
  changeButton_ = buttons->addButton(tr("Zmień"), QDialogButtonBox::AcceptRole);
  changeButton_->setObjectName(QStringLiteral("changeButton"));
  changeButton_->setEnabled(!tokens_.empty());
  QPushButton* close = buttons->addButton(tr("Zamknij"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("closeButton"));
  layout->addWidget(buttons);
  connect(changeButton_, &QPushButton::clicked, this, &ChangeTokenPinWindow::changePin);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  if (tokens_.empty())
    moduleLabel_->setText(module_ + QLatin1Char('\n') + Pkcs11Utils::getErrorText(rc == 0 ? P11U_NO_CARD : rc));
}

ChangeTokenPinWindow::~ChangeTokenPinWindow()
{
  mvWipeEntry(oldPin_);
  mvWipeEntry(newPin_);
  mvWipeEntry(repeatPin_);
  if (loggingOn_ && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOffPkcs11Logging();
}

void ChangeTokenPinWindow::showEvent(QShowEvent* event)
{
  if (!loggingOn_ && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr) {
    mrvGuiCtx->settings->turnOnPkcs11Logging();
    loggingOn_ = true;
  }
  QWidget::showEvent(event);
}

void ChangeTokenPinWindow::closeEvent(QCloseEvent* event)
{
  if (loggingOn_ && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOffPkcs11Logging();
  loggingOn_ = false;
  QWidget::closeEvent(event);
}

void ChangeTokenPinWindow::changePin()
{
  const QString title = QString::fromUtf8(APP_DISPLAY_NAME);
  const int index = tokenCombo_->currentIndex();
  if (index < 0 || index >= static_cast<int>(tokens_.size()))
    return;
  if (newPin_->text().isEmpty() || newPin_->text() != repeatPin_->text()) {
    QMessageBox box(QMessageBox::Warning, title, tr("Nowy PIN i jego powtórzenie muszą być takie same i niepuste."),
                    QMessageBox::Ok, this);
    box.exec();
    return;
  }
  QByteArray oldPin = oldPin_->text().toUtf8();
  QByteArray newPin = newPin_->text().toUtf8();
  const int rc = cardwindows::changeUserPin(module_, tokens_[static_cast<std::size_t>(index)].slot, oldPin, newPin);
  mvWipe(oldPin);
  mvWipe(newPin);
  mvWipeEntry(oldPin_);
  mvWipeEntry(newPin_);
  mvWipeEntry(repeatPin_);
  if (rc == 0) {
    QMessageBox box(QMessageBox::Information, title, tr("PIN został zmieniony."), QMessageBox::Ok, this);
    box.exec();
    return;
  }
  QMessageBox box(QMessageBox::Critical, title, Pkcs11Utils::getErrorText(rc), QMessageBox::Ok, this);
  box.exec();
}
