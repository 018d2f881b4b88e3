// Any card answers to session establishment: the input is taken as the card's
// INITIALIZE UPDATE response (SCP01 and SCP02 checks under the GP test keys,
// plain and diversified), as the card's half of ICAO basic access control, as
// the answer to ISO/IEC 7816-4 static-key authentication (whole and with every
// length up to the input's) and as IAS-ECC mutual-authentication data.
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

  // ISO static key: the card's answer against the host cryptogram of the same length.
  const unsigned int n = static_cast<unsigned int>(size < 96 ? size : 96);
  unsigned char expected[96] = {0};
  for (unsigned int i = 0; i < n; ++i) expected[i] = static_cast<unsigned char>(i * 13);
  unsigned char first[8], macKey[96], encKey[96];
  if (n >= 8)
    SCSmCtx::VerifyIso7816ExtAuthData(SC_BC_ALGO_3DES112, kKey, 16, data, n, expected, n, first, 8, macKey,
                                      (n - 8) / 2, encKey, n - 8 - (n - 8) / 2, (data[0] & 1) != 0);
  SCSmCtx::VerifyIso7816ExtAuthData(SC_BC_ALGO_AES, kKey, 16, data, n, expected, n, nullptr, 0, nullptr, 0, nullptr,
                                    0, true);
  {
    SCSmCtx ctx(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(4));
    ctx.VerifyIso7816ExtAuthDataAndSetup(n == 40 ? 0x03 : (n == 24 ? 0x01 : -1), data, n, expected, n, kKey, 16,
                                         SC_BC_ALGO_3DES112, SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD,
                                         SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, true);
  }

  // IAS-ECC: card data E_ICC || M_ICC against a fixed host plaintext.
  unsigned char ssc[8], kEnc[16], kMac[16], kMac2[16];
  for (SCAlgorithm algo : {101, 211, 233}) {
    unsigned char hostData[96];
    for (unsigned int i = 0; i < sizeof hostData; ++i) hostData[i] = static_cast<unsigned char>(i);
    const unsigned int b = algo == 101 ? 8 : 16;
    SCSmCtx::VerifyIso7816IasEccMutualAuthData(algo, kKey, 16, nullptr, 0, data, static_cast<unsigned int>(size),
                                               hostData, 2 * b + 48, ssc, (size && (data[0] & 2)) ? b : 0, kEnc, 16, kMac, 16,
                                               kMac2, 16);
  }
  return 0;
}
