// The CMS signer's properties: construction and destruction, the simple
// accessors, and analyze, which reads the signer's algorithms, its signed
// attributes and its identifier, decides the starting form and hands over to
// the unsigned attributes (cmsunsigned.cpp).
#include <cstring>
#include <string>

#include "LvMgf.h"
#include "algmap.h"
#include "asnoids.h"
#include "essattr.h"
#include "seqparts.h"
#include "x509time.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/optapi_int.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/src/keys/msgctx.h"

namespace {

using Texts = const char* const[4];

// Works out what one CMS signer claims and keeps it for later steps, without checking the
// signature value itself. analyze settles the digests and the scheme, has the signed attributes
// read into m_signedAttributes and m_issuerAndSerialNumber, and moves form from 0 to 3 or 4 before
// the unsigned attributes are read. findCarriedSignerCertificate depends on those fields, so it
// belongs after analyze. A problem found on the way ends the analysis with a non-zero code. Beside
// this stand the recognition and ordering of time stamps and a guard that changes an option for
// the length of a scope.
Texts kUnknownDigest = {"Nieznany algorytm skrótu:", "Unknown digest algorithm:",
                        "Невідомий хеш-алгоритм (Unknown digest algorithm):",
                        "Неизвестный хеш-алгоритм (Unknown digest algorithm):"};
Texts kUnknownSignature = {"Nieznany algorytm podpisu:", "Unknown signature algorithm:",
                           "Невідомий алгоритм підпису (Unknown signature algorithm):",
                           "Неизвестный алгоритм подписи (Unknown signature algorithm):"};
Texts kBadPssParameters = {"Niepoprawne parametry algorytmu RSA-PSS", "Invalid RSA-PSS parameters",
                           "Неправильні параметри алгоритму RSA-PSS (Invalid RSA-PSS parameters)",
                           "Неверные параметры алгоритма RSA-PSS (Invalid RSA-PSS parameters)"};
Texts kPssHashMismatch = {"Niezgodny algorytm skrótu dla algorytmu RSA-PSS", "RSA-PSS hash algo mismatch",
                          "Несумісний хеш-алгоритм для алгоритму RSA-PSS (RSA-PSS hash algo mismatch)",
                          "Несовместимый алгоритм хеширования для алгоритма RSA-PSS (RSA-PSS hash algo mismatch)"};
Texts kBadMessageDigest = {"Błędny format atrybutu podpisanego 'MessageDigest'", "Invalid attribute format 'MessageDigest'",
                           "Неправильний формат підписаного атрибута (Invalid attribute format) 'MessageDigest'",
                           "Неверный формат подписанного атрибута (Invalid attribute format) 'MessageDigest'"};
Texts kNoSigningCertificate = {"Brak atrybutu podpisanego 'SigningCertificate'", "No 'SigningCertificate' attribute",
                               "Немає підписаного атрибута 'SigningCertificate' (No 'SigningCertificate' attribute)",
                               "Нет подписанного атрибута 'SigningCertificate' (No 'SigningCertificate' attribute)"};
Texts kBadSigningCertificate = {"Błędny format atrybutu 'SigningCertificate'", "Invalid attribute format 'SigningCertificate'",
                                "Неправильний формат атрибута (Invalid attribute format) 'SigningCertificate'",
                                "Неверный формат атрибута (Invalid attribute format) 'SigningCertificate'"};
// The content type the signer signed is not the one the message carries.
Texts kContentTypeMismatch = {"Niezgodny typ treści w atrybucie podpisanym 'ContentType'",
                              "Content type mismatch in attribute 'ContentType'",
                              "Невідповідний тип вмісту в підписаному атрибуті (Content type mismatch) 'ContentType'",
                              "Несоответствие типа содержимого в подписанном атрибуте (Content type mismatch) 'ContentType'"};

const char kNoContentDigest[] = "Brak obliczonego skrótu z podpisanej wiadomości";

// The index is the language's number, in the order Polish, English, Ukrainian, Russian used by the
// tables above; a number outside 0 to 3 gets the English text.
const char* text(Texts t, ml::Lang lang)
{
  const int n = static_cast<int>(lang);
  return t[n >= 0 && n <= 3 ? n : 1];
}

std::string dotted(const ASNobjectId& oid)
{
  std::string s;
  oid.convToString(s);
  return s;
}

// False means that no digest could be derived from the signature algorithm; analyze then falls
// back on the document digest, but only for the plain RSA identifiers.
bool digestOfSignatureAlgorithm(const AlgorithmIdentifier& algo, LvHashAlgo* hash)
{
  return signatureAlgoIdToDigestParameters(algo, hash, nullptr);
}

// 3 RSA-PSS, 0 RSA PKCS#1 v1.5, 1 DSA, 2 ECDSA; -1 for anything else.
int schemeOf(const ASNobjectId& oid)
{
  // The numbers matter beyond this function: analyze stores them as signatureScheme and uses them
  // as an index into its device messages. Identifiers that name only a key type, such as
  // 1.2.840.10045.2.1 for an EC key, count as their scheme too.
  if (isRsaPkcsPssSigAndDigOid(oid))
    return 3;
  if (oid == OID_RSA_ENC || oid == OID_RSA || isRsaPkcsV15SigAndDigOid(oid))
    return 0;
  if (oid == OID_DSA || isDsaSigAndDigOid(oid))
    return 1;
  if (oid == "1.2.840.10045.2.1" || isECDsaSigAndDigOid(oid))
    return 2;
  return -1;
}

// The list holds a running digest of some algorithm.
bool holdsADigest(const MessageDigestCtxList* md)
{
  if (md == nullptr)
    return false;
  // The loop relies on the order of the enumeration: an algorithm numbered outside the range from
  // SHA1 to SHA3_512 would not be found.
  for (int a = LV_HASH_DHF_ALGO_SHA1; a <= LV_HASH_DHF_ALGO_SHA3_512; ++a)
    if (md->getHashCtx(static_cast<LvHashAlgo>(a)) != nullptr)
      return true;
  return false;
}

// Null for an attribute with an empty value set, which callers must test; the value stays owned by
// the attribute.
const ASNany* firstValue(const Attribute& a)
{
  __ListPosition* p = a.attrValues.GetHeadPosition();
  return p != nullptr ? ASNsetList<ASNany>::GetAt(p) : nullptr;
}

// The claimed signing time, when the attribute's value is a readable time.
void readSigningTime(const Attribute& a, SignedAttributesPkcs7& sa)
{
  const ASNany* v = firstValue(a);
  if (v == nullptr)
    return;
  // Two readings are tried, the general helper first and then a plain generalized time. If both
  // fail, m_hasSigningTime is left as it was and the analysis goes on, since the time is only a
  // claim.
  X509time t(TAG_UTCT_TIME);
  if (seqparts::timeFromAny(*v, t) == 1) {
    sa.m_signingTime = t;
    sa.m_hasSigningTime = true;
    return;
  }
  ASNgenTime g;
  if ((g << *v) == 1) {
    sa.m_signingTime = g;
    sa.m_hasSigningTime = true;
  }
}

// The single directoryName of an ESS issuer-serial field, or null.
const DistinguishedName* directoryNameOf(const IssuerSerial& is)
{
  // Several names would leave open which one is the issuer, so exactly one is accepted. The result
  // points into the argument and lives no longer than it.
  if (is.issuer.GetCount() != 1)
    return nullptr;
  const GeneralName* g = ASNsequenceList<GeneralName>::GetAt(is.issuer.GetHeadPosition());
  if (g->getChosenType() != GeneralName::directoryName)
    return nullptr;
  return &g->directory.inner.dn;
}

}  // namespace

// --- construction -------------------------------------------------------------------

SignaturePropertiesPkcs7::SignaturePropertiesPkcs7(MRVctx* ctx, MsgCtx* msgCtx, SignedData* signedData,
                                                   SignerInfo* signerInfo, bool isTimeStampSigner,
                                                   bool ignoreMismatch)
    : SignatureProperties(ctx, isTimeStampSigner, ignoreMismatch), m_msgCtx(msgCtx), m_signedData(signedData),
      m_signerInfo(signerInfo), m_issuerAndSerialNumber(), m_msgDigests(nullptr), m_ownMsgDigests(nullptr),
      m_eciDigests(nullptr), m_signedAttributes(new SignedAttributesPkcs7()), m_contentGiven(false)
{
  // The object starts without a recognised form; analyze sets the real one.
  nestingLevel = 1;
  form = 0;
}

// Frees only what the object owns. The digests borrowed from m_msgCtx and the signed data stay
// with their owners, and the signer info is deleted only when m_contentGiven is set, because
// otherwise it belongs to someone else.
SignaturePropertiesPkcs7::~SignaturePropertiesPkcs7()
{
  delete m_signedAttributes;
  delete m_ownMsgDigests;
  if (m_contentGiven)
    delete m_signerInfo;
  for (SigInfo* s : m_counterSigInfos)
    delete s;
}

// The context's digests when there is a message context, otherwise the object's own. Either
// pointer is null until analyze has reached its content step.
MessageDigestCtxList* SignaturePropertiesPkcs7::getMessageDigest() const
{
  return m_msgCtx != nullptr ? m_msgDigests : m_ownMsgDigests;
}

// The list has no random access, so the iterator is stepped i times; an index past the end gives
// null. The object keeps ownership of the result.
SigInfo* SignaturePropertiesPkcs7::getCounterSignature(unsigned i)
{
  if (i >= m_counterSigInfos.size())
    return nullptr;
  auto it = m_counterSigInfos.begin();
  std::advance(it, i);
  return *it;
}

// Points at the object's own member, so it is never null; an empty issuer and serial number means
// that the signer was named by a key identifier and nothing supplied them.
IssuerAndSerialNumber* SignaturePropertiesPkcs7::getIssuerAndSerialNumber() const
{
  return const_cast<IssuerAndSerialNumber*>(&m_issuerAndSerialNumber);
}

// Null tells an absent certificate field from one that is present but empty.
const ASNsetList<SignedCertificate>* SignaturePropertiesPkcs7::getCertificates() const
{
  return m_signedData != nullptr && m_signedData->certificatesPresent ? &m_signedData->certificates : nullptr;
}

SignatureCrtValues* SignaturePropertiesPkcs7::getCrtValues() const { return const_cast<SignatureCrtValues*>(&m_crtValues); }

SignatureRevValues* SignaturePropertiesPkcs7::getRevValues() const { return const_cast<SignatureRevValues*>(&m_revValues); }

// Null stands for an empty list here, while the neighbouring getters hand out their member even
// when it is empty.
SignatureCrtRefs* SignaturePropertiesPkcs7::getCrtRefs() const
{
  return m_crtRefs.refs.empty() ? nullptr : const_cast<SignatureCrtRefs*>(&m_crtRefs);
}

SignatureCrlOrOcspRefs* SignaturePropertiesPkcs7::getCrlOrOcspRefs() const
{
  return const_cast<SignatureCrlOrOcspRefs*>(&m_crlOrOcspRefs);
}

// Meant for two calls: with a null buf it only stores the size, then the caller passes a buffer
// with its capacity in *len. For a 256-byte signature a capacity of 128 gives 34 and leaves *len
// at 128; a capacity of 512 succeeds and sets it to 256. m_signerInfo must be set.
int SignaturePropertiesPkcs7::getSignatureValueChecked(unsigned char* buf, unsigned* len) const
{
  if (len == nullptr)
    throw ZirizException("Assertion signatureLen != NULL failed in src/api/cmsanalysis.cpp");
  const ASNoctstr& sig = m_signerInfo->signature;
  const unsigned n = static_cast<unsigned>(sig.getContentsLength());
  if (buf == nullptr) {
    *len = n;
    return 0;
  }
  if (*len < n)
    return 34;
  // An empty signature may have no memory behind it, and memcpy must not be given a null pointer
  // even for zero bytes.
  if (n != 0)
    std::memcpy(buf, sig.getMemory(), n);
  *len = n;
  return 0;
}

// The same protocol for callers that do not need the result: too small a buffer leaves both buf
// and *len unchanged.
void SignaturePropertiesPkcs7::getSignatureValue(unsigned char* buf, unsigned* len) const
{
  (void)getSignatureValueChecked(buf, len);
}

// Searches the certificates carried in the message by the signer's identifier. A key identifier is
// tried first against the certificates' own and then through the signing-certificate hash;
// otherwise issuer and serial number decide. The result points into the signed data, and null
// means that no carried certificate fits.
const SignedCertificate* SignaturePropertiesPkcs7::findCarriedSignerCertificate() const
{
  const ASNsetList<SignedCertificate>* certs = getCertificates();
  if (certs == nullptr || m_signerInfo == nullptr)
    return nullptr;
  if (m_signerInfo->sidIsKeyId) {
    const ASNoctstr& wanted = m_signerInfo->subjectKeyIdentifier;
    for (__ListPosition* p = certs->GetHeadPosition(); p != nullptr;) {
      const SignedCertificate* c = ASNsetList<SignedCertificate>::GetNext(p);
      const Extension* e = c->tbsCertificate.extensions.inner.findExtension("2.5.29.14");
      ASNoctstr keyId;
      // An empty wanted identifier is ruled out first, since it would equal an empty one in a
      // certificate.
      if (wanted.getContentsLength() > 0 && e != nullptr && keyId.readFromOctStr(&e->extnValue, 0) > 0 &&
          keyId == wanted)
        return c;
    }
    // Without a certificate carrying that key identifier, the certificate the
    // signing-certificate attribute designates by its hash.
    const std::string& hash = m_signedAttributes->m_sgnCertHash;
    const LvHashAlgo algo = m_signedAttributes->m_sgnCertHashAlgo;
    int n = 0;
    // The stored hash must have exactly the length of its algorithm, for example 32 bytes for
    // SHA-256, and at most 64 because d below holds no more. Without these checks the comparison
    // could read past d or accept a truncated hash.
    if (hash.empty() || algo == 0 || digestToOidAndLen(algo, nullptr, &n) == nullptr || n <= 0 || n > 64 ||
        hash.size() != static_cast<std::size_t>(n))
      return nullptr;
    for (__ListPosition* p = certs->GetHeadPosition(); p != nullptr;) {
      const SignedCertificate* c = ASNsetList<SignedCertificate>::GetNext(p);
      unsigned char d[64];
      c->computeDigest(algo, d, sizeof d);
      if (std::memcmp(d, hash.data(), hash.size()) == 0)
        return c;
    }
    // A key-identifier signer ends here: issuer and serial number taken from the
    // signing-certificate attribute are not tried as a third way.
    return nullptr;
  }
  // An empty issuer and serial number names no certificate.
  const IssuerAndSerialNumber& ias = m_issuerAndSerialNumber;
  if (ias.issuer.GetCount() == 0 || ias.serialNumber.getContentsLength() == 0)
    return nullptr;
  for (__ListPosition* p = certs->GetHeadPosition(); p != nullptr;) {
    const SignedCertificate* c = ASNsetList<SignedCertificate>::GetNext(p);
    // Both parts must agree, because a serial number is unique only within one issuer.
    if (c->tbsCertificate.issuer == ias.issuer && c->tbsCertificate.serialNumber == ias.serialNumber)
      return c;
  }
  return nullptr;
}

// --- reports ------------------------------------------------------------------------

void SignaturePropertiesPkcs7::reportAnalysis(const std::string& message, bool warning) const
{
  // Without an owning context there is nowhere to report to; the caller still learns of the
  // problem from its return code.
  if (ownerCtx == nullptr)
    return;
  InfoFile::Tag tag(warning ? "W" : "E");
  tag.msgClass = warning ? 3 : 2;
  ownerCtx->report << tag << (std::string("Błąd podczas analizy podpisu: ") + message);
}

void SignaturePropertiesPkcs7::reportVerification(const char* message) const
{
  if (ownerCtx == nullptr)
    return;
  InfoFile::Tag tag("E");
  tag.msgClass = 2;
  ownerCtx->report << tag << (std::string("Błąd podczas weryfikacji podpisu: ") + message);
}

void SignaturePropertiesPkcs7::reportArchive(const char* message) const
{
  if (ownerCtx == nullptr)
    return;
  InfoFile::Tag tag("E");
  tag.msgClass = 2;
  ownerCtx->report << tag << (std::string("Błąd podczas weryfikacji postaci archiwalnej: ") + message);
}

// --- analyze ------------------------------------------------------------------------

int SignaturePropertiesPkcs7::analyze(ml::Lang lang)
{
  // Both structures are dereferenced throughout, so a missing one is treated as a programming
  // error and thrown, not returned as a code.
  if (m_signerInfo == nullptr || m_signedData == nullptr)
    throw ZirizException("Assertion m_signerInfo != NULL && m_signedData != NULL failed in src/api/cmsanalysis.cpp");
  SignerInfo& si = *m_signerInfo;

  // 1-3: the document digest and the digest of the signature value.
  LvHashAlgo docHash = static_cast<LvHashAlgo>(0);
  // The digest must be both known by its identifier and computable here, as the content is hashed
  // with it further down.
  if (digestOidToParameters(si.digestAlgorithm.algorithm, nullptr, &docHash) == nullptr ||
      !MessageDigestCtx::canDigest(docHash)) {
    reportAnalysis(std::string(text(kUnknownDigest, lang)) + dotted(si.digestAlgorithm.algorithm));
    return 92;
  }
  addMsgDgstAlgorithm(docHash);
  const ASNobjectId& sigOid = si.signatureAlgorithm.algorithm;
  LvHashAlgo sigHash = static_cast<LvHashAlgo>(0);
  // An algorithm that names its digest decides digestAlgorithm, so SHA-512 with RSA over a SHA-256
  // document digest gives SHA-512. Plain RSA names none and takes the document digest, SHA-256 in
  // the same example.
  if (digestOfSignatureAlgorithm(si.signatureAlgorithm, &sigHash)) {
    digestAlgorithm = sigHash;
  } else if (sigOid == OID_RSA_ENC || sigOid == OID_RSA) {
    digestAlgorithm = docHash;
  } else {
    reportAnalysis(std::string(text(kUnknownDigest, lang)) + dotted(sigOid));
    return 92;
  }

  // 4: the digests of the content.
  if (m_msgCtx != nullptr) {
    // Borrowed from the message context, which must therefore outlive this object's use of them.
    m_msgDigests = &m_msgCtx->digests;
    m_eciDigests = &m_msgCtx->detachedDigests;
  } else {
    // Deleting the earlier list lets analyze run again on the same object without leaking it or
    // hashing the content on top of old state.
    delete m_ownMsgDigests;
    m_ownMsgDigests = new MessageDigestCtxList();
    m_ownMsgDigests->addIfNotPresent(docHash);
    m_ownMsgDigests->init();
    // Content given separately takes precedence over content embedded in the message. With
    // neither, the list is initialised but fed nothing.
    if (m_contentGiven) {
      m_ownMsgDigests->step(reinterpret_cast<const unsigned char*>(m_content.data()), m_content.size(), "content");
    } else if (m_signedData->encapContentInfo.contentPresent) {
      const ASNoctstr& c = m_signedData->encapContentInfo.content.inner;
      m_ownMsgDigests->step(reinterpret_cast<const unsigned char*>(c.getMemory()),
                            static_cast<unsigned long>(c.getContentsLength()), "eContent");
    }
  }

  // 5-7: the scheme, and what the configured device can verify.
  form = 0;
  const int scheme = schemeOf(sigOid);
  if (scheme < 0) {
    reportAnalysis(std::string(text(kUnknownSignature, lang)) + dotted(sigOid));
    return 89;
  }
  signatureScheme = scheme;
  signatureAlgorithm = si.signatureAlgorithm;
  // With device type 2 only scheme 0, RSA PKCS#1 v1.5, goes on. The texts are indexed by scheme,
  // so their order must follow schemeOf; entry 0 is null because it cannot be reached.
  if (ownerCtx != nullptr && ownerCtx->cfgManager.getDevType() == 2 && scheme != 0) {
    static const char* const kDevice[4] = {nullptr, "Brak wsparcia dla weryfikacji DSA na urządzeniu Tessarin Vorta",
                                           "Brak wsparcia dla weryfikacji ECDSA na urządzeniu Tessarin Vorta",
                                           "Brak wsparcia dla weryfikacji RSA-PSS na urządzeniu Tessarin Vorta"};
    reportAnalysis(kDevice[scheme]);
    return 137;
  }

  // 8: a digest of the content must be at hand.
  if (!m_contentGiven && !ignoreDigestMismatch) {
    if (!holdsADigest(getMessageDigest())) {
      reportAnalysis(kNoContentDigest);
      return 89;
    }
  }

  // 9: the RSASSA-PSS parameters name the same digest.
  if (scheme == 3) {
    LvHashAlgo pssHash = static_cast<LvHashAlgo>(0), mgfHash = static_cast<LvHashAlgo>(0);
    unsigned long salt = 0, trailer = 0;
    LvMgfAlgo mgf = LV_MGF_ALGO_MGF1;
    if (!rsaPssAlgoIdToSignatureParams(signatureAlgorithm, &pssHash, &salt, &mgf, &mgfHash, &trailer, nullptr)) {
      reportAnalysis(text(kBadPssParameters, lang));
      return 89;
    }
    // The comparison is with the digest of the signature value, not with the document digest:
    // those two may differ. Unreadable parameters and a different hash both give 89.
    if (pssHash != digestAlgorithm) {
      reportAnalysis(text(kPssHashMismatch, lang));
      return 89;
    }
  }

  // 10-11: a plain CMS signer.
  form = 3;
  if (!si.signedAttrsPresent) {
    // A signer named by its key identifier is looked up by it during path
    // building; its issuer and serial number stay empty.
    if (!si.sidIsKeyId)
      m_issuerAndSerialNumber = si.issuerAndSerialNumber;
    // Without signed attributes the analysis ends successfully at form 3, and the unsigned
    // attributes are not read.
    m_signedAttributes->m_present = false;
    return 0;
  }
  // The signed attributes come first because they fix the form and the signer's identifier; an
  // error there stops before the unsigned ones are touched.
  const int r = analyzeSignedAttributes(lang);
  if (r != 0)
    return r;
  return analyzeUnsignedAttributes(false);
}

// Collects the attributes in one pass and judges them afterwards, so their order in the message
// does not matter. Returns 0 with form still 3 when there is no signing-certificate attribute, 0
// with form 4 when one was read, and otherwise an error code.
int SignaturePropertiesPkcs7::analyzeSignedAttributes(ml::Lang lang)
{
  SignerInfo& si = *m_signerInfo;
  SignedAttributesPkcs7& sa = *m_signedAttributes;
  // 12-13
  sa.m_present = true;
  sa.m_attributes = si.signedAttrs;
  if (!si.sidIsKeyId)
    m_issuerAndSerialNumber = si.issuerAndSerialNumber;
  const Attribute* messageDigest = nullptr;
  const Attribute* signingCertificate = nullptr;
  const Attribute* signingCertificateV2 = nullptr;
  const Attribute* contentType = nullptr;
  // Identifiers not listed here are passed over. If a type occurs twice the later attribute
  // replaces the earlier one, and for the signing time the last readable value stays.
  for (__ListPosition* p = si.signedAttrs.GetHeadPosition(); p != nullptr;) {
    const Attribute* a = ASNsetList<Attribute>::GetNext(p);
    if (a->attrType == "1.2.840.113549.1.9.4")
      messageDigest = a;
    else if (a->attrType == "1.2.840.113549.1.9.16.2.12")
      signingCertificate = a;
    else if (a->attrType == "1.2.840.113549.1.9.16.2.47")
      signingCertificateV2 = a;
    else if (a->attrType == "1.2.840.113549.1.9.3")
      contentType = a;
    else if (a->attrType == "1.2.840.113549.1.9.5")
      readSigningTime(*a, sa);
  }

  // 14: one non-empty message digest.
  const ASNany* md = messageDigest != nullptr ? firstValue(*messageDigest) : nullptr;
  // The null test has to come first: a non-null md proves that messageDigest is set, which the
  // next condition dereferences.
  if (md == nullptr || messageDigest->attrValues.GetCount() != 1 || md->lenOfBody() == 0) {
    reportAnalysis(text(kBadMessageDigest, lang));
    return 89;
  }
  sa.m_messageDigest.assign(md->getMemory(), static_cast<std::size_t>(md->lenOfBody()));

  // The content type the signer signed must be the type of the content it
  // signed (a counter-signer signs a signature value and has none).
  if (contentType != nullptr && !m_contentGiven) {
    // An absent attribute is accepted, but a present one must hold a single object identifier
    // equal to the message's content type. Signed data of type A carrying an attribute for type B
    // gives 89.
    const ASNany* v = firstValue(*contentType);
    ASNobjectId signedType;
    if (contentType->attrValues.GetCount() != 1 || v == nullptr || (signedType << *v) != 1 ||
        !(signedType == m_signedData->encapContentInfo.contentType)) {
      reportAnalysis(text(kContentTypeMismatch, lang));
      return 89;
    }
  }

  // 15: no signing-certificate attribute.
  if (signingCertificate == nullptr && signingCertificateV2 == nullptr) {
    // A time stamp signer must name its certificate; for any other signer its absence only means
    // that form stays 3.
    if (isTimeStamp) {
      reportAnalysis(text(kNoSigningCertificate, lang));
      return 89;
    }
    return 0;
  }
  // 16-18: version 1 takes precedence.
  const int r = signingCertificate != nullptr ? readSigningCertificate(*signingCertificate, false, lang)
                                              : readSigningCertificate(*signingCertificateV2, true, lang);
  if (r != 0)
    return r;
  // 19
  form = 4;
  return 0;
}

// Takes the hash of the signer's certificate from the first identifier in the attribute; further
// identifiers are not looked at. For a signer named by its key identifier it also supplies the
// missing issuer and serial number. The analysis fields are written as it goes, so after an error
// they may be partly filled.
int SignaturePropertiesPkcs7::readSigningCertificate(const Attribute& attribute, bool version2, ml::Lang lang)
{
  SignedAttributesPkcs7& sa = *m_signedAttributes;
  const ASNany* value = firstValue(attribute);
  // Points into v1 or v2 below, which are declared at function level so that it is still valid
  // after the branches.
  const IssuerSerial* issuerSerial = nullptr;
  bool hasIssuerSerial = false;
  SigningCertificate v1;
  SigningCertificateV2 v2;
  if (value == nullptr) {
    reportAnalysis(text(kBadSigningCertificate, lang));
    return 89;
  }
  const int loaded = version2 ? (v2 << *value) : (v1 << *value);
  // Zero from the decoder has a code of its own, 100, and is not reported here; any other result
  // except 1 is a format error.
  if (loaded == 0)
    return 100;
  if (loaded != 1) {
    reportAnalysis(text(kBadSigningCertificate, lang));
    return 89;
  }
  if (!version2) {
    __ListPosition* p = v1.certs.GetHeadPosition();
    if (p == nullptr) {
      reportAnalysis(text(kBadSigningCertificate, lang));
      return 89;
    }
    const ESSCertID* id = ASNsequenceList<ESSCertID>::GetAt(p);
    // Version 1 has no algorithm field and is always SHA-1, so exactly 20 bytes are accepted.
    if (id->certHash.getContentsLength() != 20) {
      reportAnalysis(text(kBadSigningCertificate, lang));
      return 89;
    }
    sa.m_sgnCertHash.assign(id->certHash.getMemory(), 20);
    sa.m_sgnCertHashAlgo = LV_HASH_DHF_ALGO_SHA1;
    issuerSerial = &id->issuerSerial;
    hasIssuerSerial = id->issuerSerialPresent;
  } else {
    __ListPosition* p = v2.certs.GetHeadPosition();
    if (p == nullptr) {
      reportAnalysis(text(kBadSigningCertificate, lang));
      return 89;
    }
    const ESSCertIDV2* id = ASNsequenceList<ESSCertIDV2>::GetAt(p);
    LvHashAlgo h = static_cast<LvHashAlgo>(0);
    int n = 0;
    // Version 2 names its algorithm, and the hash must have that algorithm's length: SHA-256 with
    // 20 bytes is refused, with 32 it passes.
    if (digestOidToParameters(id->hashAlgorithm.algorithm, &n, &h) == nullptr ||
        id->certHash.getContentsLength() != n) {
      reportAnalysis(text(kBadSigningCertificate, lang));
      return 89;
    }
    sa.m_sgnCertHash.assign(id->certHash.getMemory(), static_cast<std::size_t>(n));
    sa.m_sgnCertHashAlgo = h;
    issuerSerial = &id->issuerSerial;
    hasIssuerSerial = id->issuerSerialPresent;
  }
  // A signer named by issuer and serial number already has them from the signer info, which is not
  // overwritten. For a key-identifier signer the field is optional, but if present it must hold
  // one directory name.
  if (m_signerInfo->sidIsKeyId && hasIssuerSerial) {
    const DistinguishedName* issuer = directoryNameOf(*issuerSerial);
    if (issuer == nullptr) {
      reportAnalysis(text(kBadSigningCertificate, lang));
      return 89;
    }
    m_issuerAndSerialNumber.serialNumber = issuerSerial->serial;
    m_issuerAndSerialNumber.issuer = *issuer;
  }
  return 0;
}

// --- time stamps ---------------------------------------------------------------------

bool recogniseTimeStampToken(ContentInfo<SignedData>* token, TimeStampTokenInfo* info, LvHashAlgo* algo)
{
  // Tells whether a token has the shape of a time stamp: embedded content of type TSTInfo, exactly
  // one signer, and an imprint with a known digest. Neither the token's signature nor the
  // imprint's value is checked.
  if (token == nullptr || info == nullptr || algo == nullptr || !token->contentPresent)
    return false;
  SignedData& sd = token->content.inner;
  if (!sd.encapContentInfo.contentPresent || !(sd.encapContentInfo.contentType == OID_CT_TSTInfo) ||
      sd.signerInfos.GetCount() != 1)
    return false;
  TimeStampTokenInfo decoded;
  if (decoded.readFromOctStr(&sd.encapContentInfo.content.inner, 0) <= 0)
    return false;
  // The information is decoded into a local and copied out only after this last test, so a refused
  // token leaves info and algo untouched.
  LvHashAlgo h = static_cast<LvHashAlgo>(0);
  if (digestOidToParameters(decoded.messageImprint.hashAlgorithm.algorithm, nullptr, &h) == nullptr)
    return false;
  *info = decoded;
  *algo = h;
  return true;
}

void SignaturePropertiesPkcs7::insertArchiveTimeStamp(std::shared_ptr<TimeStampToken> token)
{
  // Newest first, by generation time; equal times keep the order met.
  auto it = m_archiveTimeStamps.begin();
  // Passes every stamp that is not older than the new one. With stamps of 12:00 and 10:00 in the
  // list, one of 11:00 passes the first and goes in before the second. The token must not be null.
  while (it != m_archiveTimeStamps.end() && !((*it)->tstInfo.genTime < token->tstInfo.genTime))
    ++it;
  m_archiveTimeStamps.insert(it, std::move(token));
}

// --- option guard ---------------------------------------------------------------------

// The option calls start a call of their own and clear the context's warnings;
// a guard inside an operation keeps the warnings that operation gathered.
MrvOptionGuard::MrvOptionGuard(MRVctx* ctx, long id, long value) : m_ctx(ctx), m_id(id), m_saved(0)
{
  // A null context makes the guard do nothing, here and in the destructor.
  if (m_ctx == nullptr)
    return;
  const auto warnings = m_ctx->warnings;
  // The old value has to be read before the new one is set, since the destructor restores it from
  // m_saved.
  mrvGetOptionInt(m_ctx, m_id, &m_saved);
  mrvSetOptionInt(m_ctx, m_id, value);
  m_ctx->warnings = warnings;
}

// Restores on every way out of the scope, including exceptions. Nested guards on the same option
// unwind in reverse order, so the outermost one brings back the first value.
MrvOptionGuard::~MrvOptionGuard()
{
  if (m_ctx == nullptr)
    return;
  const auto warnings = m_ctx->warnings;
  mrvSetOptionInt(m_ctx, m_id, m_saved);
  m_ctx->warnings = warnings;
}
