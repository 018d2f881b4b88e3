/*
 * Implements the XML signature, time-stamp, verification and encryption calls on top of an
 * MVxmlCtx, which gathers documents, references, options and selected nodes between calls. A
 * caller creates the context, loads documents, adds references, runs an operation and then saves.
 * Selecting nodes or signing into a document sets resultNode, which the save calls write out, so
 * saving comes after such a step. The outer calls check the core context, reset it and open a
 * report level where they have one; the Int variants do the work and can be reached from other
 * calls. Codes above 10 are failures, lower non-zero ones are let through as warnings in several
 * places.
 */
#include "src/api/xml/mvxmlapi_int.h"

#include <libxml/parser.h>
#include <libxml/uri.h>
#include <libxml/xmlversion.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "File.h"
#include "libut/OutputFile.h"
#include "libut/Logger.h"
#include "MemFile.h"
#include "src/api/asic/asicwrite.h"
#include "src/api/core/callframe.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/messages/fileforms.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/optapi_int.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiesxml.h"
#include "src/api/cades/signatureverifier.h"
#include "src/src/keys/msgflags.h"
#include "src/src/names/conv_xml.h"
#include "src/xml/libxmlsignature/xadesparser.h"
#include "src/xml/libxmlsignature/xmlencryption.h"
#include "src/xml/libxmlsignature/xmlsigcreator.h"
#include "src/xml/libxmlsignature/xmlstreamobject.h"

namespace {

const char kDsigNs[] = "http://www.w3.org/2000/09/xmldsig#";
const char kSignReport[] = "RaportZabezpieczaniaWiadomości";
const char kVerifyReport[] = "RaportOdbezpieczaniaWiadomości";
const char kNoSignatures[] = "Brak podpisów Xml Signature w podanym dokumencie";
// The default selection leaves out signatures whose parent is an etsi:CounterSignature. A document
// with one signature that carries one counter-signature therefore selects one node, not two.
const char kDefaultSignatures[] =
    "xmlns(ds=http://www.w3.org/2000/09/xmldsig#) xmlns(etsi=http://uri.etsi.org/01903/v1.3.2#) "
    "xpointer(//ds:Signature[not(parent::etsi:CounterSignature)])";

// The match is on local name and namespace URI, so the prefix plays no part: ds:Signature and
// x:Signature both match when bound to the same URI. An element without a namespace has a null ns
// in libxml2, hence the test before href is read.
bool isSignature(const xmlNode* n)
{
  return n->type == XML_ELEMENT_NODE && n->name != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(n->name), "Signature") == 0 && n->ns != nullptr &&
         n->ns->href != nullptr && std::strcmp(reinterpret_cast<const char*>(n->ns->href), kDsigNs) == 0;
}

void reportError(MRVctx* ctx, const std::string& text)
{
  // Callers may work without a core context; there is then no report to write to and the text is
  // dropped.
  if (ctx == nullptr)
    return;
  InfoFile::Tag tag("E");
  tag.msgClass = 2;
  ctx->report << tag << text;
}

void xmlLog(const std::string& text)
{
  Logger& l = Logger::get();
  if (l.enabled && l.level >= ILogger::Debug)
    l.log(ILogger::Debug, text.c_str());
}

// The interface's HashAlgo numbering; 0 outside the table.
LvHashAlgo lvHashOf(int code)
{
  // The codes 1 to 12 are mapped one by one instead of cast, so the two numberings need not agree.
  // The 0 for other codes is what mvXmlSetSigPolicy tests to refuse the call.
  switch (code) {
  case 1: return LV_HASH_DHF_ALGO_SHA1;
  case 2: return LV_HASH_DHF_ALGO_SHA224;
  case 3: return LV_HASH_DHF_ALGO_SHA256;
  case 4: return LV_HASH_DHF_ALGO_SHA384;
  case 5: return LV_HASH_DHF_ALGO_SHA512;
  case 6: return LV_HASH_DHF_ALGO_RIPEMD128;
  case 7: return LV_HASH_DHF_ALGO_RIPEMD160;
  case 8: return LV_HASH_DHF_ALGO_MD5;
  case 9: return LV_HASH_DHF_ALGO_SHA3_224;
  case 10: return LV_HASH_DHF_ALGO_SHA3_256;
  case 11: return LV_HASH_DHF_ALGO_SHA3_384;
  case 12: return LV_HASH_DHF_ALGO_SHA3_512;
  default: return static_cast<LvHashAlgo>(0);
  }
}

// Backslashes to '/', then what follows the last '/'; false when that is empty.
bool baseName(const char* path, std::string& out)
{
  // Both separators are accepted on every platform: "C:\docs\a.xml" and "/docs/a.xml" each give
  // "a.xml", while "docs/" leaves nothing after the slash and is refused.
  std::string p(path);
  for (char& c : p)
    if (c == '\\')
      c = '/';
  const std::size_t slash = p.rfind('/');
  out = slash == std::string::npos ? p : p.substr(slash + 1);
  return !out.empty();
}

// A file name as a URI: canonical path, then URI-escaped; false on failure.
bool escapedName(const std::string& name, std::string& out)
{
  // Both strings are allocated by libxml2 and must go back through xmlFree. The canonical path is
  // released before the second result is tested, so neither way out leaves it behind.
  xmlChar* canonic = xmlCanonicPath(reinterpret_cast<const xmlChar*>(name.c_str()));
  if (canonic == nullptr)
    return false;
  xmlChar* escaped = xmlURIEscapeStr(canonic, nullptr);
  xmlFree(canonic);
  if (escaped == nullptr)
    return false;
  out = reinterpret_cast<const char*>(escaped);
  xmlFree(escaped);
  return !out.empty();
}

int addReference(MVxmlDoc* doc, MVxmlRef* ref, MVxmlRef** out)
{
  // The reference enters the document's list and, when the document has a context, that context's
  // signature creator as well. Encryption references go to the encryption creator instead, in
  // mvXmlAddEncRef.
  doc->references.AddTail(ref);
  if (doc->context != nullptr)
    doc->context->creator().addReference(ref);
  *out = ref;
  return 0;
}

// "Finish": a failure unchanged, else 10 while a warning is recorded.
int finish(MRVctx* ctx, int rc) { return rc > 10 ? rc : applyWarningRule(ctx, rc); }

}  // namespace

// Swallows libxml2's structured errors; callers learn of failures through return codes and the
// report. There are two overloads because the handler type of libxml2 exists with a const and with
// a non-const error pointer.
void xmlSilentStructuredError(void*, xmlError*) {}
void xmlSilentStructuredError(void*, const xmlError*) {}

void mvXmlInit() noexcept
{
  LIBXML_TEST_VERSION
  // The engine's own set-up installs the refusing entity loader; its parse
  // options keep the entity bounds.
  xmlEngineInit();
  // These are library defaults, not settings of one parser, so they belong before the first
  // document is parsed. ID attributes and default attribute values declared in a DTD matter to
  // signatures: the first let "#id" references resolve, the second are part of the canonical form.
  xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
  xmlSubstituteEntitiesDefault(1);
  xmlSetStructuredErrorFunc(nullptr, [](void* user, xmlErrorPtr error) { xmlSilentStructuredError(user, error); });
}

// xmlCleanupParser releases libxml2's global state, so it may run only after the last use of the
// library in the process, with no other thread still inside it.
void mvXmlDeinit() noexcept { xmlCleanupParser(); }

// Collects signatures in document order from root and what lies below it, nested
// counter-signatures included, unlike the default selection. Matches are appended to what out
// already holds, and a null root adds nothing.
void xmlFindSignatureNodes(xmlNode* root, std::vector<xmlNode*>& out)
{
  // Iterative walk: no recursion on the document's depth.
  for (xmlNode* n = root; n != nullptr;) {
    if (isSignature(n))
      out.push_back(n);
    // Only elements are entered. In libxml2 the children of an entity reference node point to the
    // entity's declaration, and climbing back from there would leave the subtree.
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    // Climbs to the nearest ancestor that has a next sibling, but never past root. With root A
    // holding B and D, and B holding C, the order is A, B, C; C has no sibling, so the walk climbs
    // to B and goes on to D, then reaches A and stops.
    while (n != nullptr && n != root && n->next == nullptr)
      n = n->parent;
    if (n == nullptr || n == root)
      break;
    n = n->next;
  }
}

int mvXmlCreateCtx(MVxmlCtx** out) noexcept
{
  if (out == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    // The engine is set up here too, so creating a context does not rely on an earlier mvXmlInit
    // for that step.
    xmlEngineInit();
    *out = new MVxmlCtx();
    return 0;
  });
}

// A context handed to a result by option 4 is freed through this call when the result lets go of
// it; the caller must then not free it a second time.
int mvXmlFreeCtx(MVxmlCtx* ctx) noexcept
{
  if (ctx == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    delete ctx;
    return 0;
  });
}

int mvXmlFreeRef(MVxmlRef* ref) noexcept
{
  if (ref == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    delete ref;
    return 0;
  });
}

// Reads a value of 1, 2, 4 or 8 bytes into one signed 64-bit number and stores it by option id.
// Each option checks its own range before it changes the context, so a refused value leaves the
// earlier setting in place.
int mvXmlSetOption(MVxmlCtx* ctx, unsigned id, const void* value, long size) noexcept
{
  if (ctx == nullptr || value == nullptr || size == 0 || id > 6)
    return mrvrc::kInvPar;
  long long v = 0;
  // The size picks the integer type, and memcpy is used for the wider ones because the caller's
  // pointer need not be aligned. Values are sign-extended: a single byte 0xFF becomes -1.
  switch (size) {
  case 1: v = *static_cast<const signed char*>(value); break;
  case 2: {
    std::int16_t x;
    std::memcpy(&x, value, 2);
    v = x;
    break;
  }
  case 4: {
    std::int32_t x;
    std::memcpy(&x, value, 4);
    v = x;
    break;
  }
  case 8: {
    std::int64_t x;
    std::memcpy(&x, value, 8);
    v = x;
    break;
  }
  default: return mrvrc::kInvPar;
  }
  switch (id) {
  case 0:
    // The unsigned cast refuses negative values together with those above 2, since -1 turns into a
    // very large number.
    if (static_cast<unsigned long long>(v) > 2)
      return mrvrc::kInvPar;
    ctx->signatureType = static_cast<std::uint32_t>(v);
    // A signed KeyInfo needs the certificate in it, so its flag is added here. Option 1 replaces
    // the flags as a whole, so a later call with a value that lacks this flag takes it away again.
    if (v == XML_SIG_SIGNED_KEYINFO)
      ctx->keyInfoFlags |= XML_KI_CERTIFICATE;
    return 0;
  case 1:
    // A non-zero value must have at least one of the low four bits: 0x10 is refused, 0x11 is
    // taken, and 0 clears the flags.
    if (v != 0 && (v & 0xF) == 0)
      return mrvrc::kInvPar;
    ctx->keyInfoFlags = static_cast<std::uint32_t>(v);
    return 0;
  case 2:
    // A non-zero value must contain bit 2: 1 is refused, 3 is taken, and 0 clears the flags.
    if (v != 0 && (v & 2) == 0)
      return mrvrc::kInvPar;
    ctx->encryptionKeyInfoFlags = static_cast<std::uint32_t>(v);
    return 0;
  case 3:
    // This option takes a 4-byte value only. The separate commitmentSet flag records that a type
    // was given, so type 0 can be told from no type.
    if (size != 4)
      return mrvrc::kInvPar;
    ctx->commitmentSet = true;
    ctx->commitmentType = static_cast<std::uint32_t>(v);
    return 0;
  case 4:
    // This option can be switched on but not off again: a zero is accepted and changes nothing.
    // Its effect is in mvXmlUnprotectInt, where the result takes over the context.
    if (v != 0)
      ctx->option4 = true;
    return 0;
  case 5:
    ctx->option5 = v != 0;
    return 0;
  // Ids above 6 were refused at the top, so this branch is option 6 alone. It sends mvXmlSaveFile
  // down the ASiC-S route.
  default:
    ctx->asicTemplate = v != 0;
    return 0;
  }
}

int mvXmlSetSignedInfoCanonMethod(MVxmlCtx* ctx, int method, const char* inclusivePrefixes) noexcept
{
  if (ctx == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared(
      [&]() { return ctx->setSignedInfoCanonMethod(static_cast<XmlTransformType>(method), inclusivePrefixes); });
}

// The three kinds of reference differ in what the constructor gets: an enveloping one has no URI
// and the object type, an enveloped one has the caller's URI and the enveloped flag, and a
// detached one has a URI without that flag.
int mvXmlAddEnvelopingRef(MVxmlDoc* doc, unsigned long reserved, MVxmlRef** out) noexcept
{
  if (reserved != 0 || out == nullptr || doc == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() { return addReference(doc, new MVxmlRef(doc, nullptr, false, XML_REFERENCE_OBJECT), out); });
}

int mvXmlAddEnvelopedRef(MVxmlDoc* doc, const char* uri, MVxmlRef** out) noexcept
{
  if (doc == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() { return addReference(doc, new MVxmlRef(doc, uri, true, nullptr), out); });
}

// Turns the path into a reference URI. A leading '#' names a part of the same document; otherwise
// only the file name is kept, so "/data/in.pdf" is referenced as "in.pdf" and the folder does not
// enter the signature.
int mvXmlAddDetachedRef(MVxmlDoc* doc, const char* path, MVxmlRef** out) noexcept
{
  if (doc == nullptr || path == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  // An empty path has a code of its own for an XML document, 137; other document types give the
  // general parameter error.
  if (*path == '\0')
    return doc->type == XML_DOC_XML ? 137 : mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    std::string uri;
    if (path[0] == '#') {
      // Only an XML document has elements that "#id" could point to, and a lone '#' names nothing.
      if (doc->type != XML_DOC_XML || path[1] == '\0')
        return mrvrc::kInvPar;
      uri = path;
    } else {
      std::string name;
      if (!baseName(path, name) || !escapedName(name, uri))
        return mrvrc::kInvPar;
    }
    return addReference(doc, new MVxmlRef(doc, uri.c_str(), false, nullptr), out);
  });
}

int mvXmlAddTransform(MVxmlRef* ref, int type, char* param, unsigned long paramLen) noexcept
{
  if (ref == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared(
      [&]() { return ref->addTransform(static_cast<XmlTransformType>(type), param, static_cast<long>(paramLen)); });
}

// The output is set to null before the reference is checked, so a failed call does not leave an
// old pointer in the caller's variable.
int mvXmlGetDataObjectFormat(MVxmlRef* ref, void** out) noexcept
{
  if (out == nullptr)
    return mrvrc::kInvPar;
  *out = nullptr;
  if (ref == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    *out = ref->getDataObjectFormat();
    return 0;
  });
}

int mvXmlAddDataObjectFormatType(void* format, int kind, const char* text) noexcept
{
  if (format == nullptr || text == nullptr)
    return mrvrc::kInvPar;
  // The handle is cast back without a check of its type, so it has to be the pointer that
  // mvXmlGetDataObjectFormat gave out.
  auto* f = static_cast<DataObjectFormat*>(format);
  return mrvGuardPrepared([&]() {
    // Kinds 0, 2 and 3 each set a text and its flag; kind 1 and other numbers are refused. The
    // flag is separate from the text, so an empty string still counts as given.
    switch (kind) {
    case 0:
      f->description = text;
      f->hasDescription = true;
      return 0;
    case 2:
      f->mimeType = text;
      f->hasMimeType = true;
      return 0;
    case 3:
      f->encoding = text;
      f->hasEncoding = true;
      return 0;
    default: return mrvrc::kInvPar;
    }
  });
}

int mvXmlSetSigPolicy(MVxmlCtx* ctx, const char* policyId, int hashAlgo, const char* policyDigest,
                      const char* spUri) noexcept
{
  if (ctx == nullptr || policyId == nullptr || policyDigest == nullptr)
    return mrvrc::kInvPar;
  // The hash code is translated before the context is touched, so an unknown code leaves an
  // earlier policy as it was.
  const LvHashAlgo algo = lvHashOf(hashAlgo);
  if (algo == 0)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    ctx->policyHashAlgo = algo;
    ctx->policyHash = policyDigest;
    ctx->policyId = policyId;
    // The qualifier is optional; a null clears the one left by an earlier call.
    ctx->policyQualifier = spUri != nullptr ? spUri : "";
    // Set last: if copying one of the strings throws on the first call, the context does not claim
    // to have a policy.
    ctx->policySet = true;
    return 0;
  });
}

// Wraps a stream in a document and adds it to the context's list. With ownsStream set, the
// document takes the stream over only when 0 is returned; after a refusal or an exception it is
// still the caller's, which is why the callers below release their pointer only on success.
int mvXmlLoadDocGF(MVxmlCtx* ctx, GenericFile* stream, bool ownsStream, bool memoryStream, const char* name,
                   XmlDocType type, MVxmlDoc** out)
{
  if (ctx == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  // The type must be settled before the document is built, because the constructor takes it as
  // fixed. A stream not recognised as XML becomes a binary document.
  if (type == XML_DOC_DETECT)
    type = XmlReader::isXml(stream) ? XML_DOC_XML : XML_DOC_BINARY;
  std::string base;
  // A null name is allowed and gives a nameless document, but a name that ends in a slash is
  // refused. Only the last path component is kept.
  if (name != nullptr && !baseName(name, base))
    return mrvrc::kInvPar;
  auto* d = new MVxmlDoc(ctx, type, stream, ownsStream, memoryStream, name != nullptr ? base.c_str() : nullptr);
  try {
    ctx->documents.AddTail(d);
  } catch (...) {
    // The stream stays the caller's when the document cannot be kept.
    d->ownsSource = false;
    delete d;
    throw;
  }
  *out = d;
  return 0;
}

int mvXmlLoadDocMem(MVxmlCtx* ctx, const void* data, long length, const char* name, XmlDocType type,
                    MVxmlDoc** out) noexcept
{
  if (ctx == nullptr || data == nullptr || length <= 0 || out == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    std::unique_ptr<MemFile> file(new MemFile());
    // The bytes are written into a file object of the document's own, so the caller may drop the
    // buffer after the call. Writing leaves the position at the end, and it must go back to 0 for
    // the reader to see the data.
    file->write(static_cast<std::size_t>(length), data);
    file->set_pos(0);
    const int rc = mvXmlLoadDocGF(ctx, file.get(), true, true, name, type, out);
    // The document owns the file from here on; in the other case the unique_ptr deletes it.
    if (rc == 0)
      file.release();
    return rc;
  });
}

int mvXmlLoadDocFile(MVxmlCtx* ctx, const char* path, XmlDocType type, MVxmlDoc** out) noexcept
{
  if (ctx == nullptr || path == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    std::unique_ptr<File> file(new File());
    // A file that cannot be opened gives 56 and an empty one 59, so the caller can tell the two
    // apart. The test below also takes a negative length as empty.
    if (file->open(path, "rb") != 0)
      return 56;
    if (file->length() <= 0) {
      file->close();
      return 59;
    }
    const int rc = mvXmlLoadDocGF(ctx, file.get(), true, false, path, type, out);
    if (rc != 0) {
      file->close();
      return rc;
    }
    // The document stays tied to the open file, so it is not closed on success.
    file.release();
    return 0;
  });
}

int mvXmlCreateDoc(MVxmlCtx* ctx, const char* name, XmlDocType type, MVxmlDoc** out) noexcept
{
  if (ctx == nullptr || name == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() { return mvXmlLoadDocGF(ctx, nullptr, false, false, name, type, out); });
}

int mvXmlSetDocId(MVxmlDoc* doc, const char* id) noexcept
{
  if (doc == nullptr || id == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    doc->objectId = id;
    return 0;
  });
}

// Parses the document if needed and makes its signatures the current selection. A null xpath takes
// the default expression, while an empty string is refused rather than read as the default.
// Finding nothing is still 0, so callers have to test selectedSignatures, as selectForForms and
// mvXmlVerifyInt do.
int mvXmlSelectSignatures(MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MRVctx* mctx) noexcept
{
  if (ctx == nullptr || doc == nullptr || doc->type != XML_DOC_XML || (xpath != nullptr && *xpath == '\0'))
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    const int parsed = doc->ensureParsed(mctx);
    if (parsed != 0)
      return parsed;
    xmlNode* root = doc->tree->getRoot();
    // A search without matches leaves its output as it was: the selection
    // of an earlier document must not survive into this one.
    ctx->selectedSignatures.clear();
    const int rc = xpath != nullptr ? XmlReader::selectElements(root, xpath, ctx->selectedSignatures)
                                    : XmlReader::findNodes(root, kDefaultSignatures, ctx->selectedSignatures);
    // Codes from 1 to 10 do not stop the call and are not passed on either; only the nodes found
    // count after this.
    if (rc > 10)
      return rc;
    // Only a real match moves the context to this document. Otherwise currentDocument and
    // resultNode keep what an earlier call set.
    if (!ctx->selectedSignatures.empty()) {
      ctx->currentDocument = doc;
      ctx->resultNode = root;
      doc->signedDocument = true;
    }
    return 0;
  });
}

// Writes the tree under resultNode, so one of the select calls or mvXmlSign with a document must
// have set it, or the operation itself. The streamed objects go along because their content is not
// in the tree but is read from its source while writing. The call has no guard of its own;
// exceptions go through to the caller.
int mvXmlSaveGF(MVxmlCtx* ctx, GenericFile* out)
{
  if (ctx == nullptr)
    return mrvrc::kInvPar;
  return MVxmlCtx::save(out, ctx->resultNode, false, &ctx->streamedObjects);
}

int mvXmlSaveMem(MVxmlCtx* ctx, void** out, unsigned long* outLen) noexcept
{
  if (ctx == nullptr || out == nullptr || outLen == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    MemFile m;
    const int rc = mvXmlSaveGF(ctx, &m);
    if (rc != 0)
      return rc;
    // The length is read before detach gives the buffer to the caller. A negative length becomes
    // the largest unsigned long instead of being passed off as a valid size.
    const std::int64_t length = m.length();
    *outLen = length < 0 ? static_cast<unsigned long>(-1) : static_cast<unsigned long>(length);
    *out = m.detach();
    return 0;
  });
}

int mvXmlSaveFile(MVxmlCtx* ctx, const char* path) noexcept
{
  if (ctx == nullptr || path == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    // The caller's file is replaced only by a complete result.
    OutputFile out(false);
    if (out.fopen(path, "wb") != 1)
      return 57;
    int rc;
    if (!ctx->asicTemplate) {
      rc = mvXmlSaveGF(ctx, &out);
      if (rc > 10)
        return rc;
      // The target is replaced only by commit, after a close that succeeded; if either step fails
      // the result is 62. A warning code from the save is still returned after a good commit.
      return out.fclose() == 1 && out.commit() == 0 ? rc : 62;
    }
    // With option 6 the signature goes to a scratch file of its own first
    // (never kept), then into an ASiC-S container with the context's
    // documents.
    // Beside a regular target; for a pipe or a device in a folder of this
    // process's own (a fixed name in the shared temporary folder could be
    // taken by anyone beforehand).
    std::string privateDir;
    // An empty privateDir means that no folder was made, and the clean-up below then does nothing.
    if (out.direct()) {
      privateDir = std::string(P_tmpdir) + "/.mvxml.XXXXXX";
      if (::mkdtemp(&privateDir[0]) == nullptr)
        return 57;
    }
    // Declared before the scratch file so that it is destroyed after it: rmdir works only on an
    // empty folder, and the scratch file has to be gone first.
    struct DirGone {
      const std::string& dir;
      ~DirGone()
      {
        if (!dir.empty())
          ::rmdir(dir.c_str());
      }
    } dirGone{privateDir};
    OutputFile xml(false);
    const std::string scratch = out.direct() ? privateDir + "/signature.xml" : out.targetPath() + ".tmp";
    // The scratch path must be a regular file, because it is read back below; a pipe or device
    // there is refused.
    if (xml.fopen(scratch.c_str(), "wb") != 1 || xml.direct())
      return 57;
    rc = mvXmlSaveGF(ctx, &xml);
    // The file is closed before it is read back, so that all bytes are in it. A failure from the
    // save is kept, and 62 is set only when the save itself went through.
    if (xml.fclose() != 1 && rc <= 10)
      rc = 62;
    if (rc > 10)
      return rc;
    // The scratch file is never committed, so its content is found under the temporary path and
    // not under its target name.
    rc = zipXadesSignature(&out, xml.tempPath(), ctx->documents);
    if (rc != 0)
      return rc;
    return out.fclose() == 1 && out.commit() == 0 ? rc : 62;
  });
}

namespace {

// The parser behind a signature result of an XML verification, or null.
const XmlSigParser* signatureParser(const SigInfo* sig)
{
  // A null signature, or one whose properties come from another format, gives null here.
  // mvXmlSaveObjGF relies on this and makes no null test of sig itself.
  const auto* props = sig != nullptr ? dynamic_cast<const SignaturePropertiesXml*>(sig->properties) : nullptr;
  return props != nullptr ? &props->parser() : nullptr;
}

}  // namespace

int mvXmlGetObjCount(MVxmlCtx* ctx, SigInfo* sig, long* count) noexcept
{
  if (ctx == nullptr || sig == nullptr || count == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    const XmlSigParser* parser = signatureParser(sig);
    if (parser == nullptr)
      return static_cast<int>(mrvrc::kInvPar);
    return static_cast<int>(MVxmlCtx::getObjCount(parser, count));
  });
}

int mvXmlSaveObjGF(MVxmlCtx* ctx, const SigInfo* sig, long index, GenericFile* out)
{
  // The object is looked up in the document the signature was read from.
  const XmlSigParser* parser = signatureParser(sig);
  if (ctx == nullptr || parser == nullptr || ctx->currentDocument == nullptr)
    return mrvrc::kInvPar;
  return ctx->saveObjGF(parser, index, out);
}

int mvXmlSaveObjFile(MVxmlCtx* ctx, SigInfo* sig, long index, const char* path) noexcept
{
  if (ctx == nullptr || sig == nullptr || path == nullptr || index < 0)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    // The object may be decrypted content: a failed write is overwritten
    // before it is removed, and the caller's file is replaced only by a
    // complete object.
    OutputFile out(true);
    if (out.fopen(path, "wb") != 1)
      return 57;
    // Codes up to 10 let the object be committed, and the code is returned with it.
    const int rc = mvXmlSaveObjGF(ctx, sig, index, &out);
    if (rc > 10)
      return rc;
    return out.fclose() == 1 && out.commit() == 0 ? rc : 62;
  });
}

// Tests whether the document parses as XML, with no signature looked at. The null checks sit
// inside the guarded part, ahead of the first use of the context.
int mvCheckXMLFile(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc) noexcept
{
  return mrvGuardPrepared([&]() -> int {
    if (mctx == nullptr || ctx == nullptr || doc == nullptr)
      return mrvrc::kInvPar;
    const int check = checkMRVctx(mctx);
    if (check != 0)
      return check;
    resetApiCtx(mctx);
    InfoFile::Level level(mctx->report, kSignReport);
    if (doc->type != XML_DOC_XML)
      return mrvrc::kInvPar;
    const int rc = doc->ensureParsed(nullptr);
    // A document that does not parse gets 183 here instead of the general invalid-message code;
    // other results, 0 included, pass unchanged.
    return rc == xmlcode::kInvMsg ? 183 : rc;
  });
}

// Signs the references collected in the context. The document and the xpath come together or not
// at all: together they name the element of an existing document that becomes the signature's
// parent. Initialisation, login and signing right are checked before the context is reset, so a
// refusal there leaves the previous report alone.
int mvXmlSign(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, int timeStamp) noexcept
{
  if (mctx == nullptr || ctx == nullptr || (doc == nullptr) != (xpath == nullptr))
    return mrvrc::kInvPar;
  int rc = checkMRVctx(mctx);
  if (rc != 0)
    return rc;
  if (mctx->initDone == 0)
    return 22;
  // Keys are expired before authDone is tested, because expiry can end the login; in the other
  // order a call could pass on a login that has just run out.
  mrvExpireUnlockedKeysInt(mctx);
  // A context whose PIN was wiped or expired authenticates again first.
  if (mctx->authDone == 0)
    return 22;
  if ((mctx->funAvailable & 0x2) == 0)
    return 25;
  rc = mrvGuardPrepared([&]() {
    resetApiCtx(mctx);
    InfoFile::Level level(mctx->report, kSignReport);
    if (timeStamp != 0) {
      // Asked before the key session is opened, so the PIN is not requested for a signature that
      // could not get its time-stamp.
      if (!mctx->netManager.isAvailable(static_cast<ServerUsage>(3), nullptr)) {
        reportError(mctx, "Błąd pobierania znacznika czasu: brak zdefiniowanych serwerów znakowania czasem.");
        return 125;
      }
    }
    if (doc != nullptr) {
      if (doc->type != XML_DOC_XML || *xpath == '\0')
        return mrvrc::kInvPar;
      const int parsed = doc->ensureParsed(mctx);
      if (parsed != 0)
        return parsed == xmlcode::kInvMsg ? 183 : parsed;
      std::vector<xmlNode*> parents;
      const int named = XmlReader::selectElements(doc->tree->getRoot(), xpath, parents);
      if (named != 0)
        return named;
      // The parent must be unique: an expression that matches no element or two of them is
      // refused, since there would be no single place for the signature.
      if (parents.size() != 1)
        return xmlcode::kInvPointer;
      ctx->signatureParent = parents.front();
      // The whole document is what gets saved, so the result node is the root and not the chosen
      // parent.
      ctx->resultNode = doc->tree->getRoot();
    }
    const KeyManager& km = mctx->keyManager;
    // Comparing with the full mask requires both the signing key and its certificate; one of them
    // alone still gives 30.
    if ((km.keyFlags & (KMF_SIGN_KEY | KMF_SIGN_CRT)) != (KMF_SIGN_KEY | KMF_SIGN_CRT))
      return 30;
    // The guard lives to the end of this lambda, so the session stays open until ctx->sign has
    // returned.
    std::unique_ptr<SessionGuard> guard;
    const int session = openKeySession(mctx, 2, guard);
    if (session != 0)
      return session;
    // The signature reaches the caller only through mvXmlSaveGF, which
    // writes the enveloped binary content from its source.
    ctx->creator().setStreamedObjects(&ctx->streamedObjects);
    // A cancel of the context's calls stops the digests of the data and
    // the canonical output at their next block.
    const XmlCancelScope cancel(&mctx->callsCancelled);
    return ctx->sign(mctx, timeStamp != 0);
  });
  // The cancel rule is applied first, and finish then works on its result: codes above 10 stay as
  // they are, lower ones go through the warning rule.
  return finish(mctx, applyCancelRule(mctx, rc));
}

namespace {

// The certificate cache (option 23) is off while `f` runs when it was on, and
// set back afterwards; a failure to read, switch or restore it is the result.
template <class F>
int withoutCertificateCache(MRVctx* mctx, F&& f)
{
  long cache = 0;
  int rc = mrvGetOptionInt(mctx, 23, &cache);
  if (rc != 0)
    return rc;
  if (cache == 0)
    return f();
  rc = mrvSetOptionInt(mctx, 23, 0);
  if (rc != 0)
    return rc;
  // The setting is restored by plain code after the call, so f must not throw. The callers pass
  // mvXmlArchiveInt, which is noexcept and meets this.
  const int result = f();
  const int restored = mrvSetOptionInt(mctx, 23, cache);
  // A failed restore outranks the result of f, because the context would otherwise go on with the
  // cache off and nobody told.
  return restored != 0 ? restored : result;
}

// The selected signatures of `doc`; 89 with the report entry when there are none.
// A new list with a record of each reference the parser read, in order.
std::unique_ptr<ReferenceList> referenceList(const XmlSigParser& parser)
{
  // Each record is a copy, so the list can be returned after the parser, a local of both callers,
  // is gone. A record is held by its own pointer until the list has it, and is then released.
  std::unique_ptr<ReferenceList> list(new ReferenceList());
  for (const XmlRef& r : parser.references) {
    std::unique_ptr<XmlReference> copy(new XmlReference());
    copy->uri = r.uri;
    copy->uriType = r.uriType;
    copy->type = r.type;
    copy->refType = r.refType;
    copy->digestAlgo = r.digestAlgo;
    copy->digestValue = r.digestValue;
    copy->enveloped = r.enveloped;
    list->AddTail(copy.get());
    copy.release();
  }
  return list;
}

// Turns an empty selection into a reported error, which mvXmlSelectSignatures on its own does not.
// After a 0 from here the list has at least one node, so callers may use front().
int selectForForms(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath)
{
  const int selected = mvXmlSelectSignatures(ctx, doc, xpath, mctx);
  if (selected != 0)
    return selected;
  if (ctx->selectedSignatures.empty()) {
    reportError(mctx, kNoSignatures);
    return xmlcode::kInvMsg;
  }
  return 0;
}

}  // namespace

// Adds a time-stamp to the selected signatures. Without a separate time-stamp context the working
// context has to be logged in, allowed to sign and equipped with key and certificate. With one,
// these checks are skipped, and servers and session come from that context.
int mvXmlTimeStampInt(MRVctx* mctx, MRVctx* tsaCtx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath) noexcept
{
  if (mctx == nullptr || ctx == nullptr || doc == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    if (tsaCtx == nullptr) {
      mrvExpireUnlockedKeysInt(mctx);
      // A context whose PIN was wiped or expired authenticates again first.
      if (mctx->authDone == 0)
        return 22;
      if ((mctx->funAvailable & 0x2) == 0)
        return 25;
      const KeyManager& km = mctx->keyManager;
      if ((km.keyFlags & (KMF_SIGN_KEY | KMF_SIGN_CRT)) != (KMF_SIGN_KEY | KMF_SIGN_CRT))
        return 30;
    }
    MRVctx* servers = tsaCtx != nullptr ? tsaCtx : mctx;
    // The servers are looked up in the context that will do the request, but the error goes to the
    // report of the working context, which is the one the caller reads.
    if (!servers->netManager.isAvailable(static_cast<ServerUsage>(3), nullptr)) {
      reportError(mctx, "Błąd pobierania znacznika czasu: brak zdefiniowanych serwerów znakowania czasem.");
      return 125;
    }
    const int selected = selectForForms(mctx, ctx, doc, xpath);
    if (selected != 0)
      return selected;
    // The time-stamp operation's session: the signing PIN is asked for only
    // when the profile signs its time-stamp requests (option 3).
    std::unique_ptr<SessionGuard> guard;
    const int session = openKeySession(servers, MSG_ADD_TIME_STAMP, guard);
    if (session != 0)
      return session;
    return ctx->timestamp(mctx, tsaCtx);
  });
}

int mvXmlAddTimeStamp(MRVctx* mctx, MVxmlCtx* ctx, MRVctx* tsaCtx, MVxmlDoc* doc, const char* xpath) noexcept
{
  if (mctx == nullptr || ctx == nullptr || doc == nullptr)
    return mrvrc::kInvPar;
  int rc = checkMRVctx(mctx);
  if (rc != 0)
    return rc;
  // Initialisation is tested here for both cases; mvXmlTimeStampInt tests the login itself, and
  // only when no separate time-stamp context is given.
  if (mctx->initDone == 0)
    return 22;
  rc = mrvGuardPrepared([&]() {
    resetApiCtx(mctx);
    return mvXmlTimeStampInt(mctx, tsaCtx, ctx, doc, xpath);
  });
  return finish(mctx, rc);
}

// Extends the selected signatures to one of two forms: 8192 is the one mvXmlAddLongForm asks for,
// 16384 the one of mvXmlAddArchiveForm. Other values are refused. A context that is not
// initialised gives 32 here, while mvXmlAddArchiveForm returns 22 before it gets this far.
int mvXmlArchiveInt(MRVctx* mctx, MVxmlCtx* ctx, int form, MRVctx* tsaCtx, MVxmlDoc* doc, const char* xpath) noexcept
{
  if (mctx == nullptr || ctx == nullptr || doc == nullptr || (form != 8192 && form != 16384))
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    if (mctx->initDone == 0)
      return 32;
    const int selected = selectForForms(mctx, ctx, doc, xpath);
    if (selected != 0)
      return selected;
    // Declared outside the branch so that the session lasts until ctx->archive has finished. For
    // form 8192 it stays empty and no session is opened.
    std::unique_ptr<SessionGuard> guard;
    if (form == 16384) {
      // The archive time-stamp signs nothing: the session is opened as the
      // CMS archive opens it, without asking for the signing PIN.
      const int session = openKeySession(tsaCtx != nullptr ? tsaCtx : mctx, form, guard);
      if (session != 0)
        return session;
    }
    return ctx->archive(mctx, form, tsaCtx);
  });
}

int mvXmlAddArchiveForm(MRVctx* mctx, MVxmlCtx* ctx, MRVctx* tsaCtx, MVxmlDoc* doc, const char* xpath) noexcept
{
  if (mctx == nullptr || ctx == nullptr || doc == nullptr)
    return mrvrc::kInvPar;
  int rc = checkMRVctx(mctx);
  if (rc != 0)
    return rc;
  if (mctx->initDone == 0)
    return 22;
  mrvExpireUnlockedKeysInt(mctx);
  // A context whose PIN was wiped or expired authenticates again first.
  if (mctx->authDone == 0)
    return 22;
  if ((mctx->funAvailable & 0x2) == 0)
    return 25;
  rc = mrvGuardPrepared([&]() {
    resetApiCtx(mctx);
    InfoFile::Level level(mctx->report, kSignReport);
    reportFormProfile(mctx);
    std::unique_ptr<InfoFile::Level> tsaLevel;
    // A time-stamp context that is the working context itself was already reset above and has its
    // report level; doing it again would repeat both on the same report.
    if (tsaCtx != nullptr && tsaCtx != mctx) {
      resetApiCtx(tsaCtx);
      tsaLevel.reset(new InfoFile::Level(tsaCtx->report, kSignReport));
      reportFormProfile(tsaCtx);
    }
    // The certificate cache is off only for the work itself and is set back before the warning
    // rule is applied.
    return withoutCertificateCache(mctx, [&]() { return mvXmlArchiveInt(mctx, ctx, 16384, tsaCtx, doc, xpath); });
  });
  return finish(mctx, rc);
}

// Needs neither a login nor the signing right, as the long form opens no key session. The test for
// an initialised context is left to mvXmlArchiveInt, so a missing one is reported as 32 and not as
// 22.
int mvXmlAddLongForm(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath) noexcept
{
  if (mctx == nullptr || ctx == nullptr || doc == nullptr)
    return mrvrc::kInvPar;
  int rc = checkMRVctx(mctx);
  if (rc != 0)
    return rc;
  rc = mrvGuardPrepared([&]() {
    resetApiCtx(mctx);
    return withoutCertificateCache(mctx, [&]() { return mvXmlArchiveInt(mctx, ctx, 8192, nullptr, doc, xpath); });
  });
  return finish(mctx, rc);
}

// Settles rights, key, server and session, and leaves to ctx->addSign where in the document the
// new signature goes. The key flags and the time-stamp server are checked before the session is
// opened, so a call bound to fail does not ask for a PIN.
int mvXmlAddSign(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, int timeStamp) noexcept
{
  if (mctx == nullptr || ctx == nullptr || doc == nullptr)
    return mrvrc::kInvPar;
  int rc = checkMRVctx(mctx);
  if (rc != 0)
    return rc;
  if (mctx->initDone == 0)
    return 22;
  mrvExpireUnlockedKeysInt(mctx);
  // A context whose PIN was wiped or expired authenticates again first.
  if (mctx->authDone == 0)
    return 22;
  if ((mctx->funAvailable & 0x2) == 0)
    return 25;
  rc = mrvGuardPrepared([&]() {
    resetApiCtx(mctx);
    InfoFile::Level level(mctx->report, kSignReport);
    const KeyManager& km = mctx->keyManager;
    if ((km.keyFlags & (KMF_SIGN_KEY | KMF_SIGN_CRT)) != (KMF_SIGN_KEY | KMF_SIGN_CRT))
      return 30;
    if (timeStamp != 0 && !mctx->netManager.isAvailable(static_cast<ServerUsage>(3), nullptr)) {
      reportError(mctx, "Błąd pobierania znacznika czasu: brak zdefiniowanych serwerów znakowania czasem.");
      return 125;
    }
    std::unique_ptr<SessionGuard> guard;
    const int session = openKeySession(mctx, 2, guard);
    if (session != 0)
      return session;
    return ctx->addSign(mctx, doc, timeStamp != 0);
  });
  return finish(mctx, rc);
}

// Verifies each selected signature and gathers one SigInfo per node. A return of 0 says that the
// result was built, not that the signatures hold; the verdicts are in the entries. On failure *out
// is left untouched.
int mvXmlVerifyInt(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MsgInfoXml** out,
                   bool skipDetached) noexcept
{
  // The verifier works in a context of the core: without one nothing can be judged.
  if (mctx == nullptr || ctx == nullptr || doc == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    xmlLog("mvXmlVerifyInt START");
    const int selected = mvXmlSelectSignatures(ctx, doc, xpath, mctx);
    if (selected != 0)
      return selected;
    xmlLog("mvXmlVerifyInt m_signatureNodes size: " + std::to_string(ctx->selectedSignatures.size()));
    if (ctx->selectedSignatures.empty()) {
      reportError(mctx, kNoSignatures);
      return xmlcode::kInvMsg;
    }
    std::unique_ptr<MsgInfoXml> info(new MsgInfoXml());
    info->status = 4;
    info->messageType = 0;
    info->messageType30 = 0;
    info->fileFormat = 4;
    for (xmlNode* sig : ctx->selectedSignatures) {
      InfoFile::Level level(mctx->report, "Podpis");
      // The node path is allocated by libxml2 and may be null when it cannot be built; the report
      // then goes without it.
      if (xmlChar* path = xmlGetNodePath(sig)) {
        mctx->report << InfoFile::Tag("XPath") << reinterpret_cast<const char*>(path);
        xmlFree(path);
      }
      // The result owns the properties, and they read through the parser:
      // the result keeps the parser until the properties are gone.
      auto parser = std::make_shared<XmlSigParser>(ctx, doc->tree->getRoot(), ctx->documents, true, skipDetached);
      std::unique_ptr<SigInfo> si(new SigInfo());
      si->xmlOwner = info.get();
      si->keepAlive.push_back(parser);
      // Archive time-stamps continue the digest of the referenced data in
      // the profile's hash, as the archive form wrote them.
      parser->profileHash = mctx->cfgManager.getHashAlgo(false, true, false);
      // Detached data that cannot be found makes the signature fail on its
      // digest; the signature's structure and form still read.
      parser->missingDetachedUndigested = true;
      parser->detachedFolder = ctx->detachedFolder;
      const int parsed = parser->processSignature(mctx, sig);
      // 100, which mvXmlDnToXmlString also returns when memory cannot be had, ends the whole call.
      // It says nothing about the signature and must not be recorded as its verdict.
      if (parsed == 100)
        return parsed;
      if (parsed != 0) {
        // A structure that does not read is a negative result of its own;
        // the parser has reported the fault.
        si->status = 2;
        si->reason = 21;
        si->form = 3;
      } else {
        auto* props = new SignaturePropertiesXml(mctx, *parser, *ctx);
        // The result takes the properties over at once, so they are released with it if the
        // verifier throws.
        si->properties = props;
        SignatureVerifier verifier(mctx);
        verifier.verifySignatureETSI(si.get(), props, mctx->verifyTime, mctx->currentTime);
        // A form set by the verifier is kept; only a 0 is filled from the properties.
        if (si->form == 0)
          si->form = props->form;
      }
      // The entry is released from its pointer only after the list has accepted it, so a refused
      // one is still freed here.
      if (!info->addSignature(si.get()))
        throw std::bad_alloc();
      si.release();
    }
    *out = info.release();
    xmlLog("mvXmlVerifyInt END return OK");
    return 0;
  });
}

// ---- counter-signatures and the description of a signature

int mvXmlAddCounterSignatureInt(MRVctx* mctx, MVxmlCtx* ctx, const SigInfo* sig, int timeStamp) noexcept
{
  if (mctx == nullptr || ctx == nullptr || sig == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    mrvExpireUnlockedKeysInt(mctx);
    // A context whose PIN was wiped or expired authenticates again first.
    if (mctx->authDone == 0)
      return 22;
    if ((mctx->funAvailable & 0x2) == 0)
      return 25;
    const KeyManager& km = mctx->keyManager;
    if ((km.keyFlags & (KMF_SIGN_KEY | KMF_SIGN_CRT)) != (KMF_SIGN_KEY | KMF_SIGN_CRT))
      return 30;
    if (timeStamp != 0 && !mctx->netManager.isAvailable(static_cast<ServerUsage>(3), nullptr)) {
      reportError(mctx, "Błąd pobierania znacznika czasu: brak zdefiniowanych serwerów znakowania czasem.");
      return 125;
    }
    // Only a signature of this context's current document can take the
    // counter-signature: its node is then part of the tree being written.
    const auto* props = dynamic_cast<const SignaturePropertiesXml*>(sig->properties);
    xmlNode* node = props != nullptr ? props->signatureNode() : nullptr;
    MVxmlDoc* current = ctx->currentDocument;
    // The comparison is on libxml2's owning document. If another document was selected since the
    // verification, the node belongs to a different tree and the call is refused.
    if (node == nullptr || current == nullptr || current->tree == nullptr || current->tree->getRoot() == nullptr ||
        node->doc != current->tree->getRoot()->doc)
      return mrvrc::kInvPar;
    std::unique_ptr<SessionGuard> guard;
    const int session = openKeySession(mctx, 2, guard);
    if (session != 0)
      return session;
    return ctx->countersign(mctx, node, timeStamp != 0);
  });
}

int mvXmlAddCounterSignature(MRVctx* mctx, MVxmlCtx* ctx, const SigInfo* sig, int timeStamp) noexcept
{
  if (mctx == nullptr || ctx == nullptr || sig == nullptr)
    return mrvrc::kInvPar;
  int rc = checkMRVctx(mctx);
  if (rc != 0)
    return rc;
  if (mctx->initDone == 0)
    return 22;
  mrvExpireUnlockedKeysInt(mctx);
  // A context whose PIN was wiped or expired authenticates again first.
  if (mctx->authDone == 0)
    return 22;
  if ((mctx->funAvailable & 0x2) == 0)
    return 25;
  rc = mrvGuardPrepared([&]() {
    resetApiCtx(mctx);
    return mvXmlAddCounterSignatureInt(mctx, ctx, sig, timeStamp);
  });
  return finish(mctx, rc);
}

// Reads the first selected signature and returns its references. The analysis of its properties
// serves as a check: a failure above 10 is returned, and its findings are not part of the output.
int mvXmlGetSigType(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, ReferenceList** out) noexcept
{
  if (mctx == nullptr || ctx == nullptr || doc == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  const int check = checkMRVctx(mctx);
  if (check != 0)
    return check;
  return mrvGuardPrepared([&]() {
    resetApiCtx(mctx);
    InfoFile::Level level(mctx->report, "RaportPrzetwarzaniaWiadomości");
    const int selected = selectForForms(mctx, ctx, doc, xpath);
    if (selected != 0)
      return selected;
    XmlSigParser parser(ctx, doc->tree->getRoot(), ctx->documents, false, false);
    const int parsed = parser.processSignature(mctx, ctx->selectedSignatures.front());
    if (parsed > 10)
      return parsed;
    SignaturePropertiesXml props(mctx, parser, *ctx);
    const int analysed = props.analyze(static_cast<ml::Lang>(0));
    if (analysed > 10)
      return analysed;
    *out = referenceList(parser).release();
    return 0;
  });
}

int mvXmlListReferences(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, ReferenceList** out) noexcept
{
  if (mctx == nullptr || ctx == nullptr || doc == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  const int check = checkMRVctx(mctx);
  if (check != 0)
    return check;
  return mrvGuardPrepared([&]() {
    resetApiCtx(mctx);
    const int selected = selectForForms(mctx, ctx, doc, nullptr);
    if (selected != 0)
      return selected;
    // What the signature covers is known once its SignedInfo is read; a key
    // or value that cannot be told matters to verification only.
    XmlSigParser parser(ctx, doc->tree->getRoot(), ctx->documents, false, true);
    const int parsed = parser.processSignature(mctx, ctx->selectedSignatures.front());
    // A parse failure counts only when no reference was read. If two references were read and the
    // key then failed, the list of two is returned with 0.
    if (parsed != 0 && parser.references.empty())
      return parsed;
    *out = referenceList(parser).release();
    return 0;
  });
}

// ---- encryption

int mvXmlAddEncRef(MVxmlDoc* doc, const char* uri, int content, MVxmlRef** out) noexcept
{
  if (doc == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    // Without a URI no type is set. With one, content tells whether only the inside of the element
    // is meant or the element with its tags.
    const char* type = uri == nullptr ? nullptr
                       : content != 0 ? "http://www.w3.org/2001/04/xmlenc#Content"
                                      : "http://www.w3.org/2001/04/xmlenc#Element";
    if (doc->context == nullptr)
      return mrvrc::kInvPar;
    std::unique_ptr<MVxmlRef> ref(new MVxmlRef(doc, uri, false, type));
    doc->references.AddTail(ref.get());
    // The pointer lets go only after the document's list has taken the reference, so an exception
    // from AddTail still frees it.
    MVxmlRef* r = ref.release();
    const int rc = doc->context->encCreator().addReference(r);
    if (rc != 0)
      return rc;
    *out = r;
    return 0;
  });
}

// Appends to the context's encrypted selection and does not clear it, so callers empty the list
// first, as mvXmlDecrypt and mvXmlUnprotectInt do. Without an xpath every EncryptedData element is
// taken; with one, exactly one element must match.
int mvXmlSelectEncryptedDatas(MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MRVctx* mctx) noexcept
{
  if (ctx == nullptr || doc == nullptr || doc->type != XML_DOC_XML || (xpath != nullptr && *xpath == '\0'))
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    const int parsed = doc->ensureParsed(mctx);
    if (parsed != 0)
      return parsed;
    xmlNode* root = doc->tree->getRoot();
    if (xpath == nullptr) {
      const int rc = XmlReader::findNodes(
          root, "xmlns(xenc=http://www.w3.org/2001/04/xmlenc#) xpointer(//xenc:EncryptedData)",
          ctx->selectedEncryptedData);
      if (rc > 10)
        return rc;
    } else {
      std::vector<xmlNode*> nodes;
      const int named = XmlReader::selectElements(root, xpath, nodes);
      if (named != 0)
        return named;
      if (nodes.size() != 1)
        return xmlcode::kInvPointer;
      ctx->selectedEncryptedData.push_back(nodes.front());
    }
    // With nothing found the current document and the result node stay as they were and the call
    // still returns 0.
    if (!ctx->selectedEncryptedData.empty()) {
      ctx->currentDocument = doc;
      ctx->resultNode = root;
    }
    return 0;
  });
}

// Needs an initialised context but no login: unlike the signing calls, neither authDone nor a
// function right is tested here.
int mvXmlEncrypt(MRVctx* mctx, MVxmlCtx* ctx, const char* recipients) noexcept
{
  if (mctx == nullptr || ctx == nullptr || recipients == nullptr)
    return mrvrc::kInvPar;
  int rc = checkMRVctx(mctx);
  if (rc != 0)
    return rc;
  if (mctx->initDone == 0)
    return 22;
  rc = mrvGuardPrepared([&]() {
    resetApiCtx(mctx);
    InfoFile::Level level(mctx->report, kSignReport);
    return ctx->encrypt(mctx, recipients);
  });
  return finish(mctx, rc);
}

int mvXmlDecrypt(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath) noexcept
{
  if (mctx == nullptr || ctx == nullptr || doc == nullptr)
    return mrvrc::kInvPar;
  const int check = checkMRVctx(mctx);
  if (check != 0)
    return check;
  if (mctx->initDone == 0)
    return 22;
  mrvExpireUnlockedKeysInt(mctx);
  // A context whose PIN was wiped or expired authenticates again first.
  if (mctx->authDone == 0)
    return 22;
  // Decryption has a right of its own, bit 0x8, where the signing calls test 0x2. A context may
  // hold one without the other.
  if ((mctx->funAvailable & 0x8) == 0)
    return 25;
  return mrvGuardPrepared([&]() {
    resetApiCtx(mctx);
    InfoFile::Level level(mctx->report, kVerifyReport);
    ctx->selectedEncryptedData.clear();
    const int selected = mvXmlSelectEncryptedDatas(ctx, doc, xpath, mctx);
    if (selected != 0)
      return selected;
    // Called for decryption alone, a document without encrypted data is an error.
    // mvXmlUnprotectInt treats the same case as a message that is only signed.
    if (ctx->selectedEncryptedData.empty())
      return xmlcode::kInvMsg;
    std::unique_ptr<SessionGuard> guard;
    const int session = openKeySession(mctx, 0x8, guard, true);
    if (session != 0)
      return session;
    return ctx->decrypt(mctx);
  });
}

// Decrypts first if there is encrypted data, then verifies, because signatures inside the
// encrypted part appear in the tree only after decryption.
int mvXmlUnprotectInt(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MsgInfo** out,
                      bool skipDetached) noexcept
{
  if (mctx == nullptr || ctx == nullptr || doc == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    ctx->selectedEncryptedData.clear();
    const int selected = mvXmlSelectEncryptedDatas(ctx, doc, xpath, mctx);
    if (selected != 0)
      return selected;
    const bool encrypted = !ctx->selectedEncryptedData.empty();
    if (encrypted) {
      // The guard ends with this block, so the key session is closed before verification starts.
      std::unique_ptr<SessionGuard> guard;
      const int session = openKeySession(mctx, 0x8, guard, true);
      if (session != 0)
        return session;
      const int rc = ctx->decrypt(mctx);
      if (rc != 0)
        return rc;
    }
    MsgInfoXml* info = nullptr;
    // After decryption the xpath has already been used to name the encrypted element, so the
    // signatures are found with the default expression. A document without encryption uses the
    // xpath for its signatures.
    const int rc = mvXmlVerifyInt(mctx, ctx, doc, encrypted ? nullptr : xpath, &info, skipDetached);
    if (rc != 0)
      return rc;
    info->messageType = encrypted ? 12 : 4;
    // The parsers and properties in the result work on this context, so with option 4 the result
    // keeps it and frees it when its last holder is gone. The caller must not free the context
    // itself then.
    if (ctx->option4)
      info->xmlCtx = std::shared_ptr<void>(ctx, [](void* p) { mvXmlFreeCtx(static_cast<MVxmlCtx*>(p)); });
    *out = info;
    return 0;
  });
}

int mvXmlUnprotect(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MsgInfo** out) noexcept
{
  if (mctx == nullptr || ctx == nullptr || doc == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  const int check = checkMRVctx(mctx);
  if (check != 0)
    return check;
  return mrvGuardPrepared([&]() {
    resetApiCtx(mctx);
    InfoFile::Level level(mctx->report, kVerifyReport);
    return mvXmlUnprotectInt(mctx, ctx, doc, xpath, out, false);
  });
}

// Verifies without any decryption, so the message type is 4 in each case. The result reaches *out
// only after it has been completed.
int mvXmlVerify(MRVctx* mctx, MVxmlCtx* ctx, MVxmlDoc* doc, const char* xpath, MsgInfoXml** out) noexcept
{
  if (mctx == nullptr || ctx == nullptr || doc == nullptr || out == nullptr)
    return mrvrc::kInvPar;
  const int check = checkMRVctx(mctx);
  if (check != 0)
    return check;
  return mrvGuardPrepared([&]() {
    resetApiCtx(mctx);
    InfoFile::Level level(mctx->report, kVerifyReport);
    MsgInfoXml* info = nullptr;
    const int rc = mvXmlVerifyInt(mctx, ctx, doc, xpath, &info, false);
    if (rc != 0)
      return rc;
    info->messageType = 4;
    *out = info;
    return 0;
  });
}

namespace {

// The live result of an XML verification behind a handle, as the MsgInfo the
// result calls take; null for a released handle or another kind of object.
MsgInfo* liveXmlResult(const MsgInfoXml* handle)
{
  if (handle == nullptr)
    return nullptr;
  // The handle is looked up among the live objects before it is cast, because a dynamic_cast on a
  // released object would read freed memory. The final comparison accepts only the address of the
  // MsgInfoXml itself, not that of another part of the same object.
  MRVObject* o = MRVObject::liveObject(handle);
  MsgInfoXml* info = o != nullptr ? dynamic_cast<MsgInfoXml*>(o) : nullptr;
  return info != nullptr && static_cast<const void*>(info) == static_cast<const void*>(handle) ? info : nullptr;
}

}  // namespace

int mvXmlMsgStatus(const MsgInfoXml* info, long* status) noexcept
{
  MsgInfo* mi = liveXmlResult(info);
  if (mi == nullptr || status == nullptr)
    return mrvrc::kInvPar;
  return mrvMsgStatusAPI(mi, status);
}

int mvXmlGetMessageSignatureCount(const MsgInfoXml* info, long* count) noexcept
{
  MsgInfo* mi = liveXmlResult(info);
  if (mi == nullptr || count == nullptr)
    return mrvrc::kInvPar;
  return mrvGetMessageSignatureCountAPI(mi, count);
}

int mvXmlGetMessageSignature(MsgInfoXml* info, long idx, SigInfo** sig) noexcept
{
  MsgInfo* mi = liveXmlResult(info);
  if (mi == nullptr || sig == nullptr)
    return mrvrc::kInvPar;
  return mrvGetMessageSignatureAPI(mi, idx, sig);
}

// The output is the same object under its base type, not a copy: it lives as long as the XML
// result and must not be released separately.
int mvXmlGetMsgInfo(MsgInfoXml* info, MsgInfo** msgInfo) noexcept
{
  MsgInfo* mi = liveXmlResult(info);
  if (mi == nullptr || msgInfo == nullptr)
    return mrvrc::kInvPar;
  *msgInfo = mi;
  return 0;
}

namespace {

// The guard of the name conversions: a refusal of the conversion keeps its
// text and gives 141, anything else 161.
template <class Work>
int dnGuard(Work&& work) noexcept
{
  try {
    std::forward<Work>(work)();
    return 0;
  } catch (const MrvApiException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

}  // namespace

int xmlStringToDnText(const std::string& text, DistinguishedName* dn) noexcept
{
  if (dn == nullptr)
    return mrvrc::kInvPar;
  return dnGuard([&]() { XmlStringToDn(text, *dn); });
}

int dnToXmlStringText(const DistinguishedName* dn, std::string* text) noexcept
{
  if (dn == nullptr || text == nullptr)
    return mrvrc::kInvPar;
  return dnGuard([&]() { DnToXmlString(dn, *text); });
}

// The length is given by the caller, so the text needs no terminator. A length of 0 hands an empty
// string to the conversion.
int mvXmlXmlStringToDn(const char* text, long len, DistinguishedName* dn) noexcept
{
  if (text == nullptr || len < 0 || dn == nullptr)
    return mrvrc::kInvPar;
  return dnGuard([&]() { XmlStringToDn(std::string(text, static_cast<std::size_t>(len)), *dn); });
}

int mvXmlDnToXmlString(const DistinguishedName* dn, char** text, long* len) noexcept
{
  if (dn == nullptr || text == nullptr || len == nullptr)
    return mrvrc::kInvPar;
  // The conversion runs into a local string first, so a refusal leaves both outputs untouched.
  std::string out;
  const int rc = dnGuard([&]() { DnToXmlString(dn, out); });
  if (rc != 0)
    return rc;
  // This allocation lies outside the guard in a noexcept function, where a thrown bad_alloc would
  // end the process; the non-throwing form gives 100 instead.
  char* buffer = new (std::nothrow) char[out.size() + 1];
  if (buffer == nullptr)
    return 100;
  // The terminator is copied but not counted in the length: "CN=A" takes 5 bytes and reports 4.
  // The buffer comes from new[] and has to be released to match.
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  *text = buffer;
  *len = static_cast<long>(out.size());
  return 0;
}
