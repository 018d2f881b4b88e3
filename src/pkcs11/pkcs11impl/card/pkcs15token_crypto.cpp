// The card token's cryptography: the mechanisms the card's capability record
// offers, signing and decryption with card private keys, and the card's
// random generator. Hash-with-RSA mechanisms are hashed by the module front,
// so the token signs only PKCS#1 v1.5, raw RSA and ECDSA.
#include <cstring>
#include <new>

#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15err.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/logapi.h"
#include "libsmartcard/sc_reader.h"
#include "p11attr.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace {

// Digest and hash-with-RSA mechanism numbers the shared headers do not name.
constexpr CK_MECHANISM_TYPE kMd5 = 0x210, kSha1 = 0x220, kSha256 = 0x250, kSha224 = 0x255, kSha384 = 0x260,
                            kSha512 = 0x270;
// These numbers pair with the digest list above. kMd5Rsa, kSha224Rsa, kSha384Rsa and kSha512Rsa
// are advertised by GetMechanismList, while the two RIPEMD numbers appear only in the switches of
// GetMechanismInfo and IsMechanismSupported.
constexpr CK_MECHANISM_TYPE kMd5Rsa = 0x5, kRipemd128Rsa = 0x7, kRipemd160Rsa = 0x8, kSha384Rsa = 0x41,
                            kSha512Rsa = 0x42, kSha224Rsa = 0x46;

// Card type values compared with Caps::cardType in AfterRsaOperation, which has special handling
// for exactly these two cards.
constexpr int kCardCosmopolIC = 3;
constexpr int kCardClassIC = 4;

// Bits of the RSA capability word. The low bits say which operations the card performs, the high
// ones which input formats it takes, so a usable mechanism needs one of each. For example
// 0x00030011 means generate and sign, with both PKCS#1 and raw input, but no decryption.
constexpr std::uint32_t kRsaGenerate = 0x01, kRsaSign = 0x10, kRsaDecrypt = 0x40, kRsaPkcs1 = 0x10000,
                        kRsaRaw = 0x20000;
// Bits of the EC word. They have the same values as the RSA generate and sign bits but must be
// tested against Caps::ec, not Caps::rsa.
constexpr std::uint32_t kEcGenerate = 0x01, kEcdsa = 0x10;
constexpr std::uint32_t kGeneralRng = 0x10;
// Size of the local array in GetMechanismList. The card part fills at most 11 entries there (two
// plain RSA, six hash-with-RSA, one RSA generation, two EC), which leaves at least 9 for the base
// class. Raise this when adding entries.
constexpr CK_ULONG kMaxMechanisms = 20;

// The capability words of the card's record.
struct Caps {
  // Zero in a word means that nothing is offered, so a default Caps grants no operation.
  std::uint32_t general = 0, rsa = 0, rsaMin = 0, rsaMax = 0, ec = 0, ecMin = 0, ecMax = 0;
  int cardType = -1;
};

// Reads four bytes starting at byte offset at, least significant first, whatever the host's byte
// order. Bytes 11 00 03 00 give 0x00030011. The offset counts bytes, not words, and is not checked
// against the array size.
std::uint32_t word(const SCCardInfo_t& ci, int at)
{
  return static_cast<std::uint32_t>(ci.capabilities[at]) | (static_cast<std::uint32_t>(ci.capabilities[at + 1]) << 8) |
         (static_cast<std::uint32_t>(ci.capabilities[at + 2]) << 16) |
         (static_cast<std::uint32_t>(ci.capabilities[at + 3]) << 24);
}

// Asks the card for its record on each call and keeps nothing between calls, so the answer belongs
// to the card passed in. The card pointer must not be null.
Caps capsOf(SCCard* card)
{
  Caps c;
  SCCardInfo_t ci;
  // The record is cleared first because the result of GetCardInfo is not looked at: fields the
  // call leaves alone then read as zero, that is, as capabilities not offered.
  std::memset(&ci, 0, sizeof ci);
  card->GetCardInfo(&ci);
  c.general = word(ci, 8);
  c.rsa = word(ci, 12);
  c.rsaMin = word(ci, 16);
  c.rsaMax = word(ci, 20);
  // The EC and DSA-family word and the EC key range are words 11 to 13 of the
  // drivers' capability images, where the key objects read them too.
  c.ec = word(ci, 44);
  c.ecMin = word(ci, 48);
  c.ecMax = word(ci, 52);
  c.cardType = static_cast<int>(ci.cardType);
  return c;
}

// Tests the second and third bytes of an object type, both of which must be 1, and ignores the
// lowest byte. 0x00010102 is accepted and 0x00010202 is not. A negative value, as an error code
// would be, is refused before the shifts.
bool isPrivateKeyType(long type)
{
  return type >= 0 && ((static_cast<unsigned long>(type) >> 8) & 0xFF) == 0x01 &&
         ((static_cast<unsigned long>(type) >> 16) & 0xFF) == 0x01;
}

}  // namespace

// ---- mechanisms ----

CK_RV CPkcs15Token::GetMechanismList(CK_MECHANISM_TYPE* list, CK_ULONG* count)
{
  // The list is built in a local array first and copied only when it fits, so a failing call
  // leaves the caller's list untouched.
  if (!count) return CKR_ARGUMENTS_BAD;
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  SCReaderInfo* info = nullptr;
  const CK_RV present = IsTokenPresent(nullptr, &info);
  // A card that is not yet initialised or activated is let through, because the mechanisms come
  // from the card's capability record and not from an application on it.
  if (present != CKR_OK && present != CKR_INTERNAL_CARD_NOT_INITIALIZED && present != CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return present;
  SCCard* card = cardOf(info);
  if (!card) return CKR_TOKEN_NOT_PRESENT;
  const Caps c = capsOf(card);
  CK_MECHANISM_TYPE found[kMaxMechanisms];
  CK_ULONG n = 0;
  // Without a sign or decrypt bit the RSA formats are of no use, so none of the RSA operation
  // mechanisms is listed even if a format bit is set.
  if (c.rsa & (kRsaSign | kRsaDecrypt)) {
    // Raw RSA alone is enough for CKM_RSA_PKCS, while CKM_RSA_X_509 needs the raw bit itself. A
    // word of 0x20010 yields both mechanisms, 0x10010 only the first.
    if (c.rsa & (kRsaPkcs1 | kRsaRaw)) found[n++] = CKM_RSA_PKCS;
    if (c.rsa & kRsaRaw) found[n++] = CKM_RSA_X_509;
    static const CK_MECHANISM_TYPE pairs[][2] = {
        {kSha1, CKM_SHA1_RSA_PKCS}, {kMd5, kMd5Rsa},       {kSha256, CKM_SHA256_RSA_PKCS},
        {kSha224, kSha224Rsa},      {kSha384, kSha384Rsa}, {kSha512, kSha512Rsa},
    };
    // A hash-with-RSA mechanism is listed only if the base class supports its digest, since the
    // card contributes just the RSA step.
    for (const auto& p : pairs)
      if (CPkcs11Token::IsMechanismSupported(p[0], static_cast<Pkcs11CryptoFunctionType>(0x400)) == CKR_OK)
        found[n++] = p[1];
  }
  if (c.rsa & kRsaGenerate) found[n++] = CKM_RSA_PKCS_KEY_PAIR_GEN;
  if (c.ecMin && c.ecMax) {
    found[n++] = CKM_EC_KEY_PAIR_GEN;
    found[n++] = CKM_ECDSA;
  }
  // The base class writes behind the card's entries and is told only the room that is left. Its
  // count is checked again before it is added, so n cannot pass the end of the array. If it fails,
  // the card's own entries are still returned.
  CK_ULONG baseCount = kMaxMechanisms - n;
  if (CPkcs11Token::GetMechanismList(found + n, &baseCount) == CKR_OK && baseCount <= kMaxMechanisms - n)
    n += baseCount;
  // Usual PKCS#11 two-step use: a null list asks for the count alone. A list that is too short
  // also gets the needed count, together with CKR_BUFFER_TOO_SMALL.
  if (!list) {
    *count = n;
    return CKR_OK;
  }
  if (*count < n) {
    *count = n;
    return CKR_BUFFER_TOO_SMALL;
  }
  std::memcpy(list, found, n * sizeof *list);
  *count = n;
  return CKR_OK;
}

// Answers from the card's record where the card has the capability and otherwise hands the
// question to the base class, which may know the mechanism in software.
CK_RV CPkcs15Token::GetMechanismInfo(CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* out)
{
  if (!out) return CKR_ARGUMENTS_BAD;
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  SCReaderInfo* info = nullptr;
  const CK_RV present = IsTokenPresent(nullptr, &info);
  // The reader record is tested before the presence code, so a missing record is reported as
  // CKR_TOKEN_NOT_PRESENT whatever IsTokenPresent answered, and cardOf gets a valid pointer.
  if (!info) return CKR_TOKEN_NOT_PRESENT;
  if (present != CKR_OK && present != CKR_INTERNAL_CARD_NOT_INITIALIZED && present != CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return present;
  SCCard* card = cardOf(info);
  if (!card) return CKR_TOKEN_NOT_PRESENT;
  const Caps c = capsOf(card);
  // Shared tail of the RSA cases. The caller passes in its verdict on the input format; an error
  // goes straight back. With sign and decrypt both set, as in 0x10050, the flags become hardware
  // plus sign, verify, encrypt and decrypt. A card that can do neither falls back to the base
  // class.
  auto rsaInfo = [&](CK_RV needs) -> CK_RV {
    if (needs != CKR_OK) return needs;
    if (!(c.rsa & (kRsaSign | kRsaDecrypt))) return CPkcs11Token::GetMechanismInfo(type, out);
    out->ulMinKeySize = c.rsaMin;
    out->ulMaxKeySize = c.rsaMax;
    out->flags = CKF_HW;
    if (c.rsa & kRsaSign) out->flags |= CKF_SIGN | CKF_VERIFY;
    if (c.rsa & kRsaDecrypt) out->flags |= CKF_ENCRYPT | CKF_DECRYPT;
    return CKR_OK;
  };
  switch (type) {
    case CKM_RSA_PKCS_KEY_PAIR_GEN:
      if (!(c.rsa & kRsaGenerate)) return CPkcs11Token::GetMechanismInfo(type, out);
      out->ulMinKeySize = c.rsaMin;
      out->ulMaxKeySize = c.rsaMax;
      out->flags = CKF_HW | CKF_GENERATE_KEY_PAIR;
      return CKR_OK;
    case CKM_RSA_PKCS: return rsaInfo((c.rsa & (kRsaPkcs1 | kRsaRaw)) ? CKR_OK : CKR_MECHANISM_INVALID);
    case CKM_RSA_X_509: return rsaInfo((c.rsa & kRsaRaw) ? CKR_OK : CKR_MECHANISM_INVALID);
    case kMd5Rsa: case CKM_SHA1_RSA_PKCS: case kRipemd128Rsa: case kRipemd160Rsa:
    case CKM_SHA256_RSA_PKCS: case kSha384Rsa: case kSha512Rsa: case kSha224Rsa: {
      // The hash-with-RSA mechanism is translated to its digest, with ~0UL meaning that there is
      // none. The base class must support that digest before the card's RSA range is reported, as
      // the hash is not computed by the card.
      const CK_MECHANISM_TYPE digest = GetDigestMechanismType(type, nullptr, 0);
      if (digest == ~0UL) return CKR_MECHANISM_INVALID;
      const CK_RV base = CPkcs11Token::IsMechanismSupported(digest, static_cast<Pkcs11CryptoFunctionType>(0x400));
      if (base != CKR_OK) return base;
      return rsaInfo((c.rsa & (kRsaPkcs1 | kRsaRaw)) ? CKR_OK : CKR_MECHANISM_INVALID);
    }
    // Both EC mechanisms share the key range from the record. They differ only in the flags: sign
    // and verify for CKM_ECDSA, pair generation for the other.
    case CKM_EC_KEY_PAIR_GEN:
    case CKM_ECDSA:
      if (!(c.ec & kEcGenerate)) return CPkcs11Token::GetMechanismInfo(type, out);
      out->ulMinKeySize = c.ecMin;
      out->ulMaxKeySize = c.ecMax;
      out->flags = CKF_HW | (type == CKM_ECDSA ? (CKF_SIGN | CKF_VERIFY) : CKF_GENERATE_KEY_PAIR);
      return CKR_OK;
    default: return CPkcs11Token::GetMechanismInfo(type, out);
  }
}

// Decides for one mechanism and one use. The function value is compared as a flag word: 0x800 is
// answered from the sign bit, 0x200 from the decrypt bit, 0x10000 from the generate bit, and 0
// asks about the mechanism without naming a use.
CK_RV CPkcs15Token::IsMechanismSupported(CK_MECHANISM_TYPE type, Pkcs11CryptoFunctionType function)
{
  // The base class goes first, so whatever it supports is accepted without looking at the card at
  // all.
  if (CPkcs11Token::IsMechanismSupported(type, function) == CKR_OK) return CKR_OK;
  const CK_FLAGS f = static_cast<CK_FLAGS>(function);
  // Uses the card has no part in are refused here, before the card's record is read.
  if (f != 0 && f != 0x200 && f != 0x800 && f != 0x10000) return CKR_MECHANISM_INVALID;
  SCCard* card = cardOf(GetReaderInfo());
  if (!card) return CKR_TOKEN_NOT_PRESENT;
  const Caps c = capsOf(card);
  switch (type) {
    case CKM_RSA_PKCS_KEY_PAIR_GEN:
      return ((f == 0 || f == 0x10000) && (c.rsa & kRsaGenerate)) ? CKR_OK : CKR_MECHANISM_INVALID;
    case CKM_RSA_PKCS:
    case CKM_RSA_X_509: {
      // Same format rule as in GetMechanismList; the two must stay in step, or a listed mechanism
      // would be refused when it is used.
      const bool padding = type == CKM_RSA_PKCS ? (c.rsa & (kRsaPkcs1 | kRsaRaw)) != 0 : (c.rsa & kRsaRaw) != 0;
      if (!padding) return CKR_MECHANISM_INVALID;
      // With no use named, either operation is enough. A named use needs its own bit: a card with
      // 0x10010 passes for 0 and 0x800 but fails for 0x200.
      if (f == 0) return (c.rsa & (kRsaSign | kRsaDecrypt)) ? CKR_OK : CKR_MECHANISM_INVALID;
      if (f == 0x800) return (c.rsa & kRsaSign) ? CKR_OK : CKR_MECHANISM_INVALID;
      if (f == 0x200) return (c.rsa & kRsaDecrypt) ? CKR_OK : CKR_MECHANISM_INVALID;
      return CKR_MECHANISM_INVALID;
    }
    case kMd5Rsa: case CKM_SHA1_RSA_PKCS: case kRipemd128Rsa: case kRipemd160Rsa:
    case CKM_SHA256_RSA_PKCS: case kSha384Rsa: case kSha512Rsa: {
      // These mechanisms exist here for signing only, so a decrypt request is refused even on a
      // card that can decrypt.
      if ((f != 0 && f != 0x800) || !(c.rsa & kRsaSign)) return CKR_MECHANISM_INVALID;
      const CK_MECHANISM_TYPE digest = GetDigestMechanismType(type, nullptr, 0);
      if (digest == ~0UL) return CKR_MECHANISM_INVALID;
      return CPkcs11Token::IsMechanismSupported(digest, static_cast<Pkcs11CryptoFunctionType>(0x400));
    }
    case CKM_ECDSA: return (f == 0x800 && (c.ec & kEcdsa)) ? CKR_OK : CKR_MECHANISM_INVALID;
    default: return CKR_MECHANISM_INVALID;
  }
}

// ---- signing and decryption ----

CK_RV CPkcs15Token::PrepareKeyOperation(CK_OBJECT_HANDLE keyHandle, void** key, SCPkcs15App** app,
                                        SCReaderInfo** info, SCCard** card)
{
  // Common entry of Sign and Decrypt: resolves the handle, checks the login, refreshes the reader
  // and returns the pointers to work with. Some outputs are written before a later check fails, so
  // the caller may use them only after CKR_OK.
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  *key = GetPointerByHandle(keyHandle);
  if (!*key) return CKR_OBJECT_HANDLE_INVALID;
  SCReaderInfo* rec = GetReaderInfo();
  if (!rec) return CKR_TOKEN_NOT_PRESENT;
  // The login is checked before the refresh, so a private key without a user login is refused with
  // no refresh made. If there is no application yet, the check is passed over, and the lookup
  // after the refresh decides.
  SCPkcs15App* a = rec->GetPkcs15App(m_appIndex);
  if (a && isPrivateKeyType(a->GetObjectType(*key)) && m_loggedInUser != CKU_USER) return CKR_USER_NOT_LOGGED_IN;
  // The card may have been changed since the last call. The card and application pointers are
  // therefore taken after the refresh, and the earlier application pointer is not used again.
  const long r = SCardManager::GetInstance().RefreshReaderInfo(rec, m_appIndex, false);
  if (r < 0) return SCardManager::MapToPkcs11Error(r, false);
  *card = cardOf(rec);
  *app = rec->GetPkcs15App(m_appIndex);
  if (!*card || !*app) return CKR_TOKEN_NOT_PRESENT;
  // The key must still be an object of this application after the refresh.
  if (!(*app)->FindListWithObject(*key)) return CKR_OBJECT_HANDLE_INVALID;
  *info = rec;
  // From here on the key, card and application belong to the same refreshed state of the reader.
  return CKR_OK;
}

// After an RSA operation: the CosmopolIC qualified PIN is asked for again,
// and a ClassIC card without the key's data reports an expired user PIN.
CK_RV CPkcs15Token::AfterRsaOperation(SCPkcs15App* app, const Caps_t& caps, void* key, long result)
{
  // The PIN is forgotten only when it is the qualified PIN and also the one that protects this
  // key, so signing with an ordinary key leaves the qualified PIN alone. This happens whether or
  // not the operation succeeded, because the result is not tested here.
  if (caps.cardType == kCardCosmopolIC) {
    SCPkcs15AuthObject* qualifiedPin = nullptr;
    SCPkcs15AuthObject* protecting = nullptr;
    if (SCardManager::FindPinForQualifiedPrivateKey(app, &qualifiedPin) >= 0 && qualifiedPin &&
        app->FindProtectingAuthObject(key, &protecting, false) >= 0 && protecting == qualifiedPin)
      app->ForgetPin(qualifiedPin, false);
  }
  // The missing-data error alone does not tell why the card refused. The user PIN's status is
  // asked, and only an expired PIN replaces the error.
  if (caps.cardType == kCardClassIC && result == SC_E_NO_REFERENCED_DATA) {
    const CK_OBJECT_HANDLE userPin = GetPinHandleByType(CKU_USER);
    int status = 0;
    if (userPin && GetPinStatus(userPin, &status) == CKR_PIN_EXPIRED) return CKR_PIN_EXPIRED;
  }
  // CKR_OK means that there is nothing to override; the caller still has to judge the result of
  // the operation itself.
  return CKR_OK;
}

// Signs len bytes with a card key. The data is passed on as it stands with hash algorithm 0, so
// for RSA with PKCS#1 the caller must already have supplied the complete content to be padded.
CK_RV CPkcs15Token::Sign(CK_MECHANISM_TYPE mech, CK_OBJECT_HANDLE keyHandle, CK_BYTE* data, CK_ULONG len,
                         CK_BYTE* sig, CK_ULONG* sigLen)
{
  void* key = nullptr;
  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  SCCard* card = nullptr;
  const CK_RV ready = PrepareKeyOperation(keyHandle, &key, &app, &info, &card);
  if (ready != CKR_OK) return ready;
  // The application layer takes lengths as unsigned int. Where CK_ULONG has 64 bits, a larger
  // length would be cut silently, for example 0x100000005 to 5, so it is refused.
  if (len > 0xFFFFFFFFul) return CKR_DATA_LEN_RANGE;
  const Caps c = capsOf(card);
  const Caps_t caps{c.cardType};
  // A buffer size is clamped instead of refused, since claiming less room than there is does no
  // harm. Plain conversion would turn 0x100000000 into 0.
  unsigned int outLen = sigLen ? static_cast<unsigned int>(*sigLen > 0xFFFFFFFFul ? 0xFFFFFFFFul : *sigLen) : 0;
  if (mech == CKM_RSA_PKCS || mech == CKM_RSA_X_509) {
    if (!(c.rsa & kRsaSign)) return CKR_MECHANISM_INVALID;
    // Signature type 1 goes with raw RSA and 2 with PKCS#1 v1.5. A null sigLen is passed on as a
    // null length pointer and not as a pointer to zero.
    const long r = app->RsaSign(key, mech == CKM_RSA_X_509 ? static_cast<SCRsaSignType>(1) : static_cast<SCRsaSignType>(2),
                                static_cast<SCHashAlgo>(0), data, static_cast<unsigned int>(len), sig,
                                sigLen ? &outLen : nullptr);
    // Must follow every RSA call, failed ones included, so that the qualified PIN is dropped. An
    // expired PIN returns here and leaves *sigLen unchanged.
    const CK_RV after = AfterRsaOperation(app, caps, key, r);
    if (after != CKR_OK) return after;
    // The length is handed back before the result is judged, so a length reported together with an
    // error reaches the caller too.
    if (sigLen) *sigLen = outLen;
    // The same card error means bad data length here and bad ciphertext length in Decrypt, so each
    // method translates it before using the general mapping.
    if (r == SC_E_INVALID_DATA_LENGTH) return CKR_DATA_LEN_RANGE;
    return r < 0 ? SCardManager::MapToPkcs11Error(r, true) : CKR_OK;
  }
  if (mech == CKM_ECDSA) {
    // ECDSA uses only the leftmost part of a hash that is longer than the key. The key length in
    // bits is rounded up to bytes: 256 gives 32, so a 64-byte hash is cut to its first 32 bytes,
    // while 521 gives 66 and the same hash stays whole. If n stays 0, nothing is cut.
    CK_ULONG n = 0;
    if (isPrivateKeyType(app->GetObjectType(key)))
      n = static_cast<CK_ULONG>((static_cast<SCPkcs15PrivateKeyRecord*>(key)->getKeyLength() + 7) / 8);
    const CK_ULONG signLen = (n != 0 && len > n) ? n : len;
    const long r = app->EcSign(key, static_cast<SCHashAlgo>(0), data, static_cast<unsigned int>(signLen), sig, &outLen);
    if (sigLen) *sigLen = outLen;
    return r < 0 ? SCardManager::MapToPkcs11Error(r, true) : CKR_OK;
  }
  return CKR_MECHANISM_INVALID;
}

// Follows the same steps as Sign: prepare, check the length, run the card operation, then the
// follow-up for RSA keys. Only the capability bit and the length error differ.
CK_RV CPkcs15Token::Decrypt(CK_MECHANISM_TYPE mech, CK_OBJECT_HANDLE keyHandle, CK_BYTE* in, CK_ULONG len,
                            CK_BYTE* out, CK_ULONG* outLen)
{
  void* key = nullptr;
  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  SCCard* card = nullptr;
  const CK_RV ready = PrepareKeyOperation(keyHandle, &key, &app, &info, &card);
  if (ready != CKR_OK) return ready;
  if (len > 0xFFFFFFFFul) return CKR_ENCRYPTED_DATA_LEN_RANGE;
  const Caps c = capsOf(card);
  const Caps_t caps{c.cardType};
  // In: the room in out, clamped to 32 bits. Out: the length of the plaintext, copied back below
  // when outLen is given.
  unsigned int n = outLen ? static_cast<unsigned int>(*outLen > 0xFFFFFFFFul ? 0xFFFFFFFFul : *outLen) : 0;
  if (mech == CKM_RSA_PKCS || mech == CKM_RSA_X_509) {
    if (!(c.rsa & kRsaDecrypt)) return CKR_MECHANISM_INVALID;
    const long r = app->RsaDecrypt(key,
                                   mech == CKM_RSA_X_509 ? static_cast<SCRsaDecryptType>(1)
                                                         : static_cast<SCRsaDecryptType>(2),
                                   in, static_cast<unsigned int>(len), out, outLen ? &n : nullptr);
    // Decryption uses the same PINs as signing, so the same follow-up applies, and again it comes
    // before *outLen is written.
    const CK_RV after = AfterRsaOperation(app, caps, key, r);
    if (after != CKR_OK) return after;
    if (outLen) *outLen = n;
    if (r == SC_E_INVALID_DATA_LENGTH) return CKR_ENCRYPTED_DATA_LEN_RANGE;
    return r < 0 ? SCardManager::MapToPkcs11Error(r, true) : CKR_OK;
  }
  if (mech == CKM_ECDSA) {
    // Unlike the ECDSA branch of Sign, the input is handed over at its full length.
    const long r = app->EcDecrypt(key, in, static_cast<unsigned int>(len), out, &n);
    if (outLen) *outLen = n;
    return r < 0 ? SCardManager::MapToPkcs11Error(r, true) : CKR_OK;
  }
  return CKR_MECHANISM_INVALID;
}

// ---- random numbers ----

CK_RV CPkcs15Token::GenerateRandom(CK_BYTE* out, CK_ULONG len)
{
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  SCReaderInfo* info = GetReaderInfo();
  if (!info) return CKR_TOKEN_NOT_PRESENT;
  const long r = SCardManager::GetInstance().RefreshReaderInfo(info, m_appIndex, false);
  // A card without an initialised application is accepted, since the random generator belongs to
  // the card itself. Any other refresh error ends the call.
  if (r < 0 && r != SC_E_PKCS15_CARD_NOT_INITIALIZED) return SCardManager::MapToPkcs11Error(r, true);
  SCCard* card = cardOf(info);
  if (!card) return CKR_TOKEN_NOT_PRESENT;
  if (!(capsOf(card).general & kGeneralRng)) return CKR_RANDOM_NO_RNG;
  // Zero bytes succeed even with a null buffer, but only after the card has been found and its
  // generator confirmed.
  if (len == 0) return CKR_OK;
  if (!out) return CKR_ARGUMENTS_BAD;
  if (len > 0xFFFFFFFFul) return CKR_ARGUMENTS_BAD;
  const long g = card->GenerateRandomData(out, static_cast<unsigned int>(len));
  // A card may announce a generator and still refuse the command as unsupported. The caller then
  // gets the same answer as for a missing capability bit.
  if (g == SC_E_UNIMPLEMENTED_FEATURE || g == SC_E_UNSUPPORTED_FEATURE) return CKR_RANDOM_NO_RNG;
  return g < 0 ? SCardManager::MapToPkcs11Error(g, true) : CKR_OK;
}

// Seeding is refused outright, so neither argument is looked at.
CK_RV CPkcs15Token::SeedRandom(CK_BYTE*, CK_ULONG) { return CKR_RANDOM_SEED_NOT_SUPPORTED; }

// ---- key-pair generation ----

CK_RV CPkcs15Token::GenerateKeyPair(CK_MECHANISM_TYPE mech, CK_ATTRIBUTE* privTmpl, CK_ULONG privCount,
                                    CK_ATTRIBUTE* pubTmpl, CK_ULONG pubCount, CK_OBJECT_HANDLE hPriv,
                                    CK_OBJECT_HANDLE hPub, CK_BBOOL* pubOnToken)
{
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  // Generated private keys are token objects only.
  CK_BBOOL privToken = CK_FALSE;
  // Absent, malformed and false are told apart: a missing CKA_TOKEN makes the template incomplete,
  // an unreadable one is an invalid value, and an explicit false contradicts what this token can
  // create.
  CK_RV rv = P11GetTemplateAttributeBool(privTmpl, privCount, CKA_TOKEN, &privToken);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) return CKR_TEMPLATE_INCOMPLETE;
  if (rv != CKR_OK) return CKR_ATTRIBUTE_VALUE_INVALID;
  if (privToken == CK_FALSE) {
    logWrite("PKCS15", 1, "CPkcs15Token::GenerateKeyPair(): atrybut CKA_TOKEN nieustawiony dla prvKey");
    return CKR_TEMPLATE_INCONSISTENT;
  }
  // Both templates are checked before the card is touched, because generating a key pair writes to
  // the card.
  rv = CheckGenerateKeyPairTemplates(mech, privTmpl, privCount, pubTmpl, pubCount);
  if (rv != CKR_OK) return rv;
  CK_BBOOL pubToken = CK_FALSE;
  // For the public key a missing CKA_TOKEN is allowed and counts as false: the key is then not
  // stored on the card.
  rv = P11GetTemplateAttributeBool(pubTmpl, pubCount, CKA_TOKEN, &pubToken);
  if (rv != CKR_OK && rv != CKR_ATTRIBUTE_NOT_FOUND) return rv;
  // The caller chooses the handles, with 0 meaning none. A handle that already leads to an object
  // is refused, so no existing object loses its handle.
  if ((hPriv && GetPointerByHandle(hPriv)) || (hPub && GetPointerByHandle(hPub))) return CKR_OBJECT_HANDLE_INVALID;

  SCPkcs15App* app = nullptr;
  SCReaderInfo* info = nullptr;
  rv = IsTokenPresent(&app, &info);
  // Stricter than the mechanism queries: a card that is not initialised or not activated is
  // refused, since the new key needs an application to live in.
  if (rv != CKR_OK) return rv;
  SCCard* card = cardOf(info);
  if (!card || !app) return CKR_TOKEN_NOT_PRESENT;
  // The card's key generation is announced in the RSA word for every
  // mechanism.
  if (!(capsOf(card).rsa & kRsaGenerate)) return CKR_MECHANISM_INVALID;

  try {
    SCPkcs15ObjectAttributeList prvList, pubList;
    rv = CreatePkcs15GeneratePrvKeyPairAttributeList(mech, privTmpl, privCount, pubTmpl, pubCount, &prvList, &pubList);
    if (rv != CKR_OK) return rv;
    CK_BBOOL qualified = CK_FALSE;
    rv = P11GetTemplateAttributeBool(privTmpl, privCount, CKA_KARVEN_QUALIFIED_OBJECT, &qualified);
    if (rv != CKR_OK && rv != CKR_ATTRIBUTE_NOT_FOUND) return rv;
    // Qualified keys are not generated here.
    if (rv == CKR_OK && qualified != CK_FALSE) return CKR_ATTRIBUTE_VALUE_INVALID;

    // When no public key object is wanted on the card, the application is told so by this flag;
    // otherwise the flags are 0.
    const std::uint32_t flags = pubToken != CK_FALSE ? 0u : static_cast<std::uint32_t>(SCPkcs15App::SC_CREATE_NO_TOKEN_PUBLIC_KEY);
    void* prvObj = nullptr;
    void* pubObj = nullptr;
    // CKM_EC_KEY_PAIR_GEN takes the EC path and every other mechanism that got this far takes the
    // RSA path.
    const long r = mech == CKM_EC_KEY_PAIR_GEN ? app->EcGeneratePublicKeyPair(&prvList, &pubList, &prvObj, &pubObj, flags)
                                               : app->RsaGeneratePublicKeyPair(&prvList, &pubList, &prvObj, &pubObj, flags);
    if (r < 0) return SCardManager::MapToPkcs11Error(r, true);

    // The application may generate the pair without making a public key object. If the template
    // asked for one, it is built from the private key.
    if (!pubObj && pubToken != CK_FALSE) {
      rv = CreatePublicKeyFromPrivateKey(app, prvObj, &pubList, &pubObj);
      if (rv != CKR_OK) return rv;
    }
    // Handles are attached last, once nothing can fail with an error code any more. Without a
    // public object hPub stays unattached and *pubOnToken is CK_FALSE, which tells the caller that
    // the key is not on the card.
    if (hPriv) AddHandleForObject(prvObj, hPriv);
    if (hPub && pubObj) AddHandleForObject(pubObj, hPub);
    if (pubOnToken) *pubOnToken = pubObj ? CK_TRUE : CK_FALSE;
    return CKR_OK;
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
}

// Reads the modulus and public exponent from the private key object, puts them in the public
// template and creates the object from it. The caller's pubList is changed in the process, and
// *pubObj stays null on failure.
CK_RV CPkcs15Token::CreatePublicKeyFromPrivateKey(SCPkcs15App* app, void* privateKey, SCPkcs15ObjectAttributeList* pubList,
                                                  void** pubObj)
{
  if (!app || !privateKey || !pubList || !pubObj) return CKR_ARGUMENTS_BAD;
  *pubObj = nullptr;
  try {
    SCPkcs15ObjectAttribute modulus(SC_ATTR_RSA_PRKEY_MODULUS), exponent(SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT);
    long r = app->GetObjectAttribute(privateKey, &modulus);
    if (r >= 0) r = app->GetObjectAttribute(privateKey, &exponent);
    if (r < 0) return SCardManager::MapToPkcs11Error(r, true);
    // DeleteAttribute is repeated until it finds nothing more, so duplicates go as well and the
    // values added below are the only ones of their kind in the list.
    while (pubList->DeleteAttribute(SC_ATTR_RSA_PUBKEY_MODULUS)) {
    }
    while (pubList->DeleteAttribute(SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT)) {
    }
    while (pubList->DeleteAttribute(SC_ATTR_KEY_ACCESS_FLAGS)) {
    }
    // The additions stop at the first failure, and a failed addition is treated as lack of memory.
    if (!pubList->AddIntegerAttribute(SC_ATTR_RSA_PUBKEY_MODULUS, modulus.GetData(), modulus.GetLength()) ||
        !pubList->AddIntegerAttribute(SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT, exponent.GetData(), exponent.GetLength()) ||
        !pubList->AddFlagsAttribute(SC_ATTR_KEY_ACCESS_FLAGS, 0x10, 0xFFFFFFFFu))
      return CKR_HOST_MEMORY;
    void* created = nullptr;
    r = app->CreateObject(pubList, &created, 0);
    if (r < 0) {
      // After this the private key pointer is no longer valid. GenerateKeyPair returns on the
      // error before it attaches a handle to it. When memory ran out, the private key is left in
      // place.
      if (r != SC_E_NO_MEMORY) app->DestroyObject(privateKey, true);  // the generated key goes again, its files with it
      return SCardManager::MapToPkcs11Error(r, true);
    }
    *pubObj = created;
    return CKR_OK;
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
}
