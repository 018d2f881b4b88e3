// XmlSigCreator: building and signing one ds:Signature.
#include "xmlsigcreator.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "Base64.h"
#include "GenericFile.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/misc/messagedigests.h"
#include "src/src/names/conv_xml.h"
#include "xmlb64transform.h"
#include "xmlc14transform.h"
#include "xmlctx.h"
#include "xmlmisc.h"
#include "xmlsha1transform.h"
#include "xmlstreamobject.h"
#include "xmlxslttransform.h"

namespace {

const char kDigestError[] = "Błąd liczenia skrótu: ";
const char kReadError[] = "Błąd liczenia skrótu: błąd odczytu pliku wejściowego";
const char kTransformError[] = "Błąd liczenia skrótu: błąd wykonania transformacji";
constexpr int kSignatureBuffer = 32768;

void report(MRVctx* ctx, const std::string& text)
{
    if (ctx == nullptr)
        return;
    InfoFile::Tag tag("E");
    tag.msgClass = 2;
    ctx->report << tag << text;
}

[[noreturn]] void fail(MRVctx* ctx, const std::string& text, int code)
{
    report(ctx, text);
    throw MrvApiException(code);
}

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

void setAttr(xmlNode* node, const char* name, const std::string& value)
{
    if (xmlSetProp(node, X(name), X(value.c_str())) == nullptr)
        throw MrvApiException(xmlcode::kMem);
}

// Appends literal text (no entity processing) to an element.
void addText(xmlNode* node, const std::string& text)
{
    xmlNode* t = xmlNewDocTextLen(node->doc, X(text.c_str()), static_cast<int>(text.size()));
    if (t == nullptr || xmlAddChild(node, t) == nullptr) {
        xmlFreeNode(t);
        throw MrvApiException(xmlcode::kMem);
    }
}

xmlNode* addDs(xmlNode* parent, const char* name) { return XmlAddChild(parent, name, XML_NS_DSIG_PREFIX); }

std::string base64(const unsigned char* data, std::size_t length)
{
    if (length == 0)
        return std::string();
    std::string text(4 * ((length + 2) / 3), '\0');
    const long written = base64_encode_buffer(data, static_cast<long>(length), &text[0]);
    if (written < 0)
        throw MrvApiException(xmlcode::kMem);
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::string base64(const std::string& data)
{
    return base64(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

// The unsigned big-endian octets of an integer, one leading zero dropped.
std::string integerOctets(const ASNinteger& value)
{
    std::string hex = value.getHex(true);
    if (hex.size() % 2 != 0)
        hex.insert(hex.begin(), '0');
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (out.size() > 1 && out[0] == '\0')
        out.erase(0, 1);
    return out;
}

bool isExclusive(XmlTransformType t) { return t == XML_TRANSFORM_EXC_C14N || t == XML_TRANSFORM_EXC_C14N_WC; }

std::string joined(const std::list<std::string>& words)
{
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty())
            out += ' ';
        out += w;
    }
    return out;
}

xmlNode* addTransform(xmlNode* transforms, XmlTransformType type)
{
    xmlNode* t = addDs(transforms, XML_NODE_TRANSFORM);
    const char* uri = xmlTransformUri(type);
    ZIRIZ_ASSERT(uri != NULL);
    setAttr(t, XML_ATTR_ALGORITHM, uri);
    return t;
}

void addInclusiveNamespaces(xmlNode* parent, const std::list<std::string>& prefixes)
{
    xmlNode* inc = XmlAddChild(parent, XML_NODE_INCLUSIVENAMESPACES, XML_NS_EXC_C14N_PREFIX);
    setAttr(inc, XML_ATTR_PREFIXLIST, joined(prefixes));
}

// Digests octets a chain gave; a chain that gave none is refused.
std::string digestOf(LvHashAlgo algo, const unsigned char* data, unsigned long length)
{
    if (data == nullptr || length == 0)
        throw MrvApiException(xmlcode::kTransformFailed);
    MessageDigestCtx d(algo);
    d.init();
    d.step(data, length, "reference");
    d.finish();
    std::string out;
    if (d.getHash(out) != 1 || out.empty())
        throw ZirizException(std::string("digest of a reference"), __LINE__);
    return out;
}

// Moves a subtree under a parent that may belong to another document.
bool moveUnder(xmlNode* node, xmlDoc* from, xmlNode* parent)
{
    xmlUnlinkNode(node);
    xmlTreeChanged();
    if (parent->doc != from && xmlDOMWrapAdoptNode(nullptr, from, node, parent->doc, parent, 0) != 0)
        return false;
    return xmlAddChild(parent, node) != nullptr;
}

// The key manager's results mapped to the API's.
int mapSignResult(MRVctx* ctx, int rc)
{
    switch (rc) {
    case 0: return 0;
    case 1: return 20;
    case 2: return 113;
    case 4: return 100;
    case 13:
        ctx->removePINs();
        return 46;
    case 14: return 80;
    case 20: return 39;
    case 25: return 44;
    case 27: return 45;
    case 31:
    case 36: return 130;
    case 37:
    case 85: return 131;
    case 51: return 150;
    case 53: return 151;
    case 60: return 165;
    case 73: return 194;
    case 75: return 196;
    case 76: return 224;
    case 77: return 197;
    case 81: return 225;
    case 82:
    case 84: return 227;
    case 86: return 223;
    case 87: return 228;
    case 88: return 229;
    case 89: return 230;
    case 90: return 231;
    default:
        throw ZirizException(std::string("unexpected result of the key manager"), __LINE__);
    }
}

}  // namespace

XmlSigCreator::XmlSigCreator(MVxmlCtx* ctx) : m_context(ctx) {}

XmlSigCreator::~XmlSigCreator() = default;

std::string XmlSigCreator::newId(const char* prefix)
{
    std::string id;
    if (m_context != nullptr) {
        m_context->getNewId(prefix, id);
        return id;
    }
    static unsigned counter = 0;
    return std::string(prefix) + std::to_string(counter++);
}

int XmlSigCreator::addReference(MVxmlRef* reference)
{
    if (reference == nullptr)
        return xmlcode::kInvPar;
    m_references.AddTail(reference);
    return 0;
}

int XmlSigCreator::setSignedInfoCanonMethod(XmlTransformType type, const char* prefixes)
{
    switch (type) {
    case XML_TRANSFORM_C14N:
    case XML_TRANSFORM_C14N_WC:
        m_c14n = type;
        return 0;
    case XML_TRANSFORM_EXC_C14N:
    case XML_TRANSFORM_EXC_C14N_WC:
        m_c14n = type;
        if (prefixes != nullptr) {
            m_prefixes.clear();
            std::string words(prefixes);
            std::size_t i = 0;
            while (i < words.size()) {
                while (i < words.size() && std::strchr(" \t\n\r\v\f", words[i]) != nullptr)
                    ++i;
                std::size_t start = i;
                while (i < words.size() && std::strchr(" \t\n\r\v\f", words[i]) == nullptr)
                    ++i;
                if (i > start)
                    m_prefixes.push_back(words.substr(start, i - start));
            }
        }
        return 0;
    default:
        return xmlcode::kInvPar;
    }
}

unsigned XmlSigCreator::signatureHalfLength(const SignedCertificate& cert, KeyScheme scheme)
{
    const SubPubKeyInfo& key = cert.tbsCertificate.subjectPublicKeyInfo;
    if (scheme == KEY_SCHEME_ECDSA) {
        const int bits = key.getCurveOrder();
        return bits > 0 ? static_cast<unsigned>((bits + 7) / 8) : 0;
    }
    if (scheme == KEY_SCHEME_DSA) {
        ASNinteger y;
        DSAParameters params;
        if (!key.getDSA(y, &params))
            return 0;
        return static_cast<unsigned>(integerOctets(params.q).size());
    }
    return 0;
}

int XmlSigCreator::sign(MRVctx* ctx, xmlNode** result, xmlNode* parent, int signatureType, bool asicTemplate,
                        int keyInfoFlags, bool timeStamp)
{
    if (ctx == nullptr || result == nullptr)
        return xmlcode::kInvPar;
    m_cert = ctx->keyManager.signCert ? ctx->keyManager.signCert.get() : ctx->userCert;
    if (m_cert == nullptr)
        return 30;
    if (m_references.IsEmpty())
        return 113;

    // A new signature document from the template.
    const char* templ = asicTemplate ? ASIC_XML_SIGNATURE_TEMPLATE : XML_SIGNATURE_TEMPLATE;
    if (*templ == '\0')
        return xmlcode::kInvPar;
    m_documents.push_back(std::make_unique<MVxmlDoc>(XML_DOC_XML));
    MVxmlDoc* sigDoc = m_documents.back().get();
    if (sigDoc->tree->loadXml(templ, static_cast<unsigned>(std::strlen(templ))) != 0 ||
        sigDoc->tree->getRoot() == nullptr)
        return xmlcode::kInvMsg;
    xmlNode* signature = sigDoc->tree->getRoot();
    if (asicTemplate)
        signature = XmlGetChild(signature->children, XML_NODE_SIGNATURE, XML_NS_DSIG);
    ZIRIZ_ASSERT(signature != NULL);
    xmlNode* home = signature->parent;
    if (*result == nullptr || parent == nullptr)
        *result = signature;

    const LvHashAlgo algo = ctx->cfgManager.getHashAlgo(false, true, false);
    m_signatureId = newId("Sgn_");
    setAttr(signature, XML_ATTR_ID, m_signatureId);

    // A signature time-stamp lives in the qualifying properties: a plain
    // signature takes none, a signature with a signed KeyInfo is refused.
    if (timeStamp && signatureType == XML_SIG_SIGNED_KEYINFO) {
        report(ctx, "Błąd wykonania podpisu: funkcjonalność niezaimplementowana (znacznik czasu podpisu)");
        return xmlcode::kNotImpl;
    }
    const bool xades = signatureType == XML_SIG_XADES;
    if (xades)
        addEtsi(ctx, signature, algo);
    if (signatureType == XML_SIG_SIGNED_KEYINFO)
        keyInfoFlags |= XML_KI_CERTIFICATE;

    createKeyInfo(ctx, signature, keyInfoFlags);

    // The signature takes its place before anything is digested: the
    // canonical forms of SignedInfo and of the enveloping objects depend on
    // the namespaces in scope where it ends up, and same-document XPath is
    // evaluated in the document that holds it.
    bool placed = false;
    if (parent != nullptr) {
        if (!moveUnder(signature, sigDoc->tree->getDoc(), parent))
            return xmlcode::kMem;
        placed = true;
    }
    try {
        processReferences(ctx, signature, algo, &m_references);
        if (xades) {
            // The data references have their Ids now; the signed properties
            // are complete and are signed last.
            addSignedDataObjectProperties(ctx);
            MVxmlRefs extra(true);
            extra.AddTail(new MVxmlRef(nullptr, ("#" + m_signedPropertiesId).c_str(), false,
                                       XML_ETSI_SIGNED_PROP_V132));
            processReferences(ctx, signature, algo, &extra);
        }
        if (signatureType == XML_SIG_SIGNED_KEYINFO) {
            MVxmlRefs extra(true);
            extra.AddTail(new MVxmlRef(sigDoc, ("#" + m_keyInfoId).c_str(), false, nullptr));
            processReferences(ctx, signature, algo, &extra);
        }
        createSignatureValue(ctx, signature, algo);
        if (xades && timeStamp)
            addEtsiTimeStampV132(ctx, nullptr, m_context, signature, algo);
    } catch (...) {
        // Nothing of a failed signature stays in the caller's document.
        if (placed) {
            xmlUnlinkNode(signature);
            xmlTreeChanged();
            xmlDOMWrapAdoptNode(nullptr, parent->doc, signature, sigDoc->tree->getDoc(), nullptr, 0);
            if (home != nullptr && home->type == XML_ELEMENT_NODE)
                xmlAddChild(home, signature);
            else
                xmlDocSetRootElement(sigDoc->tree->getDoc(), signature);
            if (*result == nullptr || *result == signature)
                *result = signature;
        }
        throw;
    }
    return 0;
}

void XmlSigCreator::materialise(MRVctx* ctx, xmlNode* object)
{
    if (m_streamed == nullptr)
        return;
    for (xmlNode* t = object->children; t != nullptr; t = t->next) {
        if (t->type != XML_TEXT_NODE || t->content == nullptr)
            continue;
        const char* content = reinterpret_cast<const char*>(t->content);
        for (auto it = m_streamed->begin(); it != m_streamed->end(); ++it) {
            if (it->marker != content)
                continue;
            std::uint64_t read = 0;
            GenericFile* source = it->source;
            if (!xmlSetLongText(t, [source, &read](const XmlTextSink& sink) {
                    return xmlStreamBase64(source, sink, &read);
                }) || read != it->length)
                fail(ctx, kReadError, xmlcode::kReadInFile);
            m_streamed->erase(it);
            return;
        }
    }
}

void XmlSigCreator::processReferences(MRVctx* ctx, xmlNode* signature, LvHashAlgo algo, MVxmlRefs* references)
{
    ZIRIZ_ASSERT(signature != NULL && references != NULL);
    xmlNode* signedInfo = XmlGetNextElementNode(signature->children);
    ZIRIZ_ASSERT(signedInfo != NULL);
    for (MVxmlRef* ref : *references)
        processReference(ctx, signature, signedInfo, algo, ref);
}

void XmlSigCreator::processReference(MRVctx* ctx, xmlNode* signature, xmlNode* signedInfo, LvHashAlgo algo,
                                     MVxmlRef* ref)
{
    ZIRIZ_ASSERT(ref != NULL);
    xmlNode* reference = addDs(signedInfo, XML_NODE_REFERENCE);
    MVxmlDoc* doc = ref->document;
    std::string uri = ref->uri;
    xmlNode* chosen = nullptr;
    bool enveloped = false;
    bool detached = false;
    bool streamedHere = false;

    auto parse = [&](MVxmlDoc* d) {
        ZIRIZ_ASSERT(d != NULL);
        const int rc = d->ensureParsed(ctx);
        if (rc != 0)
            fail(ctx, kReadError, rc);
        ZIRIZ_ASSERT(d->tree->getRoot() != NULL);
    };
    auto findIn = [&](MVxmlDoc* d, const std::string& id) {
        xmlNode* node = nullptr;
        findIdNode(d->tree->getRoot(), id.c_str(), &node);
        return node;
    };
    auto newObject = [&](MVxmlDoc* d) {
        xmlNode* object = addDs(signature, XML_NODE_OBJECT);
        const std::string id = d != nullptr && !d->objectId.empty() ? d->objectId : newId("Obj_");
        setAttr(object, XML_ATTR_ID, id);
        uri = "#" + id;
        return object;
    };

    const std::string& type = ref->refType;
    if (type == XML_REFERENCE_OBJECT) {
        ZIRIZ_ASSERT(doc != NULL);
        if (doc->type == XML_DOC_XML) {
            if (!uri.empty()) {
                if (uri[0] != '#')
                    fail(ctx, std::string(kDigestError) +
                                  "URI powinno wskazywać na element wewnątrz podpisywanego dokumentu XML",
                         113);
                ZIRIZ_ASSERT(doc->tree != NULL && doc->tree->getRoot() != NULL);
                chosen = findIn(doc, uri.substr(1));
            } else {
                parse(doc);
                xmlNode* object = newObject(doc);
                setAttr(object, XML_ATTR_MIMETYPE, "text/xml");
                // A copy carries the text itself, not the markers of its source.
                if (!xmlMaterialiseStreamed(doc->tree->getDoc()))
                    fail(ctx, kReadError, xmlcode::kReadInFile);
                xmlNode* copy = xmlDocCopyNode(doc->tree->getRoot(), signature->doc, 1);
                if (copy == nullptr || xmlAddChild(object, copy) == nullptr) {
                    xmlFreeNode(copy);
                    throw MrvApiException(xmlcode::kMem);
                }
                chosen = object;
            }
        } else {
            xmlNode* object = newObject(doc);
            setAttr(object, XML_ATTR_ENCODING, XML_ENCODING_B64);
            if (doc->source == nullptr || doc->source->set_pos(0) != 0)
                fail(ctx, kReadError, xmlcode::kReadInFile);
            if (m_streamed != nullptr) {
                // A marker stands for the content until it is digested and
                // saved: the Base64 text is never held.
                XmlStreamedObject streamed;
                streamed.marker = xmlStreamMarker();
                streamed.source = doc->source;
                const std::int64_t length = doc->source->length();
                if (length < 0)
                    fail(ctx, kReadError, xmlcode::kReadInFile);
                streamed.length = static_cast<std::uint64_t>(length);
                addText(object, streamed.marker);
                m_streamed->push_back(streamed);
                streamedHere = true;
            } else {
                // The Base64 text goes into the tree as it is made, in nodes
                // libxml2 can hold however long the content.
                xmlNode* t = xmlNewDocTextLen(object->doc, X(""), 0);
                if (t == nullptr || xmlAddChild(object, t) == nullptr) {
                    xmlFreeNode(t);
                    throw MrvApiException(xmlcode::kMem);
                }
                std::uint64_t read = 0;
                GenericFile* source = doc->source;
                if (!xmlSetLongText(t, [source, &read](const XmlTextSink& sink) {
                        return xmlStreamBase64(source, sink, &read);
                    }))
                    fail(ctx, kReadError, xmlcode::kReadInFile);
            }
            chosen = object;
        }
    } else if (type == XML_ETSI_SIGNED_PROP_V132 || type == XML_ETSI_COUNTERSIGNATURE) {
        ZIRIZ_ASSERT(!uri.empty());
        if (doc == nullptr) {
            // The signature's own properties: looked up inside the signature.
            findIdNode(signature, uri.c_str() + 1, &chosen);
        } else {
            ZIRIZ_ASSERT(doc->tree != NULL && doc->tree->getRoot() != NULL);
            chosen = findIn(doc, uri.substr(1));
        }
        setAttr(reference, XML_ATTR_TYPE, type);
    } else if (!type.empty()) {
        fail(ctx, std::string(kDigestError) + "funkcjonalność niezaimplementowana (tworzenie elementu ds:Manifest)",
             xmlcode::kNotImpl);
    } else if (!uri.empty() && uri[0] == '#') {
        parse(doc);
        chosen = findIn(doc, uri.substr(1));
    } else if (uri.empty()) {
        parse(doc);
        chosen = doc->tree->getRoot();
        enveloped = true;
    } else {
        detached = true;
    }

    // The digest method.
    std::string digestUri;
    LvHashAlgo referenceAlgo = algo;
    if (detached && ref->externalDigest)
        referenceAlgo = ref->digestAlgo;
    if (!lvHashToXml(referenceAlgo, &digestUri))
        fail(ctx, std::string(kDigestError) + "funkcjonalność niezaimplementowana (nieznany algorytm skrótu)",
             xmlcode::kNotImpl);

    std::string digestText;
    if (!detached) {
        ZIRIZ_ASSERT(chosen != NULL);
        xmlNode* transforms = addDs(reference, XML_NODE_TRANSFORMS);
        const std::vector<XmlTransformParameter>& params = ref->transforms;
        if (params.empty()) {
            addTransform(transforms, enveloped ? XML_TRANSFORM_ENVELOPED : XML_TRANSFORM_C14N);
        } else {
            // A whole-document reference leaves the signature out: unless a
            // parameter already does, the enveloped-signature transform
            // comes first (the digest never covers the signature).
            bool excludes = false;
            for (const XmlTransformParameter& p : params)
                excludes = excludes || p.type == XML_TRANSFORM_ENVELOPED_XPATH || p.type == XML_TRANSFORM_XPATH;
            if (enveloped && !excludes)
                addTransform(transforms, XML_TRANSFORM_ENVELOPED);
            for (const XmlTransformParameter& p : params) {
                switch (p.type) {
                case XML_TRANSFORM_C14N:
                case XML_TRANSFORM_C14N_WC:
                    addTransform(transforms, p.type);
                    break;
                case XML_TRANSFORM_XPATH:
                case XML_TRANSFORM_ENVELOPED_XPATH: {
                    // XPath runs in the document holding the signature (here()).
                    if (chosen->doc != signature->doc)
                        fail(ctx, std::string(kDigestError) + "funkcjonalność niezaimplementowana (XPath poza "
                                                              "dokumentem podpisu)",
                             xmlcode::kNotImpl);
                    xmlNode* t = addTransform(transforms, XML_TRANSFORM_XPATH);
                    addText(addDs(t, XML_NODE_XPATH), p.type == XML_TRANSFORM_XPATH ? p.text : XML_ENVELOPED_XPATH);
                    break;
                }
                case XML_TRANSFORM_EXC_C14N:
                case XML_TRANSFORM_EXC_C14N_WC:
                    addInclusiveNamespaces(addTransform(transforms, p.type), p.prefixes);
                    break;
                default:
                    fail(ctx, std::string(kDigestError) + "funkcjonalność niezaimplementowana (transformacja)",
                         xmlcode::kNotImpl);
                }
            }
        }
        // The chain is the verifier's own, read back from what was written:
        // what is digested here is what a verification digests.
        std::vector<XmlTransformParameter> parameters;
        bool envelopedRead = false;
        processTransforms(ctx, transforms, parameters, &envelopedRead);
        const int uriType = enveloped || envelopedRead ? 0 : 1;
        XmlTransforms chain;
        xmlNode* start = nullptr;
        try {
            xmlNode* root = xmlDocGetRootElement(chosen->doc);
            if (uriType == 0 && chosen->doc != signature->doc) {
                // The signature is not in the document: all of it is digested.
                auto* c = new XmlC14DocTransform();
                chain.add(c);
                c->keepProcessingInstructions = true;
                if (!parameters.empty() && isExclusive(parameters.front().type)) {
                    c->exclusive = true;
                    c->prefixes = parameters.front().prefixes;
                }
                start = root;
            } else {
                // The chosen element is named by an identifier of its own
                // when it has one; otherwise the chain starts from it.
                std::string target;
                if (uriType == 1) {
                    ZIRIZ_ASSERT(uri.size() > 1 && uri[0] == '#');
                    target = uri.substr(1);
                }
                buildSameDocumentChain(root, signature, transforms, uriType, target, parameters, chain, &start);
            }
            // A canonicalisation that ends the chain feeds the digest as it
            // goes: the canonical form of a large document is never held.
            auto* last = dynamic_cast<XmlC14DocTransform*>(chain.list().GetTail());
            if (last == nullptr && streamedHere) {
                // A chain that does not end in a canonicalisation needs the
                // text itself: the content goes into the tree after all.
                materialise(ctx, chosen);
            }
            std::string digest;
            if (last != nullptr) {
                MessageDigestCtx d(algo);
                d.init();
                // Streamed content is digested in place of its marker.
                const std::vector<XmlStreamedObject> none;
                XmlMarkerSplicer splicer(m_streamed != nullptr ? *m_streamed : none,
                                         [&d](const char* text, std::size_t length) {
                                             d.step(reinterpret_cast<const unsigned char*>(text),
                                                    static_cast<unsigned long>(length), "reference");
                                             return true;
                                         });
                bool spliced = true;
                last->sink = [&splicer, &spliced](const unsigned char* data, unsigned long length) {
                    if (spliced)
                        spliced = splicer.feed(reinterpret_cast<const char*>(data), length);
                };
                chain.execute(start, nullptr);
                if (!spliced || !splicer.finish())
                    fail(ctx, kReadError, xmlcode::kReadInFile);
                d.finish();
                if (d.getHash(digest) != 1 || digest.empty())
                    throw ZirizException(std::string("digest of a reference"), __LINE__);
            } else {
                chain.execute(start, nullptr);
                digest = digestOf(algo, chain.getOutputData(), chain.getOutputDataLen());
            }
            digestText = base64(digest);
        } catch (const MrvApiException&) {
            report(ctx, kTransformError);
            throw;
        }
    } else if (ref->externalDigest) {
        digestText = ref->digestValue;
    } else {
        if (doc == nullptr || doc->source == nullptr)
            fail(ctx, std::string(kDigestError) + "dokument (lub skrót) nie został wskazany", 113);
        std::vector<XmlTransformParameter> parameters;
        if (!ref->transforms.empty()) {
            xmlNode* transforms = addDs(reference, XML_NODE_TRANSFORMS);
            for (const XmlTransformParameter& p : ref->transforms) {
                if (p.type == XML_TRANSFORM_XSLT) {
                    std::shared_ptr<xsltStylesheet> sheet = XmlXsltBaseTransform::GetRegisteredXslt(ctx, p.text);
                    if (!sheet)
                        throw MrvApiException(xmlcode::kInvMsg);
                    xmlNode* t = addTransform(transforms, XML_TRANSFORM_XSLT);
                    xmlNode* s = XmlAddChild(t, XML_NODE_STYLESHEET, XML_NS_XSL_PREFIX);
                    setAttr(s, XML_ATTR_VERSION, "1.0");
                    setAttr(XmlAddChild(s, XML_NODE_INCLUDE, XML_NS_XSL_PREFIX), XML_ATTR_HREF, p.text);
                    XmlTransformParameter q = p;
                    q.stylesheet = sheet;
                    parameters.push_back(std::move(q));
                } else if (p.type == XML_TRANSFORM_C14N || p.type == XML_TRANSFORM_C14N_WC) {
                    addTransform(transforms, p.type);
                    parameters.push_back(p);
                }
            }
        }
        MessageDigestCtxList digests;
        digests.addIfNotPresent(algo);
        digests.init();
        XmlTransforms chain;
        try {
            processDetachedReference(nullptr, doc, &digests, nullptr, parameters, &chain);
        } catch (const MrvApiException&) {
            report(ctx, kTransformError);
            throw;
        }
        digests.finish();
        std::string digest;
        if (digests.getHash(algo, digest) != 1 || digest.empty())
            throw ZirizException(std::string("digest of a detached reference"), __LINE__);
        digestText = base64(digest);
    }

    const std::string id = newId("Ref_");
    setAttr(reference, XML_ATTR_ID, id);
    if (ref->dataObjectFormat != nullptr)
        ref->dataObjectFormat->objectReference = id;
    setAttr(reference, XML_ATTR_URI, uri);
    setAttr(addDs(reference, XML_NODE_DIGESTMETHOD), XML_ATTR_ALGORITHM, digestUri);
    addText(addDs(reference, XML_NODE_DIGESTVALUE), digestText);
}

void XmlSigCreator::createKeyInfo(MRVctx* ctx, xmlNode* signature, int flags)
{
    (void)ctx;
    xmlNode* keyInfo = XmlGetChild(signature->children, XML_NODE_KEYINFO, XML_NS_DSIG);
    ZIRIZ_ASSERT(keyInfo != NULL && m_cert != NULL);
    m_keyInfoId.clear();
    if (flags == 0) {
        xmlUnlinkNode(keyInfo);
        xmlFreeNode(keyInfo);
        return;
    }
    m_keyInfoId = newId("Key_");
    setAttr(keyInfo, XML_ATTR_ID, m_keyInfoId);
    const SignedCertificate& cert = *m_cert;
    const SubPubKeyInfo& key = cert.tbsCertificate.subjectPublicKeyInfo;
    if (flags & XML_KI_KEYVALUE) {
        xmlNode* value = addDs(keyInfo, XML_NODE_KEYVALUE);
        if (key.isRsaKey()) {
            RSAPublicKey rsa;
            if (!key.getRSA(rsa, nullptr))
                throw MrvApiException(xmlcode::kNotImpl);
            xmlNode* r = addDs(value, XML_NODE_RSAKEYVALUE);
            addText(addDs(r, XML_NODE_MODULUS), base64(integerOctets(rsa.modulus)));
            addText(addDs(r, XML_NODE_EXPONENT), base64(integerOctets(rsa.publicExponent)));
        } else if (key.isDsaKey()) {
            ASNinteger y;
            DSAParameters params;
            if (!key.getDSA(y, &params))
                throw MrvApiException(xmlcode::kNotImpl);
            xmlNode* d = addDs(value, XML_NODE_DSAKEYVALUE);
            addText(addDs(d, XML_NODE_P), base64(integerOctets(params.p)));
            addText(addDs(d, XML_NODE_Q), base64(integerOctets(params.q)));
            addText(addDs(d, XML_NODE_G), base64(integerOctets(params.g)));
            addText(addDs(d, XML_NODE_Y), base64(integerOctets(y)));
        } else {
            throw MrvApiException(xmlcode::kNotImpl);
        }
    }
    std::string der;
    if (flags & (XML_KI_WSSE | XML_KI_CERTIFICATE)) {
        MemFile m;
        if (cert.write(&m) <= 0 || m.pBuf == nullptr || m.len <= 0)
            throw MrvApiException(xmlcode::kMem);
        der.assign(reinterpret_cast<const char*>(m.pBuf), static_cast<std::size_t>(m.len));
    }
    if (flags & XML_KI_WSSE) {
        xmlNode* str = XmlAddChild(keyInfo, XML_NODE_SECURITYTOKENREFERENCE, XML_NS_WSSE_PREFIX);
        xmlNode* kid = XmlAddChild(str, XML_NODE_KEYIDENTIFIER, XML_NS_WSSE_PREFIX);
        setAttr(kid, XML_ATTR_ENCODINGTYPE, XML_WSSE_BASE64_BINARY);
        setAttr(kid, XML_ATTR_VALUETYPE, XML_WSSE_X509V3);
        addText(kid, base64(der));
    }
    if (flags & (XML_KI_ISSUERSERIAL | XML_KI_CERTIFICATE)) {
        xmlNode* data = addDs(keyInfo, XML_NODE_X509DATA);
        if (flags & XML_KI_CERTIFICATE)
            addText(addDs(data, XML_NODE_X509CERTIFICATE), base64(der));
        if (flags & XML_KI_ISSUERSERIAL) {
            xmlNode* is = addDs(data, XML_NODE_X509ISSUERSERIAL);
            std::string name, serial;
            DnToXmlString(&cert.tbsCertificate.issuer, name);
            ASNintegerToXmlString(&cert.tbsCertificate.serialNumber, serial);
            addText(addDs(is, XML_NODE_X509ISSUERNAME), name);
            addText(addDs(is, XML_NODE_X509SERIALNUMBER), serial);
        }
    }
}

void XmlSigCreator::createSignatureValue(MRVctx* ctx, xmlNode* signature, LvHashAlgo algo)
{
    xmlNode* signedInfo = XmlGetChild(signature->children, XML_NODE_SIGNEDINFO, XML_NS_DSIG);
    xmlNode* value = XmlGetChild(signature->children, XML_NODE_SIGNATUREVALUE, XML_NS_DSIG);
    ZIRIZ_ASSERT(signedInfo != NULL && value != NULL);
    xmlNode* c14nMethod = XmlGetChild(signedInfo->children, XML_NODE_CANONICALIZATIONMETHOD, XML_NS_DSIG);
    xmlNode* method = XmlGetChild(signedInfo->children, XML_NODE_SIGNATUREMETHOD, XML_NS_DSIG);
    ZIRIZ_ASSERT(c14nMethod != NULL && method != NULL && m_cert != NULL);

    setAttr(value, XML_ATTR_ID, newId("SgnVal_"));
    setAttr(signedInfo, XML_ATTR_ID, newId("SgnInfo_"));

    KeyManager& km = ctx->keyManager;
    const KeyScheme scheme = static_cast<KeyScheme>(km.getSignAlgo());
    const char* methodUri = xmlSignatureAlgoUri(scheme, algo);
    if (methodUri == nullptr)
        fail(ctx, "Błąd wykonania podpisu: funkcjonalność niezaimplementowana (nieobsługiwany algorytm podpisu)",
             xmlcode::kNotImpl);
    setAttr(method, XML_ATTR_ALGORITHM, methodUri);

    const char* c14nUri = xmlTransformUri(m_c14n);
    ZIRIZ_ASSERT(c14nUri != NULL);
    setAttr(c14nMethod, XML_ATTR_ALGORITHM, c14nUri);
    if (isExclusive(m_c14n) && !m_prefixes.empty())
        addInclusiveNamespaces(c14nMethod, m_prefixes);

    XmlC14DocTransform c14n(m_c14n);
    c14n.exclusive = isExclusive(m_c14n);
    c14n.withComments = m_c14n == XML_TRANSFORM_C14N_WC || m_c14n == XML_TRANSFORM_EXC_C14N_WC;
    c14n.prefixes = m_prefixes;
    try {
        c14n.execute(signedInfo);
    } catch (const MrvApiException&) {
        report(ctx, "Błąd wykonania podpisu: błąd wykonania transformacji dla elementu ds:SignedInfo");
        throw;
    }
    if (c14n.getOutputData() == nullptr || c14n.getOutputDataLen() == 0) {
        report(ctx, "Błąd wykonania podpisu: błąd wykonania transformacji dla elementu ds:SignedInfo");
        throw MrvApiException(xmlcode::kTransformFailed);
    }
    m_canonicalSignedInfo.assign(reinterpret_cast<const char*>(c14n.getOutputData()), c14n.getOutputDataLen());

    std::string digest;
    if (km.deviceType == KDEV_VORTA) {
        digest = m_canonicalSignedInfo;
    } else {
        MessageDigestCtx d(algo);
        try {
            d.init();
            d.step(reinterpret_cast<const unsigned char*>(m_canonicalSignedInfo.data()),
                   static_cast<unsigned long>(m_canonicalSignedInfo.size()), "SignedInfo");
            d.finish();
        } catch (const std::exception& e) {
            throw ZirizException(std::string(e.what()), __LINE__);
        }
        if (d.getHash(digest) != 1 || digest.empty())
            throw ZirizException(std::string("digest of SignedInfo"), __LINE__);
    }

    std::vector<unsigned char> buffer(kSignatureBuffer, 0);
    int length = kSignatureBuffer;
    int rc;
    {
        MsgCtx msg;
        rc = km.createMsgSignature(&msg, reinterpret_cast<const unsigned char*>(digest.data()),
                                   km.deviceType == KDEV_VORTA ? 0 : static_cast<int>(digest.size()), buffer.data(),
                                   length, algo, nullptr);
    }
    auto wipe = [&buffer] { std::fill(buffer.begin(), buffer.end(), 0); };
    const int mapped = mapSignResult(ctx, rc);
    if (mapped != 0) {
        wipe();
        throw MrvApiException(mapped);
    }
    std::string text;
    if (scheme == KEY_SCHEME_RSA) {
        text = base64(buffer.data(), static_cast<std::size_t>(length));
    } else {
        // r || s, each half as wide as the group order.
        const unsigned half = signatureHalfLength(*m_cert, scheme);
        MemFile plain;
        if (half == 0 || !convertDsaSignatureToPlainSignature(buffer.data(), static_cast<unsigned long>(length), plain,
                                                              half) ||
            plain.len != static_cast<long>(2 * half)) {
            wipe();
            throw MrvApiException(xmlcode::kNotImpl);
        }
        text = base64(reinterpret_cast<const unsigned char*>(plain.pBuf), static_cast<std::size_t>(plain.len));
    }
    wipe();
    addText(value, text);
}
