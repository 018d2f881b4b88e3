// The GlobalPlatform card-manager driver: applet selection by AID, the card
// manager's FCI (issuer security domain header), the Card Recognition Data, the
// CPLC serial number, the secure-channel choice and the card-content management
// commands (GET STATUS, INSTALL, DELETE, PUT KEY, SET STATUS, MANAGE CHANNEL).
// The drivers of GlobalPlatform applets derive from this class.
#ifndef LIBSMARTCARD_SC_CARD_GLOBALPLATFORM_H
#define LIBSMARTCARD_SC_CARD_GLOBALPLATFORM_H

#include <cstdint>

#include "PtrList.h"
#include "sc_card.h"
#include "sc_fileheader_globalplatform.h"

class IConfiguration;
struct DAPBlock;

class SCCard_GlobalPlatform : public SCCard {
public:
  enum GetStatusFilter : unsigned char {
    GS_ISD = 0x80,
    GS_APPLICATIONS = 0x40,
    GS_LOAD_FILES = 0x20,
    GS_LOAD_FILES_AND_MODULES = 0x10,
  };
  enum StatusType : unsigned char {
    ST_ISD = 0x80,
    ST_APPLICATION = 0x40,
    ST_SD_AND_APPLICATIONS = 0x60,
  };
  // The GlobalPlatform key type byte; FF00 | t selects the extended format.
  typedef unsigned int KeyType;
  enum : unsigned int {
    KT_DES_IMPLICIT = 0x80,
    KT_3DES_CBC = 0x82,
    KT_DES_ECB = 0x83,
    KT_DES_CBC = 0x84,
    KT_RSA_EXPONENT = 0xA0,
    KT_RSA_MODULUS = 0xA1,
    KT_EXTENDED = 0xFF00,
  };
  // One byte, or -1 for absent (extended format only).
  typedef int KeyUsage;
  typedef int KeyAccess;
  // Key-data flags.
  enum : unsigned int {
    KF_NO_KCV = 0x02,
    KF_ENCRYPT = 0x04,
    KF_PLAIN = 0x08,
    KF_MORE_KEYS = 0x80,
  };

  static const unsigned char oberthurCardManagerAidV70[7];
  static const unsigned char oberthurCardManagerAid[8];

  // The default card-manager key: the setting "defaultGpKey" of section
  // "smartcard" of the configuration given to SetConfiguration (32 hex digits),
  // else the built-in default. False only for a null output.
  static bool GetDefaultGpKey(unsigned char key[16]);
  // The configuration store read by GetDefaultGpKey; null: built-in values only.
  static void SetConfiguration(const IConfiguration* configuration);

  SCCard_GlobalPlatform();
  SCCard_GlobalPlatform(SCReader* reader, bool readerOwnsCard);
  ~SCCard_GlobalPlatform() override;

  static long CopySharedClassState(SCCard_GlobalPlatform* to, const SCCard_GlobalPlatform* from);
  static long CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard);

  // ---- overrides of SCCard ------------------------------------------------------
  long OnReconnect(unsigned long flags) override;
  SCFileHeader* CreateNewFileHeader(bool fcp) const override;
  const char* GetCardName() const override;
  long GetCardVersion() override;
  long GetChipVersion() override;
  long GetCardInfo(SCCardInfo_t* info) const override;
  long GetCardType(int* model) const override;
  using SCCard::InitializeCard;
  long InitializeCard(unsigned long long, const SCSecurityObjectInfo&, SCFileLifeStatus, const char*, int,
                      const unsigned char*, unsigned int, const char*, PinInitParams*, const char*, PinInitParams*,
                      const unsigned char*, unsigned int) override;
  long DeleteCard() override;
  long TerminateCard() override;
  long ChangeDirByName(const unsigned char* aid, unsigned short length, unsigned char p2,
                       SCFileHeader** header) override;
  long ReadCardIdData(unsigned char* buffer, unsigned int size) override;
  long GetCardSerialNumber(unsigned char* buffer, unsigned int size) override;
  bool CreateSMContext(SCSmCtx::SMMode mode, SCSmCtx::SMModeImpl impl) override;
  // PUT KEY and INSTALL data can carry keys: masked in the APDU log, besides
  // the PIN commands.
  bool IsCommandSensitive(const unsigned char* header, unsigned int length) const override;

  // ---- added virtual operations -----------------------------------------------
  virtual const unsigned char* GetCardManagerAppletAID() const;
  virtual unsigned short GetCardManagerAppletAIDLen() const;
  virtual bool IsSelectedCardManagerApplet() const;
  virtual bool IsSelectedRecognizedApplet() const;
  virtual const unsigned char* GetRecognizedAppletAID(unsigned short* length) const;
  virtual long SelectRecognizedApplet(SCFileHeader** header);
  virtual long SelectCardManagerApplet(SCFileHeader** header);
  virtual long GPGetCardData(SCFileHeader* header);

  // ---- selection, card-manager header and recognition data --------------------
  const unsigned char* GetSelectedAppletAID() const { return m_selectedAid; }
  unsigned short GetSelectedAppletAIDLen() const { return m_selectedAidLen; }
  bool WasISDHeaderRead() const { return m_isdHeader != nullptr; }
  SCFileHeader* GetISDHeader();
  long ReadISDHeader();
  void DestroyISDHeader();
  bool UpdateISDHeaderFromData(const unsigned char* data, unsigned int length);
  bool WasCardRecognitionDataRead() const { return m_crd != nullptr; }
  const SCFileHeader* GetCardRecognitionData();
  long GetCardRecognitionData(const SCFileHeader_GlobalPlatform** crd);
  long ReadCardRecognitionData();
  void DestroyCardRecognitionData();
  long GPCheckIfCompatible();
  long GPSelect(const unsigned char* aid, unsigned short length, SCFileHeader** header)
  {
    return ChangeDirByName(aid, length, 0, header);
  }
  long GPGetData(unsigned short tag, unsigned char* buffer, unsigned short size);
  long GPGetData(unsigned short tag, SCFileHeader* header);
  // The secure channel protocol of the Card Recognition Data as a mode and an
  // implementation option, for a caller that left them unspecified. False when
  // the data names none or an unknown protocol.
  bool ResolveSMMode(SCSmCtx::SMMode& mode, SCSmCtx::SMModeImpl& impl);

  // ---- card-content management ------------------------------------------------
  // One GET STATUS round. The entries are appended to `entries` (an owning
  // list; may be null); without `count` only the first entry is kept. Result 0,
  // or the status code of 6310 when the card holds more entries.
  long GPGetStatus(unsigned char p1, unsigned char p2, const unsigned char* aid, unsigned short aidLength,
                   SCFileHeader_GlobalPlatformList* entries, unsigned int* count, const SCFileHeader* criteria);
  long GPGetStatus(GetStatusFilter filter, const unsigned char* aid, unsigned short aidLength,
                   SCFileHeader_GlobalPlatformList& list, const SCFileHeader* criteria, bool tlvFormat);
  // Parses one GET STATUS answer into entries (type 6F headers).
  static long ParseGetStatusResponse(unsigned char p1, unsigned char p2, const unsigned char* data,
                                     unsigned int length, SCFileHeader_GlobalPlatformList& entries);
  long GPInstall(unsigned char p1, unsigned char p2, const unsigned char* data, unsigned int length);
  long GPInstallForLoad(const unsigned char* loadFileAid, unsigned int loadFileAidLen, const unsigned char* sdAid,
                        unsigned int sdAidLen, const unsigned char* hash, unsigned int hashLen,
                        const unsigned char* params, unsigned int paramsLen, const unsigned char* token,
                        unsigned int tokenLen, bool combined);
  long GPInstallForInstall(const unsigned char* elfAid, unsigned int elfAidLen, const unsigned char* moduleAid,
                           unsigned int moduleAidLen, const unsigned char* appAid, unsigned int appAidLen,
                           unsigned int privileges, const unsigned char* params, unsigned int paramsLen,
                           const unsigned char* token, unsigned int tokenLen, bool combined);
  long GPInstallForMakeSelectable(const unsigned char* appAid, unsigned int appAidLen, unsigned int privileges,
                                  const unsigned char* params, unsigned int paramsLen, const unsigned char* token,
                                  unsigned int tokenLen, bool combined);
  long GPInstallForInstallAndMakeSelectable(const unsigned char* elfAid, unsigned int elfAidLen,
                                            const unsigned char* moduleAid, unsigned int moduleAidLen,
                                            const unsigned char* appAid, unsigned int appAidLen,
                                            unsigned int privileges, const unsigned char* params,
                                            unsigned int paramsLen, const unsigned char* token,
                                            unsigned int tokenLen, bool combined);
  long GPInstallForExtradition(const unsigned char* sdAid, unsigned int sdAidLen, const unsigned char* appAid,
                               unsigned int appAidLen, const unsigned char* params, unsigned int paramsLen,
                               const unsigned char* token, unsigned int tokenLen);
  long GPInstallForPersonalization(const unsigned char* appAid, unsigned int appAidLen);
  // INSTALL [for install and make selectable] of the ClassIC applet with its
  // 23 install-parameter bytes (privileges 04 when it is to be the default
  // selected application).
  long GPInstallClassICApplet(unsigned char systemKeyRef, unsigned char macKeyRef, unsigned char encKeyRef,
                              const unsigned char* key, unsigned int keyLength, unsigned int parameter1,
                              unsigned int parameter2, bool defaultSelected);
  long GPLoad(unsigned char, unsigned char, const unsigned char*, unsigned short) { return SC_E_UNIMPLEMENTED_FEATURE; }
  long GPLoad(const unsigned char*, unsigned short, const DAPBlock*, unsigned int) { return SC_E_UNIMPLEMENTED_FEATURE; }
  long GPStoreData(unsigned char, unsigned char, const unsigned char*, unsigned short)
  {
    return SC_E_UNIMPLEMENTED_FEATURE;
  }
  long GPStoreData(const unsigned char*, unsigned short) { return SC_E_UNIMPLEMENTED_FEATURE; }
  long GPDelete(unsigned char p2, const unsigned char* data, unsigned short length);
  long GPDeleteByAID(const unsigned char* aid, unsigned short length, bool related);
  long GPDeleteApplet(const unsigned char* aid, unsigned short length) { return GPDeleteByAID(aid, length, false); }
  long GPDeleteKey(unsigned char keyId, unsigned char keyVersion);
  long GPPutKey(unsigned char p1, unsigned char p2, const unsigned char* data, unsigned short length,
                unsigned char* resp, unsigned short* respLength);
  long GPPutKey(unsigned char p1, unsigned char p2, unsigned char newVersion, KeyType type, const unsigned char* key,
                unsigned short keyLength, unsigned int flags, KeyUsage usage = -1, KeyAccess access = -1);
  long GPPut3DesKey(unsigned char p1, unsigned char p2, unsigned char newVersion, const unsigned char* key16,
                    unsigned int flags);
  long GPPutSecureChannelKeys(unsigned char p1, unsigned char newVersion, KeyType type, const unsigned char* key1,
                              const unsigned char* key2, const unsigned char* key3, unsigned int flags);
  long GPWriteKeyDataField(unsigned char* dst, unsigned int size, KeyType type, const unsigned char* key,
                           unsigned int keyLength, unsigned int flags, const unsigned char** kcv, KeyUsage usage,
                           KeyAccess access);
  long GPEncryptKeyData(unsigned int length, const unsigned char* key, unsigned char* out, unsigned char* kcv,
                        SCBcAlgo kcvCipher);
  static bool GPEncryptKeyData(SCEncAlgo mode, SCBcAlgo cipher, const unsigned char* wrapKey,
                               unsigned int wrapKeyLength, unsigned int length, const unsigned char* key,
                               unsigned char* out, unsigned char* kcv, SCBcAlgo kcvCipher);
  long GPSetStatus(StatusType type, unsigned char state, const unsigned char* aid, unsigned short aidLength);
  long GPManageChannel(unsigned char p1, unsigned char p2);
  long GPInitializeUpdate(unsigned char p1, unsigned char p2, const unsigned char* hostChallenge,
                          unsigned short length, unsigned char* resp, unsigned short respSize);
  long GPExternalAuthenticate(SCSmCtx::SecLevel level, const unsigned char* cryptogram, unsigned short length,
                              const unsigned char* mac, unsigned short macLength);

protected:
  // Whether the key type takes an encrypted value under these flags; also the
  // check-value cipher (none when no check value is made).
  static bool KeyNeedsEncryption(KeyType type, unsigned int flags);
  // Sends data in pieces of `chunk` bytes inside one transaction.
  long SendChunked(unsigned char ins, unsigned char p1, unsigned char p2, const unsigned char* data,
                   unsigned int length, unsigned int chunk, bool markMore);
  unsigned int InstallChunkSize() const;
  unsigned int DeleteChunkSize() const;
  // Re-selects the applet remembered before a card-manager visit.
  long ReselectApplet(const unsigned char* aid, unsigned short length);

  unsigned char m_selectedAid[16] = {};
  unsigned short m_selectedAidLen = 0;
  unsigned char m_recognizedAid[16] = {};
  unsigned short m_recognizedAidLen = 0;
  SCFileHeader* m_isdHeader = nullptr;             // null: not read; NoneMarker: absent
  SCFileHeader_GlobalPlatform* m_crd = nullptr;    // same three states
};

#endif
