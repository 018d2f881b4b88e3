// The card object: the generic ISO/IEC 7816-4 card and the one virtual interface
// every card driver implements. Every command goes through SendCommand, which
// holds the card transaction and logs the exchange (secrets masked); base
// implementations call one another through the virtual table, so a driver's
// override reaches every operation built on it.
#ifndef LIBSMARTCARD_SC_CARD_H
#define LIBSMARTCARD_SC_CARD_H

#include <cstdarg>
#include <cstdint>

#include "sc_buffer.h"
#include "sc_crypto.h"
#include "sc_cryptotypes.h"
#include "sc_errors.h"
#include "sc_fileheader.h"
#include "sc_reader.h"
#include "sc_smctx.h"

class MemFile;
class LvRbg;

enum SCRsaSignType : std::int32_t { SC_RSA_SIGN_PKCS1 = 2, SC_RSA_SIGN_PKCS1_HASH = 0x102 };
enum SCRsaVerifyType : std::int32_t { SC_RSA_VERIFY_PKCS1 = 2, SC_RSA_VERIFY_PKCS1_HASH = 0x102 };
enum SCRsaDecryptType : std::int32_t { SC_RSA_DECRYPT_PKCS1 = 2 };
enum SCRsaEncryptType : std::int32_t { SC_RSA_ENCRYPT_PKCS1 = 2 };
enum SCRsaKeyOrigin : std::int32_t { SC_RSA_KEY_ORIGIN_UNKNOWN = 0, SC_RSA_KEY_ORIGIN_GENERATED = 1,
                                     SC_RSA_KEY_ORIGIN_IMPORTED = 2 };

// Card types of GetCardType.
typedef std::int32_t SCCardType_t;

// What GetCardInfo reports: a capability image whose first two bytes are the
// minimum and maximum PIN length (0: no bound), the card type and model.
struct SCCardInfo_t {
  unsigned char capabilities[64];
  SCCardType_t cardType;
  std::int32_t model;
};

class SCCard : public SCReaderCardLink {
public:
  enum LogFlags : std::uint32_t {
    LOG_APDU = 0x01,
    LOG_APDU_PLAIN = 0x02,
    LOG_CONNECT = 0x08,
    LOG_TRANSACTION = 0x10,
    LOG_SM_SETUP = 0x20,
  };

  // Settings for creating a PIN object: -1 the card's default, -2 the largest
  // value the card allows (or, for a reference, none given).
  struct PinInitParams {
    std::int32_t pinTryLimit = -1;
    std::int32_t pinMinLength = -1;
    std::int32_t pinMaxLength = -1;
    std::int32_t pinUsageLimit = -1;
    std::int32_t pinPadding = -1;
    std::int32_t pinFlags = 0;
    std::int32_t pinReserved1 = -1;
    std::int32_t pinReserved2 = -1;
    const char* pinLabel = nullptr;
    std::int32_t pinLabelLength = -1;
    std::int32_t pukReference = -2;
    const char* pukValue = nullptr;
    std::int32_t pukValueLength = 0;
    std::int32_t pukTryLimit = -1;
    std::int32_t pukMinLength = -1;
    std::int32_t pukMaxLength = -1;
    std::int32_t pukUsageLimit = -1;
    std::int32_t pukPadding = -1;
    std::int32_t pukFlags = 1;
    const char* pukLabel = nullptr;
    std::int32_t pukLabelLength = -1;
    std::int32_t changeReference = -2;
    std::int32_t unblockReference = -2;
    std::int32_t adminReference = -2;
  };

  SCCard();
  SCCard(SCReader* reader, bool readerOwnsCard);
  SCCard(const SCCard&) = delete;
  SCCard& operator=(const SCCard&) = delete;

  // The card factory of the reader until recognition arrives: a generic card.
  static long CreateCard(SCReader* reader, SCReaderCardLink** card, bool genericOnly, bool fallbackGeneric);

  static std::uint16_t GetDefaultLogFlags();
  static void SetDefaultLogFlags(std::uint16_t flags);

  // Static log writers; a null or empty reader name prints as "<unknown reader>".
  static void writeLogCommandData(const char* readerName, unsigned char cla, unsigned char ins, unsigned char p1,
                                  unsigned char p2, const unsigned char* data, unsigned short lc,
                                  const unsigned short* responseLength, const char* prefix, int visibleLength);
  // `visibleLength`: data bytes shown, the rest as "XX"; -1 shows all.
  static void writeLogResponseData(const char* readerName, unsigned short sw, const unsigned char* data,
                                   const unsigned short* length, const char* prefix, int visibleLength = -1);
  static void writeLogDataArgPtr(const char* readerName, const char* format, va_list arguments);
  static void writeLogData(const char* readerName, const char* format, ...);
  static void writeLogBuffer(const char* readerName, const unsigned char* data, unsigned int size, const char* title,
                             bool formatted);
  static void writeLogError(const char* readerName, long code, const char* prefix);

  // ---- virtual interface, in slot order -------------------------------------
  ~SCCard() override;
  long AttachToReader(SCReader* reader, bool readerOwnsCard) override;
  void DetachFromReader() override;
  long OnConnect(unsigned long flags) override;
  long OnDisconnect(unsigned long flags) override;
  long OnReconnect(unsigned long flags) override;
  long OnLock(unsigned int level) override;
  long OnUnlock(unsigned int level) override;
  virtual long SendCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                           const unsigned char* data, unsigned short lc, unsigned char* response,
                           unsigned short* responseLength);
  virtual long SendCommand_noSM(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                                const unsigned char* data, unsigned short lc, unsigned char* response,
                                unsigned short* responseLength);
  virtual long SendCommand_SM(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                              const unsigned char* data, unsigned short lc, unsigned char* response,
                              unsigned short* responseLength);
  virtual SCFileHeader* CreateNewFileHeader(bool fcp) const;
  virtual const char* GetCardName() const;
  virtual long GetCardVersion();
  virtual long GetChipVersion();
  virtual long GetCardInfo(SCCardInfo_t* info) const;
  virtual long GetCardType(int* model) const;
  virtual long GetCardLifeStatus();
  virtual long GetCardFreeSpace();
  virtual long InitializeCard(unsigned long long, const SCSecurityObjectInfo&, SCFileLifeStatus, const char*, int,
                              const unsigned char*, unsigned int, const char*, PinInitParams*, const char*,
                              PinInitParams*, const unsigned char*, unsigned int);
  virtual long InitializeCard(const unsigned char*, unsigned int);
  virtual long DeleteCard();
  virtual long TerminateCard();
  virtual long ListFiles(unsigned short*, unsigned short);
  virtual long CreateDir(int, unsigned short, const unsigned char*, unsigned short, SCFileLifeStatus,
                         unsigned long long, const SCSecurityObjectInfo&, SCFileHeader**);
  virtual long DeleteDir(unsigned short fid);
  virtual long DeleteDirWithContents(unsigned short fid, const SCSecurityObjectInfo& securityInfo,
                                     const unsigned short* children, unsigned short count,
                                     unsigned long long accessConditions);
  virtual long CreateFile(const unsigned char* fcp, unsigned short length);
  virtual long CreateBinaryFile(int, unsigned short, SCFileLifeStatus, unsigned long long,
                                const SCSecurityObjectInfo&, SCFileHeader**);
  virtual long CreateAndWriteBinaryFile(const unsigned char* data, unsigned short size, unsigned short fid,
                                        SCFileLifeStatus lifeStatus, unsigned long long accessConditions,
                                        const SCSecurityObjectInfo& securityInfo, SCFileHeader** header);
  virtual long CreateKeyFile(unsigned short, int, int, unsigned short, SCFileLifeStatus, unsigned short,
                             unsigned long long, const SCSecurityObjectInfo&, unsigned char, SCFileHeader**);
  virtual long CreateRecordFile(int, int, unsigned short, SCFileLifeStatus, unsigned long long,
                                const SCSecurityObjectInfo&, SCFileHeader**);
  virtual long ResizeBinaryFile(unsigned short, int, SCFileHeader**);
  virtual long DeleteFileById(unsigned short fid);
  virtual long DeleteKeyById(unsigned char, unsigned short);
  virtual long Select(unsigned char p1, const unsigned short* fids, unsigned short count, SCFileHeader** header);
  virtual long SelectById(unsigned short fid, SCFileHeader** header);
  virtual long SelectByPath(const unsigned short* path, unsigned short count, SCFileHeader** header);
  virtual long ChangeDirById(unsigned short fid, SCFileHeader** header);
  virtual long ChangeDirByPath(const unsigned short* path, unsigned short count, SCFileHeader** header);
  virtual long ChangeDirByName(const unsigned char* aid, unsigned short length, unsigned char p2,
                               SCFileHeader** header);
  virtual long ChangeDirUp(SCFileHeader** header);
  virtual long ChangeDirToRoot(SCFileHeader** header);
  virtual long SelectFileById(unsigned short fid, SCFileHeader** header);
  virtual long SelectFileByPath(const unsigned short* path, unsigned short count, SCFileHeader** header);
  virtual long SelectFileByPath(const unsigned short* path, unsigned short count, unsigned short fid,
                                SCFileHeader** header);
  virtual long CheckFileExistence(unsigned short fid);
  virtual long FindUnusedFileIdentifier(const unsigned short* path, unsigned short count, unsigned short start);
  virtual long Activate();
  virtual long Deactivate();
  virtual long ReadBinaryFile(unsigned char* buffer, unsigned short size);
  virtual long ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short size);
  virtual long ReadBinaryFile(unsigned short fid, unsigned char* buffer, unsigned short size, SCFileHeader** header);
  virtual long ReadBinaryFilePart(unsigned short fid, unsigned short offset, unsigned char* buffer,
                                  unsigned short size, SCFileHeader** header);
  virtual long WriteBinaryFile(const unsigned char* data, unsigned short size);
  virtual long WriteBinaryFilePart(unsigned short offset, const unsigned char* data, unsigned short size);
  virtual long EraseBinaryFile();
  virtual long EraseBinaryFilePart(unsigned short offset, unsigned short length);
  virtual long ReadRecord(int record, unsigned char* buffer, unsigned short* length);
  virtual long UpdateRecord(int record, const unsigned char* data, unsigned short length);
  virtual long AppendRecord(const unsigned char* data, unsigned short length);
  virtual long PutData(unsigned int tag, const unsigned char* data, unsigned short length);
  virtual long PutData(unsigned char p1, unsigned char p2, const unsigned char* data, unsigned short length);
  virtual long GetData(unsigned int tag, unsigned char* buffer, unsigned short* length);
  virtual long GetData(unsigned char p1, unsigned char p2, unsigned char* buffer, unsigned short* length);
  virtual long AnalyseAccessConditions(const unsigned short* path, unsigned short count, SCAccessInfo* infos,
                                       int infoCount, SCFileHeader** headers, int headerCount, bool keepHeader,
                                       const SCSecurityObjectInfo* securityInfo);
  virtual long InitializePin(unsigned char, PinInitParams&, const char*, int, const SCSecurityObjectInfo*);
  virtual long DeletePin(unsigned char);
  virtual long VerifyPin(unsigned char reference, const char* pin, int length);
  virtual long ForgetPin(unsigned char);
  virtual long ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength,
                         int newLength);
  virtual long UnblockPin(unsigned char reference, const char* puk, const char* newPin, int pukLength,
                          int newPinLength);
  virtual long BlockPin(unsigned char reference);
  virtual long InitializeAuthKey(unsigned char, const unsigned char*, unsigned short, unsigned int);
  virtual long GetAuthParams(unsigned short* keyLength, unsigned short* challengeLength) const;
  virtual long InitializeAuthenticationData(SCCard*, const unsigned char*, unsigned short, const unsigned char*,
                                            unsigned short);
  virtual long PerformAuthentication(SCCard*);
  virtual long GetChallenge(unsigned char* buffer, unsigned short length);
  virtual long InternalAuthenticate(unsigned char, const unsigned char*, unsigned short, unsigned char*,
                                    unsigned short);
  virtual long ExternalAuthenticate(unsigned char, const unsigned char*, unsigned short);
  virtual long MutualAuthenticate(unsigned char, const unsigned char*, unsigned short, unsigned char*,
                                  unsigned short);
  virtual long ForgetAuthStatus(unsigned char);
  virtual long RsaGeneratePublicKeyPair(int, unsigned short, unsigned short, unsigned char, unsigned char, int,
                                        const unsigned char*, MemFile*, MemFile*);
  virtual long RsaImportPrivateKey(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int,
                                   const unsigned char*, int, const unsigned char*, int, const unsigned char*, int,
                                   const unsigned char*, int, const unsigned char*, int, unsigned short,
                                   unsigned char, unsigned short, unsigned long long, const SCSecurityObjectInfo*);
  virtual long RsaImportPublicKey(const unsigned char*, int, const unsigned char*, int, unsigned short,
                                  unsigned char, unsigned short, unsigned long long, const SCSecurityObjectInfo*);
  virtual long RsaGetPublicKey(unsigned short*, unsigned short*, unsigned char*, unsigned char*, SCRsaKeyOrigin*,
                               unsigned char);
  virtual long RsaSign(const unsigned short*, unsigned short, unsigned char, SCRsaSignType, SCHashAlgo,
                       unsigned short, const unsigned char*, unsigned short, unsigned char*, unsigned short*);
  virtual long RsaVerifyRecover(const unsigned short*, unsigned short, unsigned char, SCRsaVerifyType, SCHashAlgo,
                                const unsigned char*, unsigned short, unsigned char*, unsigned short*);
  virtual long RsaVerify(const unsigned short* path, unsigned short count, unsigned char reference,
                         SCRsaVerifyType type, SCHashAlgo hash, const unsigned char* signature,
                         unsigned short length, const unsigned char* data, unsigned short dataLength);
  virtual long RsaDecrypt(const unsigned short*, unsigned short, unsigned char, SCRsaDecryptType,
                          const unsigned char*, unsigned short, unsigned char*, unsigned short*);
  virtual long RsaEncrypt(const unsigned short*, unsigned short, unsigned char, SCRsaEncryptType,
                          const unsigned char*, unsigned short, unsigned char*, unsigned short*);
  virtual long EcCommonSecret(const unsigned short*, unsigned short, unsigned char, const unsigned char*,
                              unsigned short, unsigned char*, unsigned short*);
  virtual long DhGroupImport(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int,
                             unsigned short, unsigned char, unsigned short, unsigned long long,
                             const SCSecurityObjectInfo*);
  virtual long DhGroupImport(const SCDssParams& params, unsigned short id, unsigned char reference,
                             unsigned short value, unsigned long long accessConditions,
                             const SCSecurityObjectInfo* securityInfo);
  virtual long DhGroupRead(unsigned char*, unsigned short*, unsigned char*, unsigned short*, unsigned char*,
                           unsigned short*, unsigned char, SCHashAlgo*);
  virtual long DhGroupRead(SCDssParams& params, unsigned char reference, SCHashAlgo* hash);
  virtual long DhSetPublicKey(const unsigned char*, unsigned short, unsigned char, SCHashAlgo);
  virtual long DhSetPublicKey(const SCBigNum& key, unsigned char reference, SCHashAlgo hash);
  virtual long DhGetPublicKey(unsigned char*, unsigned short*, unsigned char, SCHashAlgo*);
  virtual long DhGetPublicKey(SCBigNum& key, unsigned char reference, SCHashAlgo* hash);
  virtual long GenerateRandomData(unsigned char* buffer, unsigned int length);
  virtual long ManageSecurityEnvironment(unsigned char p1, unsigned char p2, const unsigned char* data,
                                         unsigned short length);
  virtual long UpgradeCardATR();
  virtual long WriteCardIdData(const unsigned char*, unsigned int);
  virtual long ReadCardIdData(unsigned char*, unsigned int);
  virtual long GetCardSerialNumber(unsigned char* buffer, unsigned int length);
  virtual bool CreateSMContext(SCSmCtx::SMMode mode, SCSmCtx::SMModeImpl impl);
  virtual void DestroySMContext();
  virtual long SetupSM(unsigned char, unsigned char, const unsigned char*, unsigned int, const unsigned char*,
                       unsigned int, const unsigned char*, unsigned int, const unsigned char*, unsigned int,
                       SCSmCtx::SecLevel, SCSmCtx::SMMode, SCSmCtx::SMModeImpl, SCBcAlgo, SCMacAlgo, SCBcAlgo,
                       SCPadAlgo, SCEncAlgo, SCBcAlgo, SCPadAlgo);
  virtual long SetupIso7816SM(unsigned char, SCBcAlgo, const unsigned char*, unsigned int, const unsigned char*,
                              unsigned int, SCSmCtx::SecLevel, SCSmCtx::SMMode, SCSmCtx::SMModeImpl, SCMacAlgo,
                              SCBcAlgo, SCPadAlgo, SCEncAlgo, SCBcAlgo, SCPadAlgo);
  virtual long SetupIcaoSM(const unsigned char*, const unsigned char*, unsigned char, SCSmCtx::SecLevel);
  virtual long SetupDhIso7816SM(const SCDssParams&, unsigned char, SCHashAlgo, LvRbg*, SCSmCtx::SecLevel,
                                SCSmCtx::SMMode, SCSmCtx::SMModeImpl, SCMacAlgo, SCBcAlgo, SCPadAlgo, SCEncAlgo,
                                SCBcAlgo, SCPadAlgo, const unsigned char*, unsigned int);
  virtual long SetupDhIso7816SM(const SCDssParams&, const SCBigNum&, const SCBigNum&, unsigned char, SCHashAlgo,
                                SCSmCtx::SecLevel, SCSmCtx::SMMode, SCSmCtx::SMModeImpl, SCMacAlgo, SCBcAlgo,
                                SCPadAlgo, SCEncAlgo, SCBcAlgo, SCPadAlgo, const unsigned char*, unsigned int);
  virtual long SetupGPSM(unsigned char, int, const unsigned char*, unsigned int, const unsigned char*,
                         const unsigned char*, const unsigned char*, SCSmCtx::SecLevel, SCSmCtx::SMMode,
                         SCSmCtx::SMModeImpl, unsigned int);
  virtual long ReSetupSM(SCSmCtx::SecLevel, SCSmCtx::SMMode, SCSmCtx::SMModeImpl, const unsigned char*,
                         unsigned int);
  void logCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2, const unsigned char* data,
                  unsigned short lc, unsigned short* responseLength, const char* prefix) override;
  virtual void logCommandData(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                              const unsigned char* data, unsigned short lc, unsigned short* responseLength,
                              const char* prefix, int visibleLength);
  void logResponse(unsigned short sw, const unsigned char* data, unsigned short* length, const char* prefix) override;
  virtual void logData(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void logBuffer(const unsigned char* data, unsigned int size, const char* title, bool formatted);
  void logError(long code, const char* prefix) override;
  virtual long CreateAndReadFileHeader(SCFileHeader** header, const unsigned char* data, unsigned short length);
  virtual bool IsCommandSensitive(const unsigned char* header, unsigned int length) const;
  // Whether the answer to a command may carry a secret (a deciphered key): its
  // data is then logged masked, GET RESPONSE parts included.
  virtual bool IsResponseSensitive(const unsigned char* header, unsigned int length) const;

  // ---- plain members -----------------------------------------------------------
  SCReader* GetAttachedReader() const override { return reader; }
  bool IsApduLogEnabled() const override { return (logFlags & LOG_APDU) != 0; }
  SCReader* GetReader() const { return reader; }
  std::uint16_t GetLastSW() const { return lastSW; }
  std::uint16_t GetLastSmSW() const { return lastSmSW; }
  std::uint32_t GetLogFlags() const { return logFlags; }
  void SetLogFlags(std::uint32_t flags) { logFlags = flags; }
  std::uint32_t GetSelectSupport() const { return selectSupport; }
  SCSmCtx* GetSMContext() const { return smContext; }
  // Secure-messaging defaults (sc_card_auth.cpp): a suite descriptor from the
  // MAC and encryption triples (-1 when none fits), and the completion of
  // level, mode, variant and triples for ISO secure messaging.
  static SCAlgorithm BuildSmSetupAlgorithm(SCMacAlgo mac, SCBcAlgo macBc, SCPadAlgo macPad, SCEncAlgo enc,
                                           SCBcAlgo encBc, SCPadAlgo encPad);
  static long UpdateDefaultIso7816SMParams(SCAlgorithm algo, SCCardType_t cardType, int version, std::int32_t& level,
                                           std::int32_t& mode, std::int32_t& impl, SCMacAlgo& mac, SCBcAlgo& macBc,
                                           SCPadAlgo& macPad, SCEncAlgo& enc, SCBcAlgo& encBc, SCPadAlgo& encPad);
  long UpdateDefaultIso7816SMParams(std::int32_t& level, std::int32_t& mode, std::int32_t& impl, SCMacAlgo& mac,
                                    SCBcAlgo& macBc, SCPadAlgo& macPad, SCEncAlgo& enc, SCBcAlgo& encBc,
                                    SCPadAlgo& encPad) const;
  bool IsSmActive() const;
  long IsCardPresent();
  long ResetCard();
  bool CheckCardWasUnlockedAndClearMark();

  SCFileHeader* GetMFHeader() const;
  bool WasMFHeaderRead() const { return mfHeader != nullptr; }
  void DestroyMFHeader();
  void UpdateMFHeader(SCFileHeader* header);
  bool UpdateMFHeader(const unsigned char* data, unsigned short length);
  long ReadMFHeader();

protected:
  // Status word of the last exchange as a card-status result code.
  long StatusCode() const { return SC_CardStatus(lastSW); }
  long SelectCommand(unsigned char p1, unsigned char p2, const unsigned char* data, unsigned short length,
                     SCFileHeader** header);

  SCFileHeader* mfHeader = nullptr;
  SCSmCtx* smContext = nullptr;
  std::uint32_t logFlags = 0;
  SCReader* reader = nullptr;
  std::uint16_t lastSW = 0;
  std::uint16_t lastSmSW = 0;
  bool unlockedMark = false;
  std::uint32_t selectSupport = 0xA888;
  // Set while the exchange in flight has an answer that IsResponseSensitive marks.
  bool maskResponse = false;
};

#endif
