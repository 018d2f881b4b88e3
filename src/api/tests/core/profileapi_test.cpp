// The profile functions of the C interface: result codes, handle checks, the
// profile, server, proxy, remote-seal and key-usage paths over a scratch profile
// file, and the call log's masking of secrets.
#include "src/api/core/profileapi_int.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/api/core/MrvApiException.h"
#include "src/api/tests/core/api_testutil.h"
#include "libut/ZirizException.h"
#include "src/api/core/logwriter.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "libfmtasn/libx509/dname.h"
#include "src/src/names/conv_xml.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/profiles/mrvprofile_store.h"
#include "src/api/core/zirizbuffer.h"

namespace {

using apitest::TempDir;

// The text sits in the single ZirizTextBuffer and outlives the call that set it. callWithApiGuard
// replaces it when it catches an exception that carries a text, and leaves it alone when a code is
// simply returned. A test that depends on the text therefore sets a known value first.
std::string lastFailureText()
{
  std::string text;
  ZirizTextBuffer::getInstance()->getZirizTxt(text);
  return text;
}

// Takes a text output of the interface and releases it with the interface's
// buffer release; "(null)" when nothing was written.
std::string take(char*& out)
{
  if (out == nullptr)
    return "(null)";
  // The copy has to be made before the release, because the buffer is gone afterwards and the
  // length passed back is worked out from the copy.
  std::string text(out);
  // The length includes the terminator: "reader" is released with 7.
  EXPECT_EQ(0, mrvDeleteBuffer(out, static_cast<long>(text.size() + 1)));
  // Clearing the caller's pointer lets the same variable serve the next call, and gives later
  // checks that nothing was written a null to compare with.
  out = nullptr;
  return text;
}

// Releases through the interface and checks the answer, so every ProfilePtr that goes out of scope
// also tests that its handle is still valid. unique_ptr does not call the deleter for a null
// pointer, so a failed creation is not reported here.
struct ProfileDeleter {
  void operator()(MrvProfile* p) const { EXPECT_EQ(0, mrvDeleteObject(p)); }
};
using ProfilePtr = std::unique_ptr<MrvProfile, ProfileDeleter>;

// A scratch HOME with the user's and the system-wide profile files inside it.
class ProfileApi : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char* home = std::getenv("HOME");
    // The value is copied before setenv runs, since the pointer from getenv may no longer be valid
    // once the variable changes.
    m_oldHome = home ? home : "";
    // Kept apart from the text so that TearDown can tell an unset HOME from an empty one.
    m_hadHome = home != nullptr;
    ::setenv("HOME", m_dir.path().c_str(), 1);
    m_userFile = m_dir.file("user.conf");
    m_sysFile = m_dir.file("system.conf");
    // Both paths are members, so the strings behind these pointers live for the whole test.
    setDefaultCfgFileName(PROFILE_MEDIA_USER, m_userFile.c_str());
    setDefaultCfgFileName(PROFILE_MEDIA_SYSTEM, m_sysFile.c_str());
  }
  void TearDown() override
  {
    // Done while m_userFile and m_sysFile still exist; the members are destroyed only after
    // TearDown, and the next test starts with its own paths.
    setDefaultCfgFileName(PROFILE_MEDIA_USER, nullptr);
    setDefaultCfgFileName(PROFILE_MEDIA_SYSTEM, nullptr);
    if (m_hadHome)
      ::setenv("HOME", m_oldHome.c_str(), 1);
    else
      ::unsetenv("HOME");
  }

  // Creates a profile owned by the returned pointer and names it. The ASSERT_ macros leave a
  // function with a plain return, which does not compile in one that returns a value, so the
  // helper uses EXPECT_ and tests for null itself.
  static ProfilePtr named(long type, const char* name)
  {
    ProfilePtr p(mrvCreateProfile(type));
    EXPECT_NE(nullptr, p.get());
    if (p) {
      // The length counts the characters without the terminator, so "ALPHA" is passed with 5.
      EXPECT_EQ(0, mrvSetProfileAttr(p.get(), MRVPROFILE_ATTR_NAME, name, static_cast<long>(std::strlen(name))));
    }
    return p;
  }

  // Reads an attribute as text. The length goes in as the room in the buffer and comes back as the
  // number of bytes written, so the string is cut by that count and not by a terminator. A value
  // longer than the 512 bytes fails the expectation.
  static std::string textAttr(MrvProfile* p, long id)
  {
    char buffer[512] = {};
    long length = sizeof buffer;
    EXPECT_EQ(0, mrvGetProfileAttr(p, id, buffer, &length)) << "attribute " << id;
    return std::string(buffer, static_cast<std::size_t>(length < 0 ? 0 : length));
  }

  // Declared first and so destroyed last, after the members whose paths lie inside it.
  TempDir m_dir;
  std::string m_userFile;
  std::string m_sysFile;
  std::string m_oldHome;
  bool m_hadHome = false;
};

// ---------------------------------------------------------------- result codes

TEST(ProfileApiCodes, AttributeCodesMapToInterfaceCodes)
{
  // Each row is one attribute code and the interface code it must become; for example 34 becomes
  // 120, which AttributeAnswersReachTheCaller then sees for a buffer that is too small.
  const struct {
    long code;
    int api;
  } cases[] = {
      {0, 0}, {33, 20}, {34, 120}, {37, 133}, {38, 134},
      // Any other answer of the attribute functions is an internal error.
      {1, 141}, {28, 141}, {-1, 141}, {99, 141},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.api, profileAttrCodeToApi(c.code)) << "code " << c.code;
}

TEST(ProfileApiCodes, ExceptionsMapToInterfaceCodesAndKeepTheirText)
{
  const struct {
    const char* what;
    // A lambda that only throws would be deduced to return void and could not be stored here,
    // which is why the throwing rows spell out -> int.
    std::function<int()> work;
    int api;
    const char* kept;  // null: the kept text is not changed
  } cases[] = {
      {"success", [] { return 0; }, 0, nullptr},
      {"code returned", [] { return 168; }, 168, nullptr},
      {"interface exception", []() -> int { throw MrvApiException(152, "Serwer istnieje"); }, 152, "Serwer istnieje"},
      {"interface exception 24", []() -> int { throw MrvApiException(24, "Błąd konwersji"); }, 24, "Błąd konwersji"},
      {"assertion", []() -> int { throw ZirizException("Assertion x failed in y", 7); }, 141,
       "Assertion x failed in y:7"},
      {"std exception", []() -> int { throw std::runtime_error("disk full"); }, 141, "disk full"},
      {"foreign exception", []() -> int { throw 5; }, 161, nullptr},
  };
  for (const auto& c : cases) {
    // Seeds a known text before each row, so that a row with a null kept text proves the guard
    // left it alone, and no row can pass on the text of the row before it.
    ZirizTextBuffer::getInstance()->setZirizTxt("before");
    // An MrvApiException keeps its own code, such as 152. A ZirizException and a std exception
    // both become 141, and a thrown int, which has no text to keep, becomes 161.
    EXPECT_EQ(c.api, callWithApiGuard(c.work)) << c.what;
    EXPECT_EQ(c.kept ? c.kept : "before", lastFailureText()) << c.what;
  }
}

TEST_F(ProfileApi, AttributeAnswersReachTheCaller)
{
  ProfilePtr p = named(MRVPROFILE_TYPE_PKCS12, "ALPHA");
  char buffer[256];
  long length = 0;

  // A null buffer asks for the size; one byte short is refused.
  EXPECT_EQ(0, mrvGetProfileAttr(p.get(), MRVPROFILE_ATTR_NAME, nullptr, &length));
  // The size asked for leaves out the terminator: five for "ALPHA", so the 4 set next is exactly
  // one byte too few.
  EXPECT_EQ(5, length);
  length = 4;
  EXPECT_EQ(120, mrvGetProfileAttr(p.get(), MRVPROFILE_ATTR_NAME, buffer, &length));
  // Bad ids and a missing length are invalid parameters in both directions.
  length = sizeof buffer;
  EXPECT_EQ(20, mrvGetProfileAttr(p.get(), 999, buffer, &length));
  EXPECT_EQ(20, mrvGetProfileAttr(p.get(), MRVPROFILE_ATTR_NAME, buffer, nullptr));
  EXPECT_EQ(20, mrvSetProfileAttr(p.get(), 999, "x", 1));
  // The C++ literal is three characters long, A, a backslash and B. The refusal must not leave
  // half a change behind, which the next read of the name confirms.
  EXPECT_EQ(20, mrvSetProfileAttr(p.get(), MRVPROFILE_ATTR_NAME, "A\\B", 3));
  EXPECT_EQ("ALPHA", textAttr(p.get(), MRVPROFILE_ATTR_NAME));

  // A fresh PKCS#11 profile: default key id, no token label.
  ProfilePtr token(mrvCreateProfile(MRVPROFILE_TYPE_PKCS11));
  // The length is both input and output, so it is set to the full buffer size again before each
  // read; a value left by the previous call would be taken as the room available.
  length = sizeof buffer;
  EXPECT_EQ(133, mrvGetProfileAttr(token.get(), MRVPROFILE_ATTR_SKEY_ID, buffer, &length));
  length = sizeof buffer;
  EXPECT_EQ(134, mrvGetProfileAttr(token.get(), MRVPROFILE_ATTR_SKEY_TOKEN, buffer, &length));
}

// ---------------------------------------------------------------- handles

TEST_F(ProfileApi, NullAndForeignHandlesAnswerInvalidParameter)
{
  // An address that can be read but holds no object of the interface, so a mere test for null
  // would not be enough to refuse it.
  int onStack = 0;
  // Held as a raw pointer because it is deleted on the next line and used from then on only as a
  // stale address. A ProfilePtr would release it a second time at the end of the test.
  MrvProfile* released = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  ASSERT_EQ(0, mrvDeleteObject(released));
  ProfilePtr live = named(MRVPROFILE_TYPE_PKCS12, "LIVE");
  ServerIterator* srvIt = nullptr;
  ASSERT_EQ(0, mrvGetServerIterator(live.get(), nullptr, SU_CRL, nullptr, &srvIt));
  // Takes ownership at once, because a failing ASSERT further down returns from the test straight
  // away.
  std::unique_ptr<ServerIterator> srvItGuard(srvIt);
  ProfileIterator* profIt = nullptr;
  // The profile is saved first because a user file without profiles yields a null iterator, and
  // the rows below need a real one.
  ASSERT_EQ(0, mrvWriteProfile(live.get(), PROFILE_MEDIA_USER, nullptr));
  ASSERT_EQ(0, mrvGetProfileIterator(PROFILE_MEDIA_USER, nullptr, nullptr, &profIt));
  ASSERT_NE(nullptr, profIt);
  std::unique_ptr<ProfileIterator> profItGuard(profIt);

  // Bad profile handles: null, a stack address, a released profile, an
  // iterator; bad iterator handles: null, a stack address, a released
  // profile, a live profile.
  const std::vector<std::pair<const char*, void*>> badProfiles = {
      {"null", nullptr}, {"stack", &onStack}, {"released", released}, {"server iterator", srvIt}};
  // Differs from the profile list in its last entry: here a live profile is the wrong kind of
  // object, there it is a live iterator.
  const std::vector<std::pair<const char*, void*>> badIterators = {
      {"null", nullptr}, {"stack", &onStack}, {"released", released}, {"profile", live.get()}};

  char* text = nullptr;
  long n = 0;
  int port = 0;
  bool flag = false;
  using Call = std::function<int(void*)>;
  // The cast from void* changes only the static type and checks nothing, so the function under
  // test receives the wrong address exactly as given.
  auto P = [](void* h) { return static_cast<MrvProfile*>(h); };
  // Wraps functions of different signatures in one shape, a handle in and a code out, so that one
  // loop can drive them all. The outputs are captured by reference, which lets the loop look at
  // text after every call.
  const struct {
    const char* name;
    Call call;
  } profileCalls[] = {
      {"DeleteProfileFromRegistry", [&](void* h) { return mrvDeleteProfileFromRegistry(P(h), 0); }},
      {"SetProfileAttr", [&](void* h) { return mrvSetProfileAttr(P(h), MRVPROFILE_ATTR_NAME, "X", 1); }},
      {"GetProfileAttr", [&](void* h) { n = 10; return mrvGetProfileAttr(P(h), MRVPROFILE_ATTR_NAME, nullptr, &n); }},
      {"WriteProfile", [&](void* h) { return mrvWriteProfile(P(h), PROFILE_MEDIA_USER, nullptr); }},
      {"GetServerIterator", [&](void* h) { return mrvGetServerIterator(P(h), nullptr, SU_CRL, &n, nullptr); }},
      {"GetServerByName", [&](void* h) { return mrvGetServerByName(P(h), "S", &text, nullptr, nullptr); }},
      {"AddServer", [&](void* h) { return mrvAddServer(P(h), SU_CRL, nullptr, "S", "http://a/", nullptr, nullptr); }},
      {"UpdateServer", [&](void* h) { return mrvUpdateServer(P(h), "S", "http://a/", nullptr, nullptr); }},
      {"SetServerPeriod", [&](void* h) { return mrvSetServerPeriod(P(h), "S", 5); }},
      {"GetServerPeriod", [&](void* h) { return mrvGetServerPeriod(P(h), "S", &n); }},
      {"SetServerWindowsAuthentication", [&](void* h) { return mrvSetServerWindowsAuthentication(P(h), "S", 1); }},
      {"ServerMoveFirst", [&](void* h) { return mrvServerMoveFirst(P(h), "S"); }},
      {"ServerMoveLast", [&](void* h) { return mrvServerMoveLast(P(h), "S"); }},
      {"DelServer", [&](void* h) { return mrvDelServer(P(h), "S"); }},
      {"AddProxy", [&](void* h) { return mrvAddProxy(P(h), "proxy", 8080, "u", "p"); }},
      {"GetProxy", [&](void* h) { return mrvGetProxy(P(h), &text, &port, nullptr, nullptr, &flag); }},
      {"UseProxyForUrl", [&](void* h) { return mrvUseProxyForUrl(P(h), "http://a/", &flag); }},
      {"GetProxyForUrl", [&](void* h) { return mrvGetProxyForUrl(P(h), "http://a/", &text, &port, nullptr, nullptr); }},
      {"SetUseSystemProxySettings", [&](void* h) { return mrvSetUseSystemProxySettings(P(h), true); }},
      {"DeleteProxy", [&](void* h) { return mrvDeleteProxy(P(h)); }},
      {"GetVardoConfiguration", [&](void* h) { return mrvGetVardoConfiguration(P(h), &text, nullptr, nullptr); }},
      {"SetVardoConfiguration", [&](void* h) { return mrvSetVardoConfiguration(P(h), "a", "b", "c"); }},
      {"DeleteVardoConfiguration", [&](void* h) { return mrvDeleteVardoConfiguration(P(h)); }},
      {"AddAcceptedExtendedKeyUsage", [&](void* h) { return mrvAddAcceptedExtendedKeyUsage(P(h), "X", "1.2.3"); }},
      {"DelAcceptedExtendedKeyUsage", [&](void* h) { return mrvDelAcceptedExtendedKeyUsage(P(h), "X"); }},
      {"GetAcceptedExtendedKeyUsagesCount", [&](void* h) { return mrvGetAcceptedExtendedKeyUsagesCount(P(h), &n); }},
      {"GetAcceptedExtendedKeyUsage", [&](void* h) { return mrvGetAcceptedExtendedKeyUsage(P(h), 0, &text, nullptr); }},
  };
  const struct {
    const char* name;
    Call call;
  } iteratorCalls[] = {
      {"GetNextProfile",
       [&](void* h) {
         MrvProfile* out = nullptr;
         return mrvGetNextProfile(static_cast<ProfileIterator*>(h), &out);
       }},
      {"GetNextServer", [&](void* h) { return mrvGetNextServer(static_cast<ServerIterator*>(h), &text, nullptr, nullptr, nullptr); }},
      {"GetNextServerDn",
       [&](void* h) {
         return mrvGetNextServerDn(static_cast<ServerIterator*>(h), nullptr, &text, nullptr, nullptr, nullptr);
       }},
      {"GetServerWindowsAuthentication",
       [&](void* h) { return mrvGetServerWindowsAuthentication(static_cast<ServerIterator*>(h), &n); }},
  };

  // Runs 27 functions against 4 bad handles, 108 calls, each of which must answer 20.
  for (const auto& c : profileCalls)
    for (const auto& h : badProfiles) {
      EXPECT_EQ(20, c.call(h.second)) << c.name << " with " << h.first;
      // All rows share text, and it starts as null. Once a call writes to it, the check also fails
      // for the rows that follow, so the first failure reported names the function at fault.
      EXPECT_EQ(nullptr, text) << c.name;
    }
  for (const auto& c : iteratorCalls)
    for (const auto& h : badIterators)
      EXPECT_EQ(20, c.call(h.second)) << c.name << " with " << h.first;
  // A profile iterator is no server iterator and the reverse.
  EXPECT_EQ(20, mrvGetNextServer(reinterpret_cast<ServerIterator*>(profIt), &text, nullptr, nullptr, nullptr));
  // Stays null when the handle is refused, unlike at the end of a proper walk, where the function
  // answers 0 and writes null itself.
  MrvProfile* out = nullptr;
  EXPECT_EQ(20, mrvGetNextProfile(reinterpret_cast<ProfileIterator*>(srvIt), &out));
  EXPECT_EQ(nullptr, out);
  // The live profile was left alone.
  EXPECT_EQ("LIVE", textAttr(live.get(), MRVPROFILE_ATTR_NAME));
}

// ---------------------------------------------------------------- profiles

TEST_F(ProfileApi, CreateServesEachProfileType)
{
  const struct {
    long type;
    bool made;
  } cases[] = {{1, true}, {3, true}, {5, true}, {6, true}, {7, true}, {8, true}, {9, true},
               {0, false}, {2, false}, {4, false}, {10, false}, {-1, false}};
  for (const auto& c : cases) {
    ProfilePtr p(mrvCreateProfile(c.type));
    // Stops the test on a mismatch, because the reads below need a real handle.
    ASSERT_EQ(c.made, p != nullptr) << "type " << c.type;
    if (!p) {
      p.release();
      continue;
    }
    // The type attribute is a binary 8-byte integer, not text. It is read as raw bytes into this
    // variable, with the length set to its full size.
    int64_t type = 0;
    long length = sizeof type;
    ASSERT_EQ(0, mrvGetProfileAttr(p.get(), MRVPROFILE_ATTR_TYPE, reinterpret_cast<char*>(&type), &length));
    EXPECT_EQ(c.type, type);
    if (c.type == MRVPROFILE_TYPE_CSP) {
      // For this type the option is a single byte, and a fresh profile already holds 1 without
      // anyone setting it.
      char option = 0;
      length = 1;
      ASSERT_EQ(0, mrvGetProfileAttr(p.get(), MRVPROFILE_ATTR_CSP_OPTION, &option, &length));
      EXPECT_EQ(1, option);
    }
  }
}

TEST_F(ProfileApi, ProfilesAreSavedEnumeratedReadAndRemoved)
{
  // The files of this scratch folder do not exist yet, so the counts further down come only from
  // what this test saves.
  EXPECT_EQ(0, mrvGetProfileCount(0));
  {
    // The inner block ends the life of both profiles once they are saved, so everything read
    // afterwards has to come from the file.
    ProfilePtr alpha = named(MRVPROFILE_TYPE_PKCS12, "ALPHA");
    ASSERT_EQ(0, mrvSetProfileAttr(alpha.get(), MRVPROFILE_ATTR_PKCS12_FILE, "~/keys/alpha.p12", 16));
    ProfilePtr beta = named(MRVPROFILE_TYPE_MEMORY, "BETA");
    ASSERT_EQ(0, mrvAddServer(alpha.get(), SU_CRL, nullptr, "CRL1", "http://crl.example/a.crl", "reader", "pw-crl"));
    ASSERT_EQ(0, mrvAddProxy(alpha.get(), "proxy.example", 3128, "puser", "ppass"));
    ASSERT_EQ(0, mrvSetVardoConfiguration(alpha.get(), "https://seal.example/", "SEAL-1", "sealer"));
    // Writing comes after the server, proxy and seal are set, because the reads at the end of the
    // test expect all three in the saved profile.
    ASSERT_EQ(0, mrvWriteProfile(alpha.get(), PROFILE_MEDIA_USER, nullptr));
    ASSERT_EQ(0, mrvWriteProfile(beta.get(), PROFILE_MEDIA_USER, nullptr));
  }
  EXPECT_EQ(2, mrvGetProfileCount(0));
  // Argument 0 counts the user's file and 1 the system-wide one. Nothing was written to the
  // latter, so it stays at 0 while the user's file has 2.
  EXPECT_EQ(0, mrvGetProfileCount(1));
  long count = -1;
  EXPECT_EQ(0, mrvGetProfileCountExt(0, &count));
  EXPECT_EQ(2, count);

  // The iterator walks both and then answers null.
  ProfileIterator* it = nullptr;
  count = 0;
  ASSERT_EQ(0, mrvGetProfileIterator(PROFILE_MEDIA_USER, nullptr, &count, &it));
  ASSERT_NE(nullptr, it);
  EXPECT_EQ(2, count);
  std::vector<std::string> names;
  // Three rounds for two profiles: the last one checks the end of the walk, where this iterator
  // answers 0 with a null profile. A server iterator differs and answers 20 at its end.
  for (int i = 0; i < 3; ++i) {
    // A pointer that is not null and never used, so the final round passes only if the function
    // really writes null.
    MrvProfile* next = reinterpret_cast<MrvProfile*>(1);
    ASSERT_EQ(0, mrvGetNextProfile(it, &next));
    if (next) {
      names.push_back(textAttr(next, MRVPROFILE_ATTR_NAME));
      // Each profile handed out belongs to the caller and is released on its own, apart from the
      // iterator.
      EXPECT_EQ(0, mrvDeleteObject(next));
    }
  }
  EXPECT_EQ(0, mrvDeleteObject(it));
  // Sorting keeps the check independent of the order in which the file lists its profiles.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"ALPHA", "BETA"}), names);

  // Looked up by name in any case, by position, and read by name.
  ProfilePtr byName(mrvGetProfileByName("alpha", 0));
  ASSERT_NE(nullptr, byName.get());
  EXPECT_EQ("ALPHA", textAttr(byName.get(), MRVPROFILE_ATTR_NAME));
  EXPECT_EQ(nullptr, mrvGetProfileByName("gamma", 0));
  EXPECT_EQ(nullptr, mrvGetProfileByName(nullptr, 0));
  ProfilePtr first(mrvGetProfile(0, 0));
  EXPECT_NE(nullptr, first.get());
  // Positions start at 0, so with two profiles 2 is the first one past the end.
  EXPECT_EQ(nullptr, mrvGetProfile(2, 0));
  ProfilePtr read(mrvReadProfile(PROFILE_MEDIA_USER, nullptr, "ALPHA"));
  ASSERT_NE(nullptr, read.get());

  // What was saved came back.
  char *url = nullptr, *user = nullptr, *pass = nullptr;
  ASSERT_EQ(0, mrvGetServerByName(read.get(), "crl1", &url, &user, &pass));
  EXPECT_EQ("http://crl.example/a.crl", take(url));
  EXPECT_EQ("reader", take(user));
  EXPECT_EQ("pw-crl", take(pass));
  char *addr = nullptr, *puser = nullptr, *ppass = nullptr;
  int port = 0;
  // Starts as true so that the false expected below must have been written by the call.
  bool useSystem = true;
  ASSERT_EQ(0, mrvGetProxy(read.get(), &addr, &port, &puser, &ppass, &useSystem));
  EXPECT_EQ("proxy.example", take(addr));
  EXPECT_EQ(3128, port);
  EXPECT_EQ("puser", take(puser));
  EXPECT_EQ("ppass", take(ppass));
  EXPECT_FALSE(useSystem);
  char *vaddr = nullptr, *seal = nullptr, *vuser = nullptr;
  ASSERT_EQ(0, mrvGetVardoConfiguration(read.get(), &vaddr, &seal, &vuser));
  EXPECT_EQ("https://seal.example/", take(vaddr));
  EXPECT_EQ("SEAL-1", take(seal));
  EXPECT_EQ("sealer", take(vuser));

  // Removal; a missing name is refused before anything is read.
  EXPECT_EQ(20, mrvRemoveProfile(PROFILE_MEDIA_USER, nullptr, nullptr));
  EXPECT_EQ(0, mrvRemoveProfile(PROFILE_MEDIA_USER, nullptr, "ALPHA"));
  EXPECT_EQ(1, mrvGetProfileCount(0));
  EXPECT_EQ(nullptr, mrvReadProfile(PROFILE_MEDIA_USER, nullptr, "ALPHA"));
}

TEST_F(ProfileApi, MediaOfTheIteratorAndWriting)
{
  const std::string own = m_dir.file("own.conf");
  ProfilePtr p = named(MRVPROFILE_TYPE_PKCS12, "OWN");
  ASSERT_EQ(0, mrvWriteProfile(p.get(), PROFILE_MEDIA_PATH, own.c_str()));
  // A file of the caller's without its path, and an unknown medium.
  EXPECT_EQ(20, mrvWriteProfile(p.get(), PROFILE_MEDIA_PATH, nullptr));
  // The path is a good one here, so it is not what gets these two calls refused; 3 and -1 are
  // simply no known medium.
  EXPECT_EQ(20, mrvGetProfileIterator(3, own.c_str(), nullptr, nullptr));
  EXPECT_EQ(20, mrvGetProfileIterator(-1, own.c_str(), nullptr, nullptr));

  long count = 0;
  ProfileIterator* it = nullptr;
  ASSERT_EQ(0, mrvGetProfileIterator(PROFILE_MEDIA_PATH, own.c_str(), &count, &it));
  EXPECT_EQ(1, count);
  ASSERT_NE(nullptr, it);
  EXPECT_EQ(0, mrvDeleteObject(it));
  // The user's file was not touched.
  EXPECT_EQ(0, mrvGetProfileCount(0));
  // A profile without a name cannot be saved (177).
  ProfilePtr unnamed(mrvCreateProfile(MRVPROFILE_TYPE_PKCS12));
  EXPECT_EQ(177, mrvWriteProfile(unnamed.get(), PROFILE_MEDIA_PATH, own.c_str()));
  // The handle is valid and the profile has a name, yet the answer is 113. Bad handles get 20 from
  // the same function, so the handle is checked first.
  EXPECT_EQ(113, mrvDeleteProfileFromRegistry(p.get(), 0));
}

TEST_F(ProfileApi, MissingProfileFileHoldsNoProfile)
{
  // No file yet, as on a first start: no profile and no failure, for the
  // iterator, both counts and the readers alike.
  const std::string absent = m_dir.file("absent.conf");
  // Both outputs start with values that the call must replace. If they were left untouched, the -1
  // or the made-up pointer would show.
  long count = -1;
  ProfileIterator* it = reinterpret_cast<ProfileIterator*>(1);
  EXPECT_EQ(0, mrvGetProfileIterator(PROFILE_MEDIA_PATH, absent.c_str(), &count, &it));
  EXPECT_EQ(0, count);
  EXPECT_EQ(nullptr, it);

  // Nothing was saved in this HOME: the user's file is missing too.
  count = -1;
  EXPECT_EQ(0, mrvGetProfileCountExt(0, &count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(0, mrvGetProfileCount(0));
  EXPECT_EQ(nullptr, mrvGetProfile(0, 0));
  EXPECT_EQ(nullptr, mrvReadProfile(PROFILE_MEDIA_PATH, absent.c_str(), "ANY"));

  // An empty file is no failure either.
  std::ofstream(m_userFile.c_str()).flush();
  count = -1;
  it = reinterpret_cast<ProfileIterator*>(1);
  EXPECT_EQ(0, mrvGetProfileIterator(PROFILE_MEDIA_USER, nullptr, &count, &it));
  EXPECT_EQ(0, count);
  EXPECT_EQ(nullptr, it);

  // A file that is there but cannot be read (a folder in its place) stays the
  // store's failure, with the store's text.
  count = -1;
  // Set back to null because only the count is expected to be overwritten on this path: it goes
  // from -1 to 0 even though the call fails.
  it = nullptr;
  EXPECT_EQ(141, mrvGetProfileIterator(PROFILE_MEDIA_PATH, m_dir.path().c_str(), &count, &it));
  EXPECT_EQ("Blad odczytu pliku: " + m_dir.path(), lastFailureText());
  EXPECT_EQ(0, count);
  EXPECT_EQ(nullptr, it);
}

// ---------------------------------------------------------------- servers

TEST_F(ProfileApi, ServersAreAddedWalkedChangedAndRemoved)
{
  ProfilePtr p = named(MRVPROFILE_TYPE_PKCS12, "SRV");
  // The two CRL servers are added in this order on purpose, since the walks and the iterator steps
  // below rely on "one" standing before "two".
  ASSERT_EQ(0, mrvAddServer(p.get(), SU_CRL, nullptr, "one", "http://one.example/", nullptr, nullptr));
  ASSERT_EQ(0, mrvAddServer(p.get(), SU_CRL, nullptr, "two", "http://two.example/", "u2", "p2"));
  ASSERT_EQ(0, mrvAddServer(p.get(), SU_OCSP, nullptr, "ocsp", "http://ocsp.example/", nullptr, nullptr));
  // A name already present, in any case, passes the profile's code through.
  EXPECT_EQ(152, mrvAddServer(p.get(), SU_CRL, nullptr, "ONE", "http://x.example/", nullptr, nullptr));
  EXPECT_EQ(20, mrvAddServer(p.get(), SU_CRL, nullptr, nullptr, "http://x.example/", nullptr, nullptr));
  EXPECT_EQ(20, mrvAddServer(p.get(), SU_CRL, nullptr, "x", nullptr, nullptr, nullptr));

  // Collects the server names for one usage in walking order, and checks on the way that the count
  // given with the iterator matches the number of steps. With "one" and "two" present it expects 2
  // and the names in their present order.
  auto walk = [&](long usage) {
    std::vector<std::string> got;
    long count = -1;
    ServerIterator* it = nullptr;
    EXPECT_EQ(0, mrvGetServerIterator(p.get(), nullptr, usage, &count, &it));
    // The lambda returns a value and cannot use ASSERT_, so a missing iterator ends it here with
    // an empty list.
    if (!it)
      return got;
    char* name = nullptr;
    // The loop ends at the first answer other than 0. take() clears name on every turn, so the
    // null check after the loop tests the failing call and not a leftover.
    while (mrvGetNextServer(it, &name, nullptr, nullptr, nullptr) == 0)
      got.push_back(take(name));
    EXPECT_EQ(count, static_cast<long>(got.size()));
    // Past the end the iterator answers 20 and writes nothing.
    EXPECT_EQ(20, mrvGetNextServer(it, &name, nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, name);
    EXPECT_EQ(0, mrvDeleteObject(it));
    return got;
  };
  // Names come back in upper case although they were added in lower case, which fits the refusal
  // of "ONE" above as already present.
  EXPECT_EQ((std::vector<std::string>{"ONE", "TWO"}), walk(SU_CRL));
  EXPECT_EQ((std::vector<std::string>{"OCSP"}), walk(SU_OCSP));

  // Default period of a CRL server, then a new one; a negative one is refused
  // and changes nothing.
  long period = 0;
  // The lookup ignores case as well: "One" finds the server added as "one".
  ASSERT_EQ(0, mrvGetServerPeriod(p.get(), "One", &period));
  EXPECT_EQ(3600, period);
  EXPECT_EQ(0, mrvSetServerPeriod(p.get(), "one", 60));
  EXPECT_EQ(20, mrvSetServerPeriod(p.get(), "one", -1));
  ASSERT_EQ(0, mrvGetServerPeriod(p.get(), "one", &period));
  EXPECT_EQ(60, period);
  EXPECT_EQ(168, mrvSetServerPeriod(p.get(), "none", 60));
  EXPECT_EQ(168, mrvGetServerPeriod(p.get(), "none", &period));

  // Unknown names answer 168 and leave the outputs alone.
  char* url = nullptr;
  char* user = nullptr;
  EXPECT_EQ(168, mrvGetServerByName(p.get(), "three", &url, &user, nullptr));
  EXPECT_EQ(nullptr, url);
  EXPECT_EQ(nullptr, user);

  // Update: user and password cleared when not given.
  EXPECT_EQ(0, mrvUpdateServer(p.get(), "TWO", "http://two.example/new", nullptr, nullptr));
  char* pass = nullptr;
  // "u2" and "p2" are gone, yet the outputs are real, empty strings that need releasing. take()
  // would answer "(null)" had nothing been written.
  ASSERT_EQ(0, mrvGetServerByName(p.get(), "two", &url, &user, &pass));
  EXPECT_EQ("http://two.example/new", take(url));
  EXPECT_EQ("", take(user));
  EXPECT_EQ("", take(pass));
  EXPECT_EQ(168, mrvUpdateServer(p.get(), "three", "http://x/", nullptr, nullptr));

  // Windows authentication is read from the iterator's current server.
  EXPECT_EQ(0, mrvSetServerWindowsAuthentication(p.get(), "two", 1));
  EXPECT_EQ(168, mrvSetServerWindowsAuthentication(p.get(), "three", 1));
  {
    ServerIterator* it = nullptr;
    ASSERT_EQ(0, mrvGetServerIterator(p.get(), nullptr, SU_CRL, nullptr, &it));
    long on = -1;
    // The current server is the one the next step will hand out. Before the first step that is
    // "one", with 0; after one step it is "two", with the 1 set above; after two steps none is
    // left and the answer is 20.
    EXPECT_EQ(0, mrvGetServerWindowsAuthentication(it, &on));
    EXPECT_EQ(0, on);
    EXPECT_EQ(20, mrvGetServerWindowsAuthentication(it, nullptr));
    // Null outputs are accepted, so the call serves purely as a step forward.
    ASSERT_EQ(0, mrvGetNextServer(it, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, mrvGetServerWindowsAuthentication(it, &on));
    EXPECT_EQ(1, on);
    ASSERT_EQ(0, mrvGetNextServer(it, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(20, mrvGetServerWindowsAuthentication(it, &on));
    EXPECT_EQ(0, mrvDeleteObject(it));
  }

  // Order changes, deletion.
  EXPECT_EQ(0, mrvServerMoveFirst(p.get(), "two"));
  EXPECT_EQ((std::vector<std::string>{"TWO", "ONE"}), walk(SU_CRL));
  // Takes back the move just before it, so the following walk shows the original order again.
  EXPECT_EQ(0, mrvServerMoveLast(p.get(), "two"));
  EXPECT_EQ((std::vector<std::string>{"ONE", "TWO"}), walk(SU_CRL));
  EXPECT_EQ(168, mrvServerMoveFirst(p.get(), "three"));
  // The first deletion succeeds and the repeated one gets 168, the same answer as for a name that
  // was never there.
  EXPECT_EQ(0, mrvDelServer(p.get(), "one"));
  EXPECT_EQ(168, mrvDelServer(p.get(), "one"));
  EXPECT_EQ((std::vector<std::string>{"TWO"}), walk(SU_CRL));
}

TEST_F(ProfileApi, ServerCaNameComesBackAsName)
{
  ProfilePtr p = named(MRVPROFILE_TYPE_PKCS12, "DN");
  DistinguishedName ca;
  XmlStringToDn("CN=Test CA,O=Example,C=PL", ca);
  std::string caText;
  // The expected text is made by the same function that formats the result below, so the
  // comparison does not depend on how the literal above is spelled.
  DnToXmlString(&ca, caText);
  // An empty text here would let a lost CA name pass as equal further down.
  ASSERT_FALSE(caText.empty());
  ASSERT_EQ(0, mrvAddServer(p.get(), SU_CRT, &ca, "crt", "http://crt.example/", nullptr, nullptr));
  ASSERT_EQ(0, mrvAddServer(p.get(), SU_CRT, nullptr, "any", "http://any.example/", nullptr, nullptr));

  // Only the CA's server is walked when the CA is given.
  long count = 0;
  ServerIterator* it = nullptr;
  ASSERT_EQ(0, mrvGetServerIterator(p.get(), &ca, SU_CRT, &count, &it));
  // One of the two servers: the one added without a CA name is left out when a CA is given.
  EXPECT_EQ(1, count);
  DistinguishedName* dn = nullptr;
  char* name = nullptr;
  ASSERT_EQ(0, mrvGetNextServerDn(it, &dn, &name, nullptr, nullptr, nullptr));
  EXPECT_EQ("CRT", take(name));
  ASSERT_NE(nullptr, dn);
  std::string got;
  DnToXmlString(dn, got);
  EXPECT_EQ(caText, got);
  // The name object was made for the caller, who deletes it directly; deleting the iterator
  // afterwards is a separate release.
  delete dn;
  // Cleared so that the check after the refused call does not see the old address.
  dn = nullptr;
  EXPECT_EQ(20, mrvGetNextServerDn(it, &dn, &name, nullptr, nullptr, nullptr));
  EXPECT_EQ(nullptr, dn);
  EXPECT_EQ(0, mrvDeleteObject(it));

  // A server without a CA name gives an empty name.
  ASSERT_EQ(0, mrvGetServerIterator(p.get(), nullptr, SU_CRT, &count, &it));
  EXPECT_EQ(2, count);
  // Steps over the first server so that the next call returns the one without a CA name.
  ASSERT_EQ(0, mrvGetNextServer(it, nullptr, nullptr, nullptr, nullptr));
  ASSERT_EQ(0, mrvGetNextServerDn(it, &dn, &name, nullptr, nullptr, nullptr));
  EXPECT_EQ("ANY", take(name));
  ASSERT_NE(nullptr, dn);
  // A leftover value that the conversion has to replace, since an untouched string would otherwise
  // look like an empty name.
  got = "x";
  DnToXmlString(dn, got);
  EXPECT_EQ("", got);
  delete dn;
  EXPECT_EQ(0, mrvDeleteObject(it));

  long period = 0;
  ASSERT_EQ(0, mrvGetServerPeriod(p.get(), "crt", &period));
  // The default depends on the usage: 18000 here, against 3600 for the CRL server in the test
  // above.
  EXPECT_EQ(18000, period);
}

// ---------------------------------------------------------------- proxy and remote seal

TEST_F(ProfileApi, ProxyAndRemoteSealRoundTrips)
{
  ProfilePtr p = named(MRVPROFILE_TYPE_PKCS12, "NET");
  char *addr = nullptr, *user = nullptr, *pass = nullptr;
  int port = -1;
  ASSERT_EQ(0, mrvAddProxy(p.get(), "proxy.example", 8080, "alice", "secret"));
  // The address is looked up for a URL, and with no system settings in use it gives back the proxy
  // just added, user and password included.
  ASSERT_EQ(0, mrvGetProxyForUrl(p.get(), "http://crl.example/", &addr, &port, &user, &pass));
  EXPECT_EQ("proxy.example", take(addr));
  EXPECT_EQ(8080, port);
  EXPECT_EQ("alice", take(user));
  EXPECT_EQ("secret", take(pass));
  bool use = false;
  EXPECT_EQ(0, mrvUseProxyForUrl(p.get(), "http://crl.example/", &use));
  EXPECT_TRUE(use);
  EXPECT_EQ(20, mrvUseProxyForUrl(p.get(), nullptr, &use));
  EXPECT_EQ(20, mrvUseProxyForUrl(p.get(), "http://crl.example/", nullptr));
  EXPECT_EQ(20, mrvGetProxyForUrl(p.get(), nullptr, &addr, &port, nullptr, nullptr));

  // Switching to the system settings is read back through mrvGetProxy, which accepts null for
  // every output that is not wanted.
  EXPECT_EQ(0, mrvSetUseSystemProxySettings(p.get(), true));
  bool useSystem = false;
  ASSERT_EQ(0, mrvGetProxy(p.get(), nullptr, nullptr, nullptr, nullptr, &useSystem));
  EXPECT_TRUE(useSystem);
  EXPECT_EQ(0, mrvDeleteProxy(p.get()));
  // A profile without a proxy is no failure: the answer is 0 with an empty address and port 0. The
  // remote seal below behaves differently and answers 214 when there is none.
  ASSERT_EQ(0, mrvGetProxy(p.get(), &addr, &port, nullptr, nullptr, nullptr));
  EXPECT_EQ("", take(addr));
  EXPECT_EQ(0, port);

  // Remote seal: none yet (214, nothing written), then set, then deleted.
  char *vaddr = nullptr, *seal = nullptr, *vuser = nullptr;
  EXPECT_EQ(214, mrvGetVardoConfiguration(p.get(), &vaddr, &seal, &vuser));
  EXPECT_EQ(nullptr, vaddr);
  EXPECT_EQ(nullptr, seal);
  ASSERT_EQ(0, mrvSetVardoConfiguration(p.get(), "https://seal.example/", "S1", "bob"));
  // Any output the caller does not want may be null, here the user.
  ASSERT_EQ(0, mrvGetVardoConfiguration(p.get(), &vaddr, &seal, nullptr));
  EXPECT_EQ("https://seal.example/", take(vaddr));
  EXPECT_EQ("S1", take(seal));
  EXPECT_EQ(0, mrvDeleteVardoConfiguration(p.get()));
  EXPECT_EQ(214, mrvGetVardoConfiguration(p.get(), &vaddr, nullptr, nullptr));
  EXPECT_EQ(nullptr, vaddr);
}

// ---------------------------------------------------------------- key usages

TEST_F(ProfileApi, AcceptedKeyUsages)
{
  ProfilePtr p = named(MRVPROFILE_TYPE_PKCS12, "EKU");
  // A fresh profile may already hold usages, so the test compares with this starting count and
  // does not assume 0.
  long before = -1;
  ASSERT_EQ(0, mrvGetAcceptedExtendedKeyUsagesCount(p.get(), &before));
  ASSERT_EQ(0, mrvAddAcceptedExtendedKeyUsage(p.get(), "Test usage", "1.3.6.1.4.1.32473.9.1"));
  long count = -1;
  ASSERT_EQ(0, mrvGetAcceptedExtendedKeyUsagesCount(p.get(), &count));
  EXPECT_EQ(before + 1, count);
  EXPECT_EQ(20, mrvGetAcceptedExtendedKeyUsagesCount(p.get(), nullptr));

  bool seen = false;
  // Where the new entry lands is not assumed; every position from 0 to count - 1 is read and
  // searched.
  for (int i = 0; i < count; ++i) {
    char *name = nullptr, *oid = nullptr;
    ASSERT_EQ(0, mrvGetAcceptedExtendedKeyUsage(p.get(), i, &name, &oid));
    const std::string n = take(name), o = take(oid);
    // The caption was added as "Test usage" and comes back in upper case, like the server names.
    if (n == "TEST USAGE") {
      seen = true;
      EXPECT_EQ("1.3.6.1.4.1.32473.9.1", o);
    }
  }
  EXPECT_TRUE(seen);
  char* name = nullptr;
  // The count itself is the first position past the end, and it is refused just as -1 is.
  EXPECT_EQ(20, mrvGetAcceptedExtendedKeyUsage(p.get(), static_cast<int>(count), &name, nullptr));
  EXPECT_EQ(20, mrvGetAcceptedExtendedKeyUsage(p.get(), -1, &name, nullptr));
  EXPECT_EQ(nullptr, name);
  // Refused: an identifier that does not parse, the same caption with another one.
  EXPECT_EQ(20, mrvAddAcceptedExtendedKeyUsage(p.get(), "Bad", "not.an.oid"));
  EXPECT_EQ(20, mrvAddAcceptedExtendedKeyUsage(p.get(), "test usage", "1.2.3.4"));
  EXPECT_EQ(0, mrvDelAcceptedExtendedKeyUsage(p.get(), "test USAGE"));
  ASSERT_EQ(0, mrvGetAcceptedExtendedKeyUsagesCount(p.get(), &count));
  // Back at the starting count, which shows that neither of the two refused additions left an
  // entry behind.
  EXPECT_EQ(before, count);
}

// ---------------------------------------------------------------- context and devices

TEST_F(ProfileApi, ContextFunctions)
{
  EXPECT_EQ(nullptr, mrvGetProfileFromCtx(nullptr));
  EXPECT_EQ(20, mrvSetConfigPkcsLib(nullptr, "/lib/x.so"));
  EXPECT_EQ(20, mrvReloadDevice(nullptr));

  MRVctx ctx;
  // The manager has to be initialised with its context before setup() binds a profile to it; until
  // then the context answers with a null profile.
  ASSERT_EQ(0, ctx.cfgManager.init(&ctx));
  EXPECT_EQ(nullptr, mrvGetProfileFromCtx(&ctx));
  // A raw pointer because setup() hands the profile to the context. Holding it in a ProfilePtr as
  // well would release it twice.
  MrvProfile* bound = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
  ASSERT_EQ(0, ctx.cfgManager.setup(bound, false));
  // The context's own profile, which stays the context's.
  EXPECT_EQ(bound, mrvGetProfileFromCtx(&ctx));

  // Removes any text left by an earlier call, so the check below shows that this failure stored
  // its own.
  ZirizTextBuffer::getInstance()->setZirizTxt("");
  // A missing library path answers 141, while a missing context answers 20 above: the two are
  // refused in different ways.
  EXPECT_EQ(141, mrvSetConfigPkcsLib(&ctx, nullptr));
  EXPECT_FALSE(lastFailureText().empty());
  ASSERT_EQ(0, mrvSetConfigPkcsLib(&ctx, "/opt/lib/token.so"));
  EXPECT_EQ("/opt/lib/token.so", ctx.cfgManager.getPkcs11Lib());
  EXPECT_EQ(0, mrvReloadDevice(&ctx));
}

TEST(ProfileApiVorta, EnumerationChecksArgumentsAndReportsNoDeviceInterface)
{
  unsigned char pos = 0;
  MrvProfile* out = reinterpret_cast<MrvProfile*>(1);
  // Each of the first five rows spoils exactly one argument. The last two are fully valid and get
  // as far as 39, so the arguments are checked before the device interface is looked for.
  const struct {
    const char* what;
    unsigned char* pos;
    long type, subType;
    const char* db;
    MrvProfile** pp;
    int api;
  } cases[] = {
      {"null position", nullptr, 3, 0, "/db", &out, 20},
      {"type 5", &pos, 5, 0, "/db", &out, 20},
      {"sub-type 2", &pos, 3, 2, "/db", &out, 20},
      {"null database", &pos, 3, 1, nullptr, &out, 20},
      {"null output", &pos, 3, 1, "/db", nullptr, 20},
      {"no device interface, sub-type 0", &pos, 3, 0, "/db", &out, 39},
      {"no device interface, sub-type 1", &pos, 3, 1, "/db", &out, 39},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.api, mrvEnumerateVorta(c.pos, c.type, c.subType, c.db, nullptr, c.pp)) << c.what;
}

// ---------------------------------------------------------------- call log

// The logged calls of the call-log test, with secrets in every form; the exit
// code tells whether they all succeeded.
[[noreturn]] void runLoggedCalls(const std::string& dir)
{
  ::setenv("HOME", dir.c_str(), 1);
  ::setenv("MORVELAN_CALL_LOG", "file", 1);
  // The parent reads the log from this folder, so the working directory must be changed before
  // anything is logged. Code 99 cannot be taken for a failed step, since only 13 steps are
  // counted.
  if (::chdir(dir.c_str()) != 0)
    ::_exit(99);
  setDefaultCfgFileName(PROFILE_MEDIA_USER, (dir + "/user.conf").c_str());
  // The environment and the working directory must be in place before this first logged call,
  // because the log setting is read just once.
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  // The exit code is the number of the first call that failed.
  int bad = 0, step = 0;
  // Counts every call but remembers only the first failure. If mrvAddProxy, the ninth step, were
  // to fail, the process would exit with 9 whatever happened after it.
  auto check = [&](int rc) {
    ++step;
    if (rc != 0 && bad == 0)
      bad = step;
  };
  check(mrvSetProfileAttr(p, MRVPROFILE_ATTR_NAME, "LOGGED", 6));
  check(mrvSetProfileAttr(p, MRVPROFILE_ATTR_PKCS12_FILE, "~/keys/logged.p12", 17));
  // The secrets are distinctive strings that appear nowhere else in these calls, so finding one in
  // the log can only mean that it was written there.
  check(mrvSetProfileAttr(p, MRVPROFILE_ATTR_PKCS12_DATA, "P12KeyBytes42", 13));
  check(mrvSetProfileAttr(p, MRVPROFILE_ATTR_ROOTS_FILE, "RootsPathBytes", 14));
  char buffer[64];
  long length = sizeof buffer;
  // Reads the value back so that the output side of the call passes through the log as well.
  check(mrvGetProfileAttr(p, MRVPROFILE_ATTR_ROOTS_FILE, buffer, &length));
  check(mrvAddServer(p, SU_CRL, nullptr, "S", "http://s.example/", "srvuser", "SrvSecret42"));
  check(mrvUpdateServer(p, "S", "http://s.example/", "srvuser", "SrvSecret43"));
  char *url = nullptr, *u = nullptr, *pw = nullptr;
  check(mrvGetServerByName(p, "S", &url, &u, &pw));
  mrvDeleteBuffer(url, 0);
  mrvDeleteBuffer(u, 0);
  mrvDeleteBuffer(pw, 0);
  check(mrvAddProxy(p, "proxy.example", 3128, "puser", "ProxySecret42"));
  char* pp = nullptr;
  check(mrvGetProxy(p, nullptr, nullptr, nullptr, &pp, nullptr));
  mrvDeleteBuffer(pp, 0);
  check(mrvWriteProfile(p, PROFILE_MEDIA_USER, nullptr));
  // The child never calls mrvGetProfileCount itself, yet the parent expects that name in the log,
  // so it has to be logged in the course of the calls made here.
  MrvProfile* found = mrvGetProfileByName("logged", 0);
  // A profile that is not found counts as a failed step, so a lookup that returns null cannot go
  // unnoticed.
  check(found ? mrvDeleteObject(found) : 1);
  check(mrvDeleteObject(p));
  ::_exit(bad);
}

// The process-wide writer reads MORVELAN_CALL_LOG once, so the logged calls run in a
// re-executed child whose log the parent then reads.
TEST(ProfileApiLog, CallLogShowsNoSecrets)
{
  // With this style the child starts the test binary afresh and runs this test from its beginning
  // up to EXPECT_EXIT, so the writer in the child has not yet read its setting.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Carries the folder from the parent to the child, which runs the same lines and would otherwise
  // create a folder of its own.
  static constexpr const char* kDirVar = "MRVAPI_PROFILE_LOG_DIR";
  std::unique_ptr<TempDir> own;
  std::string dir;
  // Only the child finds the variable set. It leaves own empty, so the folder stays with the
  // parent, which still needs it to read the log.
  if (const char* inherited = std::getenv(kDirVar)) {
    dir = inherited;
  } else {
    own = std::make_unique<TempDir>();
    dir = own->path();
    ::setenv(kDirVar, dir.c_str(), 1);
  }
  const std::string log = dir + "/morvelan.log";
  // Returns once the child has ended, so the log is complete when it is read below. An exit code
  // other than 0 is the number of the step that failed.
  EXPECT_EXIT(runLoggedCalls(dir), ::testing::ExitedWithCode(0), "");
  ::unsetenv(kDirVar);
  const std::string text = apitest::slurp(log);
  // Without this check a log that was never written would pass the search for secrets.
  ASSERT_FALSE(text.empty());
  // Besides keys and passwords the list holds "logged.p12", the last part of the path set for the
  // key file, so file paths given as attributes have to stay out of the log too.
  for (const char* secret : {"P12KeyBytes42", "RootsPathBytes", "logged.p12", "SrvSecret42", "SrvSecret43", "ProxySecret42"})
    EXPECT_EQ(std::string::npos, text.find(secret)) << secret << " in\n" << text;
  // The entries are there; these entry points log no parameters at all.
  for (const char* entry : {"mrvSetProfileAttr", "mrvGetProfileAttr", "mrvAddServer", "mrvAddProxy",
                            "mrvGetProfileByName", "mrvGetProfileCount", "mrvGetProfile", "mrvDeleteObject"})
    EXPECT_NE(std::string::npos, text.find(entry)) << entry;
  EXPECT_EQ(std::string::npos, text.find("Parametry"));
}

}  // namespace
