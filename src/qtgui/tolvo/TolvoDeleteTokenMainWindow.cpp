/*
 * Shows the PKCS#11 slots, tokens and certificates as a tree with a detail page for the selected
 * item, and deletes a remote-signing token by cutting its entry out of the configuration text.
 * refreshPkcs11View rebuilds the tree model through Pkcs11Utils, on the timer or from the toolbar,
 * then selects an item; the view's selection signals pick the page and switch the delete action.
 * Deleting goes from the certificate text in the tree to the file entry with the same label, then
 * past the default-certificate question to the edit in tolvofile. refreshLock keeps refreshes from
 * overlapping, and closeEvent takes it to end them. mrvGuiCtx may be null and is tested before
 * use.
 */
#include "tolvo/TolvoDeleteTokenMainWindow.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QMutex>
#include <QShowEvent>
#include <QTimer>

#include <cstring>
#include <stdexcept>
#include <string>

#include "cards/Pkcs11Utils.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "signcert.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "tolvo/TolvoConfig.h"
#include "tolvo/TolvoConfigFile.h"
#include "tolvo/TolvoTranslator.h"

namespace {

// Each tick rebuilds the whole tree and puts the selection back on the first certificate, so a
// shorter interval would take the user's selection away more often.
constexpr int kRefreshIntervalMs = 30000;

// A blank-padded field of a PKCS#11 structure read over its full width as
// UTF-8, blanks removed at both ends.
QString field(const CK_UTF8CHAR* bytes, int width)
{
  // The width is passed because these fields are padded, not null-terminated: reading up to a zero
  // byte would run into the next member of the structure.
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes), width).trimmed();
}

// Looks the text up in the "QObject" translation context, whereas tr() uses this class's own;
// moving a text from one to the other loses its translation unless the catalogue moves with it.
QString general(const char* text) { return QCoreApplication::translate("QObject", text); }

QString appName() { return appDisplayName(); }

QString modulePath() { return mrvGuiCtx != nullptr ? mrvGuiCtx->pkcs11LibraryPath : QString(); }

// The record stored under `role`, or a null pointer. An invalid index is accepted, so callers may
// pass the parent of a top-level item without a test of their own.
template <typename T>
QSharedPointer<T> recordAt(const QModelIndex& index, int role)
{
  if (!index.isValid())
    return QSharedPointer<T>();
  const QVariant value = index.data(role);
  // The exact type is compared first, so that an item without this record, such as a slot asked
  // for its token, gives null and no conversion is tried.
  if (value.userType() != qMetaTypeId<QSharedPointer<T>>())
    return QSharedPointer<T>();
  return value.value<QSharedPointer<T>>();
}

bool isTolvoModel(const CK_TOKEN_INFO* info)
{
  return info != nullptr && field(info->model, sizeof info->model) == QLatin1String("tolvo");
}

// The label the module gives a remote-signing token's certificate: the SHA-1
// digest of the device id, upper-case hexadecimal, bytes split by blanks.
QString certificateLabelOf(const std::string& devId)
{
  // The digest has 20 bytes, so the label is 40 digits and 19 blanks, 59 characters. The device id
  // "abc" gives a label beginning "A9 99 3E 36 47". The case and the blanks matter, because the
  // label is compared as text with what the tree shows.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray(devId.data(), static_cast<int>(devId.size())), QCryptographicHash::Sha1);
  return QString::fromLatin1(digest.toHex(' ').toUpper());
}

// An RAII cursor: the window's busy cursor, the arrow again on every way out.
class BusyCursor {
public:
  explicit BusyCursor(QWidget* w) : w_(w) { w_->setCursor(Qt::WaitCursor); }
  ~BusyCursor() { w_->setCursor(Qt::ArrowCursor); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

private:
  QWidget* w_;
};

}  // namespace

// Throws std::runtime_error, after telling the user, when the PKCS#11 library cannot be opened.
// The destructor does not run then, which is why the timer and the lock are created only after
// that point.
TolvoDeleteTokenMainWindow::TolvoDeleteTokenMainWindow(QWidget* parent, const QByteArray& path)
  : QMainWindow(parent)
{
  qRegisterMetaType<QSharedPointer<CK_TOKEN_INFO>>("QSharedPointer<CK_TOKEN_INFO>");
  qRegisterMetaType<QSharedPointer<CK_SLOT_INFO>>("QSharedPointer<CK_SLOT_INFO>");
  form.setupUi(this);
  MVGuiUtils::centerQMainWindow(this);

  const QString black = QStringLiteral("QLabel { color : black; }");
  for (QLabel* label : {form.label_6, form.tokenNameLabel, form.tokenName, form.manufacturerNameLabel,
                        form.manufacturerName, form.cardModelLabel, form.cardModel, form.label_4, form.label_5,
                        form.slotDescriptionLabel, form.slotDescription, form.manufacturerIDLabel,
                        form.manufacturerID, form.certificateRegisteredTextLabel})
    label->setStyleSheet(black);

  configPath = path;
  const QString title = parent != nullptr ? parent->windowTitle() : QString();
  setWindowTitle(title);

  actionGroup = new QActionGroup(this);
  actionGroup->setExclusive(true);
  actionGroup->addAction(form.actionPKCS_11);
  tokenModel.reset(new QStandardItemModel);
  form.treeView->setModel(tokenModel.data());

  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  p11.deinitLibrary();
  const Pkcs11Utils::Pkcs11Ret rc = p11.initLibrary(modulePath());
  if (rc != Pkcs11Utils::P11R_OK) {
    QMessageBox::critical(nullptr, title, Pkcs11Utils::getErrorText(rc), QMessageBox::Ok);
    throw std::runtime_error("PKCS#11 error");
  }

  connect(form.treeView, &TokenTreeView::certificateElementSelected, this,
          &TolvoDeleteTokenMainWindow::showCertificateInfo);
  connect(form.treeView, &TokenTreeView::tokenElementSelected, this, &TolvoDeleteTokenMainWindow::showTokenInfo);
  connect(form.treeView, &TokenTreeView::slotElementSelected, this, &TolvoDeleteTokenMainWindow::showSlotInfo);
  connect(form.toolBar, &TolvoDeleteTokenToolBar::viewRefresh, this, &TolvoDeleteTokenMainWindow::forceRefreshView);
  connect(form.toolBar, &TolvoDeleteTokenToolBar::tolvoDeleteToken, this,
          &TolvoDeleteTokenMainWindow::tolvoDeleteTokenView);
  connect(form.actionPKCS_11, &QAction::triggered, this, &TolvoDeleteTokenMainWindow::showPkcsView);

  form.statusbar->setSizeGripEnabled(true);
  form.statusbar->showMessage(tr("Brak karty"));
  showSlotInfo(QSharedPointer<CK_SLOT_INFO>());

  // Must exist before the refreshView call below: refreshPkcs11View returns at once without a
  // lock, and the window would open with an empty tree.
  refreshLock.reset(new QMutex);
  timer = new QTimer(this);
  timer->setSingleShot(false);
  timer->setInterval(kRefreshIntervalMs);
  connect(timer, &QTimer::timeout, this, &TolvoDeleteTokenMainWindow::refreshView);
  timer->start();

  setDeleteEnabled(false);
  refreshView();
}

// Stops the refreshes first, then takes the view and its model apart.
TolvoDeleteTokenMainWindow::~TolvoDeleteTokenMainWindow()
{
  if (timer != nullptr)
    timer->stop();
  // Only a lock kept by closeEvent is released here; a mutex must not be destroyed while it is
  // locked.
  if (lockKept)
    refreshLock->unlock();
  // Deleting the timer also takes it off the window's list of children, so the base class does not
  // delete it again.
  delete timer;
  timer = nullptr;
  refreshLock.reset();
  // The view lets go of the model before the model goes.
  form.treeView->setModel(nullptr);
  tokenModel.reset();
}

void TolvoDeleteTokenMainWindow::setDeleteEnabled(bool enabled) { form.toolBar->deleteAction->setEnabled(enabled); }

// ---------------------------------------------------------------- the pages

void TolvoDeleteTokenMainWindow::showTokenInfo(QSharedPointer<CK_TOKEN_INFO> info)
{
  if (!info.isNull()) {
    form.tokenName->setText(field(info->label, sizeof info->label));
    form.manufacturerName->setText(field(info->manufacturerID, sizeof info->manufacturerID));
    form.cardModel->setText(field(info->model, sizeof info->model));
    // Only a token whose trimmed model is exactly "tolvo" can be deleted here; a physical card has
    // no entry in the configuration file.
    setDeleteEnabled(form.cardModel->text() == QLatin1String("tolvo"));
  } else {
    form.tokenName->clear();
    form.manufacturerName->clear();
    form.cardModel->clear();
  }
  form.stackedWidget_2->setCurrentWidget(form.tokenPage);
}

void TolvoDeleteTokenMainWindow::showSlotInfo(QSharedPointer<CK_SLOT_INFO> info)
{
  // A slot is never deletable, whichever item was selected before. The constructor and an empty
  // refresh pass a null record to get the blank reader page.
  setDeleteEnabled(false);
  if (!info.isNull()) {
    form.slotDescription->setText(field(info->slotDescription, sizeof info->slotDescription));
    form.manufacturerID->setText(field(info->manufacturerID, sizeof info->manufacturerID));
  } else {
    form.slotDescription->clear();
    form.manufacturerID->clear();
  }
  form.stackedWidget_2->setCurrentWidget(form.readerPage);
}

void TolvoDeleteTokenMainWindow::showCertificateInfo(QSharedPointer<SignedCertificate> certificate)
{
  if (certificate.isNull())
    return;
  // The selection is announced before the view moves its current index
  // (keyboard moves), so the selected item is the one shown.
  QModelIndex index;
  if (QItemSelectionModel* selection = form.treeView->selectionModel()) {
    const QModelIndexList selected = selection->selectedIndexes();
    index = selected.isEmpty() ? selection->currentIndex() : selected.front();
  }
  // A certificate item lies directly under its token item, so the parent tells whether the delete
  // action applies. Without a selected or current item the parent is invalid, the record null and
  // the action disabled.
  const auto token = recordAt<CK_TOKEN_INFO>(index.parent(), tokentree::TokenInfoRole);
  setDeleteEnabled(isTolvoModel(token.data()));
  form.treeWidget->initCustomComponenets();
  form.treeWidget->setCertificate(certificate.data());
  form.treeWidget->header()->hide();
  form.stackedWidget_2->setCurrentWidget(form.certificatePage);
  form.certificateRegisteredIconLabel->clear();
  form.certificateRegisteredTextLabel->clear();
  form.certificateRegisteredIconLabel->hide();
  form.certificateRegisteredTextLabel->hide();
}

void TolvoDeleteTokenMainWindow::showPkcsView()
{
  form.stackedWidget->setCurrentWidget(form.pkcs11ViewPage);
  form.statusbar->showMessage(general("widok pkcs#11"));
}

// ---------------------------------------------------------------- refresh

void TolvoDeleteTokenMainWindow::refreshView() { refreshPkcs11View(false); }

void TolvoDeleteTokenMainWindow::forceRefreshView() { refreshPkcs11View(true); }

// Rebuilds the tree from the slots present now. With `force` the library is initialised again and
// the busy cursor shown; the timer's refresh does neither. A call that finds the lock taken is
// dropped, not queued, and this also holds for a call made from within a running refresh on the
// same thread. Every return after this point must release the lock, or no later refresh would run.
void TolvoDeleteTokenMainWindow::refreshPkcs11View(bool force)
{
  // Held by a running refresh, or for good once the window has closed.
  if (!refreshLock || !refreshLock->tryLock())
    return;
  QSharedPointer<QStandardItemModel> previous = tokenModel;
  if (previous)
    previous->removeRows(0, previous->rowCount());
  tokenModel.reset(new QStandardItemModel);
  // setModel gives the view a new selection model and leaves the old one to the caller, so it is
  // fetched before the switch and deleted after it. Without this each refresh would leave one
  // behind. The old item model is let go last, when the view no longer shows it.
  QItemSelectionModel* oldSelection = form.treeView->selectionModel();
  form.treeView->setModel(tokenModel.data());
  delete oldSelection;
  previous.reset();

  if (force) {
    setCursor(Qt::WaitCursor);
    if (Pkcs11Utils::Instance().initLibrary(modulePath()) != Pkcs11Utils::P11R_OK) {
      setCursor(Qt::ArrowCursor);
      refreshLock->unlock();
      return;
    }
  }

  // readTokens may leave another model in tokenModel. This second reference keeps the one on
  // display alive until the view has been switched, and tells whether a switch is needed.
  previous = tokenModel;
  (void)Pkcs11Utils::Instance().readTokens(tokenModel, force ? this : nullptr, true, false);
  if (tokenModel != previous) {
    oldSelection = form.treeView->selectionModel();
    form.treeView->setModel(tokenModel.data());
    delete oldSelection;
  }
  previous.reset();
  form.treeView->expandAll();

  // selectFirstItem needs at least one slot row, otherwise it would have no valid index to select.
  if (tokenModel->rowCount() > 0) {
    form.statusbar->clearMessage();
    selectFirstItem();
  } else {
    form.statusbar->showMessage(general("Brak czytnika"));
    showSlotInfo(QSharedPointer<CK_SLOT_INFO>());
  }
  if (force)
    setCursor(Qt::ArrowCursor);
  refreshLock->unlock();
}

// Picks the first certificate in the tree, else the first token, else the first slot. With an
// empty token in slot 0 and a token holding a certificate in slot 1, the certificate in slot 1 is
// chosen; if neither token held one, the token in slot 0 would be. The model must not be empty.
void TolvoDeleteTokenMainWindow::selectFirstItem()
{
  QModelIndex firstToken, firstSlot;
  QModelIndex chosen;
  for (int s = 0; s < tokenModel->rowCount() && !chosen.isValid(); ++s) {
    const QModelIndex slot = tokenModel->index(s, 0);
    if (!firstSlot.isValid())
      firstSlot = slot;
    for (int t = 0; t < tokenModel->rowCount(slot) && !chosen.isValid(); ++t) {
      const QModelIndex token = tokenModel->index(t, 0, slot);
      if (!firstToken.isValid())
        firstToken = token;
      if (tokenModel->rowCount(token) > 0)
        chosen = tokenModel->index(0, 0, token);
    }
  }
  if (!chosen.isValid())
    chosen = firstToken.isValid() ? firstToken : firstSlot;
  QItemSelectionModel* selection = form.treeView->selectionModel();
  // Current first, so that the announced item and the current one agree.
  selection->setCurrentIndex(chosen, QItemSelectionModel::NoUpdate);
  selection->select(chosen, QItemSelectionModel::ClearAndSelect);
}

// ---------------------------------------------------------------- deleting

TolvoDeleteTokenMainWindow::DefaultCheck TolvoDeleteTokenMainWindow::checkDefaultCertificate(
    const std::string& certificateBase64)
{
  const std::string dud = "-----BEGIN CERTIFICATE-----\n" + certificateBase64 + "\n-----END CERTIFICATE-----";
  SignedCertificate* certificate = nullptr;
  if (mrvAllocateCertFromMem(dud.data(), static_cast<long>(dud.size()), &certificate) != 0 || certificate == nullptr)
    return DefaultCheck::NotDefault;
  // Frees the certificate on each of the returns below.
  struct Release {
    SignedCertificate* c;
    ~Release() { (void)mrvDeleteObject(c); }
  } release{certificate};

  // Settings that are not null also prove that mrvGuiCtx is not null, which the reset further down
  // relies on.
  ConfManager* settings = mrvGuiCtx != nullptr ? mrvGuiCtx->settings : nullptr;
  if (settings == nullptr || settings->defaultCertificateId.empty())
    return DefaultCheck::NotDefault;

  void* id = nullptr;
  long length = 0;
  const int rc = mrvGetSubjKeyId(certificate, &id, &length);
  // The id is binary and may hold zero bytes, so it is copied by length, and before the library's
  // buffer is released.
  const std::string keyId = rc <= 10 && id != nullptr && length > 0
                                ? std::string(static_cast<const char*>(id), static_cast<size_t>(length))
                                : std::string();
  // Released whenever a buffer was handed out, whatever the return code.
  if (id != nullptr)
    mrvDeleteBuffer(id, length);
  if (keyId.empty()) {
    QMessageBox::critical(nullptr, appName(), tr("Błąd podczas pobierania ID certyfikatu."), QMessageBox::Ok);
    return DefaultCheck::NotDefault;
  }
  if (keyId != settings->defaultCertificateId)
    return DefaultCheck::NotDefault;

  const QString question = general("Wybrany token zawiera certyfikat, który jest ustawiony jako domyślny.") +
                           QLatin1Char(' ') + general("Czy na pewno chcesz usunąć wybrany token?") +
                           QLatin1Char(' ') + general("Spowoduje to zresetowanie ustawień domyślnego certyfikatu.");
  if (QMessageBox::question(nullptr, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::NoButton) != QMessageBox::Yes)
    return DefaultCheck::Declined;
  if (mrvGuiCtx->resetDefaultCertificate() != 0) {
    QMessageBox::critical(nullptr, appName(), tr("Błąd podczas resetowania domyślnego certyfikatu."),
                          QMessageBox::Ok);
    return DefaultCheck::NotDefault;
  }
  return DefaultCheck::Reset;
}

// Asks, finds the token's file entry, deals with the default certificate, removes the entry and
// refreshes the tree. The token is identified by its certificate text, copied out of the tree at
// the start, so refreshes that run while a later message is open cannot change which token is
// removed.
void TolvoDeleteTokenMainWindow::tolvoDeleteTokenView()
{
  // A refresh behind the open question would move the selection to the first item, and the answer
  // would then apply to another token. No event loop runs between the restart of the timer and the
  // reading of the selection.
  timer->stop();
  const QMessageBox::StandardButton answer =
      QMessageBox::question(nullptr, windowTitle(), general("Czy na pewno chcesz usunąć wybrany token?"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
  timer->start();
  if (answer != QMessageBox::Yes)
    return;

  // Stays empty for a token without a certificate; such a token is reported as not found, since
  // there is no label to look for.
  QString certificateText;
  {
    const BusyCursor busy(this);
    // The token: the current item's, or its parent's, which then becomes
    // the current item.
    QModelIndex index = form.treeView->currentIndex();
    // The current item may be the token or a certificate under it. For a slot both lookups give
    // null and nothing is deleted.
    auto token = recordAt<CK_TOKEN_INFO>(index, tokentree::TokenInfoRole);
    if (token.isNull()) {
      index = index.parent();
      token = recordAt<CK_TOKEN_INFO>(index, tokentree::TokenInfoRole);
      if (token.isNull())
        return;
      form.treeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    // The first certificate under the token, as the tree shows it.
    const QAbstractItemModel* model = index.model();
    for (int row = 0; model != nullptr && row < model->rowCount(index); ++row) {
      const QVariant display = model->index(row, 0, index).data(Qt::DisplayRole);
      if (display.isValid()) {
        certificateText = display.toString();
        break;
      }
    }
    if (configPath.isEmpty())
      return;
  }

  const std::string path = configPath.toStdString();
  std::string text;
  bool exists = false;
  // An unreadable file is treated like an empty one: no entry matches and the user gets the "not
  // found" message.
  if (!tolvofile::readWhole(path, text, exists))
    text.clear();

  // The tree and the file agree through the same prefix; both catalogues'
  // forms of it are accepted.
  const QString prefixes[] = {QString::fromStdString(getStringFromCommunicationCode(CC_CERTIFICATE_PREFIX)),
                              QCoreApplication::translate("Pkcs11Utils", "Certyfikat : ")};
  // The device id cannot be read back from the label, so the label is computed for each entry's
  // device id and compared with the text shown in the tree.
  const auto selected = [&](const std::string& devId) {
    const QString label = certificateLabelOf(devId);
    for (const QString& prefix : prefixes)
      if (certificateText == prefix + label)
        return true;
    return false;
  };
  // The entry's offsets hold only for the `text` they were found in; once the file is read again,
  // the entry must be searched again.
  tolvofile::TokenEntry entry;
  const bool found = !certificateText.isEmpty() && tolvofile::findTokenEntry(text, selected, entry);

  // The tree may still show a token that has left the file, so it is refreshed before the message.
  if (!found) {
    refreshPkcs11View(false);
    QMessageBox::information(nullptr, appName(), tr("Nie znaleziono wybranego tokenu w pliku konfiguracyjnym."),
                             QMessageBox::Ok);
    // The text may contain the proxy password, so it is wiped on each way out from here.
    tolvofile::wipe(text);
    return;
  }

  DefaultCheck check;
  {
    const BusyCursor busy(this);
    // Asked before the file is touched, so that a "No" leaves the entry in place.
    check = checkDefaultCertificate(entry.crt);
  }
  if (check == DefaultCheck::Declined) {
    tolvofile::wipe(text);
    return;
  }
  // The file may have been rewritten while the questions were open (the
  // PKCS#11 module keeps its own data in it): the edit is made again on the
  // current text, a few times at most, so that no other change is lost.
  bool written = false;
  // Set when the entry can no longer be found, or the file no longer read, after another program's
  // rewrite. It leads to the "not found" message, not to the write error.
  bool gone = false;
  {
    const BusyCursor busy(this);
    for (int attempt = 0; attempt < 3 && !written; ++attempt) {
      bool changed = false;
      written = tolvofile::removeTokenEntry(path, text, entry, &changed);
      // Only a file changed by someone else is worth another attempt; other failures would just
      // repeat. If the first attempt meets a change, the text is read and searched again and the
      // second attempt works on the new offsets. After three changed attempts `written` and `gone`
      // are both false and the write error is shown.
      if (written || !changed)
        break;
      tolvofile::wipe(text);
      if (!tolvofile::readWhole(path, text, exists) || !tolvofile::findTokenEntry(text, selected, entry)) {
        gone = true;
        break;
      }
    }
  }
  tolvofile::wipe(text);
  refreshPkcs11View(false);
  if (gone) {
    QMessageBox::information(nullptr, appName(), tr("Nie znaleziono wybranego tokenu w pliku konfiguracyjnym."),
                             QMessageBox::Ok);
    return;
  }
  if (!written) {
    QMessageBox::critical(nullptr, appName(),
                          tr("Nie udało się zapisać pliku konfiguracyjnego. Token nie został usunięty."),
                          QMessageBox::Ok);
    return;
  }
  QMessageBox::information(
      nullptr, appName(),
      check == DefaultCheck::Reset
          ? tr("Certyfikat został usunięty oraz zresetowano ustawienia domyślnego certyfikatu. Proszę ponownie "
               "uruchomić program MORVELAN Signature, aby zmiany zostały zastosowane.")
          : tr("Certyfikat został usunięty."),
      QMessageBox::Ok);
}

// ---------------------------------------------------------------- show and close

void TolvoDeleteTokenMainWindow::showEvent(QShowEvent* event)
{
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr) {
    mrvGuiCtx->settings->turnOnPkcs11Logging();
    // Remembered so that closeEvent turns the logging off only if this window turned it on.
    loggingOn = true;
  }
  QMainWindow::showEvent(event);
}

// Ends the window's activity while the object may live on: the timer stops, the refresh lock is
// kept and the PKCS#11 logging is turned off.
void TolvoDeleteTokenMainWindow::closeEvent(QCloseEvent* event)
{
  timer->stop();
  // Kept until the destructor: no refresh runs after the window has closed.
  if (!lockKept)
    lockKept = refreshLock->tryLock();
  if (loggingOn && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOffPkcs11Logging();
  // Cleared so that a second close does not turn the logging off again.
  loggingOn = false;
  QMainWindow::closeEvent(event);
}
