// The IAS-ECC card driver: the two generations of the maker's own IAS-ECC cards
// and a third IAS-ECC card, all reached through the IAS-ECC applet, with the
// card manager behind it for installing and deleting that applet.
#ifndef LIBSMARTCARD_SC_CARD_IAS_H
#define LIBSMARTCARD_SC_CARD_IAS_H

#include <cstdint>

#include "sc_card_globalplatform.h"
#include "sc_fileheader_ias.h"

class SCCard_IAS : public SCCard_GlobalPlatform {
public:
  enum CardLifeCycleState : unsigned int {
    STATE_UNKNOWN = 0,
    STATE_NOT_INSTALLED = 1,
    STATE_SELECTABLE_NO_MF = 2,
    STATE_SELECTABLE = 3,
    STATE_PERSONALIZED = 4,
  };
  // The card manager's life-cycle byte, kept in bits 8 to 15 of the word.
  enum CardManLifeCycleStateFlags : unsigned int {
    CM_STATE_UNKNOWN = 0x0000,
    CM_OP_READY = 0x0100,
    CM_INITIALIZED = 0x0700,
    CM_SECURED = 0x0F00,
    CM_CARD_LOCKED = 0x7F00,
    CM_TERMINATED = 0xFF00,
  };

  struct ModelInfo {
    unsigned char atr[36];
    unsigned char mask[36];
    unsigned int length;
    const char* name;
    int modelCode;
  };
  static const ModelInfo cardInfo[4];
  static const unsigned char karvenIasV1IssuerData[4];
  static const unsigned char karvenIasV2IssuerData[4];
  static const unsigned char oberthurIasV1PreissuerData[4];
  static const unsigned char appletId[16];
  static const unsigned char packageAid[16];
  static const unsigned char installAid[16];
  static const unsigned char packageAidV8[16];
  static const unsigned char installAidV8[16];

  SCCard_IAS();
  SCCard_IAS(SCReader* reader, bool readerOwnsCard);
  ~SCCard_IAS() override;

  static long CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard);

  // ---- identity -----------------------------------------------------------------
  long OnReconnect(unsigned long flags) override;
  long SendCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                   const unsigned char* data, unsigned short lc, unsigned char* response,
                   unsigned short* responseLength) override;
  SCFileHeader* CreateNewFileHeader(bool fcp) const override;
  const char* GetCardName() const override;
  long GetCardVersion() override;
  long GetChipVersion() override;
  long GetCardInfo(SCCardInfo_t* info) const override;
  long GetCardType(int* model) const override;
  long GetCardLifeStatus() override;
  long GetCardFreeSpace() override;
  long InitializeCard(const unsigned char* installData, unsigned int length) override;
  long DeleteCard() override;
  long TerminateCard() override;
  const unsigned char* GetRecognizedAppletAID(unsigned short* length) const override;
  long ReadCardIdData(unsigned char* buffer, unsigned int size) override;
  long GetCardSerialNumber(unsigned char* buffer, unsigned int size) override;
  int GetModelIndex() const { return m_model; }

  // ---- PINs -----------------------------------------------------------------------
  long VerifyPin(unsigned char reference, const char* pin, int length) override;
  long ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength,
                 int newLength) override;
  long UnblockPin(unsigned char reference, const char* puk, const char* newPin, int pukLength,
                  int newPinLength) override;
  long ForgetPin(unsigned char reference) override;

  // ---- selection and files ----------------------------------------------------------
  long Select(unsigned char p1, const unsigned short* path, unsigned short count, SCFileHeader** header) override;
  long SelectById(unsigned short fid, SCFileHeader** header) override;
  long SelectByPath(const unsigned short* path, unsigned short count, SCFileHeader** header) override;
  long ChangeDirByName(const unsigned char* aid, unsigned short length, unsigned char occurrence,
                       SCFileHeader** header) override;
  long SelectRecognizedApplet(SCFileHeader** header) override;
  long SelectCardManagerApplet(SCFileHeader** header) override;
  long SelectIASApplet(SCFileHeader** header);
  long CreateMf(unsigned long long objectId, const SCSecurityObjectInfo& profile, const unsigned char* aid,
                int aidLength, SCFileHeader_IAS** header);
  long CreateDir(int, unsigned short fid, const unsigned char* aid, unsigned short aidLength, SCFileLifeStatus status,
                 unsigned long long objectId, const SCSecurityObjectInfo& profile, SCFileHeader** header) override;
  long CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus, unsigned long long objectId,
                        const SCSecurityObjectInfo& profile, SCFileHeader** header) override;
  // A transparent file in the current directory whose access rules are
  // `rules` (the value of its A1 object: compact 8C rules), or without an
  // A1 object when `rules` is null; selected afterwards when `header` is
  // given.
  long CreateBinaryFileWithRules(int size, unsigned short fid, const unsigned char* rules, unsigned short length,
                                 SCFileHeader** header);
  // A transparent file `newFid` of `size` bytes beside the file `fid` of the
  // current directory, with the access rules that file shows (none where it
  // shows none); the new file is the one selected. A file that must stay
  // whole while it changes is written beside and its reference switched.
  long CreateBinaryFileLike(unsigned short fid, unsigned short newFid, int size);
  long DeleteFileById(unsigned short fid) override;
  long DeleteDir(unsigned short fid) override;
  long ResizeBinaryFile(unsigned short fid, int size, SCFileHeader** header) override;
  using SCCard_GlobalPlatform::ReadBinaryFilePart;
  long ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short length) override;
  long AnalyseAccessConditions(const unsigned short* path, unsigned short count, SCAccessInfo* entries, int entryCount,
                               SCFileHeader** headers, int headerCount, bool keepHeader,
                               const SCSecurityObjectInfo* profile) override;

  // ---- private-key operations ---------------------------------------------------------
  long RsaSign(const unsigned short* path, unsigned short pathLength, unsigned char key, SCRsaSignType type,
               SCHashAlgo hash, unsigned short modulusBytes, const unsigned char* data, unsigned short dataLength,
               unsigned char* out, unsigned short* outLength) override;
  long RsaDecrypt(const unsigned short* path, unsigned short pathLength, unsigned char key, SCRsaDecryptType type,
                  const unsigned char* cryptogram, unsigned short length, unsigned char* out,
                  unsigned short* outLength) override;
  long ECSign(const unsigned short* path, unsigned short pathLength, unsigned char key, SCHashAlgo algo,
              const unsigned char* digest, unsigned short digestLength, unsigned char* out, unsigned short* outLength);
  long EcCommonSecret(const unsigned short* path, unsigned short pathLength, unsigned char key,
                      const unsigned char* publicPoint, unsigned short length, unsigned char* out,
                      unsigned short* outLength) override;
  using SCCard_GlobalPlatform::DhSetPublicKey;
  using SCCard_GlobalPlatform::DhGetPublicKey;
  long DhSetPublicKey(const unsigned char* publicValue, unsigned short length, unsigned char key,
                      SCHashAlgo hash) override;
  long DhGetPublicKey(unsigned char* out, unsigned short* outLength, unsigned char key, SCHashAlgo* hash) override;
  long MseSetKeyAndAlgo(unsigned char key, unsigned int algorithm, int usage);
  static unsigned char getHashAlgo(unsigned int hashLength);

  // ---- data objects -------------------------------------------------------------------
  enum SecurityPolicyType : unsigned int {
    SP_PIN_LIST = 0x100,
    SP_KEY_LIST = 0x200,
    SP_300 = 0x300,
    SP_400 = 0x400,
  };
  static const unsigned char defaultDesKeyAc[5];
  static const unsigned char defaultAesKeyAc[7];
  // PUT DATA in chunks (CLA 10 for all but the last) under tag P1P2.
  long PutDataChained(unsigned short tag, const unsigned char* data, unsigned int length);
  long PutDataTlv(unsigned short tag, const unsigned char* data, unsigned short length)
  {
    return PutDataChained(tag, data, length);
  }
  // GET DATA with a header list; the answer (at most 65,535 bytes) is read into `out`.
  long GetDataTlv(unsigned short tag, const unsigned char* headerList, unsigned short length, SCFileHeader_IAS& out);
  // One component of an SDO part (component tag 0: the part's whole value),
  // encrypted under the session's data-encryption key when asked.
  long PutSdoComponent(unsigned int sdoTag, unsigned int partTag, unsigned int componentTag,
                       const unsigned char* data, unsigned int length, bool encrypt);
  long PutDataSdo(const SCFileHeader_IAS& sdo, unsigned int partTag);
  long GetDataSdo(SCFileHeader_IAS& sdo, unsigned int partTag, bool merge);
  long PutDataSdoPin(unsigned char ref, int tryMax, int tries, int maxLength, int minLength,
                     const unsigned char* accessRules, unsigned char accessLength, const char* pin, int pinLength,
                     const char* label, int labelLength, int usageMax, int usage);
  long PutDataSdoSseAt(unsigned char se, unsigned char key, unsigned char usage, unsigned char algorithm,
                       unsigned char s1, unsigned char s2);
  long UpdateSdoSseAt(unsigned char se, unsigned char key, unsigned char usage, unsigned char algorithm);
  long PutDataSecurityPolicy(unsigned int type, const unsigned char* data, unsigned short length);
  static bool SetSecurityPolicyPinListForSe(unsigned char* buffer, unsigned int se, unsigned char r1, unsigned char r2,
                                            unsigned char r3, unsigned char r4);
  static bool SetSecurityPolicyKeyListForSe(unsigned char* buffer, unsigned int se, unsigned char r1, unsigned char r2,
                                            unsigned char r3, unsigned char r4);
  // Which references the environment forms keep: local ones (bit 80 set),
  // global ones (bit 80 clear), or all of them (any other value).
  enum RefType : int {
    REF_ALL = 0,
    REF_LOCAL = 1,
    REF_GLOBAL = 2,
  };
  // Fill entry `se` of a list from an environment SDO (BFFB00..BFFB7F): the
  // key references of its A4 templates whose usage qualifier names a PIN (08)
  // or a key (80, C0), at most four, in order. False when the header is not an
  // environment or names no such reference; the buffer is then unchanged.
  static bool SetSecurityPolicyPinListForSe(unsigned char* buffer, const SCFileHeader_IAS& se, RefType type);
  static bool SetSecurityPolicyKeyListForSe(unsigned char* buffer, const SCFileHeader_IAS& se, RefType type);
  long PutDataDhParameters(unsigned char ref, const unsigned char* g, unsigned int gLength, const unsigned char* p,
                           unsigned int pLength, const unsigned char* q, unsigned int qLength, unsigned char hashByte,
                           unsigned char s1, unsigned char s2, const char* label, unsigned int labelLength,
                           const unsigned char* rules, unsigned int rulesLength);
  long UpdateDhParameters(unsigned char ref, const unsigned char* g, unsigned int gLength, const unsigned char* p,
                          unsigned int pLength, const unsigned char* q, unsigned int qLength, unsigned char hashByte);
  using SCCard_GlobalPlatform::DhGroupRead;
  long DhGroupRead(unsigned char* p, unsigned short* pLength, unsigned char* q, unsigned short* qLength,
                   unsigned char* g, unsigned short* gLength, unsigned char ref, SCHashAlgo* hash) override;
  // Symmetric keys (classes 8A and 8B): control parameters, key values, or both.
  long PutDataSdoSymKey(unsigned int sdoTag, const unsigned char* key91, unsigned int key91Length,
                        const unsigned char* key90, unsigned int key90Length, int value80, int tryMax, int tries,
                        int usageMax, int usage, const char* label, int labelLength, const unsigned char* accessRules,
                        unsigned int accessLength, const unsigned char* extra, unsigned int extraLength);
  long CreateSdoSymKey(unsigned int sdoTag, int size, int tryMax, int tries, int usageMax, int usage,
                       const char* label, int labelLength, const unsigned char* accessRules, unsigned int accessLength,
                       const unsigned char* extra, unsigned int extraLength);
  long UpdateSdoSymKey(unsigned int sdoTag, int size, const unsigned char* key91, unsigned int key91Length,
                       const unsigned char* key90, unsigned int key90Length, int value80);
  using SCCard_GlobalPlatform::DhGroupImport;
  long DhGroupImport(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int, unsigned short,
                     unsigned char, unsigned short, unsigned long long, const SCSecurityObjectInfo*) override
  {
    return SC_E_UNIMPLEMENTED_FEATURE;
  }
  long DeleteDhParameters(unsigned char ref) { return DeleteKeyById(ref, 145); }
  // A component value out of a read-back SDO: leading zero bytes removed.
  static long CopyComponent(const unsigned char* value, size_t length, unsigned char* out, unsigned short* outLength);

  // ---- keys -------------------------------------------------------------------------------
  // Size in bits to the two size bytes of EC key objects; false for a size the card has none for.
  static bool EcKeyLength(int bits, unsigned char out[2]);
  long RsaGeneratePublicKeyPair(int bits, unsigned short, unsigned short, unsigned char privRef, unsigned char pubRef,
                                int exponentBits, const unsigned char* exponent, MemFile* modulusOut,
                                MemFile* exponentOut) override;
  long RsaGetPublicKey(unsigned short* modulusLength, unsigned short* exponentLength, unsigned char* modulus,
                       unsigned char* exponent, SCRsaKeyOrigin* origin, unsigned char ref) override;
  long RsaImportPrivateKey(const unsigned char* n, int nBits, const unsigned char* d, int dBits,
                           const unsigned char* e, int eBits, const unsigned char* p, int pBits,
                           const unsigned char* q, int qBits, const unsigned char* dp, int dpBits,
                           const unsigned char* dq, int dqBits, const unsigned char* qinv, int qinvBits,
                           unsigned short, unsigned char ref, unsigned short keyFlags, unsigned long long objectId,
                           const SCSecurityObjectInfo* profile) override;
  long RsaImportPublicKey(const unsigned char* n, int nBits, const unsigned char* e, int eBits, unsigned short,
                          unsigned char ref, unsigned short, unsigned long long objectId,
                          const SCSecurityObjectInfo* profile) override;
  long ECCreatePublicKeyPair(unsigned char ref, int bits, unsigned long long& objectId, SCSecurityObjectInfo& profile,
                             bool generationFlag, const unsigned char* curveOid, unsigned short oidLength);
  // Whether the card takes keys on the named curve (the OID's contents).
  static bool EcCurveTaken(const unsigned char* curveOid, unsigned short oidLength);
  // Writes an EC key pair under the reference: the private object with the
  // curve's domain and the scalar `d` (under secure messaging encrypted as
  // the RSA parts are), the public object with the domain and the point
  // (04 || x || y). A curve the card does not take is refused before any
  // command; a failure removes what this call made.
  long ECImportPrivateKey(unsigned char ref, const unsigned char* curveOid, unsigned short oidLength,
                          const unsigned char* d, unsigned int dLength, const unsigned char* point,
                          unsigned int pointLength, unsigned long long objectId, const SCSecurityObjectInfo& profile);
  long ECCreatePublicKeyEF(unsigned char ref, const unsigned short* path, unsigned short pathLength,
                           SCSecurityObjectInfo& profile, unsigned long long& objectId, const unsigned char* curveOid,
                           unsigned short oidLength);
  long CreateKeyFile(unsigned short type, int bits, int, unsigned short, SCFileLifeStatus, unsigned short keyFlags,
                     unsigned long long objectId, const SCSecurityObjectInfo& profile, unsigned char ref,
                     SCFileHeader** header) override;
  long DeleteKeyById(unsigned char ref, unsigned short type) override;
  long DeletePin(unsigned char ref) override { return DeleteKeyById(ref, 300); }

  // ---- personalisation --------------------------------------------------------------------
  using SCCard_GlobalPlatform::InitializeCard;
  long InitializeCard(unsigned long long objectId, const SCSecurityObjectInfo& profile, SCFileLifeStatus status,
                      const char* mfAid, int mfAidLength, const unsigned char*, unsigned int, const char* soPin,
                      PinInitParams* soParams, const char* userPin, PinInitParams* userParams, const unsigned char*,
                      unsigned int) override;
  long InitializePin(unsigned char ref, PinInitParams& params, const char* pin, int pinLength,
                     const SCSecurityObjectInfo* profile) override;
  long InitializePinSdo(unsigned char ref, PinInitParams& params, const char* pin, int pinLength,
                        const SCSecurityObjectInfo* profile);
  long CreateMfObjects(const SCSecurityObjectInfo& profile, const char* userPin, int userPinLength,
                       PinInitParams* userParams, const char* soPin, int soPinLength, PinInitParams* soParams);
  long CreateProfileDfBSObjects(const SCSecurityObjectInfo& profile, const char* pin, int pinLength,
                                PinInitParams* params);
  long CreateUserDfBSObjects(const SCSecurityObjectInfo& profile, const char* pin, int pinLength,
                             PinInitParams* params);

  // ---- life cycle -----------------------------------------------------------------------
  unsigned int GetCardLifeCycleState() const { return m_lifeCycle & ~0xFF00u; }
  unsigned int GetCardLifeCycleState(bool full) const { return full ? m_lifeCycle : GetCardLifeCycleState(); }
  void SetCardLifeCycleState(unsigned int value, unsigned int mask);
  static const char* GetCardLifeCycleStateName(unsigned int state);
  static const char* GetCardManLifeCycleStateName(unsigned int flags);
  unsigned int GetCardManLifeStatus() const { return m_lifeCycle & 0xFF00u; }
  unsigned char GetCardManGpLifeStatus() const { return static_cast<unsigned char>(m_lifeCycle >> 8); }
  bool IsCardManagerOpReady() const { return GetCardManGpLifeStatus() == 0x01; }
  bool IsCardManagerInitialized() const { return GetCardManGpLifeStatus() == 0x07; }
  bool IsCardManagerSecured() const { return GetCardManGpLifeStatus() == 0x0F; }
  bool IsCardManagerCycleStateValid() const { return GetCardManGpLifeStatus() != 0x00; }
  long UpdateCardLifeCycleState();
  long UpdateCardManagerLifeCycleStateFlags();
  long InstallIasApplet(bool defaultSelected);
  long InstallIasAppletOnCosmo7(unsigned char privileges);
  long InstallIasAppletOnCosmo8(unsigned char privileges);
  long ReadFreeCardSpace();
  long UpdateFreeCardSpace();

  // ---- secure messaging ---------------------------------------------------------------------
  // The terminal's serial number SN.IFD of the mutual authentication.
  static const unsigned char snIfdEmbedded[8];
  long SetupIso7816SM(unsigned char keyRef, SCBcAlgo staticCipher, const unsigned char* random,
                      unsigned int randomLength, const unsigned char* staticKey, unsigned int staticKeyLength,
                      SCSmCtx::SecLevel level, SCSmCtx::SMMode mode, SCSmCtx::SMModeImpl impl, SCMacAlgo macAlgo,
                      SCBcAlgo macCipher, SCPadAlgo macPad, SCEncAlgo encAlgo, SCBcAlgo encCipher,
                      SCPadAlgo encPad) override;

  // ---- personalisation agent and logging --------------------------------------------------
  bool GetAutoAuthenticatePersonalizationAgent() const;
  bool SetAutoAuthenticatePersonalizationAgent(bool on);
  bool IsPersonalizationAgentAutoAuthenticationNeeded() const;
  bool SetPersonalizationAgentAutoAuthenticationNeeded(bool on);
  // Sets the agent's channel up again when the last answer asked for it
  // (what the next command would do first); 0 when nothing was needed.
  long RenewAgentSessionIfRequired();
  void logCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2, const unsigned char* data,
                  unsigned short lc, unsigned short* responseLength, const char* prefix) override;
  bool IsCommandSensitive(const unsigned char* header, unsigned int length) const override;
  // Whether a command's data carries a secret: PIN commands and PUT DATA of
  // PIN or key objects (and the chained parts that follow one).
  bool IsCommandDataSensitive(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                              const unsigned char* data, unsigned short lc) const;
  bool IsResponseSensitive(const unsigned char* header, unsigned int length) const override;

protected:
  void ResetFreeSpace() { m_freeSpace = -1; }
  bool SmIsGpChannel() const;
  // The usage parameters of a symmetric key into `h`, values encrypted under
  // the session's data-encryption key in state 3.
  long SetSymKeyDoup(SCFileHeader_IAS& h, unsigned int sdoTag, int size, const unsigned char* key91,
                     unsigned int key91Length, const unsigned char* key90, unsigned int key90Length, int value80);
  // CREATE FILE of a transparent file with this FCP; the new file selected
  // when `header` is given.
  long createFile(const unsigned char* fcp, unsigned short length, unsigned short fid, SCFileHeader** header);
  // The first steps of the 6A86 recovery shared by the selections.
  long RecoverFromForeignSelection(long failure);
  void warn(long code, const char* text);
  // The existence check of a PIN object by its flags (10000 must not exist,
  // 20000 must exist): SC_OK to go on, else the result to return.
  long CheckExistence(unsigned char ref, int flags);
  long WriteEnvironments(const SCSecurityObjectInfo& profile, int refType, unsigned char* pinList,
                         unsigned char* keyList);
  long WriteDhAndPolicies(const SCSecurityObjectInfo& profile, unsigned char dhRef, bool writeDh,
                          const unsigned char* pinList, const unsigned char* keyList);

  std::int32_t m_freeSpace = -1;
  std::uint32_t m_lifeCycle = 0;
  std::int32_t m_cardVersion = -1;
  std::int32_t m_chipVersion = -1;
  std::int32_t m_model = -1;
  // Set while a chained PUT DATA of a secret object is in flight: its later
  // parts are masked in the log too.
  bool m_secretChain = false;
};

#endif
