#include "viewers/DocumentViewDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>

#include <cstdio>

#include "documents/PresentDocument.h"
#include "engine/MVTaskParam.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/WindowPlacement.h"
#include "ui_DocumentViewDialog.h"

namespace {

// Codes of the C interface up to this one are successes or warnings.
constexpr int kLastSuccessCode = 10;
// The file is no signed or protected message.
constexpr int kNotSignedMessage = 89;

}  // namespace

DocumentViewDialog::DocumentViewDialog(QWidget* parent) : QDialog(parent), ui(new Ui_DocumentViewDialog)
{
  ui->setupUi(this);
  // Paths and document names come from the file system and the signature:
  // shown as they are, never as markup.
  ui->labelFileName->setTextFormat(Qt::PlainText);
  ui->labelDocumentName->setTextFormat(Qt::PlainText);
  setWindowTitle(appDisplayName());
  connect(ui->buttonPresentDocument, &QPushButton::clicked, this, &DocumentViewDialog::presentDocument);
  connect(ui->buttonExtractDocument, &QPushButton::clicked, this, &DocumentViewDialog::extractDocument);
  connect(ui->buttonCloseDialog, &QPushButton::clicked, this, &DocumentViewDialog::onCloseButtonClicked);
  // Centred over the parent, or on the screen without one.
  windowplacement::centre(this);
}

DocumentViewDialog::~DocumentViewDialog() = default;

void DocumentViewDialog::setSignatureFile(const QString& path) { signatureFile = path; }

void DocumentViewDialog::analyzeSignatureFile()
{
  signedDocuments.clear();
  documentIsSignatureFile = false;
  firstDocumentIsOwn = false;
  task.reset(new MVTaskParam(MRV_OP_DOCUMENT_VIEW));
  task->input = signatureFile;

  const QString profileError = tr("Błąd podczas przygotowania profilu dla aplikacji.");
  ui->labelFileName->setText(task->input);
  ui->labelFileName->setToolTip(task->input);
  ui->labelSignatureFormat->clear();
  ui->labelSignatureFileStatus->setText(profileError);
  ui->labelSignatureFileStatus->setVisible(true);
  // The rows an earlier analysis of a broken file hid come back.
  for (QLabel* label : {ui->labelSignatureFormatStatic, ui->labelSignatureTypeStatic, ui->labelSignatureFormat,
                        ui->labelSignatureType})
    label->setVisible(true);
  ui->buttonPresentDocument->setEnabled(false);
  ui->widgetSaveDocument->setVisible(false);

  if (mrvGuiCtx == nullptr || !mrvGuiCtx->prepareProfile(false) || !mrvGuiCtx->init()) {
    ui->labelSignatureFileStatus->setText(profileError);
    return;
  }

  const int rc = mrvGuiCtx->getMessageInfo(task->input, task, signedDocuments);
  QString formatText, typeText;
  if (rc > kLastSuccessCode) {
    ui->labelSignatureFileStatus->setText(rc == kNotSignedMessage ? tr("Plik nie zawiera poprawnego podpisu.")
                                                                  : tr("Błąd podczas analizy pliku z podpisem."));
    ui->labelSignatureFormatStatic->setVisible(false);
    ui->labelSignatureTypeStatic->setVisible(false);
    ui->labelSignatureFormat->setVisible(false);
    ui->labelSignatureType->setVisible(false);
  } else {
    ui->labelSignatureFileStatus->setVisible(false);
    ui->buttonPresentDocument->setEnabled(true);
    MVGuiUtils::getSignatureFileFormatText(task->protectionType, formatText);
    MVGuiUtils::getSignatureTypeText(task->signatureType, typeText);
  }

  const SignatureFileFormat format = task->protectionType;
  const SgnTypeGui kind = task->signatureType;
  if (format == SIG_PDF) {
    documentIsSignatureFile = true;
    if (kind == SGN_TYPE_ENVELOPING)
      ui->labelDocumentName->clear();
  } else if (format == SIG_XML && kind == SGN_TYPE_ENVELOPED) {
    documentIsSignatureFile = true;
  } else if (kind == SGN_TYPE_ENVELOPING) {
    // The document lies inside the signature: it is saved before it can be
    // presented.
    ui->widgetSaveDocument->setVisible(true);
    ui->labelDocumentName->clear();
  }
  ui->labelSignatureFormat->setText(formatText);
  ui->labelSignatureType->setText(typeText);

  bool named = false;  // the document line names a document
  if (documentIsSignatureFile && format == SIG_XML && kind == SGN_TYPE_ENVELOPED) {
    ui->labelDocumentNameStatic->setText(tr("Podpisane dokumenty:"));
    QString text = QFileInfo(signatureFile).fileName() + QLatin1Char('\n');
    for (const QString& document : signedDocuments)
      text += document + QLatin1Char('\n');
    ui->labelDocumentName->setText(text);
    named = true;
    firstDocumentIsOwn = true;
  } else if (documentIsSignatureFile) {
    ui->labelDocumentName->setText(signatureFile);
    named = true;
    firstDocumentIsOwn = true;
  } else if (!signedDocuments.empty()) {
    QString text;
    for (const QString& document : signedDocuments)
      text += document + QLatin1Char('\n');
    ui->labelDocumentName->setText(text);
    named = true;
  } else if (format == SIG_XML && rc == kNotSignedMessage) {
    // An XML document without a signature presents itself.
    ui->labelDocumentName->setText(signatureFile);
    named = true;
    firstDocumentIsOwn = true;
  }
  // The form's placeholder names no document: nothing to present then.
  ui->buttonPresentDocument->setEnabled(named && !ui->labelDocumentName->text().isEmpty());
  adjustSize();
}

void DocumentViewDialog::presentDocument()
{
  MorvelanMessageBox box;
  box.setText(QString());
  const QString folder =
      QDir::toNativeSeparators(QFileInfo(ui->labelFileName->text()).absolutePath() + QLatin1Char('/'));
  const QStringList documents = ui->labelDocumentName->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (documents.isEmpty())
    return;
  // Only the first listed document is presented.
  const QString& first = documents.front();
  QString path = QFileInfo(first).isRelative() ? folder + first : first;
  if (!firstDocumentIsOwn) {
    path = documentInFolder(first, QFileInfo(ui->labelFileName->text()).absolutePath());
    if (path.isEmpty()) {
      box.setIcon(QMessageBox::Warning);
      box.setText(
          tr("Dokument wskazany w podpisie nie leży w folderze podpisu:\n%1\nPrezentacja nie zostanie wykonana.")
              .arg(first));
      box.setTextFormat(Qt::PlainText);
      box.exec();
      return;
    }
  }
  if (::presentDocument(path, nullptr, true, false, true, true) == PRESENT_NOT_OPENED) {
    box.setIcon(QMessageBox::Warning);
    box.setText(
        QObject::tr("Brak aplikacji skojarzonej ze wskazanym typem pliku.\nPrezentacja nie zostanie wykonana."));
    box.exec();
  }
}

QString DocumentViewDialog::documentInFolder(const QString& name, const QString& folder)
{
  // A URI ("file:", "http:", ...), an absolute path or a drive letter names
  // something the signature's folder does not hold.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  if (name.isEmpty() || scheme.match(name).hasMatch() || QDir::isAbsolutePath(name) ||
      name.startsWith(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/')))
    return QString();
  const QString base = QFileInfo(folder).canonicalFilePath();
  // Symbolic links followed: the file itself must lie below the folder.
  const QString resolved = QFileInfo(folder + QLatin1Char('/') + name).canonicalFilePath();
  if (base.isEmpty() || resolved.isEmpty())
    return QString();
  const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
  if (!resolved.startsWith(prefix))
    return QString();
  return folder + QLatin1Char('/') + name;
}

void DocumentViewDialog::extractDocument()
{
  if (documentIsSignatureFile || task.isNull())
    return;
  const QFileInfo signature(signatureFile);
  const QString proposed = signature.absolutePath() + QLatin1Char('/') + signature.completeBaseName();
  QFileDialog::Options options;
  if (mrvGuiCtx == nullptr || mrvGuiCtx->settings == nullptr || mrvGuiCtx->settings->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  const QString chosen =
      QFileDialog::getSaveFileName(this, tr("Zapisz plik"), proposed, tr("Wszystkie pliki (*.*)"), nullptr, options);
  if (chosen.isEmpty())
    return;

  // Each save names its own target: the output of an earlier save does not
  // carry over into this one.
  task->output = chosen;
  task->temporary = chosen;
  const int rc = mrvGuiCtx != nullptr ? mrvGuiCtx->extractDocument(task) : 20;
  if (rc <= kLastSuccessCode) {
    // An existing target was written beside itself: the new document takes
    // its place (rename(2) replaces it in one step), or, when it cannot,
    // goes and the old file is not taken for the saved one.
    bool saved = true;
    if (task->temporary != chosen && QFileInfo::exists(task->temporary)) {
      saved = std::rename(QFile::encodeName(task->temporary).constData(), QFile::encodeName(chosen).constData()) == 0;
      if (!saved)
        QFile::remove(task->temporary);
    }
    if (saved && QFileInfo::exists(chosen)) {
      ui->labelDocumentName->setText(chosen);
      ui->labelDocumentName->setToolTip(chosen);
      firstDocumentIsOwn = true;
      ui->buttonPresentDocument->setEnabled(true);
    }
    adjustSize();
    return;
  }
  QMessageBox error(QMessageBox::Critical, QObject::tr("Błąd!"),
                    mrvGuiCtx != nullptr ? mrvGuiCtx->getErrorText(static_cast<MrvError>(rc)) : QString(),
                    QMessageBox::Ok);
  error.exec();
}

void DocumentViewDialog::onCloseButtonClicked() { done(0); }
