#pragma once
// The XML signature C interface: library set-up, the signature context
// (MVxmlCtx, src/xml/libxmlsignature/xmlctx.h) with its documents, references
// and options, signature selection, saving, signing and verification.
//
// Every function returns a result code of the core API and lets no exception
// out: 0 success; 20 invalid parameter; 141 an internal assertion (its text
// kept for the error-text query); 161 any other exception; the further codes
// are named at each function.
#include <libxml/xmlerror.h>

#include <string>
#include <vector>

#include "src/xml/libxmlsignature/xmlctx.h"
#include "src/xml/libxmlsignature/xmlsignature.h"

class GenericFile;
struct MRVctx;
class MsgInfoXml;

// Once per process before any other XML call: libxml2's parser set-up with
// the version check of the headers against the library, the refusing
// external-entity loader (no file, DTD or network is ever read for a
// document), ID detection and default attributes, entity substitution within
// the engine's bounds, and a silent structured error handler.
void mvXmlInit();
void mvXmlDeinit();
void mrvXmlStructuredErrorFunc(void* user, xmlError* error);
void mrvXmlStructuredErrorFunc(void* user, const xmlError* error);

int mvXmlCreateCtx(MVxmlCtx** out) noexcept;
int mvXmlFreeCtx(MVxmlCtx* ctx) noexcept;
int mvXmlFreeRef(MVxmlRef* ref) noexcept;
// Options 0..6: 0 signature kind (0 plain, 1 XAdES, 2 plain with signed
// KeyInfo), 1 KeyInfo bits, 2 EncryptedKey bits, 3 commitment type (size 4
// only), 4 the result owns the context, 5 stored flag, 6 ASiC output. `size`
// 1, 2, 4 or 8 bytes, sign-extended. A refused value leaves the option as it was.
int mvXmlSetOption(MVxmlCtx* ctx, unsigned id, const void* value, long size) noexcept;
int mvXmlSetSignedInfoCanonMethod(MVxmlCtx* ctx, int method, const char* inclusivePrefixes) noexcept;

int mvXmlAddEnvelopingRef(MVxmlDoc* doc, unsigned long reserved, MVxmlRef** out) noexcept;
int mvXmlAddEnvelopedRef(MVxmlDoc* doc, const char* uri, MVxmlRef** out) noexcept;
// '#id' on an XML document, or a file name (its last path component, made
// canonical and URI-escaped). 137 for an empty path on an XML document.
int mvXmlAddDetachedRef(MVxmlDoc* doc, const char* path, MVxmlRef** out) noexcept;
int mvXmlAddTransform(MVxmlRef* ref, int type, char* param, unsigned long paramLen) noexcept;
int mvXmlGetDataObjectFormat(MVxmlRef* ref, void** out) noexcept;
// kind 0 description, 2 MIME type, 3 encoding.
int mvXmlAddDataObjectFormatType(void* format, int kind, const char* text) noexcept;
// hashAlgo in the interface's numbering (1 SHA-1, 2 SHA-224, 3 SHA-256, ...).
int mvXmlSetSigPolicy(MVxmlCtx* ctx, const char* policyId, int hashAlgo, const char* policyDigest,
                      const char* spUri) noexcept;

// Documents. The XML is parsed on first need. Load from a stream lets
// exceptions pass; the memory and file forms catch them. LoadDocMem copies
// the caller's bytes. LoadDocFile: 56 cannot open, 59 empty file.
int mvXmlLoadDocGF(MVxmlCtx* ctx, GenericFile* stream, bool ownsStream, bool memoryStream, const char* name,
                   XmlDocType type, MVxmlDoc** out);
int mvXmlLoadDocMem(MVxmlCtx* ctx, const void* data, long length, const char* name, XmlDocType type,
                    MVxmlDoc** out) noexcept;
int mvXmlLoadDocFile(MVxmlCtx* ctx, const char* path, XmlDocType type, MVxmlDoc** out) noexcept;
int mvXmlCreateDoc(MVxmlCtx* ctx, const char* name, XmlDocType type, MVxmlDoc** out) noexcept;
int mvXmlSetDocId(MVxmlDoc* doc, const char* id) noexcept;

// Selects the signatures of `doc` (default: every ds:Signature that is not a
// counter-signature) and makes the document the output; the parse's code
// when it does not load.
int mvXmlSelectSignatures(MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MRVctx* mctx) noexcept;

// Saving the output document: 20 without output, 62 write failure, 57 when
// the file cannot be opened (a failed file is removed).
int mvXmlSaveGF(MVxmlCtx* ctx, GenericFile* out);
int mvXmlSaveMem(MVxmlCtx* ctx, void** out, unsigned long* outLen) noexcept;
int mvXmlSaveFile(MVxmlCtx* ctx, const char* path) noexcept;

// Well-formedness of an XML document: 0, or 183 when it is not XML.
int mvCheckXMLFile(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc);

// Signs the context's references: enveloping, or enveloped under the one
// node `xpath` names in `doc`. 22 not initialised, 25 no signing keys, 30 no
// signing key and certificate, 139 the XPath does not name one node, 183 the
// document is not XML, 137 a time-stamp asked for, the session's codes.
int mvXmlSign(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, int timeStamp) noexcept;

// Verifies the selected signatures of `doc` into a new MsgInfoXml (released
// with mrvDeleteObject), one result per signature in document order: status
// 4 when every reference matches and the value verifies; otherwise 2 (or 1
// when the check cannot be made) with the reason. 89 when the document holds
// no signature. `skipDetached` leaves detached data undigested.
int mvXmlVerifyInt(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MsgInfoXml** out,
                   bool skipDetached) noexcept;
int mvXmlVerify(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MsgInfoXml** out) noexcept;

// The ds:Signature elements of a tree in document order.
void mvXmlFindSignatures(xmlNode* root, std::vector<xmlNode*>& out);
