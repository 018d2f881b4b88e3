// The XAdES qualifying properties of a new signature: xades:QualifyingProperties
// in a ds:Object with the signing time, the signing certificate (version 1 or
// 2 form, by option 45) and the signature policy; the signed data object
// properties; and the unsigned-properties containers that time-stamps and
// counter-signatures go into.
#include <libxml/tree.h>

#include <cstring>
#include <ctime>
#include <string>

#include "Base64.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "issuerserial.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/misc/algnames.h"
#include "src/misc/messagedigests.h"
#include "src/src/names/conv_xml.h"
#include "xmlctx.h"
#include "xmlmisc.h"
#include "xmlsigcreator.h"

namespace {

const char kQualifier[] = "Qualifier";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

void setAttr(xmlNode* node, const char* name, const std::string& value)
{
    if (xmlSetProp(node, X(name), X(value.c_str())) == nullptr)
        throw MrvApiException(xmlcode::kMem);
}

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
    std::string text(4 * ((data.size() + 2) / 3), '\0');
    const long written = base64_encode_buffer(reinterpret_cast<const unsigned char*>(data.data()),
                                              static_cast<long>(data.size()), &text[0]);
    if (written < 0)
        throw MrvApiException(xmlcode::kMem);
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::string derOf(const ASNobject& object)
{
    MemFile m;
    if (object.write(&m) <= 0 || m.pBuf == nullptr || m.len <= 0)
        throw MrvApiException(xmlcode::kMem);
    return std::string(reinterpret_cast<const char*>(m.pBuf), static_cast<std::size_t>(m.len));
}

// The current time in UTC as xsd:dateTime without fraction: 2026-12-28T14:05:09Z.
std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    struct tm t {};
    gmtime_r(&now, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &t);
    return text;
}

xmlNode* addEtsiChild(xmlNode* parent, const char* name) { return XmlAddChild(parent, name, XML_NS_ETSI_PREFIX); }
xmlNode* addDsChild(xmlNode* parent, const char* name) { return XmlAddChild(parent, name, XML_NS_DSIG_PREFIX); }

// The first element with this local name among the children of `node`.
xmlNode* childNamed(xmlNode* node, const char* name)
{
    for (xmlNode* c = XmlGetNextElementNode(node->children); c != nullptr; c = XmlGetNextElementNode(c->next))
        if (XmlCheckNodeName(c, name, nullptr))
            return c;
    return nullptr;
}

const char* commitmentUri(std::uint32_t type)
{
    switch (type) {
    case 1: return XML_ETSI_PROOF_OF_ORIGIN;
    case 2: return XML_ETSI_PROOF_OF_RECEPIT;
    case 3: return XML_ETSI_PROOF_OF_DELIVERY;
    case 4: return XML_ETSI_PROOF_OF_SENDER;
    case 5: return XML_ETSI_PROOF_OF_APPROVAL;
    case 6: return XML_ETSI_PROOF_OF_CREATION;
    default: return nullptr;
    }
}

}  // namespace

void XmlSigCreator::addEtsi(MRVctx* ctx, xmlNode* signature, LvHashAlgo algo)
{
    ZIRIZ_ASSERT(ctx != NULL && signature != NULL && m_cert != NULL);
    m_signedProperties = nullptr;
    m_documents.push_back(std::make_unique<MVxmlDoc>(XML_DOC_XML));
    MVxmlDoc* templ = m_documents.back().get();
    const int version = ctx->cfgManager.getIntOpt(45);
    const char* text = version == 1 ? XML_ETSI_TEMPLATE_SGN_PROP_V132
                       : version == 2 ? XML_ETSI_TEMPLATE_SGN_PROP_V132_V2
                                      : nullptr;
    if (text != nullptr) {
        const int rc = templ->tree->loadXml(text, static_cast<unsigned>(std::strlen(text)));
        if (rc != 0)
            throw MrvApiException(rc);
    }
    xmlNode* qualifying = templ->tree->getRoot();
    if (qualifying == nullptr)
        throw MrvApiException(xmlcode::kMem);
    setAttr(qualifying, XML_ATTR_TARGET, "#" + m_signatureId);
    xmlNode* etsiSgnPropNode = XmlFindNode(qualifying, XML_NODE_ETSI_SIGNEDPROPERTIES, nullptr, -1);
    ZIRIZ_ASSERT(etsiSgnPropNode != NULL);

    xmlNode* object = addDsChild(signature, XML_NODE_OBJECT);
    m_signedPropertiesId = newId("SgnProp_");
    setAttr(etsiSgnPropNode, XML_ATTR_ID, m_signedPropertiesId);
    xmlUnlinkNode(qualifying);
    xmlTreeChanged();
    if (xmlDOMWrapAdoptNode(nullptr, templ->tree->getDoc(), qualifying, signature->doc, object, 0) != 0 ||
        xmlAddChild(object, qualifying) == nullptr) {
        xmlFreeNode(qualifying);
        throw MrvApiException(xmlcode::kMem);
    }
    templ->tree->setDoc(templ->tree->getDoc());  // the root moved out: forget it
    m_signedProperties = etsiSgnPropNode;

    xmlNode* signingTime = XmlFindNode(qualifying, XML_NODE_ETSI_SIGNINGTIME, XML_NS_ETSI_V132, -1);
    ZIRIZ_ASSERT(signingTime != NULL);
    addText(signingTime, utcNow());

    xmlNode* certDigest = XmlFindNode(qualifying, XML_NODE_ETSI_CERTDIGEST, XML_NS_ETSI_V132, -1);
    ZIRIZ_ASSERT(certDigest != NULL);
    std::string digestUri;
    unsigned int digestLength = 0;
    if (!lvHashToXml(algo, &digestUri) || digestToOidAndLen(algo, nullptr, &digestLength, nullptr) == 0 ||
        digestLength == 0)
        throw MrvApiException(xmlcode::kNotImpl);
    const std::string certDer = derOf(*m_cert);
    MessageDigestCtx d(algo);
    d.init();
    d.step(reinterpret_cast<const unsigned char*>(certDer.data()), static_cast<unsigned long>(certDer.size()),
           "signing certificate");
    d.finish();
    std::string certHash;
    if (d.getHash(certHash) != 1 || certHash.size() != digestLength)
        throw ZirizException(std::string("digest of the signing certificate"), __LINE__);
    setAttr(addDsChild(certDigest, XML_NODE_DIGESTMETHOD), XML_ATTR_ALGORITHM, digestUri);
    addText(addDsChild(certDigest, XML_NODE_DIGESTVALUE), base64(certHash));

    if (version == 1) {
        xmlNode* issuerSerial = XmlFindNode(qualifying, XML_NODE_ETSI_ISSUERSERIAL, nullptr, -1);
        ZIRIZ_ASSERT(issuerSerial != NULL);
        std::string name, serial;
        DnToXmlString(&m_cert->tbsCertificate.issuer, name);
        ASNintegerToXmlString(&m_cert->tbsCertificate.serialNumber, serial);
        addText(addDsChild(issuerSerial, XML_NODE_X509ISSUERNAME), name);
        addText(addDsChild(issuerSerial, XML_NODE_X509SERIALNUMBER), serial);
    } else {
        xmlNode* issuerSerialV2 = XmlFindNode(qualifying, XML_NODE_ETSI_ISSUERSERIALV2, nullptr, -1);
        ZIRIZ_ASSERT(issuerSerialV2 != NULL);
        IssuerSerial is;
        GeneralName* gn = new GeneralName();
        try {
            is.issuer.AddTail(gn);
        } catch (...) {
            delete gn;
            throw;
        }
        gn->build(m_cert->tbsCertificate.issuer);
        is.serial = m_cert->tbsCertificate.serialNumber;
        addText(issuerSerialV2, base64(derOf(is)));
    }

    if (m_context != nullptr && m_context->policySet) {
        xmlNode* ssp = XmlFindNode(qualifying, XML_NODE_ETSI_SIGNEDSIGNATUREPROPERTIES, XML_NS_ETSI_V132, -1);
        ZIRIZ_ASSERT(ssp != NULL);
        xmlNode* policyId = addEtsiChild(addEtsiChild(ssp, XML_NODE_ETSI_SIGNATUREPOLICYIDENTIFIER),
                                         XML_NODE_ETSI_SIGNATUREPOLICYID);
        xmlNode* identifier = addEtsiChild(addEtsiChild(policyId, XML_NODE_ETSI_SIGPOLICYID), XML_NODE_ETSI_IDENTIFIER);
        setAttr(identifier, kQualifier, "OIDAsURN");
        addText(identifier, "urn:oid:" + m_context->policyId);
        xmlNode* hash = addEtsiChild(policyId, XML_NODE_ETSI_SIGPOLICYHASH);
        std::string policyUri;
        if (!lvHashToXml(m_context->policyHashAlgo, &policyUri))
            throw MrvApiException(xmlcode::kNotImpl);
        setAttr(addDsChild(hash, XML_NODE_DIGESTMETHOD), XML_ATTR_ALGORITHM, policyUri);
        addText(addDsChild(hash, XML_NODE_DIGESTVALUE), m_context->policyHash);
        xmlNode* spuri = addEtsiChild(addEtsiChild(addEtsiChild(policyId, XML_NODE_ETSI_SIGPOLICYQUALIFIERS),
                                                   XML_NODE_ETSI_SIGPOLICYQUALIFIER),
                                      XML_NODE_ETSI_SPURI);
        if (!m_context->policyQualifier.empty())
            addText(spuri, m_context->policyQualifier);
    }
}

void XmlSigCreator::addSignedDataObjectProperties(MRVctx* ctx)
{
    (void)ctx;
    ZIRIZ_ASSERT(m_signedProperties != NULL);
    // Schema order: every DataObjectFormat, then CommitmentTypeIndication.
    xmlNode* sdop = addEtsiChild(m_signedProperties, XML_NODE_ETSI_SIGNEDDATAOBJECTPROPERTIES);
    for (MVxmlRef* ref : m_references) {
        const DataObjectFormat* f = ref->dataObjectFormat;
        if (f == nullptr || f->objectReference.empty() || !(f->hasDescription || f->hasMimeType || f->hasEncoding))
            continue;
        xmlNode* dof = addEtsiChild(sdop, XML_NODE_ETSI_DATAOBJECTFORMAT);
        setAttr(dof, XML_ATTR_OBJECTREFERENCE, "#" + f->objectReference);
        if (f->hasDescription)
            addText(addEtsiChild(dof, XML_NODE_ETSI_DESCRIPTION), f->description);
        if (f->hasMimeType)
            addText(addEtsiChild(dof, XML_NODE_ETSI_MIMETYPE), f->mimeType);
        if (f->hasEncoding)
            addText(addEtsiChild(dof, XML_NODE_ETSI_ENCODING), f->encoding);
    }
    if (m_context != nullptr && m_context->commitmentSet && m_context->commitmentType != 0) {
        const char* uri = commitmentUri(m_context->commitmentType);
        if (uri == nullptr)
            ZIRIZ_ASSERT(0);
        xmlNode* cti = addEtsiChild(sdop, XML_NODE_ETSI_COMMITMENTTYPEINDICATION);
        addText(addEtsiChild(addEtsiChild(cti, XML_NODE_ETSI_COMMITMENTTYPEID), XML_NODE_ETSI_IDENTIFIER), uri);
        addEtsiChild(cti, XML_NODE_ETSI_ALLSIGNEDDATAOBJECTS);
    }
}

xmlNode* XmlSigCreator::addUnsignedSignatureProperties(MVxmlCtx* xctx, xmlNode* signature)
{
    ZIRIZ_ASSERT(signature != NULL);
    xmlNode* qualifying = nullptr;
    for (xmlNode* c = XmlGetNextElementNode(signature->children); c != nullptr && qualifying == nullptr;
         c = XmlGetNextElementNode(c->next)) {
        if (XmlCheckNodeName(c, XML_NODE_ETSI_QUALIFYINGPROPERTIES, nullptr))
            qualifying = c;
        else
            qualifying = childNamed(c, XML_NODE_ETSI_QUALIFYINGPROPERTIES);
    }
    if (qualifying == nullptr) {
        xmlNode* object = addDsChild(signature, XML_NODE_OBJECT);
        // The prefix is reused only where it already means XAdES 1.3.2: a
        // "xades" bound to anything else in scope is not trusted.
        xmlNs* inScope = xmlSearchNs(signature->doc, object, X(XML_NS_ETSI_PREFIX));
        if (inScope != nullptr && inScope->href != nullptr && xmlStrEqual(inScope->href, X(XML_NS_ETSI_V132))) {
            qualifying = addEtsiChild(object, XML_NODE_ETSI_QUALIFYINGPROPERTIES);
        } else {
            qualifying = xmlNewChild(object, nullptr, X(XML_NODE_ETSI_QUALIFYINGPROPERTIES), nullptr);
            if (qualifying == nullptr)
                throw MrvApiException(xmlcode::kMem);
            xmlNs* ns = xmlNewNs(qualifying, X(XML_NS_ETSI_V132), X(XML_NS_ETSI_PREFIX));
            if (ns == nullptr)
                throw MrvApiException(xmlcode::kMem);
            xmlSetNs(qualifying, ns);
        }
        std::string id;
        if (xmlChar* v = xmlGetProp(signature, X(XML_ATTR_ID))) {
            id = reinterpret_cast<const char*>(v);
            xmlFree(v);
        }
        if (id.empty()) {
            ZIRIZ_ASSERT(xctx != NULL);
            xctx->getNewId("Sgn_", id);
            setAttr(signature, XML_ATTR_ID, id);
        }
        setAttr(qualifying, XML_ATTR_TARGET, "#" + id);
    }
    xmlNode* unsignedProps = childNamed(qualifying, XML_NODE_ETSI_UNSIGNEDPROPERTIES);
    if (unsignedProps == nullptr)
        unsignedProps = addEtsiChild(qualifying, XML_NODE_ETSI_UNSIGNEDPROPERTIES);
    xmlNode* usp = childNamed(unsignedProps, XML_NODE_ETSI_UNSIGNEDSIGNATUREPROPERTIES);
    if (usp == nullptr)
        usp = addEtsiChild(unsignedProps, XML_NODE_ETSI_UNSIGNEDSIGNATUREPROPERTIES);
    return usp;
}
