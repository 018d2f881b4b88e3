#pragma once
// Helpers of the PDF verifier shared with the time-stamp and long-term units
// and their tests; not part of the signer's interface.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "pdfdocument.h"
#include "pdfobject.h"
#include "pdfpermitted.h"
#include "pdfsigner.h"

struct MRVctx;
class GenericFile;

namespace pdfverify {

// Where a signature's /ByteRange puts its two signed ranges, and whether it
// frames exactly the signature's own /Contents string.
struct Frame {
  bool valid = false;
  std::int64_t offset1 = 0, length1 = 0, offset2 = 0, length2 = 0;
  // End of the signed part; wholeFile when only white space follows it.
  std::int64_t signedEnd = 0;
  bool wholeFile = false;
  // The signed ranges reach past the end of the file: the signed revision
  // was cut away (set also when the frame is refused for it).
  bool cut = false;
};

// The four integers of /ByteRange; false unless it is an array of exactly four.
bool byteRangeOf(PdfDictionary* dict, std::int64_t range[4]);
bool readBytes(GenericFile* file, std::int64_t offset, std::int64_t length, std::string& out);
const CrossRefEntry* entryHolding(PdfDocument& doc, const PdfObject* dict, int* number = nullptr);
// /ByteRange is [0 a b c], non-negative; [a, b) of the file is this
// dictionary's /Contents hexadecimal string, inside the dictionary's own
// object; b + c is within the file, and a signed part that stops short of
// the end ends at an "%%EOF" line. `doc` null skips the object check. The
// reason of a refusal in `why`.
Frame checkFrame(PdfDocument* doc, GenericFile* file, PdfDictionary* dict, std::string* why);

// Adds the signatures whose widgets a page lists without the form's /Fields
// naming them, then puts the list in document order.
void pageSignatures(PdfDocument& doc, PdfDictionary& trailer, std::vector<PdfSigOrTst>& list);

struct LaterObject {
  int number = 0;
  bool added = false;
  // An object of the signed revision that a later section frees.
  bool removed = false;
  LaterKind kind = LaterKind::Changed;
  // The full name (the partial names /T of the field and its ancestors,
  // joined with ".") of the field whose value a FieldValue changes.
  std::string field;
};
// Every object written by the sections after `signedEnd`, classified.
std::vector<LaterObject> laterObjects(PdfDocument& doc, std::int64_t signedEnd);
const char* laterKindText(LaterKind kind);

// What a signature lets later revisions change: its DocMDP or FieldMDP
// transform's /P and the document's certification (/Perms /DocMDP), the
// lowest winning. 1 nothing but validation data and document time-stamps,
// 2 also form filling and signing, 3 also annotations (added, changed or
// deleted); 3 when nothing restricts. FieldMDP locks the values of the
// fields it names by their full names.
struct Permissions {
  int p = 3;
  bool lockAll = false;
  std::set<std::string> lockInclude, lockExclude;
  bool hasExclude = false;
};
Permissions permissionsOf(PdfDocument& doc, PdfDictionary* value);
// Whether `permissions` allow the later object; `anySignature` tells that the
// later revisions add a signature value (not only document time-stamps).
bool allowedLater(const LaterObject& object, const Permissions& permissions, bool anySignature);

// Reports the later revisions of a signature that does not cover the whole
// file (warnings); true when there were any. `changed` (when given) tells
// whether any of them changed what the signature covered beyond what
// `permissions` allow.
bool reportLater(MRVctx* ctx, PdfDocument& doc, const Frame& frame, const Permissions& permissions = Permissions(),
                 bool* changed = nullptr);

// The leading element of a /Contents value, DER or BER (indefinite lengths
// too): the padding behind it cut off. The bytes unchanged when no element
// can be read.
std::string leadingElement(const std::string& bytes);

}  // namespace pdfverify
