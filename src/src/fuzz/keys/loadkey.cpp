// The software key store over arbitrary bytes: the profile carries the bytes
// as its own copy of the store and the key manager loads it with the PIN
// "1234". Loading answers one of its result codes and never crashes; a store
// that loads is written again and loads again with the same certificates.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "src/src/profiles/mrvprofile_int.h"
#include "src/api/core/mrvctx.h"

namespace {

std::unique_ptr<MRVctx> softContext(const char* data, std::size_t size)
{
  std::unique_ptr<MRVctx> ctx(new MRVctx);
  std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
  if (!p || p->setAttr(MRVPROFILE_ATTR_NAME, std::string("FUZZ")) != 0 ||
      p->setAttr(MRVPROFILE_ATTR_PKCS12_DATA, data, static_cast<long>(size)) != 0)
    return nullptr;
  ctx->cfgManager.init(ctx.get());
  if (ctx->cfgManager.setup(p.release(), false) != 0 || ctx->keyManager.init(ctx.get()) != 0)
    return nullptr;
  return ctx;
}

bool known(int rc)
{
  switch (rc) {
  case 0: case 4: case 8: case 12: case 13: case 19: case 41: return true;
  default: return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0 || size > (1u << 20))
    return 0;
  std::unique_ptr<MRVctx> ctx = softContext(reinterpret_cast<const char*>(data), size);
  if (!ctx)
    return 0;
  KeyManager& km = ctx->keyManager;
  const int rc = km.loadKey("1234");
  if (!known(rc)) {
    std::fprintf(stderr, "loadKey answered %d\n", rc);
    std::abort();
  }
  if (rc != 0)
    return 0;
  if (km.initRBGFromTheSeed() != 0 || km.saveKey("1234") != 0)
    return 0;
  std::vector<char> written;
  if (ctx->cfgManager.getProfile()->getAttr(MRVPROFILE_ATTR_PKCS12_DATA, written) != 0 || written.empty())
    std::abort();
  std::unique_ptr<MRVctx> again = softContext(written.data(), written.size());
  if (!again)
    return 0;
  if (again->keyManager.loadKey("1234") != 0) {
    std::fprintf(stderr, "a store written here does not load again\n");
    std::abort();
  }
  const bool sameSign = !km.signCert == !again->keyManager.signCert &&
                        (!km.signCert || *km.signCert == *again->keyManager.signCert);
  const bool sameEnc =
      !km.encCert == !again->keyManager.encCert && (!km.encCert || *km.encCert == *again->keyManager.encCert);
  if (!sameSign || !sameEnc || km.userCerts.GetCount() != again->keyManager.userCerts.GetCount() ||
      km.keysWithoutCerts.GetCount() != again->keyManager.keysWithoutCerts.GetCount()) {
    std::fprintf(stderr, "a store written here loads with other keys or certificates\n");
    std::abort();
  }
  return 0;
}
