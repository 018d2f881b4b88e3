// Run under valgrind's memcheck: an RFC 1421 message whose body is the text of
// a private key, the body marked undefined, is read by the lexer token by
// token. Any branch or memory index that depends on the body's characters is
// reported and fails the test; what the lexer makes public on purpose (where
// words and white space stand, whether a whole word is hexadecimal) is marked
// defined inside it.
//
//   pemlexer_ct body   the lexer on the marked message, which must come out clean
//   pemlexer_ct leak   the word tests the lexer used before on the marked body,
//                      which the checker must report (a check of the check)
#include <valgrind/memcheck.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MemFile.h"
#include "src/src/pem/pemlexer.h"

namespace {

// A P-384 key made for this check.
const char* const kKeyBody =
    "MIG2AgEAMBAGByqGSM49AgEGBSuBBAAiBIGeMIGbAgEBBDAePsp2lry9TkkCNZ8X\r\n"
    "5xTm8ByYZwke4ZfimKI+3SS6Zbz+JYsjhmJIr2K1c23aA7OhZANiAASekZ+j9/N7\r\n"
    "KR1MRlNmQPd4UzNTAHK+BNK/+iagyypQXXWbTt8cABP0RKbLWvYb/WCmydGejtfj\r\n"
    "rPan1h2MIGnbTL3PN7ccgXTzBP4nke8Br7GPZywxcX+WS3Dtvew9X08=\r\n";

const char* const kHead =
    "-----BEGIN PRIVACY-ENHANCED MESSAGE-----\r\n"
    "Proc-Type: 4,MIC-ONLY\r\n"
    "Content-Domain: RFC822\r\n"
    "\r\n";
const char* const kTail = "-----END PRIVACY-ENHANCED MESSAGE-----\r\n";

// The lexer with its token text in view, as the message parser sees it.
struct ReadLex : Lex {
  std::string text() const { return std::string(yytext, static_cast<std::size_t>(yyleng)); }
};

void markSecret(void* p, std::size_t n) { VALGRIND_MAKE_MEM_UNDEFINED(p, n); }
void markPublic(const void* p, std::size_t n) { VALGRIND_MAKE_MEM_DEFINED(p, n); }

int checkBody()
{
  std::string text = std::string(kHead) + kKeyBody + kTail;
  const std::size_t bodyAt = std::string(kHead).size();
  const std::size_t bodyLength = std::string(kKeyBody).size();
  markSecret(&text[bodyAt], bodyLength);
  MemFile in(&text[0], static_cast<long>(text.size()), 0);
  ReadLex lex;
  if (lex.init(&in) != 1) return 2;
  std::vector<int> tokens;
  std::string words;
  for (int i = 0; i < 200; ++i) {
    const int t = lex.yylex();
    tokens.push_back(t);
    if (t == PEM_TOK_WORD || t == PEM_TOK_HEX_WORD) words += lex.text();
    if (t == PEM_TOK_END || t == PEM_TOK_READ_FAILURE || t == PEM_TOK_UNKNOWN) break;
  }
  markPublic(&words[0], words.size());
  std::string want;
  for (const char* p = kKeyBody; *p; ++p)
    if (*p != '\r' && *p != '\n') want += *p;
  // The header's words ("4", "MIC-ONLY" is a keyword) come first.
  const bool bodyRead =
      words.size() >= want.size() && words.compare(words.size() - want.size(), want.size(), want) == 0;
  const bool ended = tokens.size() >= 2 && tokens[tokens.size() - 2] == PEM_TOK_END_BOUNDARY;
  if (!bodyRead || !ended) {
    std::fprintf(stderr, "pemlexer_ct: %zu tokens, words \"%s\"\n", tokens.size(), words.c_str());
    return 3;
  }
  std::printf("lexer: %zu tokens, %zu secret characters read\n", tokens.size(), want.size());
  return 0;
}

// The word tests as they were: ranges with early exits, and the hexadecimal
// test stopping at the first letter past 'F'.
bool oldWordChar(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

bool oldHexUpper(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int checkLeakIsSeen()
{
  std::string body = kKeyBody;
  markSecret(&body[0], body.size());
  unsigned words = 0, hex = 0;
  for (char ch : body) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (oldWordChar(c)) ++words;
    if (oldHexUpper(c)) ++hex;
  }
  markPublic(&words, sizeof words);
  markPublic(&hex, sizeof hex);
  std::printf("old word tests run on a secret body: %u %u\n", words, hex);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (!RUNNING_ON_VALGRIND) {
    std::fprintf(stderr, "pemlexer_ct: run it under valgrind; the marks do nothing without it\n");
    return 2;
  }
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "body") return checkBody();
  if (what == "leak") return checkLeakIsSeen();
  std::fprintf(stderr, "usage: pemlexer_ct body | leak\n");
  return 2;
}
