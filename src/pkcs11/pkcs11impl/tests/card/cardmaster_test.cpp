// The card manager's card-level helpers that need no card: master-file
// names, application names, PKCS#15 path comparisons, and the answers of the
// life-cycle and personalisation-agent operations without a card.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libpkcs15/asnpkcs15path.h"
#include "libpkcs15/asnpkcs15pinattributes.h"
#include "libpkcs15/scpkcs15err.h"
#include "libsmartcard/sc_fileheader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace {

TEST(CardMaster, MasterFileNames)
{
  struct Case {
    const char* name;  // null: a header without a name
    long master;
    long karven;
  };
  const Case cases[] = {
      {"KARVEN MASTER", 0, SC_E_CARD_UNSUPPORTED},
      {"KARVEN", SC_E_CARD_UNSUPPORTED, 0},
      {"KARVEN MASTE", SC_E_CARD_UNSUPPORTED, SC_E_CARD_UNSUPPORTED},   // a prefix is not the name
      {"KARVEN MASTER2", SC_E_CARD_UNSUPPORTED, SC_E_CARD_UNSUPPORTED},  // nor a longer name
      {"karven", SC_E_CARD_UNSUPPORTED, SC_E_CARD_UNSUPPORTED},          // bytes compare exactly
      {nullptr, SC_E_CARD_UNSUPPORTED, SC_E_CARD_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "<no name>");
    SCFileHeader h(0x6F);
    if (c.name) {
      ASSERT_TRUE(
          h.SetAid(reinterpret_cast<const unsigned char*>(c.name), static_cast<unsigned short>(std::strlen(c.name))));
    }
    EXPECT_EQ(SCardManager::IsMasterCardFileHeader(&h), c.master);
    EXPECT_EQ(SCardManager::IsKarvenFileHeader(&h), c.karven);
  }
  EXPECT_EQ(SCardManager::IsMasterCardFileHeader(nullptr), SC_E_CARD_UNSUPPORTED);
  EXPECT_EQ(SCardManager::IsMasterCardFileHeader(SCReaderInfo::MfHeaderNotPresent()), SC_E_CARD_UNSUPPORTED);
  EXPECT_EQ(SCardManager::karvenMasterMFDirNameLength, 13u);
  EXPECT_EQ(SCardManager::karvenMFDirNameLength, 6u);
}

TEST(CardMaster, ApplicationNames)
{
  struct Case {
    const char* name;
    std::string label;  // 32 bytes, or empty for no label
    const char* want;
  };
  const Case cases[] = {
      {"all blanks", std::string(32, ' '), "KARVEN"},
      {"three letters", "Abc" + std::string(29, ' '), "Abc"},
      {"full width", std::string(32, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {"inner NUL", std::string("ab\0cd", 5) + std::string(27, ' '), "ab_cd"},
      {"inner blank kept", "a b" + std::string(29, ' '), "a b"},
      {"no label", "", "KARVEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char out[40];
    std::memset(out, '#', sizeof out);
    buildAppName(out, c.label.empty() ? nullptr : reinterpret_cast<const unsigned char*>(c.label.data()));
    EXPECT_STREQ(out, c.want);
  }
}

// A path's octets with an optional index and length (-1: absent).
struct PathSpec {
  const char* bytes;
  int n, index, length;
};

void fill(ASNPkcs15Path& p, const PathSpec& s)
{
  const char* bytes = s.bytes;
  const int n = s.n, index = s.index, length = s.length;
  p.path.build(bytes, static_cast<unsigned long>(n));
  if (index >= 0) {
    const unsigned char b = static_cast<unsigned char>(index);
    p.index.buildNonNegative(&b, 1);
    p.wasIndex = true;
  }
  if (length >= 0) {
    const unsigned char b = static_cast<unsigned char>(length);
    p.length.buildNonNegative(&b, 1);
    p.wasLength = true;
  }
}

TEST(CardMaster, Pkcs15PathComparison)
{
  const char a[] = {'\x3F', '\x00', '\x50', '\x15'};
  const char b[] = {'\x3F', '\x00', '\x50', '\x16'};
  struct Case {
    const char* name;
    PathSpec x, y;
    bool plain, withIndex;
  };
  const Case cases[] = {
      {"same bytes", {a, 4, -1, -1}, {a, 4, -1, -1}, true, true},
      {"other bytes", {a, 4, -1, -1}, {b, 4, -1, -1}, false, false},
      {"shorter", {a, 2, -1, -1}, {a, 4, -1, -1}, false, false},
      {"index differs", {a, 4, 1, 10}, {a, 4, 2, 10}, true, false},
      {"missing index counts as 0", {a, 4, 0, 10}, {a, 4, -1, 10}, true, true},
      {"missing length counts as 0", {a, 4, 3, -1}, {a, 4, 3, 0}, true, true},
      {"length differs", {a, 4, 3, 5}, {a, 4, 3, 6}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASNPkcs15Path x, y;
    fill(x, c.x);
    fill(y, c.y);
    EXPECT_EQ(CompareAsnPkcs15Paths(x, y, false), c.plain);
    EXPECT_EQ(CompareAsnPkcs15Paths(x, y, true), c.withIndex);
    EXPECT_EQ(CompareAsnPkcs15Paths(y, x, true), c.withIndex);
  }
}

void setPinPath(ASNPkcs15PinAttributes& p, const char* bytes, int n)
{
  if (bytes) {
    p.path.path.build(bytes, static_cast<unsigned long>(n));
    p.wasPath = true;
  }
}

TEST(CardMaster, PinPathComparison)
{
  const char mf[] = {'\x3F', '\x00'};
  const char df[] = {'\x3F', '\x00', '\x50', '\x15'};
  const char other[] = {'\x3F', '\x00', '\x50', '\x16'};
  struct Case {
    const char* name;
    const char* x;
    int xn;
    const char* y;
    int yn;
    bool equal;
  };
  const Case cases[] = {
      {"no path and 3F00 are both unset", nullptr, 0, mf, 2, true},
      {"both without path", nullptr, 0, nullptr, 0, true},
      {"unset and a directory", mf, 2, df, 4, false},
      {"same directory", df, 4, df, 4, true},
      {"other directory", df, 4, other, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASNPkcs15PinAttributes x, y;
    setPinPath(x, c.x, c.xn);
    setPinPath(y, c.y, c.yn);
    EXPECT_EQ(ComparePinPaths(x, y), c.equal);
    EXPECT_EQ(ComparePinPaths(y, x), c.equal);
  }
}

TEST(CardMaster, OperationsWithoutACard)
{
  SCardManager& m = SCardManager::GetInstance();
  SCReaderInfo noReader("Nothing");
  const unsigned char key[48] = {};
  unsigned char buf[64];
  int type = -1;
  struct Case {
    const char* name;
    long got, want;
  };
  const Case cases[] = {
      {"life cycle, no record", m.GetCardLifeCycleState(nullptr, &type), SC_E_READER_NOT_FOUND},
      {"life cycle, no card", m.GetCardLifeCycleState(&noReader, &type), SC_E_NO_SMARTCARD},
      {"activate, no record", m.ActivateCard(nullptr, false), SC_E_READER_NOT_FOUND},
      {"activate, no card", m.ActivateCard(&noReader, true), SC_E_NO_SMARTCARD},
      {"agent, no record", m.AuthenticatePersonalizationAgent(nullptr, 0, key, 16, false), SC_E_READER_NOT_FOUND},
      {"agent, no card", m.AuthenticatePersonalizationAgent(&noReader, 0, key, 16, false), SC_E_UNSUPPORTED_FEATURE},
      {"agent authenticated, no card", SCardManager::IsPersonalizationAgentAuthenticated(&noReader),
       SC_E_PKCS15_NOT_LOGGED_IN},
      {"agent key, no record", SCardManager::GetPersonalizationAgentAuthKey(nullptr, buf, sizeof buf),
       SC_E_READER_NOT_FOUND},
      {"agent key, no card", SCardManager::GetPersonalizationAgentAuthKey(&noReader, buf, sizeof buf),
       SC_E_NO_SMARTCARD},
      {"forget agent, no card", SCardManager::ForgetPersonalizationAgentAuthentication(&noReader), SC_E_NO_SMARTCARD},
      {"diversification data", SCardManager::GetPersonalizationAgentKeyDiversificationData(&noReader, buf, 8, &type),
       SC_E_UNIMPLEMENTED_FEATURE},
      {"master file, no record", m.ReadMasterFileHeader(nullptr, false), SC_E_BAD_USAGE},
      {"master file, no reader", m.ReadMasterFileHeader(&noReader, true), SC_E_BAD_USAGE},
      {"serial number, no record", m.GetPhysicalCardSerialNumber(nullptr, buf, 8, false), SC_E_BAD_USAGE},
      {"refresh, no record", m.RefreshReaderInfo(nullptr, 0, false), SC_E_BAD_USAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  EXPECT_EQ(m.FindSoPinReference(nullptr, false), -1);
  EXPECT_EQ(m.FindSoPinReference(&noReader, true), -1);
  EXPECT_EQ(SCardManager::FindSoPinReferenceInMFHeader(nullptr), -1);
  EXPECT_EQ(SCardManager::FindSoPinReferenceInMFHeader(SCReaderInfo::MfHeaderNotPresent()), -1);
  SCFileHeader noPins(0x6F);
  EXPECT_EQ(SCardManager::FindSoPinReferenceInMFHeader(&noPins), -1);
  bool karven = true;
  EXPECT_EQ(SCardManager::IsKarvenToken(static_cast<const SCCardAppInfo*>(nullptr), &karven),
            SC_E_PKCS15_UNSUPPORTED_PROFILE);
  EXPECT_FALSE(SCardManager::IsNovariApp(nullptr));
}

}  // namespace
