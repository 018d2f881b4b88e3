#pragma once
// Helpers of the PDF verifier shared with the time-stamp and long-term units
// and their tests; not part of the signer's interface.
#include <cstdint>
#include <string>
#include <vector>

#include "pdfdocument.h"
#include "pdfobject.h"
#include "pdfsigner.h"

struct MRVctx;
class GenericFile;

namespace pdfverify {

// Where a signature's /ByteRange puts its two signed ranges, and whether it
// frames exactly the signature's own /Contents string.
struct Frame {
  bool valid = false;
  std::int64_t offset1 = 0, length1 = 0, offset2 = 0, length2 = 0;
  // End of the signed part; the file's length when wholeFile.
  std::int64_t signedEnd = 0;
  bool wholeFile = false;
};

// The four integers of /ByteRange; false unless it is an array of exactly four.
bool byteRangeOf(PdfDictionary* dict, std::int64_t range[4]);
bool readBytes(GenericFile* file, std::int64_t offset, std::int64_t length, std::string& out);
const CrossRefEntry* entryHolding(PdfDocument& doc, const PdfObject* dict);
// /ByteRange is [0 a b c], non-negative; [a, b) of the file is this
// dictionary's /Contents hexadecimal string, inside the dictionary's own
// object; b + c is within the file, and a signed part that stops short of
// the end ends at an "%%EOF" line. `doc` null skips the object check. The
// reason of a refusal in `why`.
Frame checkFrame(PdfDocument* doc, GenericFile* file, PdfDictionary* dict, std::string* why);

// Adds the signatures whose widgets a page lists without the form's /Fields
// naming them, then puts the list in document order.
void pageSignatures(PdfDocument& doc, PdfDictionary& trailer, std::vector<PdfSigOrTst>& list);

enum class LaterKind { SignatureField, SignatureValue, DocTimeStamp, Dss, FormUpdate, Changed };
struct LaterObject {
  int number = 0;
  bool added = false;
  LaterKind kind = LaterKind::Changed;
};
// Every object written by the sections after `signedEnd`, classified.
std::vector<LaterObject> laterObjects(PdfDocument& doc, std::int64_t signedEnd);
const char* laterKindText(LaterKind kind);
// Reports the later revisions of a signature that does not cover the whole
// file (warnings); true when there were any.
bool reportLater(MRVctx* ctx, PdfDocument& doc, const Frame& frame);

// The leading DER element of a /Contents value: the padding behind it cut
// off. The bytes unchanged when no definite length can be read.
std::string trimDer(const std::string& bytes);

}  // namespace pdfverify
