// The SetCOS 4.4.1 driver: recognition by ATR, card identity, file listing and
// selection, transparent files in chunks, RSA public keys, signing and
// deciphering, PIN verification, change and unblocking, card identification
// data, the access analysis, and the personalisation of an empty card
// (directories with their secret files, files, key files, keys, PIN and
// authentication-key records).
#ifndef LIBSMARTCARD_SC_CARD_SETCOS441_H
#define LIBSMARTCARD_SC_CARD_SETCOS441_H

#include <cstdint>

#include "sc_card.h"

class SCFileHeader_SetCOS441;

// One row of the recognition table.
struct SCSetCOS441Row {
  const char* name;
  unsigned char atr[22];
  unsigned char mask[22];
  std::uint32_t cardVersion;
  std::uint32_t chipVersion;
};

class SCCard_SetCOS441 : public SCCard {
public:
  static constexpr int kRowCount = 6;
  static constexpr unsigned int kAtrLength = 22;
  static const SCSetCOS441Row rows[kRowCount];

  explicit SCCard_SetCOS441(int cardType = -1);
  ~SCCard_SetCOS441() override;

  static long CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard);

  SCFileHeader* CreateNewFileHeader(bool fcp) const override;
  const char* GetCardName() const override;
  long GetCardVersion() override;
  long GetChipVersion() override;
  long GetCardInfo(SCCardInfo_t* info) const override;
  long GetCardType(int* model) const override;
  long GetCardFreeSpace() override;
  using SCCard::InitializeCard;
  long InitializeCard(unsigned long long templ, const SCSecurityObjectInfo& info, SCFileLifeStatus status,
                      const char* name, int nameLength, const unsigned char* authKey, unsigned int authKeyLength,
                      const char* soPin, PinInitParams* soParams, const char* userPin, PinInitParams* userParams,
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
  long CreateKeyFile(unsigned short keyType, int modulusBits, int exponentBits, unsigned short fid,
                     SCFileLifeStatus status, unsigned short psoMode, unsigned long long templ,
                     const SCSecurityObjectInfo& info, unsigned char shortFid, SCFileHeader** out) override;
  long ResizeBinaryFile(unsigned short fid, int newSize, SCFileHeader** out) override;
  // A transparent file `newFid` of `size` bytes beside `fid` in the current
  // DF, with the header and access conditions of `fid`: the card resizes a
  // file only by deleting and creating it, so a file that must stay whole
  // while it grows is written anew beside its old copy.
  long CreateBinaryFileLike(unsigned short fid, unsigned short newFid, int size);
  long DeleteFileById(unsigned short fid) override;
  long ChangeDirByName(const unsigned char* name, unsigned short length, unsigned char option,
                       SCFileHeader** header) override;
  using SCCard::ReadBinaryFile;
  using SCCard::ReadBinaryFilePart;
  long ReadBinaryFile(unsigned char* buffer, unsigned short size) override;
  long ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short size) override;
  long WriteBinaryFilePart(unsigned short offset, const unsigned char* data, unsigned short size) override;
  long EraseBinaryFilePart(unsigned short offset, unsigned short length) override;
  long AnalyseAccessConditions(const unsigned short* path, unsigned short count, SCAccessInfo* infos, int infoCount,
                               SCFileHeader** headers, int headerCount, bool keepHeaders,
                               const SCSecurityObjectInfo* info) override;
  long InitializePin(unsigned char reference, PinInitParams& params, const char* pin, int length,
                     const SCSecurityObjectInfo*) override;
  long VerifyPin(unsigned char reference, const char* pin, int length) override;
  long ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength,
                 int newLength) override;
  long UnblockPin(unsigned char reference, const char* puk, const char* newPin, int pukLength,
                  int newPinLength) override;
  long InitializeAuthKey(unsigned char reference, const unsigned char* key, unsigned short length,
                         unsigned int flags) override;
  long GetAuthParams(unsigned short* keyLength, unsigned short* challengeLength) const override;
  long RsaGeneratePublicKeyPair(int modulusBits, unsigned short fid, unsigned short, unsigned char, unsigned char,
                                int exponentBits, const unsigned char* exponent, MemFile* modulusOut,
                                MemFile* exponentOut) override;
  long RsaImportPrivateKey(const unsigned char* n, int nBits, const unsigned char* d, int dBits,
                           const unsigned char* e, int eBits, const unsigned char* p, int pBits,
                           const unsigned char* q, int qBits, const unsigned char* dp, int dpBits,
                           const unsigned char* dq, int dqBits, const unsigned char* qInv, int qInvBits,
                           unsigned short fid, unsigned char shortFid, unsigned short psoMode,
                           unsigned long long templ, const SCSecurityObjectInfo* info) override;
  long RsaGetPublicKey(unsigned short* modulusLength, unsigned short* exponentLength, unsigned char* modulus,
                       unsigned char* exponent, SCRsaKeyOrigin* origin, unsigned char) override;
  long RsaSign(const unsigned short* path, unsigned short pathLength, unsigned char keyRef, SCRsaSignType type,
               SCHashAlgo hash, unsigned short keyLength, const unsigned char* data, unsigned short dataLength,
               unsigned char* out, unsigned short* outLength) override;
  long RsaDecrypt(const unsigned short* path, unsigned short pathLength, unsigned char keyRef,
                  SCRsaDecryptType type, const unsigned char* data, unsigned short dataLength, unsigned char* out,
                  unsigned short* outLength) override;
  long UpgradeCardATR() override;
  long WriteCardIdData(const unsigned char* data, unsigned int length) override;
  long ReadCardIdData(unsigned char* buffer, unsigned int length) override;
  long GetCardSerialNumber(unsigned char* buffer, unsigned int length) override;
  // PIN and key records (PUT DATA) and key import (p and q) carry secrets.
  bool IsCommandSensitive(const unsigned char* header, unsigned int length) const override;

  long ReadFreeCardSpace();
  long UpdateFreeCardSpace();
  long ReadCurrentFCITemplate(SCFileHeader_SetCOS441* header);
  long GetCurrentFileSize();
  long GetCurrentFileType();
  long CreateInternalSecretFile(unsigned short fid, SCFileLifeStatus status, unsigned long long templ,
                                const SCSecurityObjectInfo& info);
  long CreateRsaKeyFile(int modulusBits, int exponentBits, unsigned short fid, SCFileLifeStatus status,
                        unsigned long long templ, const SCSecurityObjectInfo& info, unsigned char shortFid,
                        unsigned short psoMode, SCFileHeader** out);

  int CardType() const { return m_cardType; }

private:
  // Key information of the current key file: modulus and exponent bits, origin marker.
  long ReadKeyInfo(unsigned int* modulusBits, unsigned int* exponentBits, unsigned int* marker);
  long ReadKeyPart(unsigned char p2, unsigned int length, unsigned char* out);
  long SendCreate(SCFileHeader* header);
  unsigned int ReadChunk() const;
  unsigned int WriteChunk() const;
  void ClearFreeSpace() { m_freeSpace = -1; }
  bool ImportAllowed() const;

  int m_cardType;
  long m_freeSpace = -1;
};

#endif
