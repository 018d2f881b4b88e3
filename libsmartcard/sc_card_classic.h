// The ClassIC applet driver: an applet on a GlobalPlatform card manager.
// Recognition by ATR rows, historical bytes and an applet probe; selection and
// automatic re-selection of the applet after another application took the
// channel; card identity, CPLC serial number and free space; and a command log
// that keeps the values of secret security objects out of the trace.
#ifndef LIBSMARTCARD_SC_CARD_CLASSIC_H
#define LIBSMARTCARD_SC_CARD_CLASSIC_H

#include <cstdint>

#include "sc_card_globalplatform.h"

// Whether deleting `object` keeps a directory usable when `guard` is the
// condition protecting it (the third access byte of the MF).
bool canDeleteBso(const SCSecurityObjectInfo& info, unsigned char object, unsigned char guard);

class SCCard_ClassIC : public SCCard_GlobalPlatform {
public:
  struct CardRow {
    const char* name;
    std::int32_t cardType;
    unsigned int length;
    unsigned char atr[21];
    unsigned char mask[21];
  };
  static const CardRow cardInfo[6];
  static const unsigned char karvenClassICV1IssuerData[4];
  static const unsigned char oberthurClassICV1PreissuerData[4];
  static const unsigned char packageAid[16];
  static const unsigned char installAid[16];
  static const unsigned char appletId[16];

  SCCard_ClassIC();
  SCCard_ClassIC(SCReader* reader, bool readerOwnsCard);
  ~SCCard_ClassIC() override = default;

  static long CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard);

  // The life-cycle byte of a card's historical bytes: the third byte from
  // their end when they start with 00 and have at least four bytes, else 0.
  // -1 when the ATR carries no historical bytes.
  static int LifeCycleFromAtr(const unsigned char* atr, unsigned int length);
  // The recognition row of an ATR before the applet probe: 0 to 4 by table,
  // else 0 or 3 from the historical-byte markers, else 5.
  static int RowFromAtr(const unsigned char* atr, unsigned int length, bool* byTable);

  long SelectClassICApplet(SCFileHeader** header);
  long SelectRecognizedApplet(SCFileHeader** header) override;
  const unsigned char* GetRecognizedAppletAID(unsigned short* length) const override;
  long OnReconnect(unsigned long flags) override;

  long SelectById(unsigned short fid, SCFileHeader** header) override;
  long SelectByPath(const unsigned short* path, unsigned short count, SCFileHeader** header) override;
  long Select(unsigned char p1, const unsigned short* fids, unsigned short count, SCFileHeader** header) override;

  SCFileHeader* CreateNewFileHeader(bool fcp) const override;
  const char* GetCardName() const override;
  long GetCardVersion() override;
  long GetChipVersion() override;
  long GetCardType(int* model) const override;
  long GetCardInfo(SCCardInfo_t* info) const override;
  long GetCardLifeStatus() override;
  long ReadCardIdData(unsigned char* buffer, unsigned int size) override;
  long GetCardSerialNumber(unsigned char* buffer, unsigned int size) override;

  long ReadFreeCardSpace();
  long GetCardFreeSpace() override;
  long UpdateFreeCardSpace();
  // Commands that allocate or free card memory forget the cached free space.
  void InvalidateFreeSpace() { m_freeSpace = -1; }

  bool IsCommandSensitive(const unsigned char* header, unsigned int length) const override;
  void logCommand(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2, const unsigned char* data,
                  unsigned short lc, unsigned short* responseLength, const char* prefix) override;
  // The number of leading data bytes of a security-object PUT DATA that may be
  // logged (the rest is masked); the whole length when nothing is secret.
  static unsigned int BsoVisibleLength(const unsigned char* data, unsigned short lc);

  // ---- security objects and PINs ------------------------------------------------
  // Kinds of security object, for deletion by kind.
  enum BsoType : unsigned int {
    BSO_PIN = 0x0000,
    BSO_COMBINATION = 0x1000,
    BSO_AUTH_KEY = 0x2000,
    BSO_SM_KEY = 0x3000,
    BSO_RSA_KEY = 0x4000,
    BSO_SYMMETRIC_KEY = 0x5000,
    BSO_KEY_OPTIONS_01 = 0x12000,
  };
  // Operation modes of the object commands: 0 protected as the secure-messaging
  // context dictates, 2 plain.
  enum : int { SM_MODE_DEFAULT = 0, SM_MODE_PLAIN = 2 };

  // Writes one security object: the component code names kind and class, the
  // seven access-condition bytes (null: zeros), type byte, try limit and minimum
  // length (0xFF: the kind's default), usage limit, and optionally 16
  // secure-messaging condition bytes. A value longer than one command goes out
  // chained.
  long PutBsoComponent(unsigned char id, unsigned int component, const unsigned char* value,
                       unsigned int valueLength, const unsigned char* accessConditions, unsigned char typeByte,
                       unsigned char tryLimit, unsigned char minimumLength, unsigned char usageLimit,
                       const unsigned char* smConditions, int smMode);
  // The same; with a header given, the command's header part (everything
  // before the value) is read into it as an untagged header.
  long PutBsoComponent(unsigned char id, unsigned int component, const unsigned char* value,
                       unsigned int valueLength, const unsigned char* accessConditions, unsigned char typeByte,
                       unsigned char tryLimit, unsigned char minimumLength, unsigned char usageLimit,
                       const unsigned char* smConditions, SCFileHeader* header, int smMode);
  // The seven condition bytes of an object for a permission mask: use from the
  // execute column, change from the update column, administration from the
  // delete column, the rest never; RSA key components repeat the change
  // condition at position 6. SC_E_BAD_PARAMS for a predefined template or an
  // unknown component code.
  static long BuildAccessConditionsForBSO(unsigned char accessConditions[7], unsigned int component,
                                          unsigned long long permissions, const SCSecurityObjectInfo& info);
  long DeleteBso(unsigned short objectId, int smMode);
  long DeleteBso(BsoType kind, unsigned char id, int smMode);
  long ChangeKeyData(unsigned char id, unsigned int component, const unsigned char* data, unsigned short length,
                     int smMode);
  long CreateSeo(unsigned char id, unsigned char byte1, unsigned char byte2, unsigned char byte3,
                 unsigned char byte4, int smMode);
  long DeleteSeo(unsigned char id, int smMode);
  long RestoreSeo(unsigned char id);

  // Key kind 2 only: the authentication (system) key, usable always and
  // changed or administered by itself.
  long InitializeAuthKey(unsigned char id, const unsigned char* key, unsigned short length,
                         unsigned int keyKind) override;
  // Deletes the RSA key objects of a reference (CRT form, else plain form).
  long DeleteKeyById(unsigned char reference, unsigned short fileType) override;
  // The PIN and combination objects of a new profile directory (local user
  // PIN only) and of a new user directory (local OTP PIN only).
  long CreateProfileDfBSObjects(const SCSecurityObjectInfo& info, SCFileHeader* header, const char* pin,
                                int pinLength, PinInitParams* params, unsigned long long templ);
  long CreateUserDfBSObjects(const SCSecurityObjectInfo& info, SCFileHeader* header, const char* pin,
                             int pinLength, PinInitParams* params, unsigned long long templ);

  // Creates the PIN object of `reference` (and its PUK object when the record
  // names one) from the record's settings; the effective settings are written
  // back into the record.
  long InitializePinBso(unsigned char reference, PinInitParams& params, const char* pin, int pinLength, int smMode);
  long InitializePin(unsigned char reference, PinInitParams& params, const char* pin, int pinLength,
                     const SCSecurityObjectInfo* info) override;

  long VerifyPin(unsigned char reference, const char* pin, int length) override;
  long ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength,
                 int newLength) override;
  long UnblockPin(unsigned char reference, const char* puk, const char* newPin, int pukLength,
                  int newPinLength) override;
  long ForgetPin(unsigned char reference) override;

  // ---- applet installation ---------------------------------------------------
  // The 23 installation-parameter bytes: C9 15, two parameter bytes, the system,
  // MAC and encryption key references and the 16-byte initial key (the default
  // card-manager key when none is given). With no buffer the length only.
  static long WriteInstallParams(unsigned char* buffer, unsigned int bufferLength, unsigned char systemKeyRef,
                                 unsigned char macKeyRef, unsigned char encKeyRef, const unsigned char* key,
                                 unsigned int keyLength, unsigned int parameter1, unsigned int parameter2);
  // Installs and makes selectable the applet with these parameters.
  long InitializeCardClassIC(unsigned char systemKeyRef, unsigned char macKeyRef, unsigned char encKeyRef,
                             const unsigned char* key, unsigned int keyLength, unsigned int parameter1,
                             unsigned int parameter2, bool selectable);
  // Installs the applet from a caller-built description: three AIDs, the
  // privileges and parameters holding a C9 element of 21 bytes.
  long InitializeCard(const unsigned char* data, unsigned int length) override;
  // Installs the applet and creates the default MF objects and PINs.
  long InitializeCard(unsigned long long templ, const SCSecurityObjectInfo& info, SCFileLifeStatus lifeStatus,
                      const char* mfName, int mfNameLength, const unsigned char* key, unsigned int keyLength,
                      const char* soPin, PinInitParams* soPinParams, const char* userPin,
                      PinInitParams* userPinParams, const unsigned char* extra, unsigned int extraLength) override;
  // The MF's security environment, combination objects, SO and user PINs and
  // optionally a new system key, as the MF header's conditions allow.
  long CreateDefaultMfBSObjects(const SCSecurityObjectInfo& info, SCFileHeader* mfHeader, const unsigned char* key,
                                unsigned int keyLength, const char* userPin, int userPinLength,
                                PinInitParams* userPinParams, const char* soPin, int soPinLength,
                                PinInitParams* soPinParams, unsigned long long templ, const unsigned char* newKey,
                                unsigned int newKeyLength, unsigned int flags);
  // ISO secure messaging keyed by the applet key: challenge variant, retail
  // MAC over DES and two-key triple-DES CBC.
  long SetupIso7816ClassicSM(unsigned char keyRef, const unsigned char* key, const unsigned char* macKey,
                             const unsigned char* encKey, SCSmCtx::SecLevel level);
  long DeleteCard() override;
  long TerminateCard() override;

  // ---- RSA private-key operations ----------------------------------------------
  long RsaSign(const unsigned short* path, unsigned short pathLength, unsigned char keyRef, SCRsaSignType type,
               SCHashAlgo hash, unsigned short keyLength, const unsigned char* data, unsigned short dataLength,
               unsigned char* out, unsigned short* outLength) override;
  long RsaDecrypt(const unsigned short* path, unsigned short pathLength, unsigned char keyRef,
                  SCRsaDecryptType type, const unsigned char* data, unsigned short dataLength, unsigned char* out,
                  unsigned short* outLength) override;

  // Key objects (RSA plain or CRT form, symmetric) zero-filled for a later
  // write, or the public-key record file (type 0x70).
  long CreateKeyFile(unsigned short type, int keyBits, int exponentBits, unsigned short fid,
                     SCFileLifeStatus lifeStatus, unsigned short keyFlags, unsigned long long permissions,
                     const SCSecurityObjectInfo& info, unsigned char keyRef, SCFileHeader** header) override;
  long CreateRsaPublicKeyTlvFile(int modulusBits, int exponentBits, unsigned short fid,
                                 unsigned long long permissions, const SCSecurityObjectInfo& info,
                                 SCFileHeader** header);
  // On-card generation into key reference `keyRef` (or the low byte of
  // `keyId`); the public key is read back into the streams when given.
  long RsaGeneratePublicKeyPair(int keyBits, unsigned short keyId, unsigned short publicFid, unsigned char keyRef,
                                unsigned char ignored, int exponentBits, const unsigned char* exponent,
                                MemFile* modulusOut, MemFile* exponentOut) override;
  // CRT or plain private-key import; a failed component write removes the
  // partial key. All arguments empty: the components this card takes (0xF8).
  long RsaImportPrivateKey(const unsigned char* modulus, int modulusBits, const unsigned char* privateExponent,
                           int privateExponentBits, const unsigned char* publicExponent, int publicExponentBits,
                           const unsigned char* p, int pBits, const unsigned char* q, int qBits,
                           const unsigned char* dp, int dpBits, const unsigned char* dq, int dqBits,
                           const unsigned char* qinv, int qinvBits, unsigned short fid, unsigned char keyRef,
                           unsigned short keyFlags, unsigned long long permissions,
                           const SCSecurityObjectInfo* info) override;
  long RsaImportPublicKey(const unsigned char* modulus, int modulusBits, const unsigned char* exponent,
                          int exponentBits, unsigned short fid, unsigned char keyRef, unsigned short keyFlags,
                          unsigned long long permissions, const SCSecurityObjectInfo* info) override;
  long RsaGetPublicKey(unsigned short* modulusLength, unsigned short* exponentLength, unsigned char* modulus,
                       unsigned char* exponent, SCRsaKeyOrigin* origin, unsigned char unused) override;

  // The public-key record file: tag 0x10 (record 1) and 0x11 (record 2) hold a
  // component as tag, L+2, L+1, 00 and the L value bytes.
  long WriteRsaPublicKeyComponent(unsigned char tag, const unsigned char* value, unsigned int length);
  // The value (leading zero bytes skipped) copied up to `maxlen` bytes; the
  // value length, or SC_E_INSUFFICIENT_BUFFER when the buffer was smaller.
  long ReadRsaPublicKeyComponent(unsigned char tag, unsigned char* buffer, unsigned int maxlen);
  // The value of a component record: offset and length inside `data`.
  static long ParsePublicKeyRecord(unsigned char tag, const unsigned char* data, unsigned int length,
                                   unsigned int* offset);

  // ---- files -------------------------------------------------------------------
  // Card memory a binary file of `size` bytes takes: (size + 127) rounded down
  // to 64 (128 for 0).
  static unsigned int BinaryFileSpace(unsigned int size);
  long CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus lifeStatus, unsigned long long permissions,
                        const SCSecurityObjectInfo& info, SCFileHeader** header) override;
  // Deletes and re-creates the binary file with the new size; its content is
  // not kept.
  long ResizeBinaryFile(unsigned short fid, int size, SCFileHeader** header) override;
  // A new binary file `newFid` of `size` bytes beside the binary file `fid`
  // of the current directory, with its header and access conditions; the
  // new file is the one selected. The card has no command that grows a
  // file: a file that must stay whole while it grows is written beside and
  // its reference switched to the new one.
  long CreateBinaryFileLike(unsigned short fid, unsigned short newFid, int size);
  long DeleteFileById(unsigned short fid) override;
  long DeleteDir(unsigned short fid) override;
  // A directory with its header, an optional name set after creation, and
  // the default objects of its template.
  long CreateDir(int capacity, unsigned short fid, const unsigned char* name, unsigned short nameLength,
                 SCFileLifeStatus lifeStatus, unsigned long long permissions, const SCSecurityObjectInfo& info,
                 SCFileHeader** header) override;
  // Deletes a directory; when it is not empty, its files and security objects
  // first (recursing into non-empty sub-directories).
  long DeleteDirWithContents(unsigned short fid, const SCSecurityObjectInfo& info, const unsigned short* fids,
                             unsigned short count, unsigned long long permissions) override;
  long DeleteDirContents(const SCSecurityObjectInfo& info, const unsigned short* fids, unsigned short count,
                         unsigned long long permissions, unsigned int keepFlags);
  // Changes the current directory's name, nine access-condition bytes and 24
  // secure-messaging bytes where they differ from `header` (which takes the
  // new values). Mode 3: plain or protected as the header's conditions say.
  long ModifyDirAttributes(const unsigned char* name, int nameLength, const unsigned char* accessConditions,
                           const unsigned char* smConditions, SCFileHeader* header, int smMode);
  long ModifyDirAttributes(unsigned long long templ, const SCSecurityObjectInfo& info, const unsigned char* name,
                           int nameLength, SCFileHeader* header, int smMode);
  using SCCard_GlobalPlatform::ReadBinaryFilePart;
  long ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short length) override;
  long AnalyseAccessConditions(const unsigned short* path, unsigned short count, SCAccessInfo* entries,
                               int entryCount, SCFileHeader** headers, int headerCount, bool keepHeader,
                               const SCSecurityObjectInfo* info) override;

  int GetCardRow() const { return m_row; }
  int GetLifeCycleByte() const { return m_lifeCycle; }

private:
  // After 6A86: re-selects the applet; 1 when the caller should repeat its
  // selection, else the result to return.
  long ReselectAfterLostChannel(long first, bool repeat, bool quietNotFound);
  // Writes one PIN or PUK object after checking its state; on a refusal of an
  // existing object, deletes and rewrites it when `mayRewrite` says so.
  long WritePinObject(unsigned char reference, std::int32_t flags, const unsigned char* value, unsigned int length,
                      const unsigned char* ac, unsigned char tries, unsigned char minimum, unsigned char usage,
                      bool checkMf, int smMode);

  std::int64_t m_freeSpace = -1;
  std::int32_t m_cardVersion = -1;
  std::int32_t m_chipVersion = -1;
  std::int32_t m_row = -1;
  std::int32_t m_lifeCycle = 0;
  bool m_logContinuation = false;
};

#endif
