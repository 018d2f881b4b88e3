// The IAS-ECC driver: secure messaging set up by mutual authentication with a
// static key, session keys derived from both key halves.
#include <cstring>
#include <vector>

#include "StrUtils.h"
#include "sc_card_ias.h"
#include "sc_smcipher.h"

const unsigned char SCCard_IAS::snIfdEmbedded[8] = {0x4B, 0x41, 0x52, 0x56, 0x49, 0x46, 0x44, 0x01};

namespace {

struct WipedBytes : std::vector<unsigned char> {
  explicit WipedBytes(size_t n) : std::vector<unsigned char>(n, 0) {}
  ~WipedBytes()
  {
    if (!empty())
      ZeroizeMemory(data(), size());
  }
};

}  // namespace

long SCCard_IAS::SetupIso7816SM(unsigned char keyRef, SCBcAlgo staticCipher, const unsigned char* random,
                                unsigned int randomLength, const unsigned char* staticKey,
                                unsigned int staticKeyLength, SCSmCtx::SecLevel secLevel, SCSmCtx::SMMode smMode,
                                SCSmCtx::SMModeImpl smImpl, SCMacAlgo mac, SCBcAlgo macBc, SCPadAlgo macPad,
                                SCEncAlgo enc, SCBcAlgo encBc, SCPadAlgo encPad)
{
  if (staticKey == nullptr || staticKeyLength == 0)
    return SC_E_BAD_PARAMS;
  int model = -1;
  const SCCardType_t cardType = static_cast<SCCardType_t>(GetCardType(&model));
  // Defaults: two-key triple DES with the retail MAC, or AES with CMAC.
  if (staticCipher == SC_BC_ALGO_DEFAULT) {
    if (mac == SC_MAC_ALGO_CMAC || mac == SC_MAC_ALGO_EMAC) {
      staticCipher = scBcAlgoByAesKeyLength(staticKeyLength);
      if (staticCipher <= 0)
        return SC_E_BAD_PARAMS;
    } else {
      staticCipher = SC_BC_ALGO_3DES112;
    }
  }
  const bool aes = staticCipher == SC_BC_ALGO_AES || staticCipher == SC_BC_ALGO_AES192 ||
                   staticCipher == SC_BC_ALGO_AES256;
  if (aes) {
    if (mac == SC_MAC_ALGO_DEFAULT)
      mac = SC_MAC_ALGO_CMAC;
    if (macBc == SC_BC_ALGO_DEFAULT)
      macBc = staticCipher;
    if (encBc == SC_BC_ALGO_DEFAULT)
      encBc = staticCipher;
  } else {
    if (mac == SC_MAC_ALGO_DEFAULT)
      mac = SC_MAC_ALGO_RETAIL;
    if (macBc == SC_BC_ALGO_DEFAULT)
      macBc = mac == SC_MAC_ALGO_RETAIL ? SC_BC_ALGO_DES : staticCipher;
    if (encBc == SC_BC_ALGO_DEFAULT)
      encBc = staticCipher;
  }
  if (enc == SC_ENC_ALGO_DEFAULT)
    enc = SC_ENC_ALGO_CBC;
  if (macPad == SC_PAD_ALGO_DEFAULT)
    macPad = SC_PAD_ALGO_GUARDPAD;
  if (encPad == SC_PAD_ALGO_DEFAULT)
    encPad = SC_PAD_ALGO_GUARDPAD;
  const SCAlgorithm algo = BuildSmSetupAlgorithm(mac, macBc, macPad, enc, encBc, encPad);
  if (algo == -1)
    return SC_E_BAD_PARAMS;
  std::int32_t level = secLevel, mode = smMode, impl = smImpl;
  long r = UpdateDefaultIso7816SMParams(algo, cardType, model, level, mode, impl, mac, macBc, macPad, enc, encBc,
                                        encPad);
  if (r < 0)
    return r;
  const SCBcAlgo bc = scAlgorithmGetBcAlgo(algo);
  const unsigned int b = scGetBcBlockBytes(bc);
  if (b == 0 || b > 16)
    return SC_E_BAD_PARAMS;
  unsigned int macKeyBytes = 0, encKeyBytes = 0;
  if (level == 0x01) {
    macKeyBytes = scGetMacKeyBytes(mac, macBc);
  } else if (level == 0x03) {
    macKeyBytes = scGetMacKeyBytes(mac, macBc);
    encKeyBytes = scGetBcKeyBytes(encBc);
  } else if (level != 0 && level != 0x8000) {
    return SC_E_BAD_PARAMS;
  }
  const long reference = SCFileHeader_IAS::LookupSmIasAlgorithm(algo, encKeyBytes != 0 ? encKeyBytes : 16);
  if (reference == -1)
    return SC_E_BAD_PARAMS;
  unsigned char snIcc[8];
  r = GetCardSerialNumber(snIcc, sizeof snIcc);
  if (r < 0)
    return r;
  if ((logFlags & LOG_SM_SETUP) != 0) {
    char encName[32], macName[32];
    scFormatEncAlgoName(encName, enc, encBc, encPad);
    scFormatMacAlgoName(macName, mac, macBc, macPad);
    logData("SM IAS-ECC setup start, using %s / %s, CC key len: %u, cg key len: %u", encName, macName, macKeyBytes,
            encKeyBytes);
    logData("Key: %d, algorithm: %02lx", keyRef, static_cast<unsigned long>(reference));
  }
  SCTransactionGuard guard(*this, true);
  r = MseSetKeyAndAlgo(keyRef, static_cast<unsigned int>(reference), -1);
  if (r < 0)
    return r;
  unsigned char rndIcc[16];
  unsigned short got = static_cast<unsigned short>(b);
  r = SendCommand_noSM(0x00, 0x84, 0x00, 0x00, nullptr, 0, rndIcc, &got);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return StatusCode();
  if (got != b)
    return SC_E_INVALID_DATA_FORMAT;

  WipedBytes ifd(b + 32);
  if (random != nullptr) {
    if (randomLength < b + 32) {
      logError(SC_E_BAD_PARAMS, "SM IAS-ECC setup failed - not enough random data given");
      return SC_E_BAD_PARAMS;
    }
    std::memcpy(ifd.data(), random, b + 32);
  } else if (!scGenRandom(ifd.data(), ifd.size(), nullptr, 0)) {
    return SC_E_BAD_PARAMS;
  }
  // S = RND.IFD || SN.IFD || RND.ICC || SN.ICC || K.IFD
  const unsigned int n = 2 * b + 48;
  WipedBytes s(n);
  std::memcpy(s.data(), ifd.data(), b);
  std::memcpy(s.data() + b, snIfdEmbedded, 8);
  std::memcpy(s.data() + b + 8, rndIcc, b);
  std::memcpy(s.data() + 2 * b + 8, snIcc, 8);
  std::memcpy(s.data() + 2 * b + 16, ifd.data() + b, 32);

  WipedBytes host(n + b);
  if (scEncrypt(SC_ENC_ALGO_CBC, bc, SC_PAD_ALGO_NONE, staticKey, staticKeyLength, nullptr, 0, s.data(), n,
                host.data(), n) != n) {
    logError(SC_E_BAD_PARAMS, "SM IAS-ECC setup failed - bad encryption parameters");
    return SC_E_BAD_PARAMS;
  }
  const SCMacAlgo authMac = scAlgorithmGetMacAlgo(algo);
  const SCBcAlgo authMacBc = scAlgorithmGetMacBcAlgo(algo);
  const unsigned int macBytes = scGetMacBytes(authMac, authMacBc);
  if (macBytes != b ||
      scComputeCBCMac(authMac, authMacBc, SC_PAD_ALGO_GUARDPAD, staticKey, staticKeyLength, nullptr, 0, host.data(),
                      n, host.data() + n, b) != b) {
    logError(SC_E_BAD_PARAMS, "SM IAS-ECC setup failed - bad MAC parameters");
    return SC_E_BAD_PARAMS;
  }
  const unsigned short hl = static_cast<unsigned short>(n + b);

  if (level == 0x8000) {
    WipedBytes answer(n);
    unsigned short al = static_cast<unsigned short>(n);
    r = SendCommand_noSM(0x00, 0x88, 0x00, keyRef, s.data(), static_cast<unsigned short>(n), answer.data(), &al);
    if (r < 0)
      return r;
    if (lastSW != 0x9000)
      return StatusCode();
    if (al != n)
      return SC_E_INVALID_DATA_FORMAT;
    return SCSmCtx::VerifyIso7816ExtAuthData(bc, staticKey, staticKeyLength, answer.data(), n, s.data(), n, nullptr,
                                             0, nullptr, 0, nullptr, 0, true);
  }
  if (level == 0) {
    DestroySMContext();
    r = ExternalAuthenticate(0, s.data(), static_cast<unsigned short>(n));
    if (r < 0)
      return r;
    if (!CreateSMContext(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(impl)))
      return SC_E_BAD_PARAMS;
    smContext->SetupStaticAuthKey(staticKey, staticKeyLength);
    smContext->SetStaticAuthKeyRef(keyRef);
    smContext->SetActive(false);
    return SC_OK;
  }

  WipedBytes answer(n + b);
  long a = MutualAuthenticate(0, host.data(), hl, answer.data(), hl);
  if (a < 0) {
    if ((logFlags & LOG_SM_SETUP) != 0)
      logError(a, "SM IAS-ECC setup failed");
    return a;
  }
  if (static_cast<unsigned int>(a) != n + b)
    return SC_E_INVALID_DATA_FORMAT;
  if (!CreateSMContext(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(impl)))
    return SC_E_BAD_PARAMS;
  if ((logFlags & LOG_SM_SETUP) != 0)
    logData("Verifying SM context, algo: %s, mode: %d, impl: %d", scAlgorithmGetName(algo), mode, impl);
  unsigned char ssc[16], kEnc[32], kMac[32];
  r = SCSmCtx::VerifyIso7816IasEccMutualAuthData(algo, staticKey, staticKeyLength, nullptr, 0, answer.data(), n + b,
                                                 s.data(), n, ssc, b, kEnc, encKeyBytes != 0 ? encKeyBytes : 0, kMac,
                                                 macKeyBytes, nullptr, 0);
  if (r < 0) {
    if ((logFlags & LOG_SM_SETUP) != 0)
      logError(r, "SM Mutual auth verification failed");
    smContext->SetActive(false);
    ZeroizeMemory(kEnc, sizeof kEnc);
    ZeroizeMemory(kMac, sizeof kMac);
    return r;
  }
  r = smContext->SetupIso7816(level, mac, macBc, macPad, kMac, macKeyBytes, ssc, b, level == 0x03 ? enc : SC_ENC_ALGO_NONE,
                              level == 0x03 ? encBc : SC_BC_ALGO_NONE, encPad, encKeyBytes != 0 ? kEnc : nullptr,
                              encKeyBytes, nullptr, 0);
  ZeroizeMemory(kEnc, sizeof kEnc);
  ZeroizeMemory(kMac, sizeof kMac);
  ZeroizeMemory(ssc, sizeof ssc);
  if (r < 0) {
    smContext->SetActive(false);
    return r;
  }
  if ((logFlags & LOG_SM_SETUP) != 0) {
    char encName[32], macName[32];
    scFormatEncAlgoName(encName, enc, encBc, encPad);
    scFormatMacAlgoName(macName, mac, macBc, macPad);
    logData("SM IAS-ECC succeeded, using %s / %s, CC key len: %u, cg key len: %u", encName, macName, macKeyBytes,
            encKeyBytes);
  }
  smContext->SetActive(true);
  smContext->SetupStaticAuthKey(staticKey, staticKeyLength);
  smContext->SetStaticAuthKeyRef(keyRef);
  return SC_OK;
}
