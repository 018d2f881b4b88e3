#include "documents/SelectUserCertificateDialog.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "asnbitst.h"
#include "asnoids.h"
#include "documents/SelectUserCertificateWidget.h"
#include "libut/StrUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "signcert.h"
#include "src/api/tokens/tokenapi.h"
#include "x509time.h"

// The logged entry points of the token search (declared by the interface's
// entry table only).
extern "C" int mrvPkcs11GetTokenIterator(MRVctx* mrvCtx, Pkcs11TokenIterator** it) noexcept;
extern "C" int mrvPkcs11GetTokenInfo(Pkcs11TokenIterator* it, char* slotDescription, char* manufacturerID,
                                     char* tokenLabel, char** keyId, long* keyIdLen, SignedCertificate** crt,
                                     char** libName, long* libNameLen, char* tokenModel,
                                     char* tokenSerialNumber) noexcept;
extern "C" int mrvDeleteBuffer(void* buffer, long length) noexcept;
extern "C" int mrvDeleteObject(void* object) noexcept;

namespace {

constexpr int kPkcsNotInit = 130;
constexpr std::size_t kLabelLength = 32;

void criticalBox(const QString& text)
{
  MorvelanMessageBox box(QMessageBox::Critical, QString(), text);
  box.exec();
}

// What one call of the iteration handed out, released when it goes.
struct Entry {
  char slotDescription[64] = {};
  char manufacturer[32] = {};
  char label[32] = {};
  char* keyId = nullptr;
  long keyIdLength = 0;
  SignedCertificate* certificate = nullptr;
  char* modulePath = nullptr;
  long modulePathLength = 0;

  Entry() = default;
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry()
  {
    if (keyId != nullptr)
      mrvDeleteBuffer(keyId, keyIdLength);
    if (modulePath != nullptr)
      mrvDeleteBuffer(modulePath, modulePathLength);
    if (certificate != nullptr)
      mrvDeleteObject(certificate);
  }
  std::string keyIdBytes() const
  {
    return keyId != nullptr && keyIdLength > 0 ? std::string(keyId, static_cast<std::size_t>(keyIdLength))
                                               : std::string();
  }
};

struct IteratorRelease {
  void operator()(Pkcs11TokenIterator* it) const
  {
    if (it != nullptr)
      mrvDeleteObject(it);
  }
};

// The wait cursor while the modules are loaded and the tokens read; gone
// before any box of the search shows, and when the search throws.
class BusyCursor {
public:
  BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~BusyCursor() { release(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
  void release()
  {
    if (active_) {
      active_ = false;
      QApplication::restoreOverrideCursor();
    }
  }

private:
  bool active_ = true;
};

std::string trimmedField(const char* field, std::size_t size)
{
  std::string text(field, size);
  ZUDAVARUVO::trimStr(text);
  return text;
}

// A label without the blanks (or zeros) that pad it at the end.
std::string unpaddedLabel(const char* label, std::size_t size)
{
  while (size > 0 && (label[size - 1] == ' ' || label[size - 1] == '\0'))
    --size;
  return std::string(label, size);
}

}  // namespace

SelectUserCertificateDialog::SelectUserCertificateDialog(QWidget* parent)
    : QDialog(parent), widget_(nullptr), buttonBox_(nullptr)
{
  setObjectName(QStringLiteral("SelectUserCertificateDialog"));
  setWindowTitle(tr("Wybór certyfikatu użytkownika"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  resize(910, 590);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

  auto* layout = new QVBoxLayout(this);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  layout->setSpacing(0);
  layout->setContentsMargins(10, 10, 10, 10);

  widget_ = new SelectUserCertificateWidget(this);
  widget_->setObjectName(QStringLiteral("widget"));
  widget_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  layout->addWidget(widget_);

  auto* buttons = new QHBoxLayout;
  buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
  buttons->setSpacing(0);
  int left = 0;
  buttons->getContentsMargins(&left, nullptr, nullptr, nullptr);
  buttons->setContentsMargins(left, 10, 0, 0);
  buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttonBox_->setObjectName(QStringLiteral("buttonBox"));
  buttonBox_->setLayoutDirection(Qt::LeftToRight);
  buttonBox_->setCenterButtons(false);
  buttonBox_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  buttons->addWidget(buttonBox_);
  layout->addLayout(buttons);

  connect(buttonBox_, &QDialogButtonBox::accepted, this, &SelectUserCertificateDialog::on_buttonbox_accepted);
  connect(buttonBox_, &QDialogButtonBox::rejected, this, &SelectUserCertificateDialog::on_buttonbox_rejected);
}

void SelectUserCertificateDialog::setCertificates(SignedCertificateList certificates)
{
  widget_->setCertificates(std::move(certificates));
}

SignedCertificate* SelectUserCertificateDialog::getSelectedCertificate() { return widget_->getSelectedCertificate(); }

void SelectUserCertificateDialog::setTitleText(const QString& text) { setWindowTitle(text); }

void SelectUserCertificateDialog::on_buttonbox_accepted()
{
  if (widget_->getSelectedCertificate() != nullptr) {
    done(QDialog::Accepted);
    return;
  }
  QMessageBox::warning(this, tr("Wybierz certyfikat"), tr("Nie wybrano certyfikatu"), QMessageBox::Ok);
}

void SelectUserCertificateDialog::on_buttonbox_rejected() { done(QDialog::Rejected); }

bool SelectUserCertificateDialog::maySign(const SignedCertificate& certificate)
{
  const Extension* ext = certificate.tbsCertificate.extensions.inner.findExtension(OID_KEY_USAGE);
  if (ext == nullptr)
    return true;
  ASNbitstr usage;
  const long read = usage.readFromOctStr(&ext->extnValue, 0);
  if (read <= 0 || read != ext->extnValue.lenOfBody())
    return false;
  return usage[0] != 0 || usage[1] != 0;
}

CertificateDescList SelectUserCertificateDialog::findCertificates(MRVctx* ctx, std::string& token,
                                                                  bool chooseOnlySignCerts, bool checkValidity)
{
  CertificateDescList found;
  BusyCursor busy;
  Pkcs11TokenIterator* raw = nullptr;
  const int rc = mrvPkcs11GetTokenIterator(ctx, &raw);
  std::unique_ptr<Pkcs11TokenIterator, IteratorRelease> iterator(raw);
  if (rc != 0) {
    busy.release();
    criticalBox(rc == kPkcsNotInit ? QObject::tr("Błąd podczas inicjowania bibliotek PKCS#11!")
                                   : QObject::tr("Nie udało się przeszukać dostępnych certyfikatów!"));
    return found;
  }
  // The profile may hold the label as typed, padded to the token's 32 bytes
  // or beyond: each names the one token all the same.
  const std::string sought = unpaddedLabel(token.data(), token.size());
  const bool byToken = !sought.empty();
  X509time now;
  now.buildNow(true);
  for (;;) {
    Entry e;
    if (mrvPkcs11GetTokenInfo(iterator.get(), e.slotDescription, e.manufacturer, e.label, &e.keyId,
                              &e.keyIdLength, &e.certificate, &e.modulePath, &e.modulePathLength, nullptr,
                              nullptr) != 0 ||
        e.label[0] == 0)
      break;
    if (byToken && unpaddedLabel(e.label, kLabelLength) != sought)
      continue;
    if (e.certificate == nullptr)
      continue;
    if (checkValidity && e.certificate->tbsCertificate.timeVerify(now) != 0)
      continue;
    if (chooseOnlySignCerts && !maySign(*e.certificate))
      continue;

    CertificateDesc d;
    std::memcpy(d.slotDescription, e.slotDescription, sizeof d.slotDescription);
    std::memcpy(d.tokenManufacturer, e.manufacturer, sizeof d.tokenManufacturer);
    std::memcpy(d.tokenLabel, e.label, sizeof d.tokenLabel);
    d.keyId = e.keyIdBytes();
    if (e.modulePath != nullptr && e.modulePathLength > 0)
      d.modulePath.assign(e.modulePath, static_cast<std::size_t>(e.modulePathLength));
    d.certificate = *e.certificate;
    if (e.certificate->writeToVector(d.certificateDer) <= 0)
      throw std::runtime_error(std::string("Błąd zapisywania certyfikatu do bufora: ") + d.keyId);
    found.push_back(std::move(d));
  }
  return found;
}

bool selectCertificateForSignatureDialog(MRVctx* ctx, std::string& keyId, std::string& tokenLabel,
                                         std::string& slotDescription, std::vector<char>& certificate,
                                         std::string& modulePath, bool checkValidity, QWidget* parent)
{
  (void)parent;
  CertificateDescList found;
  try {
    found = SelectUserCertificateDialog::findCertificates(ctx, tokenLabel, true, checkValidity);
  } catch (const std::runtime_error& e) {
    criticalBox(QString::fromUtf8(e.what()));
    return false;
  }
  if (found.empty()) {
    criticalBox(QObject::tr("Użytkownik nie posiada ważnego certyfikatu do podpisu!"));
    return false;
  }
  const CertificateDesc* chosen = nullptr;
  if (found.size() == 1) {
    chosen = &found.front();
  } else if (!keyId.empty()) {
    for (const CertificateDesc& d : found) {
      if (d.keyId == keyId) {
        chosen = &d;
        break;
      }
    }
  }
  if (chosen == nullptr) {
    SignedCertificateList shown;
    for (const CertificateDesc& d : found)
      shown.push_back(const_cast<SignedCertificate*>(&d.certificate));
    SelectUserCertificateDialog dialog(nullptr);
    dialog.setCertificates(shown);
    if (dialog.exec() != QDialog::Accepted)
      return false;
    const SignedCertificate* selected = dialog.getSelectedCertificate();
    for (const CertificateDesc& d : found) {
      if (&d.certificate == selected) {
        chosen = &d;
        break;
      }
    }
    if (chosen == nullptr)
      return false;
  }
  keyId = chosen->keyId;
  tokenLabel = trimmedField(chosen->tokenLabel, sizeof chosen->tokenLabel);
  slotDescription = trimmedField(chosen->slotDescription, sizeof chosen->slotDescription);
  certificate = chosen->certificateDer;
  // The path without the terminating zero the interface counts in.
  modulePath = std::string(chosen->modulePath.c_str());
  return true;
}
