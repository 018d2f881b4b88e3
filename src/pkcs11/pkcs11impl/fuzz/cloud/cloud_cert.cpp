// The certificate text of a cloud token ("CRT", or the CA certificate of the
// configuration), fuzzed: reading it, decoding it into a slot and building
// the slot's objects, whose attribute lists must then read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "src/pkcs11/pkcs11impl/cloud/cloudmgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  using namespace novaricloud;
  static CPkcs11ColudManager* mgr = [] {
    auto* m = new CPkcs11ColudManager();
    m->logger.Enable(false);
    m->config.logger.Enable(false);
    m->config.signUrl = "https://fuzz/x";
    m->config.signTokens.emplace_back();
    return m;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  tolvoToken& token = mgr->config.signTokens.front();
  token.devId = "fuzz";
  token.crt = text;
  mgr->config.signCaCrt = text;
  mgr->slots.clear();
  mgr->slots.emplace_back();
  CloudSlot& slot = mgr->slots.back();
  slot.token = &token;
  slot.devId = token.devId;
  slot.kind = SIGN;
  if (mgr->setCertInfo(slot, OWN_CERT, nullptr)) {
    // Every attribute of the built lists points at live bytes.
    unsigned long sum = 0;
    for (CK_ULONG i = 0; i < slot.certCount; ++i) {
      const auto* p = static_cast<const unsigned char*>(slot.certAttributes[i].pValue);
      for (CK_ULONG j = 0; j < slot.certAttributes[i].ulValueLen; ++j) sum += p[j];
    }
    for (CK_ULONG i = 0; i < slot.privateKeyCount; ++i) {
      const auto* p = static_cast<const unsigned char*>(slot.privateKeyAttributes[i].pValue);
      for (CK_ULONG j = 0; j < slot.privateKeyAttributes[i].ulValueLen; ++j) sum += p[j];
    }
    if (slot.certInfo.keyType != CKK_RSA && slot.certInfo.keyType != CKK_EC) __builtin_trap();
    (void)sum;
  }
  mgr->setCertInfo(slot, CA_CERT, nullptr);
  return 0;
}
