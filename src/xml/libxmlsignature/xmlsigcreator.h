// The creator of one ds:Signature: references with their transforms and
// digests, SignedInfo with its canonicalisation and signature methods,
// SignatureValue (made by the context's key manager) and KeyInfo.
#ifndef XMLSIGNATURE_XMLSIGCREATOR_H
#define XMLSIGNATURE_XMLSIGCREATOR_H

#include <libxml/tree.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "LvHash.h"
#include "xmlconst.h"
#include "xmlsignature.h"
#include "xmlstreamobject.h"

struct MRVctx;
class MVxmlCtx;

// Signature types (the context's option 0).
enum : int { XML_SIG_PLAIN = 0, XML_SIG_XADES = 1, XML_SIG_SIGNED_KEYINFO = 2 };
// KeyInfo flags (the context's option 1); 0 writes no ds:KeyInfo.
enum : int { XML_KI_KEYVALUE = 1, XML_KI_ISSUERSERIAL = 2, XML_KI_CERTIFICATE = 4, XML_KI_WSSE = 8 };

class XmlSigCreator : public XmlSignature {
public:
    explicit XmlSigCreator(MVxmlCtx* ctx);
    XmlSigCreator(const XmlSigCreator&) = delete;
    XmlSigCreator& operator=(const XmlSigCreator&) = delete;
    virtual ~XmlSigCreator();

    // With a list, the binary content of an enveloping object is not put
    // into the tree: a marker stands for it, digested in place, and the list
    // receives the object for the save that writes it (MVxmlCtx::save).
    // Without one (the default) the tree holds the Base64 text.
    void setStreamedObjects(std::vector<XmlStreamedObject>* list) { m_streamed = list; }

    // 20 for a null reference, else 0. The creator does not own it.
    int addReference(MVxmlRef* reference);
    // 1, 2, 8, 9; any other type 20. For 8 and 9 a given text replaces the
    // prefix list by its white-space separated words.
    int setSignedInfoCanonMethod(XmlTransformType type, const char* prefixes);

    // Builds and signs one signature. `result` receives the new ds:Signature
    // when it holds no node or no parent is given; with a parent the
    // signature becomes its last child. Returns 0, 20, 30, 89, 100 or 113
    // for the cases of the steps and raises MrvApiException with the codes of
    // the steps that fail later (a partly built signature is taken out of the
    // parent again).
    int sign(MRVctx* ctx, xmlNode** result, xmlNode* parent, int signatureType, bool asicTemplate, int keyInfoFlags,
             bool timeStamp);

    void processReferences(MRVctx* ctx, xmlNode* signature, LvHashAlgo algo, MVxmlRefs* references);
    void createKeyInfo(MRVctx* ctx, xmlNode* signature, int flags);
    void createSignatureValue(MRVctx* ctx, xmlNode* signature, LvHashAlgo algo);

    // XAdES (xadeswriter.cpp). addEtsi appends ds:Object with the qualifying
    // properties (signing time, signing certificate by option 45, policy) to
    // the signature; addSignedDataObjectProperties then writes the data
    // object formats and the commitment, once the data references have their
    // Ids. Failures are thrown.
    void addEtsi(MRVctx* ctx, xmlNode* signature, LvHashAlgo algo);
    void addSignedDataObjectProperties(MRVctx* ctx);
    // The signature's xades:UnsignedSignatureProperties, made (with the
    // containers above it) where missing; never null.
    static xmlNode* addUnsignedSignatureProperties(MVxmlCtx* xctx, xmlNode* signature);
    // The signature time-stamp (xadestimestamp.cpp): its input is the
    // ds:SignatureValue element canonicalised by `method` (C14N 1.0 when
    // empty or unknown; the writer takes SignedInfo's method and names it in
    // the stamp); the token comes from the time-stamp servers of tsaCtx (ctx
    // when null). Failures are thrown (128 no acceptable token, 100, 89).
    static std::string signatureTimeStampInput(xmlNode* signature, const std::string& method = std::string());
    void addEtsiTimeStampV132(MRVctx* ctx, MRVctx* tsaCtx, MVxmlCtx* xctx, xmlNode* signature, LvHashAlgo algo);
    // The XAdES 1.1.1 signature time-stamp: ds:SignatureValue (given an Id
    // when it has none) in C14N 1.0, named by xades:HashDataInfo; the
    // elements take the namespace of the existing qualifying properties,
    // which must be there (89). Failures are thrown.
    void addEtsiTimeStampV111(MRVctx* ctx, MRVctx* tsaCtx, MVxmlCtx* xctx, xmlNode* signature, LvHashAlgo algo);
    // The archive time-stamp: its digest continues `referenced` (the running
    // digests of the referenced data, as the verification fed them; left
    // untouched) with the canonical ds:SignedInfo, ds:SignatureValue,
    // ds:KeyInfo, the validation properties, earlier archive time-stamps
    // and the objects no reference names, all canonicalised with the method
    // of ds:SignedInfo. Failures are thrown (89, 128, 100, 156).
    //
    // The input: for a new stamp (`verified` null) every archive stamp there
    // is counts as earlier and `method` receives SignedInfo's method. For the
    // existing stamp `verified`, `method` is that stamp's own method (89
    // without one), only the stamps in `earlier` count, and `allObjects`
    // (a 1.4.1 stamp) takes referenced objects too.
    //
    // The input goes to `sink` element by element as it is canonicalised,
    // the streamed text of a ds:Object read from its source in blocks, so
    // that no form of the whole input is held; the string form collects the
    // same octets, and archiveTimeStampDigest feeds them to a digest.
    using XmlOctetSink = std::function<void(const unsigned char*, unsigned long)>;
    static void archiveTimeStampInput(xmlNode* signature, std::string& method, const XmlOctetSink& sink,
                                      xmlNode* verified = nullptr, const std::vector<xmlNode*>* earlier = nullptr,
                                      bool allObjects = false);
    static std::string archiveTimeStampInput(xmlNode* signature, std::string& method, xmlNode* verified = nullptr,
                                             const std::vector<xmlNode*>* earlier = nullptr,
                                             bool allObjects = false);
    static void archiveTimeStampDigest(xmlNode* signature, std::string& method, MessageDigestCtx& digest,
                                       xmlNode* verified = nullptr, const std::vector<xmlNode*>* earlier = nullptr,
                                       bool allObjects = false);
    void addEtsiArchiveTimeStamp(MRVctx* ctx, MRVctx* tsaCtx, MVxmlCtx* xctx, xmlNode* signature, LvHashAlgo algo,
                                 const MessageDigestCtxList& referenced);
    const std::string& signedPropertiesId() const { return m_signedPropertiesId; }

    MVxmlRefs& references() { return m_references; }
    const std::string& canonicalSignedInfo() const { return m_canonicalSignedInfo; }
    const std::string& signatureId() const { return m_signatureId; }
    const std::string& keyInfoId() const { return m_keyInfoId; }
    XmlTransformType signedInfoCanonMethod() const { return m_c14n; }
    const std::list<std::string>& inclusivePrefixes() const { return m_prefixes; }

    // The DSA or ECDSA r||s half width for the signer's key: the octets of
    // the group order (q for DSA, n for ECDSA); 0 when it cannot be told.
    static unsigned signatureHalfLength(const SignedCertificate& cert, KeyScheme scheme);

private:
    void processReference(MRVctx* ctx, xmlNode* signature, xmlNode* signedInfo, LvHashAlgo algo, MVxmlRef* ref);
    std::string newId(const char* prefix);
    // Puts the content of the streamed `object` into the tree after all.
    void materialise(MRVctx* ctx, xmlNode* object);

    MVxmlCtx* m_context;
    // Every signature document made by sign, kept so that nodes handed out
    // stay valid until the creator ends.
    std::vector<std::unique_ptr<MVxmlDoc>> m_documents;
    std::string m_canonicalSignedInfo;
    std::string m_signatureId;
    std::string m_signedPropertiesId;
    std::string m_keyInfoId;
    MVxmlRefs m_references{false};
    XmlTransformType m_c14n = XML_TRANSFORM_C14N;
    std::list<std::string> m_prefixes;
    // The signer's certificate of the sign under way.
    const SignedCertificate* m_cert = nullptr;
    // The xades:SignedProperties of the sign under way (XAdES only).
    xmlNode* m_signedProperties = nullptr;
    std::vector<XmlStreamedObject>* m_streamed = nullptr;
};

#endif
