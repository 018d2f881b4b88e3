// Written forms, copies and the operations of the PDF object family.
#include "pdf_testutil.h"
#include "pdfvalue.h"

#include <gtest/gtest.h>

#include <functional>

using pdftest::written;

namespace {

// Returning the base pointer type lets the result go straight into item lists, set calls and
// lambdas. Each call makes a new object, so a test that needs one object in two places keeps the
// result in a variable first.
std::shared_ptr<PdfObject> integer(int v)
{
  return std::make_shared<PdfInteger>(v);
}

TEST(PdfObjectWrite, FormsOfEveryKind)
{
  struct Case {
    const char* name;
    // A factory rather than a finished object, so that construction also runs inside the loop,
    // under the trace that names the case.
    std::function<std::shared_ptr<PdfObject>()> make;
    const char* bytes;
  };
  // Reals made from a double are written with three decimals: 595.2756 gives 595.276, and -0.0004
  // rounds to zero but keeps its sign. A real made with its text, such as ".5", is written as that
  // text.
  const Case cases[] = {
      {"null", [] { return std::make_shared<PdfObject>(std::string("null")); }, "null"},
      {"true", [] { return std::make_shared<PdfBoolean>(true); }, "true"},
      {"false", [] { return std::make_shared<PdfBoolean>(false); }, "false"},
      {"negative integer", [] { return integer(-42); }, "-42"},
      {"int min", [] { return integer(INT32_MIN); }, "-2147483648"},
      {"reference", [] { return std::make_shared<PdfIndirectReference>(12, 0); }, "12 0 R"},
      {"name", [] { return std::make_shared<PdfName>("/FlateDecode"); }, "/FlateDecode"},
      {"literal string", [] { return std::make_shared<PdfString>("(a\\)b)"); }, "(a\\)b)"},
      {"hex string", [] { return std::make_shared<PdfString>(std::string("<616263>")); }, "<616263>"},
      {"real from a double", [] { return std::make_shared<PdfReal>(12.5); }, "12.500"},
      {"real zero", [] { return std::make_shared<PdfReal>(0.0); }, "0.000"},
      {"real tiny negative", [] { return std::make_shared<PdfReal>(-0.0004); }, "-0.000"},
      {"real rounded", [] { return std::make_shared<PdfReal>(595.2756); }, "595.276"},
      {"real wide", [] { return std::make_shared<PdfReal>(123456789012345.0); }, "123456789012345.000"},
      {"real as read", [] { return std::make_shared<PdfReal>(".5", 0.5); }, ".5"},
      {"empty array", [] { return std::make_shared<PdfArray>(); }, "[]"},
      {"integer array", [] { return std::make_shared<PdfArray>(std::vector<int>{0, 0, 0, 0}); }, "[0 0 0 0]"},
      {"real array", [] { return std::make_shared<PdfArray>(std::vector<double>{1, 0.25}); }, "[1.000 0.250]"},
      {"mixed array",
       [] {
         auto a = std::make_shared<PdfArray>();
         a->items = {integer(1), std::make_shared<PdfIndirectReference>(2, 0), std::make_shared<PdfName>("/Name")};
         return a;
       },
       "[1 2 0 R /Name]"},
      {"empty dictionary", [] { return std::make_shared<PdfDictionary>(); }, "<<>>"},
      {"keys in byte order",
       [] {
         // The keys go in out of order on purpose. Sorted by byte value, B (0x42), L (0x4C) and T
         // (0x54) come before the lower-case a (0x61), so /a is written last.
         auto d = std::make_shared<PdfDictionary>();
         d->set("/Type", std::make_shared<PdfName>("/Page"));
         d->set("/Length", integer(1));
         d->set("/BBox", std::make_shared<PdfArray>(std::vector<int>{0, 0, 1, 1}));
         d->set("/a", integer(2));
         return d;
       },
       "<</BBox [0 0 1 1]/Length 1/Type /Page/a 2>>"},
      {"nested dictionary",
       [] {
         // Nothing separates the inner closing pair from the outer one, hence the four '>' in a
         // row in the expected text.
         auto inner = std::make_shared<PdfDictionary>();
         inner->set("/A", integer(1));
         auto d = std::make_shared<PdfDictionary>();
         d->set("/D", inner);
         return d;
       },
       "<</D <</A 1>>>>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = c.make();
    EXPECT_EQ(written(*o), c.bytes);
  }
}

TEST(PdfObjectWrite, IndirectStreamObject)
{
  // No /Length is set here. The writer adds it from the three bytes of data, and it sorts ahead of
  // /Subtype and /Type.
  auto dict = std::make_shared<PdfDictionary>();
  dict->set("/Type", std::make_shared<PdfName>("/XObject"));
  dict->set("/Subtype", std::make_shared<PdfName>("/Form"));
  dict->stream = std::make_shared<PdfStream>("q Q", 3);
  PdfIndirectObject obj(std::make_shared<PdfIndirectReference>(7, 0));
  obj.object = dict;
  EXPECT_EQ(written(obj), "7 0 obj\n<</Length 3/Subtype /Form/Type /XObject>>\nstream\nq Q\nendstream\nendobj\n");
}

TEST(PdfObjectWrite, StreamLengthFollowsTheData)
{
  // An indirect or stale /Length is replaced by the direct size of the data.
  const std::shared_ptr<PdfObject> lengths[] = {std::make_shared<PdfIndirectReference>(5, 0), integer(99),
                                                std::make_shared<PdfName>("/X"), nullptr};
  // The null entry stands for a dictionary without /Length, since set stores nothing for a null
  // value.
  for (const auto& len : lengths) {
    PdfDictionary d;
    d.set("/Length", len);
    d.stream = std::make_shared<PdfStream>("abc", 3);
    EXPECT_EQ(written(d), "<</Length 3>>\nstream\nabc\nendstream");
    // Writing changes the dictionary itself, not just the output: the entry read back afterwards
    // is a direct integer.
    auto now = d.get("/Length");
    ASSERT_TRUE(now);
    ASSERT_EQ(now->type, PDF_TYPE_INTEGER);
    EXPECT_EQ(static_cast<PdfInteger&>(*now).value, 3);
  }
  // A correct length is kept as the same object.
  PdfDictionary d;
  auto three = integer(3);
  d.set("/Length", three);
  d.stream = std::make_shared<PdfStream>("abc", 3);
  written(d);
  // This compares pointers, so replacing the entry with another integer of value 3 would fail.
  EXPECT_EQ(d.get("/Length"), three);
}

TEST(PdfObjectWrite, ReservedString)
{
  struct Case {
    std::int64_t width;
    const char* bytes;
  };
  // The width counts both angle brackets. Width 8 leaves six digits, so "ab" gets four zeros;
  // width 5 leaves three, so it gets one. Width 3 is too narrow, and the value is still written
  // whole as four bytes. Width 0 means nothing is reserved: the value goes out as it stands,
  // without brackets.
  const Case cases[] = {{8, "<ab0000>"}, {5, "<ab0>"}, {4, "<ab>"}, {3, "<ab>"}, {0, "ab"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    MemFile out;
    // Three bytes ahead of the string make its start offset 3, so an offset counted from the
    // string itself instead of from the file would show.
    out.write(3, "xyz");
    PdfString s("ab");
    s.reservedWidth = c.width;
    s.write(&out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.pBuf) + 3, static_cast<std::size_t>(out.len - 3)), c.bytes);
    if (c.width != 0) {
      EXPECT_EQ(s.startOffset, 3);
      EXPECT_EQ(s.endOffset, out.len);
    }
  }
}

TEST(PdfObjectWrite, ReservedArrayIsPaddedAndRewrittenInPlace)
{
  MemFile out;
  out.write(2, "ab");
  // "[0 0 0 0]" takes 9 bytes, so a reserved width of 32 leaves 23 spaces of padding.
  PdfArray a(std::vector<int>{0, 0, 0, 0});
  a.reservedWidth = 32;
  a.write(&out);
  EXPECT_EQ(a.startOffset, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.pBuf), static_cast<std::size_t>(out.len)),
            "ab[0 0 0 0]" + std::string(23, ' '));

  // The new text "[0 100 2000 30000]" is 18 bytes. It covers the 9 bytes of the old one and stays
  // inside the 32 reserved.
  a.update({0, 100, 2000, 30000});
  // With no width set, the second write puts out its 18 bytes only; the 14 spaces after them are
  // what remains of the first write's padding.
  a.reservedWidth = 0;
  // Without going back to the recorded start, the array would be written after the padding instead
  // of over the placeholder.
  ASSERT_EQ(out.set_pos(a.startOffset), 0);
  a.write(&out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.pBuf), static_cast<std::size_t>(out.len)),
            "ab[0 100 2000 30000]" + std::string(14, ' '));
}

TEST(PdfObjectWrite, Refusals)
{
  // Markers and empty slots have no written form; a full output is a write error.
  PdfObject marker(std::string(">>"));
  EXPECT_THROW(written(marker), PdfWriteException);
  // An indirect object whose object pointer was never filled in.
  PdfIndirectObject empty(std::make_shared<PdfIndirectReference>(1, 0));
  EXPECT_THROW(written(empty), PdfWriteException);
  PdfArray holes;
  holes.items.push_back(nullptr);
  EXPECT_THROW(written(holes), PdfWriteException);
  // A finite double, but its plain decimal form needs 301 digits before the point. It is refused,
  // while the 15-digit real among the written forms is accepted.
  PdfReal huge(1e300);
  EXPECT_THROW(written(huge), PdfWriteException);

  // "[1 2 3]" needs seven bytes and the buffer has four, so the output runs full in the middle of
  // the array.
  char buf[4];
  MemFile small(buf, sizeof buf, 0, 0);
  PdfArray a(std::vector<int>{1, 2, 3});
  EXPECT_THROW(a.write(&small), PdfWriteException);
}

TEST(PdfObjectCopy, IsDeep)
{
  PdfArray a;
  auto shared = integer(1);
  // The same object sits in both slots. The copy must hold two separate objects, so sharing
  // between items does not survive clone.
  a.items = {shared, shared};
  a.reservedWidth = 7;
  // clone returns a bare pointer that the caller owns, so it goes into a unique_ptr at once.
  std::unique_ptr<PdfObject> copy(a.clone());
  auto& c = static_cast<PdfArray&>(*copy);
  ASSERT_EQ(c.items.size(), 2u);
  EXPECT_NE(c.items[0], shared);
  EXPECT_NE(c.items[0], c.items[1]);
  // Changing the copied item must leave the original at 1; the checks below use the same object
  // again.
  static_cast<PdfInteger&>(*c.items[0]).value = 9;
  EXPECT_EQ(static_cast<PdfInteger&>(*shared).value, 1);
  EXPECT_EQ(c.reservedWidth, 7);

  PdfDictionary d;
  d.set("/A", shared);
  d.stream = std::make_shared<PdfStream>("xy", 2);
  std::unique_ptr<PdfObject> dc(d.clone());
  auto& dd = static_cast<PdfDictionary&>(*dc);
  EXPECT_NE(dd.get("/A"), shared);
  ASSERT_TRUE(dd.stream);
  EXPECT_NE(dd.stream, d.stream);
  EXPECT_EQ(dd.stream->data, "xy");

  PdfIndirectObject io(std::make_shared<PdfIndirectReference>(4, 2));
  io.object = shared;
  std::unique_ptr<PdfObject> ic(io.clone());
  auto& ii = static_cast<PdfIndirectObject&>(*ic);
  // The reference is copied along with the object, so renumbering a copy cannot renumber its
  // source.
  EXPECT_NE(ii.reference, io.reference);
  EXPECT_EQ(ii.reference->objectNumber, 4);
  EXPECT_EQ(ii.reference->generation, 2);
  EXPECT_NE(ii.object, shared);

  PdfString s("ab");
  s.reservedWidth = 9;
  // The offsets are set by hand to show that clone carries them over even though nothing was
  // written.
  s.startOffset = 3;
  s.endOffset = 12;
  std::unique_ptr<PdfObject> sc(s.clone());
  auto& ss = static_cast<PdfString&>(*sc);
  EXPECT_EQ(ss.type, PDF_TYPE_STRING);
  EXPECT_EQ(ss.reservedWidth, 9);
  EXPECT_EQ(ss.endOffset, 12);
  // The source is a temporary that is gone after this statement, so the copy has to stand alone.
  // The cast then proves that clone kept the derived class and did not return a plain PdfObject
  // with the name type.
  std::unique_ptr<PdfObject> nc(PdfName("/N").clone());
  EXPECT_EQ(nc->type, PDF_TYPE_NAME);
  EXPECT_NE(dynamic_cast<PdfName*>(nc.get()), nullptr);
}

TEST(PdfDictionaryOps, SetGetDelAndKeys)
{
  PdfDictionary d;
  EXPECT_FALSE(d.get("/Missing"));
  d.set("/B", integer(1));
  d.set("/B", integer(2));
  d.set("/A", integer(3));
  // A null value leaves no entry behind, as the count below confirms.
  d.set("/Z", nullptr);
  EXPECT_EQ(static_cast<PdfInteger&>(*d.get("/B")).value, 2);
  EXPECT_EQ(d.entries.count("/Z"), 0u);
  // The list form of getKeys appends and keeps what the list already held; the form without an
  // argument returns a new set.
  std::list<std::string> keys{"/first"};
  d.getKeys(keys);
  EXPECT_EQ(keys, (std::list<std::string>{"/first", "/A", "/B"}));
  EXPECT_EQ(d.getKeys(), (std::set<std::string>{"/A", "/B"}));
  d.del("/A");
  // Deleting a key that is not there has no effect and raises nothing.
  d.del("/Absent");
  EXPECT_EQ(d.getKeys(), (std::set<std::string>{"/B"}));
}

TEST(PdfArrayOps, GetAndUpdate)
{
  PdfArray a(std::vector<int>{1, 2});
  EXPECT_EQ(static_cast<PdfInteger&>(*a.get(1)).value, 2);
  // Written out as try and catch because the message is checked too. Index 2 is the first one past
  // the two items.
  try {
    a.get(2);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "too large idx");
  }
  EXPECT_THROW(a.update({1, 2, 3}), std::invalid_argument);
  EXPECT_EQ(static_cast<PdfInteger&>(*a.get(0)).value, 1);

  PdfArray mixed;
  mixed.items = {integer(1), std::make_shared<PdfName>("/N")};
  // The first item is an integer and could take the 5; the name in second place makes the whole
  // update fail. All items must therefore be checked before one is changed.
  EXPECT_THROW(mixed.update({5, 6}), std::invalid_argument);
  EXPECT_EQ(static_cast<PdfInteger&>(*mixed.get(0)).value, 1);  // untouched
}

TEST(PdfStreamOps, GetDataDropsOnlyTheStrayCr)
{
  struct Case {
    std::string data;
    int expected;
    std::size_t size;
  };
  // One CR goes only when the data is exactly one byte longer than expected and ends in CR. Eleven
  // bytes against 10 lose it, and against 9 or 0 they keep it. With two CRs at the end and 10
  // expected, just the last is dropped.
  const Case cases[] = {
      {std::string(10, 'x') + "\r", 10, 10},
      {std::string(11, 'x'), 10, 11},
      {std::string(10, 'x') + "\r", 0, 11},
      {std::string(9, 'x') + "\r\r", 10, 10},
      {std::string(10, 'x') + "\r", 9, 11},
  };
  for (const Case& c : cases) {
    PdfStream s(c.data.data(), c.data.size());
    EXPECT_EQ(s.getData(c.expected).size(), c.size);
    // getData shortens the stored data itself, so a later reader of the member sees the trimmed
    // bytes as well.
    EXPECT_EQ(s.data.size(), c.size);
  }
}

}  // namespace

// Two versions of an object compared as the values they denote: the written
// forms of one value are one value, and a difference anywhere inside is a
// difference.
TEST(PdfValueCompare, ValuesNotBytes)
{
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"[0 0 612 792]", "[0 0 612.0 792.00]", true},
      {"-0.5", "-.5", true},
      {"612", "612.5", false},
      {"(abc)", "<616263>", true},
      {"(a\\(b)", "<612862>", true},
      {"(abc)", "(abd)", false},
      {"/A#42", "/AB", true},
      {"<</A 1/B [2 3]>>", "<< /B [ 2 3 ] /A 1.0 >>", true},
      {"<</A 1/B null>>", "<</A 1>>", true},
      {"<</A 1>>", "<</A 1/B 2>>", false},
      {"<</A <</C 3>>>>", "<</A <</C 4>>>>", false},
      {"[1 0 R]", "[1 0 R]", true},
      {"[1 0 R]", "[2 0 R]", false},
      {"[1 2]", "[1 2 3]", false},
      {"true", "false", false},
      {"1", "true", false},
      {"/Name", "(Name)", false},
  };
  // Both orders are compared, since a comparison that walked the keys of one side only would take
  // "<</A 1>>" and "<</A 1/B 2>>" as equal one way round.
  for (const Case& c : cases) {
    auto a = pdftest::parsed(c.a), b = pdftest::parsed(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(c.same, pdfSameValue(a, b)) << c.a << " vs " << c.b;
    EXPECT_EQ(c.same, pdfSameValue(b, a)) << c.b << " vs " << c.a;
  }
  // A stream: its dictionary less the /Length that follows from the data,
  // and the data.
  PdfDictionary x, y;
  x.set("/Length", std::make_shared<PdfInteger>(3));
  x.stream = std::make_shared<PdfStream>("abc", 3);
  // One length is direct and the other a reference that nothing here could resolve, so equality
  // shows that /Length is left out.
  y.set("/Length", std::make_shared<PdfIndirectReference>(9, 0));
  y.stream = std::make_shared<PdfStream>("abc", 3);
  EXPECT_TRUE(pdfSameValue(&x, &y));
  y.stream = std::make_shared<PdfStream>("abd", 3);
  EXPECT_FALSE(pdfSameValue(&x, &y));
}
