// The write side of PdfDocument: an incremental update appended behind the
// untouched input, in the cross-reference form the file already uses.
#include "pdfdocument.h"

#include "pdfparser.h"
#include "pdfsecurity.h"

#include "GenericFile.h"
#include "MemFile.h"
#include "ZirizException.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

void put(GenericFile* out, const std::string& s)
{
  // An empty string is a success without a call to write; a missing output or a nonzero result
  // ends the update with an exception.
  if (out == nullptr || (!s.empty() && out->write(s.size(), s.data()) != 0)) throw PdfWriteException();
}

std::int64_t positionOf(GenericFile* out)
{
  const std::int64_t p = out->get_pos();
  if (p < 0) throw PdfWriteException();
  return p;
}

void seekToEnd(GenericFile* out)
{
  const std::int64_t end = out->length();
  if (end < 0 || out->set_pos(end) != 0) throw PdfReadException();
}

std::string textOf(PdfObject& o)
{
  // Writing to memory lets addObject search, compress and encrypt an object's text before it
  // reaches the file.
  MemFile mem;
  o.write(&mem);
  return std::string(reinterpret_cast<const char*>(mem.pBuf), static_cast<std::size_t>(mem.len));
}

int bytesFor(std::uint64_t v)
{
  // 0 needs no bytes by this count, 255 one and 256 two. The caller starts its widths at 1, so a
  // column of zeros still gets a byte.
  int n = 0;
  while (v != 0) {
    v >>= 8;
    ++n;
  }
  return n;
}

std::shared_ptr<PdfArray> runsOf(const std::vector<int>& keys)
{
  auto index = std::make_shared<PdfArray>();
  // Keys 0, 5, 6, 9 give the pairs 0 1, 5 2, 9 1. The index is always in range, so each run is at
  // least 1 long and the loop ends.
  for (std::size_t i = 0; i < keys.size();) {
    const int len = PdfDocument::countLenOfSubsection(keys, static_cast<int>(i));
    index->items.push_back(std::make_shared<PdfInteger>(keys[i]));
    index->items.push_back(std::make_shared<PdfInteger>(len));
    i += static_cast<std::size_t>(len);
  }
  return index;
}

}  // namespace

void PdfDocument::addNewUpdate()
{
  // The front section is the one being built and the next one is the section it follows. addObject
  // and both writers rely on this order.
  crossRefDicts.push_front(CrossRefDictionary());
}

int PdfDocument::getNextObjectNumber()
{
  // Tested before the increment, so the counter never passes the limit, even after repeated
  // failures.
  if (lastObjectNumber >= kPdfMaxObjectNumber) throw PdfWriteException("No PDF object number left");
  return ++lastObjectNumber;
}

std::shared_ptr<PdfIndirectReference> PdfDocument::getNewIndirectReference()
{
  return std::make_shared<PdfIndirectReference>(getNextObjectNumber(), 0);
}

void PdfDocument::getSectionKeys(const std::map<int, std::shared_ptr<CrossRefEntry>>& map, std::vector<int>& keys)
{
  // The map yields its keys in ascending order, which the run counting needs. Keys are appended,
  // so the vector should start empty.
  for (const auto& e : map) keys.push_back(e.first);
}

int PdfDocument::countLenOfSubsection(const std::vector<int>& keys, int i)
{
  // For keys 3, 4, 5, 9 the result is 3 at index 0 and 1 at index 3; an index outside the list
  // gives 0.
  if (i < 0 || static_cast<std::size_t>(i) >= keys.size()) return 0;
  int len = 1;
  for (std::size_t k = static_cast<std::size_t>(i) + 1; k < keys.size(); ++k) {
    if (keys[k] == 0 || keys[k] != keys[k - 1] + 1) break;
    ++len;
  }
  return len;
}

void PdfDocument::addObject(std::shared_ptr<PdfIndirectObject> obj, bool packIntoObjectStream, int templateStreamNumber)
{
  if (crossRefDicts.empty()) throw PdfWriteException("No update started");
  if (!obj || !obj->reference || !obj->object) throw PdfWriteException("PDF indirect object without contents");
  CrossRefDictionary& update = crossRefDicts.front();
  auto e = std::make_shared<CrossRefEntry>();
  e->type = 'n';
  // The entry lists the generation the object is written with.
  e->generation = obj->reference->generation;
  e->inEncryptedStream = packIntoObjectStream;
  if (!packIntoObjectStream) {
    e->object = obj;
    // Adding the same object number again replaces the earlier entry, so an update writes one
    // version of each object.
    update.entries[obj->reference->objectNumber] = e;
    return;
  }

  // The object alone in a new object stream, deflated and encrypted, with the
  // dictionary of the stream it came from.
  auto tmpl = std::dynamic_pointer_cast<PdfIndirectObject>(getObject(templateStreamNumber));
  auto tmplDict = tmpl ? std::dynamic_pointer_cast<PdfDictionary>(tmpl->object) : nullptr;
  if (!tmplDict) throw PdfWriteException("No object stream to copy");
  // The container's number is taken only after the template has been found, so a refused call uses
  // up no number.
  const auto n = getNewIndirectReference();
  auto c = std::make_shared<CrossRefEntry>();
  c->type = 'n';
  c->compressed = true;
  c->inEncryptedStream = true;
  c->streamNumber = n->objectNumber;
  c->indexInStream = 0;
  // Two entries result: this one says the object is item 0 of stream n, and the one stored at the
  // end locates the stream itself.
  update.entries[obj->reference->objectNumber] = c;

  const std::string text = textOf(*obj);
  std::string deflated;
  compress(text, deflated);
  std::string data;
  // Deflating comes before encryption, since a reader decrypts first and inflates after. The key
  // belongs to the container's number with generation 0, not to the packed object.
  if (fileKeyLength == 0) {
    data = deflated;
  } else if (!encryptBuffer(this, deflated.data(), static_cast<long>(deflated.size()), &data, n->objectNumber, 0)) {
    throw PdfWriteException("Cannot encrypt object stream");
  }
  // A copy, so the template stream of the earlier revision stays unchanged.
  std::shared_ptr<PdfDictionary> dict(static_cast<PdfDictionary*>(tmplDict->clone()));
  dict->stream.reset();
  // These keys describe the template's own data and chain, and would mislead a reader of the new
  // stream.
  dict->del("/Extends");
  dict->del("/DecodeParms");
  dict->set("/Type", std::make_shared<PdfName>("/ObjStm"));
  dict->set("/Filter", std::make_shared<PdfName>("/FlateDecode"));
  dict->set("/Length", std::make_shared<PdfInteger>(static_cast<int>(data.size())));
  // The object's own heading doubles as the stream's index: in "12 0 obj" a reader finds object 12
  // at offset 0, and "obj" starts at 5, so /First is 8.
  const std::size_t at = text.find("obj");
  if (at != std::string::npos) dict->set("/First", std::make_shared<PdfInteger>(static_cast<int>(at + 3)));
  dict->set("/N", std::make_shared<PdfInteger>(1));
  dict->stream = std::make_shared<PdfStream>(data.data(), data.size());

  // The caller's object is turned into the container: after the call its reference and contents
  // are those of the stream. The text had to be taken before this.
  obj->reference = n;
  obj->object = dict;
  e->generation = 0;
  e->object = obj;
  update.entries[n->objectNumber] = e;
}

void PdfDocument::writeUpdate(GenericFile* out)
{
  if (out == nullptr) throw PdfWriteException();
  // Kept in the member because writeUpdateCrossRefTable takes no argument and writes there.
  output = out;
  seekToEnd(out);
  // The input may end without a line end, and the first new object must not run into its last
  // line.
  put(out, PdfObject::EndOfLineMarker);
  if (usesXrefStreams)
    writeCrossRefStream(out);
  else
    writeUpdateCrossRefTable();
}

void PdfDocument::writeUpdateCrossRefTable()
{
  if (crossRefDicts.size() < 2 || output == nullptr) throw PdfWriteException("No update to write");
  CrossRefDictionary& u = crossRefDicts.front();
  CrossRefDictionary& p = *std::next(crossRefDicts.begin());
  if (!p.trailer) throw PdfWriteException();
  for (auto& kv : u.entries) {
    CrossRefEntry& e = *kv.second;
    if (kv.first == 0) continue;
    // A classic table has rows only for free objects and objects at an offset, so one inside an
    // object stream cannot be listed.
    if (e.compressed) throw PdfWriteException("Packed PDF objects need a cross-reference stream");
    if (!e.object) throw PdfWriteException("PDF update entry without an object");
    // Taken before the object is written, and counted from headerOffset: with headerOffset 10, an
    // object at file position 1010 is listed at 1000.
    e.newOffset = static_cast<std::uint64_t>((positionOf(output) - headerOffset));
    e.object->write(output);
  }
  const std::int64_t tablePos = (positionOf(output) - headerOffset);
  put(output, "xref" + PdfObject::EndOfLineMarker);
  auto freeEntry = std::make_shared<CrossRefEntry>();
  // Object 0 heads the free list and by the standard has generation 65535. It is added after the
  // objects are written, as it has nothing to write.
  freeEntry->type = 'f';
  freeEntry->generation = 65535;
  u.entries[0] = freeEntry;

  std::vector<int> keys;
  getSectionKeys(u.entries, keys);
  std::string text;
  // Each run becomes a subsection: "5 2" followed by the rows of objects 5 and 6.
  for (std::size_t i = 0; i < keys.size();) {
    const int len = countLenOfSubsection(keys, static_cast<int>(i));
    text += std::to_string(keys[i]) + " " + std::to_string(len) + PdfObject::EndOfLineMarker;
    for (int k = 0; k < len; ++k) {
      const CrossRefEntry& e = *u.entries[keys[i + static_cast<std::size_t>(k)]];
      // A row is 20 bytes: ten digits of offset at most.
      if (e.newOffset > 9999999999ULL) throw PdfWriteException("PDF offset too large for a cross-reference table");
      char line[32];
      // Offset 1234 gives "0000001234 00000 n ", 19 characters before the line end.
      std::snprintf(line, sizeof line, "%010llu %05d %c ", static_cast<unsigned long long>(e.newOffset),
                    e.type == 'f' ? 65535 : e.generation, e.type == 'f' ? 'f' : 'n');
      text += line + PdfObject::EndOfLineMarker;
    }
    i += static_cast<std::size_t>(len);
  }
  put(output, text);

  // Copied from the section before, so /Root and other document-level keys carry over. The stream
  // is dropped because that trailer may be the dictionary of a cross-reference stream.
  std::shared_ptr<PdfDictionary> trailer(static_cast<PdfDictionary*>(p.trailer->clone()));
  trailer->stream.reset();
  trailer->set("/Size", std::make_shared<PdfInteger>(lastObjectNumber + 1));
  trailer->set("/Prev", std::make_shared<PdfInteger>(p.offset));
  // The key names a stream belonging to the previous section, which /Prev already leads to.
  trailer->del("/XRefStm");
  u.trailer = trailer;
  put(output, "trailer" + PdfObject::EndOfLineMarker);
  trailer->write(output);
  put(output, PdfObject::EndOfLineMarker + "startxref" + PdfObject::EndOfLineMarker + std::to_string(tablePos) +
                  PdfObject::EndOfLineMarker + "%%EOF" + PdfObject::EndOfLineMarker);
}

void PdfDocument::writeCrossRefStream(GenericFile* out)
{
  if (crossRefDicts.size() < 2)
    throw ZirizException("Assertion crossRefDicts.size() >= 2 failed in src/pdf/pdfdocument");
  output = out;
  CrossRefDictionary& u = crossRefDicts.front();
  CrossRefDictionary& p = *std::next(crossRefDicts.begin());
  // The newest existing cross-reference stream serves as the model. The section being built
  // normally has none yet, so the search reaches an older one.
  std::shared_ptr<PdfIndirectObject> model;
  for (const CrossRefDictionary& s : crossRefDicts)
    if (s.xrefStream) {
      model = s.xrefStream;
      break;
    }
  if (!model) throw PdfWriteException();
  std::shared_ptr<PdfIndirectObject> xref(static_cast<PdfIndirectObject*>(model->clone()));
  // The same object as inside xref, so every key set on dict below is written with the stream.
  auto dict = std::dynamic_pointer_cast<PdfDictionary>(xref->object);
  if (!dict) throw PdfWriteException();
  // The document-level keys of the section this update follows win over those
  // of an older stream.
  if (p.trailer && p.trailer.get() != model->object.get()) {
    for (const auto& kv : p.trailer->entries) {
      static const char* const kSkip[] = {"/Size", "/Prev", "/XRefStm", "/W", "/Index", "/Filter", "/DecodeParms",
                                          "/Length", "/Type"};
      bool skip = false;
      for (const char* k : kSkip) skip = skip || kv.first == k;
      if (!skip) dict->set(kv.first, std::shared_ptr<PdfObject>(kv.second->clone()));
    }
  }
  u.xrefStream = xref;
  u.trailer = dict;
  dict->set("/Prev", std::make_shared<PdfInteger>(p.offset));
  // The clone keeps the model's object number, so the new stream stands as a later version of that
  // object.
  const int self = xref->reference->objectNumber;

  for (auto& kv : u.entries) {
    // The stream itself is written last, because its rows need the offsets of all the others.
    if (kv.first == self) continue;
    CrossRefEntry& e = *kv.second;
    // Free and packed entries have no bytes of their own to write. Another entry without an object
    // is parsed from its old offset and written anew.
    if (!e.object) {
      if (e.type == 'f' || e.inEncryptedStream || e.compressed) continue;
      e.object = parseAt(e.offset);
    }
    // Sought again for every object, since parseAt may have moved the position by reading.
    seekToEnd(out);
    e.newOffset = static_cast<std::uint64_t>((positionOf(out) - headerOffset));
    e.object->write(out);
  }
  seekToEnd(out);
  const std::int64_t xrefPos = (positionOf(out) - headerOffset);
  // Set before the rows are built, so that the stream's own row, if the update has one, holds its
  // position.
  if (auto own = u.getRef(self)) own->newOffset = static_cast<std::uint64_t>(xrefPos);

  int w1 = 1;
  int w2 = 1;
  // Gives the second and third fields of a row by type. Both passes below use it, so the widths
  // measured fit the values written.
  const auto values = [](const CrossRefEntry& e, std::uint64_t& a, std::uint64_t& b) {
    if (e.type == 'f') {
      a = 0;
      b = static_cast<std::uint64_t>(e.generation);
    } else if (e.compressed) {
      a = static_cast<std::uint64_t>(e.streamNumber);
      b = e.indexInStream;
    } else {
      a = e.newOffset;
      b = static_cast<std::uint64_t>(e.generation);
    }
  };
  for (const auto& kv : u.entries) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    values(*kv.second, a, b);
    w1 = std::max(w1, bytesFor(a));
    w2 = std::max(w2, bytesFor(b));
  }
  if (w1 > 8 || w2 > 8) throw PdfWriteException("PDF cross-reference value too large");
  std::string rows;
  for (const auto& kv : u.entries) {
    const CrossRefEntry& e = *kv.second;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    values(e, a, b);
    rows.push_back(static_cast<char>(e.type == 'f' ? 0 : (e.compressed ? 2 : 1)));
    // High byte first: offset 70000 is 0x011170, so with w1 = 3 and type 1 the row starts 01 01 11
    // 70.
    for (int i = w1 - 1; i >= 0; --i) rows.push_back(static_cast<char>((a >> (8 * i)) & 0xFF));
    for (int i = w2 - 1; i >= 0; --i) rows.push_back(static_cast<char>((b >> (8 * i)) & 0xFF));
  }
  std::vector<int> keys;
  getSectionKeys(u.entries, keys);
  dict->set("/W", std::make_shared<PdfArray>(std::vector<int>{1, w1, w2}));
  dict->set("/Index", runsOf(keys));
  dict->set("/Size", std::make_shared<PdfInteger>(lastObjectNumber + 1));
  dict->set("/Filter", std::make_shared<PdfName>("/FlateDecode"));
  auto parms = std::make_shared<PdfDictionary>();
  // Predictor 1 means none. It replaces the model's parameters, whose predictor would make readers
  // misread these plain rows.
  parms->set("/Predictor", std::make_shared<PdfInteger>(1));
  dict->set("/DecodeParms", parms);
  if (rows.empty()) throw PdfFmtException("Cannot deflate stream");
  std::string deflated;
  compress(rows, deflated);
  dict->stream = std::make_shared<PdfStream>(deflated.data(), deflated.size());
  xref->write(out);

  std::int64_t startxref = xrefPos;
  if (p.xrefKeyword) {
    // In the hybrid form startxref names an empty classic table, and the /XRefStm of its trailer
    // leads on to the stream just written.
    startxref = (positionOf(out) - headerOffset);
    put(out, "xref" + PdfObject::EndOfLineMarker + "0 0" + PdfObject::EndOfLineMarker);
    std::shared_ptr<PdfDictionary> trailer(static_cast<PdfDictionary*>(p.trailer->clone()));
    trailer->stream.reset();
    trailer->set("/Size", std::make_shared<PdfInteger>(lastObjectNumber + 1));
    trailer->set("/Prev", std::make_shared<PdfInteger>(p.offset));
    trailer->set("/XRefStm", std::make_shared<PdfInteger>(xrefPos));
    put(out, "trailer" + PdfObject::EndOfLineMarker);
    trailer->write(out);
    put(out, PdfObject::EndOfLineMarker);
  }
  put(out, "startxref" + PdfObject::EndOfLineMarker + std::to_string(startxref) + PdfObject::EndOfLineMarker +
               "%%EOF" + PdfObject::EndOfLineMarker);
}
