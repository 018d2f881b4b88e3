// The utility service's module, slot and token operations. SoftHSM with two
// tokens and its free slot, checked against what `pkcs11-tool -L` lists; the
// scripted fake module for what no real token answers (no reader, failing
// listings and readings, PIN answers, two cards), also under the suite's
// module name; a reader without a card, by the slot listing of the loaded
// fake answered from the test.
#include <dlfcn.h>

#include <QStringList>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cards/Pkcs11Utils.h"
#include "gui_support.h"
#include "softhsm_fixture.h"
#include "src/pkcs11/pkcs11.h"
#include "src/pkcs11/pkcs11dev.h"

namespace {

using cardtest::kSoftHsm;
constexpr const char* kSoPin = "12345678";
constexpr const char* kAlphaPin = "123456";
const QString kHsmPath = QString::fromLatin1(kSoftHsm);
const QString kFakePath = QString::fromLatin1(FAKEP11_PATH);
const QString kAlpha = QStringLiteral("alpha");
// The blank and the non-ASCII letters are deliberate test data: the label has to be quoted in the
// shell commands below and must survive as UTF-8 on its way through both programs.
const QString kBeta = QString::fromUtf8("beta żółw");

// A slot with a token as `pkcs11-tool -L` shows it.
struct ListedToken {
  // The order matters: parseSlots starts an entry by aggregate initialisation with the slot
  // description first and the other four empty.
  QString slotDescription, label, manufacturer, model, serial;
};

// Parses `pkcs11-tool -L`: every "Slot N (0x..): description" line starts a
// slot; its token lines follow ("token state: uninitialized" names no label).
std::vector<ListedToken> parseSlots(const std::string& text)
{
  std::vector<ListedToken> out;
  std::istringstream in(text);
  std::string line;
  // Cuts at the first colon only, so a value that itself contains a colon stays whole. "  token
  // label : alpha" gives "alpha".
  auto value = [](const std::string& l) {
    const std::size_t colon = l.find(':');
    return QString::fromUtf8(l.substr(colon + 1).c_str()).trimmed();
  };
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // Lines before the first slot, such as the listing's heading, are passed over because `out` is
    // still empty.
    if (line.rfind("Slot ", 0) == 0) {
      const std::size_t at = line.find("): ");
      out.push_back({QString::fromUtf8(line.substr(at + 3).c_str()).trimmed(), {}, {}, {}, {}});
    } else if (!out.empty()) {
      // Trimmed twice: first the indentation of the line, then the padding between the key and its
      // colon. Keys that are not named below are ignored.
      const std::string key = QString::fromUtf8(line.c_str()).trimmed().section(QLatin1Char(':'), 0, 0).trimmed()
                                  .toStdString();
      if (key == "token label")
        out.back().label = value(line);
      else if (key == "token manufacturer")
        out.back().manufacturer = value(line);
      else if (key == "token model")
        out.back().model = value(line);
      else if (key == "serial num")
        out.back().serial = value(line);
    }
  }
  return out;
}

// Every test ends with no module of the utility service or the core loaded.
class Pkcs11Base : public guitest::GuiTest {
protected:
  void TearDown() override
  {
    // The service is a singleton that outlives the fixture, so a module or selected slot left here
    // would be found by the next test. It lets go of its module before the core drops the handles.
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
    guitest::GuiTest::TearDown();
  }
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
};

// SoftHSM: "alpha" holds a key pair, "beta żółw" a key pair and a
// certificate, "gamma" nothing, and the free slot's token is not initialised
// (no session opens on it).
class Pkcs11Tokens : public Pkcs11Base {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    cardtest::softHsmHome(dir, conf);
    if (HasFatalFailure() || IsSkipped())
      return;
    const std::string tool = std::string("pkcs11-tool --module ") + kSoftHsm;
    // The commands build on each other: a token must exist before a login on it, c.key and c.der
    // before the certificate is written. An empty result means that all of them succeeded;
    // otherwise it is printed as the reason.
    const std::string failed = suitetest::runAll(
        dir, {std::string("softhsm2-util --init-token --free --label alpha --so-pin ") + kSoPin + " --pin " +
                  kAlphaPin,
              std::string("softhsm2-util --init-token --free --label 'beta żółw' --so-pin ") + kSoPin +
                  " --pin 654321",
              std::string("softhsm2-util --init-token --free --label gamma --so-pin ") + kSoPin + " --pin 111111",
              tool + " --token-label alpha --login --pin " + kAlphaPin +
                  " --keypairgen --key-type EC:prime256v1 --label k1 --id 01",
              tool + " --token-label 'beta żółw' --login --pin 654321 --keypairgen --key-type EC:prime256v1 "
                     "--label k2 --id 02",
              "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout c.key -subj /CN=beta "
              "-days 30 -outform DER -out c.der",
              tool + " --token-label 'beta żółw' --login --pin 654321 --write-object c.der --type cert "
                     "--label c2 --id 02"});
    ASSERT_TRUE(failed.empty()) << failed;
    std::string listing;
    ASSERT_TRUE(suitetest::run(dir, tool + " -L", listing)) << listing;
    listed = parseSlots(listing);
    // Three tokens made above plus the uninitialised one that SoftHSM offers in a free slot.
    ASSERT_EQ(4u, listed.size()) << listing;
    // The module orders its slots by its own rule, not by creation.
    for (std::size_t i = 0; i < listed.size(); ++i) {
      // Only the label tells the slots apart. A token without one is the uninitialised token, and
      // "gamma" falls through on purpose because no test needs its index.
      if (listed[i].label == kAlpha)
        alpha = static_cast<int>(i);
      else if (listed[i].label == kBeta)
        beta = static_cast<int>(i);
      else if (listed[i].label.isEmpty())
        freeSlot = static_cast<int>(i);
    }
    // The three start at -1 and are later cast to std::size_t to index `listed`, so an index that
    // was not found must stop the set-up here.
    ASSERT_TRUE(alpha >= 0 && beta >= 0 && freeSlot >= 0) << listing;
    // Loaded only now, after the other programs have finished writing, so that the module starts
    // with the complete set of tokens and objects.
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(kHsmPath));
  }
  void TearDown() override
  {
    // The module is released while its SoftHSM configuration is still in force; only then is the
    // environment put back by dropping `conf`.
    Pkcs11Base::TearDown();
    conf.reset();
  }

  suitetest::ScratchDir dir;
  std::unique_ptr<suitetest::EnvScope> conf;
  std::vector<ListedToken> listed;
  int alpha = -1, beta = -1, freeSlot = -1;  // their indexes in `listed`
};

TEST_F(Pkcs11Tokens, SlotsAndTokensAreThoseThatPkcs11ToolLists)
{
  // Starts at a value no listing gives, so that an output left unwritten shows.
  int count = -1;
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.initSlots(count));
  EXPECT_EQ(static_cast<int>(listed.size()), count);
  // Both counts take in the slot whose token is not initialised, giving 4, while the token list
  // below describes only the 3 usable ones.
  EXPECT_EQ(static_cast<int>(listed.size()), p11.getTokenCount());

  QList<TokenDescription> tokens;
  tokens.append(TokenDescription());  // the list is appended to
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenList(tokens, false, false));
  // The free slot's token is left out: no session opens on it.
  ASSERT_EQ(static_cast<int>(listed.size()), tokens.size());
  // Index 0 is the empty entry put in before the call. With the three tokens after it the list has
  // four entries, which equals the number of slots only by coincidence.
  int next = 1;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (static_cast<int>(i) == freeSlot)
      continue;
    const TokenDescription& t = tokens[next++];
    EXPECT_EQ(listed[i].slotDescription, t.slotDescription) << i;
    // slotIndex is the position in the module's full slot listing, not in this list. Once the free
    // slot has been passed over, the two no longer run in step.
    EXPECT_EQ(static_cast<int>(i), t.slotIndex);
    EXPECT_EQ(kHsmPath, t.libraryPath);
    EXPECT_FALSE(t.cloudToken);
    EXPECT_FALSE(t.agentAuthenticated);
    EXPECT_FALSE(t.notActivated);
    EXPECT_EQ(listed[i].label, t.label);
    EXPECT_EQ(listed[i].manufacturer, t.manufacturerId);
    EXPECT_EQ(listed[i].model, t.model);
    EXPECT_EQ(listed[i].serial, t.serialNumber);
  }
}

TEST_F(Pkcs11Tokens, TokenListFiltersByPublicKeyAndCertificate)
{
  struct Case {
    // The first flag keeps only tokens with a public key, the second only tokens without a
    // certificate, and both together must hold. "alpha" passes both, "beta żółw" fails the second
    // because of its certificate, and "gamma" fails the first because it is empty.
    bool publicKey, noCertificate;
    QStringList labels;
  };
  const QString gamma = QStringLiteral("gamma");
  // Sorted labels: the module orders its slots by its own rule.
  const Case cases[] = {{false, false, {kAlpha, kBeta, gamma}},
                        {true, false, {kAlpha, kBeta}},
                        {false, true, {kAlpha, gamma}},
                        {true, true, {kAlpha}}};
  for (const Case& c : cases) {
    QList<TokenDescription> tokens;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenList(tokens, c.publicKey, c.noCertificate));
    QStringList labels;
    for (const TokenDescription& t : tokens)
      labels << t.label;
    // The expected lists above are written in sorted order too, so the comparison does not depend
    // on the order of the slots.
    labels.sort();
    EXPECT_EQ(c.labels, labels) << c.publicKey << c.noCertificate;
  }
}

TEST_F(Pkcs11Tokens, SlotFoundByTheFourTokenStrings)
{
  QList<TokenDescription> tokens;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenList(tokens, false, false));
  ASSERT_EQ(3, tokens.size());

  TokenDescription second = tokens[1];
  // Index and description are spoilt in the copy, so they can only become right again by a search
  // over the label, serial number, model and manufacturer.
  second.slotIndex = 0;
  second.slotDescription.clear();
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.setSlotInfoForTokenDescription(second));
  EXPECT_EQ(tokens[1].slotIndex, second.slotIndex);
  EXPECT_EQ(tokens[1].slotDescription, second.slotDescription);
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.setSelectedSlot(second));
  EXPECT_EQ(tokens[1].slotIndex, p11.selectedSlotIndex());

  // One string different: nothing found, nothing changed, still 0.
  TokenDescription other = tokens[1];
  other.model = QStringLiteral("SoftHSM v3");
  // With four slots an index of 7 cannot come from a search, so finding it unchanged proves that
  // nothing was written.
  other.slotIndex = 7;
  // P11R_OK is returned although no token matches. The code alone does not tell a caller whether
  // the description was filled in.
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.setSlotInfoForTokenDescription(other));
  EXPECT_EQ(7, other.slotIndex);
  TokenDescription first = tokens[0];
  // Moves the selection from the second token to the first, so that the call with the unknown
  // token can be seen to leave it there.
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.setSelectedSlot(first));
  EXPECT_EQ(tokens[0].slotIndex, p11.selectedSlotIndex());
  // A token that is not found is again no error here, and the earlier selection stays in force.
  // Operations that follow would work on that slot.
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.setSelectedSlot(other));
  EXPECT_EQ(tokens[0].slotIndex, p11.selectedSlotIndex());
}

TEST_F(Pkcs11Tokens, TokenFoundByItsStrings)
{
  struct Case {
    const char* what;
    QString label, serial, slotDescription, model, maker;
    int code;
    int slot;  // selected and filled in; -1: all five emptied
  };
  const ListedToken& b = listed[static_cast<std::size_t>(beta)];
  const ListedToken& first = listed[0];
  // An empty string means "any", and the given ones must all match exactly, case included. With no
  // criterion at all several tokens give P11R_MORE_THAN_ONE_CARD, yet the first is still selected
  // and filled in. A single criterion is enough to avoid that code: the manufacturer fits several
  // tokens and the first is taken with 0.
  const Case cases[] = {
      {"noCriteriaTakesTheFirstOfSeveral", {}, {}, {}, {}, {}, Pkcs11Utils::P11R_MORE_THAN_ONE_CARD, 0},
      {"byLabel", kBeta, {}, {}, {}, {}, 0, beta},
      {"byAllFive", b.label, b.serial, b.slotDescription, b.model, b.manufacturer, 0, beta},
      {"byMakerTakesTheFirstMatch", {}, {}, {}, {}, QStringLiteral("SoftHSM project"), 0, 0},
      {"bySlotDescriptionOfTheFreeSlot", {}, {}, listed[static_cast<std::size_t>(freeSlot)].slotDescription, {}, {},
       0, freeSlot},
      {"byTheFirstSerial", {}, first.serial, {}, {}, {}, 0, 0},
      {"unknownSerial", {}, QStringLiteral("0000000000000000"), {}, {}, {}, Pkcs11Utils::P11R_NO_CARD, -1},
      {"labelWithAnotherModel", kAlpha, {}, {}, QStringLiteral("SoftHSM"), {}, Pkcs11Utils::P11R_NO_CARD, -1},
      {"caseCounts", QStringLiteral("ALPHA"), {}, {}, {}, {}, Pkcs11Utils::P11R_NO_CARD, -1},
  };
  for (const Case& c : cases) {
    // The selection starts elsewhere, so that taking a slot shows.
    QString l, s, d, m, f;
    // The call by index selects its slot. Slot 3 is used unless the case itself expects 3, and
    // then slot 2, so the selection always has to move to reach the expected one.
    ASSERT_EQ(0, p11.getTokenInfo(c.slot == 3 ? 2 : 3, l, s, d, m, f));
    const int before = p11.selectedSlotIndex();
    // Fresh copies, because the five strings are criteria on the way in and results on the way
    // out.
    QString label = c.label, serial = c.serial, slot = c.slotDescription, model = c.model, maker = c.maker;
    EXPECT_EQ(c.code, p11.getTokenInfo(label, serial, slot, model, maker)) << c.what;
    if (c.slot < 0) {
      // A search without a match leaves the selection alone but empties the strings, the given
      // criterion included. A caller that needs its criteria afterwards must keep its own copy.
      EXPECT_EQ(before, p11.selectedSlotIndex()) << c.what;
      EXPECT_TRUE(label.isEmpty() && serial.isEmpty() && slot.isEmpty() && model.isEmpty() && maker.isEmpty())
          << c.what;
      continue;
    }
    EXPECT_EQ(c.slot, p11.selectedSlotIndex()) << c.what;
    const ListedToken& want = listed[static_cast<std::size_t>(c.slot)];
    EXPECT_EQ(want.slotDescription, slot) << c.what;
    // The listing shows no label or other token data for an uninitialised token, so for the free
    // slot only the description can be compared.
    if (!want.label.isEmpty()) {
      EXPECT_EQ(want.label, label) << c.what;
      EXPECT_EQ(want.serial, serial) << c.what;
      EXPECT_EQ(want.model, model) << c.what;
      EXPECT_EQ(want.manufacturer, maker) << c.what;
    }
  }
}

TEST_F(Pkcs11Tokens, TokenOfOneSlot)
{
  QString label, serial, slot, model, maker;
  // This form looks at one slot only. Empty strings accept whatever token is there, so several
  // tokens in the module are no obstacle.
  EXPECT_EQ(0, p11.getTokenInfo(beta, label, serial, slot, model, maker));
  EXPECT_EQ(kBeta, label);
  EXPECT_EQ(listed[static_cast<std::size_t>(beta)].serial, serial);
  EXPECT_EQ(listed[static_cast<std::size_t>(beta)].slotDescription, slot);
  EXPECT_EQ(beta, p11.selectedSlotIndex());

  QString name = kAlpha, s2, d2, m2, f2;
  // The slot exists, but the label given does not belong to its token. That counts as no card, and
  // the slot selected before stays selected.
  EXPECT_EQ(Pkcs11Utils::P11R_NO_CARD, p11.getTokenInfo(beta, name, s2, d2, m2, f2));
  EXPECT_EQ(beta, p11.selectedSlotIndex());
  // Set again because the refused call took the string by reference and may have changed it.
  name = kAlpha;
  EXPECT_EQ(0, p11.getTokenInfo(alpha, name, s2, d2, m2, f2));
  EXPECT_EQ(alpha, p11.selectedSlotIndex());
  EXPECT_EQ(listed[static_cast<std::size_t>(alpha)].serial, s2);
  // The valid indexes are 0 to 3: 4 is the first one past the end, and -1 must not be taken for
  // "any slot".
  for (int outside : {4, 5, -1}) {
    QString a, b, c, d, e;
    EXPECT_EQ(Pkcs11Utils::P11R_NO_CARD, p11.getTokenInfo(outside, a, b, c, d, e)) << outside;
  }
}

TEST_F(Pkcs11Tokens, LoginOnTheSelectedSlotAndOnAFurtherSession)
{
  QString l = kAlpha, s, d, m, f;
  ASSERT_EQ(0, p11.getTokenInfo(l, s, d, m, f));
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.login(QString::fromLatin1(kAlphaPin), CKU_USER));
  // A wrong PIN straight after a successful login must still be refused. An answer drawn from the
  // login state already reached would wrongly accept it.
  EXPECT_EQ(Pkcs11Utils::P11R_WRONG_PIN, p11.login(QStringLiteral("000000"), CKU_USER));

  unsigned long session = 0;
  // This form names the slot and hands the session to the caller, who has to give it back with
  // closeSession.
  ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.login(alpha, QString::fromLatin1(kAlphaPin), CKU_USER, &session));
  EXPECT_NE(0u, session);
  EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.closeSession(session));
  // A closed session cannot be closed again.
  EXPECT_EQ(Pkcs11Utils::P11R_GENERAL_ERROR, p11.closeSession(session));

  // Starts at a value other than 0, so that the 0 below shows the output being cleared. A refused
  // login leaves no handle for the caller to close.
  unsigned long refused = 99;
  EXPECT_EQ(Pkcs11Utils::P11R_WRONG_PIN, p11.login(alpha, QStringLiteral("999999"), CKU_USER, &refused));
  EXPECT_EQ(0u, refused);
}

// ---------------------------------------------------------------- fake module

// The fake module's script, reached through the exports of one loaded copy.
struct Fake {
  void* handle = nullptr;
  void (*reset)() = nullptr;
  void (*set)(const char*, unsigned long) = nullptr;
  unsigned long (*get)(const char*) = nullptr;

  ::testing::AssertionResult open(const std::string& path)
  {
    // The loader returns the copy already in memory for a path it knows, so the script set here
    // governs the module the service loads from that path. RTLD_LOCAL keeps the same export names
    // of the two copies from mixing.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
      return ::testing::AssertionFailure() << dlerror();
    reset = reinterpret_cast<void (*)()>(dlsym(handle, "fakep11_reset"));
    set = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(handle, "fakep11_set"));
    get = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(handle, "fakep11_get"));
    if (reset == nullptr || set == nullptr || get == nullptr)
      return ::testing::AssertionFailure() << "no script functions in " << path;
    // A copy that stayed loaded from an earlier test still has that test's knobs and counters.
    reset();
    return ::testing::AssertionSuccess();
  }
};

// The fake under its own name (another maker's module) and a copy named as
// the suite's module.
class Pkcs11Fake : public Pkcs11Base {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    karvenPath = dir.file("libkarvenp11.so");
    // A file of its own gives the second copy its own globals, so each of the two has a separate
    // script, and its name is what makes the service treat it as the suite's module.
    ASSERT_TRUE(suitetest::run(dir, std::string("cp '") + FAKEP11_PATH + "' '" + karvenPath + "'"));
    ASSERT_TRUE(fake.open(FAKEP11_PATH));
    ASSERT_TRUE(karven.open(karvenPath));
  }
  void TearDown() override
  {
    // The fake's copies stay loaded: what they hold stays reachable for the
    // leak checker.
    Pkcs11Base::TearDown();
  }

  suitetest::ScratchDir dir;
  std::string karvenPath;
  Fake fake, karven;
};

TEST_F(Pkcs11Fake, LoadingTheSamePathAgainKeepsTheModuleAndItsSession)
{
  ASSERT_EQ(0, p11.initLibrary(kFakePath));
  // Taken after the first load as the baseline. If the second call with the same path loaded the
  // module anew, this counter would rise.
  const unsigned long lists = fake.get("calls.C_GetFunctionList");
  int count = 0;
  ASSERT_EQ(0, p11.initSlots(count));
  ASSERT_EQ(0, p11.login(QStringLiteral("1234"), CKU_USER));
  const unsigned long closed = fake.get("calls.C_CloseSession");
  EXPECT_EQ(0, p11.initLibrary(kFakePath));
  EXPECT_EQ(lists, fake.get("calls.C_GetFunctionList"));
  EXPECT_EQ(closed, fake.get("calls.C_CloseSession"));
  // Another module: the device lets its session go and the fake is finalised.
  EXPECT_EQ(0, p11.initLibrary(QString::fromStdString(karvenPath)));
  // Exactly one more than before: the session opened for the login is closed once. The counter can
  // still be read after the service has dropped the module, because the test's own dlopen keeps
  // the copy in memory.
  EXPECT_EQ(closed + 1, fake.get("calls.C_CloseSession"));
  EXPECT_EQ(QString::fromStdString(karvenPath), p11.loadedLibraryPath());
  EXPECT_TRUE(p11.isKarvenModule());
}

TEST_F(Pkcs11Fake, EmptyPathLoadsNothing)
{
  // An empty path is a valid request to have no module, so it gives 0. The missing module shows
  // only in the calls that need one, and the same call unloads a module that was loaded before.
  EXPECT_EQ(0, p11.initLibrary(QString()));
  int count = 7;
  EXPECT_EQ(P11U_LOAD, p11.initSlots(count));
  // The 7 is overwritten, so a failed call does not leave an old count behind.
  EXPECT_EQ(0, count);
  ASSERT_EQ(0, p11.initLibrary(kFakePath));
  EXPECT_EQ(0, p11.initLibrary(QString()));
  EXPECT_TRUE(p11.loadedLibraryPath().isEmpty());
  EXPECT_EQ(P11U_LOAD, p11.initSlots(count));
  // -1 means that no module could be asked. A loaded module whose reader is empty gives 0.
  EXPECT_EQ(-1, p11.getTokenCount());
}

TEST_F(Pkcs11Fake, FailedLoadIsReportedAgainOnTheNextCall)
{
  const QString missing = QString::fromStdString(dir.file("libnone-p11.so"));
  // Two rounds, because a failed path must not be remembered as loaded. If it were, the second
  // call would take the shortcut for an unchanged path and answer 0.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(Pkcs11Utils::P11R_LIBRARY_INIT_ERROR, p11.initLibrary(missing)) << attempt;
    EXPECT_TRUE(p11.loadedLibraryPath().isEmpty());
    int count = 0;
    EXPECT_EQ(P11U_LOAD, p11.initSlots(count));
  }
  // A module that fails its C_GetFunctionList: the module's answer decides.
  fake.set("rv.C_GetFunctionList", CKR_HOST_MEMORY);
  // The library opens here but its entry function fails, which gives the general code and not
  // P11R_LIBRARY_INIT_ERROR as for a missing file.
  EXPECT_EQ(Pkcs11Utils::P11R_GENERAL_ERROR, p11.initLibrary(kFakePath));
  fake.set("rv.C_GetFunctionList", CKR_OK);
  fake.reset();
  // The same path loads once the module answers properly, so the failed attempt left nothing
  // behind that blocks it.
  EXPECT_EQ(0, p11.initLibrary(kFakePath));
}

TEST_F(Pkcs11Fake, SlotListings)
{
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, unsigned long>> script;
    int slots;       // initSlots
    int count;       // its count
    int list;        // getTokenList
    int info;        // getTokenInfo with five empty strings
  };
  // The calls judge the same state differently. Without a reader initSlots says so, while the two
  // token calls say that there is no card. When a slot or token cannot be read, getTokenList
  // leaves it out and still returns 0, whereas getTokenInfo reports the failure.
  const Case cases[] = {
      {"oneCard", {}, 0, 1, 0, 0},
      {"twoCards", {{"slots", 2}}, 0, 2, 0, Pkcs11Utils::P11R_MORE_THAN_ONE_CARD},
      {"noReader", {{"slots", 0}}, Pkcs11Utils::P11R_NO_READER, 0, Pkcs11Utils::P11R_NO_CARD,
       Pkcs11Utils::P11R_NO_CARD},
      {"listingFails", {{"rv.C_GetSlotList", CKR_DEVICE_ERROR}}, Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR, 0,
       Pkcs11Utils::P11R_GENERAL_ERROR, Pkcs11Utils::P11R_GENERAL_ERROR},
      {"tokenGone", {{"rv.C_GetTokenInfo", CKR_TOKEN_NOT_PRESENT}}, 0, 1, 0, Pkcs11Utils::P11R_NO_CARD},
      {"tokenUnreadable", {{"rv.C_GetTokenInfo", CKR_DEVICE_ERROR}}, 0, 1, 0, Pkcs11Utils::P11R_GENERAL_ERROR},
      {"slotUnreadable", {{"rv.C_GetSlotInfo", CKR_DEVICE_ERROR}}, 0, 1, 0, Pkcs11Utils::P11R_GENERAL_ERROR},
  };
  for (const Case& c : cases) {
    fake.reset();
    for (const auto& knob : c.script)
      fake.set(knob.first, knob.second);
    // Follows the knobs so that they already apply while the module is being loaded.
    ASSERT_EQ(0, p11.initLibrary(kFakePath)) << c.what;
    int count = -1;
    EXPECT_EQ(c.slots, p11.initSlots(count)) << c.what;
    EXPECT_EQ(c.count, count) << c.what;
    QList<TokenDescription> tokens;
    EXPECT_EQ(c.list, p11.getTokenList(tokens, false, false)) << c.what;
    QString l, s, d, m, f;
    EXPECT_EQ(c.info, p11.getTokenInfo(l, s, d, m, f)) << c.what;
    // Needed between the cases: initLibrary keeps a module whose path is unchanged, so the next
    // case would otherwise run on the state of this one.
    p11.deinitLibrary();
  }
}

// A reader without a card: the slot listing of the loaded module answers one
// slot, and none with a token present.
CK_RV emptyReaderSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
  // A caller asking for slots with a token gets none, one asking for all slots gets one. This
  // difference is what tells an empty reader from a missing one.
  const CK_ULONG n = tokenPresent ? 0 : 1;
  // Follows the two-step use of C_GetSlotList: a null list only asks for the number, and a list
  // that is too short gets the needed number back with an error. With room for 0 and one slot to
  // report, the count becomes 1 and nothing is written to the list.
  if (list != nullptr && *count < n) {
    *count = n;
    return CKR_BUFFER_TOO_SMALL;
  }
  if (list != nullptr && n == 1)
    list[0] = 10;
  *count = n;
  return CKR_OK;
}

TEST_F(Pkcs11Fake, ReaderWithoutACard)
{
  ASSERT_EQ(0, p11.initLibrary(kFakePath));
  std::shared_ptr<PKCS11LibInfo> record;
  // Gets the shared record of the module the service has just loaded. It has to come after
  // initLibrary, since before that there is no loaded record to change.
  ASSERT_TRUE(PKCS11Device::getHandle(FAKEP11_PATH, record));
  // Replaces one entry in the record's function table, so calls through that table reach the test
  // while everything else still goes to the fake. The change lives in the record and not in the
  // library.
  record->functions.C_GetSlotList = &emptyReaderSlotList;
  int count = -1;
  // Here a slot exists but holds no token, so the code is P11R_NO_CARD and not P11R_NO_READER, and
  // the count covers only slots with a token.
  EXPECT_EQ(Pkcs11Utils::P11R_NO_CARD, p11.initSlots(count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(0, p11.getTokenCount());
  QList<TokenDescription> tokens;
  EXPECT_EQ(Pkcs11Utils::P11R_NO_CARD, p11.getTokenList(tokens, false, false));
  EXPECT_TRUE(tokens.isEmpty());
  QString l, s, d, m, f;
  EXPECT_EQ(Pkcs11Utils::P11R_NO_CARD, p11.getTokenInfo(l, s, d, m, f));
  // Index 0 is refused too, although the reader has a slot: the index runs over slots that hold a
  // token.
  EXPECT_EQ(Pkcs11Utils::P11R_NO_CARD, p11.getTokenInfo(0, l, s, d, m, f));
}

TEST_F(Pkcs11Fake, TokenDataDecidesByTheModuleKind)
{
  // Another maker's module has no token data: a PIN to be changed marks a
  // card that is not activated yet.
  fake.set("token.flags.set", 0x00080000UL);
  ASSERT_EQ(0, p11.initLibrary(kFakePath));
  EXPECT_FALSE(p11.isKarvenModule());
  QList<TokenDescription> tokens;
  ASSERT_EQ(0, p11.getTokenList(tokens, false, false));
  ASSERT_EQ(1, tokens.size());
  // Set from the token flags alone. For a module of this kind nothing else could tell that the
  // card still waits for its activation.
  EXPECT_TRUE(tokens[0].notActivated);
  EXPECT_FALSE(tokens[0].cloudToken);
  EXPECT_EQ(QStringLiteral("fake token"), tokens[0].label);
  EXPECT_EQ(QStringLiteral("0001"), tokens[0].serialNumber);
  EXPECT_EQ(QStringLiteral("Fake reader"), tokens[0].slotDescription);
  EXPECT_EQ(kFakePath, tokens[0].libraryPath);

  // The suite's module without its token-data function: the token is left out.
  ASSERT_EQ(0, p11.initLibrary(QString::fromStdString(karvenPath)));
  EXPECT_TRUE(p11.isKarvenModule());
  // getTokenList appends, so the token found through the first module has to go before the list
  // can be seen to stay empty.
  tokens.clear();
  // Leaving out a token is no error: the result is 0 with an empty list, and a caller must look at
  // the list itself.
  EXPECT_EQ(0, p11.getTokenList(tokens, false, false));
  EXPECT_TRUE(tokens.isEmpty());
  // Shows that the token was found and a session opened for it, so the list is not empty merely
  // because the module was never asked.
  EXPECT_GE(karven.get("calls.C_OpenSession"), 1u);
}

TEST_F(Pkcs11Fake, ModuleAnswersBecomeCodes)
{
  struct Case {
    CK_RV rv;
    int code;
  };
  // Three refusals of a PIN fall together into P11R_WRONG_PIN, but a locked PIN keeps its own
  // code. An expired PIN has none and becomes the general error, so a caller cannot recognise it
  // from login.
  const Case cases[] = {{CKR_OK, 0},
                        {CKR_PIN_INCORRECT, Pkcs11Utils::P11R_WRONG_PIN},
                        {CKR_PIN_INVALID, Pkcs11Utils::P11R_WRONG_PIN},
                        {CKR_PIN_LEN_RANGE, Pkcs11Utils::P11R_WRONG_PIN},
                        {CKR_PIN_LOCKED, Pkcs11Utils::P11R_PIN_BLOCKED},
                        {CKR_FUNCTION_NOT_SUPPORTED, Pkcs11Utils::P11R_NOT_SUPPORTED},
                        {CKR_TOKEN_NOT_PRESENT, Pkcs11Utils::P11R_NO_CARD},
                        {CKR_TOKEN_NOT_RECOGNIZED, Pkcs11Utils::P11R_NO_CARD},
                        {CKR_USER_PIN_NOT_INITIALIZED, Pkcs11Utils::P11R_CARD_NOT_INITIALIZED},
                        {CKR_PIN_EXPIRED, Pkcs11Utils::P11R_GENERAL_ERROR},
                        {CKR_DEVICE_ERROR, Pkcs11Utils::P11R_GENERAL_ERROR}};
  ASSERT_EQ(0, p11.initLibrary(kFakePath));
  int count = 0;
  ASSERT_EQ(0, p11.initSlots(count));
  // All cases share one loaded module, and the first one succeeds. The later refusals prove that
  // every login goes to the module again and is not answered from that success.
  for (const Case& c : cases) {
    fake.set("rv.C_Login", c.rv);
    EXPECT_EQ(c.code, p11.login(QString::fromUtf8("12ż4"), CKU_USER)) << std::hex << c.rv;
  }
  // The PIN reaches the module in the local 8-bit encoding with its length.
  fake.set("rv.C_Login", CKR_OK);
  // Uses CKU_SO after the many CKU_USER logins, so the recorded user type can only come from this
  // call. The six digits take six bytes in any usual local encoding.
  ASSERT_EQ(0, p11.login(QStringLiteral("123456"), CKU_SO));
  EXPECT_EQ(6u, fake.get("login.pin_len"));
  EXPECT_EQ(static_cast<unsigned long>(CKU_SO), fake.get("login.user"));
}

TEST_F(Pkcs11Fake, DeviceResultsBecomeCodes)
{
  struct Case {
    int device;
    int code;
  };
  // Pairs of device result and service code. The negative results with a meaning of their own keep
  // it, for example -1 becomes 12, the code for lack of memory, and -13 becomes 13, an operation
  // that is not offered. The other ones, unknown positive numbers included, collapse into 2.
  const Case cases[] = {{0, 0},    {-1, 12}, {-2, 14}, {-3, 14}, {-4, 2},  {-5, 2},  {-6, 2},  {-7, 2},
                        {-8, 2},   {-9, 17}, {-10, 2}, {-11, 10}, {-12, 2}, {-13, 13}, {-14, 11}, {-15, 2},
                        {-100, 2}, {2, 2},   {77, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(c.code, p11.translateError(c.device)) << c.device;
  // A failed module call without a module: nothing tells more than 2.
  EXPECT_EQ(2, p11.translateError(1));
}

TEST(Pkcs11Texts, EveryCodeHasItsText)
{
  const QString general = QString::fromUtf8("Błąd podczas wykonywania operacji na urządzeniu pkcs11.");
  struct Case {
    int code;
    QString text;
  };
  // Only 0 has no text. Codes without a message of their own, such as 1, 4, 11 and 17, and numbers
  // outside the table's range, such as 19 and -13, get the general one, so a box built from any
  // failure here is never blank.
  const Case cases[] = {
      {0, QString()},
      {1, general},
      {2, general},
      {3, QString::fromUtf8("Wprowadzono niepoprawny PIN")},
      {4, general},
      {5, QString::fromUtf8("PIN zablokowany.")},
      {6, QString::fromUtf8("Karta została już wcześniej zainicjowana.")},
      {7, QString::fromUtf8("Karta nie została zainicjowana.")},
      {8, QString::fromUtf8("Błąd podczas sprawdzania stanu karty. Nieznany status PIN'u użytkownika.")},
      {9, QString::fromUtf8("Nie znaleziono czytnika.")},
      {10, QString::fromUtf8("Nie znaleziono karty.")},
      {11, general},
      {12, QString::fromUtf8("Brak pamięci.")},
      {13, QString::fromUtf8("Operacja nie jest dostępna dla danej biblioteki PKCS#11.")},
      {14, QString::fromUtf8("Błąd podczas inicjowania biblioteki PKCS#11.")},
      {15, QString::fromUtf8("Nie można wczytać certyfikatu użytkownika.")},
      {16, QString::fromUtf8("Znaleziono więcej niż jedną kartę.")},
      {17, general},
      {18, QString::fromUtf8("Karta nie została aktywowana.")},
      {19, general},
      {-13, general},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, Pkcs11Utils::getErrorText(c.code)) << c.code;
}

TEST(Pkcs11Names, SuitesModuleIsKnownByItsFileName)
{
  struct Case {
    const char* path;
    bool karven;
  };
  // Only the file name counts, after either kind of path separator and without regard to case.
  // Something may follow the base name, such as "_arm" or a version after ".so", but the extension
  // must be there: "libkarvenp11" alone is refused, and so is a name that differs in one digit.
  const Case cases[] = {{"/usr/lib/libkarvenp11.so", true},
                        {"/opt/x/LIBKARVENP11.SO", true},
                        {"/opt/x/libkarvenp11.so.2", true},
                        {"C:\\Windows\\System32\\NovariP11.dll", true},
                        {"/Library/libkarvenp11_arm.dylib", true},
                        {"/Library/libkarvenp11.dylib", true},
                        {"/usr/lib/karven.so", false},
                        {"/usr/lib/libkarvenp11", false},
                        {"/usr/lib/libkarvenp12.so", false},
                        {"", false}};
  for (const Case& c : cases) {
    // The QString and the std::string overload must agree on every path, since callers use both.
    EXPECT_EQ(c.karven, Pkcs11Utils::isKarvenLib(QString::fromLatin1(c.path))) << c.path;
    EXPECT_EQ(c.karven, Pkcs11Utils::isKarvenLib(std::string(c.path))) << c.path;
  }
  // Kept out of the table because its paths pass through fromLatin1, which would garble the
  // non-ASCII directory name.
  EXPECT_TRUE(Pkcs11Utils::isKarvenLib(std::string("/home/łucja/libkarvenp11.so")));
}

// ---------------------------------------------------------------- records

template <std::size_t N>
void put(CK_UTF8CHAR (&field)[N], const std::string& bytes)
{
  // PKCS#11 text fields have a fixed width, are padded with blanks and carry no terminating NUL.
  // Longer text is cut at the width of the field, so this never writes past it.
  std::memset(field, ' ', N);
  std::memcpy(field, bytes.data(), std::min(N, bytes.size()));
}

TEST(Pkcs11Records, DescriptionTakesTheFieldsUpToTheirFirstNul)
{
  CK_TOKEN_INFO token;
  CK_SLOT_INFO slot;
  std::memset(&token, 0, sizeof token);
  std::memset(&slot, 0, sizeof slot);
  // The length 7 is given explicitly, as the constructor would otherwise stop at the NUL. Two
  // blanks, "ab", the NUL and "cd" make seven bytes; the text ends at the NUL and then loses its
  // leading blanks, which leaves "ab".
  put(token.label, std::string("  ab\0cd", 7));
  // The field is full to its last byte, so the reader has to stop at the field's width. Looking
  // for a terminator would run on into the fields that follow.
  put(token.serialNumber, "0123456789ABCDEF");  // all 16 bytes, no NUL, no blank
  put(token.model, "\xC5\xBC\xC3\xB3\xC5\x82w");
  // A field of NUL bytes only, as some modules leave it, has to give an empty string and not a run
  // of NUL characters.
  std::memset(token.manufacturerID, 0, sizeof token.manufacturerID);
  // The tab shows that trimming takes all white space at the end and not just the padding blanks.
  put(slot.slotDescription, "Reader 01\t");
  TokenDescription t;
  t.libraryPath = QStringLiteral("/kept");
  // The flags start as true so that the call can be seen to clear them. libraryPath is the one
  // field it leaves alone, so a caller may set the path before or after, but the flags only after.
  t.notActivated = t.agentAuthenticated = t.cloudToken = true;
  Pkcs11Utils::buildTokenDescription(token, slot, 4, t);
  EXPECT_EQ(QStringLiteral("ab"), t.label);
  EXPECT_EQ(QStringLiteral("0123456789ABCDEF"), t.serialNumber);
  EXPECT_EQ(QString::fromUtf8("żół" "w"), t.model);
  EXPECT_EQ(QString(), t.manufacturerId);
  EXPECT_EQ(QStringLiteral("Reader 01"), t.slotDescription);
  EXPECT_EQ(QStringLiteral("/kept"), t.libraryPath);
  EXPECT_FALSE(t.notActivated || t.agentAuthenticated || t.cloudToken);
  EXPECT_EQ(4, t.slotIndex);
  EXPECT_TRUE(TokenDescription().isEmpty());
}

TEST(Pkcs11Records, TokenKeyIsLabelAndSerialBlankPadded)
{
  struct Case {
    const char* what;
    QString label, serial;
    std::string key;  // empty: the buffer is left as it was
  };
  // The limit of 32 is checked in characters, so this label is accepted, but the key has room for
  // 32 bytes. It is therefore cut to its first 16 letters.
  const QString z32 = QString(32, QChar(0x17C));  // 32 characters, 64 bytes of UTF-8
  // The key is 48 bytes: the label in the first 32 and the serial number in the next 16, each
  // padded with blanks. "abc" gets 29 blanks and "123" gets 13, while "żółw" already takes 7 bytes
  // and gets 25. One character too many in either string means that nothing is written at all.
  const Case cases[] = {
      {"short", QStringLiteral("abc"), QStringLiteral("123"),
       "abc" + std::string(29, ' ') + "123" + std::string(13, ' ')},
      {"full", QString(32, QLatin1Char('L')), QString(16, QLatin1Char('S')),
       std::string(32, 'L') + std::string(16, 'S')},
      {"empty", QString(), QString(), std::string(48, ' ')},
      {"utf8", QString::fromUtf8("żółw"), QString(),
       "\xC5\xBC\xC3\xB3\xC5\x82w" + std::string(25, ' ') + std::string(16, ' ')},
      {"utf8CutAt32Bytes", z32, QStringLiteral("1"),
       z32.toUtf8().left(32).toStdString() + "1" + std::string(15, ' ')},
      {"labelOf33", QString(33, QLatin1Char('L')), QStringLiteral("1"), std::string()},
      {"serialOf17", QStringLiteral("a"), QString(17, QLatin1Char('S')), std::string()},
  };
  for (const Case& c : cases) {
    // One byte longer than the key, as a guard behind it.
    char out[49];
    std::memset(out, 'X', sizeof out);
    Pkcs11Utils::buildTokenSN(c.label, c.serial, out);
    // The guard byte must still be 'X', which also proves that no terminating NUL is written. A
    // caller that wants a C string has to add it.
    const std::string want = c.key.empty() ? std::string(49, 'X') : c.key + "X";
    // The length is passed because the buffer has no terminator, and so that the guard byte takes
    // part in the comparison.
    EXPECT_EQ(want, std::string(out, sizeof out)) << c.what;
  }
}

}  // namespace
