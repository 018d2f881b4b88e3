#pragma once
// Helpers shared by the signer's units; not part of its interface.
#include <cstdint>
#include <memory>
#include <string>

#include "pdfobject.h"

class PdfDocument;
class PdfSigner;
class GenericFile;
struct MRVctx;

namespace pdfsign {

// An error element "E" with `text` in the context's report; nothing without
// a context.
void reportError(MRVctx* ctx, const std::string& text);
// The read error of a file that ends at `at`, before the bytes it names.
std::string shortRead(std::int64_t at);

inline std::shared_ptr<PdfIndirectReference> copyRef(const PdfIndirectReference& r)
{
  return std::make_shared<PdfIndirectReference>(r.objectNumber, r.generation);
}

// A new indirect object under the number of `ref` holding `value`.
inline std::shared_ptr<PdfIndirectObject> holding(const PdfIndirectReference& ref, std::shared_ptr<PdfObject> value)
{
  auto io = std::make_shared<PdfIndirectObject>(copyRef(ref));
  io->object = std::move(value);
  return io;
}

template <class T>
std::shared_ptr<T> cloneOf(const T& o)
{
  return std::shared_ptr<T>(static_cast<T*>(o.clone()));
}

// A string token of `bytes`: a literal with its specials escaped, or, when
// `encrypt`, the hexadecimal form of the bytes encrypted with the key of
// object number/generation (hex keeps every encrypted byte safe to read).
std::string stringToken(PdfDocument* doc, const std::string& bytes, bool encrypt, int number, int generation);

// Every string of the direct object graph below `o` encrypted with the key
// of number/generation (for objects moved out of an object stream, whose
// strings were stored plain).
void encryptDirectStrings(PdfDocument* doc, PdfObject& o, int number, int generation);

std::shared_ptr<PdfString> token(const std::string& text);
std::shared_ptr<PdfArray> intArray(std::initializer_list<int> values);

// The document uses the standard security handler.
bool encrypted(const PdfDocument* doc);

// Whether the time-stamp context (the signer's own when none) names a
// time-stamp server; reports the error of the CMS path when it does not.
// Asked before anything is written, so that the answer is 125 as there.
bool timeStampServersReady(MRVctx* ctx, MRVctx* tsaCtx);

// A document-flow external signature is under way in the signer's context.
bool externalDocumentFlow(const PdfSigner& signer);
// The signature of the document flow over the patched byte ranges of
// `output` (0..s and e..length): without an outside value yet, the signed
// attributes and their digest are kept in the context's state and `der`
// stays empty; with one, the value is checked against the certificate (17)
// and `der` receives the CMS signature. A result code.
int signExternally(PdfSigner& signer, GenericFile* output, std::int64_t s, std::int64_t e, std::int64_t length, int addTimeStamp,
                   std::string& der);

}  // namespace pdfsign
