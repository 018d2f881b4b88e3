// Any answers to the SetCOS 4.4.1 driver: every operation, from reading and
// writing files to signing, PIN records and key import, must end with a result.
#include <cstddef>
#include <cstdint>

#include "MemFile.h"
#include "answer_reader.h"
#include "sc_card_setcos441.h"

namespace {

const uint8_t kAtr[22] = {0x3B, 0x9F, 0x00, 0x80, 0x1F, 0xC3, 0x00, 0x68, 0x11, 0x44, 0x05,
                          0x01, 0x46, 0x49, 0x53, 0x45, 0x31, 0xC8, 0x00, 0x90, 0x00, 0x00};

// Runs one group of driver calls, chosen by the remainder of which by 26, so byte 26 is ListFiles
// again and byte 51 the default group. Return values are dropped, as errors are expected with
// arbitrary answers.
void run(SCCard_SetCOS441& c, unsigned int which)
{
  // Static, to keep 32 KB off the stack; contents from an earlier input stay until a call
  // overwrites them.
  static unsigned char buf[0x8000];
  static unsigned char data[600] = {7, 0x0C, 1, 2, 3};
  // 64 bytes make 512 bits, and the top bit of 0xC1 is set, so the number has its full length. The
  // last byte is odd.
  static const unsigned char prime[64] = {0xC1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                          21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
                                          40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58,
                                          59, 60, 61, 62, 63, 0x65};
  // 65537 in big-endian order, which takes 17 bits; that is the length given with it in the key
  // import.
  static const unsigned char e[3] = {1, 0, 1};
  static const unsigned short path[3] = {0x3F00, 0x5000, 0x4B01};
  unsigned short ids[300];
  unsigned short n = 256, m = 8;
  SCRsaKeyOrigin origin;
  SCSecurityObjectInfo info(1, 2, 255);
  SCCard::PinInitParams params;
  params.pukValue = "87654321";
  params.pukValueLength = -1;
  MemFile modulus, exponent;
  SCAccessInfo kinds[3];
  kinds[0].operation = 7;
  kinds[1].operation = 11;
  kinds[2].operation = 0;
  switch (which % 26) {
  case 0: c.ListFiles(ids, 300); break;
  case 1: c.ReadBinaryFile(buf, sizeof buf); break;
  case 2: c.ReadBinaryFilePart(10, buf, 600); break;
  // 600 is all of data and more than the 255 data bytes of a short command APDU, so one such
  // command can't carry it.
  case 3: c.WriteBinaryFilePart(10, data, 600); break;
  // Two edge values in turn: 0, and 300, which doesn't fit in one byte.
  case 4: c.EraseBinaryFilePart(4, 0); c.EraseBinaryFilePart(4, 300); break;
  case 5: c.ResizeBinaryFile(0x5015, 0x300, nullptr); break;
  case 6: c.GetCardFreeSpace(); c.GetCurrentFileType(); break;
  // The outputs share buf; n is 256, so the first one ends before offset 300, where the second
  // begins.
  case 7: c.RsaGetPublicKey(&n, &m, buf, buf + 300, &origin, 0); break;
  case 8: c.RsaSign(path, 3, 0, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 0, data, 32, buf, &n); break;
  // No path is given here, whereas signing above passes one of three elements, so both ways of
  // naming a key are used.
  case 9: c.RsaDecrypt(nullptr, 0, 3, SC_RSA_DECRYPT_PKCS1, data, 128, buf, &n); break;
  case 10: c.VerifyPin(1, "1234", -1); break;
  case 11: c.ChangePin(1, "1234", "5678", -1, -1); break;
  case 12: c.UnblockPin(1, "87654321", "5678", -1, -1); break;
  case 13: c.ReadCardIdData(buf, 128); break;
  case 14: c.GetCardSerialNumber(buf, 128); break;
  case 15: c.WriteCardIdData(data, 16); break;
  case 16: c.AnalyseAccessConditions(path, 3, kinds, 3, nullptr, 0, false, &info); break;
  case 17: c.InitializePin(1, params, "1234", -1, nullptr); break;
  case 18: c.InitializeAuthKey(3, data, 16, 0); break;
  case 19:
    c.InitializeCard(0x80000020, info, SC_FLS_ACTIVATED, nullptr, -1, data, 16, "87654321", nullptr, "1234", nullptr,
                     nullptr, 0);
    break;
  case 20: c.CreateDir(10, 0x5000, nullptr, 0, SC_FLS_ACTIVATED, 0x80000020, info, nullptr); break;
  case 21: c.CreateBinaryFile(100, 0x5016, SC_FLS_ACTIVATED, 0, info, nullptr); break;
  case 22: c.RsaGeneratePublicKeyPair(1024, 0x4B01, 0, 0, 0, 0, nullptr, &modulus, &exponent); break;
  case 23:
    // Only the public exponent and two 512-bit factors are supplied, the same array for both;
    // every other number is null with length 0. The driver therefore has to manage without a ready
    // modulus or private exponent. Two factors of this size correspond to a 1024-bit key.
    c.RsaImportPrivateKey(nullptr, 0, nullptr, 0, e, 17, prime, 512, prime, 512, nullptr, 0, nullptr, 0, nullptr, 0,
                          0x4B01, 0xFF, 0, 0x40, &info);
    break;
  // The first five bytes of data serve as the directory name. DeleteCard follows even if the
  // selection fails.
  case 24: c.ChangeDirByName(data, 5, 0, nullptr); c.DeleteCard(); break;
  default: c.DeleteFileById(0x5015); c.DeleteDir(0x5000); c.TerminateCard(); break;
  }
}

}  // namespace

// The first byte selects the operation, and what follows is played back as card answers through
// recognition and then the operation. With a single byte there are no answers, which must also end
// normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > 65536)
    return 0;
  AnswerReader reader(data + 1, size - 1, kAtr, sizeof kAtr);
  if (reader.Init(0) != SC_OK || reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) != SC_OK)
    return 0;
  SCCard* made = nullptr;
  // A card that isn't recognised is no failure: the input then ends with the disconnect below.
  if (SCCard_SetCOS441::CreateClassIfRecognizedCard(&reader, &made) == SC_OK && made != nullptr) {
    // Valid because this class's factory supplied the object.
    SCCard_SetCOS441* card = static_cast<SCCard_SetCOS441*>(made);
    card->AttachToReader(&reader, false);
    run(*card, data[0]);
    // The card is detached while both objects still exist; the reader outlives it and is
    // disconnected last.
    card->DetachFromReader();
    delete card;
  }
  reader.Disconnect(0);
  return 0;
}
