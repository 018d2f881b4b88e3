// Re-processing hostile S/MIME messages: each input is read as a
// pkcs7-mime or multipart/signed message and streams through
// reprocessMsgInit, Step (in two pieces, split where the input's first byte
// says) and Finish, a signer with a fixed RSA test key being added. Every
// input ends with a code, never a fault.
#include <cstdint>
#include <memory>
#include <string>

#include "MemFile.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"
#include "tools/fuzz/roundtrip.h"

namespace {

struct Keys {
  Keys()
  {
    ctx.keyManager.loadSoftwareKey(reinterpret_cast<const unsigned char*>(kKey.data()), kKey.size());
    auto c = std::make_shared<SignedCertificate>();
    if (c->readFromBuff(kCert.data(), static_cast<long>(kCert.size()), 0) > 0) {
      ctx.keyManager.signCert = c;
      ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*c);
    }
  }
  static const std::string kKey;
  static const std::string kCert;
  MRVctx ctx;
};

#include "src/api/fuzz/cms/smime_unprotect_key.inc"

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > (1u << 18))
    return 0;
  static Keys* keys = new Keys;
  SMIMEctx s(false, &keys->ctx.report);
  s.mrvCtx = &keys->ctx;
  s.pkcs7Only = false;
  s.streamMode = true;
  MemFile out;
  int rc = s.reprocessMsgInit(MSG_SIGN, &out);
  FUZZ_CHECK(rc == 0);
  const std::size_t split = 1 + (static_cast<std::size_t>(data[0]) * (size - 1)) / 255;
  MemFile first(const_cast<uint8_t*>(data + 1), static_cast<long>(split - 1), 0, 0);
  MemFile second(const_cast<uint8_t*>(data + split), static_cast<long>(size - split), 0, 0);
  rc = s.reprocessMsgStep(&first, &out);
  if (rc == 0)
    rc = s.reprocessMsgStep(&second, &out);
  if (rc == 0)
    rc = s.reprocessMsgFinish(&out);
  FUZZ_CHECK(rc == 0 || rc > 10);
  keys->ctx.reportMem.free_mem();
  return 0;
}
