// The SetCOS 4.3 driver (versions 4.3.0, 4.3.1 and 4.3.2): the generic ISO 7816-4
// card with the card's own identity, file listing, 8-byte PIN blocks and its RSA
// command, which exchanges numbers in a long format of its own.
#ifndef LIBSMARTCARD_SC_CARD_SETCOS43_H
#define LIBSMARTCARD_SC_CARD_SETCOS43_H

#include <cstdint>

#include "sc_card.h"

// A value as the card's RSA command takes it: n + 1, a right-shift count 0, then
// the n bytes. Returns length + 2; an empty value is 01 00.
long ConvertToLongFormat(const unsigned char* value, unsigned int length, unsigned char* out);
// The value of a long-format number received in `inLength` bytes. With a null
// output the needed length. SC_E_INVALID_DATA_FORMAT when the length byte is 0
// or claims more than was received, or the shift count is above 7;
// SC_E_INSUFFICIENT_BUFFER when `outLength` is below the value length.
long ConvertFromLongFormat(const unsigned char* in, unsigned int inLength, unsigned char* out,
                           unsigned int outLength);

class SCCard_SetCOS43 : public SCCard {
public:
  static const unsigned char setCOS43xATRs[3][20];
  static const unsigned char setCOS43xATRmasks[3][20];
  static const unsigned int setCOS43xATRlengths[3];
  static const char* const setCOS43xCardNames[3];
  static const std::uint32_t setCOS43xCardVersions[3];
  static const std::uint32_t setCOS43xChipVersions[3];

  SCCard_SetCOS43();
  ~SCCard_SetCOS43() override = default;

  static long CreateClassIfRecognizedCard(SCReader* reader, SCCard** pNewCard);

  SCFileHeader* CreateNewFileHeader(bool fcp) const override;
  const char* GetCardName() const override { return m_name; }
  long GetCardVersion() override { return static_cast<long>(m_cardVersion); }
  long GetChipVersion() override { return static_cast<long>(m_chipVersion); }
  long GetCardInfo(SCCardInfo_t* info) const override;
  long GetCardType(int* model) const override;
  long ListFiles(unsigned short* ids, unsigned short count) override;
  long ChangeDirByName(const unsigned char* name, unsigned short length, unsigned char flags,
                       SCFileHeader** header) override;
  long VerifyPin(unsigned char reference, const char* pin, int length) override;
  long ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength,
                 int newLength) override;
  long UnblockPin(unsigned char reference, const char* puk, const char* newPin, int pukLength,
                  int newPinLength) override;
  long RsaGetPublicKey(unsigned short* modulusLength, unsigned short* exponentLength, unsigned char* modulus,
                       unsigned char* exponent, SCRsaKeyOrigin* origin, unsigned char unused) override;
  long RsaSign(const unsigned short* path, unsigned short pathLength, unsigned char keyRef, SCRsaSignType type,
               SCHashAlgo hash, unsigned short keyLength, const unsigned char* data, unsigned short dataLength,
               unsigned char* out, unsigned short* outLength) override;
  long RsaDecrypt(const unsigned short* path, unsigned short pathLength, unsigned char keyRef,
                  SCRsaDecryptType type, const unsigned char* data, unsigned short dataLength, unsigned char* out,
                  unsigned short* outLength) override;
  // The private-key answers of the RSA command carry deciphered data.
  bool IsResponseSensitive(const unsigned char* header, unsigned int length) const override;

private:
  long RsaCommand(unsigned char p1, unsigned char p2, const unsigned char* data, unsigned short length,
                  unsigned char* resp, unsigned short* respLength);
  long SelectKeyFile(const unsigned short* path, unsigned short pathLength);
  long RsaStatus() const;

  const char* m_name;
  std::uint32_t m_cardVersion;
  std::uint32_t m_chipVersion;
};

#endif
