/*
 * Turns JSON text into a tree of Json values by recursive descent, and converts between hex
 * strings and octets for the handlers. Json::parse runs a short-lived JsonParser whose methods
 * share one read offset and fill the private fields of Json as its friend. The finished tree is
 * read through accessors such as str() and items(), which check the kind and throw on a mismatch.
 * When that happens inside a handler's run, the runner counts the case as rejected.
 */
#include "json.h"

#include <cstdlib>
#include <stdexcept>

namespace wycheproof {

// Between calls pos_ is the offset of the first unread character, and it only moves forward. The
// text is held by reference, so the string must outlive the parser.
class JsonParser {
public:
  explicit JsonParser(const std::string& t) : text_(t) {}

  Json parseDocument()
  {
    Json v = parseValue(0);
    skipSpace();
    // One value must fill the whole text: white space may follow it, but "{} x" fails.
    if (pos_ != text_.size()) fail("trailing characters");
    return v;
  }

private:
  // Bounds the recursion of parseValue, and so the stack a deeply nested text can use. The
  // outermost value has depth 0; one at depth 64 is still read, one at 65 fails.
  static constexpr int kMaxDepth = 64;
  const std::string& text_;
  size_t pos_ = 0;

  [[noreturn]] void fail(const char* what) const
  {
    throw std::runtime_error(std::string("JSON: ") + what + " at offset " + std::to_string(pos_));
  }
  void skipSpace()
  {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t'))
      ++pos_;
  }
  // Skips white space and returns the next character without consuming it; the caller advances
  // pos_. At the end of the text it throws, so callers need no bounds check of their own.
  char peek()
  {
    skipSpace();
    if (pos_ >= text_.size()) fail("unexpected end");
    return text_[pos_];
  }
  void expect(char c)
  {
    if (peek() != c) fail("unexpected character");
    ++pos_;
  }
  // Consumes the word only on a full match; otherwise pos_ stays put and the caller can try the
  // next form. A text that ends inside the word compares unequal.
  bool literal(const char* word)
  {
    size_t n = std::char_traits<char>::length(word);
    if (text_.compare(pos_, n, word) == 0) {
      pos_ += n;
      return true;
    }
    return false;
  }

  Json parseValue(int depth)
  {
    if (depth > kMaxDepth) fail("nesting too deep");
    Json v;
    char c = peek();
    if (c == '{') {
      ++pos_;
      v.kind_ = Json::Kind::Object;
      // The empty object is handled before the loop, because the loop insists on a key. For the
      // same reason a trailing comma, as in {"a":1,}, fails with "expected key".
      if (peek() == '}') { ++pos_; return v; }
      for (;;) {
        if (peek() != '"') fail("expected key");
        std::string key = parseString();
        expect(':');
        // A repeated key overwrites the earlier value, so the last one wins.
        v.object_[key] = parseValue(depth + 1);
        char d = peek();
        ++pos_;
        if (d == '}') break;
        if (d != ',') fail("expected , or }");
      }
    } else if (c == '[') {
      ++pos_;
      v.kind_ = Json::Kind::Array;
      if (peek() == ']') { ++pos_; return v; }
      for (;;) {
        // After a comma a value is required: in "[1,]" the bracket reaches the number branch and
        // fails as "bad value".
        v.array_.push_back(parseValue(depth + 1));
        char d = peek();
        ++pos_;
        if (d == ']') break;
        if (d != ',') fail("expected , or ]");
      }
    } else if (c == '"') {
      v.kind_ = Json::Kind::String;
      v.string_ = parseString();
    } else if (literal("true")) {
      v.kind_ = Json::Kind::Bool;
      v.bool_ = true;
    } else if (literal("false")) {
      // bool_ already defaults to false, so only the kind is set.
      v.kind_ = Json::Kind::Bool;
    } else if (literal("null")) {
      v.kind_ = Json::Kind::Null;
    } else {
      // c_str() ends in a null character, which stops strtod at the end of the text. If it
      // consumes nothing, end equals start and the character began no known value.
      const char* start = text_.c_str() + pos_;
      char* end = nullptr;
      v.number_ = std::strtod(start, &end);
      if (end == start) fail("bad value");
      v.kind_ = Json::Kind::Number;
      pos_ += static_cast<size_t>(end - start);
    }
    return v;
  }

  // Writes a code point as one to four octets, with the high bits in the lead octet and six bits
  // in each one after it. U+20AC takes the three-octet branch and becomes E2 82 AC.
  static void appendUtf8(std::string& out, unsigned cp)
  {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  unsigned parseHex4()
  {
    // All four digits are checked for at once, so the loop can read without testing the end.
    if (pos_ + 4 > text_.size()) fail("short escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      char h = text_[pos_++];
      v <<= 4;
      if (h >= '0' && h <= '9') v |= static_cast<unsigned>(h - '0');
      else if (h >= 'a' && h <= 'f') v |= static_cast<unsigned>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') v |= static_cast<unsigned>(h - 'A' + 10);
      else fail("bad escape");
    }
    return v;
  }

  // Once the opening quote is consumed, characters are read directly and not through peek, which
  // would drop spaces inside the string. Unescaped octets, UTF-8 included, are copied unchanged.
  std::string parseString()
  {
    expect('"');
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) fail("unterminated string");
      char c = text_[pos_++];
      if (c == '"') break;
      if (c != '\\') { out += c; continue; }
      if (pos_ >= text_.size()) fail("unterminated escape");
      char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = parseHex4();
          if (cp >= 0xD800 && cp < 0xDC00 && text_.compare(pos_, 2, "\\u") == 0) {
            pos_ += 2;
            unsigned lo = parseHex4();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          appendUtf8(out, cp);
          break;
        }
        default: fail("bad escape");
      }
    }
    return out;
  }
};

Json Json::parse(const std::string& text) { return JsonParser(text).parseDocument(); }

bool Json::has(const std::string& key) const
{
  return kind_ == Kind::Object && object_.count(key) != 0;
}

// The reference points into this tree, so it is valid only while the tree lives and is not
// changed.
const Json& Json::operator[](const std::string& key) const
{
  if (kind_ != Kind::Object) throw std::runtime_error("JSON: not an object (key " + key + ")");
  auto it = object_.find(key);
  if (it == object_.end()) throw std::runtime_error("JSON: missing key " + key);
  return it->second;
}

const Json& Json::operator[](size_t index) const
{
  if (kind_ != Kind::Array || index >= array_.size()) throw std::runtime_error("JSON: bad index");
  return array_[index];
}

// Scalars count as 0, strings included; unlike items() and members(), this does not throw on
// another kind.
size_t Json::size() const { return kind_ == Kind::Array ? array_.size() : kind_ == Kind::Object ? object_.size() : 0; }

const std::vector<Json>& Json::items() const
{
  if (kind_ != Kind::Array) throw std::runtime_error("JSON: not an array");
  return array_;
}

const std::map<std::string, Json>& Json::members() const
{
  if (kind_ != Kind::Object) throw std::runtime_error("JSON: not an object");
  return object_;
}

const std::string& Json::str() const
{
  if (kind_ != Kind::String) throw std::runtime_error("JSON: not a string");
  return string_;
}

double Json::num() const
{
  if (kind_ != Kind::Number) throw std::runtime_error("JSON: not a number");
  return number_;
}

// Numbers are stored as double, so a fraction is cut towards zero (2.9 gives 2) and integers are
// exact only up to 2^53.
int64_t Json::integer() const { return static_cast<int64_t>(num()); }

bool Json::boolean() const
{
  if (kind_ != Kind::Bool) throw std::runtime_error("JSON: not a boolean");
  return bool_;
}

// A non-object also yields the fallback, since has() is false for it. A key that is present with a
// non-string value throws.
std::string Json::strOr(const std::string& key, const std::string& fallback) const
{
  return has(key) ? (*this)[key].str() : fallback;
}

std::vector<uint8_t> unhex(const std::string& h)
{
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::runtime_error("bad hex digit");
  };
  std::string s = h;
  // An odd count of digits is read as a number without its leading zero: "abc" becomes "0abc" and
  // gives 0A BC. An empty string gives an empty vector.
  if (s.size() % 2) s.insert(s.begin(), '0');
  std::vector<uint8_t> out(s.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>(nib(s[2 * i]) << 4 | nib(s[2 * i + 1]));
  return out;
}

std::string hex(const uint8_t* data, size_t len)
{
  static const char* d = "0123456789abcdef";
  std::string s;
  s.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    // The high half comes first and each octet gives two digits, so 0x0A becomes "0a" and unhex
    // restores the same octets.
    s += d[data[i] >> 4];
    s += d[data[i] & 15];
  }
  return s;
}

}  // namespace wycheproof
