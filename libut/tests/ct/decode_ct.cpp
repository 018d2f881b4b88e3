// Run under valgrind's memcheck: the text of a private key (its Base64 body
// with its line breaks) is marked undefined and decoded by every Base64
// decoder of the library (the decoders of typed or configured secrets by
// each set of rules their callers use, and the in-place decoder of a text
// between markers among them) and, as hexadecimal, by Hex2Bin. Any
// branch or memory index that depends on the characters is reported and fails
// the test; what the decoders make public on purpose (the layout of white
// space and padding, whether a group is malformed) is marked defined inside
// them. The decoded key is secret too: it is marked defined here only to be
// compared.
//
//   decode_ct key    every decoder on the marked key, which must come out clean
//   decode_ct leak   a table decoder on the marked key, which the checker must
//                    report (a check of the check)
//   decode_ct leak-text, leak-space, leak-lower
//                    the same check of the check for the character tests the
//                    text decoders used before: a chain of comparisons with
//                    white space and '=', the locale's isspace, and the
//                    locale's tolower of a password
#include <valgrind/memcheck.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base64.h"
#include "Base64File.h"
#include "CtDigit.h"
#include "Dud.h"
#include "MemFile.h"
#include "StrUtils.h"

namespace {

// A P-384 key made for this check.
const char* const kKeyBody =
    "MIG2AgEAMBAGByqGSM49AgEGBSuBBAAiBIGeMIGbAgEBBDAePsp2lry9TkkCNZ8X\r\n"
    "5xTm8ByYZwke4ZfimKI+3SS6Zbz+JYsjhmJIr2K1c23aA7OhZANiAASekZ+j9/N7\r\n"
    "KR1MRlNmQPd4UzNTAHK+BNK/+iagyypQXXWbTt8cABP0RKbLWvYb/WCmydGejtfj\r\n"
    "rPan1h2MIGnbTL3PN7ccgXTzBP4nke8Br7GPZywxcX+WS3Dtvew9X08=\r\n";

using Bytes = std::vector<unsigned char>;

void markSecret(void* p, std::size_t n) { VALGRIND_MAKE_MEM_UNDEFINED(p, n); }
void markPublic(const void* p, std::size_t n) { VALGRIND_MAKE_MEM_DEFINED(p, n); }

// The body without its line breaks, decoded before anything is marked.
std::string joined()
{
  std::string s;
  for (const char* p = kKeyBody; *p; ++p)
    if (*p != '\r' && *p != '\n') s += *p;
  return s;
}

Bytes reference()
{
  const std::string t = joined();
  Bytes der(t.size());
  der.resize(static_cast<std::size_t>(base64_decode_buffer(t.data(), static_cast<long>(t.size()), der.data())));
  return der;
}

Bytes contents(const MemFile& f)
{
  Bytes b(f.pBuf, f.pBuf + (f.len > 0 ? f.len : 0));
  markPublic(b.data(), b.size());
  return b;
}

int report(const char* what, const Bytes& got, const Bytes& want)
{
  if (got == want) {
    std::printf("%s: %zu secret octets decoded\n", what, got.size());
    return 0;
  }
  std::fprintf(stderr, "%s: decoded %zu octets, not the key's %zu\n", what, got.size(), want.size());
  return 1;
}

int checkKey()
{
  const Bytes der = reference();
  if (der.size() < 100) return 2;
  int failed = 0;
  std::string lines = kKeyBody;
  std::string flat = joined();
  markSecret(&lines[0], lines.size());
  markSecret(&flat[0], flat.size());

  {
    Bytes out(flat.size());
    const long n = base64_decode_buffer(flat.data(), static_cast<long>(flat.size()), out.data());
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    markPublic(out.data(), out.size());
    failed += report("base64_decode_buffer", out, der);
  }
  {
    Bytes out(flat.size());
    const long n = ZUDAVARUVO::decode_text(flat.data(), static_cast<long>(flat.size()), out.data());
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    markPublic(out.data(), out.size());
    failed += report("decode_text", out, der);
  }
  {
    MemFile out;
    base64_decode_buffer_to_file(lines.data(), lines.size(), &out, 0);
    failed += report("base64_decode_buffer_to_file", contents(out), der);
  }
  {
    MemFile in(&lines[0], static_cast<long>(lines.size()), 0);
    MemFile out;
    base64_decode_file(&in, &out, 0, 0);
    failed += report("base64_decode_file", contents(out), der);
  }
  {
    MemFile in(&lines[0], static_cast<long>(lines.size()), 0);
    MemFile out;
    DecodeBase64 filter;
    filter.doData(in, true, out);
    failed += report("DecodeBase64", contents(out), der);
  }
  {
    // The reader of key files: the text behind a stream, read in pieces.
    MemFile in(&lines[0], static_cast<long>(lines.size()), 0);
    Base64File reader(&in, 64, static_cast<unsigned long>(lines.size()));
    Bytes out(der.size() + 8);
    std::size_t got = 0;
    for (;;) {
      std::uint64_t n = 0;
      if (reader.read(7, out.data() + got, &n) != 0 || n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    markPublic(out.data(), out.size());
    failed += report("Base64File", out, der);
  }
  {
    // The decoders of typed and configured secrets, each by the rules of its
    // callers: the card agent key (white space of the card layer, groups
    // alone, a short tail completed), a configuration value (blanks and line
    // breaks, a tail without its padding) and a service token (strict).
    struct Case {
      const char* what;
      const std::string* text;
      Base64TextRules rules;
    };
    Base64TextRules agent;
    agent.skipped = "\x08\x09\x0A\x0B\x0D ";
    agent.paddedInside = agent.completeTail = agent.tailPadded = true;
    Base64TextRules config;
    config.skipped = "\t\n\v\r ";
    config.completeTail = true;
    // The configuration's value without its final padding.
    std::string unpadded = kKeyBody;
    unpadded.erase(unpadded.rfind('='), 1);
    markSecret(&unpadded[0], unpadded.size());
    const Case cases[] = {
        {"base64_decode_text (agent key)", &lines, agent},
        {"base64_decode_text (configuration)", &unpadded, config},
        {"base64_decode_text (strict)", &flat, Base64TextRules()},
    };
    for (const Case& c : cases) {
      Bytes out(c.text->size());
      const long n = base64_decode_text(c.text->data(), c.text->size(), c.rules, out.data(), out.size());
      out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      markPublic(out.data(), out.size());
      failed += report(c.what, out, der);
    }
  }
  {
    // A key file decoded in place between its markers, all of it marked.
    std::string text = "-----BEGIN PRIVATE KEY-----\r\n" + std::string(kKeyBody) + "-----END PRIVATE KEY-----\r\n";
    markSecret(&text[0], text.size());
    const int rc = removeB64Envelop(&text[0], static_cast<int>(text.size()), "-----BEGIN PRIVATE KEY-----",
                                    "-----END PRIVATE KEY-----");
    Bytes out(text.begin(), text.begin() + static_cast<long>(der.size()));
    markPublic(out.data(), out.size());
    markPublic(&rc, sizeof rc);
    failed += report("removeB64Envelop", rc == 1 ? out : Bytes(), der);
  }
  {
    // A password in lower case (the remote-signing service's form of it):
    // the key's text stands in for it.
    std::string lowered = flat;
    for (char& c : lowered)
      c = static_cast<char>(utct::asciiLower(static_cast<unsigned char>(c)));
    markPublic(&lowered[0], lowered.size());
    std::string want = joined();
    for (char& c : want)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool same = lowered == want;
    std::printf("asciiLower: %s\n", same ? "the password lowered" : "wrong letters");
    failed += same ? 0 : 1;
  }
  {
    // The same key as hexadecimal text, with a line break in the middle.
    std::string hex;
    ZUDAVARUVO::cs_Bin2Hex(der.data(), static_cast<int>(der.size()), "", hex);
    hex.insert(hex.size() / 4 * 2, "\n");
    markSecret(&hex[0], hex.size());
    Bytes out(der.size());
    const int n = Hex2Bin(hex.data(), static_cast<int>(hex.size()), out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    markPublic(out.data(), out.size());
    failed += report("Hex2Bin", out, der);
  }
  return failed == 0 ? 0 : 3;
}

// The decoder as it was: a table indexed by the character and a branch on
// each value. On the marked key the checker must report it.
int checkLeakIsSeen()
{
  unsigned char table[256];
  std::memset(table, 127, sizeof table);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  std::string flat = joined();
  markSecret(&flat[0], flat.size());
  unsigned acc = 0, bad = 0;
  for (char c : flat) {
    const unsigned v = table[static_cast<unsigned char>(c)];
    if (v == 127) {
      ++bad;
      continue;
    }
    acc = acc * 64 + v;
  }
  markPublic(&acc, sizeof acc);
  markPublic(&bad, sizeof bad);
  std::printf("table decoder run on a secret key: %u %u\n", acc, bad);
  return 0;
}

// The character tests of the text decoders as they were, on the marked key:
// the checker must report each.
int checkOldCharacterTests(bool locale)
{
  std::string lines = kKeyBody;
  markSecret(&lines[0], lines.size());
  unsigned kept = 0, pads = 0;
  for (char ch : lines) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (locale) {
      if (std::isspace(c)) continue;
    } else {
      if (c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0D || c == ' ') continue;
      if (c == '=') {
        ++pads;
        continue;
      }
    }
    ++kept;
  }
  markPublic(&kept, sizeof kept);
  markPublic(&pads, sizeof pads);
  std::printf("old character tests run on a secret key: %u %u\n", kept, pads);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (!RUNNING_ON_VALGRIND) {
    std::fprintf(stderr, "decode_ct: run it under valgrind; the marks do nothing without it\n");
    return 2;
  }
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "key") return checkKey();
  if (what == "leak") return checkLeakIsSeen();
  if (what == "leak-text") return checkOldCharacterTests(false);
  if (what == "leak-space") return checkOldCharacterTests(true);
  if (what == "leak-lower") {
    // The locale's tolower indexes its table with the character.
    std::string password = joined();
    markSecret(&password[0], password.size());
    for (char& c : password)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    markPublic(&password[0], password.size());
    std::printf("tolower run on a secret password: %zu\n", password.size());
    return 0;
  }
  std::fprintf(stderr, "usage: decode_ct key | leak | leak-text | leak-space | leak-lower\n");
  return 2;
}
