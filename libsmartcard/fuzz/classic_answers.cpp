// Any answers to the ClassIC driver: the recognition probe, the card manager's
// header and CPLC data, free space, selections with re-selection of the applet,
// decryption with its continuation, the public-key records, key generation with
// its read-back, reads in parts, the MF header of the default objects, access
// analysis, recursive deletion, and the object layout that the command log
// masks. Every command must end.
#include <cstddef>
#include <cstdint>

#include "MemFile.h"
#include "answer_reader.h"
#include "sc_card_classic.h"

namespace {

const uint8_t kAtrs[3][16] = {
    // Row 0 with life-cycle byte 7: the probe is sent.
    {0x3B, 0x7B, 0x18, 0x00, 0x00, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x01, 0x00, 0x07, 0x90, 0x00},
    // Row 0 with life-cycle byte 1: taken without a probe.
    {0x3B, 0x7B, 0x18, 0x00, 0x00, 0x00, 0x31, 0xE8, 0x54, 0x27, 0xE6, 0x01, 0x00, 0x01, 0x90, 0x00},
    // Row 3: always probed.
    {0x3B, 0x7B, 0x18, 0x00, 0x00, 0x00, 0x31, 0xC0, 0x64, 0x77, 0xE9, 0x10, 0x00, 0x01, 0x90, 0x00},
};
const uint8_t kUnknownAtr[4] = {0x3B, 0x02, 0x11, 0x22};

void run(SCCard_ClassIC& c, unsigned int which)
{
  static unsigned char buf[300];
  static const unsigned short path[3] = {0x3F00, 0x5015, 0x4401};
  static const unsigned char cryptogram[256] = {0x42};
  SCFileHeader* h = nullptr;
  unsigned short outLength = sizeof buf;
  switch (which % 17) {
  case 12: {
    MemFile modulus, exponent;
    c.RsaGeneratePublicKeyPair(1024, 0, 0x5F01, 0x03, 0, 0, nullptr, &modulus, &exponent);
    break;
  }
  case 13: c.ReadBinaryFilePart(0x10, buf, sizeof buf); break;
  case 14: {
    SCSecurityObjectInfo info;
    info.extAuthKeyRef = 0x01;
    info.soPinRef = 0x02;
    info.userPinRef = 0x03;
    info.defaultSecurityEnvironment = 0x01;
    c.CreateDefaultMfBSObjects(info, nullptr, nullptr, 0, "4711", -1, nullptr, "87654321", -1, nullptr, 0x80000010,
                               nullptr, 0, 0);
    break;
  }
  case 15: {
    SCSecurityObjectInfo info;
    SCAccessInfo entries[2];
    entries[0].operation = SC_AK_READ;
    entries[1].operation = SC_AK_DELETE;
    c.AnalyseAccessConditions(path, 3, entries, 2, nullptr, 0, false, &info);
    break;
  }
  case 16: {
    SCSecurityObjectInfo info;
    const unsigned short children[2] = {0x5001, 0x5100};
    c.DeleteDirWithContents(0x5000, info, children, 2, 0x80000021);
    break;
  }
  case 10: c.ReadRsaPublicKeyComponent(0x10, buf, sizeof buf); break;
  case 11: c.ReadRsaPublicKeyComponent(0x11, buf, 4); break;
  case 8: c.RsaDecrypt(nullptr, 0, 0x05, SC_RSA_DECRYPT_PKCS1, cryptogram, 256, buf, &outLength); break;
  case 9: c.RsaDecrypt(path, 2, 0x05, static_cast<SCRsaDecryptType>(1), cryptogram, 128, buf, &outLength); break;
  case 0: c.GetCardSerialNumber(buf, 8); break;
  case 1: c.ReadCardIdData(buf, sizeof buf); break;
  case 2: c.GetCardFreeSpace(); c.UpdateFreeCardSpace(); break;
  case 3: c.SelectById(0x5015, &h); break;
  case 4: c.SelectById(0x3F00, &h); break;
  case 5: c.SelectByPath(path, 3, &h); break;
  case 6: c.SelectClassICApplet(&h); c.GetCardLifeStatus(); break;
  default: c.ReadCardIdData(nullptr, 0); c.GetCardSerialNumber(nullptr, 0); break;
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
    // The rest is a security-object command as the log sees it.
    const unsigned short lc = static_cast<unsigned short>(size - 1 > 255 ? 255 : size - 1);
    unsigned int visible = SCCard_ClassIC::BsoVisibleLength(data + 1, lc);
    if (visible > lc)
      __builtin_trap();
    return 0;
  }
  const unsigned int atr = (sel >> 4) & 3;
  AnswerReader reader(data + 1, size - 1, atr < 3 ? kAtrs[atr] : kUnknownAtr, atr < 3 ? 16 : sizeof kUnknownAtr);
  if (reader.Init(0) != SC_OK || reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) != SC_OK)
    return 0;
  SCCard* made = nullptr;
  if (SCCard_ClassIC::CreateClassIfRecognizedCard(&reader, &made) == SC_OK && made != nullptr) {
    SCCard_ClassIC* card = static_cast<SCCard_ClassIC*>(made);
    card->AttachToReader(&reader, false);
    run(*card, (sel & 0x0F) | ((sel & 0x40) != 0 ? 16u : 0u));  // every operation
    card->DetachFromReader();
    delete card;
  }
  reader.Disconnect(0);
  return 0;
}
