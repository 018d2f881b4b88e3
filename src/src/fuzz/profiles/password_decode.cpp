// Arbitrary text as a stored password: decoding either refuses it with the
// cipher layer's exception or gives a password that protects and opens again.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "LvException.h"
#include "src/src/keys/instkey.h"
#include "src/src/profiles/srvparams.h"

namespace {

// A fixed installation key in a private directory, removed at exit.
struct FuzzKey {
  std::string dir;
  FuzzKey()
  {
    char tmpl[] = "/tmp/pwd_fuzz_XXXXXX";
    if (!::mkdtemp(tmpl))
      std::abort();
    dir = tmpl;
    const std::string file = dir + "/install.key";
    std::ofstream(file, std::ios::binary) << std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
    setInstallationKeyFile(file.c_str());
  }
  ~FuzzKey()
  {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static FuzzKey key;
  const std::string stored(reinterpret_cast<const char*>(data), size);
  std::string clear;
  try {
    decodeB64AndDecryptPassword(stored, clear);
  } catch (const LvEncryptionDecryptionException&) {
    return 0;
  }
  std::string again, back;
  encryptAndB64EncodePassword(clear, again);
  decodeB64AndDecryptPassword(again, back);
  if (back != clear)
    std::abort();
  return 0;
}
