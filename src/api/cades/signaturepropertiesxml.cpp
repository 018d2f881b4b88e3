// The XML signature as the signature verifier sees it; see the header.
#include "src/api/cades/signaturepropertiesxml.h"

#include <cstdio>
#include <cstring>

#include <libxml/tree.h>

#include "Base64.h"
#include "crl.h"
#include "ocspresp.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/misc/algnames.h"
#include "src/misc/messagedigests.h"
#include "src/src/names/conv_xml.h"
#include "src/src/validation/ltvitems.h"
#include "src/xml/libxmlsignature/xadeslongforms.h"
#include "src/xml/libxmlsignature/xmlb64transform.h"
#include "src/xml/libxmlsignature/xmlc14transform.h"
#include "src/xml/libxmlsignature/xmlconst.h"
#include "src/xml/libxmlsignature/xmlctx.h"
#include "src/xml/libxmlsignature/xmlmisc.h"
#include "src/xml/libxmlsignature/xmlsigcreator.h"
#include "src/xml/libxmlsignature/xmlsignature.h"

// Turns an already parsed XML signature into the typed values, time-stamp tokens and digests a
// verifier asks for, and writes two longer forms back into the same XML tree. The work centres on
// analyze, which has the signature's properties parsed, then fills the value, time-stamp and
// counter-signature containers, then derives the form, signed attributes, signer and certificates.
// The getters mostly hand out what analyze stored, so they are useful after it has returned 0. The
// digest getters instead compute from the parser's state when called. Malformed content is raised
// as MrvApiException in the readers, and analyze turns it into a return code.
bool recogniseTimeStampToken(ContentInfo<SignedData>* token, TimeStampTokenInfo* info, LvHashAlgo* algo);

namespace {

std::string textOf(xmlNode* n)
{
  // libxml2 returns a fresh allocation holding the text of the node and its descendants. It is
  // copied into the string before being freed, and a null result becomes an empty string.
  xmlChar* c = xmlNodeGetContent(n);
  std::string out = c != nullptr ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return out;
}

// The DER in an element's Base64 content; 89 when empty or not Base64.
std::string derIn(xmlNode* n)
{
  const std::string text = textOf(n);
  XmlB64MemoryTransform b64(true);
  b64.execute(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned long>(text.size()));
  std::string out = b64.output();
  if (out.empty())
    throw MrvApiException(xmlcode::kInvMsg);
  return out;
}

// Reads `der` whole into `o`; 89 otherwise.
void readWhole(ASNobject& o, const std::string& der)
{
  // The byte count is what proves the value was read whole. If 102 bytes come in and the object
  // ends after 100, the two trailing bytes make the counts differ and the value is refused. A
  // throwing decoder is mapped to -1, which no buffer size can equal, so both failures leave
  // through the same exception.
  long n = 0;
  try {
    n = o.readFromBuff(der.data(), static_cast<long>(der.size()), 0);
  } catch (...) {
    n = -1;
  }
  if (n != static_cast<long>(der.size()))
    throw MrvApiException(xmlcode::kInvMsg);
}

std::string digestOf(LvHashAlgo algo, const std::string& data)
{
  MessageDigestCtx d(algo);
  d.init();
  d.step(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()), "xml");
  d.finish();
  std::string out;
  // Digest failure has a code of its own, 92, so it can be told apart from the kInvMsg raised for
  // unreadable content.
  if (d.getHash(out) != 1)
    throw MrvApiException(92);
  return out;
}

bool named(xmlNode* n, const char* name) { return XmlCheckNodeName(n, name, nullptr); }

}  // namespace

// The order of these tests defines the indexes getAttribute accepts, and the size of the result is
// the attribute count. A new property needs a line here and a case in text. The commitment type
// has no flag of its own: a non-empty URI is its presence.
std::vector<SignedAttributeType> SignedAttributesXml::kinds() const
{
  std::vector<SignedAttributeType> out;
  if (hasSigningTime)
    out.push_back(SIGATTR_XADES_SIGNING_TIME);
  if (hasSgnCert)
    out.push_back(SIGATTR_XADES_SIGNING_CERTIFICATE);
  if (!commitment.empty())
    out.push_back(SIGATTR_XADES_COMMITMENT_TYPE);
  if (hasPolicy)
    out.push_back(SIGATTR_XADES_SIGNATURE_POLICY);
  if (hasProductionPlace)
    out.push_back(SIGATTR_XADES_PRODUCTION_PLACE);
  if (hasSignerRole)
    out.push_back(SIGATTR_XADES_SIGNER_ROLE);
  if (hasDataObjectFormat)
    out.push_back(SIGATTR_XADES_DATA_OBJECT_FORMAT);
  return out;
}

std::string SignedAttributesXml::text(SignedAttributeType type, ml::Lang lang) const
{
  const int n = static_cast<int>(lang);
  // A language outside 0 to 3 falls back to column 1, the English label, which keeps the index
  // inside the four-entry table.
  const int col = n >= 0 && n <= 3 ? n : 1;
  switch (type) {
  case SIGATTR_XADES_SIGNING_TIME: {
    char buf[96];
    // The precision of two pads with zeros, so 5 March 2024, 9:07:02 becomes "2024.03.05
    // 09:07:02".
    std::snprintf(buf, sizeof buf, "%d.%2.2d.%2.2d %2.2d:%2.2d:%2.2d", signingTime.year, signingTime.month,
                  signingTime.day, signingTime.hour, signingTime.minute, signingTime.second);
    return buf;
  }
  case SIGATTR_XADES_SIGNING_CERTIFICATE: {
    static const char* const labels[4] = {"Skrót certyfikatu: ", "Certificate digest: ",
                                          "Хеш сертифіката (Certificate digest): ",
                                          "Хэш сертификата (Certificate digest):"};
    static const char hex[] = "0123456789ABCDEF";
    std::string out = labels[col];
    // The hash is raw bytes. Taking them as unsigned char keeps values above 127 from becoming
    // negative table indexes. Byte 0xA7 gives index 10 and then 7, written as "A7".
    for (unsigned char b : sgnCertHash) {
      out += hex[b >> 4];
      out += hex[b & 15];
    }
    return out + " (HEX)";
  }
  case SIGATTR_XADES_COMMITMENT_TYPE: {
    static const char* const names[6] = {"ProofOfOrigin", "ProofOfReceipt", "ProofOfDelivery",
                                         "ProofOfSender", "ProofOfApproval", "ProofOfCreation"};
    // Names are numbered from 1 for commitmentTypeText: ProofOfDelivery matches at k = 2 and is
    // passed as 3. The comparison covers the whole URI, prefix included, so an identifier outside
    // these six is shown as it stands.
    for (int k = 0; k < 6; ++k)
      if (commitment == std::string("http://uri.etsi.org/01903/v1.2.2#") + names[k])
        return commitmentTypeText(k + 1, lang);
    return commitment;
  }
  case SIGATTR_XADES_SIGNATURE_POLICY:
    return policy;
  case SIGATTR_XADES_PRODUCTION_PLACE:
    return productionPlace;
  case SIGATTR_XADES_SIGNER_ROLE:
    return signerRole;
  case SIGATTR_XADES_DATA_OBJECT_FORMAT:
    return dataObjectFormat;
  default:
    return std::string();
  }
}

int SignedAttributesXml::getAttribute(long index, SignedAttributeType* type, void** buffer, long* length,
                                      ml::Lang lang)
{
  // The index counts the properties present, not the kinds. Without a signing time but with a
  // signing certificate, index 0 is the certificate. Since the list is rebuilt on each call,
  // changing the public presence fields between calls can shift the indexes.
  const std::vector<SignedAttributeType> present = kinds();
  // All arguments are checked before anything is written, so a return of 20 leaves the three
  // outputs untouched.
  if (index < 0 || static_cast<std::size_t>(index) >= present.size() || type == nullptr || buffer == nullptr ||
      length == nullptr)
    return 20;
  const SignedAttributeType kind = present[static_cast<std::size_t>(index)];
  const std::string value = text(kind, lang);
  // The caller receives this array and must free it with delete[]. The trailing parentheses zero
  // it, which supplies the terminator after the copied bytes. The reported length counts that
  // terminator: the text "abc" gives 4.
  char* out = new char[value.size() + 1]();
  std::memcpy(out, value.data(), value.size());
  *type = kind;
  *buffer = out;
  *length = static_cast<long>(value.size() + 1);
  return 0;
}

SignaturePropertiesXml::SignaturePropertiesXml(MRVctx* ctx, XmlSigParser& parser, MVxmlCtx& ids)
    : SignatureProperties(ctx, false, false), m_parser(parser), m_ids(ids)
{
}

SignaturePropertiesXml::~SignaturePropertiesXml() = default;

int SignaturePropertiesXml::analyze(ml::Lang)
{
  // The signature element, its value and the canonical signed info are all preconditions. This
  // return comes before any reset, so results of an earlier run stay in place.
  if (m_parser.signature == nullptr || m_parser.signatureValue.empty() || m_parser.canonicalSignedInfo.empty())
    return xmlcode::kInvMsg;
  // The readers below append to these containers, so they must be emptied first or a second run
  // would duplicate entries. The time-stamp lists and the tables holding raw pointers to their
  // tokens are cleared together, which keeps those pointers from outliving the tokens.
  m_properties = XadesProperties();
  m_crtValues.certificates.clear();
  m_revValues.values.clear();
  m_signatureTimeStamps.clear();
  m_signatureStampMethods.clear();
  m_archiveTimeStamps.clear();
  m_archiveNodes.clear();
  m_counterSignatures.clear();
  m_xades = m_parser.qualifyingPropertiesNode != nullptr;
  try {
    if (m_xades) {
      // Parsing comes first because the three readers take their nodes from m_properties.
      XadesPropertiesParser::parse(ownerCtx, m_parser, m_parser.qualifyingPropertiesNode, m_properties);
      readValues();
      readTimeStamps();
      readCounterSignatures();
      // What each archive time-stamp must have covered, for the verifier to
      // compare with the token's imprint.
      for (const auto& token : m_archiveTimeStamps) {
        // This loop has to wait until readTimeStamps is done, because a stamp's digest depends on
        // which other archive stamps are older. The list stays empty when the referenced data were
        // not digested with the token's imprint algorithm.
        std::list<std::string> digests;
        getArchiveDigestValue(token.get(), token->imprintAlgo, digests);
        token->digestValues = std::move(digests);
      }
    }
  } catch (const MrvApiException& e) {
    return e.getCode();
  }
  form = XadesPropertiesParser::form(m_parser, m_xades ? &m_properties : nullptr);
  digestAlgorithm = m_parser.signatureHash;
  signatureScheme = m_parser.scheme;
  // The xmldsig-more RSA-PSS methods carry no parameters: MGF1 over the
  // method's hash and a salt of its length, against which a key's own
  // parameters are checked.
  signatureAlgorithm = AlgorithmIdentifier();
  // The identifier stays default for the other schemes. If the PSS parameters cannot be built for
  // this hash, the method stops here, before signed attributes, signer and certificates are
  // refreshed.
  if (m_parser.scheme == KEY_SCHEME_RSA_PSS &&
      !buildRsaPssSignatureAlgorithmIdentifier(signatureAlgorithm, m_parser.signatureHash))
    return xmlcode::kNotImpl;
  for (LvHashAlgo a : m_parser.digestAlgorithms)
    addMsgDgstAlgorithm(a);

  // Starting from a fresh object drops properties left from an earlier run, since the blocks below
  // set just what is present.
  m_signedAttributes = SignedAttributesXml();
  if (m_xades && m_properties.hasSigningCertificate) {
    m_signedAttributes.hasSgnCert = true;
    m_signedAttributes.sgnCertHash = m_properties.signingCertificate.digest;
    m_signedAttributes.sgnCertHashAlgo = m_properties.signingCertificate.algo;
  }
  if (m_xades) {
    SignedAttributesXml& a = m_signedAttributes;
    a.commitment = m_properties.commitment;
    a.hasPolicy = m_properties.hasPolicy;
    a.policy = m_properties.policy;
    a.hasProductionPlace = m_properties.hasProductionPlace;
    a.productionPlace = m_properties.productionPlace;
    a.hasSignerRole = m_properties.hasSignerRole;
    a.signerRole = m_properties.signerRole;
    // The signature may describe several data objects, but one text is reported, that of the
    // first. The emptiness test must precede front(), which is undefined on an empty container.
    a.hasDataObjectFormat = !m_properties.dataObjectFormats.empty();
    if (a.hasDataObjectFormat)
      a.dataObjectFormat = m_properties.dataObjectFormats.front();
  }
  if (m_xades && m_properties.hasSigningTime) {
    XmlDateTimeToTime(m_properties.signingTime, m_signedAttributes.signingTime);
    m_signedAttributes.hasSigningTime = true;
  }

  // The signer: the certificate KeyInfo carries; else the signed
  // signing-certificate property's issuer and serial; else KeyInfo's
  // issuer serial, whose name the engine leaves to this layer.
  m_issuerSerial.reset();
  // The order of the branches is the order of preference. A signer that does not come from a
  // KeyInfo certificate is used in the last branch, after the signing-certificate property has
  // been tried. With none of the three, the pointer stays null and getIssuerAndSerialNumber
  // returns null.
  if (m_parser.signer && m_parser.signerInKeyInfo) {
    m_issuerSerial.reset(new IssuerAndSerialNumber());
    *m_issuerSerial = *m_parser.signer;
  } else if (m_xades && m_properties.hasSigningCertificate && m_properties.signingCertificate.issuerSerialPresent) {
    m_issuerSerial.reset(new IssuerAndSerialNumber());
    m_issuerSerial->issuer = m_properties.signingCertificate.issuer;
    m_issuerSerial->serialNumber = m_properties.signingCertificate.serial;
  } else if (m_parser.signer) {
    m_issuerSerial.reset(new IssuerAndSerialNumber());
    *m_issuerSerial = *m_parser.signer;
    // The name is taken from the XML text just to fill an empty issuer; one the parser already
    // decoded is kept.
    xmlNode* name = m_parser.keyInfoNode != nullptr
                        ? XmlFindNode(m_parser.keyInfoNode, XML_NODE_X509ISSUERNAME, XML_NS_DSIG, -1)
                        : nullptr;
    if (name != nullptr && m_issuerSerial->issuer.GetCount() == 0)
      XmlStringToDn(textOf(name), m_issuerSerial->issuer);
  }

  m_certificates.RemoveAll();
  m_hasCertificates = false;
  for (const auto& c : m_parser.certificates) {
    if (!c)
      continue;
    // The set gets its own copies, so it does not share objects with the parser. The unique_ptr
    // holds the copy until Add reports 1, and release then leaves it to the set; releasing earlier
    // would leak it on failure. The bad_alloc is thrown outside the try block above, so it leaves
    // analyze as an exception.
    std::unique_ptr<SignedCertificate> copy(new SignedCertificate(*c));
    if (m_certificates.Add(copy.get()) != 1)
      throw std::bad_alloc();
    copy.release();
    m_hasCertificates = true;
  }
  return 0;
}

void SignaturePropertiesXml::readValues()
{
  // A signature without unsigned properties is normal here: the lists stay empty and the getters
  // return null. Elements with other names are skipped, while a recognised one that does not
  // decode throws and ends the analysis.
  xmlNode* usp = m_properties.unsignedSignatureProperties;
  if (usp == nullptr)
    return;
  for (xmlNode* p = XmlGetNextElementNode(usp->children); p != nullptr; p = XmlGetNextElementNode(p->next)) {
    if (named(p, XML_NODE_ETSI_CERTIFICATEVALUES)) {
      for (xmlNode* v = XmlGetNextElementNode(p->children); v != nullptr; v = XmlGetNextElementNode(v->next)) {
        if (!named(v, XML_NODE_ETSI_ENCAPSULATEDX509CERTIFICATE))
          continue;
        auto cert = std::make_shared<SignedCertificate>();
        readWhole(*cert, derIn(v));
        m_crtValues.certificates.push_back(std::move(cert));
      }
    } else if (named(p, XML_NODE_ETSI_REVOCATIONVALUES)) {
      for (xmlNode* list = XmlGetNextElementNode(p->children); list != nullptr;
           list = XmlGetNextElementNode(list->next)) {
        // The list's kind is remembered so that entries are accepted in their matching list alone;
        // an OCSP value inside the CRL list is skipped.
        const bool crls = named(list, XML_NODE_ETSI_CRLVALUES);
        if (!crls && !named(list, XML_NODE_ETSI_OCSPVALUES))
          continue;
        for (xmlNode* v = XmlGetNextElementNode(list->children); v != nullptr; v = XmlGetNextElementNode(v->next)) {
          if (crls && named(v, XML_NODE_ETSI_ENCAPSULATEDCRLVALUE)) {
            auto crl = std::make_shared<SignedCertRevList>();
            readWhole(*crl, derIn(v));
            m_revValues.values.push_back(std::make_shared<CrlOrOcspValue>(crl));
          } else if (!crls && named(v, XML_NODE_ETSI_ENCAPSULATEDOCSPVALUE)) {
            // The complete response around one basic response.
            OCSPResponse full;
            readWhole(full, derIn(v));
            // This OID is id-pkix-ocsp-basic, the type whose octet string holds a
            // BasicOCSPResponse. A response without bytes, such as one reporting an error status,
            // has nothing to verify with and is refused.
            if (!full.responseBytesPresent || !(full.responseBytes.inner.responseType == "1.3.6.1.5.5.7.48.1.1"))
              throw MrvApiException(xmlcode::kInvMsg);
            auto basic = std::make_shared<BasicOCSPResponse>();
            const ASNoctstr& o = full.responseBytes.inner.response;
            // The inner structure must fill the octet string exactly, the same rule readWhole
            // applies to outer values.
            if (basic->readFromOctStr(&o, 0) != o.lenOfBody())
              throw MrvApiException(xmlcode::kInvMsg);
            // CRLs and OCSP responses go into one list, in document order.
            m_revValues.values.push_back(std::make_shared<CrlOrOcspValue>(basic));
          }
        }
      }
    }
  }
}

void SignaturePropertiesXml::readTimeStamps()
{
  xmlNode* usp = m_properties.unsignedSignatureProperties;
  if (usp == nullptr)
    return;
  for (xmlNode* p = XmlGetNextElementNode(usp->children); p != nullptr; p = XmlGetNextElementNode(p->next)) {
    const bool signatureStamp = named(p, XML_NODE_ETSI_SIGNATURETIMESTAMP);
    // Archive time-stamps of 1.3.2, and of 1.4.1 (which cover every object).
    const bool v141 = XmlCheckNodeName(p, XML_NODE_ETSI_ARCHIVETIMESTAMP, XML_NS_ETSI_V141);
    // Both versions use the same element name, so the namespace has to decide. The v141 result
    // travels on as allObjects and later shapes the digest input.
    const bool archiveStamp = v141 || XmlCheckNodeName(p, XML_NODE_ETSI_ARCHIVETIMESTAMP, XML_NS_ETSI_V132);
    if (!signatureStamp && !archiveStamp)
      continue;
    // The flag is reset for each element, so the limit of one token applies per archive
    // time-stamp. Zero tokens and two tokens both end in kInvMsg, whereas a signature time-stamp
    // element may hold several.
    bool read = false;
    for (xmlNode* v = XmlGetNextElementNode(p->children); v != nullptr; v = XmlGetNextElementNode(v->next)) {
      if (!named(v, XML_NODE_ETSI_ENCAPSULATEDTIMESTAMP))
        continue;
      auto token = std::make_shared<TimeStampToken>();
      readWhole(token->contentInfo, derIn(v));
      // This call also fills the token's info and imprint algorithm. Sorting the archive stamps
      // needs the generation time, and analyze needs the algorithm.
      if (!recogniseTimeStampToken(&token->contentInfo, &token->tstInfo, &token->imprintAlgo))
        throw MrvApiException(xmlcode::kInvMsg);
      if (signatureStamp) {
        // The value is canonicalised with the method the stamp names
        // (inclusive C14N 1.0 without one).
        std::string method;
        if (xmlNode* cm = XmlGetChild(p->children, XML_NODE_CANONICALIZATIONMETHOD, XML_NS_DSIG)) {
          if (xmlChar* a = xmlGetProp(cm, reinterpret_cast<const xmlChar*>(XML_ATTR_ALGORITHM))) {
            method = reinterpret_cast<const char*>(a);
            xmlFree(a);
          }
        }
        // The raw pointer must be recorded before the move, after which token is null. It serves
        // as a lookup key for getSignatureDigestValue and stays valid while m_signatureTimeStamps
        // shares ownership of the token.
        m_signatureStampMethods.push_back({token.get(), method});
        addSignatureTimeStampToken(std::move(token));
        continue;
      }
      // One token stands for one archive time-stamp element.
      if (read)
        throw MrvApiException(xmlcode::kInvMsg);
      read = true;
      insertArchiveTimeStamp(std::move(token), p, v141);
    }
    if (archiveStamp && !read)
      throw MrvApiException(xmlcode::kInvMsg);
  }
}

void SignaturePropertiesXml::readCounterSignatures()
{
  for (xmlNode* node : m_properties.counterSignatures) {
    // Each counter-signature is read like any signature of the document; its
    // own counter-signatures are read when it is analysed.
    auto parser = std::make_shared<XmlSigParser>(m_parser.context, m_parser.root, m_parser.documents,
                                                 m_parser.digestReferences, m_parser.skipDetached);
    parser->profileHash = m_parser.profileHash;
    std::unique_ptr<SigInfo> si(new SigInfo());
    // The properties created below keep a reference to this parser, so the SigInfo has to hold it
    // alive; otherwise it would be destroyed at the end of the loop pass.
    si->keepAlive.push_back(parser);
    // Result 100 abandons the whole analysis. Any other non-zero result marks this entry alone,
    // with status 2 and reason 21, and the entry is still added so that the count matches the
    // document.
    const int parsed = parser->processSignature(ownerCtx, node);
    if (parsed == 100)
      throw MrvApiException(100);
    si->properties = new SignaturePropertiesXml(ownerCtx, *parser, m_ids);
    if (parsed != 0) {
      si->status = 2;
      si->reason = 21;
    }
    si->form = 3;
    m_counterSignatures.push_back(std::move(si));
  }
}

void SignaturePropertiesXml::insertArchiveTimeStamp(std::shared_ptr<TimeStampToken> token, xmlNode* node,
                                                    bool allObjects)
{
  // The node is recorded while token is still set, since the insertion below moves it away. This
  // table keeps document order, unlike the sorted list.
  m_archiveNodes.push_back({token.get(), node, allObjects});
  auto it = m_archiveTimeStamps.begin();
  // The walk passes stamps that are as new or newer and stops at the first older one. With 12:00
  // and 10:00 in the list, 11:00 lands between them, and a second 12:00 lands right after the
  // first.
  while (it != m_archiveTimeStamps.end() && !((*it)->tstInfo.genTime < token->tstInfo.genTime))
    ++it;
  m_archiveTimeStamps.insert(it, std::move(token));
}

bool SignaturePropertiesXml::checkMessageDigests() const
{
  // Without this test the loop would have nothing to reject, and a signature that references no
  // data would pass.
  if (m_parser.references.empty())
    return false;
  for (std::size_t i = 0; i < m_parser.references.size(); ++i)
    if (!m_parser.referenceMatches(i))
      return false;
  // Matching references say nothing about whether the XAdES properties are among the signed data,
  // so identified signed properties need their own check. A plain signature is decided by its
  // references alone.
  return !m_xades || m_properties.signedPropertiesId.empty() || m_parser.signedPropertiesSigned;
}

void SignaturePropertiesXml::getSignatureValue(unsigned char* buf, unsigned* len) const
{
  if (len == nullptr)
    return;
  // A null buffer asks for the size. Otherwise at most *len bytes are copied and *len becomes the
  // number copied: a 256-byte value with room for 100 yields 100 bytes and 100. Callers that need
  // the whole value should query the size first.
  if (buf == nullptr) {
    *len = static_cast<unsigned>(m_parser.signatureValue.size());
    return;
  }
  const std::size_t n = std::min<std::size_t>(*len, m_parser.signatureValue.size());
  std::copy(m_parser.signatureValue.begin(), m_parser.signatureValue.begin() + static_cast<long>(n), buf);
  *len = static_cast<unsigned>(n);
}

void SignaturePropertiesXml::getMessageDigestValue(LvHashAlgo algo, std::string& out) const
{
  out = digestOf(algo, m_parser.canonicalSignedInfo);
}

void SignaturePropertiesXml::getSignatureDigestValue(TimeStampToken* token, LvHashAlgo algo, std::string& out) const
{
  std::string method;
  // Tokens are matched by address. One that was not read by readTimeStamps has no entry, and its
  // method stays empty.
  for (const auto& m : m_signatureStampMethods)
    if (m.first == token)
      method = m.second;
  out = digestOf(algo, XmlSigCreator::signatureTimeStampInput(m_parser.signature, method));
}

void SignaturePropertiesXml::getArchiveDigestValue(TimeStampToken* token, LvHashAlgo algo, std::list<std::string>& out)
{
  const ArchiveStamp* stamp = nullptr;
  // Lookup is again by address, so a token added through addArchiveTimeStampToken finds no node
  // and out is left unchanged.
  for (const ArchiveStamp& a : m_archiveNodes)
    if (a.token == token)
      stamp = &a;
  if (stamp == nullptr || m_parser.signature == nullptr)
    return;
  // Earlier stamps are those generated strictly before this one; the stamp
  // itself and stamps of the same time are left out.
  std::vector<xmlNode*> earlier;
  // For stamps at 10:00, 11:00 and 11:00, either of the later two gets just the 10:00 node as
  // earlier.
  for (const ArchiveStamp& a : m_archiveNodes)
    if (a.token->tstInfo.genTime < token->tstInfo.genTime)
      earlier.push_back(a.node);
  std::string method;
  // The referenced data come first, as the reference processing fed them;
  // the rest is fed as it is canonicalised.
  MessageDigestCtxList running;
  // Work goes on in copies because finishing a digest ends it, while the parser's running digests
  // are the common starting point for further archive stamps and later calls.
  running.appendCopies(m_parser.combinedDigests);
  // A null context means the referenced data were not hashed with this algorithm. Their digest
  // cannot be continued, so nothing is added to out.
  MessageDigestCtx* d = running.getHashCtx(algo);
  if (d == nullptr)
    return;
  XmlSigCreator::archiveTimeStampDigest(m_parser.signature, method, *d, stamp->node, &earlier, stamp->allObjects);
  d->finish();
  std::string digest;
  if (d->getHash(digest) != 1 || digest.empty())
    throw MrvApiException(92);
  out.push_back(std::move(digest));
}

xmlNode* SignaturePropertiesXml::signatureNode() const { return m_parser.signature; }

IssuerAndSerialNumber* SignaturePropertiesXml::getIssuerAndSerialNumber() const { return m_issuerSerial.get(); }

const ASNsetList<SignedCertificate>* SignaturePropertiesXml::getCertificates() const
{
  // Null stands for "no certificates", so callers never receive an empty set. The set itself stays
  // owned by this object.
  return m_hasCertificates ? &m_certificates : nullptr;
}

SignatureCrtValues* SignaturePropertiesXml::getCrtValues() const
{
  // The cast is needed because the interface returns a non-const pointer from a const method. The
  // pointer leads to this object's own member, whose contents change when analyze runs again.
  return m_crtValues.certificates.empty() ? nullptr : const_cast<SignatureCrtValues*>(&m_crtValues);
}

SignatureRevValues* SignaturePropertiesXml::getRevValues() const
{
  return m_revValues.values.empty() ? nullptr : const_cast<SignatureRevValues*>(&m_revValues);
}

void SignaturePropertiesXml::addSignatureTimeStampToken(std::shared_ptr<TimeStampToken> token)
{
  if (token)
    m_signatureTimeStamps.push_back(std::move(token));
}

void SignaturePropertiesXml::addArchiveTimeStampToken(std::shared_ptr<TimeStampToken> token)
{
  // The token goes to the front without a time comparison, so the caller must add the newest last
  // to keep the newest-first order that insertArchiveTimeStamp maintains. No node is recorded for
  // it.
  if (token)
    m_archiveTimeStamps.push_front(std::move(token));
}

void SignaturePropertiesXml::addArchiveForm(MRVctx*) { throw MrvApiException(xmlcode::kNotImpl); }

void SignaturePropertiesXml::addRefForm(const ItemsToArchive* items)
{
  if (items == nullptr || ownerCtx == nullptr)
    throw MrvApiException(20);
  const LvHashAlgo algo = ownerCtx->cfgManager.getHashAlgo(false, true, false);
  // This works on the live signature element, with m_ids supplying identifiers for new elements.
  // The form is raised after the call, so an exception leaves the old form in place.
  XadesLongForms::addRefForm(m_ids, m_parser.signature, *items, algo, ownerCtx->cfgManager.getIntOpt(45));
  form = 6;
}

void SignaturePropertiesXml::addLongForm(const ItemsToArchive* items)
{
  if (items == nullptr || ownerCtx == nullptr)
    throw MrvApiException(20);
  const LvHashAlgo algo = ownerCtx->cfgManager.getHashAlgo(false, true, false);
  // The signer's certificate the verification resolved goes first when the
  // signature does not carry it in KeyInfo.
  const SignedCertificate* signer = nullptr;
  // The signer stays null when KeyInfo already carries the certificate. Otherwise the one among
  // the items is preferred, and the certificate held by this object is the fallback.
  if (!m_parser.signerInKeyInfo) {
    signer = items->signerCertificate.get();
    if (signer == nullptr)
      signer = signerCertificate;
  }
  // The XML tree is what gets extended. The value lists filled by analyze are not refreshed here,
  // so getCrtValues and getRevValues keep returning what was read earlier.
  XadesLongForms::addLongForm(m_ids, m_parser.signature, *items, algo, signer);
  form = 9;
}
