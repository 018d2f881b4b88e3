#include "viewers/CertDialog.h"

#include <QDataStream>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QWindow>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/AtomicFileWriter.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "signcert.h"
#include "ui_CertDialog.h"
#include "viewers/CertificateTreeWidget.h"

namespace {

int desktopHeight(const QWidget* w)
{
  const QWindow* window = w->windowHandle();
  const QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

bool useNativeDialogs()
{
  return mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr && !mrvGuiCtx->settings->DontUseNativeFileDialogs;
}

}  // namespace

CertDialog::CertDialog(SignedCertificate* certificate, QWidget* parent) : QDialog(parent), ui(new Ui_CertDialog)
{
  ui->setupUi(this);
  setWindowTitle(appDisplayName());
  ui->certificateTreeWidget->initCustomComponenets();
  if (certificate != nullptr) {
    ui->certificateTreeWidget->setCertificate(certificate);
    if (certificate->writeToVector(der) <= 0)
      der.clear();
  }
  if (QPushButton* save = ui->buttonBox->button(QDialogButtonBox::Save)) {
    save->setText(tr("Eksportuj"));
    // Nothing to export without a certificate.
    save->setEnabled(!der.empty());
  }
  if (QPushButton* close = ui->buttonBox->button(QDialogButtonBox::Close))
    close->setText(tr("Zamknij"));
  // The button box would give its buttons the standard texts again on a
  // language change; they keep the ones set here.
  ui->buttonBox->installEventFilter(this);
  // No window flags: a parentless dialog then is a plain top-level window. A
  // dialog given a parent keeps its dialog flag, or it would be embedded in
  // the parent instead of opening a window of its own.
  setWindowFlags(parent != nullptr ? Qt::Dialog : Qt::WindowFlags());
  const int desktop = desktopHeight(this);
  if (desktop > 0 && desktop < 900) {
    setMinimumHeight(desktop - 120);
    resize(sizeHint());
  }
  adjustPosition(parentWidget());
}

CertDialog::~CertDialog() = default;

bool CertDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == ui->buttonBox && event->type() == QEvent::LanguageChange)
    return true;
  return QDialog::eventFilter(watched, event);
}

void CertDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange) {
    ui->labelIcon->setText(QString());
    ui->labelTitle_2->setText(tr("Szczegóły certyfikatu"));
  }
  QDialog::changeEvent(event);
}

void CertDialog::on_buttonBox_accepted()
{
  if (der.empty())
    return;
  const QString filter = QStringList{tr("Pliki certyfikatów (*.crt)"), tr("Wszystkie pliki (*.*)")}.join(
      QStringLiteral(";;"));
  QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
  if (!useNativeDialogs())
    options |= QFileDialog::DontUseNativeDialog;
  const QString chosen =
      QFileDialog::getSaveFileName(this, tr("Zapisz plik"), MVGuiUtils::getUserLastPath(), filter, nullptr, options);
  if (chosen.isEmpty())
    return;
  const QFileInfo info(chosen);
  QString path = info.absoluteFilePath();
  MVGuiUtils::setUserLastPath(info.absolutePath());
  if (!info.fileName().endsWith(QLatin1String(".crt"))) {
    path += QStringLiteral(".crt");
    // The file dialog asked about the name the user typed, not about this
    // one: an existing file under the final name is asked about here.
    if (QFileInfo::exists(path) &&
        MorvelanMessageBox(QMessageBox::Question, QString(),
                           tr("Plik %1 już istnieje.\nCzy chcesz go zastąpić?").arg(path),
                           QMessageBox::Yes | QMessageBox::No, nullptr,
                           Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint, QMessageBox::No)
                .exec() != QMessageBox::Yes)
      return;
  }

  // A certificate is public: a new file is readable by everyone.
  AtomicFileWriter file(0644);
  if (!file.open(path)) {
    QString text = QObject::tr("Wystapił błąd podczas otwierania pliku:\n") + path;
    if (!(QFileInfo(path).permissions() & QFileDevice::WriteUser))
      text += QObject::tr("\nBrak praw do zapisu");
    MorvelanMessageBox(QMessageBox::Critical, QString(), text, QMessageBox::Ok).exec();
    return;
  }
  if (!file.write(der.data(), static_cast<qint64>(der.size())) || !file.commit()) {
    MorvelanMessageBox(QMessageBox::Critical, QString(),
                       QObject::tr("Wystapił błąd podczas zapisywania pliku:\n") + path + QLatin1Char('\n') +
                           file.errorString(),
                       QMessageBox::Ok)
        .exec();
    return;
  }
  MorvelanMessageBox(QMessageBox::Information, QString(),
                     QObject::tr("Certyfikat został poprawnie zapisany do pliku:\n") + path, QMessageBox::Ok)
      .exec();
  accept();
}

void CertDialog::on_buttonBox_rejected() { reject(); }
