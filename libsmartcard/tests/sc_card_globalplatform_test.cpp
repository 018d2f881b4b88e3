// The card factory and the GlobalPlatform card-manager driver against card
// simulators behind the scripted reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "FileConfiguration.h"
#include "ZirizException.h"
#include "cardsim_gp.h"
#include "gp_cardside.h"
#include "sc_card_globalplatform.h"
#include "sc_card_setcos43.h"
#include "sc_card_tmr.h"
#include "scripted_reader.h"

namespace {

using gpcard::Bytes;
using gpcard::cat;
using gpcard::tlv;
using scripted::hex;
using scripted::script;
using scripted::toHex;

// Fixture with two ways to a driver: create runs the card factory for a given ATR, and gp attaches
// a GlobalPlatform driver directly. Either way the simulator answers unless a test replaces the
// fallback.
class GpTest : public scripted::ReaderFixture {
protected:
  // A connected reader without a card object; the factory is called directly.
  void SetUp() override
  {
    ReaderFixture::SetUp();
    script().fallback = [this](const Bytes& c) { return sim.handle(c); };
  }
  long create(bool allowGeneric, const Bytes& atr)
  {
    // The ATR has to be in the script before connecting, since the factory decides by what the
    // reader got from the card.
    script().atr = atr;
    connect(SC_RF_PROTO_T0, false);
    SCReaderCardLink* link = nullptr;
    long r = SCCard::CreateCard(m_reader, &link, false, allowGeneric);
    // A failed call stores the null link as well, so made tells whether this very call produced a
    // driver.
    made = link;
    return r;
  }
  SCCard_GlobalPlatform* gp()
  {
    connect(SC_RF_PROTO_T0, false);
    auto* card = new SCCard_GlobalPlatform();
    // The test owns the object; it is released before the reader.
    EXPECT_EQ(card->AttachToReader(m_reader, false), SC_OK);
    // Whatever was exchanged while attaching is dropped, so a test sees only the commands it
    // caused itself.
    sim.commands.clear();
    return card;
  }
  // A fresh reader and simulator for the next row of a table.
  void restart()
  {
    // The fixture is taken down and set up by hand in the middle of a test. The pointers are
    // cleared in between so that nothing refers to the previous row's objects. A test that holds
    // its own driver has to release it before calling this.
    TearDown();
    m_reader = nullptr;
    m_card = nullptr;
    made = nullptr;
    // Assigning a new simulator also resets the switches a row has set. The fallback lambda
    // reaches the simulator through the fixture, so it is not affected by the exchange.
    sim = gpcard::Card();
    SetUp();
  }
  std::vector<std::string> sentHex() const
  {
    std::vector<std::string> out;
    for (const Bytes& c : sim.commands)
      out.push_back(toHex(c));
    return out;
  }

  gpcard::Card sim;
  SCReaderCardLink* made = nullptr;
};

const Bytes kDefaultAtr = hex("3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A");

// ---- the factory ------------------------------------------------------------------

TEST_F(GpTest, FactoryGivesEachCardItsDriver)
{
  struct Case {
    const char* what;
    Bytes atr;
    bool gpAnswers;  // the card answers as a card manager
    bool allowGeneric;
    long result;
    const char* name;  // card name of the driver made; null: none
  } cases[] = {
      {"SetCOS 4.3.2 by its ATR", hex("3B 6F 00 00 00 67 2A 43 46 49 53 45 12 52 66 FF 81 90 00"), false, false,
       SC_OK, "SetCOS 4.3.2"},
      {"SetCOS 4.3.1, any eighth byte", hex("3B 9F 94 40 1E 00 67 99 43 46 49 53 45 10 52 66 FF 81 90 00"), false,
       false, SC_OK, "SetCOS 4.3.1b"},
      {"SetCOS 4.3.0, any seventh byte", hex("3B 6E 00 00 00 62 5A 43 57 41 56 41 4E 54 10 81 90 00"), false, false,
       SC_OK, "SetCOS 4.3.0"},
      {"SetCOS 4.3.2 ATR one byte short", hex("3B 6F 00 00 00 67 20 43 46 49 53 45 12 52 66 FF 81 90"), false, false,
       SC_E_CARD_UNSUPPORTED, nullptr},
      {"TMR 4.0 variant 1", hex("3B 75 11 00 FF 14 02 04 2D 01"), false, false, SC_OK, "TMR 4.0"},
      {"card manager", kDefaultAtr, true, false, SC_OK, "Global Platform Card"},
      {"card manager, never generic", kDefaultAtr, true, true, SC_OK, "Global Platform Card"},
      {"unknown card: 6A82 moves on, nothing claims it", kDefaultAtr, false, false, SC_E_CARD_UNSUPPORTED, nullptr},
      {"unknown card with allowGeneric", kDefaultAtr, false, true, SC_OK, "Generic Card"},
      {"TMR ATR with byte 6 of 04", hex("3B 75 11 00 FF 14 04 04 A5 00"), false, false, SC_E_CARD_UNSUPPORTED,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    // This has to come after restart, whose SetUp installs the simulator as the fallback and would
    // overwrite the replacement.
    if (!c.gpAnswers)
      script().fallback = [](const Bytes& cmd) {
        // A TMR card takes its date; everything else is refused with 6A82.
        return cmd[0] == 0xA0 ? hex("90 00") : hex("6A 82");
      };
    long r = create(c.allowGeneric, c.atr);
    EXPECT_EQ(r, c.result);
    if (c.name == nullptr) {
      // A failure must leave neither a link for the caller nor a half-made card on the reader. The
      // checks below need a driver, so the row ends here.
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(m_reader->GetCard(), nullptr);
      continue;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(m_reader->GetCard(), made);
    SCCard* card = dynamic_cast<SCCard*>(made);
    ASSERT_NE(card, nullptr);
    const char* name = card->GetCardName();
    // The generic driver has no name and returns null, which is replaced here so that the table
    // can name it like the others.
    EXPECT_STREQ(name != nullptr ? name : "Generic Card", c.name);
    EXPECT_EQ(card->GetReader(), m_reader);
  }
}

TEST_F(GpTest, FactoryStopsWhenTheCardGoesAway)
{
  // Without a fallback only the exchanges listed below get an answer, so the test fixes the exact
  // order in which the drivers probe the card.
  script().fallback = nullptr;
  script().atr = kDefaultAtr;
  connect(SC_RF_PROTO_T0, false);
  // The applet drivers asked before decline the card (the ClassIC probe).
  expect({{"00 A4 04 00 10 A0 00 00 00 77 01 08 00 07 00 00 FE 00 00 01 00", "6A 82"},  // IAS-ECC probe
          {"00 A4 04 00 10 A0 00 00 00 77 01 03 00 06 10 00 00 00 00 00 02", "6A 82"},
          {"00 A4 04 00 10 A0 00 00 00 77 01 03 03 00 00 00 F1 00 00 00 02", "6A 82"},
          {"00 A4 04 00 00", "", SC_E_NO_SMARTCARD}});
  SCReaderCardLink* link = nullptr;
  // Generic cards are allowed here and still none is made. A refusal such as 6A82 lets the search
  // go on to the next driver, but a card that has gone away ends it with the reader's error.
  EXPECT_EQ(SCCard::CreateCard(m_reader, &link, false, true), SC_E_NO_SMARTCARD);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(m_reader->GetCard(), nullptr);
  allUsed();
}

TEST_F(GpTest, FactoryAssertsItsArguments)
{
  // The reader is connected so that the second call has just one bad argument, the missing output
  // pointer. Both mistakes raise an exception and do not come back as a result code.
  connect(SC_RF_PROTO_T0, false);
  SCReaderCardLink* link = nullptr;
  EXPECT_THROW(SCCard::CreateCard(nullptr, &link, false, true), ZirizException);
  EXPECT_THROW(SCCard::CreateCard(m_reader, nullptr, false, true), ZirizException);
}

TEST_F(GpTest, ConnectThroughTheReaderMakesTheDriver)
{
  script().atr = kDefaultAtr;
  // The factory has to be registered before Connect, because connecting is what calls it and puts
  // the driver on the reader.
  SCReader::SetCardFactory(SCCard::CreateCard);
  ASSERT_EQ(SCReader::CreateReaderContext("Scripted Reader 0", &m_reader, 1), SC_OK);
  ASSERT_EQ(m_reader->Init(0), SC_OK);
  ASSERT_EQ(m_reader->Connect(SC_RF_SHARED), SC_OK);
  auto* card = dynamic_cast<SCCard_GlobalPlatform*>(m_reader->GetCard());
  ASSERT_NE(card, nullptr);
  // The version is packed one byte per part from the top, so 2.1.1 becomes 02010100.
  EXPECT_EQ(card->GetCardVersion(), 0x02010100);
  // The upper half holds the secure channel protocol 02 and its option 15. GetCardType hands out
  // the same half as the model, 0215.
  EXPECT_EQ(card->GetChipVersion(), 0x02150000);
  int model = 0;
  EXPECT_EQ(card->GetCardType(&model), 6);
  EXPECT_EQ(model, 0x0215);
}

// ---- selection, headers, recognition data ------------------------------------------------

TEST_F(GpTest, DefaultSelectionTakesTheDfNameAndRefreshesTheCardManagerHeader)
{
  // The smart pointer is local, so the driver is gone when the test body ends, before TearDown
  // removes the reader it is attached to.
  std::unique_ptr<SCCard_GlobalPlatform> card(gp());
  SCFileHeader* h = nullptr;
  // A null name with length 0 selects the card's default application, and the driver learns its
  // identifier from the answer. The header handed out belongs to the caller, who frees it with
  // Destroy.
  ASSERT_EQ(card->ChangeDirByName(nullptr, 0, 0, &h), SC_OK);
  ASSERT_NE(h, nullptr);
  SCFileHeader::Destroy(h);
  EXPECT_EQ(toHex(card->GetSelectedAppletAID(), card->GetSelectedAppletAIDLen()), toHex(gpcard::isdAid()));
  // Nobody called ReadISDHeader. The selection itself stored the header, because the selected
  // application turned out to be the card manager.
  EXPECT_TRUE(card->WasISDHeaderRead());
  EXPECT_EQ(toHex(card->GetCardManagerAppletAID(), card->GetCardManagerAppletAIDLen()), toHex(gpcard::isdAid()));
  EXPECT_TRUE(card->IsSelectedCardManagerApplet());
}

TEST_F(GpTest, SelectionWithoutDfNameKeepsSixteenBytesOfTheRequest)
{
  std::unique_ptr<SCCard_GlobalPlatform> card(gp());
  // The answer is a bare status word without a name, so the driver can only fall back on the
  // identifier it was asked for.
  script().fallback = [](const Bytes&) { return hex("90 00"); };
  Bytes aid = hex("*20@160");
  ASSERT_EQ(card->ChangeDirByName(aid.data(), static_cast<unsigned short>(aid.size()), 0, nullptr), SC_OK);
  // The request has 20 bytes, but an application identifier has at most 16, so the stored copy is
  // cut to the first 16.
  EXPECT_EQ(card->GetSelectedAppletAIDLen(), 16);
  EXPECT_EQ(toHex(card->GetSelectedAppletAID(), 16), toHex(hex("*16@160")));
  EXPECT_FALSE(card->WasISDHeaderRead());
  script().fallback = [](const Bytes&) { return hex("6A 82"); };
  // The status 6A82 is translated to the library's own not-found code here and does not come back
  // as a raw card status.
  EXPECT_EQ(card->ChangeDirByName(aid.data(), 5, 0, nullptr), SC_E_FILE_NOT_FOUND);
}

TEST_F(GpTest, CardManagerVisitSelectsTheAppletAgain)
{
  std::unique_ptr<SCCard_GlobalPlatform> card(gp());
  const Bytes applet = hex("A0 00 00 00 77 01");
  // Only this lambda knows the applet, and everything else goes to the simulator. The size is
  // tested first because a SELECT without a name has no data from offset 5 on.
  script().fallback = [this, &applet](const Bytes& c) {
    if (c[1] == 0xA4 && c.size() > 5 && Bytes(c.begin() + 5, c.end()) == applet)
      return hex("90 00");
    return sim.handle(c);
  };
  ASSERT_EQ(card->ChangeDirByName(applet.data(), 6, 0, nullptr), SC_OK);
  sim.commands.clear();
  // Reading the card manager's header means selecting it, which takes the selection away from the
  // applet. The driver therefore has to select the applet again, or the caller's next command
  // would reach the wrong application.
  ASSERT_EQ(card->ReadISDHeader(), SC_OK);
  // The applet's reselection went through the fallback lambda, not the simulator.
  EXPECT_EQ(script().sent.back(), cat({hex("00 A4 04 00 06"), applet}));
  EXPECT_EQ(toHex(card->GetSelectedAppletAID(), card->GetSelectedAppletAIDLen()), toHex(applet));
  EXPECT_NE(card->GetISDHeader(), nullptr);
  // A reselection refused with 6A82 is not a failure of the visit.
  script().fallback = [this](const Bytes& c) { return sim.handle(c); };
  EXPECT_EQ(card->ReadISDHeader(), SC_OK);
}

TEST_F(GpTest, RecognitionDataFromGetDataAndTheClass00Path)
{
  struct Case {
    const char* what;
    bool cla00Only;
    std::vector<std::string> commands;
  } cases[] = {
      {"class 80", false, {"00 A4 04 00 00", "80 CA 00 66 00"}},
      {"6E00, then class 00 with the bare value", true, {"00 A4 04 00 00", "80 CA 00 66 00", "00 CA 00 66 00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<SCCard_GlobalPlatform> card(gp());
    // With the recognition data missing from the SELECT answer, the driver has to fetch it with
    // GET DATA, which is the path under test.
    sim.crdInFci = false;
    sim.cla00Only = c.cla00Only;
    // The first attempt uses class 80. A card answering 6E00 does not know that class, so the
    // driver repeats the command with class 00, as the longer command list shows.
    EXPECT_EQ(card->GPCheckIfCompatible(), SC_OK);
    EXPECT_EQ(sentHex(), c.commands);
    EXPECT_EQ(card->GetCardVersion(), 0x02010100);
    unsigned char buf[300];
    long n = card->GPGetData(0x0066, buf, sizeof buf);
    ASSERT_GT(n, 0);
    // Both rows expect the same bytes. The class 00 answer lacks the outer objects, so the driver
    // wraps it again and callers need not know which path was taken.
    EXPECT_EQ(toHex(buf, static_cast<size_t>(n)), toHex(tlv(0x66, tlv(0x73, gpcard::crdBody()))));
    // Too small a buffer for the re-wrapped object.
    EXPECT_EQ(card->GPGetData(0x0066, buf, 10), SC_E_INSUFFICIENT_BUFFER);
    // A null buffer asks only for the length. The same call with 3 bytes fails instead of
    // returning a shortened value.
    long body = card->ReadCardIdData(nullptr, 0);
    EXPECT_EQ(body, static_cast<long>(gpcard::crdBody().size()));
    EXPECT_EQ(card->ReadCardIdData(buf, 3), SC_E_INSUFFICIENT_BUFFER);
    // The driver has to go first, because restart takes down the reader it is attached to.
    card.reset();
    restart();
  }
}

TEST_F(GpTest, CardWithoutRecognitionDataIsNotAGlobalPlatformCard)
{
  std::unique_ptr<SCCard_GlobalPlatform> card(gp());
  // The selection succeeds but the recognition data is refused, so the card's own status is passed
  // on to the caller.
  script().fallback = [](const Bytes& c) {
    return c[1] == 0xA4 ? hex("6F 03 84 01 AA 90 00") : hex("6A 88");
  };
  EXPECT_EQ(card->GPCheckIfCompatible(), SC_CardStatus(0x6A88));
  // Here the object arrives and is well formed but holds no GlobalPlatform identifier. That is
  // reported as an unsupported card and not as a card error.
  script().fallback = [](const Bytes& c) {
    return c[1] == 0xA4 ? hex("6F 03 84 01 AA 90 00") : hex("66 04 73 02 05 00 90 00");
  };
  EXPECT_EQ(card->GPCheckIfCompatible(), SC_E_CARD_UNSUPPORTED);
}

TEST_F(GpTest, SerialNumberFromCplc)
{
  struct Case {
    const char* what;
    size_t cplcLength;
    // The production data is accepted only at exactly 42 bytes, so the other rows are one byte to
    // either side.
    long result;
  } cases[] = {{"42 bytes", 42, 8}, {"41 bytes", 41, SC_E_NO_REFERENCED_DATA}, {"43 bytes", 43, SC_E_NO_REFERENCED_DATA}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<SCCard_GlobalPlatform> card(gp());
    // Every byte equals its own offset, so the serial number read back shows directly where each
    // of its bytes was taken from.
    sim.cplcValue = hex("*" + std::to_string(c.cplcLength));
    unsigned char serial[8] = {};
    EXPECT_EQ(card->GetCardSerialNumber(serial, sizeof serial), c.result);
    if (c.result == 8) {
      // The expected bytes are the offsets 10 and 11, then 16 and 17, then 12 to 15. The order is
      // not that of the card data, and sorting it would change the serial numbers reported to
      // callers.
      EXPECT_EQ(toHex(serial, 8), "0A 0B 10 11 0C 0D 0E 0F");
      EXPECT_EQ(card->GetCardSerialNumber(serial, 7), SC_E_INSUFFICIENT_BUFFER);
    }
    card.reset();
    restart();
  }
}

TEST_F(GpTest, IdentityWithoutTouchingTheCard)
{
  // The driver is never attached to a reader, so everything asked below has to be answered without
  // sending a command.
  SCCard_GlobalPlatform card;
  EXPECT_EQ(card.GetCardType(nullptr), 6);
  SCCardInfo_t info;
  ASSERT_EQ(card.GetCardInfo(&info), SC_OK);
  EXPECT_EQ(info.capabilities[11], 0x03);
  EXPECT_EQ(info.cardType, 6);
  EXPECT_EQ(card.DeleteCard(), SC_E_UNSUPPORTED_FEATURE);
  unsigned char key[16];
  EXPECT_EQ(card.GPLoad(0, 0, key, 1), SC_E_UNIMPLEMENTED_FEATURE);
  EXPECT_EQ(card.GPStoreData(key, 1), SC_E_UNIMPLEMENTED_FEATURE);
}

TEST_F(GpTest, SecureChannelModeFromTheRecognitionData)
{
  std::unique_ptr<SCCard_GlobalPlatform> card(gp());
  // The default mode and variant mean that the driver chooses by the card's recognition data. The
  // simulator announces protocol 02 with option 15, and both show up in the context.
  ASSERT_TRUE(card->CreateSMContext(SCSmCtx::mode_default, SCSmCtx::impl_default));
  ASSERT_NE(card->GetSMContext(), nullptr);
  EXPECT_EQ(card->GetSMContext()->GetMode(), SCSmCtx::mode_gp_scp02);
  EXPECT_EQ(card->GetSMContext()->GetModeImpl(), 0x15);
  SCSmCtx::SMMode mode = SCSmCtx::mode_default;
  SCSmCtx::SMModeImpl impl = SCSmCtx::impl_default;
  // Both arguments are references and come back replaced by the resolved values. Creating a
  // context is not needed for this.
  EXPECT_TRUE(card->ResolveSMMode(mode, impl));
  EXPECT_EQ(mode, SCSmCtx::mode_gp_scp02);
}

// ---- the configured default key ------------------------------------------------------

TEST_F(GpTest, DefaultKeyComesFromTheConfiguration)
{
  unsigned char key[16];
  // The configuration is a static setting shared by all driver objects, so it is cleared first to
  // make the built-in key apply whatever ran before.
  SCCard_GlobalPlatform::SetConfiguration(nullptr);
  ASSERT_TRUE(SCCard_GlobalPlatform::GetDefaultGpKey(key));
  EXPECT_EQ(toHex(key, 16), "E7 C3 1B 95 A0 D4 6F 28 B5 E9 C3 07 A1 D8 4F 62");

  char path[] = "/tmp/gp_cfg_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "[smartcard]\ndefaultGpKey = 00112233445566778899AABBCCDDEEFF\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  FileConfiguration cfg;
  ASSERT_TRUE(cfg.parseConfFile(path));
  SCCard_GlobalPlatform::SetConfiguration(&cfg);
  ASSERT_TRUE(SCCard_GlobalPlatform::GetDefaultGpKey(key));
  EXPECT_EQ(toHex(key, 16), "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
  // A malformed setting falls back to the built-in value.
  FileConfiguration bad;
  // The same file is overwritten with a value that is too short and contains letters that are no
  // hex digits. A second configuration object reads it, so nothing is left of the good value.
  FILE* f = std::fopen(path, "w");
  ASSERT_NE(f, nullptr);
  std::fputs("[smartcard]\ndefaultGpKey = 0011zz\n", f);
  std::fclose(f);
  ASSERT_TRUE(bad.parseConfFile(path));
  SCCard_GlobalPlatform::SetConfiguration(&bad);
  ASSERT_TRUE(SCCard_GlobalPlatform::GetDefaultGpKey(key));
  EXPECT_EQ(key[0], 0xE7);
  // The static setting outlives this test while cfg and bad do not, so it is cleared before they
  // go out of scope.
  SCCard_GlobalPlatform::SetConfiguration(nullptr);
  std::remove(path);
}

}  // namespace

// ---- the card manager of cardsim, over SCP02 --------------------------------------------

namespace {

TEST_F(GpTest, CardsimCardManagerOverScp02)
{
  // This test uses a different simulator, one that checks a real secure channel. The fallback
  // refers to it by reference, and it lives until the end of the test body.
  cardsim::GpCard cm;
  script().fallback = [&cm](const Bytes& c) { return cm.Process(c); };
  script().atr = cm.Atr();
  SCReader::SetCardFactory(SCCard::CreateCard);
  ASSERT_EQ(SCReader::CreateReaderContext("Scripted Reader 0", &m_reader, 1), SC_OK);
  ASSERT_EQ(m_reader->Init(0), SC_OK);
  ASSERT_EQ(m_reader->Connect(SC_RF_SHARED), SC_OK);
  auto* card = dynamic_cast<SCCard_GlobalPlatform*>(m_reader->GetCard());
  ASSERT_NE(card, nullptr);
  SCSmCtx::SMMode mode = SCSmCtx::mode_default;
  SCSmCtx::SMModeImpl impl = SCSmCtx::impl_default;
  // The mode and variant are worked out first, because the channel setup below is given the
  // concrete values and not the defaults.
  ASSERT_TRUE(card->ResolveSMMode(mode, impl));
  ASSERT_EQ(mode, SCSmCtx::mode_gp_scp02);
  const cardsim::Scp02Card::Bytes& key = cardsim::Scp02Card::StaticKey();
  // The level 13 combines command MAC, command encryption and response MAC. An integer does not
  // convert to an enumeration by itself, hence the cast.
  ASSERT_EQ(card->SetupGPSM(0x20, 0, nullptr, 0, key.data(), nullptr, nullptr, static_cast<SCSmCtx::SecLevel>(0x13),
                            mode, impl, 1),
            SC_OK);
  ASSERT_TRUE(card->IsSmActive());
  SCFileHeader_GlobalPlatformList list;
  // From here on commands and answers pass through the active channel, so a complete list also
  // shows that wrapping and unwrapping stay in step.
  ASSERT_EQ(card->GPGetStatus(SCCard_GlobalPlatform::GS_APPLICATIONS, nullptr, 0, list, nullptr, true), SC_OK);
  EXPECT_EQ(list.GetCount(), 5);
  const Bytes newKey = hex("*16@100");
  // The DEK comes from the channel setup this time and is not handed in by the test. The simulator
  // ends up with the clear key only if both sides derived the same one.
  EXPECT_EQ(card->GPPut3DesKey(0x00, 0x01, 0x21, newKey.data(), 0), 0x21);
  ASSERT_EQ(cm.Keys().size(), 1u);
  EXPECT_EQ(toHex(cm.Keys()[0]), toHex(newKey));
}

}  // namespace

namespace {

// Card Recognition Data written by `openssl asn1parse -genconf`, read by the
// header class the driver keeps it in.
Bytes opensslCrd(const std::string& version, const std::string& scp)
{
  char dir[] = "/tmp/gp_crd_XXXXXX";
  if (mkdtemp(dir) == nullptr)
    return {};
  const std::string cnf = std::string(dir) + "/crd.cnf", der = std::string(dir) + "/crd.der";
  {
    // The inner block closes the stream, so the configuration is completely on disk before openssl
    // reads it.
    std::ofstream out(cnf);
    // The tags are given by number and class: 19A becomes the byte 73, 0A becomes 60 and 4A
    // becomes 64. Version and protocol are simply the last arcs of their object identifiers.
    out << "asn1=IMPLICIT:19A,SEQUENCE:crd\n[crd]\noid=OID:1.2.840.114283.1\n"
        << "ver=IMPLICIT:0A,SEQUENCE:ver\nscp=IMPLICIT:4A,SEQUENCE:scp\n"
        << "[ver]\no=OID:1.2.840.114283.2." << version << "\n[scp]\no=OID:1.2.840.114283.4." << scp << "\n";
  }
  Bytes b;
  // If openssl fails, the result stays empty and the caller's check for that stops the test.
  if (std::system(("openssl asn1parse -genconf " + cnf + " -out " + der + " -noout >/dev/null 2>&1").c_str()) == 0) {
    std::ifstream in(der, std::ios::binary);
    b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(cnf.c_str());
  std::remove(der.c_str());
  // rmdir removes only an empty directory, so both files have to be deleted before it.
  rmdir(dir);
  return b;
}

TEST(GpRecognitionData, ObjectIdentifiersFromOpenssl)
{
  struct Case {
    const char* version;
    const char* scp;
    // Missing version parts count as zero, so 2 becomes 02000000 and 2.2 becomes 02020000. The
    // protocol arcs are decimal in the identifier: 2.21 means protocol 02 with option 15 in hex,
    // and 2.85 means option 55.
    unsigned int packed;
    unsigned char protocol, option;
  } cases[] = {
      {"2.1.1", "2.21", 0x02010100, 0x02, 0x15},
      {"2", "1.5", 0x02000000, 0x01, 0x05},
      {"2.2", "2.85", 0x02020000, 0x02, 0x55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Bytes crd = opensslCrd(c.version, c.scp);
    ASSERT_FALSE(crd.empty());
    // openssl writes the object with tag 73, and the card returns it inside a 66 object, so the
    // outer layer is added before parsing.
    Bytes cardData = tlv(0x66, crd);
    SCFileHeader_GlobalPlatform h(SC_FH_FCI);
    ASSERT_GE(h.Read(cardData.data(), static_cast<unsigned int>(cardData.size())), 0);
    EXPECT_TRUE(h.IsCRDGlobalPlatformHeader());
    EXPECT_EQ(h.GetCRDGlobalPlatformVersion(), c.packed);
    unsigned char protocol = 0, option = 0;
    ASSERT_TRUE(h.GetCRDSecureChannelProtocol(protocol, option));
    EXPECT_EQ(protocol, c.protocol);
    EXPECT_EQ(option, c.option);
  }
}

TEST(GpRecognitionData, FindByAidWithPrefixes)
{
  SCFileHeader_GlobalPlatformList list;
  // The entries carry nothing but the identifier object, which is all the search looks at. They
  // differ in length, 6 and 7 bytes, as well as in content.
  for (const char* aid : {"A0 00 00 00 62 01", "A0 00 00 01 51 00 00"}) {
    auto* e = new SCFileHeader_GlobalPlatform(SC_FH_GP_REGISTRY);
    Bytes v = tlv(0x4F, hex(aid));
    ASSERT_TRUE(e->SetHeaderData(v.data(), static_cast<unsigned int>(v.size())));
    list.AddTail(e);
  }
  const Bytes longer = hex("A0 00 00 01 51 00 00 00");
  // With the third argument true an entry matches when it is a prefix of the value searched for:
  // the 7 bytes of the second entry begin these 8. With false the lengths have to agree, so the
  // next search finds nothing.
  EXPECT_NE(list.FindByAid(longer.data(), 8, true, nullptr), nullptr);
  EXPECT_EQ(list.FindByAid(longer.data(), 8, false, nullptr), nullptr);
  const Bytes shorter = hex("A0 00 00 01 51");
  EXPECT_EQ(list.FindByAid(shorter.data(), 5, true, nullptr), nullptr);  // the entry is longer than the value
}

}  // namespace
