// The JSON value extraction of the remote-signing and e-seal clients over
// arbitrary answers. The first byte chooses the key (or, past the table, the
// text up to the first zero byte is the key); the rest is the answer. A text
// value is a quote-free substring of the answer, a number never comes from
// nowhere, the size reader either answers a non-negative number or raises the
// conversion error, and the request writer's JSON text reads back as the
// bytes it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "src/src/net/esealclient.h"
#include "src/src/net/tolvoclient.h"

namespace {

const char* const kKeys[] = {"signData", "sessionValidUntil", "remainingSignatures", "code", "maxFileUploadSize"};

[[noreturn]] void fail(const char* what)
{
  std::fprintf(stderr, "jsonextract: %s\n", what);
  std::abort();
}

int hexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// Reads back the escapes jsonText writes; aborts on anything else.
std::string unquote(const std::string& literal)
{
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
    fail("JSON text not in quotes");
  std::string out;
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    const char c = literal[i];
    if (static_cast<unsigned char>(c) < 0x20)
      fail("raw control character in JSON text");
    if (c == '"')
      fail("bare quote in JSON text");
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i + 1 >= literal.size())
      fail("escape at the end");
    switch (literal[i]) {
    case '"': out += '"'; break;
    case '\\': out += '\\'; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'u': {
      if (i + 5 >= literal.size() || literal.compare(i + 1, 2, "00") != 0)
        fail("bad \\u escape");
      const int hi = hexDigit(literal[i + 3]), lo = hexDigit(literal[i + 4]);
      if (hi < 0 || lo < 0)
        fail("bad \\u digits");
      out += static_cast<char>(hi * 16 + lo);
      i += 4;
      break;
    }
    default: fail("unknown escape");
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t choice = data[0] % 6;
  std::string key, answer;
  if (choice < 5) {
    key = kKeys[choice];
    answer = rest;
  } else {
    const size_t zero = rest.find('\0');
    key = rest.substr(0, zero);
    answer = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
  }

  const std::string text = extractString(answer, key);
  if (text.find('"') != std::string::npos)
    fail("text value holds a quote");
  if (!text.empty() && answer.find(text) == std::string::npos)
    fail("text value is not part of the answer");

  const auto number = extractIntOrNull(answer, key);
  if (number && *number != 0 && answer.find(std::to_string(*number < 0 ? -int64_t(*number) : *number)) ==
                                    std::string::npos)
    fail("number not written in the answer");
  if (number && answer.find("\"" + key + "\":") == std::string::npos)
    fail("number without its key");

  std::string sig, until;
  std::optional<std::int32_t> left;
  parseSignResponse(answer, sig, until, left);
  if (sig != extractString(answer, "signData") || until != extractString(answer, "sessionValidUntil"))
    fail("sign answer disagrees with the extraction");

  try {
    if (MrvSealClient::getFileSizeFromJson(answer) < 0)
      fail("negative size");
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }

  if (unquote(restclient::jsonText(rest)) != rest)
    fail("JSON text does not read back");
  return 0;
}
