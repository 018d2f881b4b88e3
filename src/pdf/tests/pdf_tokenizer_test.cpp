// Tokens, lines and stream data as the scanner cuts them from PDF text.
#include "pdf_testutil.h"

#include <gtest/gtest.h>

#include <vector>

using pdftest::Source;

namespace {

// Feeds short PDF texts held in memory to the parser and compares the exact strings it cuts from
// them. The table tests use a helper that drains the parser until it returns an empty token, the
// sign of the end of input; the others call the line reader, the token queue and the text helpers
// directly. A source advances as it is read, so successive calls on it depend on each other.
// Malformed text and failed reads must surface as two different exception types.
std::vector<std::string> allTokens(const std::string& text)
{
  Source s(text);
  std::vector<std::string> out;
  for (std::string t = s.parser.nextToken(); !t.empty(); t = s.parser.nextToken()) out.push_back(t);
  return out;
}

using Tokens = std::vector<std::string>;

// A literal with embedded NULs.
template <std::size_t N>
std::string lit(const char (&s)[N])
{
  // N counts the closing NUL of the literal, so N - 1 keeps embedded NULs that a const char*
  // conversion would stop at: "1\0002\t3" has N = 6 and gives 5 octets.
  return std::string(s, N - 1);
}

TEST(PdfTokenizer, TokenTable)
{
  struct Case {
    const char* name;
    std::string text;
    Tokens tokens;
  };
  // Two numbers and an R or obj on one line fold into a single token, taking the nearest numbers:
  // "1 2 0 R" gives "1" and "2 0 R". Across a line break nothing is folded, and the R arrives with
  // two leading blanks.
  const Case cases[] = {
      {"dictionary", "<</Type /Page/Parent 3 0 R>>", {"<<", "/Type", "/Page", "/Parent", "3 0 R", ">>"}},
      {"array", "[1 2 0 R]", {"[", "1", "2 0 R", "]"}},
      {"object header", "12 0 obj", {"12 0 obj"}},
      {"header then dictionary", "12 0 obj<<", {"12 0 obj", "<<"}},
      {"name then string", "/T(abc)", {"/T", "(abc)"}},
      {"nested parentheses", "(a(b)c)", {"(a(b)c)"}},
      {"escaped close", "(a\\)b) x", {"(a\\)b)", "x"}},
      {"escaped backslash closes", "(a\\\\)b c", {"(a\\\\)", "b", "c"}},
      {"string over two lines", "(ab\ncd)", {"(ab\ncd)"}},
      {"string CR LF reads as LF", "(ab\r\ncd)", {"(ab\ncd)"}},
      {"string lone CR reads as LF", "(ab\rcd)", {"(ab\ncd)"}},
      {"string keeps an empty line", "(ab\n\ncd)", {"(ab\n\ncd)"}},
      {"backslash continues the line", "(ab\\\ncd)", {"(abcd)"}},
      {"escaped backslash at line end", "(ab\\\\\ncd)", {"(ab\\\\\ncd)"}},
      {"hex string over two lines", "<4142\n43>", {"<414243>"}},
      {"hex string keeps blanks", "<41 42>/N", {"<41 42>", "/N"}},
      {"comment after a word", "/A%note", {"/A", "%note"}},
      {"comment line", "%PDF-1.7", {"%PDF-1.7"}},
      {"form feed is white space", "1\f2", {"1", "2"}},
      {"NUL and tab are white space", lit("1\0002\t3"), {"1", "2", "3"}},
      {"xref lines give nothing", "xref\nstartxref\n12", {"12"}},
      {"reference split over lines", "12 0\nR", {"12", "0", "  R"}},
      {"single > is part of a word", "a>b", {"a>b"}},
      {"names end at a slash", "/A/B/C", {"/A", "/B", "/C"}},
      {"brackets end words", "[/A]", {"[", "/A", "]"}},
      {"closing pair after a reference", "<</P 3 0 R>>", {"<<", "/P", "3 0 R", ">>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(allTokens(c.text), c.tokens);
  }
}

TEST(PdfTokenizer, StreamData)
{
  struct Case {
    const char* name;
    std::string text;
    std::string data;  // without the "stream " prefix
    std::string next;  // the token after the stream
  };
  // The line feed before endstream is not data, but a CR ahead of it is, hence "abc\r". In
  // "eaendstream" the first e starts no keyword, so the match must begin again at the second.
  const Case cases[] = {
      {"CR LF lines keep the CR", "stream\r\nabc\r\nendstream\nendobj", "abc\r", "endobj"},
      {"LF lines", "stream\nabc\nendstream endobj", "abc", "endobj"},
      {"no line break before the keyword", "stream\nxxendstream\nendobj", "xx", "endobj"},
      {"partial keyword in the data", "stream\neaendstream\nendobj", "ea", "endobj"},
      {"data beginning with LF after an LF line", "stream\n\nab\nendstream\nendobj", "\nab", "endobj"},
      {"binary data", lit("stream\n\x00\xff\r\n\x01\nendstream\nendobj"), lit("\x00\xff\r\n\x01"),
       "endobj"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Tokens t = allTokens(c.text);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], "stream " + c.data);
    EXPECT_EQ(t[1], c.next);
  }
}

TEST(PdfTokenizer, UnterminatedInputIsAFormatError)
{
  // Input ending inside a string, hex string or stream must throw, not yield a shortened token;
  // "(a(b)c" closes only the inner parenthesis.
  const std::string cases[] = {
      "(abc", "(abc\\", "(a(b)c", "(abc\n\n\n", "<4142", "<41\n42\n", "stream\nabc", "stream\nabc endstrea",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(allTokens(text), PdfFmtException);
  }
}

// A stream that fails every read: the error surfaces as a read exception.
class FailingFile : public GenericFile {
public:
  // The read count is left unset, so the result code alone tells of the failure.
  short read(std::uint64_t, void*, std::uint64_t*) override { return -1; }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t) override { return -1; }
  std::int64_t get_pos() const override { return 0; }
  std::int64_t length() const override { return -1; }
};

TEST(PdfTokenizer, ReadFailures)
{
  FailingFile f;
  PdfParser p(&f);
  EXPECT_THROW(p.nextToken(), PdfReadException);
  std::string line;
  EXPECT_THROW(getLineFromGF(&f, line), PdfReadException);
}

TEST(PdfTokenizer, LineReader)
{
  Source s("ab\r\ncd\n\nef\rgh");
  std::string line;
  // Empty lines are skipped and a lone CR ends a line. The result 1 means the end was reached and
  // can still come with text, as for "gh", so the line must be used before stopping.
  const std::pair<int, std::string> expected[] = {{0, "ab"}, {0, "cd"}, {0, "ef"}, {1, "gh"}, {1, ""}};
  for (const auto& e : expected) {
    EXPECT_EQ(getLineFromGF(&s.file, line), e.first);
    EXPECT_EQ(line, e.second);
  }
}

TEST(PdfTokenizer, LineTokensAndQueue)
{
  Source s("\n   \n1 0 obj <</A 1>>\ntrailer\n");
  std::vector<std::string> v;
  EXPECT_EQ(s.parser.getLineTokens(v), 0);
  EXPECT_EQ(v, (Tokens{"1 0 obj", "<<", "/A", "1", ">>"}));
  EXPECT_EQ(s.parser.getLineTokens(v), 0);
  EXPECT_EQ(v, Tokens{"trailer"});
  EXPECT_EQ(s.parser.getLineTokens(v), 1);
  EXPECT_TRUE(v.empty());

  // The token returned last is popped first. Blank and empty tokens are not queued, and an empty
  // queue gives an empty string.
  s.parser.returnToken("x");
  s.parser.returnToken("y");
  s.parser.pushToken(" ");
  s.parser.pushToken("");
  EXPECT_EQ(s.parser.popToken(), "y");
  EXPECT_EQ(s.parser.dequeueToken(), "x");
  EXPECT_EQ(s.parser.dequeueToken(), "");
  EXPECT_EQ(s.parser.popToken(), "");
}

TEST(PdfTokenizer, TextHelpers)
{
  // An empty field in the middle is kept, one after a trailing separator is not. The form with
  // three arguments appends to the vector without clearing it.
  EXPECT_EQ(split("1 0 2 10", ' '), (Tokens{"1", "0", "2", "10"}));
  EXPECT_EQ(split("a,,b", ','), (Tokens{"a", "", "b"}));
  EXPECT_EQ(split("a,", ','), Tokens{"a"});
  EXPECT_TRUE(split("", ',').empty());
  Tokens keep{"x"};
  split("y z", ' ', keep);
  EXPECT_EQ(keep, (Tokens{"x", "y", "z"}));

  EXPECT_TRUE(stringStartsWith("stream abc", "stream "));
  EXPECT_FALSE(stringStartsWith("", ""));
  EXPECT_FALSE(stringStartsWith("str", "stream"));
  EXPECT_TRUE(stringEndsWith("3 0 R", " R"));
  EXPECT_FALSE(stringEndsWith("R", " R"));
  EXPECT_FALSE(stringEndsWith("", ""));
}

}  // namespace
