/*
 * Turns the user's choice between saving next to the inputs and saving into one folder into the
 * `outputFolder` value of the shared settings store. initCustomComponenets() picks the texts and
 * the starting choice from the stored preferences of the current operation and writes a first
 * value. After that the folder line and its button change just the widgets, until acceptSettings()
 * checks the line and writes the store again, so it has to run before `outputFolder` is read. The
 * store is reached through the global `mrvGuiCtx`; with a null context the form still works, but
 * nothing is kept.
 */
#include "documents/QtGuiOutputFolderWidget.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "documents/TextQLineEditFilter.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "ui_QtGuiOutputFolderWidget.h"

namespace {
// Null without a context or without settings in it; callers test the result before using it.
ConfManager* store() { return mrvGuiCtx != nullptr ? mrvGuiCtx->settings : nullptr; }
}  // namespace

QtGuiOutputFolderWidget::QtGuiOutputFolderWidget(QWidget* parent) : QWidget(parent), ui(new Ui_QtGuiOutputFolderWidget)
{
  // Creates the child widgets, so it has to come before the lines that reach them through `ui`.
  ui->setupUi(this);
  // Escape in the folder line empties it.
  auto* escape = new TextQLineEditFilter(this);
  ui->selectedDirectoryLineEdit->installEventFilter(escape);
  connect(escape, &TextQLineEditFilter::requireLineCleared, this, &QtGuiOutputFolderWidget::clearSelectedDirectoryLine);
  connect(ui->selectDirectoryButton, &QPushButton::clicked, this, &QtGuiOutputFolderWidget::selectDirectory);
}

// Defined here, where the generated form class is complete: the header only declares it, and
// unique_ptr needs the full type to delete it.
QtGuiOutputFolderWidget::~QtGuiOutputFolderWidget() = default;

void QtGuiOutputFolderWidget::setOutputFolder(const QString& folder)
{
  if (ConfManager* s = store())
    s->outputFolder = folder;
}

bool QtGuiOutputFolderWidget::initCustomComponenets()
{
  // Emptied first, so that the early return for the operations without a choice leaves the outputs
  // next to the inputs.
  setOutputFolder(QString());
  const MrvOpType op = mrvGuiCtx != nullptr ? mrvGuiCtx->opType : MRV_OP_MAIN_WINDOW;
  ConfManager* s = store();
  bool known = true;
  bool set = false;
  QString folder;
  switch (op) {
    case MRV_OP_SIGN:
      ui->orginalFolderRadioButton->setText(tr("Zapisz plik z podpisem w katalogu z oryginalnym dokumentem."));
      ui->userFolderRadioButton->setText(tr("Zapisz plik z podpisem w następującym katalogu:"));
      if (s != nullptr) {
        // A stored folder counts when it is both switched on and not empty. Switched on with an
        // empty path gives false, and the form starts on the original folder.
        set = s->ProtFilesOutDirectoryOn && !s->ProtFilesOutDirectory.isEmpty();
        folder = s->ProtFilesOutDirectory;
      }
      break;
    case MRV_OP_PROTECT:
      ui->orginalFolderRadioButton->setText(tr("Zapisz zabezpieczony plik w katalogu z oryginalnym dokumentem."));
      ui->userFolderRadioButton->setText(tr("Zapisz zabezpieczony plik w następującym katalogu:"));
      if (s != nullptr) {
        set = s->ProtFilesOutDirectoryOn && !s->ProtFilesOutDirectory.isEmpty();
        folder = s->ProtFilesOutDirectory;
      }
      break;
    case MRV_OP_SEAL:
      ui->orginalFolderRadioButton->setText(tr("Zapisz plik z pieczęcią w katalogu z oryginalnym dokumentem."));
      ui->userFolderRadioButton->setText(tr("Zapisz plik z pieczęcią w następującym katalogu:"));
      if (s != nullptr) {
        set = s->SealFilesOutDirectoryOn && !s->SealFilesOutDirectory.isEmpty();
        folder = s->SealFilesOutDirectory;
      }
      break;
    case MRV_OP_VERIFY:
    case MRV_OP_DECRYPT_VERIFY:
      ui->orginalFolderRadioButton->setText(
          tr("Zapisz plik z dokumentem w katalogu pliku zawierającym plik z podpisem."));
      ui->userFolderRadioButton->setText(tr("Zapisz plik z dokumentem w następującym katalogu:"));
      if (s != nullptr) {
        set = s->UnprotFilesOutDirectoryOn && !s->UnprotFilesOutDirectory.isEmpty();
        folder = s->UnprotFilesOutDirectory;
      }
      break;
    case MRV_OP_ADD_SIGNATURE:
    case MRV_OP_TIMESTAMP:
    case MRV_OP_COUNTERSIGN:
    case MRV_OP_ADD_LONG:
    case MRV_OP_ADD_ARCHIVE:
      // These operations write next to their inputs only.
      ui->orginalFolderRadioButton->setChecked(true);
      hide();
      setEnabled(false);
      return true;
    default:
      known = false;
      break;
  }
  if (known) {
    if (set) {
      ui->selectedDirectoryLineEdit->setText(QDir::toNativeSeparators(folder));
      ui->userFolderRadioButton->setChecked(true);
    } else {
      ui->selectedDirectoryLineEdit->clear();
      ui->orginalFolderRadioButton->setChecked(true);
    }
    // Called directly because setChecked() emits toggled() only on a change; a button already in
    // the wanted state would leave the line and the browse button unadjusted.
    on_userFolderRadioButton_toggled(set);
  }
  setOutputFolder(QDir::toNativeSeparators(ui->selectedDirectoryLineEdit->text()));
  return true;
}

bool QtGuiOutputFolderWidget::acceptSettings()
{
  // Cleared before the checks, so that each refusal below leaves no folder from an earlier attempt
  // in the store.
  setOutputFolder(QString());
  if (ui->orginalFolderRadioButton->isChecked())
    return true;
  const QString line = ui->selectedDirectoryLineEdit->text();
  const QString path = QDir::fromNativeSeparators(line);
  // An empty line counts as relative too. "out/signed" is refused here, "/home/out" goes on to the
  // existence test.
  if (QDir::isRelativePath(path)) {
    QMessageBox::critical(this, appDisplayName(), tr("Niepoprawna nazwa katalogu."),
                          QMessageBox::Ok);
    return false;
  }
  if (QDir(path).exists()) {
    setOutputFolder(path);
    return true;
  }
  QMessageBox ask(QMessageBox::Warning, appDisplayName(),
                  tr("Nie znaleziono katalogu :\n") + line + QStringLiteral("\n") + tr("Czy chcesz go utworzyć?"));
  QPushButton* create = ask.addButton(tr("Stwórz"), QMessageBox::ActionRole);
  ask.addButton(tr("Anuluj"), QMessageBox::RejectRole);
  ask.exec();
  // Comparing with the button itself makes closing the question count as a refusal.
  if (ask.clickedButton() != create)
    return false;
  // Missing parent folders are created along the way.
  if (!QDir().mkpath(path)) {
    QMessageBox::critical(this, appDisplayName(), tr("Nie można utworzyć katalogu:\n") + line,
                          QMessageBox::Ok);
    return false;
  }
  setOutputFolder(path);
  return true;
}

bool QtGuiOutputFolderWidget::isChecked() const { return ui->orginalFolderRadioButton->isChecked(); }

QString QtGuiOutputFolderWidget::getOutputFileName() const { return ui->selectedDirectoryLineEdit->text(); }

void QtGuiOutputFolderWidget::clearSelectedDirectoryLine() { ui->selectedDirectoryLineEdit->clear(); }

void QtGuiOutputFolderWidget::selectDirectory()
{
  QFileDialog::Options options = QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks;
  if (store() == nullptr || store()->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  const QString folder =
      QFileDialog::getExistingDirectory(this, tr("Wybierz katalog"), MVGuiUtils::getUserLastPath(), options);
  if (folder.isEmpty())
    return;
  MVGuiUtils::setUserLastPath(folder);
  // Changes the line alone; the store follows in acceptSettings().
  ui->selectedDirectoryLineEdit->setText(QDir::toNativeSeparators(folder));
}

void QtGuiOutputFolderWidget::on_userFolderRadioButton_toggled(bool checked)
{
  // Read-only keeps the path in the line, so it is there again when the user switches back.
  ui->selectedDirectoryLineEdit->setReadOnly(!checked);
  ui->selectDirectoryButton->setEnabled(checked);
}
