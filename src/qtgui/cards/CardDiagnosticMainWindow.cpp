#include "cards/CardDiagnosticMainWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QShowEvent>
#include <QStringList>
#include <QTimer>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "cards/GetAdminPinWorker.h"
#include "engine/MVSecret.h"
#include "mainwindow/AtomicFileWriter.h"
#include "cards/KarvenLoggingSwitch.h"
#include "cardservice/CardServiceManager.h"
#include "cardservice/PleaseWaitDialog.h"
#include "engine/MrvGuiCtx.h"
#include "engine/ThreadHandoff.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "cards/Pkcs11Utils.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "signcert.h"

namespace {

constexpr int kRefreshIntervalMs = 50000;

// A blank-padded field read over its full width as UTF-8, trimmed.
QString field(const CK_UTF8CHAR* bytes, int width)
{
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes), width).trimmed();
}

// A count or size of the token's record; a module that does not know it
// gives CK_UNAVAILABLE_INFORMATION, shown as a dash, not as a number. `unit`
// follows a known value only.
QString number(CK_ULONG value)
{
  if (value == CK_UNAVAILABLE_INFORMATION)
    return QStringLiteral("-");
  return QString::number(static_cast<qulonglong>(value));
}

QString appName() { return appDisplayName(); }

QString moduleList() { return mrvGuiCtx != nullptr ? mrvGuiCtx->getPkcs11LibraryList() : QString(); }

template <typename T>
QSharedPointer<T> recordAt(const QModelIndex& index, int role)
{
  if (!index.isValid())
    return QSharedPointer<T>();
  return index.data(role).value<QSharedPointer<T>>();
}

}  // namespace

CardDiagnosticMainWindow::CardDiagnosticMainWindow(QMutex* mutex, QWidget* parent)
  : QMainWindow(parent), refreshMutex(mutex)
{
  qRegisterMetaType<Pkcs11Utils::Pkcs11Ret>("Pkcs11Utils::Pkcs11Ret");
  qRegisterMetaType<QSharedPointer<QStandardItemModel>>("QSharedPointer<QStandardItemModel>");
  ui.setupUi(this);
  MVGuiUtils::centerQMainWindow(this);
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(appName());

  viewGroup = new QActionGroup(this);
  viewGroup->setExclusive(true);
  viewGroup->addAction(ui.actionPCSC);
  viewGroup->addAction(ui.actionPKCS_11);
  pkcs11DataModel.reset(new QStandardItemModel);
  pcscDataModel.reset(new QStandardItemModel);
  ui.treeView->setModel(pkcs11DataModel.data());
  ui.treeView_2->setModel(pcscDataModel.data());

  connect(ui.treeView, &TokenTreeView::slotElementSelected, this, &CardDiagnosticMainWindow::showSlotInfo);
  connect(ui.treeView, &TokenTreeView::tokenElementSelected, this, &CardDiagnosticMainWindow::showTokenInfo);
  connect(ui.treeView, &TokenTreeView::certificateElementSelected, this,
          &CardDiagnosticMainWindow::showCertificateInfo);
  connect(ui.toolBar, &CardDiagnosticToolBar::viewRefresh, this, &CardDiagnosticMainWindow::forceRefreshView);
  connect(ui.toolBar, &CardDiagnosticToolBar::selectedCertificateRegister, this,
          &CardDiagnosticMainWindow::registerCerificate);
  connect(ui.toolBar, &CardDiagnosticToolBar::selectedCertificateSave, this,
          &CardDiagnosticMainWindow::saveCertificate);
  connect(ui.toolBar, &CardDiagnosticToolBar::downloadPinForCurrentToken, this,
          &CardDiagnosticMainWindow::downloadPinForThales);
  connect(ui.toolBar, &CardDiagnosticToolBar::raportCreate, this, &CardDiagnosticMainWindow::showRaport);
  connect(ui.actionPCSC, &QAction::triggered, this, &CardDiagnosticMainWindow::showPcscView);
  connect(ui.actionPKCS_11, &QAction::triggered, this, &CardDiagnosticMainWindow::showPkcsView);

  ui.toolBar->adminPinAction->setEnabled(false);
  ui.toolBar->loggingAction->setEnabled(false);
  ui.statusbar->setSizeGripEnabled(true);
  ui.statusbar->showMessage(tr("Brak karty"));
  showSlotInfo(QSharedPointer<CK_SLOT_INFO>());

  viewMutex = new QMutex;
  refreshTimer = new QTimer(this);
  refreshTimer->setInterval(kRefreshIntervalMs);
  connect(refreshTimer, &QTimer::timeout, this, &CardDiagnosticMainWindow::refreshView);
  refreshTimer->start();
  selectedKind = 0;

  if (mrvGuiCtx != nullptr)
    (void)mrvGuiCtx->prepareProfile(false);
  warningShown = std::make_shared<bool>(false);

  connect(this, &CardDiagnosticMainWindow::showWait, this, &CardDiagnosticMainWindow::showWaitDialog);
  connect(this, &CardDiagnosticMainWindow::hideWait, this, &CardDiagnosticMainWindow::hideWaitDialog);
  Q_EMIT showWait();
  startRefreshWorker(true);

  // The module's logging switch lives on the tool bar's logging action.
  loggingSwitch = new KarvenLoggingSwitch(ui.toolBar->loggingAction, this);
  loggingSwitch->readState();
  loggingEnabled = loggingSwitch->isLoggingEnabled();
  connect(ui.toolBar, &CardDiagnosticToolBar::setLoggingForKarven, loggingSwitch,
          &KarvenLoggingSwitch::setLoggingForKarven);
  // A switch that failed leaves the action as the file says, not as clicked.
  connect(ui.toolBar, &CardDiagnosticToolBar::setLoggingForKarven, this, [this] {
    loggingEnabled = loggingSwitch->isLoggingEnabled();
    ui.toolBar->loggingAction->setChecked(loggingEnabled);
  });

  ui.widget_4->hide();
  ui.toolBar->removeAction(ui.toolBar->registerAction);
  ui.treeView_2->expandAll();

  adminPinWorker = new GetAdminPinWorker(refreshMutex);
  adminPinWorker->moveToThread(&adminPinThread);
  connect(adminPinWorker, &GetAdminPinWorker::allWorkFinished, refreshTimer, qOverload<>(&QTimer::start));
  connect(this, &CardDiagnosticMainWindow::getAdminPinStep1, adminPinWorker,
          &GetAdminPinWorker::adminPinOperationStep1);
  connect(this, &CardDiagnosticMainWindow::getAdminPinStep2, adminPinWorker,
          &GetAdminPinWorker::adminPinOperationStep2);
  connect(adminPinWorker, &GetAdminPinWorker::hideWait, this, &CardDiagnosticMainWindow::hideWaitDialog);
  connect(adminPinWorker, &GetAdminPinWorker::authAndGetPin, this, &CardDiagnosticMainWindow::getAdminPin);
  connect(adminPinWorker, &GetAdminPinWorker::showError, this, &CardDiagnosticMainWindow::showErrorMessage);
  connect(adminPinWorker, &GetAdminPinWorker::showAdminPin, this, &CardDiagnosticMainWindow::showAdminPinInfo);

  ui.toolBar->registerAction->setEnabled(false);
  ui.toolBar->saveAction->setEnabled(false);
}

CardDiagnosticMainWindow::~CardDiagnosticMainWindow()
{
  // Deleting the wait dialog runs the event loop: results and requests that
  // arrive from here on find the window going and change nothing.
  destroying = true;
  refreshTimer->stop();
  // No refresh thread outlives the window; what they sent is dropped.
  refreshWorkers.endAll(this);
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
  delete waitDialog;
  waitDialog = nullptr;
  // The modules were reloaded meanwhile: the engine authenticates again.
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->authenticated = false;
  if (environmentLogging && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOffPkcs11Logging();
  if (viewLocked)
    viewMutex->unlock();
  adminPinThread.exit(0);
  adminPinThread.wait();
  // Every module the refreshes loaded is finalised: the engine loads its
  // own again when it authenticates.
  {
    QMutexLocker lock(refreshMutex);
    Pkcs11Utils::Instance().finalizeModules();
  }
  delete refreshTimer;
  refreshTimer = nullptr;
  delete viewMutex;
  delete adminPinWorker;
  if (cursorPushed)
    QApplication::restoreOverrideCursor();
}

void CardDiagnosticMainWindow::setAppCursor(Qt::CursorShape shape)
{
  if (cursorPushed && QApplication::overrideCursor() != nullptr) {
    QApplication::changeOverrideCursor(QCursor(shape));
    return;
  }
  QApplication::setOverrideCursor(QCursor(shape));
  cursorPushed = true;
}

// ---------------------------------------------------------------- refresh

void CardDiagnosticMainWindow::forceRefreshView() { refresh(true); }

void CardDiagnosticMainWindow::refreshView() { refresh(false); }

void CardDiagnosticMainWindow::refresh(bool forced)
{
  if (destroying)
    return;
  if (ui.stackedWidget->currentIndex() == 0) {
    if (forced)
      Q_EMIT showWait();
    startRefreshWorker(forced);
  } else {
    readPcsc(forced);
  }
}

void CardDiagnosticMainWindow::startRefreshWorker(bool forced)
{
  setAppCursor(Qt::WaitCursor);
  // Read here, on the GUI thread: a profile that cannot be read says so in a
  // message box.
  auto* worker = new RefreshPkcs11DataWorker(forced, warningShown, nullptr, refreshMutex, moduleList());
  connect(worker, &RefreshPkcs11DataWorker::refreshPkcs11View, this, &CardDiagnosticMainWindow::on_refreshPkcs11View);
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  connect(worker, &RefreshPkcs11DataWorker::showWarning, this, &CardDiagnosticMainWindow::on_showWarning);
  refreshWorkers.add(worker);
  worker->start(QThread::InheritPriority);
}

void CardDiagnosticMainWindow::readPcsc(bool busy)
{
  if (!viewMutex->tryLock())
    return;
  if (busy)
    setCursor(Qt::WaitCursor);
  if (Pkcs11Utils::readPcscInfo(pcscDataModel, busy ? this : nullptr)) {
    QItemSelectionModel* old = ui.treeView_2->selectionModel();
    ui.treeView_2->setModel(pcscDataModel.data());
    if (old != ui.treeView_2->selectionModel())
      delete old;
    ui.treeView_2->expandAll();
  }
  if (pcscDataModel->rowCount() == 0)
    ui.statusbar->showMessage(tr("Brak czytnika"));
  if (busy)
    setCursor(Qt::ArrowCursor);
  viewMutex->unlock();
}

void CardDiagnosticMainWindow::on_refreshPkcs11View(bool, const Pkcs11Utils::Pkcs11Ret&,
                                                    const QSharedPointer<QStandardItemModel>& dataModel, QWidget*)
{
  // The model was built on the refresh worker.
  threadhandoff::received();
  if (destroying)
    return;
  if (viewMutex->tryLock()) {
    if (pkcs11DataModel)
      pkcs11DataModel->removeRows(0, pkcs11DataModel->rowCount());
    // The old model goes once the view has the new one.
    const QSharedPointer<QStandardItemModel> old = pkcs11DataModel;
    pkcs11DataModel = dataModel ? dataModel : QSharedPointer<QStandardItemModel>(new QStandardItemModel);
    if (selectedKind == 0)
      selectedKind = 3;
    QItemSelectionModel* oldSelection = ui.treeView->selectionModel();
    if (oldSelection != nullptr) {
      oldSelection->clearSelection();
      oldSelection->clearCurrentIndex();
    }
    ui.treeView->setModel(pkcs11DataModel.data());
    if (oldSelection != ui.treeView->selectionModel())
      delete oldSelection;
    ui.treeView->expandAll();

    QStandardItemModel* model = pkcs11DataModel.data();
    if (model->rowCount() == 0) {
      ui.statusbar->showMessage(tr("Brak czytnika"));
      showSlotInfo(QSharedPointer<CK_SLOT_INFO>());
    } else {
      ui.statusbar->clearMessage();
      QModelIndex slotFound, tokenFound, certificateFound;
      QModelIndex firstSlot, firstToken, firstCertificate;
      for (int s = 0; s < model->rowCount(); ++s) {
        const QModelIndex slotIndex = model->index(s, 0);
        if (!firstSlot.isValid())
          firstSlot = slotIndex;
        if (selectedKind == 1 && selectedSlot) {
          const auto slot = recordAt<CK_SLOT_INFO>(slotIndex, tokentree::SlotInfoRole);
          if (slot && std::memcmp(slot->slotDescription, selectedSlot->slotDescription,
                                  sizeof slot->slotDescription) == 0) {
            slotFound = slotIndex;
            break;
          }
        }
        bool tokenInSlot = false;
        for (int t = 0; t < model->rowCount(slotIndex); ++t) {
          const QModelIndex tokenIndex = model->index(t, 0, slotIndex);
          if (!firstToken.isValid())
            firstToken = tokenIndex;
          if (selectedKind == 2 && selectedToken && !tokenInSlot) {
            const auto token = recordAt<CK_TOKEN_INFO>(tokenIndex, tokentree::TokenInfoRole);
            if (token && std::memcmp(token->serialNumber, selectedToken->serialNumber,
                                     sizeof token->serialNumber) == 0) {
              tokenFound = tokenIndex;
              tokenInSlot = true;
            }
          }
          for (int c = 0; c < model->rowCount(tokenIndex); ++c) {
            const QModelIndex certificateIndex = model->index(c, 0, tokenIndex);
            const auto certificate = recordAt<SignedCertificate>(certificateIndex, tokentree::CertificateRole);
            if (!certificate)
              continue;
            if (!firstCertificate.isValid())
              firstCertificate = certificateIndex;
            if (selectedKind != 3)
              continue;
            if (!selectedCertificate) {
              selectedCertificate = certificate;
              certificateFound = certificateIndex;
              break;
            }
            if (certificate->tbsCertificate.serialNumber == selectedCertificate->tbsCertificate.serialNumber) {
              certificateFound = certificateIndex;
              break;
            }
          }
        }
      }
      if (certificateFound.isValid()) {
        ui.treeView->clearSelection();
        Q_EMIT ui.treeView->certificateElementSelected(selectedCertificate, certificateFound);
      } else if (tokenFound.isValid()) {
        ui.treeView->clearSelection();
        Q_EMIT ui.treeView->tokenElementSelected(selectedToken, tokenFound);
      } else if (slotFound.isValid()) {
        ui.treeView->clearSelection();
        Q_EMIT ui.treeView->slotElementSelected(selectedSlot);
      } else if (firstCertificate.isValid()) {
        showElement(firstCertificate);
      } else if (firstToken.isValid()) {
        showElement(firstToken);
      } else {
        showElement(firstSlot);
      }
    }
    setCursor(Qt::ArrowCursor);
    ui.toolBar->registerAction->setEnabled(false);
    ui.toolBar->saveAction->setEnabled(false);
    viewMutex->unlock();
  }
  Q_EMIT hideWait();
}

void CardDiagnosticMainWindow::showElement(const QModelIndex& index)
{
  ui.treeView->clearSelection();
  if (const auto certificate = recordAt<SignedCertificate>(index, tokentree::CertificateRole))
    Q_EMIT ui.treeView->certificateElementSelected(certificate, index);
  else if (const auto token = recordAt<CK_TOKEN_INFO>(index, tokentree::TokenInfoRole))
    Q_EMIT ui.treeView->tokenElementSelected(token, index);
  else
    Q_EMIT ui.treeView->slotElementSelected(recordAt<CK_SLOT_INFO>(index, tokentree::SlotInfoRole));
}

void CardDiagnosticMainWindow::on_showWarning(QString title, QString text)
{
  if (destroying)
    return;
  QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
}

// ---------------------------------------------------------------- information panel

void CardDiagnosticMainWindow::fillCardSummary(const CK_TOKEN_INFO* token, const QString& readerName)
{
  const bool shown = token != nullptr;
  for (QWidget* w : std::vector<QWidget*>{ui.cardIconLabel, ui.selectedCardLabel, ui.cardModelLabel_2,
                                          ui.cardModelValueLabel})
    w->setVisible(shown);
  if (!shown) {
    ui.serialNumberLabel_2->hide();
    ui.serialNumberValueLabel->hide();
    return;
  }
  const QString serial = field(token->serialNumber, sizeof token->serialNumber);
  ui.serialNumberLabel_2->setVisible(!serial.isEmpty());
  ui.serialNumberValueLabel->setVisible(!serial.isEmpty());
  ui.serialNumberValueLabel->setText(serial);
  QString model = field(token->model, sizeof token->model);
  if (model.contains(QLatin1String("ID Prime")) && !readerName.isEmpty()) {
    try {
      const QString kind = Pkcs11Utils::getCardTypeForThales(readerName);
      if (!kind.isEmpty())
        model += QLatin1Char('_') + kind;
    } catch (...) {
      // The plain model stays.
    }
  }
  ui.cardModelValueLabel->setText(model);
}

void CardDiagnosticMainWindow::setTokenRowsVisible(bool visible)
{
  for (QLabel* value : {ui.serialNumber, ui.pinMinLength, ui.pinMaxLength, ui.privateMemoryTotal,
                        ui.privateMemoryFree, ui.publicMemoryTotal, ui.publicMemoryFree}) {
    value->setVisible(visible);
    if (QWidget* label = ui.formLayout->labelForField(value))
      label->setVisible(visible);
  }
}

void CardDiagnosticMainWindow::showSlotInfo(QSharedPointer<CK_SLOT_INFO> slotPtr)
{
  if (slotPtr) {
    selectedKind = 1;
    selectedSlot = slotPtr;
    ui.slotDescription->setText(field(slotPtr->slotDescription, sizeof slotPtr->slotDescription));
    ui.manufacturerID->setText(field(slotPtr->manufacturerID, sizeof slotPtr->manufacturerID));
  } else {
    selectedKind = 0;
    ui.slotDescription->clear();
    ui.manufacturerID->clear();
  }
  ui.stackedWidget_2->setCurrentWidget(ui.readerPage);
  ui.toolBar->registerAction->setEnabled(false);
  ui.toolBar->saveAction->setEnabled(false);
  ui.toolBar->adminPinAction->setEnabled(false);
  // The suite's own module's slots name its maker.
  ui.toolBar->loggingAction->setEnabled(
      ui.manufacturerID->text().contains(QLatin1String("NOVARI"), Qt::CaseInsensitive));
  selectedToken.clear();
  fillCardSummary(nullptr, QString());
}

void CardDiagnosticMainWindow::showTokenInfo(QSharedPointer<CK_TOKEN_INFO> tokenPtr, QModelIndex modelIndex)
{
  if (tokenPtr) {
    selectedKind = 2;
    selectedToken = tokenPtr;
    const auto slot = recordAt<CK_SLOT_INFO>(modelIndex.parent(), tokentree::SlotInfoRole);
    if (!slot)
      return;
    const QString reader = field(slot->slotDescription, sizeof slot->slotDescription);
    fillCardSummary(tokenPtr.data(), reader);
    // The token's label alone, as the other windows name it; its maker has
    // a row of its own.
    ui.tokenName->setText(field(tokenPtr->label, sizeof tokenPtr->label));
    ui.manufacturerName->setText(field(tokenPtr->manufacturerID, sizeof tokenPtr->manufacturerID));
    ui.cardModel->setText(ui.cardModelValueLabel->text());
    ui.serialNumber->setText(field(tokenPtr->serialNumber, sizeof tokenPtr->serialNumber));
    if (reader == QLatin1String("tolvo")) {
      setTokenRowsVisible(false);
    } else {
      setTokenRowsVisible(true);
      ui.pinMinLength->setText(number(tokenPtr->ulMinPinLen));
      ui.pinMaxLength->setText(number(tokenPtr->ulMaxPinLen));
      ui.privateMemoryTotal->setText(Pkcs11Utils::octetsText(tokenPtr->ulTotalPrivateMemory));
      ui.privateMemoryFree->setText(Pkcs11Utils::octetsText(tokenPtr->ulFreePrivateMemory));
      ui.publicMemoryTotal->setText(Pkcs11Utils::octetsText(tokenPtr->ulTotalPublicMemory));
      ui.publicMemoryFree->setText(Pkcs11Utils::octetsText(tokenPtr->ulFreePublicMemory));
    }
  } else {
    selectedToken.clear();
    for (QLabel* value : {ui.tokenName, ui.serialNumber, ui.manufacturerName, ui.cardModel, ui.pinMinLength,
                          ui.pinMaxLength, ui.privateMemoryTotal, ui.privateMemoryFree, ui.publicMemoryTotal,
                          ui.publicMemoryFree})
      value->clear();
    selectedKind = 0;
  }
  ui.stackedWidget_2->setCurrentWidget(ui.tokenPage);
  ui.toolBar->registerAction->setEnabled(false);
  ui.toolBar->saveAction->setEnabled(false);
  const QString model = ui.cardModel->text();
  const QString name = ui.tokenName->text();
  ui.toolBar->adminPinAction->setEnabled(model.contains(QLatin1String("ID Prime")) &&
                                         name.contains(ui.serialNumber->text()) &&
                                         !name.contains(QLatin1String("Digital")));
  ui.toolBar->loggingAction->setEnabled(!model.contains(QLatin1String("ID Prime")));
}

void CardDiagnosticMainWindow::showCertificateInfo(QSharedPointer<SignedCertificate> certPtr, QModelIndex modelIndex)
{
  if (!certPtr) {
    selectedKind = 0;
    return;
  }
  selectedKind = 3;
  selectedCertificate = certPtr;
  const QModelIndex tokenIndex = modelIndex.parent();
  const auto token = recordAt<CK_TOKEN_INFO>(tokenIndex, tokentree::TokenInfoRole);
  if (!token)
    return;
  const bool gemalto = std::memcmp(token->manufacturerID, "Gemalto", 7) == 0;
  ui.toolBar->registerAction->setEnabled(!gemalto);
  ui.toolBar->loggingAction->setEnabled(!gemalto);
  const auto slot = recordAt<CK_SLOT_INFO>(tokenIndex.parent(), tokentree::SlotInfoRole);
  if (!slot)
    return;
  fillCardSummary(token.data(), field(slot->slotDescription, sizeof slot->slotDescription));
  ui.toolBar->saveAction->setEnabled(true);
  ui.toolBar->adminPinAction->setEnabled(false);
  ui.treeWidget->initCustomComponenets();
  ui.treeWidget->setCertificate(certPtr.data());
  ui.treeWidget->header()->hide();
  ui.stackedWidget_2->setCurrentWidget(ui.certificatePage);
  ui.certificateRegisteredIconLabel->setPixmap(QPixmap());
  ui.certificateRegisteredTextLabel->clear();
  ui.certificateRegisteredIconLabel->hide();
  ui.certificateRegisteredTextLabel->hide();
}

// ---------------------------------------------------------------- saving

void CardDiagnosticMainWindow::saveCertificate()
{
  const QModelIndex current = ui.treeView->currentIndex();
  const auto certificate = recordAt<SignedCertificate>(current, tokentree::CertificateRole);
  const auto token = recordAt<CK_TOKEN_INFO>(current.parent(), tokentree::TokenInfoRole);
  if (!certificate || !token)
    return;
  std::vector<char> der;
  if (certificate->writeToVector(der) <= 0)
    return;

  const QString filter =
      QStringList{tr("Pliki certyfikatów (*.crt)"), tr("Wszystkie pliki (*.*)")}.join(QStringLiteral(";;"));
  QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr && mrvGuiCtx->settings->DontUseNativeFileDialogs)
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
    // The file dialog asked about the name typed, not this one: an existing
    // file under the final name is asked about here.
    if (QFileInfo::exists(path) && MorvelanMessageBox(QMessageBox::Question, QString(),
                                                      tr("Plik %1 już istnieje.\nCzy chcesz go zastąpić?").arg(path),
                                                      QMessageBox::Yes | QMessageBox::No, nullptr,
                                                      Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint, QMessageBox::No)
                                           .exec() != QMessageBox::Yes)
      return;
  }

  MorvelanMessageBox box;
  // A certificate is public: a new file is readable by everyone.
  AtomicFileWriter file(0644);
  if (!file.open(path)) {
    QString text = tr("Wystapił błąd podczas otwierania pliku:\n") + path;
    if (!(QFileInfo(path).permissions() & QFileDevice::WriteUser))
      text += tr("\nBrak praw do zapisu");
    box.setIcon(QMessageBox::Critical);
    box.setText(text);
    box.exec();
    return;
  }
  if (!file.write(der.data(), static_cast<qint64>(der.size())) || !file.commit()) {
    box.setIcon(QMessageBox::Critical);
    box.setText(tr("Wystapił błąd podczas zapisywania pliku:\n") + path + QLatin1Char('\n') + file.errorString());
    box.exec();
    return;
  }
  box.setIcon(QMessageBox::Information);
  box.setText(tr("Certyfikat został poprawnie zapisany do pliku:\n") + path);
  box.exec();
}

// ---------------------------------------------------------------- views

void CardDiagnosticMainWindow::showPcscView()
{
  ui.stackedWidget->setCurrentWidget(ui.pcscViewPage);
  ui.toolBar->registerAction->setVisible(false);
  ui.toolBar->saveAction->setVisible(false);
  ui.statusbar->showMessage(tr("widok pcsc"));
}

void CardDiagnosticMainWindow::showPkcsView()
{
  ui.stackedWidget->setCurrentWidget(ui.pkcs11ViewPage);
  ui.toolBar->registerAction->setVisible(true);
  ui.toolBar->saveAction->setVisible(true);
  ui.statusbar->showMessage(tr("widok pkcs#11"));
}

// ---------------------------------------------------------------- wait dialog

void CardDiagnosticMainWindow::showWaitDialog()
{
  if (destroying)
    return;
  auto* dialog = new PleaseWaitDialog(nullptr);
  delete waitDialog;
  waitDialog = dialog;
  waitDialog->show();
  ui.toolBar->setEnabled(false);
}

void CardDiagnosticMainWindow::hideWaitDialog()
{
  if (destroying)
    return;
  if (waitDialog != nullptr) {
    waitDialog->hide();
    delete waitDialog;
    waitDialog = nullptr;
  }
  setAppCursor(Qt::ArrowCursor);
  ui.toolBar->setEnabled(true);
}

// ---------------------------------------------------------------- administrator PIN

void CardDiagnosticMainWindow::downloadPinForThales()
{
  refreshTimer->stop();
  showWaitDialog();
  if (selectedToken) {
    adminPinThread.start();
    Q_EMIT getAdminPinStep1(field(selectedToken->label, sizeof selectedToken->label),
                            field(selectedToken->serialNumber, sizeof selectedToken->serialNumber), moduleList());
    return;
  }
  QMessageBox::warning(nullptr, appName(), tr("Wystąpił błąd!"), QMessageBox::Ok);
  hideWaitDialog();
  refreshTimer->start();
}

void CardDiagnosticMainWindow::getAdminPin(QString idPrimeLib, QString tokenName, QString serialNumber)
{
  if (destroying)
    return;
  try {
    CardServiceManager manager;
    bool authenticated = false;
    {
      // The authentication loads the module through the PKCS#11 utility.
      QMutexLocker lock(refreshMutex);
      authenticated = manager.authentication(idPrimeLib, tokenName);
    }
    if (authenticated) {
      showWaitDialog();
      Q_EMIT getAdminPinStep2(serialNumber);
      return;
    }
    setAppCursor(Qt::ArrowCursor);
    QMessageBox::warning(nullptr, appName(), tr("Autoryzacja zakończona niepowodzeniem."), QMessageBox::Ok);
    refreshTimer->start();
  } catch (const std::runtime_error& e) {
    setAppCursor(Qt::ArrowCursor);
    QMessageBox::critical(nullptr, appName(), QString::fromStdString(e.what()), QMessageBox::Ok);
    refreshTimer->start();
  }
}

void CardDiagnosticMainWindow::showAdminPinInfo(QString adminPin)
{
  // The PIN's last use is here: its buffer (shared with the worker's and the
  // queued call's copies) is overwritten on every way out.
  struct Wipe {
    QString& pin;
    ~Wipe() { mvWipeInPlace(pin); }
  } wipe{adminPin};
  if (destroying)
    return;
  if (adminPin.isEmpty())
    return;
  setAppCursor(Qt::ArrowCursor);
  MorvelanMessageBox box;
  box.setText(tr("Twój PIN administratora to:") + QLatin1Char('\n') + adminPin);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
  // The label's text holds the PIN too: taken out of the box, it goes wiped
  // once nobody else holds it.
  QString shown = box.text();
  box.setText(QString());
  mvWipe(shown);
}

void CardDiagnosticMainWindow::showErrorMessage(QString error)
{
  if (destroying)
    return;
  setAppCursor(Qt::ArrowCursor);
  QMessageBox::critical(nullptr, appName(), error, QMessageBox::Ok);
  refreshTimer->start();
}

// ---------------------------------------------------------------- logging

void CardDiagnosticMainWindow::setLoggingForKarven()
{
  loggingSwitch->setLoggingForKarven();
  loggingEnabled = loggingSwitch->isLoggingEnabled();
  ui.toolBar->loggingAction->setChecked(loggingEnabled);
}

bool CardDiagnosticMainWindow::getLoggingForKarven() { return loggingSwitch->getLoggingForKarven(); }

void CardDiagnosticMainWindow::registerCerificate() {}

void CardDiagnosticMainWindow::showRaport() {}

// ---------------------------------------------------------------- show and close

void CardDiagnosticMainWindow::showEvent(QShowEvent* event)
{
  if (!environmentLogging && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr) {
    mrvGuiCtx->settings->turnOnPkcs11Logging();
    environmentLogging = true;
  }
  QMainWindow::showEvent(event);
}

void CardDiagnosticMainWindow::closeEvent(QCloseEvent* event)
{
  refreshTimer->stop();
  // Held for good: no later refresh result or PC/SC read touches the window.
  if (!viewLocked)
    viewLocked = viewMutex->tryLock();
  if (environmentLogging && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOffPkcs11Logging();
  environmentLogging = false;
  QMainWindow::closeEvent(event);
}
