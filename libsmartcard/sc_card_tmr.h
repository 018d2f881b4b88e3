// The TMR 4.0 driver. The card speaks class A0 commands and has no SELECT: one
// master directory (3F00) holds up to 255 files with one-byte identifiers, each
// created and written in one command and read whole. The current file and the
// file list live on the host side.
#ifndef LIBSMARTCARD_SC_CARD_TMR_H
#define LIBSMARTCARD_SC_CARD_TMR_H

#include <cstdint>

#include "sc_card.h"
#include "sc_fileheader_tmr.h"

class SCCard_TMR : public SCCard {
public:
  SCCard_TMR();
  ~SCCard_TMR() override;

  static long CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard);
  static unsigned char TmrBuildFileAaccessConditions(unsigned long long permissions);

  long TmrReadDataFromCard(unsigned char ins, unsigned char* buffer, unsigned short length, unsigned char p1,
                           unsigned char p2);
  long TmrWriteDataToCard(unsigned char ins, const unsigned char* data, unsigned short length, unsigned char p1,
                          unsigned char p2);
  long TmrSendDateAndSerial(const unsigned char* identifier4, const unsigned long* time);
  long TmrChangeBH1(unsigned int blockSize);
  long TmrReadCurrentBH1();
  long TmrReadUserId(unsigned char out[64]);
  long TmrReadFileList(SCFileHeader_TMR::TmrFileList& list);

  int GetVariant() const { return m_variant; }
  int GetBlockSize() const { return m_blockSize; }
  unsigned short GetCurrentFile() const { return m_currentFile; }
  const SCFileHeader_TMR::TmrFileList& GetFileList() const { return m_files; }

  // ---- overrides of SCCard ------------------------------------------------------
  long OnReconnect(unsigned long flags) override;
  SCFileHeader* CreateNewFileHeader(bool fcp) const override;
  const char* GetCardName() const override { return "TMR 4.0"; }
  long GetCardVersion() override { return 0x04000000; }
  long GetChipVersion() override { return 0x8916160AL; }
  long GetCardInfo(SCCardInfo_t* info) const override;
  long GetCardType(int* model) const override;
  long GetCardLifeStatus() override;
  long GetCardFreeSpace() override { return SC_E_UNSUPPORTED_FEATURE; }
  using SCCard::InitializeCard;
  long InitializeCard(const unsigned char* data, unsigned int length) override;
  long DeleteCard() override;
  long ListFiles(unsigned short* ids, unsigned short count) override;
  long DeleteDir(unsigned short fid) override;
  long CreateFile(const unsigned char* data, unsigned short length) override;
  long CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus lifeStatus, unsigned long long permissions,
                        const SCSecurityObjectInfo& securityInfo, SCFileHeader** header) override;
  long CreateAndWriteBinaryFile(const unsigned char* data, unsigned short size, unsigned short fid,
                                SCFileLifeStatus lifeStatus, unsigned long long permissions,
                                const SCSecurityObjectInfo& securityInfo, SCFileHeader** header) override;
  long DeleteFileById(unsigned short fid) override;
  long Select(unsigned char, const unsigned short*, unsigned short, SCFileHeader**) override
  {
    return SC_E_UNSUPPORTED_FEATURE;
  }
  long SelectById(unsigned short fid, SCFileHeader** header) override;
  long SelectByPath(const unsigned short* path, unsigned short count, SCFileHeader** header) override;
  long ChangeDirById(unsigned short fid, SCFileHeader** header) override;
  long ChangeDirByPath(const unsigned short* path, unsigned short count, SCFileHeader** header) override;
  long ChangeDirByName(const unsigned char*, unsigned short, unsigned char, SCFileHeader**) override
  {
    return SC_E_UNSUPPORTED_FEATURE;
  }
  long ChangeDirUp(SCFileHeader** header) override { return ChangeDirToRoot(header); }
  long ChangeDirToRoot(SCFileHeader** header) override;
  long SelectFileById(unsigned short fid, SCFileHeader** header) override;
  long SelectFileByPath(const unsigned short* path, unsigned short count, SCFileHeader** header) override;
  long SelectFileByPath(const unsigned short* path, unsigned short count, unsigned short fid,
                        SCFileHeader** header) override;
  long CheckFileExistence(unsigned short fid) override;
  long Activate() override { return SC_E_UNSUPPORTED_FEATURE; }
  long Deactivate() override { return SC_E_UNSUPPORTED_FEATURE; }
  long ReadBinaryFile(unsigned char* buffer, unsigned short size) override;
  long ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short size) override;
  long ReadBinaryFile(unsigned short fid, unsigned char* buffer, unsigned short size, SCFileHeader** header) override;
  long ReadBinaryFilePart(unsigned short fid, unsigned short offset, unsigned char* buffer, unsigned short size,
                          SCFileHeader** header) override;
  long WriteBinaryFile(const unsigned char* data, unsigned short size) override;
  long WriteBinaryFilePart(unsigned short offset, const unsigned char* data, unsigned short size) override;
  long EraseBinaryFilePart(unsigned short, unsigned short) override { return SC_E_UNSUPPORTED_FEATURE; }
  long ReadRecord(int, unsigned char*, unsigned short*) override { return SC_E_UNSUPPORTED_FEATURE; }
  long UpdateRecord(int, const unsigned char*, unsigned short) override { return SC_E_UNSUPPORTED_FEATURE; }
  long AppendRecord(const unsigned char*, unsigned short) override { return SC_E_UNSUPPORTED_FEATURE; }
  long AnalyseAccessConditions(const unsigned short*, unsigned short, SCAccessInfo*, int, SCFileHeader**, int, bool,
                               const SCSecurityObjectInfo*) override
  {
    return SC_E_UNSUPPORTED_FEATURE;
  }
  long VerifyPin(unsigned char reference, const char* pin, int length) override;
  long ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength,
                 int newLength) override;
  long WriteCardIdData(const unsigned char* data, unsigned int length) override;
  long ReadCardIdData(unsigned char* buffer, unsigned int size) override;
  long GetCardSerialNumber(unsigned char* buffer, unsigned int size) override;
  // VERIFY (A0 74) and CHANGE PIN (A0 58) carry PINs.
  bool IsCommandSensitive(const unsigned char* header, unsigned int length) const override;

private:
  long ReadFileRaw(unsigned short fid, unsigned char* buffer, unsigned short size);
  void MakeCurrent(unsigned short fid);

  int m_variant = -1;
  SCFileHeader_TMR::TmrFile m_current{0, 0xFFFFFFFFu, 0, nullptr};
  unsigned short m_currentFile = 0x3F00;
  int m_blockSize = 20;
  int m_lifeStatus = -1;
  SCFileHeader_TMR::TmrFileList m_files;
};

#endif
