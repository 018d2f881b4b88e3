// Pure computations of secure-messaging key establishment: ICAO basic access
// control (key derivation, the mutual-authentication data and its check) and
// the GlobalPlatform SCP01/SCP02 session keys, cryptograms, EXTERNAL
// AUTHENTICATE MAC and key diversification.
#include <cstring>

#include "ZirizException.h"
#include "sc_errors.h"
#include "sc_smcipher.h"
#include "sc_smctx.h"

namespace {

void wipe(void* p, std::size_t n) {
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}

// Constant-time equality of n bytes.
bool same(const unsigned char* a, const unsigned char* b, unsigned int n) {
  unsigned char d = 0;
  for (unsigned int i = 0; i < n; ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

// Full triple-DES CBC-MAC (padding method 2, zero ICV) of GlobalPlatform cryptograms.
void tdesMac(const unsigned char* key, const unsigned char* data, unsigned int n, unsigned char* out) {
  ZIRIZ_ASSERT(8 == scComputeCBCMac( SC_MAC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, key, 16, nullptr, 0, data, n, out, 8 ));
}

void retailMac(const unsigned char* key, const unsigned char* data, unsigned int n, unsigned char* out) {
  ZIRIZ_ASSERT(8 == scComputeCBCMac( SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD, key, 16, nullptr, 0, data, n, out, 8 ));
}

const unsigned char scp02CMacDerivationData[2] = {0x01, 0x01};
const unsigned char scp02RMacDerivationData[2] = {0x01, 0x02};
const unsigned char scp02EncDerivationData[2] = {0x01, 0x82};
const unsigned char scp02DekDerivationData[2] = {0x01, 0x81};

}  // namespace

// ---- ICAO basic access control ----

void SCSmCtx::ComputeIcaoKdf(const unsigned char* seed, unsigned int seedLen, unsigned char* encKey,
                             unsigned int keyENCLen, unsigned char* macKey, unsigned int keyMACLen) {
  ZIRIZ_ASSERT(keyENCLen % 8 == 0 && keyENCLen >= 16);
  ZIRIZ_ASSERT(keyMACLen % 8 == 0 && keyMACLen >= 16);
  unsigned char k[40];
  unsigned char in[64];
  ZIRIZ_ASSERT(seedLen <= 56);
  std::memcpy(in, seed, seedLen);
  for (unsigned char c = 1; c <= 2; ++c) {
    const unsigned char counter[4] = {0, 0, 0, c};
    std::memcpy(in + seedLen, counter, 4);
    unsigned char d[20];
    scHashDataSha1(in, seedLen + 4, d, 20);
    std::memcpy(k + 16 * (c - 1), d, 16);
    wipe(d, sizeof d);
  }
  EncCtx::setKeyOddParity(k, 32);
  std::memcpy(encKey, k, 16);
  if (keyENCLen > 16) std::memcpy(encKey + 16, k, 8);
  const unsigned char* m = k + 16;
  std::memcpy(macKey, m, 16);
  if (keyMACLen == 24) std::memcpy(macKey + 16, m, 8);
  if (keyMACLen == 32) std::memcpy(macKey + 16, m, 16);
  if (keyMACLen == 48) {
    std::memcpy(macKey + 16, m, 8);
    std::memcpy(macKey + 24, m, 16);
    std::memcpy(macKey + 40, m, 8);
  }
  wipe(k, sizeof k);
  wipe(in, sizeof in);
}

long SCSmCtx::PrepareIcaoExtAuthData(const unsigned char* icc_rand, unsigned int icc_randLen,
                                     const unsigned char* key, unsigned int keyLen, unsigned char* out,
                                     unsigned int& outLen, const unsigned char* randomData,
                                     unsigned int randDataLen) {
  ZIRIZ_ASSERT(icc_randLen == 8);
  ZIRIZ_ASSERT(icc_rand != NULL);
  ZIRIZ_ASSERT(keyLen == 16);
  ZIRIZ_ASSERT(randomData);
  ZIRIZ_ASSERT(randDataLen >= 24);
  if (!out) {
    outLen = 40;
    return 0;
  }
  if (outLen < 40) {
    outLen = 40;
    return SC_E_INSUFFICIENT_BUFFER;
  }
  unsigned char s[32], kEnc[24], kMac[24];
  std::memcpy(s, randomData, 8);
  std::memcpy(s + 8, icc_rand, 8);
  std::memcpy(s + 16, randomData + 8, 16);
  ComputeIcaoKdf(key, 16, kEnc, 24, kMac, 24);
  const unsigned int e =
      scEncrypt(SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES, SC_PAD_ALGO_NONE, kEnc, 24, nullptr, 0, s, 32, out, 32);
  if (e == 32) retailMac(kMac, out, 32, out + 32);
  wipe(s, sizeof s);
  wipe(kEnc, sizeof kEnc);
  wipe(kMac, sizeof kMac);
  if (e != 32) return SC_E_BAD_PARAMS;
  outLen = 40;
  return 0;
}

long SCSmCtx::VerifyIcaoExtAuthData(const unsigned char* icc_authData, unsigned int icc_authDataLen,
                                    const unsigned char* ifd_authData, unsigned int ifd_authDataLen,
                                    const unsigned char* kSeed, unsigned int keyLen, unsigned char* keyCC,
                                    unsigned int& keyCCLen, unsigned char* keyCG, unsigned int& keyCGLen,
                                    unsigned char* counter, unsigned int& counterLen) {
  ZIRIZ_ASSERT(icc_authDataLen == 40);
  ZIRIZ_ASSERT(icc_authData != NULL);
  ZIRIZ_ASSERT(ifd_authDataLen == 40);
  ZIRIZ_ASSERT(keyLen == 16);
  if (!keyCC && !keyCG && !counter) {
    keyCCLen = 16;
    keyCGLen = 16;
    counterLen = 8;
    return 0;
  }
  ZIRIZ_ASSERT(keyCC && keyCG && counter);
  if (keyCCLen < 16 || keyCGLen < 16 || counterLen < 8) {
    keyCCLen = 16;
    keyCGLen = 16;
    counterLen = 8;
    return SC_E_INSUFFICIENT_BUFFER;
  }
  unsigned char kEnc[24], kMac[16], mac[8], r[32], s[32], seed[16];
  ComputeIcaoKdf(kSeed, 16, kEnc, 24, kMac, 16);
  long rc = 0;
  retailMac(kMac, icc_authData, 32, mac);
  if (!same(mac, icc_authData + 32, 8)) {
    rc = SC_E_CRYPT_ERROR;
  } else if (scDecrypt(SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES, SC_PAD_ALGO_NONE, kEnc, 24, nullptr, 0, icc_authData, 32, r,
                       32) != 32 ||
             scDecrypt(SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES, SC_PAD_ALGO_NONE, kEnc, 24, nullptr, 0, ifd_authData, 32, s,
                       32) != 32) {
    rc = SC_E_BAD_PARAMS;
  } else if (!same(r, s + 8, 8) || !same(r + 8, s, 8)) {
    rc = SC_E_INVALID_DATA_VALUE;
  } else {
    for (int i = 0; i < 16; ++i) seed[i] = static_cast<unsigned char>(s[16 + i] ^ r[16 + i]);
    ComputeIcaoKdf(seed, 16, keyCG, 16, keyCC, 16);
    std::memcpy(counter, r + 4, 4);
    std::memcpy(counter + 4, s + 4, 4);
    keyCCLen = 16;
    keyCGLen = 16;
    counterLen = 8;
  }
  wipe(kEnc, sizeof kEnc);
  wipe(kMac, sizeof kMac);
  wipe(r, sizeof r);
  wipe(s, sizeof s);
  wipe(seed, sizeof seed);
  return rc;
}

long SCSmCtx::VerifyIcaoExtAuthDataAndSetup(const unsigned char* iccAuthData, unsigned int iccLen,
                                            const unsigned char* ifdAuthData, unsigned int ifdLen,
                                            const unsigned char* kSeed, unsigned int kSeedLen) {
  unsigned char cc[16], cg[16], ssc[8];
  unsigned int ccLen = 16, cgLen = 16, sscLen = 8;
  long rv = VerifyIcaoExtAuthData(iccAuthData, iccLen, ifdAuthData, ifdLen, kSeed, kSeedLen, cc, ccLen, cg, cgLen,
                                  ssc, sscLen);
  ZIRIZ_ASSERT(rv != SC_E_INSUFFICIENT_BUFFER);
  if (rv == 0) rv = SetupIcao(cc, 16, ssc, 8, cg, 16, nullptr, 0);
  wipe(cc, sizeof cc);
  wipe(cg, sizeof cg);
  wipe(ssc, sizeof ssc);
  return rv;
}

// ---- GlobalPlatform SCP01 ----

void SCSmCtx::ComputeGPSCP01SessionKey(const unsigned char* host, const unsigned char* card,
                                       const unsigned char* staticKey, unsigned char* out) {
  unsigned char d[16];
  std::memcpy(d, card + 4, 4);
  std::memcpy(d + 4, host, 4);
  std::memcpy(d + 8, card, 4);
  std::memcpy(d + 12, host + 4, 4);
  ZIRIZ_ASSERT(16 == scEncrypt(SC_ENC_ALGO_ECB, SC_BC_ALGO_3DES112, SC_PAD_ALGO_NONE, staticKey, 16, nullptr, 0, d, 16, out, 16));
  wipe(d, sizeof d);
}

void SCSmCtx::ComputeGPSCP01CardCryptogram(const unsigned char* encKey, const unsigned char* host,
                                           const unsigned char* card, unsigned char* out) {
  unsigned char d[16];
  std::memcpy(d, host, 8);
  std::memcpy(d + 8, card, 8);
  tdesMac(encKey, d, 16, out);
}

void SCSmCtx::ComputeGPSCP01HostCryptogram(const unsigned char* encKey, const unsigned char* host,
                                           const unsigned char* card, unsigned char* out) {
  unsigned char d[16];
  std::memcpy(d, card, 8);
  std::memcpy(d + 8, host, 8);
  tdesMac(encKey, d, 16, out);
}

// ---- GlobalPlatform SCP02 ----

void SCSmCtx::ComputeGPSCP02SessionKey(const unsigned char* constant, const unsigned char* sequenceCounter,
                                       const unsigned char* staticKey, unsigned char* sessionKey) {
  unsigned char derivationData[16] = {0};
  derivationData[0] = constant[0];
  derivationData[1] = constant[1];
  derivationData[2] = sequenceCounter[0];
  derivationData[3] = sequenceCounter[1];
  ZIRIZ_ASSERT(16 == scEncrypt(SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_NONE, staticKey, 16, NULL, 0, derivationData, 16, sessionKey, 16));
}

void SCSmCtx::ComputeGPSCP02SessionKeys(const unsigned char* sequenceCounter, const unsigned char* baseKey,
                                        unsigned char* cmacOut, unsigned char* rmacOut, unsigned char* encOut,
                                        unsigned char* dekOut) {
  if (cmacOut) ComputeGPSCP02SessionKey(scp02CMacDerivationData, sequenceCounter, baseKey, cmacOut);
  if (rmacOut) {
    ComputeGPSCP02SessionKey(scp02RMacDerivationData, sequenceCounter, baseKey, rmacOut);
    if (dekOut) ComputeGPSCP02SessionKey(scp02DekDerivationData, sequenceCounter, baseKey, dekOut);
  }
  if (encOut) ComputeGPSCP02SessionKey(scp02EncDerivationData, sequenceCounter, baseKey, encOut);
}

void SCSmCtx::ComputeGPSCP02CardCryptogram(const unsigned char* encKey, const unsigned char* seq,
                                           const unsigned char* card, const unsigned char* host, unsigned char* out) {
  unsigned char d[16];
  std::memcpy(d, host, 8);
  std::memcpy(d + 8, seq, 2);
  std::memcpy(d + 10, card, 6);
  tdesMac(encKey, d, 16, out);
}

void SCSmCtx::ComputeGPSCP02HostCryptogram(const unsigned char* encKey, const unsigned char* seq,
                                           const unsigned char* card, const unsigned char* host, unsigned char* out) {
  unsigned char d[16];
  std::memcpy(d, seq, 2);
  std::memcpy(d + 2, card, 6);
  std::memcpy(d + 8, host, 8);
  tdesMac(encKey, d, 16, out);
}

long SCSmCtx::VerifyAndPrepareGPSCP02ExtAuthData(std::int32_t impl, const unsigned char* hostChallenge,
                                                 const unsigned char* seq, const unsigned char* cardChallenge,
                                                 const unsigned char* staticMacOrBaseKey,
                                                 const unsigned char* staticEncKey, const unsigned char* staticDekKey,
                                                 const unsigned char* cardCryptogram, unsigned char* hostCryptogramOut,
                                                 unsigned char* cmacOut, unsigned char* rmacOut, unsigned char* encOut,
                                                 unsigned char* dekOut, unsigned char* extAuthMacOut,
                                                 std::int32_t level) {
  ZIRIZ_ASSERT(staticMacOrBaseKey);
  const bool threeKeys = (impl & 0x01) != 0;
  const unsigned char* macKey = staticMacOrBaseKey;
  const unsigned char* encKey = threeKeys && staticEncKey ? staticEncKey : staticMacOrBaseKey;
  const unsigned char* dekKey = threeKeys && staticDekKey ? staticDekKey : staticMacOrBaseKey;
  unsigned char cmac[16], rmac[16], enc[16], host[8], card[8];
  ComputeGPSCP02SessionKey(scp02CMacDerivationData, seq, macKey, cmac);
  ComputeGPSCP02SessionKey(scp02RMacDerivationData, seq, macKey, rmac);
  ComputeGPSCP02SessionKey(scp02EncDerivationData, seq, encKey, enc);
  long rc = 0;
  if (cardCryptogram) {
    ComputeGPSCP02CardCryptogram(enc, seq, cardChallenge, hostChallenge, card);
    if (!same(card, cardCryptogram, 8)) rc = SC_E_CRYPT_ERROR;
  }
  if (rc == 0) {
    ComputeGPSCP02HostCryptogram(enc, seq, cardChallenge, hostChallenge, host);
    if (hostCryptogramOut) std::memcpy(hostCryptogramOut, host, 8);
    if (cmacOut) std::memcpy(cmacOut, cmac, 16);
    if (rmacOut) std::memcpy(rmacOut, rmac, 16);
    if (encOut) std::memcpy(encOut, enc, 16);
    if (dekOut) ComputeGPSCP02SessionKey(scp02DekDerivationData, seq, dekKey, dekOut);
    if (extAuthMacOut) {
      if (level == -1)
        level = GetMaximumGPSCP02SecLevelByImpl(impl, (cmacOut ? 0x01 : 0) | (encOut ? 0x02 : 0) |
                                                          (rmacOut ? 0x10 : 0));
      const bool own = (impl & 0x02) != 0;
      unsigned char apdu[13] = {static_cast<unsigned char>(own ? 0x80 : 0x84), 0x82, static_cast<unsigned char>(level),
                                0x00, static_cast<unsigned char>(own ? 0x08 : 0x10)};
      std::memcpy(apdu + 5, host, 8);
      retailMac(cmac, apdu, 13, extAuthMacOut);
    }
  }
  wipe(cmac, sizeof cmac);
  wipe(rmac, sizeof rmac);
  wipe(enc, sizeof enc);
  return rc;
}

bool SCSmCtx::ComputeGPDiversificationKey(int type, const unsigned char* kdd, unsigned char n,
                                          const unsigned char* masterKey, unsigned char* out) {
  unsigned char d[16];
  if (type == 1) {
    std::memcpy(d, kdd + 4, 6);
    d[6] = 0xF0;
    d[7] = n;
    std::memcpy(d + 8, kdd + 4, 6);
    d[14] = 0x0F;
    d[15] = n;
  } else if (type == 2) {
    std::memcpy(d, kdd, 2);
    std::memcpy(d + 2, kdd + 4, 4);
    d[6] = 0xF0;
    d[7] = n;
    std::memcpy(d + 8, kdd, 2);
    std::memcpy(d + 10, kdd + 4, 4);
    d[14] = 0x0F;
    d[15] = n;
  } else {
    return false;
  }
  return scEncrypt(SC_ENC_ALGO_ECB, SC_BC_ALGO_3DES112, SC_PAD_ALGO_NONE, masterKey, 16, nullptr, 0, d, 16, out,
                   16) == 16;
}

bool SCSmCtx::ComputeGPDiversificationKeys(int type, const unsigned char* kdd, const unsigned char* macOrBaseMaster,
                                           const unsigned char* encMaster, const unsigned char* dekMaster,
                                           unsigned char* macOut, unsigned char* encOut, unsigned char* dekOut) {
  if (!kdd || !macOrBaseMaster || !macOut || !encOut || !dekOut) return false;
  return ComputeGPDiversificationKey(type, kdd, 1, encMaster ? encMaster : macOrBaseMaster, encOut) &&
         ComputeGPDiversificationKey(type, kdd, 2, macOrBaseMaster, macOut) &&
         ComputeGPDiversificationKey(type, kdd, 3, dekMaster ? dekMaster : macOrBaseMaster, dekOut);
}

long SCSmCtx::VerifyAndPrepareGPSCP01ExtAuthData(const unsigned char* hostChallenge, const unsigned char* cardChallenge,
                                                 const unsigned char* staticMacKey, const unsigned char* staticEncKey,
                                                 const unsigned char* cardCryptogram, unsigned char* hostCryptogramOut,
                                                 unsigned char* sessionMacOut, unsigned char* sessionEncOut,
                                                 unsigned char* extAuthMacOut, std::int32_t level) {
  ZIRIZ_ASSERT(staticEncKey);
  ZIRIZ_ASSERT(staticMacKey);
  unsigned char smac[16], senc[16], card[8], host[8];
  ComputeGPSCP01SessionKey(hostChallenge, cardChallenge, staticMacKey, smac);
  ComputeGPSCP01SessionKey(hostChallenge, cardChallenge, staticEncKey, senc);
  long rc = 0;
  if (cardCryptogram) {
    ComputeGPSCP01CardCryptogram(senc, hostChallenge, cardChallenge, card);
    if (!same(card, cardCryptogram, 8)) rc = SC_E_CRYPT_ERROR;
  }
  if (rc == 0) {
    ComputeGPSCP01HostCryptogram(senc, hostChallenge, cardChallenge, host);
    if (hostCryptogramOut) std::memcpy(hostCryptogramOut, host, 8);
    if (sessionMacOut) std::memcpy(sessionMacOut, smac, 16);
    if (sessionEncOut) std::memcpy(sessionEncOut, senc, 16);
    if (extAuthMacOut) {
      unsigned char apdu[13] = {0x84, 0x82, static_cast<unsigned char>(level == -1 ? 0x03 : level), 0x00, 0x10};
      std::memcpy(apdu + 5, host, 8);
      tdesMac(smac, apdu, 13, extAuthMacOut);
    }
  }
  wipe(smac, sizeof smac);
  wipe(senc, sizeof senc);
  return rc;
}

void SCSmCtx::ComputeGPSCP02CardChallengeOverAID(const unsigned char* aid, unsigned int aidLen,
                                                 const unsigned char* key, unsigned char* out) {
  unsigned char mac[8];
  retailMac(key, aid, aidLen, mac);
  std::memcpy(out, mac, 6);
  wipe(mac, sizeof mac);
}
