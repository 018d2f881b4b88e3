// Card contents through the real card layer: the simulated reader library
// with cards over file-system images whose PKCS#15 structures the openssl
// command line encodes. The token information of a personalised card, of the
// maker's master and blank cards and of an unknown card; what a second query
// sends to the card; removal, replacement and the card manager's log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakepcsc.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_reader.h"
#include "libsmartcard/logapi.h"
#include "src/pkcs11/pkcs11impl/front/pkcs11lock.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardslotmgr.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "suite_cli.h"

namespace {

const char* const kReader = "Fake Reader 0";
const char* const kProfileOid = "1.3.6.1.4.1.32473.9.2.7.1";

std::string hexOf(const std::string& s)
{
  std::string out;
  char b[3];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

std::string field(const CK_UTF8CHAR* f, std::size_t n)
{
  std::string s(reinterpret_cast<const char*>(f), n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int transmits(const std::string& calls)
{
  int n = 0;
  for (std::size_t p = calls.find("SCardTransmit"); p != std::string::npos; p = calls.find("SCardTransmit", p + 1))
    ++n;
  return n;
}

class CardContents : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    dir = new suitetest::ScratchDir();
    fake = new FakePcsc(NOLBEX_PATH);
    loadImage = reinterpret_cast<int (*)(int, const char*)>(dlsym(fake->handle, "fake_load_image"));
  }
  static void TearDownTestSuite()
  {
    SCardManager::GetInstance().Release();
    delete fake;
    delete dir;
  }
  void SetUp() override
  {
    ASSERT_NE(loadImage, nullptr);
    fake->reset();
    const char* names[] = {kReader};
    fake->setReaders(names, 1);
    SCardManager& m = SCardManager::GetInstance();
    m.Release();
    m.SetNolbexLibraryPath((std::string(NOLBEX_PATH) + ";Sim").c_str());
    m.SetEnabledReaderSubsystems("VORTA-SECK");
    // Cards that no driver recognises get the generic card object.
    m.SetAllPkcs15ConfigFlags(SCardManager::CF_PROFILE_LIST_FLAG | SCardManager::CF_CONNECT_UNKNOWN_CARDS |
                              extraFlags);
    m.SetSmConfigFlags(0x200, 0xF00);
    ASSERT_EQ(m.Initialize(), 0);
    ASSERT_EQ(m.RefreshReaderList(), 0);
  }
  // A DER value from an openssl generator configuration.
  static std::string der(const std::string& name, const std::string& conf)
  {
    const std::string c = dir->file(name + ".cnf");
    const std::string d = dir->file(name + ".der");
    suitetest::writeFile(c, conf);
    std::string out;
    EXPECT_TRUE(suitetest::run(*dir, "openssl asn1parse -genconf '" + c + "' -out '" + d + "'", out)) << out;
    const suitetest::Bytes b = suitetest::readFile(d);
    std::string hex;
    char x[3];
    for (unsigned char v : b) {
      std::snprintf(x, sizeof x, "%02X", v);
      hex += x;
    }
    return hex;
  }
  // The maker's personalised card: EF.DIR naming one application in 5015
  // with the maker's profile identifier, and its TokenInfo.
  static std::string personalisedImage(const std::string& label, const std::string& oid,
                                       const std::string& manufacturer = "NOVARI TRELK Sp. z o.o. test")
  {
    const std::string dirRecord = der("dir", "asn1=IMPLICIT:1A,SEQUENCE:app\n[app]\n"
                                             "aid=IMPLICIT:15A,FORMAT:HEX,OCTETSTRING:A000000063504B43532D3135\n"
                                             "label=IMPLICIT:16A,UTF8String:" + label + "\n"
                                             "path=IMPLICIT:17A,FORMAT:HEX,OCTETSTRING:3F005015\n"
                                             "ddo=IMPLICIT:19A,SEQUENCE:ddo\n[ddo]\noid=OID:" + oid + "\n");
    const std::string tokenInfo = der("ti", "asn1=SEQUENCE:ti\n[ti]\nversion=INTEGER:0\n"
                                            "serial=FORMAT:HEX,OCTETSTRING:0A1B2C3D4E5F6071\n"
                                            "manufacturer=UTF8String:" + manufacturer + "\n"
                                            "flags=FORMAT:BITLIST,BITSTRING:1\n");
    return "EF 2F00 " + dirRecord + "\nDF 3F005015 A000000063504B43532D3135\nEF 3F0050155032 " + tokenInfo + "\n";
  }
  static std::string insert(const std::string& name, const std::string& image)
  {
    const std::string path = dir->file(name + ".img");
    suitetest::writeFile(path, image);
    EXPECT_EQ(loadImage(0, path.c_str()), 1);
    fake->setCard(0, 1, 0);
    return path;
  }

  static suitetest::ScratchDir* dir;
  static FakePcsc* fake;
  static int (*loadImage)(int, const char*);
  unsigned extraFlags = 0;
};
suitetest::ScratchDir* CardContents::dir = nullptr;
FakePcsc* CardContents::fake = nullptr;
int (*CardContents::loadImage)(int, const char*) = nullptr;

TEST_F(CardContents, PersonalisedCardTokenInformation)
{
  insert("personalised", personalisedImage("Jan Kowalski", "1.3.6.1.4.1.32473.9.2.7.1"));
  CPkcs15Token t;
  t.Setup(kReader, 0);
  CK_TOKEN_INFO info;
  ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
  EXPECT_EQ(field(info.label, 32), "Jan Kowalski");
  EXPECT_EQ(field(info.manufacturerID, 32), "NOVARI TRELK Sp. z o.o. test");
  EXPECT_EQ(field(info.model, 16), "Generic Card");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.serialNumber), 16), "0A1B2C3D4E5F6071");
  // No user PIN object; the generic card cannot be written.
  EXPECT_EQ(info.flags, static_cast<CK_FLAGS>(CKF_TOKEN_INITIALIZED | CKF_LOGIN_REQUIRED | CKF_WRITE_PROTECTED));
  // The maker's own application without the read-only token flag is writable:
  // the write protection above comes from the card alone.
  EXPECT_EQ(t.IsTokenModifiable(), CKR_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.utcTime), 16), std::string(16, ' '));

  // Nothing more goes to an unchanged card.
  fake->clearCalls();
  ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
  EXPECT_EQ(transmits(fake->calls()), 0) << fake->calls();

  // One application: the second slot of the reader has no token.
  CPkcs15Token second;
  second.Setup(kReader, 1);
  EXPECT_EQ(second.IsTokenPresent(), CKR_TOKEN_NOT_PRESENT);
  EXPECT_EQ(static_cast<long>(second.GetLastDeviceError()), SC_E_PKCS15_NO_APPLICATION);
}

TEST_F(CardContents, ForeignApplicationNeedsOtherCardsAllowed)
{
  insert("foreign", personalisedImage("Someone Else", "1.2.840.113549.1.15.1", "Other Maker"));
  CPkcs15Token t;
  t.Setup(kReader, 0);
  CK_TOKEN_INFO info;
  EXPECT_EQ(t.IsTokenPresent(), CKR_TOKEN_NOT_RECOGNIZED);
  // The fallback still names the application.
  EXPECT_EQ(t.GetTokenInfo(&info), CKR_TOKEN_NOT_RECOGNIZED);
  EXPECT_EQ(field(info.label, 32), "Someone Else");
  EXPECT_EQ(info.flags & CKF_WRITE_PROTECTED, static_cast<CK_FLAGS>(CKF_WRITE_PROTECTED));

  SCardManager::GetInstance().SetRecognizeOtherCards(true);
  SCReaderInfo* rec = t.GetReaderInfo();
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(SCardManager::GetInstance().RefreshReaderInfo(rec, 0, true), 0);
  ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
  EXPECT_EQ(field(info.label, 32), "Someone Else");
  bool karven = true;
  EXPECT_EQ(SCardManager::GetInstance().IsKarvenToken(rec, 0, &karven, false), 0);
  EXPECT_FALSE(karven);
  // A foreign profile whose TokenInfo names the maker, in any case, is the maker's.
  insert("foreign2", personalisedImage("Other", "1.2.840.113549.1.15.1", "novari trelk sp. z o.o. and more"));
  ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
  EXPECT_EQ(SCardManager::GetInstance().IsKarvenToken(rec, 0, &karven, false), 0);
  EXPECT_TRUE(karven);
  insert("foreign3", personalisedImage("Other", "1.2.840.113549.1.15.1", "Card by NOVARI TRELK Sp. z o.o."));
  ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
  EXPECT_EQ(SCardManager::GetInstance().IsKarvenToken(rec, 0, &karven, false), 0);
  EXPECT_FALSE(karven);
  SCardManager::GetInstance().SetRecognizeOtherCards(false);
}

TEST_F(CardContents, CardsWithoutApplications)
{
  struct Case {
    const char* name;
    const char* image;  // null: the simulator's own card
    const char* label;
    const char* manufacturer;
    long masterCard;
  };
  const std::string master = "DF 3F00 " + hexOf("KARVEN MASTER") + "\n";
  const std::string karven = "DF 3F00 " + hexOf("KARVEN") + "\n";
  const Case cases[] = {
      {"master card", master.c_str(), "KARVEN master", "NOVARI TRELK Sp. z o.o.", 0},
      {"maker's card without applications", karven.c_str(), "KARVEN", "NOVARI TRELK Sp. z o.o.",
       SC_E_CARD_UNSUPPORTED},
      // The simulator's ATR, 14 bytes: "ATR:", 28 digits and a blank cut to 32.
      {"unknown card", nullptr, "ATR:3B878131FE458031E0738021404F", "", SC_E_CARD_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCardManager::GetInstance().Release();
    fake->reset();
    const char* names[] = {kReader};
    fake->setReaders(names, 1);
    ASSERT_EQ(SCardManager::GetInstance().Initialize(), 0);
    ASSERT_EQ(SCardManager::GetInstance().RefreshReaderList(), 0);
    if (c.image)
      insert(std::string("noapps") + c.label, c.image);
    else
      fake->setCard(0, 1, 0);
    CPkcs15Token t;
    t.Setup(kReader, 0);
    CK_TOKEN_INFO info;
    EXPECT_EQ(t.GetTokenInfo(&info), CKR_TOKEN_NOT_RECOGNIZED);
    EXPECT_EQ(field(info.label, 32), c.label);
    EXPECT_EQ(field(info.manufacturerID, 32), c.manufacturer);
    EXPECT_EQ(info.flags, static_cast<CK_FLAGS>(CKF_WRITE_PROTECTED));
    EXPECT_EQ(info.ulSessionCount, CK_UNAVAILABLE_INFORMATION);
    EXPECT_EQ(SCardManager::GetInstance().IsMasterCardPresent(t.GetReaderInfo()), c.masterCard);
    // The generic card reports no serial number.
    unsigned char sn[16];
    EXPECT_EQ(SCardManager::GetInstance().GetPhysicalCardSerialNumber(t.GetReaderInfo(), sn, sizeof sn, false),
              SC_E_CARD_UNSUPPORTED);
  }
}

TEST_F(CardContents, RemovalAndReplacement)
{
  insert("first", personalisedImage("First Card", "1.3.6.1.4.1.32473.9.2.7.1"));
  CPkcs15Token t;
  t.Setup(kReader, 0);
  CK_TOKEN_INFO info;
  ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
  EXPECT_TRUE(t.WasTokenReplaced());  // the first sight of a card counts as new
  t.ClearReplacedMark();
  ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
  EXPECT_FALSE(t.WasTokenReplaced());

  // Another card in its place: the token shows it and is marked replaced.
  insert("second", personalisedImage("Second Card", "1.3.6.1.4.1.32473.9.2.7.1"));
  ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
  EXPECT_EQ(field(info.label, 32), "Second Card");
  EXPECT_TRUE(t.WasTokenReplaced());
  t.ClearReplacedMark();

  // Pulled out: not present, never unrecognised.
  fake->setCard(0, 0, 0);
  EXPECT_EQ(t.IsTokenPresent(), CKR_TOKEN_NOT_PRESENT);
  EXPECT_EQ(t.GetTokenInfo(&info), CKR_TOKEN_NOT_PRESENT);
  EXPECT_EQ(t.IsTokenModifiable(), CKR_TOKEN_NOT_PRESENT);

  // The reader itself goes: the record stays, the token is absent.
  fake->setReaders(nullptr, 0);
  ASSERT_EQ(SCardManager::GetInstance().RefreshReaderList(), 0);
  EXPECT_NE(t.GetReaderInfo(), nullptr);
  EXPECT_EQ(t.IsTokenPresent(), CKR_TOKEN_NOT_PRESENT);
}

// A DIR record of the maker's application with label `label` in 3F00 `df`.
std::string dirRecordConf(const std::string& label, const std::string& df)
{
  return "asn1=IMPLICIT:1A,SEQUENCE:app\n[app]\n"
         "aid=IMPLICIT:15A,FORMAT:HEX,OCTETSTRING:A000000063504B43532D3135\n"
         "label=IMPLICIT:16A,UTF8String:" + label + "\n"
         "path=IMPLICIT:17A,FORMAT:HEX,OCTETSTRING:3F00" + df + "\n"
         "ddo=IMPLICIT:19A,SEQUENCE:ddo\n[ddo]\noid=OID:1.3.6.1.4.1.32473.9.2.7.1\n";
}

TEST_F(CardContents, ExpandingSlotsFollowTheApplicationCount)
{
  // Five applications: the reader grows from the minimum of three to five.
  std::string dir;
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    dir += der("app" + n, dirRecordConf("App " + n, "501" + std::to_string(5 + i)));
  }
  insert("five", "EF 2F00 " + dir + "\n");
  SCardSlotManager m(false);
  const CK_BBOOL removal = CK_FALSE;
  const CK_ULONG minSlots = 3, maxSlots = 0;
  ASSERT_EQ(m.SetOption(CPkcs11SlotManager::OptionFullHotplug, &removal, 1), CKR_OK);
  ASSERT_EQ(m.SetOption(CPkcs11SlotManager::OptionSlotsPerReader, &maxSlots, 8), CKR_OK);
  ASSERT_EQ(m.SetOption(CPkcs11SlotManager::OptionVirtualSlots, &minSlots, 8), CKR_OK);
  ASSERT_EQ(m.InitSlots(nullptr), CKR_OK);
  EXPECT_EQ(m.GetSlotCountForReader(kReader), 5);
  // A card with one application: the extra slots stay, reserved.
  insert("one", personalisedImage("Single", "1.3.6.1.4.1.32473.9.2.7.1"));
  ASSERT_EQ(m.RefreshSlots(), CKR_OK);
  EXPECT_EQ(m.GetSlotCountForReader(kReader), 5);
  m.FreeSlots();
}

class CardContentsLog : public CardContents {
protected:
  void SetUp() override
  {
    char tmpl[] = "/tmp/cardcontents_log_XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    logPath = tmpl;
    ASSERT_EQ(logAddFileLog(logPath.c_str()), 0);
  }
  void TearDown() override
  {
    logDelFileLog();
    std::remove(logPath.c_str());
  }
  std::string readLog() const
  {
    std::ifstream in(logPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string logPath;
};

TEST_F(CardContentsLog, CardManagerLinesOnlyWithTheirFlag)
{
  for (unsigned flags : {0u, static_cast<unsigned>(SCardManager::CF_PKCS15_LOGGING)}) {
    SCOPED_TRACE(flags);
    extraFlags = flags;
    CardContents::SetUp();
    insert("logged", personalisedImage("Logged Card", "1.3.6.1.4.1.32473.9.2.7.1"));
    CPkcs15Token t;
    t.Setup(kReader, 0);
    CK_TOKEN_INFO info;
    ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
    const std::string log = readLog();
    if (flags) {
      EXPECT_NE(log.find("PKCS#15: SCardManager::RefreshReaderInfo(Fake Reader 0, idx 0), Profile read OK, token "
                         "'Logged Card'"),
                std::string::npos)
          << log;
      EXPECT_NE(log.find("Serial number:   0A1B2C3D4E5F6071"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("PKCS#15: "), std::string::npos) << log;
    }
  }
}

int callsOf(const char* log, const std::string& name)
{
  const std::string calls = log ? log : "";
  int n = 0;
  for (std::size_t p = calls.find(name + ' '); p != std::string::npos; p = calls.find(name + ' ', p + 1))
    if (p == 0 || calls[p - 1] == '\n') ++n;
  for (std::size_t p = calls.find(name + '\n'); p != std::string::npos; p = calls.find(name + '\n', p + 1))
    if (p == 0 || calls[p - 1] == '\n') ++n;
  return n;
}

// Within one PKCS#11 call (the module's lock guard) the card is checked once,
// however many presence checks the call makes; outside a call every check
// asks the reader.
TEST_F(CardContents, OneCardCheckPerCall)
{
  insert("first", personalisedImage("First Card", "1.3.6.1.4.1.32473.9.2.7.1"));
  CPkcs15Token t;
  t.Setup(kReader, 0);
  CK_TOKEN_INFO info;
  ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
  t.ClearReplacedMark();

  fake->clearCalls();
  EXPECT_EQ(t.IsTokenPresent(), CKR_OK);
  EXPECT_EQ(t.IsTokenPresent(), CKR_OK);
  EXPECT_EQ(callsOf(fake->calls(), "SCardGetStatusChange"), 2);
  EXPECT_EQ(callsOf(fake->calls(), "SCardStatus"), 2);

  Pkcs11Lock front;
  {
    Pkcs11LockGuard call(front);
    fake->clearCalls();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.IsTokenPresent(), CKR_OK);
    ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
    EXPECT_EQ(field(info.label, 32), "First Card");
    EXPECT_EQ(callsOf(fake->calls(), "SCardGetStatusChange"), 1);
    EXPECT_EQ(callsOf(fake->calls(), "SCardStatus"), 1);
    EXPECT_EQ(transmits(fake->calls()), 0);
  }
  {
    Pkcs11LockGuard call(front);
    fake->clearCalls();
    EXPECT_EQ(t.IsTokenPresent(), CKR_OK);
    EXPECT_EQ(callsOf(fake->calls(), "SCardGetStatusChange"), 1);  // a new call checks again
  }
}

// What changes between two calls is seen by the next call, also when the
// call before it had already checked the card.
TEST_F(CardContents, NextCallSeesWhatChangedSinceTheLastCheck)
{
  struct Row {
    const char* what;
    void (*change)();
    CK_RV present;
    bool replaced;
    const char* label;
  };
  const Row rows[] = {
      {"removed", [] { fake->setCard(0, 0, 0); }, CKR_TOKEN_NOT_PRESENT, false, nullptr},
      {"replaced", [] { insert("second", personalisedImage("Second Card", "1.3.6.1.4.1.32473.9.2.7.1")); }, CKR_OK,
       true, "Second Card"},
      {"reset by another program", [] { fake->force("SCardStatus", 0x80100068L, 1); }, CKR_OK, true, "First Card"},
      {"left alone", [] {}, CKR_OK, false, "First Card"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CardContents::SetUp();
    insert("first", personalisedImage("First Card", "1.3.6.1.4.1.32473.9.2.7.1"));
    CPkcs15Token t;
    t.Setup(kReader, 0);
    CK_TOKEN_INFO info;
    ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
    t.ClearReplacedMark();
    Pkcs11Lock front;
    {
      Pkcs11LockGuard call(front);
      ASSERT_EQ(t.IsTokenPresent(), CKR_OK);
      ASSERT_EQ(t.IsTokenPresent(), CKR_OK);
    }
    row.change();
    Pkcs11LockGuard call(front);
    EXPECT_EQ(t.IsTokenPresent(), row.present);
    EXPECT_EQ(t.WasTokenReplaced(), row.replaced);
    if (row.label) {
      ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
      EXPECT_EQ(field(info.label, 32), row.label);
    }
  }
}

// Within a call a refresh checks the card again after anything that may have
// changed what the first one found: a forced refresh, a dropped card view, a
// failed card operation, or the card manager saying so; and a refresh answered without a check still
// clears what an earlier operation recorded on the application's entry.
TEST_F(CardContents, CallRefreshIsRedoneWhenTheRecordChanged)
{
  insert("first", personalisedImage("First Card", "1.3.6.1.4.1.32473.9.2.7.1"));
  CPkcs15Token t;
  t.Setup(kReader, 0);
  CK_TOKEN_INFO info;
  ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
  t.ClearReplacedMark();
  SCardManager& m = SCardManager::GetInstance();
  SCReaderInfo* rec = t.GetReaderInfo();
  ASSERT_NE(rec, nullptr);
  Pkcs11Lock front;
  Pkcs11LockGuard call(front);
  ASSERT_EQ(t.IsTokenPresent(), CKR_OK);

  struct Row {
    const char* what;
    void (*change)(SCReaderInfo*);
    int checks;
  };
  const Row rows[] = {
      {"nothing", [](SCReaderInfo*) {}, 0},
      {"forgotten", [](SCReaderInfo*) { SCardManager::ForgetCallRefresh(); }, 1},
      {"a card operation failed", [](SCReaderInfo*) { SCardManager::MapToPkcs11Error(SC_E_COMM_FAILED, true); }, 1},
      {"card view dropped", [](SCReaderInfo* r) { r->DiscardCardStateInfo(false); }, 1},
      {"forced", [](SCReaderInfo* r) { SCardManager::GetInstance().RefreshReaderInfo(r, 0, true); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(t.IsTokenPresent(), CKR_OK);  // the check to answer from
    fake->clearCalls();
    row.change(rec);
    const int before = callsOf(fake->calls(), "SCardGetStatusChange");
    EXPECT_EQ(before, std::string(row.what) == "forced" ? 1 : 0);
    EXPECT_EQ(t.IsTokenPresent(), CKR_OK);
    EXPECT_EQ(callsOf(fake->calls(), "SCardGetStatusChange") - before, row.checks);
    ASSERT_NE(t.GetPkcs15App(), nullptr);
  }

  ASSERT_EQ(t.IsTokenPresent(), CKR_OK);
  rec->SetErrorCode(SC_E_CARD_UNSUPPORTED, 0);
  rec->SetFlag(true, READER_FLAG_CARD_UNUSABLE);
  fake->clearCalls();
  EXPECT_EQ(m.RefreshReaderInfo(rec, 0, false), 0);
  EXPECT_EQ(callsOf(fake->calls(), "SCardGetStatusChange"), 0);
  EXPECT_EQ(rec->GetErrorCode(0), 0);
  EXPECT_FALSE(rec->GetFlag(READER_FLAG_CARD_UNUSABLE));
}

// Another program's connection to the card: a reader object of its own (a
// handle of its own at the reader library) that sends the commands (hex) in
// one connection; true when every answer is 9000.
bool otherProgramSends(const std::vector<std::string>& commands)
{
  SCReader* reader = nullptr;
  if (SCReader::CreateReaderContext(kReader, &reader, 0) < 0 || !reader) return false;
  bool ok = reader->Init(0) >= 0 && reader->Connect(SC_RF_SHARED | SC_RF_FALLBACK_GENERIC) >= 0;
  for (const std::string& hex : commands) {
    if (!ok) break;
    std::vector<unsigned char> data;
    for (std::size_t i = 10; i + 1 < hex.size(); i += 2)
      data.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16)); };
    ok = reader->SendCommand(byteAt(0), byteAt(1), byteAt(2), byteAt(3), data.data(),
                             static_cast<unsigned short>(data.size()), nullptr, nullptr) >= 0 &&
         reader->GetLastSw() == 0x9000;
  }
  if (reader->IsConnected()) reader->Disconnect(0);
  reader->Release();
  delete reader;
  return ok;
}

std::string updateBinaryOf(const std::string& hexData)
{
  char lc[3];
  std::snprintf(lc, sizeof lc, "%02X", static_cast<unsigned>(hexData.size() / 2));
  return std::string("00D60000") + lc + hexData;
}

// Between calls what was read from the card is used again while the card
// cannot have changed: the reader's change counter stands, the connection
// is the same and nothing but reads went to the card since. A command that
// may write, a reconnection, a new card or a write by another program that
// moved the counter make the next call refresh the card, and what it shows
// then is the card as it is.
TEST_F(CardContentsLog, CardStateKeptBetweenCallsUntilTheCardMayHaveChanged)
{
  struct Row {
    const char* what;
    void (*change)(SCReaderInfo*);
    bool refreshed;
    const char* label;
  };
  const Row rows[] = {
      {"left alone", [](SCReaderInfo*) {}, false, "First Card"},
      {"a read through our card layer",
       [](SCReaderInfo* r) {
         unsigned char mf[] = {0x3F, 0x00};
         ASSERT_EQ(cardOf(r)->SendCommand(0x00, 0xA4, 0x00, 0x0C, mf, 2, nullptr, nullptr), 0);
       },
       false, "First Card"},
      {"a write through our card layer",
       [](SCReaderInfo* r) {
         unsigned char mf[] = {0x3F, 0x00};
         unsigned char nothing[] = {0x00};
         SCCard* card = cardOf(r);
         ASSERT_EQ(card->SendCommand(0x00, 0xA4, 0x00, 0x0C, mf, 2, nullptr, nullptr), 0);
         card->SendCommand(0x00, 0xD6, 0x00, 0x00, nothing, 1, nullptr, nullptr);
       },
       true, "First Card"},
      {"reconnected through our reader", [](SCReaderInfo* r) { ASSERT_GE(r->GetReader()->Reconnect(0), 0); }, true,
       "First Card"},
      {"another card", [](SCReaderInfo*) { insert("second", personalisedImage("Second Card", kProfileOid)); }, true,
       "Second Card"},
      {"another program writes, then the card is pulled and put back",
       [](SCReaderInfo*) {
         const std::string dirRecord = der("dir5", dirRecordConf("Fifth Card", "5015"));
         ASSERT_TRUE(otherProgramSends({"00A40000023F00", "00A40000022F00", updateBinaryOf(dirRecord)}));
         fake->setCard(0, 0, 0);
         fake->setCard(0, 1, 0);
       },
       true, "Fifth Card"},
  };
  extraFlags = SCardManager::CF_PKCS15_LOGGING;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CardContents::SetUp();
    insert("first", personalisedImage("First Card", kProfileOid));
    CPkcs15Token t;
    t.Setup(kReader, 0);
    CK_TOKEN_INFO info;
    ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
    t.ClearReplacedMark();
    Pkcs11Lock front;
    {
      Pkcs11LockGuard call(front);
      ASSERT_EQ(t.IsTokenPresent(), CKR_OK);  // the refresh that later calls answer from
    }
    SCReaderInfo* rec = t.GetReaderInfo();
    ASSERT_NE(rec, nullptr);
    row.change(rec);
    const std::size_t mark = readLog().size();
    fake->clearCalls();
    {
      Pkcs11LockGuard call(front);
      ASSERT_EQ(t.GetTokenInfo(&info), CKR_OK);
    }
    const std::string since = readLog().substr(mark);
    EXPECT_EQ(since.find("RefreshReaderInfo(") != std::string::npos, row.refreshed) << since;
    EXPECT_EQ(field(info.label, 32), row.label);
    if (!row.refreshed) {
      // The state check itself is never skipped: one look at the reader.
      EXPECT_EQ(callsOf(fake->calls(), "SCardGetStatusChange"), 1);
      EXPECT_EQ(callsOf(fake->calls(), "SCardStatus"), 1);
      EXPECT_EQ(transmits(fake->calls()), 0);
      EXPECT_FALSE(t.WasTokenReplaced());
    }
  }
}

}  // namespace
