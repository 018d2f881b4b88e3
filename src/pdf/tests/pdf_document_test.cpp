// Documents opened from files of several producers and checked against
// qpdf's view of them: the cross-reference listing, every object, the
// filtered stream data and the file key; then the edge cases of the reader.
#include "pdf_docutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace pdftest;

namespace {

// One row of qpdf's listing. The flag decides how the two numbers are read: an uncompressed row
// holds a byte offset and a generation, a compressed one the number of its object stream and the
// position inside it.
struct XrefRow {
  bool compressed;
  long a;  // offset or object stream
  long b;  // generation or index
};

// Keys are object numbers, so a number printed twice keeps its last row. Lines in neither of the
// two forms are ignored. Output without a usable line gives an empty map, which checkAgainstQpdf
// refuses by asking for at least three rows.
std::map<int, XrefRow> qpdfXref(const std::string& path)
{
  std::map<int, XrefRow> rows;
  std::istringstream lines(suitetest::runCommand("qpdf --show-xref " + quoted(path)));
  std::string line;
  while (std::getline(lines, line)) {
    int n = 0;
    int g = 0;
    long a = 0;
    long b = 0;
    // The count sscanf returns tells the two forms apart. For "5/0: compressed; ..." this first
    // pattern converts 5 and 0, then fails on the word "uncompressed" and returns 2, so the second
    // pattern is tried and must convert all four numbers.
    if (std::sscanf(line.c_str(), "%d/%d: uncompressed; offset = %ld", &n, &g, &a) == 3)
      rows[n] = XrefRow{false, a, g};
    else if (std::sscanf(line.c_str(), "%d/%d: compressed; stream = %ld, index = %ld", &n, &g, &a, &b) == 4)
      rows[n] = XrefRow{true, a, b};
  }
  return rows;
}

// The newest entry of n, as a reader resolves it.
std::shared_ptr<CrossRefEntry> newest(PdfDocument& doc, int n)
{
  // The sections stand newest first, so the first hit hides older entries of the same number.
  // Searching in the other order would return replaced objects after an update.
  for (CrossRefDictionary& s : doc.crossRefDicts)
    if (auto e = s.getRef(n)) return e;
  // No section lists the number. The caller asserts on this before it reads the entry.
  return nullptr;
}

// Decrypts the strings of one object as qpdf shows them.
std::function<std::string(const std::string&)> stringsOf(PdfDocument& doc, int n, int gen, bool encrypted)
{
  // The document is captured by reference, so the returned function must not outlive it. The
  // number and generation are copied because the older standard ciphers mix them into the key of
  // each object.
  return [&doc, n, gen, encrypted](const std::string& bytes) {
    if (!encrypted) return bytes;
    std::string out;
    // A failed decryption yields an empty string instead of ending the test, so it shows up as a
    // mismatch with qpdf's text for that object.
    if (!decryptStream(&doc, bytes.data(), static_cast<long>(bytes.size()), &out, n, gen)) return std::string();
    return out;
  };
}

bool isFlateOnly(PdfDictionary& d)
{
  // Accepts a missing /Filter or the single name /FlateDecode, without /DecodeParms. An array is
  // turned down even if it holds just /FlateDecode, so the data of such a stream are not compared.
  auto f = d.get("/Filter");
  return !d.get("/DecodeParms") && (!f || (f->type == PDF_TYPE_NAME && static_cast<PdfName&>(*f).value == "/FlateDecode"));
}

// Returns void because the ASSERT macros need it. A fatal failure leaves just this function, so
// the calling loops go on to the next producer or file.
void checkAgainstQpdf(const std::string& path, const char* producer)
{
  SCOPED_TRACE(producer);
  const std::string bytes = suitetest::readFile<std::string>(path);
  ASSERT_FALSE(bytes.empty());
  // The document is borrowed from od, which therefore has to live until the end of the function.
  OpenDoc od(bytes);
  PdfDocument& doc = od.doc;

  const std::map<int, XrefRow> xref = qpdfXref(path);
  // An empty or unreadable listing would make both loops below run zero times and compare nothing.
  ASSERT_GE(xref.size(), 3u);
  int highest = 0;
  for (const auto& row : xref) {
    SCOPED_TRACE(row.first);
    highest = std::max(highest, row.first);
    auto e = newest(doc, row.first);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->compressed, row.second.compressed);
    if (row.second.compressed) {
      EXPECT_EQ(e->streamNumber, row.second.a);
      EXPECT_EQ(static_cast<long>(e->indexInStream), row.second.b);
    } else {
      EXPECT_EQ(static_cast<long>(e->offset), row.second.a);
      EXPECT_EQ(e->generation, row.second.b);
    }
  }
  // Not an equality, since the reader may count numbers the listing lacks.
  // CrossReferenceStreamRows shows this: its rows stop at object 2, yet the stream's own number
  // makes the highest 9.
  EXPECT_GE(doc.lastObjectNumber, highest);

  // The file key, for encrypted files.
  const bool encrypted = doc.fileKeyLength != 0;
  std::string keyText;
  if (encrypted) {
    std::istringstream lines(suitetest::runCommand("qpdf --show-encryption-key --show-encryption " + quoted(path)));
    std::string line;
    // The prefix is 17 characters long, so substr(17) leaves the bare hex digits. If qpdf prints
    // no such line, keyText stays empty and the comparison below fails, because the file key has
    // at least one byte here.
    while (std::getline(lines, line))
      if (line.rfind("Encryption key = ", 0) == 0) keyText = line.substr(17);
    EXPECT_EQ(hexOf(std::string(reinterpret_cast<const char*>(doc.fileKey), doc.fileKeyLength)), keyText);
  }
  // Stays 0 when the file has no /Encrypt or holds it directly in the trailer. Number 0 heads the
  // list of free objects, so it cannot exclude a real object by mistake.
  int encryptNumber = 0;
  if (auto enc = doc.crossRefDicts.front().trailer->get("/Encrypt"))
    if (enc->type == PDF_TYPE_INDIRECT_REFERENCE) encryptNumber = static_cast<PdfIndirectReference&>(*enc).objectNumber;

  const auto identity = [](const std::string& s) { return s; };
  int streams = 0;
  for (const auto& row : xref) {
    const int n = row.first;
    SCOPED_TRACE(n);
    // A free entry resolves to a plain null object, for which this cast gives a null pointer. Each
    // number qpdf lists must therefore lead to a real indirect object.
    auto io = std::dynamic_pointer_cast<PdfIndirectObject>(doc.getObject(n));
    ASSERT_TRUE(io);
    std::string shown = suitetest::runCommand("qpdf --show-object=" + std::to_string(n) + " " + quoted(path));
    const std::string marker = "Dictionary:\n";
    // For a stream, qpdf prints a lead-in ending in this marker before the dictionary. The cut
    // leaves text that parses as one object; other objects have no marker and are parsed whole.
    if (shown.find(marker) != std::string::npos) shown = shown.substr(shown.find(marker) + marker.size());
    auto theirs = parsed(shown);
    // Strings are encrypted per object, except inside object streams and
    // the encryption dictionary itself.
    auto d = std::dynamic_pointer_cast<PdfDictionary>(io->object);
    auto type = d ? d->get("/Type") : nullptr;
    // Cross-reference streams are a third exception: the PDF standard leaves them unencrypted,
    // since a reader needs them before it can set up the key.
    const bool xrefStream = type && type->type == PDF_TYPE_NAME && static_cast<PdfName&>(*type).value == "/XRef";
    const bool cipherStrings = encrypted && !row.second.compressed && n != encryptNumber && !xrefStream;
    // Works on a copy because the stream is detached next. qpdf's text holds just the dictionary,
    // while the document's own object must keep its stream for the data check further down.
    std::unique_ptr<PdfObject> ours(io->object->clone());
    if (ours->type == PDF_TYPE_DICTIONARY) static_cast<PdfDictionary&>(*ours).stream.reset();
    // Only our side goes through the decrypting function, as qpdf already shows strings in the
    // clear. Both sides pass through canonical, so the comparison is of equal forms and not of raw
    // spelling.
    EXPECT_EQ(canonical(std::shared_ptr<PdfObject>(std::move(ours)), stringsOf(doc, n, io->reference->generation, cipherStrings)),
              canonical(theirs, identity));

    if (!d || !d->stream || !isFlateOnly(*d)) continue;
    // The rows of such a stream were compared one by one in the first loop, and its data must not
    // go through the decryption below.
    if (xrefStream) continue;
    // /Length may be a reference to another object, so it is resolved first. If it does not lead
    // to an integer, 0 is passed to getData and the size check is left out.
    auto len = std::dynamic_pointer_cast<PdfInteger>(doc.resolve(d->get("/Length")));
    const std::string raw = d->stream->getData(len ? len->value : 0);
    if (len) {
      EXPECT_EQ(raw.size(), static_cast<std::size_t>(len->value));
    }
    // Three ways to plain data: decompress also decrypts when it is given the document,
    // decryptStream serves encrypted data without a filter, and all else is taken as it stands.
    // Passing the document for an unencrypted file would ask for decryption with no key, hence the
    // null pointer.
    std::string data;
    if (d->get("/Filter"))
      decompress(raw, data, encrypted ? &doc : nullptr, n, io->reference->generation);
    else if (encrypted)
      decryptStream(&doc, raw.data(), static_cast<long>(raw.size()), &data, n, io->reference->generation);
    else
      data = raw;
    EXPECT_EQ(data, suitetest::runCommand("qpdf --show-object=" + std::to_string(n) + " --filtered-stream-data " +
                                          quoted(path)));
    ++streams;
  }
  // Guards against a file whose streams were all skipped above, which would otherwise pass without
  // any data having been compared.
  EXPECT_GE(streams, 1);
}

TEST(PdfDocumentRead, ProducersAgreeWithQpdf)
{
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("base.pdf"), baseDocument());
  for (const Producer& p : producers()) {
    SUITE_APPLY_NEED(needOf(p));
    std::string out;
    // The old out.pdf is removed first, so a producer that writes nothing cannot pass on the
    // result of the one before it. A failing command ends the whole test here, unlike a failure
    // inside checkAgainstQpdf.
    ASSERT_TRUE(suitetest::run(dir, std::string("rm -f out.pdf && ") + p.command, out)) << p.name << out;
    checkAgainstQpdf(dir.file("out.pdf"), p.name);
  }
}

// The base file with two updates appended by hand: the first replaces the
// catalog and adds object 7, the second replaces object 7 again.
std::string twoUpdates()
{
  std::string text = baseDocument();
  // The marker with its newline is 10 characters long. stoul stops at the line end after the
  // digits, which gives the offset of the base section for the first /Prev.
  const std::size_t firstXref = std::stoul(text.substr(text.rfind("startxref\n") + 10));
  // Each offset is the size of the text just before the object is appended. Taking it after the
  // append would point the table behind the object.
  std::size_t catalog = text.size();
  text += "1 0 obj\n<</Pages 2 0 R/Type /Catalog/Version /1.7>>\nendobj\n";
  std::size_t seven = text.size();
  text += "7 0 obj\n(first)\nendobj\n";
  std::size_t x1 = text.size();
  // Two subsections: "0 2" covers objects 0 and 1, "7 1" covers object 7 alone. Objects 2 to 6 are
  // reached through /Prev in the base section.
  text += "xref\n0 2\n" + FileBuilder::entry(0, 65535, 'f') + FileBuilder::entry(catalog, 0, 'n') + "7 1\n" +
          FileBuilder::entry(seven, 0, 'n') + "trailer\n<</Info 6 0 R/Prev " + std::to_string(firstXref) +
          "/Root 1 0 R/Size 8>>\nstartxref\n" + std::to_string(x1) + "\n%%EOF\n";
  seven = text.size();
  text += "7 0 obj\n(second)\nendobj\n";
  const std::size_t x2 = text.size();
  // Lists object 7 alone, so the new catalog is found one step back and the rest two steps back.
  // The \r\n endings after this trailer differ from those of the first update, so one file holds
  // both kinds.
  text += "xref\n7 1\n" + FileBuilder::entry(seven, 0, 'n') + "trailer\n<</Info 6 0 R/Prev " + std::to_string(x1) +
          "/Root 1 0 R/Size 8>>\r\nstartxref\r\n" + std::to_string(x2) + "\r\n%%EOF\r\n";
  return text;
}

TEST(PdfDocumentRead, HandMadeFilesAgreeWithQpdf)
{
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("hybrid.pdf"), hybridDocument());
  suitetest::writeFile(dir.file("updates.pdf"), twoUpdates());
  std::string out;
  // The files are first proved valid by qpdf itself, warnings included. A later disagreement then
  // points at the reader and not at a badly built file.
  for (const char* f : {"hybrid.pdf", "updates.pdf"}) {
    EXPECT_TRUE(suitetest::run(dir, std::string("qpdf --check ") + f, out)) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  }
  checkAgainstQpdf(dir.file("hybrid.pdf"), "hybrid");
  checkAgainstQpdf(dir.file("updates.pdf"), "two updates");
}

TEST(PdfDocumentRead, SectionsOfHybridsAndUpdates)
{
  {
    OpenDoc od(hybridDocument());
    // The table and the stream that its trailer names count as one section, so both flags below
    // are set on the same dictionary.
    ASSERT_EQ(od.doc.getCrossRefDictionariesCount(), 1u);
    CrossRefDictionary& s = od.doc.getCrossRefDictionary(0);
    EXPECT_TRUE(s.xrefKeyword);
    EXPECT_TRUE(s.xrefStream);
    EXPECT_NE(s.xrefStmOffset, 0);
    EXPECT_TRUE(od.doc.usesXrefStreams);
    // Object 6 is listed as compressed, which a classic table cannot express, so its entry must
    // have come from the stream part.
    ASSERT_TRUE(s.getRef(6));
    EXPECT_TRUE(s.getRef(6)->compressed);
    EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(6))), "<</Title (hybrid)>>");
    EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(7))), "[1 2 3]");
    EXPECT_EQ(od.doc.lastObjectNumber, 8);
  }
  {
    OpenDoc od(twoUpdates());
    // The base section plus two updates, newest first: index 0 is the second update and index 1
    // the first.
    ASSERT_EQ(od.doc.getCrossRefDictionariesCount(), 3u);
    EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(7))), "(second)");
    EXPECT_NE(written(*od.doc.resolve(od.doc.getObject(1))).find("/Version"), std::string::npos);
    // Passing an entry instead of a number asks for the object as that section knew it. This is
    // how the replaced "(first)" can still be read, while getObject(7) gives "(second)".
    EXPECT_EQ(od.doc.getObject(od.doc.getCrossRefDictionary(1).getRef(7).get())->type, PDF_TYPE_INDIRECT_OBJECT);
    EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(od.doc.getCrossRefDictionary(1).getRef(7).get()))), "(first)");
    // The stream behind an indirect /Length keeps its last byte.
    auto content = std::dynamic_pointer_cast<PdfDictionary>(od.doc.resolve(od.doc.getObject(4)));
    ASSERT_TRUE(content && content->stream);
    std::string plain;
    decompress(content->stream->data.data(), content->stream->data.size(), plain);
    EXPECT_EQ(plain, "BT /F1 12 Tf 72 720 Td (Hello) Tj ET\n");
    // A free entry resolves to null.
    EXPECT_EQ(written(*od.doc.getObject(0)), "null");
  }
}

TEST(PdfDocumentRead, StartxrefLineEndsAndBlanks)
{
  const std::string base = baseDocument();
  const std::size_t at = base.rfind("startxref");
  // Parsing and printing the number again drops the line end, so the variants below can add their
  // own. Only text after the cross-reference section changes, which keeps every offset in body
  // valid.
  const std::string offset = std::to_string(std::stoul(base.substr(at + 10)));
  const std::string body = base.substr(0, at);
  const std::string good[] = {
      body + "startxref\n" + offset + "\n%%EOF\n",
      body + "startxref\r\n" + offset + "\r\n%%EOF\r\n",
      body + "startxref\r" + offset + "\r%%EOF\r",
      body + "  startxref  \n" + offset + "\n %%EOF \n",
      body + "startxref\n" + offset + "\n%%EOF",
  };
  for (const std::string& f : good) {
    // Shows just the tail that differs, not the whole file with its binary bytes.
    SCOPED_TRACE(f.substr(at));
    OpenDoc od(f);
    EXPECT_EQ(od.doc.lastObjectNumber, 6);
    EXPECT_EQ(od.doc.headerLine, "%PDF-1.7");
    EXPECT_EQ(od.doc.secondLine, "%\xe2\xe3\xcf\xd3");
  }
  struct Bad {
    std::string tail;
    const char* text;
  };
  // The first case has the offset on the marker's own line, which does not count as a marker.
  // 2147483648 is 2^31, one more than a signed 32-bit number can hold. The last case adds 5000
  // blanks, which push a correct marker out of the 4096 bytes searched.
  const Bad bad[] = {
      {"startxref " + offset + "\n%%EOF\n", "Missing 'startxref' marker within the last 4096 bytes of the file"},
      {"startxref\n" + offset + "\n%%EOX\n", "Expected EOF"},
      {"startxref\n99999999\n%%EOF\n", "Invalid offset of the cross-reference section: 99999999"},
      {"startxref\n2147483648\n%%EOF\n", "Invalid offset of the cross-reference section: 2147483648"},
      {"startxref\n" + offset + "\n%%EOF\n" + std::string(5000, ' '), "Missing 'startxref' marker within the last 4096 bytes of the file"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.tail.substr(0, 40));
    try {
      // Opening happens in the constructor, so the exception is expected from this line. The
      // message is compared in full to make sure the file failed for the intended reason.
      OpenDoc od(body + b.tail);
      ADD_FAILURE() << "opened";
    } catch (const PdfFmtException& e) {
      EXPECT_STREQ(e.what(), b.text);
    }
  }
}

// A document whose only section is a cross-reference stream built from the
// given dictionary entries and rows (after `prefix`, which may hold the
// objects); rows are deflated unless told otherwise.
std::string streamDocument(const std::string& dictExtra, const std::string& rows, bool deflate = true,
                           int streamNumber = 9)
{
  FileBuilder b;
  b.object(1, "<</Pages 2 0 R/Type /Catalog>>");
  b.object(2, "<</Count 0/Kids []/Type /Pages>>");
  // The /Length written below is taken from the data after this choice. With deflate off no
  // /Filter is written, so a caller can name another filter in dictExtra without a duplicate key.
  const std::string data = deflate ? zlibDeflate(rows) : rows;
  // Taken before the stream is appended, because startxref must name the byte where the stream
  // object begins.
  const std::size_t at = b.text.size();
  b.stream(streamNumber, "<<" + std::string(deflate ? "/Filter /FlateDecode" : "") + "/Length " +
                             std::to_string(data.size()) + "/Root 1 0 R/Type /XRef" + dictExtra + ">>",
           data);
  b.startxref(at);
  return b.text;
}

// Where objects 1 and 2 stand in the files streamDocument builds.
constexpr unsigned kO1 = 15;
// 46 is the size of object 1 as written: 8 for "1 0 obj" with its line end, 30 for the dictionary
// and 8 for the closing lines. Changing that object's text in a builder moves object 2 and breaks
// the rows that use this constant.
constexpr unsigned kO2 = kO1 + 46;

// Packs rows of three fields, high byte first, each field as wide as w says. {1, 61, 0} with
// widths {1, 2, 1} gives 01 00 3d 00. A width of 0 writes nothing. Widths must not exceed 4, since
// shifting a 32-bit value by 32 or more is undefined.
std::string rows3(std::initializer_list<std::vector<unsigned>> rows, std::vector<int> w)
{
  std::string out;
  for (const auto& r : rows)
    for (std::size_t f = 0; f < 3; ++f)
      for (int i = w[f] - 1; i >= 0; --i) out.push_back(static_cast<char>((r[f] >> (8 * i)) & 0xFF));
  return out;
}

TEST(PdfDocumentRead, CrossReferenceStreamRows)
{
  // Offsets of objects 1 and 2 in every file streamDocument builds.
  const unsigned o1 = kO1;
  const unsigned o2 = kO2;
  {
    // No /Index: rows cover 0 to /Size - 1; the stream's number is the highest.
    OpenDoc od(streamDocument("/Size 3/W [1 2 1]", rows3({{0, 0, 255}, {1, o1, 0}, {1, o2, 0}}, {1, 2, 1})));
    EXPECT_EQ(od.doc.lastObjectNumber, 9);
    EXPECT_EQ(od.doc.getCrossRefDictionary(0).getRef(0)->type, 'f');
    EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(1))), "<</Pages 2 0 R/Type /Catalog>>");
    EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(2))), "<</Count 0/Kids []/Type /Pages>>");
  }
  {
    // A zero-width type field makes every row type 1.
    OpenDoc od(streamDocument("/Index [1 2]/Size 3/W [0 4 2]", rows3({{0, o1, 0}, {0, o2, 0}}, {0, 4, 2})));
    EXPECT_EQ(od.doc.getCrossRefDictionary(0).getRef(1)->type, 'n');
    EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(2))), "<</Count 0/Kids []/Type /Pages>>");
  }
  {
    // PNG "Up" predictor over rows of 4 bytes; a last incomplete row is dropped.
    std::string raw = rows3({{1, o1, 0}, {1, o2, 0}}, {1, 2, 1});
    std::string predicted;
    std::string prev(4, '\0');
    for (int r = 0; r < 2; ++r) {
      predicted.push_back(2);
      // Up stores the difference from the byte above, and the row above the first counts as zeros.
      // The rows 01 00 0f 00 and 01 00 3d 00 become 02 01 00 0f 00 and 02 00 00 2e 00.
      for (int i = 0; i < 4; ++i) predicted.push_back(static_cast<char>(raw[r * 4 + i] - prev[i]));
      prev = raw.substr(r * 4, 4);
    }
    // A filter byte and two of the four data bytes. /Index [1 3] promises object 3 for this row,
    // yet no entry may be made from it, as the check on getRef(3) shows.
    predicted += std::string("\x02\x01\x01", 3);
    OpenDoc od(streamDocument("/DecodeParms <</Columns 4/Predictor 12>>/Index [1 3]/Size 4/W [1 2 1]", predicted));
    EXPECT_TRUE(od.doc.getCrossRefDictionary(0).getRef(2));
    EXPECT_FALSE(od.doc.getCrossRefDictionary(0).getRef(3));
    EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(1))), "<</Pages 2 0 R/Type /Catalog>>");
  }
}

TEST(PdfDocumentRead, PredictorsMatchPng)
{
  // Every PNG filter over two rows of 3 pixels of 2 bytes, against values
  // worked out by the PNG rules.
  PdfDocument doc;
  PdfDictionary parms;
  // With 15 the filter byte at the start of each row decides, so one set of parameters serves all
  // five filters.
  parms.set("/Predictor", std::make_shared<PdfInteger>(15));
  parms.set("/Columns", std::make_shared<PdfInteger>(3));
  parms.set("/Colors", std::make_shared<PdfInteger>(2));
  // Filter 0 and then six plain bytes, which become the row above for each case. The length is
  // given because the leading zero byte would otherwise end the string. Three pixels of two 8-bit
  // colours make a row of 6 bytes, with the left neighbour 2 bytes back.
  const std::string first("\x00\x10\x20\x30\x40\x50\x60", 7);
  struct Case {
    char filter;
    std::string row;
    std::string expect;
  };
  // Average, third byte: left 09 and above 30 average to 1c, and 03 more gives 1f. Paeth, fifth
  // byte: left 33, above 50 and upper left 30 give the estimate 53, nearest to 50; ff plus 50
  // wraps to 4f.
  const Case cases[] = {
      {0, std::string("\x01\x02\x03\x04\x05\x06", 6), std::string("\x01\x02\x03\x04\x05\x06", 6)},
      {1, std::string("\x01\x02\x03\x04\x05\x06", 6), std::string("\x01\x02\x04\x06\x09\x0c", 6)},
      {2, std::string("\x01\x02\x03\x04\x05\x06", 6), std::string("\x11\x22\x33\x44\x55\x66", 6)},
      {3, std::string("\x01\x02\x03\x04\x05\x06", 6), std::string("\x09\x12\x1f\x2d\x3c\x4c", 6)},
      {4, std::string("\x01\x02\x03\x04\xff\x06", 6), std::string("\x11\x22\x33\x44\x4f\x66", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.filter));
    std::string out;
    doc.decodePredictor(parms, first + std::string(1, c.filter) + c.row, out);
    // Skips the 6 decoded bytes of the first row, so that only the row under test is compared.
    EXPECT_EQ(hexOf(out.substr(6)), hexOf(c.expect));
  }
  std::string out;
  // A complete row of 7 bytes, so it is the filter number 5, one past the last PNG filter, that
  // must be refused and not the length.
  EXPECT_THROW(doc.decodePredictor(parms, std::string("\x05") + std::string(6, 'a'), out), PdfFmtException);
  // Predictor 1 leaves the data as they are; one that no standard names is
  // a feature the reader does not have.
  parms.set("/Predictor", std::make_shared<PdfInteger>(1));
  doc.decodePredictor(parms, "abc", out);
  EXPECT_EQ(out, "abc");
  parms.set("/Predictor", std::make_shared<PdfInteger>(5));
  EXPECT_THROW(doc.decodePredictor(parms, "abc", out), PdfFmtException);
}

// TIFF predictor 2: each component adds the one to its left in its row, the
// rows independent; 8 and 16 bits per component.
TEST(PdfDocumentRead, TiffPredictor)
{
  PdfDocument doc;
  struct Case {
    const char* name;
    int colors, bits, columns;
    std::string in, expect;
  };
  // In the first case the second row is 05, 05 + ff = 04 after the wrap, and 04 + 02 = 06; it
  // starts at 05 because nothing carries over from the row above. With 16 bits, 00ff + 0001 =
  // 0100, so the carry has to cross into the high byte.
  const Case cases[] = {
      {"bytes, two rows", 1, 8, 3, std::string("\x01\x01\x01\x05\xff\x02", 6), std::string("\x01\x02\x03\x05\x04\x06", 6)},
      {"two colours", 2, 8, 2, std::string("\x01\x10\x01\x10", 4), std::string("\x01\x10\x02\x20", 4)},
      {"16 bits carry", 1, 16, 2, std::string("\x00\xff\x00\x01", 4), std::string("\x00\xff\x01\x00", 4)},
      {"incomplete last row dropped", 1, 8, 2, std::string("\x01\x01\x07", 3), std::string("\x01\x02", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfDictionary parms;
    parms.set("/Predictor", std::make_shared<PdfInteger>(2));
    parms.set("/Colors", std::make_shared<PdfInteger>(c.colors));
    parms.set("/BitsPerComponent", std::make_shared<PdfInteger>(c.bits));
    parms.set("/Columns", std::make_shared<PdfInteger>(c.columns));
    std::string out;
    doc.decodePredictor(parms, c.in, out);
    EXPECT_EQ(hexOf(out), hexOf(c.expect));
  }
}

// Files that must end in a format error, quickly and without great memory.
TEST(PdfDocumentRead, HostileFilesAreFormatErrors)
{
  const unsigned o1 = kO1;
  std::string prevLoop = baseDocument();
  {
    const std::size_t x = std::stoul(prevLoop.substr(prevLoop.rfind("startxref\n") + 10));
    const std::size_t at = prevLoop.size();
    // The section begins at byte "at" and its /Prev names that same byte, so following the chain
    // would never end without a check for sections already visited.
    prevLoop += "xref\n0 1\n" + FileBuilder::entry(0, 65535, 'f') + "trailer\n<</Prev " + std::to_string(at) +
                "/Root 1 0 R/Size 7>>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    (void)x;
  }
  std::string twoStepLoop = baseDocument();
  {
    const std::size_t a = twoStepLoop.size();
    const std::string sectionA = "xref\n0 1\n" + FileBuilder::entry(0, 65535, 'f') + "trailer\n<</Prev ";
    // A names B, B names A.
    const std::size_t lenA = sectionA.size() + 10 + std::string("/Root 1 0 R/Size 7>>\n").size();
    // The first section has to name the second before that one is written, so its length must be
    // known beforehand. A /Prev of exactly 10 digits, padded with zeros, makes the length
    // independent of the value.
    const std::size_t b = a + lenA;
    char bufA[16];
    std::snprintf(bufA, sizeof bufA, "%010zu", b);
    twoStepLoop += sectionA + bufA + "/Root 1 0 R/Size 7>>\n";
    twoStepLoop += "xref\n0 1\n" + FileBuilder::entry(0, 65535, 'f') + "trailer\n<</Prev " + std::to_string(a) +
                   "/Root 1 0 R/Size 7>>\nstartxref\n" + std::to_string(b) + "\n%%EOF\n";
  }
  // 70 MiB of zeros deflate to about 70 KB.
  const std::string bombRows(70u << 20, '\0');

  struct Case {
    const char* name;
    std::string file;
    const char* error;
  };
  // The 22 bytes in the /W cases are two full rows of 1 + 9 + 1, so the widths are at fault there
  // and not a lack of data. Around the number limit, /Index [8388607 2] reaches 8388608, the same
  // number that is refused as the stream's own.
  const Case cases[] = {
      {"/Prev names its own section", prevLoop, "Loop in the cross-reference sections"},
      {"/Prev loop of two sections", twoStepLoop, "Loop in the cross-reference sections"},
      {"/W [1 9 1]", streamDocument("/Size 2/W [1 9 1]", std::string(22, '\x01')), "Invalid /W of a cross-reference stream"},
      {"/W [1 -1 1]", streamDocument("/Size 2/W [1 -1 1]", std::string(22, '\x01')), "Invalid /W of a cross-reference stream"},
      {"/W [0 0 0]", streamDocument("/Size 2/W [0 0 0]", std::string(22, '\x01')), "Invalid /W of a cross-reference stream"},
      {"/W too short", streamDocument("/Size 2/W [1 2]", std::string(22, '\x01')), "Invalid /W of a cross-reference stream"},
      {"/Index odd", streamDocument("/Index [1]/Size 2/W [1 2 1]", rows3({{1, o1, 0}}, {1, 2, 1})), "Invalid /Index of a cross-reference stream"},
      {"/Index beyond the numbers", streamDocument("/Index [8388607 2]/Size 2/W [1 2 1]",
                                                  rows3({{1, o1, 0}, {1, o1, 0}}, {1, 2, 1})), "PDF object number out of range"},
      {"/Size huge", streamDocument("/Size 2147483647/W [1 2 1]", rows3({{1, o1, 0}}, {1, 2, 1})), "Invalid /Size of a cross-reference stream"},
      {"offset beyond the file", streamDocument("/Index [1 1]/Size 2/W [1 4 1]", rows3({{1, 0x80000000u, 0}}, {1, 4, 1})), "PDF object offset outside the file (the object listed at byte 2147483648)"},
      {"unknown row type", streamDocument("/Index [1 1]/Size 2/W [1 2 1]", rows3({{7, o1, 0}}, {1, 2, 1})), "Invalid cross-reference stream entry"},
      {"object number beyond the limit", streamDocument("/Index [1 1]/Size 2/W [1 2 1]", rows3({{1, o1, 0}}, {1, 2, 1}),
                                                        true, 8388608), "PDF object number out of range"},
      {"unknown filter", streamDocument("/Filter /LZWDecode/Size 2/W [1 2 1]", rows3({{1, o1, 0}}, {1, 2, 1}), false), "Unsupported filter of a cross-reference stream: /LZWDecode"},
      {"deflate bomb", streamDocument("/Size 2/W [1 2 1]", bombRows), "Inflated stream too large"},
      {"predictor columns beyond the data",
       streamDocument("/DecodeParms <</Columns 2000000000/Predictor 12>>/Size 2/W [1 2 1]", rows3({{1, o1, 0}}, {1, 2, 1})), "Invalid predictor parameters"},
      {"table entry of 2 GiB", [] {
         std::string t = baseDocument();
         // Skips the 9 characters of "xref" and "0 7" with their line ends, then the 20-byte entry
         // of object 0. That is where the 10-digit offset of object 1 stands, and the replacement
         // has the same width, so nothing moves.
         const std::size_t at = t.find("xref\n0 7\n") + 9 + 20;
         t.replace(at, 10, "2147483648");
         return t;
       }(), "PDF object offset outside the file (the object listed at byte 2147483648)"},
      {"table entry beyond the numbers", [] {
         std::string t = baseDocument();
         // The longer header moves only what follows the start of the section, so startxref still
         // finds it. Seven entries from 8388605 run up to 8388611.
         t.replace(t.find("xref\n0 7\n"), 9, "xref\n8388605 7\n");
         return t;
       }(), "PDF object number out of range"},
      {"table without trailer", [] {
         std::string t = baseDocument();
         t.replace(t.find("trailer"), 7, "traile_");
         return t;
       }(), "loadXrefTable. invalid tokens count"},
      {"open string in the trailer", [] {
         std::string t = baseDocument();
         // Goes in just behind the opening "<<" of the trailer, which is 10 characters from the
         // start of the match. The parenthesis is left open, so the string runs on to the end of
         // the file.
         t.replace(t.find("trailer\n<<") + 10, 0, "/Open (never closed ");
         return t;
       }(), "Unterminated PDF string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      OpenDoc od(c.file);
      // Reading may succeed when the fault sits in an object: resolve all.
      for (CrossRefDictionary& s : od.doc.crossRefDicts)
        for (auto& e : s.entries) od.doc.resolve(od.doc.getObject(e.first));
      ADD_FAILURE() << "no error";
    } catch (const PdfFmtException& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

// Object streams whose dictionary or data lie about their contents.
TEST(PdfDocumentRead, HostileObjectStreams)
{
  // Builds a file in which objects 4 and 5 are items 0 and 1 of object stream 3, whose dictionary
  // and data the caller supplies. Objects 1 and 2 must keep the text used in streamDocument,
  // because the rows quote kO1 and kO2.
  const auto build = [](const std::string& dict, const std::string& data) {
    FileBuilder b;
    b.object(1, "<</Pages 2 0 R/Type /Catalog>>");
    b.object(2, "<</Count 0/Kids []/Type /Pages>>");
    b.stream(3, dict + "", data);
    const unsigned o3 = static_cast<unsigned>(b.offsets[3]);
    std::string rows = rows3({{1, kO1, 0}, {1, kO2, 0}, {1, o3, 0}, {2, 3, 0}, {2, 3, 1}}, {1, 4, 2});
    const std::string xdata = zlibDeflate(rows);
    const std::size_t at = b.text.size();
    b.stream(9, "<</Filter /FlateDecode/Index [1 5]/Length " + std::to_string(xdata.size()) +
                    "/Root 1 0 R/Size 10/Type /XRef/W [1 4 2]>>",
             xdata);
    b.startxref(at);
    return b.text;
  };
  // The header "4 0 5 3 " is 8 characters, hence /First 8. Counted from there, object 4 is at 0
  // and reads 42, object 5 is at 3 and reads (x).
  const std::string good = zlibDeflate("4 0 5 3 42 (x)");
  const auto len = [](const std::string& d) { return std::to_string(d.size()); };
  {
    OpenDoc od(build("<</Filter /FlateDecode/First 8/Length " + len(good) + "/N 2/Type /ObjStm>>", good));
    EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(4))), "42");
    EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(5))), "(x)");
  }
  // /Filter is optional: without it (or with null) the data are the objects.
  for (const char* filter : {"", "/Filter null", "/Filter []"}) {
    SCOPED_TRACE(filter);
    const std::string plain = "4 0 5 3 42 (x)";
    OpenDoc od(build(std::string("<<") + filter + "/First 8/Length " + len(plain) + "/N 2/Type /ObjStm>>", plain));
    EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(4))), "42");
    EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(5))), "(x)");
  }
  const std::string bomb = zlibDeflate(std::string(70u << 20, ' '));
  struct Case {
    const char* name;
    std::string dict;
    std::string data;
    const char* error;
  };
  const Case cases[] = {
      {"/First beyond the data", "<</Filter /FlateDecode/First 999/N 2/Type /ObjStm>>", good, ""},
      {"/First negative", "<</Filter /FlateDecode/First -1/N 2/Type /ObjStm>>", good, ""},
      {"/N huge", "<</Filter /FlateDecode/First 8/N 2147483647/Type /ObjStm>>", zlibDeflate("4 0 5 3 42 (x) 6 0 7 0 "), "Invalid object stream header"},
      {"offset beyond the body", "<</Filter /FlateDecode/First 8/N 2/Type /ObjStm>>", zlibDeflate("4 0 5 99 42 (x)"), "Invalid object stream header"},
      {"number beyond the limit", "<</Filter /FlateDecode/First 14/N 2/Type /ObjStm>>", zlibDeflate("4 0 9999999 3 42 (x)"), "Invalid object stream header"},
      {"stream inside", "<</Filter /FlateDecode/First 8/N 2/Type /ObjStm>>", zlibDeflate("4 0 5 3 42 3 0 obj 1 endobj"), "Invalid object in an object stream"},
      {"not deflated", "<</Filter /FlateDecode/First 8/N 2/Type /ObjStm>>", "4 0 5 3 42 (x)", "Cannot inflate stream"},
      {"deflate bomb", "<</Filter /FlateDecode/First 8/N 2/Type /ObjStm>>", bomb, "Inflated stream too large"},
      {"unknown filter", "<</Filter /LZWDecode/First 8/N 2/Type /ObjStm>>", "4 0 5 3 42 (x)", "Unsupported filter of an object stream: /LZWDecode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dict = c.dict;
    // Goes in right behind "<<" and matches the data given, so a wrong length cannot hide the
    // fault that the case is about.
    dict.insert(2, "/Length " + len(c.data));
    try {
      OpenDoc od(build(dict, c.data));
      // Both objects are fetched, since a fault may concern just one of them, and opening the file
      // need not touch the object stream at all.
      od.doc.resolve(od.doc.getObject(4));
      od.doc.resolve(od.doc.getObject(5));
      ADD_FAILURE() << "no error";
    } catch (const PdfFmtException& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(PdfDocumentRead, ObjectFromAnOlderSectionsStream)
{
  // Both sections list object stream 3; only the older one holds object 5.
  FileBuilder b;
  b.object(1, "<</Pages 2 0 R/Type /Catalog>>");
  b.object(2, "<</Count 0/Kids []/Type /Pages>>");
  const std::string oldData = zlibDeflate("5 0 (old five)");
  b.stream(3, "<</Filter /FlateDecode/First 4/Length " + std::to_string(oldData.size()) + "/N 1/Type /ObjStm>>",
           oldData);
  // Must be read before the second stream 3 is added, which records a new offset under the same
  // number.
  const unsigned o3 = static_cast<unsigned>(b.offsets[3]);
  // Four rows for /Index [1 3 5 1]: objects 1 to 3, then object 5 as item 0 of stream 3.
  std::string x1 = zlibDeflate(rows3({{1, kO1, 0}, {1, kO2, 0}, {1, o3, 0}, {2, 3, 0}}, {1, 4, 2}));
  const std::size_t s1 = b.text.size();
  b.stream(9, "<</Filter /FlateDecode/Index [1 3 5 1]/Length " + std::to_string(x1.size()) +
                  "/Root 1 0 R/Size 10/Type /XRef/W [1 4 2]>>",
           x1);
  const std::string newData = zlibDeflate("6 0 (six)");
  b.stream(3, "<</Filter /FlateDecode/First 4/Length " + std::to_string(newData.size()) + "/N 1/Type /ObjStm>>",
           newData);
  const unsigned n3 = static_cast<unsigned>(b.offsets[3]);
  // Three rows for /Index [3 1 5 2]: the new stream 3, then objects 5 and 6, both given as item 0.
  // The new stream holds just object 6, so a reader that trusted the index alone would return
  // "(six)" for object 5.
  std::string x2 = zlibDeflate(rows3({{1, n3, 0}, {2, 3, 0}, {2, 3, 0}}, {1, 4, 2}));
  const std::size_t s2 = b.text.size();
  b.stream(10, "<</Filter /FlateDecode/Index [3 1 5 2]/Length " + std::to_string(x2.size()) + "/Prev " +
                   std::to_string(s1) + "/Root 1 0 R/Size 11/Type /XRef/W [1 4 2]>>",
           x2);
  b.startxref(s2);
  OpenDoc od(b.text);
  EXPECT_EQ(od.doc.lastObjectNumber, 10);
  EXPECT_EQ(written(*od.doc.resolve(od.doc.getObject(6))), "(six)");
  // The newest section lists 5 in stream 3, which does not hold it.
  CrossRefEntry* five = od.doc.getCrossRefDictionary(0).getRef(5).get();
  // The wanted number is passed along with the entry, so the stream's header can be checked
  // against it. Object 5 is missing from the new stream 3, and the search has to go on to the
  // stream 3 of the older section.
  EXPECT_EQ(written(*od.doc.resolve(od.doc.getObjectFromStream(five, 5))), "(old five)");
}

}  // namespace
