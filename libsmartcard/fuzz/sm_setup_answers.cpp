// Any card answers to session establishment: the input is taken as the card's
// INITIALIZE UPDATE response (SCP01 and SCP02 checks under the GP test keys,
// plain and diversified) and as the card's half of ICAO basic access control.
// Every answer must end in a result code without touching foreign memory.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sc_smctx.h"

namespace {
const unsigned char kKey[16] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
const unsigned char kHost[8] = {1, 2, 3, 4, 5, 6, 7, 8};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned char resp[40] = {0};
  std::memcpy(resp, data, size < sizeof resp ? size : sizeof resp);

  // INITIALIZE UPDATE: kdd(10) info(2) seq(2) challenge(6) cryptogram(8).
  unsigned char host[8], cmac[16], rmac[16], enc[16], dek[16], mac[8], div[16];
  SCSmCtx::VerifyAndPrepareGPSCP02ExtAuthData(0x55, kHost, resp + 12, resp + 14, kKey, kKey, kKey, resp + 20, host,
                                              cmac, rmac, enc, dek, mac, -1);
  if (SCSmCtx::ComputeGPDiversificationKey(1 + (resp[0] & 1), resp, 2, kKey, div))
    SCSmCtx::VerifyAndPrepareGPSCP02ExtAuthData(0x15, kHost, resp + 12, resp + 14, div, nullptr, nullptr, resp + 20,
                                                host, cmac, nullptr, enc, nullptr, mac, 0x03);
  unsigned char scp01[8];
  SCSmCtx::ComputeGPSCP01SessionKey(kHost, resp + 12, kKey, enc);
  SCSmCtx::ComputeGPSCP01CardCryptogram(enc, kHost, resp + 12, scp01);

  // ICAO: the card's 40 bytes against our own terminal data.
  unsigned char ifd[40];
  unsigned int ifdLen = sizeof ifd;
  const unsigned char random[24] = {0};
  if (SCSmCtx::PrepareIcaoExtAuthData(resp, 8, kKey, 16, ifd, ifdLen, random, 24) == 0) {
    SCSmCtx ctx(SCSmCtx::mode_icao, static_cast<SCSmCtx::SMModeImpl>(0));
    ctx.VerifyIcaoExtAuthDataAndSetup(resp, 40, ifd, 40, kKey, 16);
  }
  return 0;
}
