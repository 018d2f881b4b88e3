#include "viewers/CertDialog.h"

#include <QDataStream>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QWindow>

#include <string>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "asnoids.h"
#include "qcstmt.h"
#include "signcert.h"
#include "ui_CertDialog.h"
#include "viewers/CertExtensionsQTreeWidgetItem.h"
#include "viewers/CertificateTreeWidget.h"
#include "viewers/DnQTreeWidgetItem.h"

namespace {

int desktopHeight(const QWidget* w)
{
  const QWindow* window = w->windowHandle();
  const QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

QString hexOf(const char* data, long length)
{
  if (data == nullptr || length <= 0)
    return QString();
  return QString::fromLatin1(QByteArray(data, static_cast<int>(length)).toHex().toUpper());
}

// The heading of the certificate summary and the tree's row for it.
struct Heading {
  const char* summary;
  const char* row;
};
constexpr Heading kFactHeadings[] = {{QT_TRANSLATE_NOOP("CertificateTreeWidget", "Ważność:"),
                                      QT_TRANSLATE_NOOP("CertificateTreeWidget", "Ważność")},
                                     {QT_TRANSLATE_NOOP("CertificateTreeWidget", "Klucz publiczny:"),
                                      QT_TRANSLATE_NOOP("CertificateTreeWidget", "Klucz publiczny")},
                                     {QT_TRANSLATE_NOOP("CertificateTreeWidget", "Wersja certyfikatu:"),
                                      QT_TRANSLATE_NOOP("CertificateTreeWidget", "Wersja certyfikatu")},
                                     {QT_TRANSLATE_NOOP("CertificateTreeWidget", "Numer seryjny:"),
                                      QT_TRANSLATE_NOOP("CertificateTreeWidget", "Numer seryjny")}};

QString treeText(const char* text) { return QCoreApplication::translate("CertificateTreeWidget", text); }

}  // namespace

CertDialog::CertDialog(SignedCertificate* cert, QWidget* parent) : QDialog(parent), ui(new Ui_CertDialog)
{
  ui->setupUi(this);
  setWindowTitle(QString::fromUtf8(APP_DISPLAY_NAME));
  fillTree(cert);
  if (cert != nullptr && cert->writeToVector(der) <= 0)
    der.clear();
  if (QPushButton* save = ui->buttonBox->button(QDialogButtonBox::Save))
    save->setText(tr("Eksportuj"));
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

void CertDialog::fillTree(SignedCertificate* cert)
{
  CertificateTreeWidget* tree = ui->certificateTreeWidget;
  tree->clear();
  tree->setColumnCount(1);
  if (cert == nullptr)
    return;
  TBSCertificate& body = cert->tbsCertificate;
  tree->addTopLevelItem(new DnQTreeWidgetItem(&body.issuer, CertificateTreeWidget::tr("Wystawca")));
  tree->addTopLevelItem(new DnQTreeWidgetItem(&body.subject, CertificateTreeWidget::tr("Podmiot")));

  // Validity, key, version and serial as the certificate summary words them.
  // From the validity heading on, the summary holds no text of the names
  // (whose values may hold line feeds), so each heading there starts a row
  // and each tab-led line is one of its children.
  QString summary;
  CertificateTreeWidget::buildCertificateInfoMessage(cert, summary);
  const QString first = QLatin1Char('\n') + treeText(kFactHeadings[0].summary) + QLatin1Char('\n');
  const int at = summary.lastIndexOf(first);
  QTreeWidgetItem* row = nullptr;
  if (at >= 0) {
    for (const QString& line : summary.mid(at + 1).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      if (line.startsWith(QLatin1Char('\t'))) {
        if (row != nullptr)
          (new QTreeWidgetItem(row))->setText(0, line.mid(1));
        continue;
      }
      row = nullptr;
      for (const Heading& h : kFactHeadings)
        if (line == treeText(h.summary)) {
          row = new QTreeWidgetItem(tree);
          row->setText(0, treeText(h.row));
        }
    }
  }
  tree->expandAll();
  // Added after the expansion: the extensions start collapsed.
  tree->addTopLevelItem(extensionsItem(cert));
  tree->resizeColumnToContents(0);
}

QTreeWidgetItem* CertDialog::extensionsItem(SignedCertificate* cert) const
{
  auto* item = new CertExtensionsQTreeWidgetItem;
  item->setText(0, CertificateTreeWidget::tr("Rozszerzenia"));
  const Extensions& extensions = cert->tbsCertificate.extensions.inner;
  for (__ListPosition* p = extensions.GetHeadPosition(); p != nullptr;) {
    const Extension* e = extensions.GetNext(p);
    if (e == nullptr)
      continue;
    const bool qc = e->extnID == OID_QC_STATEMENTS;
    QString label;
    if (qc) {
      label = CertExtensionsQTreeWidgetItem::tr("Deklaracje wystawcy certyfikatu kwalifikowanego (QcStatements)");
    } else {
      std::string dotted;
      if (e->extnID.convToString(dotted))
        label = QString::fromStdString(dotted);
    }
    auto* header = new QTreeWidgetItem(item);
    header->setText(0, label + QStringLiteral(" - ") +
                           (!e->isDefault_Critical() ? CertExtensionsQTreeWidgetItem::tr("krytyczne")
                                                     : CertExtensionsQTreeWidgetItem::tr("niekrytyczne")));
    if (qc) {
      QcStatements statements;
      if (statements.readFromOctStr(&e->extnValue, 0) <= 0)
        continue;
      for (__ListPosition* q = statements.GetHeadPosition(); q != nullptr;) {
        QString line;
        if (CertExtensionsQTreeWidgetItem::getQcStatementString(statements.GetNext(q), line))
          (new QTreeWidgetItem(header))->setText(0, line);
      }
      continue;
    }
    const QString value = hexOf(e->extnValue.getMemory(), e->extnValue.lenOfBody());
    if (!value.isEmpty())
      (new QTreeWidgetItem(header))->setText(0, value);
  }
  return item;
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
  const QString filter = QStringList{tr("Pliki certyfikatów (*.crt)"), tr("Wszystkie pliki (*.*)")}.join(
      QStringLiteral(";;"));
  QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
  if (mrvGuiCtx == nullptr || mrvGuiCtx->settings == nullptr || mrvGuiCtx->settings->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  const QString chosen =
      QFileDialog::getSaveFileName(this, tr("Zapisz plik"), MVGuiUtils::getUserLastPath(), filter, nullptr, options);
  if (chosen.isEmpty())
    return;
  const QFileInfo info(chosen);
  QString path = info.absoluteFilePath();
  MVGuiUtils::setUserLastPath(info.absolutePath());
  if (!info.fileName().endsWith(QLatin1String(".crt")))
    path += QStringLiteral(".crt");

  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    QString text = QObject::tr("Wystapił błąd podczas otwierania pliku:\n") + path;
    if (!(file.permissions() & QFileDevice::WriteUser))
      text += QObject::tr("\nBrak praw do zapisu");
    MorvelanMessageBox(QMessageBox::Critical, QString(), text, QMessageBox::Ok).exec();
    return;
  }
  QDataStream stream(&file);
  const int length = static_cast<int>(der.size());
  const int written = length > 0 ? stream.writeRawData(der.data(), length) : 0;
  // A dialog built without a certificate has nothing to write: that is a
  // failed write too, never an empty file reported as saved.
  if (length == 0 || written != length || stream.status() != QDataStream::Ok) {
    file.close();
    MorvelanMessageBox(QMessageBox::Critical, QString(),
                       QObject::tr("Wystapił błąd podczas zapisywania pliku:\n") + path, QMessageBox::Ok)
        .exec();
    return;
  }
  file.close();
  MorvelanMessageBox(QMessageBox::Information, QString(),
                     QObject::tr("Certyfikat został poprawnie zapisany do pliku:\n") + path, QMessageBox::Ok)
      .exec();
  accept();
}

void CertDialog::on_buttonBox_rejected() { reject(); }
