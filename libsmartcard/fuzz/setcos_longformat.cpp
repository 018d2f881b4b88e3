// Long-format numbers from a SetCOS 4.3 card: the conversion of any bytes, and
// the RSA operations of the driver over any answers. A value read never comes
// from beyond the bytes received.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "answer_reader.h"
#include "sc_card_setcos43.h"

namespace {

const uint8_t kAtr[19] = {0x3B, 0x6F, 0x00, 0x00, 0x00, 0x67, 0x20, 0x43, 0x46, 0x49,
                          0x53, 0x45, 0x12, 0x52, 0x66, 0xFF, 0x81, 0x90, 0x00};

void convert(const uint8_t* data, size_t size)
{
  // An exact-size copy, so that a read past the received bytes is caught.
  std::vector<unsigned char> in(data, data + size);
  unsigned char out[300];
  long n = ConvertFromLongFormat(in.data(), static_cast<unsigned int>(in.size()), out, sizeof out);
  long need = ConvertFromLongFormat(in.data(), static_cast<unsigned int>(in.size()), nullptr, 0);
  if (n >= 0 && (need != n || static_cast<size_t>(n) + 2 > size)) {
    std::fprintf(stderr, "setcos_longformat: length %ld of %zu bytes\n", n, size);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > 65536)
    return 0;
  convert(data + 1, size - 1);
  AnswerReader reader(data + 1, size - 1, kAtr, sizeof kAtr);
  if (reader.Init(0) != SC_OK || reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) != SC_OK)
    return 0;
  SCCard* made = nullptr;
  if (SCCard_SetCOS43::CreateClassIfRecognizedCard(&reader, &made) == SC_OK && made != nullptr) {
    made->AttachToReader(&reader, false);
    unsigned char block[128] = {0x12};
    unsigned char out[300];
    unsigned short ol = sizeof out;
    switch (data[0] % 3) {
    case 0: made->RsaDecrypt(nullptr, 0, 0, SC_RSA_DECRYPT_PKCS1, block, 128, out, &ol); break;
    case 1: made->RsaSign(nullptr, 0, 0, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, 0, block, 20, out, &ol); break;
    default: {
      unsigned short nl = sizeof out, el = 8;
      unsigned char e[8];
      made->RsaGetPublicKey(&nl, &el, out, e, nullptr, 0);
      break;
    }
    }
    made->DetachFromReader();
    delete made;
  }
  reader.Disconnect(0);
  return 0;
}
