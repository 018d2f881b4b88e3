// Re-processing hostile bare CMS signed messages: each input streams through
// reprocessMsgInit, Step and Finish, counter-signing every signature of its
// tree with a fixed RSA test key. Every input ends with a code, never a
// fault, and option 7 keeps its value.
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
    ctx.cfgManager.setIntOpt(7, 0, true);
  }
  static const std::string kKey;
  static const std::string kCert;
  MRVctx ctx;
};

#include "src/api/fuzz/cms/smime_unprotect_key.inc"

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 18))
    return 0;
  static Keys* keys = new Keys;
  SMIMEctx s(false, &keys->ctx.report);
  s.mrvCtx = &keys->ctx;
  s.pkcs7Only = true;
  s.streamMode = true;
  MemFile out;
  int rc = s.reprocessMsgInit(MSG_COUNTER_SIGN, &out);
  FUZZ_CHECK(rc == 0);
  MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
  rc = s.reprocessMsgStep(&in, &out);
  if (rc == 0)
    rc = s.reprocessMsgFinish(&out);
  FUZZ_CHECK(rc == 0 || rc > 10);
  FUZZ_CHECK(keys->ctx.cfgManager.getIntOpt(7) == 0);
  keys->ctx.reportMem.free_mem();
  return 0;
}
