#include "cardservice/ActivationCodeDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>

#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/WindowPlacement.h"
#include "ui_ActivationCodeDialog.h"

namespace {

void showCritical(const QString& text)
{
  QMessageBox::critical(nullptr, appDisplayName(), text, QMessageBox::Ok);
}

}  // namespace

ActivationCodeDialog::ActivationCodeDialog(QWidget* parent) : QDialog(parent), ui(new Ui_ActivationCodeDialog)
{
  ui->setupUi(this);
  // A plain QWidget paints its style-sheet background only when asked to.
  ui->topWidget->setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(appDisplayName());
  windowplacement::centre(this);
}

ActivationCodeDialog::~ActivationCodeDialog()
{
  // The code carries the card's transport code: its last holder here
  // overwrites it, and the field lets it go.
  mvWipeInPlace(m_activationCode);
  ui->textEditActivationCode->clear();
}

void ActivationCodeDialog::setActivationCodeFilePath(const QString& path)
{
  if (path.isEmpty() || !QFileInfo::exists(path))
    return;
  ui->textEditActivationFile->setPlainText(path);
  ui->textEditActivationCode->hide();
  ui->labelTitleActivationCode->hide();
  ui->labelActivationCodeInfo->setText(
      tr("Zawartość karty można odczytać dopiero po podaniu kodu aktywacyjnego."));
  adjustSize();
  setFixedHeight(sizeHint().height());
}

void ActivationCodeDialog::setInstallCertMode()
{
  ui->labelTitle->setText(tr("Import certyfikatu"));
  ui->labelActivationCodeInfo->setText(tr("Podaj kod aktywacyjny, z którego zostanie zaimportowany certyfikat."));
  ui->buttonContinue->setText(tr("Importuj certyfikat"));
}

QString ActivationCodeDialog::getActivationCode() const { return m_activationCode; }

bool ActivationCodeDialog::checkInput()
{
  bool found = false;
  QString typed = ui->textEditActivationCode->toPlainText().trimmed();
  if (!typed.isEmpty()) {
    mvWipe(m_activationCode);
    m_activationCode = typed;
    found = true;
  } else {
    ui->textEditActivationCode->clear();
  }

  const QString path = ui->textEditActivationFile->toPlainText().trimmed();
  if (path.isEmpty()) {
    ui->textEditActivationFile->clear();
    return found;
  }
  // A typed code the file replaces goes wiped.
  mvWipe(typed);
  QString code;
  if (!readCodeFile(path, code))
    return found;
  mvWipe(m_activationCode);
  m_activationCode = code;
  return true;
}

bool ActivationCodeDialog::readCodeFile(const QString& path, QString& code)
{
  // Only a regular file is opened: a FIFO would block the GUI thread in
  // open(), and a directory or device has no content to take.
  const QFileInfo info(path);
  QFile file(path);
  // Unbuffered: the device keeps no copy of the code of its own.
  if (!info.isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text | QIODevice::Unbuffered)) {
    showCritical(tr("Błąd otwarcia pliku z kodem aktywacyjnym"));
    return false;
  }
  const QString badContent = tr("Nieprawidłowa zawartość pliku z kodem aktywacyjnym");
  const qint64 size = file.size();
  if (size <= 0 || size > kMaxFileSize) {
    showCritical(badContent);
    return false;
  }
  // Read one byte past the limit: a file that grew after its size was taken
  // is refused rather than read without bound.
  QByteArray bytes = file.read(kMaxFileSize + 1);
  // All bytes, a NUL included: the code is handed on as the file holds it.
  QString text = QString::fromUtf8(bytes.constData(), bytes.size()).trimmed();
  const int got = bytes.size();
  mvWipe(bytes);
  // What is not handed on goes wiped, on every way out.
  struct Wipe {
    QString& text;
    ~Wipe() { mvWipe(text); }
  } wipe{text};
  if (got > kMaxFileSize || text.isEmpty()) {
    showCritical(badContent);
    return false;
  }
  if (!text.startsWith(QLatin1Char(';'))) {
    showCritical(tr("Nieprawidłowy format pliku z kodem aktywacyjnym"));
    return false;
  }
  code = text;
  return true;
}

void ActivationCodeDialog::on_buttonContinue_clicked()
{
  if (checkInput())
    accept();
}

void ActivationCodeDialog::on_buttonCancel_clicked() { reject(); }

void ActivationCodeDialog::on_pushButtonSelectActivationFile_clicked()
{
  const QString filters =
      QStringList{tr("Kod aktywacyjny (*.cac)"), tr("Wszystkie pliki (*.*)")}.join(QStringLiteral(";;"));
  QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr && mrvGuiCtx->settings->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  const QString chosen = QFileDialog::getOpenFileName(this, tr("Wybierz plik z kodem aktywacyjnym"),
                                                      MVGuiUtils::getUserLastPath(), filters, nullptr, options);
  if (!chosen.isEmpty())
    ui->textEditActivationFile->setPlainText(QDir::toNativeSeparators(chosen));
}
