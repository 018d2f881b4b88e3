// Session establishment on the card object: ICAO basic access control and the
// GlobalPlatform SCP01/SCP02 secure channel with key-set trial and key
// diversification. The computations live in the secure-messaging context; this
// unit runs the card commands around them.
#include <cstring>

#include "sc_card.h"
#include "sc_errors.h"
#include "sc_smcipher.h"
#include "sc_smctx.h"

namespace {

void wipe(void* p, std::size_t n) {
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}

// Wipes a stack block when the scope ends.
struct WipeOnExit {
  void* p;
  std::size_t n;
  ~WipeOnExit() { wipe(p, n); }
};

}  // namespace

long SCCard::SetupIcaoSM(const unsigned char* randomData, const unsigned char* kSeed, unsigned char keyRef,
                         SCSmCtx::SecLevel level) {
  if (randomData == nullptr || kSeed == nullptr)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  unsigned char rndIcc[8];
  unsigned short got = sizeof rndIcc;
  long r = SendCommand_noSM(0x00, 0x84, 0x00, 0x00, nullptr, 0, rndIcc, &got);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return SC_CardStatus(lastSW);
  if (got != 8)
    return SC_E_INVALID_DATA_FORMAT;
  unsigned char ifd[40];
  unsigned int ifdLen = sizeof ifd;
  WipeOnExit w1{ifd, sizeof ifd};
  r = SCSmCtx::PrepareIcaoExtAuthData(rndIcc, 8, kSeed, 16, ifd, ifdLen, randomData, 24);
  if (r != 0)
    return r;
  unsigned char icc[40];
  WipeOnExit w2{icc, sizeof icc};
  got = sizeof icc;
  r = SendCommand_noSM(0x00, 0x82, 0x00, keyRef, ifd, 40, icc, &got);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return SC_CardStatus(lastSW);
  if (got != 40)
    return SC_E_INVALID_DATA_FORMAT;
  if (!CreateSMContext(SCSmCtx::mode_icao, static_cast<SCSmCtx::SMModeImpl>(0)))
    return SC_E_NO_MEMORY;
  r = smContext->VerifyIcaoExtAuthDataAndSetup(icc, 40, ifd, 40, kSeed, 16);
  if (r == 0 && level == SCSmCtx::level_none)
    smContext->SetActive(false);
  return r;
}

long SCCard::SetupGPSM(unsigned char keyRef, int keyId, const unsigned char* hostChallenge,
                       unsigned int hostChallengeLen, const unsigned char* macOrBaseKeys, const unsigned char* encKeys,
                       const unsigned char* dekKeys, SCSmCtx::SecLevel level, SCSmCtx::SMMode mode,
                       SCSmCtx::SMModeImpl impl, unsigned int keySets) {
  // Choosing the protocol from the card's recognition data needs the
  // GlobalPlatform card driver; until it exists the choice is refused.
  if (mode == SCSmCtx::mode_default || impl == SCSmCtx::impl_default)
    return SC_E_CARD_UNSUPPORTED;
  if (mode == SCSmCtx::mode_gp_scp03)
    return SC_E_UNIMPLEMENTED_FEATURE;
  if (mode != SCSmCtx::mode_gp_scp01 && mode != SCSmCtx::mode_gp_scp02)
    return SC_E_BAD_PARAMS;
  if (macOrBaseKeys == nullptr)
    return SC_E_BAD_PARAMS;
  if (keySets == 0)
    keySets = 1;
  SCTransactionGuard guard(*this, true);

  unsigned char host[8];
  const unsigned int given = hostChallenge != nullptr ? (hostChallengeLen < 8 ? hostChallengeLen : 8) : 0;
  if (given)
    std::memcpy(host, hostChallenge, given);
  if (given < 8 && !scGenRandom(host + given, 8 - given, nullptr, 0))
    return SC_E_BAD_PARAMS;

  const bool scp02 = mode == SCSmCtx::mode_gp_scp02;
  std::int32_t levels[2] = {level, -3};
  if (level == SCSmCtx::level_default) {
    levels[0] = scp02 ? 0x13 : 0x03;
    levels[1] = scp02 ? 0x03 : -3;
  }
  long r = SC_E_CRYPT_ERROR;
  for (int attempt = 0; attempt < 2 && levels[attempt] != -3; ++attempt) {
    const std::int32_t lvl = levels[attempt];
    unsigned char resp[256];
    unsigned short got = sizeof resp;
    r = SendCommand_noSM(0x80, 0x50, keyRef, scp02 ? 0x00 : static_cast<unsigned char>(keyId & 0xFF), host, 8, resp,
                         &got);
    if (r < 0)
      return r;
    if (lastSW != 0x9000)
      return SC_CardStatus(lastSW);
    if (got != 28)
      return SC_E_INVALID_DATA_FORMAT;
    const unsigned char* kdd = resp;
    const unsigned char* cardCrypto = resp + 20;

    unsigned char keys[3][16], cmac[16], rmac[16], enc[16], dek[16], hostCrypto[8], extMac[8];
    WipeOnExit w{keys, sizeof keys};
    WipeOnExit wc{cmac, sizeof cmac};
    WipeOnExit wr{rmac, sizeof rmac};
    WipeOnExit we{enc, sizeof enc};
    WipeOnExit wd{dek, sizeof dek};
    bool found = false;
    for (unsigned int set = 0; set < keySets && !found; ++set) {
      const unsigned char* mk = macOrBaseKeys + 16 * set;
      const unsigned char* ek = encKeys ? encKeys + 16 * set : mk;
      const unsigned char* dk = dekKeys ? dekKeys + 16 * set : mk;
      for (int diversified = 0; diversified < (scp02 ? 2 : 3) && !found; ++diversified) {
        if (diversified == 0) {
          std::memcpy(keys[0], mk, 16);
          std::memcpy(keys[1], ek, 16);
          std::memcpy(keys[2], dk, 16);
        } else {
          // SCP02 tries EMV CPS 1.1; SCP01 (version unknown) also VISA2.
          const int type = diversified;
          if (!SCSmCtx::ComputeGPDiversificationKey(type, kdd, 2, mk, keys[0]) ||
              !SCSmCtx::ComputeGPDiversificationKey(type, kdd, 1, ek, keys[1]) ||
              !SCSmCtx::ComputeGPDiversificationKey(type, kdd, 3, dk, keys[2]))
            continue;
        }
        long v;
        if (scp02) {
          v = SCSmCtx::VerifyAndPrepareGPSCP02ExtAuthData(impl, host, resp + 12, resp + 14, keys[0], keys[1],
                                                          keys[2], cardCrypto, hostCrypto, cmac, rmac, enc, dek,
                                                          extMac, lvl);
        } else {
          unsigned char card[8];
          SCSmCtx::ComputeGPSCP01SessionKey(host, resp + 12, keys[0], cmac);
          SCSmCtx::ComputeGPSCP01SessionKey(host, resp + 12, keys[1], enc);
          SCSmCtx::ComputeGPSCP01CardCryptogram(enc, host, resp + 12, card);
          unsigned char d = 0;
          for (int i = 0; i < 8; ++i)
            d |= static_cast<unsigned char>(card[i] ^ cardCrypto[i]);
          v = d == 0 ? 0 : SC_E_CRYPT_ERROR;
          if (v == 0) {
            SCSmCtx::ComputeGPSCP01HostCryptogram(enc, host, resp + 12, hostCrypto);
            unsigned char apdu[13] = {0x84, 0x82, static_cast<unsigned char>(lvl), 0x00, 0x10};
            std::memcpy(apdu + 5, hostCrypto, 8);
            if (scComputeCBCMac(SC_MAC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, cmac, 16, nullptr, 0,
                                apdu, 13, extMac, 8) != 8)
              v = SC_E_BAD_PARAMS;
            std::memcpy(dek, keys[2], 16);
          }
        }
        if (v == 0)
          found = true;
        else if (v != SC_E_CRYPT_ERROR)
          return v;
      }
    }
    if (!found)
      return SC_E_CRYPT_ERROR;

    unsigned char ext[16];
    std::memcpy(ext, hostCrypto, 8);
    std::memcpy(ext + 8, extMac, 8);
    got = 0;
    r = SendCommand_noSM(0x84, 0x82, static_cast<unsigned char>(lvl), 0x00, ext, 16, nullptr, nullptr);
    if (r < 0)
      return r;
    if (lastSW == 0x6A86 && attempt == 0 && levels[1] != -3) {
      r = SC_CardStatus(lastSW);
      continue;
    }
    if (lastSW != 0x9000)
      return SC_CardStatus(lastSW);
    if (!CreateSMContext(mode, impl) || smContext == nullptr)
      return SC_E_NO_MEMORY;
    r = scp02 ? smContext->SetupGlobalPlatformScp02(lvl, cmac, enc, dek, extMac, rmac)
              : smContext->SetupGlobalPlatformScp01(lvl, cmac, enc, dek, extMac);
    if (r == 0 && lvl == 0)
      smContext->SetActive(false);
    return r;
  }
  return r;
}
