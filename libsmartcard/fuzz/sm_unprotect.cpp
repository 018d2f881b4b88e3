// Any answer under secure messaging: the first byte picks the scheme (ISO/IEC
// 7816-4 with 3DES and the retail MAC, its AES variant with CMAC, or SCP02
// with the response MAC), the rest is the response field, unwrapped under
// fixed session keys after one protected command. Every answer must end with a
// result code, and a failed one must leave nothing in the output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sc_smctx.h"

namespace {

const unsigned char kKey1[16] = {0x97, 0x9E, 0xC1, 0x3B, 0x1C, 0xBF, 0xE9, 0xDC,
                                 0xD0, 0x1A, 0xB0, 0xFE, 0xD3, 0x07, 0xEA, 0xE5};
const unsigned char kKey2[16] = {0xF1, 0xCB, 0x1F, 0x1F, 0xB5, 0xAD, 0xF2, 0x08,
                                 0x80, 0x6B, 0x89, 0xDC, 0x57, 0x9D, 0xC1, 0xF8};
const unsigned char kCounter[16] = {0x88, 0x70, 0x22, 0x12, 0x0C, 0x06, 0xC2, 0x26};

void setUp(SCSmCtx& ctx, unsigned int scheme) {
  switch (scheme) {
    case 0:
      ctx.SetupIcao(kKey2, 16, kCounter, 8, kKey1, 16, nullptr, 0);
      break;
    case 1:
      ctx.SetupIso7816(0x03, SC_MAC_ALGO_CMAC, SC_BC_ALGO_AES, SC_PAD_ALGO_GUARDPAD, kKey2, 16, kCounter, 16,
                       SC_ENC_ALGO_CBC, SC_BC_ALGO_AES, SC_PAD_ALGO_GUARDPAD, kKey1, 16, nullptr, 0);
      break;
    default: {
      const unsigned char icv[8] = {0};
      ctx.SetupGlobalPlatformScp02(0x13, kKey1, kKey2, nullptr, icv, kKey2);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned int scheme = data[0] % 3;
  const SCSmCtx::SMMode mode = scheme == 2 ? SCSmCtx::mode_gp_scp02 : SCSmCtx::mode_iso7816;
  const SCSmCtx::SMModeImpl impl = static_cast<SCSmCtx::SMModeImpl>(scheme == 1 ? 4 : scheme == 2 ? 0x75 : 0);
  SCSmCtx ctx(mode, impl);
  setUp(ctx, scheme);

  unsigned char cla = 0x00, ins = 0xB0, p1 = 0, p2 = 0;
  unsigned int le = 0;
  unsigned char cmd[64];
  unsigned int cmdLen = sizeof cmd;
  if (ctx.ProtectCommand(cla, ins, p1, p2, le, nullptr, 0, cmd, cmdLen) != 0) abort();

  unsigned char out[512];
  std::memset(out, 0xA5, sizeof out);
  unsigned int outLen = sizeof out;
  unsigned short sw = 0;
  const long rc = ctx.UnprotectResponse(data + 1, static_cast<unsigned int>(size - 1), out, outLen, sw);
  if (rc != 0) {
    for (unsigned char c : out)
      if (c != 0 && c != 0xA5) abort();
  } else if (outLen > sizeof out) {
    abort();
  }
  return 0;
}
