/*
 * Turns the signed attributes of a CMS signer into readable text in one of four languages.
 * getAttribute picks an attribute from the stored list and passes it to signedAttributeToString,
 * which chooses a branch by the attribute's identifier, decodes the value into a typed ASN.1
 * object and appends the text through a Renderer. The fixed phrases sit in tables with one column
 * per language. A value that is missing or cannot be decoded becomes a phrase in the text, so
 * getAttribute still returns 0 for it.
 */
#include "src/api/cades/signaturepropertiespkcs7.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "algnames.h"
#include "asnbool.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "src/src/names/dnutils.h"
#include "essattr.h"
#include "issuerserial.h"
#include "seqparts.h"
#include "signerinfo.h"
#include "src/api/cades/commitmenttypeindication.h"
#include "src/api/cades/signaturepolicyid.h"
#include "urifmt.h"
#include "x509time.h"

// --- SignedAttributesPkcs7 ---------------------------------------------------------

SignedAttributesPkcs7::SignedAttributesPkcs7()
    : m_present(false), m_attributes(), m_signingTime(), m_hasSigningTime(false), m_sgnCertHash(),
      m_sgnCertHashAlgo(static_cast<LvHashAlgo>(0)), m_messageDigest()
{
}

SignedAttributesPkcs7::~SignedAttributesPkcs7() {}

// m_present decides, not the list, so a signer without signed attributes counts 0 whatever
// m_attributes holds.
long SignedAttributesPkcs7::getAttributesCount() { return m_present ? m_attributes.GetCount() : 0; }

int SignedAttributesPkcs7::getAttribute(long index, SignedAttributeType* type, void** buffer, long* length,
                                        ml::Lang lang)
{
  // Every argument is checked before anything is written or allocated, so a result of 20 leaves
  // the caller's variables as they were and nothing to release.
  if (!m_present || index < 0 || index >= m_attributes.GetCount() || type == nullptr || buffer == nullptr ||
      length == nullptr)
    return 20;
  // The list is reached by position only, so it is walked from the head: index 0 takes no step,
  // index 2 takes two. The bounds check above keeps the position from running off the end.
  __ListPosition* p = m_attributes.GetHeadPosition();
  for (long i = 0; i < index; ++i)
    m_attributes.GetNext(p);
  Attribute* attribute = ASNsetList<Attribute>::GetAt(p);
  SignedAttributeType code = SIGATTR_UNKNOWN;
  std::string text;
  signedAttributeToString(attribute, code, text, lang);
  // The trailing parentheses zero the array, so copying the text without its terminator still
  // leaves a terminated string. The length handed out counts that zero: "Data" gives 5.
  char* out = new char[text.size() + 1]();
  std::memcpy(out, text.data(), text.size());
  *type = code;
  *buffer = out;
  *length = static_cast<long>(text.size() + 1);
  return 0;
}

// --- texts -------------------------------------------------------------------------

namespace {

using Texts = const char* const[4];

// The column of a language; the interface refuses other numbers before it
// gets here, and anything else reads the English column.
int column(ml::Lang lang)
{
  // The language number is used directly as the column, and each table here lists Polish, English,
  // Ukrainian and Russian in that order. A new language needs a fifth entry in every table and a
  // wider range here.
  const int n = static_cast<int>(lang);
  return n >= 0 && n <= 3 ? n : 1;
}

// Table C: the commitment types 1.2.840.113549.1.9.16.6.1 to .6.
const char* const kCommitments[6][4] = {
    {"Potwierdzenie pochodzenia (Proof of origin)", "Proof of origin", "Доказ походження (Proof of origin)",
     "Доказательство происхождения (Proof of origin)"},
    {"Potwierdzenie otrzymania (Proof of receipt)", "Proof of receipt", "Доказ отримання (Proof of receipt)",
     "Подтверждение получения (Proof of receipt)"},
    {"Potwierdzenie dostarczenia (Proof of delivery)", "Proof of delivery", "Доказ доставки (Proof of delivery)",
     "Подтверждение доставки (Proof of delivery)"},
    {"Potwierdzenie wysłania/nadania (Proof of sender)", "Proof of sender", "Доказ відправки (Proof of sender)",
     "Подтверждение отправки (Proof of sender)"},
    {"Formalne zatwierdzenie (Proof of aproval)", "Proof of aproval", "Доказ схвалення (Proof of aproval)",
     "Доказательство утверждения (Proof of aproval)"},
    {"Potwierdzenie utworzenia (Proof of creation)", "Proof of creation", "Доказ створення (Proof of creation)",
     "Доказательство создания (Proof of creation)"},
};
Texts kUnknownIdentifier = {"Nieznany identyfikator. OID: ", "Unknown identifier. OID: ",
                            "Невідомий ідентифікатор (Unknown identifier). OID: ",
                            "Неизвестный идентификатор (Unknown identifier). OID: "};

// Table D: the content types 1.2.840.113549.1.7.1 to .6.
const char* const kContentTypes[6][4] = {
    {"Dane (data)", "Data", "Дані (Data)", "Данные(Data)"},
    {"Podpisane dane ( signed data)", "Signed data", "Підписані дані ( signed data)",
     "Подписанные данные ( signed data)"},
    {"Enveloped data", "Enveloped data", "Enveloped data", "Enveloped data"},
    {"Enveloped and signed data", "Enveloped and signed data", "Enveloped and signed data",
     "Enveloped and signed data"},
    {"Digested Data", "Digested Data", "Digested Data", "Digested Data"},
    {"Zaszyfrowane dane ( encrypted data)", "Encrypted data", "Зашифровані дані ( encrypted data)",
     "Зашифрованные данные ( encrypted data)"},
};

// Table L.
Texts kSignedFileName = {"Nazwa podpisanego pliku: ", "The name of the signed file: ",
                         "Підписане ім'я файлу (The name of the signed file): ",
                         "Имя подписанного файла (The name of the signed file): "};
Texts kDigestAlgorithm = {"Algorytm skrótu: ", "Digest algorithm: ", "Алгоритм хешування (Digest algorithm): ",
                          "Алгоритм хеширования (Digest algorithm):"};
Texts kCertificateDigest = {"Skrót certyfikatu: ", "Certificate digest: ",
                            "Хеш сертифіката (Certificate digest): ", "Хэш сертификата (Certificate digest):"};
Texts kImplied = {"Domniemana ( implied).", "Implied ", "Мається на увазі( implied).", "Подразумевается( implied)."};
Texts kPolicyIdentifier = {"Identyfikator polityki:", "Policy Identifier: ",
                           "Ідентифікатор політики (Policy Identifier):",
                           "Идентификатор политики (Policy Identifier):"};
Texts kDigest = {"Skrót: ", "Digest: ", "Ярлик (Digest): ", "Ярлык (Digest): "};
Texts kPolicyQualifiers = {"Kwalifikatory polityki: ", "Policy qualifiers: ",
                           "Кваліфікатори політики(Policy qualifiers): ", "Квалификаторы политики(Policy qualifiers):"};
Texts kUnknownPolicyQualifier = {"Nieznany kwalifikator polityki", "Unknown policy qualifier",
                                 "Невідомий кваліфікатор політики (Unknown policy qualifier)",
                                 "Неизвестный квалификатор политики (Unknown policy qualifier)"};
Texts kEmpty = {"Pusty", "Empty", "Порожній (Empty)", "Пустой (Empty)"};
Texts kInvalidFormat = {"Nieprawidłowy format atrybutu: ", "Invalid attribute format: ",
                        "Неправильний формат атрибута (Invalid attribute format): ",
                        "Недопустимый формат атрибута (Invalid attribute format): "};
Texts kReadingError = {"Błąd odczytu atrybutu: ", "Attribute reading error: ",
                       "Помилка читання атрибута (Attribute reading error): ",
                       "Ошибка чтения атрибута (Attribute reading error):"};

// Both prefixes end in a dot, so arcNumber finds the number of the last arc directly after them.
const char kCommitmentArc[] = "1.2.840.113549.1.9.16.6.";
const char kContentTypeArc[] = "1.2.840.113549.1.7.";

std::string hex(const char* data, long n)
{
  // Null data or a length of zero or less gives an empty string, so callers can pass the memory of
  // an empty value unchecked.
  std::string out;
  if (data != nullptr && n > 0)
    Bin2HexString(data, static_cast<unsigned long>(n), out);
  return out;
}

// The length comes from `value` and the octets from `data`, so both must belong to the same
// object. Only the contents are shown, without tag and length octets.
std::string contentsHex(const ASNobject& value, const char* data) { return hex(data, value.lenOfBody()); }

std::string integerHex(ASNinteger& value)
{
  // asnIntToHex is given no buffer size, so the room must be set aside beforehand: two digits for
  // each content octet and three more. A 20-octet serial number gets 43 characters, and a length
  // of zero or less is counted as one octet, which gives 5.
  std::vector<char> buf(2 * static_cast<std::size_t>(value.getContentsLength() > 0 ? value.getContentsLength() : 1) + 3);
  asnIntToHex(value, buf.data());
  return buf.data();
}

// Octets as text up to the first zero octet.
std::string textUpToZero(const char* data, long n)
{
  if (data == nullptr || n <= 0)
    return std::string();
  // The search is bounded by `n` because the octets need not end in a zero. Five octets "abc", 0,
  // "x" give "abc"; without a zero all `n` octets are taken.
  const void* zero = std::memchr(data, 0, static_cast<std::size_t>(n));
  return std::string(data, zero ? static_cast<const char*>(zero) - data : n);
}

std::string dotted(const ASNobjectId& oid)
{
  std::string s;
  // The limit of 511 leaves one octet of the 512 for the terminating zero. Callers therefore have
  // to cope with an empty result.
  oid.convToString(s);
  // Written into a buffer of 512 octets: a longer identifier renders as nothing.
  return s.size() <= 511 ? s : std::string();
}

// The number N of an identifier `arc`N with N from 1 to `last`, else 0.
int arcNumber(const std::string& dottedOid, const char* arc, int last)
{
  const std::size_t n = std::strlen(arc);
  // Exactly one character may follow the prefix. With kCommitmentArc, "1.2.840.113549.1.9.16.6.3"
  // gives 3, while an ending of "6.12" is one character too long and gives 0. For this reason
  // `last` cannot usefully exceed 9.
  if (dottedOid.size() != n + 1 || dottedOid.compare(0, n, arc) != 0)
    return 0;
  // A character that is not a digit falls outside 1 to `last` and is refused by the same range
  // test that refuses 0.
  const int k = dottedOid[n] - '0';
  return k >= 1 && k <= last ? k : 0;
}

std::string digestName(const ASNobjectId& oid)
{
  std::string name;
  // Only the name is wanted, so the other two outputs are passed as null. An algorithm that is not
  // recognised gives an empty name, and the label before it then stands alone in the text.
  if (digestOidToParameters(oid, nullptr, nullptr, &name) == 0)
    return std::string();
  return name;
}

const ASNany* firstValue(const Attribute& a)
{
  // An attribute whose set of values is empty has no head position. The null returned for it is
  // what load and the tag checks treat as a missing value.
  __ListPosition* p = a.attrValues.GetHeadPosition();
  return p != nullptr ? ASNsetList<ASNany>::GetAt(p) : nullptr;
}

// The null test must come first, since the value is dereferenced to decode it. Only a result of
// exactly 1 counts as decoded, and after a failure the callers do not use the target.
bool load(ASNobject& target, const ASNany* value) { return value != nullptr && (target << *value) == 1; }

// Appends phrases to a string it does not own, so that string must outlive it. The language is
// reduced to a column once, in the constructor, which keeps m_col within 0 to 3 for every table
// lookup.
class Renderer {
public:
  Renderer(std::string& text, ml::Lang lang) : m_text(text), m_col(column(lang)) {}

  // The array parameter is really a pointer, so the bound of four rests on m_col and is not
  // checked here.
  void row(Texts t) { m_text += t[m_col]; }
  // Used where the value is missing or has the wrong tag; readingError is for a value that could
  // not be decoded. The name tells the reader which attribute it was.
  void invalidFormat(const char* name)
  {
    row(kInvalidFormat);
    m_text += name;
  }
  void readingError(const char* name)
  {
    row(kReadingError);
    m_text += name;
  }
  std::string& text() { return m_text; }
  int col() const { return m_col; }

private:
  std::string& m_text;
  int m_col;
};

// The value may be a UTCTime (tag 0x17) or a GeneralizedTime (tag 0x18). Any other tag, or no
// value, is reported as a wrong format before decoding is tried, so a reading error here means a
// time type with unreadable contents.
void renderSigningTime(const ASNany* value, Renderer& r)
{
  if (value == nullptr || (value->tag != 0x17 && value->tag != 0x18)) {
    r.invalidFormat("SIGATTR_PKCS9_SIGNING_TIME");
    return;
  }
  X509time time(TAG_UTCT_TIME);
  // The direct conversion is tried first. If it does not succeed, the value is decoded as a
  // GeneralizedTime and `time` is built from that, so both routes end in the same object for the
  // formatting below.
  if (seqparts::timeFromAny(*value, time) != 1) {
    ASNgenTime general;
    if (!load(general, value)) {
      r.readingError("SIGATTR_PKCS9_SIGNING_TIME");
      return;
    }
    time.build(general);
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  time.copyTime(&year, &month, &day, &hour, &minute, &second, false);
  // Six integers of at most 11 characters, five separators and the terminating zero need 72
  // octets, so 96 hold even field values outside the calendar.
  char buf[96];
  // The precision pads with zeros: 7 March 2024, 9:05:00 is written as 2024.03.07 09:05:00.
  std::snprintf(buf, sizeof buf, "%d.%2.2d.%2.2d %2.2d:%2.2d:%2.2d", year, month, day, hour, minute, second);
  r.text() += buf;
}

void renderPolicy(const Attribute& a, Renderer& r)
{
  // The text built for a value replaces the one of the value before.
  const std::size_t start = r.text().size();
  for (__ListPosition* p = a.attrValues.GetHeadPosition(); p != nullptr;) {
    const ASNany* value = ASNsetList<ASNany>::GetNext(p);
    // Cuts back to the length found on entry, which keeps whatever the caller had in the string.
    // With two decodable policies only the second is left, and when a later value fails only its
    // error phrase is.
    r.text().resize(start);
    // A policy value is either NULL, for an implied policy, or a SignaturePolicyId, so the NULL is
    // tried first and a failure to read it is not yet an error. An implied policy ends the loop,
    // and values after it are not looked at.
    ASNnull implied;
    if (load(implied, value)) {
      r.row(kImplied);
      return;
    }
    // Declared inside the loop so that each value is decoded into a fresh object, with no
    // qualifiers left from the one before.
    SignaturePolicyId policy;
    if (!load(policy, value)) {
      r.readingError("SIGATTR_ETSI_SIG_POLICY_ID");
      return;
    }
    std::string& t = r.text();
    r.row(kPolicyIdentifier);
    t += dotted(policy.sigPolicyId);
    t += '\t';
    r.row(kDigestAlgorithm);
    t += digestName(policy.sigPolicyHash.hashAlgorithm.algorithm);
    t += ". ";
    r.row(kDigest);
    t += contentsHex(policy.sigPolicyHash.hashValue, policy.sigPolicyHash.hashValue.getMemory());
    t += " (HEX)";
    // The flag, not the length of the list, decides: a policy with an empty qualifier list still
    // gets the heading, with nothing after it.
    if (!policy.sigPolicyQualifiersPresent)
      continue;
    t += "\r\n\t";
    r.row(kPolicyQualifiers);
    for (__ListPosition* q = policy.sigPolicyQualifiers.GetHeadPosition(); q != nullptr;) {
      const SigPolicyQualifierInfo* info = ASNsequenceList<SigPolicyQualifierInfo>::GetNext(q);
      if (info->sigPolicyQualifierId == "1.2.840.113549.1.9.16.5.1") {
        t += "\t\tURI: ";
        // The contents of the ANY are the characters of the URI itself. They are appended by
        // length because they carry no terminating zero of their own to rely on.
        const char* uri = info->sigQualifier.getMemory();
        if (uri != nullptr)
          t.append(uri, static_cast<std::size_t>(info->sigQualifier.lenOfBody()));
      } else if (info->sigPolicyQualifierId == "1.2.840.113549.1.9.16.5.2") {
        // The user notice is not shown.
      } else {
        t += "\t\t";
        r.row(kUnknownPolicyQualifier);
      }
    }
  }
}

}  // namespace

const char* commitmentTypeText(int k, ml::Lang lang)
{
  // Types count from 1 and rows from 0, so type 1 reads row 0. The range is tested before the
  // table is touched.
  return k >= 1 && k <= 6 ? kCommitments[k - 1][column(lang)] : "";
}

// `attribute` must not be null. Each branch sets `type` before it decodes the value, so an
// attribute with a bad value still reports its proper code beside the error phrase. Apart from the
// policy and unknown attributes, only the first value is rendered.
void signedAttributeToString(Attribute* attribute, SignedAttributeType& type, std::string& text, ml::Lang lang)
{
  Renderer r(text, lang);
  const ASNobjectId& id = attribute->attrType;
  const ASNany* first = firstValue(*attribute);

  if (id == "1.2.840.113549.1.9.4") {
    type = SIGATTR_PKCS9_MESSAGE_DIGEST;
    // The digest is the bare contents of an OCTET STRING (tag 0x04), so it can be shown straight
    // from the ANY without decoding it into another object.
    if (first != nullptr && first->tag == 0x04)
      text += contentsHex(*first, first->getMemory());
    else
      r.invalidFormat("SIGATTR_PKCS9_MESSAGE_DIGEST");
  } else if (id == "1.2.840.113549.1.9.16.2.16") {
    type = SIGATTR_PKCS9_COMMITMENT_TYPE_INDICATION;
    CommitmentTypeIndication commitment;
    if (!load(commitment, first)) {
      r.readingError("SIGATTR_PKCS9_COMMITMENT_TYPE_INDICATION");
      return;
    }
    const std::string oid = dotted(commitment.commitmentTypeId);
    // Identifier ...16.6.3 gives 3 and so the text for proof of delivery. Anything outside .1 to
    // .6 gives 0 and is shown by its identifier, which is blank if dotted found it too long.
    const int k = arcNumber(oid, kCommitmentArc, 6);
    if (k != 0) {
      text += kCommitments[k - 1][r.col()];
    } else {
      r.row(kUnknownIdentifier);
      text += oid;
    }
  } else if (id == "1.2.616.1.113615.20.10.10.10") {
    type = SIGATTR_SIGNED_FILE_NAME;
    ASNoctstr name(0);
    if (!load(name, first)) {
      r.readingError("");
      return;
    }
    r.row(kSignedFileName);
    // The file name ends at its first zero octet, so padding or a terminator stored with it does
    // not reach the text.
    text += textUpToZero(name.getMemory(), name.lenOfBody());
  } else if (id == "1.2.840.113549.1.9.10") {
    type = SIGATTR_PKCS9_ISSUER_AND_SERIAL_NUMBER;
    IssuerAndSerialNumber ias;
    if (!load(ias, first)) {
      r.readingError("SIGATTR_PKCS9_ISSUER_AND_SERIAL_NUMBER");
      return;
    }
    text += "DN: ";
    text += dnToUtf8String(ias.issuer, false, false, ';');
    text += ". SN: ";
    text += integerHex(ias.serialNumber);
    text += " (HEX)";
  } else if (id == "1.2.840.113549.1.9.25.4") {
    type = SIGATTR_PKCS9_SEQUENCE_NUMBER;
    // The tag is checked before decoding so that a value of another type is told apart from an
    // INTEGER (tag 0x02) that cannot be read.
    if (first == nullptr || first->tag != 0x02) {
      r.invalidFormat("SIGATTR_PKCS9_SEQUENCE_NUMBER");
      return;
    }
    ASNinteger number(0);
    if (!load(number, first)) {
      r.readingError("");
      return;
    }
    text += integerHex(number);
    text += " (HEX)";
  } else if (id == "1.2.840.113549.1.9.3") {
    type = SIGATTR_PKCS9_CONTENT_TYPE;
    if (first == nullptr || first->tag != 0x06) {
      r.invalidFormat("SIGATTR_PKCS9_CONTENT_TYPE");
      return;
    }
    ASNobjectId contentType;
    if (!load(contentType, first)) {
      r.readingError("SIGATTR_PKCS9_CONTENT_TYPE");
      return;
    }
    // Sized to the identifier: no length limit here.
    std::string oid;
    contentType.convToString(oid);
    const int k = arcNumber(oid, kContentTypeArc, 6);
    // Both arms have to be C strings for the conditional to have one type. `oid` lives until the
    // end of the branch, so the pointer is valid while it is appended.
    text += k != 0 ? kContentTypes[k - 1][r.col()] : oid.c_str();
  } else if (id == "1.2.840.113549.1.9.5") {
    type = SIGATTR_PKCS9_SIGNING_TIME;
    renderSigningTime(first, r);
  } else if (id == "1.2.840.113549.1.9.25.3") {
    type = SIGATTR_PKCS9_RANDOM_NONCE;
    if (first == nullptr || first->tag != 0x04) {
      r.invalidFormat("SIGATTR_PKCS9_RANDOM_NONCE");
      return;
    }
    text += contentsHex(*first, first->getMemory());
    text += " (HEX)";
  } else if (id == "1.2.840.113549.1.9.16.2.12") {
    type = SIGATTR_PKCS9_SIGNING_CERTIFICATE;
    SigningCertificate sc;
    __ListPosition* p = nullptr;
    // `p` is set only once the value has been decoded. An empty certificate list counts as a
    // reading error too, so GetAt below always has an entry to return.
    if (!load(sc, first) || (p = sc.certs.GetHeadPosition()) == nullptr) {
      r.readingError("SIGATTR_PKCS9_SIGNING_CERTIFICATE");
      return;
    }
    // Only the first entry is shown, because it is the one that names the signer's own
    // certificate; any others refer to further certificates.
    const ESSCertID* cert = ASNsequenceList<ESSCertID>::GetAt(p);
    r.row(kCertificateDigest);
    text += contentsHex(cert->certHash, cert->certHash.getMemory());
    text += " (HEX)";
  } else if (id == "1.2.840.113549.1.9.16.2.47") {
    type = SIGATTR_PKCS9_SIGNING_CERTIFICATE;
    // The second version reports the same type code as the first. Its entries name their hash
    // algorithm, which is therefore shown ahead of the digest, whereas the first version is fixed
    // to SHA-1 and shows the digest alone.
    SigningCertificateV2 sc;
    __ListPosition* p = nullptr;
    if (!load(sc, first) || (p = sc.certs.GetHeadPosition()) == nullptr) {
      r.readingError("SIGATTR_PKCS9_SIGNING_CERTIFICATE V2");
      return;
    }
    const ESSCertIDV2* cert = ASNsequenceList<ESSCertIDV2>::GetAt(p);
    r.row(kDigestAlgorithm);
    text += digestName(cert->hashAlgorithm.algorithm);
    text += ' ';
    r.row(kCertificateDigest);
    text += contentsHex(cert->certHash, cert->certHash.getMemory());
    text += " (HEX)";
  } else if (id == "1.2.840.113549.1.9.16.2.15") {
    type = SIGATTR_ETSI_SIG_POLICY_ID;
    // Takes the whole attribute and not `first`, since the rendering walks through all the values.
    renderPolicy(*attribute, r);
  } else if (id == "1.2.840.113549.1.9.16.2.4") {
    type = SIGATTR_PKCS9_CONTENT_HINT;
    ContentHints hints;
    if (!load(hints, first)) {
      r.readingError("SIGATTR_PKCS9_CONTENT_HINT");
      return;
    }
    text += "OID ";
    text += dotted(hints.contentType);
    // The description is optional. Without it the text ends after the identifier, with no colon.
    if (hints.descriptionPresent) {
      text += ": ";
      text += textUpToZero(hints.contentDescription.getMemory(), hints.contentDescription.lenOfBody());
    }
  } else {
    // An unlisted attribute is shown raw, so nothing in it is lost to the reader except an
    // identifier too long for dotted. With no values at all the text ends after the colon.
    type = SIGATTR_UNKNOWN;
    text += "OID ";
    text += dotted(id);
    text += ": ";
    for (__ListPosition* p = attribute->attrValues.GetHeadPosition(); p != nullptr;) {
      const ASNany* value = ASNsetList<ASNany>::GetNext(p);
      // Values follow one another with no separator but the suffix: a value with the single
      // content octet 01 and then an empty one read "01 (HEX)Empty" in English.
      if (value->lenOfBody() == 0) {
        r.row(kEmpty);
      } else {
        text += contentsHex(*value, value->getMemory());
        text += " (HEX)";
      }
    }
  }
}
