#pragma once
// The XML signature C interface, in its first form: a signature context that
// holds loaded documents, loading a document from memory, and verifying every
// XML-DSig signature of a document into a message information object (read
// through the result accessors). Verification checks the references and the
// signature value with the certificate the signature carries; it builds no
// certification path.
//
// Result codes: 0 success; 20 invalid parameter; 59/89 the document does not
// load; 100 out of memory; 141/161 internal failures.
#include <memory>

#include "src/xml/libxmlsignature/xmlsignature.h"

struct MRVctx;
class MsgInfoXml;

// The documents one signature operation works on.
class MVxmlCtx {
public:
  MVxmlCtx() = default;
  MVxmlCtx(const MVxmlCtx&) = delete;
  MVxmlCtx& operator=(const MVxmlCtx&) = delete;

  MVxmlDocs documents{true};
};

int mvXmlCreateCtx(MVxmlCtx** out) noexcept;
int mvXmlFreeCtx(MVxmlCtx* xmlCtx) noexcept;
// Copies `length` bytes into a new document of the context (owned there) and
// parses it; `uri` names the document (may be null), `flags` are reserved.
int mvXmlLoadDocMem(MVxmlCtx* xmlCtx, const void* bytes, long length, const char* uri, long flags,
                    MVxmlDoc** doc) noexcept;
// Verifies every ds:Signature of `doc` into a new MsgInfoXml (released with
// mrvDeleteObject), one signature result per signature in document order:
// status 4 when every reference matches and the value verifies; otherwise 2
// (or 1 when the check cannot be made) with the reason. `uri` and `flag` are
// reserved.
int mvXmlVerifyInt(MRVctx* ctx, MVxmlCtx* xmlCtx, MVxmlDoc* doc, const char* uri, MsgInfoXml** msgInfo,
                   bool flag) noexcept;

// The ds:Signature elements of a tree in document order.
void mvXmlFindSignatures(xmlNode* root, std::vector<xmlNode*>& out);
