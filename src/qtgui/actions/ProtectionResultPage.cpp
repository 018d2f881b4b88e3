#include "actions/ProtectionResultPage.h"

#include <QDate>
#include <QDateTime>
#include <QMessageBox>
#include <QTabWidget>
#include <QTime>
#include <QTreeWidgetItem>

#include <climits>
#include <cstring>
#include <utility>

#include "actions/MorvelanActionThreads.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/numberapi.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/messages/addrlist_int.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "signcert.h"
#include "viewers/PdfRaportGenerator.h"

namespace {

constexpr int kHtmlLineRole = QtGuiSelectedFilesTreeWidget::HtmlLineRole;

// Bytes one certificate entry takes in a byte-form address list: its zero
// byte, its kind byte and its 64-bit length before the encoding.
constexpr long long kEntryOverhead = 1 + 1 + 8;
// The closing 00 00 of the list.
constexpr long long kListEnd = 2;

void warn(const QString& text)
{
  QMessageBox box(QMessageBox::Warning, appDisplayName(), text, QMessageBox::Ok);
  box.exec();
}

// A certificate's encoding from the core, freed with the holder.
struct CertificateDer {
  void* data = nullptr;
  long length = 0;
  explicit CertificateDer(const SignedCertificate* certificate)
  {
    if (mrvGetCrtMem(certificate, &data, &length) > 10 || data == nullptr || length <= 0) {
      release();
      length = 0;
    }
  }
  ~CertificateDer() { release(); }
  CertificateDer(const CertificateDer&) = delete;
  CertificateDer& operator=(const CertificateDer&) = delete;
  bool ok() const { return data != nullptr; }
  void release()
  {
    if (data != nullptr)
      mrvDeleteBuffer(data, length);
    data = nullptr;
  }
};

// A name object from the core, released with the holder.
struct NameHolder {
  DistinguishedName* dn = nullptr;
  ~NameHolder()
  {
    if (dn != nullptr)
      mrvDeleteObject(dn);
  }
};

QTreeWidgetItem* addLine(QTreeWidgetItem* parent, const QString& text, const QString& html)
{
  auto* item = new QTreeWidgetItem(parent);
  item->setText(0, text);
  item->setData(0, kHtmlLineRole, html);
  return item;
}

}  // namespace

ProtectionResultPage::ProtectionResultPage(QWidget* parent) : SelectFilesWizardPage(parent)
{
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  BasicTypeWizardPage::initCustomComponents();
  tree->setAcceptDrops(false);
  tree->setContextMenuItems({QtGuiSelectedFilesTreeWidget::PresentDoc, QtGuiSelectedFilesTreeWidget::Separator,
                             QtGuiSelectedFilesTreeWidget::ShowRaport});
  MVToolBar* bar = toolBar();
  bar->createToolButtons({MVToolBar::RaportView, MVToolBar::ViewPdfRaport, MVToolBar::Separator, MVToolBar::Help});
  connect(bar, &MVToolBar::signalRaportView, tree, &QtGuiSelectedFilesTreeWidget::onShowRaportAction);
  connect(this, &BasicTypeWizardPage::tasksFinished, this, &ProtectionResultPage::onProtectDone);
  connect(this, &BasicTypeWizardPage::resultSet, this, &ProtectionResultPage::appendResult);
  connect(bar, &MVToolBar::signalViewPdfRaport, this, &ProtectionResultPage::onCreatePdfRaportAction);
}

ProtectionResultPage::~ProtectionResultPage()
{
  filesTree()->deleteUserData();
  freeUserCertificateObject();
  if (userEncryptCertificate != nullptr)
    mrvDeleteBuffer(userEncryptCertificate, static_cast<long>(userEncryptCertificateSize));
}

void ProtectionResultPage::freeUserCertificateObject()
{
  if (userCertificateObject == nullptr)
    return;
  recipients.removeAll(userCertificateObject);
  mrvDeleteObject(userCertificateObject);
  userCertificateObject = nullptr;
}

bool ProtectionResultPage::loadUserEncryptCrt()
{
  if (userEncryptCertificate != nullptr)
    return true;
  void* der = nullptr;
  long length = 0;
  const int rc = mrvGuiCtx != nullptr ? mrvGetUserCrt(mrvGuiCtx->ctx, false, &der, &length) : 21;
  if (rc <= 10 && der != nullptr && length > 0) {
    userEncryptCertificate = der;
    userEncryptCertificateSize = length;
    return true;
  }
  if (der != nullptr)
    mrvDeleteBuffer(der, length);
  const QString reason = rc == 72 ? tr("Twój certyfikat do szyfrowania nie został odnaleziony.")
                                  : tr("Nie można wczytać twojego certyfikatu do szyfrowania.");
  warn(reason + QStringLiteral("\n") + tr("Dokument zostanie zaszyfrowany tylko do wskazanych wcześniej odbiorców."));
  return false;
}

bool ProtectionResultPage::isUserCertificate(const void* der, long length) const
{
  return userEncryptCertificate != nullptr && length == userEncryptCertificateSize &&
         std::memcmp(der, userEncryptCertificate, static_cast<std::size_t>(length)) == 0;
}

void ProtectionResultPage::setRecipientsList(QList<SignedCertificate*> list)
{
  freeUserCertificateObject();
  recipients = list;
  if (userEncryptCertificate == nullptr || mrvGuiCtx == nullptr)
    return;
  SignedCertificate* certificate = nullptr;
  if (mrvGuiCtx->getUserCrt(&certificate, 0, true, true) > 10 || certificate == nullptr) {
    if (certificate != nullptr)
      mrvDeleteObject(certificate);
    return;
  }
  // The user is shown once, as the last recipient, also when chosen.
  for (auto it = recipients.begin(); it != recipients.end();) {
    const CertificateDer der(*it);
    if (der.ok() && isUserCertificate(der.data, der.length))
      it = recipients.erase(it);
    else
      ++it;
  }
  userCertificateObject = certificate;
  recipients.append(certificate);
}

void ProtectionResultPage::setTasksList(std::list<QSharedPointer<MVTaskParam>> list)
{
  optionsTab()->hide();
  filesTree()->allItemsRemoved();
  tasks = std::move(list);
  QStringList paths;
  for (const QSharedPointer<MVTaskParam>& task : tasks)
    if (task)
      paths.append(task->input);
  // An empty queue lists nothing (the tree would report that no file was added).
  if (!paths.isEmpty())
    filesTree()->filesAdded(paths);
}

long long ProtectionResultPage::addressListSizeFor(const QList<SignedCertificate*>& list) const
{
  long long size = kListEnd;
  for (SignedCertificate* certificate : list) {
    if (certificate == nullptr)
      continue;
    const CertificateDer der(certificate);
    if (der.ok() && !isUserCertificate(der.data, der.length))
      size += kEntryOverhead + der.length;
  }
  if (userEncryptCertificate != nullptr)
    size += kEntryOverhead + userEncryptCertificateSize;
  return size;
}

bool ProtectionResultPage::buildRecipientsList(QList<SignedCertificate*> list, char* buffer, long size)
{
  if (size > INT_MAX || mrvInitAdrList(buffer, static_cast<int>(size)) > 10)
    return false;
  const int listSize = static_cast<int>(size);
  for (SignedCertificate* certificate : list) {
    if (certificate == nullptr)
      continue;
    const CertificateDer der(certificate);
    // The user's certificate is added once, at the end.
    if (der.ok() && isUserCertificate(der.data, der.length))
      continue;
    if (!der.ok() || mrvAddCertToAdrListMem(buffer, listSize, der.data, der.length) > 10) {
      // Encrypting for fewer recipients than the user chose is no outcome
      // to continue with.
      QString name = subjectText(certificate);
      if (name.isEmpty())
        name = tr("Nieznany odbiorca");
      warn(tr("Nie można dodać odbiorcy do listy odbiorców:") + QStringLiteral("\n") + name + QStringLiteral("\n") +
           tr("Dokumenty nie zostaną podpisane ani zaszyfrowane."));
      return false;
    }
  }
  if (userEncryptCertificate != nullptr &&
      mrvAddCertToAdrListMem(buffer, listSize, userEncryptCertificate, static_cast<long>(userEncryptCertificateSize)) >
          10)
    warn(tr("Nie można dodać twojego certyfikatu do szyfrowania do listy odbiorców.") + QStringLiteral("\n") +
         tr("Dokument zostanie zaszyfrowany tylko do wskazanych wcześniej odbiorców."));
  return true;
}

void ProtectionResultPage::startProtect()
{
  setGroupBoxText(QObject::tr("Podpisywanie i szyfrowanie dokumentów"));
  if (isRunning())
    return;
  if (tasks.empty()) {
    Q_EMIT tasksFinished();
    return;
  }
  // Sized for this run's recipients: a run with more or larger certificates
  // than the last one gets a list that holds them all. Each run builds a new
  // list: a worker of an earlier run keeps the one it was given.
  const long long size = addressListSizeFor(recipients);
  if (size > INT_MAX)
    return;
  auto list = std::make_shared<std::vector<char>>(static_cast<std::size_t>(size));
  addressList = list;
  if (!buildRecipientsList(recipients, list->data(), static_cast<long>(size)))
    return;
  auto* factory = new MorvelanProtectThreadFactory;
  factory->setAddrList(std::move(list));
  setActionThreadFactory(factory);
  runTasks(QObject::tr("Podpisywanie i szyfrowanie dokumentu") + QStringLiteral(":"));
}

void ProtectionResultPage::onProtectDone() {}

void ProtectionResultPage::onCreatePdfRaportAction()
{
  filesTree()->onCreatePdfRaportAction(PdfRaportGenerator::Protection);
}

void ProtectionResultPage::appendResult(MVResultEvent phResult)
{
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  tree->appendResult(&phResult);
  QTreeWidgetItem* row = tree->getRootFromResult(&phResult);
  if (row == nullptr)
    return;
  addRecipientsSubtree(row);
}

void ProtectionResultPage::addRecipientsSubtree(QTreeWidgetItem* fileRow)
{
  auto* list = new QTreeWidgetItem;
  list->setText(0, tr("Lista odbiorców:"));
  list->setData(0, kHtmlLineRole, QStringLiteral("RECIPIENT_LIST"));
  for (const SignedCertificate* certificate : recipients) {
    if (certificate == nullptr)
      continue;
    auto* recipient = new QTreeWidgetItem(list);
    const QString subject = subjectText(certificate);
    if (subject.isEmpty()) {
      recipient->setText(0, tr("Nieznany odbiorca"));
    } else {
      recipient->setText(0, subject);
      // The report reads these lines as HTML: a name's own "<" or "&" is text.
      recipient->setData(0, kHtmlLineRole, subject.toHtmlEscaped());
    }
    const QString issuer = issuerText(certificate);
    if (!issuer.isEmpty())
      addLine(recipient, tr("Wystawca: ") + issuer, tr("<i>Wystawca</i>: ") + issuer.toHtmlEscaped());
    const QString serial = serialText(certificate);
    if (!serial.isEmpty())
      addLine(recipient, tr("Nr seryjny certyfikatu: ") + serial, tr("<i>Nr seryjny certyfikatu</i>: ") + serial);
    const QString from = validityText(certificate, 0);
    addLine(recipient, tr("Początek okresu ważności certyfikatu: ") + from,
            tr("<i>Początek okresu ważności certyfikatu</i>: ") + from);
    const QString to = validityText(certificate, 1);
    addLine(recipient, tr("Koniec okresu ważności certyfikatu: ") + to,
            tr("<i>Koniec okresu ważności certyfikatu</i>: ") + to);
  }
  fileRow->addChild(list);
  list->setExpanded(true);
}

QString ProtectionResultPage::nameText(const DistinguishedName* dn)
{
  std::string text;
  if (dn == nullptr || dnToXmlStringText(dn, &text) != 0)
    return QString();
  return QString::fromStdString(replaceAllSubstrings(text, ",", ", ", ", "));
}

QString ProtectionResultPage::subjectText(const SignedCertificate* certificate)
{
  NameHolder name;
  if (mrvGetCopyOfSubjectDn(certificate, &name.dn) > 10)
    return QString();
  return nameText(name.dn);
}

QString ProtectionResultPage::issuerText(const SignedCertificate* certificate)
{
  NameHolder name;
  if (mrvGetCopyOfIssuerDn(certificate, &name.dn) > 10)
    return QString();
  return nameText(name.dn);
}

QString ProtectionResultPage::serialText(const SignedCertificate* certificate)
{
  char buffer[256];
  long length = sizeof buffer;
  if (mrvWriteNumberToMem(&certificate->tbsCertificate.serialNumber, NUMBER_FORMAT_HEX, buffer, &length) > 10 ||
      length <= 0 || length > static_cast<long>(sizeof buffer))
    return QString();
  return QString::fromLatin1(buffer, static_cast<int>(length));
}

QString ProtectionResultPage::validityText(const SignedCertificate* certificate, unsigned long which)
{
  long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (mrvGetCertValidityTime(certificate, which, &year, &month, &day, &hour, &minute, &second) > 10)
    return QString();
  const QDateTime time(QDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)),
                       QTime(static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second)), Qt::UTC);
  return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss '(UTC)'"));
}

std::string ProtectionResultPage::replaceAllSubstrings(const std::string& text, std::string from, std::string to,
                                                       std::string keep)
{
  return PdfRaportGenerator::replaceAllSubstrings(text, std::move(from), std::move(to), std::move(keep));
}
