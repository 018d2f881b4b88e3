// The RFC 1421 lexer: token sequences of the situations the analyser relies on.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "MemFile.h"
#include "src/src/pem/pemlexer.h"

namespace {

struct ProbeLex : Lex {
  std::string text() const { return yytext; }
  int len() const { return yyleng; }
  std::int64_t body() const { return bodyStart; }
};

// A memory stream that counts the reads made of it.
class CountingFile : public MemFile {
public:
  CountingFile(const std::string& text) : MemFile(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override
  {
    ++reads;
    return MemFile::read(count, buff, readCount);
  }
  int reads = 0;
};

// Reads tokens; a "W" in `modes` before token i switches to word mode first.
std::vector<int> tokens(const std::string& text, const std::string& modes, size_t count,
                        std::vector<std::string>* texts = nullptr)
{
  MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
  ProbeLex lex;
  lex.init(&in);
  std::vector<int> out;
  for (size_t i = 0; i < count; ++i) {
    if (i < modes.size() && modes[i] == 'W')
      lex.statePrintable();
    const int t = lex.yylex();
    out.push_back(t);
    if (texts != nullptr)
      texts->push_back(lex.text());
    if (t <= 0)
      break;
  }
  return out;
}

const std::string kBegin = "-----BEGIN PRIVACY-ENHANCED MESSAGE-----";

struct LexCase {
  const char* name;
  std::string text;
  std::string modes;
  std::vector<int> expected;
};

void PrintTo(const LexCase& c, std::ostream* os) { *os << c.name; }

class LexTokens : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexTokens, Sequence)
{
  const LexCase& c = GetParam();
  EXPECT_EQ(tokens(c.text, c.modes, c.expected.size()), c.expected) << c.name;
}

const LexCase kLexCases[] = {
    {"ProcTypeEncrypted", kBegin + "\r\nProc-Type: 4,ENCRYPTED\r\n", "...W", {28, 2, 1, 19, 21, 12}},
    {"KeywordRunsIntoWord", kBegin + "\r\nMIC-Info: RSABCDEF,RSA,\r\n", "", {28, 10, 1, 20, 21, 22, 21}},
    {"HexIvInColumnZero", kBegin + "\r\nDEK-Info: DES3-EDE-CBC,\r\n0123456789ABCDEF\r\n", "....W", {28, 5, 1, 33, 21, 19}},
    {"LowerCaseIvIsWord", kBegin + "\r\nDEK-Info: DES3-EDE-CBC,\r\n0123456789abcdef\r\n", "....W", {28, 5, 1, 33, 21, 20}},
    {"TextBeforeBoundary", "junk -----BEGIN PRIVACY-ENHANCED MESSAGE-----\r\nmore text\r\n" + kBegin + "\r\nCRL\r\n",
     "", {28, 16}},
    {"NoBoundary", "Proc-Type: 4,MIC-ONLY\r\n", "", {0}},
    {"BoundaryNotInColumnZero", " " + kBegin + "\r\n", "", {0}},
    // A line begins at the start of the input and after a line feed only.
    {"BoundaryAfterCarriageReturnOnly", "junk\r" + kBegin + "\r\nCRL\r\n", "", {0}},
    {"BoundaryAfterLineFeedThenCarriageReturn", "junk\n\r" + kBegin + "\r\nCRL\r\n", "", {0}},
    {"BoundaryAfterEmptyLines", "junk\n\n\r\n" + kBegin + "\r\nCRL\r\n", "", {28, 16}},
    {"BoundaryAfterTabbedLine", "\t\n" + kBegin + "\r\nCRL\r\n", "", {28, 16}},
    {"LfOnlyEmptyLine", kBegin + "\nContent-Domain: RFC822\n\nQUJD\n-----END PRIVACY-ENHANCED MESSAGE-----\n", "",
     {28, 4, 1, 18, 17, 20, 30}},
    {"MicClearIsKeyword", kBegin + "\r\nProc-Type: 4,MIC-CLEAR\r\n", "...W", {28, 2, 1, 19, 21, 15}},
    {"EmptyLinesBeforeEnd", kBegin + "\r\n\r\nQUJD\r\n\r\n\r\n-----END PRIVACY-ENHANCED MESSAGE-----\r\n", "",
     {28, 17, 20, 30}},
    {"NothingRecognisable", kBegin + "\r\nProc-Type: ?", "", {28, 2, 1, 29}},
};

INSTANTIATE_TEST_SUITE_P(Pem, LexTokens, ::testing::ValuesIn(kLexCases),
                         [](const ::testing::TestParamInfo<LexCase>& i) { return std::string(i.param.name); });

TEST(PemLexer, WordLongerThanLexemeIsCutButMeasured)
{
  const std::string word(200, 'Q');
  const std::string text = kBegin + "\r\nX: " + word + "\r\n";
  MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
  ProbeLex lex;
  lex.init(&in);
  EXPECT_EQ(lex.yylex(), 28);
  EXPECT_EQ(lex.yylex(), 20);  // "X" at line start: no field name, a word
  EXPECT_EQ(lex.yylex(), 1);
  EXPECT_EQ(lex.yylex(), 20);
  EXPECT_GT(lex.len(), 64);
  EXPECT_LE(lex.text().size(), static_cast<size_t>(Lex::LEXEME_MAX));
}

// Text in front of the boundary of any length, the boundary on either side
// of the edges of the window and of the read pieces: found, with the body's
// offset counted from the start of the input, in few reads.
TEST(PemLexer, LongTextBeforeTheBoundaryInFewReads)
{
  const std::size_t piece = Lex::READ_PIECE;
  const std::size_t lengths[] = {0, 1, 127, 128, 255, 256, 257, piece - 41, piece - 40, piece - 1, piece, piece + 1,
                                 3 * piece + 17, 4u << 20};
  for (std::size_t n : lengths) {
    SCOPED_TRACE(n);
    std::string before(n, 'x');
    for (std::size_t i = 100; i < n; i += 100)
      before[i] = '\n';
    if (n > 0)
      before.back() = '\n';
    const std::string message = before + kBegin + "\r\nCRL\r\n\r\nQUJD\r\n";
    CountingFile in(message);
    ProbeLex lex;
    ASSERT_EQ(lex.init(&in), 1);
    EXPECT_EQ(lex.yylex(), 28);
    EXPECT_EQ(lex.yylex(), 16);
    EXPECT_EQ(lex.yylex(), 17);
    EXPECT_EQ(lex.body(), static_cast<std::int64_t>(message.size() - 6));
    EXPECT_EQ(lex.yylex(), 20);
    EXPECT_EQ(lex.text(), "QUJD");
    EXPECT_EQ(lex.yylex(), 0);
    EXPECT_LE(in.reads, static_cast<int>(message.size() / piece) + 2);
  }
}

// A stream that fails once `limit` octets have been read, handing out the
// octets before the failure with it.
class FailingFile : public MemFile {
public:
  FailingFile(const std::string& text, std::uint64_t limit)
      : MemFile(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0), limit(limit)
  {
  }
  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override
  {
    const std::int64_t at = get_pos();
    if (at < 0 || static_cast<std::uint64_t>(at) + count <= limit)
      return MemFile::read(count, buff, readCount);
    std::uint64_t got = 0;
    (void)MemFile::read(limit > static_cast<std::uint64_t>(at) ? limit - static_cast<std::uint64_t>(at) : 0, buff, &got);
    if (readCount != nullptr)
      *readCount = got;
    return -1;
  }
  std::uint64_t limit;
};

// A read failure ends the tokens where the lexer needs the octets after it,
// not at the read that met it: a header read before it stays readable.
TEST(PemLexer, ReadFailureEndsTheTokensWhereItStands)
{
  const std::string head = kBegin + "\r\nProc-Type: 4,MIC-ONLY\r\n";
  const std::string text = head + std::string(100000, 'A') + "\r\n";
  FailingFile in(text, 4000);
  ProbeLex lex;
  ASSERT_EQ(lex.init(&in), 1);
  EXPECT_EQ(lex.yylex(), 28);
  EXPECT_EQ(lex.yylex(), 2);
  EXPECT_EQ(lex.yylex(), 1);
  lex.statePrintable();
  EXPECT_EQ(lex.yylex(), 19);
  int last = 0;
  for (int i = 0; i < 100 && (last = lex.yylex()) > 0;)
    ++i;
  EXPECT_EQ(last, PEM_TOK_READ_FAILURE);
}

TEST(PemLexer, EmptyInput)
{
  MemFile in(const_cast<char*>(""), 0, 0);
  Lex lex;
  EXPECT_EQ(lex.init(&in), 0);
  EXPECT_EQ(lex.yylex(), 0);
}

}  // namespace
