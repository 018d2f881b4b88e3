/*
 * Opens a PDF from its tail and hands out its objects on demand. Opening finds the header and the
 * last startxref, then follows the chain of cross-reference tables and streams, newest first, into
 * crossRefDicts; that order decides which version of an object wins. A lookup by number takes the
 * first section that lists it, parses the object at its offset or out of an object stream, and
 * caches it in the entry, and resolve follows references on top of this. Offsets inside the
 * document count from the header, so headerOffset is added before seeking. PdfDocument::read must
 * come before any lookup, since it fills the sections and sets up the decryption that object
 * streams use.
 */
#include "pdfdocument.h"

#include "pdffilter.h"
#include "pdfparser.h"
#include "pdfsecurity.h"

#include "GenericFile.h"
#include "MemFile.h"
#include "StrUtils.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

const unsigned char kPasswordPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                            0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                            0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// How far back from the end the "startxref" marker is looked for.
constexpr std::int64_t kTailScan = 4096;
// Hops a chain of references may take before it counts as a loop.
constexpr int kMaxReferenceHops = 32;

// Stands in for a free or absent object, so that callers get something to test the type of rather
// than a null pointer.
std::shared_ptr<PdfObject> nullObject()
{
  return std::make_shared<PdfObject>(std::string("null"));
}

// A missing object and one of another type both give nullptr. References are not followed, so an
// indirect integer counts as missing too. The pointer is borrowed and lives only as long as the
// object.
const PdfInteger* asInteger(const std::shared_ptr<PdfObject>& o)
{
  return o && o->type == PDF_TYPE_INTEGER ? static_cast<const PdfInteger*>(o.get()) : nullptr;
}

// A direct /Length that fits the stream reader's hint, else 0 (unknown).
int streamLength(const PdfDictionary& dict)
{
  const PdfInteger* len = asInteger(dict.get("/Length"));
  return len && len->value > 0 && len->value <= INT_MAX ? static_cast<int>(len->value) : 0;
}

// A decimal of digits only, at most `limit`; anything else is refused.
bool parseOffset(const std::string& t, long long limit, long long& out)
{
  // LLONG_MAX has 19 digits, so a longer text is refused before any arithmetic.
  if (t.empty() || t.size() > 19) return false;
  long long v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    // Tests before multiplying, so the value cannot overflow: after 922337203685477580 the digit 7
    // still passes and 8 is refused.
    if (v > (LLONG_MAX - (c - '0')) / 10) return false;
    v = v * 10 + (c - '0');
  }
  if (v > limit) return false;
  // Set only on success; a refused text leaves the caller's variable as it was.
  out = v;
  return true;
}

// Where the header may stand: peers accept up to 1 KiB of other text before
// it and count every offset from the header.
constexpr std::size_t kHeaderScan = 1024;

// The names of a stream's filters; an absent /Filter (or an empty array) is
// none. Anything that is not a name or an array of names is refused.
std::vector<std::string> filterNames(const std::shared_ptr<PdfObject>& filter)
{
  std::vector<std::string> names;
  if (!filter) return names;
  if (filter->type == PDF_TYPE_NAME) {
    names.push_back(static_cast<const PdfName&>(*filter).value);
    return names;
  }
  if (filter->type != PDF_TYPE_ARRAY) throw PdfFmtException("Invalid /Filter of a PDF stream");
  for (const auto& o : static_cast<const PdfArray&>(*filter).items) {
    if (!o || o->type != PDF_TYPE_NAME) throw PdfFmtException("Invalid /Filter of a PDF stream");
    names.push_back(static_cast<const PdfName&>(*o).value);
  }
  return names;
}

// Inflates once when the filters are exactly FlateDecode, nothing when there
// are none; any other filter is a feature the reader does not support.
void applyFilters(const std::vector<std::string>& names, const char* what, std::string& data)
{
  if (names.empty()) return;
  if (names.size() == 1 && names[0] == "/FlateDecode") {
    std::string inflated;
    // Empty data stay empty and are not given to the inflater.
    if (!data.empty()) decompress(data.data(), data.size(), inflated);
    data.swap(inflated);
    return;
  }
  throw PdfFmtException(std::string("Unsupported filter of ") + what + ": " + names[0].substr(0, 64), kPdfUnsupportedCode);
}

void checkObjectNumber(long long n)
{
  if (n < 0 || n > kPdfMaxObjectNumber) throw PdfFmtException("PDF object number out of range");
}

}  // namespace

// ---- buffered input ------------------------------------------------------------

// Reads the caller's file through a window of 64 KiB: the tokenizer asks for
// one byte at a time, and positioning inside the window costs nothing.
struct PdfDocument::Reader : public GenericFile {
  // The caller keeps ownership of the file, which must outlive this reader. Its length is taken
  // once, here.
  explicit Reader(GenericFile* f) : base(f), size(f->length()) {}

  short read(std::uint64_t count, void* buff, std::uint64_t* readCount) override
  {
    if (readCount) *readCount = 0;
    unsigned char* dst = static_cast<unsigned char*>(buff);
    std::uint64_t done = 0;
    // Each turn copies from the window, reads directly or refills the window. At the end of the
    // file the loop stops with a short count and still returns 0, so callers that need every byte
    // must compare the count.
    while (done < count) {
      if (pos >= windowStart && pos < windowStart + static_cast<std::int64_t>(windowLen)) {
        const std::size_t from = static_cast<std::size_t>(pos - windowStart);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, windowLen - from));
        std::memcpy(dst + done, window.data() + from, n);
        done += n;
        pos += static_cast<std::int64_t>(n);
        continue;
      }
      // The base file is positioned before each read, because its own position does not follow
      // `pos`.
      if (base->set_pos(pos) != 0) return -1;
      std::uint64_t got = 0;
      if (count - done >= window.size()) {
        // Large reads go straight to the caller's buffer.
        if (base->read(count - done, dst + done, &got) != 0) return -1;
        done += got;
        pos += static_cast<std::int64_t>(got);
        if (got == 0) break;
        continue;
      }
      if (base->read(window.size(), window.data(), &got) != 0) return -1;
      // The window is described by what was really read; after a read of nothing it is empty and
      // cannot match a position.
      windowStart = pos;
      windowLen = static_cast<std::size_t>(got);
      if (got == 0) break;
    }
    if (readCount) *readCount = done;
    return 0;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t p) override
  {
    // The position just past the last byte is allowed. A negative size, meaning an unknown length,
    // switches the upper bound off.
    if (p < 0 || (size >= 0 && p > size)) return -1;
    pos = p;
    return 0;
  }
  std::int64_t get_pos() const override { return pos; }
  std::int64_t length() const override { return size; }

  GenericFile* base;
  std::int64_t size;
  std::int64_t pos = 0;
  std::vector<unsigned char> window = std::vector<unsigned char>(65536);
  std::int64_t windowStart = 0;
  std::size_t windowLen = 0;
};

std::shared_ptr<CrossRefEntry> CrossRefDictionary::getRef(int n) const
{
  const auto it = entries.find(n);
  return it == entries.end() ? std::shared_ptr<CrossRefEntry>() : it->second;
}

PdfDocument::PdfDocument()
{
  std::memcpy(passwordPadding, kPasswordPadding, sizeof passwordPadding);
}

PdfDocument::~PdfDocument()
{
  // The key is wiped from memory when the document goes away.
  ZeroizeMemory(fileKey, sizeof fileKey);
}

// Makes the reader on first use and again when `input` points to another file, so a window of the
// previous file is never served.
GenericFile* PdfDocument::source()
{
  if (input == nullptr) throw PdfReadException();
  if (!reader_ || reader_->base != input) reader_.reset(new Reader(input));
  return reader_.get();
}

// Looks at one line only, but also makes `file` the document's input, even when the answer is no.
bool PdfDocument::isPdfDocument(GenericFile* file)
{
  input = file;
  if (file == nullptr) return false;
  getLineFromGF(file, headerLine);
  return headerLine.find("%PDF-") != std::string::npos;
}

unsigned long PdfDocument::getCrossRefDictionariesCount() const
{
  return static_cast<unsigned long>(crossRefDicts.size());
}

// Index 0 is the newest section, since loadXref starts at the end of the file and works back.
CrossRefDictionary& PdfDocument::getCrossRefDictionary(int i)
{
  if (i < 0 || static_cast<std::size_t>(i) >= crossRefDicts.size()) throw std::out_of_range("no such section");
  auto it = crossRefDicts.begin();
  std::advance(it, i);
  return *it;
}

// ---- opening -------------------------------------------------------------------

void PdfDocument::read(GenericFile* file)
{
  input = file;
  // Dropped even when the same file is opened again, as its content may have changed behind the
  // old window.
  reader_.reset();
  GenericFile* in = source();
  {
    // The header "%PDF-" may follow other text in the first kilobyte, as
    // peers read it; offsets then count from the header.
    std::string head(kHeaderScan, '\0');
    std::uint64_t got = 0;
    if (in->set_pos(0) != 0 || in->read(head.size(), &head[0], &got) != 0) throw PdfReadException();
    // A file shorter than the scan gives fewer bytes; the search must not run over the filler.
    head.resize(static_cast<std::size_t>(got));
    const std::size_t at = head.find("%PDF-");
    if (at == std::string::npos) throw PdfFmtException("No %PDF- header in the first 1024 bytes of the file");
    headerOffset = static_cast<std::int64_t>(at);
    if (in->set_pos(headerOffset) != 0) throw PdfReadException();
    PdfParser parser(in);
    std::vector<std::string> line;
    parser.getLineTokens(line);
    // The header line has to be a single token, while the second line may be anything but empty
    // and is kept only when it is a comment.
    if (line.size() != 1) throw PdfFmtException("Invalid PDF header line");
    headerLine = line[0];
    parser.getLineTokens(line);
    if (line.empty()) throw PdfFmtException("Invalid PDF header line");
    if (line[0][0] == '%') secondLine = line[0];
  }

  std::string tail;
  std::int64_t tailAt = 0;
  locateStartxref(tail, tailAt);
  MemFile tailFile(tail.empty() ? nullptr : &tail[0], static_cast<long>(tail.size()), 0, 0);
  std::string l;
  getLineFromGF(&tailFile, l);
  if (ZUDAVARUVO::trimmedString(l) != "startxref") throw PdfFmtException("Expected startref");
  getLineFromGF(&tailFile, l);
  long long offset = 0;
  // The offset counts from the header, so it is compared with the length behind the header.
  if (!parseOffset(ZUDAVARUVO::trimmedString(l), LLONG_MAX, offset) || offset >= in->length() - headerOffset)
    throw PdfFmtException("Invalid offset of the cross-reference section: " + ZUDAVARUVO::trimmedString(l).substr(0, 32));
  getLineFromGF(&tailFile, l);
  if (ZUDAVARUVO::trimmedString(l) != "%%EOF") throw PdfFmtException("Expected EOF");
  // The line reader leaves the LF of a CR LF pair for the next line.
  std::size_t used = static_cast<std::size_t>(tailFile.get_pos());
  // Without this step the revision would seem to end between the CR and the LF of its last line.
  if (used > 0 && used < tail.size() && tail[used - 1] == '\r' && tail[used] == '\n') ++used;
  // A position in the file itself, not counted from the header: just after the %%EOF line found
  // above.
  endOfRevisions = tailAt + static_cast<std::int64_t>(used);

  loadXref(offset);

  // The highest number over all sections. A cross-reference stream is an object too, and its own
  // number counts even if its section does not list it.
  lastObjectNumber = 0;
  for (const CrossRefDictionary& s : crossRefDicts) {
    if (s.entries.empty()) continue;
    lastObjectNumber = std::max(lastObjectNumber, s.entries.rbegin()->first);
    if (s.xrefStream && s.xrefStream->reference)
      lastObjectNumber = std::max(lastObjectNumber, s.xrefStream->reference->objectNumber);
  }
  initEncryption();
}

// Finds the last line that reads "startxref" and returns the text from there to the end of the
// file with its position. The scan goes backwards, so in a file with several revisions the newest
// marker is found first.
void PdfDocument::locateStartxref(std::string& tail, std::int64_t& at)
{
  GenericFile* in = source();
  const std::int64_t size = in->length();
  if (size < 0) throw PdfReadException();
  const std::int64_t from = std::max<std::int64_t>(0, size - (kTailScan - 1));
  std::string block(static_cast<std::size_t>(size - from), '\0');
  std::uint64_t got = 0;
  if (in->set_pos(from) != 0) throw PdfReadException();
  if (!block.empty() && (in->read(block.size(), &block[0], &got) != 0 || got != block.size()))
    throw PdfReadException();
  // Backwards over the lines of the tail; a CR LF pair ends one line.
  std::size_t end = block.size();
  // `end` is where the line under test stops, and each line break found moves it back.
  for (std::size_t i = block.size(); i-- > 0;) {
    const char c = block[i];
    if (c != '\r' && c != '\n') continue;
    // The LF has just set `end` to its own place; the CR moves it one further. In
    // "startxref\r\n123" it goes from 10 to 9, so the line tested next is exactly the first nine
    // characters.
    if (c == '\r' && i + 1 < block.size() && block[i + 1] == '\n' && end == i + 1) {
      end = i;
      continue;
    }
    if (ZUDAVARUVO::trimmedString(block.substr(i + 1, end - i - 1)) == "startxref") {
      tail = block.substr(i + 1);
      at = from + static_cast<std::int64_t>(i) + 1;
      return;
    }
    end = i;
  }
  // The first line of the file has no line break before it. When the block starts later in the
  // file, its first line may be cut and is not considered.
  if (from == 0 && ZUDAVARUVO::trimmedString(block.substr(0, end)) == "startxref") {
    tail = block;
    at = from;
    return;
  }
  throw PdfFmtException("Missing 'startxref' marker within the last 4096 bytes of the file");
}

// ---- cross-reference sections --------------------------------------------------

void PdfDocument::loadXref(std::int64_t offset)
{
  GenericFile* in = source();
  for (;;) {
    if (offset < 0 || offset >= in->length() - headerOffset)
      throw PdfFmtException("Invalid offset of the cross-reference section: " + std::to_string(offset));
    // Every offset is visited once, so a /Prev that leads back to an earlier section ends in an
    // error instead of an endless loop.
    if (!visitedSections_.insert(offset).second) throw PdfFmtException("Loop in the cross-reference sections");
    if (in->set_pos(offset + headerOffset) != 0) throw PdfReadException();
    PdfParser parser(in);
    std::vector<std::string> line;
    parser.getLineTokens(line);
    if (line.empty())
      throw PdfFmtException("No cross-reference section at byte " + std::to_string(offset + headerOffset));

    CrossRefDictionary section;
    section.offset = offset;
    // The tokenizer delivers an object header such as "12 0 obj" as one token, which tells a
    // cross-reference stream from a table.
    const bool hasHeader =
        std::any_of(line.begin(), line.end(), [](const std::string& t) { return stringEndsWith(t, " obj"); });
    if (line[0] != "xref" && hasHeader) {
      // The tokens are handed back because the object parser has to see the header itself.
      for (const std::string& t : line) parser.returnToken(t);
      section.xrefStream = loadXrefStream(&parser, section);
      // The cast holds because loadXrefStream refuses anything but a dictionary.
      section.trailer = std::static_pointer_cast<PdfDictionary>(section.xrefStream->object);
    } else {
      if (line[0] == "xref") {
        section.xrefKeyword = true;
        for (std::size_t i = 1; i < line.size(); ++i) parser.returnToken(line[i]);
      } else {
        // A line without the keyword goes to the table reader as it is, so a table may start right
        // with its subsection; xrefKeyword records which form was found.
        for (const std::string& t : line) parser.returnToken(t);
      }
      section.trailer = loadXrefTable(&parser, section);
      // A section may have both a table and a stream. The stream is loaded second into the same
      // entries, so it replaces what the table said about the same number.
      const PdfInteger* stm = asInteger(section.trailer->get("/XRefStm"));
      if (stm) {
        if (stm->value <= 0 || stm->value >= in->length() - headerOffset)
          throw PdfFmtException("Invalid offset of the cross-reference stream: " + std::to_string(stm->value));
        if (!visitedSections_.insert(stm->value).second) throw PdfFmtException("Loop in the cross-reference sections");
        if (in->set_pos(stm->value + headerOffset) != 0) throw PdfReadException();
        PdfParser streamParser(in);
        section.xrefStream = loadXrefStream(&streamParser, section);
        section.xrefStmOffset = stm->value;
      }
    }
    // The pointer stays valid after the section is moved below: it points into the trailer, which
    // the moved section still owns. A /Prev of 0 ends the chain like a missing one.
    const PdfInteger* prev = asInteger(section.trailer->get("/Prev"));
    crossRefDicts.push_back(std::move(section));
    if (prev == nullptr || prev->value == 0) return;
    offset = prev->value;
  }
}

// Tells the lines apart by their tokens: "trailer" ends the table, two numbers open a subsection
// and three tokens are an entry. `start` is the number the next entry gets.
std::shared_ptr<PdfDictionary> PdfDocument::loadXrefTable(PdfParser* parser, CrossRefDictionary& section)
{
  long long start = 0;
  std::vector<std::string> line;
  for (;;) {
    const int eof = parser->getLineTokens(line);
    if (line.empty()) {
      if (eof != 0) throw PdfFmtException("loadXrefTable");
      continue;
    }
    if (line[0] == "trailer") {
      // The dictionary may begin on the same line as the keyword.
      for (std::size_t i = 1; i < line.size(); ++i) parser->returnToken(line[i]);
      auto trailer = std::dynamic_pointer_cast<PdfDictionary>(parser->getPdfObject());
      if (!trailer) throw PdfFmtException("loadXrefTable. trailer is not a dictionary");
      return trailer;
    }
    if (line.size() == 2) {
      long long count = 0;
      // The count is checked but does not limit the entries; the next two-token line or the
      // trailer ends a subsection. After "5 2" the following entries describe objects 5 and 6.
      if (!parseOffset(line[0], kPdfMaxObjectNumber, start) || !parseOffset(line[1], kPdfMaxObjectNumber + 1LL, count))
        throw PdfFmtException("loadXrefTable. invalid subsection");
      continue;
    }
    if (line.size() != 3) throw PdfFmtException("loadXrefTable. invalid tokens count");
    long long offset = 0;
    long long generation = 0;
    // The head of the free list may carry generation 65536 (peers accept it).
    if (!parseOffset(line[0], LLONG_MAX, offset) || !parseOffset(line[1], line[2] == "f" ? 65536 : 65535, generation))
      throw PdfFmtException("loadXrefTable. invalid entry");
    if (line[2] != "n" && line[2] != "f") throw PdfFmtException("loadXrefTable. invalid xref type");
    // Checked for every entry, because `start` grows with each of them and may leave the range
    // after a valid subsection header.
    checkObjectNumber(start);
    auto e = std::make_shared<CrossRefEntry>();
    e->offset = static_cast<std::uint64_t>(offset);
    e->generation = static_cast<int>(std::min<long long>(generation, 65535));
    e->type = line[2][0];
    // Within a section the last entry for a number wins.
    section.entries[static_cast<int>(start)] = e;
    ++start;
  }
}

// Fills the entries of `section` from the rows of the stream and returns the stream's object,
// whose dictionary may also serve as the trailer. The data are inflated first and the predictor
// undone after that, the reverse of how they were made.
std::shared_ptr<PdfIndirectObject> PdfDocument::loadXrefStream(PdfParser* parser, CrossRefDictionary& section)
{
  auto io = std::dynamic_pointer_cast<PdfIndirectObject>(parser->getPdfObject());
  if (!io) throw PdfFmtException();
  auto dict = std::dynamic_pointer_cast<PdfDictionary>(io->object);
  if (!dict) throw PdfFmtException();
  const auto type = dict->get("/Type");
  if (!type || (type->type != PDF_TYPE_NAME && type->type != PDF_TYPE_STRING))
    throw PdfFmtException("Invalid /Type object");
  if (static_cast<const PdfValue&>(*type).value != "/XRef") throw PdfFmtException();
  if (!dict->stream) throw PdfFmtException();
  checkObjectNumber(io->reference->objectNumber);

  std::string data = dict->stream->getData(streamLength(*dict));
  applyFilters(filterNames(dict->get("/Filter")), "a cross-reference stream", data);
  auto parms = std::dynamic_pointer_cast<PdfDictionary>(dict->get("/DecodeParms"));
  if (parms) {
    std::string decoded;
    decodePredictor(*parms, data, decoded);
    data.swap(decoded);
  }

  const PdfInteger* size = asInteger(dict->get("/Size"));
  if (!size || size->value < 0 || size->value > kPdfMaxObjectNumber + 1)
    throw PdfFmtException("Invalid /Size of a cross-reference stream");
  std::vector<long long> index;
  auto indexArray = std::dynamic_pointer_cast<PdfArray>(dict->get("/Index"));
  if (indexArray) {
    if (indexArray->items.size() % 2 != 0) throw PdfFmtException("Invalid /Index of a cross-reference stream");
    for (const auto& o : indexArray->items) {
      const PdfInteger* v = asInteger(o);
      if (!v || v->value < 0) throw PdfFmtException("Invalid /Index of a cross-reference stream");
      index.push_back(v->value);
    }
  } else {
    // Without /Index there is one range: from object 0, as many rows as /Size says.
    index = {0, size->value};
  }
  auto w = std::dynamic_pointer_cast<PdfArray>(dict->get("/W"));
  if (!w) throw PdfFmtException();
  if (w->items.size() < 3) throw PdfFmtException("Invalid /W of a cross-reference stream");
  int widths[3];
  for (unsigned i = 0; i < 3; ++i) {
    const PdfInteger* v = asInteger(w->get(i));
    // A field of more than 8 bytes would not fit the 64-bit value it is gathered in.
    if (!v || v->value < 0 || v->value > 8) throw PdfFmtException("Invalid /W of a cross-reference stream");
    widths[i] = static_cast<int>(v->value);
  }
  const std::size_t rowWidth = static_cast<std::size_t>(widths[0] + widths[1] + widths[2]);
  // Rows of no bytes would make the division below a division by zero.
  if (rowWidth == 0) throw PdfFmtException("Invalid /W of a cross-reference stream");
  usesXrefStreams = true;

  std::size_t at = 0;
  // Reads one big-endian field and moves on: 01 2C gives 300. A field of width 0 takes its default
  // without using data, which makes the type 1 when the first width is 0. The caller must have
  // made sure that a whole row is left.
  const auto field = [&](int width, std::uint64_t empty) {
    if (width == 0) return empty;
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(data[at++]);
    return v;
  };
  for (std::size_t p = 0; p < index.size(); p += 2) {
    const long long first = index[p];
    // The rows the data hold bound the loop, whatever the count claims.
    const long long count = std::min<long long>(index[p + 1], static_cast<long long>((data.size() - at) / rowWidth));
    // The first number is not negative, so checking the last one covers the whole range.
    if (count > 0) checkObjectNumber(first + count - 1);
    for (long long i = 0; i < count; ++i) {
      const std::uint64_t kind = field(widths[0], 1);
      const std::uint64_t f2 = field(widths[1], 0);
      const std::uint64_t f3 = field(widths[2], 0);
      auto e = std::make_shared<CrossRefEntry>();
      // With widths 1, 2 and 1, the row 01 01 2C 00 is an object at offset 300 with generation 0,
      // and 02 00 0A 03 is item 3 of object stream 10.
      if (kind == 1) {
        if (f2 > static_cast<std::uint64_t>(INT64_MAX)) throw PdfFmtException("PDF object offset out of range");
        if (f3 > 65535) throw PdfFmtException("PDF generation number out of range");
        e->type = 'n';
        e->offset = f2;
        e->generation = static_cast<int>(f3);
      } else if (kind == 2) {
        // A number beyond the limit is turned into -1 so that the check refuses it before the
        // value is narrowed.
        checkObjectNumber(f2 > static_cast<std::uint64_t>(kPdfMaxObjectNumber) ? -1 : static_cast<long long>(f2));
        e->compressed = true;
        e->streamNumber = static_cast<int>(f2);
        e->indexInStream = f3;
      } else if (kind == 0) {
        e->type = 'f';
        e->generation = static_cast<int>(std::min<std::uint64_t>(f3, 65535));
      } else {
        throw PdfFmtException("Invalid cross-reference stream entry");
      }
      section.entries[static_cast<int>(first + i)] = e;
    }
  }
  return io;
}

// Undoes the row-wise differences applied before compression. Without /Predictor, or with 1, the
// data pass unchanged. For 10 to 15 the exact number does not matter, because each row begins with
// a byte that names its own filter.
void PdfDocument::decodePredictor(PdfDictionary& parms, const std::string& in, std::string& out)
{
  const PdfInteger* predictor = asInteger(parms.get("/Predictor"));
  if (!predictor || predictor->value == 1) {
    out = in;
    return;
  }
  if (predictor->value != 2 && (predictor->value < 10 || predictor->value > 15))
    throw PdfFmtException("Unsupported predictor " + std::to_string(predictor->value), kPdfUnsupportedCode);
  const auto value = [&](const char* key, long long fallback) {
    const PdfInteger* v = asInteger(parms.get(key));
    return v ? static_cast<long long>(v->value) : fallback;
  };
  const long long columns = value("/Columns", 1);
  const long long colors = value("/Colors", 1);
  const long long bits = value("/BitsPerComponent", 8);
  if (colors < 1 || colors > 32 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16))
    throw PdfFmtException("Invalid predictor parameters");
  // A row cannot be longer than the data that hold it.
  if (columns < 1 || columns > static_cast<long long>(in.size()) * 8) throw PdfFmtException("Invalid predictor parameters");
  // The distance to the same component of the pixel on the left, at least one byte: three colours
  // of 8 bits give 3, a single bit gives 1.
  const std::size_t bpp = static_cast<std::size_t>(std::max<long long>(1, colors * bits / 8));
  // Rounded up to whole bytes, so 10 columns of one bit take 2 bytes.
  const std::size_t rowLen = static_cast<std::size_t>((columns * colors * bits + 7) / 8);
  if (predictor->value == 2) {
    // TIFF predictor 2: each component is the difference from the one to
    // its left in the same row; rows carry no tag byte.
    if (bits != 8 && bits != 16)
      throw PdfFmtException("Unsupported TIFF predictor with " + std::to_string(bits) + " bits", kPdfUnsupportedCode);
    // Keeps whole rows only; an incomplete last one is dropped.
    std::string result = in.substr(0, in.size() - in.size() % rowLen);
    const std::size_t step = static_cast<std::size_t>(colors * bits / 8);
    for (std::size_t row = 0; row < result.size(); row += rowLen) {
      unsigned char* r = reinterpret_cast<unsigned char*>(&result[row]);
      if (bits == 8) {
        // Going left to right in place, the byte at the left is already decoded: 10, 5, 5 becomes
        // 10, 15, 20.
        for (std::size_t i = step; i < rowLen; ++i) r[i] = static_cast<unsigned char>(r[i] + r[i - step]);
      } else {
        for (std::size_t i = step; i + 1 < rowLen; i += 2) {
          // Both bytes are added as one big-endian number so that the carry passes between them:
          // 01 FF followed by the difference 00 01 gives 02 00. Larger sums wrap at 65536.
          const unsigned sum = ((unsigned(r[i]) << 8 | r[i + 1]) + (unsigned(r[i - step]) << 8 | r[i - step + 1])) & 0xFFFF;
          r[i] = static_cast<unsigned char>(sum >> 8);
          r[i + 1] = static_cast<unsigned char>(sum & 0xFF);
        }
      }
    }
    out.swap(result);
    return;
  }
  // The first row has nothing above it and is decoded against zeros.
  std::vector<unsigned char> prev(rowLen, 0);
  std::vector<unsigned char> row(rowLen, 0);
  std::string result;
  result.reserve(in.size());
  std::size_t at = 0;
  while (at < in.size()) {
    const unsigned char filter = static_cast<unsigned char>(in[at++]);
    if (in.size() - at < rowLen) break;  // an incomplete last row is dropped
    std::memcpy(row.data(), in.data() + at, rowLen);
    at += rowLen;
    for (std::size_t i = 0; i < rowLen; ++i) {
      // `left` comes from the row being decoded and `up` from the finished row above; bytes before
      // the first pixel count as 0.
      const int left = i >= bpp ? row[i - bpp] : 0;
      const int up = prev[i];
      const int upLeft = i >= bpp ? prev[i - bpp] : 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          row[i] = static_cast<unsigned char>(row[i] + left);
          break;
        case 2:
          row[i] = static_cast<unsigned char>(row[i] + up);
          break;
        case 3:
          row[i] = static_cast<unsigned char>(row[i] + (left + up) / 2);
          break;
        case 4: {
          // The neighbour closest to left + up - upLeft is the prediction, with ties going to left
          // and then to up. For left 10, up 20 and upLeft 12, p is 18, the distances are 8, 2 and
          // 6, and 20 is added.
          const int p = left + up - upLeft;
          const int pa = std::abs(p - left);
          const int pb = std::abs(p - up);
          const int pc = std::abs(p - upLeft);
          const int pred = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upLeft);
          row[i] = static_cast<unsigned char>(row[i] + pred);
          break;
        }
        default:
          throw PdfFmtException("Invalid predictor filter byte");
      }
    }
    result.append(reinterpret_cast<const char*>(row.data()), rowLen);
    // The decoded row becomes the one above; the other buffer is overwritten by the next row.
    prev.swap(row);
  }
  out.swap(result);
}

// ---- objects -------------------------------------------------------------------

std::shared_ptr<PdfObject> PdfDocument::parseAt(std::uint64_t offset)
{
  GenericFile* in = source();
  // The first test leaves room for headerOffset, so the sum in the second one cannot overflow.
  if (offset >= static_cast<std::uint64_t>(INT64_MAX) - static_cast<std::uint64_t>(headerOffset) ||
      static_cast<std::int64_t>(offset) + headerOffset >= in->length())
    throw PdfFmtException("PDF object offset outside the file");
  if (in->set_pos(static_cast<std::int64_t>(offset) + headerOffset) != 0) throw PdfReadException();
  PdfParser parser(in);
  // An indirect /Length is resolved once; a length that itself needs a
  // length is refused rather than followed.
  static thread_local int resolving = 0;
  // The parser calls this when a stream's /Length is a reference; -1 tells it that the length is
  // not known. A format error on the way also gives -1, so the stream itself can still be read.
  parser.resolveLength = [this](int n, int) -> std::int64_t {
    if (resolving > 0) return -1;
    ++resolving;
    // The destructor lowers the counter on every way out, exceptions included; otherwise later
    // lengths on this thread would all be refused.
    struct Leave {
      ~Leave() { --resolving; }
    } leave;
    try {
      auto v = resolve(getObject(n));
      const PdfInteger* i = asInteger(v);
      return i && i->value >= 0 ? i->value : -1;
    } catch (const PdfFmtException&) {
      return -1;
    }
  };
  return parser.getPdfObject();
}

// For entries that have an offset of their own. A parsed object is cached in the entry, so later
// calls return the same shared object and see changes made to it.
std::shared_ptr<PdfObject> PdfDocument::getObject(CrossRefEntry* e)
{
  if (e == nullptr) throw PdfFmtException();
  if (e->object) return e->object;
  if (e->type == 'f') return nullObject();
  // Reached when the entry of an object stream is itself listed as compressed, which would need a
  // second stream to read the first.
  if (e->compressed) throw PdfFmtException("PDF object stream inside an object stream");
  // A damaged object is reported with where it was looked for.
  const std::string where = " (the object listed at byte " + std::to_string(e->offset + headerOffset) + ")";
  std::shared_ptr<PdfObject> o;
  try {
    o = parseAt(e->offset);
  } catch (const PdfFmtException& f) {
    // An error with its own code, such as an unsupported feature, passes unchanged; only a general
    // one gets the position added.
    if (f.code != 0) throw;
    throw PdfFmtException(f.what() + where);
  }
  if (o->type != PDF_TYPE_INDIRECT_OBJECT) throw PdfFmtException("No PDF object at the listed offset" + where);
  // Cached only after the check, so a failed object is tried anew on the next call.
  e->object = o;
  return o;
}

std::shared_ptr<PdfObject> PdfDocument::getObject(int n)
{
  // The sections stand newest first, and the first one that lists the number decides. If it lists
  // the number as free, the result is the null object even when an older section still has an
  // offset for it.
  for (CrossRefDictionary& s : crossRefDicts) {
    auto e = s.getRef(n);
    if (!e) continue;
    // A cached object of a compressed entry may belong to another number
    // when the entry names a stream that does not hold it.
    if (e->compressed) return getObjectFromStream(e.get(), n);
    return getObject(e.get());
  }
  // A number that no section lists throws, unlike a free one.
  throw PdfFmtException();
}

std::shared_ptr<PdfObject> PdfDocument::getObjectFromStream(CrossRefEntry* e, int n)
{
  if (e == nullptr) throw PdfFmtException();
  // Tries each section that lists the stream, because a section's load fills only that section's
  // own entries.
  for (CrossRefDictionary& s : crossRefDicts) {
    auto streamEntry = s.getRef(e->streamNumber);
    if (!streamEntry) continue;
    if (!streamEntry->streamLoaded) {
      // Marked first, so that a stream listing itself cannot recurse.
      streamEntry->streamLoaded = true;
      loadObjectStream(&s, streamEntry.get(), e->streamNumber);
    }
    // The section's own entry for n, when the stream's header agrees.
    auto own = s.getRef(n);
    // All parts must agree: the section puts n into this stream, and the stream's header names n
    // at the index of the entry. Otherwise the object cached there belongs to another number, and
    // the next section is tried.
    if (own && own->compressed && own->streamNumber == e->streamNumber && own->numberInStream == n && own->object)
      return own->object;
  }
  throw PdfFmtException();
}

// Decodes the stream once and gives every entry of the section that points into it its object, so
// later lookups need no parsing. A format error leaves as an exception, and the caller's
// streamLoaded mark keeps the load from being repeated for this entry.
void PdfDocument::loadObjectStream(CrossRefDictionary* section, CrossRefEntry* streamEntry, int streamNumber)
{
  auto io = std::dynamic_pointer_cast<PdfIndirectObject>(getObject(streamEntry));
  auto dict = io ? std::dynamic_pointer_cast<PdfDictionary>(io->object) : nullptr;
  if (!dict || !dict->stream) throw PdfFmtException();
  const PdfInteger* first = asInteger(dict->get("/First"));
  const PdfInteger* count = asInteger(dict->get("/N"));
  if (!first || !count || first->value < 0 || count->value < 0) throw PdfFmtException();
  if (first->value > INT_MAX || count->value > INT_MAX) throw PdfFmtException("Invalid object stream header");
  const std::string& raw = dict->stream->getData(streamLength(*dict));
  const std::vector<std::string> filters = filterNames(dict->get("/Filter"));

  // In an encrypted document the stream is decrypted first; a stream that
  // does not decrypt and decode is tried as plain data (identity filters).
  std::string data;
  bool decrypted = false;
  if (fileKeyLength != 0) {
    try {
      std::string plain;
      // The key depends on the number of the stream object itself, not on the objects inside it.
      if (decryptStream(this, raw.data(), static_cast<long>(raw.size()), &plain, io->reference->objectNumber,
                        io->reference->generation)) {
        applyFilters(filters, "an object stream", plain);
        data.swap(plain);
        decrypted = true;
      }
    } catch (const PdfFmtException&) {
    }
  }
  if (!decrypted) {
    data = raw;
    applyFilters(filters, "an object stream", data);
  }
  auto parms = std::dynamic_pointer_cast<PdfDictionary>(dict->get("/DecodeParms"));
  if (parms) {
    std::string decoded;
    decodePredictor(*parms, data, decoded);
    data.swap(decoded);
  }
  if (data.size() < static_cast<std::size_t>(first->value)) throw PdfFmtException();

  // The header: pairs of object number and offset behind /First.
  std::string header = data.substr(0, static_cast<std::size_t>(first->value));
  // Any white space may part the numbers, but the split below knows only the space.
  for (char& c : header)
    if (c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0') c = ' ';
  std::vector<std::string> words;
  for (const std::string& w : split(header, ' '))
    if (!w.empty()) words.push_back(w);
  // Every object the stream claims needs its pair in the header.
  if (static_cast<std::size_t>(count->value) > words.size() / 2) throw PdfFmtException("Invalid object stream header");
  const std::size_t n = static_cast<std::size_t>(count->value);
  std::vector<int> numbers(n);
  std::vector<std::size_t> offsets(n);
  const std::size_t body = data.size() - static_cast<std::size_t>(first->value);
  // With /First 10 and the header "11 0 12 25", object 11 starts at byte 10 of the data and object
  // 12 at byte 35.
  for (std::size_t i = 0; i < n; ++i) {
    long long number = 0;
    long long off = 0;
    if (!parseOffset(words[2 * i], kPdfMaxObjectNumber, number) || !parseOffset(words[2 * i + 1], INT_MAX, off) ||
        static_cast<std::size_t>(off) > body)
      throw PdfFmtException("Invalid object stream header");
    numbers[i] = static_cast<int>(number);
    offsets[i] = static_cast<std::size_t>(off);
  }

  // The offsets need not ascend, so a sorted copy is used to find where each object ends.
  std::vector<std::size_t> sorted(offsets);
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::shared_ptr<PdfObject>> objects(n);
  // The members of every object stream of the section, gathered once.
  auto& members = streamMembers_[section];
  if (members.empty())
    for (const auto& kv : section->entries)
      if (kv.second->compressed) members.emplace(kv.second->streamNumber, kv.second.get());
  const auto range = members.equal_range(streamNumber);
  for (auto it = range.first; it != range.second; ++it) {
    CrossRefEntry& c = *it->second;
    // An index beyond the header's pairs is skipped; the entry stays without an object and its
    // lookup fails.
    if (c.indexInStream >= n) continue;
    const std::size_t i = static_cast<std::size_t>(c.indexInStream);
    // Several entries may name the same index; the object is parsed once and shared by them.
    if (!objects[i]) {
      // Each object is read from its own slice, so that the look-ahead of
      // the parser stays inside it.
      const std::size_t from = static_cast<std::size_t>(first->value) + offsets[i];
      // The next larger offset ends the slice, and equal offsets share one. In the example, object
      // 11 has bytes 10 to 35 and object 12 the rest.
      const auto next = std::upper_bound(sorted.begin(), sorted.end(), offsets[i]);
      const std::size_t to = next == sorted.end() ? data.size() : static_cast<std::size_t>(first->value) + *next;
      std::string slice = data.substr(from, to - from);
      MemFile sliceFile(slice.empty() ? nullptr : &slice[0], static_cast<long>(slice.size()), 0, 0);
      PdfParser parser(&sliceFile);
      auto content = parser.getPdfObject();
      // A stream, an object header or a keyword other than null cannot be a member here.
      if (content->type == PDF_TYPE_STREAM || content->type == PDF_TYPE_INDIRECT_OBJECT ||
          (content->type == PDF_TYPE_KEYWORD && content->keyword != "null"))
        throw PdfFmtException("Invalid object in an object stream");
      // Objects in a stream carry no generation of their own, so 0 is set.
      auto wrapped = std::make_shared<PdfIndirectObject>(std::make_shared<PdfIndirectReference>(numbers[i], 0));
      wrapped->object = content;
      objects[i] = wrapped;
    }
    c.object = objects[i];
    // The number from the header, which getObjectFromStream compares with the one asked for.
    c.numberInStream = numbers[i];
    c.inEncryptedStream = decrypted;
  }
}

// Follows references and unwraps indirect objects until a direct value is left, so callers never
// get either kind back. A null pointer, given or met on the way, becomes the null object.
std::shared_ptr<PdfObject> PdfDocument::resolve(const std::shared_ptr<PdfObject>& o)
{
  std::shared_ptr<PdfObject> cur = o;
  // A reference normally takes two hops, one to fetch the object and one to unwrap it, so a chain
  // of 15 references still resolves within the 32.
  for (int hop = 0; cur && hop < kMaxReferenceHops; ++hop) {
    if (cur->type == PDF_TYPE_INDIRECT_REFERENCE) {
      cur = getObject(static_cast<const PdfIndirectReference&>(*cur).objectNumber);
    } else if (cur->type == PDF_TYPE_INDIRECT_OBJECT) {
      cur = static_cast<const PdfIndirectObject&>(*cur).object;
    } else {
      return cur;
    }
  }
  if (!cur) return nullObject();
  throw PdfFmtException("PDF references form a loop");
}
