// Run under valgrind's memcheck: the card agent's key, as the Base64 text a
// PIN carries (line breaks and blanks in it), is marked undefined and decoded
// by the token's agent key decoder. Any branch or memory index that depends on
// the characters is reported and fails the test; what the decoder makes public
// on purpose (where white space stands, whether a group is malformed, the
// length) is marked defined inside it.
//
//   agentkey_ct key    the decoder on the marked key, which must come out clean
//   agentkey_ct leak   the decoder's loop as it was (comparisons with white
//                      space and '=' per character), which the checker must
//                      report (a check of the check)
#include <valgrind/memcheck.h>

#include <cstdio>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"

namespace {

// Three 16-byte keys (48 bytes, the most the card takes) made for this check.
const char* const kKeyText =
    "q3JtVfA0c1wRbZ8u2xXkLg==\r\n"
    " 9fY2m4TQe7Hn0aKc5sVdJw==\r\n"
    "\tUo1bE6tRzP3yLq8iNvGhXQ";
const unsigned char kKey[48] = {
    0xab, 0x72, 0x6d, 0x55, 0xf0, 0x34, 0x73, 0x5c, 0x11, 0x6d, 0x9f, 0x2e, 0xdb, 0x15, 0xe4, 0x2e,
    0xf5, 0xf6, 0x36, 0x9b, 0x84, 0xd0, 0x7b, 0xb1, 0xe7, 0xd1, 0xa2, 0x9c, 0xe6, 0xc5, 0x5d, 0x27,
    0x52, 0x8d, 0x5b, 0x13, 0xab, 0x51, 0xcc, 0xfd, 0xf2, 0x2e, 0xaf, 0x22, 0x36, 0xf1, 0xa1, 0x5d};

void markSecret(void* p, std::size_t n) { VALGRIND_MAKE_MEM_UNDEFINED(p, n); }
void markPublic(const void* p, std::size_t n) { VALGRIND_MAKE_MEM_DEFINED(p, n); }

int checkKey()
{
  std::string text = kKeyText;
  markSecret(&text[0], text.size());
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t n = 0;
  const CK_RV rv = CPkcs15Token::DecodeAgentKey(text.data(), text.size(), out.data(), out.size(), &n);
  markPublic(out.data(), out.size());
  if (rv != CKR_OK || n != sizeof kKey || std::vector<unsigned char>(out.begin(), out.begin() + 48) !=
                                               std::vector<unsigned char>(kKey, kKey + 48)) {
    std::fprintf(stderr, "agentkey_ct: rv %lu, %zu octets, not the key\n", static_cast<unsigned long>(rv), n);
    return 3;
  }
  std::printf("DecodeAgentKey: %zu secret octets decoded\n", n);
  return 0;
}

int checkLeakIsSeen()
{
  std::string text = kKeyText;
  markSecret(&text[0], text.size());
  unsigned kept = 0, pads = 0;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0D || c == ' ') continue;
    if (c == '=') {
      ++pads;
      continue;
    }
    ++kept;
  }
  markPublic(&kept, sizeof kept);
  markPublic(&pads, sizeof pads);
  std::printf("old agent key loop run on a secret key: %u %u\n", kept, pads);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (!RUNNING_ON_VALGRIND) {
    std::fprintf(stderr, "agentkey_ct: run it under valgrind; the marks do nothing without it\n");
    return 2;
  }
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "key") return checkKey();
  if (what == "leak") return checkLeakIsSeen();
  std::fprintf(stderr, "usage: agentkey_ct key | leak\n");
  return 2;
}
