/*
 * Runs the dialog that registers this computer as a device for a remote-signing key. The form
 * supplies a computer name, a key identifier and a description. TolvoManager then fetches the
 * key's certificate, requests the activation while a wait dialog is shown, and saves the result.
 * Failures in these steps arrive as exceptions and end in one message box, with the dialog left
 * open for another try. The configuration is written last, after the activation has succeeded.
 */
#include "TolvoActivationDialog.h"

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTextCodec>

#include <stdexcept>
#include <string>

#include "TolvoActivationDialogForm.h"
#include "TolvoManager.h"
#include "cardservice/RezedeificationLogger.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "tolvo/TolvoAcceptOnDeviceDialog.h"
#include "tolvo/TolvoTranslator.h"

namespace {

RezedeificationLogger* const logger = RezedeificationLogger::get();

QString fromCode(CommunicationCode code) { return QString::fromUtf8(getStringFromCommunicationCode(code).c_str()); }

// Encodes the text in the locale's charset. The explicit size keeps the whole result even if it
// contains a zero byte.
std::string local8(const QString& text)
{
  const QByteArray b = QTextCodec::codecForLocale()->fromUnicode(text);
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Service and exception texts are shown as they are, never as markup.
void showBox(QMessageBox::Icon icon, const QString& text)
{
  // Puts an arrow over whatever override cursor is active while the box waits for the user. Qt
  // stacks these cursors, so each set needs its matching restore.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  MorvelanMessageBox box(icon, fromCode(CC_CONFIGURATION_TITLE), text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
  QApplication::restoreOverrideCursor();
}

}  // namespace

TolvoActivationDialog::TolvoActivationDialog(QWidget* parent, TolvoManager* m)
    : QDialog(parent), form(new Ui_TolvoActivationDialogClass), manager(m)
{
  (void)logger;
  form->setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  if (parent != nullptr) {
    const QRect p = parent->geometry();
    // Centres the dialog on its parent: with the parent at x 100 and 800 wide, a dialog 400 wide
    // goes to 100 + (800 - 400) / 2 = 300.
    move(p.x() + (p.width() - width()) / 2, p.y() + (p.height() - height()) / 2);
  }
  connect(form->activateButton, &QToolButton::clicked, this, &TolvoActivationDialog::activate);
  // Enter in the key field starts the same activation as the button.
  connect(form->tolvoKeyIdLineEdit, &QLineEdit::returnPressed, this, &TolvoActivationDialog::activate);
  connect(form->cancelButton, &QToolButton::clicked, this, &QDialog::close);
  fillLoginName();
  setWindowModality(Qt::ApplicationModal);
}

TolvoActivationDialog::~TolvoActivationDialog() = default;

void TolvoActivationDialog::fillLoginName()
{
  // Room for 62 characters and the terminator. If the login name is longer or unavailable,
  // getlogin_r fails and the field keeps its contents.
  char name[63] = {};
  if (getlogin_r(name, sizeof name) == 0 && name[0] != '\0')
    form->friendlyComputerNameLineEdit->setText(QString::fromLocal8Bit(name));
}

void TolvoActivationDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    form->retranslateUi(this);
  QDialog::changeEvent(event);
}

// Each early return leaves the dialog and its input in place; only a completed activation reaches
// close() at the end.
void TolvoActivationDialog::activate()
{
  const std::string name = local8(form->friendlyComputerNameLineEdit->text());
  const std::string keyId = local8(form->tolvoKeyIdLineEdit->text());
  if (name.empty()) {
    MorvelanMessageBox box(QMessageBox::Critical, fromCode(CC_CONFIGURATION_TITLE),
                           fromCode(CC_FRIENDLY_NAME_REQUIRED), QMessageBox::Ok);
    box.exec();
    // Offers the login name again, so the user need not invent one after clearing the field.
    fillLoginName();
    return;
  }
  if (keyId.empty()) {
    MorvelanMessageBox box(QMessageBox::Critical, fromCode(CC_CONFIGURATION_TITLE), fromCode(CC_KEY_ID_REQUIRED),
                           QMessageBox::Ok);
    box.exec();
    return;
  }
  const std::string description = local8(form->descriptionTextEdit->toPlainText());
  try {
    std::string certificate;
    manager->getCertificateById(keyId, certificate);
    // Checked before the activation request, so a key already configured is refused without asking
    // the user to confirm on the phone.
    if (manager->checkCertificateIsInConfiguration(certificate))
      throw std::runtime_error(getStringFromCommunicationCode(CC_KEY_ALREADY_ACTIVATED));
    bool failed = false;
    // Declared outside the block because they are read after the wait dialog has been destroyed.
    std::string errorText, deviceId;
    {
      TolvoAcceptOnDeviceDialog wait(this);
      wait.runAndWait(
          [&] { manager->activate(failed, errorText, deviceId, &keyId, &name, &description); });
    }
    // Turns the failure flag into an exception, so a refused activation takes the same path to the
    // message box as a failed certificate lookup, and saveConfig is skipped.
    if (failed)
      throw std::runtime_error(errorText);
    manager->saveConfig(deviceId, certificate);
  } catch (const std::runtime_error& e) {
    showBox(QMessageBox::Critical, QString::fromUtf8(e.what()));
    return;
  }
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  {
    MorvelanMessageBox box(QMessageBox::Information, fromCode(CC_CONFIGURATION_TITLE),
                           fromCode(CC_ACTIVATION_SUCCEEDED), QMessageBox::NoButton, nullptr,
                           Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.exec();
  }
  QApplication::restoreOverrideCursor();
  close();
}
