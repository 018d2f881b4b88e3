// The driver of the AuthentIC applet on CosmopolIC cards: recognition by ATR
// and applet SELECT, card data, listing, selection that re-selects a lost
// applet, transparent files, PIN blocks with length retries, RSA signing,
// chained deciphering and public components, and the personalisation of the
// applet (files, key files, PIN objects with PUKs, key generation and the
// import of keys component by component).
#ifndef LIBSMARTCARD_SC_CARD_COSMOPOLIC_H
#define LIBSMARTCARD_SC_CARD_COSMOPOLIC_H

#include <cstdint>
#include <functional>

#include "sc_card_globalplatform.h"

// One row of the recognition table.
struct SCCosmopolICRow {
  unsigned char atr[36];
  unsigned char mask[36];
  unsigned int length;
  const char* name;
  int typeValue;
};

class SCCard_CosmopolIC : public SCCard_GlobalPlatform {
public:
  static constexpr int kRowCount = 5;
  static const SCCosmopolICRow cardInfo[kRowCount];
  static const unsigned char defaultCosmopolICAppletId[16];

  SCCard_CosmopolIC();
  SCCard_CosmopolIC(SCReader* reader, bool readerOwnsCard);
  ~SCCard_CosmopolIC() override;

  static long CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard);

  long OnReconnect(unsigned long flags) override;
  SCFileHeader* CreateNewFileHeader(bool fcp) const override;
  const char* GetCardName() const override;
  long GetCardVersion() override;
  long GetChipVersion() override;
  long GetCardInfo(SCCardInfo_t* info) const override;
  long GetCardType(int* model) const override;
  long GetCardFreeSpace() override;
  using SCCard::InitializeCard;
  long InitializeCard(unsigned long long, const SCSecurityObjectInfo&, SCFileLifeStatus, const char*, int,
                      const unsigned char*, unsigned int, const char*, PinInitParams*, const char*, PinInitParams*,
                      const unsigned char*, unsigned int) override;
  long DeleteCard() override;
  long TerminateCard() override;
  long ListFiles(unsigned short* ids, unsigned short count) override;
  long CreateDir(int capacity, unsigned short fid, const unsigned char* name, unsigned short nameLength,
                 SCFileLifeStatus status, unsigned long long templ, const SCSecurityObjectInfo& info,
                 SCFileHeader** out) override;
  long DeleteDir(unsigned short fid) override;
  long CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus status, unsigned long long templ,
                        const SCSecurityObjectInfo& info, SCFileHeader** out) override;
  long CreateKeyFile(unsigned short type, int bits, int, unsigned short fid, SCFileLifeStatus status,
                     unsigned short usage, unsigned long long templ, const SCSecurityObjectInfo& info,
                     unsigned char shortFid, SCFileHeader** out) override;
  long ResizeBinaryFile(unsigned short fid, int newSize, SCFileHeader** out) override;
  // A transparent file `newFid` of `size` bytes beside `fid`, in its DF,
  // with the access block of `fid`; the new file stays selected.
  long CreateBinaryFileLike(unsigned short fid, unsigned short newFid, int size);
  long DeleteFileById(unsigned short fid) override;
  long SelectById(unsigned short fid, SCFileHeader** header) override;
  long SelectByPath(const unsigned short* path, unsigned short count, SCFileHeader** header) override;
  long ChangeDirToRoot(SCFileHeader** header) override;
  using SCCard::ReadBinaryFile;
  using SCCard::ReadBinaryFilePart;
  long ReadBinaryFile(unsigned char* buffer, unsigned short size) override;
  long ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short size) override;
  long AnalyseAccessConditions(const unsigned short* path, unsigned short count, SCAccessInfo* infos, int infoCount,
                               SCFileHeader** headers, int headerCount, bool keepHeaders,
                               const SCSecurityObjectInfo* info) override;
  long InitializePin(unsigned char reference, PinInitParams& params, const char* pin, int length,
                     const SCSecurityObjectInfo*) override;
  long VerifyPin(unsigned char reference, const char* pin, int length) override;
  long ForgetPin(unsigned char reference) override;
  long ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength,
                 int newLength) override;
  long UnblockPin(unsigned char reference, const char* puk, const char* newPin, int pukLength,
                  int newPinLength) override;
  long ForgetAuthStatus(unsigned char reference) override;
  long RsaGeneratePublicKeyPair(int bits, unsigned short privateFid, unsigned short publicFid, unsigned char,
                                unsigned char, int exponentBits, const unsigned char* exponent, MemFile* modulusOut,
                                MemFile* exponentOut) override;
  long RsaImportPrivateKey(const unsigned char* n, int nBits, const unsigned char* d, int dBits,
                           const unsigned char* e, int eBits, const unsigned char* p, int pBits,
                           const unsigned char* q, int qBits, const unsigned char* dp, int dpBits,
                           const unsigned char* dq, int dqBits, const unsigned char* qInv, int qInvBits,
                           unsigned short fid, unsigned char shortFid, unsigned short usage,
                           unsigned long long templ, const SCSecurityObjectInfo* info) override;
  long RsaImportPublicKey(const unsigned char* n, int nBits, const unsigned char* e, int eBits, unsigned short fid,
                          unsigned char shortFid, unsigned short usage, unsigned long long templ,
                          const SCSecurityObjectInfo* info) override;
  long RsaGetPublicKey(unsigned short* modulusLength, unsigned short* exponentLength, unsigned char* modulus,
                       unsigned char* exponent, SCRsaKeyOrigin* origin, unsigned char) override;
  long RsaSign(const unsigned short* path, unsigned short pathLength, unsigned char keyRef, SCRsaSignType type,
               SCHashAlgo hash, unsigned short keyLength, const unsigned char* data, unsigned short dataLength,
               unsigned char* out, unsigned short* outLength) override;
  long RsaDecrypt(const unsigned short* path, unsigned short pathLength, unsigned char keyRef,
                  SCRsaDecryptType type, const unsigned char* data, unsigned short dataLength, unsigned char* out,
                  unsigned short* outLength) override;
  long ReadCardIdData(unsigned char* buffer, unsigned int size) override;
  long GetCardSerialNumber(unsigned char* buffer, unsigned int size) override;
  const unsigned char* GetRecognizedAppletAID(unsigned short* length) const override;
  long SelectCardManagerApplet(SCFileHeader** header) override;
  // Key components (PUT DATA 80/90 D8) carry private key material.
  bool IsCommandSensitive(const unsigned char* header, unsigned int length) const override;

  long ReadFreeCardSpace();
  long UpdateFreeCardSpace();
  long SelectCosmopolICApplet(SCFileHeader** header);
  long ReadPublicComponent(int component, unsigned short* length, unsigned char* buffer);
  long PutKeyComponent(unsigned short type, int component, const unsigned char* data, unsigned int length);

  int CardTypeRow() const { return m_cardType; }

private:
  // After a selection answered 6A86 (`first`): selects the applet again and,
  // for a selection from the MF (`absolute`), repeats it with `again`.
  long ReselectAfterLoss(long first, bool absolute, SCFileHeader** header, const std::function<long()>& again);
  // Sends a command whose last `blockLength` data bytes are a PIN block, with
  // the retries of other block lengths after 6700.
  long SendPinCommand(unsigned char ins, unsigned char p1, unsigned char p2, const unsigned char* prefix,
                      unsigned int prefixLength, const char* pinA, unsigned int lengthA, const char* pinB,
                      unsigned int lengthB, unsigned int blockLength);
  long PinStatus(bool unblocking) const;
  long CreateStatus(bool keyFile) const;
  long SendCreate(SCFileHeader* header, bool keyFile);
  long SelectOrCreateKeyFile(unsigned short fid, unsigned short type, int bits, unsigned short usage,
                             unsigned long long templ, const SCSecurityObjectInfo* info, unsigned char shortFid);
  long Mse(unsigned char p2, unsigned char alg, const unsigned short* path, unsigned short pathLength,
           unsigned char keyRef);
  bool ImportAllowed() const;

  long long m_freeSpace = -1;
  std::int32_t m_cardVersion = -1;
  std::int32_t m_chipVersion = -1;
  int m_cardType = -1;
};

#endif
