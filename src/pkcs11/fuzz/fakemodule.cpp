// The client against a module whose answers (lengths, counts, failures and
// values) come from the fuzz input: searches, attribute reads, signing,
// decryption, wrapping and key agreement must end in a result code, never in a
// read or write past a buffer or an endless loop.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "libut/Logger.h"
#include "pkcs11dev.h"

namespace {

using SetFuzz = void (*)(const unsigned char*, std::size_t);

SetFuzz scriptFunction()
{
  static void* h = dlopen(FAKEP11_PATH, RTLD_NOW);
  if (h == nullptr)
    std::abort();
  return reinterpret_cast<SetFuzz>(dlsym(h, "fakep11_set_fuzz"));
}

void exercise(PKCS11Device& d)
{
  CK_OBJECT_HANDLE h = 0;
  const unsigned char id[] = {1, 2};
  d.getKeyCertHandle(h, nullptr, id, 2, nullptr, 0, nullptr, 0);
  d.getRSAPrivateKeyHandle(h, "key", id, 2, nullptr, 0, nullptr, 0);
  std::vector<CK_OBJECT_HANDLE> all;
  d.getAllKeyCertHandles(all, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
  d.getAllPrivateKeyHandles(all, nullptr, nullptr, 0, nullptr, 0, nullptr, 0);

  for (CK_ATTRIBUTE_TYPE t : {CKA_VALUE, CKA_CLASS, CKA_TOKEN, CKA_LABEL}) {
    try {
      CK_ULONG len = 0;
      std::unique_ptr<unsigned char[]> v(d.getObjectAttribute(7, t, len));
    } catch (const P11DeviceException&) {
    }
  }
  unsigned char a[32], b[8];
  CK_ATTRIBUTE tab[3] = {{CKA_LABEL, a, sizeof a}, {CKA_ID, b, sizeof b}, {CKA_MODULUS, nullptr, 0}};
  d.getObjectAttributeTab(7, tab, 3);
  CK_ULONG mLen = 16, eLen = 4;
  unsigned char m[16], e[4];
  d.getRSAPublicKey(7, m, mLen, e, eLen);

  unsigned char out[128];
  const unsigned char in[51] = {0x30};
  CK_ULONG len = sizeof out;
  d.signRSA(7, in, sizeof in, out, len, nullptr, 0);
  len = 64;
  d.signECDSA(7, in, 32, out, len, reinterpret_cast<const unsigned char*>("1234"), 4);
  len = sizeof out;
  d.decryptRSA(7, in, sizeof in, out, len);
  len = 40;
  d.wrapKey(9, in, 32, out, len);
  len = 32;
  d.generateDHSecret(in, 51, 7, out, len);
  d.deriveECKey(out, 32, in, 51, id, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static SetFuzz setFuzz = scriptFunction();
  // Loads once with a plain script, so that the module stays loaded.
  // The logger must outlive the client that stays loaded to the end.
  static Logger& logger = Logger::get();
  (void)logger;
  static PKCS11Device loader;
  if (!loader.libLoaded)
    loader.initLib(FAKEP11_PATH, true);
  if (size == 0)
    return 0;
  setFuzz(data, size);
  PKCS11Device d;
  if (d.initLib(FAKEP11_PATH, true) == 0 && d.initSlots(1) == 0 && d.slotNum > 0 && d.openSession(0, false) == 0)
    exercise(d);
  setFuzz(nullptr, 0);
  return 0;
}
