// PKCS#11 templates from fuzz bytes through the list builders of the card
// token (creation, search, key-pair generation), then read back into buffers
// of exactly the lengths the template states.
//
// Input: byte 0 picks the object kind, byte 1 the mechanism, byte 2 whether
// creation carries values; then attributes, each a type byte (an index into
// a table of known types, or 0xFF and four bytes of a raw type), a length
// byte (0xFE: a null value pointer, the next byte its stated length), the
// value bytes, and the high bit of the type byte sends the attribute to the
// public template.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "libpkcs15/objectattr.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"

namespace {

const std::uint32_t kTypes[] = {0,         0x600,     0x200,     0x1000200, 0x1000700, 0x1000100, 0x10100,
                                0x1010100, 0x2010100, 0x3010100, 0x4010100, 0x20100,   0x1020100, 0x2020100,
                                0x4020100, 0x30100,   0x0F030100};
const CK_MECHANISM_TYPE kMechs[] = {CKM_RSA_PKCS_KEY_PAIR_GEN, CKM_EC_KEY_PAIR_GEN, CKM_DSA_KEY_PAIR_GEN, CKM_RSA_PKCS,
                                    0x30};
const CK_ATTRIBUTE_TYPE kAttrs[] = {
    CKA_CLASS,        CKA_TOKEN,          CKA_PRIVATE,         CKA_LABEL,           CKA_APPLICATION,
    CKA_VALUE,        CKA_OBJECT_ID,      CKA_CERTIFICATE_TYPE, CKA_ISSUER,         CKA_SERIAL_NUMBER,
    CKA_TRUSTED,      CKA_KEY_TYPE,       CKA_SUBJECT,         CKA_ID,              CKA_SENSITIVE,
    CKA_ENCRYPT,      CKA_DECRYPT,        CKA_WRAP,            CKA_UNWRAP,          CKA_SIGN,
    CKA_SIGN_RECOVER, CKA_VERIFY,         CKA_VERIFY_RECOVER,  CKA_DERIVE,          CKA_START_DATE,
    CKA_END_DATE,     CKA_MODULUS,        CKA_MODULUS_BITS,    CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT,
    0x124,            0x128,              CKA_PRIME,           CKA_SUBPRIME,        CKA_BASE,
    CKA_VALUE_LEN,    CKA_EXTRACTABLE,    CKA_LOCAL,           CKA_NEVER_EXTRACTABLE, CKA_ALWAYS_SENSITIVE,
    0x166,            CKA_MODIFIABLE,     CKA_EC_PARAMS,       CKA_EC_POINT,        0x200,
    CKA_AUTH_PIN_FLAGS, CKA_ALWAYS_AUTHENTICATE, CKA_KARVEN_QUALIFIED_OBJECT};

struct Template {
  std::deque<std::vector<unsigned char>> values;
  std::vector<CK_ATTRIBUTE> attrs;
};

// A template of the same types whose buffers have exactly the stated sizes.
void readBack(std::uint32_t type, const SCPkcs15ObjectAttributeList& list, const Template& from)
{
  std::deque<std::vector<unsigned char>> bufs;
  std::vector<CK_ATTRIBUTE> out;
  for (const CK_ATTRIBUTE& a : from.attrs) {
    if (!a.pValue) {
      out.push_back({a.type, nullptr, a.ulValueLen});
      continue;
    }
    bufs.emplace_back(a.ulValueLen);
    out.push_back({a.type, bufs.back().empty() ? nullptr : bufs.back().data(), a.ulValueLen});
  }
  CPkcs15Token::UpdatePkcs11Template(type, &list, out.data(), out.size());
  CPkcs15Token::UpdateUnsupportedAttributes(out.data(), out.size());
  // Every attribute of the list, read as each template type.
  for (__ListPosition* p = list.GetHeadPosition(); p;) {
    const SCPkcs15ObjectAttribute* attr = TypedPointerList<SCPkcs15ObjectAttribute>::GetNext(p);
    for (std::size_t i = 0; i < from.attrs.size(); ++i) {
      CK_ATTRIBUTE probe = {from.attrs[i].type, nullptr, 0};
      std::vector<unsigned char> exact;
      if (CPkcs15Token::CopyPkcs15ToPkcs11AttributeValue(type, attr, &probe) == CKR_OK &&
          probe.ulValueLen != ~0UL && probe.ulValueLen <= 1u << 16) {
        exact.resize(probe.ulValueLen);
        probe.pValue = exact.empty() ? nullptr : exact.data();
        CPkcs15Token::CopyPkcs15ToPkcs11AttributeValue(type, attr, &probe);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 3) return 0;
  const std::uint32_t type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  const CK_MECHANISM_TYPE mech = kMechs[data[1] % (sizeof kMechs / sizeof kMechs[0])];
  const bool withValue = (data[2] & 1) != 0;
  Template priv, pub;
  size_t at = 3;
  for (int n = 0; n < 64 && at + 2 <= size; ++n) {
    const unsigned char t = data[at++];
    CK_ATTRIBUTE_TYPE type11;
    if ((t & 0x7F) == 0x7F) {
      if (at + 4 > size) break;
      type11 = static_cast<CK_ATTRIBUTE_TYPE>(data[at]) | static_cast<CK_ATTRIBUTE_TYPE>(data[at + 1]) << 8 |
               static_cast<CK_ATTRIBUTE_TYPE>(data[at + 2]) << 16 |
               static_cast<CK_ATTRIBUTE_TYPE>(data[at + 3]) << 24;
      at += 4;
    } else {
      type11 = kAttrs[(t & 0x7F) % (sizeof kAttrs / sizeof kAttrs[0])];
    }
    if (at >= size) break;
    Template& into = (t & 0x80) ? pub : priv;
    unsigned char len = data[at++];
    if (len == 0xFE) {
      if (at >= size) break;
      into.attrs.push_back({type11, nullptr, data[at++]});
      continue;
    }
    if (at + len > size) break;
    into.values.emplace_back(data + at, data + at + len);
    at += len;
    into.attrs.push_back({type11, into.values.back().empty() ? nullptr : into.values.back().data(), len});
  }

  SCPkcs15ObjectAttributeList list;
  CPkcs15Token::CreatePkcs15AttributeList(type, withValue, priv.attrs.data(), priv.attrs.size(), &list);
  readBack(type, list, priv);
  if (CPkcs15Token::CreatePkcs15FindAttributeList(priv.attrs.data(), priv.attrs.size(), &list) == CKR_OK)
    readBack(0, list, priv);
  SCPkcs15ObjectAttributeList privList, pubList;
  if (CPkcs15Token::CreatePkcs15GeneratePrvKeyPairAttributeList(mech, priv.attrs.data(), priv.attrs.size(),
                                                                pub.attrs.data(), pub.attrs.size(), &privList,
                                                                &pubList) == CKR_OK) {
    readBack(0x1010100, privList, priv);
    readBack(0x4020100, pubList, pub);
  }
  return 0;
}
