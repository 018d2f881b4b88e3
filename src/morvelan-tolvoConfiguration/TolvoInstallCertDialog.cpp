#include "TolvoInstallCertDialog.h"

#include <QEvent>
#include <QProgressDialog>
#include <QTextCodec>

#include <stdexcept>
#include <string>

#include "TolvoException.h"
#include "TolvoManager.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "tolvo/TolvoTranslator.h"

namespace {

QString fromCode(CommunicationCode code) { return QString::fromUtf8(getStringFromCommunicationCode(code).c_str()); }

// Service and exception texts are shown as they are, never as markup.
void showBox(QMessageBox::Icon icon, const QString& text)
{
  MorvelanMessageBox box(icon, fromCode(CC_CONFIGURATION_TITLE), text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

TolvoInstallCertDialog::TolvoInstallCertDialog(QWidget* parent, TolvoManager* m) : QDialog(parent), manager(m)
{
  form.setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  if (parent != nullptr) {
    const QRect p = parent->geometry();
    move(p.x() + (p.width() - width()) / 2, p.y() + (p.height() - height()) / 2);
  }
  connect(form.installButton, &QToolButton::clicked, this, &TolvoInstallCertDialog::on_installCert_clicked);
  connect(form.cancelButton, &QToolButton::clicked, this, &QDialog::close);
}

TolvoInstallCertDialog::~TolvoInstallCertDialog() = default;

void TolvoInstallCertDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    form.retranslateUi(this);
  QDialog::changeEvent(event);
}

void TolvoInstallCertDialog::on_installCert_clicked()
{
  const QByteArray typed = QTextCodec::codecForLocale()->fromUnicode(form.tolvoKeyIdLineEdit->text());
  const std::string keyId(typed.constData(), static_cast<std::size_t>(typed.size()));
  if (keyId.empty()) {
    showBox(QMessageBox::Critical, fromCode(CC_KEY_ID_REQUIRED));
    return;
  }
  QProgressDialog progress(fromCode(CC_PLEASE_WAIT), fromCode(CC_CANCEL), 0, 10, this);
  progress.setWindowModality(Qt::WindowModal);
  progress.setValue(0);
  progress.setWindowTitle(fromCode(CC_DOWNLOADING_CERTIFICATE));
  progress.show();
  try {
    std::string certificate;
    manager->getCertificateById(keyId, certificate);
    progress.setValue(4);
    if (manager->checkCertificateIsInConfiguration(certificate)) {
      progress.close();
      showBox(QMessageBox::Warning, fromCode(CC_NO_NEWER_CERTIFICATE));
      return;
    }
    progress.setValue(6);
    manager->updateCertificateInConfiguration(certificate);
    progress.setValue(10);
  } catch (const TolvoException& e) {
    progress.close();
    showBox(QMessageBox::Critical, QString::fromUtf8(e.what()));
    return;
  } catch (const std::runtime_error& e) {
    progress.close();
    showBox(QMessageBox::Critical, fromCode(CC_ERROR_PREFIX) + QString::fromUtf8(e.what()));
    return;
  }
  progress.close();
  showBox(QMessageBox::Information, fromCode(CC_CERTIFICATE_INSTALLED));
  close();
}
