// The C and X-L forms of a XAdES signature: references to and values of the
// certificates, CRLs and OCSP responses a verification used, appended as last
// children of xades:UnsignedSignatureProperties.
#include "xadeslongforms.h"

#include <list>
#include <memory>
#include <string>

#include "Base64.h"
#include "MemFile.h"
#include "algmap.h"
#include "crl.h"
#include "issuerserial.h"
#include "ocspresp.h"
#include "signcert.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/cades/sigvalues.h"
#include "src/misc/algnames.h"
#include "src/misc/messagedigests.h"
#include "src/src/names/conv_xml.h"
#include "src/src/validation/ltvitems.h"
#include "x509ext.h"
#include "xmlconst.h"
#include "xmlctx.h"
#include "xmlmisc.h"
#include "xmltransform.h"

namespace {

// Written as the responseType of the OCSPResponse that fullOcspResponse builds; it tells a reader
// that the octets inside are a BasicOCSPResponse.
const char kOcspBasic[] = "1.3.6.1.5.5.7.48.1.1";
// Extension looked up in a CRL to fill the optional Number element of its reference.
const char kCrlNumber[] = "2.5.29.20";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

void setAttr(xmlNode* node, const char* name, const std::string& value)
{
    if (xmlSetProp(node, X(name), X(value.c_str())) == nullptr)
        throw MrvApiException(xmlcode::kMem);
}

// Adds the text as a node of its own, so characters such as & in an issuer name are kept literally
// and escaped when the tree is saved. Once xmlAddChild succeeds the tree owns the node; before
// that it has to be freed here.
void addText(xmlNode* node, const std::string& text)
{
    xmlNode* t = xmlNewDocTextLen(node->doc, X(text.c_str()), static_cast<int>(text.size()));
    if (t == nullptr || xmlAddChild(node, t) == nullptr) {
        xmlFreeNode(t);
        throw MrvApiException(xmlcode::kMem);
    }
}

std::string base64(const std::string& data)
{
    if (data.empty())
        return std::string();
    // Four characters for each started group of three bytes: 20 bytes give 4 * (22 / 3) = 28. The
    // string is then cut to the length the encoder reports.
    std::string text(4 * ((data.size() + 2) / 3), '\0');
    const long written = base64_encode_buffer(reinterpret_cast<const unsigned char*>(data.data()),
                                              static_cast<long>(data.size()), &text[0]);
    if (written < 0)
        throw MrvApiException(xmlcode::kMem);
    text.resize(static_cast<std::size_t>(written));
    return text;
}

// The DER of an object; 100 when it does not encode.
std::string derOf(const ASNobject& object)
{
    MemFile m;
    long n = 0;
    // An MrvApiException keeps its own code; anything else that write() throws becomes kMem. The
    // specific handler must stay before the catch-all.
    try {
        n = object.write(&m);
    } catch (const MrvApiException&) {
        throw;
    } catch (...) {
        throw MrvApiException(xmlcode::kMem);
    }
    // An empty encoding counts as a failure, so no digest or value is ever made from zero bytes.
    if (n <= 0 || m.pBuf == nullptr || m.len <= 0)
        throw MrvApiException(xmlcode::kMem);
    return std::string(reinterpret_cast<const char*>(m.pBuf), static_cast<std::size_t>(m.len));
}

xmlNode* etsi(xmlNode* parent, const char* name) { return XmlAddChild(parent, name, XML_NS_ETSI_PREFIX); }
xmlNode* ds(xmlNode* parent, const char* name) { return XmlAddChild(parent, name, XML_NS_DSIG_PREFIX); }

// First direct child element with that name, or null. Deeper levels are not searched, and no
// namespace is handed to the name check.
xmlNode* childNamed(xmlNode* node, const char* name)
{
    for (xmlNode* c = XmlGetNextElementNode(node->children); c != nullptr; c = XmlGetNextElementNode(c->next))
        if (XmlCheckNodeName(c, name, nullptr))
            return c;
    return nullptr;
}

// The digest in force with its URI and length.
struct Digest {
    // Refuses the algorithm with kNotImpl unless it has a URI and a length from 1 to 64. Both
    // callers construct this before they touch the signature, so an unusable algorithm leaves the
    // tree as it was.
    explicit Digest(LvHashAlgo a) : algo(a)
    {
        int len = 0;
        if (!lvHashToXml(algo, &uri) || uri.empty() || digestToOidAndLen(algo, nullptr, &len) == nullptr ||
            len <= 0 || len > 64)
            throw MrvApiException(xmlcode::kNotImpl);
        length = len;
    }

    std::string of(const std::string& der) const
    {
        // A new context for each call lets one Digest serve every certificate, CRL and OCSP
        // response of a signature.
        MessageDigestCtx d(algo);
        d.init();
        d.step(reinterpret_cast<const unsigned char*>(der.data()), static_cast<unsigned long>(der.size()),
               "validation data");
        d.finish();
        std::string out;
        // The result must have the length found by the constructor; a digest of another size is
        // never written.
        if (d.getHash(out) != 1 || out.size() != static_cast<std::size_t>(length))
            throw MrvApiException(xmlcode::kMem);
        return out;
    }

    // Writes ds:DigestMethod and ds:DigestValue of `der` under `parent`.
    void write(xmlNode* parent, const std::string& der) const
    {
        // The method goes before the value, the order in which digestAlgAndValue of the parser
        // reads them back.
        setAttr(ds(parent, XML_NODE_DIGESTMETHOD), XML_ATTR_ALGORITHM, uri);
        addText(ds(parent, XML_NODE_DIGESTVALUE), base64(of(der)));
    }

    LvHashAlgo algo;
    std::string uri;
    int length = 0;
};

// The unsigned signature properties of `signature`, made when missing; 89
// without QualifyingProperties at most two levels below the signature.
xmlNode* unsignedSignatureProperties(xmlNode* signature)
{
    if (signature == nullptr)
        throw MrvApiException(xmlcode::kInvMsg);
    xmlNode* qualifying = nullptr;
    // Tests each child of the signature first, then that child's own children. This finds
    // QualifyingProperties directly below the signature or inside a ds:Object, and the first hit
    // ends the loop.
    for (xmlNode* c = XmlGetNextElementNode(signature->children); c != nullptr && qualifying == nullptr;
         c = XmlGetNextElementNode(c->next)) {
        if (XmlCheckNodeName(c, XML_NODE_ETSI_QUALIFYINGPROPERTIES, nullptr))
            qualifying = c;
        else
            qualifying = childNamed(c, XML_NODE_ETSI_QUALIFYINGPROPERTIES);
    }
    if (qualifying == nullptr)
        throw MrvApiException(xmlcode::kInvMsg);
    // Existing containers are reused, so new properties join those already present, such as a
    // time-stamp.
    xmlNode* up = childNamed(qualifying, XML_NODE_ETSI_UNSIGNEDPROPERTIES);
    if (up == nullptr)
        up = etsi(qualifying, XML_NODE_ETSI_UNSIGNEDPROPERTIES);
    xmlNode* usp = childNamed(up, XML_NODE_ETSI_UNSIGNEDSIGNATUREPROPERTIES);
    if (usp == nullptr)
        usp = etsi(up, XML_NODE_ETSI_UNSIGNEDSIGNATUREPROPERTIES);
    return usp;
}

xmlNode* addProperty(MVxmlCtx& ids, xmlNode* usp, const char* name, const char* idPrefix)
{
    // Checked before the element is made: a second run of the same form is refused instead of
    // adding a duplicate, which the parser would reject as well.
    if (childNamed(usp, name) != nullptr)
        throw MrvApiException(xmlcode::kInvMsg);
    xmlNode* node = etsi(usp, name);
    std::string id;
    ids.getNewId(idPrefix, id);
    setAttr(node, XML_ATTR_ID, id);
    return node;
}

// Certificates then revocation values, main lists before additional ones.
std::list<const SignedCertificate*> certificatesOf(const ItemsToArchive& items)
{
    // The pointers are borrowed from the shared_ptrs in `items` and are valid as long as `items`
    // is left alone. Null entries are skipped; a certificate present in both lists is returned
    // twice.
    std::list<const SignedCertificate*> out;
    for (const auto* list : {&items.certificates.certificates, &items.additional.certificates})
        for (const std::shared_ptr<SignedCertificate>& c : *list)
            if (c)
                out.push_back(c.get());
    return out;
}

std::list<const CrlOrOcspValue*> revocationsOf(const ItemsToArchive& items)
{
    // Entries with neither a CRL nor an OCSP response are dropped. The callers rely on this: for a
    // value without m_crl they dereference m_ocsp unchecked.
    std::list<const CrlOrOcspValue*> out;
    for (const auto* list : {&items.revocationValues.values, &items.additional.crls})
        for (const std::shared_ptr<CrlOrOcspValue>& v : *list)
            if (v && (v->m_crl || v->m_ocsp))
                out.push_back(v.get());
    return out;
}

}  // namespace

std::string XadesLongForms::fullOcspResponse(const BasicOCSPResponse& basic)
{
    OCSPResponse response;
    // Status 0 is "successful" in an OCSPResponse, the status that goes with response bytes.
    response.responseStatus = 0ULL;
    response.responseBytes.inner.responseType = kOcspBasic;
    long n = 0;
    try {
        // The basic response is encoded into the octet string first, and then derOf encodes the
        // envelope around it. Every exception of this inner step becomes kMem, also an
        // MrvApiException.
        n = basic.writeToOctStr(&response.responseBytes.inner.response);
    } catch (...) {
        throw MrvApiException(xmlcode::kMem);
    }
    if (n <= 0)
        throw MrvApiException(xmlcode::kMem);
    response.responseBytesPresent = true;
    return derOf(response);
}

void XadesLongForms::addRefForm(MVxmlCtx& ids, xmlNode* signature, const ItemsToArchive& items, LvHashAlgo algo,
                                int issuerSerialForm)
{
    // Comes first so that a refused algorithm ends the call before any element is added.
    const Digest digest(algo);
    xmlNode* usp = unsignedSignatureProperties(signature);

    xmlNode* certRefs = etsi(addProperty(ids, usp, XML_NODE_ETSI_COMPLETECERTIFICATEREFS, "CCRefs_"),
                             XML_NODE_ETSI_CERTREFS);
    for (const SignedCertificate* cert : certificatesOf(items)) {
        xmlNode* entry = etsi(certRefs, XML_NODE_ETSI_CERT);
        // The digest covers the DER of the whole certificate, as namesCertificate of the parser
        // does for the signing certificate.
        digest.write(etsi(entry, XML_NODE_ETSI_CERTDIGEST), derOf(*cert));
        const TBSCertificate& tbs = cert->tbsCertificate;
        if (issuerSerialForm == 1) {
            xmlNode* is = etsi(entry, XML_NODE_ETSI_ISSUERSERIAL);
            std::string name, serial;
            DnToXmlString(&tbs.issuer, name);
            ASNintegerToXmlString(&tbs.serialNumber, serial);
            addText(ds(is, XML_NODE_X509ISSUERNAME), name);
            addText(ds(is, XML_NODE_X509SERIALNUMBER), serial);
        } else if (issuerSerialForm == 2) {
            // The V2 form is a base64 DER IssuerSerial with exactly one directory name, the only
            // shape processIssuerSerialV2 accepts.
            IssuerSerial is;
            std::unique_ptr<GeneralName> gn(new GeneralName());
            gn->build(tbs.issuer);
            // The unique_ptr keeps ownership until AddTail has returned, so the name is freed if
            // AddTail throws; release() then leaves it to the list.
            is.issuer.AddTail(gn.get());
            gn.release();
            is.serial = tbs.serialNumber;
            addText(etsi(entry, XML_NODE_ETSI_ISSUERSERIALV2), base64(derOf(is)));
        }
    }

    xmlNode* revRefs = addProperty(ids, usp, XML_NODE_ETSI_COMPLETEREVOCATIONREFS, "CRRefs_");
    const std::list<const CrlOrOcspValue*> values = revocationsOf(items);
    xmlNode* crlRefs = nullptr;
    xmlNode* ocspRefs = nullptr;
    // Two passes create the lists before filling them, so CRLRefs precedes OCSPRefs whatever the
    // order of the values, and a list without entries is not written. For OCSP, CRL, OCSP the
    // result is CRLRefs with one entry, then OCSPRefs with two.
    for (const CrlOrOcspValue* v : values)
        if (v->m_crl && crlRefs == nullptr)
            crlRefs = etsi(revRefs, XML_NODE_ETSI_CRLREFS);
    for (const CrlOrOcspValue* v : values)
        if (!v->m_crl && ocspRefs == nullptr)
            ocspRefs = etsi(revRefs, XML_NODE_ETSI_OCSPREFS);

    for (const CrlOrOcspValue* v : values) {
        if (v->m_crl) {
            const SignedCertRevList& crl = *v->m_crl;
            xmlNode* ref = etsi(crlRefs, XML_NODE_ETSI_CRLREF);
            digest.write(etsi(ref, XML_NODE_ETSI_DIGESTALGANDVALUE), derOf(crl));
            xmlNode* id = etsi(ref, XML_NODE_ETSI_CRLIDENTIFIER);
            std::string text;
            DnToXmlString(&crl.tbsCertList.issuer, text);
            addText(etsi(id, XML_NODE_ETSI_ISSUER), text);
            TimeToXmlDateTime(&crl.tbsCertList.thisUpdate, text);
            addText(etsi(id, XML_NODE_ETSI_ISSUETIME), text);
            const Extension* e = crl.tbsCertList.crlExtensions.inner.findExtension(ASNobjectId(kCrlNumber));
            ASNinteger number;
            // Number is written only if the integer fills the whole extension value. With trailing
            // bytes, or without the extension, the reference simply lacks it.
            if (e != nullptr && number.readFromOctStr(&e->extnValue, 0) == e->extnValue.lenOfBody()) {
                ASNintegerToXmlString(&number, text);
                addText(etsi(id, XML_NODE_ETSI_NUMBER), text);
            }
        } else {
            const BasicOCSPResponse& basic = *v->m_ocsp;
            const ResponseData& data = basic.tbsResponseData;
            xmlNode* ref = etsi(ocspRefs, XML_NODE_ETSI_OCSPREF);
            xmlNode* id = etsi(ref, XML_NODE_ETSI_OCSPIDENTIFIER);
            xmlNode* responder = etsi(id, XML_NODE_ETSI_RESPONDERID);
            std::string text;
            switch (data.responderID.getChosenIndex()) {
            case 0:
                DnToXmlString(&data.responderID.byName.inner, text);
                addText(etsi(responder, XML_NODE_ETSI_BYNAME), text);
                break;
            case 1: {
                const ASNoctstr& key = data.responderID.byKey.inner;
                const long len = key.getContentsLength();
                // An empty key hash gives an empty string, so no string is built from a null
                // pointer.
                const std::string octets = len > 0 && key.getMemory() != nullptr
                                               ? std::string(reinterpret_cast<const char*>(key.getMemory()),
                                                             static_cast<std::size_t>(len))
                                               : std::string();
                addText(etsi(responder, XML_NODE_ETSI_BYKEY), base64(octets));
                break;
            }
            default:
                throw MrvApiException(xmlcode::kInvMsg);
            }
            TimeToXmlDateTime(&data.producedAt, text);
            addText(etsi(id, XML_NODE_ETSI_PRODUCEDAT), text);
            // Digests the complete OCSPResponse, not the basic response. addLongForm embeds the
            // same bytes, so this reference matches the value written there.
            digest.write(etsi(ref, XML_NODE_ETSI_DIGESTALGANDVALUE), fullOcspResponse(basic));
        }
    }
}

void XadesLongForms::addLongForm(MVxmlCtx& ids, xmlNode* signature, const ItemsToArchive& items, LvHashAlgo algo,
                                 const SignedCertificate* signerFirst)
{
    // The digest in force must have a URI, though no value here is digested.
    (void)Digest(algo);
    xmlNode* usp = unsignedSignatureProperties(signature);

    xmlNode* certValues = addProperty(ids, usp, XML_NODE_ETSI_CERTIFICATEVALUES, "CertVals_");
    // The list is not searched for this certificate: if `items` holds it too, it is written twice.
    if (signerFirst != nullptr)
        addText(etsi(certValues, XML_NODE_ETSI_ENCAPSULATEDX509CERTIFICATE), base64(derOf(*signerFirst)));
    for (const SignedCertificate* cert : certificatesOf(items))
        addText(etsi(certValues, XML_NODE_ETSI_ENCAPSULATEDX509CERTIFICATE), base64(derOf(*cert)));

    xmlNode* revValues = addProperty(ids, usp, XML_NODE_ETSI_REVOCATIONVALUES, "RevVals_");
    const std::list<const CrlOrOcspValue*> values = revocationsOf(items);
    xmlNode* crlValues = nullptr;
    xmlNode* ocspValues = nullptr;
    // Same two passes as in addRefForm: CRLValues always comes before OCSPValues, and each exists
    // only when it gets an entry.
    for (const CrlOrOcspValue* v : values)
        if (v->m_crl && crlValues == nullptr)
            crlValues = etsi(revValues, XML_NODE_ETSI_CRLVALUES);
    for (const CrlOrOcspValue* v : values)
        if (!v->m_crl && ocspValues == nullptr)
            ocspValues = etsi(revValues, XML_NODE_ETSI_OCSPVALUES);
    // The entries keep the order of revocationsOf within each list, so the n-th reference and the
    // n-th value describe the same object when both forms are written from the same items.
    for (const CrlOrOcspValue* v : values) {
        if (v->m_crl)
            addText(etsi(crlValues, XML_NODE_ETSI_ENCAPSULATEDCRLVALUE), base64(derOf(*v->m_crl)));
        else
            addText(etsi(ocspValues, XML_NODE_ETSI_ENCAPSULATEDOCSPVALUE), base64(fullOcspResponse(*v->m_ocsp)));
    }
}
