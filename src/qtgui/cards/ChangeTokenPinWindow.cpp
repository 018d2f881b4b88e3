#include "cards/ChangeTokenPinWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItem>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "cards/ChangePinDialog.h"
#include "cardservice/PleaseWaitDialog.h"
#include "documents/TokenTreeView.h"
#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "engine/ThreadHandoff.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "cards/Pkcs11Utils.h"
#include "mainwindow/MVGuiUtils.h"
#include "signcert.h"
#include "src/pkcs11/pkcs11dev.h"
#include "viewers/CertificateTreeWidget.h"


namespace cardwindows {

namespace {

QMutex checkedMutex;
QString checkedPath;

QString field(const CK_UTF8CHAR* bytes, std::size_t n)
{
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<int>(n)).trimmed();
}

// The Pkcs11Utils code of a module's answer to a PIN operation.
int pinCode(CK_RV rv)
{
  switch (rv) {
  case CKR_OK: return P11U_OK;
  case CKR_PIN_INCORRECT: return 3;
  case CKR_PIN_LOCKED: return P11U_PIN_BLOCKED;
  default: return P11U_ERROR;
  }
}

// The Pkcs11Utils code of the client's answer to a PIN operation: a module's
// refusal by its code, a missing PIN or session as a plain error.
int answerCode(int answer, CK_RV rv)
{
  if (answer == 0)
    return P11U_OK;
  return answer == E_P11D_PKCS ? pinCode(rv) : P11U_ERROR;
}

// A client on the module (shared with Pkcs11Utils when it holds the same
// path) with the slots that hold a token; 0 or a Pkcs11Utils code.
int openDevice(PKCS11Device& device, const QString& path)
{
  const QByteArray name = path.toUtf8();
  if (name.isEmpty())
    return P11U_LOAD;
  if (device.initLib(name.constData()) != 0)
    return P11U_LOAD;
  if (device.initSlots(1) != 0 || device.slotNum == 0)
    return P11U_NO_CARD;
  return P11U_OK;
}

const unsigned char* bytes(const QByteArray& a) { return reinterpret_cast<const unsigned char*>(a.constData()); }

}  // namespace

QString checkedModulePath()
{
  QMutexLocker lock(&checkedMutex);
  return checkedPath;
}

void setCheckedModulePath(const QString& path)
{
  QMutexLocker lock(&checkedMutex);
  checkedPath = path;
}

std::vector<TokenEntry> listTokens(const QString& path, int& rc)
{
  std::vector<TokenEntry> out;
  PKCS11Device device;
  rc = openDevice(device, path);
  if (rc != 0)
    return out;
  for (int i = 0; i < device.slotNum; ++i) {
    CK_TOKEN_INFO info;
    std::memset(&info, 0, sizeof info);
    if (device.getTokenInfo(i, &info) != 0) {
      rc = P11U_NO_TOKEN_INFO;
      out.clear();
      return out;
    }
    TokenEntry e;
    e.slot = i;
    e.label = field(info.label, sizeof info.label);
    e.serial = field(info.serialNumber, sizeof info.serialNumber);
    e.manufacturer = field(info.manufacturerID, sizeof info.manufacturerID);
    e.pinLocked = (info.flags & CKF_USER_PIN_LOCKED) != 0;
    out.push_back(e);
  }
  return out;
}

int changeUserPin(const QString& path, int slot, const QByteArray& oldPin, const QByteArray& newPin)
{
  PKCS11Device device;
  int rc = openDevice(device, path);
  if (rc != 0)
    return rc;
  if (slot < 0 || slot >= device.slotNum)
    return P11U_NO_CARD;
  if (device.openSession(slot, false) != 0)
    return P11U_ERROR;
  // The client logs in with the current PIN and sets the new one. Its answer
  // first: the module's code it leaves in lastRv is read after the call.
  const int answer = device.changePIN(bytes(oldPin), oldPin.size(), bytes(newPin), newPin.size());
  rc = answerCode(answer, device.lastRv);
  device.closeSession();
  return rc;
}

int unblockUserPin(const QString& path, int slot, const QByteArray& puk, const QByteArray& newPin)
{
  PKCS11Device device;
  int rc = openDevice(device, path);
  if (rc != 0)
    return rc;
  if (slot < 0 || slot >= device.slotNum)
    return P11U_NO_CARD;
  if (device.openSession(slot, false) != 0)
    return P11U_ERROR;
  // The PUK is the security officer's PIN that sets the new user PIN.
  const int answer = device.initPIN(bytes(puk), puk.size(), bytes(newPin), newPin.size());
  rc = answerCode(answer, device.lastRv);
  device.closeSession();
  return rc;
}

}  // namespace cardwindows
// ---------------------------------------------------------------- form

class Ui_ChangeTokenPinWindow {
public:
  ChangePinToolBar* toolBar = nullptr;
  QStatusBar* statusbar = nullptr;
  QLabel* label_7 = nullptr;
  QStackedWidget* stackedWidget = nullptr;
  QWidget* pkcs11ViewPage = nullptr;
  QSplitter* splitter = nullptr;
  TokenTreeView* treeView = nullptr;
  QStackedWidget* stackedWidget_2 = nullptr;
  QWidget* certificatePage = nullptr;
  QWidget* tokenPage = nullptr;
  QWidget* readerPage = nullptr;
  QLabel* label_6 = nullptr;
  CertificateTreeWidget* treeWidget = nullptr;
  QWidget* widget_4 = nullptr;
  QLabel* certificateRegisteredIconLabel = nullptr;
  QLabel* certificateRegisteredTextLabel = nullptr;
  QLabel* label_4 = nullptr;
  QLabel* label_5 = nullptr;
  QLabel *tokenName = nullptr, *serialNumber = nullptr, *manufacturerName = nullptr, *cardModel = nullptr,
         *pinMinLength = nullptr, *pinMaxLength = nullptr, *privateMemoryTotal = nullptr,
         *privateMemoryFree = nullptr, *publicMemoryTotal = nullptr, *publicMemoryFree = nullptr;
  QLabel *slotDescription = nullptr, *manufacturerID = nullptr;
  // The captions of the two forms, in row order.
  std::vector<QLabel*> tokenCaptions, readerCaptions;

  void setupUi(QMainWindow* window)
  {
    window->setObjectName(QStringLiteral("ChangeTokenPinWindow"));
    window->resize(878, 571);
    window->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
    toolBar = new ChangePinToolBar(window);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setMinimumHeight(42);
    window->addToolBar(Qt::TopToolBarArea, toolBar);
    statusbar = new QStatusBar(window);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    window->setStatusBar(statusbar);

    auto* central = new QWidget(window);
    auto* layout = new QVBoxLayout(central);
    label_7 = named<QLabel>(central, "label_7");
    layout->addWidget(label_7);
    stackedWidget = named<QStackedWidget>(central, "stackedWidget");
    pkcs11ViewPage = named<QWidget>(stackedWidget, "pkcs11ViewPage");
    auto* pageLayout = new QVBoxLayout(pkcs11ViewPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    splitter = named<QSplitter>(pkcs11ViewPage, "splitter");
    splitter->setOrientation(Qt::Horizontal);
    treeView = new TokenTreeView(splitter);
    treeView->setObjectName(QStringLiteral("treeView"));
    treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeView->setDropIndicatorShown(false);
    stackedWidget_2 = named<QStackedWidget>(splitter, "stackedWidget_2");
    splitter->addWidget(treeView);
    splitter->addWidget(stackedWidget_2);
    pageLayout->addWidget(splitter);
    stackedWidget->addWidget(pkcs11ViewPage);
    stackedWidget->setCurrentWidget(pkcs11ViewPage);
    layout->addWidget(stackedWidget);
    window->setCentralWidget(central);

    // Certificate page.
    certificatePage = named<QWidget>(stackedWidget_2, "certificatePage");
    auto* certLayout = new QVBoxLayout(certificatePage);
    label_6 = pageHeader(certificatePage, certLayout, "widget", "label_2", "label_6", ":/images/images/cert-42.png");
    treeWidget = new CertificateTreeWidget(certificatePage);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    certLayout->addWidget(treeWidget);
    widget_4 = named<QWidget>(certificatePage, "widget_4");
    auto* registered = new QHBoxLayout(widget_4);
    certificateRegisteredIconLabel = named<QLabel>(widget_4, "certificateRegisteredIconLabel");
    certificateRegisteredIconLabel->setPixmap(QPixmap(QStringLiteral(":/images/images/ok-48.png")));
    certificateRegisteredTextLabel = named<QLabel>(widget_4, "certificateRegisteredTextLabel");
    registered->addWidget(certificateRegisteredIconLabel);
    registered->addWidget(certificateRegisteredTextLabel, 1);
    certLayout->addWidget(widget_4);

    // Token page.
    tokenPage = named<QWidget>(stackedWidget_2, "tokenPage");
    auto* tokenLayout = new QVBoxLayout(tokenPage);
    label_4 = pageHeader(tokenPage, tokenLayout, "widget_2", "label", "label_4", ":/images/images/card-blue.png");
    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    QLabel** values[] = {&tokenName,          &serialNumber,       &manufacturerName,  &cardModel,
                         &pinMinLength,       &pinMaxLength,       &privateMemoryTotal, &privateMemoryFree,
                         &publicMemoryTotal,  &publicMemoryFree};
    const char* const valueNames[] = {"tokenName",          "serialNumber",      "manufacturerName",
                                      "cardModel",          "pinMinLength",      "pinMaxLength",
                                      "privateMemoryTotal", "privateMemoryFree", "publicMemoryTotal",
                                      "publicMemoryFree"};
    for (int i = 0; i < 10; ++i) {
      auto* caption = new QLabel(tokenPage);
      *values[i] = named<QLabel>(tokenPage, valueNames[i]);
      tokenCaptions.push_back(caption);
      form->addRow(caption, *values[i]);
    }
    tokenLayout->addLayout(form);
    tokenLayout->addStretch(1);

    // Reader page.
    readerPage = named<QWidget>(stackedWidget_2, "readerPage");
    auto* readerLayout = new QVBoxLayout(readerPage);
    label_5 = pageHeader(readerPage, readerLayout, "widget_3", "label_3", "label_5", ":/images/images/reader.png");
    auto* readerForm = new QFormLayout;
    readerForm->setObjectName(QStringLiteral("formLayout_2"));
    for (auto pair :
         {std::make_pair(&slotDescription, "slotDescription"), std::make_pair(&manufacturerID, "manufacturerID")}) {
      auto* caption = new QLabel(readerPage);
      *pair.first = named<QLabel>(readerPage, pair.second);
      readerCaptions.push_back(caption);
      readerForm->addRow(caption, *pair.first);
    }
    readerLayout->addLayout(readerForm);
    readerLayout->addStretch(1);

    stackedWidget_2->addWidget(certificatePage);
    stackedWidget_2->addWidget(tokenPage);
    stackedWidget_2->addWidget(readerPage);
    stackedWidget_2->setCurrentIndex(2);
    retranslateUi(window);
  }

  void retranslateUi(QMainWindow*)
  {
    label_7->setText(ChangeTokenPinWindow::tr("Wybierz token, w którym chcesz zmienić PIN"));
    label_6->setText(ChangeTokenPinWindow::tr("Certyfikat"));
    certificateRegisteredTextLabel->setText(ChangeTokenPinWindow::tr("Certyfikat jest zarejestrowany w systemie."));
    label_4->setText(ChangeTokenPinWindow::tr("Token"));
    label_5->setText(ChangeTokenPinWindow::tr("Czytnik"));
    const QString tokenTexts[] = {ChangeTokenPinWindow::tr("Nazwa:"),
                                  ChangeTokenPinWindow::tr("Numer seryjny:"),
                                  ChangeTokenPinWindow::tr("Producent:"),
                                  ChangeTokenPinWindow::tr("Model:"),
                                  ChangeTokenPinWindow::tr("Minimalna długość PIN-u:"),
                                  ChangeTokenPinWindow::tr("Maksymalna długość PIN-u:"),
                                  ChangeTokenPinWindow::tr("Całkowita pamięć na obiekty prywatne:"),
                                  ChangeTokenPinWindow::tr("Wolna pamięć na obiekty prywatne:"),
                                  ChangeTokenPinWindow::tr("Całkowita pamięć na obiekty publiczne:"),
                                  ChangeTokenPinWindow::tr("Wolna pamięć na obiekty publiczne:")};
    for (std::size_t i = 0; i < tokenCaptions.size(); ++i)
      tokenCaptions[i]->setText(tokenTexts[i]);
    readerCaptions[0]->setText(ChangeTokenPinWindow::tr("Nazwa:"));
    readerCaptions[1]->setText(ChangeTokenPinWindow::tr("Producent:"));
    toolBar->setWindowTitle(ChangeTokenPinWindow::tr("toolBar"));
    toolBar->retranslate();
  }

private:
  template <class W>
  static W* named(QWidget* parent, const char* name)
  {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
  }
  // A page's header band: its icon and its title label, which is returned.
  static QLabel* pageHeader(QWidget* page, QVBoxLayout* layout, const char* band, const char* icon,
                            const char* titleName, const char* pixmap)
  {
    auto* header = named<QWidget>(page, band);
    auto* row = new QHBoxLayout(header);
    auto* iconLabel = named<QLabel>(header, icon);
    iconLabel->setPixmap(QPixmap(QString::fromLatin1(pixmap)));
    auto* titleLabel = named<QLabel>(header, titleName);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    row->addWidget(iconLabel);
    row->addWidget(titleLabel, 1);
    layout->addWidget(header);
    return titleLabel;
  }
};

// ---------------------------------------------------------------- tool bar

ChangePinToolBar::ChangePinToolBar(QWidget* parent) : QToolBar(parent)
{
  setIconSize(QSize(32, 32));
  setOrientation(Qt::Horizontal);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  addSeparator();
  refreshAction = addAction(QIcon(QStringLiteral(":/images/images/reload-32.png")), QString());
  refreshAction->setObjectName(QStringLiteral("refreshAction"));
  addSeparator();
  changePinAction = addAction(QIcon(QStringLiteral(":/images/images/card-blue.png")), QString());
  changePinAction->setObjectName(QStringLiteral("changePinAction"));
  connect(refreshAction, &QAction::triggered, this, &ChangePinToolBar::refreshViewSlot);
  connect(changePinAction, &QAction::triggered, this, &ChangePinToolBar::changePinSlot);
  retranslate();
}

void ChangePinToolBar::retranslate()
{
  refreshAction->setText(tr("Odśwież"));
  refreshAction->setToolTip(tr("Odśwież widok"));
  changePinAction->setText(tr("Zmień PIN"));
  changePinAction->setToolTip(tr("Zmień PIN"));
}

void ChangePinToolBar::refreshViewSlot() { Q_EMIT viewRefresh(); }
void ChangePinToolBar::changePinSlot() { Q_EMIT changePin(); }

// ---------------------------------------------------------------- refresh worker

// ---------------------------------------------------------------- window

namespace {

QString fieldText(const CK_UTF8CHAR* bytes, std::size_t n)
{
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<int>(n)).trimmed();
}

// A count or size of the token's record; a module that does not know it
// gives CK_UNAVAILABLE_INFORMATION, shown as a dash, not as a number. `unit`
// follows a known value only.
QString amountText(CK_ULONG value)
{
  if (value == CK_UNAVAILABLE_INFORMATION)
    return QStringLiteral("-");
  return QString::number(static_cast<qulonglong>(value));
}

QString appTitle() { return appDisplayName(); }

void box(QMessageBox::Icon icon, const QString& text)
{
  QMessageBox message(icon, appTitle(), text, QMessageBox::Ok);
  message.exec();
}

void arrowCursor()
{
  if (QApplication::overrideCursor() != nullptr)
    QApplication::changeOverrideCursor(Qt::ArrowCursor);
}

}  // namespace

QStringList ChangeTokenPinWindow::profileModules()
{
  if (mrvGuiCtx == nullptr)
    return QStringList();
  return mrvGuiCtx->getPkcs11LibraryList().split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

ChangeTokenPinWindow::ChangeTokenPinWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui_ChangeTokenPinWindow), warningShown(std::make_shared<bool>(false))
{
  qRegisterMetaType<Pkcs11Utils::Pkcs11Ret>("Pkcs11Utils::Pkcs11Ret");
  qRegisterMetaType<QSharedPointer<QStandardItemModel>>("QSharedPointer<QStandardItemModel>");
  ui->setupUi(this);
  MVGuiUtils::centerQMainWindow(this);
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(tr("Zmiana PIN w tokenie"));
  pkcs11DataModel.reset(new QStandardItemModel);

  // The engine's module after its initialisation; without one, the module of
  // the card check that opened the window.
  module = mrvGuiCtx != nullptr ? mrvGuiCtx->pkcs11LibraryPath : QString();
  if (module.isEmpty())
    module = cardwindows::checkedModulePath();
  const int loaded = Pkcs11Utils::Instance().initLibrary(module);
  if (loaded != 0) {
    box(QMessageBox::Critical, Pkcs11Utils::getErrorText(loaded));
    throw std::runtime_error("the profile's PKCS#11 module cannot be loaded");
  }

  connect(ui->treeView, &TokenTreeView::slotElementSelected, this, &ChangeTokenPinWindow::showSlotInfo);
  connect(ui->treeView, &TokenTreeView::tokenElementSelected, this, &ChangeTokenPinWindow::showTokenInfo);
  connect(ui->treeView, &TokenTreeView::certificateElementSelected, this, &ChangeTokenPinWindow::showCertificateInfo);
  connect(ui->toolBar, &ChangePinToolBar::viewRefresh, this, &ChangeTokenPinWindow::forceRefreshView);
  connect(ui->toolBar, &ChangePinToolBar::changePin, this, &ChangeTokenPinWindow::changeTokenPin);

  ui->statusbar->setSizeGripEnabled(true);
  ui->statusbar->showMessage(tr("Brak karty"));
  showSlotInfo(QSharedPointer<CK_SLOT_INFO>());

  viewMutex.reset(new QMutex);
  refreshMutex = std::make_shared<QMutex>();
  refreshTimer = new QTimer(this);
  refreshTimer->setInterval(50000);
  connect(refreshTimer, &QTimer::timeout, this, &ChangeTokenPinWindow::refreshView);
  refreshTimer->start();

  connect(this, &ChangeTokenPinWindow::refreshPkcs11View, this, &ChangeTokenPinWindow::on_refreshPkcs11View);
  connect(this, &ChangeTokenPinWindow::showWait, this, &ChangeTokenPinWindow::showWaitDialog);
  connect(this, &ChangeTokenPinWindow::hideWait, this, &ChangeTokenPinWindow::hideWaitDialog);
  Q_EMIT showWait();
  startRefresh(true);
}

ChangeTokenPinWindow::~ChangeTokenPinWindow()
{
  setCursor(Qt::ArrowCursor);
  if (refreshTimer != nullptr)
    refreshTimer->stop();
  // No refresh thread outlives the window; what they sent is dropped before
  // the wait dialog's end runs the event loop.
  refreshWorkers.endAll(this);
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
  // closeEvent may have left it locked; QMutex::unlock on an unlocked mutex is
  // not allowed, so try first.
  viewMutex->tryLock();
  viewMutex->unlock();
  waitDialog.reset();
  // A window destroyed without being closed switches the logging off too.
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOffPkcs11Logging();
  if (pkcs11DataModel)
    pkcs11DataModel->removeRows(0, pkcs11DataModel->rowCount());
}

void ChangeTokenPinWindow::startRefresh(bool force)
{
  auto* worker = new RefreshPkcs11DataWorker(force, warningShown, nullptr, refreshMutex,
                                             mrvGuiCtx != nullptr ? mrvGuiCtx->getPkcs11LibraryList() : QString());
  connect(worker, &RefreshPkcs11DataWorker::refreshPkcs11View, this, &ChangeTokenPinWindow::on_refreshPkcs11View);
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  connect(worker, &RefreshPkcs11DataWorker::showWarning, this, &ChangeTokenPinWindow::on_showWarning);
  refreshWorkers.add(worker);
  worker->start(QThread::InheritPriority);
}

void ChangeTokenPinWindow::refreshView() { startRefresh(false); }

void ChangeTokenPinWindow::forceRefreshView()
{
  Q_EMIT showWait();
  startRefresh(true);
}

void ChangeTokenPinWindow::on_refreshPkcs11View(bool, const Pkcs11Utils::Pkcs11Ret&,
                                                const QSharedPointer<QStandardItemModel>& pPkcs11DataModel, QWidget*)
{
  // The model was built on the refresh worker.
  threadhandoff::received();
  if (viewMutex->tryLock()) {
    if (pkcs11DataModel)
      pkcs11DataModel->removeRows(0, pkcs11DataModel->rowCount());
    QSharedPointer<QStandardItemModel> previous = pkcs11DataModel;
    pkcs11DataModel = pPkcs11DataModel ? pPkcs11DataModel : QSharedPointer<QStandardItemModel>(new QStandardItemModel);
    if (QItemSelectionModel* selection = ui->treeView->selectionModel()) {
      selection->clearSelection();
      selection->clearCurrentIndex();
    }
    ui->treeView->setModel(pkcs11DataModel.data());
    ui->treeView->expandAll();
    if (pkcs11DataModel->rowCount() == 0) {
      ui->statusbar->showMessage(tr("Brak czytnika"));
      showSlotInfo(QSharedPointer<CK_SLOT_INFO>());
    } else {
      ui->statusbar->clearMessage();
      // The window opens on the first token that has been initialised (a
      // name and a PIN to change), under its reader; a module's free slot
      // (a token without a name) only when there is no other. Without a
      // token, the first reader.
      QStandardItem* slotItem = nullptr;
      QStandardItem* tokenItem = nullptr;
      QStandardItem* firstSlot = nullptr;
      QStandardItem* firstToken = nullptr;
      for (int r = 0; r < pkcs11DataModel->rowCount() && tokenItem == nullptr; ++r) {
        QStandardItem* item = pkcs11DataModel->item(r);
        if (item == nullptr || !item->data(tokentree::SlotInfoRole).isValid())
          continue;
        if (firstSlot == nullptr)
          firstSlot = item;
        for (int t = 0; t < item->rowCount() && tokenItem == nullptr; ++t) {
          QStandardItem* child = item->child(t);
          if (child == nullptr || !child->data(tokentree::TokenInfoRole).isValid())
            continue;
          if (firstToken == nullptr && item == firstSlot)
            firstToken = child;
          const auto info = child->data(tokentree::TokenInfoRole).value<QSharedPointer<CK_TOKEN_INFO>>();
          if (info && (info->flags & CKF_TOKEN_INITIALIZED) != 0) {
            slotItem = item;
            tokenItem = child;
          }
        }
      }
      if (tokenItem == nullptr) {
        slotItem = firstSlot;
        tokenItem = firstToken;
      }
      QItemSelectionModel* selection = ui->treeView->selectionModel();
      for (QStandardItem* item : {slotItem, tokenItem})
        if (item != nullptr && selection != nullptr)
          selection->setCurrentIndex(item->index(), QItemSelectionModel::ClearAndSelect);
    }
    setCursor(Qt::ArrowCursor);
    viewMutex->unlock();
    // The old model goes only once the view has the new one.
    previous.reset();
  }
  Q_EMIT hideWait();
}

void ChangeTokenPinWindow::on_showWarning(QString title, QString text)
{
  QMessageBox::warning(this, title, text, QMessageBox::Ok);
}

void ChangeTokenPinWindow::showWaitDialog()
{
  waitDialog.reset();
  waitDialog.reset(new PleaseWaitDialog(nullptr));
  waitDialog->show();
  ui->toolBar->setEnabled(false);
}

void ChangeTokenPinWindow::hideWaitDialog()
{
  if (waitDialog) {
    waitDialog->hide();
    waitDialog.reset();
  }
  arrowCursor();
  ui->toolBar->setEnabled(true);
}

void ChangeTokenPinWindow::showPkcsView()
{
  ui->stackedWidget->setCurrentWidget(ui->pkcs11ViewPage);
  ui->toolBar->changePinAction->setVisible(true);
  ui->statusbar->showMessage(tr("widok pkcs#11"));
}

void ChangeTokenPinWindow::showSlotInfo(QSharedPointer<CK_SLOT_INFO> slotPtr)
{
  ui->toolBar->changePinAction->setEnabled(false);
  if (slotPtr) {
    ui->slotDescription->setText(fieldText(slotPtr->slotDescription, sizeof slotPtr->slotDescription));
    ui->manufacturerID->setText(fieldText(slotPtr->manufacturerID, sizeof slotPtr->manufacturerID));
  } else {
    ui->slotDescription->clear();
    ui->manufacturerID->clear();
  }
  ui->stackedWidget_2->setCurrentWidget(ui->readerPage);
}

void ChangeTokenPinWindow::showTokenInfo(QSharedPointer<CK_TOKEN_INFO> tokenPtr, QModelIndex)
{
  QLabel* const values[] = {ui->tokenName,          ui->manufacturerName,  ui->cardModel,
                            ui->serialNumber,       ui->pinMinLength,      ui->pinMaxLength,
                            ui->privateMemoryTotal, ui->privateMemoryFree, ui->publicMemoryTotal,
                            ui->publicMemoryFree};
  if (tokenPtr) {
    const CK_TOKEN_INFO& t = *tokenPtr;
    ui->tokenName->setText(fieldText(t.label, sizeof t.label));
    ui->manufacturerName->setText(fieldText(t.manufacturerID, sizeof t.manufacturerID));
    ui->cardModel->setText(fieldText(t.model, sizeof t.model));
    ui->serialNumber->setText(fieldText(t.serialNumber, sizeof t.serialNumber));
    ui->pinMinLength->setText(amountText(t.ulMinPinLen));
    ui->pinMaxLength->setText(amountText(t.ulMaxPinLen));
    ui->privateMemoryTotal->setText(Pkcs11Utils::octetsText(t.ulTotalPrivateMemory));
    ui->privateMemoryFree->setText(Pkcs11Utils::octetsText(t.ulFreePrivateMemory));
    ui->publicMemoryTotal->setText(Pkcs11Utils::octetsText(t.ulTotalPublicMemory));
    ui->publicMemoryFree->setText(Pkcs11Utils::octetsText(t.ulFreePublicMemory));
    ui->toolBar->changePinAction->setEnabled(ui->cardModel->text() != QLatin1String("tolvo"));
  } else {
    for (QLabel* value : values)
      value->clear();
  }
  ui->stackedWidget_2->setCurrentWidget(ui->tokenPage);
}

void ChangeTokenPinWindow::showCertificateInfo(QSharedPointer<SignedCertificate> certPtr, QModelIndex)
{
  if (!certPtr)
    return;
  ui->toolBar->changePinAction->setEnabled(false);
  ui->treeWidget->initCustomComponenets();
  ui->treeWidget->setCertificate(certPtr.data());
  ui->treeWidget->setHeaderHidden(true);
  ui->stackedWidget_2->setCurrentWidget(ui->certificatePage);
  ui->certificateRegisteredIconLabel->clear();
  ui->certificateRegisteredTextLabel->clear();
  ui->certificateRegisteredIconLabel->hide();
  ui->certificateRegisteredTextLabel->hide();
}

void ChangeTokenPinWindow::changeTokenPin()
{
  refreshTimer->stop();
  // Restarted on every way out.
  struct Restart {
    QTimer* timer;
    ~Restart() { timer->start(); }
  } restart{refreshTimer};
  // A refresh worker started before the timer stopped finishes first: both
  // use the process's one Pkcs11Utils.
  QMutexLocker lock(refreshMutex.get());

  TokenDescription description;
  description.label = ui->tokenName->text();
  description.serialNumber = ui->serialNumber->text();
  description.model = ui->cardModel->text();
  description.manufacturerId = ui->manufacturerName->text();

  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  QString path;
  for (const QString& candidate : profileModules()) {
    if (p11.initLibrary(candidate) != 0)
      continue;
    if (p11.setSlotInfoForTokenDescription(description) != 0 || description.slotDescription.isEmpty())
      continue;
    path = candidate;
    break;
  }
  if (path.isEmpty()) {
    box(QMessageBox::Critical, tr("Nie znaleziono odpowiedniej biblioteki!"));
    return;
  }
  const bool idPrime = path.contains(QLatin1String("IDPrimePKCS11"), Qt::CaseInsensitive);
  // The dialog looks for the token in the module that shows it here.
  description.libraryPath = path;

  std::unique_ptr<ChangePinDialog> dialog(new ChangePinDialog(nullptr));
  const bool ready = dialog->initCustomComponents(ChangePinDialog::CHANGE_PIN, description);
  setCursor(Qt::ArrowCursor);
  if (!ready || dialog->exec() != QDialog::Accepted || !idPrime)
    return;

  const QString digital = QStringLiteral(" (Digital");
  const QString digitalSlot = QStringLiteral(" (Digital Signature Pin)");
  const QString tail = QLatin1Char('\n') +
                       tr("Jeśli nie użyłeś opcji „zaawansowanych” przy aktywacji karty, to oba PINy są takie same. "
                          "Jeśli chcesz, aby tak pozostało kliknij TAK.");
  const QString question = description.label.contains(QLatin1String("Digital"))
                               ? tr("Zmieniłeś PIN do podpisu. Czy chcesz też zmienić PIN do karty?")
                               : tr("Zmieniłeś PIN do karty. Czy chcesz też zmienić PIN do podpisu?");
  QMessageBox ask(QMessageBox::Question, appTitle(), question + tail, QMessageBox::Yes | QMessageBox::No);
  ask.setDefaultButton(QMessageBox::Yes);
  if (ask.exec() != QMessageBox::Yes) {
    box(QMessageBox::Information,
        description.label.contains(digital)
            ? tr("Zmieniono PIN do podpisu. Karta jest zabezpieczona również PINem do karty, który nie został "
                 "zmieniony.")
            : tr("Zmieniono PIN do karty. Karta jest zabezpieczona również PINem do podpisu, który nie został "
                 "zmieniony."));
    return;
  }

  QString otherLabel = description.label;
  QString otherSlot = description.slotDescription;
  if (!otherLabel.contains(digital)) {
    otherLabel += digital;
    otherSlot += digitalSlot;
  } else {
    otherLabel.remove(digital);
    otherSlot.remove(digitalSlot);
  }
  QString serial = description.serialNumber, otherModel = description.model, maker = description.manufacturerId;
  // What the dialog read back; overwritten once the second change is done.
  QString oldPin = dialog->getOldPin();
  QString newPin = dialog->getNewPin();
  struct Wipe {
    QString* texts[2];
    ~Wipe()
    {
      for (QString* t : texts)
        mvWipeInPlace(*t);
    }
  } wipe{{&oldPin, &newPin}};
  // The dialog unloaded nothing yet: it goes at the end of this operation.
  if (p11.initLibrary(path) != 0 || p11.getTokenInfo(otherLabel, serial, otherSlot, otherModel, maker) != 0) {
    box(QMessageBox::Critical, tr("Wystąpił błąd podczas wybierania tokenu!"));
    return;
  }
  const int rc = p11.changePin(oldPin, newPin);
  if (rc == Pkcs11Utils::P11R_OK) {
    box(QMessageBox::Information, tr("PIN'y do podpisu i karty zostały zmienione"));
  } else if (rc == Pkcs11Utils::P11R_WRONG_PIN) {
    const QString button = QStringLiteral("\"") + tr("Zmień PIN") + QStringLiteral("\"");
    box(QMessageBox::Information,
        (!otherLabel.contains(digital)
             ? tr("Nie zmieniono PINu do karty, ponieważ ma on inną wartość niż PIN do podpisu. Jeśli znasz PIN do "
                  "karty, możesz go zmienić poprzez klawisz ")
             : tr("Nie zmieniono PINu do podpisu, ponieważ ma on inną wartość niż PIN do karty. Jeśli znasz PIN do "
                  "podpisu, możesz go zmienić poprzez klawisz ")) +
            button);
  } else {
    box(QMessageBox::Warning, Pkcs11Utils::getErrorText(rc));
  }
}

void ChangeTokenPinWindow::showEvent(QShowEvent* event)
{
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOnPkcs11Logging();
  QMainWindow::showEvent(event);
}

void ChangeTokenPinWindow::closeEvent(QCloseEvent* event)
{
  refreshTimer->stop();
  // Held for good: no later refresh result touches the window (a second
  // close finds it held already).
  viewMutex->tryLock();
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOffPkcs11Logging();
  QMainWindow::closeEvent(event);
}
