#include "actions/DialogSign.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTextCodec>
#include <QTreeWidgetItem>
#include <QVector>

#include <atomic>
#include <list>
#include <memory>
#include <vector>

#include "actions/GraphicalSignature.h"
#include "actions/MVWorkerAction.h"
#include "actions/MorvelanActionThreads.h"
#include "cards/Pkcs11Utils.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "engine/PlacementRead.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/WindowPlacement.h"
#include "settings/SettingsSignatureDialog.h"
#include "settings/XmlDocumentTypeComboBox.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "ui_MorvelanAbstractActionDialog.h"

namespace {

// The start sequence's message boxes: no parent, only an OK button.
void showBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
  QMessageBox box(icon, title, text, QMessageBox::Ok);
  box.exec();
}

QString appTitle() { return appDisplayName(); }

}  // namespace

DialogSign::DialogSign(QWidget* parent, int top, bool seal) : MorvelanAbstractActionDialog(parent), seal(seal ? 1 : 0)
{
  // The top edge where the last signing dialog was left, kept on the screen.
  if (top != -1) {
    move(x(), top);
    setProperty(windowplacement::kPlacesItself, true);
  }

  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->opType = this->seal != 0 ? MRV_OP_SEAL : MRV_OP_SIGN;
  setActionTitle(this->seal != 0 ? tr("Pieczęć elektroniczna") : tr("Podpis elektroniczny"));

  if (mrvGuiCtx == nullptr || !mrvGuiCtx->prepareProfile(true) || !mrvGuiCtx->init()) {
    // The engine has shown why; the dialog goes once its creator got it.
    QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
    return;
  }

  setOptionsAvailable(true);
  setXmlExtendedDialog(mrvGuiCtx->xmlSignatureMode);
  initCustomComponents();

  if (ui->selectedFilesTreeWidget->frameGeometry().height() < 100) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const int available = screen->availableGeometry().height();
      if (available - height() > 10)
        setGeometry(x(), y(), width(), available - 10);
    }
  }

  if (mrvGuiCtx->xmlSignatureMode) {
    fileFilter = tr("Dokumenty xml (*.xml)") + QStringLiteral(";;") + tr("Wszystkie pliki (*.*)");
    ui->selectedFilesTreeWidget->setFileFilterString(fileFilter);
  }
}

DialogSign::~DialogSign() = default;

void DialogSign::setXmlExtendedDialog(bool on)
{
  xmlExtended = on;
  if (on) {
    setSelectedFilesTitle(tr("Lista dokumentów XML oraz załączników"));
    setActionIcon(QStringLiteral(":/images/images/podpisxml.svg"));
  } else {
    setSelectedFilesTitle(tr("Lista plików"));
    setActionIcon(QStringLiteral(":/images/images/podpis.svg"));
  }
  setToolButtonVisible(MVToolBar::AddAttachments, on);
  setToolButtonEnabled(MVToolBar::AddAttachments, false);
}

QString DialogSign::createFileFilter()
{
  if (!fileFilter.isEmpty())
    return fileFilter;
  return tr("Wszystkie pliki (*.*)") + QStringLiteral(";;") + tr("Dokumenty XML (*.xml)") + QStringLiteral(";;") +
         tr("PDF (*.pdf)");
}

void DialogSign::onTreeItemSelectionChanged(int itemType)
{
  if (!xmlExtended)
    return;
  setToolButtonEnabled(MVToolBar::AddAttachments, itemType == QtGuiSelectedFilesTreeWidget::InputFileItem);
}

QSharedPointer<MVTaskParam> DialogSign::findFileOptions(const QString& path) const
{
  for (const QSharedPointer<MVTaskParam>& record : fileOptions)
    if (record && record->input == path)
      return record;
  return QSharedPointer<MVTaskParam>();
}

void DialogSign::enableOptions() { ui->buttonBox->setButtonEnabled(QtGuiSignDialogButtonBox::Options, true); }

QString DialogSign::runTitle() const { return seal != 0 ? tr("Pieczętowanie:") : tr("Podpisywanie:"); }

void DialogSign::startAction()
{
  if (mrvGuiCtx == nullptr || mrvGuiCtx->settings == nullptr)
    return;
  MrvGuiCtx* const engine = mrvGuiCtx;
  ConfManager* const settings = engine->settings;
  QtGuiSelectedFilesTreeWidget* const tree = ui->selectedFilesTreeWidget;
  const MrvOpType op = seal != 0 ? MRV_OP_SEAL : MRV_OP_SIGN;

  // 1. Empty: each signed file goes next to its input.
  const QString outputFolder = settings->outputFolder;

  // 2. One record per file, in tree order.
  QList<QSharedPointer<MVTaskParam>> records;
  QSet<QString> names;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree->topLevelItem(i);
    const QString path = tree->rowPath(item);
    if (path.isEmpty())
      continue;
    QSharedPointer<MVTaskParam> record(new MVTaskParam(op));
    record->input = path;

    if (!outputFolder.isEmpty()) {
      // All outputs would land in one folder: two inputs of one name collide.
      const QString name = QFileInfo(path).fileName();
      if (names.contains(name)) {
        showBox(QMessageBox::Critical, appTitle(),
                tr("Plik o nazwie <b>%1</b> występuje na liście kilka razy.\nNie można umieścić pliku z podpisem w "
                   "katalogu wskazanym przez użytkownika.\nAby kontynuować operację podpisywania ze wskazanymi "
                   "dokumentami, zaznacz opcję \"Zapisz plik z podpisem w katalogu z oryginalnym dokumentem\".")
                    .arg(name));
        return;
      }
      names.insert(name);
    }

    if (xmlExtended && tree->columnCount() >= 2) {
      auto* combo = qobject_cast<XmlDocumentTypeComboBox*>(tree->itemWidget(item, 1));
      const QString xpointer = combo != nullptr ? combo->getCurrentXpointer() : QString();
      if (xpointer.isEmpty()) {
        showBox(QMessageBox::Critical, tr("Błąd!"), tr("Nie zdefiniowano miejsca, w którym mają zostać złożone podpisy."));
        return;
      }
      record->xmlSignaturePlacement = xpointer;
    }

    if (item->childCount() > 0) {
      record->xmlAttachments.reset(new QStringList);
      for (int c = 0; c < item->childCount(); ++c)
        record->xmlAttachments->append(item->child(c)->text(0));
    }

    if (engine->xmlSignatureMode) {
      record->signatureFormat = SGN_FORMAT_XADES;
      record->signatureType = SGN_TYPE_ENVELOPED;
    }

    record->signatureForm = seal != 0 ? settings->SealTimestamp : settings->Timestamp;
    record->cmsExtension = static_cast<std::int32_t>(settings->GuiCadesExtenstion);

    if (const QSharedPointer<MVTaskParam> chosen = findFileOptions(path)) {
      record->signatureFormat = chosen->signatureFormat;
      record->signatureType = chosen->signatureType;
      record->signatureForm = chosen->signatureForm;
      record->cmsExtension = chosen->cmsExtension;
      record->useExtensionMapping = false;
    }
    records.append(record);
  }

  // 3.
  if (records.isEmpty()) {
    showBox(QMessageBox::Information, appTitle(), tr("Nie wskazano żadnych plików do podpisania."));
    return;
  }

  // 4. Card and the remote-signing service's proxy.
  if (engine->profileType == MRVPROFILE_TYPE_PKCS11 && seal == 0) {
    Pkcs11Utils& card = Pkcs11Utils::Instance();
    if (card.checkCard(engine->getPkcs11LibraryList()) != 0)
      return;
    QString address;
    if (MVGuiUtils::getTolvoAdressFromConfig(address)) {
      QString host, user, password;
      int port = 0;
      MVGuiUtils::getProxyForUrl(address, host, &port, user, password);
      if (port != 0 || !host.isEmpty()) {
        if (card.setProxy(host, port, user, password) != 0)
          showBox(QMessageBox::Warning, appTitle(), tr("Nie można ustawić proxy."));
      }
      mvWipe(password);
    }
  }

  // 5. From here on every early end gives the Options button back.
  if (!engine->init())
    return;
  ui->buttonBox->setButtonEnabled(QtGuiSignDialogButtonBox::Options, false);

  // 6. A queue left by a start that ended early is replaced. Files that
  // cannot be read are named with their cause before anything else is asked.
  const bool built = engine->buildSignatureTaskList(records, tasks, badFiles, seal != 0);
  // A visible signature's document is read for its placement (its pages,
  // and whether the reader refuses it) on a worker behind the wait box, which
  // offers cancel: a large file would block the window. The work holds
  // copies only.
  QHash<QString, int> pageCounts;
  {
    QStringList visible;
    for (const QSharedPointer<MVTaskParam>& task : tasks)
      if (task->signatureFormat == SGN_FORMAT_PADES_VISIBLE)
        visible.append(task->input);
    if (!visible.isEmpty()) {
      auto reads = std::make_shared<std::vector<PlacementRead>>();
      const MVWaitResult ran = mvRunWithWait(this, [visible, reads](const std::atomic<bool>& cancelled) {
        for (const QString& path : visible) {
          if (cancelled.load())
            return;
          reads->push_back(readForPlacement(path, cancelled));
        }
      });
      if (ran == MVWaitResult::Cancelled || reads->size() != static_cast<std::size_t>(visible.size())) {
        tasks.clear();
        badFiles.clear();
        enableOptions();
        return;
      }
      // A refused document goes no further than its result line, with the
      // reader's own code and cause.
      int n = 0;
      for (auto task = tasks.begin(); task != tasks.end();) {
        if ((*task)->signatureFormat != SGN_FORMAT_PADES_VISIBLE) {
          ++task;
          continue;
        }
        const PlacementRead& read = reads->at(static_cast<std::size_t>(n++));
        if (read.code == 0) {
          pageCounts.insert((*task)->input, read.pages);
          ++task;
          continue;
        }
        badFiles.push_back({(*task)->input, read.code, read.cause});
        task = tasks.erase(task);
      }
    }
  }
  QStringList unreadable;
  for (const MVBadFileParam& bad : badFiles)
    if (!bad.cause.isEmpty())
      unreadable.append((seal != 0 ? tr("Nie można opieczętować pliku %1: %2.") : tr("Nie można podpisać pliku %1: %2."))
                            .arg(QDir::toNativeSeparators(bad.path), bad.cause));
  if (!unreadable.isEmpty())
    showBox(QMessageBox::Warning, appTitle(), unreadable.join(QLatin1Char('\n')));
  if (!built || tasks.empty()) {
    tasks.clear();
    setActionThreadFactory(new MorvelanSignatureThreadFactory);
    displayResultForBadParams();
    startTaskProcessing(runTitle());
    enableOptions();
    return;
  }

  // 7. Only the PDFs that became tasks get a placement: a refused file
  // goes no further than its result line.
  QStringList pdfs;
  for (const QSharedPointer<MVTaskParam>& task : tasks)
    if (task->signatureFormat == SGN_FORMAT_PADES_VISIBLE)
      pdfs.append(task->input);

  // 8. A signature run chooses the certificate now and asks the PIN in
  // step 10; a seal run asks its password now only.
  // A session authenticated for the other kind of run does not count.
  const bool wasAuthenticated = engine->authenticated && engine->sealAuthentication == (seal != 0);
  if (!engine->auth(seal != 0, false, seal == 0, seal == 0, seal == 0, seal != 0, nullptr)) {
    enableOptions();
    return;
  }
  engine->authenticated = wasAuthenticated || seal != 0;

  // 9. Visible signatures: one placement per listed PDF, in list order.
  if (!pdfs.isEmpty()) {
    const QString name = engine->getNamefromCert(seal != 0);
    QVector<PdfSigAppCtx> appearances;
    // The dialog deletes itself when it closes: it lives on the heap, and
    // what is left of it is gone before the PIN dialog's event loop runs.
    QPointer<GraphicalSignature> placement = new GraphicalSignature(pdfs, appearances, name, seal != 0, this, pageCounts);
    const int placed = placement->exec();
    delete placement.data();
    if (placed != QDialog::Accepted) {
      enableOptions();
      return;
    }
    int n = 0;
    for (const QSharedPointer<MVTaskParam>& record : tasks) {
      if (record->signatureFormat != SGN_FORMAT_PADES_VISIBLE)
        continue;
      if (n >= appearances.size())
        break;
      record->appearance = appearances.at(n++);
      record->appearanceSet = true;
      // A file the user skipped in the placement gets a signature without
      // a visible widget, as asked; a visible one needs its rectangle.
      if (!(record->appearance.width > 0 && record->appearance.height > 0))
        record->signatureFormat = SGN_FORMAT_PADES;
    }
  }

  // 10.
  if (!engine->auth(true, false, true, false, true, seal != 0, nullptr)) {
    enableOptions();
    return;
  }

  // 11. A rejected certificate: the session starts afresh for the next try.
  if (seal == 0 && !engine->checkSigningCertificate()) {
    engine->resetGuiContext();
    engine->deinit(false);
    if (!engine->prepareProfile(false) || !engine->init())
      QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
    enableOptions();
    return;
  }

  // 12.
  setActionThreadFactory(new MorvelanSignatureThreadFactory);
  displayResultForBadParams();
  startTaskProcessing(runTitle());
}

void DialogSign::showOptionsDialog()
{
  if (mrvGuiCtx == nullptr)
    return;
  QTreeWidgetItem* item = ui->selectedFilesTreeWidget->currentItem();
  if (item == nullptr) {
    QMessageBox::warning(this, tr("Nie wybrano pliku"),
                         seal != 0 ? tr("Wybierz plik na rzecz którego chcesz zmienić opcje pieczęci.")
                                   : tr("Wybierz plik na rzecz którego chcesz zmienić opcje podpisu."));
    return;
  }
  const QString path = item->text(0);

  SettingsSignatureDialog options(seal != 0, nullptr);
  options.setModal(true);
  options.showOptionsRodzajZobowiazania(true, true);
  options.showOptionsRozszerzenie(false, false);
  options.showOptionsFormatPodpisu(true, true);
  options.showOptionsFormatRozszerzeniaPodpisu(true, true);
  options.setModelFromFilepath(path);

  if (QSharedPointer<MVTaskParam> known = findFileOptions(path))
    options.fillParams(known);

  // A file that already is a signature keeps its format: only a PDF can take
  // another signature of its own kind.
  {
    QSharedPointer<MVTaskParam> probe(new MVTaskParam(seal != 0 ? MRV_OP_SEAL : MRV_OP_SIGN));
    options.getMVTaskParam(probe);
    probe->signatureFormat = mrvGuiCtx->getSignatureFormatFromFilepath(path);
    std::list<QString> references;
    if (mrvGuiCtx->getMessageInfo(path, probe, references) == 0 && probe->signatureFormat != SGN_FORMAT_PADES &&
        probe->signatureFormat != SGN_FORMAT_PADES_VISIBLE) {
      options.showOptionsFormatPodpisu(false, false);
      options.showOptionsFormatRozszerzeniaPodpisu(false, false);
    }
  }

  // Enveloped XAdES only for a document the XML signature code reads.
  MVxmlCtx* xml = nullptr;
  if (mvXmlCreateCtx(&xml) < 10 && xml != nullptr) {
    const QByteArray local =
        mrvGuiCtx->utf8Codec != nullptr ? mrvGuiCtx->utf8Codec->fromUnicode(path) : path.toUtf8();
    MVxmlDoc* doc = nullptr;
    const bool readable = mvXmlLoadDocFile(xml, local.constData(), XML_DOC_XML, &doc) <= 10 &&
                          mvCheckXMLFile(mrvGuiCtx->ctx, xml, doc) == 0;
    options.setXadesEnvelopedEnabled(readable);
    mvXmlFreeCtx(xml);
  }

  if (options.exec() == QDialog::Accepted) {
    QSharedPointer<MVTaskParam> record(new MVTaskParam(seal != 0 ? MRV_OP_SEAL : MRV_OP_SIGN));
    record->input = item->text(0);
    options.getMVTaskParam(record);
    for (int i = 0; i < fileOptions.size(); ++i) {
      if (fileOptions.at(i) && fileOptions.at(i)->input == record->input) {
        fileOptions.removeAt(i);
        break;
      }
    }
    fileOptions.append(record);
  }
  updateSignFormats();
}

void DialogSign::updateSignFormats()
{
  if (mrvGuiCtx == nullptr)
    return;
  if (mrvGuiCtx->xmlSignatureMode || (mrvGuiCtx->opType != MRV_OP_SIGN && mrvGuiCtx->opType != MRV_OP_SEAL))
    return;
  QtGuiSelectedFilesTreeWidget* const tree = ui->selectedFilesTreeWidget;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree->topLevelItem(i);
    const QString path = tree->rowPath(item);
    if (path.isEmpty())
      continue;
    const QSharedPointer<MVTaskParam> chosen = findFileOptions(path);
    const SgnFormatGui format = chosen ? chosen->signatureFormat : mrvGuiCtx->getSignatureFormatFromFilepath(path);
    QString text;
    MVGuiUtils::getSignatureFormatText(format, text);
    item->setText(1, text);
  }
}

void DialogSign::displayResults()
{
  hideProgressDialog();
  enableOptions();
  switchToActionEndView(seal == 0);
  setSelectedFilesTitle(seal != 0 ? tr("Zakończono operację pieczętowania") : tr("Zakończono operację podpisywania"));
  setCursor(Qt::ArrowCursor);
}
