/*
 * Decides whether two PDF objects denote the same value by walking both in step. The public
 * function starts a recursion that strips indirect-object wrappers, compares scalars directly and
 * descends into arrays and dictionaries. References are compared by number and generation and are
 * not followed, so no document is needed and reference cycles cannot trap the walk. Whatever it
 * cannot decide counts as different.
 */
#include "pdfvalue.h"

#include "pdfsecurity.h"

namespace {

// Nesting deeper than any real document has is not compared further.
constexpr int kMaxDepth = 64;

bool isNumber(const PdfObject& o)
{
  return o.type == PDF_TYPE_INTEGER || o.type == PDF_TYPE_REAL;
}

double numberOf(const PdfObject& o)
{
  // The caller must have checked isNumber: every type but integer is read as a real.
  return o.type == PDF_TYPE_INTEGER ? static_cast<const PdfInteger&>(o).value : static_cast<const PdfReal&>(o).value;
}

const PdfObject* unwrap(const PdfObject* o)
{
  while (o != nullptr && o->type == PDF_TYPE_INDIRECT_OBJECT)
    o = static_cast<const PdfIndirectObject*>(o)->object.get();
  return o;
}

bool same(const PdfObject* a, const PdfObject* b, int depth)
{
  a = unwrap(a);
  b = unwrap(b);
  // Two missing objects are equal; one missing is a difference.
  if (a == nullptr || b == nullptr)
    return a == b;
  if (depth > kMaxDepth)
    return false;
  // Comes before the type test, which would otherwise tell 612 from 612.0.
  if (isNumber(*a) && isNumber(*b))
    return numberOf(*a) == numberOf(*b);
  if (a->type != b->type)
    return false;
  switch (a->type) {
  case PDF_TYPE_KEYWORD:
    return a->keyword == b->keyword;
  case PDF_TYPE_NAME:
    return static_cast<const PdfValue&>(*a).value == static_cast<const PdfValue&>(*b).value;
  case PDF_TYPE_STRING:
    // Compared as decoded bytes, so <41> and (A) match.
    return pdfStringBytes(static_cast<const PdfValue&>(*a).value) ==
           pdfStringBytes(static_cast<const PdfValue&>(*b).value);
  case PDF_TYPE_BOOLEAN:
    return static_cast<const PdfBoolean&>(*a).value == static_cast<const PdfBoolean&>(*b).value;
  case PDF_TYPE_INDIRECT_REFERENCE: {
    const auto& x = static_cast<const PdfIndirectReference&>(*a);
    const auto& y = static_cast<const PdfIndirectReference&>(*b);
    return x.objectNumber == y.objectNumber && x.generation == y.generation;
  }
  case PDF_TYPE_ARRAY: {
    const auto& x = static_cast<const PdfArray&>(*a).items;
    const auto& y = static_cast<const PdfArray&>(*b).items;
    if (x.size() != y.size())
      return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!same(x[i].get(), y[i].get(), depth + 1))
        return false;
    return true;
  }
  case PDF_TYPE_DICTIONARY: {
    const auto& x = static_cast<const PdfDictionary&>(*a);
    const auto& y = static_cast<const PdfDictionary&>(*b);
    if (static_cast<bool>(x.stream) != static_cast<bool>(y.stream))
      return false;
    if (x.stream && x.stream->data != y.stream->data)
      return false;
    // A null entry is an absent one (ISO 32000-1 7.3.7); a stream's length
    // follows from its data.
    auto present = [&](const PdfDictionary& d, const std::string& key) {
      // Ignored only where a stream is attached; in a plain dictionary /Length counts like any
      // key.
      if (d.stream && key == "/Length")
        return false;
      const PdfObject* v = unwrap(d.get(key).get());
      return v != nullptr && !(v->type == PDF_TYPE_KEYWORD && v->keyword == "null");
    };
    for (const auto& kv : x.entries)
      if (present(x, kv.first) && (!present(y, kv.first) || !same(kv.second.get(), y.get(kv.first).get(), depth + 1)))
        return false;
    // The values were compared above, so this pass only looks for keys that x lacks.
    for (const auto& kv : y.entries)
      if (present(y, kv.first) && !present(x, kv.first))
        return false;
    return true;
  }
  case PDF_TYPE_STREAM:
    return static_cast<const PdfStream&>(*a).data == static_cast<const PdfStream&>(*b).data;
  default:
    // An object of a type not listed is unequal even to itself.
    return false;
  }
}

}  // namespace

bool pdfSameValue(const PdfObject* a, const PdfObject* b)
{
  return same(a, b, 0);
}
