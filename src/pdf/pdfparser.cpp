/*
 * Reads PDF text from a file and builds the object tree in three stages: readLine cuts the input
 * into lines, scan cuts a line into tokens on a queue, and parseObject takes tokens from the front
 * and recurses into nested objects. The queue is refilled when it runs empty, so the file position
 * is usually ahead of the token being parsed. Stream data are read late: the token stays pending
 * at the back of the queue until it is taken, which lets parseIndirect supply the length from the
 * dictionary first. Malformed input ends in PdfFmtException, a failed read in PdfReadException.
 */
#include "pdfparser.h"

#include "GenericFile.h"
#include "StrUtils.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {

// White space inside a line: NUL, tab, form feed and blank (CR and LF end lines).
bool isBlank(char c)
{
  return c == '\0' || c == ' ' || c == '\t' || c == '\f';
}

bool isHexDigit(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::vector<std::string> words(const std::string& text)
{
  // Runs of separators give no empty words, so the token "  R" counts as one word and " 0 R" as
  // two; parseObject relies on these counts.
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (isBlank(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
    const std::size_t start = i;
    while (i < text.size() && !(isBlank(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// Shape of a PDF number: optional leading sign, digits, at most one point.
bool isNumberText(const std::string& t, bool* hasPoint)
{
  bool digit = false;
  bool point = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else if ((c == '+' || c == '-') && i == 0) {
    } else {
      return false;
    }
  }
  if (hasPoint) *hasPoint = point;
  return digit;
}

// A non-negative decimal of digits only, at most `limit`.
bool parseUnsigned(const std::string& t, long long limit, long long& out)
{
  if (t.empty()) return false;
  long long v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    // v is at most limit before each step, and the limits passed here are INT_MAX and 65535, so
    // the multiplication cannot overflow a long long.
    v = v * 10 + (c - '0');
    if (v > limit) return false;
  }
  out = v;
  return true;
}

struct Numbers {
  int object;
  int generation;
};

Numbers referenceNumbers(const std::string& token)
{
  const std::vector<std::string> w = words(token);
  if (w.size() != 3) throw PdfFmtException("Malformed PDF object reference");
  long long object = 0;
  long long generation = 0;
  if (!parseUnsigned(w[0], INT_MAX, object) || object == 0 || !parseUnsigned(w[1], 65535, generation))
    throw PdfFmtException("Malformed PDF object reference");
  return Numbers{static_cast<int>(object), static_cast<int>(generation)};
}

int hexValue(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name token with its #xx escapes undone; a '#' without two hexadecimal
// digits behind it stands for itself.
// A NUL has no place in a name (no escape can write it back), so a name that
// spells one is refused rather than rewritten.
std::string decodeName(const std::string& token)
{
  if (token.find('#') == std::string::npos) return token;
  std::string out;
  out.reserve(token.size());
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '#' && i + 2 < token.size() && hexValue(token[i + 1]) >= 0 && hexValue(token[i + 2]) >= 0) {
      const int c = hexValue(token[i + 1]) * 16 + hexValue(token[i + 2]);
      if (c == 0) throw PdfFmtException("NUL character in the PDF name " + token.substr(0, 64));
      out.push_back(static_cast<char>(c));
      // Steps over both digits, so a decoded character is not decoded again: "#2341" becomes
      // "#41", not "A".
      i += 2;
    } else {
      out.push_back(token[i]);
    }
  }
  return out;
}

// "null" shares the keyword type but is a value, so containers must tell it from the closing "]",
// ">>" and "endobj".
bool isMarker(const PdfObject& o)
{
  return o.type == PDF_TYPE_KEYWORD && o.keyword != "null";
}

}  // namespace

// ---- free helpers ------------------------------------------------------------

int getLineFromGF(GenericFile* file, std::string& line)
{
  line.clear();
  bool first = true;
  for (;;) {
    unsigned char c = 0;
    std::uint64_t got = 0;
    if (file->read(1, &c, &got) != 0) throw PdfReadException();
    if (got == 0) return 1;
    // No state is kept between calls, so a leading LF is taken for the rest of a CR LF and
    // dropped. With "a", LF, LF, "b" the empty line is therefore not reported, unlike in
    // PdfParser::readLine.
    if (first && c == '\n') {
      first = false;
      continue;
    }
    first = false;
    if (c == '\r' || c == '\n') return 0;
    line.push_back(static_cast<char>(c));
  }
}

std::vector<std::string>& split(const std::string& text, char delimiter, std::vector<std::string>& pieces)
{
  // Pieces are added behind those already present. Split at a comma, "a,,b" gives "a", "" and "b",
  // "a," gives just "a", and an empty text adds nothing.
  std::istringstream in(text);
  std::string piece;
  while (std::getline(in, piece, delimiter)) pieces.push_back(piece);
  return pieces;
}

std::vector<std::string> split(const std::string& text, char delimiter)
{
  std::vector<std::string> pieces;
  split(text, delimiter, pieces);
  return pieces;
}

bool stringStartsWith(const std::string& text, const char* prefix)
{
  if (text.empty()) return false;
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool stringEndsWith(const std::string& text, const char* suffix)
{
  const std::size_t n = std::strlen(suffix);
  if (text.empty() || text.size() < n) return false;
  return text.compare(text.size() - n, n, suffix) == 0;
}

// ---- reading -----------------------------------------------------------------

PdfParser::PdfParser(GenericFile* input) : file(input)
{
  if (file == nullptr) throw PdfReadException();
}

bool PdfParser::readByte(unsigned char& c)
{
  std::uint64_t got = 0;
  if (file->read(1, &c, &got) != 0) throw PdfReadException();
  return got == 1;
}

// Returns 1 when the file ends, possibly with a last line that has no line end, so callers must
// look at the line as well as at the result. CR LF counts as one line end through lastEol_: the LF
// is still unread when the line ended by CR is returned.
int PdfParser::readLine(std::string& line)
{
  line.clear();
  bool first = true;
  for (;;) {
    unsigned char c = 0;
    if (!readByte(c)) {
      lastEol_ = Eol::None;
      return 1;
    }
    // Only a line that ended with CR can leave the LF of its pair behind; an
    // LF after an LF is an empty line of its own.
    if (first && c == '\n' && lastEol_ == Eol::Cr) {
      first = false;
      continue;
    }
    first = false;
    if (c == '\r' || c == '\n') {
      lastEol_ = c == '\r' ? Eol::Cr : Eol::Lf;
      return 0;
    }
    line.push_back(static_cast<char>(c));
  }
}

// ---- queue -------------------------------------------------------------------

void PdfParser::pushToken(const std::string& token)
{
  if (token.empty() || token == " ") return;
  // The pending stream token must be the last one when it is resolved, because
  // resolvePendingStream replaces tokens.back(); so this happens before another token goes behind
  // it.
  if (streamPending_) resolvePendingStream(-1);
  tokens.push_back(token);
}

void PdfParser::returnToken(const std::string& token)
{
  if (streamPending_) resolvePendingStream(-1);
  tokens.push_back(token);
}

std::string PdfParser::popToken()
{
  if (tokens.empty()) return std::string();
  if (streamPending_) resolvePendingStream(-1);
  std::string t = std::move(tokens.back());
  tokens.pop_back();
  return t;
}

std::string PdfParser::dequeueToken()
{
  if (tokens.empty()) return std::string();
  // The pending token is the last in the queue, so it is due when it alone is left. For an
  // indirect object, parseIndirect has by then read the dictionary and set the hint.
  if (streamPending_ && tokens.size() == 1) resolvePendingStream(streamLengthHint_);
  std::string t = std::move(tokens.front());
  tokens.pop_front();
  return t;
}

void PdfParser::join(const std::string& keyword)
{
  // Only numbers (or nothing, when they stand on an earlier line) are joined
  // with the keyword; anything else keeps its own token and the bare keyword
  // is left for the parser to refuse.
  const auto joinable = [](const std::string& t) {
    return t.find_first_not_of("0123456789") == std::string::npos;
  };
  // The generation comes off first, then the object number: "12", "0" and "R" become "12 0 R".
  // With "12" on the line before, the result is " 0 R", and with both there "  R"; parseObject
  // completes such tokens.
  const std::string b = popToken();
  const std::string a = popToken();
  if (!joinable(a) || !joinable(b)) {
    pushToken(a);
    pushToken(b);
    pushToken(keyword);
    return;
  }
  pushToken(a + " " + b + " " + keyword);
}

// ---- scanner -----------------------------------------------------------------

std::string PdfParser::parseLine(std::string& line)
{
  // scan may replace its line when a string runs on to later lines, so it works on a copy and the
  // caller's line stays as it was.
  std::string work = line;
  const std::size_t at = scan(work, 0);
  return at >= work.size() ? std::string() : work.substr(at);
}

// Takes one step from pos, pushing zero or more tokens, and returns where the next step begins.
// The line is passed by reference because the string readers may replace it with a later one; the
// returned position then refers to the new text.
std::size_t PdfParser::scan(std::string& line, std::size_t pos)
{
  // Positions are relative to `pos`, where the unread part of the line begins.
  const std::size_t n = line.size();
  if (pos >= n) return n;
  const char first = line[pos];
  if (isBlank(first)) return pos + 1;
  if (first == '%') {
    pushToken(line.substr(pos));
    return n;
  }
  if (first == '[' || first == ']') {
    pushToken(std::string(1, first));
    return pos + 1;
  }

  std::string token;
  std::size_t rest = n;
  // String and dictionary brackets are tested at j, so they may open the token; '/', '[', ']' and
  // '%' are tested one ahead, at k. A leading slash thus stays in its own token, and "/A/B" splits
  // into "/A" and "/B".
  for (std::size_t j = pos;; ++j) {
    const std::size_t k = j + 1;
    const char cj = line[j];
    // The doubled bracket is tested first, since a dictionary's "<<" would otherwise be taken for
    // the start of a hex string.
    if ((cj == '<' || cj == '>') && k < n && line[k] == cj) {
      const std::string p = line.substr(pos, j - pos);
      // In "12 0 obj<<" the keyword touches the bracket. It is joined with its numbers, and
      // returning j leaves "<<" for the next step.
      if (p == "obj" || p == "R") {
        join(p);
        return j;
      }
      pushToken(p);
      pushToken(std::string(2, cj));
      return j + 2;
    }
    if (cj == '<') {
      const std::string p = line.substr(pos, j - pos);
      if (p == "obj" || p == "R")
        join(p);
      else
        pushToken(p);
      return readHexString(line, j);
    }
    if (cj == '(') {
      const std::string p = line.substr(pos, j - pos);
      if (p == "obj" || p == "R") {
        join(p);
        return j;
      }
      pushToken(p);
      return readLiteralString(line, k);
    }
    if (k == n) {
      token = line.substr(pos);
      break;
    }
    const char ck = line[k];
    if (isBlank(ck)) {
      token = line.substr(pos, k - pos);
      rest = k + 1;
      break;
    }
    if (ck == '/') {
      token = line.substr(pos, k - pos);
      rest = k;
      break;
    }
    if (ck == '%') {
      pushToken(line.substr(pos, k - pos));
      pushToken(line.substr(k));
      return n;
    }
    if (ck == '[' || ck == ']') {
      const std::string p = line.substr(pos, k - pos);
      if (p == "obj" || p == "R") {
        join(p);
        return k;
      }
      pushToken(p);
      pushToken(std::string(1, ck));
      return k + 1;
    }
  }

  if (token == "stream") {
    // The data are read when the token is taken (see resolvePendingStream);
    // whatever follows the keyword on its line is not part of them.
    pushToken("stream ");
    // Set after the push, since pushToken would otherwise resolve the stream at once, before its
    // own token is in the queue.
    streamPending_ = true;
    return n;
  }
  if (token == "obj" || token == "R") {
    join(token);
    return rest;
  }
  pushToken(token);
  return rest;
}

void PdfParser::tokenizeLine(std::string line)
{
  // One pass over the line: each step hands on the position where the rest
  // begins, so long lines cost linear time.
  std::size_t pos = 0;
  while (pos < line.size()) pos = scan(line, pos);
}

std::size_t PdfParser::readHexString(std::string& line, std::size_t at)
{
  std::string acc;
  std::size_t start = at;
  for (;;) {
    const std::size_t q = line.find('>', start);
    if (q != std::string::npos) {
      acc.append(line, start, q + 1 - start);
      pushToken(acc);
      return q + 1;
    }
    // Line ends are left out, so "<41" and "42>" on two lines give "<4142>".
    acc.append(line, start, std::string::npos);
    if (readLine(line) != 0 && line.empty()) throw PdfFmtException("Unterminated PDF hex string");
    start = 0;
  }
}

std::size_t PdfParser::readLiteralString(std::string& t, std::size_t at)
{
  std::string acc("(");
  std::size_t start = at;
  // Counts the unescaped parentheses open inside the string, so "(a(b)c)" ends at its last ')'.
  // Escapes within a line are merely stepped over and stay in the token as written.
  long long depth = 0;
  for (;;) {
    bool escaped = false;
    for (std::size_t q = start; q < t.size(); ++q) {
      const char c = t[q];
      if (escaped) {
        escaped = false;
        continue;
      }
      if (c == '\\') {
        escaped = true;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (depth == 0) {
          acc.append(t, start, q + 1 - start);
          pushToken(acc);
          return q + 1;
        }
        --depth;
      }
    }
    if (escaped) {
      // A backslash before the line end continues the string on the next line.
      acc.append(t, start, t.size() - start - 1);
    } else {
      // Any unescaped line end inside a string stands for one LF.
      acc.append(t, start, std::string::npos);
      acc.push_back('\n');
    }
    if (readLine(t) != 0 && t.empty()) throw PdfFmtException("Unterminated PDF string");
    start = 0;
  }
}

// ---- stream data -------------------------------------------------------------

void PdfParser::resolvePendingStream(std::int64_t lengthHint)
{
  // The data start at the current file position, right behind the keyword's line, so whoever moves
  // the file while the token is pending must put the position back.
  streamPending_ = false;
  tokens.back() = "stream " + readStreamData(lengthHint);
}

bool PdfParser::streamEndsAt(std::int64_t dataStart, std::int64_t length)
{
  const std::int64_t total = file->length();
  // Comparing with total - dataStart avoids the sum, which could overflow for a huge /Length.
  if (length < 0 || total < 0 || dataStart > total || length > total - dataStart) return false;
  if (file->set_pos(dataStart + length) != 0) return false;
  char tail[11] = {};
  std::uint64_t got = 0;
  if (file->read(sizeof tail, tail, &got) != 0) throw PdfReadException();
  std::size_t i = 0;
  if (i < got && tail[i] == '\r') ++i;
  if (i < got && tail[i] == '\n') ++i;
  if (got < i + 9 || std::memcmp(tail + i, "endstream", 9) != 0) return false;
  // Leave the position behind the keyword for the caller.
  return file->set_pos(dataStart + length + static_cast<std::int64_t>(i) + 9) == 0;
}

std::string PdfParser::readStreamData(std::int64_t lengthHint)
{
  if (lastEol_ == Eol::Cr) {
    // The keyword line may have ended with CR LF: its LF is no data.
    const std::int64_t at = file->get_pos();
    unsigned char c = 0;
    // A lone CR ends the keyword line too; the byte read to find out is then data and is put back.
    if (readByte(c) && c != '\n' && file->set_pos(at) != 0) throw PdfReadException();
  }
  lastEol_ = Eol::None;
  const std::int64_t dataStart = file->get_pos();
  // The hint counts only if "endstream" follows at that distance; a wrong or absent length falls
  // back to the search. On success streamEndsAt has left the position behind the keyword, and that
  // is restored once the data are read.
  if (lengthHint >= 0 && streamEndsAt(dataStart, lengthHint)) {
    const std::int64_t after = file->get_pos();
    std::string data(static_cast<std::size_t>(lengthHint), '\0');
    std::uint64_t got = 0;
    if (file->set_pos(dataStart) != 0) throw PdfReadException();
    if (lengthHint > 0 && (file->read(data.size(), &data[0], &got) != 0 || got != data.size()))
      throw PdfReadException();
    if (file->set_pos(after) != 0) throw PdfReadException();
    return data;
  }
  if (file->set_pos(dataStart) != 0) throw PdfReadException();
  return scanStreamData();
}

std::string PdfParser::scanStreamData()
{
  static const char kEnd[] = "endstream";
  const std::int64_t dataStart = file->get_pos();
  std::string buf;
  char chunk[4096];
  for (;;) {
    std::uint64_t got = 0;
    if (file->read(sizeof chunk, chunk, &got) != 0) throw PdfReadException();
    if (got == 0) throw PdfFmtException("PDF stream without endstream");
    // A keyword split between two chunks is found by searching again from the last 8 bytes: with
    // 4096 bytes held, the search resumes at 4088. Starting from zero each time would make long
    // streams cost quadratic time.
    const std::size_t from = buf.size() >= 8 ? buf.size() - 8 : 0;
    buf.append(chunk, static_cast<std::size_t>(got));
    const std::size_t at = buf.find(kEnd, from, 9);
    if (at != std::string::npos) {
      if (file->set_pos(dataStart + static_cast<std::int64_t>(at) + 9) != 0) throw PdfReadException();
      buf.resize(at);
      // One LF is taken as the line end before the keyword. A CR ahead of it stays in the data,
      // where PdfStream::getData can drop it.
      if (!buf.empty() && buf.back() == '\n') buf.pop_back();
      return buf;
    }
  }
}

// ---- tokens ------------------------------------------------------------------

std::string PdfParser::nextToken()
{
  while (tokens.empty()) {
    std::string line;
    const int eof = readLine(line);
    if (line == "xref" || line == "startxref") continue;
    if (eof != 0 && line.empty()) break;
    tokenizeLine(std::move(line));
  }
  return dequeueToken();
}

int PdfParser::getLineTokens(std::vector<std::string>& out)
{
  out.clear();
  int eof = 0;
  // Tokens left over from earlier calls are returned without reading a further line, and the
  // result is then 0.
  if (tokens.empty()) {
    std::string line;
    for (;;) {
      eof = readLine(line);
      const std::string trimmed = ZUDAVARUVO::trimmedString(line);
      if (!trimmed.empty() || eof != 0) break;
    }
    tokenizeLine(line);
  }
  if (streamPending_) resolvePendingStream(-1);
  out.assign(tokens.begin(), tokens.end());
  tokens.clear();
  return eof;
}

// ---- objects -----------------------------------------------------------------

std::unique_ptr<PdfObject> PdfParser::getNumber(const std::string& token)
{
  bool point = false;
  if (!isNumberText(token, &point)) return nullptr;
  const bool negative = token[0] == '-';
  const std::size_t from = (token[0] == '-' || token[0] == '+') ? 1 : 0;
  if (point) {
    double v = 0;
    const char* b = token.data() + from;
    const char* e = token.data() + token.size();
    const auto r = std::from_chars(b, e, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) throw PdfFmtException("PDF number out of range");
    return std::unique_ptr<PdfObject>(new PdfReal(token, negative ? -v : v));
  }
  // Integers are kept in 64 bits. One beyond them is no error where nothing
  // uses it (an unused array): it stays a number with its own text, which a
  // user that needs an integer refuses.
  const char* b = token.data() + from;
  const char* e = token.data() + token.size();
  std::uint64_t magnitude = 0;
  const auto r = std::from_chars(b, e, magnitude);
  // The negative side reaches one further: -9223372036854775808 is an integer, while
  // 9223372036854775808 becomes a PdfReal that keeps its text.
  const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
  if (r.ec == std::errc() && r.ptr == e && magnitude <= limit) {
    // The subtraction is done unsigned, where it wraps, because the magnitude of the smallest
    // value has no positive signed form.
    const std::int64_t v = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return std::unique_ptr<PdfObject>(new PdfInteger(v));
  }
  double approx = 0;
  const auto d = std::from_chars(b, e, approx, std::chars_format::fixed);
  if (d.ec != std::errc() || d.ptr != e || !std::isfinite(approx)) throw PdfFmtException("PDF number out of range");
  return std::unique_ptr<PdfObject>(new PdfReal(token, negative ? -approx : approx));
}

std::shared_ptr<PdfIndirectReference> PdfParser::parsePdfIndirectReference(const std::string& token)
{
  const Numbers n = referenceNumbers(token);
  return std::make_shared<PdfIndirectReference>(n.object, n.generation);
}

std::shared_ptr<PdfIndirectObject> PdfParser::parsePdfIndirectObject(const std::string& token)
{
  return parseIndirect(token, 1);
}

std::shared_ptr<PdfObject> PdfParser::getPdfObject()
{
  return parseObject(0);
}

// Reads one object and returns a non-empty pointer or throws. Closing markers come back as keyword
// objects, and the caller decides whether they fit. depth grows with each nested container, which
// lets kMaxDepth bound the recursion.
std::shared_ptr<PdfObject> PdfParser::parseObject(int depth)
{
  std::string t;
  do {  // comments are skipped here, in a loop
    t = nextToken();
  } while (!t.empty() && t[0] == '%');

  if (t.empty()) throw PdfFmtException("Unexpected end of PDF data");
  if (t == "null") return std::make_shared<PdfObject>(std::string("null"));
  if (t == "true" || t == "false") return std::make_shared<PdfBoolean>(t == "true");
  if (t == "<<") return parseDictionary(depth + 1);
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') return std::make_shared<PdfString>(t);
  if (t.size() >= 2 && t.front() == '<' && t.back() == '>') {
    for (std::size_t i = 1; i + 1 < t.size(); ++i)
      if (!isHexDigit(t[i]) && !isBlank(t[i])) throw PdfFmtException("Bad character in PDF hex string");
    return std::make_shared<PdfString>(t);
  }
  if (t[0] == '/') return std::make_shared<PdfName>(decodeName(t));
  if (t == "]" || t == ">>" || t == "endobj") return std::make_shared<PdfObject>(t);
  // The seven characters of "stream " are cut off and the rest is raw data, NULs included. This
  // test stands before those for " R" and " obj", since data may happen to end that way.
  if (stringStartsWith(t, "stream ")) return std::make_shared<PdfStream>(t.data() + 7, t.size() - 7);
  if (t == "[") return parseArray(depth + 1);
  if (t.size() >= 2 && stringEndsWith(t, " R")) return parsePdfIndirectReference(t);
  if (stringEndsWith(t, " obj")) return parseIndirect(t, depth + 1);
  if (stringStartsWith(t, "D:")) {
    // A bare date is a regular token: it ends at the first delimiter, and
    // what follows is read as tokens of its own (a lone '>' or ')' fails).
    // Written back as it stands, it then reads as the same token.
    const std::size_t end = t.find_first_of("()<>[]{}/%");
    if (end != std::string::npos) {
      tokens.push_front(t.substr(end));
      t.resize(end);
    }
    return std::make_shared<PdfString>(t);
  }

  std::unique_ptr<PdfObject> number = getNumber(t);
  if (!number) {
    // What was found, shown as printable text.
    std::string shown = t.substr(0, 32);
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    throw PdfFmtException("Unexpected PDF token \"" + shown + "\"");
  }
  std::shared_ptr<PdfObject> result(std::move(number));

  // Two numbers may be the start of a reference or object header whose
  // keyword stands on the next line: the tokenizer then yields "  R".
  std::string t2 = nextToken();
  if ((stringEndsWith(t2, " R") || stringEndsWith(t2, " obj")) && words(t2).size() == 2) {
    // "12" then "0 R" on the next line.
    const std::string joined = t + t2;
    return stringEndsWith(t2, " R") ? std::shared_ptr<PdfObject>(parsePdfIndirectReference(joined))
                                    : std::shared_ptr<PdfObject>(parseIndirect(joined, depth + 1));
  }
  if (!isNumberText(t2, nullptr)) {
    if (!t2.empty()) tokens.push_front(t2);
    return result;
  }
  std::string t3 = nextToken();
  if ((stringEndsWith(t3, " R") || stringEndsWith(t3, " obj")) && words(t3).size() == 2) {
    // "1 2" then "0 R": t2 starts the reference, t stands alone.
    tokens.push_front(t2 + t3);
    return result;
  }
  // Here t3 is the bare keyword "  R" and both numbers came before it. With three words it is a
  // complete reference of its own, as in "1 2 3 0 R", and goes back to the queue.
  if (stringEndsWith(t3, " R") && words(t3).size() != 3) return parsePdfIndirectReference(t + " " + t2 + " " + t3);
  if (stringEndsWith(t3, " obj") && words(t3).size() != 3) return parseIndirect(t + " " + t2 + " " + t3, depth + 1);
  if (!t3.empty()) tokens.push_front(t3);
  tokens.push_front(t2);
  return result;
}

std::shared_ptr<PdfObject> PdfParser::parseDictionary(int depth)
{
  // Recursion follows the nesting of the input, so without this bound a long run of "<<" could
  // exhaust the call stack.
  if (depth > kMaxDepth) throw PdfFmtException("PDF objects nested too deeply");
  auto dict = std::make_shared<PdfDictionary>();
  for (;;) {
    std::shared_ptr<PdfObject> key = parseObject(depth);
    if (key->type == PDF_TYPE_KEYWORD) {
      if (stringStartsWith(key->keyword, ">>")) return dict;
      throw PdfFmtException("Unexpected keyword in PDF dictionary");
    }
    if (key->type != PDF_TYPE_NAME) throw PdfFmtException("PDF dictionary key is not a name");
    std::shared_ptr<PdfObject> value = parseObject(depth);
    // "<</A>>" ends up here: the closing marker was read as the value of /A.
    if (isMarker(*value) || value->type == PDF_TYPE_STREAM)
      throw PdfFmtException("PDF dictionary entry without a value");
    // An entry whose value is null is the same as an absent one.
    if (value->type == PDF_TYPE_KEYWORD) continue;
    dict->set(static_cast<const PdfName&>(*key).value, value);
  }
}

std::shared_ptr<PdfObject> PdfParser::parseArray(int depth)
{
  if (depth > kMaxDepth) throw PdfFmtException("PDF objects nested too deeply");
  auto array = std::make_shared<PdfArray>();
  for (;;) {
    std::shared_ptr<PdfObject> item = parseObject(depth);
    if (item->type == PDF_TYPE_KEYWORD && item->keyword == "]") return array;
    if (isMarker(*item) || item->type == PDF_TYPE_STREAM) throw PdfFmtException("Unexpected keyword in PDF array");
    // A null stays as an item, unlike in a dictionary, because dropping it would shift the indexes
    // of those behind it.
    array->items.push_back(std::move(item));
  }
}

std::shared_ptr<PdfIndirectObject> PdfParser::parseIndirect(const std::string& token, int depth)
{
  if (depth > kMaxDepth) throw PdfFmtException("PDF objects nested too deeply");
  const Numbers n = referenceNumbers(token);
  auto indirect = std::make_shared<PdfIndirectObject>(std::make_shared<PdfIndirectReference>(n.object, n.generation));

  std::shared_ptr<PdfObject> contents = parseObject(depth);
  if (contents->type == PDF_TYPE_STREAM || contents->type == PDF_TYPE_INDIRECT_OBJECT || isMarker(*contents))
    throw PdfFmtException("Malformed PDF indirect object");
  indirect->object = contents;

  // A direct /Length lets the stream reader place the end of the data.
  std::int64_t hint = -1;
  if (contents->type == PDF_TYPE_DICTIONARY) {
    const auto len = static_cast<const PdfDictionary&>(*contents).get("/Length");
    if (len && len->type == PDF_TYPE_INTEGER && static_cast<const PdfInteger&>(*len).value >= 0)
      hint = static_cast<const PdfInteger&>(*len).value;
    if (len && len->type == PDF_TYPE_INDIRECT_REFERENCE && resolveLength) {
      const auto& ref = static_cast<const PdfIndirectReference&>(*len);
      // The callback may read elsewhere in the file, and the pending stream data or the next line
      // begin at the present position, so it is put back.
      const std::int64_t at = file->get_pos();
      hint = resolveLength(ref.objectNumber, ref.generation);
      if (file->set_pos(at) != 0) throw PdfReadException();
    }
  }
  // Clears the hint when parsing throws as well, so that a later stream read by this parser does
  // not inherit the length.
  struct HintScope {
    std::int64_t& slot;
    ~HintScope() { slot = -1; }
  } scope{streamLengthHint_};
  // The hint has to be in place before the next parseObject, which takes the stream token and so
  // reads the data.
  streamLengthHint_ = hint;
  std::shared_ptr<PdfObject> next = parseObject(depth);
  streamLengthHint_ = -1;

  if (next->type == PDF_TYPE_STREAM) {
    if (contents->type != PDF_TYPE_DICTIONARY) throw PdfFmtException("PDF stream without a dictionary");
    // The stream hangs on the dictionary, not on the indirect object, which is where
    // PdfDictionary::write looks for it.
    static_cast<PdfDictionary&>(*contents).stream = std::static_pointer_cast<PdfStream>(next);
    next = parseObject(depth);
  }
  if (next->type != PDF_TYPE_KEYWORD || !stringStartsWith(next->keyword, "endobj"))
    throw PdfFmtException("PDF object without endobj");
  return indirect;
}
