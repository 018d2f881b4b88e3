#pragma once
// The suite's C++ side of the XML signature interface (mvxmlapi.h): the
// stream forms, which let exceptions pass, the working forms behind the
// public calls, the reference class the analysis hands out, and helpers of
// the XML engine's users.
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <string>
#include <vector>

#include "src/api/messages/referencelist.h"
#include "src/api/xml/mvxmlapi.h"
#include "src/xml/libxmlsignature/xmlctx.h"
#include "src/xml/libxmlsignature/xmlsignature.h"

class GenericFile;
class MsgInfo;

// The structured error handler mvXmlInit installs: silent.
void xmlSilentStructuredError(void* user, xmlError* error);
void xmlSilentStructuredError(void* user, const xmlError* error);

// Load from a stream: exceptions pass.
int mvXmlLoadDocGF(MVxmlCtx* ctx, GenericFile* stream, bool ownsStream, bool memoryStream, const char* name,
                   XmlDocType type, MVxmlDoc** out);
// Save the output document to a stream: exceptions pass.
int mvXmlSaveGF(MVxmlCtx* ctx, GenericFile* out);
// Object `index` of a verified signature to a stream: exceptions pass.
int mvXmlSaveObjGF(MVxmlCtx* ctx, const SigInfo* sig, long index, GenericFile* out);

// The working forms: without the context check, the report reset and the
// warning rule of the public calls; `tsaCtx` / `skipDetached` as there.
int mvXmlTimeStampInt(MRVctx* mctx, MRVctx* tsaCtx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath) noexcept;
int mvXmlArchiveInt(MRVctx* mctx, MVxmlCtx* ctx, int form, MRVctx* tsaCtx, MVxmlDoc* doc, const char* xpath) noexcept;
int mvXmlVerifyInt(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MsgInfoXml** out,
                   bool skipDetached) noexcept;
int mvXmlAddCounterSignatureInt(MRVctx* mctx, MVxmlCtx* ctx, const SigInfo* sig, int timeStamp) noexcept;
int mvXmlUnprotectInt(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MsgInfo** out,
                      bool skipDetached) noexcept;

// One reference of a signature as its SignedInfo lists it.
class XmlReference : public Reference {
public:
  std::string refType;
  LvHashAlgo digestAlgo = static_cast<LvHashAlgo>(0);
  // The decoded DigestValue.
  std::string digestValue;
  bool enveloped = false;
};

// The DN string form on std::string (mvXmlXmlStringToDn and
// mvXmlDnToXmlString for C++ callers), with their codes.
int xmlStringToDnText(const std::string& text, DistinguishedName* dn) noexcept;
int dnToXmlStringText(const DistinguishedName* dn, std::string* text) noexcept;

// The ds:Signature elements of a tree in document order.
void xmlFindSignatureNodes(xmlNode* root, std::vector<xmlNode*>& out);
