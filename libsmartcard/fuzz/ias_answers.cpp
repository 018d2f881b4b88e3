// Any answers to the IAS-ECC driver: the recognition probe, the card manager's
// header and CPLC data, GET DATA 3FFF with its continuation, the key-agreement
// value read back, the life-cycle determination, free space, selections with
// re-selection of the applet, reads and the private-key operations; and any
// PUT DATA body as the log rule sees it. Every command must end.
#include <cstddef>
#include <cstdint>

#include "answer_reader.h"
#include "sc_card_ias.h"

namespace {

const uint8_t kAtrs[3][22] = {
    // The first model: taken without a probe.
    {0x3B, 0xDB, 0x96, 0x00, 0x80, 0xB1, 0xFE, 0x45, 0x1F, 0x83, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x04, 0x00,
     0x07, 0x90, 0x00, 0x84},
    // The third maker's card: always probed.
    {0x3B, 0xDB, 0x96, 0x00, 0x80, 0xB1, 0xFE, 0x45, 0x1F, 0x83, 0x00, 0x31, 0xC0, 0x64, 0x1F, 0x18, 0x01, 0x00,
     0x07, 0x90, 0x00, 0x5F},
    // Unknown: recognised by the probe only.
    {0x3B, 0x86, 0x80, 0x01, 0x80, 0x31, 0xC0, 0x01, 0x02, 0x03, 0x76},
};
const size_t kAtrLengths[3] = {22, 22, 11};

void run(SCCard_IAS& c, unsigned int which)
{
  static unsigned char buf[700];
  static const unsigned short path[3] = {0x3F00, 0x5015, 0x4401};
  static const unsigned char cryptogram[256] = {0x42};
  static const unsigned char point[65] = {0x04, 0x11};
  static const unsigned char hash[32] = {0x33};
  SCFileHeader* h = nullptr;
  unsigned short outLength = sizeof buf;
  switch (which % 16) {
  case 0: c.GetCardSerialNumber(buf, 8); break;
  case 1: c.ReadCardIdData(buf, sizeof buf); break;
  case 2: c.GetCardFreeSpace(); c.UpdateFreeCardSpace(); break;
  case 3: c.SelectById(0x5015, &h); break;
  case 4: c.SelectById(0x3F00, &h); break;
  case 5: c.SelectByPath(path, 3, &h); break;
  case 6: c.GetCardLifeStatus(); break;
  case 7: c.ReadBinaryFilePart(0, buf, 600); break;
  case 8: c.RsaDecrypt(path, 2, 0x05, SC_RSA_DECRYPT_PKCS1, cryptogram, 256, buf, &outLength); break;
  case 9: c.RsaSign(nullptr, 0, 0x05, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 256, hash, 32, buf, &outLength);
    break;
  case 10: c.ECSign(nullptr, 0, 0x10, SC_HASH_ALGO_SHA256, hash, 32, buf, &outLength); break;
  case 11: c.EcCommonSecret(path, 2, 0x10, point, sizeof point, buf, &outLength); break;
  case 12: c.DhGetPublicKey(buf, &outLength, 0, nullptr); break;
  case 13: {
    SCFileHeader_IAS sdo(0x4D);
    static const unsigned char list[6] = {0x4D, 0x04, 0xA6, 0x02, 0x91, 0x00};
    c.GetDataTlv(0x3FFF, list, sizeof list, sdo);
    break;
  }
  case 14: c.ResizeBinaryFile(0x5015, 100, &h); break;
  default: c.VerifyPin(0x01, nullptr, 0); c.ChangePin(0x01, "1234", "5678", -1, -1); break;
  }
  SCFileHeader::Destroy(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > 65536)
    return 0;
  const unsigned int sel = data[0];
  if ((sel >> 4) == 0xF) {
    // The rest is a PUT DATA body as the log sees it.
    SCCard_IAS probe;
    const unsigned short lc = static_cast<unsigned short>(size - 1 > 255 ? 255 : size - 1);
    (void)probe.IsCommandDataSensitive(0x00, 0xDB, 0x3F, 0xFF, data + 1, lc);
    return 0;
  }
  const unsigned int atr = ((sel >> 4) & 3) % 3;
  AnswerReader reader(data + 1, size - 1, kAtrs[atr], kAtrLengths[atr]);
  if (reader.Init(0) != SC_OK || reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) != SC_OK)
    return 0;
  SCCard* made = nullptr;
  if (SCCard_IAS::CreateClassIfRecognizedCard(&reader, &made) == SC_OK && made != nullptr) {
    SCCard_IAS* card = static_cast<SCCard_IAS*>(made);
    card->AttachToReader(&reader, false);
    run(*card, sel & 0x0F);
    card->DetachFromReader();
    delete card;
  }
  reader.Disconnect(0);
  return 0;
}
