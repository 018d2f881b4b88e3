// The message pipe's unprotect job over hostile CMS: the first octet picks
// verification or decryption (bit 0) and the split points (the rest); the
// message is read once whole and once in pieces. Both reads must end with
// the same code and, on success, hand on the same content; nothing may
// fault. The context's key manager holds a fixed RSA test key to which the
// seed messages are addressed.
#include <cstdint>
#include <memory>
#include <string>

#include "MemFile.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"
#include "src/mime/protmsgpipe.h"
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

// One unprotect job; `step` 0 reads the message in one piece, else in
// pieces of 1 to `step` octets drawn from `draw`.
int unprotect(Keys& keys, bool decrypt, const uint8_t* data, size_t size, unsigned step, uint32_t draw,
              std::string& content)
{
  SMIMEctx s(decrypt, &keys.ctx.report);
  s.mrvCtx = &keys.ctx;
  s.pkcs7Only = true;
  s.streamMode = true;
  ProtectMessagePipe& p = s.innerPipe;
  p.streamMode = true;
  MemFile out;
  int rc = p.startUnprotectMsg(&s, decrypt ? MSG_DECRYPT : MSG_VER_SIGN, nullptr);
  FUZZ_CHECK(rc == 0);
  size_t at = 0;
  do {
    size_t n = size - at;
    if (step != 0) {
      draw = draw * 1103515245u + 12345u;
      n = std::min<size_t>(n, (draw >> 16) % step + 1);
    }
    MemFile in(const_cast<uint8_t*>(data + at), static_cast<long>(n), 0, 0);
    at += n;
    rc = p.stepUnprotectMsg(&in, &out, at == size);
  } while (rc == 0 && at < size);
  if (rc == 0)
    rc = p.finishUnprotectMsg(&out);
  FUZZ_CHECK(rc == 0 || rc > 10);
  if (out.len > 0)
    content.assign(reinterpret_cast<const char*>(out.pBuf), static_cast<size_t>(out.len));
  keys.ctx.reportMem.free_mem();
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > (1u << 18))
    return 0;
  static Keys* keys = new Keys;
  const bool decrypt = (data[0] & 1) != 0;
  const unsigned step = 1u + (data[0] >> 1);
  std::string whole, pieces;
  const int a = unprotect(*keys, decrypt, data + 1, size - 1, 0, 0, whole);
  const int b = unprotect(*keys, decrypt, data + 1, size - 1, step, static_cast<uint32_t>(size), pieces);
  FUZZ_CHECK(a == b);
  if (a == 0)
    FUZZ_CHECK(whole == pieces);
  return 0;
}
