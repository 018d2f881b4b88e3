#ifndef SRC_API_XML_MVXMLAPI_H
#define SRC_API_XML_MVXMLAPI_H
// The XML signature C interface: library set-up, the signature context
// (MVxmlCtx) with its documents, references and options, signature
// selection, saving, signing, verification and XML Encryption. A C header
// (C11 and C++17); the suite's C++ forms are in mvxmlapi_int.h.
//
// Every function returns a result code of the core API and lets no exception
// out: 0 success; 20 invalid parameter; 141 an internal assertion (its text
// kept for the error-text query); 161 any other exception; the further codes
// are named at each function. Buffers handed out are released with
// mrvDeleteBuffer, results and reference lists with mrvDeleteObject.
//
// Node expressions (the `xpath` arguments), in the document's tree:
// - an XPointer opening with the scheme xpointer(, xpath1(, xmlns( or
//   element(, e.g. "xpointer(/*)" or
//   "xmlns(ds=http://www.w3.org/2000/09/xmldsig#) xpointer(//ds:Signature)";
// - anything else is an XPath 1.0 expression evaluated from the document
//   node: absolute and relative location paths, //, predicates and functions,
//   e.g. "/", "/*", "/Doc/Part", "Doc/Part", "//*[local-name()='Doc']",
//   "//Part[@Id='p1']"; its prefixes are those declared on the root element.
//   A bare name ("Part") is a child step, not an XPointer identifier.
// The expression names the elements it selects; "/" (the document node)
// names the root element, attributes, text and other nodes name nothing.
// 243 for an expression that does not parse, yields no node set or names no
// element; 20 for an empty one.
#include "src/api/core/mrvcapi.h"
#include "src/api/xml/mvxmlconst.h"

MRV_HANDLE_CLASS(MVxmlCtx);
MRV_HANDLE_CLASS(MVxmlDoc);
MRV_HANDLE_CLASS(MVxmlRef);
MRV_HANDLE_CLASS(MsgInfoXml);

MRV_EXTERN_C_BEGIN

// Once per process before any other XML call: libxml2's parser set-up with
// the version check of the headers against the library, the refusing
// external-entity loader (no file, DTD or network is ever read for a
// document), ID detection and default attributes, entity substitution within
// the engine's bounds, and a silent structured error handler.
void mvXmlInit(void) MRV_NOEXCEPT;
void mvXmlDeinit(void) MRV_NOEXCEPT;

int mvXmlCreateCtx(MVxmlCtx** out) MRV_NOEXCEPT;
int mvXmlFreeCtx(MVxmlCtx* ctx) MRV_NOEXCEPT;
int mvXmlFreeRef(MVxmlRef* ref) MRV_NOEXCEPT;
// Options 0..6: 0 signature kind (0 plain, 1 XAdES, 2 plain with signed
// KeyInfo), 1 KeyInfo bits, 2 EncryptedKey bits, 3 commitment type (size 4
// only), 4 the result owns the context, 5 stored flag, 6 ASiC output. `size`
// 1, 2, 4 or 8 bytes, sign-extended. A refused value leaves the option as it was.
int mvXmlSetOption(MVxmlCtx* ctx, unsigned id, const void* value, long size) MRV_NOEXCEPT;
int mvXmlSetSignedInfoCanonMethod(MVxmlCtx* ctx, int method, const char* inclusivePrefixes) MRV_NOEXCEPT;

int mvXmlAddEnvelopingRef(MVxmlDoc* doc, unsigned long reserved, MVxmlRef** out) MRV_NOEXCEPT;
int mvXmlAddEnvelopedRef(MVxmlDoc* doc, const char* uri, MVxmlRef** out) MRV_NOEXCEPT;
// '#id' on an XML document, or a file name (its last path component, made
// canonical and URI-escaped). 137 for an empty path on an XML document.
int mvXmlAddDetachedRef(MVxmlDoc* doc, const char* path, MVxmlRef** out) MRV_NOEXCEPT;
int mvXmlAddTransform(MVxmlRef* ref, int type, char* param, unsigned long paramLen) MRV_NOEXCEPT;
int mvXmlGetDataObjectFormat(MVxmlRef* ref, void** out) MRV_NOEXCEPT;
// kind 0 description, 2 MIME type, 3 encoding.
int mvXmlAddDataObjectFormatType(void* format, int kind, const char* text) MRV_NOEXCEPT;
// hashAlgo in the interface's numbering (1 SHA-1, 2 SHA-224, 3 SHA-256, ...).
int mvXmlSetSigPolicy(MVxmlCtx* ctx, const char* policyId, int hashAlgo, const char* policyDigest,
                      const char* spUri) MRV_NOEXCEPT;

// Documents. The XML is parsed on first need. Load from a stream lets
// exceptions pass; the memory and file forms catch them. LoadDocMem copies
// the caller's bytes. LoadDocFile: 56 cannot open, 59 empty file.
int mvXmlLoadDocMem(MVxmlCtx* ctx, const void* data, long length, const char* name, XmlDocType type,
                    MVxmlDoc** out) MRV_NOEXCEPT;
int mvXmlLoadDocFile(MVxmlCtx* ctx, const char* path, XmlDocType type, MVxmlDoc** out) MRV_NOEXCEPT;
int mvXmlCreateDoc(MVxmlCtx* ctx, const char* name, XmlDocType type, MVxmlDoc** out) MRV_NOEXCEPT;
int mvXmlSetDocId(MVxmlDoc* doc, const char* id) MRV_NOEXCEPT;

// Selects the signatures of `doc` (default: every ds:Signature that is not a
// counter-signature; else the elements `xpath` names, 243 when it names none)
// and makes the document the output; the parse's code when it does not load.
int mvXmlSelectSignatures(MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MRVctx* mctx) MRV_NOEXCEPT;

// Saving the output document: 20 without output, 62 write failure, 57 when
// the file cannot be opened (a failed file is removed). With option 6 the
// file is an ASiC-S container of the signature and the context's documents
// (the signature passes through `path`.tmp, removed once the container is
// written).
int mvXmlSaveMem(MVxmlCtx* ctx, void** out, unsigned long* outLen) MRV_NOEXCEPT;
int mvXmlSaveFile(MVxmlCtx* ctx, const char* path) MRV_NOEXCEPT;

// The signed objects of a signature this context verified (its XML
// properties; 20 for a null argument or any other result): GetObjCount adds
// their number to `*count`; SaveObjGF writes object `index` (Base64 content
// decoded, else its first element as XML): 20 for an index out of range, 62
// a write failure. SaveObjFile writes it to `path`: 20 also for a negative
// index, 57 when the file cannot be opened; a failed write leaves no file of
// its own (its scratch file is overwritten before it is removed) and the
// caller's earlier file as it was. The stream forms let exceptions pass.
int mvXmlGetObjCount(MVxmlCtx* ctx, SigInfo* sig, long* count) MRV_NOEXCEPT;
int mvXmlSaveObjFile(MVxmlCtx* ctx, SigInfo* sig, long index, const char* path) MRV_NOEXCEPT;

// Well-formedness of an XML document: 0, or 183 when it is not XML.
int mvCheckXMLFile(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc) MRV_NOEXCEPT;

// Signs the context's references: enveloping, or enveloped as the last child
// of the one element `xpath` (XPath or XPointer, above) names in `doc`. 22 not
// initialised, 25 no signing keys, 30 no signing key and certificate, 243 the
// expression does not parse or names no element, 138 it names more than one,
// 183 the document is not XML, 137 a time-stamp asked for, the session's codes.
int mvXmlSign(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, int timeStamp) MRV_NOEXCEPT;

// Signature time stamps on the selected signatures of `doc` (those `xpath`
// names as in mvXmlSelectSignatures; XAdES below the archive form), asked
// from the servers of `tsaCtx` (else of `mctx`): 25 / 30 without the keys
// of `mctx` when no `tsaCtx` is given, 125 no time-stamp
// server, 89 no signature (or one that cannot take a time stamp), the
// session's and the time-stamp client's codes. AddTimeStamp adds the
// context check, 22 not initialised, and the report reset.
int mvXmlAddTimeStamp(MRVctx* mctx, MVxmlCtx* ctx, MRVctx* tsaCtx, MVxmlDoc* doc, const char* xpath) MRV_NOEXCEPT;
// The long form (8192) or the archive form (16384) of the selected signatures
// (those `xpath` names as in mvXmlSelectSignatures): each is verified with its certification path and extended with what the
// verification used. 32 without a loaded configuration, 89 no signature or
// a second long form, 156 a signature that does not verify; the archive form
// writes the long form where missing, then an archive time-stamp (the
// time-stamp client's code, or 156 when no single token comes back). The
// certificate cache (option 23) is off during the operation and restored
// afterwards.
int mvXmlAddArchiveForm(MRVctx* mctx, MVxmlCtx* ctx, MRVctx* tsaCtx, MVxmlDoc* doc, const char* xpath) MRV_NOEXCEPT;
int mvXmlAddLongForm(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath) MRV_NOEXCEPT;

// Adds one more signature of the context's references next to those of the
// signed document `doc`: 22 not initialised, 25 no signing keys, 30 no
// signing key and certificate, 125 a time stamp asked for without server,
// the session's and the engine's codes (89 for a document of another form).
int mvXmlAddSign(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, int timeStamp) MRV_NOEXCEPT;

// Verifies the selected signatures of `doc` (those `xpath` names as in
// mvXmlSelectSignatures, 243 when it names none) into a new MsgInfoXml (released
// with mrvDeleteObject), one result per signature in document order, each
// judged by the signature verifier (path to a trusted root, revocation, time
// stamps by form) and owning its XML properties; a signature whose structure
// does not read is status 2, reason 21. 20 without `mctx`; 89 when the
// document holds no signature; a verifier's exception ends the call with its
// code. `skipDetached` leaves detached data undigested (never matching).
int mvXmlVerify(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MsgInfoXml** out) MRV_NOEXCEPT;

// Reading a result of mvXmlVerify. The message's status (the lowest of its
// signatures'), the number of its signatures and signature `idx` (0 first,
// in document order), as a view that goes with the result; that SigInfo
// answers every signature call of
// src/api/messages/resultapi.h: mrvSignatureStatus (status and reason),
// mrvGetSenderCertificate and mrvGetSenderDN, mrvGetSignatureTime,
// mrvGetSignaturePath, mrvGetSignatureTimeStampCount, ... GetMsgInfo hands
// out the same result as the MsgInfo that the message calls there take
// (mrvMsgType, mrvGetSignatureFileFormat), a view as well: the result is
// released once, with mrvDeleteObject on either. 20 for a null argument, a
// handle that is no live result of an XML verification, or an index out of
// range; nothing is written then.
int mvXmlMsgStatus(const MsgInfoXml* info, long* status) MRV_NOEXCEPT;
int mvXmlGetMessageSignatureCount(const MsgInfoXml* info, long* count) MRV_NOEXCEPT;
int mvXmlGetMessageSignature(MsgInfoXml* info, long idx, SigInfo** sig) MRV_NOEXCEPT;
int mvXmlGetMsgInfo(MsgInfoXml* info, MsgInfo** msgInfo) MRV_NOEXCEPT;

// Counter-signs the signature a verification of this context gave `sig`
// (its XML properties; 20 for any other result, or one from another
// document): an etsi:CounterSignature over its ds:SignatureValue goes into
// its unsigned properties. 25 no signing keys, 30 no signing key and
// certificate, 125 a time stamp asked for without server, the session's and
// the engine's codes. The public form adds the context check, 22 not
// initialised, the report reset and the warning rule.
int mvXmlAddCounterSignature(MRVctx* mctx, MVxmlCtx* ctx, const SigInfo* sig, int timeStamp) MRV_NOEXCEPT;

// The references of the first selected signature of `doc` (`xpath` as in
// mvXmlSelectSignatures), in order, into a
// new ReferenceList (released with mrvDeleteObject): nothing is digested.
// 89 when the document holds no signature, the analysis' code above 10.
int mvXmlGetSigType(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, ReferenceList** out) MRV_NOEXCEPT;
// The same list for telling what the document's first signature covers: read
// from its SignedInfo alone, so a signature whose key or value cannot be read
// still lists them. 89 when the document holds no signature.
int mvXmlListReferences(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, ReferenceList** out) MRV_NOEXCEPT;

// XML Encryption. AddEncRef: a reference of the encryption creator, of Type
// xenc#Content (content non-zero) or xenc#Element, none without a URI.
// SelectEncryptedDatas: the document's EncryptedData elements (default), or
// the one element `xpath` names (243 none or an expression that does not
// parse, 138 more than one, 20 an empty one); Decrypt and Unprotect select so.
// Encrypt: the references for the recipients of the address list (22 not
// initialised). Decrypt: 25 without decryption keys, 89 no EncryptedData,
// else the engine's code. UnprotectInt decrypts when EncryptedData is
// present, then verifies (message type 12, else 4); with option 4 the
// message owns the context.
int mvXmlAddEncRef(MVxmlDoc* doc, const char* uri, int content, MVxmlRef** out) MRV_NOEXCEPT;
int mvXmlSelectEncryptedDatas(MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MRVctx* mctx) MRV_NOEXCEPT;
int mvXmlEncrypt(MRVctx* mctx, MVxmlCtx* ctx, const char* recipients) MRV_NOEXCEPT;
int mvXmlDecrypt(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath) MRV_NOEXCEPT;
int mvXmlUnprotect(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MsgInfo** out) MRV_NOEXCEPT;

// The DN string form of XML signatures (X509IssuerName, RFC 4514 style, the
// name's last RDN first). XmlStringToDn appends the attributes of the `len`
// bytes of `text` to `dn` (nothing when the text does not parse);
// DnToXmlString hands out the text of `dn` with a terminating zero (not
// counted in `*len`; release it with mrvDeleteBuffer). 0 success, 20 a null
// argument or a negative length, 141 a refusal of the conversion (its text
// kept for the error-text query), 161 any other exception.
int mvXmlXmlStringToDn(const char* text, long len, DistinguishedName* dn) MRV_NOEXCEPT;
int mvXmlDnToXmlString(const DistinguishedName* dn, char** text, long* len) MRV_NOEXCEPT;

MRV_EXTERN_C_END

#endif /* SRC_API_XML_MVXMLAPI_H */
