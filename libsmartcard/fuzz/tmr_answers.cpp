// Any answers to the TMR 4.0 driver: reads with GET RESPONSE rounds, block
// writes after 6Cxx, the file list, PINs and card data. Every command must end.
#include <cstddef>
#include <cstdint>

#include "answer_reader.h"
#include "sc_card_tmr.h"

namespace {

const uint8_t kAtr[10] = {0x3B, 0x75, 0x11, 0x00, 0xFF, 0x14, 0x02, 0x04, 0x2D, 0x01};

// The selector is the first input byte modulo 10, so a byte of 27 gives 7 and runs ReadCardIdData.
// The result codes are dropped, because what matters here is that each command returns.
void run(SCCard_TMR& c, unsigned int which)
{
  static unsigned char buf[2000];
  // The remaining elements are zero. Case 3 passes all 600 bytes and case 4 only the first 300.
  static const unsigned char data[600] = {7, 0x0C, 1, 2, 3};
  unsigned short ids[300];
  static const SCSecurityObjectInfo info(0, 1, 255);
  switch (which % 10) {
  case 0: c.ListFiles(ids, 300); break;
  case 1: c.ReadBinaryFile(5, buf, sizeof buf, nullptr); break;
  case 2: c.ReadBinaryFilePart(5, 100, buf, 200, nullptr); break;
  case 3: c.CreateFile(data, sizeof data); break;
  case 4: c.CreateAndWriteBinaryFile(data, 300, 9, SC_FLS_DEFAULT, 0x21, info, nullptr); break;
  case 5: c.VerifyPin(0, nullptr, 0); break;
  case 6: c.GetCardSerialNumber(buf, sizeof buf); break;
  case 7: c.ReadCardIdData(buf, sizeof buf); break;
  case 8: c.DeleteCard(); break;
  default: c.CheckFileExistence(3); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // At least one byte is needed because data[0] selects the command. The card answers that follow
  // may be empty.
  if (size < 1 || size > 65536)
    return 0;
  AnswerReader reader(data + 1, size - 1, kAtr, sizeof kAtr);
  if (reader.Init(0) != SC_OK || reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) != SC_OK)
    return 0;
  SCCard* made = nullptr;
  if (SCCard_TMR::CreateClassIfRecognizedCard(&reader, &made) == SC_OK && made != nullptr) {
    SCCard_TMR* card = static_cast<SCCard_TMR*>(made);
    // The card works through this reader while attached, so it is detached and deleted before the
    // reader is disconnected.
    card->AttachToReader(&reader, false);
    run(*card, data[0]);
    card->DetachFromReader();
    delete card;
  }
  reader.Disconnect(0);
  return 0;
}
