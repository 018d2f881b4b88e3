// Recognising the qualified-signature part of a card application: on SetCOS
// 4.4.1 cards by the fixed files of the SigG directory, on CosmopolIC cards
// through the qualified PIN (its path and reference, or its label) and the
// keys it protects. Every other card has no qualified part.
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "ZirizException.h"
#include "libpkcs15/asnpkcs15object.h"
#include "libpkcs15/asnpkcs15pinattributes.h"
#include "libpkcs15/asnpkcs15privatekeytype.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15certificatelist.h"
#include "libpkcs15/scpkcs15err.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "libpkcs15/scpkcs15pathobjectinfo.h"
#include "libpkcs15/siggapp.h"
#include "libsmartcard/sc_card.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

// Wrapped in do/while(0) so that the macro acts as one statement, even under an if without braces.
// The text must be a string literal, since it is joined to its neighbours at compile time. Failing
// the check throws, so callers of these methods must expect an exception as well as a false
// result.
#define QUALIFIED_ASSERT(cond, text)                                                                              \
  do {                                                                                                            \
    if (!(cond))                                                                                                  \
      throw ZirizException(std::string("Assertion " text " failed in src/pkcs11/pkcs11impl/scardmgr"), __LINE__); \
  } while (0)

namespace {

constexpr int kCardSetCos441 = 1;
constexpr int kCardCosmopolIC = 3;

// The certificate and PIN types are compared after the low byte of the object type is masked off;
// the RSA key type is compared whole.
constexpr long kTypeRsaPrivateKey = 0x01010100;
constexpr long kTypeX509Certificate = 0x01000200;
constexpr long kTypePin = 0x01000700;
constexpr std::uint32_t kFilterPrivateKeys = 0x10100;

constexpr unsigned long kPinFlagUnblocking = 0x40;
constexpr unsigned long kPinFlagSo = 0x80;

// Bounds the identifier buffer in pathEquals and, at two bytes for each identifier, the directory
// buffer in FindPinForQualifiedPrivateKey. The path length assertions rely on the same number.
constexpr int kMaxPath = 10;

// The card type of the application's card, -1 when it cannot be told.
int cardTypeOf(SCPkcs15App* app, void* handle)
{
  SCCard* card = nullptr;
  // The file that holds the object is asked first. Without a handle, or when that gives no card,
  // the directory lists 0xA0 to 0xA8 are searched until some file names its card.
  if (handle)
    if (SCPkcs15PathObjectInfo* list = app->FindListWithObject(handle)) card = list->GetCard();
  for (unsigned char kind = 0xA0; !card && kind <= 0xA8; ++kind) {
    TypedPointerList<SCPkcs15PathObjectInfo>* files = app->GetDirectoryList(kind);
    if (!files) continue;
    for (__ListPosition* p = files->GetHeadPosition(); p && !card;)
      if (SCPkcs15PathObjectInfo* f = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)) card = f->GetCard();
  }
  if (!card) return -1;
  SCCardInfo_t info;
  std::memset(&info, 0, sizeof info);
  if (card->GetCardInfo(&info) != 0) return -1;
  return static_cast<int>(info.cardType);
}

// Whether an ASN.1 path holds exactly the file identifiers given.
bool pathEquals(const ASNPkcs15Path& path, const unsigned short* ids, unsigned short count)
{
  // The count must agree before any identifier is compared, so a path that merely starts with the
  // wanted one does not match. A negative result from getPath counts as no match.
  unsigned short own[kMaxPath];
  const int n = path.getPath(own, kMaxPath);
  if (n < 0 || n != count) return false;
  for (int i = 0; i < n; ++i)
    if (own[i] != ids[i]) return false;
  return true;
}

// Only the text is folded to lower case, so the word must be passed in lower case already. "PIN
// Kwalifikowany" matches "kwalifikowan" at offset 4; the word is a stem, so different endings
// still match.
bool containsNoCase(const std::string& text, const char* word)
{
  const std::size_t n = std::strlen(word);
  if (text.size() < n) return false;
  for (std::size_t at = 0; at + n <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < n && std::tolower(static_cast<unsigned char>(text[at + i])) == word[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

// A label that cannot be read comes back as an empty string, just like an empty label.
// IsQualifiedPin treats both as not qualified.
std::string labelOf(SCPkcs15App* app, void* handle)
{
  SCPkcs15ObjectAttribute a(SC_ATTR_LABEL);
  if (app->GetObjectAttribute(handle, &a) != 0 || a.GetReadResult() != 0) return std::string();
  unsigned n = 0;
  const char* s = a.GetString(&n);
  return s ? std::string(s, n) : std::string();
}

unsigned long pinFlagsOf(const SCPkcs15AuthObject* pin)
{
  // Going through unsigned cuts the value to 32 bits, so a negative int would not be sign-extended
  // where unsigned long is wider.
  return static_cast<unsigned long>(static_cast<unsigned>(pin->typeAttributes.pinFlags.getBitFlags()));
}

// Whether a key carries userConsent (read without error, not 0) and the
// authId of the PIN.
bool keyMatchesPin(SCPkcs15App* app, void* key, const SCPkcs15AuthObject* pin)
{
  SCPkcs15ObjectAttributeList wanted;
  if (!wanted.AddNewTail(SC_ATTR_AUTH_ID) || !wanted.AddNewTail(SC_ATTR_USER_CONSENT)) return false;
  // Both attributes are asked for in one request. The outcome is judged by the read result of each
  // attribute, checked below, not by the return value of this call.
  app->GetObjectAttributes(key, &wanted);
  const SCPkcs15ObjectAttribute* authId = wanted.FindAttribute(SC_ATTR_AUTH_ID);
  const SCPkcs15ObjectAttribute* consent = wanted.FindAttribute(SC_ATTR_USER_CONSENT);
  if (!authId || !consent || consent->GetReadResult() != 0 || authId->GetReadResult() != 0) return false;
  std::uint32_t value = 0;
  if ((consent->GetStoreType() != integer && consent->GetStoreType() != bigint) || !consent->GetInteger(&value) ||
      value == 0)
    return false;
  // Lengths are compared first, then the bytes. Two empty ids count as equal, and memcmp is then
  // skipped so that it never gets a pointer to no data.
  const ASNoctstr& pinId = pin->classAttributes.authId;
  const long n = pinId.getContentsLength();
  if (n < 0 || static_cast<unsigned long>(n) != authId->GetLength()) return false;
  return n == 0 || std::memcmp(pinId.getMemory(), authId->GetData(), static_cast<std::size_t>(n)) == 0;
}

// The caller's string is changed only on success. The bytes are copied by length because DER data
// may contain zero bytes.
bool readDer(SCPkcs15App* app, void* handle, SCPkcs15AttributeType id, std::string& out)
{
  SCPkcs15ObjectAttribute a(id);
  if (app->GetObjectAttribute(handle, &a) != 0 || a.GetReadResult() != 0 || !a.GetData()) return false;
  out.assign(reinterpret_cast<const char*>(a.GetData()), a.GetLength());
  return true;
}

}  // namespace

// There are two ways to qualify: the SigG path together with a reference that has bit 0x80, or a
// telling label. Failing the first leads on to the second, except that SetCOS 4.4.1 cards are
// never judged by label.
bool SCardManager::IsQualifiedPin(SCPkcs15App* pApp, void* hPin)
{
  QUALIFIED_ASSERT(pApp != nullptr, "pApp != NULL");
  QUALIFIED_ASSERT(hPin != nullptr, "hPin != NULL");
  const long type = pApp->GetObjectType(hPin);
  // The low byte is ignored, so 0x01000701 passes as a PIN. This test must come before the cast
  // below, which is valid only for a PIN record.
  if (type < 0 || (type & ~0xFFL) != kTypePin) return false;
  const SCPkcs15AuthObject* pin = static_cast<const SCPkcs15AuthObject*>(hPin);
  const unsigned long pinFlags = pinFlagsOf(pin);
  if (pinFlags & (kPinFlagUnblocking | kPinFlagSo)) return false;

  const ASNPkcs15PinAttributes& attrs = pin->typeAttributes;
  if (attrs.wasPath && attrs.wasPinReference) {
    const unsigned long long ref = SCPkcs15PathObjectInfo::GetPinReferenceFromPkcs15AuthObject(pin);
    // A reference that does not fit in 32 bits, or is all ones, ends the test here without a look
    // at the label.
    if (ref > 0xFFFFFFFFull || ref == 0xFFFFFFFFull) return false;
    unsigned short count = 0;
    const unsigned short* sigg = SiggApp::GetSigGAppPath(&count);
    QUALIFIED_ASSERT(count <= kMaxPath, "pathlen <= 10");
    // With the SigG path, reference 0x81 qualifies at once, while 0x01 goes on to the label test.
    if (pathEquals(attrs.path, sigg, count) && (ref & 0x80)) return true;
  }
  // Only this one type is turned away, so a card whose type cannot be told (-1) still gets the
  // label test.
  if (cardTypeOf(pApp, hPin) == kCardSetCos441) return false;
  const std::string label = labelOf(pApp, hPin);
  if (label.empty()) return false;
  return containsNoCase(label, "kwalifikowan") || containsNoCase(label, "qualified");
}

// Searches in two steps. The first PIN with the right flags in the directory of the user key file
// wins on any card type; only CosmopolIC cards then fall back to testing each remaining candidate
// with IsQualifiedPin. The output is null unless 0 is returned.
long SCardManager::FindPinForQualifiedPrivateKey(SCPkcs15App* pApp, SCPkcs15AuthObject** ppAuthInfo)
{
  QUALIFIED_ASSERT(pApp != nullptr, "pApp != NULL");
  QUALIFIED_ASSERT(ppAuthInfo != nullptr, "ppAuthInfo != NULL");
  *ppAuthInfo = nullptr;
  TypedPointerList<SCPkcs15PathObjectInfo>* aodf = pApp->GetDirectoryList(0xA8);

  SCPkcs15ObjectAttributeList criteria;
  try {
    unsigned short count = 0;
    const unsigned short* keyPath = SiggApp::GetUserRsaPrivateKeyFilePath(&count);
    QUALIFIED_ASSERT(count > 0 && count < kMaxPath, "pathlen > 0 && pathlen < 10");
    unsigned char dir[2 * kMaxPath];
    // Takes the directory of the key file: the last identifier is dropped and the others are
    // written high byte first. A path of 3F00, 1234, 5678 gives the four bytes 3F 00 12 34. The
    // assertion above keeps count - 1 from going below zero.
    for (unsigned short i = 0; i + 1 < count; ++i) {
      dir[2 * i] = static_cast<unsigned char>(keyPath[i] >> 8);
      dir[2 * i + 1] = static_cast<unsigned char>(keyPath[i]);
    }
    if (!criteria.AddFlagsAttribute(SC_ATTR_PIN_FLAGS, 0, kPinFlagUnblocking | kPinFlagSo) ||
        !criteria.AddBinaryAttribute(SC_ATTR_PIN_PATH, dir, 2u * (count - 1u)))
      return SC_E_NO_MEMORY;
  } catch (const std::bad_alloc&) {
    return SC_E_NO_MEMORY;
  }

  if (aodf) {
    void* found = nullptr;
    if (pApp->FindFirstMatchingObject(*aodf, &criteria, &found, false) == 0 && found) {
      *ppAuthInfo = static_cast<SCPkcs15AuthObject*>(found);
      return 0;
    }
    // No object is at hand here, so the card is found through the directory files.
    if (cardTypeOf(pApp, nullptr) == kCardCosmopolIC) {
      // Without the path, the criteria keep just the flag condition, so PINs from other
      // directories become candidates and IsQualifiedPin has to decide on each.
      criteria.DeleteAttribute(SC_ATTR_PIN_PATH);
      PointerList pins(8);
      if (pApp->FindMatchingObjects(*aodf, &criteria, pins, false) > 0) {
        for (__ListPosition* p = pins.GetHeadPosition(); p;) {
          void* h = PointerList::GetNext(p);
          if (h && IsQualifiedPin(pApp, h)) {
            *ppAuthInfo = static_cast<SCPkcs15AuthObject*>(h);
            return 0;
          }
        }
      }
    }
  }
  // Also the answer when the application has no 0xA8 directory list at all.
  return SC_E_PKCS15_PIN_NOT_FOUND;
}

bool SCardManager::IsQualifiedPrivateKey(SCPkcs15App* pApp, void* hPrvKey)
{
  QUALIFIED_ASSERT(pApp != nullptr, "pApp != NULL");
  QUALIFIED_ASSERT(hPrvKey != nullptr, "hPrvKey != NULL");
  if (pApp->GetObjectType(hPrvKey) != kTypeRsaPrivateKey) return false;
  const ASNPkcs15PrivateKeyType* key = static_cast<const SCPkcs15PrivateKeyRecord*>(hPrvKey);
  // The tests below need a key whose value is given by a path; a key stored in any other way is
  // refused.
  if (key->getKeyObjectValueType() != ASNPkcs15ObjectValueIndirect) return false;
  switch (cardTypeOf(pApp, hPrvKey)) {
  case kCardSetCos441: {
    const ASNPkcs15Path* path = key->getObjectValuePath();
    unsigned short count = 0;
    const unsigned short* want = SiggApp::GetUserRsaPrivateKeyFilePath(&count);
    return path && pathEquals(*path, want, count);
  }
  case kCardCosmopolIC: {
    SCPkcs15AuthObject* pin = nullptr;
    // On this card type the key is tied to the PIN by its authId and must also ask for user
    // consent. Its own path plays no part.
    if (FindPinForQualifiedPrivateKey(pApp, &pin) != 0 || !pin) return false;
    return keyMatchesPin(pApp, hPrvKey, pin);
  }
  default: return false;
  }
}

// SetCOS 4.4.1 cards are judged by the path of the certificate file. CosmopolIC cards need a
// chain: the qualified PIN, then a private key protected by it, then a public key equal to the one
// in the certificate.
bool SCardManager::IsQualifiedCertificate(SCPkcs15App* pApp, void* hCert)
{
  QUALIFIED_ASSERT(pApp != nullptr, "pApp != NULL");
  QUALIFIED_ASSERT(hCert != nullptr, "hCert != NULL");
  const long type = pApp->GetObjectType(hCert);
  if (type < 0 || (type & ~0xFFL) != kTypeX509Certificate) return false;
  switch (cardTypeOf(pApp, hCert)) {
  case kCardSetCos441: {
    const SCPkcs15CertificateRecord* cert = static_cast<const SCPkcs15CertificateRecord*>(hCert);
    const auto& value = cert->typeAttributes.value;
    // The value is a choice, and its indirect member may be read as a path only while it is the
    // chosen one.
    if (value.getChosen() != &value.indirect) return false;
    unsigned short count = 0;
    const unsigned short* want = SiggApp::GetUserCertificateFilePath(&count);
    return pathEquals(value.indirect, want, count);
  }
  case kCardCosmopolIC: {
    SCPkcs15AuthObject* pin = nullptr;
    if (FindPinForQualifiedPrivateKey(pApp, &pin) != 0 || !pin) return false;
    PointerList keys(8);
    SCPkcs15ObjectAttributeList filter;
    try {
      if (!filter.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, kFilterPrivateKeys)) return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (pApp->FindObjects(&filter, keys, false) <= 0) return false;
    void* qualifiedKey = nullptr;
    // Stops at the first key that matches the PIN; the certificate is compared with that key
    // alone.
    for (__ListPosition* p = keys.GetHeadPosition(); p && !qualifiedKey;) {
      void* h = PointerList::GetNext(p);
      if (h && keyMatchesPin(pApp, h, pin)) qualifiedKey = h;
    }
    if (!qualifiedKey) return false;
    std::string keyPublic, certPublic;
    if (!readDer(pApp, qualifiedKey, SC_ATTR_PRKEY_PUBLIC_KEY, keyPublic) ||
        !readDer(pApp, hCert, SC_ATTR_CERT_PUBLIC_KEY, certPublic))
      return false;
    // The comparison is byte for byte, so both attributes must hold the key in the same encoding.
    return keyPublic == certPublic;
  }
  default: return false;
  }
}

// Returns 1 for a private key, 2 for a certificate and 0 for anything else, qualified PINs
// included. Each test checks the object type before its casts, so handles of other types may be
// passed, but a null handle throws.
int SCardManager::IsQualifiedObject(SCPkcs15App* pApp, void* hObject)
{
  if (IsQualifiedPrivateKey(pApp, hObject)) return 1;
  if (IsQualifiedCertificate(pApp, hObject)) return 2;
  return 0;
}

bool SCardManager::IsQualifiedRootPublicKey(SCPkcs15App*, void*) { return false; }

bool SCardManager::CopyPinFlags(ASNPkcs15PinAttributes* dst, const ASNPkcs15PinAttributes* src, unsigned long mask)
{
  if (!dst || !src) return false;
  const unsigned long d = static_cast<unsigned>(dst->pinFlags.getBitFlags());
  const unsigned long s = static_cast<unsigned>(src->pinFlags.getBitFlags());
  // Bits inside the mask come from the source, the others stay as they were. Source 0x03,
  // destination 0x14 and mask 0x0F give 0x13.
  const unsigned long merged = (s & mask) | (d & ~mask);
  try {
    return dst->pinFlags.build(merged) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
