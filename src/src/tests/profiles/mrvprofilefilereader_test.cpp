// The reader of the older profile-file layout ("\profile\<name>\"): which nodes
// become profiles, the failure report, the per-medium cache and the copies it
// hands out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/profiles/mrvprofile_store.h"
#include "src/src/profiles/mrvprofilefilereader.h"
#include "src/src/tests/profiles/srv_testutil.h"

namespace {

using srvtest::writeBytes;

class ProfileFileReaderTest : public srvtest::KeyFileTest {
protected:
  void SetUp() override
  {
    KeyFileTest::SetUp();
    // The reader keeps its own report text here, also where the API layer
    // linked into this binary has connected its sink.
    setProfileFileReaderReportSink(nullptr);
    if (const char* home = std::getenv("HOME"))
      m_oldHome = home;
    ::setenv("HOME", m_dir.path().c_str(), 1);
    m_userFile = m_dir.file("user.conf");
    m_sysFile = m_dir.file("sys.conf");
    setDefaultCfgFileName(PROFILE_MEDIA_USER, m_userFile.c_str());
    setDefaultCfgFileName(PROFILE_MEDIA_SYSTEM, m_sysFile.c_str());
  }
  void TearDown() override
  {
    setDefaultCfgFileName(PROFILE_MEDIA_USER, nullptr);
    setDefaultCfgFileName(PROFILE_MEDIA_SYSTEM, nullptr);
    setProfileFileReaderReportSink(nullptr);
    if (m_oldHome)
      ::setenv("HOME", m_oldHome->c_str(), 1);
    else
      ::unsetenv("HOME");
    KeyFileTest::TearDown();
  }

  std::optional<std::string> m_oldHome;
  std::string m_userFile;
  std::string m_sysFile;
};

std::string text(const MrvProfile& p, long id)
{
  std::string out;
  p.getAttr(id, out);
  return out;
}

// The keys a PKCS#11 node of this layout needs besides type, dbtype and db.
std::string pkcs11Keys(const std::string& node)
{
  return node + "PKCS11Library[s] = \"/usr/lib/tok.so\"\n" + node + "SKeyTokStatus[l] = 1\n" + node +
         "DKeyTokStatus[l] = 1\n" + node + "SKeyIdStatus[l] = 1\n" + node + "DKeyIdStatus[l] = 1\n";
}

std::string node(const std::string& name, long type, const char* dbType, const char* db)
{
  const std::string n = "\\profile\\" + name + "\\";
  std::string out = n + "type[l] = " + std::to_string(type) + "\n";
  if (dbType)
    out += n + "dbtype[s] = \"" + dbType + "\"\n";
  if (db)
    out += n + "db[s] = \"" + db + "\"\n";
  return out;
}

TEST_F(ProfileFileReaderTest, ReadsOnlyFileDatabaseProfilesOfTheTwoTypes)
{
  std::string file = node("ALPHA", 5, "morvelan", "/x/db") + pkcs11Keys("\\profile\\ALPHA\\");
  file += node("KEYFILE", 1, "morvelan", "/y/db") + "\\profile\\KEYFILE\\Pkcs12File[s] = \"~/k.p12\"\n";
  // Each of these is passed over.
  file += node("MEM", 5, "w pamieci", "/x/db") + pkcs11Keys("\\profile\\MEM\\");
  file += node("NODB", 5, "morvelan", nullptr) + pkcs11Keys("\\profile\\NODB\\");
  file += node("EMPTYDB", 5, "morvelan", "") + pkcs11Keys("\\profile\\EMPTYDB\\");
  file += node("NODBTYPE", 5, nullptr, "/x/db") + pkcs11Keys("\\profile\\NODBTYPE\\");
  file += node("VORTA", 3, "morvelan", "/x/db");
  file += node("MEMORY", 7, "morvelan", "/x/db");
  file += node("NOLIB", 5, "morvelan", "/x/db") + "\\profile\\NOLIB\\SKeyTokStatus[l] = 1\n";
  file += node("NOKEYFILE", 1, "morvelan", "/x/db");
  file += "\\profile\\NOTYPE\\db[s] = \"/x/db\"\n";
  writeBytes(m_sysFile, file);

  MrvProfileFileReader reader;
  long count = -1;
  ASSERT_TRUE(reader.getMrvProfileCount(PROFILE_MEDIA_SYSTEM, count));
  ASSERT_EQ(count, 2);

  std::unique_ptr<MrvProfile> alpha(reader.getMrvProfile(PROFILE_MEDIA_SYSTEM, 0));
  ASSERT_TRUE(alpha);
  EXPECT_NE(dynamic_cast<Pkcs11Profile*>(alpha.get()), nullptr);
  EXPECT_EQ(alpha->getName(), "ALPHA");
  EXPECT_EQ(text(*alpha, MRVPROFILE_ATTR_DB), "/x/db");
  EXPECT_EQ(text(*alpha, MRVPROFILE_ATTR_DB_TYPE), "morvelan");
  EXPECT_EQ(text(*alpha, MRVPROFILE_ATTR_PKCS11_LIB), "/usr/lib/tok.so");

  std::unique_ptr<MrvProfile> key(reader.getMrvProfile(PROFILE_MEDIA_SYSTEM, 1));
  ASSERT_TRUE(key);
  EXPECT_NE(dynamic_cast<Pkcs12Profile*>(key.get()), nullptr);
  EXPECT_EQ(key->getName(), "KEYFILE");
  EXPECT_EQ(text(*key, MRVPROFILE_ATTR_PKCS12_FILE), m_dir.path() + "/k.p12");

  // Every call hands out a new copy.
  std::unique_ptr<MrvProfile> again(reader.getMrvProfile(PROFILE_MEDIA_SYSTEM, 0));
  ASSERT_TRUE(again);
  EXPECT_NE(again.get(), alpha.get());
  EXPECT_EQ(again->getName(), "ALPHA");

  for (long index : {-1L, 2L, 100L})
    EXPECT_EQ(reader.getMrvProfile(PROFILE_MEDIA_SYSTEM, index), nullptr) << index;
}

TEST_F(ProfileFileReaderTest, FileWithoutProfileNodeIsReported)
{
  struct Case {
    const char* name;
    const char* content;  // null: no file
  } cases[] = {
      {"OtherNodes", "\\ALPHA\\Type[l] = 5\n"},
      {"ValueDirectlyBelow", "\\profile\\x[l] = 1\n"},
      {"NoFile", nullptr},
      {"SyntaxError", "not a line of the format\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(m_userFile.c_str());
    if (c.content)
      writeBytes(m_userFile, c.content);
    MrvProfileFileReader reader;
    long count = -1;
    EXPECT_FALSE(reader.getMrvProfileCount(PROFILE_MEDIA_USER, count));
    EXPECT_EQ(count, 0);
    const std::string expected = "Błąd parsowania pliku konfiguracyjnego z profilami MORVELAN: " + m_userFile +
                                 "\nNie znaleziono elementu '\\profile\\'";
    EXPECT_EQ(profileFileReaderReportText(), expected);
    EXPECT_EQ(reader.getMrvProfile(PROFILE_MEDIA_USER, 0), nullptr);
  }

  // The report goes where the sink says; a good read clears it.
  static std::string sunk;
  sunk = "unset";
  setProfileFileReaderReportSink([](const char* t) { sunk = t ? t : "<cleared>"; });
  writeBytes(m_userFile, "\\other\\x[l] = 1\n");
  MrvProfileFileReader reader;
  EXPECT_FALSE(reader.read(PROFILE_MEDIA_USER));
  EXPECT_EQ(sunk.rfind("Błąd parsowania pliku konfiguracyjnego z profilami MORVELAN: ", 0), 0u) << sunk;
  writeBytes(m_userFile, node("A", 1, "morvelan", "/d") + "\\profile\\A\\Pkcs12File[s] = \"/k\"\n");
  EXPECT_TRUE(reader.read(PROFILE_MEDIA_USER));
  EXPECT_EQ(sunk, "<cleared>");
}

TEST_F(ProfileFileReaderTest, CacheHoldsOneMediumAtATime)
{
  const std::string one = node("A", 1, "morvelan", "/d") + "\\profile\\A\\Pkcs12File[s] = \"/k\"\n";
  const std::string two = one + node("B", 1, "morvelan", "/d") + "\\profile\\B\\Pkcs12File[s] = \"/k\"\n";
  writeBytes(m_userFile, one);
  writeBytes(m_sysFile, two);

  MrvProfileFileReader reader;
  long count = 0;
  ASSERT_TRUE(reader.getMrvProfileCount(PROFILE_MEDIA_USER, count));
  EXPECT_EQ(count, 1);
  // The file changes, but the cache of the same medium is not read again.
  writeBytes(m_userFile, two);
  ASSERT_TRUE(reader.getMrvProfileCount(PROFILE_MEDIA_USER, count));
  EXPECT_EQ(count, 1);
  // Another medium empties the cache and reads its own file.
  ASSERT_TRUE(reader.getMrvProfileCount(PROFILE_MEDIA_SYSTEM, count));
  EXPECT_EQ(count, 2);
  // Any medium but the user's reads the system-wide file.
  writeBytes(m_sysFile, one);
  ASSERT_TRUE(reader.getMrvProfileCount(2, count));
  EXPECT_EQ(count, 1);
  // Back to the user's file: read again, now with both profiles.
  std::unique_ptr<MrvProfile> b(reader.getMrvProfile(PROFILE_MEDIA_USER, 1));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->getName(), "B");
}

}  // namespace
