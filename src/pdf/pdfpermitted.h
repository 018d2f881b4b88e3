// What a later revision of a signed PDF may change: the kinds of later
// objects with the lowest modification permission (DocMDP /P) that allows
// each, and the objects of the signed revision whose entries a permitted
// update may rewrite. One row per permitted kind; the comparison of the
// revisions (by value) classifies every later object into one of them.
#ifndef MRVPDF_PDFPERMITTED_H
#define MRVPDF_PDFPERMITTED_H

#include <set>
#include <string>

namespace pdfverify {

enum class LaterKind {
  // Written again with the same value.
  Unchanged,
  SignatureField,
  SignatureValue,
  DocTimeStamp,
  Dss,
  // XMP metadata, the information dictionary's dates and producer, the
  // catalog's extension levels: what any writer of an update rewrites.
  DocumentData,
  FormUpdate,
  Annotation,
  FieldValue,
  Changed
};

struct KindRow {
  LaterKind kind;
  // The lowest /P that permits the kind; 0: permitted always.
  int minimumP;
  // Also permitted at a lower /P while the later revisions add no signature
  // value (the form's bookkeeping of document time-stamps).
  bool withStampsAlone;
  const char* text;
};
const KindRow& kindRow(LaterKind kind);

// The objects of the signed revision that a permitted update writes again.
enum class Holder { Catalog, Information, Form, Page, ValueField };
struct EntryRow {
  Holder holder;
  // The entries that may differ; every other entry keeps its value.
  std::set<std::string> keys;
  LaterKind kind;
};
// The rows of `holder`, narrowest first: the first whose keys cover every
// difference gives the kind; none, the object is changed.
LaterKind kindOfRewrite(Holder holder, const std::set<std::string>& differing);
// Every key a row of `holder` lets differ.
std::set<std::string> rewritableKeys(Holder holder);

}  // namespace pdfverify

#endif
