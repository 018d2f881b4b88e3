// File control information of SetCOS 4.3 cards: type, life status and record
// layout are decoded from the card's own encoding and cannot be changed.
#ifndef LIBSMARTCARD_SC_FILEHEADER_SETCOS43_H
#define LIBSMARTCARD_SC_FILEHEADER_SETCOS43_H

#include "sc_fileheader.h"

class SCFileHeader_SetCOS43 : public SCFileHeader {
public:
  SCFileHeader_SetCOS43() : SCFileHeader(SC_FH_FCI) {}
  ~SCFileHeader_SetCOS43() override = default;

  static SCFileHeader_SetCOS43* CreateNew(bool fcp);

  SCFileHeader* Create(bool fcp) const override;
  unsigned short GetType() const override;
  bool SetType(unsigned short type) override;
  bool GetRecordInformation(unsigned short* recordLength, unsigned short* recordCount) const override;
  bool SetRecordInformation(unsigned short recordLength, unsigned short recordCount) override;
  SCFileLifeStatus GetLifeStatus() const override;
  bool SetLifeStatus(SCFileLifeStatus status) override;

private:
  // The proprietary object 0x85 when it has its three bytes, else null.
  const unsigned char* Proprietary() const;
};

#endif
