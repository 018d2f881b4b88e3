// The IAS-ECC driver against scripted answers and against the IAS-ECC card
// simulator: recognition, identity and CPLC serial, PINs, selection with
// recovery, files and reads, the life cycle, the private-key operations checked
// with the openssl command line, and what the APDU log must never show.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <cctype>
#include <memory>
#include <set>
#include <string>

#include "cardsim_ias.h"
#include "sc_card_ias.h"
#include "scripted_reader.h"
#include "suite_cli.h"

namespace {

using cardsim::IasCard;
using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::Step;
using scripted::toHex;

// This is a SELECT by name whose data field is the 16-byte (10 hex) identifier. It ends without an
// Le byte, so recognition looks at the status words alone: the table below accepts both 90 00 and
// 61 10 as a card that has the applet.
const char* const kAppletSelect = "00 A4 04 00 10 A0 00 00 00 77 01 08 00 07 00 00 FE 00 00 01 00";
// Counted from 0, byte 1 (DB) announces 11 historical bytes, which run from byte 10 to byte 20.
// Byte 18 (07) is the third from the end of them and is the value the tests expect back from
// GetCardManGpLifeStatus(). Byte 21 is the check byte.
const char* const kRow0 = "3B DB 96 00 80 B1 FE 45 1F 83 00 31 E8 54 27 E6 04 00 07 90 00 84";
const char* const kRow2 = "3B DB 96 00 80 B1 FE 45 1F 83 00 31 C0 64 1F 18 01 00 07 90 00 5F";

// An ATR under T=1 with the given historical bytes and its check byte.
std::string atrWithHistory(const std::string& historical)
{
  // The low nibble of the second byte carries the number of historical bytes, so the history
  // passed in must not exceed 15 bytes. A longer one would spill into the high nibble, which says
  // which interface bytes follow.
  Bytes h = hex(historical);
  Bytes a{0x3B, static_cast<unsigned char>(0x80 | h.size()), 0x80, 0x01};
  a.insert(a.end(), h.begin(), h.end());
  unsigned char tck = 0;
  // The check byte is the XOR of everything after the initial 3B, which is why the loop starts at
  // 1. For the history 00 31 C0 that is 83 ^ 80 ^ 01 ^ 00 ^ 31 ^ C0 = F3.
  for (size_t i = 1; i < a.size(); ++i)
    tck ^= a[i];
  a.push_back(tck);
  return toHex(a);
}

// Fixture for the driver tests. A test either calls make() and scripts the card's answers one by
// one, or calls simulate() and lets a stateful card model answer; in both cases the commands that
// went out can be examined in script().sent.
class Ias : public scripted::ReaderFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    // The ATR has to be in place before connect(), because the reader takes it from the script
    // when the connection is made.
    script().atr = hex(kRow0);
    connect(SC_RF_PROTO_T1, false);
  }
  void TearDown() override
  {
    // The driver is attached to the fixture's reader, so it has to go before the base class takes
    // that reader down.
    card.reset();
    ReaderFixture::TearDown();
  }
  // A driver made by the recognizer for this ATR, attached to the reader.
  void make(const std::string& atr, std::vector<Step> probe = {})
  {
    // The ATR and the expected probe must be set before the recognizer runs, since it decides from
    // the first and may send the second. An empty probe list states that this ATR is recognised
    // without a command. The helper returns void because the ASSERT macros leave it with a plain
    // return.
    script().atr = hex(atr);
    expect(std::move(probe));
    SCCard* made = nullptr;
    ASSERT_EQ(SCCard_IAS::CreateClassIfRecognizedCard(m_reader, &made), SC_OK);
    // Ownership of the recognised driver passes to the fixture here, and a driver left from an
    // earlier call is destroyed. Loops may therefore call make() again for every row.
    card.reset(dynamic_cast<SCCard_IAS*>(made));
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->AttachToReader(m_reader, false), SC_OK);
    allUsed();
  }
  // A model-0 driver in front of the simulator, with the applet selected.
  void simulate(int model = 0)
  {
    // The simulator comes first because its ATR drives the recognition in make(). make() is called
    // without probe steps, so this suits models that are recognised by ATR alone, as model 0 is.
    sim.reset(new IasCard(model));
    make(toHex(sim->Atr()));
    // The lambda captures the fixture and not the simulator object, so after a second simulate()
    // the commands reach the new card. Installing it after make() keeps recognition itself away
    // from the simulator.
    script().fallback = [this](const Bytes& c) { return sim->Process(c); };
    ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK);
    // Dropping the applet selection from the record lets a test count commands from zero, or
    // require that a refused call sent nothing.
    script().sent.clear();
  }
  std::string log() const
  {
    // The lines are joined and turned to upper case, so text searched for in the result must be
    // written in upper case too. This makes hex output and messages comparable whichever case the
    // log uses.
    std::string all;
    for (const std::string& l : logLines())
      all += l + "\n";
    // The cast to unsigned char is needed because toupper() is undefined for negative values,
    // which a plain char above 7F can have.
    for (char& ch : all)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return all;
  }
  // The hex text of a string's bytes, as the log writes them.
  static std::string hexOf(const std::string& s)
  {
    return toHex(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  }
  std::unique_ptr<SCCard_IAS> card;
  // Members are destroyed in reverse order, so the simulator would go before the driver. That does
  // no harm because TearDown() has already released the driver by then.
  std::unique_ptr<IasCard> sim;
};

// ---- recognition -------------------------------------------------------------------------

TEST_F(Ias, RecognitionTable)
{
  // The rows walk down the recognizer's choices: a known ATR row, then the issuer data inside the
  // history, then the answer to the applet SELECT as the last resort. Models 0 and 1 are settled
  // without a command. Model 50 is probed but keeps its driver whatever the answer, while the
  // generic model 200 exists only if the probe succeeds.
  struct Case {
    const char* what;
    std::string atr;
    const char* probe;  // answer to the applet SELECT; null: none sent
    long result;
    const char* name;
    int model;
    // Expected value of the third historical byte from the end, which counts only when the history
    // starts with 00 and is at least 4 bytes long. For 00 54 27 E6 04 00 31 C0 0F 90 00 it is 0F;
    // for a history starting with 80, or for 00 31 C0, it is 0.
    unsigned int cardManagerByte;
  } cases[] = {
      {"row 0", kRow0, nullptr, SC_OK, "IAS-ECC", 0, 0x07},
      {"row 0, low nibble of byte 18 and check byte differ",
       "3B DB 96 00 80 B1 FE 45 1F 83 00 31 E8 54 27 E6 04 00 0A 90 00 00", nullptr, SC_OK, "IAS-ECC", 0, 0x0A},
      {"row 1", "3B DB 96 00 80 B1 FE 45 1F 83 00 31 E8 54 27 E6 05 00 07 90 00 85", nullptr, SC_OK, "IAS-ECC V8", 1,
       0x07},
      {"third maker's row probes", kRow2, "90 00", SC_OK, "Oberthur IAS-ECC", 50, 0x07},
      {"third maker's row keeps its driver when the probe fails", kRow2, "6A 82", SC_OK, "Oberthur IAS-ECC", 50,
       0x07},
      // Byte 18 high nibble differs: no row matches; the pre-issuing data still
      // names the model, but a failed probe now refuses the card.
      {"byte 18 high nibble differs, probe fails",
       "3B DB 96 00 80 B1 FE 45 1F 83 00 31 C0 64 1F 18 01 00 17 90 00 5F", "6A 82", SC_E_CARD_UNSUPPORTED, nullptr,
       0, 0},
      {"unknown ATR with the V8 issuer data: no command", atrWithHistory("00 54 27 E6 05 00 31 C0 07 90 00"),
       nullptr, SC_OK, "IAS-ECC V8", 1, 0x07},
      {"unknown ATR with the first issuer data", atrWithHistory("00 54 27 E6 04 00 31 C0 0F 90 00"), nullptr, SC_OK,
       "IAS-ECC", 0, 0x0F},
      {"unknown ATR, other pre-issuing data, probe answers", atrWithHistory("00 64 11 22 33 44 31 C0 01 90 00"),
       "90 00", SC_OK, "ECC-IAS other", 200, 0x01},
      {"category not 00: no card-manager byte, probe answers 61xx", atrWithHistory("80 31 C0 01 02 03"), "61 10",
       SC_OK, "ECC-IAS other", 200, 0},
      {"unknown ATR, probe fails", atrWithHistory("00 31 C0 07 90 00"), "6A 82", SC_E_CARD_UNSUPPORTED, nullptr, 0,
       0},
      {"history shorter than 4 bytes: no card-manager byte", atrWithHistory("00 31 C0"), "90 00", SC_OK,
       "ECC-IAS other", 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script().atr = hex(c.atr);
    // A null probe leaves the list empty, which differs from a probe that the card refuses: the
    // first says no SELECT is sent, the second that one is sent and fails.
    std::vector<Step> steps;
    if (c.probe != nullptr)
      steps.push_back({kAppletSelect, c.probe});
    expect(steps);
    SCCard* made = nullptr;
    EXPECT_EQ(SCCard_IAS::CreateClassIfRecognizedCard(m_reader, &made), c.result);
    allUsed();
    if (c.result != SC_OK) {
      // A refused card must leave the output pointer null, so there is nothing to release before
      // going on to the next row.
      EXPECT_EQ(made, nullptr);
      continue;
    }
    std::unique_ptr<SCCard_IAS> ias(dynamic_cast<SCCard_IAS*>(made));
    ASSERT_NE(ias, nullptr);
    EXPECT_STREQ(ias->GetCardName(), c.name);
    // The start value -2 occurs in no row, so a driver that leaves the model unset is noticed. The
    // function's own result, 7, is the card type shared by all the models.
    int model = -2;
    EXPECT_EQ(ias->GetCardType(&model), 7);
    EXPECT_EQ(model, c.model);
    EXPECT_EQ(ias->GetCardManGpLifeStatus(), c.cardManagerByte);
  }
}

TEST_F(Ias, FactoryPicksTheDriverBeforeTheCardManager)
{
  // The fixture has already connected, so the reader is disconnected first; the factory has its
  // effect when the new connection is made. The test looks at the type of the driver the reader
  // then holds and does not release it.
  m_reader->Disconnect(0);
  script().atr = hex(kRow0);
  SCReader::SetCardFactory(SCCard::CreateCard);
  ASSERT_EQ(m_reader->Connect(SC_RF_SHARED), SC_OK);
  EXPECT_NE(dynamic_cast<SCCard_IAS*>(m_reader->GetCard()), nullptr);
}

TEST_F(Ias, IdentityPerModel)
{
  // One row for each model code. The version differs from row to row, while the chip version, the
  // capabilities and the applet identifier checked below are the same for all four.
  struct Case {
    std::string atr;
    const char* probe;
    long version;
    int modelCode;
  } cases[] = {
      {kRow0, nullptr, 0x07000000, 0},
      {"3B DB 96 00 80 B1 FE 45 1F 83 00 31 E8 54 27 E6 05 00 07 90 00 85", nullptr, 0x08000100, 1},
      {kRow2, "90 00", 0x07000200, 50},
      {atrWithHistory("80 31 C0 01 02 03"), "90 00", 0x07000300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atr);
    std::vector<Step> steps;
    if (c.probe != nullptr)
      steps.push_back({kAppletSelect, c.probe});
    make(c.atr, steps);
    EXPECT_EQ(card->GetCardVersion(), c.version);
    EXPECT_EQ(card->GetChipVersion(), 0x050E1100);
    SCCardInfo_t info;
    ASSERT_EQ(card->GetCardInfo(&info), SC_OK);
    EXPECT_EQ(info.cardType, 7);
    EXPECT_EQ(info.model, c.modelCode);
    EXPECT_EQ(info.capabilities[0], 4);
    EXPECT_EQ(info.capabilities[1], 127);
    EXPECT_EQ(info.capabilities[12], 0x5D);
    // The length comes back through n and is used for the comparison, so an identifier of the
    // right bytes but the wrong length fails as well.
    unsigned short n = 0;
    const unsigned char* aid = card->GetRecognizedAppletAID(&n);
    EXPECT_EQ(toHex(aid, n), toHex(SCCard_IAS::appletId, 16));
    card.reset();
  }
}

// ---- card production data ------------------------------------------------------------------

TEST_F(Ias, SerialNumberFromProductionData)
{
  simulate();
  unsigned char serial[8];
  ASSERT_EQ(card->GetCardSerialNumber(serial, sizeof serial), 8);
  const Bytes& c = IasCard::Cplc();
  // The serial is put together from three pieces of the production data, and not in their order
  // there: bytes 10-11, then 16-17, then 12-15. Copying 10 to 17 straight through would give a
  // different number for the same card.
  const Bytes want{c[10], c[11], c[16], c[17], c[12], c[13], c[14], c[15]};
  EXPECT_EQ(toHex(serial, 8), toHex(want));
  // The applet is selected again afterwards: a file command works.
  EXPECT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
  // The serial takes 8 bytes. A buffer of 4 is refused and not filled with a shortened number.
  EXPECT_EQ(card->GetCardSerialNumber(serial, 4), SC_E_INSUFFICIENT_BUFFER);
}

TEST_F(Ias, ProductionDataOfOtherLengthHasNoSerial)
{
  make(kRow0);
  // 41 bytes of production data.
  expect({{"", "6F 09 84 07 A0 00 00 01 51 00 00 90 00"},
          {"", "6F 09 84 07 A0 00 00 01 51 00 00 90 00"},
          {"", "9F 7F 29 *41 90 00"},
          {"", "90 00"}});
  // The steps above have empty command texts, so the comparison of commands is switched off and
  // the answers are simply played in order. The last one, 90 00, serves the command that follows
  // the data read.
  script().checkCommands = false;
  unsigned char serial[8];
  EXPECT_EQ(card->GetCardSerialNumber(serial, sizeof serial), SC_E_NO_REFERENCED_DATA);
  allUsed();
  // Recognising row 0 sends nothing, so index 2 is the third scripted exchange. INS CA is GET
  // DATA, which shows that the refusal came from the length of the data read and not from a failed
  // selection before it.
  EXPECT_EQ(script().sent[2][1], 0xCA);
}

// ---- PINs -----------------------------------------------------------------------------------

TEST_F(Ias, PinStatusWordsAreMapped)
{
  make(kRow0);
  // The same status words mean different things depending on the PIN argument. With a null PIN the
  // command has no data and 63 C2 yields the count 2; with a PIN, 63 C1 is a failed verification
  // and the count is not returned. A length of -1 makes the driver measure the string, hence Lc 04
  // for "1111".
  struct Case {
    const char* what;
    const char* pin;
    const char* command;
    const char* answer;
    // Holds either a number of remaining tries or an SC_ code. A status word without a mapping of
    // its own, such as 69 83, comes back wrapped by SC_CardStatus().
    long result;
  } cases[] = {
      {"query, two tries left", nullptr, "00 20 00 01 00", "63 C2", 2},
      {"query, blocked", nullptr, "00 20 00 01 00", "63 C0", SC_E_PIN_BLOCKED},
      {"query, verified", nullptr, "00 20 00 01 00", "90 00", SC_OK},
      {"wrong PIN", "1111", "00 20 00 01 04 31 31 31 31", "63 C1", SC_E_VERIFY_FAILED},
      {"no such PIN", "1111", "00 20 00 01 04 31 31 31 31", "6A 86", SC_E_NO_REFERENCED_DATA},
      {"not initialised", "1111", "00 20 00 01 04 31 31 31 31", "69 84", SC_E_PIN_NOT_INITIALIZED},
      {"wrong length", "1111", "00 20 00 01 04 31 31 31 31", "67 00", SC_E_VERIFY_FAILED},
      {"other status", "1111", "00 20 00 01 04 31 31 31 31", "69 83", SC_CardStatus(0x6983)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect({{c.command, c.answer}});
    EXPECT_EQ(card->VerifyPin(0x01, c.pin, -1), c.result);
    allUsed();
  }
  // A long PIN goes as its first 127 bytes, in VERIFY and in the change.
  const std::string longPin(200, '7');
  expect({{"00 20 00 01 7F *127:37", "90 00"}});
  EXPECT_EQ(card->VerifyPin(0x01, longPin.c_str(), -1), SC_OK);
  allUsed();
  // The change carries the old and the new PIN in one data field: 4 bytes plus the 127 that remain
  // of the 200 gives 131, which is Lc 83. The old PIN is verified by a command of its own
  // beforehand.
  expect({{"00 20 00 01 04 31 32 33 34", "90 00"}, {"00 24 00 01 83 31 32 33 34 *127:37", "90 00"}});
  EXPECT_EQ(card->ChangePin(0x01, "1234", longPin.c_str(), -1, -1), SC_OK);
  allUsed();
}

TEST_F(Ias, ChangeAndUnblockMapping)
{
  make(kRow0);
  // A change needs a new PIN, so both a null pointer and an empty string are refused as bad
  // parameters.
  EXPECT_EQ(card->ChangePin(0x01, "1234", nullptr, -1, -1), SC_E_BAD_PARAMS);
  EXPECT_EQ(card->ChangePin(0x01, "1234", "", -1, -1), SC_E_BAD_PARAMS);
  // Two commands are expected per change, and the second goes out only after the first succeeded.
  // Its data is "1234" followed by "56", 6 bytes. The reference matters when the card answers 6A
  // 86: for 21 it becomes SC_E_NO_REFERENCED_DATA, for 01 the raw status is kept.
  struct Case {
    const char* what;
    unsigned char ref;
    std::vector<Step> steps;
    long result;
  } cases[] = {
      {"old PIN wrong: no change sent", 0x01, {{"00 20 00 01 04 31 32 33 34", "63 C1"}}, SC_E_VERIFY_FAILED},
      {"new PIN too short", 0x01,
       {{"00 20 00 01 04 31 32 33 34", "90 00"}, {"00 24 00 01 06 31 32 33 34 35 36", "6A 80"}}, SC_E_PIN_TOO_SHORT},
      {"6A86 on a local reference", 0x21,
       {{"00 20 00 21 04 31 32 33 34", "90 00"}, {"00 24 00 21 06 31 32 33 34 35 36", "6A 86"}},
       SC_E_NO_REFERENCED_DATA},
      {"6A86 on a global reference stays", 0x01,
       {{"00 20 00 01 04 31 32 33 34", "90 00"}, {"00 24 00 01 06 31 32 33 34 35 36", "6A 86"}},
       SC_CardStatus(0x6A86)},
      {"counter answer to the change", 0x01,
       {{"00 20 00 01 04 31 32 33 34", "90 00"}, {"00 24 00 01 06 31 32 33 34 35 36", "63 C2"}}, SC_E_VERIFY_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect(c.steps);
    EXPECT_EQ(card->ChangePin(c.ref, "1234", "56", -1, -1), c.result);
    allUsed();
  }

  // The new PIN selects P1: 02 when there is one, 03 when there is none. The PUK is not part of
  // the command data in these rows, but it changes how the answer is read: 63 C2 without a new PIN
  // is a failure if a PUK was given, and the count 2 if not.
  struct Unblock {
    const char* what;
    const char* puk;
    const char* newPin;
    const char* command;
    const char* answer;
    long result;
  } unblocks[] = {
      {"PUK given, no new PIN: P1 03, counter is a failure", "9999", nullptr, "00 2C 03 01 00", "63 C2",
       SC_E_VERIFY_FAILED},
      {"no PUK, no new PIN: the counter", nullptr, nullptr, "00 2C 03 01 00", "63 C2", 2},
      {"no PUK, blocked", nullptr, nullptr, "00 2C 03 01 00", "63 C0", SC_E_PIN_BLOCKED},
      {"new PIN: P1 02 with the PIN only", "9999", "4321", "00 2C 02 01 04 34 33 32 31", "90 00", SC_OK},
      {"6300", nullptr, "4321", "00 2C 02 01 04 34 33 32 31", "63 00", SC_E_VERIFY_FAILED},
  };
  for (const Unblock& u : unblocks) {
    SCOPED_TRACE(u.what);
    expect({{u.command, u.answer}});
    EXPECT_EQ(card->UnblockPin(0x01, u.puk, u.newPin, -1, -1), u.result);
    allUsed();
  }
  // Forgetting a PIN uses the same INS 2C with P1 FF and no data, so P1 is what separates it from
  // an unblock.
  expect({{"00 2C FF 01 00", "90 00"}});
  EXPECT_EQ(card->ForgetPin(0x01), SC_OK);
  allUsed();
}

TEST_F(Ias, PinLifeOnTheSimulatedCard)
{
  simulate();
  // The steps build on one another, since the simulator keeps the try counter and the PIN value.
  // The count starts at 3, one wrong PIN takes it to 2, and the later correct verification brings
  // it back up.
  EXPECT_EQ(card->VerifyPin(IasCard::kUserPin, nullptr, 0), 3);
  EXPECT_EQ(card->VerifyPin(IasCard::kUserPin, "0000", -1), SC_E_VERIFY_FAILED);
  EXPECT_EQ(card->VerifyPin(IasCard::kUserPin, nullptr, 0), 2);
  EXPECT_EQ(card->ChangePin(IasCard::kUserPin, "1234", "246810", -1, -1), SC_OK);
  // After the change the former PIN must fail, and this costs a try. The right one on the next
  // line succeeds, so the new value is proved from both sides.
  EXPECT_EQ(card->VerifyPin(IasCard::kUserPin, "1234", -1), SC_E_VERIFY_FAILED);
  EXPECT_EQ(card->VerifyPin(IasCard::kUserPin, "246810", -1), SC_OK);
  // Unblocking: the card wants the PUK verified first.
  EXPECT_EQ(card->VerifyPin(IasCard::kPuk, IasCard::PukValue().c_str(), -1), SC_OK);
  EXPECT_EQ(card->UnblockPin(IasCard::kUserPin, IasCard::PukValue().c_str(), "97531", -1, -1), SC_OK);
  EXPECT_EQ(card->VerifyPin(IasCard::kUserPin, "97531", -1), SC_OK);
  EXPECT_EQ(card->ForgetPin(IasCard::kUserPin), SC_OK);
  // A verified PIN would answer this query with SC_OK. Getting 3 therefore shows two things at
  // once: the verified state is gone, and the counter is full again.
  EXPECT_EQ(card->VerifyPin(IasCard::kUserPin, nullptr, 0), 3);
}

// ---- selection ------------------------------------------------------------------------------

TEST_F(Ias, SelectionRecoversFromAForeignApplication)
{
  simulate();
  sim->AddFile(0x5015, Bytes(10, 0x11));
  // FFFF is not accepted as a file identifier. The refusal comes before a command is built, as the
  // empty record on the next line shows.
  EXPECT_EQ(card->SelectById(0xFFFF, nullptr), SC_E_UNSUPPORTED_FEATURE);
  EXPECT_TRUE(script().sent.empty());

  // A path from the MF is selected again after the applet came back.
  sim->DeselectApplet();
  const unsigned short path[2] = {0x3F00, 0x5015};
  SCFileHeader* h = nullptr;
  // Recovery works here because the path starts at 3F00 and so means the same file whatever was
  // selected before. The driver selects the applet again and repeats the selection without the
  // caller noticing.
  ASSERT_EQ(card->SelectByPath(path, 2, &h), SC_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetFid(), 0x5015);
  // A header handed out through the pointer argument belongs to the caller, who must release it
  // with Destroy().
  SCFileHeader::Destroy(h);

  // A bare FID names a file relative to a selection that is now unknown.
  sim->DeselectApplet();
  // The driver reports this and does not select again by itself: after the applet's return the
  // current directory may be another one, and the same FID could name a different file there.
  EXPECT_EQ(card->SelectById(0x5015, nullptr), SC_E_CARD_NEEDED_REINIT);
  // The MF itself is selected again.
  sim->DeselectApplet();
  EXPECT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
}

TEST_F(Ias, SelectionWithoutTheAppletReturnsTheFirstError)
{
  make(kRow0);
  startLog();
  card->SetLogFlags(1);
  // With the state set to not installed, a failed selection is final. The script below has a
  // single step, so an extra attempt to select the applet would show up.
  card->SetCardLifeCycleState(SCCard_IAS::STATE_NOT_INSTALLED, 0xFFFF00FFu);
  const unsigned short path[2] = {0x3F00, 0x5015};
  // The path goes out as one data field of 4 bytes. P2 is 0C here because the caller passed no
  // header pointer; where a header is wanted, the later tests expect P2 04 and an Le byte.
  expect({{"00 A4 09 0C 04 3F 00 50 15", "6A 86"}});
  EXPECT_EQ(card->SelectByPath(path, 2, nullptr), SC_CardStatus(0x6A86));
  allUsed();
  EXPECT_NE(log().find("NO IAS-ECC APPLET, COMMAND SELECT NOT SUPPORTED"), std::string::npos);

  // State unknown and no applet on the card: one attempt to select it.
  card->SetCardLifeCycleState(SCCard_IAS::STATE_UNKNOWN, 0xFFFF00FFu);
  expect({{"00 A4 09 0C 04 3F 00 50 15", "6A 86"},
          {"00 A4 04 00 10 A0 00 00 00 77 01 08 00 07 00 00 FE 00 00 01 00 00", "6A 82"}});
  script().checkCommands = false;
  // The card's second answer, 6A 82, concerns the driver's own recovery attempt. The caller must
  // still get 6A 86, the answer to the selection that was asked for.
  EXPECT_EQ(card->SelectByPath(path, 2, nullptr), SC_CardStatus(0x6A86));
  allUsed();
  // The failed attempt is remembered as a state, so later failures need not try the applet again.
  EXPECT_EQ(card->GetCardLifeCycleState(), SCCard_IAS::STATE_NOT_INSTALLED);
}

// ---- files ----------------------------------------------------------------------------------

TEST_F(Ias, ReadsInPiecesAndStopsAtTheEnd)
{
  simulate();
  Bytes content(600);
  // The factor 13 is odd, so the pattern repeats only after 256 bytes. A piece of 230 bytes stored
  // at a wrong place, or read twice, would therefore not match.
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<unsigned char>(i * 13 + 1);
  sim->AddFile(0x5016, content);
  sim->AddFile(0x5017, Bytes(content.begin(), content.begin() + 300));
  ASSERT_EQ(card->SelectFileById(0x5016, nullptr), SC_OK);
  script().sent.clear();
  unsigned char buf[700];
  ASSERT_EQ(card->ReadBinaryFilePart(0, buf, 600), 600);
  EXPECT_EQ(toHex(buf, 600), toHex(content));
  ASSERT_EQ(script().sent.size(), 3u);
  // A read is cut into pieces of at most 230 bytes (E6), with the file offset in P1 and P2. For
  // 600 bytes that is 230 at offset 0, 230 at 230 (00 E6) and the remaining 140 (8C) at 460 (01
  // CC).
  EXPECT_EQ(toHex(script().sent[0]), "00 B0 00 00 E6");
  EXPECT_EQ(toHex(script().sent[1]), "00 B0 00 E6 E6");
  EXPECT_EQ(toHex(script().sent[2]), "00 B0 01 CC 8C");

  // A file shorter than asked: the short answer ends the read, nothing skipped.
  ASSERT_EQ(card->SelectFileById(0x5017, nullptr), SC_OK);
  script().sent.clear();
  // The file has 300 bytes and the read starts at 100, so the first request for 230 brings 200.
  // That short answer is taken as the end, and a second command is not sent.
  ASSERT_EQ(card->ReadBinaryFilePart(100, buf, 600), 200);
  EXPECT_EQ(toHex(buf, 200), toHex(Bytes(content.begin() + 100, content.begin() + 300)));
  ASSERT_EQ(script().sent.size(), 1u);
  // An offset equal to the file size is already outside the file and gives an error, not a count
  // of 0. A count of 0 is the result of asking for nothing, as two lines below.
  EXPECT_EQ(card->ReadBinaryFilePart(300, buf, 10), SC_E_INVALID_FILE_OFFSET);
  EXPECT_EQ(card->ReadBinaryFilePart(0, nullptr, 10), SC_E_BAD_USAGE);
  EXPECT_EQ(card->ReadBinaryFilePart(0, buf, 0), 0);
}

TEST_F(Ias, ReadAnswersAreMapped)
{
  make(kRow0);
  unsigned char buf[700];
  // The third piece is answered with 6B 00, an offset beyond the end. Since 460 bytes have already
  // arrived, the call returns that count and not an error.
  expect({{"00 B0 00 00 E6", "*230 90 00"}, {"00 B0 00 E6 E6", "*230 90 00"}, {"00 B0 01 CC 8C", "6B 00"}});
  EXPECT_EQ(card->ReadBinaryFilePart(0, buf, 600), 460);
  allUsed();
  expect({{"00 B0 00 00 0A", "69 81"}});
  EXPECT_EQ(card->ReadBinaryFilePart(0, buf, 10), SC_E_INVALID_FILE_TYPE);
  // 62 82 is a warning that the end was reached, and data comes with it. The 4 bytes delivered
  // count as a successful read.
  expect({{"00 B0 00 00 0A", "*4 62 82"}});
  EXPECT_EQ(card->ReadBinaryFilePart(0, buf, 10), 4);
  allUsed();
}

TEST_F(Ias, CreateResizeAndDeleteFiles)
{
  simulate();
  SCSecurityObjectInfo profile;
  // A size of 40000 is turned down by the driver itself; the empty record below shows that the
  // card was not asked. The same limit holds for resizing further down.
  EXPECT_EQ(card->CreateBinaryFile(40000, 0x5020, SCFileLifeStatus(3), 0, profile, nullptr), SC_E_NO_SPACE_ON_CARD);
  EXPECT_TRUE(script().sent.empty());
  SCFileHeader* h = nullptr;
  ASSERT_EQ(card->CreateBinaryFile(120, 0x5020, SCFileLifeStatus(3), 0, profile, &h), SC_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetFid(), 0x5020);
  EXPECT_EQ(h->GetSize(), 120);
  SCFileHeader::Destroy(h);
  EXPECT_EQ(card->CreateBinaryFile(120, 0x5020, SCFileLifeStatus(3), 0, profile, nullptr), SC_E_ALREADY_EXISTS);

  // The size in the returned header is the new one, so the header describes the file after the
  // change.
  ASSERT_EQ(card->ResizeBinaryFile(0x5020, 300, &h), SC_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetSize(), 300);
  SCFileHeader::Destroy(h);
  EXPECT_EQ(card->ResizeBinaryFile(0x5020, 40000, nullptr), SC_E_NO_SPACE_ON_CARD);

  ASSERT_EQ(card->DeleteFileById(0x5020), SC_OK);
  EXPECT_EQ(card->SelectFileById(0x5020, nullptr), SC_E_FILE_NOT_FOUND);
}

// A file made beside another takes the rules that file shows (none where it
// shows none) and is the one selected afterwards; what cannot be copied is
// refused before anything is made.
TEST_F(Ias, FileMadeLikeAnotherTakesItsRules)
{
  // Anybody reads, updates and deletes: two groups to copy.
  const Bytes userRules = hex("01 00 42 00 00");
  // The first two rows make a file and differ in whether the model file has rules. The others each
  // break one condition: a missing model, a directory as model, the same FID twice, a negative
  // size and a FID that is already in use.
  struct Case {
    const char* name;
    unsigned short fid, newFid;
    int size;
    long result;
  };
  const Case cases[] = {
      {"with rules", 0x4402, 0x4482, 70, SC_OK},
      {"without rules", 0x4403, 0x4483, 10, SC_OK},
      {"no such file", 0x4404, 0x4484, 10, SC_E_FILE_NOT_FOUND},
      {"a directory", 0x5100, 0x5180, 10, SC_E_INVALID_FILE_TYPE},
      {"the same identifier", 0x4402, 0x4402, 10, SC_E_BAD_PARAMS},
      {"a negative size", 0x4402, 0x4482, -1, SC_E_BAD_PARAMS},
      {"a taken identifier", 0x4402, 0x4403, 10, SC_E_ALREADY_EXISTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simulate();
    // With the rules enforced, the simulator holds the driver to the access conditions, so the
    // write further down also tests the rules that were copied.
    sim->SetEnforceRules(true);
    sim->AddFileUnder(0x3F00, 0x5015, {}, true);
    sim->AddFileUnder(0x5015, 0x4402, hex("30 03 02 01 01"), false, userRules);
    sim->AddFileUnder(0x5015, 0x4403, hex("30 03 02 01 02"), false);
    sim->AddFileUnder(0x5015, 0x5100, {}, true);
    const unsigned short app[2] = {0x3F00, 0x5015};
    // The application directory has to be the current one, because CreateBinaryFileLike() gets
    // bare FIDs that are looked up below the current selection.
    ASSERT_EQ(card->SelectFileByPath(app, 2, nullptr), SC_OK);
    ASSERT_EQ(card->CreateBinaryFileLike(c.fid, c.newFid, c.size), c.result);
    if (c.result != SC_OK)
      continue;
    // The new file is the one selected: the write lands in it.
    const Bytes data = hex("30 03 02 01 07");
    // The write names no file and goes to whatever is selected. The three contents end in 01, 02
    // and 07, so it can be told afterwards which file received it.
    ASSERT_EQ(card->WriteBinaryFile(data.data(), static_cast<unsigned short>(data.size())), SC_OK);
    Bytes content, rules, oldContent, oldRules;
    bool withRules = false, oldWithRules = false;
    ASSERT_TRUE(sim->FileOf(0x5015, c.newFid, &content, &withRules, &rules));
    ASSERT_TRUE(sim->FileOf(0x5015, c.fid, &oldContent, &oldWithRules, &oldRules));
    EXPECT_EQ(withRules, c.fid == 0x4402);
    EXPECT_EQ(withRules, oldWithRules);
    EXPECT_EQ(toHex(rules), toHex(oldRules));
    // The size is the one asked for, 70 or 10, and not that of the 5-byte model file. The write
    // fills the first 5 bytes and must not change the length.
    ASSERT_EQ(content.size(), static_cast<size_t>(c.size));
    EXPECT_EQ(toHex(Bytes(content.begin(), content.begin() + 5)), toHex(data));
    EXPECT_NE(toHex(oldContent), toHex(data)) << "the old file was written";
    SCFileHeader* h = nullptr;
    ASSERT_EQ(card->SelectFileById(c.newFid, &h), SC_OK);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetSize(), c.size);
    unsigned short n = 0;
    // A file without rules has to give a null pointer here, not an empty list. The flag read from
    // the simulator says which of the two is right.
    EXPECT_EQ(h->GetAccessConditions(&n) != nullptr, withRules);
    SCFileHeader::Destroy(h);
  }
}

TEST_F(Ias, ResizeRefusesARecordFile)
{
  make(kRow0);
  // In this header the descriptor, tag 82, is 02: a file of records and not a transparent one. The
  // driver has to refuse on reading that, before it deletes or creates anything, so the selection
  // is the only step in the script.
  expect({{"00 A4 02 04 02 50 31 00", "62 0B 82 01 02 83 02 50 31 80 02 00 40 90 00"}});
  EXPECT_EQ(card->ResizeBinaryFile(0x5031, 100, nullptr), SC_E_INVALID_FILE_TYPE);
  allUsed();
}

TEST_F(Ias, AccessAnalysisNeedsAPathFromTheMf)
{
  make(kRow0);
  // The path starts at 5000 and not at 3F00. Such a path depends on the current selection, so it
  // is refused before a command goes out.
  const unsigned short path[2] = {0x5000, 0x5015};
  SCAccessInfo info;
  EXPECT_EQ(card->AnalyseAccessConditions(path, 2, &info, 1, nullptr, 0, false, nullptr), SC_E_BAD_USAGE);
  EXPECT_TRUE(script().sent.empty());
}

// The FCP of EF 5015: reading always, deletion under SCB 13, update under SCB 11.
const char* const kEf5015 = "62 10 82 01 01 83 02 50 15 A1 07 8C 05 01 00 42 13 11 90 00";

std::vector<unsigned short> conditionsOf(const SCAccessInfo& a)
{
  // Only the first count elements of the array are meaningful, so the copy stops there and the
  // comparison ignores what lies behind.
  return std::vector<unsigned short>(a.conditions, a.conditions + a.count);
}

TEST_F(Ias, AccessAnalysisSelectsAndEvaluatesEachEntry)
{
  make(kRow0);
  const unsigned short path[2] = {0x3F00, 0x5015};
  // In the answer, the rules under tag 8C are 01 00 and 42 13 11. The first says reading needs
  // condition 00. In the second, 42 is 40 plus 02, deletion and update, and the conditions follow
  // from the higher bit down: 13 for deletion, 11 for update.
  expect({{"00 A4 09 04 04 3F 00 50 15 00", kEf5015}});
  SCAccessInfo entries[2];
  entries[0].operation = SC_AK_READ;
  entries[1].operation = SC_AK_DELETE;
  ASSERT_TRUE(entries[1].AddCondition(0x1234));  // replaced, not added to
  // Not kept: the selected header is released by the call.
  SCFileHeader* headers[1] = {nullptr};
  EXPECT_EQ(card->AnalyseAccessConditions(path, 2, entries, 2, headers, 1, false, nullptr), SC_OK);
  allUsed();
  EXPECT_EQ(headers[0], nullptr);
  EXPECT_EQ(conditionsOf(entries[0]), std::vector<unsigned short>{0});
  EXPECT_EQ(conditionsOf(entries[1]), std::vector<unsigned short>{0x0013});

  // Kept: the caller gets the header selected for the path.
  expect({{"00 A4 09 04 04 3F 00 50 15 00", kEf5015}});
  // The entries still hold the results of the first call. They are rebuilt on every call, so one
  // set of entries can be used again without being cleared.
  EXPECT_EQ(card->AnalyseAccessConditions(path, 2, entries, 2, headers, 1, true, nullptr), SC_OK);
  allUsed();
  ASSERT_NE(headers[0], nullptr);
  EXPECT_EQ(headers[0]->GetFid(), 0x5015);

  // Given back: used as it is, with no command sent.
  script().sent.clear();
  // Emptying the entry makes sure that the condition found afterwards comes from this call, which
  // had only the header to work from.
  entries[1].count = 0;
  EXPECT_EQ(card->AnalyseAccessConditions(path, 2, entries, 2, headers, 1, false, nullptr), SC_OK);
  EXPECT_TRUE(script().sent.empty());
  EXPECT_EQ(conditionsOf(entries[1]), std::vector<unsigned short>{0x0013});
  // Passing the header back in with the keep flag off did not hand it over. A header supplied by
  // the caller stays the caller's to release.
  SCFileHeader::Destroy(headers[0]);
}

TEST_F(Ias, AccessAnalysisOfTheMfAndItsFailures)
{
  make(kRow0);
  // Deleting the MF is never analysed: its entry stays empty, reading still is.
  const unsigned short mf[1] = {0x3F00};
  expect({{"00 A4 09 04 02 3F 00 00", "62 10 82 01 38 83 02 3F 00 A1 07 8C 05 01 00 40 13 00 90 00"}});
  SCAccessInfo entries[2];
  entries[0].operation = SC_AK_DELETE;
  // The condition put in beforehand must vanish although deletion is skipped, and although the
  // header contains a rule 40 13. An entry that kept its former content would be taken for a real
  // condition.
  ASSERT_TRUE(entries[0].AddCondition(0x1234));
  entries[1].operation = SC_AK_READ;
  EXPECT_EQ(card->AnalyseAccessConditions(mf, 1, entries, 2, nullptr, 0, false, nullptr), SC_OK);
  allUsed();
  EXPECT_TRUE(conditionsOf(entries[0]).empty());
  EXPECT_EQ(conditionsOf(entries[1]), std::vector<unsigned short>{0});

  // Headers are given target first: each must carry the FID of its path element.
  const unsigned short path[3] = {0x3F00, 0x5000, 0x5015};
  std::unique_ptr<SCFileHeader_IAS> ef(new SCFileHeader_IAS(SC_FH_FCP));
  std::unique_ptr<SCFileHeader_IAS> df(new SCFileHeader_IAS(SC_FH_FCP));
  ASSERT_TRUE(ef->SetFid(0x5015));
  // The path's middle element is 5000 but this header says 5001. It is wrong in either position,
  // and the table uses it first as target and then as parent.
  ASSERT_TRUE(df->SetFid(0x5001));
  struct Case {
    const char* what;
    SCFileHeader* first;
    SCFileHeader* second;
    // Says how many of the given headers the driver may look at. In the last row the wrong parent
    // lies in the array at index 1, but with a count of 1 it is not examined and the call
    // succeeds.
    int count;
    long result;
  } cases[] = {
      {"wrong target", df.get(), nullptr, 1, SC_E_MISMATCHED_HEADER},
      {"wrong parent", ef.get(), df.get(), 2, SC_E_MISMATCHED_HEADER},
      {"parent beyond the count", ef.get(), df.get(), 1, SC_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script().sent.clear();
    SCFileHeader* given[2] = {c.first, c.second};
    SCAccessInfo read;
    // The keep flag is off and the headers belong to the unique_ptrs above, so the driver must use
    // them without releasing them. They are passed again in the next row.
    EXPECT_EQ(card->AnalyseAccessConditions(path, 3, &read, 1, given, c.count, false, nullptr), c.result);
    EXPECT_TRUE(script().sent.empty());
  }

  // A failed selection is returned as it is.
  expect({{"00 A4 09 04 04 3F 00 50 15 00", "6A 82"}});
  SCAccessInfo read;
  // Starting one element later makes the path begin at 5000, so it is refused with no command. The
  // scripted answer is still waiting for the valid call that follows.
  EXPECT_EQ(card->AnalyseAccessConditions(path + 1, 2, &read, 1, nullptr, 0, false, nullptr), SC_E_BAD_USAGE);
  const unsigned short twoLevels[2] = {0x3F00, 0x5015};
  EXPECT_EQ(card->AnalyseAccessConditions(twoLevels, 2, &read, 1, nullptr, 0, false, nullptr), SC_E_FILE_NOT_FOUND);
  allUsed();
}

// ---- life cycle -----------------------------------------------------------------------------

TEST_F(Ias, LifeCycleStates)
{
  // The internal state and the public status number are separate scales. The status rises from 1
  // to 3 as the MF and then the personalisation are added.
  struct Case {
    const char* what;
    bool installed, mf, personalized;
    unsigned int state;
    long status;
  } cases[] = {
      {"no MF", true, false, false, SCCard_IAS::STATE_SELECTABLE_NO_MF, 1},
      {"MF, not personalised", true, true, false, SCCard_IAS::STATE_SELECTABLE, 2},
      {"personalised", true, true, true, SCCard_IAS::STATE_PERSONALIZED, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    simulate();
    sim->SetMfPresent(c.mf);
    sim->SetPersonalized(c.personalized);
    EXPECT_EQ(card->GetCardLifeStatus(), c.status);
    EXPECT_EQ(card->GetCardLifeCycleState(), c.state);
    card.reset();
  }
  simulate();
  sim->SetAppletInstalled(false);
  // simulate() has already selected the applet, so taking it off the card is not enough: it must
  // also lose the selection before the driver finds out that it is gone.
  sim->DeselectApplet();
  // A missing applet is a valid finding and not a failure, so the update succeeds and records the
  // state. The public status is then 1, the same as for an applet without an MF.
  EXPECT_EQ(card->UpdateCardLifeCycleState(), SC_OK);
  EXPECT_EQ(card->GetCardLifeCycleState(), SCCard_IAS::STATE_NOT_INSTALLED);
  EXPECT_EQ(card->GetCardLifeStatus(), 1);

  EXPECT_STREQ(SCCard_IAS::GetCardLifeCycleStateName(2), "SELECTABLE NO MF");
  EXPECT_STREQ(SCCard_IAS::GetCardLifeCycleStateName(9), "INVALID STATE: 9");
  EXPECT_STREQ(SCCard_IAS::GetCardManLifeCycleStateName(0x0F00), "SECURED");
  // The card manager's state sits in the second byte of the value, so 0F is passed as 0F00.
  // Unknown values are printed in decimal and unshifted, 0300 as 768.
  EXPECT_STREQ(SCCard_IAS::GetCardManLifeCycleStateName(0x0300), "INVALID STATE: 768");
}

TEST_F(Ias, FreeSpaceFromTheCardManager)
{
  simulate();
  sim->SetFreeSpace(0x00054321);
  EXPECT_EQ(card->GetCardFreeSpace(), 0x54321);
  // Cached: no command the second time.
  script().sent.clear();
  EXPECT_EQ(card->GetCardFreeSpace(), 0x54321);
  EXPECT_TRUE(script().sent.empty());
  // A card that wants another Le is asked once more.
  sim->SetFreeSpaceWrongLe(true);
  // This function goes to the card on each call, where GetCardFreeSpace() above answered from its
  // stored value. It has to be used here, or the changed behaviour of the simulator would not be
  // met.
  EXPECT_EQ(card->ReadFreeCardSpace(), 0x54321);
  // And the applet is selected again after the visit.
  EXPECT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
}

TEST_F(Ias, FreeSpaceAsksForAnotherLengthABoundedNumberOfTimes)
{
  make(kRow0);
  // A card that always wants another length.
  script().checkCommands = false;
  // GET DATA is met with 6C 07, a demand for another length, however often it is repeated. The
  // other commands get a selection answer, so the driver reaches the query.
  script().fallback = [](const Bytes& c) {
    return c[1] == 0xCA ? hex("6C 07") : hex("6F 09 84 07 A0 00 00 01 51 00 00 90 00");
  };
  EXPECT_EQ(card->ReadFreeCardSpace(), SC_E_UNSUPPORTED_FEATURE);
  size_t gets = 0;
  for (const Bytes& c : script().sent)
    gets += c[1] == 0xCA ? 1 : 0;
  // At least 2 shows that the driver does follow the card's demand, and at most 4 that it gives
  // up. Without a bound this card would keep the call going for ever.
  EXPECT_GE(gets, 2u);
  EXPECT_LE(gets, 4u);
}

TEST_F(Ias, InstallDataBlockIsChecked)
{
  make(kRow0);
  // The block holds three identifiers of 8 bytes, each behind its length, in bytes 0 to 26. Then
  // follow 01 04, the parameter field 02 C9 00 with its length at index 29, and a closing 00: 33
  // bytes in total.
  const Bytes ok = hex("08 A0 00 00 00 77 01 08 00 08 A0 00 00 00 77 01 08 01 08 A0 00 00 00 77 01 08 02 01 04 02 "
                       "C9 00 00");
  // A block of 23 bytes ends inside the third identifier, which starts with its length at index
  // 18. This is reported as a wrong length, the two cases below as wrong values.
  Bytes shortBlock(ok.begin(), ok.begin() + 23);
  EXPECT_EQ(card->InitializeCard(shortBlock.data(), 23), SC_E_INVALID_DATA_LENGTH);
  Bytes oneParam = ok;
  oneParam[29] = 0x01;
  EXPECT_EQ(card->InitializeCard(oneParam.data(), static_cast<unsigned int>(oneParam.size())),
            SC_E_INVALID_DATA_VALUE);
  Bytes shortAid = ok;
  // An application identifier has at least 5 bytes, so a length of 4 is rejected by its value
  // alone.
  shortAid[0] = 0x04;
  EXPECT_EQ(card->InitializeCard(shortAid.data(), static_cast<unsigned int>(shortAid.size())),
            SC_E_INVALID_DATA_VALUE);
  EXPECT_TRUE(script().sent.empty());
}

// ---- private-key operations against the openssl command line ------------------------------------

class IasCrypto : public Ias {
protected:
  void SetUp() override
  {
    Ias::SetUp();
    simulate();
    // The PIN is presented once for the whole test. The record is cleared after it, so sent[0] in
    // the tests is the first command of the operation itself.
    ASSERT_EQ(card->VerifyPin(IasCard::kUserPin, IasCard::UserPin().c_str(), -1), SC_OK);
    script().sent.clear();
  }
  std::string publicKey(unsigned char ref)
  {
    // The result is the path of a file in the scratch directory and not the key, ready to be
    // placed in an openssl command line. The reference is part of the name, so the keys of one
    // test do not overwrite each other.
    const std::string der = dir.file("pub" + std::to_string(ref) + ".der");
    Bytes b = IasCard::PublicKeyDer(ref);
    suitetest::writeFile(der, suitetest::Bytes(b.begin(), b.end()));
    return der;
  }
  suitetest::ScratchDir dir;
};

TEST_F(IasCrypto, RsaSignaturesVerifyWithOpenssl)
{
  const std::string pub = publicKey(IasCard::kRsa2048);
  unsigned char hash[32];
  for (int i = 0; i < 32; ++i)
    hash[i] = static_cast<unsigned char>(0xA0 + i);
  suitetest::writeFile(dir.file("hash"), suitetest::Bytes(hash, hash + 32));

  // Type 0x102: the driver wraps the hash into a DigestInfo.
  unsigned char sig[512];
  // This variable goes in as the buffer size and comes back as the signature length. It has to be
  // set again before each further call.
  unsigned short n = sizeof sig;
  ASSERT_EQ(card->RsaSign(nullptr, 0, IasCard::kRsa2048, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 256, hash, 32,
                          sig, &n),
            SC_OK);
  ASSERT_EQ(n, 256);
  // The environment is set first: tag 80 gives the algorithm 02 and tag 84 the key 01, 6 bytes
  // together.
  EXPECT_EQ(toHex(script().sent[0]), "00 22 41 A4 06 80 01 02 84 01 01");
  suitetest::writeFile(dir.file("sig1"), suitetest::Bytes(sig, sig + n));
  // openssl gets the bare hash and adds the SHA-256 DigestInfo itself. A signature made without
  // the wrapper, or with that of another algorithm, would fail.
  EXPECT_TRUE(suitetest::run(dir, "openssl pkeyutl -verify -pubin -keyform DER -inkey " + pub +
                                      " -in hash -sigfile sig1 -pkeyopt digest:sha256"));

  // Type 2: the caller's DigestInfo goes as it is.
  unsigned char info[64];
  const int il = scWriteDigestInfo(SC_HASH_ALGO_SHA256, hash, 32, info, sizeof info);
  ASSERT_GT(il, 0);
  n = sizeof sig;
  // The algorithm is given as NONE because the DigestInfo already names it. If the driver wrapped
  // the data once more, openssl would reject the signature.
  ASSERT_EQ(card->RsaSign(nullptr, 0, IasCard::kRsa2048, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, 256, info,
                          static_cast<unsigned short>(il), sig, &n),
            SC_OK);
  suitetest::writeFile(dir.file("sig2"), suitetest::Bytes(sig, sig + n));
  EXPECT_TRUE(suitetest::run(dir, "openssl pkeyutl -verify -pubin -keyform DER -inkey " + pub +
                                      " -in hash -sigfile sig2 -pkeyopt digest:sha256"));
  // A tampered signature must not verify (the oracle is not a rubber stamp).
  sig[10] ^= 1;
  suitetest::writeFile(dir.file("sig3"), suitetest::Bytes(sig, sig + n));
  EXPECT_FALSE(suitetest::run(dir, "openssl pkeyutl -verify -pubin -keyform DER -inkey " + pub +
                                       " -in hash -sigfile sig3 -pkeyopt digest:sha256"));

  // Output conventions: length only, too small a buffer.
  unsigned short need = 0;
  // With a null buffer the call succeeds and returns 256 as the size needed. With a buffer of 100
  // it fails, but the size is filled in as well, so a caller can allocate and repeat.
  EXPECT_EQ(card->RsaSign(nullptr, 0, IasCard::kRsa2048, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 256, hash, 32,
                          nullptr, &need),
            SC_OK);
  EXPECT_EQ(need, 256);
  need = 100;
  EXPECT_EQ(card->RsaSign(nullptr, 0, IasCard::kRsa2048, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, 256, hash, 32,
                          sig, &need),
            SC_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(need, 256);
}

TEST_F(IasCrypto, RsaSignRefusesOtherTypesAndUsesTheCurrentEnvironmentWithoutKey)
{
  unsigned char sig[256];
  unsigned short n = sizeof sig;
  const unsigned char data[4] = {1, 2, 3, 4};
  for (int type : {1, 3}) {
    EXPECT_EQ(card->RsaSign(nullptr, 0, 1, static_cast<SCRsaSignType>(type), SC_HASH_ALGO_NONE, 0, data, 4, sig, &n),
              SC_E_UNSUPPORTED_RSA_ALGO);
  }
  EXPECT_TRUE(script().sent.empty());
  // Key reference 0: only INTERNAL AUTHENTICATE, under the environment set before.
  ASSERT_EQ(card->RsaSign(nullptr, 0, IasCard::kRsa1024, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, 128, data, 4, sig, &n),
            SC_OK);
  script().sent.clear();
  n = sizeof sig;
  // The missing key reference means no new environment is sent. The 128 bytes returned show that
  // the card used the 1024-bit key from before, as a 2048-bit key would give 256.
  ASSERT_EQ(card->RsaSign(nullptr, 0, 0, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, 0, data, 4, sig, &n), SC_OK);
  ASSERT_EQ(script().sent.size(), 1u);
  EXPECT_EQ(script().sent[0][1], 0x88);
  EXPECT_EQ(n, 128);
}

TEST_F(IasCrypto, RsaDecryptionInOneCommandAndChained)
{
  struct Case {
    unsigned char ref;
    // Counts the environment command as well. One byte goes ahead of the ciphertext, so 128 bytes
    // become 129, which fit one command, and 256 become 257, which are split into 129 and 128.
    size_t commands;
  } cases[] = {{IasCard::kRsa1024, 2}, {IasCard::kRsa2048, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ref));
    const std::string pub = publicKey(c.ref);
    const std::string secret = "a session key of twenty-four bytes!";
    suitetest::writeFile(dir.file("plain"), secret);
    ASSERT_TRUE(suitetest::run(dir, "openssl pkeyutl -encrypt -pubin -keyform DER -inkey " + pub +
                                        " -in plain -out ct"));
    const suitetest::Bytes ct = suitetest::readFile(dir.file("ct"));
    // Clearing the record puts the environment command at index 0 and the first decryption command
    // at index 1, for the second key too.
    script().sent.clear();
    startLog();
    card->SetLogFlags(1);
    unsigned char out[256];
    unsigned short n = sizeof out;
    ASSERT_EQ(card->RsaDecrypt(nullptr, 0, c.ref, SC_RSA_DECRYPT_PKCS1, ct.data(),
                               static_cast<unsigned short>(ct.size()), out, &n),
              SC_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), secret);
    ASSERT_EQ(script().sent.size(), c.commands);  // MSE, then one or two PSO
    if (c.commands == 3) {
      // 81 and 128 bytes with CLA 10, then the last 128 bytes.
      EXPECT_EQ(toHex(Bytes(script().sent[1].begin(), script().sent[1].begin() + 6)), "10 2A 80 86 81 81");
      EXPECT_EQ(script().sent[1].size(), 5u + 129u);
      EXPECT_EQ(toHex(Bytes(script().sent[2].begin(), script().sent[2].begin() + 5)), "00 2A 80 86 80");
    } else {
      EXPECT_EQ(toHex(Bytes(script().sent[1].begin(), script().sent[1].begin() + 6)), "00 2A 80 86 81 81");
    }
    // The plaintext never reaches the log.
    EXPECT_EQ(log().find(hexOf(secret.substr(0, 12))), std::string::npos);
    card->SetLogFlags(0);
  }
  unsigned char out[256];
  unsigned short n = sizeof out;
  const Bytes hundred(100, 1);
  // 100 bytes are no valid ciphertext length, and that is reported as such. The 128 bytes below
  // have the right length but no valid padding after decryption, so there the error is a
  // cryptographic one.
  EXPECT_EQ(card->RsaDecrypt(nullptr, 0, 1, SC_RSA_DECRYPT_PKCS1, hundred.data(), 100, out, &n),
            SC_E_INVALID_DATA_LENGTH);
  const Bytes wrong(128, 1);
  EXPECT_EQ(card->RsaDecrypt(nullptr, 0, IasCard::kRsa1024, SC_RSA_DECRYPT_PKCS1, wrong.data(), 128, out, &n),
            SC_E_CRYPT_ERROR);
}

TEST_F(IasCrypto, EcdsaSignatureVerifiesWithOpenssl)
{
  const std::string pub = publicKey(IasCard::kEcP256);
  suitetest::writeFile(dir.file("msg"), std::string("message to be signed on the card"));
  ASSERT_TRUE(suitetest::run(dir, "openssl dgst -sha256 -binary -out hash msg"));
  const suitetest::Bytes hash = suitetest::readFile(dir.file("hash"));
  ASSERT_EQ(hash.size(), 32u);
  unsigned char rs[128];
  unsigned short n = sizeof rs;
  // The hash algorithm argument is ignored: the length picks the reference.
  ASSERT_EQ(card->ECSign(nullptr, 0, IasCard::kEcP256, SC_HASH_ALGO_SHA1, hash.data(), 32, rs, &n), SC_OK);
  ASSERT_EQ(n, 64);
  EXPECT_EQ(toHex(script().sent[0]), "00 22 41 B6 06 80 01 44 84 01 10");
  // r || s as DER for the oracle.
  ECDSA_SIG* sig = ECDSA_SIG_new();
  // ECDSA_SIG_set0() takes over both numbers, so releasing the signature structure releases them
  // as well and they must not be freed separately.
  ECDSA_SIG_set0(sig, BN_bin2bn(rs, 32, nullptr), BN_bin2bn(rs + 32, 32, nullptr));
  unsigned char* der = nullptr;
  // With a null pointer passed in, the encoder allocates the output itself, which is why it is
  // released with OPENSSL_free().
  const int dl = i2d_ECDSA_SIG(sig, &der);
  suitetest::writeFile(dir.file("sig"), suitetest::Bytes(der, der + dl));
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  EXPECT_TRUE(suitetest::run(dir, "openssl pkey -pubin -inform DER -in " + pub + " -out pub.pem && "
                                  "openssl dgst -sha256 -verify pub.pem -signature sig msg"));
}

TEST_F(IasCrypto, EcdsaHashLengthPicksTheAlgorithm)
{
  make(kRow0);
  // Hash lengths and the algorithm byte expected for them. A length that matches no known hash,
  // such as 40, is not refused but goes out with algorithm 00.
  struct Case {
    unsigned int length;
    const char* algorithm;
  } cases[] = {{20, "14"}, {28, "34"}, {32, "44"}, {48, "54"}, {64, "64"}, {40, "00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const Bytes hash(c.length, 0x5A);
    expect({{std::string("00 22 41 B6 06 80 01 ") + c.algorithm + " 84 01 10", "90 00"},
            {"00 2A 9E 9A " + toHex(Bytes{static_cast<unsigned char>(c.length)}) + " *" +
                 std::to_string(c.length) + ":5A 00",
             "*64 90 00"}});
    unsigned char out[64];
    // The buffer is too small on purpose. Both commands are still sent, so the shortage is found
    // when the 64 bytes have arrived, and n then reports that size.
    unsigned short n = 10;
    EXPECT_EQ(card->ECSign(nullptr, 0, 0x10, SC_HASH_ALGO_NONE, hash.data(), static_cast<unsigned short>(c.length),
                           out, &n),
              SC_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(n, 64);
    allUsed();
  }
  // The card refuses the environment, so the script has no signing command after it. The caller
  // gets an error that names this stage and not the bare status word.
  expect({{"00 22 41 B6 06 80 01 44 84 01 10", "69 85"}});
  const Bytes hash(32, 1);
  unsigned char out[64];
  unsigned short n = 64;
  EXPECT_EQ(card->ECSign(nullptr, 0, 0x10, SC_HASH_ALGO_NONE, hash.data(), 32, out, &n), SC_E_CSE_NOT_SET);
}

TEST_F(IasCrypto, EcdhEqualsOpensslDerive)
{
  const std::string pub = publicKey(IasCard::kEcP256);
  ASSERT_TRUE(suitetest::run(dir, "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out peer.pem && "
                                  "openssl pkey -in peer.pem -pubout -outform DER -out peer.der && "
                                  "openssl pkey -pubin -inform DER -in " + pub + " -out card.pem && "
                                  "openssl pkeyutl -derive -inkey peer.pem -peerkey card.pem -out shared"));
  const suitetest::Bytes peerDer = suitetest::readFile(dir.file("peer.der"));
  ASSERT_GT(peerDer.size(), 65u);
  // The last 65 bytes are the marker byte and two coordinates of 32 bytes each.
  const Bytes point(peerDer.end() - 65, peerDer.end());  // the uncompressed point ends the SPKI
  unsigned char out[64];
  unsigned short n = sizeof out;
  ASSERT_EQ(card->EcCommonSecret(nullptr, 0, IasCard::kEcP256, point.data(), 65, out, &n), SC_OK);
  const suitetest::Bytes shared = suitetest::readFile(dir.file("shared"));
  EXPECT_EQ(toHex(out, n), toHex(Bytes(shared.begin(), shared.end())));
  // The length 42 is 66: a leading 00 and the 65 bytes of the point. RSA decryption uses the same
  // command with a leading 81, so this byte tells the two apart.
  EXPECT_EQ(toHex(Bytes(script().sent.back().begin(), script().sent.back().begin() + 6)), "00 2A 80 86 42 00");

  // Without a key reference there is nothing to agree under.
  n = sizeof out;
  script().sent.clear();
  // This differs from RsaSign(), where reference 0 means the environment that is already set. Here
  // it is an error and the card is not asked.
  EXPECT_EQ(card->EcCommonSecret(nullptr, 0, 0, point.data(), 65, out, &n), SC_E_BAD_PARAMS);
  EXPECT_TRUE(script().sent.empty());
  // A point off the curve is refused by the card.
  Bytes bad = point;
  // Index 40 lies in the second coordinate, which starts at 33. The first coordinate stays as it
  // was, so the altered pair no longer satisfies the curve equation.
  bad[40] ^= 0x01;
  EXPECT_EQ(card->EcCommonSecret(nullptr, 0, IasCard::kEcP256, bad.data(), 65, out, &n), SC_E_CRYPT_ERROR);
}

TEST_F(IasCrypto, KeyAgreementEnvironment)
{
  make(kRow0);
  const Bytes value(3, 0x77);
  // The 11 bytes (0B) are the algorithm under tag 80, the key reference 05 under 83 and the public
  // value under 91. The hash argument changes the algorithm byte: 1B for -1 and 9B for 3. A value
  // of 2 is refused with no command, so no step stands for it.
  expect({{"00 22 41 A6 0B 80 01 1B 83 01 05 91 03 77 77 77", "90 00"},
          {"00 22 41 A6 0B 80 01 9B 83 01 05 91 03 77 77 77", "90 00"}});
  EXPECT_EQ(card->DhSetPublicKey(value.data(), 3, 5, static_cast<SCHashAlgo>(-1)), SC_OK);
  EXPECT_EQ(card->DhSetPublicKey(value.data(), 3, 5, static_cast<SCHashAlgo>(3)), SC_OK);
  EXPECT_EQ(card->DhSetPublicKey(value.data(), 3, 5, static_cast<SCHashAlgo>(2)), SC_E_UNSUPPORTED_HASH_ALGO);
  allUsed();
  // The algorithm takes as many bytes as its value needs: one for 8C, four for FF401059. Tag 95 is
  // present for the usage 40 and left out when -1 is passed, so both data fields happen to be 9
  // bytes long.
  expect({{"00 22 C1 A4 09 80 01 8C 83 01 01 95 01 40", "90 00"}, {"00 22 C1 A4 09 80 04 FF 40 10 59 83 01 02", "6A 80"}});
  EXPECT_EQ(card->MseSetKeyAndAlgo(1, 0x8C, 0x40), SC_OK);
  EXPECT_EQ(card->MseSetKeyAndAlgo(2, 0xFF401059u, -1), SC_CardStatus(0x6A80));
  allUsed();
}

// ---- data objects and the log ----------------------------------------------------------------

TEST_F(Ias, SecretDataObjectsAreMaskedInTheLog)
{
  simulate();
  startLog();
  card->SetLogFlags(1);
  // A PIN object (class 81) of 599 bytes: three chained parts, all masked.
  auto wrap = [](unsigned int tag, const Bytes& v) {
    // Writes the tag with its highest byte first and the length in the long form, 82 and two
    // bytes, even for small values. The loop adds the third tag byte at most once: BF8103 becomes
    // BF 81 03.
    Bytes out;
    for (unsigned int t = tag; t != 0; t >>= 8)
      if ((tag >> 16) != 0 && t == tag) out.push_back(static_cast<unsigned char>(tag >> 16));
    if (tag > 0xFF) out.push_back(static_cast<unsigned char>(tag >> 8));
    out.push_back(static_cast<unsigned char>(tag));
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(v.size() >> 8));
    out.push_back(static_cast<unsigned char>(v.size()));
    out.insert(out.end(), v.begin(), v.end());
    return out;
  };
  // Built from the inside out: 580 bytes become 584 under 82, 589 under 7F41, 595 under BF8103 and
  // 599 under 70. The class byte 81 is the one that marks the content as secret, and it is seen
  // only at the start of the first part, so the masking has to last for the whole chain.
  const Bytes body = wrap(0x70, wrap(0xBF8103, wrap(0x7F41, wrap(0x82, Bytes(580, 0x3C)))));
  ASSERT_EQ(body.size(), 599u);
  ASSERT_EQ(card->PutDataChained(0x3FFF, body.data(), static_cast<unsigned int>(body.size())), SC_OK);
  ASSERT_EQ(sim->PutDataBodies().size(), 1u);
  EXPECT_EQ(toHex(sim->PutDataBodies()[0]), toHex(body));
  // A security environment (class FB) is not secret.
  const Bytes se = hex("70 13 BF FB 01 0F A0 03 80 01 01 7B 08 A4 06 83 01 01 95 01 08");
  ASSERT_EQ(card->PutDataChained(0x3FFF, se.data(), static_cast<unsigned int>(se.size())), SC_OK);
  // A PIN travels in VERIFY.
  ASSERT_EQ(card->VerifyPin(IasCard::kUserPin, IasCard::UserPin().c_str(), -1), SC_OK);
  const std::string text = log();
  // The content is a single repeated byte, so four of them in a row would betray a leak from
  // whichever part of the chain.
  EXPECT_EQ(text.find("3C 3C 3C 3C"), std::string::npos) << text;
  EXPECT_EQ(text.find(hexOf(IasCard::UserPin())), std::string::npos);
  EXPECT_NE(text.find("BF FB 01 0F"), std::string::npos) << "non-secret objects stay readable";

  // The chain sizes: 250, 250 and the rest; the first two with CLA 10.
  size_t puts = 0;
  for (const Bytes& c : script().sent) {
    if (c.size() > 4 && c[1] == 0xDB) {
      // Counts through both objects: parts 0 and 1 carry 250 bytes with CLA 10, part 2 the last 99
      // with CLA 00. The fourth command is the security environment, which fits in one piece.
      EXPECT_EQ(c[0], puts < 2 ? 0x10 : 0x00);
      EXPECT_EQ(c[4], puts < 2 ? 250 : (puts == 2 ? body.size() - 500 : se.size()));
      ++puts;
    }
  }
  EXPECT_EQ(puts, 4u);
}

TEST_F(Ias, GetDataCollectsAtMost64KiB)
{
  make(kRow0);
  // A card that keeps announcing more data is cut off.
  script().checkCommands = false;
  script().fallback = [](const Bytes&) { return hex("*200:01 61 00"); };
  // The header object is where the collected data would be decoded. The call fails before that, as
  // the data exceeds the limit.
  SCFileHeader_IAS h(0x4D);
  const unsigned char list[4] = {0x4D, 0x02, 0xBF, 0x00};
  EXPECT_EQ(card->GetDataTlv(0x3FFF, list, sizeof list, h), SC_E_TOO_MUCH_DATA);
  EXPECT_LT(script().sent.size(), 400u);  // about 65,535 / 200 rounds, then the end
}

TEST_F(Ias, AppletInstallationFallsBackAndDeletionGoesThroughTheCardManager)
{
  make(kRow0);
  script().checkCommands = false;
  // The first load file is missing (6A88): the second one is installed.
  script().fallback = [](const Bytes& c) {
    // Byte 16 of the data field tells the two load files apart; 0E there belongs to the first.
    // Refusing that one alone lets the fallback be seen.
    if (c[1] == 0xE6 && c.size() > 20 && c[5 + 16] == 0x0E)
      return hex("6A 88");
    return hex("90 00");
  };
  EXPECT_EQ(card->InstallIasApplet(true), SC_OK);
  size_t installs = 0;
  for (const Bytes& c : script().sent)
    installs += (c[0] & 0x80) != 0 && c[1] == 0xE6 ? 1 : 0;
  // Two INSTALL commands: the refused one and its replacement. Success is returned although the
  // first failed.
  EXPECT_EQ(installs, 2u);
  // An INS the card manager does not know: the applet is there already.
  script().fallback = [](const Bytes& c) { return c[1] == 0xE6 ? hex("6D 00") : hex("90 00"); };
  EXPECT_EQ(card->InstallIasApplet(false), SC_E_ALREADY_INITIALIZED);

  // Deletion: the card manager is selected, the applet deleted, the state 1.
  script().sent.clear();
  script().fallback = [](const Bytes& c) {
    if (c[1] == 0xA4)
      return hex("6F 09 84 07 A0 00 00 01 51 00 00 90 00");
    return hex("00 90 00");
  };
  // The state starts as personalised so that the change to not installed can be seen to come from
  // the deletion.
  card->SetCardLifeCycleState(SCCard_IAS::STATE_PERSONALIZED, 0xFFFF00FFu);
  ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK);
  EXPECT_EQ(card->DeleteCard(), SC_OK);
  EXPECT_EQ(card->GetCardLifeCycleState(), SCCard_IAS::STATE_NOT_INSTALLED);
  bool deleted = false;
  for (const Bytes& c : script().sent)
    deleted = deleted || ((c[0] & 0x80) != 0 && c[1] == 0xE4);
  EXPECT_TRUE(deleted);
  script().fallback = [](const Bytes& c) {
    if (c[1] == 0xA4)
      return hex("6F 09 84 07 A0 00 00 01 51 00 00 90 00");
    // Selecting the card manager still works but the deletion is answered with 6A 88, no such
    // object. The caller is told that the card is not set up properly and does not get a success.
    return hex("6A 88");
  };
  EXPECT_EQ(card->DeleteCard(), SC_E_CARD_INCORRECTLY_INITIALIZED);
}

TEST_F(Ias, DirectoryKindDecidesItsSecurityObjects)
{
  // PINs 01 and 02 (global) and 81 (local) under environments 1 to 3, key 03 under 4.
  SCSecurityObjectInfo profile(0x01, 0x02, SC_PD_UNUSED);
  ASSERT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(profile.objects, 1, 0x01, 0x00, 0x00));
  ASSERT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(profile.objects, 2, 0x02, 0x00, 0x00));
  ASSERT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(profile.objects, 3, 0x81, 0x00, 0x00));
  ASSERT_TRUE(SCFileHeader_IAS::AddToSecEnvList(profile.objects, 4, 0x03, 0x80, 0x0C, 0x00, 0x00));
  const std::string none;
  // A policy is a row of 4-byte places, one for each environment number from 1, and starts with
  // the reference used there. The PINs 01 and 02 stand at offsets 0 and 4. The local PIN 81 of
  // environment 3 is left out here and appears at offset 8 only in the directory's list.
  const std::string mfPins = "01 00 00 00 02 00 00 00 00 00 00 00 " + toHex(Bytes(44, 0));
  const std::string dfPins = "01 00 00 00 02 00 00 00 81 00 00 00 " + toHex(Bytes(44, 0));
  // The key belongs to environment 4, so its place starts at offset 3 * 4 = 12. The total is 12 +
  // 4 + 40 = 56 bytes, the same as for the PIN lists.
  const std::string keys = toHex(Bytes(12, 0)) + " 03 00 00 00 " + toHex(Bytes(40, 0));
  struct Case {
    // The object ID decides the kind. The first three get the list without the local PIN, the next
    // three the full one, 80000077 included. 80000025 and 0 get no security objects, though the
    // directory itself is created.
    unsigned long long objectId;
    size_t environments;  // environment SDOs written under 3FFF
    std::string pinList, keyList;
  } cases[] = {
      {0x80000010ULL, 4, mfPins, keys}, {0x80000011ULL, 4, mfPins, keys}, {0x8000001AULL, 4, mfPins, keys},
      {0x80000020ULL, 4, dfPins, keys}, {0x80000021ULL, 4, dfPins, keys}, {0x80000077ULL, 4, dfPins, keys},
      {0x80000025ULL, 0, none, none},   {0, 0, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.objectId));
    simulate();  // an empty card each time: the objects may be written once only
    SCFileHeader* h = nullptr;
    EXPECT_EQ(card->CreateDir(0, 0x5100, nullptr, 0, SCFileLifeStatus(3), c.objectId, profile, &h), SC_OK);
    SCFileHeader::Destroy(h);
    std::set<unsigned char> environments;
    std::map<unsigned int, std::string> policies;
    for (const Bytes& cmd : script().sent) {
      // Picks the environment objects from the PUT DATA commands by their start: 70, a one-byte
      // length, then BF FB and the environment number. The set counts a number once even if its
      // object were sent again.
      if (cmd[1] == 0xDB && cmd.size() > 9 && cmd[5] == 0x70 && cmd[7] == 0xBF && cmd[8] == 0xFB)
        environments.insert(cmd[9]);
      // The policies travel under another INS, DA, with their number in P1 and P2. The data starts
      // behind the 5 header bytes.
      if (cmd[1] == 0xDA)
        policies[static_cast<unsigned int>(cmd[2] << 8 | cmd[3])] = toHex(Bytes(cmd.begin() + 5, cmd.end()));
    }
    EXPECT_EQ(environments.size(), c.environments);
    EXPECT_EQ(policies.size(), c.pinList.empty() ? 0u : 2u);
    if (!c.pinList.empty()) {
      EXPECT_EQ(policies[0x100], c.pinList);
      EXPECT_EQ(policies[0x200], c.keyList);
    }
  }
}

TEST_F(Ias, DirectoriesAreCreatedAndSelectable)
{
  simulate();
  SCSecurityObjectInfo profile;
  // These three identifiers cannot name a directory. They are refused by the driver, before a
  // command goes out.
  for (unsigned short fid : {0x3FFF, 0x0000, 0xFFFF}) {
    EXPECT_EQ(card->CreateDir(0, fid, nullptr, 0, SCFileLifeStatus(3), 0, profile, nullptr), SC_E_BAD_PARAMS);
  }
  EXPECT_TRUE(script().sent.empty());
  const Bytes aid = hex("A0 00 00 00 63 50 4B 43 53 2D 31 35");
  SCFileHeader* h = nullptr;
  ASSERT_EQ(card->CreateDir(0, 0x5000, aid.data(), static_cast<unsigned short>(aid.size()), SCFileLifeStatus(3), 0,
                            profile, &h),
            SC_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetFid(), 0x5000);
  SCFileHeader::Destroy(h);
  // The card got descriptor FF (a directory with a name).
  bool sawCreate = false;
  for (const Bytes& c : script().sent) {
    if (c[1] == 0xE0) {
      sawCreate = true;
      // The descriptor is checked in the command itself, since the header handed back to the
      // caller could look right even if the card had been sent something else.
      EXPECT_NE(toHex(c).find("82 01 FF"), std::string::npos) << toHex(c);
    }
  }
  EXPECT_TRUE(sawCreate);
  // The header comes back even though the creation failed, so the caller has to release it in the
  // error case too.
  EXPECT_EQ(card->CreateDir(0, 0x5000, nullptr, 0, SCFileLifeStatus(3), 0, profile, &h), SC_E_ALREADY_EXISTS);
  ASSERT_NE(h, nullptr) << "the header tried is handed back";
  SCFileHeader::Destroy(h);
  const unsigned short path[2] = {0x3F00, 0x5000};
  // Selecting by the full path from the MF shows that the directory really lies under 3F00,
  // whatever was current after the failed second attempt.
  EXPECT_EQ(card->SelectByPath(path, 2, nullptr), SC_OK);
}

}  // namespace
