// A card token for the application-object tests: a user PIN, an SO PIN and
// a signature PIN with retry counters, token objects as attribute maps, and
// RSA-2048 and P-256 keys that sign and decrypt with libcrypto. Two slots
// ("Reader A", "Reader B") carry one such card each.
#ifndef PKCS11IMPL_TESTS_KEY_CARD_H
#define PKCS11IMPL_TESTS_KEY_CARD_H

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/slot.h"

namespace keycard {

using Bytes = std::vector<unsigned char>;

// The address of a Pin serves as its object pointer: GetPinObjectByType and GetPinList hand it
// out, and SetHandleForObject compares it. The vector of PINs must therefore not grow or shrink
// once the module has seen them.
struct Pin {
  CK_USER_TYPE type;
  std::string value;
  int tries = 3;
  // Read by GetPinStatus only; a login does not look at it. InitPin sets it.
  bool initialised = true;
  // 0 means that no handle has been given yet, and the lookups by handle never match it.
  CK_OBJECT_HANDLE handle = 0;
};

// Holds attribute values as raw bytes, just as a template carries them, so that a search can
// compare them byte by byte. The object owns one reference to its key and drops it when destroyed;
// the key stays null for objects made by CreateObject.
struct KeyObject {
  std::map<CK_ATTRIBUTE_TYPE, Bytes> attrs;
  // Attributes the card knows nothing of, answered with success: a length
  // of all ones, or (`emptyAnswers`) no value.
  std::vector<CK_ATTRIBUTE_TYPE> noInformation;
  bool emptyAnswers = false;
  EVP_PKEY* key = nullptr;
  CK_OBJECT_HANDLE handle = 0;
  ~KeyObject() { EVP_PKEY_free(key); }
};

inline Bytes boolBytes(bool b) { return Bytes{static_cast<unsigned char>(b ? 1 : 0)}; }
// Keeps the machine's own size and byte order, as PKCS#11 passes a CK_ULONG attribute as the plain
// memory of the variable.
inline Bytes ulongBytes(CK_ULONG v)
{
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

inline EVP_PKEY* makeKey(bool ec)
{
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(ec ? EVP_PKEY_EC : EVP_PKEY_RSA, nullptr);
  EVP_PKEY* key = nullptr;
  // The curve and the key length can be set only after this call, because the context must first
  // know which operation it is for.
  EVP_PKEY_keygen_init(ctx);
  if (ec)
    EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx, NID_X9_62_prime256v1);
  else
    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 2048);
  EVP_PKEY_keygen(ctx, &key);
  EVP_PKEY_CTX_free(ctx);
  return key;
}

// One RSA and one EC key for the whole test program: RSA key generation is slow.
inline EVP_PKEY* sharedKey(bool ec)
{
  // Both keys are made on the first call, whichever kind is asked for. Each call adds a reference
  // for the KeyObject that will free it, while the static pointers keep their own, so the keys
  // outlive every card.
  static EVP_PKEY* rsa = makeKey(false);
  static EVP_PKEY* p256 = makeKey(true);
  EVP_PKEY* k = ec ? p256 : rsa;
  EVP_PKEY_up_ref(k);
  return k;
}

// The DER prime256v1 parameters and the uncompressed point in an OCTET STRING.
inline Bytes ecParams() { return Bytes{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}; }
inline Bytes ecPoint(EVP_PKEY* k)
{
  // A null pointer tells i2d_PUBKEY to allocate the output, which is why it is freed below. The
  // point takes 1 + 32 + 32 = 65 bytes, and with tag and length the result has 67.
  unsigned char* der = nullptr;
  const int n = i2d_PUBKEY(k, &der);
  // The last 65 bytes of the SubjectPublicKeyInfo are the point.
  Bytes p{0x04, 0x41};
  p.insert(p.end(), der + n - 65, der + n);
  OPENSSL_free(der);
  return p;
}
// Gives the number in big-endian order without leading zeros, the form PKCS#11 uses for big
// integers. The usual exponent 65537 becomes the three bytes 01 00 01.
inline Bytes bnBytes(EVP_PKEY* k, const char* name)
{
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(k, name, &bn);
  Bytes b(static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, b.data());
  BN_free(bn);
  return b;
}

// Tests steer the card through its public fields and read back what it recorded. PINs and objects
// start without a handle; the module assigns one through SetHandleForObject, and only then do
// calls by handle reach them. An armed fault strikes in the methods that ask pulled(), so Login,
// FindObjects and others without that check leave it waiting.
class KeyCard : public CPkcs11Token {
public:
  KeyCard()
  {
    pins.push_back({0x81, "999999"});  // a signature PIN, first in the card's list
    pins.push_back({CKU_SO, "87654321"});
    pins.push_back({CKU_USER, "1234"});
  }

  // The answer of IsTokenPresent, which CardSlot also reads for its slot flags.
  CK_RV present = CKR_OK;
  // Stays set until ClearReplacedMark is called.
  bool replaced = false;
  // The card leaves the reader in the middle of the next command, which fails
  // as a communication error; `swapped`: another card is in at once.
  bool pullAtNextCommand = false;
  // Has an effect only together with pullAtNextCommand.
  bool swapped = false;
  // The next command fails with this, the card staying in.
  CK_RV failNext = CKR_OK;
  // Runs as an attribute read starts: a card that takes its time.
  std::function<void()> beforeRead;
  std::vector<Pin> pins;
  std::vector<std::unique_ptr<KeyObject>> objects;
  // Holds "<null>" after a null pointer, so that a test can tell it from an empty string.
  std::string initParams;
  std::string lastError;
  std::map<CK_ATTRIBUTE_TYPE, Bytes> tokenData;
  int tokenDataWrites = 0;
  Bytes lastSeed;

  Pin* pinByHandle(CK_OBJECT_HANDLE h)
  {
    for (Pin& p : pins)
      if (h != 0 && p.handle == h) return &p;
    return nullptr;
  }
  KeyObject* object(CK_OBJECT_HANDLE h)
  {
    for (auto& o : objects)
      if (h != 0 && o->handle == h) return o.get();
    return nullptr;
  }
  // A token key as the card lists it (its handle is given on first search).
  KeyObject* addKey(bool ec, CK_OBJECT_CLASS cls, const char* label, bool sign = true, bool always = false,
                    bool qualified = false)
  {
    // The handle stays 0 until the module assigns one. The returned pointer stays good while the
    // object is in the list, since a growing vector moves only the unique_ptr and not the object.
    auto o = std::make_unique<KeyObject>();
    o->key = sharedKey(ec);
    o->attrs[CKA_CLASS] = ulongBytes(cls);
    o->attrs[CKA_KEY_TYPE] = ulongBytes(ec ? CKK_EC : CKK_RSA);
    o->attrs[CKA_TOKEN] = boolBytes(true);
    o->attrs[CKA_LABEL] = Bytes(label, label + std::strlen(label));
    o->attrs[CKA_SIGN] = boolBytes(sign);
    o->attrs[CKA_DECRYPT] = boolBytes(!ec);
    o->attrs[CKA_ALWAYS_AUTHENTICATE] = boolBytes(always);
    o->attrs[CKA_KARVEN_QUALIFIED_OBJECT] = boolBytes(qualified);
    if (ec) {
      o->attrs[CKA_EC_PARAMS] = ecParams();
      o->attrs[CKA_EC_POINT] = ecPoint(o->key);
    } else {
      o->attrs[CKA_MODULUS] = bnBytes(o->key, "n");
      o->attrs[CKA_PUBLIC_EXPONENT] = bnBytes(o->key, "e");
    }
    objects.push_back(std::move(o));
    return objects.back().get();
  }

  // A sign that succeeds without a signature.
  bool emptySignature = false;

  // True when the command now running fails: the card is pulled in it, or
  // answers `failNext`.
  bool pulled()
  {
    // Each fault works once and is cleared as it strikes. This one goes first, so with both armed
    // the card is pulled only at the following command. The calling methods all answer
    // CKR_DEVICE_ERROR.
    if (failNext != CKR_OK) {
      failNext = CKR_OK;
      return true;
    }
    if (!pullAtNextCommand) return false;
    pullAtNextCommand = false;
    // With a swap, `present` keeps its value and only the replaced mark tells the module that
    // another card is in.
    if (swapped)
      replaced = true;
    else
      present = CKR_TOKEN_NOT_PRESENT;
    return true;
  }

  CK_RV IsTokenPresent() override { return present; }
  bool WasTokenReplaced() override { return replaced; }
  void ClearReplacedMark() override { replaced = false; }
  CK_RV GetTokenInfo(CK_TOKEN_INFO* info) override
  {
    if (pulled()) return CKR_DEVICE_ERROR;
    SetPkcs11String(info->label, sizeof info->label, "KEYCARD", -1);
    return CKR_OK;
  }
  const char* GetLastErrorDescription() override { return lastError.empty() ? nullptr : lastError.c_str(); }
  CK_RV InitTokenWithParams(CK_UTF8CHAR*, CK_ULONG, const char* params, CK_UTF8CHAR*) override
  {
    initParams = params ? params : "<null>";
    return initParams == "broken" ? CKR_DEVICE_ERROR : CKR_OK;
  }

  // ---- PINs ----
  void* GetPinObjectByType(CK_USER_TYPE type) override
  {
    for (Pin& p : pins)
      if (p.type == type) return &p;
    return nullptr;
  }
  CK_OBJECT_HANDLE GetPinHandle(void* pin) override { return pin ? static_cast<Pin*>(pin)->handle : 0; }
  CK_RV Login(CK_OBJECT_HANDLE h, CK_UTF8CHAR* pin, int len) override
  {
    Pin* p = pinByHandle(h);
    if (!p) return CKR_OBJECT_HANDLE_INVALID;
    const CK_RV rv = check(*p, pin, len);
    // Set only on success, so a wrong PIN leaves an earlier login as it was.
    if (rv == CKR_OK) m_loggedInUser = p->type;
    return rv;
  }
  CK_RV Logout() override
  {
    // All ones stands for nobody, since 0 and 1 are the SO and the normal user in PKCS#11.
    m_loggedInUser = ~0UL;
    return CKR_OK;
  }
  CK_RV LoginContextSpecific(CK_OBJECT_HANDLE, const CK_UTF8CHAR* pin, int len) override
  {
    // The handle is ignored and the user PIN is checked. Wrong tries count against the same
    // counter as Login, but the logged-in user does not change.
    return check(*static_cast<Pin*>(GetPinObjectByType(CKU_USER)), pin, len);
  }
  CK_RV GetPinList(PointerList* list) override
  {
    for (Pin& p : pins) list->AddTail(&p);
    return CKR_OK;
  }
  CK_RV GetPinInfo(CK_OBJECT_HANDLE h, CK_KARVEN_PIN_INFO* info) override
  {
    Pin* p = pinByHandle(h);
    if (!p) return CKR_OBJECT_HANDLE_INVALID;
    info->ulPinId = h;
    info->userType = p->type;
    return CKR_OK;
  }
  CK_RV GetPinStatus(CK_OBJECT_HANDLE h, int* status) override
  {
    Pin* p = pinByHandle(h);
    if (!p) return CKR_OBJECT_HANDLE_INVALID;
    // This state is reported before a locked counter, so a PIN that is both counts as not
    // initialised.
    if (!p->initialised) return CKR_USER_PIN_NOT_INITIALIZED;
    if (p->tries == 0) return CKR_PIN_LOCKED;
    *status = p->tries;
    return CKR_OK;
  }
  CK_RV ChangePin(CK_OBJECT_HANDLE h, CK_UTF8CHAR* oldPin, CK_ULONG oldLen, CK_UTF8CHAR* newPin,
                  CK_ULONG newLen) override
  {
    Pin* p = pinByHandle(h);
    if (!p) return CKR_OBJECT_HANDLE_INVALID;
    // The old PIN goes through the same check as a login, so a wrong one costs a try and a right
    // one restores the counter to 3.
    const CK_RV rv = check(*p, oldPin, static_cast<int>(oldLen));
    if (rv == CKR_OK) p->value.assign(reinterpret_cast<const char*>(newPin), newLen);
    return rv;
  }
  // Takes the new value without checking the authorising PIN, and also unlocks a PIN whose counter
  // is at 0.
  CK_RV InitPin(CK_OBJECT_HANDLE h, CK_UTF8CHAR*, CK_ULONG, CK_UTF8CHAR* newPin, CK_ULONG newLen, CK_UTF8CHAR*,
                CK_ULONG) override
  {
    Pin* p = pinByHandle(h);
    if (!p) return CKR_OBJECT_HANDLE_INVALID;
    p->value.assign(reinterpret_cast<const char*>(newPin), newLen);
    p->tries = 3;
    p->initialised = true;
    return CKR_OK;
  }

  // ---- objects ----
  CK_RV CreateObject(CK_ATTRIBUTE* t, CK_ULONG n, CK_OBJECT_HANDLE h) override
  {
    if (pulled()) return CKR_DEVICE_ERROR;
    auto o = std::make_unique<KeyObject>();
    for (CK_ULONG i = 0; i < n; ++i) {
      // The bytes are copied, so the caller's template need not outlive the call.
      const unsigned char* v = static_cast<const unsigned char*>(t[i].pValue);
      o->attrs[t[i].type] = Bytes(v, v + t[i].ulValueLen);
    }
    o->handle = h;
    objects.push_back(std::move(o));
    return CKR_OK;
  }
  CK_RV GetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* t, CK_ULONG n) override
  {
    // The hook runs before the fault check and the lookup, so it can still arm a fault or remove
    // the object for this very read.
    if (beforeRead) beforeRead();
    if (pulled()) return CKR_DEVICE_ERROR;
    KeyObject* o = object(h);
    if (!o) return CKR_OBJECT_HANDLE_INVALID;
    CK_RV rv = CKR_OK;
    // One failing attribute does not end the loop: the others still get their values, as PKCS#11
    // asks. If several fail, the last one decides the return code, and those listed in
    // noInformation leave it alone even when `attrs` has a value for them.
    for (CK_ULONG i = 0; i < n; ++i) {
      auto it = o->attrs.find(t[i].type);
      bool unknown = false;
      for (CK_ATTRIBUTE_TYPE u : o->noInformation) unknown = unknown || u == t[i].type;
      if (unknown) {
        t[i].ulValueLen = o->emptyAnswers ? 0 : ~0UL;
      } else if (it == o->attrs.end()) {
        t[i].ulValueLen = ~0UL;
        rv = CKR_ATTRIBUTE_TYPE_INVALID;
      } else if (!SetPkcs11AttributeValue(&t[i], it->second.data(), it->second.size())) {
        rv = CKR_BUFFER_TOO_SMALL;
      }
    }
    return rv;
  }
  CK_RV SetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* t, CK_ULONG n) override
  {
    KeyObject* o = object(h);
    if (!o) return CKR_OBJECT_HANDLE_INVALID;
    for (CK_ULONG i = 0; i < n; ++i) {
      const unsigned char* v = static_cast<const unsigned char*>(t[i].pValue);
      o->attrs[t[i].type] = Bytes(v, v + t[i].ulValueLen);
    }
    return CKR_OK;
  }
  CK_RV DestroyObject(CK_OBJECT_HANDLE h) override
  {
    for (auto it = objects.begin(); it != objects.end(); ++it)
      if ((*it)->handle == h) {
        // Erasing makes the iterator invalid, so the method returns at once. It also destroys the
        // object and gives up its reference to the key.
        objects.erase(it);
        return CKR_OK;
      }
    return CKR_OBJECT_HANDLE_INVALID;
  }
  CK_RV IsValidObjectHandle(CK_OBJECT_HANDLE h) override
  {
    // PIN handles count as valid too, not only those of objects.
    return object(h) || pinByHandle(h) ? CKR_OK : CKR_OBJECT_HANDLE_INVALID;
  }
  CK_RV GetObjectSize(CK_OBJECT_HANDLE h, CK_ULONG* size) override
  {
    if (!object(h)) return CKR_OBJECT_HANDLE_INVALID;
    *size = 100;
    return CKR_OK;
  }
  CK_RV FindObjects(CK_ATTRIBUTE* t, CK_ULONG n, PointerList& found, bool clear) override
  {
    // Without `clear` the matches are added to what the list already holds.
    if (clear) found.RemoveAll();
    for (auto& o : objects) {
      bool match = true;
      // All template entries must match, and an attribute the object lacks is a mismatch. An empty
      // template skips the loop and finds every object, whoever is logged in.
      for (CK_ULONG i = 0; i < n && match; ++i) {
        auto it = o->attrs.find(t[i].type);
        // An empty value matches an empty value: no bytes are compared.
        match = it != o->attrs.end() && it->second.size() == t[i].ulValueLen &&
                (t[i].ulValueLen == 0 || std::memcmp(it->second.data(), t[i].pValue, t[i].ulValueLen) == 0);
      }
      if (match) found.AddTail(o.get());
    }
    return CKR_OK;
  }
  // An existing handle is kept unless `overwrite` is set, and CKR_NO_EVENT tells the caller so.
  // PINs and objects are both recognised by their address.
  CK_RV SetHandleForObject(void* obj, CK_OBJECT_HANDLE h, bool overwrite) override
  {
    for (Pin& p : pins)
      if (&p == obj) {
        if (p.handle && !overwrite) return CKR_NO_EVENT;
        p.handle = h;
        return CKR_OK;
      }
    for (auto& o : objects)
      if (o.get() == obj) {
        if (o->handle && !overwrite) return CKR_NO_EVENT;
        o->handle = h;
        return CKR_OK;
      }
    return CKR_OBJECT_HANDLE_INVALID;
  }
  // Looks through the objects only, so the address of a PIN gives CKR_OBJECT_HANDLE_INVALID. For
  // an object not yet numbered it succeeds with handle 0.
  CK_RV GetHandleForObject(void* obj, CK_OBJECT_HANDLE* h) const override
  {
    for (auto& o : objects)
      if (o.get() == obj) {
        *h = o->handle;
        return CKR_OK;
      }
    return CKR_OBJECT_HANDLE_INVALID;
  }

  // ---- cryptography ----
  CK_RV IsMechanismSupported(CK_MECHANISM_TYPE type, Pkcs11CryptoFunctionType f) override
  {
    if (type == CKM_RSA_PKCS) return CKR_OK;
    // An EC key can sign but not decrypt, so ECDSA is offered for signing alone.
    if (type == CKM_ECDSA && f == Pkcs11CryptoSign) return CKR_OK;
    return CKR_MECHANISM_INVALID;
  }
  CK_RV SeedRandom(CK_BYTE* seed, CK_ULONG len) override
  {
    lastSeed.assign(seed, seed + len);
    return CKR_OK;
  }
  CK_RV GenerateRandom(CK_BYTE* out, CK_ULONG len) override
  {
    if (pulled()) return CKR_DEVICE_ERROR;
    return RAND_bytes(out, static_cast<int>(len)) == 1 ? CKR_OK : CKR_FUNCTION_FAILED;
  }
  CK_RV Sign(CK_MECHANISM_TYPE mech, CK_OBJECT_HANDLE h, CK_BYTE* data, CK_ULONG len, CK_BYTE* sig,
             CK_ULONG* sigLen) override
  {
    if (pulled()) return CKR_DEVICE_ERROR;
    KeyObject* o = object(h);
    if (!o) return CKR_KEY_HANDLE_INVALID;
    const bool ec = EVP_PKEY_base_id(o->key) == EVP_PKEY_EC;
    // An EC key needs CKM_ECDSA, and an RSA key accepts any mechanism but that one.
    if (ec != (mech == CKM_ECDSA)) return CKR_KEY_TYPE_INCONSISTENT;
    // An ECDSA signature is two numbers of 32 bytes; an RSA signature is as long as the modulus,
    // 2048 / 8 = 256.
    const CK_ULONG need = ec ? 64 : 256;
    // Comes before the size query, so both the query and the real call report length 0 with
    // success.
    if (emptySignature) {
      *sigLen = 0;
      return CKR_OK;
    }
    // A null buffer asks only for the length, and nothing is signed.
    if (!sig) {
      *sigLen = need;
      return CKR_OK;
    }
    if (*sigLen < need) {
      *sigLen = need;
      return CKR_BUFFER_TOO_SMALL;
    }
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(o->key, nullptr);
    // No digest is set on the context, so the input is signed as it comes: for RSA the caller must
    // supply a finished DigestInfo, for EC the bare hash.
    EVP_PKEY_sign_init(ctx);
    if (!ec) EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    unsigned char der[512];
    size_t derLen = sizeof der;
    const int ok = EVP_PKEY_sign(ctx, der, &derLen, data, len);
    EVP_PKEY_CTX_free(ctx);
    if (ok != 1) return CKR_FUNCTION_FAILED;
    if (!ec) {
      std::memcpy(sig, der, derLen);
      *sigLen = derLen;
      return CKR_OK;
    }
    // The ECDSA form of PKCS#11: r and s, 32 bytes each.
    const unsigned char* p = der;
    ECDSA_SIG* es = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLen));
    // The padded form always writes 32 bytes. A number that happens to need only 31 gets a leading
    // zero; without it s would no longer start at a fixed place. Both numbers belong to `es`,
    // which may be freed only after the copying.
    BN_bn2binpad(ECDSA_SIG_get0_r(es), sig, 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(es), sig + 32, 32);
    ECDSA_SIG_free(es);
    *sigLen = 64;
    return CKR_OK;
  }
  CK_RV Decrypt(CK_MECHANISM_TYPE, CK_OBJECT_HANDLE h, CK_BYTE* in, CK_ULONG len, CK_BYTE* out,
                CK_ULONG* outLen) override
  {
    if (pulled()) return CKR_DEVICE_ERROR;
    KeyObject* o = object(h);
    if (!o) return CKR_KEY_HANDLE_INVALID;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(o->key, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    // The plain text length is known only after the padding is removed, so even a size query
    // decrypts in full. The local buffer lets the method report the length, for example 16, before
    // it touches the caller's memory.
    unsigned char plain[512];
    size_t n = sizeof plain;
    const int ok = EVP_PKEY_decrypt(ctx, plain, &n, in, len);
    EVP_PKEY_CTX_free(ctx);
    if (ok != 1) return CKR_ENCRYPTED_DATA_INVALID;
    if (!out) {
      *outLen = n;
      return CKR_OK;
    }
    if (*outLen < n) {
      *outLen = n;
      return CKR_BUFFER_TOO_SMALL;
    }
    std::memcpy(out, plain, n);
    *outLen = n;
    return CKR_OK;
  }
  CK_RV GenerateKeyPair(CK_MECHANISM_TYPE mech, CK_ATTRIBUTE*, CK_ULONG, CK_ATTRIBUTE*, CK_ULONG, CK_OBJECT_HANDLE hPriv,
                        CK_OBJECT_HANDLE, CK_BBOOL* pubOnToken) override
  {
    if (pulled()) return CKR_DEVICE_ERROR;
    // Both templates are ignored. The "new" key is the shared one of its kind, so two generated
    // RSA pairs have the same modulus. Unlike keys added by a test, this one gets its handle at
    // once.
    KeyObject* o = addKey(mech == CKM_EC_KEY_PAIR_GEN, CKO_PRIVATE_KEY, "generated");
    o->handle = hPriv;
    // This card keeps no public keys.
    *pubOnToken = CK_FALSE;
    return CKR_OK;
  }
  CK_RV GetTokenAttribute(CK_ATTRIBUTE_TYPE type, CK_BYTE* data, CK_ULONG* len) override
  {
    auto it = tokenData.find(type);
    if (it == tokenData.end()) return CKR_ATTRIBUTE_TYPE_INVALID;
    return SetPkcs11AttributeValue(data, len, it->second.data(), it->second.size()) ? CKR_OK : CKR_BUFFER_TOO_SMALL;
  }
  CK_RV SetTokenAttribute(CK_ATTRIBUTE_TYPE type, CK_BYTE* data, CK_ULONG len) override
  {
    // Counts every write, even one that stores the same value again.
    ++tokenDataWrites;
    tokenData[type] = Bytes(data, data + len);
    return CKR_OK;
  }

private:
  CK_RV check(Pin& p, const CK_UTF8CHAR* pin, int len)
  {
    // Once locked, the right PIN is refused as well; only InitPin brings the counter back.
    if (p.tries == 0) return CKR_PIN_LOCKED;
    // The lengths are compared first, so memcmp never reads past the given PIN. A null pointer
    // fails even for an empty stored PIN.
    if (len >= 0 && static_cast<std::size_t>(len) == p.value.size() && pin &&
        (p.value.empty() || std::memcmp(pin, p.value.data(), p.value.size()) == 0)) {
      p.tries = 3;
      return CKR_OK;
    }
    // The counter falls before it is tested: from 3 the first two wrong PINs leave 2 and 1 and
    // return CKR_PIN_INCORRECT, and the third reaches 0 and already returns CKR_PIN_LOCKED.
    return --p.tries == 0 ? CKR_PIN_LOCKED : CKR_PIN_INCORRECT;
  }
};

struct CardSlot : CPkcs11Slot {
  KeyCard card;
  std::string reader;
  CK_RV GetSlotInfo(CK_SLOT_INFO* info) override
  {
    std::memset(info, 0, sizeof *info);
    CPkcs11Token::SetPkcs11String(info->slotDescription, sizeof info->slotDescription, reader.c_str(), -1);
    // A card that is in the reader but not initialised or not activated still counts as present in
    // the slot flags.
    if (card.present == CKR_OK || card.present == CKR_INTERNAL_CARD_NOT_INITIALIZED ||
        card.present == CKR_INTERNAL_CARD_NOT_ACTIVATED)
      info->flags |= CKF_TOKEN_PRESENT;
    return CKR_OK;
  }
  CPkcs11Token* GetToken() override { return withToken ? &card : nullptr; }
  // False makes GetToken return null, while GetSlotInfo goes on reporting the state of `card`.
  bool withToken = true;
};

struct CardSlotManager : CPkcs11SlotManager {
  // Lets tests reach the manager that the module creates through makeCardManager and then owns.
  // The pointer is that of the newest manager.
  static CardSlotManager*& live()
  {
    static CardSlotManager* m = nullptr;
    return m;
  }
  std::vector<std::unique_ptr<CardSlot>> slots;
  CardSlotManager() { live() = this; }
  ~CardSlotManager() override
  {
    // An older manager destroyed after a newer one was made must not wipe out the newer one's
    // entry.
    if (live() == this) live() = nullptr;
  }
  CK_RV InitSlots(CK_C_INITIALIZE_ARGS* args) override
  {
    CPkcs11SlotManager::InitSlots(args);
    for (const char* name : {"Reader A", "Reader B"}) {
      // Each slot is allocated on its own, so the pointers from GetSlot and the references from
      // card() stay good when the vector grows.
      slots.emplace_back(new CardSlot());
      slots.back()->reader = name;
    }
    return CKR_OK;
  }
  CPkcs11Slot* GetSlot(int i) override
  {
    // An index outside the list gives null, which is also the case for every index before
    // InitSlots has run.
    return i >= 0 && i < static_cast<int>(slots.size()) ? slots[static_cast<std::size_t>(i)].get() : nullptr;
  }
  CK_ULONG GetSlotCount() override { return slots.size(); }
  CK_RV SetOption(Option, const void*, CK_ULONG) override { return CKR_OK; }
};

inline CPkcs11SlotManager* makeCardManager() { return new CardSlotManager(); }
// Makes no check, so it may be called only while a manager lives and its InitSlots has run, with 0
// for "Reader A" or 1 for "Reader B".
inline KeyCard& card(int i) { return CardSlotManager::live()->slots[static_cast<std::size_t>(i)]->card; }

}  // namespace keycard

#endif
