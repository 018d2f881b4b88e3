// The public-key objects the card token shows for private keys that have no
// public-key entry of their own: the key's certificate, its key identifiers
// or the card hold its public key, and a consumer that looks for the public
// key of a private key (to verify what it signed, or to encrypt for it)
// finds it under the same CKA_ID. Such an object is public, read-only, and
// answers its attributes from the private key's public values.
#include <cstring>
#include <new>
#include <vector>

#include "MemFile.h"
#include "libfmtasn/libx509/ecdomain.h"
#include "libfmtasn/libx509/ecpubkey.h"
#include "libfmtasn/libx509/signcert.h"
#include "libpkcs15/objectattr.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15err.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace {

constexpr CK_ATTRIBUTE_TYPE kCkaKeyGenMechanism = 0x166UL;
constexpr std::uint32_t kAnyPrivateKey = 0x10100;
constexpr unsigned kKindRsa = 0x01, kKindEc = 0x04;
// The matching of a private key with a public-key entry that the private-key
// list uses for its own answers: by the public-key hash and by the ID.
constexpr unsigned kMatchHashAndId = 0x2 | 0x8;
// The matching of a private key with its certificate: every method.
constexpr unsigned kMatchAll = 0xF;

unsigned kindOf(long type) { return (static_cast<unsigned long>(type) >> 24) & 0xFFu; }
bool isPrivateKey(long type)
{
  return type >= 0 && ((static_cast<unsigned long>(type) >> 8) & 0xFFFFu) == 0x0101u;
}

CK_RV put(CK_ATTRIBUTE* a, const void* value, CK_ULONG len)
{
  return CPkcs11Token::SetPkcs11AttributeValue(a, value, len) ? CKR_OK : CKR_BUFFER_TOO_SMALL;
}
CK_RV putBool(CK_ATTRIBUTE* a, bool v)
{
  const CK_BBOOL b = v ? CK_TRUE : CK_FALSE;
  return put(a, &b, 1);
}
CK_RV putUlong(CK_ATTRIBUTE* a, CK_ULONG v) { return put(a, &v, sizeof v); }
CK_RV invalid(CK_ATTRIBUTE* a)
{
  a->ulValueLen = CK_UNAVAILABLE_INFORMATION;
  return CKR_ATTRIBUTE_TYPE_INVALID;
}

// The first result that is not CKR_OK, ranked as the token ranks them.
void keepFirst(CK_RV rv, CK_RV* result)
{
  if (rv != CKR_OK && *result == CKR_OK) *result = rv;
}

// The private key's attribute that gives a public-key attribute: the usage
// counterparts, and the attributes both share; 0 for none.
CK_ATTRIBUTE_TYPE privateCounterpart(CK_ATTRIBUTE_TYPE type, unsigned kind)
{
  switch (type) {
  case CKA_ENCRYPT: return CKA_DECRYPT;
  case CKA_VERIFY: return CKA_SIGN;
  case CKA_VERIFY_RECOVER: return CKA_SIGN_RECOVER;
  case CKA_WRAP: return CKA_UNWRAP;
  case CKA_LABEL: case CKA_ID: case CKA_SUBJECT: case CKA_KEY_TYPE: case CKA_START_DATE: case CKA_END_DATE:
  case CKA_DERIVE: case CKA_LOCAL: case kCkaKeyGenMechanism: return type;
  case CKA_MODULUS: case CKA_PUBLIC_EXPONENT: return kind == kKindRsa ? type : 0;
  case CKA_EC_PARAMS: return kind == kKindEc ? type : 0;
  default: return 0;
  }
}

// The number of significant bits of a big-endian unsigned integer.
CK_ULONG bitCount(const std::vector<unsigned char>& v)
{
  std::size_t i = 0;
  while (i < v.size() && v[i] == 0) ++i;
  if (i == v.size()) return 0;
  CK_ULONG bits = static_cast<CK_ULONG>(v.size() - i - 1) * 8;
  for (unsigned char top = v[i]; top != 0; top >>= 1) ++bits;
  return bits;
}

// A DER OCTET STRING around `content`.
std::vector<unsigned char> octetString(const unsigned char* content, std::size_t n)
{
  std::vector<unsigned char> out = {0x04};
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else if (n < 0x100) {
    out.push_back(0x81);
    out.push_back(static_cast<unsigned char>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(n >> 8));
    out.push_back(static_cast<unsigned char>(n));
  }
  out.insert(out.end(), content, content + n);
  return out;
}

// The EC point of a private key as a DER OCTET STRING: from its certificate
// (whose key bits are the point itself), else from the key's own public
// value (already an OCTET STRING). False when neither is known.
long ecPointOf(SCPkcs15App* app, void* privateKey, std::vector<unsigned char>& point)
{
  void* cert = nullptr;
  if (app->FindMatchingCertificate(privateKey, &cert, kMatchAll) == 0 && cert) {
    SCPkcs15ObjectAttribute bits(SC_ATTR_CERT_PUBLIC_KEY);
    const long r = app->GetObjectAttribute(cert, &bits);
    if (r == SC_E_NO_MEMORY) return r;
    if (r == 0 && bits.GetData() && bits.GetLength() > 0) {
      point = octetString(bits.GetData(), bits.GetLength());
      return 0;
    }
  }
  SCPkcs15ObjectAttribute value(SC_ATTR_PRKEY_PUBLIC_KEY);
  const long r = app->GetObjectAttribute(privateKey, &value);
  if (r != 0) return r;
  if (!value.GetData() || value.GetLength() < 2 || value.GetData()[0] != 0x04) return SC_E_PKCS15_ATTR_NOT_FOUND;
  point.assign(value.GetData(), value.GetData() + value.GetLength());
  return 0;
}

// The EC domain parameters of a private key's certificate (DER), for a key
// whose own records name none; empty when there is no such certificate.
std::vector<char> certificateEcParams(SCPkcs15App* app, void* privateKey)
{
  std::vector<char> out;
  void* cert = nullptr;
  if (app->FindMatchingCertificate(privateKey, &cert, kMatchAll) != 0 || !cert) return out;
  SCPkcs15ObjectAttribute value(SC_ATTR_X509_VALUE);
  if (app->GetObjectAttribute(cert, &value) != 0 || !value.GetData() || value.GetLength() == 0) return out;
  SignedCertificate certificate;
  try {
    MemFile in(const_cast<unsigned char*>(value.GetData()), static_cast<long>(value.GetLength()), 0, 0);
    if (certificate.read(&in, static_cast<long>(value.GetLength()), 0) != static_cast<long>(value.GetLength()))
      return out;
    ECPublicKey key;
    ECDomainParameters params;
    if (!certificate.tbsCertificate.subjectPublicKeyInfo.getEC(key, &params) || params.writeToVector(out) <= 0)
      out.clear();
  } catch (const std::exception&) {
    out.clear();
  }
  return out;
}

}  // namespace

CPkcs15Token::DerivedPublicKey* CPkcs15Token::DerivedOf(void* object)
{
  if (!object) return nullptr;
  for (auto& entry : m_derived)
    if (&entry.second == object) return &entry.second;
  return nullptr;
}

CK_RV CPkcs15Token::DerivedPublicKeys(SCPkcs15App* app, std::vector<DerivedPublicKey*>& out)
{
  out.clear();
  try {
    SCPkcs15ObjectAttributeList criteria;
    if (!criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, kAnyPrivateKey)) return CKR_HOST_MEMORY;
    PointerList keys(8);
    // Public objects of private keys: the private keys are listed whoever
    // is logged in.
    const long r = app->FindObjects(&criteria, keys, false);
    if (r == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
    if (r < 0) return CKR_OK;
    for (__ListPosition* p = keys.GetHeadPosition(); p;) {
      void* key = PointerList::GetNext(p);
      const long type = app->GetObjectType(key);
      if (!isPrivateKey(type) || (kindOf(type) != kKindRsa && kindOf(type) != kKindEc)) continue;
      void* own = nullptr;
      const long m = app->FindMatchingPublicKey(key, &own, kMatchHashAndId);
      if (m == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
      if (m == 0 && own) continue;
      // A public key is shown only where its values are known.
      if (!HasPublicValues(app, key, kindOf(type))) continue;
      DerivedPublicKey& derived = m_derived[key];
      derived.privateKey = key;
      out.push_back(&derived);
    }
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
  return CKR_OK;
}

bool CPkcs15Token::HasPublicValues(SCPkcs15App* app, void* privateKey, unsigned kind)
{
  if (kind == kKindEc) {
    std::vector<unsigned char> point;
    return ecPointOf(app, privateKey, point) == 0 && !point.empty();
  }
  std::vector<unsigned char> modulus(2048);
  CK_ATTRIBUTE m = {CKA_MODULUS, modulus.data(), static_cast<CK_ULONG>(modulus.size())};
  return ReadObjectAttributes(app, privateKey, &m, 1) == CKR_OK && m.ulValueLen != CK_UNAVAILABLE_INFORMATION &&
         m.ulValueLen > 0;
}

bool CPkcs15Token::DerivedMatches(SCPkcs15App* app, DerivedPublicKey* key, const CK_ATTRIBUTE* tmpl, CK_ULONG count)
{
  for (CK_ULONG i = 0; i < count; ++i) {
    const CK_ATTRIBUTE& want = tmpl[i];
    if (want.ulValueLen > 0 && !want.pValue) return false;
    std::vector<unsigned char> value;
    try {
      value.resize(want.ulValueLen + 1);
    } catch (const std::bad_alloc&) {
      return false;
    }
    // One byte more than the template's: a longer value does not match.
    CK_ATTRIBUTE have = {want.type, value.data(), static_cast<CK_ULONG>(value.size())};
    const CK_RV rv = GetDerivedAttributes(app, key, &have, 1);
    // An attribute the token knows for no object is passed over, as the
    // card search passes over it; one of other objects does not match.
    if (rv == CKR_ATTRIBUTE_TYPE_INVALID) {
      CK_ATTRIBUTE probe = {want.type, nullptr, 0};
      if (UpdateUnsupportedAttributes(&probe, 1) == CKR_ATTRIBUTE_TYPE_INVALID) continue;
      return false;
    }
    if (rv != CKR_OK) return false;
    if (have.ulValueLen != want.ulValueLen) return false;
    if (want.ulValueLen > 0 && std::memcmp(value.data(), want.pValue, want.ulValueLen) != 0) return false;
  }
  return true;
}

CK_RV CPkcs15Token::GetDerivedAttributes(SCPkcs15App* app, DerivedPublicKey* key, CK_ATTRIBUTE* tmpl,
                                         CK_ULONG count)
{
  if (!tmpl && count) return CKR_ARGUMENTS_BAD;
  const long type = app->GetObjectType(key->privateKey);
  if (!isPrivateKey(type)) return CKR_OBJECT_HANDLE_INVALID;
  const unsigned kind = kindOf(type);

  // The attributes the private key answers, read in one pass.
  std::vector<CK_ATTRIBUTE> asked;
  std::vector<CK_ULONG> at, room;
  try {
    for (CK_ULONG i = 0; i < count; ++i) {
      const CK_ATTRIBUTE_TYPE counterpart = privateCounterpart(tmpl[i].type, kind);
      if (counterpart == 0) continue;
      asked.push_back({counterpart, tmpl[i].pValue, tmpl[i].ulValueLen});
      room.push_back(tmpl[i].ulValueLen);
      at.push_back(i);
    }
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
  CK_RV result = CKR_OK;
  if (!asked.empty()) {
    const CK_RV rv = ReadObjectAttributes(app, key->privateKey, asked.data(), static_cast<CK_ULONG>(asked.size()));
    if (rv == CKR_HOST_MEMORY || rv == CKR_OBJECT_HANDLE_INVALID) return rv;
    keepFirst(rv, &result);
    for (std::size_t k = 0; k < asked.size(); ++k) {
      CK_ATTRIBUTE* a = &tmpl[at[k]];
      a->ulValueLen = asked[k].ulValueLen;
      // The curve of a key whose records name none is its certificate's.
      if (a->type == CKA_EC_PARAMS && a->ulValueLen == 0) {
        std::vector<char> params;
        try {
          params = certificateEcParams(app, key->privateKey);
        } catch (const std::bad_alloc&) {
          return CKR_HOST_MEMORY;
        }
        if (!params.empty()) {
          a->ulValueLen = asked[k].ulValueLen = room[k];
          keepFirst(put(a, params.data(), static_cast<CK_ULONG>(params.size())), &result);
        }
      }
    }
  }

  // The attributes of the public-key object itself.
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_ATTRIBUTE* a = &tmpl[i];
    if (privateCounterpart(a->type, kind) != 0) continue;
    CK_RV rv = CKR_OK;
    switch (a->type) {
    case CKA_CLASS: rv = putUlong(a, CKO_PUBLIC_KEY); break;
    case CKA_TOKEN: rv = putBool(a, true); break;
    case CKA_PRIVATE: case CKA_MODIFIABLE: case CKA_TRUSTED: rv = putBool(a, false); break;
    case CKA_MODULUS_BITS: {
      if (kind != kKindRsa) {
        rv = invalid(a);
        break;
      }
      std::vector<unsigned char> modulus(2048);
      CK_ATTRIBUTE m = {CKA_MODULUS, modulus.data(), static_cast<CK_ULONG>(modulus.size())};
      rv = ReadObjectAttributes(app, key->privateKey, &m, 1);
      if (rv == CKR_OK && m.ulValueLen != CK_UNAVAILABLE_INFORMATION && m.ulValueLen > 0) {
        modulus.resize(m.ulValueLen);
        rv = putUlong(a, bitCount(modulus));
      } else {
        a->ulValueLen = CK_UNAVAILABLE_INFORMATION;
        if (rv == CKR_OK) rv = CKR_FUNCTION_FAILED;
      }
      break;
    }
    case CKA_EC_POINT: {
      if (kind != kKindEc) {
        rv = invalid(a);
        break;
      }
      std::vector<unsigned char> point;
      long r = 0;
      try {
        r = ecPointOf(app, key->privateKey, point);
      } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
      }
      if (r == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
      if (r == SC_E_PKCS15_ATTR_NOT_FOUND) {
        a->ulValueLen = 0;
      } else if (r != 0) {
        a->ulValueLen = CK_UNAVAILABLE_INFORMATION;
        rv = SCardManager::MapToPkcs11Error(r, false);
      } else {
        rv = put(a, point.data(), static_cast<CK_ULONG>(point.size()));
      }
      break;
    }
    case CKA_KARVEN_QUALIFIED_OBJECT: rv = putBool(a, false); break;
    default: rv = invalid(a); break;
    }
    keepFirst(rv, &result);
  }
  return result;
}
