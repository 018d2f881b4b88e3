// Records of the readers the card manager tracks: the reader object, the
// PKCS#15 view of the card in it, the cached master-file header and serial
// number, and one entry per PKCS#15 application with its last result.
#ifndef PKCS11IMPL_CARDRECORD_H
#define PKCS11IMPL_CARDRECORD_H

#include <cstdint>

#include "PtrList.h"

class SCReader;
class SCCard;
class SCReaderCardLink;
class SCFileHeader;
class SCPkcs15Card;
class SCPkcs15App;
class ASNPkcs15TokenInfo;
class SCReaderInfo;

constexpr std::uint32_t READER_FLAG_CARD_REINSERTED = 0x0001;
constexpr std::uint32_t READER_FLAG_CARD_NOT_INITIALIZED = 0x0010;
constexpr std::uint32_t READER_FLAG_CARD_UNUSABLE = 0x0020;
constexpr std::uint32_t READER_FLAG_WRITE_PROTECTED = 0x0040;
constexpr std::uint32_t READER_FLAG_NOT_ACTIVATED = 0x0080;
constexpr std::uint32_t READER_FLAG_DISABLED = 0x1000;
constexpr std::uint32_t READER_FLAG_IGNORED = 0x2000;

// A card's physical serial number.
class SCSerialNumber {
public:
  SCSerialNumber() = default;
  ~SCSerialNumber() { Free(); }
  SCSerialNumber(const SCSerialNumber&) = delete;
  SCSerialNumber& operator=(const SCSerialNumber&) = delete;

  bool Assign(const unsigned char* bytes, std::uint32_t length);
  void Free();
  const unsigned char* Data() const { return m_data; }
  std::uint32_t Length() const { return m_length; }

  // The shared marker of a card that reports no serial number; never freed.
  static SCSerialNumber* NotPresent();
  static bool IsNotPresent(const SCSerialNumber* number) { return number == NotPresent(); }

private:
  unsigned char* m_data = nullptr;
  std::uint32_t m_length = 0;
};

// One PKCS#15 application of the card in a reader.
struct SCCardAppInfo {
  SCCardAppInfo() = default;
  ~SCCardAppInfo();
  SCCardAppInfo(const SCCardAppInfo&) = delete;
  SCCardAppInfo& operator=(const SCCardAppInfo&) = delete;

  long m_error = 0;
  char* m_errorText = nullptr;
  SCReaderInfo* m_readerInfo = nullptr;
  SCPkcs15App* m_app = nullptr;  // owned by the PKCS#15 card object
};

class SCCardAppInfoList : public TypedPointerList<SCCardAppInfo> {
public:
  SCCardAppInfoList() : TypedPointerList<SCCardAppInfo>(true) {}
  SCCardAppInfo* AddSlotInfo(SCReaderInfo* readerInfo, SCPkcs15App* app);
};

// What a refresh of one application found when the card was unchanged and
// the application ready. It holds while the reader's change counter stands
// (the refresh's state check), the record keeps the same card view and
// entries (its generation) and the reader object has neither reconnected nor
// sent a command that may change the card (its card epoch).
struct SCCardStateStamp {
  bool valid = false;
  int appIndex = -1;
  std::uint64_t generation = 0;
  std::uint64_t forgotten = 0;
  const SCReader* reader = nullptr;
  std::uint64_t cardEpoch = 0;
  const SCReaderCardLink* link = nullptr;
  const SCPkcs15App* app = nullptr;
  const void* sm = nullptr;
};

class SCReaderInfo {
public:
  explicit SCReaderInfo(const char* name);
  ~SCReaderInfo();
  SCReaderInfo(const SCReaderInfo&) = delete;
  SCReaderInfo& operator=(const SCReaderInfo&) = delete;

  const char* GetName() const { return m_name; }
  SCReader* GetReader() const { return m_reader; }
  void SetReader(SCReader* reader);

  std::uint32_t GetFlags(std::uint32_t mask = 0) const { return mask ? (m_flags & mask) : m_flags; }
  bool GetFlag(std::uint32_t mask) const { return mask ? (m_flags & mask) != 0 : m_flags != 0; }
  void SetFlags(std::uint32_t value, std::uint32_t mask);
  void SetFlag(bool on, std::uint32_t mask);

  SCPkcs15Card* GetPkcs15Card() const { return m_pkcs15Card; }
  void SetPkcs15Card(SCPkcs15Card* card);

  SCFileHeader* GetMfHeader() const;
  bool IsMfHeaderAbsent() const { return IsMfHeaderAbsent(m_mfHeader); }
  static bool IsMfHeaderAbsent(const SCFileHeader* header);
  static SCFileHeader* MfHeaderNotPresent();
  void SetMfHeader(SCFileHeader* header);
  void SetMfHeaderAbsent();
  void CleanMfHeader();

  SCSerialNumber* GetSerialNumber() const { return m_serialNumber; }
  void SetSerialNumber(const SCSerialNumber* number);
  void SetSerialNumber(const unsigned char* bytes, std::uint32_t length);

  void DiscardCardStateInfo(bool alsoIdentity);
  void CleanCardInfo();
  void CleanAppInfoList()
  {
    ++m_generation;
    m_appInfos.Clean();
  }
  void CleanLastGlobalError();

  SCCardAppInfo* AddAppInfo(SCPkcs15App* app);
  SCCardAppInfo* GetAppInfoByIndex(int i) const;
  int GetAppInfoCount() const { return m_appInfos.GetCount(); }
  int FindAppInfoIndex(const SCCardAppInfo* entry) const;
  SCPkcs15App* GetPkcs15App(int i) const;
  ASNPkcs15TokenInfo* GetAsnPkcs15TokenInfo(int i) const;

  long GetErrorCode(int i) const;
  const char* GetErrorDescription(int i) const;
  bool SetErrorCode(long code, int i);
  void SetErrorDescription(const char* text, int i, bool append);

  // Moves whenever the reader object, the card view or the application
  // entries are replaced or dropped.
  std::uint64_t GetGeneration() const { return m_generation; }
  const SCCardStateStamp& GetStateStamp() const { return m_stamp; }
  void SetStateStamp(const SCCardStateStamp& stamp) { m_stamp = stamp; }
  void ForgetStateStamp() { m_stamp = SCCardStateStamp(); }

private:
  void freeSerialNumber();
  void freeMfHeader();

  char* m_name = nullptr;
  SCReader* m_reader = nullptr;
  std::uint32_t m_flags = 0;
  SCPkcs15Card* m_pkcs15Card = nullptr;
  SCFileHeader* m_mfHeader = nullptr;
  SCSerialNumber* m_serialNumber = nullptr;
  SCCardAppInfoList m_appInfos;
  long m_lastError = 0;
  char* m_lastErrorText = nullptr;
  std::uint64_t m_generation = 0;
  SCCardStateStamp m_stamp;
};

// The card object in a record's reader, or null without a reader or card.
SCCard* cardOf(const SCReaderInfo* info);

class SCReaderInfoList : public TypedPointerList<SCReaderInfo> {
public:
  SCReaderInfoList() : TypedPointerList<SCReaderInfo>(true) {}
  SCReaderInfo* AddCardInfo(const char* name);
  SCReaderInfo* FindReaderInfoByName(const char* name) const;
  SCReaderInfo* FindReaderInfoByIndex(int i) const;
  SCReaderInfo* FindReaderInfoByCard(const SCReaderCardLink* card) const;
  SCReaderInfo* FindReaderInfoByPkcs15App(const SCPkcs15App* app, int* appIndex) const;
  SCCardAppInfo* FindCardAppInfo(const char* name, int i) const;
};

#endif
