// Profile files: every profile type written and read back equal, hand-written
// files in the stored layout, defaults for missing keys, file names and their
// overrides, enumeration and removal, concurrent writers in two processes, the
// installation-wide settings of the database directory and the undo record of a
// half-created profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/profiles/mrvprofile_store.h"
#include "libut/SystemRoot.h"
#include "randbytes.h"
#include "src/api/core/MrvApiException.h"
#include "src/db/db_mrv.h"
#include "src/src/tests/profiles/srv_testutil.h"
#include "src/src/tsl/tslmanager.h"

namespace {

using srvtest::readBytes;
using srvtest::writeBytes;

// A scratch HOME, the known installation key and both profile-file overrides
// pointing into the scratch directory; everything is put back afterwards.
class ProfileStoreTest : public srvtest::KeyFileTest {
protected:
  // The base set-up runs first and its counterpart in TearDown runs last, so the scratch directory
  // and the key are there for as long as HOME and the overrides point at them.
  void SetUp() override
  {
    KeyFileTest::SetUp();
    // The old value is copied into a string because the pointer getenv returns may stop being
    // valid once setenv changes the same variable.
    if (const char* home = std::getenv("HOME"))
      m_oldHome = home;
    ::setenv("HOME", m_dir.path().c_str(), 1);
    // The three paths are kept in members, so the pointers handed to the override calls stay valid
    // until TearDown, whether or not the callee copies the text.
    m_userFile = m_dir.file("user.conf");
    m_sysFile = m_dir.file("sys.conf");
    m_file = m_dir.file("named.conf");
    setDefaultCfgFileName(PROFILE_MEDIA_USER, m_userFile.c_str());
    setDefaultCfgFileName(PROFILE_MEDIA_SYSTEM, m_sysFile.c_str());
  }
  void TearDown() override
  {
    // Null removes an override and brings the built-in name back. These settings outlive the
    // fixture, so one left in place would steer the next test to a directory that is gone. The
    // database directory override is cleared here too, because DatabaseInstallationDirectory ends
    // with one still set.
    setDefaultCfgFileName(PROFILE_MEDIA_USER, nullptr);
    setDefaultCfgFileName(PROFILE_MEDIA_SYSTEM, nullptr);
    setDefaultDbInstDir(nullptr);
    // An unset HOME and an empty HOME are different states: without a stored value the variable is
    // removed, not set to an empty string.
    if (m_oldHome)
      ::setenv("HOME", m_oldHome->c_str(), 1);
    else
      ::unsetenv("HOME");
    KeyFileTest::TearDown();
  }

  // Takes ownership of the raw pointer getProfileByName returns. The result is null when the file
  // or the name is not found, which the removal tests rely on.
  std::unique_ptr<MrvProfile> load(const std::string& name, const std::string& file)
  {
    return std::unique_ptr<MrvProfile>(getProfileByName(PROFILE_MEDIA_PATH, file.c_str(), name.c_str()));
  }

  // Holds no value when HOME was not set before the test.
  std::optional<std::string> m_oldHome;
  std::string m_userFile;
  std::string m_sysFile;
  std::string m_file;
};

// ------------------------------------------------------------------ helpers

std::string attrBytes(const MrvProfile& p, long id, long* code)
{
  // Large enough for every value these tests store; the longest raw or text attribute set here is
  // well below 4096 bytes.
  std::vector<char> buf(4096);
  // Goes in as the room in the buffer and comes out as the length of the value.
  long len = static_cast<long>(buf.size());
  *code = p.getAttr(id, buf.data(), &len);
  // The reported length is capped at the buffer size, so a larger figure cannot make the string
  // read past the buffer. A refused attribute gives an empty string, so callers must look at the
  // code to tell it from an empty value.
  return *code == 0 ? std::string(buf.data(), static_cast<size_t>(std::min<long>(len, 4096))) : std::string();
}

// Reads a number attribute as its eight raw bytes. The check is an EXPECT because the fatal ASSERT
// forms work only in functions that return void.
int64_t int64Attr(const MrvProfile& p, long id)
{
  char buf[8] = {};
  long len = 8;
  EXPECT_EQ(p.getAttr(id, buf, &len), 0) << id;
  int64_t v = 0;
  // Copying the bytes avoids reading an int64_t through a char buffer that need not be aligned for
  // it.
  std::memcpy(&v, buf, 8);
  return v;
}

// Hands over the number as eight bytes in the machine's own order, the same form int64Attr reads
// back. The value must be an int64_t for the length of 8 to be right, which the parameter type
// ensures for callers passing an int or a long.
long setInt64(MrvProfile& p, long id, int64_t v)
{
  return p.setAttr(id, reinterpret_cast<const char*>(&v), 8L);
}

// Uses the string form of getAttr, which gives numbers and types as text. The result code is
// dropped, so use attrBytes where a refusal has to be told from an empty value.
std::string text(const MrvProfile& p, long id)
{
  std::string out;
  p.getAttr(id, out);
  return out;
}

// Compares everything a profile file keeps of a profile.
void expectSameStoredState(const MrvProfile& a, const MrvProfile& b, const std::vector<long>& ids)
{
  EXPECT_EQ(a.getType(), b.getType());
  EXPECT_EQ(a.getName(), b.getName());
  // The result codes are compared as well as the bytes. An attribute that was never set may be
  // refused, and then both profiles have to refuse it with the same code.
  for (long id : ids) {
    long ca = 0, cb = 0;
    const std::string va = attrBytes(a, id, &ca);
    const std::string vb = attrBytes(b, id, &cb);
    EXPECT_EQ(ca, cb) << "attribute " << id;
    EXPECT_EQ(va, vb) << "attribute " << id;
  }
  // The sizes must be equal before the walk, since the loop steps both iterators but tests only
  // the first against its end. A shorter second map would be read past its end, so this check is
  // fatal.
  ASSERT_EQ(a.getAcceptedExtKeyUsages().size(), b.getAcceptedExtKeyUsages().size());
  for (auto ia = a.getAcceptedExtKeyUsages().begin(), ib = b.getAcceptedExtKeyUsages().begin();
       ia != a.getAcceptedExtKeyUsages().end(); ++ia, ++ib) {
    EXPECT_EQ(ia->first, ib->first);
    EXPECT_TRUE(ia->second == ib->second) << ia->first;
  }
  // Fatal for the same reason as the size check above: the second iterator has no end test of its
  // own.
  ASSERT_EQ(a.getServers().size(), b.getServers().size());
  for (auto ia = a.getServers().begin(), ib = b.getServers().begin(); ia != a.getServers().end(); ++ia, ++ib) {
    // The keys are the servers' sequence numbers, so this also checks that the order of the
    // servers survives the file.
    EXPECT_EQ(ia->first, ib->first);
    const SrvParams& x = ia->second;
    const SrvParams& y = ib->second;
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.url, y.url);
    EXPECT_EQ(x.usage, y.usage);
    EXPECT_EQ(x.user, y.user);
    EXPECT_EQ(x.password, y.password);
    EXPECT_EQ(x.period, y.period);
    EXPECT_EQ(x.winAuth, y.winAuth);
  }
  std::string pa, pua, ppa, pb, pub, ppb;
  int porta = 0, portb = 0;
  bool sa = false, sb = false;
  a.getProxy(pa, porta, pua, ppa, sa);
  b.getProxy(pb, portb, pub, ppb, sb);
  EXPECT_EQ(pa, pb);
  EXPECT_EQ(porta, portb);
  EXPECT_EQ(pua, pub);
  EXPECT_EQ(ppa, ppb);
  EXPECT_EQ(sa, sb);
  std::string va, ia, ua, vb, ib2, ub;
  a.getVardoConfiguration(va, ia, ua);
  b.getVardoConfiguration(vb, ib2, ub);
  EXPECT_EQ(va, vb);
  EXPECT_EQ(ia, ib2);
  EXPECT_EQ(ua, ub);
}

// Random values that can be repeated: only the seed comes from the system, everything after it
// from one mt19937. Seeding m_gen with the number a failed run reports gives the same profiles
// again, provided the calls are made in the same order.
class Rand {
public:
  Rand()
  {
    unsigned char b[4];
    fillWithRandomBytes(b, b + 4);
    // Puts the bytes together lowest first, whatever the machine's byte order: 78 56 34 12 in hex
    // gives 0x12345678.
    m_seed = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    m_gen.seed(m_seed);
  }
  uint32_t seed() const { return m_seed; }
  // Both ends are included, so num(0, 3) can give 0, 1, 2 or 3. The lower end must not exceed the
  // upper one.
  long num(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(m_gen); }
  bool coin() { return num(0, 1) == 1; }
  // Letters and digits only: names and texts every layer keeps as they are.
  std::string word(size_t lo, size_t hi)
  {
    // A lower bound of 0 may give an empty string, which callers use for fields that are allowed
    // to be empty, such as a user or a password.
    static const char set[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(static_cast<size_t>(num(long(lo), long(hi))), 'x');
    // The array has 62 characters and a closing zero byte, so sizeof is 63 and the last usable
    // index is 61, which is sizeof minus 2. Minus 1 would now and then put a zero byte into a
    // name.
    for (char& c : s)
      c = set[num(0, sizeof set - 2)];
    return s;
  }
  // Any byte value can occur, zero included, so the result fits only attributes that are passed
  // with a length, such as card and key identifiers.
  std::string bytes(size_t n)
  {
    std::string s(n, '\0');
    for (char& c : s)
      c = static_cast<char>(num(0, 255));
    return s;
  }

private:
  uint32_t m_seed;
  std::mt19937 m_gen;
};

// The shared settings every type keeps, chosen at random.
void randomiseShared(MrvProfile& p, Rand& r)
{
  // A failed ASSERT leaves this helper only, not the test that called it, so the caller has to ask
  // HasFatalFailure afterwards. The fixed first letter keeps a name from starting with a digit.
  ASSERT_EQ(p.setAttr(MRVPROFILE_ATTR_NAME, "P" + r.word(1, 20)), 0);
  // At most one of the two root sources is set: the file in half of the profiles, the registry
  // name in a quarter, neither in the last quarter. A file with both keys is left to the
  // BothRootsKeysLastOneWins row.
  if (r.coin()) {
    ASSERT_EQ(p.setAttr(MRVPROFILE_ATTR_ROOTS_FILE, "/r/" + r.word(1, 30)), 0);
  } else if (r.coin()) {
    ASSERT_EQ(p.setAttr(MRVPROFILE_ATTR_ROOTS_REG, r.word(1, 30)), 0);
  }
  // The range reaches below zero, so the sign of a stored number is tested too.
  ASSERT_EQ(setInt64(p, MRVPROFILE_ATTR_ROOTS_EMPTY_PASSWORD, r.num(-100000, 100000)), 0);
  if (r.coin()) {
    ASSERT_EQ(p.setAttr(MRVPROFILE_ATTR_VORTA_LIB, "/lib/" + r.word(1, 30)), 0);
  }
  // A memory profile is given no database path, since its database is not written to the file.
  if (p.getType() != MRVPROFILE_TYPE_MEMORY) {
    ASSERT_EQ(p.setAttr(MRVPROFILE_ATTR_DB, "/db/" + r.word(1, 30)), 0);
  }
  // The counter goes into both the name and the identifier. With i = 2 and 4711 drawn, the name
  // starts with U2 and the identifier is 1.3.6.1.4.1.4711.2. As i is a single digit, no two
  // entries of a profile can share a name and replace each other.
  for (long i = r.num(0, 3); i > 0; --i)
    p.addAcceptedExtKeyUsage(("U" + std::to_string(i) + r.word(1, 12)).c_str(),
                             ("1.3.6.1.4.1." + std::to_string(r.num(1, 99999)) + "." + std::to_string(i)).c_str());
  static const ServerUsage usages[] = {SU_CRT, SU_CRL, SU_DAT, SU_OCSP, SU_ARCH};
  // The counter keeps the server names distinct here as well. No sequence number is set; addSrv
  // hands them out, and expectSameStoredState compares them as map keys.
  for (long i = r.num(0, 3); i > 0; --i) {
    SrvParams s;
    s.name = "S" + std::to_string(i) + r.word(1, 10);
    s.usage = usages[r.num(0, 4)];
    s.url = "http://" + r.word(1, 12) + ".example:" + std::to_string(r.num(1, 65535)) + "/" + r.word(0, 8);
    s.user = r.word(0, 10);
    s.password = r.word(0, 16);
    s.period = r.num(1, 1000000);
    s.winAuth = r.num(0, 1);
    p.addSrv(s);
  }
  // The address is never empty, while user and password may be, so a proxy without a login is
  // covered.
  if (r.coin())
    p.insertProxy(r.word(1, 16).c_str(), static_cast<int>(r.num(1, 65535)), r.word(0, 8).c_str(),
                  r.word(0, 12).c_str());
  if (r.coin())
    p.setVardoConfiguration(("https://" + r.word(1, 12)).c_str(), r.word(1, 8).c_str(), r.word(0, 8).c_str());
}

// One row of the round-trip test. Every row shares the steps of randomiseShared; randomise adds
// only what belongs to the type, and each attribute it sets should be listed in ids, or the
// comparison passes over it.
struct TypeCase {
  const char* name;
  long type;
  std::vector<long> ids;  // the attributes the file keeps besides the shared ones
  // Must return nothing, because the bodies use ASSERT. As in randomiseShared, a failure there
  // ends only the body itself.
  std::function<void(MrvProfile&, Rand&)> randomise;
};

// The database path and the database type must stay the last two entries. The round-trip test
// drops them for memory profiles by cutting two entries off the end of the list, so an entry added
// after them would be skipped instead.
const std::vector<long> kSharedIds = {MRVPROFILE_ATTR_NAME,      MRVPROFILE_ATTR_TYPE,
                                      MRVPROFILE_ATTR_ROOTS_FILE, MRVPROFILE_ATTR_ROOTS_REG,
                                      MRVPROFILE_ATTR_VORTA_LIB,  MRVPROFILE_ATTR_ROOTS_EMPTY_PASSWORD,
                                      MRVPROFILE_ATTR_DB,         MRVPROFILE_ATTR_DB_TYPE};

std::vector<TypeCase> typeCases()
{
  return {
      {"Pkcs12", MRVPROFILE_TYPE_PKCS12,
       {MRVPROFILE_ATTR_PKCS12_FILE, MRVPROFILE_ATTR_IGNORE_SFT_FILE},
       [](MrvProfile& p, Rand& r) {
         ASSERT_EQ(p.setAttr(MRVPROFILE_ATTR_PKCS12_FILE, "/keys/" + r.word(1, 40) + ".p12"), 0);
         ASSERT_EQ(setInt64(p, MRVPROFILE_ATTR_IGNORE_SFT_FILE, r.num(0, 1)), 0);
       }},
      {"Vorta", MRVPROFILE_TYPE_VORTA23,
       {MRVPROFILE_ATTR_VORTA_CARD_ID, MRVPROFILE_ATTR_VORTA_TYPE},
       [](MrvProfile& p, Rand& r) {
         // The card identifier is either left unset or exactly 16 raw bytes, so both states of the
         // stored value come up over the rounds.
         if (r.coin()) {
           ASSERT_EQ(p.setAttr(MRVPROFILE_ATTR_VORTA_CARD_ID, r.bytes(16)), 0);
         }
         ASSERT_EQ(setInt64(p, MRVPROFILE_ATTR_VORTA_TYPE, r.num(0, 9)), 0);
       }},
      {"Pkcs11", MRVPROFILE_TYPE_PKCS11,
       {MRVPROFILE_ATTR_PKCS11_LIB_LIST, MRVPROFILE_ATTR_PKCS11_SYNC_BY_LIB,
        MRVPROFILE_ATTR_KEEP_SESSION_OPEN, MRVPROFILE_ATTR_IGNORE_SFT_FILE, MRVPROFILE_ATTR_READER_NAME,
        MRVPROFILE_ATTR_CERT_FILTER, MRVPROFILE_ATTR_CERT_FILTER_FIELD, MRVPROFILE_ATTR_SKEY_TOKEN,
        MRVPROFILE_ATTR_DKEY_TOKEN, MRVPROFILE_ATTR_SKEY_ID, MRVPROFILE_ATTR_DKEY_ID, MRVPROFILE_ATTR_SKEY_USAGE,
        MRVPROFILE_ATTR_DKEY_USAGE, MRVPROFILE_ATTR_EXTERN_SPIN, MRVPROFILE_ATTR_EXTERN_DPIN,
        MRVPROFILE_ATTR_AUTO_EXTERN_PINS},
       [](MrvProfile& p, Rand& r) {
         // A list of one or two libraries, joined by a semicolon. The hand-written PKCS11 file
         // shows how the list is used: its first entry is what the single library attribute
         // reports.
         std::string libs = "/usr/lib/" + r.word(1, 10) + ".so";
         if (r.coin())
           libs += ";/opt/" + r.word(1, 10) + ".so";
         ASSERT_EQ(p.setAttr(MRVPROFILE_ATTR_PKCS11_LIB_LIST, libs), 0);
         for (long flag : {MRVPROFILE_ATTR_PKCS11_SYNC_BY_LIB, MRVPROFILE_ATTR_KEEP_SESSION_OPEN,
                           MRVPROFILE_ATTR_IGNORE_SFT_FILE, MRVPROFILE_ATTR_AUTO_EXTERN_PINS})
           ASSERT_EQ(setInt64(p, flag, r.num(0, 1)), 0) << flag;
         if (r.coin()) {
           ASSERT_EQ(p.setAttr(MRVPROFILE_ATTR_READER_NAME, r.word(1, 64)), 0);
         }
         if (r.coin()) {
           ASSERT_EQ(p.setAttr(MRVPROFILE_ATTR_CERT_FILTER, r.word(1, 30)), 0);
         }
         ASSERT_EQ(setInt64(p, MRVPROFILE_ATTR_CERT_FILTER_FIELD, r.num(0, 5)), 0);
         // Each token has three states: default, none or a given name. The first two are chosen by
         // joining a flag to the attribute number and passing an empty value, so the state is kept
         // apart from the text and an empty name does not stand for either of them.
         for (long tok : {MRVPROFILE_ATTR_SKEY_TOKEN, MRVPROFILE_ATTR_DKEY_TOKEN}) {
           switch (r.num(0, 2)) {
           case 0: ASSERT_EQ(p.setAttr(tok | MRVPROFILE_ATTR_FLAG_DEFAULT, "", 0), 0); break;
           case 1: ASSERT_EQ(p.setAttr(tok | MRVPROFILE_ATTR_FLAG_NONE, "", 0), 0); break;
           default: ASSERT_EQ(p.setAttr(tok, r.word(1, 32)), 0); break;
           }
         }
         // The same three states as for the tokens, but a given identifier is raw bytes, 1 to 40
         // of them, and may hold zero bytes. It checks that the file keeps binary values whole.
         for (long id : {MRVPROFILE_ATTR_SKEY_ID, MRVPROFILE_ATTR_DKEY_ID}) {
           switch (r.num(0, 2)) {
           case 0: ASSERT_EQ(p.setAttr(id | MRVPROFILE_ATTR_FLAG_DEFAULT, "", 0), 0); break;
           case 1: ASSERT_EQ(p.setAttr(id | MRVPROFILE_ATTR_FLAG_NONE, "", 0), 0); break;
           default: ASSERT_EQ(p.setAttr(id, r.bytes(static_cast<size_t>(r.num(1, 40)))), 0); break;
           }
         }
         // The upper end, 2 to the power of 30, still fits a signed 32-bit number, so the test
         // does not depend on how wide the stored number is.
         for (long id : {MRVPROFILE_ATTR_SKEY_USAGE, MRVPROFILE_ATTR_DKEY_USAGE, MRVPROFILE_ATTR_EXTERN_SPIN,
                         MRVPROFILE_ATTR_EXTERN_DPIN})
           ASSERT_EQ(setInt64(p, id, r.num(0, 1L << 30)), 0) << id;
       }},
      {"Memory", MRVPROFILE_TYPE_MEMORY, {}, [](MrvProfile&, Rand&) {}},
  };
}

// ------------------------------------------------------------------ round trips

TEST_F(ProfileStoreTest, EveryTypeReadsBackAsSavedOverRandomAttributes)
{
  Rand r;
  // Attached to every failure below, so the reported seed can be used to repeat the run.
  SCOPED_TRACE("seed " + std::to_string(r.seed()));
  for (const TypeCase& c : typeCases()) {
    SCOPED_TRACE(c.name);
    // All rounds of all types go into the same file, 32 saves in total, so later profiles are
    // written into and found in a file that holds many others. Each one is read back straight
    // after its save, before another save could replace a node of the same name.
    for (int round = 0; round < 8; ++round) {
      std::unique_ptr<MrvProfile> p(createProfileOfType(c.type));
      ASSERT_TRUE(p);
      randomiseShared(*p, r);
      c.randomise(*p, r);
      // The ASSERTs in the two helpers only left the helpers. Without this check the test would go
      // on with a half-filled profile and report misleading differences.
      if (::testing::Test::HasFatalFailure())
        return;
      p->saveProfile(PROFILE_MEDIA_PATH, m_file.c_str());
      std::unique_ptr<MrvProfile> back = load(p->getName(), m_file);
      ASSERT_TRUE(back) << "round " << round;
      // Starts from a copy for each profile, since the list is extended by the type's own
      // attributes and cut for memory profiles.
      std::vector<long> ids = kSharedIds;
      ids.insert(ids.end(), c.ids.begin(), c.ids.end());
      if (c.type == MRVPROFILE_TYPE_MEMORY) {
        // Its database is not kept: it reads back as the file database.
        ids.resize(ids.size() - 2);
        EXPECT_EQ(text(*back, MRVPROFILE_ATTR_DB_TYPE), "morvelan");
      }
      expectSameStoredState(*p, *back, ids);
    }
  }
}

TEST_F(ProfileStoreTest, SavingReplacesOnlyItsOwnNode)
{
  std::unique_ptr<MrvProfile> a(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
  std::unique_ptr<MrvProfile> b(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
  ASSERT_EQ(a->setAttr(MRVPROFILE_ATTR_NAME, std::string("ALPHA")), 0);
  ASSERT_EQ(b->setAttr(MRVPROFILE_ATTR_NAME, std::string("BETA")), 0);
  // Both nodes get the same kinds of keys, so after the second save of ALPHA the presence or
  // absence of a key can only come from that save.
  for (MrvProfile* p : {a.get(), b.get()}) {
    ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, "/k/" + p->getName()), 0);
    ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_ROOTS_FILE, std::string("/roots.pem")), 0);
    p->saveProfile(PROFILE_MEDIA_PATH, m_file.c_str());
  }
  // Emptying the roots file and saving again drops the key from the node.
  ASSERT_EQ(a->setAttr(MRVPROFILE_ATTR_ROOTS_FILE, std::string()), 0);
  a->saveProfile(PROFILE_MEDIA_PATH, m_file.c_str());
  // The paths are looked for in upper case, the way the store writes them. The BETA search proves
  // the pattern right: if the spelling in the file were different, the missing ALPHA key would
  // mean nothing.
  const std::string content = readBytes(m_file);
  EXPECT_EQ(content.find("\\ALPHA\\ROOTSFILE"), std::string::npos) << content;
  EXPECT_NE(content.find("\\BETA\\ROOTSFILE"), std::string::npos) << content;
  std::unique_ptr<MrvProfile> beta = load("BETA", m_file);
  ASSERT_TRUE(beta);
  EXPECT_EQ(text(*beta, MRVPROFILE_ATTR_ROOTS_FILE), "/roots.pem");
  EXPECT_EQ(text(*beta, MRVPROFILE_ATTR_PKCS12_FILE), "/k/BETA");
}

TEST_F(ProfileStoreTest, LastUpdateStampOnlyInTheUserFile)
{
  // The file is held by pointer, so the rows refer to the fixture's own paths, which SetUp has
  // also set as overrides for the user and system media.
  struct Case {
    ProfileMedia medium;
    const std::string* file;
    bool stamped;
  } cases[] = {{PROFILE_MEDIA_USER, &m_userFile, true},
               {PROFILE_MEDIA_SYSTEM, &m_sysFile, false},
               {PROFILE_MEDIA_PATH, &m_file, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.file);
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_MEMORY));
    ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_NAME, std::string("M")), 0);
    // Only the path medium takes a file name. The other two get null and find their file through
    // the override.
    p->saveProfile(c.medium, c.medium == PROFILE_MEDIA_PATH ? c.file->c_str() : nullptr);
    // The file is opened through the plain store rather than as a profile, so the test sees which
    // keys were really written.
    UniversalConfMgr store;
    store.loadFromFile(c.file->c_str());
    std::string stamp;
    EXPECT_EQ(store.getData("\\M\\LastProfileUpdate", stamp, false), c.stamped);
    if (c.stamped) {
      // Fourteen digits fit a year-first date and time down to the second: 4 for the year and 2
      // each for month, day, hour, minute and second. The leading 20 guards against a two-digit
      // year or another order of the parts.
      ASSERT_EQ(stamp.size(), 14u) << stamp;
      EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
      EXPECT_EQ(stamp.compare(0, 2, "20"), 0) << stamp;
    }
    // The memory profile's database is not written.
    EXPECT_FALSE(store.doesPathExist("\\M\\dbtype"));
  }
}

TEST_F(ProfileStoreTest, SaveRefusals)
{
  std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
  // Written out instead of using EXPECT_THROW because the code inside the exception matters. FAIL
  // records the failure and returns, should the save go through.
  try {
    p->saveProfile(PROFILE_MEDIA_PATH, m_file.c_str());
    FAIL() << "no name saved";
  } catch (const MrvApiException& e) {
    EXPECT_EQ(e.getCode(), 177);
  }
  ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_NAME, std::string("N")), 0);
  // The path medium has no default file, so a null name leaves nothing to write to. The next line
  // uses a number that is none of the three media.
  EXPECT_THROW(p->saveProfile(PROFILE_MEDIA_PATH, nullptr), MrvApiException);
  EXPECT_THROW(p->saveProfile(static_cast<ProfileMedia>(7), nullptr), MrvApiException);
  // Checked before the last case: none of the refusals so far may leave a file behind, not even an
  // empty one.
  EXPECT_FALSE(std::filesystem::exists(m_file));
  // A file the store cannot write: the directory is missing.
  EXPECT_THROW(p->saveProfile(PROFILE_MEDIA_PATH, m_dir.file("no/such/dir.conf").c_str()), std::exception);
}

TEST_F(ProfileStoreTest, FailedSaveRestoresSharedSettingsFromTheFile)
{
  std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
  ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_NAME, std::string("R")), 0);
  ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, std::string("/k/one")), 0);
  ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_ROOTS_FILE, std::string("/roots/one")), 0);
  p->saveProfile(PROFILE_MEDIA_PATH, m_file.c_str());

  ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_ROOTS_FILE, std::string("/roots/two")), 0);
  ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, std::string("/k/two")), 0);
  // A server whose URL does not parse makes the save fail half way.
  SrvParams bad;
  bad.name = "BAD";
  bad.usage = SU_CRL;
  bad.url = "nourl";
  // The server is put straight into the map under sequence 1, so the case does not depend on which
  // URLs addSrv accepts.
  p->getServers().emplace(1, bad);
  // Taken after the good save and before the failing one, so that the comparison below shows a
  // failed save changes no byte of the file.
  const std::string before = readBytes(m_file);
  EXPECT_THROW(p->saveProfileWithRollbackIfError(PROFILE_MEDIA_PATH, m_file.c_str()), std::exception);
  EXPECT_EQ(readBytes(m_file), before);
  // The shared settings are read again from the saved node. That brings back the first roots path
  // and drops the bad server, because the node on disk has no servers.
  EXPECT_EQ(text(*p, MRVPROFILE_ATTR_ROOTS_FILE), "/roots/one");
  EXPECT_TRUE(p->getServers().empty());
  // The typed settings are not taken back.
  EXPECT_EQ(text(*p, MRVPROFILE_ATTR_PKCS12_FILE), "/k/two");
}

// ------------------------------------------------------------------ hand-written files

// One hand-written profile node per row, with what reading it must give.
struct FileCase {
  const char* name;
  const char* content;
  // False means readProfile returns null; the loop expects no exception even for a broken node.
  bool readable;
  // Left null for rows that cannot be read; the loop tests both the profile and this function
  // before calling it.
  std::function<void(const MrvProfile&)> check;
};

TEST_F(ProfileStoreTest, HandWrittenFiles)
{
  // Each line of a file is a path with backslashes, a type mark and a value: [l] goes with a bare
  // number, [s] with quoted text. The first part of the path is the profile's name.
  const FileCase cases[] = {
      {"Pkcs11WithLegacyPassAndLowerCaseUsage",
       "\\T\\Type[l] = 5\n"
       "\\T\\dbtype[s] = \"morvelan\"\n"
       "\\T\\db[s] = \"/x/db\"\n"
       "\\T\\PKCS11Library[s] = \"/a.so;/b.so\"\n"
       "\\T\\SKeyTokStatus[l] = 1\n"
       "\\T\\DKeyTokStatus[l] = 0\n"
       "\\T\\SKeyIdStatus[l] = 1\n"
       "\\T\\DKeyIdStatus[l] = 1\n"
       "\\T\\SRV\\Crl1\\URL[s] = \"http://crl.example/x.crl\"\n"
       "\\T\\SRV\\Crl1\\USAGE[s] = \"crl\"\n"
       "\\T\\SRV\\Crl1\\SEQUENCE[l] = 4\n"
       "\\T\\SRV\\Crl1\\PASS[s] = \"clear\"\n"
       "\\T\\extKeyUsages\\Mine[s] = \"1.2.3.4\"\n",
       true,
       [](const MrvProfile& p) {
         EXPECT_EQ(p.getType(), MRVPROFILE_TYPE_PKCS11);
         EXPECT_EQ(p.getName(), "T");
         EXPECT_EQ(text(p, MRVPROFILE_ATTR_DB), "/x/db");
         EXPECT_EQ(text(p, MRVPROFILE_ATTR_PKCS11_LIB), "/a.so");
         ASSERT_EQ(p.getServers().size(), 1u);
         const SrvParams& s = p.getServers().begin()->second;
         // The map key is the stored SEQUENCE, 4 here, and not the server's position, although it
         // is the only server.
         EXPECT_EQ(p.getServers().begin()->first, 4);
         // Names below the profile come back in upper case: Crl1 in the file is CRL1 in the
         // profile, and Mine further down is found as MINE. Lookups in the maps have to use that
         // form.
         EXPECT_EQ(s.name, "CRL1");
         EXPECT_EQ(s.usage, SU_CRL);
         EXPECT_EQ(s.password, "clear");
         // The stored usage joins the seven built-in ones.
         EXPECT_EQ(p.getAcceptedExtKeyUsagesCount(), 8);
         EXPECT_TRUE(p.getAcceptedExtKeyUsages().at("MINE") == "1.2.3.4");
       }},
      {"StoredUsageReplacesBuiltInOne",
       "\\U\\Type[l] = 7\n"
       "\\U\\extKeyUsages\\Podpisywanie kodu aplikacji[s] = \"1.2.9\"\n",
       true,
       [](const MrvProfile& p) {
         // The count stays at 7 because names are compared in upper case: the stored mixed-case
         // name meets the built-in entry and replaces its identifier rather than adding an eighth.
         EXPECT_EQ(p.getAcceptedExtKeyUsagesCount(), 7);
         EXPECT_TRUE(p.getAcceptedExtKeyUsages().at("PODPISYWANIE KODU APLIKACJI") == "1.2.9");
       }},
      {"BothRootsKeysLastOneWins",
       "\\B\\Type[l] = 7\n"
       "\\B\\RootsFile[s] = \"/f\"\n"
       "\\B\\RootsReg[s] = \"reg\"\n"
       "\\B\\VrtLibPath[s] = \"/v.so\"\n"
       "\\B\\RootsEmptyPassword[l] = 3\n",
       true,
       [](const MrvProfile& p) {
         EXPECT_EQ(text(p, MRVPROFILE_ATTR_ROOTS_REG), "reg");
         EXPECT_EQ(text(p, MRVPROFILE_ATTR_VORTA_LIB), "/v.so");
         EXPECT_EQ(int64Attr(p, MRVPROFILE_ATTR_ROOTS_EMPTY_PASSWORD), 3);
       }},
      {"DatabaseTypeCaseIgnored",
       "\\D\\Type[l] = 7\n"
       "\\D\\dbtype[s] = \"W PAMIECI\"\n"
       "\\D\\dbname[s] = \"shared\"\n",
       true,
       [](const MrvProfile& p) {
         // The type is matched without case and reported in its own lower-case spelling, not as
         // the file had it.
         EXPECT_EQ(text(p, MRVPROFILE_ATTR_DB_TYPE), "w pamieci");
         EXPECT_EQ(text(p, MRVPROFILE_ATTR_DB_NAME), "shared");
       }},
      {"DuplicateServerSequence",
       "\\S\\Type[l] = 7\n"
       "\\S\\SRV\\A\\URL[s] = \"http://a.example/\"\n"
       "\\S\\SRV\\A\\USAGE[s] = \"CRT\"\n"
       "\\S\\SRV\\A\\SEQUENCE[l] = 1\n"
       "\\S\\SRV\\B\\URL[s] = \"http://b.example/\"\n"
       "\\S\\SRV\\B\\USAGE[s] = \"CRT\"\n"
       "\\S\\SRV\\B\\SEQUENCE[l] = 1\n",
       false, nullptr},
      {"UsageThatIsNoIdentifier", "\\K\\Type[l] = 7\n\\K\\extKeyUsages\\X[s] = \"not.an.oid\"\n", false, nullptr},
      {"UsageNotText", "\\K\\Type[l] = 7\n\\K\\extKeyUsages\\X[l] = 5\n", true,
       [](const MrvProfile& p) { EXPECT_EQ(p.getAcceptedExtKeyUsagesCount(), 7); }},
      {"NoType", "\\N\\RootsFile[s] = \"/f\"\n", false, nullptr},
      {"OnlySubKeys", "\\O\\SRV\\A\\URL[s] = \"http://a.example/\"\n", false, nullptr},
      {"TypeEight", "\\E\\Type[l] = 8\n", false, nullptr},
      {"TypeSix", "\\C\\Type[l] = 6\n", false, nullptr},
      {"TypeNine", "\\V\\Type[l] = 9\n", false, nullptr},
      {"Pkcs11WithoutLibrary",
       "\\L\\Type[l] = 5\n\\L\\SKeyTokStatus[l] = 1\n\\L\\DKeyTokStatus[l] = 1\n"
       "\\L\\SKeyIdStatus[l] = 1\n\\L\\DKeyIdStatus[l] = 1\n",
       false, nullptr},
      {"UnknownDatabaseType", "\\X\\Type[l] = 7\n\\X\\dbtype[s] = \"other\"\n", false, nullptr},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(m_file, c.content);
    // readProfile works on a store that is already loaded, so the test loads the file itself and
    // takes the node's name from the store. This way a row can use any profile name.
    UniversalConfMgr store;
    store.loadFromFile(m_file.c_str());
    UniversalConfMgr::Iterator it;
    ASSERT_TRUE(store.getIterator(it, "\\", UCM_KEY));
    std::string name;
    // For a key the iterator gives the name with the closing backslash, such as T followed by a
    // backslash, and readProfile wants it without; hence the pop_back.
    it.getDescr(nullptr, &name, nullptr);
    name.pop_back();
    std::unique_ptr<MrvProfile> p(readProfile(store, name.c_str()));
    EXPECT_EQ(p != nullptr, c.readable);
    if (p && c.check)
      c.check(*p);
  }
}

// Reading profiles, by name, by enumeration or from the database directory,
// takes each profile's proxy into the profile only: the trusted-list manager is
// given a proxy by whoever binds a profile, never by a reader.
TEST_F(ProfileStoreTest, ReadingLeavesTheTrustedListProxyAlone)
{
  std::string file = "\\P\\Type[l] = 7\n";
  // The same proxy is stored twice, in the profile and in the MRV_HOME node, so reading by name
  // and loading the directory's settings each have one to find.
  for (const std::string node : {"\\P\\", "\\MRV_HOME\\"})
    file += node + "PROXY\\HTTP\\ADDR[s] = \"stored.proxy\"\n" + node + "PROXY\\HTTP\\PORT[l] = 3128\n";
  // A value directly in the node is needed: MRV_HOME with sub-keys alone is not loaded, as the
  // OnlySubKeysBelowHome row shows, and the test would then prove nothing.
  file += "\\MRV_HOME\\Marker[l] = 1\n";
  const std::string db = m_dir.file("db");
  std::filesystem::create_directory(db);
  writeBytes(db + "/mrvprofiles.conf", file);

  TSLManager* tsl = TSLManager::getInstance();
  std::string a0, u0, p0;
  int port0 = 0;
  // The manager is a single object for the whole process, so its proxy is read first and put back
  // at the end for the tests that run later.
  tsl->getProxy(a0, port0, u0, p0);
  tsl->setProxy("mine", 1, "me", "pw");

  std::unique_ptr<MrvProfile> p = load("P", db + "/mrvprofiles.conf");
  ASSERT_TRUE(p);
  // Positions follow the order of the names, not of the lines: MRV_HOME sorts before P and takes
  // position 0, so P is at 1 although it comes first in the file.
  std::unique_ptr<MrvProfile> q(getProfile(PROFILE_MEDIA_PATH, (db + "/mrvprofiles.conf").c_str(), 1));
  ASSERT_TRUE(q);
  ASSERT_EQ(q->setAttr(MRVPROFILE_ATTR_DB, db), 0);
  EXPECT_TRUE(q->tryLoadSettingsFromDbDir());

  for (MrvProfile* each : {p.get(), q.get()}) {
    std::string addr, user, pass;
    int port = 0;
    // Starts as true so that the later check for false shows getProxy really wrote the flag.
    bool sys = true;
    each->getProxy(addr, port, user, pass, sys);
    EXPECT_EQ(addr, "stored.proxy");
    EXPECT_EQ(port, 3128);
    EXPECT_FALSE(sys);
  }
  std::string a, u, pw;
  int port = 0;
  tsl->getProxy(a, port, u, pw);
  EXPECT_EQ(a, "mine");
  EXPECT_EQ(port, 1);
  EXPECT_EQ(u, "me");
  tsl->setProxy(a0.c_str(), port0, u0.c_str(), p0.c_str());
}

// Keys a hand-written node leaves out take the defaults of a new profile.
TEST_F(ProfileStoreTest, MissingKeysGiveDefaults)
{
  // The PKCS11 row carries a library because a node of that type without one cannot be read, and
  // then there would be no default to look at.
  struct Case {
    const char* name;
    const char* content;
    long id;
    std::string expected;  // the text form of the attribute
  } cases[] = {
      {"DbTypeMissing", "\\P\\Type[l] = 7\n", MRVPROFILE_ATTR_DB_TYPE, "morvelan"},
      {"DbTypeEmpty", "\\P\\Type[l] = 7\n\\P\\dbtype[s] = \"\"\n", MRVPROFILE_ATTR_DB_TYPE, "morvelan"},
      {"DbMissing", "\\P\\Type[l] = 7\n", MRVPROFILE_ATTR_DB, ""},
      {"RootsFileMissing", "\\P\\Type[l] = 7\n", MRVPROFILE_ATTR_ROOTS_FILE, ""},
      {"VortaLibMissing", "\\P\\Type[l] = 7\n", MRVPROFILE_ATTR_VORTA_LIB, ""},
      {"VortaTypeMissing", "\\P\\Type[l] = 3\n\\P\\V23CardIdStatus[l] = 1\n", MRVPROFILE_ATTR_VORTA_TYPE_TEXT, "1"},
      {"KeyUsageMissing",
       "\\P\\Type[l] = 5\n\\P\\PKCS11Library[s] = \"/a.so\"\n\\P\\SKeyTokStatus[l] = 1\n"
       "\\P\\DKeyTokStatus[l] = 1\n\\P\\SKeyIdStatus[l] = 1\n\\P\\DKeyIdStatus[l] = 1\n",
       MRVPROFILE_ATTR_SKEY_USAGE_TEXT, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(m_file, c.content);
    std::unique_ptr<MrvProfile> p = load("P", m_file);
    ASSERT_TRUE(p);
    EXPECT_EQ(text(*p, c.id), c.expected);
    // From here on the checks do not depend on the row: no file names a usage, a server or a
    // proxy, so every profile must show the values of a new one.
    EXPECT_EQ(int64Attr(*p, MRVPROFILE_ATTR_ROOTS_EMPTY_PASSWORD), 0);
    EXPECT_EQ(p->getAcceptedExtKeyUsagesCount(), 7);
    EXPECT_TRUE(p->getServers().empty());
    std::string addr, user, pass;
    // An impossible port to start with, so that 0 has to come from getProxy.
    int port = -1;
    bool sys = true;
    p->getProxy(addr, port, user, pass, sys);
    EXPECT_EQ(port, 0);
    EXPECT_FALSE(sys);
    EXPECT_TRUE(addr.empty());
  }
}

TEST_F(ProfileStoreTest, DeletedBuiltInUsageComesBackOnRead)
{
  std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_MEMORY));
  ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_NAME, std::string("K")), 0);
  // The file can only add or replace usages, it has no way to note a removed one. The reader
  // starts from the seven built-in entries, so the count goes from 6 in memory back to 7 after the
  // load.
  p->delAcceptedExtKeyUsage("Podpisywanie kodu aplikacji");
  ASSERT_EQ(p->getAcceptedExtKeyUsagesCount(), 6);
  p->saveProfile(PROFILE_MEDIA_PATH, m_file.c_str());
  std::unique_ptr<MrvProfile> back = load("K", m_file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getAcceptedExtKeyUsagesCount(), 7);
}

// ------------------------------------------------------------------ file names

TEST_F(ProfileStoreTest, FileNamesAndOverrides)
{
  EXPECT_STREQ(getDefaultCfgFileName(PROFILE_MEDIA_USER), m_userFile.c_str());
  EXPECT_STREQ(getDefaultCfgFileName(PROFILE_MEDIA_SYSTEM), m_sysFile.c_str());
  // The path medium has no default, so null is the answer here, and setting one is refused below,
  // just as for a number that is no medium.
  EXPECT_EQ(getDefaultCfgFileName(PROFILE_MEDIA_PATH), nullptr);
  EXPECT_STREQ(getCfgFileName(PROFILE_MEDIA_PATH, "/given"), "/given");
  // A name given along with the user medium is ignored; only the path medium uses it.
  EXPECT_STREQ(getCfgFileName(PROFILE_MEDIA_USER, "/given"), m_userFile.c_str());
  EXPECT_FALSE(setDefaultCfgFileName(PROFILE_MEDIA_PATH, "/x"));
  EXPECT_FALSE(setDefaultCfgFileName(5, "/x"));

  // Overrides removed: the built-in names.
  setDefaultCfgFileName(PROFILE_MEDIA_USER, nullptr);
  setDefaultCfgFileName(PROFILE_MEDIA_SYSTEM, nullptr);
  EXPECT_STREQ(getDefaultCfgFileName(PROFILE_MEDIA_USER), "~/.mrvprofiles.conf");
  EXPECT_STREQ(getDefaultCfgFileNameForMorvelanSigner(PROFILE_MEDIA_USER), "~/.davuzudezprofiles.conf");
  EXPECT_EQ(getDefaultCfgFileNameForMorvelan(PROFILE_MEDIA_PATH), nullptr);
  EXPECT_EQ(getDefaultCfgFileNameForMorvelanSigner(PROFILE_MEDIA_PATH), nullptr);
  // The system files lie in the tree's system folder.
  const std::string sysOpt = suiteSystemPath("/opt/morvelan/etc/mrvprofiles.conf");
  const std::string signerOpt = suiteSystemPath("/opt/morvelan_signer/etc/mrvprofiles.conf");
  // The answer depends on which files exist on the machine, so it is checked only where neither
  // system file is present. Then the name below /opt is the one returned.
  if (!fileExists(sysOpt.c_str()) && !fileExists(suiteSystemPath("/etc/morvelan/mrvprofiles.conf").c_str())) {
    EXPECT_EQ(getDefaultCfgFileName(PROFILE_MEDIA_SYSTEM), sysOpt);
    std::string dir;
    ASSERT_TRUE(getDefaultDbInstDir(dir));
    // Derived from the system file's name: its directory with db/ added.
    EXPECT_EQ(dir, suiteSystemPath("/opt/morvelan/etc/db/"));
  }
  if (!fileExists(signerOpt.c_str()) && !fileExists(suiteSystemPath("/etc/morvelan_signer/mrvprofiles.conf").c_str())) {
    EXPECT_EQ(getDefaultCfgFileNameForMorvelanSigner(PROFILE_MEDIA_SYSTEM), signerOpt);
  }

  // The user's built-in file lies in HOME: a save there lands in the scratch HOME.
  std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_MEMORY));
  ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_NAME, std::string("H")), 0);
  p->saveProfile(PROFILE_MEDIA_USER, nullptr);
  // The built-in name starts with a tilde, which stands for HOME. SetUp pointed HOME at the
  // scratch directory, so the save cannot touch the real user's file.
  EXPECT_TRUE(fileExists(m_dir.file(".mrvprofiles.conf").c_str()));
  std::unique_ptr<MrvProfile> back(getProfileByName(PROFILE_MEDIA_USER, nullptr, "H"));
  EXPECT_TRUE(back);
}

TEST_F(ProfileStoreTest, DatabaseInstallationDirectory)
{
  // Without an override the answer is the system file's path cut after its last slash, with db/
  // added: /some/where/profiles.conf gives /some/where/db/. A name without a slash gives the
  // relative db/. An override is returned as it is, with no slash added.
  struct Case {
    const char* sysFile;
    const char* dbOverride;
    bool answer;
    const char* dir;
  } cases[] = {
      {"/some/where/profiles.conf", nullptr, true, "/some/where/db/"},
      {"profiles.conf", nullptr, true, "db/"},
      {"/root.conf", nullptr, true, "/db/"},
      {"/some/where/profiles.conf", "/inst/db", true, "/inst/db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sysFile);
    setDefaultCfgFileName(PROFILE_MEDIA_SYSTEM, c.sysFile);
    setDefaultDbInstDir(c.dbOverride);
    // A starting text no row expects, so a call that leaves the string alone is noticed.
    std::string dir = "untouched";
    EXPECT_EQ(getDefaultDbInstDir(dir), c.answer);
    EXPECT_EQ(dir, c.dir);
  }
}

TEST_F(ProfileStoreTest, ExistenceTests)
{
  writeBytes(m_file, "x");
  EXPECT_TRUE(fileExists(m_file.c_str()));
  // True for a plain file as well: dirExists tells only that the path exists, so callers cannot
  // use it to tell a directory from a file.
  EXPECT_TRUE(dirExists(m_file.c_str()));
  EXPECT_FALSE(fileExists(m_dir.file("none").c_str()));
  EXPECT_FALSE(dirExists(m_dir.file("none").c_str()));
  EXPECT_TRUE(dirExists(m_dir.path().c_str()));
  EXPECT_FALSE(fileExists(nullptr));
  EXPECT_FALSE(dirExists(nullptr));
}

// ------------------------------------------------------------------ enumeration and removal

void saveNamed(long type, const char* name, const std::string& file)
{
  std::unique_ptr<MrvProfile> p(createProfileOfType(type));
  ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_NAME, std::string(name)), 0);
  // The tests pass only the memory and key-file types here; the key-file type also gets a path,
  // while a memory profile needs nothing but its name.
  if (type == MRVPROFILE_TYPE_PKCS12) {
    ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, std::string("/k.p12")), 0);
  }
  p->saveProfile(PROFILE_MEDIA_PATH, file.c_str());
}

TEST_F(ProfileStoreTest, EnumerationCountsUnreadableNodes)
{
  saveNamed(MRVPROFILE_TYPE_MEMORY, "A", m_file);
  // A node of a type no reader builds is counted, but reads as null.
  std::ofstream(m_file, std::ios::app) << "\\B\\Type[l] = 8\n";
  // Saving C rewrites the file that already holds B. The count of 3 below shows that a save keeps
  // nodes the readers cannot build.
  saveNamed(MRVPROFILE_TYPE_PKCS12, "C", m_file);

  long count = -1;
  ProfileIterator* raw = nullptr;
  getProfileIterator(PROFILE_MEDIA_PATH, m_file.c_str(), &count, &raw);
  // The caller owns the iterator, so the raw pointer is taken over at once.
  std::unique_ptr<ProfileIterator> it(raw);
  ASSERT_TRUE(it);
  EXPECT_EQ(count, 3);

  // The iterator keeps the file as it was: a later save is not seen.
  saveNamed(MRVPROFILE_TYPE_MEMORY, "D", m_file);
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<MrvProfile> p(getNextProfile(it.get()));
    seen.push_back(p ? p->getName() : "-");
  }
  // The null in the middle does not end the walk: a caller has to go by the count or by atEnd, and
  // not stop at the first null.
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "-", "C"}));
  EXPECT_EQ(getNextProfile(it.get()), nullptr);
  EXPECT_EQ(getNextProfile(nullptr), nullptr);

  struct Case {
    int index;
    // Unlike the iterator, getProfile reads the file as it is now: A, B, C and D at 0 to 3.
    // Position 1 is the unreadable B, while -1 and 4 lie outside; all three give null, so null
    // alone does not tell which it was.
    const char* name;  // null: no profile
  } cases[] = {{0, "A"}, {1, nullptr}, {3, "D"}, {-1, nullptr}, {4, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::unique_ptr<MrvProfile> p(getProfile(PROFILE_MEDIA_PATH, m_file.c_str(), c.index));
    if (c.name) {
      ASSERT_TRUE(p);
      EXPECT_EQ(p->getName(), c.name);
    } else {
      EXPECT_FALSE(p);
    }
  }

  // Only the count, and an empty file.
  count = -1;
  getProfileIterator(PROFILE_MEDIA_PATH, m_file.c_str(), &count, nullptr);
  EXPECT_EQ(count, 4);
  writeBytes(m_file, "");
  // A pointer that is not null and is never used as one. It shows that the call itself sets the
  // result to null when there are no profiles.
  raw = reinterpret_cast<ProfileIterator*>(1);
  getProfileIterator(PROFILE_MEDIA_PATH, m_file.c_str(), &count, &raw);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(getProfile(PROFILE_MEDIA_PATH, m_file.c_str(), 0), nullptr);
  EXPECT_EQ(getProfile(PROFILE_MEDIA_PATH, m_dir.file("missing").c_str(), 0), nullptr);
  EXPECT_EQ(getProfileByName(PROFILE_MEDIA_PATH, m_dir.file("missing").c_str(), "A"), nullptr);

  // A missing file is a store without profiles, not a failure.
  count = -1;
  raw = reinterpret_cast<ProfileIterator*>(1);
  EXPECT_NO_THROW(getProfileIterator(PROFILE_MEDIA_PATH, m_dir.file("missing").c_str(), &count, &raw));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(raw, nullptr);
}

// The signing application appends one value to the user's file to keep the
// session of its qualified profile open; where that profile is not in the
// file, the node so made is no profile: neither counted nor walked.
TEST_F(ProfileStoreTest, KeepSessionNodeIsNoProfile)
{
  // The node is left out only when this key is its sole content. One more value, or a sub-key,
  // makes it count again as a node that reads as null.
  const char kKeep[] = "\\DALVON_KWALIFIKOWANY\\PKCS11KEEPSESSIONOPEN[l] = 1\n";
  struct Case {
    const char* what;
    std::string extra;  // appended after the profiles A and C
    long count;
    std::vector<std::string> names;  // "-" for a node that reads as null
  } cases[] = {
      {"the key alone", kKeep, 2, {"A", "C"}},
      {"the key alone, written otherwise", "\\Keep\\Pkcs11KeepSessionOpen[l] = 0\n", 2, {"A", "C"}},
      {"the key with another value", std::string(kKeep) + "\\DALVON_KWALIFIKOWANY\\Other[l] = 1\n", 3,
       {"A", "C", "-"}},
      {"the key below a sub-key as well", std::string(kKeep) + "\\DALVON_KWALIFIKOWANY\\SRV\\X[l] = 1\n", 3,
       {"A", "C", "-"}},
      {"another value alone", "\\B\\Other[l] = 1\n", 3, {"A", "-", "C"}},
  };
  // Every row starts from a fresh file with A and C, so the text appended by one row cannot reach
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(m_file.c_str());
    saveNamed(MRVPROFILE_TYPE_MEMORY, "A", m_file);
    saveNamed(MRVPROFILE_TYPE_PKCS12, "C", m_file);
    std::ofstream(m_file, std::ios::app) << c.extra;

    long count = -1;
    ProfileIterator* raw = nullptr;
    getProfileIterator(PROFILE_MEDIA_PATH, m_file.c_str(), &count, &raw);
    std::unique_ptr<ProfileIterator> it(raw);
    ASSERT_TRUE(it);
    EXPECT_EQ(count, c.count);
    std::vector<std::string> seen;
    // Walks to the iterator's own end and not up to the count, so a node that is walked but not
    // counted would show up in the list.
    while (!it->atEnd()) {
      std::unique_ptr<MrvProfile> p(getNextProfile(it.get()));
      seen.push_back(p ? p->getName() : "-");
    }
    EXPECT_EQ(seen, c.names);
    // Positions skip the node the same way.
    for (size_t i = 0; i <= c.names.size(); ++i) {
      // The index goes one past the last name on purpose: that position must give null, which
      // proves the skipped node has not moved to the end.
      std::unique_ptr<MrvProfile> at(getProfile(PROFILE_MEDIA_PATH, m_file.c_str(), static_cast<int>(i)));
      EXPECT_EQ(at ? at->getName() : "-", i < c.names.size() ? c.names[i] : "-") << i;
    }
  }

  // The key added to a profile that the file holds leaves it a profile.
  ::unlink(m_file.c_str());
  // With the node already there, the appended line only adds a value beside Type, so the profile
  // stays readable and keeps its place.
  saveNamed(MRVPROFILE_TYPE_MEMORY, "DALVON_KWALIFIKOWANY", m_file);
  std::ofstream(m_file, std::ios::app) << kKeep;
  long count = -1;
  getProfileIterator(PROFILE_MEDIA_PATH, m_file.c_str(), &count, nullptr);
  EXPECT_EQ(count, 1);
  std::unique_ptr<MrvProfile> p(getProfile(PROFILE_MEDIA_PATH, m_file.c_str(), 0));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->getName(), "DALVON_KWALIFIKOWANY");

  // Nothing but the keep-session node: no profile at all.
  writeBytes(m_file, kKeep);
  count = -1;
  ProfileIterator* raw = reinterpret_cast<ProfileIterator*>(1);
  getProfileIterator(PROFILE_MEDIA_PATH, m_file.c_str(), &count, &raw);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(raw, nullptr);
}

TEST_F(ProfileStoreTest, RemoveProfile)
{
  saveNamed(MRVPROFILE_TYPE_MEMORY, "A", m_file);
  saveNamed(MRVPROFILE_TYPE_PKCS12, "B", m_file);
  const std::string both = readBytes(m_file);

  // A name not in the file rewrites the same profiles.
  removeProfile(PROFILE_MEDIA_PATH, m_file.c_str(), "NOPE");
  // Equal bytes are more than equal profiles: they show that loading and saving again keeps the
  // order and the form of every line.
  EXPECT_EQ(readBytes(m_file), both);

  std::unique_ptr<MrvProfile> a = load("A", m_file);
  ASSERT_TRUE(a);
  // This form takes the name from the profile. The object still belongs to the test afterwards;
  // only the node in the file goes.
  removeProfile(PROFILE_MEDIA_PATH, m_file.c_str(), a.get());
  EXPECT_FALSE(load("A", m_file));
  EXPECT_TRUE(load("B", m_file));
  // Names are matched without case, as every path of the store.
  removeProfile(PROFILE_MEDIA_PATH, m_file.c_str(), "b");
  EXPECT_FALSE(load("B", m_file));
  long count = -1;
  getProfileIterator(PROFILE_MEDIA_PATH, m_file.c_str(), &count, nullptr);
  EXPECT_EQ(count, 0);
}

// ------------------------------------------------------------------ files and processes

TEST_F(ProfileStoreTest, NewUserFileIsPrivate)
{
  // With the mask cleared the file gets exactly the mode the store asks for. Under a strict mask
  // even a file created open to everyone would look private.
  const mode_t old = ::umask(0);
  std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS11));
  ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_NAME, std::string("SECRET")), 0);
  ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_PKCS11_LIB_LIST, std::string("/a.so")), 0);
  p->insertProxy("proxy", 8080, "u", "hunter2");
  p->saveProfile(PROFILE_MEDIA_USER, nullptr);
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::stat(m_userFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The proxy password must not stand in the file as plain text.
  EXPECT_EQ(readBytes(m_userFile).find("hunter2"), std::string::npos);
}

TEST_F(ProfileStoreTest, TwoProcessesSavingAtOnceLoseNothing)
{
  // A lost update depends on timing, so a single round could pass by luck; the race is run 30
  // times.
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(m_file);
    saveNamed(MRVPROFILE_TYPE_MEMORY, "BASE", m_file);
    // The pipe is a starting gate and never carries data. Each child waits in read until the last
    // write end is closed, then read reports the end of the pipe to both at nearly the same
    // moment.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (const char* name : {"LEFT", "RIGHT"}) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      // The child must drop its own copy of the write end, or its read would never return. It must
      // also leave through _exit: going back into the test would run the rest of it twice and
      // clean up the fixture the parent still uses.
      if (pid == 0) {
        ::close(go[1]);
        char c;
        (void)!::read(go[0], &c, 1);  // start together
        int rc = 0;
        // An exception must not travel up into the child's copy of the test framework, so any
        // failure becomes exit code 1, which the parent checks.
        try {
          for (int i = 0; i < 3; ++i) {
            std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_MEMORY));
            // The names differ between processes and rounds of the loop, so no save replaces
            // another's node on purpose: with BASE the file must end up with 1 + 2 * 3 = 7
            // profiles.
            p->setAttr(MRVPROFILE_ATTR_NAME, std::string(name) + std::to_string(i));
            p->saveProfile(PROFILE_MEDIA_PATH, m_file.c_str());
          }
        } catch (...) {
          rc = 1;
        }
        ::_exit(rc);
      }
      children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // both children start
    // Every child is waited for before the file is read. A child killed by a signal fails the
    // check too, since WIFEXITED is then false.
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const char* name : {"BASE", "LEFT0", "LEFT1", "LEFT2", "RIGHT0", "RIGHT1", "RIGHT2"})
      EXPECT_TRUE(load(name, m_file)) << name;
  }
}

// ------------------------------------------------------------------ installation-wide settings

TEST_F(ProfileStoreTest, SettingsOfTheDatabaseDirectory)
{
  const std::string db = m_dir.file("db");
  std::filesystem::create_directory(db);
  const std::string settings =
      "\\MRV_HOME\\Marker[l] = 1\n"
      "\\MRV_HOME\\extKeyUsages\\Extra[s] = \"1.2.3.9\"\n"
      "\\MRV_HOME\\SRV\\Home\\URL[s] = \"http://home.example/\"\n"
      "\\MRV_HOME\\SRV\\Home\\USAGE[s] = \"OCSP\"\n"
      "\\MRV_HOME\\SRV\\Home\\SEQUENCE[l] = 9\n"
      "\\MRV_HOME\\VARDO\\ADDR[s] = \"https://seal.example\"\n"
      "\\MRV_HOME\\VARDO\\ID[s] = \"seal\"\n";
  // The two flags are separate answers. A directory with nothing to load, be it no file, a blank
  // or overlong path or no value in MRV_HOME, still returns true; false is kept for a file that is
  // there but cannot be used.
  struct Case {
    const char* name;
    std::string dbAttr;
    std::string content;  // written to <db>/mrvprofiles.conf; empty: no file
    bool answer;
    bool loaded;
  } cases[] = {
      {"Plain", db, settings, true, true},
      {"TrailingSlash", db + "/", settings, true, true},
      {"WhiteSpaceAround", "  " + db + "\t ", settings, true, true},
      {"NoFile", db, "", true, false},
      {"EmptyDbAttr", "   ", settings, true, false},
      {"TooLong", "/" + std::string(300, 'd'), settings, true, false},
      {"OnlySubKeysBelowHome", db, "\\MRV_HOME\\extKeyUsages\\Extra[s] = \"1.2.3.9\"\n", true, false},
      {"BadUsage", db, "\\MRV_HOME\\Marker[l] = 1\n\\MRV_HOME\\extKeyUsages\\Extra[s] = \"x\"\n", false, false},
      {"BrokenFile", db, "garbage line\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed for every row, so the NoFile row does not find the file of the row before it.
    std::filesystem::remove(db + "/mrvprofiles.conf");
    if (!c.content.empty())
      writeBytes(db + "/mrvprofiles.conf", c.content);
    std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
    ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_DB, c.dbAttr), 0);
    EXPECT_EQ(p->tryLoadSettingsFromDbDir(), c.answer);
    // Extra from the file is looked up as EXTRA, the upper-case form the profile keeps. It stands
    // for the whole load, and the servers and the VARDO values are checked only when it is
    // present.
    const bool loaded = p->getAcceptedExtKeyUsages().count("EXTRA") == 1;
    EXPECT_EQ(loaded, c.loaded);
    if (c.loaded) {
      ASSERT_EQ(p->getServers().size(), 1u);
      EXPECT_EQ(p->getServers().begin()->second.name, "HOME");
      std::string addr, id, user;
      p->getVardoConfiguration(addr, id, user);
      EXPECT_EQ(addr, "https://seal.example");
      EXPECT_EQ(id, "seal");
    }
  }
}

// The directory's servers join the profile's own; a sequence number both use
// keeps the profile's server and does not fail the load.
TEST_F(ProfileStoreTest, DatabaseDirectoryServersJoinTheProfiles)
{
  const std::string db = m_dir.file("db");
  std::filesystem::create_directory(db);
  writeBytes(db + "/mrvprofiles.conf",
             "\\MRV_HOME\\Marker[l] = 1\n"
             "\\MRV_HOME\\SRV\\Clash\\URL[s] = \"http://clash.example/\"\n"
             "\\MRV_HOME\\SRV\\Clash\\USAGE[s] = \"CRT\"\n"
             "\\MRV_HOME\\SRV\\Clash\\SEQUENCE[l] = 1\n"
             "\\MRV_HOME\\SRV\\New\\URL[s] = \"http://new.example/\"\n"
             "\\MRV_HOME\\SRV\\New\\USAGE[s] = \"CRL\"\n"
             "\\MRV_HOME\\SRV\\New\\SEQUENCE[l] = 5\n");
  std::unique_ptr<MrvProfile> p(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
  SrvParams own;
  own.name = "OWN";
  own.usage = SU_CRT;
  own.url = "http://own.example/";
  p->addSrv(own);
  // Makes sure the clash is real: the profile's own server must have got number 1, the same as
  // Clash in the file.
  ASSERT_EQ(p->getServers().begin()->first, 1);
  ASSERT_EQ(p->setAttr(MRVPROFILE_ATTR_DB, db), 0);
  EXPECT_TRUE(p->tryLoadSettingsFromDbDir());
  ASSERT_EQ(p->getServers().size(), 2u);
  // Clash is dropped without an error and New keeps its stored number, so the map holds 1 and 5
  // and is not renumbered.
  EXPECT_EQ(p->getServers().at(1).name, "OWN");
  EXPECT_EQ(p->getServers().at(5).name, "NEW");
}

// ------------------------------------------------------------------ creation undo

std::vector<std::string> allDbFiles()
{
  // The names come from the table in DbMrv, so a file added there is covered by the undo tests
  // without a change here. The extra names are side files outside the table, among them numbered
  // ones with one and with two digits.
  std::vector<std::string> names(DbMrv::m_dbFileNames, DbMrv::m_dbFileNames + DbMrv::kDbFileCount);
  for (const char* n : {"netCertTime.dta", "netCertTime.idx", "db.lck", "crl_idx.chk", "crl_idx.asn.bak",
                        "crl_idx.chk.bak", "crl_rollback_log.txt", "crt_journal", "1.crl", "1.chk", "12.crl.bak",
                        "12.chk.bak"})
    names.emplace_back(n);
  return names;
}

std::set<std::string> listDir(const std::string& dir)
{
  std::set<std::string> out;
  // With an error code, opening a missing directory gives an empty range instead of an exception,
  // so the result is an empty set.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    out.insert(e.path().filename().string());
  return out;
}

TEST_F(ProfileStoreTest, UncommittedCreationIsUndone)
{
  const std::string dir = m_dir.file("newdb");
  const std::string p12 = m_dir.file("key.p12");
  const std::string roots = m_dir.file("roots.pem");
  {
    // The guard lives in a block of its own because its destructor does the undo; the checks have
    // to come after the closing brace.
    MrvProfileCreationGuard guard;
    // Called before the directory exists, as the guard must learn what was there before the
    // creation begins. A trailing slash in the path is accepted.
    guard.setDBCreated((dir + "/").c_str());
    std::filesystem::create_directory(dir);
    for (const std::string& n : allDbFiles())
      writeBytes(dir + "/" + n, "x");
    writeBytes(p12, "k");
    guard.setPkcs12FileCreated(p12.c_str());
    writeBytes(roots, "r");
    guard.setRootsFileCreated(roots.c_str());
  }
  // If the directory is still there, the message lists the files left in it, which names the one
  // the undo missed.
  EXPECT_FALSE(std::filesystem::exists(dir)) << ::testing::PrintToString(listDir(dir));
  EXPECT_FALSE(std::filesystem::exists(p12));
  EXPECT_FALSE(std::filesystem::exists(roots));
}

TEST_F(ProfileStoreTest, CreationUndoLeavesWhatWasThere)
{
  const std::string dir = m_dir.file("olddb");
  std::filesystem::create_directory(dir);
  // A mixture on purpose: database files, a numbered pair and a foreign file. The numbered pair 3
  // must stay while the new 1 and 12 go, so the undo has to go by the single file and not by the
  // kind of name.
  const std::vector<std::string> before = {"ca.dta", "ca.idx", "certific.dta", "3.crl", "3.chk", "mine.txt"};
  for (const std::string& n : before)
    writeBytes(dir + "/" + n, "old");
  const std::string roots = m_dir.file("roots.pem");
  writeBytes(roots, "r");
  {
    MrvProfileCreationGuard guard;
    // Has to follow the writing of the old files and come before the new ones, since what is
    // present at this call is what the undo spares.
    guard.setDBCreated(dir.c_str());
    for (const std::string& n : allDbFiles())
      writeBytes(dir + "/" + n, "new");
    // The registry entry shares the recorded text: the roots file is not removed.
    guard.setRootsFileCreated(roots.c_str());
    guard.setRootsRegCreated("entry");
  }
  std::set<std::string> expected(before.begin(), before.end());
  // Exact equality checks both directions: no old file is missing and no new one is left.
  EXPECT_EQ(listDir(dir), expected);
  EXPECT_EQ(readBytes(dir + "/ca.dta"), "new");  // existing files are kept as they are now
  EXPECT_TRUE(std::filesystem::exists(roots));

  // Committed: nothing is removed.
  const std::string dir2 = m_dir.file("kept");
  {
    MrvProfileCreationGuard guard;
    guard.setDBCreated(dir2.c_str());
    std::filesystem::create_directory(dir2);
    writeBytes(dir2 + "/ca.dta", "x");
    // Setting the flag is the last step of a successful creation; from then on the destructor
    // leaves everything alone.
    guard.committed = 1;
  }
  EXPECT_TRUE(std::filesystem::exists(dir2 + "/ca.dta"));

  // A path too long to record records nothing.
  {
    MrvProfileCreationGuard guard;
    // The overlong paths lie below a directory that holds a file, so a record cut to a shorter
    // path could do visible harm; the check after the block shows that nothing was touched.
    guard.setDBCreated((dir2 + "/" + std::string(600, 'x')).c_str());
    guard.setPkcs12FileCreated((dir2 + "/" + std::string(600, 'y')).c_str());
  }
  EXPECT_TRUE(std::filesystem::exists(dir2 + "/ca.dta"));

  // cleanProfile forgets what it recorded: a second call removes nothing new.
  const std::string dir3 = m_dir.file("twice");
  MrvProfileCreationGuard guard;
  guard.setDBCreated(dir3.c_str());
  // The directory does not exist yet, so this call removes nothing, but it uses up the record. The
  // directory made afterwards holds a database file that a kept record would count as new.
  guard.cleanProfile();
  std::filesystem::create_directory(dir3);
  writeBytes(dir3 + "/ca.dta", "x");
  guard.cleanProfile();
  EXPECT_TRUE(std::filesystem::exists(dir3 + "/ca.dta"));
}

}  // namespace

// A key-file profile whose path is stored empty reads; saved again it must read back
// (the reader requires the key, so it is written also when empty).
TEST_F(ProfileStoreTest, EmptyKeyFilePathSurvivesASave)
{
  writeBytes(m_file, "\\KEY\\Type[l] = 1\n\\KEY\\dbtype[s] = \"brak\"\n\\KEY\\Pkcs12File[s] = \"\"\n");
  std::unique_ptr<MrvProfile> p = load("KEY", m_file);
  ASSERT_TRUE(p);
  EXPECT_EQ(text(*p, MRVPROFILE_ATTR_PKCS12_FILE), "");
  // A second file is used so that the profile read back can only come from the save and not from
  // the hand-written node.
  const std::string copy = m_file + ".copy";
  p->saveProfile(PROFILE_MEDIA_PATH, copy.c_str());
  std::unique_ptr<MrvProfile> back = load("KEY", copy);
  ASSERT_TRUE(back) << readBytes(copy);
  EXPECT_EQ(back->getType(), MRVPROFILE_TYPE_PKCS12);
}
