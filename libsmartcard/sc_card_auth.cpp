// Card authentication and secure-messaging set-up on the card object: the
// ISO/IEC 7816-4 authentication commands, two-card authentication, the SM
// context the card owns, SetupSM with its defaults and ReSetupSM, and the
// establishments themselves (ISO static key, Diffie-Hellman, ICAO basic access
// control, GlobalPlatform SCP01/SCP02 with key-set trial and diversification).
// The computations live in the secure-messaging context; this unit runs the
// card commands around them.
#include <cstring>
#include <new>
#include <string>

#include "ZirizException.h"

#include "sc_card.h"
#include "sc_card_globalplatform.h"
#include "sc_errors.h"
#include "sc_smcipher.h"
#include "sc_smctx.h"

namespace {

void wipe(void* p, std::size_t n) {
  // The volatile pointer keeps these stores from being optimised away, which a plain memset on
  // memory about to go out of scope would risk.
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}

// Wipes a stack block when the scope ends.
struct WipeOnExit {
  // The block is borrowed, not owned. Declare the guard after the buffer it covers: destructors
  // run in reverse order, so the buffer still exists when it is overwritten, on early returns and
  // on continue as well.
  void* p;
  std::size_t n;
  ~WipeOnExit() { wipe(p, n); }
};

// The GlobalPlatform flag of the card information (bytes 8 to 11, least
// significant first).
bool isGlobalPlatformCard(const SCCard& card)
{
  SCCardInfo_t info;
  std::memset(&info, 0, sizeof info);
  // A card whose information cannot be read counts as not GlobalPlatform; the error itself is
  // dropped.
  if (card.GetCardInfo(&info) < 0)
    return false;
  // The casts to unsigned come before the shifts, so that a high byte shifted by 24 cannot run
  // into a sign bit. The tested flag is bit 25: capabilities[11] = 0x02 alone gives 0x02000000 and
  // the answer true.
  const std::uint32_t flags = static_cast<std::uint32_t>(info.capabilities[8]) |
                              (static_cast<std::uint32_t>(info.capabilities[9]) << 8) |
                              (static_cast<std::uint32_t>(info.capabilities[10]) << 16) |
                              (static_cast<std::uint32_t>(info.capabilities[11]) << 24);
  return (flags & 0x2000000u) != 0;
}

// The secure channel protocol and option of a GlobalPlatform card manager,
// from its Card Recognition Data; the version as major << 24 | minor << 16 |
// patch << 8 (0 unknown). 1 when the card object is no card manager.
long readGpChannel(SCCard& card, unsigned char& protocol, unsigned char& option, unsigned int& version)
{
  // Cleared first, so that a return on any path but the last leaves the version at 0, which
  // SetupGPSM reads as unknown.
  version = 0;
  SCCard_GlobalPlatform* gp = dynamic_cast<SCCard_GlobalPlatform*>(&card);
  if (gp == nullptr)
    return 1;
  const SCFileHeader_GlobalPlatform* crd = nullptr;
  gp->GetCardRecognitionData(&crd);
  if (crd == nullptr) {
    // A null header is the sign of failure here. A status word other than 0x9000 tells why the
    // card refused; with 0x9000 or 0 the card gave no reason, so the card is reported as
    // unsupported.
    const std::uint16_t sw = card.GetLastSW();
    return sw != 0x9000 && sw != 0 ? SC_CardStatus(sw) : SC_E_CARD_UNSUPPORTED;
  }
  if (!crd->GetCRDSecureChannelProtocol(protocol, option))
    return SC_E_CARD_UNSUPPORTED;
  version = crd->GetCRDGlobalPlatformVersion();
  return SC_OK;
}

}  // namespace

// Runs the ICAO mutual authentication: fetch the card's 8-byte challenge, build the 40-byte host
// block from it, exchange that for the card's 40-byte block, then let the context check the answer
// and derive the session. The caller must supply 24 bytes of randomData and 16 bytes of kSeed; no
// lengths are passed, so SetupSM checks them before it calls.
long SCCard::SetupIcaoSM(const unsigned char* randomData, const unsigned char* kSeed, unsigned char keyRef,
                         SCSmCtx::SecLevel level) {
  if (randomData == nullptr || kSeed == nullptr)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  unsigned char rndIcc[8];
  // The length goes in as the capacity of the buffer and comes back as the number of bytes
  // received. The same variable has to be set again before the next command.
  unsigned short got = sizeof rndIcc;
  long r = SendCommand_noSM(0x00, 0x84, 0x00, 0x00, nullptr, 0, rndIcc, &got);
  if (r < 0)
    return r;
  // A negative r means the command itself failed. A command that went through can still have been
  // refused by the card, and that shows in lastSW alone, so both tests are needed after a send.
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
  // The check needs both blocks: the card's answer and the host block it replies to. The ifd
  // buffer must therefore stay untouched between the command and this call.
  r = smContext->VerifyIcaoExtAuthDataAndSetup(icc, 40, ifd, 40, kSeed, 16);
  smContext->SetupStaticAuthKey(kSeed, 16);
  smContext->SetStaticAuthKeyRef(keyRef);
  smContext->SetupLastCardChallenge(rndIcc, 8);
  // With level_none the authentication has still taken place and the context keeps its data, but
  // it is switched off, so later commands go out plain.
  if (r == 0 && level == SCSmCtx::level_none)
    smContext->SetActive(false);
  return r;
}

// Opens a GlobalPlatform SCP01 or SCP02 session. The key arrays hold keySets keys of 16 bytes one
// after another; encKeys and dekKeys may be null and then fall back to the MAC or base key of the
// same set. The card's first answer is used to find the set and diversification that fit, and the
// host authenticates with those keys.
long SCCard::SetupGPSM(unsigned char keyRef, int keyId, const unsigned char* hostChallenge,
                       unsigned int hostChallengeLen, const unsigned char* macOrBaseKeys, const unsigned char* encKeys,
                       const unsigned char* dekKeys, SCSmCtx::SecLevel level, SCSmCtx::SMMode mode,
                       SCSmCtx::SMModeImpl impl, unsigned int keySets) {
  // The protocol and option of a card manager come from its recognition data.
  unsigned int gpVersion = 0;
  // The recognition data is read just when mode or impl is left open. If the caller fixes both,
  // gpVersion stays 0 and the key search below treats the version as unknown.
  if ((mode == SCSmCtx::mode_default || impl == SCSmCtx::impl_default) && isGlobalPlatformCard(*this)) {
    unsigned char protocol = 0, option = 0;
    const long rc = readGpChannel(*this, protocol, option, gpVersion);
    if (rc < 0)
      return rc;
    if (rc == SC_OK) {
      if (mode == SCSmCtx::mode_default) {
        if (protocol == 0x01)
          mode = SCSmCtx::mode_gp_scp01;
        else if (protocol == 0x02)
          mode = SCSmCtx::mode_gp_scp02;
        else if (protocol == 0x10)
          mode = SCSmCtx::mode_gp_scp03;
        else
          return SC_E_UNSUPPORTED_FEATURE;
      }
      if (impl == SCSmCtx::impl_default)
        impl = static_cast<SCSmCtx::SMModeImpl>(option);
    }
  }
  // Reached with a default still open when the card is not flagged as GlobalPlatform, or when
  // readGpChannel returned 1 because the object is no card manager.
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
  // Taken before the first command and held until return, so the guard spans the challenge, the
  // authentication and a possible second attempt.
  SCTransactionGuard guard(*this, true);

  unsigned char host[8];
  // Up to 8 bytes of the caller's challenge are used and the rest is filled with random bytes: 5
  // given bytes are followed by 3 random ones, and a null pointer gives 8 random ones. Bytes
  // beyond the eighth are ignored.
  const unsigned int given = hostChallenge != nullptr ? (hostChallengeLen < 8 ? hostChallengeLen : 8) : 0;
  if (given)
    std::memcpy(host, hostChallenge, given);
  if (given < 8 && !scGenRandom(host + given, 8 - given, nullptr, 0))
    return SC_E_BAD_PARAMS;

  const bool scp02 = mode == SCSmCtx::mode_gp_scp02;
  // The value -3 marks an empty slot and ends the loop. An explicit level gets one attempt. With
  // the default level SCP02 tries 0x13 and then 0x03, while SCP01 has 0x03 alone.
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
    // INITIALIZE UPDATE, with the key version in P1. For SCP02 P2 is sent as 0; for SCP01 it
    // carries the low byte of keyId. It is repeated on the second attempt, since the card needs a
    // new exchange and its answer changes the derived keys.
    r = SendCommand_noSM(0x80, 0x50, keyRef, scp02 ? 0x00 : static_cast<unsigned char>(keyId & 0xFF), host, 8, resp,
                         &got);
    if (r < 0)
      return r;
    if (lastSW != 0x9000)
      return SC_CardStatus(lastSW);
    // The 28 bytes are 10 of diversification data, 2 of key information, 8 of card challenge from
    // offset 12 and 8 of card cryptogram from offset 20. For SCP02 the challenge part splits into
    // a 2-byte sequence counter at 12 and 6 challenge bytes at 14.
    if (got != 28)
      return SC_E_INVALID_DATA_FORMAT;
    const unsigned char* kdd = resp;
    const unsigned char* cardCrypto = resp + 20;

    // In keys, index 0 is the MAC key, 1 the encryption key and 2 the data encryption key; the
    // calls below and the stored static keys depend on this order. These blocks live inside the
    // loop, so they are wiped at the end of each attempt.
    unsigned char keys[3][16], cmac[16], rmac[16], enc[16], dek[16], hostCrypto[8], extMac[8];
    WipeOnExit w{keys, sizeof keys};
    WipeOnExit wc{cmac, sizeof cmac};
    WipeOnExit wr{rmac, sizeof rmac};
    WipeOnExit we{enc, sizeof enc};
    WipeOnExit wd{dek, sizeof dek};
    bool found = false;
    for (unsigned int set = 0; set < keySets && !found; ++set) {
      // Set number set starts at 16 * set, so the third set (index 2) begins at byte 32. The
      // caller's arrays must be at least 16 * keySets long, as nothing here can check it.
      const unsigned char* mk = macOrBaseKeys + 16 * set;
      const unsigned char* ek = encKeys ? encKeys + 16 * set : mk;
      const unsigned char* dk = dekKeys ? dekKeys + 16 * set : mk;
      // After the keys as given, the diversifications the card's version allows.
      int types[3] = {0, -1, -1};
      // The constants follow the packing of readGpChannel: 2.1.1 is 2 << 24 | 1 << 16 | 1 << 8 =
      // 0x02010100. An unknown version tries whatever the protocol has; a known version outside
      // these cases uses the keys as given and nothing else. In types, -1 ends the list.
      const unsigned int v211 = 0x02010100, v201 = 0x02000100, v22 = 0x02020000;
      if (scp02) {
        if (gpVersion == 0 || gpVersion == v211 || gpVersion >= v22)
          types[1] = 1;
      } else if (gpVersion == 0) {
        types[1] = 1;
        types[2] = 2;
      } else if (gpVersion == v211) {
        types[1] = 1;
      } else if (gpVersion == v201) {
        types[1] = 2;
      }
      for (int step = 0; step < 3 && types[step] >= 0 && !found; ++step) {
        const int type = types[step];
        if (type == 0) {
          std::memcpy(keys[0], mk, 16);
          std::memcpy(keys[1], ek, 16);
          std::memcpy(keys[2], dk, 16);
        } else {
          // The third argument picks the key purpose: 2 for MAC, 1 for encryption, 3 for data
          // encryption. If one derivation fails, this type is skipped and the search goes on with
          // the next.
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
          v = SCSmCtx::VerifyAndPrepareGPSCP01ExtAuthData(host, resp + 12, keys[0], keys[1], cardCrypto, hostCrypto,
                                                          cmac, enc, extMac, lvl);
          // The SCP01 call gets no data encryption key, so that static key is taken over as it is.
          // The SCP02 call fills dek itself.
          if (v == 0)
            std::memcpy(dek, keys[2], 16);
        }
        // SC_E_CRYPT_ERROR counts as keys that do not fit, and the search goes on. Any other error
        // would recur with the next keys as well, so it ends the set-up. When v is 0 the derived
        // values in cmac, enc, dek, hostCrypto and extMac belong to the keys now in keys.
        if (v == 0)
          found = true;
        else if (v != SC_E_CRYPT_ERROR)
          return v;
      }
    }
    if (!found)
      return SC_E_CRYPT_ERROR;

    // EXTERNAL AUTHENTICATE carries the 8-byte host cryptogram followed by the 8-byte MAC. The MAC
    // is already part of the data, so the command uses class 0x84 and yet goes through the plain
    // send.
    unsigned char ext[16];
    std::memcpy(ext, hostCrypto, 8);
    std::memcpy(ext + 8, extMac, 8);
    got = 0;
    r = SendCommand_noSM(0x84, 0x82, static_cast<unsigned char>(lvl), 0x00, ext, 16, nullptr, nullptr);
    if (r < 0)
      return r;
    // 0x6A86 means the card rejects P1 or P2, and P1 here is the security level. With the default
    // level for SCP02 the loop then starts over with 0x03 in place of 0x13. An explicit level has
    // no second slot, so the status is returned to the caller.
    if (lastSW == 0x6A86 && attempt == 0 && levels[1] != -3) {
      r = SC_CardStatus(lastSW);
      continue;
    }
    if (lastSW != 0x9000)
      return SC_CardStatus(lastSW);
    if (!CreateSMContext(mode, impl) || smContext == nullptr)
      return SC_E_NO_MEMORY;
    // extMac goes into the session because the next command MAC is chained to the MAC of EXTERNAL
    // AUTHENTICATE. SCP02 also hands over rmac, for which SCP01 has no counterpart here.
    r = scp02 ? smContext->SetupGlobalPlatformScp02(lvl, cmac, enc, dek, extMac, rmac)
              : smContext->SetupGlobalPlatformScp01(lvl, cmac, enc, dek, extMac);
    // What a re-setup needs: the keys of the set that worked, the answer, the references.
    smContext->SetupStaticMacOrBaseKey(keys[0], 16);
    smContext->SetupStaticEncKey(keys[1], 16);
    smContext->SetupStaticDekKey(keys[2], 16);
    smContext->SetupLastCardChallenge(resp, 28);
    smContext->SetStaticKeyVersion(keyRef);
    smContext->SetStaticKeyIndex(static_cast<unsigned char>(keyId));
    if (r == 0 && lvl == 0)
      smContext->SetActive(false);
    return r;
  }
  return r;
}

// ---- authentication commands ------------------------------------------------------------

long SCCard::InternalAuthenticate(unsigned char keyRef, const unsigned char* data, unsigned short dataLen,
                                  unsigned char* resp, unsigned short respLen)
{
  // Sent through SendCommand, unlike the external and mutual variants, which use the plain send. A
  // null data pointer sends no data whatever dataLen says; a null resp asks for no answer and
  // makes the result 0. Otherwise the result is the number of answer bytes, which
  // PerformAuthentication passes on as a length.
  unsigned short got = respLen;
  long r = SendCommand(0x00, 0x88, 0x00, keyRef, data, data ? dataLen : 0, resp, resp ? &got : nullptr);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return SC_CardStatus(lastSW);
  return resp ? got : 0;
}

// Returns SC_OK or a negative code and no byte count, as the card's answer is the status word
// alone. PerformAuthentication and the one-sided branches of SetupIso7816SM use it.
long SCCard::ExternalAuthenticate(unsigned char keyRef, const unsigned char* data, unsigned short dataLen)
{
  long r = SendCommand_noSM(0x00, 0x82, 0x00, keyRef, data, data ? dataLen : 0, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : SC_CardStatus(lastSW);
}

// Uses the same instruction byte 0x82 as ExternalAuthenticate, but expects data back and returns
// its length. SetupIso7816SM compares that length with the one it needs.
long SCCard::MutualAuthenticate(unsigned char keyRef, const unsigned char* data, unsigned short dataLen,
                                unsigned char* resp, unsigned short respLen)
{
  unsigned short got = respLen;
  long r = SendCommand_noSM(0x00, 0x82, 0x00, keyRef, data, data ? dataLen : 0, resp, resp ? &got : nullptr);
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return SC_CardStatus(lastSW);
  return resp ? got : 0;
}

namespace {

// A failure of the other card, told apart from this card's by bit 0x08000000.
// The code stays negative so that no caller can take it for a success count.
long otherCard(long code) { return code < 0 ? (code | 0x08000000L) : code; }

}  // namespace

// The keys are laid out crosswise. Key 1 goes to number 1 on the other card and number 2 on this
// one; key 2 goes to number 2 there and number 1 here. PerformAuthentication answers with number 2
// on one card and checks with number 1 on the opposite card, so both ends of a pass meet on the
// same key. Nothing here undoes earlier writes when a later one fails.
long SCCard::InitializeAuthenticationData(SCCard* other, const unsigned char* key1, unsigned short key1Len,
                                          const unsigned char* key2, unsigned short key2Len)
{
  if (other == nullptr)
    return SC_E_BAD_PARAMS;
  long r = other->InitializeAuthKey(1, key1, key1Len, 2);
  if (r < 0)
    return otherCard(r);
  r = other->InitializeAuthKey(2, key2, key2Len, 1);
  if (r < 0)
    return otherCard(r);
  r = InitializeAuthKey(1, key2, key2Len, 2);
  if (r < 0)
    return r;
  r = InitializeAuthKey(2, key1, key1Len, 1);
  return r < 0 ? r : SC_OK;
}

// Proves two cards to each other with the host merely passing data between them. Both must hold
// keys laid out as InitializeAuthenticationData does it.
long SCCard::PerformAuthentication(SCCard* other)
{
  if (other == nullptr)
    return SC_E_BAD_PARAMS;
  unsigned short keyLen = 0, mine = 0, theirs = 0;
  long r = GetAuthParams(&keyLen, &mine);
  if (r < 0)
    return r;
  r = other->GetAuthParams(&keyLen, &theirs);
  if (r < 0)
    return otherCard(r);
  // One length serves both passes, so the cards have to agree on it. Zero would mean an empty
  // challenge that proves nothing.
  if (mine != theirs || mine == 0)
    return SC_E_CARDS_MISMATCH;
  unsigned char buf[256];
  WipeOnExit w{buf, sizeof buf};
  // First the other card challenges this one, then the roles change.
  for (int pass = 0; pass < 2; ++pass) {
    // Here a is the card that challenges and checks, b the one that answers. In pass 0 this card
    // answers with key number 2 and the other checks with its number 1; pass 1 swaps them.
    SCCard* a = pass == 0 ? other : this;
    SCCard* b = pass == 0 ? this : other;
    auto flag = [&](SCCard* who, long code) { return who == other ? otherCard(code) : code; };
    if (mine > sizeof buf)
      return SC_E_CARDS_MISMATCH;
    r = a->GetChallenge(buf, mine);
    if (r < 0)
      return flag(a, r);
    if (r != mine)
      return SC_E_CARDS_MISMATCH;
    // The same buffer is input and output: the answer overwrites the challenge, which the host no
    // longer needs because card a keeps its own. The returned length then becomes the data length
    // of ExternalAuthenticate.
    r = b->InternalAuthenticate(2, buf, mine, buf, sizeof buf);
    if (r < 0)
      return flag(b, r);
    r = a->ExternalAuthenticate(1, buf, static_cast<unsigned short>(r));
    if (r < 0)
      return flag(a, r);
  }
  return SC_OK;
}

// ---- the card's SM context ------------------------------------------------------------------

bool SCCard::CreateSMContext(SCSmCtx::SMMode mode, SCSmCtx::SMModeImpl impl)
{
  // An existing context object is kept and switched over rather than replaced. The third argument
  // is true when mode and implementation both stay the same. Callers must expect false from this
  // path too, not just from a failed allocation.
  if (smContext != nullptr)
    return smContext->SetupMode(mode, impl, smContext->GetMode() == mode && smContext->GetModeImpl() == impl);
  DestroySMContext();
  // The non-throwing form yields null when memory runs out, which the set-up methods turn into an
  // error code.
  smContext = new (std::nothrow) SCSmCtx(mode, impl);
  return smContext != nullptr;
}

void SCCard::DestroySMContext()
{
  delete smContext;
  // Setting null matters: CreateSMContext uses it to choose between reuse and a new object, and
  // ReSetupSM to see whether there is a session at all. Calling this twice does no harm, since
  // deleting null does nothing.
  smContext = nullptr;
}

// ---- defaults ------------------------------------------------------------------------------------

SCAlgorithm SCCard::BuildSmSetupAlgorithm(SCMacAlgo mac, SCBcAlgo macBc, SCPadAlgo macPad, SCEncAlgo enc,
                                          SCBcAlgo encBc, SCPadAlgo encPad)
{
  // With the MAC left open, the cipher decides: AES leads to CMAC, triple DES to CBC, anything
  // else to the retail MAC, with DES filled in if the cipher was open too. With the MAC given and
  // the cipher open, the choice runs the other way.
  if (mac == SC_MAC_ALGO_DEFAULT) {
    if (scBcIsAes(macBc)) {
      mac = SC_MAC_ALGO_CMAC;
    } else if (scBcIs3Des(macBc)) {
      mac = SC_MAC_ALGO_CBC;
    } else {
      mac = SC_MAC_ALGO_RETAIL;
      if (macBc == SC_BC_ALGO_DEFAULT)
        macBc = SC_BC_ALGO_DES;
    }
  } else if (macBc == SC_BC_ALGO_DEFAULT) {
    switch (mac) {
      case SC_MAC_ALGO_CMAC: macBc = SC_BC_ALGO_AES; break;
      case SC_MAC_ALGO_CBC: macBc = SC_BC_ALGO_3DES112; break;
      // For HMAC the cipher field holds a hash algorithm number instead of a block cipher, hence
      // the cast. ReSetupSM fills the field the same way.
      case SC_MAC_ALGO_HMAC: macBc = static_cast<SCBcAlgo>(1); break;
      default: macBc = SC_BC_ALGO_DES; break;
    }
  }
  // The key class travels in the hash field of the algorithm value. It is 3 when an AES key is
  // longer than 16 bytes, so a 32-byte encryption key gives 3 and a 16-byte one does not. HMAC is
  // tested before the MAC cipher because macBc is then no cipher and must not be asked whether it
  // is AES.
  int keyClass = 1;
  if (scBcIsAes(encBc) && scGetBcKeyBytes(encBc) > 16)
    keyClass = 3;
  else if (mac == SC_MAC_ALGO_HMAC)
    keyClass = 1;
  else if (scBcIsAes(macBc) && scGetMacKeyBytes(mac, macBc) > 16)
    keyClass = 3;
  return scAlgorithmBuild(mac, macBc, macPad, enc, encBc, encPad, static_cast<SCHashAlgo>(keyClass));
}

// Replaces the open values in place, so the order of the steps counts: level first, then
// implementation, then the combined algorithm, from which the remaining single fields are read. An
// algo of 0 asks for it to be built from the fields, -1 stands for an invalid one.
long SCCard::UpdateDefaultIso7816SMParams(SCAlgorithm algo, SCCardType_t cardType, int, std::int32_t& level,
                                          std::int32_t& mode, std::int32_t& impl, SCMacAlgo& mac, SCBcAlgo& macBc,
                                          SCPadAlgo& macPad, SCEncAlgo& enc, SCBcAlgo& encBc, SCPadAlgo& encPad)
{
  // The level follows from what is wanted: no MAC gives 0, a MAC gives 0x01, a MAC with encryption
  // gives 0x03. Encryption without a MAC also ends at 0.
  if (level == SCSmCtx::level_default) {
    level = 0;
    if (mac != SC_MAC_ALGO_NONE && macBc != SC_BC_ALGO_NONE) {
      level = 0x01;
      if (enc != SC_ENC_ALGO_NONE && encBc != SC_BC_ALGO_NONE)
        level = 0x03;
    }
  }
  if (mode == SCSmCtx::mode_default)
    mode = SCSmCtx::mode_iso7816;
  if (mode != SCSmCtx::mode_iso7816 || algo == -1)
    return SC_E_BAD_PARAMS;
  // The implementation depends on the card type. Type 4 gets 3, the challenge variant that
  // SetupIso7816SM runs with host authentication only; type 6 has no implementation and is refused
  // unless the caller names one.
  if (impl == SCSmCtx::impl_default) {
    switch (cardType) {
      case 1: impl = 2; break;
      case 3: impl = 0; break;
      case 4: impl = 3; break;
      case 6: return SC_E_CARD_UNSUPPORTED;
      default: impl = 4; break;
    }
  }
  if (algo == 0)
    algo = BuildSmSetupAlgorithm(mac, macBc, macPad, enc, encBc, encPad);
  if (algo == -1)
    return SC_E_BAD_PARAMS;
  // Fields the level does not use are forced to NONE, even if the caller set them. Levels other
  // than 0x01 and 0x03, such as 0 and 0x8000, drop the MAC and the encryption altogether.
  if (level == 0x01) {
    enc = SC_ENC_ALGO_NONE;
    encBc = SC_BC_ALGO_NONE;
    encPad = SC_PAD_ALGO_NONE;
  } else if (level == 0x03) {
    if (enc == SC_ENC_ALGO_DEFAULT)
      enc = SC_ENC_ALGO_CBC;
    if (encBc == SC_BC_ALGO_DEFAULT)
      encBc = scAlgorithmGetBcAlgo(algo);
  } else {
    mac = SC_MAC_ALGO_NONE;
    macBc = SC_BC_ALGO_NONE;
    macPad = SC_PAD_ALGO_NONE;
    enc = SC_ENC_ALGO_NONE;
    encBc = SC_BC_ALGO_NONE;
    encPad = SC_PAD_ALGO_NONE;
  }
  if (encPad == SC_PAD_ALGO_DEFAULT)
    encPad = SC_PAD_ALGO_GUARDPAD;
  // The MAC has to be settled before its cipher, because the next step tests for HMAC to decide
  // whether that field takes a hash number.
  if (mac == SC_MAC_ALGO_DEFAULT)
    mac = scAlgorithmGetMacAlgo(algo);
  if (macBc == SC_BC_ALGO_DEFAULT)
    macBc = mac == SC_MAC_ALGO_HMAC ? static_cast<SCBcAlgo>(1) : scAlgorithmGetMacBcAlgo(algo);
  if (macPad == SC_PAD_ALGO_DEFAULT)
    macPad = impl == 3 ? SC_PAD_ALGO_ZEROPAD : SC_PAD_ALGO_GUARDPAD;
  return SC_OK;
}

// Takes the card type from the card itself and passes algo 0, so the combined algorithm is built
// from the fields. If the type cannot be read, its error is returned and the parameters stay as
// they were.
long SCCard::UpdateDefaultIso7816SMParams(std::int32_t& level, std::int32_t& mode, std::int32_t& impl,
                                          SCMacAlgo& mac, SCBcAlgo& macBc, SCPadAlgo& macPad, SCEncAlgo& enc,
                                          SCBcAlgo& encBc, SCPadAlgo& encPad) const
{
  int version = 0;
  const long type = GetCardType(&version);
  if (type < 0)
    return type;
  return UpdateDefaultIso7816SMParams(0, static_cast<SCCardType_t>(type), version, level, mode, impl, mac, macBc,
                                      macPad, enc, encBc, encPad);
}

// ---- ISO/IEC 7816-4 static-key set-up ------------------------------------------------------------

long SCCard::SetupIso7816SM(unsigned char keyRef, SCBcAlgo authCipher, const unsigned char* hostData,
                            unsigned int hostDataLen, const unsigned char* staticKey, unsigned int staticKeyLen,
                            SCSmCtx::SecLevel secLevel, SCSmCtx::SMMode smMode, SCSmCtx::SMModeImpl smImpl,
                            SCMacAlgo mac, SCBcAlgo macBc, SCPadAlgo macPad, SCEncAlgo enc, SCBcAlgo encBc,
                            SCPadAlgo encPad)
{
  std::int32_t level = secLevel, mode = smMode, impl = smImpl;
  long r = UpdateDefaultIso7816SMParams(level, mode, impl, mac, macBc, macPad, enc, encBc, encPad);
  if (r < 0)
    return r;
  if (authCipher == SC_BC_ALGO_DEFAULT)
    authCipher = SC_BC_ALGO_3DES112;
  // The block size of the authentication cipher is also the challenge length. The limit of 32 is
  // the size of the challenge buffer below.
  const unsigned int b = scGetBcBlockBytes(authCipher);
  if (b == 0 || b > 32 || staticKey == nullptr || staticKeyLen == 0)
    return SC_E_BAD_PARAMS;
  // m and t are the lengths of the MAC and encryption key material each side contributes. They
  // stay 0 for level 0 and for 0x8000, which set up no session keys.
  unsigned int m = 0, t = 0;
  if (level == 0x01) {
    m = scGetMacKeyBytes(mac, macBc);
  } else if (level == 0x03) {
    m = scGetMacKeyBytes(mac, macBc);
    t = scGetBcKeyBytes(encBc);
  } else if (level != 0 && level != 0x8000) {
    return SC_E_BAD_PARAMS;
  }
  SCTransactionGuard guard(*this, true);
  unsigned char challenge[32];
  long got = GetChallenge(challenge, static_cast<unsigned short>(b));
  if (got < 0)
    return got;
  if (static_cast<unsigned int>(got) != b)
    return SC_E_INVALID_DATA_FORMAT;

  // The key halves the host contributes: the caller's, or fresh random ones
  // when a mutual authentication needs them and none were given.
  const bool mutual = (level == 0x01 || level == 0x03) && impl != 3;
  unsigned char own[256];
  WipeOnExit wOwn{own, sizeof own};
  if (mutual && hostDataLen == 0) {
    hostDataLen = m + t;
    if (hostDataLen > sizeof own || !scGenRandom(own, hostDataLen, nullptr, 0))
      return SC_E_BAD_PARAMS;
    hostData = own;
  }
  // The limit keeps the total within the 16-bit length of the card command: 0xFF00 plus a block of
  // at most 32 is 0xFF20, so the narrowing to cl loses nothing.
  if (hostDataLen > 0xFF00)
    return SC_E_BAD_PARAMS;
  unsigned int cryptoLen = b + hostDataLen;
  SCBytes crypto(cryptoLen, 0);
  if (crypto.getData() == nullptr)
    return SC_E_NO_MEMORY;
  r = SCSmCtx::PrepareIso7816ExtAuthData(authCipher, staticKey, staticKeyLen, challenge, b, hostData, hostDataLen,
                                         crypto.getData(), cryptoLen);
  if (r != 0)
    return r;
  const unsigned short cl = static_cast<unsigned short>(cryptoLen);

  // At this level the card proves itself to the host and no session follows: the answer must match
  // the length of the data sent, the result of the check is returned, and no context is created or
  // replaced.
  if (level == 0x8000) {
    SCBytes answer(cryptoLen, 0);
    if (answer.getData() == nullptr)
      return SC_E_NO_MEMORY;
    got = InternalAuthenticate(keyRef, crypto.getData(), cl, answer.getData(), cl);
    if (got < 0)
      return got;
    if (static_cast<unsigned int>(got) != cryptoLen)
      return SC_E_INVALID_DATA_FORMAT;
    return SCSmCtx::VerifyIso7816ExtAuthData(authCipher, staticKey, staticKeyLen, answer.getData(), cryptoLen,
                                             crypto.getData(), cryptoLen, nullptr, 0, nullptr, 0, nullptr, 0, true);
  }
  // Level 0 authenticates the host without protecting later commands. The old context goes first,
  // so a refusal by the card leaves none. The new one keeps the key and its reference but is
  // switched off.
  if (level == 0) {
    DestroySMContext();
    r = ExternalAuthenticate(keyRef, crypto.getData(), cl);
    if (r < 0)
      return r;
    if (!CreateSMContext(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(0)))
      return SC_E_NO_MEMORY;
    smContext->SetupStaticAuthKey(staticKey, staticKeyLen);
    smContext->SetStaticAuthKeyRef(keyRef);
    smContext->SetActive(false);
    return r;
  }
  if (impl == 3) {
    // The challenge variant: host authentication only, the static key is the
    // session key and every command gets a fresh challenge as its counter.
    r = ExternalAuthenticate(keyRef, crypto.getData(), cl);
    if (r < 0)
      return r;
    if (!CreateSMContext(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(3)))
      return SC_E_BAD_PARAMS;
    r = smContext->SetupIso7816(level, mac, macBc, macPad, staticKey, staticKeyLen, nullptr, 0, enc, encBc, encPad,
                                staticKey, staticKeyLen, nullptr, 0);
  } else {
    // Both sides send a block plus key material of equal size. With an 8-byte block and two
    // 16-byte keys that is 8 + 16 + 16 = 40. Host data supplied by the caller must therefore be
    // exactly m + t bytes long, or the set-up stops before the card sees it.
    const unsigned int want = b + m + t;
    if (want != cryptoLen)
      return SC_E_BAD_PARAMS;
    SCBytes answer(want, 0);
    if (answer.getData() == nullptr)
      return SC_E_NO_MEMORY;
    got = MutualAuthenticate(keyRef, crypto.getData(), cl, answer.getData(), static_cast<unsigned short>(want));
    if (got < 0)
      return got;
    if (static_cast<unsigned int>(got) != want)
      return SC_E_INVALID_DATA_FORMAT;
    if (!CreateSMContext(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(impl)))
      return SC_E_NO_MEMORY;
    r = smContext->VerifyIso7816ExtAuthDataAndSetup(level, answer.getData(), want, crypto.getData(), cryptoLen,
                                                    staticKey, staticKeyLen, authCipher, mac, macBc, macPad, enc,
                                                    encBc, encPad, true);
  }
  smContext->SetupStaticAuthKey(staticKey, staticKeyLen);
  smContext->SetStaticAuthKeyRef(keyRef);
  return r;
}

// ---- Diffie-Hellman set-up --------------------------------------------------------------------------

namespace {

// Returns a string by value because the name may lie in the local buffer. In the log calls the
// temporary lives until the end of the statement, so c_str() stays valid there.
std::string codeName(long code)
{
  char buf[128];
  const char* s = SC_GetSymbolicErrorCode(code, buf, sizeof buf);
  return s ? s : "";
}

}  // namespace

// Generates a fresh session key pair and passes it to the overload that talks to the card. P and G
// are enough to start; that overload also insists on Q. The rbg may be null, as ReSetupSM passes
// it.
long SCCard::SetupDhIso7816SM(const SCDssParams& params, unsigned char paramsRef, SCHashAlgo hash, LvRbg* rbg,
                              SCSmCtx::SecLevel level, SCSmCtx::SMMode mode, SCSmCtx::SMModeImpl impl, SCMacAlgo mac,
                              SCBcAlgo macBc, SCPadAlgo macPad, SCEncAlgo enc, SCBcAlgo encBc, SCPadAlgo encPad,
                              const unsigned char* counter, unsigned int counterLen)
{
  if (params.P.isZero() || params.G.isZero())
    return SC_E_BAD_PARAMS;
  if ((logFlags & LOG_SM_SETUP) != 0)
    logData("SM Setup start: Generating session DH public key-pair, length: %u bits", params.P.getBitLength());
  // The domain may live in this card's context, which the set-up replaces.
  SCDssParams domain;
  domain.P = params.P;
  domain.Q = params.Q;
  domain.G = params.G;
  SCBigNum priv, pub;
  if (!scDhGenerateKeyPair(domain, priv, pub, rbg))
    return SC_E_INCONSISTENT_DATA;
  return SetupDhIso7816SM(domain, priv, pub, paramsRef, hash, level, mode, impl, mac, macBc, macPad, enc, encBc,
                          encPad, counter, counterLen);
}

// Sends the host's public key, reads the card's, checks it, agrees on the secret and derives the
// session keys. The domain is copied before anything else, since params may refer into the context
// destroyed further down.
long SCCard::SetupDhIso7816SM(const SCDssParams& params, const SCBigNum& privateKey, const SCBigNum& publicKey,
                              unsigned char paramsRef, SCHashAlgo hash, SCSmCtx::SecLevel secLevel,
                              SCSmCtx::SMMode smMode, SCSmCtx::SMModeImpl smImpl, SCMacAlgo mac, SCBcAlgo macBc,
                              SCPadAlgo macPad, SCEncAlgo enc, SCBcAlgo encBc, SCPadAlgo encPad,
                              const unsigned char* counter, unsigned int counterLen)
{
  SCDssParams domain;
  domain.P = params.P;
  domain.Q = params.Q;
  domain.G = params.G;
  std::int32_t level = secLevel, mode = smMode, impl = smImpl;
  long r = UpdateDefaultIso7816SMParams(level, mode, impl, mac, macBc, macPad, enc, encBc, encPad);
  if (r < 0)
    return r;
  // The original request is kept because hash is about to be replaced. NONE accepts whatever hash
  // the card names. A default request becomes SHA-1, so a card that names SHA-256 is then refused
  // with a mismatch.
  const SCHashAlgo requested = hash;
  if (hash == SC_HASH_ALGO_DEFAULT)
    hash = SC_HASH_ALGO_SHA1;
  const bool log = (logFlags & LOG_SM_SETUP) != 0;
  if (log) {
    char macName[32], encName[32];
    scFormatMacAlgoName(macName, mac, macBc, macPad);
    scFormatEncAlgoName(encName, enc, encBc, encPad);
    logData("SM Setup start: Card type: %s, DH parameters reference: %2x, KDF hash algo: %s, MAC algorithm: %s, "
            "ENC algorithm: %s",
            GetCardName(), paramsRef, scGetHashAlgoName(hash), macName, encName);
    logData("SM Setup start: Required security level: %02x, mode: %02x, impl: %02x", level, mode, impl);
    // The log gets the domain and the public key. The private key, the shared secret and the
    // derived keys must stay out of it.
    logBuffer(domain.G.getNumber(), domain.G.getLength(), "SM Setup start: DH parameter G:", true);
    logBuffer(domain.P.getNumber(), domain.P.getLength(), "SM Setup start: DH parameter P:", true);
    logBuffer(domain.Q.getNumber(), domain.Q.getLength(), "SM Setup start: DH parameter Q:", true);
    logBuffer(publicKey.getNumber(), publicKey.getLength(), "SM Setup start: Session DH public key:", true);
  }
  // Checked before the old context is destroyed, so bad parameters leave an existing session in
  // place. Q is required because the check of the card's key depends on the subgroup order.
  if (privateKey.isZero() || publicKey.isZero() || domain.P.isZero() || domain.G.isZero() || domain.Q.isZero()) {
    if (log)
      logData("%s", "SM Setup error: Bad parameters (invalid DH params or session DH key) SC_E_BAD_PARAMS.");
    return SC_E_BAD_PARAMS;
  }
  SCTransactionGuard guard(*this, true);
  // From here until CreateSMContext a failure leaves the card object without a context, so callers
  // must look at smContext again afterwards, as ReSetupSM does.
  DestroySMContext();
  r = DhSetPublicKey(publicKey, paramsRef, hash);
  if (r < 0) {
    if (log)
      logData("SM Setup error: Failed to import DH public key to card: %s.", codeName(r).c_str());
    return r;
  }
  SCBigNum cardPub;
  SCHashAlgo cardHash = SC_HASH_ALGO_NONE;
  r = DhGetPublicKey(cardPub, paramsRef, &cardHash);
  if (r < 0) {
    if (log)
      logData("SM Setup error: Failed to read DH public key from card: %s.", codeName(r).c_str());
    return r;
  }
  const bool cardNamesHash = cardHash != SC_HASH_ALGO_NONE && cardHash != SC_HASH_ALGO_DEFAULT;
  if (cardNamesHash && cardHash != hash && requested != SC_HASH_ALGO_NONE) {
    if (log)
      logData("SM Setup error: Hash algorithms mismatch, card forces to use algo %s, which is different from "
              "required %s: (%s).",
              scGetHashAlgoName(cardHash), scGetHashAlgoName(hash), codeName(SC_E_UNSUPPORTED_HASH_ALGO).c_str());
    return SC_E_UNSUPPORTED_HASH_ALGO;
  }
  if (cardPub.isZero()) {
    if (log)
      logData("SM Setup error: DH public key from card is empty: %s.", codeName(SC_E_KEY_CONTAINS_NO_DATA).c_str());
    return SC_E_KEY_CONTAINS_NO_DATA;
  }
  // The card's value must lie in 1 < Y < P - 1 and in the subgroup of order Q
  // (Y = 1 or P - 1 would give a known secret). The agreement with exponent 1
  // runs exactly those checks.
  SCBigNum one, probe;
  one.SetNumber32(1);
  // Checking on its own first gives a bad card key its own code, SC_E_INVALID_KEY, distinct from
  // SC_E_CRYPT_ERROR for a failed agreement with the private key.
  if (!scDhGenerateSecret(domain, one, cardPub, probe)) {
    if (log)
      logData("SM Setup error: Failed to generate shared secret: %s.", codeName(SC_E_INVALID_KEY).c_str());
    return SC_E_INVALID_KEY;
  }
  probe.clear();
  SCBigNum z;
  if (!scDhGenerateSecret(domain, privateKey, cardPub, z)) {
    if (log)
      logData("SM Setup error: Failed to generate shared secret: %s.", codeName(SC_E_CRYPT_ERROR).c_str());
    return SC_E_CRYPT_ERROR;
  }
  const unsigned int macKeyBytes = scGetMacKeyBytes(mac, macBc);
  const bool withEnc = enc > 0 && encBc > 0;
  const unsigned int encKeyBytes = withEnc ? scGetBcKeyBytes(encBc) : 0;
  // These lengths are written into stack buffers of SC_MAX_SYM_KEY_LENGTH bytes, so they must be
  // neither zero nor larger. The encryption key is tested just when there is one.
  ZIRIZ_ASSERT(macKeyBytes && macKeyBytes <= SC_MAX_SYM_KEY_LENGTH);
  if (withEnc) {
    ZIRIZ_ASSERT(encKeyBytes && encKeyBytes <= SC_MAX_SYM_KEY_LENGTH);
  }
  const SCHashAlgo kdfHash = cardNamesHash ? cardHash : hash;
  unsigned char kEnc[SC_MAX_SYM_KEY_LENGTH], kMac[SC_MAX_SYM_KEY_LENGTH];
  WipeOnExit we{kEnc, sizeof kEnc};
  WipeOnExit wm{kMac, sizeof kMac};
  const unsigned char* zb = z.getStoredNumber();
  const unsigned int zl = z.getStoredLength();
  // Both keys come from the same secret and differ through the counter: 1 for encryption, 2 for
  // the MAC. Swapping them would give keys the card does not share. Since zb points into z, z may
  // be cleared only after both derivations.
  if ((withEnc && !scDeriveKeyKdf1(kEnc, static_cast<int>(encKeyBytes), kdfHash, zb, zl, 1, nullptr, 0)) ||
      !scDeriveKeyKdf1(kMac, static_cast<int>(macKeyBytes), kdfHash, zb, zl, 2, nullptr, 0)) {
    if (log)
      logData("SM Setup error: Failed to derive encryption key - unsupported KDF hash algo: %s.",
              scGetHashAlgoName(kdfHash));
    return SC_E_UNSUPPORTED_HASH_ALGO;
  }
  z.clear();
  if (!CreateSMContext(static_cast<SCSmCtx::SMMode>(mode), static_cast<SCSmCtx::SMModeImpl>(impl))) {
    if (log)
      logData("SM Setup error: Failed create SM context: %s.", codeName(SC_E_NO_MEMORY).c_str());
    return SC_E_NO_MEMORY;
  }
  unsigned char defaultCounter[64] = {0};
  const unsigned char* ssc = counter;
  unsigned int sscLen = counterLen;
  // Without a counter from the caller, one with the value 1 is built, most significant byte first.
  // The length is counterLen, capped at 64, or 8 if that is 0: the default is seven zero bytes and
  // 01. The length is thus at least 1, which the index sscLen - 1 relies on.
  if (counter == nullptr) {
    sscLen = counterLen ? (counterLen < sizeof defaultCounter ? counterLen : sizeof defaultCounter) : 8;
    defaultCounter[sscLen - 1] = 1;
    ssc = defaultCounter;
  }
  // Without encryption among the defaults the session protects by MAC only.
  r = smContext->SetupIso7816(withEnc ? 0x03 : 0x01, mac, macBc, macPad, kMac, macKeyBytes, ssc, sscLen,
                              withEnc ? enc : SC_ENC_ALGO_NONE, encBc, encPad, withEnc ? kEnc : nullptr,
                              encKeyBytes, nullptr, 0);
  // Records what ReSetupSM needs for another agreement. The hash stored is the one really used, so
  // a repeat asks for the hash the card named and does not run into the mismatch check.
  smContext->SetupDhContext(&domain, paramsRef, kdfHash);
  if (log) {
    if (r < 0)
      logData("SM Setup error: Failed to setup SM context: %s.", codeName(r).c_str());
    else
      logData("%s", "SM Setup finished: Secure Messaging context setup successfully");
  }
  return r;
}

// ---- SetupSM and ReSetupSM ------------------------------------------------------------------------

long SCCard::SetupSM(unsigned char keyRef, unsigned char keyId, const unsigned char* hostData,
                     unsigned int hostDataLen, const unsigned char* key, unsigned int keyLen,
                     const unsigned char* key2, unsigned int key2Len, const unsigned char* key3, unsigned int key3Len,
                     SCSmCtx::SecLevel level, SCSmCtx::SMMode mode, SCSmCtx::SMModeImpl impl, SCBcAlgo authCipher,
                     SCMacAlgo mac, SCBcAlgo macBc, SCPadAlgo macPad, SCEncAlgo enc, SCBcAlgo encBc,
                     SCPadAlgo encPad)
{
  // Chooses the set-up from the mode. An open mode on a card without the GlobalPlatform flag means
  // ISO 7816; gp remembers that the flag was seen even when the protocol stays unknown.
  bool gp = false;
  if (mode == SCSmCtx::mode_default && isGlobalPlatformCard(*this)) {
    // A card manager names its protocol in its recognition data; a flagged
    // card of another class takes the GlobalPlatform path with mode 0.
    gp = true;
    unsigned char protocol = 0, option = 0;
    unsigned int version = 0;
    const long rc = readGpChannel(*this, protocol, option, version);
    // A failed read ends as SC_E_CARD_UNSUPPORTED whatever the cause, whereas SetupGPSM returns
    // the code it got.
    if (rc < 0)
      return SC_E_CARD_UNSUPPORTED;
    if (rc == SC_OK) {
      if (protocol == 0x01)
        mode = SCSmCtx::mode_gp_scp01;
      else if (protocol == 0x02)
        mode = SCSmCtx::mode_gp_scp02;
      else if (protocol == 0x10)
        mode = SCSmCtx::mode_gp_scp03;
      else
        return SC_E_CARD_UNSUPPORTED;
      if (impl == SCSmCtx::impl_default)
        impl = static_cast<SCSmCtx::SMModeImpl>(option);
    }
  }
  if ((mode == SCSmCtx::mode_default && !gp) || mode == SCSmCtx::mode_iso7816)
    return SetupIso7816SM(keyRef, authCipher, hostData, hostDataLen, key, keyLen, level, mode, impl, mac, macBc,
                          macPad, enc, encBc, encPad);
  if (mode == SCSmCtx::mode_icao) {
    // SetupIcaoSM takes bare pointers, so the exact lengths of 16 for the key seed and 24 for the
    // host's random data have to be enforced here.
    if (key == nullptr || keyLen != 16 || hostData == nullptr || hostDataLen != 24)
      return SC_E_BAD_PARAMS;
    return SetupIcaoSM(hostData, key, keyRef, level);
  }
  // The range test needs the three protocol modes to have consecutive values. SCP03 passes it and
  // is then turned down by SetupGPSM as unimplemented.
  if (gp || (mode >= SCSmCtx::mode_gp_scp01 && mode <= SCSmCtx::mode_gp_scp03)) {
    // A key may be absent, by null pointer or zero length, or have 16 bytes. Absent keys are
    // passed on as null, so SetupGPSM uses the first key in place of a missing second or third and
    // refuses a missing first.
    auto usable = [](const unsigned char* k, unsigned int n) { return k == nullptr || n == 0 || n == 16; };
    if (!usable(key, keyLen) || !usable(key2, key2Len) || !usable(key3, key3Len))
      return SC_E_BAD_PARAMS;
    return SetupGPSM(keyRef, keyId, hostData, hostDataLen, keyLen ? key : nullptr, key2Len ? key2 : nullptr,
                     key3Len ? key3 : nullptr, level, mode, impl, 1);
  }
  return SC_E_BAD_PARAMS;
}

// Repeats the set-up with what the present context remembers: a new Diffie-Hellman agreement if it
// holds such data, otherwise SetupSM with the stored static keys. On the first path hostData is
// not used.
long SCCard::ReSetupSM(SCSmCtx::SecLevel secLevel, SCSmCtx::SMMode smMode, SCSmCtx::SMModeImpl smImpl,
                       const unsigned char* hostData, unsigned int hostDataLen)
{
  SCSmCtx* ctx = smContext;
  if (ctx == nullptr)
    return SC_E_BAD_USAGE;
  std::int32_t level = secLevel == SCSmCtx::level_keep ? ctx->GetSecurityLevel() : secLevel;
  std::int32_t impl = smImpl;
  // The old implementation is carried over only while the mode stays the same, since its number
  // has another meaning under another mode. Otherwise it remains open for the set-up to choose.
  if (impl == SCSmCtx::impl_default && (smMode == SCSmCtx::mode_default || smMode == ctx->GetMode()))
    impl = ctx->GetModeImpl();
  const std::int32_t mode = smMode == SCSmCtx::mode_default ? ctx->GetMode() : smMode;
  // The settings are copied into locals now because the set-up may change or delete the context
  // they come from.
  const SCMacAlgo mac = ctx->GetMacAlgo();
  const SCBcAlgo macBc =
      mac == SC_MAC_ALGO_HMAC ? static_cast<SCBcAlgo>(ctx->GetMacHashAlgo()) : ctx->GetMacBcAlgo();
  const SCPadAlgo macPad = ctx->GetMacPadAlgo();
  const SCEncAlgo enc = ctx->GetEncAlgo();
  const SCBcAlgo encBc = ctx->GetEncBcAlgo();
  const SCPadAlgo encPad = ctx->GetEncPadAlgo();
  const std::uint32_t userFlags = ctx->GetUserFlags();
  // The set-up's own commands go out plain: the old session is what was lost.
  ctx->SetActive(false);

  long r;
  if (ctx->IsDhContextValid()) {
    const SCSmCtx::DhCtx* dh = ctx->GetDhContext();
    SCDssParams domain;
    domain.P = dh->P;
    domain.Q = dh->Q;
    domain.G = dh->G;
    r = SetupDhIso7816SM(domain, dh->reference, dh->hash, nullptr, static_cast<SCSmCtx::SecLevel>(level),
                         static_cast<SCSmCtx::SMMode>(mode), static_cast<SCSmCtx::SMModeImpl>(impl), mac, macBc,
                         macPad, enc, encBc, encPad, nullptr, 0);
  } else {
    unsigned int n1 = 0, n2 = 0, n3 = 0;
    const unsigned char* k1 = ctx->GetStaticMacOrBaseKey(&n1);
    // The first key is indispensable; the other two may be missing. On this early return the flags
    // are put back, because the context has already been switched off above.
    if (k1 == nullptr || n1 == 0) {
      ctx->SetUserFlags(userFlags);
      return SC_E_BAD_USAGE;
    }
    // Copies: the set-up cleans the context these keys live in.
    const unsigned char* k2 = ctx->GetStaticEncKey(&n2);
    const unsigned char* k3 = ctx->GetStaticDekKey(&n3);
    SCBytes key1(k1, n1), key2(k2, n2), key3(k3, n3);
    r = SetupSM(ctx->GetStaticKeyVersion(), ctx->GetStaticKeyIndex(), hostData, hostDataLen, key1.getData(), n1,
                key2.getData(), n2, key3.getData(), n3, static_cast<SCSmCtx::SecLevel>(level),
                static_cast<SCSmCtx::SMMode>(mode), static_cast<SCSmCtx::SMModeImpl>(impl), SC_BC_ALGO_DEFAULT, mac,
                macBc, macPad, enc, encBc, encPad);
  }
  // The member is read anew instead of ctx: the set-up may have deleted the old context, leaving
  // ctx dangling, or have failed and left none at all.
  if (smContext != nullptr) {
    // The user's settings survive; whether SM is on comes from the new set-up,
    // and a successful one needs no further re-setup.
    const bool active = smContext->IsActive();
    // The active state is read before the flags are restored and written back after them, so the
    // old flags cannot override what the new set-up decided. After a failure the old flags stand
    // and the request for a re-setup is not cleared.
    smContext->SetUserFlags(userFlags);
    if (r >= 0) {
      smContext->SetActive(active);
      smContext->SetReSetupSmRequired(false);
    }
  }
  return r;
}
