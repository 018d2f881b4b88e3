/*
 * Keeps what the module remembers about each reader: the owned reader object, the PKCS#15 view of
 * its card, cached identity data and one entry per application with its last result. Replacing the
 * reader or the view, or changing the entries, advances a generation counter, so conclusions drawn
 * from older contents can be recognised as stale. Entries borrow applications owned by the view,
 * and the view is built on the card owned by the reader, so teardown runs in that order. The
 * serial number and master-file header may be a shared marker instead of an owned object, and are
 * therefore released only through helpers that test for it.
 */
#include "src/pkcs11/pkcs11impl/card/cardrecord.h"

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/scpkcs15tokeninfo.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/sc_fileheader.h"
#include "libsmartcard/sc_reader.h"
#include "src/pkcs11/pkcs11impl/front/scutils.h"

// ---- SCSerialNumber ----

bool SCSerialNumber::Assign(const unsigned char* bytes, std::uint32_t length)
{
  // The old buffer goes first, so `bytes` must not point into this object's own data.
  Free();
  if (!bytes || length == 0) return true;
  // Length is set only after the copy; if the allocation throws, the object is left empty and
  // consistent.
  m_data = new unsigned char[length];
  std::memcpy(m_data, bytes, length);
  m_length = length;
  return true;
}

void SCSerialNumber::Free()
{
  delete[] m_data;
  m_data = nullptr;
  m_length = 0;
}

// Recognised by address, not by content: a separately created empty serial number is not the
// marker.
SCSerialNumber* SCSerialNumber::NotPresent()
{
  // Deliberately leaked: records compare against it until process exit.
  static SCSerialNumber* marker = new SCSerialNumber();
  return marker;
}

// ---- application entries ----

SCCardAppInfo::~SCCardAppInfo() { std::free(m_errorText); }

SCCardAppInfo* SCCardAppInfoList::AddSlotInfo(SCReaderInfo* readerInfo, SCPkcs15App* app)
{
  SCCardAppInfo* entry = AddNewTail();
  if (!entry) return nullptr;
  // Both pointers are borrowed; the entry's destructor frees only its error text.
  entry->m_readerInfo = readerInfo;
  entry->m_app = app;
  return entry;
}

// ---- SCReaderInfo ----

SCReaderInfo::SCReaderInfo(const char* name) { SCUtils::AllocString(&m_name, name); }

SCReaderInfo::~SCReaderInfo()
{
  // Entries point to applications of the view, and the view refers to the card owned by the
  // reader, hence entries, view, reader.
  m_appInfos.Clean();
  delete m_pkcs15Card;
  delete m_reader;  // owns the card object
  std::free(m_name);
  std::free(m_lastErrorText);
  freeMfHeader();
  freeSerialNumber();
}

void SCReaderInfo::freeSerialNumber()
{
  // The marker is shared by all records, so deleting it here would leave the others with a
  // dangling pointer.
  if (!SCSerialNumber::IsNotPresent(m_serialNumber)) delete m_serialNumber;
  m_serialNumber = nullptr;
}

void SCReaderInfo::freeMfHeader()
{
  if (!IsMfHeaderAbsent(m_mfHeader)) delete m_mfHeader;
  m_mfHeader = nullptr;
}

void SCReaderInfo::SetReader(SCReader* reader)
{
  // Takes ownership of the reader. Setting the same one again must do nothing, or the object being
  // stored would be deleted below.
  if (reader == m_reader) return;
  ++m_generation;
  m_stamp = SCCardStateStamp();
  m_appInfos.Clean();
  delete m_pkcs15Card;
  m_pkcs15Card = nullptr;
  freeSerialNumber();
  freeMfHeader();
  delete m_reader;
  m_reader = reader;
}

void SCReaderInfo::SetFlags(std::uint32_t value, std::uint32_t mask)
{
  // A zero mask stands for all bits. With flags 0x21, value 0x10 and mask 0x30 the result is 0x11:
  // bit 0x20 is cleared, 0x10 set and 0x01 kept.
  if (mask == 0) mask = ~0u;
  m_flags = (m_flags & ~mask) | (value & mask);
}

void SCReaderInfo::SetFlag(bool on, std::uint32_t mask)
{
  // Here a zero mask clears the whole word, whatever `on` says.
  if (mask == 0) {
    m_flags = 0;
    return;
  }
  m_flags = on ? (m_flags | mask) : (m_flags & ~mask);
}

void SCReaderInfo::SetPkcs15Card(SCPkcs15Card* card)
{
  if (card == m_pkcs15Card) return;
  ++m_generation;
  m_stamp = SCCardStateStamp();
  // The entries must go while the old view still exists, because their applications belong to it.
  m_appInfos.Clean();
  delete m_pkcs15Card;
  m_pkcs15Card = card;
}

SCFileHeader* SCReaderInfo::MfHeaderNotPresent()
{
  static SCFileHeader* marker = new SCFileHeader(111);
  return marker;
}

bool SCReaderInfo::IsMfHeaderAbsent(const SCFileHeader* header)
{
  // Null means nothing is cached, which differs from the marker's statement that the card has no
  // header.
  return header != nullptr && header == MfHeaderNotPresent();
}

// Hides the marker, so a null result covers both "not cached" and "known absent"; IsMfHeaderAbsent
// tells them apart.
SCFileHeader* SCReaderInfo::GetMfHeader() const { return IsMfHeaderAbsent(m_mfHeader) ? nullptr : m_mfHeader; }

void SCReaderInfo::SetMfHeader(SCFileHeader* header)
{
  // Takes ownership of the header, unlike SetSerialNumber, which copies the bytes.
  if (header == m_mfHeader) return;
  freeMfHeader();
  m_mfHeader = header;
}

void SCReaderInfo::SetMfHeaderAbsent()
{
  freeMfHeader();
  m_mfHeader = MfHeaderNotPresent();
}

void SCReaderInfo::CleanMfHeader() { freeMfHeader(); }

void SCReaderInfo::SetSerialNumber(const SCSerialNumber* number)
{
  if (SCSerialNumber::IsNotPresent(number)) {
    freeSerialNumber();
    m_serialNumber = SCSerialNumber::NotPresent();
    return;
  }
  if (!number) {
    freeSerialNumber();
    return;
  }
  // Assign frees its buffer before copying, so copying the record's own number onto itself would
  // read freed memory.
  if (number == m_serialNumber) return;
  SetSerialNumber(number->Data(), number->Length());
}

void SCReaderInfo::SetSerialNumber(const unsigned char* bytes, std::uint32_t length)
{
  // The marker is replaced by a fresh object before writing; assigning to it would change it for
  // every record that shares it.
  if (!m_serialNumber || SCSerialNumber::IsNotPresent(m_serialNumber)) m_serialNumber = new SCSerialNumber();
  m_serialNumber->Assign(bytes, length);
}

void SCReaderInfo::DiscardCardStateInfo(bool alsoIdentity)
{
  // Goes further than CleanCardInfo by clearing the card-wide error too. The reader object and
  // flags stay, and so do serial number and header unless `alsoIdentity` is set.
  ++m_generation;
  m_stamp = SCCardStateStamp();
  m_appInfos.Clean();
  delete m_pkcs15Card;
  m_pkcs15Card = nullptr;
  CleanLastGlobalError();
  if (alsoIdentity) {
    freeSerialNumber();
    freeMfHeader();
  }
}

void SCReaderInfo::CleanCardInfo()
{
  ++m_generation;
  m_stamp = SCCardStateStamp();
  // The entries point into the card object's applications.
  m_appInfos.Clean();
  delete m_pkcs15Card;
  m_pkcs15Card = nullptr;
}

void SCReaderInfo::CleanLastGlobalError()
{
  std::free(m_lastErrorText);
  m_lastErrorText = nullptr;
  m_lastError = 0;
}

SCCardAppInfo* SCReaderInfo::AddAppInfo(SCPkcs15App* app)
{
  // Advanced before the insertion, so a stamp taken earlier stops matching even if the insertion
  // fails.
  ++m_generation;
  return m_appInfos.AddSlotInfo(this, app);
}

SCCardAppInfo* SCReaderInfo::GetAppInfoByIndex(int i) const
{
  if (i < 0) return nullptr;
  __ListPosition* p = m_appInfos.FindIndex(i);
  return p ? SCCardAppInfoList::GetAt(p) : nullptr;
}

int SCReaderInfo::FindAppInfoIndex(const SCCardAppInfo* entry) const
{
  int i = 0;
  // GetNext also moves `p` on, so the loop header advances only the index.
  for (__ListPosition* p = m_appInfos.GetHeadPosition(); p; ++i)
    if (SCCardAppInfoList::GetNext(p) == entry) return i;
  return -1;
}

SCPkcs15App* SCReaderInfo::GetPkcs15App(int i) const
{
  SCCardAppInfo* e = GetAppInfoByIndex(i);
  return e ? e->m_app : nullptr;
}

ASNPkcs15TokenInfo* SCReaderInfo::GetAsnPkcs15TokenInfo(int i) const
{
  SCPkcs15App* app = GetPkcs15App(i);
  return app ? &app->GetTokenInfoFile().Record() : nullptr;
}

long SCReaderInfo::GetErrorCode(int i) const
{
  // A negative index addresses the card as a whole, here and in the three methods that follow.
  if (i < 0) return m_lastError;
  SCCardAppInfo* e = GetAppInfoByIndex(i);
  return e ? e->m_error : SC_E_BAD_USAGE;
}

const char* SCReaderInfo::GetErrorDescription(int i) const
{
  if (i < 0) return m_lastErrorText;
  SCCardAppInfo* e = GetAppInfoByIndex(i);
  return e ? e->m_errorText : nullptr;
}

bool SCReaderInfo::SetErrorCode(long code, int i)
{
  if (i >= 0) {
    SCCardAppInfo* e = GetAppInfoByIndex(i);
    if (!e) return false;
    e->m_error = code;
    return true;
  }
  // A card-wide code also overwrites the code of every entry, while an index of 0 or more touches
  // that entry alone.
  for (__ListPosition* p = m_appInfos.GetHeadPosition(); p;) SCCardAppInfoList::GetNext(p)->m_error = code;
  m_lastError = code;
  return true;
}

void SCReaderInfo::SetErrorDescription(const char* text, int i, bool append)
{
  auto put = [text, append](char** dst) {
    if (append)
      SCUtils::AppendString(dst, text);
    else
      SCUtils::AllocString(dst, text);
  };
  if (i >= 0) {
    if (SCCardAppInfo* e = GetAppInfoByIndex(i)) put(&e->m_errorText);
    return;
  }
  // Each entry gets its own copy of the text, since each frees its own on destruction.
  for (__ListPosition* p = m_appInfos.GetHeadPosition(); p;) put(&SCCardAppInfoList::GetNext(p)->m_errorText);
  put(&m_lastErrorText);
}

// ---- SCReaderInfoList ----

SCReaderInfo* SCReaderInfoList::AddCardInfo(const char* name)
{
  SCReaderInfo* info = new SCReaderInfo(name);
  try {
    AddTail(info);
  } catch (...) {
    delete info;
    return nullptr;
  }
  return info;
}

SCReaderInfo* SCReaderInfoList::FindReaderInfoByName(const char* name) const
{
  if (!name) return nullptr;
  for (__ListPosition* p = GetHeadPosition(); p;) {
    SCReaderInfo* info = GetNext(p);
    if (info->GetName() && std::strcmp(info->GetName(), name) == 0) return info;
  }
  return nullptr;
}

SCReaderInfo* SCReaderInfoList::FindReaderInfoByIndex(int i) const
{
  if (i < 0) return nullptr;
  __ListPosition* p = FindIndex(i);
  return p ? GetAt(p) : nullptr;
}

SCReaderInfo* SCReaderInfoList::FindReaderInfoByCard(const SCReaderCardLink* card) const
{
  if (!card) return nullptr;
  for (__ListPosition* p = GetHeadPosition(); p;) {
    SCReaderInfo* info = GetNext(p);
    if (info->GetReader() && info->GetReader()->GetCard() == card) return info;
  }
  return nullptr;
}

SCReaderInfo* SCReaderInfoList::FindReaderInfoByPkcs15App(const SCPkcs15App* app, int* appIndex) const
{
  // Set before the early returns, so the caller's index is defined on every path. It also stays -1
  // when the card's record is found but has no entry for the application.
  if (appIndex) *appIndex = -1;
  if (!app || !app->GetOwningCard()) return nullptr;
  const SCReaderCardLink* card = app->GetOwningCard()->GetCard();
  SCReaderInfo* info = FindReaderInfoByCard(card);
  if (!info) return nullptr;
  if (appIndex) {
    for (int i = 0; i < info->GetAppInfoCount(); ++i)
      if (info->GetPkcs15App(i) == app) {
        *appIndex = i;
        break;
      }
  }
  return info;
}

SCCardAppInfo* SCReaderInfoList::FindCardAppInfo(const char* name, int i) const
{
  SCReaderInfo* info = FindReaderInfoByName(name);
  return info ? info->GetAppInfoByIndex(i) : nullptr;
}

SCCard* cardOf(const SCReaderInfo* info)
{
  if (!info || !info->GetReader()) return nullptr;
  SCReaderCardLink* link = info->GetReader()->GetCard();
  if (!link) return nullptr;
  // Asked many times per call: whether a link is a card depends on its
  // dynamic type only, so the answer for the last type seen is kept.
  thread_local const std::type_info* lastType = nullptr;
  thread_local bool lastIsCard = false;
  const std::type_info* type = &typeid(*link);
  // Comparing addresses is enough: a second type_info object for the same type would only cause
  // another dynamic_cast, not a wrong answer. Being thread-local, the pair needs no lock.
  if (type != lastType) {
    lastIsCard = dynamic_cast<SCCard*>(link) != nullptr;
    lastType = type;
  }
  return lastIsCard ? static_cast<SCCard*>(link) : nullptr;
}
