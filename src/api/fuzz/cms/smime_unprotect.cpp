// Opening hostile bare CMS enveloped messages with a context whose key
// manager holds a fixed RSA test key and its certificate (the seeds are
// addressed to it): every input ends with a code, never a fault.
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
      ctx.keyManager.encCert = c;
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
  if (size > (1u << 20))
    return 0;
  static Keys* keys = new Keys;
  SMIMEctx s(true, &keys->ctx.report);
  s.mrvCtx = &keys->ctx;
  s.pkcs7Only = true;
  s.streamMode = true;
  MemFile out;
  int rc = s.unprotectMsgInit(MSG_DECRYPT);
  FUZZ_CHECK(rc == 0);
  MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
  rc = s.unprotectMsgStep(&in, &out);
  if (rc == 0)
    rc = s.unprotectMsgFinish(&out);
  FUZZ_CHECK(rc == 0 || rc > 10);
  keys->ctx.reportMem.free_mem();
  return 0;
}
