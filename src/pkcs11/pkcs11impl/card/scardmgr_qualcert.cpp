// The qualified certificate file of SetCOS 4.4.1 cards (3F00 DF01 C000):
// personalisation prepares it, the module writes the certificate of the
// qualified key into it once and registers it as a certificate object, and
// destroying or changing the qualified objects goes only as far as the
// file's access conditions let the user PIN go. Every other object, and
// every other card, is left to the token's ordinary operation
// (kQualifiedNotHandled).
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "libpkcs15/objectattr.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15certificatelist.h"
#include "libpkcs15/scpkcs15err.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "libpkcs15/siggapp.h"
#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_path.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

#define QUALIFIED_ASSERT(cond, text)                                                                              \
  do {                                                                                                            \
    if (!(cond))                                                                                                  \
      throw ZirizException(std::string("Assertion " text " failed in src/pkcs11/pkcs11impl/scardmgr"), __LINE__); \
  } while (0)

namespace {

constexpr int kCardSetCos441 = 1;

// Bits of the access word.
constexpr long kSysUpdate = 0x0001, kSysDelete = 0x0002, kSysCreate = 0x0004;
constexpr long kUserUpdate = 0x0010, kUserDelete = 0x0020, kUserCreate = 0x0040;
constexpr long kFileAbsent = 0x2000, kFileInInit = 0x4000, kDirInInit = 0x8000;
constexpr long kConditionsUnknown = 0xFFFF;

constexpr unsigned kLeadingBytes = 32;

struct HeaderDeleter {
  void operator()(SCFileHeader* h) const { SCFileHeader::Destroy(h); }
};
using HeaderPtr = std::unique_ptr<SCFileHeader, HeaderDeleter>;

// A header the card sent, or null (the driver's "no header" marker too).
SCFileHeader* usable(SCFileHeader* h) { return h == SCFileHeader::NoneMarker() ? nullptr : h; }

SCCard* cardOf(SCPkcs15App* app) { return app->GetODF().GetCard(); }

int cardTypeOf(SCCard* card)
{
  if (!card) return -1;
  SCCardInfo_t info;
  std::memset(&info, 0, sizeof info);
  if (card->GetCardInfo(&info) != 0) return -1;
  return static_cast<int>(info.cardType);
}

bool isRemoval(long code)
{
  return code == SC_E_NO_SMARTCARD || code == SC_E_CARD_REMOVED || code == SC_E_READER_NOT_AVAILABLE;
}

// A failed write or resize of the certificate file, as the token reports it.
CK_RV writeFailure(long code)
{
  if (code == SC_E_ACCESS_DENIED) return CKR_USER_NOT_LOGGED_IN;
  if (code == SC_E_FILE_NOT_FOUND) return CKR_KARVEN_QUALIFIED_TOKEN_NOT_INITIATED;
  if (isRemoval(code)) return CKR_DEVICE_REMOVED;
  if (code == SC_E_FILE_TOO_SMALL) return CKR_DEVICE_MEMORY;
  if (code == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
  return CKR_DEVICE_ERROR;
}

CK_RV mapped(long code) { return SCardManager::MapToPkcs11Error(code, false); }

// Registers the existing file at `path` as a new certificate object of the
// application: a record in a certificate directory (with SC_CREATE_SYSTEM
// one bound to the SO PIN or system key where there is one), the list's
// attributes on it, the directory written. The value is the file as it is:
// value attributes of the list are not set again, so the file is not
// rewritten.
long registerCertificateFile(SCPkcs15App* app, const SCPath& path, SCPkcs15ObjectAttributeList* attrs, void** out,
                             std::uint32_t options)
{
  *out = nullptr;
  if ((app->GetFlags() & SCPkcs15App::FLAG_WRITABLE) == 0) return SC_E_WRITE_PROTECTED;
  TypedPointerList<SCPkcs15PathObjectInfo>* lists = app->GetDirectoryList(0xA4);
  SCPkcs15CertificateList* list = nullptr;
  if (lists) {
    for (__ListPosition* p = lists->GetHeadPosition(); p;) {
      auto* f = dynamic_cast<SCPkcs15CertificateList*>(TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p));
      if (!f) continue;
      if (!list) list = f;
      if ((options & SCPkcs15App::SC_CREATE_SYSTEM) && app->IsSystemDirectoryFile(f, nullptr, nullptr)) {
        list = f;
        break;
      }
    }
  }
  // Without a certificate directory nothing can name the file.
  if (!list) return SC_E_PKCS15_UNSUPPORTED_OBJECT;

  const bool so = app->IsSOPinPresent();
  const unsigned long long directoryTemplate =
      (options & SCPkcs15App::SC_CREATE_SYSTEM) ? (so ? 0xBB01 : 0xB001) : (so ? 0x88F1 : 0x80F1);
  list->SetCreationParams(SC_FLS_ACTIVATED, directoryTemplate, app->GetSecurityInfo());
  void* record = nullptr;
  long r = list->CreateNewObject(&record, 0);
  if (r < 0) return r;
  try {
    r = list->AddNewIndirectCertObjectValue(&path, record);
    // A key identifier that named the certificate becomes its identifier.
    const bool keyIdNames = !attrs->FindAttribute(SC_ATTR_ANY_ID) && !attrs->FindAttribute(SC_ATTR_CERT_ID);
    for (__ListPosition* p = attrs->GetHeadPosition(); p && r >= 0;) {
      const SCPkcs15ObjectAttribute* a = TypedPointerList<SCPkcs15ObjectAttribute>::GetNext(p);
      const SCPkcs15AttributeType type = a->GetType();
      if (type == SC_ATTR_OBJECT_TYPE || type == SC_ATTR_X509_VALUE || type == SC_ATTR_ANY_VALUE) continue;
      if (type == SC_ATTR_KEY_ID) {
        if (!keyIdNames) continue;
        SCPkcs15ObjectAttribute id(SC_ATTR_CERT_ID);
        if (!id.SetData(a->GetData(), a->GetLength())) {
          r = SC_E_NO_MEMORY;
          break;
        }
        r = list->SetObjectAttribute(&id, record);
        continue;
      }
      r = list->SetObjectAttribute(a, record);
      // What the certificate itself says may be refused as an entry value.
      if (r == SC_E_PKCS15_INVALID_ATTR_VALUE &&
          (type == SC_ATTR_X509_SUBJECT || type == SC_ATTR_X509_ISSUER || type == SC_ATTR_X509_SERIAL_NUMBER ||
           type == SC_ATTR_ANY_SUBJECT))
        r = 0;
    }
    if (r >= 0) r = list->UpdateObject(record);
  } catch (const std::bad_alloc&) {
    r = SC_E_NO_MEMORY;
  }
  if (r < 0) {
    list->DeleteNewObject(record);
    return r;
  }
  *out = record;
  return 0;
}

// The identifier of a new object: generic, else certificate, else key id.
const SCPkcs15ObjectAttribute* newObjectId(const SCPkcs15ObjectAttributeList* attrs)
{
  for (SCPkcs15AttributeType t : {SC_ATTR_ANY_ID, SC_ATTR_CERT_ID, SC_ATTR_KEY_ID})
    if (const SCPkcs15ObjectAttribute* a = attrs->FindAttribute(t)) return a;
  return nullptr;
}

// Whether the user PIN may change the file: it may update it, or delete and
// re-create it.
bool userMayChange(long word)
{
  return (word & kUserUpdate) || ((word & kUserDelete) && (word & kUserCreate));
}

}  // namespace

long SCardManager::IsQualifiedCertificateInitialized(SCCard* pCard)
{
  QUALIFIED_ASSERT(pCard != nullptr, "pCard != NULL");
  SCTransactionGuard guard(*pCard, true);
  unsigned char lead[kLeadingBytes];
  std::memset(lead, 0xFF, sizeof lead);
  unsigned short count = 0;
  const unsigned short* path = SiggApp::GetUserCertificateFilePath(&count);
  SCFileHeader* raw = nullptr;
  const long r = pCard->SelectFileByPath(path, count, &raw);
  HeaderPtr header(usable(raw));
  if (r != 0) {
    if (r != SC_E_FILE_NOT_FOUND && r < 0) return r;
  } else if (header && header->GetSize() > 0) {
    const unsigned short size = header->GetSize();
    const unsigned short n = size < kLeadingBytes ? size : static_cast<unsigned short>(kLeadingBytes);
    // A part read: the whole-file read refuses a file larger than the buffer.
    const long read = pCard->ReadBinaryFilePart(0, lead, n);
    if (read < 0 && read != SC_E_FILE_NOT_FOUND) return read;
    // Bytes the card did not deliver stay blank.
    if (read >= 0 && read < n) std::memset(lead + read, 0xFF, n - static_cast<unsigned short>(read));
  }
  for (unsigned char b : lead)
    if (b != 0x00 && b != 0xFF) return 1;
  return 0;
}

long SCardManager::AnalyzeQualifiedCertificateFileAccessConditions(SCPkcs15App* pApp)
{
  QUALIFIED_ASSERT(pApp != nullptr, "pPkcs15App != NULL");
  SCCard* card = cardOf(pApp);
  if (!card) return SC_E_NO_SMARTCARD;
  SCTransactionGuard guard(*card, true);
  unsigned short count = 0;
  const unsigned short* certPath = SiggApp::GetUserCertificateFilePath(&count);
  const unsigned short dirCount = static_cast<unsigned short>(count - 1);

  SCFileHeader* raw = nullptr;
  long r = card->ChangeDirByPath(certPath, dirCount, &raw);
  HeaderPtr dirHeader(usable(raw));
  if (r == SC_E_FILE_NOT_FOUND) return kFileAbsent;
  if (r < 0) return r;

  raw = nullptr;
  r = card->SelectFileById(certPath[count - 1], &raw);
  HeaderPtr fileHeader(usable(raw));
  bool present = true;
  if (r == SC_E_FILE_NOT_FOUND) {
    present = false;
    fileHeader.reset();
  } else if (r < 0) {
    return r;
  }

  const SCSecurityObjectInfo& security = pApp->GetSecurityInfo();
  SCAccessInfo fileOps[2];
  fileOps[0].operation = SC_AK_UPDATE;
  fileOps[1].operation = SC_AK_DELETE;
  SCAccessInfo create;
  create.operation = SC_AK_CREATE_EF;
  if (present) {
    SCFileHeader* headers[2] = {fileHeader.get(), dirHeader.get()};
    r = card->AnalyseAccessConditions(certPath, count, fileOps, 2, headers, 2, false, &security);
    if (r < 0) return r;
  }
  SCFileHeader* dirHeaders[1] = {dirHeader.get()};
  r = card->AnalyseAccessConditions(certPath, dirCount, &create, 1, dirHeaders, 1, false, &security);
  if (r < 0) return r;

  long word = 0;
  if (dirHeader && dirHeader->GetLifeStatus() == SC_FLS_INITIALISATION) word |= kDirInInit;
  if (present && fileHeader && fileHeader->GetLifeStatus() == SC_FLS_INITIALISATION) word |= kFileInInit;
  if (!present) word |= kFileAbsent;

  struct Owner {
    unsigned char ref;
    std::uint16_t base;
    long update, remove, make;
  };
  const Owner owners[] = {
      {security.getUserPinRef(), 0xC000, kUserUpdate, kUserDelete, kUserCreate},
      {security.getSysKeyRef(), 0x8000, kSysUpdate, kSysDelete, kSysCreate},
  };
  for (const Owner& o : owners) {
    if (o.ref == SC_REF_NONE) continue;
    const std::uint16_t condition = static_cast<std::uint16_t>(o.base | o.ref);
    if (present && fileOps[0].IsConditionPresent(condition)) word |= o.update;
    if (present && fileOps[1].IsConditionPresent(condition)) word |= o.remove;
    if (create.IsConditionPresent(condition)) word |= o.make;
  }
  return word;
}

CK_RV SCardManager::WriteQualifiedCertificate(SCPkcs15App* pApp, SCPkcs15ObjectAttributeList* attrList,
                                              void** phNewCert, long accessWord)
{
  QUALIFIED_ASSERT(pApp != nullptr, "pApp != NULL");
  QUALIFIED_ASSERT(attrList != nullptr, "attrList != NULL");
  QUALIFIED_ASSERT(phNewCert != nullptr, "phNewCert != NULL");
  *phNewCert = nullptr;
  SCCard* card = cardOf(pApp);
  if (!card) return CKR_DEVICE_REMOVED;
  SCTransactionGuard guard(*card, true);

  // A certificate is written once.
  if (IsQualifiedCertificateInitialized(card) == 1) return CKR_TOKEN_WRITE_PROTECTED;

  SiggApp sigg(card);
  long r = sigg.ChangeDirToSigg();
  if (r == SC_E_FILE_NOT_FOUND) return CKR_TOKEN_WRITE_PROTECTED;
  if (isRemoval(r)) return CKR_DEVICE_REMOVED;
  if (r != 0) return CKR_DEVICE_ERROR;

  const SCPkcs15ObjectAttribute* value = attrList->FindAttribute(SC_ATTR_ANY_VALUE);
  if (!value) value = attrList->FindAttribute(SC_ATTR_X509_VALUE);
  if (!value) return CKR_TEMPLATE_INCOMPLETE;
  // An empty value is no certificate: nothing would be written but a blank
  // file registered as one.
  if (value->GetLength() == 0 || !value->GetData()) return CKR_ATTRIBUTE_VALUE_INVALID;
  QUALIFIED_ASSERT(value->GetLength() <= 0xFFFFu, "valuelen <= (uint16)~0L");
  const unsigned short length = static_cast<unsigned short>(value->GetLength());
  // The SigG application takes a writable buffer; the list keeps its own.
  std::vector<unsigned char> data(value->GetData(), value->GetData() + length);

  unsigned short count = 0;
  const unsigned short* certPath = SiggApp::GetUserCertificateFilePath(&count);
  const unsigned short certId = certPath[count - 1];
  // On SetCOS 4.4.1 resizing deletes and re-creates the file: the rights to
  // delete it and to create a file in the directory are needed.
  auto resizeAndWrite = [&]() {
    long w = card->ResizeBinaryFile(certId, length, nullptr);
    if (w == 0) w = card->SelectFileById(certId, nullptr);
    if (w == 0) w = card->WriteBinaryFile(data.data(), length);
    return w;
  };
  auto writeOnly = [&]() {
    long w = card->SelectFileById(certId, nullptr);
    if (w == 0) w = card->WriteBinaryFile(data.data(), length);
    return w;
  };
  if (accessWord == kConditionsUnknown) {
    r = sigg.UpdateUserCertificateFile(data.data(), length);
  } else if (accessWord & kFileAbsent) {
    return CKR_TOKEN_WRITE_PROTECTED;
  } else if ((accessWord & (kUserUpdate | kUserDelete | kUserCreate)) == (kUserUpdate | kUserDelete | kUserCreate)) {
    r = resizeAndWrite();
  } else if (!(accessWord & kUserUpdate)) {
    return CKR_TOKEN_WRITE_PROTECTED;
  } else if ((accessWord & (kSysUpdate | kSysDelete | kSysCreate)) == (kSysUpdate | kSysDelete | kSysCreate)) {
    r = resizeAndWrite();
  } else {
    r = writeOnly();
  }
  if (r != 0) return writeFailure(r);

  try {
    // Neither private nor modifiable, unless the caller said otherwise.
    if (!attrList->FindAttribute(SC_ATTR_OBJECT_FLAGS) &&
        !attrList->AddFlagsAttribute(SC_ATTR_OBJECT_FLAGS, 0, 0xFFFFFFFFu))
      return CKR_HOST_MEMORY;
    const SCPath path(certPath, count);
    const std::uint32_t option =
        (accessWord & kUserUpdate) ? 0u : static_cast<std::uint32_t>(SCPkcs15App::SC_CREATE_SYSTEM);
    r = registerCertificateFile(pApp, path, attrList, phNewCert, option);
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
  return r < 0 ? mapped(r) : CKR_OK;
}

CK_RV SCardManager::CreateQualifiedCertificateIfNeeded(SCPkcs15App* pApp, SCPkcs15ObjectAttributeList* attrList,
                                                       void** phNewCert)
{
  QUALIFIED_ASSERT(pApp != nullptr, "pApp != NULL");
  QUALIFIED_ASSERT(attrList != nullptr, "pAttrList != NULL");
  QUALIFIED_ASSERT(phNewCert != nullptr, "phNewCert != NULL");
  const SCPkcs15ObjectAttribute* id = newObjectId(attrList);
  if (!id || id->GetLength() == 0 || !id->GetData()) return kQualifiedNotHandled;

  PointerList matches(8);
  long r;
  try {
    SCPkcs15ObjectAttributeList criteria;
    if (!criteria.AddBinaryAttribute(SC_ATTR_ANY_ID, id->GetData(), id->GetLength())) return CKR_HOST_MEMORY;
    r = pApp->FindObjects(&criteria, matches, false);
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
  if (r < 0) return mapped(r);
  if (r == 0 || matches.GetCount() == 0) return kQualifiedNotHandled;

  SCCard* card = cardOf(pApp);
  bool qualifiedKey = false;
  for (__ListPosition* p = matches.GetHeadPosition(); p;) {
    void* h = PointerList::GetNext(p);
    if (!h) continue;
    const long type = pApp->GetObjectType(h);
    if (type < 0) return mapped(type);
    const long kind = (type >> 8) & 0xFFFF;
    if (kind == 0x0101 && IsQualifiedPrivateKey(pApp, h)) {
      qualifiedKey = true;
    } else if (kind == 0x0002 && IsQualifiedCertificate(pApp, h) && card &&
               IsQualifiedCertificateInitialized(card) == 1) {
      // The qualified certificate is in place: the new one is ordinary.
      return kQualifiedNotHandled;
    }
  }
  if (!qualifiedKey) return kQualifiedNotHandled;

  const long word = AnalyzeQualifiedCertificateFileAccessConditions(pApp);
  if (word < 0 || !(word & kUserUpdate)) return kQualifiedNotHandled;
  return WriteQualifiedCertificate(pApp, attrList, phNewCert, word);
}

CK_RV SCardManager::DestroyQualifiedObject(SCPkcs15App* pApp, void* hObject)
{
  QUALIFIED_ASSERT(pApp != nullptr, "pApp != NULL");
  QUALIFIED_ASSERT(hObject != nullptr, "hObject != NULL");
  SCCard* card = cardOf(pApp);
  if (cardTypeOf(card) != kCardSetCos441) return kQualifiedNotHandled;
  if (IsQualifiedPrivateKey(pApp, hObject)) return CKR_TOKEN_WRITE_PROTECTED;
  if (!IsQualifiedCertificate(pApp, hObject)) return kQualifiedNotHandled;

  SCTransactionGuard guard(*card, true);
  const long word = AnalyzeQualifiedCertificateFileAccessConditions(pApp);
  if (word < 0) return kQualifiedNotHandled;
  if (!userMayChange(word)) return CKR_TOKEN_WRITE_PROTECTED;
  SiggApp sigg(card);
  // The file is erased from its directory, whatever the analysis left selected.
  long r = sigg.ChangeDirToSigg();
  if (r >= 0) r = sigg.EraseUserCertificateFile();
  if (r < 0) return mapped(r);
  r = pApp->DestroyObject(hObject, false);  // the file stays, only its entry goes
  return r < 0 ? mapped(r) : CKR_OK;
}

CK_RV SCardManager::UpdateQualifiedObject(SCPkcs15App* pApp, void* hObject, SCPkcs15ObjectAttributeList* attrList)
{
  QUALIFIED_ASSERT(pApp != nullptr, "pApp != NULL");
  QUALIFIED_ASSERT(hObject != nullptr, "hObject != NULL");
  QUALIFIED_ASSERT(attrList != nullptr, "pAttrList != NULL");
  SCCard* card = cardOf(pApp);
  if (cardTypeOf(card) != kCardSetCos441) return kQualifiedNotHandled;
  if (IsQualifiedPrivateKey(pApp, hObject)) return CKR_TOKEN_WRITE_PROTECTED;
  if (!IsQualifiedCertificate(pApp, hObject)) return kQualifiedNotHandled;

  SCTransactionGuard guard(*card, true);
  const long word = AnalyzeQualifiedCertificateFileAccessConditions(pApp);
  if (word < 0) return kQualifiedNotHandled;
  if (!userMayChange(word)) return CKR_TOKEN_WRITE_PROTECTED;
  const long r = pApp->UpdateObject(hObject, attrList);
  if (r == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
  if (r == SC_E_PKCS15_INVALID_HANDLE) return CKR_OBJECT_HANDLE_INVALID;
  return r < 0 ? mapped(r) : CKR_OK;
}
