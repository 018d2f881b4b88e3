// The read side of the signer: opening documents, resolving objects through
// the update sections, the page tree, and the analysis that every signing,
// time-stamping and verification run stands on.
#include "pdfsigner.h"

#include <cctype>
#include <cmath>
#include <set>

#include "GenericFile.h"
#include "pdfappearance.h"
#include "pdffilter.h"
#include "pdfsecurity.h"
#include "pdfsignint.h"

namespace {

// Turns a file into a checked picture of its document, on which a signature can be built.
// initPdfDoc reads the file and settles its encryption; analyze then goes from the trailer through
// the catalog and page tree to the chosen page and the form dictionary, and leaves what it finds
// in the caller's PdfSignatureObjects. Both fetch objects through getPdfObject, which searches the
// update sections from newest to oldest. A second group copies an object graph between documents:
// goThrough starts it, copyGraph gives new numbers, and rekey moves strings and stream data to the
// new object's key.
const char kAnalysis[] = "Analiza dokumentu PDF. ";

std::string lower(std::string s)
{
  // tolower is undefined for negative values, so each byte passes through unsigned char; bytes
  // above 127 occur in PDF names.
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The type tag alone decides the cast, with no run-time type check, so `kind` must be the tag that
// belongs to T. Null input and another kind both give null, which lets callers test once for
// "missing or wrong".
template <class T>
std::shared_ptr<T> as(const std::shared_ptr<PdfObject>& o, int kind)
{
  return o && o->type == kind ? std::static_pointer_cast<T>(o) : nullptr;
}

std::shared_ptr<PdfIndirectReference> asRef(const std::shared_ptr<PdfObject>& o)
{
  return as<PdfIndirectReference>(o, PDF_TYPE_INDIRECT_REFERENCE);
}

// Takes off one "obj" wrapper. Members of object streams arrive without one and pass unchanged.
// The result is null for null input and for a wrapper that holds nothing.
std::shared_ptr<PdfObject> contained(const std::shared_ptr<PdfObject>& o)
{
  if (o && o->type == PDF_TYPE_INDIRECT_OBJECT)
    return static_cast<PdfIndirectObject&>(*o).object;
  return o;
}

// Every lookup through mis-numbered sections ends: at most one retry per
// section.
std::shared_ptr<PdfObject> lookup(PdfDocument& doc, int number, bool* inObjectStream, int numberOffset,
                                  int firstSection, bool* inEncryptedStream, int* streamNumber)
{
  // Sections are numbered from 0 at the newest one. Searching in that order makes the latest
  // revision of an object win over older ones.
  int index = 0;
  for (CrossRefDictionary& s : doc.crossRefDicts) {
    // The increment happens here, so after this test `index` names the section following `s`; the
    // retry at the end of the loop relies on that.
    if (index++ < firstSection)
      continue;
    auto e = s.getRef(number + numberOffset);
    if (!e)
      continue;
    // A compressed entry is returned without comparing object numbers, since a stream member has
    // no header of its own to compare. The flags are set before the fetch, and inEncryptedStream
    // is written only when true, so the caller must initialise it.
    if (e->compressed) {
      if (inObjectStream)
        *inObjectStream = true;
      if (streamNumber)
        *streamNumber = e->streamNumber;
      if (inEncryptedStream && (e->inEncryptedStream || doc.fileKeyLength != 0))
        *inEncryptedStream = true;
      return doc.getObjectFromStream(e.get(), number + numberOffset);
    }
    // Unlike inEncryptedStream, this flag is written in both cases, so a value left from an
    // earlier lookup cannot survive a successful one.
    if (inObjectStream)
      *inObjectStream = false;
    auto o = doc.getObject(e.get());
    if (o && o->type == PDF_TYPE_INDIRECT_OBJECT) {
      const auto& ref = static_cast<PdfIndirectObject&>(*o).reference;
      // The header in the file disagrees with the number the table gave: the section is shifted.
      // Example: object 5 is wanted and the entry leads to "4 0 obj", so the retry uses offset 5 -
      // 4 = 1 and reads entry 6, which in a table shifted by one holds object 5.
      if (ref && ref->objectNumber != number) {
        const int h = ref->objectNumber;
        if (numberOffset == 0)
          return lookup(doc, number, inObjectStream, number - h, firstSection, nullptr, nullptr);
        // The shift did not help either. The search goes on without offset from the next older
        // section, so firstSection grows with each such round and the recursion must end.
        return lookup(doc, number, inObjectStream, 0, index, nullptr, nullptr);
      }
    }
    return o;
  }
  // Reached when no searched section has an entry. An unknown number therefore throws, while a
  // null result means that an entry existed but gave no object.
  throw PdfFmtException("Could not find pdf object " + std::to_string(number));
}

// Walks the tree depth first and appends leaves in reading order, so pages[0] is the first page.
// One unusable node rejects the whole tree: skipping it would shift the numbers of the pages after
// it, and a signature could land on the wrong page.
void pageTree(PdfDocument& doc, PdfArray* kids, std::vector<std::shared_ptr<PdfIndirectReference>>& pages,
              std::set<int>& visited, int depth)
{
  // An intermediate node without kids is refused too, and a /Kids that is missing or not an array
  // arrives here as null. Depth starts at 1 for the root's kids and bounds the recursion on the
  // stack.
  if (kids == nullptr || kids->items.empty() || depth > kPdfMaxPageTreeDepth)
    throw PdfFmtException();
  for (const auto& item : kids->items) {
    auto ref = asRef(item);
    // `visited` is shared by the whole walk, so a node that appears twice is refused even when it
    // forms no cycle. Kids must be references; a page dictionary written directly in the array
    // gives a null ref.
    if (!ref || !visited.insert(ref->objectNumber).second)
      throw PdfFmtException();
    auto node = PdfSigner::getPdfDictionary(doc, ref->objectNumber);
    if (!node)
      throw PdfFmtException();
    auto type = as<PdfName>(node->get("/Type"), PDF_TYPE_NAME);
    // Only the exact names /Page and /Pages pass here; the comparison in getPdfDictionary, by
    // contrast, ignores case.
    if (type && type->value == "/Page") {
      pages.push_back(ref);
    } else if (type && type->value == "/Pages") {
      auto sub = as<PdfArray>(node->get("/Kids"), PDF_TYPE_ARRAY);
      pageTree(doc, sub.get(), pages, visited, depth + 1);
    } else {
      throw PdfFmtException();
    }
  }
}

}  // namespace

// Maps an exception to the result code of the C interface. A format exception brings its own code
// when it has one: analyze throws 178 for a bad page and the caller gets 178, while a format error
// without a code becomes 233. Anything unknown gives 161.
int pdfExceptionCode(const std::exception& e)
{
  if (dynamic_cast<const PdfReadException*>(&e))
    return 59;
  if (dynamic_cast<const PdfWriteException*>(&e))
    return 62;
  if (auto f = dynamic_cast<const PdfFmtException*>(&e))
    return f->code != 0 ? f->code : 233;
  return 161;
}

PdfSigner::~PdfSigner() = default;

// The return value tells whether the check could run, `isPdf` what it found: a readable file that
// is no PDF gives 0 and false. `isPdf` may be null.
int PdfSigner::isPdfDocument(GenericFile* file, bool* isPdf)
{
  // Cleared before any reading, so the caller sees false after a failure as well.
  if (isPdf)
    *isPdf = false;
  try {
    PdfDocument doc;
    if (doc.isPdfDocument(file) && isPdf)
      *isPdf = true;
    return 0;
  } catch (const PdfReadException& e) {
    return pdfExceptionCode(e);
  } catch (const PdfWriteException& e) {
    return pdfExceptionCode(e);
  } catch (const PdfFmtException& e) {
    return pdfExceptionCode(e);
  }
}

// True when /Encrypt is a reference to a dictionary with an integer /P. A missing trailer or
// another form of /Encrypt gives false, but a reference to an object that no section lists throws
// from the lookup.
bool PdfSigner::checkIfEncrypted(PdfDocument& doc, PdfDictionary* trailer)
{
  if (trailer == nullptr)
    return false;
  auto ref = asRef(trailer->get("/Encrypt"));
  if (!ref)
    return false;
  auto dict = getPdfDictionary(doc, ref->objectNumber);
  return dict && dict->get("/P") && dict->get("/P")->type == PDF_TYPE_INTEGER;
}

bool PdfSigner::checkIfEncrypted(GenericFile* file)
{
  PdfDocument doc;
  doc.read(file);
  if (doc.crossRefDicts.empty())
    return false;
  return checkIfEncrypted(doc, doc.crossRefDicts.front().trailer.get());
}

// Returns the newest section, or null when the file has none. The pointer leads into
// doc->crossRefDicts, so it must not outlive the document. Its trailer may be null, which callers
// have to test before they call analyze.
CrossRefDictionary* PdfSigner::initPdfDoc(PdfDocument* doc, GenericFile* file)
{
  doc->read(file);
  if (doc->crossRefDicts.empty())
    return nullptr;
  CrossRefDictionary& newest = doc->crossRefDicts.front();
  // Encryption is settled before the section is handed out, so a document that cannot be decrypted
  // is refused before anyone analyses it.
  if (newest.trailer && checkIfEncrypted(*doc, newest.trailer.get()))
    loadEncryptionParameters(*doc, *newest.trailer);
  return &newest;
}

void PdfSigner::loadEncryptionParameters(PdfDocument& doc, PdfDictionary& trailer)
{
  // The document derives the file key while it is read: /O, /U, /OE, /UE and
  // /ID in either string form, every cipher of the standard handler. Here
  // only what the analysis must refuse is checked again.
  auto ref = asRef(trailer.get("/Encrypt"));
  auto dict = ref ? getPdfDictionary(doc, ref->objectNumber) : nullptr;
  if (!dict)
    throw PdfFmtException("Missing /Encrypt");
  // The lambda accepts strings written directly in the dictionary; a reference under /O or /U
  // counts as missing.
  const auto isString = [&dict](const char* key) {
    auto o = dict->get(key);
    return o && o->type == PDF_TYPE_STRING;
  };
  if (!isString("/O") || !isString("/U"))
    throw PdfFmtException("Missing /O or /U");
  // From /V 4 on the ciphers are named through crypt filters, so /CF has to be there. It is
  // resolved first and may thus be given by reference.
  auto v = as<PdfInteger>(dict->get("/V"), PDF_TYPE_INTEGER);
  if (v && v->value >= 4 && !as<PdfDictionary>(doc.resolve(dict->get("/CF")), PDF_TYPE_DICTIONARY))
    throw PdfFmtException("Missing /CF");
  // A key length of 0 in a document with /Encrypt means that reading it produced no file key. The
  // refusal has its own code, so the caller can tell it from a damaged file.
  if (doc.fileKeyLength == 0 || doc.cipher == 3)
    throw PdfFmtException("The document is encrypted by a method this reader does not have; no password opens it here",
                          kPdfEncryptedCode);
}

// Returns the string token without its delimiters but still escaped, for instance abc from (abc).
// A missing key gives null; a value that is no string, or has other delimiters, throws.
std::unique_ptr<std::string> PdfSigner::getKeyFromObject(PdfDictionary& dict, const std::string& key)
{
  auto o = dict.get(key);
  if (!o)
    return nullptr;
  auto s = as<PdfString>(o, PDF_TYPE_STRING);
  // Two characters are the least a token can have, one for each delimiter; a shorter value would
  // make size() - 2 below wrap around.
  if (!s || s->value.size() < 2)
    throw PdfFmtException("Wrong key format");
  const std::string& t = s->value;
  if (t.front() == '(' && t.back() == ')')
    return std::unique_ptr<std::string>(new std::string(t.substr(1, t.size() - 2)));
  if (t.front() == '<' && t.back() == '>') {
    // Hexadecimal form (as some writers store keys): its bytes, escaped so
    // that the key computation's unescaping gives them back.
    std::unique_ptr<std::string> out(new std::string);
    // Example: the token <285C> holds the bytes "(" and "\", which leave here as the four
    // characters "\(\\".
    for (char c : pdfStringBytes(t)) {
      if (c == '\\' || c == '(' || c == ')')
        out->push_back('\\');
      out->push_back(c);
    }
    return out;
  }
  throw PdfFmtException("Wrong key format");
}

// The result may still be wrapped as an indirect object, or be bare when it came from an object
// stream. Callers unwrap it or use getPdfDictionary and getPdfArray.
std::shared_ptr<PdfObject> PdfSigner::getPdfObject(PdfDocument& doc, int number, bool* inObjectStream, int numberOffset,
                                                   int firstSection, bool* inEncryptedStream, int* streamNumber)
{
  return lookup(doc, number, inObjectStream, numberOffset, firstSection, inEncryptedStream, streamNumber);
}

// Two kinds of failure: an object that is no dictionary gives null, whatever type was expected,
// while a dictionary with a missing or different /Type throws when expectedType is given. Callers
// that pass a type must still test for null.
std::shared_ptr<PdfDictionary> PdfSigner::getPdfDictionary(PdfDocument& doc, int number, bool* inObjectStream,
                                                           const char* expectedType, bool* inEncryptedStream,
                                                           int* streamNumber)
{
  auto o = contained(getPdfObject(doc, number, inObjectStream, 0, 0, inEncryptedStream, streamNumber));
  auto dict = as<PdfDictionary>(o, PDF_TYPE_DICTIONARY);
  if (!dict || expectedType == nullptr)
    return dict;
  auto type = as<PdfName>(dict->get("/Type"), PDF_TYPE_NAME);
  if (!type)
    throw PdfFmtException(std::string(kAnalysis) + "Błąd pobrania typu słownika dla obiektu: " + std::to_string(number));
  // Both sides are lowered, so a file that writes /catalog passes for /Catalog.
  const std::string actual = lower(type->value);
  const std::string expected = lower(expectedType);
  if (actual != expected)
    throw PdfFmtException(std::string(kAnalysis) + "Obiekt: " + std::to_string(number) + " jest typu: " + actual +
                          " != " + expected);
  return dict;
}

// Never returns null: anything but an array, direct or behind one reference, throws.
std::shared_ptr<PdfArray> PdfSigner::getPdfArray(PdfDocument& doc, const std::shared_ptr<PdfObject>& object)
{
  if (object && object->type == PDF_TYPE_ARRAY)
    return std::static_pointer_cast<PdfArray>(object);
  if (auto ref = asRef(object)) {
    auto o = contained(getPdfObject(doc, ref->objectNumber));
    if (auto a = as<PdfArray>(o, PDF_TYPE_ARRAY))
      return a;
  }
  throw PdfFmtException();
}

// Appends to `pages` without clearing it. The root's number is not known here, so a kid that names
// the root is entered once and refused when its own kids repeat.
void PdfSigner::loadPageRefs(PdfDocument& doc, PdfArray* kids, std::vector<std::shared_ptr<PdfIndirectReference>>& pages)
{
  std::set<int> visited;
  pageTree(doc, kids, pages, visited, 1);
}

// Fills `objects` step by step and throws at the first part that cannot carry a signature, so
// after an exception they may be half filled. `pages` is replaced by the page list. With a visible
// appCtx the rectangle is checked against the chosen page and may be moved; with null or an
// invisible one the first page is taken.
void PdfSigner::analyze(PdfDocument& doc, PdfDictionary& trailer, PdfSignatureObjects* objects,
                        std::vector<std::shared_ptr<PdfIndirectReference>>& pages, PdfSigAppCtx* appCtx)
{
  const std::string a = kAnalysis;
  objects->rootRef = asRef(trailer.get("/Root"));
  if (!objects->rootRef)
    throw PdfFmtException(a + "Brak /Root w słowniku Trailer");
  // rootInObjectStream is filled by this call and read just below: a catalog kept in an object
  // stream leaves rootObject null, and `catalog` is then the way to reach it.
  auto root = getPdfObject(doc, objects->rootRef->objectNumber, &objects->rootInObjectStream);
  if (!root)
    throw PdfFmtException(a + "Brak obiektu /Root");
  // An object stream's member has no "obj" wrapper of its own in the file.
  if (root->type == PDF_TYPE_INDIRECT_OBJECT && !objects->rootInObjectStream)
    objects->rootObject = std::static_pointer_cast<PdfIndirectObject>(root);
  else if (contained(root) == nullptr || contained(root)->type != PDF_TYPE_DICTIONARY)
    throw PdfFmtException(a + "Błąd pobrania obiektu /Root");
  objects->catalog = getPdfDictionary(doc, objects->rootRef->objectNumber, nullptr, "/Catalog");
  if (!objects->catalog)
    throw PdfFmtException(a + "Błąd pobrania obiektu /Root");

  objects->pagesRef = asRef(objects->catalog->get("/Pages"));
  if (!objects->pagesRef)
    throw PdfFmtException(a + "Błąd pobrania obiektu /Pages");
  objects->pages = getPdfDictionary(doc, objects->pagesRef->objectNumber, nullptr, "/Pages");
  if (!objects->pages)
    throw PdfFmtException(a + "Błąd pobrania obiektu /Pages");

  // The root's /Kids may be a direct array or a reference to one. In both cases the same walk
  // follows.
  std::shared_ptr<PdfArray> kids;
  auto k = objects->pages->get("/Kids");
  if (k && k->type == PDF_TYPE_ARRAY)
    kids = std::static_pointer_cast<PdfArray>(k);
  else if (auto ref = asRef(k)) {
    auto o = getPdfObject(doc, ref->objectNumber);
    if (o && o->type == PDF_TYPE_INDIRECT_OBJECT)
      kids = as<PdfArray>(static_cast<PdfIndirectObject&>(*o).object, PDF_TYPE_ARRAY);
  }
  if (!kids)
    throw PdfFmtException(a + "Błąd pobrania obiektu /Kids ze słownika Pages");

  // adjustDimensions and setRotationInSignatureAppearance pass a member list that may hold pages
  // of an earlier document.
  pages.clear();
  {
    // The root node itself counts as visited, so that a kid naming it ends.
    std::set<int> visited{objects->pagesRef->objectNumber};
    pageTree(doc, kids.get(), pages, visited, 1);
  }
  if (pages.empty())
    throw PdfFmtException(a + "Brak stron w dokumencie");

  if (isVisible(appCtx)) {
    if (appCtx->page < 0)
      throw PdfFmtException("", 178);
    // Page 0 (the caller's -1) is this document's last page; the context keeps
    // 0, so that it names the last page of the next document it signs too.
    const std::size_t page = appCtx->page == 0 ? pages.size() : static_cast<std::size_t>(appCtx->page);
    if (page > pages.size())
      throw PdfFmtException("", 178);
    // Page numbers start at 1. In a document of three pages, 0 becomes 3 and picks index 2, and 4
    // was refused above with code 178.
    objects->pageRef = pages[page - 1];
    objects->page = getPdfDictionary(doc, objects->pageRef->objectNumber);
    if (!objects->page)
      throw PdfFmtException(a + "Błąd pobrania obiektu strony");
    double x1, y1, x2, y2;
    if (!getPageBox(doc, objects, "/MediaBox", x1, y1, x2, y2))
      throw PdfFmtException(a + "Brak klucza /MediaBox dla wybranej strony");
    double c1, d1, c2, d2;
    // The crop box is the visible part of the page, so when present it replaces the media box as
    // the limit and its lower left corner becomes the rectangle's origin. Example: with /CropBox
    // [10 20 200 300] a rectangle at 5, 5 moves to 15, 25. The shift is stored in the context.
    if (getPageBox(doc, objects, "/CropBox", c1, d1, c2, d2)) {
      x1 = c1, y1 = d1, x2 = c2, y2 = d2;
      appCtx->x += x1;
      appCtx->y += y1;
    }
    const double x = appCtx->x, y = appCtx->y;
    // The lower left corner must lie inside the box, while the right and top edges may touch its
    // border. With x2 = 200 and x = 15, a width of 185 passes and 186 gives code 179.
    if (x < x1 || x >= x2 || y < y1 || y >= y2 || x + appCtx->width > x2 || y + appCtx->height > y2)
      throw PdfFmtException("", 179);
  } else {
    // An invisible signature still needs a page to belong to; the first one serves, and no page
    // box is read.
    objects->pageRef = pages.front();
    objects->page = getPdfDictionary(doc, objects->pageRef->objectNumber);
    if (!objects->page)
      throw PdfFmtException(a + "Błąd pobrania obiektu strony");
  }

  // New strings are encrypted whenever the document is: a reader decrypts
  // every string of an encrypted document.
  objects->encryptStrings = checkIfEncrypted(doc, doc.crossRefDicts.front().trailer.get());
  // A document without a form is normal: acroForm stays null. Otherwise the fields record whether
  // the form is direct, an object of its own, or a member of an object stream.
  auto form = objects->catalog->get("/AcroForm");
  if (!form)
    return;
  if (form->type == PDF_TYPE_DICTIONARY) {
    objects->acroForm = std::static_pointer_cast<PdfDictionary>(form);
  } else if (auto ref = asRef(form)) {
    objects->acroFormRef = ref;
    objects->acroFormIndirect = true;
    bool inEncrypted = false;
    objects->acroForm = getPdfDictionary(doc, ref->objectNumber, &objects->acroFormInObjectStream, nullptr,
                                         &inEncrypted, &objects->acroFormStreamNumber);
    if (!objects->acroForm)
      throw PdfFmtException(a + "Błąd pobrania słownika AcroForm");
  } else {
    throw PdfFmtException(a + "Błąd pobrania słownika AcroForm");
  }
}

// Undoes encryption first and the filter second, the reverse of how a PDF stream is written. `out`
// gets the plain bytes; with a null filter they are the stored data, decrypted but not decoded,
// which vectorContent uses on purpose.
void PdfSigner::getPdfStreamData(PdfStream* stream, int expectedLength, PdfObject* filter, std::string& out,
                                 bool encrypted, int number, int generation, PdfDocument& doc)
{
  if (stream == nullptr)
    throw PdfFmtException();
  const std::string& raw = stream->getData(expectedLength);
  bool flate = false;
  // The filter is checked before any decryption. /FlateDecode as a name or as the single item of
  // an array is accepted; a chain of filters throws.
  if (filter != nullptr) {
    const PdfObject* name = filter;
    if (filter->type == PDF_TYPE_ARRAY) {
      const auto& items = static_cast<PdfArray*>(filter)->items;
      if (items.size() != 1)
        throw PdfFmtException();
      name = items.front().get();
    }
    if (name == nullptr || name->type != PDF_TYPE_NAME || static_cast<const PdfName*>(name)->value != "/FlateDecode")
      throw PdfFmtException();
    flate = true;
  }
  std::string plain;
  if (encrypted) {
    if (!decryptStream(&doc, raw.data(), static_cast<long>(raw.size()), &plain, number, generation))
      throw PdfFmtException("Cannot decrypt stream");
  } else {
    plain = raw;
  }
  if (flate)
    decompress(plain.data(), plain.size(), out);
  else
    out.swap(plain);
}

namespace {

// Strings and stream data of a copied object: decrypted with the source
// object's key (strings kept in an object stream are plain), encrypted again
// with the key of the new object when the destination is encrypted.
void rekeyStrings(PdfObject& o, PdfDocument* source, bool plain, int number, int generation, PdfDocument* destination,
                  int newNumber, int newGeneration)
{
  // References are not followed: the object behind one has its own number and so its own key, and
  // copyGraph handles it when it gets there.
  switch (o.type) {
  case PDF_TYPE_STRING: {
    auto& s = static_cast<PdfString&>(o);
    std::string bytes = pdfStringBytes(s.value);
    if (!plain) {
      std::string clear;
      if (!decryptStream(source, bytes.data(), static_cast<long>(bytes.size()), &clear, number, generation))
        throw PdfFmtException("Cannot decrypt string");
      bytes.swap(clear);
    }
    // The bytes are written back as a token for the new object number. A string left under the old
    // number's key would decrypt to garbage in the destination.
    s.value = pdfsign::stringToken(destination, bytes, pdfsign::encrypted(destination), newNumber, newGeneration);
    break;
  }
  case PDF_TYPE_ARRAY:
    for (auto& i : static_cast<PdfArray&>(o).items)
      if (i)
        rekeyStrings(*i, source, plain, number, generation, destination, newNumber, newGeneration);
    break;
  case PDF_TYPE_DICTIONARY:
    for (auto& kv : static_cast<PdfDictionary&>(o).entries)
      if (kv.second)
        rekeyStrings(*kv.second, source, plain, number, generation, destination, newNumber, newGeneration);
    break;
  default:
    break;
  }
}

// Moves one copied object from its old number to its new one. When neither document is encrypted
// nothing depends on the number, and strings and data stay byte for byte as they were.
void rekey(PdfObject& o, PdfDocument* source, bool packed, int number, int generation, PdfDocument* destination,
           int newNumber, int newGeneration)
{
  const bool from = pdfsign::encrypted(source), to = pdfsign::encrypted(destination);
  if (!from && !to)
    return;
  // Strings count as plain when the object came from an object stream, which is encrypted as a
  // whole, or when the source has no encryption.
  rekeyStrings(o, source, packed || !from, number, generation, destination, newNumber, newGeneration);
  if (o.type != PDF_TYPE_DICTIONARY || !static_cast<PdfDictionary&>(o).stream)
    return;
  auto& dict = static_cast<PdfDictionary&>(o);
  auto len = dict.get("/Length");
  const int expected = len && len->type == PDF_TYPE_INTEGER ? static_cast<PdfInteger&>(*len).value : 0;
  std::string data = dict.stream->getData(expected);
  // Only the cipher is changed here. The filters stay untouched, so the dictionary's /Filter still
  // describes the data.
  if (from) {
    std::string clear;
    if (!decryptStream(source, data.data(), static_cast<long>(data.size()), &clear, number, generation))
      throw PdfFmtException("Cannot decrypt stream");
    data.swap(clear);
  }
  if (to) {
    std::string cipher;
    if (!encryptBuffer(destination, data.data(), static_cast<long>(data.size()), &cipher, newNumber, newGeneration))
      throw PdfWriteException("Cannot encrypt PDF stream");
    data.swap(cipher);
  }
  dict.stream = std::make_shared<PdfStream>(data.data(), data.size());
  // A length given by reference would name the source's object.
  dict.set("/Length", std::make_shared<PdfInteger>(static_cast<int>(data.size())));
}

// Copies indirect objects reached from `src` into the update; `copied` maps
// source numbers to their new references so that shared objects and cycles
// are copied once.
void copyGraph(PdfDocument* destination, PdfDocument* source, const std::shared_ptr<PdfObject>& object,
               const prevObj* place, std::map<int, std::shared_ptr<PdfIndirectReference>>& copied, int depth)
{
  // Depth counts every nested array, dictionary and reference, not only indirect objects. The
  // limit keeps hostile nesting from exhausting the stack.
  if (!object || depth > kPdfMaxPageTreeDepth)
    throw PdfFmtException("PDF object graph too deep");
  switch (object->type) {
  case PDF_TYPE_DICTIONARY: {
    auto& dict = static_cast<PdfDictionary&>(*object);
    for (auto& kv : dict.entries) {
      // The place tells the next level which entry holds the value, so that a reference found
      // there can be replaced in its container.
      prevObj p{object, 0, kv.first};
      copyGraph(destination, source, kv.second, &p, copied, depth + 1);
    }
    break;
  }
  case PDF_TYPE_ARRAY: {
    auto& arr = static_cast<PdfArray&>(*object);
    for (unsigned i = 0; i < arr.items.size(); ++i) {
      prevObj p{object, i, std::string()};
      copyGraph(destination, source, arr.items[i], &p, copied, depth + 1);
    }
    break;
  }
  case PDF_TYPE_INDIRECT_REFERENCE: {
    // Without a container there is nothing to rewrite, so a bare reference at the top of a graph
    // is left alone.
    if (place == nullptr || !place->container)
      return;
    const int number = static_cast<PdfIndirectReference&>(*object).objectNumber;
    std::shared_ptr<PdfIndirectReference> target;
    bool fresh = false;
    auto it = copied.find(number);
    std::shared_ptr<PdfObject> value;
    if (it != copied.end()) {
      target = it->second;
    } else {
      bool packed = false;
      auto o = PdfSigner::getPdfObject(*source, number, &packed);
      if (o && o->type == PDF_TYPE_INDIRECT_OBJECT)
        o = static_cast<PdfIndirectObject&>(*o).object;
      if (!o || o->type == PDF_TYPE_KEYWORD)
        return;
      // A deep copy: the source document's cached objects stay as read.
      value.reset(o->clone());
      target = destination->getNewIndirectReference();
      // Recorded before the object's contents are walked, which is what ends cycles. If 12 refers
      // to 13 and 13 back to 12, then 12 becomes 101, 13 becomes 102, and the way back finds 101
      // in the map.
      copied[number] = target;
      fresh = true;
      // Uses the source's number for decryption and the new one for encryption, so it must run
      // while both are at hand.
      rekey(*value, source, packed, number, static_cast<PdfIndirectReference&>(*object).generation, destination,
            target->objectNumber, target->generation);
    }
    auto newRef = std::make_shared<PdfIndirectReference>(target->objectNumber, target->generation);
    if (place->container->type == PDF_TYPE_DICTIONARY) {
      static_cast<PdfDictionary&>(*place->container).set(place->key, newRef);
    } else {
      auto& items = static_cast<PdfArray&>(*place->container).items;
      if (place->index >= items.size())
        throw std::out_of_range("Index out of array size");
      items[place->index] = newRef;
    }
    // Contents are copied once, on first sight of the number; later references are only
    // redirected. The walk comes before addObject, so the object is added with its inner
    // references already renumbered.
    if (fresh) {
      auto io = std::make_shared<PdfIndirectObject>(
          std::make_shared<PdfIndirectReference>(target->objectNumber, target->generation));
      io->object = value;
      copyGraph(destination, source, value, nullptr, copied, depth + 1);
      destination->addObject(io, false, 0);
    }
    break;
  }
  default:
    break;
  }
}

}  // namespace

// Changes destinationObject in place, so callers pass a copy and not the source's own object. The
// number map lives for one call: an object shared by two graphs is copied once only if both hang
// under the same destinationObject.
void PdfSigner::goThrough(PdfDocument* destination, PdfDocument* source, std::shared_ptr<PdfObject> destinationObject,
                          std::shared_ptr<PdfObject> sourceObject, prevObj* place)
{
  (void)sourceObject;
  std::map<int, std::shared_ptr<PdfIndirectReference>> copied;
  copyGraph(destination, source, destinationObject, place, copied, 0);
}
