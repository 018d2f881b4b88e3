// The characteristics of a card's qualified-signature part as CKF_KARVEN_QUAL_*
// flags: for the SigG directory, the user's key, the user certificate and the
// root public key, whether each is present, initiated, activated and stands
// as a PKCS#15 object. SetCOS 4.4.1 cards are examined file by file; on
// CosmopolIC cards, which have no fixed files, the flags follow from the
// qualified PIN, key and certificate objects.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ZirizException.h"
#include "libpkcs15/asnpkcs15object.h"
#include "libpkcs15/asnpkcs15pinattributes.h"
#include "libpkcs15/objectattr.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15err.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "libpkcs15/siggapp.h"
#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_card.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

// Builds a bit set that describes the qualified-signature part by adding flags as each probe
// succeeds. GetQualifiedPartCharacteristics reads the card type and hands over to one routine per
// supported type; other types end with no flags and CKR_OK. The SetCOS routine looks for the PIN,
// enters the directory, probes the files one after another and finally searches the objects, and
// its file probes run only if the directory could be entered. The CosmopolIC routine goes from PIN
// to key to certificate through the application's objects. An error return can leave flags set by
// earlier probes, so they form a full answer only with CKR_OK.
#define QUALIFIED_ASSERT(cond, text)                                                                              \
  do {                                                                                                            \
    if (!(cond))                                                                                                  \
      throw ZirizException(std::string("Assertion " text " failed in src/pkcs11/pkcs11impl/scardmgr"), __LINE__); \
  } while (0)

namespace {

constexpr int kCardSetCos441 = 1;
constexpr int kCardCosmopolIC = 3;

// Shifted right by 8 bits, the first two filters give 0x0101 and 0x0002, the kinds that
// CreateQualifiedCertificateIfNeeded compares object types with for private keys and certificates.
constexpr std::uint32_t kFilterPrivateKeys = 0x10100;
constexpr std::uint32_t kFilterCertificates = 0x200;
constexpr std::uint32_t kFilterPublicKeys = 0x20100;

// The flags a qualified PIN alone gives on CosmopolIC cards, those of the
// qualified key, and those of the key with its certificate.
constexpr CK_ULONG kCosmopolICPinFlags = CKF_KARVEN_QUAL_SIGGDIR_PRESENT | CKF_KARVEN_QUAL_SIGGDIR_VISIBLE |
                                        CKF_KARVEN_QUAL_USERPRVKEY_PRESENT | CKF_KARVEN_QUAL_USERCERT_PRESENT |
                                        CKF_KARVEN_QUAL_ROOTPUBKEY_PRESENT;
constexpr CK_ULONG kAllKeyFlags = CKF_KARVEN_QUAL_USERPRVKEY_PRESENT | CKF_KARVEN_QUAL_USERPRVKEY_INITIATED |
                                  CKF_KARVEN_QUAL_USERPRVKEY_ACTIVATED | CKF_KARVEN_QUAL_USERPRVKEY_VISIBLE;
// Holds no root key flag: on CosmopolIC cards ROOTPUBKEY_PRESENT comes from the PIN flags alone.
constexpr CK_ULONG kKeyAndCertFlags = CKF_KARVEN_QUAL_SIGGDIR_PRESENT | CKF_KARVEN_QUAL_SIGGDIR_ACTIVATED |
                                      CKF_KARVEN_QUAL_SIGGDIR_VISIBLE | kAllKeyFlags |
                                      CKF_KARVEN_QUAL_USERCERT_PRESENT | CKF_KARVEN_QUAL_USERCERT_INITIATED |
                                      CKF_KARVEN_QUAL_USERCERT_ACTIVATED | CKF_KARVEN_QUAL_USERCERT_VISIBLE;
// Every matching method of FindMatchingCertificate.
constexpr unsigned int kAllMatchingMethods = 15;

constexpr unsigned short kLeadingBytes = 32;

// Frees a header on every way out of a probe, including the early returns on card removal.
// unique_ptr skips the deleter for a null pointer.
struct HeaderDeleter {
  void operator()(SCFileHeader* h) const { SCFileHeader::Destroy(h); }
};
using HeaderPtr = std::unique_ptr<SCFileHeader, HeaderDeleter>;

// The marker is a sentinel and not an allocated header, so it has to become null before a
// HeaderPtr takes ownership; otherwise Destroy would be called on it.
SCFileHeader* usable(SCFileHeader* h) { return h == SCFileHeader::NoneMarker() ? nullptr : h; }

SCCard* cardOf(SCPkcs15App* app) { return app->GetODF().GetCard(); }

// The probes treat these codes as the end of the whole examination, whereas an ordinary failure
// just leaves a flag unset.
bool isRemoval(long code)
{
  return code == SC_E_NO_SMARTCARD || code == SC_E_CARD_REMOVED || code == SC_E_READER_NOT_AVAILABLE;
}

// The default life status counts as activated too; any other status, such as
// SC_FLS_INITIALISATION, does not.
bool activated(const SCFileHeader& h)
{
  const SCFileLifeStatus s = h.GetLifeStatus();
  return s == SC_FLS_ACTIVATED || s == SC_FLS_DEFAULT;
}

// Reads the first up to 32 bytes of the selected file; true in `initiated`
// when one of them is neither 0x00 nor 0xFF. The read's result.
long readInitiated(SCCard* card, const SCFileHeader& h, bool& initiated)
{
  // Cleared first, so an empty file or a failed read leaves the caller with false.
  initiated = false;
  const unsigned short size = h.GetSize();
  if (size == 0) return 0;
  unsigned char lead[kLeadingBytes];
  std::memset(lead, 0xFF, sizeof lead);
  // A 20-byte file is read whole, while one of 1200 bytes gives n = 32, so the read never exceeds
  // the buffer.
  const unsigned short n = size < kLeadingBytes ? size : kLeadingBytes;
  // A part read: the whole-file read refuses a file larger than the buffer.
  const long r = card->ReadBinaryFilePart(0, lead, n);
  if (r < 0) return r;
  // The card may deliver fewer bytes than asked for, and only those count. Delivered bytes 00 FF
  // 30 make the file initiated because of the 30; 00 FF FF do not.
  const unsigned short got = r < n ? static_cast<unsigned short>(r) : n;
  for (unsigned short i = 0; i < got; ++i)
    if (lead[i] != 0x00 && lead[i] != 0xFF) initiated = true;
  return r;
}

// The application's objects of one type filter, in search order; the
// search's result, SC_E_NO_MEMORY when the search list cannot be built.
long objectsOfType(SCPkcs15App* app, std::uint32_t filter, PointerList& out)
{
  // Lack of memory can show up as a false return or as bad_alloc; both leave here as the same
  // code.
  try {
    SCPkcs15ObjectAttributeList criteria;
    if (!criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, filter)) return SC_E_NO_MEMORY;
    return app->FindObjects(&criteria, out, false);
  } catch (const std::bad_alloc&) {
    return SC_E_NO_MEMORY;
  }
}

// A search result as the call's result: 0 to go on.
CK_RV searchOutcome(long r)
{
  // Other search errors also give CKR_OK, and the caller then walks whatever the list holds.
  // Callers rely on CKR_OK being zero when they test the result in an if.
  if (r == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
  if (isRemoval(r)) return CKR_DEVICE_REMOVED;
  return CKR_OK;
}

// Whether a key carries userConsent (read without error, not 0) and the
// authId of the PIN.
bool keyOfPin(SCPkcs15App* app, void* key, const SCPkcs15AuthObject* pin)
{
  // The two attributes are added without values as a request, which GetObjectAttributes fills in.
  // Its overall result is not used, because each attribute carries its own read result, checked
  // below.
  SCPkcs15ObjectAttributeList wanted;
  try {
    if (!wanted.AddNewTail(SC_ATTR_AUTH_ID) || !wanted.AddNewTail(SC_ATTR_USER_CONSENT)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  app->GetObjectAttributes(key, &wanted);
  const SCPkcs15ObjectAttribute* authId = wanted.FindAttribute(SC_ATTR_AUTH_ID);
  const SCPkcs15ObjectAttribute* consent = wanted.FindAttribute(SC_ATTR_USER_CONSENT);
  if (!authId || !consent || consent->GetReadResult() != 0 || authId->GetReadResult() != 0) return false;
  std::uint32_t value = 0;
  if (!consent->GetInteger(&value) || value == 0) return false;
  const ASNoctstr& pinId = pin->classAttributes.authId;
  const long n = pinId.getContentsLength();
  // Lengths are compared before contents, so memcmp stays within both buffers: a one-byte id 02
  // does not match a two-byte id 00 02.
  if (n < 0 || static_cast<unsigned long>(n) != authId->GetLength()) return false;
  // Two empty ids count as equal, and memcmp is then not called.
  return n == 0 || std::memcmp(pinId.getMemory(), authId->GetData(), static_cast<std::size_t>(n)) == 0;
}

}  // namespace

CK_RV SCardManager::GetQualifiedPartCharacteristics(SCPkcs15App* pApp, CK_ULONG* flags, bool full)
{
  QUALIFIED_ASSERT(pApp != nullptr, "pApp != NULL");
  QUALIFIED_ASSERT(flags != nullptr, "flags != NULL");
  *flags = 0;
  SCCard* card = cardOf(pApp);
  if (!card) return CKR_GENERAL_ERROR;
  SCCardInfo_t info;
  std::memset(&info, 0, sizeof info);
  // Unreadable card information is not reported as an error: the caller gets CKR_OK with no flags.
  if (card->GetCardInfo(&info) != 0) return CKR_OK;
  switch (info.cardType) {
  case kCardSetCos441: return GetQualifiedPartCharacteristics_SetCOS441(pApp, flags, full);
  case kCardCosmopolIC: return GetQualifiedPartCharacteristics_CosmopolIC(pApp, flags, full);
  default: return CKR_OK;
  }
}

CK_RV SCardManager::GetQualifiedPartCharacteristics_SetCOS441(SCPkcs15App* pApp, CK_ULONG* flags, bool full)
{
  QUALIFIED_ASSERT(pApp != nullptr, "pApp != NULL");
  QUALIFIED_ASSERT(flags != nullptr, "flags != NULL");
  *flags = 0;
  SCPkcs15AuthObject* pin = nullptr;
  // Without a qualified PIN the call ends here unless `full` is set, which spares the file probes
  // and object searches below.
  if (FindPinForQualifiedPrivateKey(pApp, &pin) == 0 && pin)
    *flags |= CKF_KARVEN_QUAL_SIGGDIR_VISIBLE;
  else if (!full)
    return CKR_OK;

  SCCard* card = cardOf(pApp);
  if (!card) return CKR_GENERAL_ERROR;
  // Held until return, because the steps depend on the card's current selection: readInitiated
  // reads whichever file was selected last.
  SCTransactionGuard guard(*card, true);

  unsigned short count = 0;
  bool filesExamined = false;
  {
    const unsigned short* dir = SiggApp::GetSigGAppPath(&count);
    SCFileHeader* raw = nullptr;
    const long r = card->ChangeDirByPath(dir, count, &raw);
    HeaderPtr header(usable(raw));
    // If the directory cannot be entered for a reason other than removal, the file probes are
    // skipped but the object searches still run.
    if (r == 0) {
      filesExamined = true;
      *flags |= CKF_KARVEN_QUAL_SIGGDIR_PRESENT;
      if (header && activated(*header)) *flags |= CKF_KARVEN_QUAL_SIGGDIR_ACTIVATED;
    } else if (isRemoval(r)) {
      return CKR_DEVICE_REMOVED;
    }
  }

  if (filesExamined) {
    const unsigned short* key = SiggApp::GetUserRsaPrivateKeyFilePath(&count);
    SCFileHeader* raw = nullptr;
    const long r = card->SelectFileByPath(key, count, &raw);
    HeaderPtr header(usable(raw));
    if (r == 0) {
      *flags |= CKF_KARVEN_QUAL_USERPRVKEY_PRESENT;
      // Selecting the file is enough for PRESENT; without a header, neither ACTIVATED nor
      // INITIATED is examined.
      if (header) {
        if (activated(*header)) *flags |= CKF_KARVEN_QUAL_USERPRVKEY_ACTIVATED;
        unsigned short modulusLength = 0, exponentLength = 0;
        // The out-of-range start value shows whether the call filled in an origin at all.
        SCRsaKeyOrigin origin = static_cast<SCRsaKeyOrigin>(-1);
        // The buffers are null because only the two lengths and the origin matter here. A key
        // counts as initiated when both lengths are nonzero and the origin is known.
        const long k = card->RsaGetPublicKey(&modulusLength, &exponentLength, nullptr, nullptr, &origin, 0xFF);
        if (k >= 0 && origin != static_cast<SCRsaKeyOrigin>(-1) && origin != SC_RSA_KEY_ORIGIN_UNKNOWN &&
            modulusLength != 0 && exponentLength != 0)
          *flags |= CKF_KARVEN_QUAL_USERPRVKEY_INITIATED;
        else if (isRemoval(k))
          return CKR_DEVICE_REMOVED;
      }
    }
  }

  if (filesExamined) {
    const unsigned short* cert = SiggApp::GetUserCertificateFilePath(&count);
    SCFileHeader* raw = nullptr;
    const long r = card->SelectFileByPath(cert, count, &raw);
    HeaderPtr header(usable(raw));
    if (r == 0) {
      *flags |= CKF_KARVEN_QUAL_USERCERT_PRESENT;
      if (header) {
        if (activated(*header)) *flags |= CKF_KARVEN_QUAL_USERCERT_ACTIVATED;
        bool initiated = false;
        // Only removal ends the call; after any other read error the certificate stays present but
        // not initiated.
        if (isRemoval(readInitiated(card, *header, initiated))) return CKR_DEVICE_REMOVED;
        if (initiated) *flags |= CKF_KARVEN_QUAL_USERCERT_INITIATED;
      }
    }
  }

  if (filesExamined) {
    const unsigned short* root = SiggApp::GetRootCaRsaPublicKeyFilePath(&count);
    SCFileHeader* raw = nullptr;
    const long r = card->SelectFileByPath(root, count, &raw);
    HeaderPtr header(usable(raw));
    if (r == 0) {
      *flags |= CKF_KARVEN_QUAL_ROOTPUBKEY_PRESENT;
      if (header) {
        if (activated(*header)) *flags |= CKF_KARVEN_QUAL_ROOTPUBKEY_ACTIVATED;
        bool initiated = false;
        if (isRemoval(readInitiated(card, *header, initiated))) return CKR_DEVICE_REMOVED;
        if (initiated) *flags |= CKF_KARVEN_QUAL_ROOTPUBKEY_INITIATED;
      }
    } else if (isRemoval(r)) {
      return CKR_DEVICE_REMOVED;
    }
  }

  // The objects that stand for the part. No root public key is ever
  // recognised as one.
  {
    // One recognised key is enough, so the walk stops at the first.
    PointerList keys(8);
    const long r = objectsOfType(pApp, kFilterPrivateKeys, keys);
    if (const CK_RV rv = searchOutcome(r)) return rv;
    for (__ListPosition* p = keys.GetHeadPosition(); p;) {
      void* h = PointerList::GetNext(p);
      if (h && IsQualifiedPrivateKey(pApp, h)) {
        *flags |= CKF_KARVEN_QUAL_USERPRVKEY_VISIBLE;
        break;
      }
    }
  }
  {
    PointerList certs(8);
    const long r = objectsOfType(pApp, kFilterCertificates, certs);
    if (const CK_RV rv = searchOutcome(r)) return rv;
    for (__ListPosition* p = certs.GetHeadPosition(); p;) {
      void* h = PointerList::GetNext(p);
      if (h && IsQualifiedCertificate(pApp, h)) {
        *flags |= CKF_KARVEN_QUAL_USERCERT_VISIBLE;
        break;
      }
    }
  }
  {
    PointerList publicKeys(8);
    // This search adds no flag, but it can still end the call with CKR_HOST_MEMORY or
    // CKR_DEVICE_REMOVED.
    const long r = objectsOfType(pApp, kFilterPublicKeys, publicKeys);
    if (const CK_RV rv = searchOutcome(r)) return rv;
  }
  return CKR_OK;
}

CK_RV SCardManager::GetQualifiedPartCharacteristics_CosmopolIC(SCPkcs15App* pApp, CK_ULONG* flags, bool full)
{
  QUALIFIED_ASSERT(pApp != nullptr, "pApp != NULL");
  QUALIFIED_ASSERT(flags != nullptr, "flags != NULL");
  *flags = 0;
  SCPkcs15AuthObject* pin = nullptr;
  if (FindPinForQualifiedPrivateKey(pApp, &pin) == 0 && pin)
    *flags |= kCosmopolICPinFlags;
  else if (!full)
    return CKR_OK;

  PointerList keys(8);
  // Runs before the test for a missing PIN, so with `full` set a removed card or lack of memory is
  // still reported when there is no PIN.
  const long r = objectsOfType(pApp, kFilterPrivateKeys, keys);
  if (const CK_RV rv = searchOutcome(r)) return rv;
  // Without a qualified PIN no key is the qualified key.
  if (!pin) return CKR_OK;
  // The first key that requires user consent and shares the PIN's authId decides the result; later
  // keys are not looked at.
  for (__ListPosition* p = keys.GetHeadPosition(); p;) {
    void* h = PointerList::GetNext(p);
    if (!h || !keyOfPin(pApp, h, pin)) continue;
    *flags |= kAllKeyFlags;
    void* cert = nullptr;
    // Without a matching certificate the key flags stay as they are, and a failed lookup does not
    // fail the call. With one, the directory's ACTIVATED flag and the remaining certificate flags
    // are added.
    if (pApp->FindMatchingCertificate(h, &cert, kAllMatchingMethods) == 0 && cert) *flags |= kKeyAndCertFlags;
    break;
  }
  return CKR_OK;
}
