// The signature information model of one signed file: the file's format,
// packaging, detached documents and lowest form, and for each signature and
// counter-signature its signer's certificate and signed attributes. The file
// is verified again with the core's network access switched off; the model
// keeps texts only.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QObject>
#include <QStandardItem>

#include <cstring>
#include <list>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/MVGuiUtils.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "viewers/CertificateTreeWidget.h"

namespace {

const char kDocumentIcon[] = ":/images/images/document-48.png";
const char kPenIcon[] = ":/images/images/pen-48.png";
// The core's option that keeps it off the network.
constexpr long kOptNoNetwork = 18;
// Counter-signatures nested deeper than this below a signature are not shown.
constexpr int kMaxCounterSignatureLevels = 32;
// The XML context's option that hands the context to the verification result.
constexpr unsigned kXmlOptResultOwnsCtx = 4;

// Returns the new item so that calls can nest: appendRow(appendRow(row, title), text) puts the
// title under the row and the text one level below the title. The parent takes ownership of the
// item, so callers never delete it, and parent must not be null.
QStandardItem* appendRow(QStandardItem* parent, const QString& text, const char* icon = nullptr)
{
  auto* item = new QStandardItem(text);
  if (icon != nullptr)
    item->setIcon(QIcon(QString::fromLatin1(icon)));
  parent->appendRow(item);
  return item;
}

// A header line of the document: "   label:   value".
QString headerLine(const QString& label, const QString& value)
{
  return QStringLiteral("   ") + label + QLatin1Char(':') + QStringLiteral("   ") + value;
}

// The bytes come back as a temporary. A pointer from constData() lives only to the end of the full
// expression, so the callers here take it inside the call that uses it.
QByteArray localPath(const QString& path) { return QFile::encodeName(path); }

// The display name of a signed attribute's type (general translation context).
QString attributeName(SignedAttributeType type)
{
  // CMS and XAdES types that mean the same share one text. A type without a case of its own,
  // SIGATTR_UNKNOWN included, gets the default name, so an attribute is listed even when its type
  // is not known here.
  switch (type) {
    case SIGATTR_PKCS9_MESSAGE_DIGEST: return QObject::tr("Skrót wiadomości (Message digest)");
    case SIGATTR_PKCS9_CONTENT_TYPE: return QObject::tr("Typ zawartości (Content type)");
    case SIGATTR_PKCS9_SIGNING_TIME:
    case SIGATTR_XADES_SIGNING_TIME: return QObject::tr("Deklarowany czas złożenia podpisu (Signing time)");
    case SIGATTR_PKCS9_SIGNING_CERTIFICATE:
    case SIGATTR_XADES_SIGNING_CERTIFICATE:
      return QObject::tr("Certyfikat klucza podpisującego (Signing certificate)");
    case SIGATTR_ETSI_SIG_POLICY_ID:
    case SIGATTR_XADES_SIGNATURE_POLICY: return QObject::tr("Polityka podpisu");
    case SIGATTR_PKCS9_RANDOM_NONCE: return QObject::tr("Random nonce");
    case SIGATTR_PKCS9_SEQUENCE_NUMBER: return QObject::tr("Numer kolejny (Sequence number)");
    case SIGATTR_PKCS9_CONTENT_HINT: return QObject::tr("Content hint");
    case SIGATTR_PKCS9_ISSUER_AND_SERIAL_NUMBER: return QObject::tr("Issuer and Serial Number");
    case SIGATTR_SIGNED_FILE_NAME: return QObject::tr("Signed file name");
    case SIGATTR_PKCS9_COMMITMENT_TYPE_INDICATION:
    case SIGATTR_XADES_COMMITMENT_TYPE: return QObject::tr("Rodzaj zobowiązania (Commitment type)");
    case SIGATTR_XADES_PRODUCTION_PLACE: return QObject::tr("Signature production place");
    case SIGATTR_XADES_SIGNER_ROLE: return QObject::tr("Rola, w której występuje podpisujący (Signer Role)");
    case SIGATTR_XADES_DATA_OBJECT_FORMAT: return QObject::tr("Data object format");
    default: return QObject::tr("Nieznany typ atrybutu");
  }
}

// The unit that follows an attribute's value (never translated).
QString attributeSuffix(SignedAttributeType type)
{
  switch (type) {
    case SIGATTR_PKCS9_SIGNING_TIME:
    case SIGATTR_XADES_SIGNING_TIME: return QStringLiteral(" UTC");
    case SIGATTR_PKCS9_SEQUENCE_NUMBER: return QStringLiteral(" (HEX)");
    default: return QString();
  }
}

// Switches the core's network access off for the life of the guard, and on
// again on every path out.
class NoNetwork {
public:
  // The result of switching is kept in rc_, because a constructor can't return it. Whoever creates
  // the guard has to look at rc() before relying on the network being off.
  explicit NoNetwork(MRVctx* ctx) : ctx_(ctx), rc_(mrvSetOption(ctx, kOptNoNetwork, 1)) {}
  ~NoNetwork()
  {
    // Codes up to 10 are success or a warning, codes above 10 a failure. If switching off failed,
    // the option is left as it was.
    if (rc_ <= 10)
      (void)mrvSetOption(ctx_, kOptNoNetwork, 0);
  }
  // Not copyable: the destructor of a copy would switch the network on while the first guard is
  // still in use.
  NoNetwork(const NoNetwork&) = delete;
  NoNetwork& operator=(const NoNetwork&) = delete;
  int rc() const { return rc_; }

private:
  MRVctx* ctx_;
  int rc_;
};

}  // namespace

// Adds the header rows first, then one "Podpis" row per signature with its certificate, attributes
// and counter-signatures. Rows are appended as the data is read and stay there on an error, so a
// caller that gets a code above 10 may hold a partly filled tree.
int MrvGuiCtx::buidModelSignedDocument(const QString& path, QStandardItem* root)
{
  if (root == nullptr)
    return 20;
  root->setText(QObject::tr("Dokument"));
  root->setIcon(QIcon(QString::fromLatin1(kDocumentIcon)));
  appendRow(root, headerLine(QObject::tr("Plik z podpisem"), path));

  QSharedPointer<MVTaskParam> task(new MVTaskParam);
  std::list<QString> names;
  int rc = getMessageInfo(path, task, names);

  QString formatLine, packagingLine, detachedLine;
  if (rc <= 10) {
    QString text;
    MVGuiUtils::getSignatureFileFormatText(task->protectionType, text);
    formatLine = headerLine(QObject::tr("Format podpisu"), text);
    MVGuiUtils::getSignatureTypeText(task->signatureType, text);
    packagingLine = headerLine(QObject::tr("Typ podpisu"), text);
    // The names follow one another on one line: a.txt and b.txt give "   Dokumenty odłączone:
    // a.txt   b.txt". Without names the line stays empty and gets no row.
    if (!names.empty()) {
      detachedLine = QStringLiteral("   ") + QObject::tr("Dokumenty odłączone") + QLatin1Char(':');
      for (const QString& name : names)
        detachedLine += QStringLiteral("   ") + name;
    }
  } else {
    // On a failure the format line carries the error text instead, so the user sees the reason in
    // the tree. Only code 89 has a text of its own.
    formatLine = QLatin1Char('\t') + (rc == 89 ? QObject::tr("Plik nie zawiera poprawnego podpisu.")
                                               : QObject::tr("Błąd podczas analizy pliku z podpisem."));
  }
  QStandardItem* formLine = nullptr;
  if (!formatLine.isEmpty()) {
    appendRow(root, formatLine);
    // An empty row that holds the place of the signature form, which is known only once every
    // signature has been read. Adding it later would put it below the packaging and the detached
    // documents.
    formLine = appendRow(root, QString());
  }
  if (!packagingLine.isEmpty())
    appendRow(root, packagingLine);
  if (!detachedLine.isEmpty())
    appendRow(root, detachedLine);
  if (rc > 10)
    return rc;

  // The network stays off until the last counter-signature is verified, so
  // that building the model never reaches a server.
  NoNetwork offline(ctx);
  // Without this return the verification below would run with network access still possible.
  if (offline.rc() > 10)
    return offline.rc();

  const QFileInfo file(path);
  // Detached documents are looked up by name in the directory of the signature file: with
  // /home/u/a.xml and the name b.txt, /home/u/b.txt is opened.
  const QString dir = file.absolutePath();
  // Both handles start as null, and the release at the end decides by them, so every error below
  // has to run down to that point and not return early.
  MsgInfo* message = nullptr;
  MVxmlCtx* xml = nullptr;
  if (task->protectionType == SIG_XML) {
    rc = mvXmlCreateCtx(&xml);
    if (rc < 10) {
      const long long owns = 1;
      // The option takes its value by address together with its size, 8 bytes for the long long.
      rc = mvXmlSetOption(xml, kXmlOptResultOwnsCtx, &owns, 8);
    }
    MVxmlDoc* doc = nullptr;
    if (rc < 10)
      rc = mvXmlLoadDocFile(xml, localPath(path).constData(), XML_DOC_XML, &doc);
    // Each referenced document is loaded into the same XML context before the verification, which
    // is handed that context. The loop stops at the first document that doesn't load, and then
    // nothing is verified.
    for (auto name = names.begin(); rc < 10 && name != names.end(); ++name) {
      MVxmlDoc* referenced = nullptr;
      rc = mvXmlLoadDocFile(xml, localPath(QDir::toNativeSeparators(dir + QLatin1Char('/') + *name)).constData(),
                            XML_DOC_BINARY, &referenced);
    }
    if (rc < 10)
      rc = mvXmlUnprotect(ctx, xml, doc, nullptr, &message);
  } else if (task->protectionType == SIG_PDF || names.empty()) {
    // A PDF goes this way even if names were reported; other formats do so only when no detached
    // document is named.
    rc = mrvUnprotectMessageFile(ctx, localPath(path).constData(), nullptr, &message);
  } else {
    // Outside XML only the first name is used, since the call takes a single data file.
    const QString data = dir + QDir::separator() + names.front();
    rc = mrvVerifyDetachedSignatureFile(ctx, localPath(data).constData(), localPath(path).constData(), &message);
  }

  long count = 0;
  if (rc <= 10 && message != nullptr) {
    // The count has its own result variable, so that a warning in rc from the verification isn't
    // overwritten here.
    const int counted = mrvGetMessageSignatureCount(message, &count);
    if (counted > 10) {
      rc = counted;
    } else if (count == 0) {
      appendRow(root, QObject::tr("Brak podpisów"), kPenIcon);
    } else {
      // Starts as an upper bound that a lower form replaces: forms 5, 3 and 7 leave 3.
      SignatureForm lowestForm = 12;
      // Declared outside the loop because its final value tells afterwards whether the loop ran to
      // its end.
      long i = 0;
      for (; i < count; ++i) {
        SigInfo* sig = nullptr;
        if ((rc = mrvGetMessageSignature(message, i, &sig)) > 10)
          break;
        QStandardItem* row = appendRow(root, QObject::tr("Podpis"), kPenIcon);
        QString summary;
        SignedCertificate* certificate = nullptr;
        rc = getSenderCertificate(sig, &certificate);
        // The signature's own certificate: it is not the caller's to release.
        if (certificate != nullptr)
          CertificateTreeWidget::buildCertificateInfoMessage(certificate, summary);
        if (rc > 10)
          break;
        SignatureForm form = 0;
        if ((rc = mrvGetSignatureForm(sig, &form)) > 10)
          break;
        if (form < lowestForm)
          lowestForm = form;
        appendRow(appendRow(row, QObject::tr("Certyfikat podpisującego")), summary);
        QList<QPair<QString, QString>> attributes;
        if ((rc = getSignatureSignedAttributes(sig, attributes)) > 10)
          break;
        QString list;
        MVGuiUtils::buildLabelSignedAttributes(attributes, list);
        appendRow(appendRow(row, QObject::tr("Podpisane atrybuty")), list);
        if ((rc = buildModelContrSignature(sig, row, 0)) > 10)
          break;
      }
      // The form is filled in only if no signature broke the loop. With three signatures and an
      // error at the second, i is 1 and the row stays empty, as the lowest form of all three isn't
      // known.
      if (i == count && formLine != nullptr) {
        QString name;
        MVGuiUtils::getSignatureFormText(lowestForm, name);
        formLine->setText(headerLine(QObject::tr("Forma podpisu"), name));
      }
    }
  }

  // An XML result owns its context (option 4): exactly one of the two is
  // released.
  if (message != nullptr)
    (void)mrvDeleteObject(message);
  else if (xml != nullptr)
    (void)mvXmlFreeCtx(xml);
  // After a complete pass over the signatures this is 0, because buildModelContrSignature returns
  // either 0 or a code above 10.
  return rc;
}

// Calls itself for the counter-signatures of each counter-signature and hangs their rows below it.
// An error at this level ends the loop and goes to the caller; the result of a nested call is
// dropped, so a failure further down doesn't keep the next siblings from being shown.
int MrvGuiCtx::buildModelContrSignature(const SigInfo* sig, QStandardItem* parent, int depth)
{
  long count = 0;
  int rc = mrvGetCounterSignatureCount(sig, &count);
  if (rc > 10)
    return rc;
  // buidModelSignedDocument starts with depth 0, which shows level 1; depth 31 shows level 32, and
  // at depth 32 only the message is set. This bounds the recursion on deeply nested input. The cut
  // returns 0, as it isn't an error.
  if (count > 0 && depth >= kMaxCounterSignatureLevels) {
    setReportText(QObject::tr("Kontrpodpisy zagnieżdżone głębiej niż %1 poziomy nie zostały pokazane.\n")
                      .arg(kMaxCounterSignatureLevels));
    return 0;
  }
  for (long i = 0; i < count; ++i) {
    SigInfo* counter = nullptr;
    if ((rc = mrvGetCounterSignature(sig, i, &counter)) > 10)
      return rc;
    // A counter-signature is verified by a call of its own, and its row is added only afterwards,
    // so one that fails with a code above 10 gets no row.
    if ((rc = mrvVerifyCounterSignature(ctx, counter)) > 10)
      return rc;
    QStandardItem* row = appendRow(parent, QObject::tr("Kontrpodpis"), kPenIcon);
    QString summary;
    SignedCertificate* certificate = nullptr;
    rc = getSenderCertificate(counter, &certificate);
    if (certificate != nullptr)
      CertificateTreeWidget::buildCertificateInfoMessage(certificate, summary);
    if (rc > 10)
      return rc;
    appendRow(appendRow(row, QObject::tr("Certyfikat podpisującego")), summary);
    QList<QPair<QString, QString>> attributes;
    if ((rc = getSignatureSignedAttributes(counter, attributes)) > 10)
      return rc;
    QString list;
    MVGuiUtils::buildLabelSignedAttributes(attributes, list);
    appendRow(appendRow(row, QObject::tr("Podpisane atrybuty")), list);
    (void)buildModelContrSignature(counter, row, depth + 1);
  }
  return 0;
}

// Appends one name and value pair per attribute and doesn't clear the list first; both callers
// pass a new one. Only a failed count is returned as an error.
int MrvGuiCtx::getSignatureSignedAttributes(const SigInfo* sig, QList<QPair<QString, QString>>& pairs)
{
  // The core's result objects take mutable handles; reading changes nothing.
  SigInfo* info = const_cast<SigInfo*>(sig);
  long count = 0;
  const int rc = mrvGetSignatureSignedAttributesCount(info, &count);
  if (rc > 10)
    return rc;
  for (long i = 0; i < count; ++i) {
    const long language = languageToLong(getLanguage());
    // Type, buffer and length start afresh in every pass. If the read sets none of them, the pair
    // gets the name for an unknown type and an empty value, not the data of the attribute before.
    SignedAttributeType type = SIGATTR_UNKNOWN;
    void* buffer = nullptr;
    long length = 0;
    (void)mrvGetSignatureSignedAttribute(info, i, &type, language, &buffer, &length);
    QString value;
    if (buffer != nullptr) {
      // The length counts the terminating zero; -1 runs to it.
      const char* text = static_cast<const char*>(buffer);
      // For "abc" this gives 4, the same as a length reported with its terminating zero, so the
      // code below has one convention to follow.
      if (length == -1)
        length = static_cast<long>(std::strlen(text)) + 1;
      // Drops the terminating zero: length 4 converts 3 bytes. Length 1 is the zero alone and
      // leaves the value empty.
      if (length > 1)
        value = QString::fromUtf8(text, static_cast<int>(length - 1));
    }
    // Some of the core's texts end in their unit already: it is not doubled.
    const QString suffix = attributeSuffix(type);
    // "0A" as a sequence number becomes "0A (HEX)", while a signing time that already ends in "
    // UTC" stays as it is.
    if (!value.endsWith(suffix))
      value += suffix;
    pairs.append(qMakePair(attributeName(type), value));
    // The buffer can be released here because fromUtf8 has copied the text. The length passed
    // counts the terminating zero and is at least 1.
    if (buffer != nullptr)
      (void)mrvDeleteBuffer(buffer, length > 0 ? length : 1);
  }
  return 0;
}
