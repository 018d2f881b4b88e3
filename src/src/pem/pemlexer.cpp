#include "src/src/pem/pemlexer.h"

#include "CtDigit.h"

#include <cstdint>
#include <cstring>
#include <new>

#define LEX_ROW(text, token) {text, static_cast<std::int32_t>(sizeof(text) - 1), token}

// Field names and line-start markers, only at the start of a line, tried in order.
const LexDesc Lex::nlLexems[] = {
    LEX_ROW("-----BEGIN PRIVACY-ENHANCED MESSAGE-----", PEM_TOK_BEGIN),
    LEX_ROW("-----END PRIVACY-ENHANCED MESSAGE-----", PEM_TOK_END_BOUNDARY),
    LEX_ROW("Originator-ID-Asymmetric", PEM_TOK_ORIGINATOR_ID_ASYMMETRIC),
    LEX_ROW("Recipient-ID-Asymmetric", PEM_TOK_RECIPIENT_ID_ASYMMETRIC),
    LEX_ROW("Originator-Certificate", PEM_TOK_ORIGINATOR_CERTIFICATE),
    LEX_ROW("Issuer-Certificate", PEM_TOK_ISSUER_CERTIFICATE),
    LEX_ROW("Content-Domain", PEM_TOK_CONTENT_DOMAIN),
    LEX_ROW("Proc-Type", PEM_TOK_PROC_TYPE),
    LEX_ROW("Proc-Time", PEM_TOK_PROC_TIME),
    LEX_ROW("DEK-Info", PEM_TOK_DEK_INFO),
    LEX_ROW("Key-Info", PEM_TOK_KEY_INFO),
    LEX_ROW("MIC-Info", PEM_TOK_MIC_INFO),
    LEX_ROW("CRL", PEM_TOK_CRL),
    LEX_ROW("\r\n", PEM_TOK_EMPTY_LINE),
    LEX_ROW("\n", PEM_TOK_EMPTY_LINE),
    {nullptr, 0, 0},
};

// In-line keywords and punctuation, tried in order: an entry that begins
// another stands after it.
const LexDesc Lex::ilLexems[] = {
    LEX_ROW("DES3-EEE-CBC", PEM_TOK_DES3_EEE_CBC),
    LEX_ROW("DES-XEX-CBC", PEM_TOK_DES_XEX_CBC),
    LEX_ROW("DES3-EDE-CBC", PEM_TOK_DES3_EDE_CBC),
    LEX_ROW("DES3-XEEEX-CBC", PEM_TOK_DES3_XEEEX_CBC),
    LEX_ROW("IDEA-CBC", PEM_TOK_IDEA_CBC),
    LEX_ROW("NASZ-1-CBC", PEM_TOK_NASZ_1_CBC),
    LEX_ROW("RIJNDAEL-128-CBC", PEM_TOK_RIJNDAEL_128_CBC),
    LEX_ROW("RIJNDAEL-192-CBC", PEM_TOK_RIJNDAEL_192_CBC),
    LEX_ROW("RIJNDAEL-256-CBC", PEM_TOK_RIJNDAEL_256_CBC),
    LEX_ROW("REMOTE-CONF", PEM_TOK_REMOTE_CONF),
    LEX_ROW("MIC-CLEAR", PEM_TOK_MIC_CLEAR),
    LEX_ROW("ENCRYPTED", PEM_TOK_ENCRYPTED),
    LEX_ROW("MIC-ONLY", PEM_TOK_MIC_ONLY),
    LEX_ROW("RSA-SHA1", PEM_TOK_RSA_SHA1),
    LEX_ROW("RSA-SHA224", PEM_TOK_RSA_SHA224),
    LEX_ROW("RSA-SHA256", PEM_TOK_RSA_SHA256),
    LEX_ROW("RSA-SHA384", PEM_TOK_RSA_SHA384),
    LEX_ROW("RSA-SHA512", PEM_TOK_RSA_SHA512),
    LEX_ROW("RSA-SHA3_224", PEM_TOK_RSA_SHA3_224),
    LEX_ROW("RSA-SHA3_256", PEM_TOK_RSA_SHA3_256),
    LEX_ROW("RSA-SHA3_384", PEM_TOK_RSA_SHA3_384),
    LEX_ROW("RSA-SHA3_512", PEM_TOK_RSA_SHA3_512),
    LEX_ROW("DSA-SHA1", PEM_TOK_DSA_SHA1),
    LEX_ROW("RSA-MD2", PEM_TOK_RSA_MD2),
    LEX_ROW("RSA-MD5", PEM_TOK_RSA_MD5),
    LEX_ROW("RFC822", PEM_TOK_RFC822),
    LEX_ROW("RSA", PEM_TOK_RSA),
    LEX_ROW("DSA", PEM_TOK_DSA),
    LEX_ROW("CRL", PEM_TOK_CRL),
    LEX_ROW(":", PEM_TOK_COLON),
    LEX_ROW(",", PEM_TOK_COMMA),
    {nullptr, 0, 0},
};

#undef LEX_ROW

namespace {

// The body and some header values carry keys and ciphertext: characters are
// classified by arithmetic masks (no table, no branch on the character). What
// the lexer branches on is the layout, made public: where a word ends, where
// white space stands, and whether a whole word is hexadecimal.

// All ones for a character of a word (the Base64 alphabet and '='), else 0.
std::uint32_t wordMask(unsigned char c)
{
  std::uint32_t bad;
  (void)utct::base64Digit(c, &bad);
  return ~bad | utct::equals(c, '=');
}

// All ones for an upper-case hexadecimal digit, else 0.
std::uint32_t hexUpperMask(unsigned char c) { return utct::inRange(c, '0', '9') | utct::inRange(c, 'A', 'F'); }

bool isWordChar(unsigned char c)
{
  std::uint32_t word = wordMask(c) & 1u;
  UT_CT_PUBLIC(&word, sizeof word);
  return word != 0;
}

// A character a class test has shown to be layout (no word character): the
// lexer may look at it.
unsigned char revealed(unsigned char c)
{
  UT_CT_PUBLIC(&c, sizeof c);
  return c;
}

// CR, LF, blank or tab: the characters whose place the lexer follows.
bool isLayout(unsigned char c)
{
  std::uint32_t layout = utct::oneOf(c, "\r\n \t") & 1u;
  UT_CT_PUBLIC(&layout, sizeof layout);
  return layout != 0;
}

const char kBegin[] = "-----BEGIN PRIVACY-ENHANCED MESSAGE-----";
const char kEnd[] = "-----END PRIVACY-ENHANCED MESSAGE-----";

}  // namespace

Lex::Lex()
    : yyleng(0), input(nullptr), consumed(0), bodyStart(0), bodyLength(0), binaryBody(false), lastWordEnd(0),
      buffered(new (std::nothrow) unsigned char[READ_PIECE]), bufferedPos(0), bufferedLen(0), bufferedFailed(false),
      valid(0), pos(0),
      state(LOOK_FOR_BEGIN), lineStart(true), carriageReturn(false), lineEnds(0), atEnd(false),
      inputEnded(false), readFailed(false)
{
  yytext[0] = '\0';
}

Lex::~Lex() = default;

int Lex::init(GenericFile* in)
{
  input = in;
  const std::int64_t at = in != nullptr ? in->get_pos() : -1;
  consumed = at > 0 ? at : 0;
  bodyStart = bodyLength = lastWordEnd = 0;
  binaryBody = false;
  yyleng = 0;
  yytext[0] = '\0';
  valid = pos = 0;
  dropBuffered();
  state = LOOK_FOR_BEGIN;
  lineStart = true;
  carriageReturn = false;
  lineEnds = 0;
  atEnd = false;
  inputEnded = in == nullptr;
  readFailed = false;
  if (!fill())
    return 0;
  return valid > 0 ? 1 : 0;
}

bool Lex::fill()
{
  if (readFailed)
    return false;
  if (inputEnded || (pos <= WINDOW_KEEP && valid - pos >= WINDOW_KEEP))
    return true;
  std::memmove(window, window + pos, static_cast<std::size_t>(valid - pos));
  valid -= pos;
  pos = 0;
  while (valid < WINDOW && !inputEnded) {
    int got = 0;
    if (!pull(window + valid, WINDOW - valid, &got)) {
      readFailed = true;
      return false;
    }
    if (got == 0)
      inputEnded = true;
    valid += got;
  }
  return true;
}

bool Lex::pull(unsigned char* to, int n, int* got)
{
  *got = 0;
  if (!buffered) {
    std::uint64_t read = 0;
    if (input->read(static_cast<std::uint64_t>(n), to, &read) != 0 || read > static_cast<std::uint64_t>(n))
      return false;
    *got = static_cast<int>(read);
    return true;
  }
  if (bufferedPos == bufferedLen) {
    if (bufferedFailed)
      return false;
    std::uint64_t read = 0;
    const short rc = input->read(READ_PIECE, buffered.get(), &read);
    if (read > READ_PIECE || (rc != 0 && read == 0))
      return false;
    // What a failing read delivered is still handed out: the failure comes
    // when the octets after it are wanted, as it would with small reads.
    bufferedFailed = rc != 0;
    bufferedPos = 0;
    bufferedLen = static_cast<int>(read);
  }
  const int take = n < bufferedLen - bufferedPos ? n : bufferedLen - bufferedPos;
  std::memcpy(to, buffered.get() + bufferedPos, static_cast<std::size_t>(take));
  bufferedPos += take;
  *got = take;
  return true;
}

void Lex::advance(int n)
{
  pos += n;
  consumed += n;
}

bool Lex::skipWhite()
{
  for (;;) {
    if (!fill())
      return false;
    if (pos >= valid) {
      atEnd = true;
      return true;
    }
    if (!isLayout(window[pos]))
      return true;
    const unsigned char c = revealed(window[pos]);
    if (c == '\r') {
      carriageReturn = true;
      lineEnds = 1;
      advance(1);
    } else if (c == '\n') {
      lineStart = true;
      ++lineEnds;
      advance(1);
      if (!fill())
        return false;
      // An empty line must be seen at the start of its line.
      if (pos < valid && isLayout(window[pos]) &&
          (revealed(window[pos]) == '\r' || revealed(window[pos]) == '\n'))
        return true;
    } else if (c == ' ' || c == '\t') {
      lineStart = false;
      carriageReturn = false;
      lineEnds = 0;
      advance(1);
    } else {
      return true;
    }
  }
}

bool Lex::matches(const LexDesc& d) const
{
  if (valid - pos < d.length || std::memcmp(window + pos, d.text, static_cast<std::size_t>(d.length)) != 0)
    return false;
  // A keyword that ends in a word character must not run on into a word:
  // "RSABCDEF" is a word, not "RSA" and "BCDEF".
  const unsigned char last = static_cast<unsigned char>(d.text[d.length - 1]);
  return !isWordChar(last) || pos + d.length >= valid || !isWordChar(window[pos + d.length]);
}

void Lex::accept(const char* text, int length)
{
  const int kept = length < LEXEME_MAX ? length : LEXEME_MAX;
  std::memcpy(yytext, text, static_cast<std::size_t>(kept));
  yytext[kept] = '\0';
  yyleng = length;
  lineStart = false;
  carriageReturn = false;
  lineEnds = 0;
}

int Lex::printable(int* length)
{
  int n = 0;
  std::uint32_t hex = ~0u;
  while (pos + n < valid && isWordChar(window[pos + n])) {
    hex &= hexUpperMask(window[pos + n]);
    ++n;
  }
  if (length != nullptr)
    *length = n;
  if (n == 0)
    return 0;
  // The kind of a whole word is what the parser learns anyway.
  hex &= 1u;
  UT_CT_PUBLIC(&hex, sizeof hex);
  return hex != 0 ? PEM_TOK_HEX_WORD : PEM_TOK_WORD;
}

int Lex::wordToken()
{
  int n = 0;
  const int kind = printable(&n);
  if (kind == 0)
    return PEM_TOK_UNKNOWN;
  accept(reinterpret_cast<const char*>(window + pos), n);
  advance(n);
  return kind;
}

void Lex::statePrintable() { state = WORDS; }

int Lex::lineStartToken()
{
  for (const LexDesc* d = nlLexems; d->text != nullptr; ++d) {
    if (!matches(*d))
      continue;
    accept(d->text, d->length);
    advance(d->length);
    state = HEADER;
    if (d->token == PEM_TOK_EMPTY_LINE) {
      bodyStart = consumed;
      lastWordEnd = consumed;
      state = BODY;
      if (binaryBody) {
        // The binary body is never read: jump to its end.
        consumed = bodyStart + bodyLength;
        const std::int64_t total = input->length();
        if (total >= 0 && consumed > total) {
          // Shorter than announced: the input ends inside the body.
          pos = valid = 0;
          inputEnded = true;
          return d->token;
        }
        if (input->set_pos(consumed) != 0) {
          readFailed = true;
          return PEM_TOK_READ_FAILURE;
        }
        yyrestart();
        if (readFailed)
          return PEM_TOK_READ_FAILURE;
      }
    }
    return d->token;
  }
  return -2;  // no line-start entry
}

int Lex::inlineToken()
{
  for (const LexDesc* d = ilLexems; d->text != nullptr; ++d) {
    if (matches(*d)) {
      accept(d->text, d->length);
      advance(d->length);
      return d->token;
    }
  }
  return wordToken();
}

int Lex::bodyToken()
{
  // Empty lines after the body are passed over, so that a body ending in a
  // full line, and an empty body, reach the closing boundary.
  while (pos < valid && isLayout(window[pos])) {
    if (!skipWhite())
      return PEM_TOK_READ_FAILURE;
  }
  if (pos >= valid)
    return PEM_TOK_END;
  const int endLength = static_cast<int>(sizeof(kEnd) - 1);
  // A word of the body never starts the boundary ('-' is no word character),
  // so its characters are not compared with it.
  if (!isWordChar(window[pos]) && valid - pos >= endLength &&
      std::memcmp(window + pos, kEnd, static_cast<std::size_t>(endLength)) == 0) {
    accept(kEnd, endLength);
    advance(endLength);
    state = HEADER;
    if (!binaryBody)
      bodyLength = lastWordEnd - bodyStart;
    return PEM_TOK_END_BOUNDARY;
  }
  const int t = wordToken();
  if (t != PEM_TOK_UNKNOWN)
    lastWordEnd = consumed;
  return t;
}

int Lex::yylex()
{
  if (readFailed || !fill())
    return PEM_TOK_READ_FAILURE;
  int t = PEM_TOK_END;
  switch (state) {
  case LOOK_FOR_BEGIN: {
    const int beginLength = static_cast<int>(sizeof(kBegin) - 1);
    for (;;) {
      if (!fill())
        return PEM_TOK_READ_FAILURE;
      if (pos >= valid)
        return PEM_TOK_END;
      if (lineStart && valid - pos >= beginLength &&
          std::memcmp(window + pos, kBegin, static_cast<std::size_t>(beginLength)) == 0) {
        accept(kBegin, beginLength);
        advance(beginLength);
        state = HEADER;
        t = PEM_TOK_BEGIN;
        break;
      }
      // Text before the boundary: the boundary counts only where a line
      // begins (at the start, or after a line feed), so the scan goes from
      // line feed to line feed.
      const void* lf = std::memchr(window + pos, '\n', static_cast<std::size_t>(valid - pos));
      if (lf == nullptr) {
        advance(valid - pos);
        lineStart = false;
      } else {
        advance(static_cast<int>(static_cast<const unsigned char*>(lf) - (window + pos)) + 1);
        lineStart = true;
      }
    }
    break;
  }
  case HEADER:
    if (pos >= valid)
      return PEM_TOK_END;
    if (lineStart) {
      t = lineStartToken();
      if (t == PEM_TOK_EMPTY_LINE || t == PEM_TOK_READ_FAILURE)
        return t;
      if (t != -2)
        break;
    }
    t = inlineToken();
    break;
  case BODY:
    t = bodyToken();
    if (t == PEM_TOK_END || t == PEM_TOK_READ_FAILURE)
      return t;
    break;
  case WORDS:
    if (pos >= valid)
      return PEM_TOK_END;
    if (lineStart) {
      t = lineStartToken();
      if (t == PEM_TOK_EMPTY_LINE || t == PEM_TOK_READ_FAILURE)
        return t;
      if (t != -2)
        break;
    }
    if (!isWordChar(window[pos]) && revealed(window[pos]) == ',') {
      accept(",", 1);
      advance(1);
      state = HEADER;
      t = PEM_TOK_COMMA;
      break;
    }
    t = wordToken();
    break;
  default:
    return PEM_TOK_READ_FAILURE;
  }
  if (t == PEM_TOK_UNKNOWN)
    return t;  // nothing consumed: the caller stops on it
  if (!skipWhite())
    return PEM_TOK_READ_FAILURE;
  return t;
}

void Lex::yyrestart()
{
  pos = valid = 0;
  dropBuffered();
  yyleng = 0;
  lineEnds = 0;
  lineStart = true;
  atEnd = false;
  inputEnded = false;
  if (!fill())
    return;
  skipWhite();
}
