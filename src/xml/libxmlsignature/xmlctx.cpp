#include "xmlctx.h"
#include "xmlencryption.h"

#include <libxml/xmlsave.h>
#include <sys/time.h>

#include <cstring>
#include <new>

#include "Base64.h"
#include "GenericFile.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiesxml.h"
#include "src/api/cades/signatureverifier.h"
#include "xadesparser.h"
#include "src/mime/mimetypes.h"
#include "xmlb64transform.h"
#include "xmlmisc.h"
#include "xmlsigcreator.h"

namespace {

const char kVerifyError[] = "Błąd podczas weryfikacji podpisu: ";

void report(MRVctx* ctx, const std::string& text)
{
    if (ctx == nullptr)
        return;
    InfoFile::Tag tag("E");
    tag.msgClass = 2;
    ctx->report << tag << text;
}

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

template <class F>
int guarded(F&& f)
{
    try {
        return f();
    } catch (const MrvApiException& e) {
        return e.getCode();
    } catch (const std::bad_alloc&) {
        return xmlcode::kMem;
    }
}

bool writeAll(GenericFile* out, const void* data, std::size_t length)
{
    return length == 0 || out->write(length, data) == 0;
}

// Decodes a streamed Base64 text from its source block by block, white space
// dropped, as the whole text would decode (group by group, padding allowed
// wherever a group ends): to `out` when given, else only checked. 1 decoded
// (`bytes` receives the length), 0 not Base64, -1 the source failed, -2 a
// write failed.
int decodeStreamed(const XmlStreamedObject& text, GenericFile* out, std::uint64_t* bytes)
{
    *bytes = 0;
    std::string groups;
    std::vector<char> decoded;
    bool valid = true;
    bool written = true;
    auto flush = [&](bool last) {
        const std::size_t whole = last ? groups.size() : groups.size() / 4 * 4;
        if (whole == 0 || !valid)
            return;
        if (whole % 4 != 0) {
            valid = false;
            return;
        }
        decoded.resize(whole / 4 * 3);
        const long n = base64_decode_buffer(groups.data(), static_cast<long>(whole), decoded.data());
        if (n <= 0) {
            valid = false;
            return;
        }
        *bytes += static_cast<std::uint64_t>(n);
        if (out != nullptr && !writeAll(out, decoded.data(), static_cast<std::size_t>(n)))
            written = false;
        groups.erase(0, whole);
    };
    const bool read = xmlStreamRange(text.source, text.offset, text.length, [&](const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const char c = p[i];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                groups.push_back(c);
            }
        }
        flush(false);
        return valid && written;
    });
    if (!written)
        return -2;
    if (valid && read)
        flush(true);
    if (!written)
        return -2;
    if (!valid)
        return 0;
    if (!read)
        return -1;
    // Decoded block by block: no bound on the text's length.
    return *bytes > 0 ? 1 : 0;
}

}  // namespace

MVxmlCtx::MVxmlCtx() : m_creator(new XmlSigCreator(this)) {}

MVxmlCtx::~MVxmlCtx() = default;

void MVxmlCtx::getNewId(const char* prefix, std::string& out)
{
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    out = prefix != nullptr ? prefix : "";
    out += std::to_string(static_cast<long long>(tv.tv_sec));
    out += std::to_string(static_cast<long long>(tv.tv_usec));
    out += '_';
    out += std::to_string(m_idCounter);
    ++m_idCounter;
}

int MVxmlCtx::setSignedInfoCanonMethod(XmlTransformType type, const char* prefixes)
{
    return m_creator->setSignedInfoCanonMethod(type, prefixes);
}

int MVxmlCtx::sign(MRVctx* ctx, bool timeStamp)
{
    return guarded([&] {
        return m_creator->sign(ctx, &resultNode, signatureParent, static_cast<int>(signatureType), asicTemplate,
                               static_cast<int>(keyInfoFlags), timeStamp);
    });
}

int MVxmlCtx::addSign(MRVctx* ctx, MVxmlDoc* signedDocument, bool timeStamp)
{
    if (ctx == nullptr || signedDocument == nullptr)
        return xmlcode::kInvPar;
    return guarded([&] {
        const int parsed = signedDocument->ensureParsed(ctx);
        if (parsed != 0)
            return parsed;
        signedDocument->signedDocument = true;
        xmlNode* root = signedDocument->tree->getRoot();
        xmlNode* signature = root;
        const bool list = root != nullptr && root->name != nullptr &&
                          std::strcmp(reinterpret_cast<const char*>(root->name), XML_NODE_SIGNATURES) == 0;
        if (list) {
            signature = XmlGetNextElementNode(root->children);
            if (signature == nullptr || !XmlCheckNodeName(signature, XML_NODE_SIGNATURE, XML_NS_DSIG)) {
                report(ctx, std::string(kVerifyError) + "błędny format podpisu XML (brak elementu ds:Signature)");
                return xmlcode::kInvMsg;
            }
        } else if (root == nullptr || !XmlCheckNodeName(root, XML_NODE_SIGNATURE, XML_NS_DSIG)) {
            return xmlcode::kInvMsg;
        }

        // The existing signature as the parser reads it, nothing digested.
        XmlSigParser parser(this, root, documents, false, false);
        const int analysed = parser.processSignature(ctx, signature);
        if (analysed > 10)
            return analysed;

        std::vector<MVxmlRef*> made;
        for (const XmlRef& r : parser.references) {
            if (r.type != 0 && r.type != 1)
                continue;
            MVxmlRef* ref = nullptr;
            if (r.uriType == 1) {
                ref = new MVxmlRef(signedDocument, r.uri.c_str(), false, r.type == 1 ? XML_REFERENCE_OBJECT : nullptr);
                signedDocument->references.AddTail(ref);
            } else if (r.uriType == 2) {
                MVxmlDoc* bound = nullptr;
                for (MVxmlDoc* d : documents)
                    if (d->name == r.uri)
                        bound = d;
                if (bound == nullptr) {
                    int others = 0;
                    for (MVxmlDoc* d : documents) {
                        if (d != signedDocument) {
                            bound = d;
                            ++others;
                        }
                    }
                    if (others > 1) {
                        report(ctx, std::string(kVerifyError) + "błąd otwarcia odłączonego pliku");
                        return xmlcode::kInvMsg;
                    }
                    if (others == 0) {
                        report(ctx, std::string(kVerifyError) + "błąd otwarcia odłączonego pliku: " + r.uri);
                        return xmlcode::kInvMsg;
                    }
                }
                ref = new MVxmlRef(bound, r.uri.c_str(), false, nullptr);
                const std::size_t dot = r.uri.find_last_of('.');
                std::string mime;
                if (dot != std::string::npos && getMimeTypeForFileExtension(r.uri.substr(dot + 1), mime)) {
                    DataObjectFormat* f = ref->getDataObjectFormat();
                    f->hasMimeType = true;
                    f->mimeType = mime;
                }
                bound->references.AddTail(ref);
            } else {
                return xmlcode::kInvMsg;
            }
            made.push_back(ref);
        }
        for (MVxmlRef* ref : made)
            m_creator->addReference(ref);

        if (list) {
            resultNode = root;
            signatureParent = root;
        } else {
            auto* holder = new MVxmlDoc(XML_DOC_XML);
            documents.AddTail(holder);
            xmlDoc* doc = xmlNewDoc(X("1.0"));
            if (doc == nullptr)
                return xmlcode::kMem;
            holder->tree->setDoc(doc);
            xmlNode* top = xmlNewDocNode(doc, nullptr, X(XML_NODE_SIGNATURES), nullptr);
            if (top == nullptr)
                return xmlcode::kMem;
            xmlDocSetRootElement(doc, top);
            holder->tree->setDoc(doc);
            // A copy carries the text itself, not the markers of its source.
            if (!xmlMaterialiseStreamed(signature->doc))
                return xmlcode::kReadInFile;
            xmlNode* copy = xmlDocCopyNode(signature, doc, 1);
            if (copy == nullptr || xmlAddChild(top, copy) == nullptr) {
                xmlFreeNode(copy);
                return xmlcode::kMem;
            }
            resultNode = top;
            signatureParent = top;
        }
        // The engine carries no XAdES writer yet: a context set to plain
        // signatures adds a plain one.
        const int type = signatureType == XML_SIG_PLAIN ? XML_SIG_PLAIN : XML_SIG_XADES;
        return m_creator->sign(ctx, &resultNode, signatureParent, type, false,
                               XML_KI_CERTIFICATE | XML_KI_ISSUERSERIAL, timeStamp);
    });
}

int MVxmlCtx::countersign(MRVctx* ctx, xmlNode* signature, bool timeStamp)
{
    if (ctx == nullptr || resultNode == nullptr || signature == nullptr || currentDocument == nullptr ||
        !XmlCheckNodeName(signature, XML_NODE_SIGNATURE, XML_NS_DSIG))
        return xmlcode::kInvPar;
    return guarded([&] {
        xmlNode* value = XmlGetChild(signature->children, XML_NODE_SIGNATUREVALUE, XML_NS_DSIG);
        if (value == nullptr)
            return xmlcode::kInvMsg;
        std::string valueId;
        if (xmlChar* id = xmlGetProp(value, X(XML_ATTR_ID))) {
            valueId = reinterpret_cast<const char*>(id);
            xmlFree(id);
        }
        if (valueId.empty()) {
            getNewId("SgnVal_", valueId);
            if (xmlSetProp(value, X(XML_ATTR_ID), X(valueId.c_str())) == nullptr)
                return xmlcode::kMem;
        }

        // xades:UnsignedSignatureProperties of the signature, made when it
        // has none (in its QualifyingProperties, or in a new ds:Object).
        xmlNode* qualifying = nullptr;
        for (xmlNode* o = XmlGetNextElementNode(signature->children); o != nullptr;
             o = XmlGetNextElementNode(o->next)) {
            if (!XmlCheckNodeName(o, XML_NODE_OBJECT, XML_NS_DSIG))
                continue;
            xmlNode* first = XmlGetNextElementNode(o->children);
            if (first != nullptr && (XmlCheckNodeName(first, XML_NODE_ETSI_QUALIFYINGPROPERTIES, XML_NS_ETSI_V132) ||
                                     XmlCheckNodeName(first, XML_NODE_ETSI_QUALIFYINGPROPERTIES, XML_NS_ETSI_V111))) {
                qualifying = first;
                break;
            }
        }
        if (qualifying == nullptr) {
            std::string signatureId;
            if (xmlChar* id = xmlGetProp(signature, X(XML_ATTR_ID))) {
                signatureId = reinterpret_cast<const char*>(id);
                xmlFree(id);
            }
            if (signatureId.empty()) {
                getNewId("Sgn_", signatureId);
                if (xmlSetProp(signature, X(XML_ATTR_ID), X(signatureId.c_str())) == nullptr)
                    return xmlcode::kMem;
            }
            xmlNode* object = XmlAddChild(signature, XML_NODE_OBJECT, XML_NS_DSIG_PREFIX);
            qualifying = XmlAddChild(object, XML_NODE_ETSI_QUALIFYINGPROPERTIES, XML_NS_ETSI_PREFIX);
            if (xmlSetProp(qualifying, X(XML_ATTR_TARGET), X(("#" + signatureId).c_str())) == nullptr)
                return xmlcode::kMem;
        }
        const char* ns = XmlGetNodeNsHref(qualifying);
        xmlNode* unsignedProps = XmlGetChild(qualifying->children, XML_NODE_ETSI_UNSIGNEDPROPERTIES, ns);
        if (unsignedProps == nullptr)
            unsignedProps = XmlAddChild(qualifying, XML_NODE_ETSI_UNSIGNEDPROPERTIES, nullptr);
        xmlNode* usp = XmlGetChild(unsignedProps->children, XML_NODE_ETSI_UNSIGNEDSIGNATUREPROPERTIES, ns);
        if (usp == nullptr)
            usp = XmlAddChild(unsignedProps, XML_NODE_ETSI_UNSIGNEDSIGNATUREPROPERTIES, nullptr);
        xmlNode* holder = XmlAddChild(usp, XML_NODE_ETSI_COUNTERSIGNATURE, nullptr);

        auto* ref = new MVxmlRef(currentDocument, ("#" + valueId).c_str(), false, XML_ETSI_COUNTERSIGNATURE);
        currentDocument->references.AddTail(ref);
        m_creator->addReference(ref);
        // The reference serves this counter-signature only: a later one on
        // the same context signs its own signature value alone.
        struct Withdraw {
            MVxmlRefs& refs;
            MVxmlRef* ref;
            ~Withdraw()
            {
                if (refs.GetTail() == ref)
                    (void)refs.RemoveTail();
            }
        } withdraw{m_creator->references(), ref};
        xmlNode* result = resultNode;
        const int rc = m_creator->sign(ctx, &result, holder, static_cast<int>(signatureType), false,
                                       static_cast<int>(keyInfoFlags), timeStamp);
        if (rc != 0) {
            xmlUnlinkNode(holder);
            xmlFreeNode(holder);
        }
        return rc;
    });
}

void MVxmlCtx::setDetachedFolderOf(const char* signedFile)
{
    detachedFolder.clear();
    if (signedFile == nullptr || *signedFile == '\0')
        return;
    const char* slash = std::strrchr(signedFile, '/');
    if (slash == nullptr)
        detachedFolder = ".";
    else if (slash == signedFile)
        detachedFolder = "/";
    else
        detachedFolder.assign(signedFile, slash);
}

int MVxmlCtx::timestamp(MRVctx* ctx, MRVctx* tsaContext)
{
    if (resultNode == nullptr || ctx == nullptr)
        return xmlcode::kInvPar;
    if (selectedSignatures.empty())
        return 0;
    return guarded([&]() {
        const LvHashAlgo algo = ctx->cfgManager.getHashAlgo(false, true, false);
        xmlNode* root = currentDocument != nullptr && currentDocument->tree ? currentDocument->tree->getRoot() : nullptr;
        for (xmlNode* sig : selectedSignatures) {
            // Only a XAdES signature below the archive form takes a signature time stamp.
            XmlSigParser parser(this, root, documents, false, true);
            const int parsed = parser.processSignature(ctx, sig);
            if (parsed != 0)
                return parsed;
            if (parser.qualifyingPropertiesNode == nullptr) {
                report(ctx, "Błąd znakowania czasem: błędna forma podpisu XML");
                return xmlcode::kInvMsg;
            }
            XadesProperties properties;
            XadesPropertiesParser::parse(ctx, parser, parser.qualifyingPropertiesNode, properties);
            const int form = XadesPropertiesParser::form(parser, &properties);
            if (form < 4 || form >= 12) {
                report(ctx, "Błąd znakowania czasem: błędna forma podpisu XML");
                return xmlcode::kInvMsg;
            }
            if (XmlCheckNodeName(parser.qualifyingPropertiesNode, XML_NODE_ETSI_QUALIFYINGPROPERTIES,
                                 XML_NS_ETSI_V111))
                creator().addEtsiTimeStampV111(ctx, tsaContext, this, sig, algo);
            else
                creator().addEtsiTimeStampV132(ctx, tsaContext, this, sig, algo);
        }
        return 0;
    });
}

int MVxmlCtx::archive(MRVctx* ctx, int form, MRVctx* tsaContext)
{
    if (resultNode == nullptr || ctx == nullptr || (form != 8192 && form != 16384))
        return xmlcode::kInvPar;
    if (selectedSignatures.empty())
        return 0;
    return guarded([&]() {
        const LvHashAlgo algo = ctx->cfgManager.getHashAlgo(false, true, false);
        xmlNode* root = currentDocument != nullptr && currentDocument->tree ? currentDocument->tree->getRoot() : nullptr;
        for (xmlNode* sig : selectedSignatures) {
            XmlSigParser parser(this, root, documents, true, false);
            parser.detachedFolder = detachedFolder;
            // The archive time-stamp continues the running digest of the
            // referenced data in the profile's hash.
            if (form == 16384)
                parser.profileHash = algo;
            const int parsed = parser.processSignature(ctx, sig);
            if (parsed != 0)
                return parsed;
            int current = 0;
            if (form == 16384) {
                if (parser.qualifyingPropertiesNode == nullptr ||
                    (!parser.xades111 && !XmlCheckNodeName(parser.qualifyingPropertiesNode,
                                                           XML_NODE_ETSI_QUALIFYINGPROPERTIES, XML_NS_ETSI_V132))) {
                    report(ctx, "Błąd podczas tworzenia postaci archiwalnej: podpis nie jest podpisem XAdES 1.3.2");
                    return xmlcode::kInvMsg;
                }
                XadesProperties properties;
                XadesPropertiesParser::parse(ctx, parser, parser.qualifyingPropertiesNode, properties);
                current = XadesPropertiesParser::form(parser, &properties);
            }
            SignaturePropertiesXml props(ctx, parser, *this);
            SignatureVerifier verifier(ctx);
            verifier.collectArchiveItems = true;
            SigInfo result;
            verifier.verifySignatureETSI(&result, &props, ctx->verifyTime, ctx->currentTime);
            // Neither long nor archive form is written into the older version's properties.
            if (parser.xades111) {
                report(ctx, "Błąd podczas tworzenia postaci archiwalnej: błędna wersja podpisu XAdES (jest 1.1.1 "
                            "powinna być 1.3.2)");
                return 156;
            }
            // Without a newer CRL asked for (option 35), a status that waits
            // only for a CRL issued after the signature is accepted.
            const bool waitsForCrl = result.status == 3 && result.reason == 11 && ctx->cfgManager.getIntOpt(35) == 0;
            if (result.status != 4 && !waitsForCrl) {
                report(ctx, "Błąd podczas tworzenia postaci archiwalnej: ");
                const char* reason = mrvReasonTextAPI(static_cast<int>(result.reason));
                report(ctx, std::string("Powód: ") + (reason != nullptr ? reason : ""));
                return 156;
            }
            if (current < 9)
                verifier.addLongForm(&props);
            if (form == 16384)
                creator().addEtsiArchiveTimeStamp(ctx, tsaContext, this, sig, algo, parser.combinedDigests);
        }
        return 0;
    });
}

XmlEncCreator& MVxmlCtx::encCreator()
{
    if (!m_encCreator)
        m_encCreator = std::make_unique<XmlEncCreator>(this);
    return *m_encCreator;
}

int MVxmlCtx::encrypt(MRVctx* ctx, const char* recipients)
{
    if (ctx == nullptr)
        return xmlcode::kInvPar;
    return encCreator().encrypt(ctx, &resultNode, recipients, encryptionKeyInfoFlags);
}

int MVxmlCtx::decrypt(MRVctx* ctx)
{
    if (ctx == nullptr)
        return xmlcode::kInvPar;
    if ((ctx->keyManager.keyFlags & KMF_DEC_KEY) == 0)
        return 25;
    std::vector<xmlNode*> selected;
    selected.swap(selectedEncryptedData);
    for (xmlNode* encryptedData : selected) {
        if (xmlChar* path = xmlGetNodePath(encryptedData)) {
            ctx->report << InfoFile::Tag("XPath") << reinterpret_cast<const char*>(path);
            xmlFree(path);
        }
        const int rc = XmlEncCreator::decrypt(ctx, &resultNode, encryptedData);
        if (rc != 0)
            return rc;
    }
    return 0;
}

namespace {

int splicedWrite(void* context, const char* buffer, int length)
{
    auto* splicer = static_cast<XmlMarkerSplicer*>(context);
    if (length < 0)
        return -1;
    return splicer->feed(buffer, static_cast<std::size_t>(length)) ? length : -1;
}

}  // namespace

int MVxmlCtx::save(GenericFile* out, xmlNode* node, bool formatted, const std::vector<XmlStreamedObject>* streamed)
{
    if (out == nullptr || node == nullptr || node->doc == nullptr)
        return xmlcode::kInvPar;
    const int options = formatted ? XML_SAVE_FORMAT : 0;
    // The texts a parsed document left in its source are written from there too.
    std::vector<XmlStreamedObject> all;
    if (const std::vector<XmlStreamedObject>* parsed = xmlStreamedTexts(node->doc)) {
        all = *parsed;
        if (streamed != nullptr)
            all.insert(all.end(), streamed->begin(), streamed->end());
        streamed = &all;
    }
    if (streamed == nullptr || streamed->empty()) {
        xmlSaveCtxt* save = xmlSaveToIO(XmlOutputWriteCallback, XmlOutputCloseCallback, out, "UTF-8", options);
        if (save == nullptr)
            return 62;
        const long written = xmlSaveDoc(save, node->doc);
        const int flushed = xmlSaveFlush(save);
        const int closed = xmlSaveClose(save);
        return written < 0 || flushed < 0 || closed < 0 ? 62 : 0;
    }
    // The serialised text passes through the splicer, which writes the
    // streamed content in place of its marker.
    XmlMarkerSplicer splicer(*streamed, [out](const char* text, std::size_t length) {
        return out->write(static_cast<std::uint64_t>(length), text) == 0;
    });
    xmlSaveCtxt* save = xmlSaveToIO(splicedWrite, XmlOutputCloseCallback, &splicer, "UTF-8", options);
    if (save == nullptr)
        return 62;
    const long written = xmlSaveDoc(save, node->doc);
    const int flushed = xmlSaveFlush(save);
    const int closed = xmlSaveClose(save);
    if (written < 0 || flushed < 0 || closed < 0 || !splicer.finish())
        return splicer.sourceFailed() ? xmlcode::kReadInFile : 62;
    return 0;
}

namespace {

bool isObject(const XmlRef& r) { return (r.type == 0 || r.type == 1) && r.uriType == 1; }

}  // namespace

int MVxmlCtx::getObjCount(const XmlSigParser* signature, long* count)
{
    if (signature == nullptr || count == nullptr)
        return xmlcode::kInvPar;
    for (const XmlRef& r : signature->references)
        if (isObject(r))
            ++*count;
    return 0;
}

int MVxmlCtx::saveObjGF(const XmlSigParser* signature, long index, GenericFile* out)
{
    if (signature == nullptr || out == nullptr || index < 0)
        return xmlcode::kInvPar;
    const XmlRef* object = nullptr;
    long n = 0;
    for (const XmlRef& r : signature->references) {
        if (!isObject(r))
            continue;
        if (n++ == index) {
            object = &r;
            break;
        }
    }
    if (object == nullptr)
        return xmlcode::kInvPar;
    ZIRIZ_ASSERT(currentDocument != NULL && currentDocument->tree != NULL);
    xmlNode* root = currentDocument->tree->getRoot();
    ZIRIZ_ASSERT(root != NULL && object->uri.size() > 1);
    xmlNode* element = nullptr;
    try {
        XmlSignature::findIdNode(root, object->uri.c_str() + 1, &element);
    } catch (const MrvApiException&) {
        throw ZirizException(std::string("the signed object's element"), __LINE__);
    }
    if (const XmlStreamedObject* streamed = xmlStreamedTextOf(element)) {
        // The text stays in its source: checked first, then decoded to the
        // output, so that a text that does not decode writes nothing (and
        // the element has no child element to write instead).
        std::uint64_t bytes = 0;
        const int checked = decodeStreamed(*streamed, nullptr, &bytes);
        if (checked < 0)
            return xmlcode::kReadInFile;
        if (checked == 0)
            return 0;
        const int rc = decodeStreamed(*streamed, out, &bytes);
        return rc == 1 ? 0 : rc == -2 ? 62 : xmlcode::kReadInFile;
    }
    xmlChar* content = xmlNodeGetContent(element);
    ZIRIZ_ASSERT(content != NULL);
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    std::string compact;
    XmlB64MemoryTransform::removeWhiteSpaces(reinterpret_cast<const unsigned char*>(text.data()),
                                             static_cast<unsigned long>(text.size()), compact);
    if (!compact.empty()) {
        XmlB64MemoryTransform b64(true);
        bool decoded = true;
        try {
            b64.execute(reinterpret_cast<const unsigned char*>(compact.data()),
                        static_cast<unsigned long>(compact.size()));
        } catch (const MrvApiException&) {
            decoded = false;
        }
        if (decoded && !b64.output().empty())
            return writeAll(out, b64.output().data(), b64.output().size()) ? 0 : 62;
    }
    xmlNode* child = XmlGetNextElementNode(element->children);
    if (child == nullptr)
        return 0;
    xmlBuffer* buffer = xmlBufferCreate();
    if (buffer == nullptr)
        return xmlcode::kMem;
    const int length = xmlNodeDump(buffer, child->doc, child, 0, 0);
    int rc = 0;
    if (length > 0) {
        const char* data = reinterpret_cast<const char*>(xmlBufferContent(buffer));
        if (!writeAll(out, XML_HEADER, std::strlen(XML_HEADER)) ||
            !writeAll(out, data, static_cast<std::size_t>(xmlBufferLength(buffer))))
            rc = 62;
    }
    xmlBufferFree(buffer);
    return rc;
}
