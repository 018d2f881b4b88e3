// The XML reader (bytes to a libxml2 tree, node searches, identifier
// resolution), the documents and references of a signature context, and the
// parts of the signature parser the transforms use.
#ifndef XMLSIGNATURE_XMLSIGNATURE_H
#define XMLSIGNATURE_XMLSIGNATURE_H

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "LvHash.h"
#include "StlPointerList.h"
#include "crl.h"
#include "issuerserial.h"
#include "signcert.h"
#include "src/misc/messagedigests.h"
#include "xmlconst.h"
#include "xmlstreamobject.h"
#include "xmltransform.h"

class GenericFile;
struct MRVctx;
class MVxmlCtx;
class MVxmlDoc;
class MessageDigestCtxList;

// Process-wide parser safety, set once before the first parse: an external
// entity loader that refuses every URI (no file or network is ever read on
// behalf of a document) and libxml2's parser initialisation; at every call,
// the watch of tree changes for the calling thread (xmlWatchTreeChanges).
void xmlEngineInit();
// The options every parse of outside XML uses: entities replaced, DTD default
// attributes added, no network, large text allowed.
int xmlEngineParseOptions();

// Tells the identifier indexes of a change to a tree that makes or frees no
// node (a subtree adopted from another document, an attribute declared as
// ID): they are made again at their next look-up.
void xmlTreeChanged();
// Lets the indexes see the nodes libxml2 makes and frees in the calling
// thread (xmlEngineInit calls it; a look-up does too).
void xmlWatchTreeChanges();

class XmlReader {
public:
    XmlReader() = default;
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;
    // The document belongs to the owner of the reader (MVxmlDoc frees it).
    ~XmlReader() = default;

    // Parses the input from its position in 4096-octet pieces: 0, 59 (read
    // failure, fewer than 4 octets) or 89 (not well-formed, no root, an
    // external entity or an entity expansion beyond the bound).
    int loadXml(GenericFile* input, MRVctx* reportContext);
    // One step of the push loop: 0 to continue (count 0 at the end), 59 or 89
    // after the parser was freed.
    int loadXmlChunk(GenericFile* input, size_t& count, xmlParserCtxt* parser, char* buffer,
                     MRVctx* reportContext);
    // A memory buffer: 20 for null data or length 0, 89 when not XML.
    int loadXml(const char* data, unsigned length);
    // A file by path: 56 when it cannot be opened.
    int loadXml(const char* path);
    // Whether the first 260 octets parse as XML; the position is restored.
    static bool isXml(GenericFile* input);

    // XPointer search from a context node: 0 (out replaced in document order,
    // or left as it was when nothing matches), 89 when the evaluation yields no
    // node set, another code for other failures.
    static int findNodes(xmlNode* context, const char* expression, std::vector<xmlNode*>& out);
    int findNodes(const char* expression, std::vector<xmlNode*>& out);
    // True with *out set when the expression selects exactly one node.
    static bool getNode(xmlNode* context, const char* expression, xmlNode** out);
    // A caller's node expression in the context node's document: an XPointer
    // when it opens with one of the schemes xpointer(, xpath1(, xmlns( or
    // element( (evaluated as findNodes does), else an XPath 1.0 expression
    // from the document node (absolute and relative location paths, //,
    // predicates, functions) with the prefixes declared in scope at the
    // context node. The elements it names, in document order; the document
    // node stands for its root element, other kinds of node are not named.
    // 0 with `out` replaced, or 243 (out as it was) when the expression does
    // not parse, yields no node set or names no element.
    static int selectElements(xmlNode* context, const char* expression, std::vector<xmlNode*>& out);

    xmlDoc* getDoc() const { return m_doc; }
    xmlNode* getRoot() const { return m_root; }
    // Takes a tree made elsewhere (templates, copies); the caller gives up ownership.
    void setDoc(xmlDoc* doc);
    // Frees the tree.
    void freeDoc();

    // When set, a parse from a source that outlives the tree leaves the large
    // Base64 text of a ds:Object in the source: the tree holds a marker, and
    // canonicalisation, content extraction and xmlMaterialiseStreamed read
    // the text from the source's bytes (xmlstreamobject.h).
    bool streamLargeText = false;
    const std::vector<XmlStreamedObject>& streamedTexts() const { return m_streamed; }

private:
    xmlDoc* m_doc = nullptr;
    xmlNode* m_root = nullptr;
    std::vector<XmlStreamedObject> m_streamed;
};

class XmlSignature {
public:
    // The element a same-document reference names: a bare identifier,
    // "xpointer(id('…'))" or "xpointer(/)" (the document element). The
    // identifier is compared with the Id, id and ID attributes and the
    // attributes declared as ID; none gives 139, two elements 89, any other
    // form 137.
    // The identifiers of a document are indexed once, at the first look-up
    // in it, and again after its trees changed (see xmlTreeChanged).
    static void findIdNode(xmlNode* root, const char* id, xmlNode** out);
    // The elements the look-ups have looked at so far, all threads together
    // (for the tests of their cost).
    static unsigned long long identifierVisits();

    // Checks one ds:Reference and returns its digest algorithm, its
    // ds:Transforms element (left as it was when absent), URI, Type and
    // decoded DigestValue. Failures are reported and raised (89, 137, 140).
    static void processReference(MRVctx* ctx, xmlNode* reference, LvHashAlgo& algo, xmlNode** transforms,
                                 std::string& uri, std::string& type, std::string& digest);
    // What a Reference URI points at: 0 the whole document, 1 one element
    // (target: the fragment), 2 detached data (target: the path or the URI).
    // `suppliedUris` are the URIs of references whose digest the caller gave.
    // Other schemes and unusable forms are reported and raised (89, 137).
    static int classifyReferenceUri(MRVctx* ctx, const std::string& uri, const std::vector<std::string>& suppliedUris,
                                    std::string& target);
    // Reads ds:Transforms into parameters: an enveloped-signature transform
    // drops what came before it and sets the flag; an XPath or XPath Filter
    // 2.0 transform drops what came before it and stays alone.
    static void processTransforms(MRVctx* ctx, xmlNode* transforms, std::vector<XmlTransformParameter>& parameters,
                                  bool* enveloped);
    // Builds the chain of a same-document reference (URI type 0: the whole
    // document holding `signature`; 1: the element `target` names under
    // `root`) from its parameters, ending in octets; sets *start to the node
    // the chain runs from. A combination the engine does not run gives 140.
    static void buildSameDocumentChain(xmlNode* root, xmlNode* signature, xmlNode* transformsNode, int uriType,
                                       const std::string& target, const std::vector<XmlTransformParameter>& parameters,
                                       XmlTransforms& chain, xmlNode** start);
    // Digests a detached document through its parameters into the two lists
    // (either may be null). A chain that would give no octets (nothing but
    // XPath, or XSLT last) fails with 140: nothing is ever digested as empty.
    static void processDetachedReference(MRVctx* ctx, MVxmlDoc* doc, MessageDigestCtxList* referenceDigests,
                                         MessageDigestCtxList* combinedDigests,
                                         const std::vector<XmlTransformParameter>& parameters, XmlTransforms* chain);
};



// The XAdES description of a signed object.
struct DataObjectFormat {
    bool hasDescription = false;
    bool hasMimeType = false;
    bool hasEncoding = false;
    std::string description;
    std::string mimeType;
    std::string encoding;
    // The Id of the ds:Reference that signs the object (written when signing).
    std::string objectReference;
};

// One reference as signed or as read from a signature.
struct XmlRef {
    std::string uri;
    std::int32_t uriType = 0;
    std::int32_t type = 0;
    bool enveloped = false;
    std::string refType;
    // Base64 text when set for signing, decoded octets when read.
    std::string digestValue;
    LvHashAlgo digestAlgo = static_cast<LvHashAlgo>(0);
    // Set on a detached reference whose data was not digested (detached data
    // skipped, or not found): such a reference never counts as matching its
    // DigestValue.
    bool notDigested = false;
    // Set on a detached reference whose data could not be found at all.
    bool dataMissing = false;
};

class MVxmlRef : public XmlRef {
public:
    MVxmlRef(MVxmlDoc* doc, const char* uri, bool enveloped, const char* type);
    MVxmlRef(const MVxmlRef&) = delete;
    MVxmlRef& operator=(const MVxmlRef&) = delete;
    ~MVxmlRef();

    // 0, 20 (XSLT or inclusive C14N on data that is not XML, an empty
    // stylesheet name) or 137 (a transform a signer cannot ask for).
    int addTransform(XmlTransformType type, const void* data, long length);
    void setDetachedReferenceHash(LvHashAlgo algo, const char* digest, const char* uri);
    DataObjectFormat* getDataObjectFormat();

    std::vector<XmlTransformParameter> transforms;
    MVxmlDoc* document;
    DataObjectFormat* dataObjectFormat = nullptr;
    bool externalDigest = false;
};

using MVxmlRefs = StlPointerList<MVxmlRef>;

class MVxmlDoc {
public:
    // An empty document the engine fills itself (templates, roots).
    explicit MVxmlDoc(XmlDocType type);
    // A loaded document; the name kept is the last component of `name`.
    MVxmlDoc(MVxmlCtx* ctx, XmlDocType type, GenericFile* source, bool ownsSource, bool inMemory,
             const char* name);
    MVxmlDoc(const MVxmlDoc&) = delete;
    MVxmlDoc& operator=(const MVxmlDoc&) = delete;
    ~MVxmlDoc();

    // Parses the data source when the tree is still empty: 0 or the reader's code.
    int ensureParsed(MRVctx* reportContext);

    XmlDocType type;
    std::string name;
    GenericFile* source = nullptr;
    bool ownsSource = false;
    bool inMemory = false;
    XmlReader* tree = nullptr;
    MVxmlRefs references{true};
    MVxmlCtx* context = nullptr;
    bool signedDocument = false;
    std::string objectId;
};

using MVxmlDocs = StlPointerList<MVxmlDoc>;

// The running digest of one reference and what its DigestValue says.
struct MessageDigestXml {
    MessageDigestXml() : digests(new MessageDigestCtxList()) {}
    std::unique_ptr<MessageDigestCtxList> digests;
    std::string expected;
    // The digest was supplied by the caller (a detached reference digested
    // elsewhere) rather than computed here.
    bool supplied = false;
    LvHashAlgo algo = static_cast<LvHashAlgo>(0);
};

// Reads one ds:Signature: its structure, the signature value and method,
// ds:SignedInfo with every reference and its digest, the certificates, CRLs
// and hints of ds:KeyInfo, the signing certificate, and the canonical
// SignedInfo octets that the signature value covers. Nothing is verified
// cryptographically here.
class XmlSigParser : public XmlSignature {
public:
    XmlSigParser(MVxmlCtx* ctx, xmlNode* root, MVxmlDocs& docs, bool digestReferences, bool skipDetached);
    XmlSigParser(const XmlSigParser&) = delete;
    XmlSigParser& operator=(const XmlSigParser&) = delete;
    virtual ~XmlSigParser();

    // Reads the ds:Signature element: 0, 20 for a null node, 100 when memory
    // runs out, or the code of the first fault (reported). Called once.
    int processSignature(MRVctx* ctx, xmlNode* signatureNode);
    // The element walk of ds:Signature; raises MrvApiException.
    void processSignatureNode(MRVctx* ctx, xmlNode* signatureNode, MVxmlDocs& docs);
    // Reads ds:KeyInfo into the four collections; raises MrvApiException
    // (89, 139 for an unknown token reference, 140 for bad Base64).
    int processKeyInfoNode(MRVctx* ctx, xmlNode* rootNode, xmlNode* keyInfo, std::string& id,
                           std::vector<std::unique_ptr<SignedCertificate>>& certs,
                           std::vector<std::unique_ptr<SignedCertRevList>>& revocationLists,
                           std::vector<std::unique_ptr<IssuerAndSerialNumber>>& serials,
                           std::vector<std::string>& subjects);
    // Chooses the signing certificate among what KeyInfo held, first by the
    // key that verifies the canonical SignedInfo; 89 when it is not
    // unambiguous.
    void chooseSigner(MRVctx* ctx);
    // Whether reference i was digested here (or its digest was supplied) and
    // the digest equals its DigestValue. A reference left undigested never
    // matches.
    bool referenceMatches(std::size_t i) const;
    // The check of a parsed signature without signed properties: every
    // reference matches its DigestValue and the signature value verifies
    // over the canonical SignedInfo with the signing certificate's key.
    // 1 valid; 0 the value does not verify; -1 no certificate of the signer
    // in KeyInfo or its key does not fit the method; -2 a reference does not
    // match (or was left undigested); -3 nothing parsed; -4 a method this
    // check does not carry out.
    int verifySignatureValue();
    // The signature value alone over the canonical SignedInfo with the key of
    // `certificate`; the answers of verifySignatureValue but -2.
    int verifyValueWith(SignedCertificate& certificate);
    // The RSA-PSS branch of verifySignatureValue, same answers.
    int verifyPssValue(SubPubKeyInfo& key);

    // Reads an ec:InclusiveNamespaces element into a prefix list; 89 with a
    // report entry when it is not one or has no PrefixList.
    static void processInclusiveNamespaces(MRVctx* ctx, xmlNode* node, std::list<std::string>& prefixes);

    void addDigestAlgorithm(LvHashAlgo algo);
    // Reads ds:SignedInfo of `signatureNode`; raises MrvApiException with a
    // report entry on the first fault.
    void processSignedInfoNode(MRVctx* ctx, xmlNode* signedInfo, MVxmlDocs& docs);
    // The canonical form of ds:SignedInfo by its canonicalisation method.
    void canonicaliseSignedInfo();
    // Digests each same-document ds:Reference of a ds:Manifest and compares
    // it with its DigestValue; the outcome of each is reported and kept in
    // manifestReferences (one that is not of this document or cannot be
    // digested is reported as not checked). Raises nothing.
    void checkManifest(MRVctx* ctx, xmlNode* manifest);

    struct ManifestReference {
        std::string uri;
        bool checked = false;
        bool matches = false;
    };
    std::vector<ManifestReference> manifestReferences;

    // The verification result served (set by the caller, used by the
    // properties readers).
    void* result = nullptr;
    MVxmlCtx* context;
    MVxmlDocs& documents;
    xmlNode* root;
    xmlNode* signature = nullptr;
    xmlNode* signatureValueNode = nullptr;
    xmlNode* signedInfoNode = nullptr;
    xmlNode* keyInfoNode = nullptr;
    // The etsi:QualifyingProperties found first in a ds:Object, and the
    // SignedProperties element the properties reader located (when set, a
    // reference counts as signing it only when it digests this very element).
    xmlNode* qualifyingPropertiesNode = nullptr;
    xmlNode* signedPropertiesNode = nullptr;
    std::string signatureId;
    std::string etsiNamespace = XML_NS_ETSI_V132;
    bool xades111 = false;
    // SignatureValue decoded; for DSA and ECDSA re-encoded as DER.
    std::string signatureValue;
    std::vector<std::unique_ptr<SignedCertificate>> certificates;
    std::vector<std::unique_ptr<SignedCertRevList>> crls;
    std::vector<std::unique_ptr<IssuerAndSerialNumber>> issuerSerials;
    // ds:X509SubjectName texts, kept for the caller.
    std::vector<std::string> subjectNames;
    std::unique_ptr<IssuerAndSerialNumber> signer;
    // The chosen certificate when it came from KeyInfo (owned by certificates).
    SignedCertificate* signerCertificate = nullptr;
    bool signerInKeyInfo = false;
    std::string signedPropertiesId;
    std::string keyInfoId;
    bool keyInfoSigned = false;
    bool signedPropertiesSigned = false;
    KeyScheme scheme = -1;
    LvHashAlgo signatureHash = static_cast<LvHashAlgo>(0);
    std::string signatureMethod;
    std::string canonicalSignedInfo;
    XmlTransformType signedInfoC14n = XML_TRANSFORM_C14N;
    std::list<std::string> signedInfoPrefixes;
    std::vector<XmlRef> references;
    std::vector<std::unique_ptr<MessageDigestXml>> referenceDigests;
    MessageDigestCtxList combinedDigests;
    std::list<LvHashAlgo> digestAlgorithms;
    // The hash of the context's profile, fed with the other combined digests
    // (0: none).
    LvHashAlgo profileHash = static_cast<LvHashAlgo>(0);
    bool digestReferences;
    bool skipDetached;
    // For verification: a detached reference whose data is nowhere to be
    // found is reported with its name and left undigested (the signature then
    // fails on its digest) instead of making the structure unreadable.
    bool missingDetachedUndigested = false;
    // A folder where detached data is looked for by the reference's file
    // name when no document of the context is named like it (the folder of
    // the signed file); empty for none.
    std::string detachedFolder;
};

#endif
