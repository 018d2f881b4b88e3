// Any answers to the AuthentIC applet driver: recognition by SELECT, selection
// with re-selection, PIN retries, chained deciphering, card data, PIN objects
// and key components must all end with a result.
#include <cstddef>
#include <cstdint>

#include "MemFile.h"
#include "answer_reader.h"
#include "sc_card_cosmopolic.h"

namespace {

// Row 3: the recogniser asks the card, so the first answer decides.
const uint8_t kAtr[16] = {0x3B, 0x7B, 0x18, 0x00, 0x00, 0x00, 0x31, 0xC0,
                          0x64, 0x90, 0xE3, 0x11, 0x00, 0x82, 0x90, 0x00};

// Runs one group of driver calls, chosen by the remainder of which by 24: byte 24 runs ListFiles
// again and byte 47 the default group. Results are ignored, because an error is as good an outcome
// as success; what counts is that the calls return.
void run(SCCard_CosmopolIC& c, unsigned int which)
{
  // Static, so that 32 KB don't go on the stack and no time goes into clearing them for each
  // input.
  static unsigned char buf[0x8000];
  // One block serves as hash, cryptogram and key numbers. Its 600 bytes cover the largest use, 256
  // bytes for a 2048-bit number; bytes after the first five are zero.
  static unsigned char data[600] = {7, 0x0C, 1, 2, 3};
  static const unsigned short path[3] = {0x3F00, 0x5000, 0x4B01};
  unsigned short ids[300];
  // These go in as the room for results and may be changed by the call, so they are set afresh for
  // each input.
  unsigned short n = 256, m = 32;
  SCRsaKeyOrigin origin;
  SCSecurityObjectInfo info(1, 4, 255);
  SCCard::PinInitParams params;
  params.pukValue = "87654321";
  params.pukValueLength = -1;
  params.pukUsageLimit = 2;
  MemFile modulus, exponent;
  SCAccessInfo kinds[3];
  kinds[0].operation = SC_AK_DELETE;
  kinds[1].operation = SC_AK_WRITE_KEY;
  kinds[2].operation = SC_AK_READ;
  switch (which % 24) {
  case 0: c.ListFiles(ids, 300); break;
  case 1: c.ReadBinaryFile(buf, sizeof buf); break;
  case 2: c.ReadBinaryFilePart(10, buf, 600); break;
  case 3: c.SelectByPath(path, 3, nullptr); c.SelectById(0x3F00, nullptr); break;
  case 4: c.ResizeBinaryFile(0x5015, 0x300, nullptr); break;
  case 5: c.GetCardFreeSpace(); c.GetCardVersion(); break;
  // The two outputs share buf: with n at 256, the first ends before the second starts at offset
  // 300.
  case 6: c.RsaGetPublicKey(&n, &m, buf, buf + 300, &origin, 0); break;
  case 7: c.RsaSign(path, 3, 0, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 0, data, 32, buf, &n); break;
  case 8: c.RsaDecrypt(path, 3, 0, SC_RSA_DECRYPT_PKCS1, data, 256, buf, &n); break;
  case 9: c.VerifyPin(1, "12345", -1); break;
  case 10: c.ChangePin(1, "1234", "567890", -1, -1); break;
  case 11: c.UnblockPin(1, "ABCDEFGHIJKLMNOPQRST", "5678", -1, -1); break;
  case 12: c.ReadCardIdData(buf, 256); break;
  case 13: c.GetCardSerialNumber(buf, 128); break;
  case 14: c.AnalyseAccessConditions(path, 3, kinds, 3, nullptr, 0, false, &info); break;
  case 15: c.InitializePin(1, params, "1234", -1, nullptr); break;
  // Unlike the case before, this one passes a null PIN and another reference, with the same PUK
  // parameters.
  case 16: c.InitializePin(3, params, nullptr, -1, nullptr); break;
  case 17: c.CreateDir(10, 0x5000, nullptr, 0, SC_FLS_ACTIVATED, 0, info, nullptr); break;
  case 18: c.CreateBinaryFile(100, 0x5016, SC_FLS_ACTIVATED, 0, info, nullptr); break;
  case 19: c.RsaGeneratePublicKeyPair(1024, 0x4B01, 0x4B11, 0, 0, 0, nullptr, &modulus, &exponent); break;
  case 20:
    // Lengths are in bits: 2048 is 256 bytes and 17 is 3 bytes. The null pointers with length 0
    // leave out the remaining private key parts.
    c.RsaImportPrivateKey(data, 2048, data, 2048, data, 17, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                          0, 0x4B01, 0xFF, 0, 0, &info);
    break;
  case 21: c.RsaImportPublicKey(data, 2048, data, 17, 0x4B02, 0xFF, 0, 0, &info); break;
  case 22:
    c.InitializeCard(0, info, SC_FLS_ACTIVATED, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                     0);
    break;
  // Reached by remainder 23 alone. The three calls follow each other whatever the earlier ones
  // return, each using up more of the answers.
  default: c.DeleteFileById(0x5015); c.DeleteDir(0x5000); c.ForgetPin(1); break;
  }
}

}  // namespace

// The first byte picks the operation and the rest are the card's answers. A one-byte input is
// valid and leaves the reader with no answer bytes at all.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > 65536)
    return 0;
  AnswerReader reader(data + 1, size - 1, kAtr, sizeof kAtr);
  if (reader.Init(0) != SC_OK || reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) != SC_OK)
    return 0;
  SCCard* made = nullptr;
  // Recognition itself consumes answers, so the operation starts with whatever is left. Both the
  // result and the pointer must be good before the card is used.
  if (SCCard_CosmopolIC::CreateClassIfRecognizedCard(&reader, &made) == SC_OK && made != nullptr) {
    // The cast holds because made was filled by this class's own factory.
    SCCard_CosmopolIC* card = static_cast<SCCard_CosmopolIC*>(made);
    card->AttachToReader(&reader, false);
    run(*card, data[0]);
    // Taken down in reverse order: the card lets go of the reader, is deleted, and only then is
    // the reader disconnected.
    card->DetachFromReader();
    delete card;
  }
  reader.Disconnect(0);
  return 0;
}
