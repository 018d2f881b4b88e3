#include "documents/RaportDialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>

#include "mainwindow/AtomicFileWriter.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/WindowPlacement.h"
#include "ui_RaportDialog.h"

namespace {
// Below this desktop height the dialog keeps a reserve free for the panels.
constexpr int kLowDesktopHeight = 900;
constexpr int kDesktopReserve = 120;

const char kIconPadding[] = "padding-left: 4px;\npadding-top: 8px;\npadding-bottom: 8px;\npadding-right: 0px;";
}  // namespace

RaportDialog::RaportDialog(QWidget* parent) : QDialog(parent), ui(new Ui_RaportDialog)
{
  ui->setupUi(this);
  setWindowTitle(appDisplayName());
  if (QPushButton* save = ui->buttonBox->button(QDialogButtonBox::Save))
    save->setText(tr("Zapisz"));
  if (QPushButton* close = ui->buttonBox->button(QDialogButtonBox::Close))
    close->setText(tr("Zamknij"));
  ui->textEdit->setReadOnly(true);
  // No window hints of the dialog's own (no help button); with a parent the
  // dialog stays a window of its own instead of becoming a child widget.
  setWindowFlags(parent != nullptr ? Qt::WindowFlags(Qt::Dialog) : Qt::WindowFlags());

  QScreen* screen = QGuiApplication::primaryScreen();
  const int desktopHeight = screen != nullptr ? screen->geometry().height() : 0;
  if (desktopHeight > 0 && desktopHeight < kLowDesktopHeight) {
    setMinimumHeight(desktopHeight - kDesktopReserve);
    resize(sizeHint());
  }
  windowplacement::centre(this);
}

RaportDialog::~RaportDialog() = default;

void RaportDialog::setRaportIcon(RaportStatusIcon icon)
{
  const char* picture = icon == RaportOk        ? ":/images/images/raport-ok.png"
                        : icon == RaportWarning ? ":/images/images/raport-warning.png"
                                                : ":/images/images/raport-error.png";
  ui->labelIcon->setPixmap(QPixmap(QString::fromLatin1(picture)));
}

void RaportDialog::appendRaport(const QString& text)
{
  ui->textEdit->textCursor().insertText(text);
  // Save writes what the dialog shows, all of it.
  raport += text;
}

void RaportDialog::on_buttonBox_accepted()
{
  const QString filters = tr("Pliki tekstowe (*.xml)") + QStringLiteral(";;") + tr("Wszystkie pliki (*.*)");
  QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
  if (mrvGuiCtx == nullptr || mrvGuiCtx->settings == nullptr || mrvGuiCtx->settings->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  // A file name of its own in the last folder: given the folder alone, the
  // file dialog proposed the folder's name as the report's.
  const QString proposed = MVGuiUtils::getUserLastPath() + QDir::separator() +
                           QCoreApplication::translate("QtGuiSelectedFilesTreeWidget", "raport-") +
                           QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy-HH-mm")) +
                           QStringLiteral(".xml");
  const QString name =
      MVGuiUtils::getSaveFileName(this, tr("Zapisz plik"), proposed, filters, options);
  if (name.isEmpty())
    return;
  const QFileInfo chosen(name);
  QString path = chosen.absoluteFilePath();
  MVGuiUtils::setUserLastPath(chosen.absolutePath());
  if (!chosen.fileName().endsWith(QLatin1String(".xml"))) {
    path += QStringLiteral(".xml");
    // The file dialog confirmed the name without the suffix only.
    if (QFileInfo::exists(path)) {
      MorvelanMessageBox question(QMessageBox::Question, QString(),
                                  tr("Plik %1 już istnieje.\nCzy chcesz go zastąpić?").arg(path),
                                  QMessageBox::Yes | QMessageBox::No, this,
                                  Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint, QMessageBox::No);
      if (question.exec() != QMessageBox::Yes)
        return;
    }
  }

  // Written beside the target and renamed over it: a failed write never
  // leaves a cut report behind, and it is reported.
  // A report is no secret: a new file is readable by everyone.
  const bool written = AtomicFileWriter::writeFile(path, raport.toUtf8(), nullptr, 0644);
  if (!written) {
    QString text = tr("Wystapił błąd podczas otwierania pliku:\n") + path;
    if (!QFileInfo(path).permission(QFile::WriteOwner))
      text += tr("\nBrak praw do zapisu");
    MorvelanMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Ok, this);
    box.exec();
    return;
  }
  MorvelanMessageBox box(QMessageBox::Information, QString(), tr("Raport został poprawnie zapisany do pliku:\n") + path,
                         QMessageBox::Ok, this);
  box.exec();
  accept();
}

void RaportDialog::on_buttonBox_rejected() { reject(); }

void RaportDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange) {
    ui->labelTitle->setText(tr("Raport"));
    // The icon label's text stays as it is: setting it would drop the picture.
    ui->labelIcon->setStyleSheet(QString::fromLatin1(kIconPadding));
    setStyleSheet(QString());
  }
  QDialog::changeEvent(event);
}
