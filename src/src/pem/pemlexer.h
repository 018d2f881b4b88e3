// Lex: the tokenizer of RFC 1421 messages. It finds the opening boundary
// anywhere in the input, tells field names (only at the start of a line) from
// in-line keywords, words of Base64 or hexadecimal text, commas and colons,
// reports the empty line that ends the header, walks over a Base64 body while
// recording where it starts and ends, and jumps over a binary body of
// announced length by repositioning the input. It reads through a small
// sliding window, so a message of any size is read in one pass; the window
// is filled from a buffer that reads the input in large pieces, so that a
// large input costs few reads.
#ifndef SRC_PEMLEXER_H
#define SRC_PEMLEXER_H

#include <cstdint>
#include <memory>

#include "GenericFile.h"

struct LexDesc {
  const char* text;
  std::int32_t length;
  std::int32_t token;
};

// Token codes.
enum PemToken : int {
  PEM_TOK_READ_FAILURE = -1,
  PEM_TOK_END = 0,
  PEM_TOK_COLON = 1,
  PEM_TOK_PROC_TYPE = 2,
  PEM_TOK_PROC_TIME = 3,
  PEM_TOK_CONTENT_DOMAIN = 4,
  PEM_TOK_DEK_INFO = 5,
  PEM_TOK_ORIGINATOR_ID_ASYMMETRIC = 6,
  PEM_TOK_RECIPIENT_ID_ASYMMETRIC = 7,
  PEM_TOK_ISSUER_CERTIFICATE = 8,
  PEM_TOK_ORIGINATOR_CERTIFICATE = 9,
  PEM_TOK_MIC_INFO = 10,
  PEM_TOK_KEY_INFO = 11,
  PEM_TOK_ENCRYPTED = 12,
  PEM_TOK_REMOTE_CONF = 13,
  PEM_TOK_MIC_ONLY = 14,
  PEM_TOK_MIC_CLEAR = 15,
  PEM_TOK_CRL = 16,
  PEM_TOK_EMPTY_LINE = 17,
  PEM_TOK_RFC822 = 18,
  PEM_TOK_HEX_WORD = 19,
  PEM_TOK_WORD = 20,
  PEM_TOK_COMMA = 21,
  PEM_TOK_RSA = 22,
  PEM_TOK_DSA = 23,
  PEM_TOK_RSA_MD2 = 24,
  PEM_TOK_RSA_MD5 = 25,
  PEM_TOK_RSA_SHA1 = 26,
  PEM_TOK_DSA_SHA1 = 27,
  PEM_TOK_BEGIN = 28,
  PEM_TOK_UNKNOWN = 29,
  PEM_TOK_END_BOUNDARY = 30,
  PEM_TOK_DES3_EEE_CBC = 31,
  PEM_TOK_DES_XEX_CBC = 32,
  PEM_TOK_DES3_EDE_CBC = 33,
  PEM_TOK_DES3_XEEEX_CBC = 34,
  PEM_TOK_IDEA_CBC = 35,
  PEM_TOK_NASZ_1_CBC = 36,
  PEM_TOK_RIJNDAEL_128_CBC = 37,
  PEM_TOK_RIJNDAEL_192_CBC = 38,
  PEM_TOK_RIJNDAEL_256_CBC = 39,
  PEM_TOK_RSA_SHA224 = 40,
  PEM_TOK_RSA_SHA256 = 41,
  PEM_TOK_RSA_SHA384 = 42,
  PEM_TOK_RSA_SHA512 = 43,
  PEM_TOK_RSA_SHA3_224 = 44,
  PEM_TOK_RSA_SHA3_256 = 45,
  PEM_TOK_RSA_SHA3_384 = 46,
  PEM_TOK_RSA_SHA3_512 = 47,
};

class Lex {
public:
  enum { LEXEME_MAX = 128, WINDOW = 256, WINDOW_KEEP = 128, READ_PIECE = 64 * 1024 };
  enum State { LOOK_FOR_BEGIN = 0, HEADER = 1, BODY = 3, WORDS = 4 };

  Lex();
  virtual ~Lex();
  Lex(const Lex&) = delete;
  Lex& operator=(const Lex&) = delete;

  // Binds the input and reads the first window: 1 when data was read, 0 when
  // the input is empty or unreadable.
  int init(GenericFile* in);
  // The next token; its text is left in yytext/yyleng. A word longer than the
  // lexeme is returned as a word whose yyleng is its full (measured) length
  // and whose text is cut to the lexeme.
  int yylex();
  // Word mode for the following tokens, until a comma or a line-start field
  // name returns the lexer to the header state.
  void statePrintable();
  // Measures the word at the current position without consuming it:
  // PEM_TOK_HEX_WORD, PEM_TOK_WORD, or 0 without a word.
  int printable(int* length);
  // Refills the window from the input's current position (after a jump).
  void yyrestart();

  static const LexDesc nlLexems[];
  static const LexDesc ilLexems[];

protected:
  // Passes over blanks and line ends; false when reading the input failed.
  bool skipWhite();

  char yytext[LEXEME_MAX + 1];
  std::int32_t yyleng;
  GenericFile* input;
  // Input offset of the current position.
  std::int64_t consumed;
  std::int64_t bodyStart;
  std::int64_t bodyLength;
  bool binaryBody;
  std::int64_t lastWordEnd;

private:
  // Keeps at least WINDOW_KEEP bytes ahead visible; false on a read failure.
  bool fill();
  // Up to `n` bytes of the input into `to` (fewer only at its end), through
  // the read buffer; false on a read failure.
  bool pull(unsigned char* to, int n, int* got);
  // Forgets what the read buffer holds (after the input was repositioned).
  void dropBuffered()
  {
    bufferedPos = bufferedLen = 0;
    bufferedFailed = false;
  }
  bool matches(const LexDesc& d) const;
  int lineStartToken();
  int inlineToken();
  int bodyToken();
  int wordToken();
  void accept(const char* text, int length);
  void advance(int n);

  unsigned char window[WINDOW];
  // Input read ahead of the window: READ_PIECE bytes a read. Without it
  // (the allocation failed) the window reads the input itself.
  std::unique_ptr<unsigned char[]> buffered;
  int bufferedPos;
  int bufferedLen;
  // The read that filled the buffer failed after the octets it holds.
  bool bufferedFailed;
  int valid;
  int pos;
  int state;
  bool lineStart;
  bool carriageReturn;
  int lineEnds;
  bool atEnd;
  bool inputEnded;
  bool readFailed;
};

#endif
