// The state behind one handle of the XML signature interface: the loaded
// documents, the signature creator, the selections, the node that is saved
// and the handle's options; and the operations on them (signing, parallel and
// counter-signatures, saving documents and signed objects, identifiers).
#ifndef XMLSIGNATURE_XMLCTX_H
#define XMLSIGNATURE_XMLCTX_H

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LvHash.h"
#include "xmlconst.h"
#include "xmlsignature.h"
#include "xmlstreamobject.h"

class GenericFile;
struct MRVctx;
class XmlSigCreator;
class XmlEncCreator;

class MVxmlCtx {
public:
    MVxmlCtx();
    MVxmlCtx(const MVxmlCtx&) = delete;
    MVxmlCtx& operator=(const MVxmlCtx&) = delete;
    ~MVxmlCtx();

    // out = prefix, the seconds and microseconds of the clock, "_" and the
    // context's counter (which then advances).
    void getNewId(const char* prefix, std::string& out);
    int setSignedInfoCanonMethod(XmlTransformType type, const char* prefixes);

    // Signs with the creator: the result node receives the signature (or
    // keeps the node it had when a parent is set). 0 or a result code.
    int sign(MRVctx* ctx, bool timeStamp);
    // Adds a signature beside the one in `signedDocument` (a bare ds:Signature
    // or a "Signatures" element): the result node becomes the "Signatures"
    // element holding both. 0, 89 (wrong form, detached data not found) or
    // the code of the parts called.
    int addSign(MRVctx* ctx, MVxmlDoc* signedDocument, bool timeStamp);
    // Countersigns the ds:Signature element `signature` of the current
    // document: the new signature signs its SignatureValue and is placed in
    // xades:CounterSignature among its unsigned properties. 0, 20 or a code.
    int countersign(MRVctx* ctx, xmlNode* signature, bool timeStamp);
    // Adds a signature time stamp to each selected XAdES signature below the
    // archive form: 0, 89 for another signature, or the time-stamp client's code.
    // The long form (8192) verifies each selected signature with its path and
    // writes the certificate and revocation values it used (and their
    // references when option 34 asks): 0, 156 when a signature does not verify
    // (a status that only waits for a CRL newer than the signature passes
    // unless option 35 asks for that CRL), or a code of the parts called. The
    // archive form (16384) also writes the long form where it is missing,
    // then an archive time-stamp (156 when the server gives no single token).
    int timestamp(MRVctx* ctx, MRVctx* tsaContext);
    int archive(MRVctx* ctx, int form, MRVctx* tsaContext);
    // Encrypts the encryption creator's references for the address list;
    // the result node receives the outcome. 0 or a result code.
    int encrypt(MRVctx* ctx, const char* recipients);
    // Opens each selected EncryptedData with the user's key, stopping at the
    // first failure: 0, 25 without a decryption key, or a result code.
    int decrypt(MRVctx* ctx);

    // Writes the whole document holding `node` in UTF-8: 0, 20 or 62. The
    // markers of `streamed` in the text become the content they stand for.
    static int save(GenericFile* out, xmlNode* node, bool formatted,
                    const std::vector<XmlStreamedObject>* streamed = nullptr);
    // The signed objects of a parsed signature: its references of type 0 or 1
    // naming one element of the signature's document.
    static int getObjCount(const XmlSigParser* signature, long* count);
    // Writes object `index`: its Base64 content decoded, else its first child
    // element after the XML declaration. 0, 20, 62 or 100.
    int saveObjGF(const XmlSigParser* signature, long index, GenericFile* out);

    // The documents own their trees; the context owns the documents.
    MVxmlDocs documents{true};
    MVxmlDoc* currentDocument = nullptr;
    std::vector<xmlNode*> selectedSignatures;
    std::vector<xmlNode*> selectedEncryptedData;
    xmlNode* signatureParent = nullptr;
    xmlNode* resultNode = nullptr;
    // The enveloping objects whose binary content stays in its source until
    // the signature is saved (their documents are in `documents`).
    std::vector<XmlStreamedObject> streamedObjects;

    // Options: 0 signature type, 6 ASiC template, 1 KeyInfo flags, 2 the
    // encryption KeyInfo flags, 3 commitment, the signature policy, 4 and 5.
    std::uint32_t signatureType = 1;
    bool asicTemplate = false;
    std::uint32_t keyInfoFlags = 4;
    std::uint32_t encryptionKeyInfoFlags = 2;
    bool commitmentSet = false;
    std::uint32_t commitmentType = 0;
    bool policySet = false;
    std::string policyId;
    LvHashAlgo policyHashAlgo = static_cast<LvHashAlgo>(0);
    std::string policyHash;
    std::string policyQualifier;
    bool option4 = false;
    bool option5 = true;
    // The folder of the signed file being read, where its signatures'
    // detached references find their files by name; empty for none.
    std::string detachedFolder;
    // Sets detachedFolder to the folder of `signedFile`; null leaves none.
    void setDetachedFolderOf(const char* signedFile);

    XmlSigCreator& creator() { return *m_creator; }
    XmlEncCreator& encCreator();

private:
    std::unique_ptr<XmlSigCreator> m_creator;
    std::unique_ptr<XmlEncCreator> m_encCreator;
    std::uint32_t m_idCounter = 0;
};

#endif
