/*
 * Reads the XAdES QualifyingProperties of a signature, checks their structure and collects what
 * they say into an XadesProperties. The parse method hands the element to a short-lived Reader,
 * which walks the signed and then the unsigned properties, filling the caller's result as it goes
 * and throwing MrvApiException at the first fatal defect, so after a throw the result may be
 * partly filled. Two defects of the Target attribute are merely reported. The collected result
 * then feeds namesCertificate, which compares it with an actual certificate, and form, which turns
 * its flags and counters into a number; parse must therefore run first.
 */
#include "xadesparser.h"

#include <cstring>

#include "MemFile.h"
#include "issuerserial.h"
#include "signcert.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/misc/algnames.h"
#include "src/misc/messagedigests.h"
#include "src/src/names/conv_xml.h"
#include "xmlb64transform.h"
#include "xmlmisc.h"
#include "xmlsignature.h"

namespace {

const char kPrefix[] = "Błąd podczas weryfikacji podpisu: ";
const char kOutsideSchema[] = "błędny format podpisu XML (element spoza schematu XAdES)";

// Without a context the message is dropped, but the outcome does not change: the fail overload
// below still throws.
void report(MRVctx* ctx, const std::string& text)
{
    if (ctx == nullptr)
        return;
    InfoFile::Tag tag("E");
    tag.msgClass = 2;
    ctx->report << tag << (kPrefix + text);
}

// Throws without a message. Inside guarded() that is enough, since guarded() reports the element
// being processed.
[[noreturn]] void fail(int code = xmlcode::kInvMsg) { throw MrvApiException(code); }

[[noreturn]] void fail(MRVctx* ctx, const std::string& text)
{
    report(ctx, text);
    fail();
}

// Both accept null and step over text and comments, so calls can be chained: first(first(c)) is
// null when either level is missing.
xmlNode* first(xmlNode* n) { return n == nullptr ? nullptr : XmlGetNextElementNode(n->children); }
xmlNode* next(xmlNode* n) { return n == nullptr ? nullptr : XmlGetNextElementNode(n->next); }

// Returns false and leaves `value` alone when the attribute is absent. An attribute that is
// present but empty gives true and "", so callers that need content test for that themselves.
// xmlGetProp returns a copy, which is freed here.
bool attribute(xmlNode* node, const char* name, std::string& value)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (v == nullptr)
        return false;
    value = reinterpret_cast<const char*>(v);
    xmlFree(v);
    return true;
}

// Joins the text of the node and all its descendants; a missing content becomes an empty string.
std::string text(xmlNode* node)
{
    xmlChar* c = xmlNodeGetContent(node);
    std::string out = c != nullptr ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return out;
}

// Whitespace goes first because base64 in XML is often wrapped over lines. Empty input, input that
// does not decode and an empty result all end in kInvMsg, so a caller never gets an empty string.
std::string unbase64(const std::string& t)
{
    std::string compact;
    XmlB64MemoryTransform::removeWhiteSpaces(reinterpret_cast<const unsigned char*>(t.data()),
                                             static_cast<unsigned long>(t.size()), compact);
    if (compact.empty())
        fail();
    XmlB64MemoryTransform b64(true);
    try {
        b64.execute(reinterpret_cast<const unsigned char*>(compact.data()), static_cast<unsigned long>(compact.size()));
    } catch (const MrvApiException&) {
        fail();
    }
    if (b64.output().empty())
        fail();
    return b64.output();
}

// Reads the element children of a container with the rule "each kind once".
struct Once {
    bool seen = false;
    // The first call passes, the second throws. One mark can be shared by several element names to
    // make them exclude each other.
    void mark()
    {
        if (seen)
            fail();
        seen = true;
    }
};

// Holds references, not copies, and m_ns points into the etsiNamespace string of the signature.
// Both the signature and the result must therefore outlive the Reader; parse uses it as a
// temporary within one statement.
class Reader {
public:
    Reader(MRVctx* ctx, const XmlSigParser& sig, XadesProperties& out)
        : m_ctx(ctx), m_sig(sig), m_out(out), m_ns(sig.etsiNamespace.c_str())
    {
    }

    // Compares name and the XAdES namespace found for this signature. Null gives false, so a
    // missing element and a wrong one fail the same check.
    bool is(xmlNode* n, const char* name) const { return n != nullptr && XmlCheckNodeName(n, name, m_ns); }

    void qualifying(xmlNode* qp)
    {
        std::string target;
        if (!attribute(qp, XML_ATTR_TARGET, target))
            fail(m_ctx, "błędny format podpisu XML (element etsi:QualifyingProperties atrybut Target)");
        if (m_sig.signatureId.empty() || target.empty())
            fail(m_ctx, "błędny format podpisu XML (brak atrybutu Id elementu ds:Signature lub Target elementu "
                        "etsi:QualifyingProperties)");
        // "#S1" is reduced to "S1" and compared with the signature's Id. A Target of "S1" without
        // the # is reported, but still compared as it stands. Neither this nor a mismatch stops
        // the parsing.
        if (target[0] != '#')
            report(m_ctx, "błędny format podpisu XML (błędna wartość atrybutu Target elementu "
                          "etsi:QualifyingProperties)");
        else
            target.erase(0, 1);
        if (target != m_sig.signatureId)
            report(m_ctx, "błędny format podpisu XML (atrybut Target elementu etsi:QualifyingProperties nie wskazuje "
                          "na weryfikowany podpis)");
        // Empty QualifyingProperties are accepted. The Id of the signed properties is then never
        // set, which form answers with 3.
        xmlNode* c = first(qp);
        if (c == nullptr)
            return;
        // SignedProperties is optional but must come first; whatever follows it has to be
        // UnsignedProperties.
        if (is(c, XML_NODE_ETSI_SIGNEDPROPERTIES)) {
            signedProperties(c);
            c = next(c);
        }
        if (c == nullptr)
            return;
        if (!is(c, XML_NODE_ETSI_UNSIGNEDPROPERTIES))
            fail(m_ctx, kOutsideSchema);
        xmlNode* usp = first(c);
        if (is(usp, XML_NODE_ETSI_UNSIGNEDSIGNATUREPROPERTIES)) {
            // Points into the parsed document, so it is valid only while that tree exists.
            m_out.unsignedSignatureProperties = usp;
            unsignedSignatureProperties(usp);
        }
    }

    void signedProperties(xmlNode* sp)
    {
        // The Id may not be empty, because form takes a non-empty signedPropertiesId as the sign
        // that signed properties were read.
        if (!attribute(sp, XML_ATTR_ID, m_out.signedPropertiesId) || m_out.signedPropertiesId.empty())
            fail(m_ctx, "błędny format podpisu XML (element etsi:SignedProperties brak atrybutu Id)");
        xmlNode* c = first(sp);
        if (!is(c, XML_NODE_ETSI_SIGNEDSIGNATUREPROPERTIES))
            fail(m_ctx, "błędny format podpisu XML (element etsi:SignedSignatureProperties)");
        signedSignatureProperties(c);
        c = next(c);
        if (c == nullptr)
            return;
        if (!is(c, XML_NODE_ETSI_SIGNEDDATAOBJECTPROPERTIES))
            fail(m_ctx, "błędny format podpisu XML (element etsi:SignedDataObjectProperties)");
        signedDataObjectProperties(c);
    }

    void signedSignatureProperties(xmlNode* ssp)
    {
        xmlNode* c = first(ssp);
        if (c == nullptr)
            fail();
        // SigningCertificate and SigningCertificateV2 share the mark `cert`: having both is
        // refused just like having one of them twice.
        Once time, cert;
        for (; c != nullptr; c = next(c)) {
            if (is(c, XML_NODE_ETSI_SIGNINGCERTIFICATE) || is(c, XML_NODE_ETSI_SIGNINGCERTIFICATEV2)) {
                guarded("etsi:SigningCertificate", [&] {
                    cert.mark();
                    signingCertificate(c, is(c, XML_NODE_ETSI_SIGNINGCERTIFICATEV2));
                });
            } else if (is(c, XML_NODE_ETSI_SIGNINGTIME)) {
                guarded("etsi:SigningTime", [&] {
                    time.mark();
                    const std::string t = text(c);
                    if (t.empty())
                        fail();
                    // The parsed time serves as a check only. What is stored is the original text,
                    // once it has proved to be a valid date and time.
                    ASNgenTime parsed;
                    try {
                        XmlDateTimeToTime(t, parsed);
                    } catch (...) {
                        fail();
                    }
                    m_out.hasSigningTime = true;
                    m_out.signingTime = t;
                });
            } else if (is(c, XML_NODE_ETSI_SIGNATUREPOLICYIDENTIFIER)) {
                // The first policy wins and a repeated one is ignored without error, as with the
                // production place and the signer role below. Time and certificate, by contrast,
                // may not repeat.
                if (!m_out.hasPolicy) {
                    m_out.hasPolicy = true;
                    if (is(first(c), "SignaturePolicyImplied"))
                        m_out.policy = "nieokreślona wprost (implied)";
                    else
                        dumpXmlNode(c, m_out.policy);
                }
            } else if (is(c, XML_NODE_ETSI_SIGNATUREPRODUCTIONPLACE)) {
                if (!m_out.hasProductionPlace) {
                    m_out.hasProductionPlace = true;
                    dumpXmlNode(c, m_out.productionPlace);
                }
            } else if (is(c, XML_NODE_ETSI_SIGNERROLE)) {
                if (!m_out.hasSignerRole) {
                    m_out.hasSignerRole = true;
                    dumpXmlNode(c, m_out.signerRole);
                }
            } else {
                // Unknown elements are refused among the signed properties, while
                // unsignedSignatureProperties passes over them.
                fail(m_ctx, kOutsideSchema);
            }
        }
        // The certificate is the one mandatory property; the others may be absent.
        if (!cert.seen)
            fail(m_ctx, "błędny format podpisu XML (brak elementu etsi:SigningCertificate)");
    }

    // A SigningCertificate(V2) whose first child is no Cert binds nothing:
    // it is refused rather than leaving the signer unchecked.
    void signingCertificate(xmlNode* sc, bool v2)
    {
        xmlNode* c = first(sc);
        if (!is(c, XML_NODE_ETSI_CERT))
            fail();
        // Only the first Cert is read. Its digest comes first and is required; an issuer and
        // serial number may follow.
        XadesSigningCertificate& out = m_out.signingCertificate;
        xmlNode* certDigest = first(c);
        if (!is(certDigest, XML_NODE_ETSI_CERTDIGEST))
            fail();
        digestAlgAndValue(first(certDigest), out.digest, out.algo);
        xmlNode* is1 = next(certDigest);
        if (is1 == nullptr) {
            out.issuerSerialPresent = false;
        } else if (is(is1, XML_NODE_ETSI_ISSUERSERIAL)) {
            // The two forms treat bad content differently: an unreadable IssuerSerial just counts
            // as absent, so the digest alone decides in namesCertificate, while an unreadable
            // IssuerSerialV2 throws.
            out.issuerSerialPresent = XadesPropertiesParser::processIssuerSerial(is1, out.serial, out.issuer);
        } else if (is(is1, XML_NODE_ETSI_ISSUERSERIALV2)) {
            XadesPropertiesParser::processIssuerSerialV2(text(is1), out.serial, out.issuer);
            out.issuerSerialPresent = true;
        } else {
            fail();
        }
        // Set after everything above has been read, so the flag is never true for a half-read
        // certificate property.
        m_out.hasSigningCertificate = true;
        m_out.signingCertificateV2 = v2;
    }

    void digestAlgAndValue(xmlNode* method, std::string& digest, LvHashAlgo& algo)
    {
        const char* dsNs = m_sig.xades111 ? XML_NS_ETSI_V111 : XML_NS_DSIG;
        // The digest elements may be in the namespace that fits the signature's XAdES version or
        // in that of XAdES 1.3.2. An element without a namespace is refused.
        auto inNs = [&](xmlNode* n, const char* name) {
            return n != nullptr && (XmlCheckNodeName(n, name, dsNs) || XmlCheckNodeName(n, name, XML_NS_ETSI_V132)) &&
                   n->ns != nullptr;
        };
        if (!inNs(method, XML_NODE_DIGESTMETHOD))
            fail();
        std::string uri;
        if (!attribute(method, XML_ATTR_ALGORITHM, uri) || !xmlHashToLv(uri, &algo))
            fail();
        xmlNode* value = next(method);
        if (!inNs(value, XML_NODE_DIGESTVALUE))
            fail();
        digest = unbase64(text(value));
        // The value must be exactly as long as the algorithm's output: 31 bytes under SHA-256,
        // which yields 32, are refused.
        unsigned int length = 0;
        if (digestToOidAndLen(algo, nullptr, &length, nullptr) == 0 || digest.size() != length)
            fail();
    }

    void signedDataObjectProperties(xmlNode* sdop)
    {
        // Elements of other kinds are passed over here. Every DataObjectFormat is kept as dumped
        // XML, in document order.
        for (xmlNode* c = first(sdop); c != nullptr; c = next(c)) {
            if (is(c, XML_NODE_ETSI_COMMITMENTTYPEINDICATION)) {
                guarded("etsi:CommitmentTypeIndication", [&] { commitment(c); });
            } else if (is(c, XML_NODE_ETSI_DATAOBJECTFORMAT)) {
                std::string t;
                dumpXmlNode(c, t);
                m_out.dataObjectFormats.push_back(t);
            }
        }
    }

    void commitment(xmlNode* cti)
    {
        // The order is fixed at the start: CommitmentTypeId first, with a non-empty Identifier as
        // its first child.
        xmlNode* id = first(cti);
        if (!is(id, XML_NODE_ETSI_COMMITMENTTYPEID))
            fail();
        xmlNode* identifier = first(id);
        if (identifier == nullptr || !XmlCheckNodeName(identifier, XML_NODE_ETSI_IDENTIFIER, nullptr))
            fail();
        const std::string value = text(identifier);
        if (value.empty())
            fail();
        Once all, qualifiers;
        bool references = false;
        for (xmlNode* c = next(id); c != nullptr; c = next(c)) {
            if (is(c, XML_NODE_ETSI_ALLSIGNEDDATAOBJECTS)) {
                all.mark();
            } else if (is(c, XML_NODE_ETSI_OBJECTREFERENCE)) {
                // An ObjectReference after AllSignedDataObjects would contradict it, and one
                // without text refers to nothing; both are refused.
                if (all.seen || text(c).empty())
                    fail();
                references = true;
            } else if (is(c, XML_NODE_ETSI_COMMITMENTTYPEQUALIFIERS)) {
                qualifiers.mark();
            } else {
                fail();
            }
        }
        (void)references;
        // Keeps the first commitment. Later ones still pass through the checks above and can fail
        // the parsing.
        if (m_out.commitment.empty())
            m_out.commitment = value;
    }

    void unsignedSignatureProperties(xmlNode* usp)
    {
        // Reference and value containers may occur once each. Time-stamps and counter-signatures
        // may repeat and are counted or collected instead.
        Once certRefs, revRefs, certValues, revValues;
        for (xmlNode* c = first(usp); c != nullptr; c = next(c)) {
            if (is(c, XML_NODE_ETSI_SIGNATURETIMESTAMP)) {
                guarded("etsi:SignatureTimeStamp", [&] {
                    if (m_sig.xades111)
                        signatureTimeStampV111(c);
                    else
                        encapsulated(c);
                    // Counted after the checks, so a time-stamp that fails them never raises the
                    // result of form. The token itself is not verified here.
                    ++m_out.signatureTimeStamps;
                });
            } else if (is(c, XML_NODE_ETSI_ARCHIVETIMESTAMP) ||
                       XmlCheckNodeName(c, XML_NODE_ETSI_ARCHIVETIMESTAMP, XML_NS_ETSI_V141)) {
                // Time-stamps in the 1.4.1 namespace are taken as well as those in the signature's
                // own. A 1.1.1 signature may not have any, nor the reference and value containers
                // handled below.
                guarded("etsi:ArchiveTimeStamp", [&] {
                    if (m_sig.xades111)
                        fail();
                    encapsulated(c);
                    ++m_out.archiveTimeStamps;
                });
            } else if (is(c, XML_NODE_ETSI_COMPLETECERTIFICATEREFS)) {
                guarded("etsi:CompleteCertificateRefs", [&] {
                    if (m_sig.xades111)
                        fail();
                    certRefs.mark();
                    // CertRefs holds at least one Cert.
                    xmlNode* refs = first(c);
                    if (!is(refs, XML_NODE_ETSI_CERTREFS) || !is(first(refs), XML_NODE_ETSI_CERT))
                        fail();
                    m_out.completeCertificateRefs = true;
                });
            } else if (is(c, XML_NODE_ETSI_COMPLETEREVOCATIONREFS)) {
                // The schema allows every list to be absent: an empty element is read.
                guarded("etsi:CompleteRevocationRefs", [&] {
                    if (m_sig.xades111)
                        fail();
                    revRefs.mark();
                    // Only the kinds of the lists are checked, not their entries.
                    for (xmlNode* r = first(c); r != nullptr; r = next(r))
                        if (!is(r, XML_NODE_ETSI_CRLREFS) && !is(r, XML_NODE_ETSI_OCSPREFS) && !is(r, "OtherRefs"))
                            fail();
                    m_out.completeRevocationRefs = true;
                });
            } else if (is(c, XML_NODE_ETSI_CERTIFICATEVALUES)) {
                guarded("etsi:CertificateValues", [&] {
                    if (m_sig.xades111)
                        fail();
                    certValues.mark();
                    // An empty CertificateValues passes, unlike CompleteCertificateRefs, which
                    // needs at least one Cert.
                    for (xmlNode* v = first(c); v != nullptr; v = next(v))
                        if (!is(v, "EncapsulatedX509Certificate") && !is(v, "OtherCertificate"))
                            fail();
                    m_out.certificateValues = true;
                });
            } else if (is(c, XML_NODE_ETSI_REVOCATIONVALUES)) {
                guarded("etsi:RevocationValues", [&] {
                    if (m_sig.xades111)
                        fail();
                    revValues.mark();
                    // The loop accepts the lists in any order and number, and none at all.
                    for (xmlNode* v = first(c); v != nullptr; v = next(v))
                        if (!is(v, "CRLValues") && !is(v, "OCSPValues") && !is(v, "OtherValues"))
                            fail();
                    m_out.revocationValues = true;
                });
            } else if (is(c, XML_NODE_ETSI_COUNTERSIGNATURE)) {
                guarded("etsi:CounterSignature", [&] {
                    xmlNode* s = first(c);
                    if (s == nullptr || !XmlCheckNodeName(s, XML_NODE_SIGNATURE, XML_NS_DSIG))
                        fail();
                    // Only the node is stored, and it belongs to the document; the inner signature
                    // is not examined here.
                    m_out.counterSignatures.push_back(s);
                });
            }
        }
    }

    // The EncapsulatedTimeStamp of a time-stamp element, after optional
    // Include (or HashDataInfo) and ds:CanonicalizationMethod elements.
    void encapsulated(xmlNode* ts)
    {
        xmlNode* c = first(ts);
        // Any number of these may precede the token. Each needs a URI with # and at least one more
        // character, so "#" alone fails. The target is not looked up here.
        while (is(c, XML_NODE_ETSI_INCLUDE) || is(c, "HashDataInfo")) {
            std::string uri;
            if (!attribute(c, XML_ATTR_URI, uri) || uri.size() < 2 || uri[0] != '#')
                fail();
            c = next(c);
        }
        if (c != nullptr && XmlCheckNodeName(c, XML_NODE_CANONICALIZATIONMETHOD, XML_NS_DSIG) && c->ns != nullptr) {
            std::string alg;
            if (!attribute(c, XML_ATTR_ALGORITHM, alg))
                fail();
            // Another canonicalisation method ends in 137 instead of the usual kInvMsg, which
            // tells an unsupported algorithm from a malformed element.
            if (alg != XML_ALGO_C14N && alg != XML_ALGO_C14N_WC && alg != XML_ALGO_EXC_C14N &&
                alg != XML_ALGO_EXC_C14N_WC)
                fail(137);
            c = next(c);
        }
        if (!is(c, XML_NODE_ETSI_ENCAPSULATEDTIMESTAMP))
            fail();
        // Encoding is optional; when given it must name DER or BER. The token is decoded only to
        // prove that it is valid base64, and the bytes are then discarded.
        std::string encoding;
        if (attribute(c, XML_ATTR_ENCODING, encoding) && encoding != "http://uri.etsi.org/01903/v1.2.2#DER" &&
            encoding != "http://uri.etsi.org/01903/v1.2.2#BER")
            fail();
        (void)unbase64(text(c));
    }

    // A 1.1.1 signature time-stamp names its input: exactly one HashDataInfo
    // whose URI is the Id of the signature's ds:SignatureValue, digested in
    // C14N 1.0 (the only transform allowed), then the DER token.
    void signatureTimeStampV111(xmlNode* ts)
    {
        xmlNode* c = first(ts);
        if (!is(c, "HashDataInfo"))
            fail();
        std::string uri;
        if (!attribute(c, XML_ATTR_URI, uri) || uri.size() < 2 || uri[0] != '#')
            fail();
        // Transforms may be missing or empty, but a transform that is present must be C14N 1.0 and
        // the only one.
        if (xmlNode* transforms = first(c)) {
            if (xmlNode* t = first(transforms)) {
                std::string alg;
                if (!XmlCheckNodeName(t, XML_NODE_TRANSFORM, XML_NS_DSIG) || !attribute(t, XML_ATTR_ALGORITHM, alg) ||
                    alg != XML_ALGO_C14N || next(t) != nullptr)
                    fail();
            }
        }
        // The signature value this time-stamp must cover, inside this very signature.
        xmlNode* signature = ts->parent;
        // Climbs to the nearest enclosing ds:Signature. For a time-stamp inside a
        // counter-signature that is the counter-signature, not the outer one.
        while (signature != nullptr && !XmlCheckNodeName(signature, XML_NODE_SIGNATURE, XML_NS_DSIG))
            signature = signature->parent;
        xmlNode* value = signature != nullptr ? XmlGetChild(signature->children, XML_NODE_SIGNATUREVALUE, XML_NS_DSIG)
                                              : nullptr;
        std::string valueId;
        // The comparison starts after the #, so "#SV1" matches the Id "SV1". A SignatureValue
        // without an Id cannot be named and is refused.
        if (value == nullptr || !attribute(value, XML_ATTR_ID, valueId) || uri.compare(1, std::string::npos, valueId) != 0)
            fail();
        // The token must follow at once; a second HashDataInfo ends up in this check and is
        // refused.
        c = next(c);
        if (!is(c, XML_NODE_ETSI_ENCAPSULATEDTIMESTAMP))
            fail();
        std::string encoding;
        if (attribute(c, XML_ATTR_ENCODING, encoding) && encoding != "http://uri.etsi.org/01903/v1.2.2#DER")
            fail();
        (void)unbase64(text(c));
    }

    // Runs one element's handler and adds the element's name to the report when it throws an
    // MrvApiException, which goes on with its code unchanged. Other exceptions, such as bad_alloc,
    // pass through unreported.
    template <class F>
    void guarded(const char* element, F&& f)
    {
        try {
            f();
        } catch (const MrvApiException&) {
            report(m_ctx, std::string("błąd przetwarzania elementu: ") + element);
            throw;
        }
    }

private:
    MRVctx* m_ctx;
    const XmlSigParser& m_sig;
    XadesProperties& m_out;
    const char* m_ns;
};

}  // namespace

void XadesPropertiesParser::parse(MRVctx* ctx, const XmlSigParser& signature, xmlNode* qualifying,
                                  XadesProperties& out)
{
    // A signature without QualifyingProperties is no input for the parser: null throws, so the
    // caller must decide beforehand.
    if (qualifying == nullptr)
        fail();
    Reader(ctx, signature, out).qualifying(qualifying);
}

void XadesPropertiesParser::processIssuerSerialV2(const std::string& text, ASNinteger& serial,
                                                  DistinguishedName& issuer)
{
    const std::string der = unbase64(text);
    IssuerSerial is;
    // The reader is given the buffer of `der`, which lives until the function returns.
    MemFile in(const_cast<char*>(der.data()), static_cast<long>(der.size()), 0);
    long read = 0;
    // Running out of memory stays bad_alloc, so it is not mistaken for a malformed element; every
    // other failure to read becomes kInvMsg.
    try {
        read = is.read(&in, static_cast<long>(der.size()), 0);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        fail();
    }
    // The structure must use up all bytes, so data after it is refused, and so is an issuer given
    // as a bare name instead of a list of general names.
    if (read <= 0 || static_cast<std::size_t>(read) != der.size() || is.issuerIsBareName)
        fail();
    if (is.issuer.GetCount() != 1)
        fail();
    __ListPosition* p = is.issuer.GetHeadPosition();
    GeneralName* name = ASNsequenceList<GeneralName>::GetAt(p);
    // A single name of another kind, such as a DNS name, gives code 73 rather than kInvMsg.
    if (name == nullptr || name->getChosenType() != GeneralName::directoryName)
        fail(73);
    // Both outputs are assigned after all checks, so a throw from any of them leaves the caller's
    // values untouched.
    issuer = name->directory.inner.dn;
    serial = is.serial;
}

// Reports every problem by returning false and lets no exception out. The caller stores that
// answer as issuerSerialPresent.
bool XadesPropertiesParser::processIssuerSerial(xmlNode* issuerSerial, ASNinteger& serial, DistinguishedName& issuer)
{
    try {
        xmlNode* name = first(issuerSerial);
        if (name == nullptr || !XmlCheckNodeName(name, XML_NODE_X509ISSUERNAME, XML_NS_DSIG))
            return false;
        xmlNode* number = next(name);
        if (number == nullptr || !XmlCheckNodeName(number, XML_NODE_X509SERIALNUMBER, XML_NS_DSIG))
            return false;
        const std::string nameText = text(name);
        const std::string numberText = text(number);
        // Decimal digits only: "-5", "0x1F" and "12 34" all make the function return false.
        if (nameText.empty() || numberText.empty() ||
            numberText.find_first_not_of("0123456789") != std::string::npos)
            return false;
        DistinguishedName dn;
        XmlStringToDn(nameText, dn);
        if (dn.GetCount() == 0)
            return false;
        XmlStringToASNpositiveInteger(numberText, serial);
        // Assigned last, so a serial number that fails to convert leaves the issuer unchanged.
        issuer = dn;
        return true;
    } catch (...) {
        return false;
    }
}

bool XadesPropertiesParser::namesCertificate(const XadesSigningCertificate& property, const SignedCertificate& cert)
{
    // Digests the encoding that write() produces for the certificate. A failure to encode counts
    // as no match.
    MemFile m;
    if (cert.write(&m) <= 0 || m.pBuf == nullptr)
        return false;
    // Asked before a context is made, so an algorithm that cannot be computed gives false.
    if (!MessageDigestCtx::canDigest(property.algo))
        return false;
    MessageDigestCtx d(property.algo);
    d.init();
    d.step(m.pBuf, static_cast<unsigned long>(m.len), "signing certificate");
    d.finish();
    std::string digest;
    if (d.getHash(digest) != 1 || digest != property.digest)
        return false;
    // Without a readable issuer and serial number the digest alone decides. With them all three
    // must agree: an equal digest with a different serial number is no match.
    if (!property.issuerSerialPresent)
        return true;
    return property.serial == cert.tbsCertificate.serialNumber && property.issuer == cert.tbsCertificate.issuer;
}

int XadesPropertiesParser::form(const XmlSigParser& signature, const XadesProperties* p)
{
    (void)signature;
    // Also covers properties that have only an unsigned part, because the Id is read from
    // SignedProperties.
    if (p == nullptr || p->signedPropertiesId.empty())
        return 3;
    // The checks run from the highest result down and the first hit wins, so one archive
    // time-stamp gives 12 whatever else is present.
    if (p->archiveTimeStamps > 0)
        return 12;
    // Each pair counts only when complete. With certificate values but no revocation values, both
    // kinds of references and one signature time-stamp, this test fails and the next one returns
    // 6.
    if (p->certificateValues && p->revocationValues)
        return 9;
    if (p->completeCertificateRefs && p->completeRevocationRefs)
        return 6;
    if (p->signatureTimeStamps > 0)
        return 5;
    // Signed properties are present but nothing above applies, for example when just one of the
    // two reference containers exists and there is no time-stamp.
    return 4;
}
