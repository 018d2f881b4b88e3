// The card object's protected exchange over the scripted reader, with the card
// side on libcrypto: commands are opened and answered by the card, the plain
// lines of the log keep PINs masked, a forged answer suspends SM, and a card
// answering with a bare status word needs no unwrapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sc_errors.h"
#include "sc_smctx.h"
#include "scripted_reader.h"
#include "sm_cardside.h"

using smcard::Bytes;
using smcard::IsoCard;

namespace {

const Bytes kEnc = smoracle::unhex("979EC13B1CBFE9DCD01AB0FED307EAE5");
const Bytes kMac = smoracle::unhex("F1CB1F1FB5ADF208806B89DC579DC1F8");
const Bytes kSsc = smoracle::unhex("887022120C06C226");

class CardSm : public scripted::ReaderFixture {
protected:
  enum class Reply { Echo, ForgedMac, StatusOnly };

  void SetUp() override {
    ReaderFixture::SetUp();
    ASSERT_TRUE(smoracle::legacyLoaded());
  }

  void open(std::uint16_t logFlags) {
    ASSERT_NO_FATAL_FAILURE(connect(SC_RF_PROTO_T1, true, logFlags));
    ASSERT_NE(nullptr, m_card);
    ASSERT_TRUE(m_card->CreateSMContext(SCSmCtx::mode_icao, static_cast<SCSmCtx::SMModeImpl>(0)));
    SCSmCtx* ctx = m_card->GetSMContext();
    ASSERT_EQ(0, ctx->SetupIcao(kMac.data(), 16, kSsc.data(), 8, kEnc.data(), 16, nullptr, 0));
    scripted::script().fallback = [this](const Bytes& apdu) { return answer(apdu); };
  }

  // The card: open the protected command, answer with its data reversed.
  Bytes answer(const Bytes& apdu) {
    const Bytes header(apdu.begin(), apdu.begin() + 4);
    Bytes field;
    if (apdu.size() > 5) field.assign(apdu.begin() + 5, apdu.begin() + 5 + apdu[4]);
    received.push_back(m_cardSide.open(header, field));
    if (reply == Reply::StatusOnly) return smoracle::unhex("6A82");
    Bytes data(received.back().rbegin(), received.back().rend());
    Bytes a = m_cardSide.answer(data, 0x9000);
    if (reply == Reply::ForgedMac) a.back() ^= 0x01;
    a.push_back(0x90);
    a.push_back(0x00);
    return a;
  }

  IsoCard m_cardSide{kEnc, kMac, kSsc};
  Reply reply = Reply::Echo;
  std::vector<Bytes> received;
};

TEST_F(CardSm, ProtectedCommandsReachTheCardAndAnswersAreUnwrapped) {
  open(SCCard::LOG_APDU_PLAIN);
  startLog();
  const Bytes pin = smoracle::unhex("3132333435363738");
  unsigned char resp[64];
  unsigned short len = sizeof resp;
  ASSERT_EQ(SC_OK, m_card->SendCommand(0x00, 0x20, 0x00, 0x81, pin.data(), 8, resp, &len));
  ASSERT_EQ(1u, received.size());
  EXPECT_EQ(smoracle::hex(pin), smoracle::hex(received[0]));
  EXPECT_EQ("3837363534333231", smoracle::hex(resp, len));
  EXPECT_EQ(0x9000, m_card->GetLastSW());
  EXPECT_EQ(0x9000, m_card->GetLastSmSW());

  bool sawSent = false, sawResponse = false;
  for (const std::string& line : logLines()) {
    sawSent |= line.find("SM active!! COMMAND SENT: ") != std::string::npos;
    sawResponse |= line.find("SM active!! COMMAND RESPONSE: ") != std::string::npos;
    EXPECT_EQ(std::string::npos, line.find("31 32 33 34")) << "PIN in clear: " << line;
    EXPECT_EQ(std::string::npos, line.find("31323334")) << "PIN in clear: " << line;
  }
  EXPECT_TRUE(sawSent);
  EXPECT_TRUE(sawResponse);

  // A second exchange keeps both counters in step.
  const Bytes data = smoracle::unhex("0a0b0c");
  len = sizeof resp;
  ASSERT_EQ(SC_OK, m_card->SendCommand(0x00, 0xD6, 0x00, 0x00, data.data(), 3, resp, &len));
  EXPECT_EQ("0c0b0a", smoracle::hex(resp, len));
}

TEST_F(CardSm, ForgedAnswerSuspendsSecureMessaging) {
  open(0);
  reply = Reply::ForgedMac;
  const Bytes data = smoracle::unhex("0102");
  unsigned char resp[64];
  std::memset(resp, 0xEE, sizeof resp);
  unsigned short len = sizeof resp;
  EXPECT_EQ(SC_E_SECURE_MESSAGING_CORRUPTED, m_card->SendCommand(0x00, 0xD6, 0, 0, data.data(), 2, resp, &len));
  EXPECT_EQ(0u, len);
  for (unsigned char c : resp) EXPECT_TRUE(c == 0 || c == 0xEE);
  EXPECT_FALSE(m_card->GetSMContext()->IsActive());
  EXPECT_TRUE(m_card->GetSMContext()->IsInitiated());
}

TEST_F(CardSm, BareStatusWordNeedsNoUnwrapping) {
  open(0);
  reply = Reply::StatusOnly;
  unsigned char resp[16];
  unsigned short len = sizeof resp;
  EXPECT_EQ(SC_OK, m_card->SendCommand(0x00, 0xA4, 0x02, 0x0C, smoracle::unhex("011e").data(), 2, resp, &len));
  EXPECT_EQ(0u, len);
  EXPECT_EQ(0x6A82, m_card->GetLastSW());
  EXPECT_TRUE(m_card->GetSMContext()->IsActive());
}

// The card answers in two parts: the first with 61 xx, the rest after GET
// RESPONSE. A GET RESPONSE that brings nothing ends collection (no endless
// loop), and so does an error status.
TEST_F(CardSm, GetResponseCollection) {
  struct Case {
    const char* what;
    const char* getResponseAnswer;  // null: the rest of the SM answer and 9000
    long rc;
  } cases[] = {
      {"rest delivered", nullptr, SC_OK},
      {"61 10 without data", "61 10", SC_E_SECURE_MESSAGING_CORRUPTED},
      {"6A 82", "6A 82", SC_E_SECURE_MESSAGING_CORRUPTED},
  };
  for (const Case& c : cases) {
    open(0);
    m_cardSide.ssc = kSsc;
    Bytes rest;
    int getResponses = 0;
    scripted::script().fallback = [&](const Bytes& apdu) -> Bytes {
      if (apdu[1] == 0xC0) {
        ++getResponses;
        if (c.getResponseAnswer) return scripted::hex(c.getResponseAnswer);
        Bytes a = rest;
        a.push_back(0x90);
        a.push_back(0x00);
        return a;
      }
      const Bytes header(apdu.begin(), apdu.begin() + 4);
      Bytes field;
      if (apdu.size() > 5) field.assign(apdu.begin() + 5, apdu.begin() + 5 + apdu[4]);
      m_cardSide.open(header, field);
      const Bytes full = m_cardSide.answer(Bytes(30, 0x44), 0x9000);
      Bytes first(full.begin(), full.begin() + 20);
      rest.assign(full.begin() + 20, full.end());
      first.push_back(0x61);
      first.push_back(static_cast<unsigned char>(rest.size()));
      return first;
    };
    unsigned char resp[64];
    unsigned short len = sizeof resp;
    EXPECT_EQ(c.rc, m_card->SendCommand(0x00, 0xB0, 0, 0, nullptr, 0, resp, &len)) << c.what;
    EXPECT_EQ(1, getResponses) << c.what;
    if (c.rc == SC_OK) {
      EXPECT_EQ(std::string(60, '4'), smoracle::hex(resp, len));
    }
    m_card->DestroySMContext();
    // A fresh reader and card for the next case.
    TearDown();
    m_reader = nullptr;
    m_card = nullptr;
    SetUp();
  }
}

}  // namespace
