// Incremental updates: the exact table form, and an update on every file of
// the corpus that qpdf, mutool and pikepdf read back.
#include "pdf_docutil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pdftest;

namespace {

// Appends incremental updates to PDF files in memory and checks them by exact text, by reading
// them back with the same parser and with outside tools. Each document is opened, addNewUpdate
// puts a fresh section at index 0, addObject fills it, and writeUpdate appends it to a copy of the
// input. Anything needed from the previously newest section must therefore be read before
// addNewUpdate. Objects are built from text under numbers the test picks, so the references
// between them must match those numbers by hand.
std::shared_ptr<PdfIndirectObject> indirect(int n, int gen, const std::string& body)
{
  auto io = std::make_shared<PdfIndirectObject>(std::make_shared<PdfIndirectReference>(n, gen));
  io->object = parsed(body);
  return io;
}

// Appends the update of `doc` to a copy of `input`.
std::string appendUpdate(PdfDocument& doc, const std::string& input)
{
  MemFile out;
  // The input goes in first because the offsets that writeUpdate records count from the start of
  // the finished file. With an empty input the update stands alone.
  if (!input.empty()) out.write(input.size(), input.data());
  doc.writeUpdate(&out);
  return std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len));
}

TEST(PdfUpdate, TableFormLayout)
{
  const std::string base = baseDocument();
  OpenDoc od(base);
  PdfDocument& doc = od.doc;
  // Taken before addNewUpdate, after which index 0 is the new section; this offset must reappear
  // as /Prev.
  const int prev = od.doc.getCrossRefDictionary(0).offset;
  doc.addNewUpdate();
  // The base document ends at object 6, so raising the last number to 11 leaves a gap. Objects 3,
  // 12 and 13 then need two subsections, "3 1" and "12 2", and /Size becomes 13 + 1 = 14.
  doc.lastObjectNumber = 11;
  auto twelve = doc.getNewIndirectReference();
  auto thirteen = doc.getNewIndirectReference();
  EXPECT_EQ(twelve->objectNumber, 12);
  EXPECT_EQ(thirteen->objectNumber, 13);
  // The second argument says whether the object is packed into an object stream and the third
  // names the stream it came from; false and 0 write it as a plain object.
  doc.addObject(indirect(3, 0, "<</MediaBox [0 0 100 100]/Parent 2 0 R/Type /Page/Annots [12 0 R]>>"), false, 0);
  doc.addObject(indirect(12, 0, "<</Subtype /Text/Rect [0 0 1 1]/Contents 13 0 R>>"), false, 0);
  doc.addObject(indirect(13, 0, "(note)"), false, 0);
  const std::string file = appendUpdate(doc, base);
  ASSERT_EQ(file.compare(0, base.size(), base), 0);

  const std::string added = file.substr(base.size());
  const std::size_t x = added.find("xref\n");
  ASSERT_NE(x, std::string::npos);
  // One line feed separates the base from the first object, hence the + 1. The objects follow each
  // other without a gap, so each offset is the one before plus the written length of that object.
  const std::size_t o3 = base.size() + 1;
  const std::size_t o12 = o3 + written(*indirect(3, 0, "<</MediaBox [0 0 100 100]/Parent 2 0 R/Type /Page/Annots [12 0 R]>>")).size();
  const std::size_t o13 = o12 + written(*indirect(12, 0, "<</Subtype /Text/Rect [0 0 1 1]/Contents 13 0 R>>")).size();
  // The table repeats the free entry of object 0 and then lists only the changed objects. /ID,
  // /Info and /Root are carried over from the old trailer, and startxref counts from the start of
  // the file, not of the update.
  const std::string expect = "xref\n0 1\n0000000000 65535 f \n3 1\n" + FileBuilder::entry(o3, 0, 'n') + "12 2\n" +
                             FileBuilder::entry(o12, 0, 'n') + FileBuilder::entry(o13, 0, 'n') +
                             "trailer\n<</ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]"
                             "/Info 6 0 R/Prev " + std::to_string(prev) + "/Root 1 0 R/Size 14>>\nstartxref\n" +
                             std::to_string(base.size() + x) + "\n%%EOF\n";
  EXPECT_EQ(added.substr(x), expect);
  EXPECT_EQ(added[0], '\n');

  // Read back: the update is the newest section.
  OpenDoc again(file);
  EXPECT_EQ(again.doc.getCrossRefDictionariesCount(), 2u);
  EXPECT_EQ(written(*again.doc.resolve(again.doc.getObject(13))), "(note)");
  EXPECT_EQ(again.doc.lastObjectNumber, 13);
  // And qpdf reads it without a warning.
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("u.pdf"), file);
  std::string out;
  EXPECT_TRUE(suitetest::run(dir, "qpdf --check u.pdf", out)) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

TEST(PdfUpdate, EmptyUpdates)
{
  const std::string base = baseDocument();
  OpenDoc od(base);
  od.doc.addNewUpdate();
  const std::string file = appendUpdate(od.doc, base);
  // Even without objects the table holds the free entry of object 0. The search starts behind the
  // base so that its own table cannot match.
  EXPECT_NE(file.find("xref\n0 1\n0000000000 65535 f \ntrailer\n", base.size()), std::string::npos);

  // The stream form needs at least one row, and a section before the update.
  OpenDoc streams(base);
  // The flag asks for the stream form although the document was read from a plain table, and no
  // object was added, so there is neither a row to write nor a stream to copy.
  streams.doc.usesXrefStreams = true;
  MemFile out;
  EXPECT_THROW(streams.doc.writeUpdate(&out), std::exception);
}

// The generation an object is written with is the one its entry lists, in
// both forms, so that "n 1 R" finds it.
TEST(PdfUpdate, GenerationOfAddedObjects)
{
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("base.pdf"), baseDocument());
  std::string out;
  ASSERT_TRUE(suitetest::run(dir, "qpdf --object-streams=generate base.pdf streams.pdf", out)) << out;
  for (const char* name : {"base.pdf", "streams.pdf"}) {
    SCOPED_TRACE(name);
    const std::string input = suitetest::readFile<std::string>(dir.file(name));
    OpenDoc od(input);
    od.doc.addNewUpdate();
    auto catalog = std::dynamic_pointer_cast<PdfDictionary>(od.doc.resolve(od.doc.getObject(1)));
    ASSERT_TRUE(catalog);
    // The shared pointer takes ownership of the raw pointer that clone returns. Changes go to the
    // copy, so the catalog held by the document stays as it was read.
    std::shared_ptr<PdfDictionary> changed(static_cast<PdfDictionary*>(catalog->clone()));
    const int n = od.doc.getNextObjectNumber();
    // This reference, the object added below and the qpdf query must agree on both number and
    // generation, or the string is not found.
    changed->set("/Extra", std::make_shared<PdfIndirectReference>(n, 1));
    auto root = std::make_shared<PdfIndirectObject>(std::make_shared<PdfIndirectReference>(1, 0));
    root->object = changed;
    od.doc.addObject(root, false, 0);
    od.doc.addObject(indirect(n, 1, "(generation one)"), false, 0);
    suitetest::writeFile(dir.file("out.pdf"), appendUpdate(od.doc, input));
    EXPECT_TRUE(suitetest::run(dir, "qpdf --check out.pdf", out)) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    const std::string shown = suitetest::runCommand("qpdf --show-object=" + std::to_string(n) + ",1 " +
                                                    quoted(dir.file("out.pdf")));
    EXPECT_EQ(shown, "(generation one)\n");
  }
}

// The stream form: the clone keeps the number of the stream it copies,
// widths follow the largest value, and after a hybrid section the update
// ends with an empty table whose trailer points to the new stream.
TEST(PdfUpdate, StreamForms)
{
  struct Case {
    const char* name;
    std::string input;
  };
  // The file with only stream sections comes from qpdf.
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  std::string streamsOnly;
  {
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("base.pdf"), baseDocument());
    ASSERT_TRUE(suitetest::run(dir, "qpdf --object-streams=generate base.pdf s.pdf"));
    streamsOnly = suitetest::readFile<std::string>(dir.file("s.pdf"));
  }
  const Case cases[] = {{"hybrid", hybridDocument()}, {"streams only", streamsOnly}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.input.empty());
    OpenDoc od(c.input);
    PdfDocument& doc = od.doc;
    ASSERT_TRUE(doc.usesXrefStreams);
    // A hybrid section is a table with a stream beside it, so the keyword flag tells the two
    // inputs apart while both have an xrefStream. Both values must be read before addNewUpdate
    // replaces index 0.
    const bool hybrid = doc.getCrossRefDictionary(0).xrefKeyword;
    const int streamNumber = doc.getCrossRefDictionary(0).xrefStream->reference->objectNumber;
    doc.addNewUpdate();
    auto ref = doc.getNewIndirectReference();
    doc.addObject(indirect(ref->objectNumber, 0, "(new)"), false, 0);
    const std::string file = appendUpdate(doc, c.input);
    ASSERT_EQ(file.compare(0, c.input.size(), c.input), 0);

    // Fetched after the write, because only then are the new offset and the finished stream
    // dictionary there to compare with the file.
    CrossRefDictionary& u = doc.getCrossRefDictionary(0);
    ASSERT_TRUE(u.xrefStream);
    EXPECT_EQ(u.xrefStream->reference->objectNumber, streamNumber);
    const std::size_t newOffset = static_cast<std::size_t>(u.getRef(ref->objectNumber)->newOffset);
    const std::string written0 = std::to_string(ref->objectNumber) + " 0 obj\n(new)";
    EXPECT_EQ(file.substr(newOffset, written0.size()), written0);
    // The columns are type, offset and generation. The new object's row is the only one, so its
    // offset sets the middle width: two octets reach 0xFFFF = 65535, and 65536 needs three.
    const int w1 = newOffset > 0xFFFF ? 3 : 2;
    EXPECT_EQ(written(*u.trailer->get("/W")), "[1 " + std::to_string(w1) + " 1]");
    // The stream itself, written again under its old number, gets no row here.
    EXPECT_EQ(written(*u.trailer->get("/Index")), "[" + std::to_string(ref->objectNumber) + " 1]");

    const std::size_t sx = file.rfind("startxref\n");
    const std::size_t target = std::stoul(file.substr(sx + 10));
    const std::string streamHeader = std::to_string(streamNumber) + " 0 obj";
    if (hybrid) {
      // The 17 octets are the whole empty table up to its trailer. The search for /XRefStm starts
      // there because the input has an earlier one of its own; its 9 characters, with the blank,
      // are skipped to reach the number.
      EXPECT_EQ(file.compare(target, 17, "xref\n0 0\ntrailer\n"), 0) << file.substr(target);
      const std::size_t stm = file.find("/XRefStm ", target);
      ASSERT_NE(stm, std::string::npos);
      const std::size_t at = std::stoul(file.substr(stm + 9));
      EXPECT_EQ(file.compare(at, streamHeader.size(), streamHeader), 0);
    } else {
      EXPECT_EQ(file.compare(target, streamHeader.size(), streamHeader), 0);
    }
    OpenDoc back(file);
    EXPECT_EQ(written(*back.doc.resolve(back.doc.getObject(ref->objectNumber))), "(new)");
    // The table and stream of the hybrid update must not come back as two sections, which would
    // make this count larger than the writer's.
    EXPECT_EQ(back.doc.getCrossRefDictionariesCount(), doc.getCrossRefDictionariesCount());
  }
}

// Strings of new objects in an encrypted document are encrypted with the
// object's key, as hex strings.
std::string sealedString(PdfDocument& doc, const std::string& text, int n)
{
  // Without a file key the text becomes a literal string and is not escaped, so it must hold no
  // unbalanced parenthesis or backslash. Otherwise n must be the number the string is later
  // written under, with generation 0, since both go into the encryption call.
  if (doc.fileKeyLength == 0) return "(" + text + ")";
  std::string out;
  EXPECT_TRUE(encryptBuffer(&doc, text.data(), static_cast<long>(text.size()), &out, n, 0));
  return "<" + hexOf(out) + ">";
}

TEST(PdfUpdate, EveryCorpusFile)
{
  // Every update is read back by qpdf, mutool and pikepdf.
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  SUITE_NEED_PROGRAM("mutool", "mupdf-tools");
  SUITE_NEED_PATH("/usr/lib/python3/dist-packages/pikepdf", "python3-pikepdf");
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("base.pdf"), baseDocument());
  int packed = 0;
  for (const Producer& p : producers()) {
    SCOPED_TRACE(p.name);
    SUITE_APPLY_NEED(needOf(p));
    std::string out;
    // The old files are removed first, so a producer that makes nothing cannot pass with the
    // output of the one before.
    ASSERT_TRUE(suitetest::run(dir, std::string("rm -f out.pdf upd.pdf && ") + p.command, out)) << out;
    const std::string input = suitetest::readFile<std::string>(dir.file("out.pdf"));
    OpenDoc od(input);
    PdfDocument& doc = od.doc;

    // The catalog replaced, one object added, and an object that came out of
    // an encrypted object stream packed into a new one.
    auto rootRef = std::dynamic_pointer_cast<PdfIndirectReference>(doc.crossRefDicts.front().trailer->get("/Root"));
    ASSERT_TRUE(rootRef);
    auto catalog = std::dynamic_pointer_cast<PdfDictionary>(doc.resolve(doc.getObject(rootRef->objectNumber)));
    ASSERT_TRUE(catalog);
    int packedNumber = 0;
    int packedStream = 0;
    for (auto& e : doc.crossRefDicts.front().entries) {
      if (!e.second->compressed || e.first == rootRef->objectNumber) continue;
      // The object is loaded before its entry is asked about inEncryptedStream, and the result is
      // not needed here. The catalog is left out above because it is replaced as a plain object;
      // packedNumber stays 0 when nothing fits.
      doc.getObject(e.first);
      if (e.second->inEncryptedStream) {
        packedNumber = e.first;
        packedStream = e.second->streamNumber;
        break;
      }
    }
    // This has to follow the search, which walks the entries of the section that was newest in the
    // input.
    doc.addNewUpdate();
    const int added = doc.getNextObjectNumber();
    std::shared_ptr<PdfDictionary> changed(static_cast<PdfDictionary*>(catalog->clone()));
    changed->set("/MrvAdded", std::make_shared<PdfIndirectReference>(added, 0));
    auto root = std::make_shared<PdfIndirectObject>(std::make_shared<PdfIndirectReference>(rootRef->objectNumber, 0));
    root->object = changed;
    doc.addObject(root, false, 0);
    doc.addObject(indirect(added, 0, "<</Note " + sealedString(doc, "added by update", added) + ">>"), false, 0);
    if (packedNumber != 0) {
      auto original = std::dynamic_pointer_cast<PdfIndirectObject>(doc.getObject(packedNumber));
      ASSERT_TRUE(original);
      std::shared_ptr<PdfIndirectObject> copy(static_cast<PdfIndirectObject*>(original->clone()));
      auto d = std::dynamic_pointer_cast<PdfDictionary>(copy->object);
      // Only a dictionary can carry the marker, and the checks below require it, so the object
      // found above has to be one.
      if (d) d->set("/MrvPacked", std::make_shared<PdfName>("/Yes"));
      doc.addObject(copy, true, packedStream);
      ++packed;
    }
    const std::string file = appendUpdate(doc, input);
    suitetest::writeFile(dir.file("upd.pdf"), file);

    // The update makes the file longer, so the comparison is limited to the length of the input,
    // which must be unchanged.
    EXPECT_TRUE(suitetest::run(dir, "cmp -n " + std::to_string(input.size()) + " out.pdf upd.pdf"));
    EXPECT_TRUE(suitetest::run(dir, "qpdf --check upd.pdf", out)) << out;
    const std::string note = suitetest::runCommand("qpdf --show-object=" + std::to_string(added) + " " +
                                                   quoted(dir.file("upd.pdf")));
    // For an encrypted file this shows that qpdf could decrypt the string, so it was sealed under
    // the right object number.
    EXPECT_EQ(note, "<< /Note (added by update) >>\n");
    if (packedNumber != 0) {
      const std::string shown = suitetest::runCommand("qpdf --show-object=" + std::to_string(packedNumber) + " " +
                                                      quoted(dir.file("upd.pdf")));
      EXPECT_NE(shown.find("/MrvPacked /Yes"), std::string::npos) << shown;
    }

    // We read it back as well.
    OpenDoc back(file);
    EXPECT_EQ(back.doc.getCrossRefDictionariesCount(), doc.getCrossRefDictionariesCount());
    auto again = std::dynamic_pointer_cast<PdfDictionary>(back.doc.resolve(back.doc.getObject(rootRef->objectNumber)));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->get("/MrvAdded"));
    if (packedNumber != 0) {
      auto d = std::dynamic_pointer_cast<PdfDictionary>(back.doc.resolve(back.doc.getObject(packedNumber)));
      ASSERT_TRUE(d);
      EXPECT_TRUE(d->get("/MrvPacked"));
    }

    EXPECT_TRUE(suitetest::run(dir, "mutool show upd.pdf " + std::to_string(added), out)) << out;
    EXPECT_NE(out.find("added by update"), std::string::npos) << out;
    // The output is searched for an error message too, so a success code alone is not enough.
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_TRUE(suitetest::run(dir,
                               "/usr/bin/python3 -c \"import pikepdf; p = pikepdf.open('upd.pdf'); "
                               "print(str(p.Root.MrvAdded.Note))\"",
                               out))
        << out;
    EXPECT_EQ(out, "added by update\n");
  }
  // Files without an encrypted object stream skip the packing steps silently; this count makes
  // sure that at least two files went through them.
  EXPECT_GE(packed, 2);
}

}  // namespace
