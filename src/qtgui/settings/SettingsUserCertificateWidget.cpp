/*
 * Lists the user's certificates, exports the selected one and sets or resets the default one for
 * signing. The path starts in loadCertificates, which fills `records` from tokens or from the
 * engine and hands them to the tree through showRecords. The export and the set-as-default action
 * then ask getSelectedCertificate for the row's certificate. Setting and resetting the default
 * redraw the tree from the same `records`, without a new read. The engine is reached through the
 * global mrvGuiCtx, which may be null and is tested before use.
 */
#include "settings/SettingsUserCertificateWidget.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <cstring>
#include <exception>
#include <list>
#include <string>
#include <vector>

#include "mainwindow/AtomicFileWriter.h"
#include "asnbitst.h"
#include "asnoids.h"
#include "cards/Pkcs11Utils.h"
#include "documents/SelectUserCertificateDialog.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "signcert.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "ui_SettingsUserCertificateWidget.h"
#include "viewers/CertificateDetailsWidget.h"
#include "viewers/CertificateTreeWidget.h"
#include "x509time.h"

namespace {

// The tree's items carry their certificate pointer under this role, 256 + 15 = 271.
// getSelectedCertificate reads it back, so the number has to agree with the one the tree widget
// stores under.
constexpr int kCertificateRole = Qt::UserRole + 15;
// Picks the error text shown when the engine's list cannot be read; the actual return code is
// appended to the message as a number.
constexpr int kUserCertificateError = 15;

void informationBox(const QString& text)
{
  QMessageBox::information(nullptr, appDisplayName(), text, QMessageBox::Ok);
}

void criticalBox(const QString& text)
{
  QMessageBox::critical(nullptr, appDisplayName(), text, QMessageBox::Ok);
}

void pageBox(const QString& text)
{
  MorvelanMessageBox box;
  box.setText(text);
  box.exec();
}

QFileDialog::Options fileDialogOptions()
{
  // With symlinks left unresolved, the dialog gives back the path the user picked and not the file
  // a link points to.
  QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  return options;
}

QString certificateFilter()
{
  // Qt splits the filter string at the double semicolon into separate choices.
  return QObject::tr("Pliki certyfikatów (*.crt)") + QStringLiteral(";;") + QObject::tr("Wszystkie pliki (*.*)");
}

// The busy cursor while tokens are read or the engine authenticates.
class BusyCursor {
public:
  BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~BusyCursor() { release(); }
  // Can be called early, so that a message box does not appear under the busy cursor. Qt keeps
  // override cursors on a stack: `on_` makes a second call, such as the destructor's, do nothing
  // instead of popping a cursor set elsewhere.
  void release()
  {
    if (on_)
      QApplication::restoreOverrideCursor();
    on_ = false;
  }

private:
  bool on_ = true;
};

}  // namespace

SettingsUserCertificateWidget::SettingsUserCertificateWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui_SettingsUserCertificateWidget)
{
  ui->setupUi(this);
  // The buttons below the list in the font of the other pages' buttons, not
  // in the list heading's, which their group box would hand down.
  QFont plain = font();
  // Setting a size, weight or bold flag to the value it already has is not idle: it marks the
  // attribute as explicitly set, and a widget does not inherit attributes that its own font sets.
  // A font sized in pixels reports a point size of -1, hence the two branches.
  if (plain.pointSizeF() > 0)
    plain.setPointSizeF(plain.pointSizeF());
  else
    plain.setPixelSize(plain.pixelSize());
  plain.setWeight(plain.weight());
  plain.setBold(plain.bold());
  for (QPushButton* b : {ui->setAsDefaultCertificate, ui->resetDefaultCertificate, ui->registerButton,
                         ui->loadButton, ui->exportButton})
    b->setFont(plain);
  ui->certificateTreeWidget->initCustomComponenets();
  connect(ui->exportButton, &QPushButton::clicked, this, &SettingsUserCertificateWidget::exportCertificate);
  connect(ui->loadButton, &QPushButton::clicked, this, &SettingsUserCertificateWidget::loadCertificates);
  ui->registerButton->hide();
  ui->setAsDefaultCertificate->hide();
  ui->resetDefaultCertificate->hide();
  // Without an engine or a user certificate the list stays empty and the export disabled until the
  // user presses the load button.
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->getUserSigCertificate(&userCertificate);
  if (userCertificate != nullptr)
    loadCertificates();
  else
    ui->exportButton->setEnabled(false);
  // Connected after the first fill, so that filling the tree in the constructor does not run
  // selectedCertificateChanged.
  connect(ui->certificateTreeWidget, &QTreeWidget::currentItemChanged, this,
          &SettingsUserCertificateWidget::selectedCertificateChanged);
  retranslate();
}

SettingsUserCertificateWidget::~SettingsUserCertificateWidget()
{
  // The tree empties itself as it goes; this page must not hear of it.
  disconnect(ui->certificateTreeWidget, nullptr, this, nullptr);
  delete ui;
}

void SettingsUserCertificateWidget::retranslate()
{
  ui->selectCertLabel->setText(tr("Wczytaj certyfikat urzędu do bazy danych programu"));
  ui->loadCertGroupBox->setTitle(tr("Certyfikat urzędu"));
  ui->selectCertLabel->hide();
  ui->loadCertGroupBox->hide();
}

void SettingsUserCertificateWidget::changeEvent(QEvent* event)
{
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    // retranslateUi puts back the form's own texts, so retranslate has to run after it.
    ui->retranslateUi(this);
    retranslate();
  }
}

void SettingsUserCertificateWidget::registerCertificate() {}

void SettingsUserCertificateWidget::showRecords(const std::string& defaultId)
{
  ui->certificateTreeWidget->setCertificates(records, defaultId);
}

// Reads the certificates anew and rebuilds the tree; runs from the load button and, when there is
// a user certificate, from the constructor. The settings are saved first, then `records` is
// emptied and filled from one of two sources, and at the end the default certificate is marked and
// the buttons are matched to the result.
void SettingsUserCertificateWidget::loadCertificates()
{
  if (mrvGuiCtx == nullptr)
    return;
  // The list is read all the same; the user learns that the settings were not kept.
  if (!mrvGuiCtx->saveSettings())
    criticalBox(tr("Nie udało się zapisać ustawień.\n%1").arg(mrvGuiCtx->saveSettingsError()));
  records.clear();
  if (mrvGuiCtx->profileType == MRVPROFILE_TYPE_PKCS11) {
    std::string anyToken;
    // Token access can report failure by exception. It is caught and shown here, and the page
    // carries on with an empty list.
    try {
      records = SelectUserCertificateDialog::findCertificates(mrvGuiCtx->ctx, anyToken, true, true);
    } catch (const std::exception& e) {
      records.clear();
      criticalBox(QString::fromUtf8(e.what()));
    }
  } else {
    std::list<SignedCertificate*> found;
    BusyCursor busy;
    const int rc = mrvGuiCtx->getUserAllCrt(found);
    busy.release();
    // Codes up to 10 are accepted: 10 goes on to the loop below, while 11 deletes what was found,
    // shows the error and returns. The busy cursor is released before either path.
    if (rc > 10) {
      for (SignedCertificate* c : found)
        mrvDeleteObject(c);
      criticalBox(tr("%1\nKod błędu: %2").arg(Pkcs11Utils::getErrorText(kUserCertificateError)).arg(rc));
      return;
    }
    X509time now;
    now.buildNow(true);
    // The objects in `found` are this method's to delete, so one that is kept is first taken over
    // into a CertificateDesc. Null entries are skipped. A certificate outside its validity time,
    // or one that may not sign, is deleted without being listed.
    for (SignedCertificate* c : found) {
      if (c == nullptr)
        continue;
      if (c->tbsCertificate.timeVerify(now) == 0 && SelectUserCertificateDialog::maySign(*c)) {
        // Off a token: the token fields stay empty.
        CertificateDesc d;
        d.certificate = *c;
        // A certificate whose DER encoding yields no bytes is left out of the list.
        if (c->writeToVector(d.certificateDer) > 0)
          records.push_back(std::move(d));
      }
      mrvDeleteObject(c);
    }
  }
  ConfManager* s = mrvGuiCtx->settings;
  // Three states: a default with an id shows the reset button and marks that certificate; a
  // default flagged as set but without an id points at nothing, so the setting itself is reset;
  // with no default the records are just listed.
  if (s->defaultCertificateSet && !s->defaultCertificateId.empty()) {
    ui->resetDefaultCertificate->show();
    showRecords(s->defaultCertificateId);
  } else if (s->defaultCertificateSet) {
    ui->resetDefaultCertificate->hide();
    showRecords(std::string());
    s->resetDefaultCertificate();
  } else {
    ui->resetDefaultCertificate->hide();
    showRecords(std::string());
  }
  if (!records.isEmpty())
    ui->setAsDefaultCertificate->show();
  ui->exportButton->setEnabled(!records.isEmpty());
}

bool SettingsUserCertificateWidget::isTolvoCert(MRVctx* context, SignedCertificate* certificate)
{
  return CertificateDetailsWidget::isTolvo(context, certificate);
}

// A selected nested row counts for the certificate it belongs to: the loop climbs to the item
// without a parent, and the pointer is read there. An item without such data gives null, which
// callers must test for. The callers here use the pointer without deleting it.
SignedCertificate* SettingsUserCertificateWidget::getSelectedCertificate() const
{
  const QList<QTreeWidgetItem*> selected = ui->certificateTreeWidget->selectedItems();
  if (selected.isEmpty())
    return nullptr;
  QTreeWidgetItem* item = selected.first();
  while (item->parent() != nullptr)
    item = item->parent();
  const QVariant v = item->data(0, kCertificateRole);
  return v.canConvert<SignedCertificate*>() ? v.value<SignedCertificate*>() : nullptr;
}

// A tree that is emptied reports a null current item, which leaves the button as it is.
void SettingsUserCertificateWidget::selectedCertificateChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
  if (current != nullptr)
    ui->setAsDefaultCertificate->show();
}

void SettingsUserCertificateWidget::exportCertificate()
{
  SignedCertificate* certificate = getSelectedCertificate();
  if (certificate == nullptr) {
    informationBox(tr("Nie wybrano certyfikatu do eksportowania."));
    return;
  }
  const QString chosen = QFileDialog::getSaveFileName(this, tr("Zapisz plik"), MVGuiUtils::getUserLastPath(),
                                                      certificateFilter(), nullptr, fileDialogOptions());
  if (chosen.isEmpty())
    return;
  // Encoding comes before the target is touched, so a failure here leaves an existing file as it
  // was.
  std::vector<char> der;
  if (certificate->writeToVector(der) <= 0) {
    pageBox(tr("Wystapił błąd podczas zapisywania pliku"));
    return;
  }
  const QFileInfo info(chosen);
  MVGuiUtils::setUserLastPath(info.absolutePath());
  QString path = info.absoluteFilePath();
  // The test is case-sensitive: "a.crt" stays, "a" becomes "a.crt" and "a.CRT" becomes
  // "a.CRT.crt".
  if (!chosen.endsWith(QLatin1String(".crt"))) {
    path += QStringLiteral(".crt");
    // The file dialog asked about the name it showed, not about this one.
    if (QFileInfo::exists(path) &&
        QMessageBox::question(nullptr, appDisplayName(),
                              tr("Plik %1 już istnieje.\nCzy chcesz go zastąpić?").arg(QDir::toNativeSeparators(path)),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
  }
  // Built from the final path, after the extension was added, because the permission check has to
  // look at the file that will be written.
  const QFileInfo target(path);
  // A save file would replace a write-protected file through its folder;
  // such a file is refused as an open for writing refuses it.
  const bool protectedTarget = target.exists() && !(target.permissions() & QFileDevice::WriteOwner);
  // A certificate is public: a new file is readable by everyone.
  AtomicFileWriter file(0644);
  if (protectedTarget || !file.open(path)) {
    QString text = tr("Wystapił błąd podczas zapisywania pliku");
    if (!(target.permissions() & QFileDevice::WriteOwner))
      text += tr("\nBrak praw do zapisu");
    pageBox(text);
    return;
  }
  // A failed write is discarded whole: the target keeps what it held.
  if (!file.write(der.data(), static_cast<qint64>(der.size())) || !file.commit()) {
    pageBox(tr("Wystapił błąd podczas zapisywania pliku") + QLatin1Char('\n') + file.errorString());
    return;
  }
  pageBox(tr("Certyfikat został porawnie zapisany do pliku."));
}

// Connected by name: setupUi links a slot called on_object_signal to the child of that name.
// Renaming the slot or the button breaks the link, and an added connect would run it twice. The
// same goes for the other on_ slots here. The key id is fetched first, stored in the settings,
// compared with the profile's and only then set as the default.
void SettingsUserCertificateWidget::on_setAsDefaultCertificate_clicked()
{
  SignedCertificate* certificate = getSelectedCertificate();
  if (certificate == nullptr) {
    informationBox(tr("Nie wybrano certyfikatu do ustawienia jako domyślny."));
    return;
  }
  void* buffer = nullptr;
  long length = 0;
  if (mrvGetSubjKeyId(certificate, &buffer, &length) != 0 || buffer == nullptr) {
    criticalBox(tr("Błąd podczas pobierania ID certyfikatu."));
    return;
  }
  // The key id is raw bytes, so it is copied with its length; a zero byte inside would cut a C
  // string short. The engine's buffer can then be released at once, ahead of the returns below.
  const std::string keyId(static_cast<const char*>(buffer), static_cast<std::size_t>(length));
  mrvDeleteBuffer(buffer, length);
  if (mrvGuiCtx == nullptr)
    return;
  mrvGuiCtx->settings->setDefaultCertificateId(keyId);
  char current[256] = {};
  // Goes in as the size of the buffer, 256, and is read afterwards as the length of the id.
  long currentLength = sizeof current;
  // The certificate counts as already set when length and bytes both agree. Comparing lengths
  // first keeps a 20-byte id from matching a 21-byte one that starts alike. When the attribute
  // cannot be read, the code goes on and sets the default.
  if (mrvGuiCtx->profile != nullptr &&
      mrvGetProfileAttr(mrvGuiCtx->profile, MRVPROFILE_ATTR_SKEY_ID, current, &currentLength) == 0 &&
      currentLength > 0 && static_cast<std::size_t>(currentLength) == keyId.size() &&
      std::memcmp(current, keyId.data(), keyId.size()) == 0) {
    informationBox(tr("Ten certyfikat jest już ustawiony jako domyślny."));
    return;
  }
  if (mrvGuiCtx->setDefaultCertificate(keyId) != 0) {
    criticalBox(tr("Błąd podczas ustawiania domyślnego certyfikatu w rejestrze."));
    return;
  }
  // The mark moves by redrawing `records`; the certificates are not read again.
  ui->resetDefaultCertificate->show();
  showRecords(keyId);
  informationBox(tr("Certyfikat został ustawiony jako domyślny.") + QStringLiteral("\n") +
                 tr("Proszę ponownie uruchomić program") + QStringLiteral("."));
}

void SettingsUserCertificateWidget::on_resetDefaultCertificate_clicked()
{
  // The button and the mark change after the engine has confirmed the reset; on failure the page
  // keeps showing the old default.
  if (mrvGuiCtx == nullptr || mrvGuiCtx->resetDefaultCertificate() != 0) {
    criticalBox(tr("Błąd podczas resetowania domyślnego certyfikatu."));
    return;
  }
  informationBox(tr("Domyślny certyfikat został zresetowany.") + QStringLiteral("\n") +
                 tr("Proszę ponownie uruchomić program") + QStringLiteral("."));
  ui->resetDefaultCertificate->hide();
  showRecords(std::string());
}

void SettingsUserCertificateWidget::on_selectCertButton_clicked()
{
  const QString chosen = QFileDialog::getOpenFileName(this, tr("Wybierz plik"), MVGuiUtils::getUserLastPath(),
                                                      certificateFilter(), nullptr, fileDialogOptions());
  if (chosen.isEmpty() || mrvGuiCtx == nullptr)
    return;
  const QString path = QDir::toNativeSeparators(chosen);
  mrvGuiCtx->init();
  long count = 0;
  const int rc = mrvGuiCtx->installFileCrt(path.toLocal8Bit().constData(), 1, &count);
  QString text;
  QMessageBox::Icon icon = QMessageBox::Critical;
  // Success needs a count above zero and a code of at most 10. With 3 loaded and code 0 the box
  // gets the information icon; with 3 and code 11 it shows the error text with the code; with 0
  // loaded it reports a read or format error whatever the code is.
  if (count > 0 && rc <= 10) {
    text = tr("<p>Liczba wczytanych certyfikatów: ") + QString::number(count) + QStringLiteral("</p>") +
           QStringLiteral("<p style='color: #005518;'>") + path + QStringLiteral("  ok") + QStringLiteral("</p>");
    icon = QMessageBox::Information;
  } else {
    text = tr("<p>Wystąpiły błędy podczas instalacji certyfikatów do bazy danych:</p>") +
           QStringLiteral("<p style='color: #981515;'>") + path +
           (count > 0 ? tr("  ( kod błądu ") + QString::number(rc) + QStringLiteral(" )")
                      : tr("  ( błąd odczytu lub błędny format pliku )")) +
           QStringLiteral("</p>");
  }
  MorvelanMessageBox box;
  box.setIcon(icon);
  box.setTextFormat(Qt::RichText);
  box.setText(text);
  box.exec();
}
