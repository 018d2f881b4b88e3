// Card-content management of the GlobalPlatform driver: the INSTALL, DELETE,
// GET STATUS, PUT KEY, SET STATUS and MANAGE CHANNEL commands against the card
// manager simulator, with the key encryption and check values checked by the
// openssl command line.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "gp_cardside.h"
#include "sc_card_globalplatform.h"
#include "scripted_reader.h"

namespace {

using gpcard::Bytes;
using gpcard::cat;
using gpcard::tlv;
using scripted::hex;
using scripted::script;
using scripted::toHex;

// `openssl enc -des-ede -nopad` (two-key triple DES, ECB) of `in` under `key`.
Bytes opensslDesEde(const Bytes& key, const Bytes& in)
{
  // mkstemp writes the chosen name over the X characters, so the array has to be writable. The
  // finished name then serves the openssl command and the removal at the end.
  char path[] = "/tmp/gp_enc_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0)
    return {};
  if (write(fd, in.data(), in.size()) != static_cast<ssize_t>(in.size())) {
    close(fd);
    return {};
  }
  close(fd);
  // openssl takes the raw key as hexadecimal text after -K. Each byte becomes two digits, and the
  // third character of cell holds the terminating null that snprintf adds.
  std::string keyHex;
  char cell[3];
  for (unsigned char b : key) {
    std::snprintf(cell, sizeof cell, "%02x", b);
    keyHex += cell;
  }
  // Without padding the output is as long as the input: 16 key bytes give 16 and a block of 8 zero
  // bytes gives 8. Error text is discarded, so a failing openssl shows up as an empty or short
  // result, which is why the callers check the size before they use it.
  std::string cmd = "openssl enc -des-ede -nopad -K " + keyHex + " -in " + path + " 2>/dev/null";
  Bytes out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    unsigned char buf[256];
    size_t n;
    // The cipher text may hold zero bytes, so it is appended by the count fread returns and not as
    // a string. A count of 0 ends the loop.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
      out.insert(out.end(), buf, buf + n);
    pclose(p);
  }
  std::remove(path);
  return out;
}

// Fixture that puts the driver on a scripted reader whose fallback is the card simulator. The
// driver's commands end up in sim.commands, and the tests compare that record with the bytes they
// expect.
class GpContent : public scripted::ReaderFixture {
protected:
  void SetUp() override
  {
    ReaderFixture::SetUp();
    // The lambda reads sim at the time of each command, so a test can change a simulator switch
    // between two calls. A test that installs its own fallback bypasses sim.handle and has to add
    // to sim.commands itself if it wants to look at the commands later.
    script().fallback = [this](const Bytes& c) { return sim.handle(c); };
    connect(SC_RF_PROTO_T0, false);
    card.reset(new SCCard_GlobalPlatform());
    ASSERT_EQ(card->AttachToReader(m_reader, false), SC_OK);
  }
  void TearDown() override
  {
    // The driver is attached to the reader, so it is released while the reader still exists. Only
    // then may the base class take the reader down.
    card.reset();
    ReaderFixture::TearDown();
  }
  // A secure-channel context that is set up but not protecting commands, so
  // the commands can be read in clear while the DEK is in place.
  void dekContext(bool withDek)
  {
    ASSERT_TRUE(card->CreateSMContext(SCSmCtx::mode_gp_scp02, static_cast<SCSmCtx::SMModeImpl>(0x15)));
    // The pattern *N gives N bytes counting up from 0, and *N@S starts the count at S. The same 16
    // bytes serve as both session keys here, which is enough because the context is switched off
    // again below.
    Bytes k = hex("*16");
    ASSERT_EQ(card->GetSMContext()->SetupGlobalPlatformScp02(0, k.data(), k.data(), withDek ? sim.dek.data() : nullptr,
                                                             hex("*8:00").data(), nullptr),
              SC_OK);
    card->GetSMContext()->SetActive(false);
    ASSERT_FALSE(card->IsSmActive());
  }
  // Commands are returned as hex text so that they compare directly with the literals in the
  // tables and a mismatch prints legibly. Comparing the whole list also checks the number and
  // order of the commands.
  std::vector<std::string> sent() const
  {
    std::vector<std::string> out;
    for (const Bytes& c : sim.commands)
      out.push_back(toHex(c));
    return out;
  }

  gpcard::Card sim;
  std::unique_ptr<SCCard_GlobalPlatform> card;
};

// The three identifiers extend one another and are 6, 7 and 8 bytes long. Fields written in the
// wrong order would therefore show in the length bytes as well as in the values.
const Bytes kElf = hex("A0 00 00 00 62 01");
const Bytes kModule = hex("A0 00 00 00 62 01 01");
const Bytes kApp = hex("A0 00 00 00 62 01 01 01");
const Bytes kSd = hex("A0 00 00 01 51 00 00");
// Two bytes are the shortest install parameters the driver accepts. A row further down passes only
// the first of them and expects a refusal.
const Bytes kParams = hex("C9 00");
const Bytes kToken = hex("11 22 33");

// The data field is a chain of values, each behind its own length byte, and an absent value is a
// single 00. In the first row that gives 1+6 for the load file, 1+7 for the security domain, 1+2
// for the hash, 1+2 for the parameters and 1 for the missing token, in all 22 or hex 16.
TEST_F(GpContent, InstallDataFieldsByteForByte)
{
  struct Case {
    const char* what;
    std::function<long(SCCard_GlobalPlatform&)> call;
    long result;
    const char* apdu;  // null: nothing sent
  } cases[] = {
      {"for load", [](SCCard_GlobalPlatform& c) {
         // The temporary made by hex lives until the end of the full expression, so the pointer
         // taken from it stays valid for the whole call.
         return c.GPInstallForLoad(kElf.data(), 6, kSd.data(), 7, hex("AB CD").data(), 2, kParams.data(), 2,
                                   nullptr, 0, false);
       },
       SC_OK, "80 E6 02 00 16 06 A0 00 00 00 62 01 07 A0 00 00 01 51 00 00 02 AB CD 02 C9 00 00"},
      {"for load and install combined", [](SCCard_GlobalPlatform& c) {
         // The closing true asks for the combined sequence and appears as P2 01. The four absent
         // values after the load file are still sent as 00 bytes, because the card finds each
         // field by its position.
         return c.GPInstallForLoad(kElf.data(), 6, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, true);
       },
       SC_OK, "80 E6 02 01 0B 06 A0 00 00 00 62 01 00 00 00 00"},
      {"for install", [](SCCard_GlobalPlatform& c) {
         return c.GPInstallForInstall(kElf.data(), 6, kModule.data(), 7, kApp.data(), 8, 0x04, kParams.data(), 2,
                                      kToken.data(), 3, false);
       },
       SC_OK,
       "80 E6 04 00 21 06 A0 00 00 00 62 01 07 A0 00 00 00 62 01 01 08 A0 00 00 00 62 01 01 01 01 04 02 C9 00 03 11 "
       "22 33"},
      {"for install, three privilege bytes", [](SCCard_GlobalPlatform& c) {
         // Privileges travel lowest byte first: 80C0FE9E becomes 03 9E FE C0, and the top byte 80
         // is not sent. The value 04 of the row before needs only the form 01 04. The closing true
         // turns P2 into 03.
         return c.GPInstallForInstall(nullptr, 0, nullptr, 0, kApp.data(), 8, 0x80C0FE9Eu, kParams.data(), 2, nullptr,
                                      0, true);
       },
       SC_OK, "80 E6 04 03 13 00 00 08 A0 00 00 00 62 01 01 01 03 9E FE C0 02 C9 00 00"},
      {"for install and make selectable", [](SCCard_GlobalPlatform& c) {
         // P1 0C is the sum of 04 for install and 08 for make selectable, the values the separate
         // calls use.
         return c.GPInstallForInstallAndMakeSelectable(kElf.data(), 6, kModule.data(), 7, kApp.data(), 8, 0x00,
                                                       kParams.data(), 2, nullptr, 0, false);
       },
       SC_OK,
       "80 E6 0C 00 1E 06 A0 00 00 00 62 01 07 A0 00 00 00 62 01 01 08 A0 00 00 00 62 01 01 01 01 00 02 C9 00 00"},
      {"for make selectable", [](SCCard_GlobalPlatform& c) {
         return c.GPInstallForMakeSelectable(kApp.data(), 8, 0x04, nullptr, 0, kToken.data(), 3, true);
       },
       SC_OK, "80 E6 08 03 12 00 00 08 A0 00 00 00 62 01 01 01 01 04 00 03 11 22 33"},
      {"for extradition", [](SCCard_GlobalPlatform& c) {
         // The security domain comes first here and the application third, with an empty field
         // between them. Swapping the two arguments would still give a well-formed command, so
         // only the byte comparison notices it.
         return c.GPInstallForExtradition(kSd.data(), 7, kApp.data(), 8, nullptr, 0, nullptr, 0);
       },
       SC_OK, "80 E6 10 00 15 07 A0 00 00 01 51 00 00 00 08 A0 00 00 00 62 01 01 01 00 00 00"},
      {"for personalization", [](SCCard_GlobalPlatform& c) { return c.GPInstallForPersonalization(kApp.data(), 8); },
       SC_OK, "80 E6 20 00 0E 00 00 08 A0 00 00 00 62 01 01 01 00 00 00"},
      {"install parameters shorter than 2 bytes", [](SCCard_GlobalPlatform& c) {
         return c.GPInstallForInstall(kElf.data(), 6, kModule.data(), 7, kApp.data(), 8, 0, kParams.data(), 1,
                                      nullptr, 0, false);
       },
       SC_E_BAD_PARAMS, nullptr},
      {"application AID of 4 bytes", [](SCCard_GlobalPlatform& c) {
         // Application identifiers are 5 to 16 bytes long. This row is one below the range and the
         // next one, with 17 bytes, is one above it.
         return c.GPInstallForPersonalization(kApp.data(), 4);
       },
       SC_E_BAD_PARAMS, nullptr},
      {"security domain AID of 17 bytes", [](SCCard_GlobalPlatform& c) {
         Bytes sd = hex("*17");
         return c.GPInstallForExtradition(sd.data(), 17, kApp.data(), 8, nullptr, 0, nullptr, 0);
       },
       SC_E_BAD_PARAMS, nullptr},
      {"load-file AID missing", [](SCCard_GlobalPlatform& c) {
         // The load file is mandatory, so a null pointer is refused even though the length says 6.
         // Optional values passed as null with length 0 are written as 00 instead.
         return c.GPInstallForLoad(nullptr, 6, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, false);
       },
       SC_E_BAD_PARAMS, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one card and one simulator, so the record is emptied to leave just the
    // commands of the current row.
    sim.commands.clear();
    EXPECT_EQ(c.call(*card), c.result);
    // A refused argument has to be caught before anything is transmitted. The result code alone
    // would not prove that.
    if (c.apdu == nullptr) {
      EXPECT_TRUE(sim.commands.empty());
    } else {
      EXPECT_EQ(sent(), std::vector<std::string>{toHex(hex(c.apdu))});
    }
  }
}

TEST_F(GpContent, LongInstallAndDeleteGoInPieces)
{
  // 300 bytes exceed the 255 that a short command can carry, so the driver has to split them into
  // 255 and 45, which is hex 2D.
  Bytes data = hex("*300");
  ASSERT_EQ(card->GPInstall(0x04, 0x00, data.data(), 300), SC_OK);
  ASSERT_EQ(sim.commands.size(), 2u);
  EXPECT_EQ(toHex(sim.commands[0]), toHex(cat({hex("80 E6 04 00 FF"), hex("*255")})));
  // The counted pattern goes on with 255 and then wraps to 0, so a byte lost or repeated at the
  // seam would change the second piece.
  EXPECT_EQ(toHex(sim.commands[1]), toHex(cat({hex("80 E6 04 00 2D"), hex("*45@255")})));

  sim.commands.clear();
  // The caller passes only the value for P2. The driver sets P1 itself, to 80 on a piece that has
  // a successor and to 00 on the last one.
  ASSERT_EQ(card->GPDelete(0x00, data.data(), 300), SC_OK);
  ASSERT_EQ(sim.commands.size(), 2u);
  EXPECT_EQ(toHex(sim.commands[0]), toHex(cat({hex("80 E4 80 00 FF"), hex("*255")})));  // more follow
  EXPECT_EQ(toHex(sim.commands[1]), toHex(cat({hex("80 E4 00 00 2D"), hex("*45@255")})));

  // The first refusal ends the sequence.
  sim.commands.clear();
  // This replacement does not go through the simulator, so it records the command itself before it
  // answers 6A80.
  script().fallback = [this](const Bytes& c) {
    sim.commands.push_back(c);
    return hex("6A 80");
  };
  EXPECT_EQ(card->GPInstall(0x04, 0x00, data.data(), 300), SC_CardStatus(0x6A80));
  // One recorded command shows that the remaining 45 bytes were held back after the refusal.
  EXPECT_EQ(sim.commands.size(), 1u);
}

// The value FF stands for an absent key identifier or version, and its object is then left out
// instead of being sent empty. So 01 with FF gives just D0 01 01, and FF twice gives a command
// with length 00. Deleting related objects as well changes P2 to 80.
TEST_F(GpContent, DeleteCommands)
{
  struct Case {
    const char* what;
    std::function<long(SCCard_GlobalPlatform&)> call;
    const char* apdu;
  } cases[] = {
      {"key id and version absent: empty data", [](SCCard_GlobalPlatform& c) { return c.GPDeleteKey(0xFF, 0xFF); },
       "80 E4 00 00 00"},
      {"key id only", [](SCCard_GlobalPlatform& c) { return c.GPDeleteKey(0x01, 0xFF); }, "80 E4 00 00 03 D0 01 01"},
      {"key id and version", [](SCCard_GlobalPlatform& c) { return c.GPDeleteKey(0x01, 0x20); },
       "80 E4 00 00 06 D0 01 01 D2 01 20"},
      {"applet", [](SCCard_GlobalPlatform& c) { return c.GPDeleteApplet(kApp.data(), 8); },
       "80 E4 00 00 0A 4F 08 A0 00 00 00 62 01 01 01"},
      {"with related objects", [](SCCard_GlobalPlatform& c) { return c.GPDeleteByAID(kElf.data(), 6, true); },
       "80 E4 00 80 08 4F 06 A0 00 00 00 62 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim.commands.clear();
    EXPECT_EQ(c.call(*card), SC_OK);
    EXPECT_EQ(sent(), std::vector<std::string>{toHex(hex(c.apdu))});
  }
}

// Builds one registry entry as the card sends it in TLV form: identifier, life cycle state and
// privileges inside an E3 object. The braces in Bytes{life} matter, since parentheses would make a
// vector of that many zero bytes.
Bytes entry(const Bytes& aid, unsigned char life)
{
  return tlv(0xE3, cat({tlv(0x4F, aid), tlv(0x9F70, Bytes{life}), tlv(0xC5, hex("00"))}));
}

TEST_F(GpContent, GetStatusPagesUntilTheCardIsDone)
{
  // The last identifier byte is the entry's index, which lets the loop below check that the order
  // survives the page borders.
  for (int i = 0; i < 5; ++i)
    sim.entries.push_back(entry(cat({hex("A0 00 00 00 62"), Bytes{static_cast<unsigned char>(i)}}), 0x07));
  sim.pageSize = 2;
  SCFileHeader_GlobalPlatformList list;
  ASSERT_EQ(card->GPGetStatus(SCCard_GlobalPlatform::GS_APPLICATIONS, nullptr, 0, list, nullptr, true), SC_OK);
  // Five entries at two per page arrive as 2, 2 and 1, hence three commands. The first has P2 02
  // and the following ones 03, which asks for the next page with the same search criterion.
  EXPECT_EQ(sent(), (std::vector<std::string>{"80 F2 40 02 02 4F 00", "80 F2 40 03 02 4F 00", "80 F2 40 03 02 4F 00"}));
  ASSERT_EQ(list.GetCount(), 5);
  int i = 0;
  // GetNext returns the entry at p and moves p on, so the loop header advances only the index.
  // After the last entry p is null.
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr; ++i) {
    SCFileHeader_GlobalPlatform* e = SCFileHeader_GlobalPlatformList::GetNext(p);
    unsigned short n = 0;
    const unsigned char* aid = e->GetAid(&n);
    ASSERT_NE(aid, nullptr);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(aid[5], i);
    EXPECT_EQ(e->GetGPLifeCycleState(), 0x07);
  }
  // Entry 3 arrived on the second page, so finding it shows that the pages were joined into one
  // list.
  Bytes want = cat({hex("A0 00 00 00 62"), Bytes{3}});
  EXPECT_NE(list.FindByAid(want.data(), 6, false, nullptr), nullptr);
}

TEST_F(GpContent, GetStatusLegacyFormatAndCriteria)
{
  // Two raw entries, the second an executable load file with one module.
  script().fallback = [this](const Bytes& c) {
    // The first entry reads as length 07, seven identifier bytes, state 0F and privileges 9E. The
    // second has length 05, state 01 and privileges 00, followed by the module count 01 and a
    // module identifier of length 06. The count exists only in answers about load files with
    // modules, so the request type 10 decides how the bytes are read.
    sim.commands.push_back(c);
    return hex("07 A0 00 00 01 51 00 00 0F 9E 05 A0 00 00 00 62 01 00 01 06 A0 00 00 00 62 01 90 00");
  };
  SCFileHeader_GlobalPlatformList list;
  unsigned int count = 0;
  ASSERT_EQ(card->GPGetStatus(0x10, 0x00, kSd.data(), 7, &list, &count, nullptr), SC_OK);
  EXPECT_EQ(sent(), std::vector<std::string>{"80 F2 10 00 09 4F 07 A0 00 00 01 51 00 00"});
  ASSERT_EQ(count, 2u);
  __ListPosition* p = list.GetHeadPosition();
  SCFileHeader_GlobalPlatform* first = SCFileHeader_GlobalPlatformList::GetNext(p);
  // Only the low byte 9E comes from the card's answer. The two higher bytes are supplied on the
  // host side, because the raw format has a single privilege byte.
  EXPECT_EQ(first->GetGPPrivileges(true), 0x80FE9Eu);
  SCFileHeader_GlobalPlatform* second = SCFileHeader_GlobalPlatformList::GetNext(p);
  unsigned short n = 0;
  ASSERT_NE(second->GetGPExeModuleAid(&n, 0), nullptr);
  EXPECT_EQ(n, 6);

  // Without a count only the first entry is handed out.
  SCFileHeader_GlobalPlatformList one;
  ASSERT_EQ(card->GPGetStatus(0x10, 0x00, nullptr, 0, &one, nullptr, nullptr), SC_OK);
  EXPECT_EQ(one.GetCount(), 1);

  // Criteria in TLV form: their own 4F object is left out.
  SCFileHeader criteria(SC_FH_SEQUENCE);
  // The identifier criterion is already built from the separate arguments, here null and 0, which
  // gives 4F 00. Copying the 4F 02 AA BB as well would send the tag twice, so only 5C 01 4F is
  // appended and the length is 05.
  Bytes crit = hex("4F 02 AA BB 5C 01 4F");
  ASSERT_TRUE(criteria.SetHeaderData(crit.data(), static_cast<unsigned int>(crit.size())));
  sim.commands.clear();
  SCFileHeader_GlobalPlatformList more;
  card->GPGetStatus(0x10, 0x00, nullptr, 0, &more, &count, &criteria);
  EXPECT_EQ(sent(), std::vector<std::string>{"80 F2 10 00 05 4F 00 5C 01 4F"});
}

TEST_F(GpContent, GetStatusRefusesBadAnswersAndEndlessPaging)
{
  // In the first row E3 announces 5 bytes but only 3 precede the status word. In the third the
  // card promises more data without delivering an entry, and following it would make no progress.
  struct Case {
    const char* what;
    const char* answer;
    long result;
  } cases[] = {
      {"entry cut short", "E3 05 4F 03 A0 90 00", SC_E_INVALID_DATA_FORMAT},
      {"raw AID length 04", "04 A0 00 00 01 07 00 90 00", SC_E_INVALID_DATA_FORMAT},
      {"6310 without entries", "63 10", SC_E_INVALID_DATA_FORMAT},
      {"refused", "6A 88", SC_CardStatus(0x6A88)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string answer = c.answer;
    // The one raw answer is recognised by its leading 04, and the call then asks for the raw
    // format instead of TLV. Passing 0 to rfind limits the search to the start of the text.
    bool raw = answer.rfind("04", 0) == 0;
    // The answer is captured by value because the lambda stays installed after this iteration's
    // string is gone.
    script().fallback = [answer](const Bytes&) { return hex(answer); };
    SCFileHeader_GlobalPlatformList list;
    EXPECT_EQ(card->GPGetStatus(SCCard_GlobalPlatform::GS_APPLICATIONS, nullptr, 0, list, nullptr, !raw), c.result);
    // A failed call must leave the list empty, so a caller never sees entries from a broken
    // answer.
    EXPECT_EQ(list.GetCount(), 0);
  }
  // A card that pages for ever with entries is stopped after 256 rounds.
  size_t rounds = 0;
  script().fallback = [&rounds](const Bytes&) {
    // Each answer holds a valid entry and the status 6310, so neither an empty page nor a format
    // error can end the loop. Only the limit on the number of rounds does.
    ++rounds;
    return hex("E3 03 4F 01 AA 63 10");
  };
  SCFileHeader_GlobalPlatformList list;
  EXPECT_EQ(card->GPGetStatus(SCCard_GlobalPlatform::GS_APPLICATIONS, nullptr, 0, list, nullptr, true),
            SC_E_INVALID_DATA_FORMAT);
  EXPECT_EQ(rounds, 256u);
}

// ---- PUT KEY -------------------------------------------------------------------

TEST_F(GpContent, PutKeyEncryptsWithTheDekAndChecksTheCheckValue)
{
  dekContext(true);
  const Bytes key = hex("11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00");
  long r = card->GPPut3DesKey(0x00, 0x01, 0x21, key.data(), 0);
  // On success the driver returns the key version, 21 here, and not SC_OK.
  EXPECT_EQ(r, 0x21);
  ASSERT_EQ(sim.commands.size(), 1u);
  // The expected bytes come from openssl and not from the driver's own cipher. The key is
  // encrypted under the DEK, while the check value is the first three bytes of a zero block
  // encrypted under the new key itself.
  const Bytes encrypted = opensslDesEde(sim.dek, key);
  const Bytes kcv = opensslDesEde(key, Bytes(8, 0));
  ASSERT_EQ(encrypted.size(), 16u);
  ASSERT_EQ(kcv.size(), 8u);
  // The length 17 is 23 bytes: version, type, key length, 16 encrypted bytes, the check value
  // length and its 3 bytes.
  Bytes want = cat({hex("80 D8 00 01 17 21 80 10"), encrypted, hex("03"), Bytes(kcv.begin(), kcv.begin() + 3)});
  EXPECT_EQ(toHex(sim.commands[0]), toHex(want));
  ASSERT_EQ(sim.keys.size(), 1u);
  // The simulator stores what it obtains by decrypting, so equality with the clear key proves that
  // both sides used the same DEK.
  EXPECT_EQ(toHex(sim.keys[0]), toHex(key));

  // The card answers another check value.
  sim.wrongKcv = true;
  EXPECT_EQ(card->GPPut3DesKey(0x00, 0x01, 0x21, key.data(), 0), SC_E_CARD_DATA_CHECK_FAILED);
}

TEST_F(GpContent, PutSecureChannelKeysSendsThreeFieldsAndChecksEach)
{
  dekContext(true);
  // Each key counts from a different start, so the third stored key cannot be mistaken for one of
  // the others.
  const Bytes k1 = hex("*16@1"), k2 = hex("*16@32"), k3 = hex("*16@64");
  EXPECT_EQ(card->GPPutSecureChannelKeys(0x00, 0x30, SCCard_GlobalPlatform::KT_DES_IMPLICIT, k1.data(), k2.data(),
                                         k3.data(), SCCard_GlobalPlatform::KF_MORE_KEYS),
            0x30);
  ASSERT_EQ(sim.commands.size(), 1u);
  // P1 80 comes from the more-keys flag, and P2 81 is key identifier 01 with the bit for several
  // keys. The length 43 is 67 bytes: one version byte and three fields of 22.
  EXPECT_EQ(toHex(Bytes(sim.commands[0].begin(), sim.commands[0].begin() + 5)), "80 D8 80 81 43");
  ASSERT_EQ(sim.keys.size(), 3u);
  EXPECT_EQ(toHex(sim.keys[2]), toHex(k3));
  sim.wrongKcv = true;
  EXPECT_EQ(card->GPPutSecureChannelKeys(0x00, 0x30, SCCard_GlobalPlatform::KT_DES_IMPLICIT, k1.data(), k2.data(),
                                         k3.data(), 0),
            SC_E_CARD_DATA_CHECK_FAILED);
  // The middle key is missing, and a set of three is accepted only as a whole.
  EXPECT_EQ(card->GPPutSecureChannelKeys(0x00, 0x30, 0x80, k1.data(), nullptr, k3.data(), 0), SC_E_BAD_PARAMS);
}

TEST_F(GpContent, PutKeyNeverSendsAKeyInClearWhenEncryptionIsAsked)
{
  const Bytes key = hex("*16");
  struct Case {
    const char* what;
    int context;  // 0 none, 1 without DEK
    // The two-bit values in the row texts sit at bits 2 and 3 of flags: 01 is 04, 10 is 08 and 11
    // is 0C. Only 10 allows the key to go out in clear, and the other settings used here need a
    // DEK.
    unsigned int type, flags;
    long result;
  } cases[] = {
      {"no context, DES type, flags 00", 0, 0x80, 0x00, SC_E_BAD_USAGE},
      {"no context, flags 01 (always encrypted)", 0, 0xA1, 0x04, SC_E_BAD_USAGE},
      {"context without DEK, flags 11", 1, 0x82, 0x0C, SC_E_BAD_USAGE},
      {"context without DEK, flags 01", 1, 0x80, 0x04, SC_E_BAD_USAGE},
      {"key length not a multiple of 8", 1, 0x80, 0x08, SC_E_BAD_PARAMS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The context of the previous row is dropped first. Otherwise a row that wants none would run
    // with the one left behind.
    card->DestroySMContext();
    if (c.context == 1)
      dekContext(false);
    sim.commands.clear();
    // The row expecting SC_E_BAD_PARAMS gets 12 bytes, which is not a multiple of the 8-byte
    // cipher block. Its flags ask for no encryption, so the missing DEK cannot be what stops it.
    unsigned short len = c.result == SC_E_BAD_PARAMS ? 12 : 16;
    EXPECT_EQ(card->GPPutKey(0x00, 0x01, 0x21, c.type, key.data(), len, c.flags), c.result);
    EXPECT_TRUE(sim.commands.empty());
  }
}

TEST_F(GpContent, KeyDataFieldFormats)
{
  const Bytes key = hex("*16@16");
  unsigned char field[64];
  const unsigned char* kcv = nullptr;
  // Flags 10: never encrypted; an RSA modulus gets no check value; extended format with usage and access.
  long n = card->GPWriteKeyDataField(field, sizeof field, SCCard_GlobalPlatform::KT_EXTENDED | 0xA1, key.data(), 16,
                                     0x08, &kcv, 0x82, 0x01);
  ASSERT_GT(n, 0);
  // FF marks the extended form, followed by the type A1, the length 10 and the key. The 00 says
  // that there is no check value, and then usage 82 and access 01 each follow a length byte of 01.
  EXPECT_EQ(toHex(field, static_cast<size_t>(n)), toHex(cat({hex("FF A1 10"), key, hex("00 01 82 01 01")})));
  EXPECT_EQ(kcv, nullptr);
  // Plain DES key with its check value (flags 10), and a field that does not fit.
  n = card->GPWriteKeyDataField(field, sizeof field, 0x80, key.data(), 16, 0x08, &kcv, -1, -1);
  ASSERT_EQ(n, 2 + 16 + 4);
  // The check value pointer refers into the caller's buffer and not to a copy: 2 header bytes, 16
  // key bytes and one length byte put it at offset 19. It is valid only as long as field is left
  // alone.
  ASSERT_EQ(kcv, field + 19);
  const Bytes check = opensslDesEde(key, Bytes(8, 0));
  ASSERT_EQ(check.size(), 8u);
  EXPECT_EQ(toHex(kcv, 3), toHex(Bytes(check.begin(), check.begin() + 3)));
  // 22 is exactly the length returned above and is still refused, so a caller has to offer more
  // room than the finished field takes.
  EXPECT_EQ(card->GPWriteKeyDataField(field, 22, 0x80, key.data(), 16, 0x08, &kcv, -1, -1), SC_E_INSUFFICIENT_BUFFER);
  // Check value asked for a non-DES type.
  EXPECT_EQ(card->GPWriteKeyDataField(field, sizeof field, 0xA0, key.data(), 16, 0x09, &kcv, -1, -1),
            SC_E_UNIMPLEMENTED_FEATURE);
}

TEST_F(GpContent, KeysAndInstallDataAreMaskedInTheLog)
{
  dekContext(true);
  card->SetLogFlags(SCCard::LOG_APDU);
  startLog();
  // A repeated byte is used so that the search for three of them in a row finds a leaked piece of
  // the key wherever it starts.
  const Bytes key = hex("5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A");
  // The key goes out unencrypted in this test, so the simulator has to be told not to decrypt it
  // before the check value is formed.
  sim.plainKeys = true;
  ASSERT_EQ(card->GPPutKey(0x00, 0x01, 0x21, 0x80, key.data(), 16, 0x08), 0x21);  // sent in clear (flags 10)
  ASSERT_EQ(card->GPInstallForInstall(nullptr, 0, nullptr, 0, kApp.data(), 8, 0, hex("C9 04 5A 5A 5A 5A").data(), 6,
                                      nullptr, 0, false),
            SC_OK);
  bool sawPutKey = false;
  for (std::string line : logLines()) {
    // Lower case makes the search independent of how the log writes hex digits. The cast to
    // unsigned char is needed because tolower is undefined for negative values other than EOF.
    for (char& ch : line)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(line.find("5a 5a 5a"), std::string::npos) << line;
    // Without this flag the test would also pass on an empty log. The command header has to be
    // visible while the key data is not.
    sawPutKey = sawPutKey || line.find("80 d8 00 01") != std::string::npos;
  }
  EXPECT_TRUE(sawPutKey);
}

TEST_F(GpContent, SetStatusManageChannelAndSecureChannelCommands)
{
  EXPECT_EQ(card->GPSetStatus(SCCard_GlobalPlatform::ST_ISD, 0x0F, nullptr, 0), SC_OK);
  // Opening a channel returns the number the card assigned, read as one byte, hence the trailing
  // 01 in the command. Closing sends no expected length and returns 0.
  EXPECT_EQ(card->GPManageChannel(0x00, 0x00), 1);
  EXPECT_EQ(card->GPManageChannel(0x80, 0x01), 0);
  EXPECT_EQ(sent(), (std::vector<std::string>{"80 F0 80 0F", "00 70 00 00 01", "00 70 80 01"}));
  sim.commands.clear();
  Bytes crypt = hex("*8"), mac = hex("*8@8");
  // The cryptogram and MAC are just counted bytes that a real check would reject, so a fallback
  // accepting everything takes the simulator's place.
  script().fallback = [this](const Bytes& c) {
    sim.commands.push_back(c);
    return hex("90 00");
  };
  // With a MAC the class byte is 84 and the data is cryptogram followed by MAC, 16 bytes. Without
  // one it is 80 with 8 bytes. The security level goes into P1. The third call lacks a cryptogram
  // and adds nothing to the record.
  EXPECT_EQ(card->GPExternalAuthenticate(SCSmCtx::level_cmac, crypt.data(), 8, mac.data(), 8), SC_OK);
  EXPECT_EQ(card->GPExternalAuthenticate(SCSmCtx::level_none, crypt.data(), 8, nullptr, 0), SC_OK);
  EXPECT_EQ(card->GPExternalAuthenticate(SCSmCtx::level_none, nullptr, 0, nullptr, 0), SC_E_BAD_PARAMS);
  EXPECT_EQ(sent(), (std::vector<std::string>{toHex(cat({hex("84 82 01 00 10"), crypt, mac})),
                                              toHex(cat({hex("80 82 00 00 08"), crypt}))}));
}

}  // namespace
