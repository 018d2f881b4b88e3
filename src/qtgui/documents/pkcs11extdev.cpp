#include "documents/pkcs11extdev.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "libut/Logger.h"
#include "src/pkcs11/pkcs11attrsize.h"
#include "libut/StrUtils.h"

namespace {

// Handles read per C_FindObjects call.
constexpr CK_ULONG kPortion = 25;
// The first slot count asked about, before the module tells its own.
constexpr CK_ULONG kFirstSlotGuess = 25;

CK_BBOOL kTrue = CK_TRUE;

void logDebug(const std::string& text)
{
  Logger& log = Logger::get();
  if (log.enabled && log.level >= ILogger::Debug)
    log.debug(text.c_str(), "PKCS11");
}

// The template of a token's X.509 certificate that the search and the
// creation share: class, token object, the label when given, the type, then
// the subject, identifier, issuer and serial number when given; room for
// two more.
struct CertificateTemplate {
  CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
  CK_CERTIFICATE_TYPE x509 = CKC_X_509;
  CK_ATTRIBUTE t[10];
  int n = 0;

  CertificateTemplate(const char* label, const unsigned char* id, int idLength, const unsigned char* subject,
                      unsigned long subjectLength, const unsigned char* issuer, unsigned long issuerLength,
                      const unsigned char* serialNumber, unsigned long serialNumberLength)
  {
    add(CKA_CLASS, &certificateClass, sizeof certificateClass);
    add(CKA_TOKEN, &kTrue, sizeof kTrue);
    if (label != nullptr)
      add(CKA_LABEL, label, std::strlen(label));
    add(CKA_CERTIFICATE_TYPE, &x509, sizeof x509);
    if (subject != nullptr && subjectLength != 0)
      add(CKA_SUBJECT, subject, subjectLength);
    if (id != nullptr && idLength > 0)
      add(CKA_ID, id, static_cast<CK_ULONG>(idLength));
    if (issuer != nullptr && issuerLength != 0)
      add(CKA_ISSUER, issuer, issuerLength);
    if (serialNumber != nullptr && serialNumberLength != 0)
      add(CKA_SERIAL_NUMBER, serialNumber, serialNumberLength);
  }
  CertificateTemplate(const CertificateTemplate&) = delete;
  CertificateTemplate& operator=(const CertificateTemplate&) = delete;

  void add(CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length)
  {
    PKCS11Device::addAttribute(t, n++, type, value, length);
  }
};

// A zero-filled byte array that is overwritten with zeros before it goes.
class WipedBytes {
public:
  explicit WipedBytes(CK_ULONG size) : bytes_(new char[size]()), size_(size) {}
  ~WipedBytes() { reset(); }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;

  char* get() const { return bytes_; }
  char* release()
  {
    char* p = bytes_;
    bytes_ = nullptr;
    return p;
  }
  void reset()
  {
    if (bytes_ != nullptr) {
      ZeroizeMemory(bytes_, size_);
      delete[] bytes_;
      bytes_ = nullptr;
    }
  }

private:
  char* bytes_;
  CK_ULONG size_;
};

CK_UTF8CHAR_PTR utf8(const void* text) { return static_cast<CK_UTF8CHAR_PTR>(const_cast<void*>(text)); }

CK_ULONG length(int n) { return n > 0 ? static_cast<CK_ULONG>(n) : 0; }

}  // namespace

PKCS11ExtDevice::PKCS11ExtDevice()
{
  libLoaded = false;
  slotList.clear();
  slotNum = 0;
  lastRv = CKR_OK;
  isSession = -1;
  loggedIn = 0;
}

int PKCS11ExtDevice::moduleFailed()
{
  if (lastRv == CKR_OK)
    lastRv = CKR_GENERAL_ERROR;
  return E_P11D_PKCS;
}

int PKCS11ExtDevice::initLib(const char* path)
{
  if (isSession != -1 && isSession < slotNum && functions() != nullptr)
    functions()->C_CloseSession(hSession);  // the device is reset whatever the module answers
  isSession = -1;
  loggedIn = 0;
  slotList.clear();
  slotNum = 0;
  libLoaded = false;
  if (path == nullptr) {
    module.reset();
    libPath.clear();
    return 0;
  }

  // The device's own calls take no cross-process lock: the module runs with
  // OS locking (or was set up by the core, which serialises its own calls).
  useOsLocking = true;
  syncName = convertPathToSyncName(path);
  std::shared_ptr<PKCS11LibInfo> record;
  if (getHandle(path, record)) {
    module = record;
    libPath = path;
    libLoaded = true;
    return 0;
  }
  module.reset();

  void* handle = dlopen(path, RTLD_NOW);
  if (handle == nullptr) {
    const char* why = dlerror();
    logDebug(std::string("Open shared library error: ") + (why != nullptr ? why : ""));
    return E_P11D_LOAD;
  }
  logDebug("Library opened correctly");
  // From here the record owns the open of the library.
  auto loaded = std::make_shared<PKCS11LibInfo>();
  loaded->handle = handle;
  auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle, "C_GetFunctionList"));
  if (getList == nullptr)
    return E_P11D_NO_INTERFACE;
  CK_FUNCTION_LIST_PTR list = nullptr;
  lastRv = getList(&list);
  if (lastRv != CKR_OK || list == nullptr)
    return moduleFailed();
  CK_C_INITIALIZE_ARGS args;
  std::memset(&args, 0, sizeof args);
  args.flags = CKF_OS_LOCKING_OK;
  lastRv = list->C_Initialize(&args);
  if (lastRv != CKR_OK && lastRv != CKR_CRYPTOKI_ALREADY_INITIALIZED)
    return E_P11D_PKCS;
  loaded->functions = *list;
  putHandle(path, loaded);
  module = loaded;
  libPath = path;
  libLoaded = true;
  return 0;
}

int PKCS11ExtDevice::initSlots(int tokenPresent)
{
  if (!slotList.empty() || slotNum != 0) {
    if (isSession != -1)
      (void)closeSession();
    slotList.clear();
  }
  slotNum = 0;
  if (functions() == nullptr) {
    lastRv = CKR_CRYPTOKI_NOT_INITIALIZED;
    return E_P11D_PKCS;
  }
  const CK_BBOOL present = tokenPresent != 0 ? CK_TRUE : CK_FALSE;
  CK_ULONG n = kFirstSlotGuess;
  lastRv = functions()->C_GetSlotList(present, nullptr, &n);
  if (lastRv != CKR_OK)
    return lastRv == CKR_BUFFER_TOO_SMALL ? E_P11D_MEMORY : E_P11D_PKCS;
  if (n == 0)
    return 0;
  if (n > kMaxSlots)
    return moduleFailed();

  std::vector<CK_SLOT_ID> slots(n);
  CK_ULONG got = n;
  lastRv = functions()->C_GetSlotList(present, slots.data(), &got);
  if (lastRv == CKR_BUFFER_TOO_SMALL) {
    // Slots appeared between the two calls: fetch the longer list as it is.
    if (got <= n || got > kMaxSlots)
      return moduleFailed();
    std::vector<CK_SLOT_ID> more(got);
    CK_ULONG again = got;
    lastRv = functions()->C_GetSlotList(present, more.data(), &again);
    if (lastRv != CKR_OK || again > got)
      return moduleFailed();
    more.resize(again);
    slotList.swap(more);
    slotNum = static_cast<int32_t>(slotList.size());
    return 0;
  }
  if (lastRv != CKR_OK)
    return E_P11D_PKCS;
  if (got > n)
    return moduleFailed();  // more entries than the room given
  slots.resize(got);

  std::vector<CK_SLOT_ID> sorted(slots);
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    // A module that names a slot twice: keep each identifier once, ascending.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    slots.swap(sorted);
  }
  slotList.swap(slots);
  slotNum = static_cast<int32_t>(slotList.size());
  return 0;
}

int PKCS11ExtDevice::getSlotInfo(int slotIndex, CK_SLOT_INFO* info)
{
  if (slotIndex < 0 || slotIndex >= slotNum || functions() == nullptr)
    return E_P11D_SLOT_INDEX;
  lastRv = functions()->C_GetSlotInfo(slotList[static_cast<std::size_t>(slotIndex)], info);
  return lastRv == CKR_OK ? 0 : E_P11D_PKCS;
}

int PKCS11ExtDevice::changePIN(const unsigned char* oldPin, int oldLength, const unsigned char* newPin,
                               int newLength)
{
  if (isSession == -1 || hSession == 0 || functions() == nullptr)
    return E_P11D_NO_SESSION;
  lastRv = functions()->C_SetPIN(hSession, utf8(oldPin), length(oldLength), utf8(newPin), length(newLength));
  return lastRv == CKR_OK ? 0 : E_P11D_PKCS;
}

int PKCS11ExtDevice::changePIN(const unsigned char* oldPin, int oldLength, const unsigned char* newPin,
                               int newLength, unsigned int)
{
  return changePIN(oldPin, oldLength, newPin, newLength);
}

int PKCS11ExtDevice::openSession(int slotIndex, int readOnly)
{
  if (slotIndex < 0 || slotIndex >= slotNum || functions() == nullptr)
    return E_P11D_SLOT_INDEX;
  if (isSession != -1)
    return E_P11D_SESSION_EXISTS;
  const CK_FLAGS flags = readOnly != 0 ? CKF_SERIAL_SESSION : (CKF_SERIAL_SESSION | CKF_RW_SESSION);
  CK_SESSION_HANDLE session = 0;
  lastRv = functions()->C_OpenSession(slotList[static_cast<std::size_t>(slotIndex)], flags, nullptr, nullptr,
                                      &session);
  if (lastRv != CKR_OK)
    return E_P11D_PKCS;
  hSession = session;
  isSession = slotIndex;
  readOnlySession = readOnly != 0;
  return 0;
}

int PKCS11ExtDevice::openSession(int slotIndex, CK_SESSION_HANDLE* session, int readOnly)
{
  if (slotIndex < 0 || slotIndex >= slotNum || functions() == nullptr)
    return E_P11D_SLOT_INDEX;
  if (session == nullptr)
    return E_P11D_PARAMS;
  const CK_FLAGS flags = readOnly != 0 ? CKF_SERIAL_SESSION : (CKF_SERIAL_SESSION | CKF_RW_SESSION);
  lastRv = functions()->C_OpenSession(slotList[static_cast<std::size_t>(slotIndex)], flags, nullptr, nullptr,
                                      session);
  return lastRv == CKR_OK ? 0 : E_P11D_PKCS;
}

int PKCS11ExtDevice::login(const char* pin, int pinLength, CK_USER_TYPE userType)
{
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  return loginOnSession(pin, pinLength, &hSession, userType);
}

int PKCS11ExtDevice::loginOnSession(const char* pin, int pinLength, CK_SESSION_HANDLE* session,
                                    CK_USER_TYPE userType)
{
  if (session == nullptr || functions() == nullptr)
    return E_P11D_NO_SESSION;
  lastRv = functions()->C_Login(*session, userType, utf8(pin), length(pinLength));
  if (lastRv != CKR_OK && lastRv != CKR_USER_ALREADY_LOGGED_IN)
    return E_P11D_PKCS;
  loggedIn = 1;
  return 0;
}

int PKCS11ExtDevice::logout()
{
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  lastRv = functions()->C_Logout(hSession);
  if (lastRv == CKR_OK) {
    loggedIn = 0;
    return 0;
  }
  // The session is gone or was not logged in: in either case nobody is.
  if (lastRv == CKR_SESSION_HANDLE_INVALID || lastRv == CKR_USER_NOT_LOGGED_IN)
    loggedIn = 0;
  return E_P11D_PKCS;
}

int PKCS11ExtDevice::logout(CK_SESSION_HANDLE session)
{
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  lastRv = functions()->C_Logout(session);
  return lastRv == CKR_OK ? 0 : E_P11D_PKCS;
}

int PKCS11ExtDevice::getObjectAttribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, char** value,
                                        unsigned long& valueLength)
{
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  if (value == nullptr)
    return E_P11D_PARAMS;
  const CK_ULONG size = firstAttributeBufferSize(type);
  CK_ULONG need = 0;
  {
    WipedBytes first(size);
    CK_ATTRIBUTE a = {type, first.get(), size};
    lastRv = functions()->C_GetAttributeValue(hSession, object, &a, 1);
    if (lastRv == CKR_OK) {
      if (a.ulValueLen == 0)
        return E_P11D_NO_ATTRIBUTE;
      if (a.ulValueLen <= size) {
        char* copy = new char[a.ulValueLen];
        std::memcpy(copy, first.get(), a.ulValueLen);
        *value = copy;
        valueLength = a.ulValueLen;
        return 0;
      }
      // Success with a length beyond the buffer: the value did not fit, and
      // nothing past the buffer is read; the value is fetched as if the
      // module had said so.
    } else if (lastRv != CKR_BUFFER_TOO_SMALL) {
      return E_P11D_PKCS;
    }
    need = a.ulValueLen;
  }

  // A length that does not exceed the first buffer tells nothing: ask for it.
  if (need == CK_UNAVAILABLE_INFORMATION || need <= size) {
    CK_ATTRIBUTE q = {type, nullptr, 0};
    lastRv = functions()->C_GetAttributeValue(hSession, object, &q, 1);
    if (lastRv != CKR_OK || q.ulValueLen == CK_UNAVAILABLE_INFORMATION)
      return moduleFailed();
    if (q.ulValueLen == 0)
      return E_P11D_NO_ATTRIBUTE;
    need = q.ulValueLen;
  }
  if (need > kMaxAttributeLength)
    return moduleFailed();

  WipedBytes full(need);
  CK_ATTRIBUTE a = {type, full.get(), need};
  lastRv = functions()->C_GetAttributeValue(hSession, object, &a, 1);
  if (lastRv != CKR_OK || a.ulValueLen > need)
    return moduleFailed();
  if (a.ulValueLen == 0)
    return E_P11D_NO_ATTRIBUTE;
  *value = full.release();
  valueLength = a.ulValueLen;
  return 0;
}

int PKCS11ExtDevice::findCertificates(std::vector<CK_OBJECT_HANDLE>& out, const char* label,
                                      const unsigned char* id, int idLength, const unsigned char* subject,
                                      unsigned long subjectLength, const unsigned char* issuer,
                                      unsigned long issuerLength, const unsigned char* serialNumber,
                                      unsigned long serialNumberLength, bool privateOnly)
{
  CertificateTemplate c(label, id, idLength, subject, subjectLength, issuer, issuerLength, serialNumber,
                        serialNumberLength);
  if (privateOnly)
    c.add(CKA_PRIVATE, &kTrue, sizeof kTrue);

  lastRv = functions()->C_FindObjectsInit(hSession, c.t, static_cast<CK_ULONG>(c.n));
  if (lastRv != CKR_OK)
    return E_P11D_PKCS;
  const std::size_t before = out.size();
  for (;;) {
    // A portion of 25 asks for the next; a shorter one ends the search.
    out.resize(out.size() + kPortion);
    CK_ULONG got = 0;
    lastRv = functions()->C_FindObjects(hSession, out.data() + out.size() - kPortion, kPortion, &got);
    const bool bad = lastRv != CKR_OK || got > kPortion || out.size() - kPortion - before + got > kMaxSearchHandles;
    out.resize(out.size() - kPortion + std::min(got, kPortion));
    if (bad) {
      functions()->C_FindObjectsFinal(hSession);
      out.resize(before);
      return moduleFailed();
    }
    if (got < kPortion)
      break;
  }
  lastRv = functions()->C_FindObjectsFinal(hSession);
  if (lastRv != CKR_OK) {
    out.resize(before);
    return E_P11D_PKCS;
  }
  return 0;
}

int PKCS11ExtDevice::getAllKeyCertHandles(CK_OBJECT_HANDLE** handles, unsigned long& count, const char* label,
                                          const unsigned char* id, int idLength, const unsigned char* subject,
                                          unsigned long subjectLength, const unsigned char* issuer,
                                          unsigned long issuerLength, const unsigned char* serialNumber,
                                          unsigned long serialNumberLength, bool privateOnly)
{
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  count = 0;
  if (handles == nullptr)
    return E_P11D_PARAMS;
  std::vector<CK_OBJECT_HANDLE> found;
  const int rc = findCertificates(found, label, id, idLength, subject, subjectLength, issuer, issuerLength,
                                  serialNumber, serialNumberLength, privateOnly);
  if (rc != 0)
    return rc;
  if (!found.empty()) {
    *handles = new CK_OBJECT_HANDLE[found.size()];
    std::copy(found.begin(), found.end(), *handles);
    count = found.size();
  }
  return 0;
}

int PKCS11ExtDevice::getAllKeyCertHandles(std::vector<CK_OBJECT_HANDLE>& handles, const char* label,
                                          const unsigned char* id, int idLength, const unsigned char* subject,
                                          unsigned long subjectLength, const unsigned char* issuer,
                                          unsigned long issuerLength, const unsigned char* serialNumber,
                                          unsigned long serialNumberLength, bool privateOnly)
{
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  return findCertificates(handles, label, id, idLength, subject, subjectLength, issuer, issuerLength, serialNumber,
                          serialNumberLength, privateOnly);
}

int PKCS11ExtDevice::getAllPublicKeyHandles(std::list<CK_OBJECT_HANDLE>& handles, const char* label,
                                            const unsigned char* id, unsigned long idLength,
                                            const unsigned char* subject, unsigned long subjectLength)
{
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  CK_OBJECT_CLASS publicKey = CKO_PUBLIC_KEY;
  CK_ATTRIBUTE t[5];
  int n = 0;
  addAttribute(t, n++, CKA_CLASS, &publicKey, sizeof publicKey);
  addAttribute(t, n++, CKA_TOKEN, &kTrue, sizeof kTrue);
  if (label != nullptr)
    addAttribute(t, n++, CKA_LABEL, label, std::strlen(label));
  if (id != nullptr && idLength != 0)
    addAttribute(t, n++, CKA_ID, id, idLength);
  if (subject != nullptr && subjectLength != 0)
    addAttribute(t, n++, CKA_SUBJECT, subject, subjectLength);
  return getAllHandlesInt(handles, t, n);
}

int PKCS11ExtDevice::getAllHandlesInt(std::list<CK_OBJECT_HANDLE>& handles, CK_ATTRIBUTE* attributeTemplate,
                                      int attributeCount)
{
  if (functions() == nullptr) {
    lastRv = CKR_CRYPTOKI_NOT_INITIALIZED;
    return E_P11D_PKCS;
  }
  lastRv = functions()->C_FindObjectsInit(hSession, attributeTemplate, length(attributeCount));
  if (lastRv != CKR_OK) {
    functions()->C_FindObjectsFinal(hSession);
    return E_P11D_PKCS;
  }
  std::size_t total = 0;
  CK_OBJECT_HANDLE portion[kPortion];
  for (;;) {
    CK_ULONG got = 0;
    lastRv = functions()->C_FindObjects(hSession, portion, kPortion, &got);
    if (lastRv != CKR_OK || got > kPortion || total + got > kMaxSearchHandles) {
      functions()->C_FindObjectsFinal(hSession);
      return moduleFailed();
    }
    if (got == 0)
      break;
    handles.insert(handles.end(), portion, portion + got);
    total += got;
  }
  lastRv = functions()->C_FindObjectsFinal(hSession);
  return lastRv == CKR_OK ? 0 : E_P11D_PKCS;
}

int PKCS11ExtDevice::addKeyCertificate(CK_OBJECT_HANDLE& handle, const unsigned char* value,
                                       unsigned long valueLength, const unsigned char* subject,
                                       unsigned long subjectLength, const char* label, const unsigned char* id,
                                       int idLength, const unsigned char* issuer, unsigned long issuerLength,
                                       const unsigned char* serialNumber, unsigned long serialNumberLength)
{
  if (isSession == -1)
    return E_P11D_NO_SESSION;
  if (value == nullptr || valueLength == 0 || subject == nullptr || subjectLength == 0)
    return E_P11D_PARAMS;
  // The subject is there: checked above.
  CertificateTemplate c(label, id, idLength, subject, subjectLength, issuer, issuerLength, serialNumber,
                        serialNumberLength);
  c.add(CKA_VALUE, value, valueLength);
  lastRv = functions()->C_CreateObject(hSession, c.t, static_cast<CK_ULONG>(c.n), &handle);
  return lastRv == CKR_OK ? 0 : E_P11D_PKCS;
}
