// Objects built from PDF text: written back byte for byte, look-ahead repairs,
// stream extents and the refusal of hostile input.
#include "pdf_testutil.h"

#include <gtest/gtest.h>

using pdftest::parsed;
using pdftest::Source;
using pdftest::written;

namespace {

// Binding to the array keeps its size, so bytes after an embedded NUL survive; a string built from
// a plain pointer would end at the first NUL. The -1 drops the literal's own terminator: lit("/A")
// sees N = 3 and gives two bytes.
template <std::size_t N>
std::string lit(const char (&s)[N])
{
  return std::string(s, N - 1);
}

TEST(PdfParser, ObjectsOfEveryKindWriteBackByteForByte)
{
  // The inputs already use the writer's own spacing and key order, so equality is possible.
  // Numbers such as "3." and "+1.0", string escapes and white space inside hex strings must come
  // back as read. In the last case the length of 4 covers NUL, CR, LF and 0xFF, so a line end
  // inside the data must not be taken for the end of the stream.
  const std::string cases[] = {
      "null",
      "true",
      "false",
      "42",
      "-7",
      "2147483647",
      "-2147483648",
      "1.5",
      ".5",
      "-.25",
      "3.",
      "+1.0",
      "/Name#20x",
      "(a\\)b\\\\)",
      "(multi\nline (nested) \\n)",
      "<616263>",
      "<61 62\t63>",
      "D:20240101120000Z",
      "12 0 R",
      "[]",
      "[1 2 0 R 3]",
      "[null true (x) /N [[]] <<>>]",
      "<<>>",
      "<</A 1/B [1 2]/C <</D (x)>>/E 3 0 R/F 0.5>>",
      "5 0 obj\n42\nendobj\n",
      "5 0 obj\n<</Length 3>>\nstream\nabc\nendstream\nendobj\n",
      "7 0 obj\n<</Length 0>>\nstream\n\nendstream\nendobj\n",
      lit("9 65535 obj\n<</Length 4>>\nstream\n\x00\r\n\xff\nendstream\nendobj\n"),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    auto o = parsed(text);
    EXPECT_EQ(written(*o), text);
  }
}

// Names carry their bytes with the #xx escapes undone, and are written so
// that they read back as the same name: bytes outside 0x21-0x7E, delimiters
// and '#' escaped, an empty name left as a lone slash.
TEST(PdfParser, NamesReadBackAsTheSameName)
{
  struct Case {
    std::string text;      // as read
    std::string value;     // the name's bytes
    std::string writtenAs;
  };
  // An escape needs two hex digits. In "/a#zz" and "/a#4" the '#' stands for itself and is
  // therefore written as #23. Escapes are written with upper-case digits, and one that was not
  // needed disappears: "/#41#42" comes back as "/AB".
  const Case cases[] = {
      {"/Type", "/Type", "/Type"},
      {"/A#20B", "/A B", "/A#20B"},
      {"/A#2f#2FB", "/A//B", "/A#2F#2FB"},
      {"/#41#42", "/AB", "/AB"},
      {"/a#23b", "/a#b", "/a#23b"},
      {"/a#zz", "/a#zz", "/a#23zz"},
      {"/a#4", "/a#4", "/a#234"},
      {lit("/\xc4\xff"), lit("/\xc4\xff"), "/#C4#FF"},
      {"/o>", "/o>", "/o#3E"},
      {"/A)", "/A)", "/A#29"},
      {"/", "/", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto o = parsed(c.text);
    ASSERT_EQ(o->type, PDF_TYPE_NAME);
    EXPECT_EQ(static_cast<PdfName&>(*o).value, c.value);
    EXPECT_EQ(written(*o), c.writtenAs);
    // The text may change on the first write, but the value may not, so the written form is parsed
    // again and compared by value.
    EXPECT_EQ(static_cast<PdfName&>(*parsed(written(*o))).value, c.value);
  }
  // The dictionaries the fuzzer found: empty names, high bytes, a '>' and a
  // NUL inside; keys are escaped like values, so the text reads back the same.
  const std::string dicts[] = {
      lit("<</Le//t-//\xc4\xff\xff\xff/o>\x00>>"),
      lit("<<//s\xf4" "D///A\x82\x82)\x82\x82\x82\x82/\x01@\x03\xe4`\xd0\xe1>\x00>>"),
  };
  for (const std::string& text : dicts) {
    auto d = parsed(text);
    // The first writing may differ from the input because escapes are added. From then on the text
    // has to stay the same.
    const std::string once = written(*d);
    auto back = parsed(once);
    EXPECT_EQ(written(*back), once);
    // Stable text alone would not show a key lost or altered during the first parse, so the key
    // sets are compared as well.
    EXPECT_EQ(static_cast<PdfDictionary&>(*back).getKeys(), static_cast<PdfDictionary&>(*d).getKeys());
  }
  // Traced: /Le has the empty name as its value, and so has /t-. The key of four high bytes has
  // the value "/o>", because a single '>' belongs to the name and the NUL after it ends the name
  // as white space. An empty value followed by the next key gives the two slashes in a row.
  EXPECT_EQ(written(*parsed(lit("<</Le//t-//\xc4\xff\xff\xff/o>\x00>>"))), "<</Le //t- //#C4#FF#FF#FF /o#3E>>");
}

// A date written without parentheses is a regular token: it ends at the
// first delimiter, so that written back as it stands it reads as the same
// object. The inputs the fuzzer found: a date taking in the '>' before the
// dictionary's end, which the writer's ">>" then joined to another end.
TEST(PdfParser, BareDateEndsAtADelimiter)
{
  struct Case {
    const char* name;
    std::string text;
    const char* writtenAs;  // null: a format error
  };
  // The slash, the closing pair, the bracket and the parenthesis each end a date. Before a string
  // the writer adds its usual space between items, so "[D:2024(x)]" gains one. The long literals
  // are split after some hex escapes, as a following letter like A or D would otherwise be read as
  // one more digit of the escape.
  const Case cases[] = {
      {"date as the last value", "<</M D:20240101120000Z>>", "<</M D:20240101120000Z>>"},
      {"date before a key", "<</M D:2024/N 1>>", "<</M D:2024/N 1>>"},
      {"date in an array", "[D:2024]", "[D:2024]"},
      {"date before a string", "[D:2024(x)]", "[D:2024 (x)]"},
      {"lone ')' after a date", "[D:2024)]", nullptr},
      {"found by the fuzzer",
       lit("<<//s\xf4" "D//\x0f" "A\x82\xff\xff\xff\xbe\x82///////////////////\x0f\x00\x00\x00" "D:startbalse\x03\xe4\xe1>\x00>>:/e"),
       nullptr},
      {"the same with 78 slashes",
       lit("<<//s\xf4" "D//\x0f" "A\x82\xff\xff\xff\xbe\x82") + std::string(78, '/') +
           lit("\x0f\x00\x00\x00" "D:startbalse\x03\xe4\xe1>\x00>>:/e"),
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refused inputs have no object to write, so the round trip below is skipped for them.
    if (c.writtenAs == nullptr) {
      EXPECT_THROW(parsed(c.text), PdfFmtException);
      continue;
    }
    auto o = parsed(c.text);
    const std::string once = written(*o);
    EXPECT_EQ(once, c.writtenAs);
    // Parsing the written form and writing it again must change nothing; a date that took in part
    // of the closing pair would break this.
    EXPECT_EQ(written(*parsed(once)), once);
  }
}

TEST(PdfParser, KindsAndValues)
{
  auto d = parsed("<< /Type /Catalog /Pages 2 0 R >>");
  ASSERT_EQ(d->type, PDF_TYPE_DICTIONARY);
  auto& dict = static_cast<PdfDictionary&>(*d);
  EXPECT_EQ(dict.entries.size(), 2u);
  // The cast gives null for any other kind of object, so the assertion below checks the type
  // before the fields are read.
  auto pages = std::dynamic_pointer_cast<PdfIndirectReference>(dict.get("/Pages"));
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->objectNumber, 2);
  EXPECT_EQ(pages->generation, 0);

  auto a = std::dynamic_pointer_cast<PdfArray>(parsed("[null true (x)]"));
  ASSERT_TRUE(a);
  ASSERT_EQ(a->items.size(), 3u);
  // null has no type of its own: it is a keyword object, and only its keyword text tells it from
  // other keywords.
  EXPECT_EQ(a->items[0]->type, PDF_TYPE_KEYWORD);
  EXPECT_EQ(a->items[0]->keyword, "null");
  EXPECT_EQ(a->items[1]->type, PDF_TYPE_BOOLEAN);
  EXPECT_EQ(a->items[2]->type, PDF_TYPE_STRING);

  auto r = std::dynamic_pointer_cast<PdfReal>(parsed("-.25"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value, -0.25);
  // The text is kept beside the value, which is how "-.25" can be written back without a leading
  // zero.
  EXPECT_EQ(r->sourceText, "-.25");

  // When a key is repeated, the later value wins and the input is not refused.
  auto twice = std::dynamic_pointer_cast<PdfDictionary>(parsed("<</A 1/A 2>>"));
  ASSERT_TRUE(twice);
  EXPECT_EQ(static_cast<PdfInteger&>(*twice->get("/A")).value, 2);

  // A comment ends at its line end and leaves no trace in the object. The third one stands between
  // two items of the array, so comments are skipped inside containers too.
  auto withComment = parsed("% one\n% two\n[1 % three\n2]");
  EXPECT_EQ(written(*withComment), "[1 2]");
}

TEST(PdfParser, NumberShapes)
{
  struct Case {
    const char* text;
    int kind;  // 0: not a number
  };
  const Case cases[] = {
      {"12", PDF_TYPE_INTEGER}, {"-3", PDF_TYPE_INTEGER}, {"+7", PDF_TYPE_INTEGER}, {"3.", PDF_TYPE_REAL},
      {".5", PDF_TYPE_REAL},    {"-.25", PDF_TYPE_REAL},  {"", 0},                  {"-", 0},
      {"+", 0},                 {".", 0},                 {"1e5", 0},               {"--1", 0},
      {"1-2", 0},               {"0x1F", 0},              {"1.2.3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // getNumber works on bare text without a parser and answers a null pointer, not an exception,
    // for text that is not a number.
    auto n = PdfParser::getNumber(c.text);
    if (c.kind == 0) {
      EXPECT_FALSE(n);
    } else {
      ASSERT_TRUE(n);
      EXPECT_EQ(n->type, c.kind);
    }
  }
  // Integers are 64-bit, never cut to their low bits; one beyond 64 bits
  // stays a number that writes back as it was read.
  const struct {
    const char* text;
    int kind;
    // Checked for integers only; the zeros in the real rows are fillers.
    std::int64_t value;
  } wide[] = {
      {"4294967297", PDF_TYPE_INTEGER, 4294967297LL},
      {"4294967292", PDF_TYPE_INTEGER, 4294967292LL},
      {"-2147483649", PDF_TYPE_INTEGER, -2147483649LL},
      {"9223372036854775807", PDF_TYPE_INTEGER, INT64_MAX},
      {"-9223372036854775808", PDF_TYPE_INTEGER, INT64_MIN},
      {"9223372036854775808", PDF_TYPE_REAL, 0},
      {"99999999999999999999999", PDF_TYPE_REAL, 0},
  };
  // 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits; 4294967292 would become -4.
  // 9223372036854775808 is one past INT64_MAX, so it turns into a real and is written from its
  // text, not from a rounded double.
  for (const auto& w : wide) {
    SCOPED_TRACE(w.text);
    auto n = PdfParser::getNumber(w.text);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->type, w.kind);
    if (w.kind == PDF_TYPE_INTEGER) EXPECT_EQ(static_cast<PdfInteger&>(*n).value, w.value);
    EXPECT_EQ(written(*n), w.text);
  }
}

TEST(PdfParser, ReferencesAndHeadersSplitOverLines)
{
  // An integer may be the start of a reference or a header, so the parser has to look two tokens
  // ahead, and here that look crosses a line end.
  auto r = std::dynamic_pointer_cast<PdfIndirectReference>(parsed("12 0\nR"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->objectNumber, 12);

  auto io = std::dynamic_pointer_cast<PdfIndirectObject>(parsed("12 3\nobj 5 endobj"));
  ASSERT_TRUE(io);
  EXPECT_EQ(io->reference->generation, 3);
  EXPECT_EQ(written(*io->object), "5");

  struct Case {
    const char* text;
    const char* bytes;
  };
  // Only the two integers directly before R belong to the reference. In "[1 2\n0 R]" the 1 has to
  // remain an item of its own although two more integers follow it, wherever the line is broken.
  const Case cases[] = {
      {"[1 2\n0 R]", "[1 2 0 R]"},
      {"[1 2 0\nR]", "[1 2 0 R]"},
      {"[1\n2 0 R]", "[1 2 0 R]"},
      {"[12\n0 R 4]", "[12 0 R 4]"},
      {"5\n0 obj 1 endobj", "5 0 obj\n1\nendobj\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(written(*parsed(c.text)), c.bytes);
  }
}

TEST(PdfParser, TokensBeyondTheObjectStayForTheNextCall)
{
  // To tell that 1 is a plain integer the parser must read on to the 2 and further. Those tokens
  // have to be kept and handed out by the following calls, or objects would go missing.
  Source s("1 2 /N 5 0 obj 7 endobj trailer");
  EXPECT_EQ(written(*s.parser.getPdfObject()), "1");
  EXPECT_EQ(written(*s.parser.getPdfObject()), "2");
  EXPECT_EQ(written(*s.parser.getPdfObject()), "/N");
  EXPECT_EQ(written(*s.parser.getPdfObject()), "5 0 obj\n7\nendobj\n");
  // The word right after endobj is still there, so reading the indirect object took nothing beyond
  // its end.
  EXPECT_EQ(s.parser.nextToken(), "trailer");
}

TEST(PdfParser, StreamExtent)
{
  struct Case {
    const char* name;
    std::string text;
    std::string data;
  };
  // A direct length is used when the keyword endstream follows the data it spans. In the first
  // case 12 bytes cover "xxendstreamx", where a scan would stop after "xx". A length of 5 over
  // "abc" ends inside the keyword itself, so the scan decides. The line end before the keyword is
  // not part of the data.
  const Case cases[] = {
      {"direct length over a keyword inside the data", "1 0 obj <</Length 12>>\nstream\nxxendstreamx\nendstream\nendobj",
       "xxendstreamx"},
      {"direct length with CR LF", "1 0 obj <</Length 3>>stream\r\nabc\r\nendstream endobj", "abc"},
      {"direct length without a line end", "1 0 obj <</Length 3>>stream\nabcendstream endobj", "abc"},
      {"wrong length falls back to the scan", "1 0 obj <</Length 5>>\nstream\nabc\nendstream\nendobj", "abc"},
      {"huge length falls back to the scan", "1 0 obj <</Length 2147483647>>\nstream\nab\nendstream\nendobj", "ab"},
      {"indirect length uses the scan", "1 0 obj <</Length 9 0 R>>\nstream\nabc\nendstream\nendobj", "abc"},
      {"comment before the keyword", "1 0 obj <</Length 2>> % c\nstream\nab\nendstream\nendobj", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto io = std::dynamic_pointer_cast<PdfIndirectObject>(parsed(c.text));
    ASSERT_TRUE(io);
    auto d = std::dynamic_pointer_cast<PdfDictionary>(io->object);
    ASSERT_TRUE(d);
    // Checked before use because a dictionary that was read without its stream would hold a null
    // pointer here.
    ASSERT_TRUE(d->stream);
    EXPECT_EQ(d->stream->data, c.data);
  }
}

TEST(PdfParser, HostileInputIsAFormatError)
{
  struct Case {
    const char* name;
    std::string text;
  };
  // Several rows guard a numeric limit. 4294967297 would pass as object 1 if cut to 32 bits, 70000
  // is above the 65535 that a 16-bit generation can hold, and a 1 with 400 zeros exceeds the
  // largest double, about 1.8e308. In the last row both ways to find the end of a stream fail: the
  // length runs past the input and there is no endstream to scan for.
  const Case cases[] = {
      {"empty input", ""},
      {"only comments", "% a\n% b\n"},
      {"keyword where an object belongs", "trailer"},
      {"endstream", "endstream"},
      {"integer where a key belongs", "<</A 1 2>>"},
      {"bracket as a dictionary value", "<</A ]>>"},
      {"closing pair as a dictionary value", "<</A >>"},
      {"endobj as a dictionary value", "<</A endobj>>"},
      {"endobj as a dictionary key", "<<endobj>>"},
      {"closing pair inside an array", "[1 >>]"},
      {"endobj inside an array", "[1 endobj]"},
      {"open array", "[1 2"},
      {"open dictionary", "<</A 1"},
      {"open literal string", "(abc"},
      {"open string in a dictionary", "<</A (x"},
      {"string ending in an escape", "(abc\\"},
      {"open hex string", "<4142"},
      {"bad hex digit", "<4G>"},
      {"escape in a hex string", "<41\\42>"},
      {"real beyond double", "1" + std::string(400, '0') + ".0"},
      {"exponent form", "1e5"},
      {"object number zero", "0 0 R"},
      {"header with object number zero", "0 0 obj 1 endobj"},
      {"negative object number", "[-1 0 R]"},
      {"generation beyond 16 bits", "1 70000 R"},
      {"object number beyond int", "4294967297 0 R"},
      {"stray R", "R"},
      {"R after a name", "[/A 0 R]"},
      {"obj after a string", "[(x) 0 obj 1 endobj]"},
      {"R after a bracket", "[5 R]"},
      {"obj joined over a hex string", "[/<\n<> obj]"},
      {"object without endobj", "5 0 obj 42"},
      {"two objects in one", "5 0 obj 42 43 endobj"},
      {"empty indirect object", "5 0 obj endobj"},
      {"stream without a dictionary", "5 0 obj 1 stream\nx\nendstream endobj"},
      {"stream on its own", "5 0 obj stream\nx\nendstream endobj"},
      {"stream as a dictionary value", "<</A stream\nx\nendstream\n>>"},
      {"object inside an object", "5 0 obj 6 0 obj 1 endobj endobj"},
      {"unterminated stream", "5 0 obj <</Length 3>>stream\nabc"},
      {"length beyond the data and no end", "5 0 obj <</Length 1000>>stream\nabc\nendobj\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The exact type matters: a different exception, or an object built from part of the input,
    // fails the case.
    EXPECT_THROW(parsed(c.text), PdfFmtException);
  }
}

TEST(PdfParser, NestingDepthIsBounded)
{
  // Builds depth openings around a single 1: depth 2 with brackets gives "[[1]]", and with
  // dictionaries "<</K <</K 1>>>>".
  const auto nested = [](int depth, const char* open, const char* close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += "1";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  // The limit itself is still accepted and one level more is refused, for arrays and for
  // dictionaries alike.
  EXPECT_NO_THROW(parsed(nested(PdfParser::kMaxDepth, "[", "]")));
  EXPECT_THROW(parsed(nested(PdfParser::kMaxDepth + 1, "[", "]")), PdfFmtException);
  EXPECT_NO_THROW(parsed(nested(PdfParser::kMaxDepth, "<</K ", ">>")));
  EXPECT_THROW(parsed(nested(PdfParser::kMaxDepth + 1, "<</K ", ">>")), PdfFmtException);
  // Deep enough to overflow the stack if the bound were missing.
  EXPECT_THROW(parsed(nested(100000, "[", "]")), PdfFmtException);
  EXPECT_THROW(parsed(nested(100000, "<</K ", ">>")), PdfFmtException);
  // Object headers are a third way to nest, as each one makes the parser expect another object.
  // None is closed here, so the refusal must come while reading the headers and not at an endobj.
  std::string headers;
  for (int i = 0; i < 100000; ++i) headers += "1 0 obj\n";
  EXPECT_THROW(parsed(headers), PdfFmtException);
}

TEST(PdfParser, MillionCommentsAreSkippedWithoutRecursion)
{
  std::string text;
  // Each comment is three bytes, about 3 MB in all. A parser that called itself once per comment
  // would need a million stack frames.
  for (int i = 0; i < 1000000; ++i) text += "%c\n";
  // With nothing but comments the input ends before an object starts, which is a format error just
  // like empty input.
  EXPECT_THROW(parsed(text), PdfFmtException);
  // The same comments followed by a number must parse, so the refusal above comes from the missing
  // object and not from the number of comments.
  auto o = parsed(text + "42");
  EXPECT_EQ(written(*o), "42");
}

}  // namespace
