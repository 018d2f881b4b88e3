#include "cards/ChangePinDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <QVBoxLayout>

#include "cards/ChangeTokenPinWindow.h"
#include "cards/Pkcs11Utils.h"
#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"

namespace {

void message(QMessageBox::Icon icon, const QString& text, QWidget* parent)
{
  QMessageBox box(icon, QString::fromUtf8(APP_DISPLAY_NAME), text, QMessageBox::Ok, parent);
  box.exec();
}

QLineEdit* secretEdit(QWidget* parent, const char* name)
{
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

}  // namespace

ChangePinDialog::ChangePinDialog(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("ChangePinDialog"));
  auto* layout = new QVBoxLayout(this);
  tokenLabel_ = new QLabel(this);
  tokenLabel_->setObjectName(QStringLiteral("tokenLabel"));
  layout->addWidget(tokenLabel_);
  auto* form = new QFormLayout;
  firstLabel_ = new QLabel(tr("Obecny PIN:"), this);
  firstPin_ = secretEdit(this, "firstPinEdit");
  newPin_ = secretEdit(this, "newPinEdit");
  repeatPin_ = secretEdit(this, "repeatPinEdit");
  form->addRow(firstLabel_, firstPin_);
  form->addRow(tr("Nowy PIN:"), newPin_);
  form->addRow(tr("Powtórz nowy PIN:"), repeatPin_);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(this);
  okButton_ = buttons->addButton(tr("Zmień"), QDialogButtonBox::AcceptRole);
  okButton_->setObjectName(QStringLiteral("okButton"));
  QPushButton* cancel = buttons->addButton(tr("Anuluj"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  layout->addWidget(buttons);
  connect(okButton_, &QPushButton::clicked, this, &ChangePinDialog::apply);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  setWindowTitle(tr("Zmień PIN"));
}

ChangePinDialog::~ChangePinDialog()
{
  mvWipeEntry(firstPin_);
  mvWipeEntry(newPin_);
  mvWipeEntry(repeatPin_);
  if (loggingOn_ && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOffPkcs11Logging();
}

bool ChangePinDialog::initCustomComponents(DialogType type, TokenDescription token)
{
  type_ = type;
  if (type == UnblockPin) {
    setWindowTitle(tr("Odblokuj kartę"));
    firstLabel_->setText(tr("PUK:"));
    okButton_->setText(tr("Odblokuj"));
  } else {
    setWindowTitle(tr("Zmień PIN"));
    firstLabel_->setText(tr("Obecny PIN:"));
    okButton_->setText(tr("Zmień"));
  }

  if (token.isEmpty()) {
    const QStringList modules =
        mrvGuiCtx != nullptr ? mrvGuiCtx->getPkcs11LibraryList().split(QLatin1Char(';')) : QStringList();
    bool found = false;
    for (const QString& entry : modules) {
      const QString path = entry.trimmed();
      if (path.isEmpty())
        continue;
      int rc = 0;
      const std::vector<cardwindows::TokenEntry> tokens = cardwindows::listTokens(path, rc);
      if (rc != 0 || tokens.empty())
        continue;
      const cardwindows::TokenEntry& first = tokens.front();
      token.label = first.label;
      token.serialNumber = first.serial;
      token.manufacturerId = first.manufacturer;
      token.slotIndex = first.slot;
      token.libraryPath = path;
      found = true;
      break;
    }
    if (!found) {
      message(QMessageBox::Critical, tr("Nie znaleziono karty."), this);
      return false;
    }
  }
  if (token.libraryPath.isEmpty()) {
    message(QMessageBox::Critical, tr("Nie znaleziono karty."), this);
    return false;
  }
  token_ = token;
  tokenLabel_->setText(token_.serialNumber.isEmpty()
                           ? token_.label
                           : token_.label + QStringLiteral(" (") + token_.serialNumber + QLatin1Char(')'));
  return true;
}

void ChangePinDialog::showEvent(QShowEvent* event)
{
  if (!loggingOn_ && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr) {
    mrvGuiCtx->settings->turnOnPkcs11Logging();
    loggingOn_ = true;
  }
  QDialog::showEvent(event);
}

void ChangePinDialog::done(int result)
{
  if (loggingOn_ && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOffPkcs11Logging();
  loggingOn_ = false;
  QDialog::done(result);
}

void ChangePinDialog::apply()
{
  if (newPin_->text().isEmpty() || newPin_->text() != repeatPin_->text()) {
    message(QMessageBox::Warning, tr("Nowy PIN i jego powtórzenie muszą być takie same i niepuste."), this);
    return;
  }
  QByteArray first = firstPin_->text().toUtf8();
  QByteArray next = newPin_->text().toUtf8();
  const int rc = type_ == UnblockPin ? cardwindows::unblockUserPin(token_.libraryPath, token_.slotIndex, first, next)
                                     : cardwindows::changeUserPin(token_.libraryPath, token_.slotIndex, first, next);
  mvWipe(first);
  mvWipe(next);
  mvWipeEntry(firstPin_);
  mvWipeEntry(newPin_);
  mvWipeEntry(repeatPin_);
  if (rc != 0) {
    message(QMessageBox::Critical, Pkcs11Utils::getErrorText(rc), this);
    return;
  }
  message(QMessageBox::Information, type_ == UnblockPin ? tr("Karta została odblokowana.") : tr("PIN został zmieniony."),
          this);
  accept();
}
