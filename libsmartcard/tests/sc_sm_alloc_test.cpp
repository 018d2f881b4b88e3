// Once its buffers exist, the protected exchange allocates nothing: wrapping,
// the MAC and cipher restarts, and unwrapping run in storage made on the first
// command. The card's answers are computed beforehand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sc_card.h"
#include "sc_smctx.h"
#include "sm_cardside.h"

long scTestAllocationCount();  // counting operator new of this test binary

namespace {

using smcard::Bytes;

// Hands out prepared answers in order, without touching the heap.
class PreparedReader : public SCReader {
public:
  explicit PreparedReader(const std::vector<Bytes>& answers) : SCReader("Prepared"), m_answers(answers) {}
  size_t next = 0;

protected:
  long _Init(unsigned long*) override { return SC_OK; }
  long _Release() override { return SC_OK; }
  long _WaitForChange(unsigned int, bool) override { return SC_RS_PRESENT; }
  long _Connect(unsigned long* flags) override {
    *flags = (*flags & ~(0x30ul | SC_RF_PROTO_MASK)) | SC_RF_SHARED | SC_RF_PROTO_T1;
    return SC_OK;
  }
  long _Disconnect(unsigned long*) override { return SC_OK; }
  long _CardState(unsigned char*, unsigned int* atrLen) override {
    if (atrLen != nullptr) *atrLen = 0;
    return SC_OK;
  }
  long _Lock() override { return SC_OK; }
  long _Unlock() override { return SC_OK; }
  long _TransmitAPDU(const unsigned char*, unsigned int, unsigned char* resp, unsigned int* respLen) override {
    if (next >= m_answers.size()) return SC_E_TRANSMISSION_FAILED;
    const Bytes& a = m_answers[next++];
    if (a.size() > *respLen) return SC_E_INSUFFICIENT_BUFFER;
    std::memcpy(resp, a.data(), a.size());
    *respLen = static_cast<unsigned int>(a.size());
    return SC_OK;
  }

private:
  const std::vector<Bytes>& m_answers;
};

TEST(SmAllocation, NoneAfterTheFirstProtectedCommand) {
  ASSERT_TRUE(smoracle::legacyLoaded());
  const Bytes kEnc = smoracle::unhex("979EC13B1CBFE9DCD01AB0FED307EAE5");
  const Bytes kMac = smoracle::unhex("F1CB1F1FB5ADF208806B89DC579DC1F8");
  struct Case {
    const char* what;
    bool aes;
    Bytes ssc;
  } cases[] = {{"ICAO, 3DES and retail MAC", false, smoracle::unhex("887022120C06C226")},
               {"AES variant, CMAC and E(K, SSC) as IV", true, Bytes(16, 0)}};
  for (const Case& c : cases) {
    const int rounds = 40;
    smcard::IsoCard card{kEnc, kMac, c.ssc};
    card.aes = c.aes;
    const Bytes reply(200, 0x3C);
    std::vector<Bytes> answers;
    for (int i = 0; i < rounds; ++i) {
      smcard::increment(card.ssc);  // the command's step
      Bytes a = card.answer(reply, 0x9000);
      a.push_back(0x90);
      a.push_back(0x00);
      answers.push_back(a);
    }
    PreparedReader reader(answers);
    ASSERT_EQ(reader.Init(0), SC_OK);
    ASSERT_EQ(reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
    {
      SCCard sc(&reader, false);
      sc.AttachToReader(&reader, false);
      if (c.aes) {
        ASSERT_TRUE(sc.CreateSMContext(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(4)));
        ASSERT_EQ(0, sc.GetSMContext()->SetupIso7816(0x03, SC_MAC_ALGO_CMAC, SC_BC_ALGO_AES, SC_PAD_ALGO_GUARDPAD,
                                                     kMac.data(), 16, c.ssc.data(), 16, SC_ENC_ALGO_CBC,
                                                     SC_BC_ALGO_AES, SC_PAD_ALGO_GUARDPAD, kEnc.data(), 16, nullptr,
                                                     0));
      } else {
        ASSERT_TRUE(sc.CreateSMContext(SCSmCtx::mode_icao, static_cast<SCSmCtx::SMModeImpl>(0)));
        ASSERT_EQ(0, sc.GetSMContext()->SetupIcao(kMac.data(), 16, c.ssc.data(), 8, kEnc.data(), 16, nullptr, 0));
      }
      unsigned char data[200];
      std::memset(data, 0x11, sizeof data);
      unsigned char resp[256];
      auto round = [&]() {
        unsigned short length = sizeof resp;
        ASSERT_EQ(SC_OK, sc.SendCommand(0x00, 0xD6, 0x00, 0x00, data, sizeof data, resp, &length)) << c.what;
        ASSERT_EQ(reply.size(), length);
        ASSERT_EQ(0, std::memcmp(resp, reply.data(), length));
      };
      round();  // makes the exchange buffers, cipher and MAC objects
      const long before = scTestAllocationCount();
      for (int i = 1; i < rounds; ++i) round();
      EXPECT_EQ(scTestAllocationCount(), before) << c.what;
      EXPECT_EQ(static_cast<size_t>(rounds), reader.next) << c.what;
      sc.DetachFromReader();
    }
    reader.Disconnect(0);
  }
}

}  // namespace
