// The secure-messaging key sets: lookup by cipher, and the key-set file
// that replaces the default sets (its form and who may read it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "src/pkcs11/pkcs11impl/card/smkeysets.h"

namespace {

// Gives two uppercase hex digits per byte, so byte 0x0A becomes "0A" and an empty value an empty
// string; expected strings must be in upper case.
std::string hexOf(const SCBytes& b)
{
  std::string s;
  // Two digits and the terminating null.
  char cell[3];
  for (std::uint64_t i = 0; i < b.getSize(); ++i) {
    std::snprintf(cell, sizeof cell, "%02X", b.getData()[i]);
    s += cell;
  }
  return s;
}

// The key sets outlive a test, so each test gets a temporary file of its own and TearDown()
// restores the default sets for the next one.
class SmKeySetsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // mkstemp() writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/smkeys_XXXXXX";
    const int fd = mkstemp(tmpl);  // mode 0600, ours
    ASSERT_GE(fd, 0);
    close(fd);
    path = tmpl;
  }
  void TearDown() override
  {
    std::remove(path.c_str());
    initializeSmKeys();
  }
  // Rewrites the file in place. The mode is set by chmod() each time because truncating an
  // existing file keeps its old mode.
  void write(const std::string& text, mode_t mode = 0600)
  {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the mode changes.
    std::ofstream(path, std::ios::trunc) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  std::string path;
};

// The IAS-ECC simulator's sets, one per cipher.
const char* const kSimulatorSets =
    "# cipher id key second\n"
    "3DES_112 101 0123456789ABCDEF0123456789ABCDEF 00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF\n"
    "\n"
    "AES 0xD3 000102030405060708090A0B0C0D0E0F 101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F\n"
    "6 233 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F "
    "*\n";

TEST_F(SmKeySetsTest, DefaultSetsByCipher)
{
  initializeSmKeys();
  struct Row {
    SCBcAlgo cipher;
    bool found;
    std::int32_t id;
    std::uint64_t keyLength;
  };
  // The ciphers without a default set carry zeros that are not compared, as the loop goes on to
  // the next row first.
  const Row rows[] = {{SC_BC_ALGO_3DES112, true, 101, 16}, {SC_BC_ALGO_AES, true, 211, 16},
                      {SC_BC_ALGO_AES256, true, 233, 32},  {SC_BC_ALGO_DES, false, 0, 0},
                      {SC_BC_ALGO_3DES, false, 0, 0},      {SC_BC_ALGO_AES192, false, 0, 0}};
  for (const Row& r : rows) {
    SCSymKeySet* set = karvenGetLibrarySmKeyset(r.cipher, nullptr);
    ASSERT_EQ(set != nullptr, r.found) << r.cipher;
    if (!set) continue;
    EXPECT_EQ(set->cipher, r.cipher);
    EXPECT_EQ(set->keyVersion, 0);
    EXPECT_EQ(set->attr[0], r.id);
    EXPECT_EQ(set->attr[1], static_cast<std::int32_t>(r.keyLength));
    EXPECT_EQ(set->attr[2], -1);
    EXPECT_EQ(set->attr[3], 0);
    EXPECT_EQ(set->keyValues[0].getSize(), r.keyLength);
    // The second value is twice as long as the key: 32 bytes for a 16-byte key, 64 for a 32-byte
    // one.
    EXPECT_EQ(set->keyValues[1].getSize(), 2 * r.keyLength);
  }
  // The second argument is the set to continue after. With one set per cipher the next lookup
  // gives null, and so does a set that is not in the library.
  SCSymKeySet* aes = karvenGetLibrarySmKeyset(SC_BC_ALGO_AES, nullptr);
  EXPECT_EQ(karvenGetLibrarySmKeyset(SC_BC_ALGO_AES, aes), nullptr);
  SCSymKeySet* last = karvenGetLibrarySmKeyset(SC_BC_ALGO_AES256, nullptr);
  EXPECT_EQ(karvenGetLibrarySmKeyset(SC_BC_ALGO_AES256, last), nullptr);
  SCSymKeySet stranger(0, SC_BC_ALGO_AES);
  EXPECT_EQ(karvenGetLibrarySmKeyset(SC_BC_ALGO_AES, &stranger), nullptr);
}

TEST_F(SmKeySetsTest, FileReplacesTheSets)
{
  std::string text = kSimulatorSets;
  // Fills the placeholder with 128 hex digits, the 64 bytes that a 32-byte key needs.
  text.replace(text.find('*'), 1,
               "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F"
               "404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F");
  write(text);
  std::string why;
  ASSERT_TRUE(loadSmKeySetFile(path.c_str(), &why)) << why;
  SCSymKeySet* des = karvenGetLibrarySmKeyset(SC_BC_ALGO_3DES112, nullptr);
  ASSERT_NE(des, nullptr);
  EXPECT_EQ(hexOf(des->keyValues[0]), "0123456789ABCDEF0123456789ABCDEF");
  SCSymKeySet* aes = karvenGetLibrarySmKeyset(SC_BC_ALGO_AES, nullptr);
  ASSERT_NE(aes, nullptr);
  // The file has this identifier in hex, the others in decimal; 0xD3 is 13 * 16 + 3 = 211.
  EXPECT_EQ(aes->attr[0], 0xD3);
  EXPECT_EQ(hexOf(aes->keyValues[1]), "101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F");
  SCSymKeySet* aes256 = karvenGetLibrarySmKeyset(SC_BC_ALGO_AES256, nullptr);
  ASSERT_NE(aes256, nullptr);
  EXPECT_EQ(aes256->keyValues[0].getSize(), 32u);

  // No file: the default sets again.
  ASSERT_TRUE(loadSmKeySetFile(nullptr, &why));
  EXPECT_EQ(karvenGetLibrarySmKeyset(SC_BC_ALGO_AES, nullptr)->attr[0], 211);
}

TEST_F(SmKeySetsTest, RefusedFilesLeaveTheSetsAlone)
{
  const std::string good =
      "AES 5 000102030405060708090A0B0C0D0E0F 101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F\n";
  struct Row {
    const char* name;
    std::string text;
    mode_t mode;
    const char* why;
  };
  const Row rows[] = {
      {"readable by the group", good, 0640, "read or written by others"},
      {"readable by everyone", good, 0604, "read or written by others"},
      {"unknown cipher", "DES 1 0001020304050607 000102030405060708090A0B0C0D0E0F\n", 0600, "line 1: unknown cipher"},
      {"short key", "AES 5 0001 00010203\n", 0600, "line 1: key"},
      {"odd hex", "AES 5 000102030405060708090A0B0C0D0E0 00\n", 0600, "line 1: key"},
      {"not hex", "AES 5 zz0102030405060708090A0B0C0D0E0F 101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F\n",
       0600, "line 1: key"},
      {"second value too short", "AES 5 000102030405060708090A0B0C0D0E0F 1011\n", 0600, "line 1: second value"},
      {"three fields", "# sets\nAES 5 000102030405060708090A0B0C0D0E0F\n", 0600, "line 2: four fields"},
      {"five fields", good.substr(0, good.size() - 1) + " extra\n", 0600, "line 1: four fields"},
      {"negative identifier", "AES -5 000102030405060708090A0B0C0D0E0F 101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F\n",
       0600, "line 1: bad identifier"},
  };
  for (const Row& r : rows) {
    // Starts each row from the defaults, so an earlier row cannot affect the check of the
    // identifier below.
    initializeSmKeys();
    write(r.text, r.mode);
    std::string why;
    EXPECT_FALSE(loadSmKeySetFile(path.c_str(), &why)) << r.name;
    EXPECT_NE(why.find(r.why), std::string::npos) << r.name << ": " << why;
    // Key bytes never reach the reason.
    EXPECT_EQ(why.find("0001020304"), std::string::npos) << r.name;
    // 211 is the default identifier; the AES rows with a valid one carry 5, so a set taken from a
    // refused file would show here.
    EXPECT_EQ(karvenGetLibrarySmKeyset(SC_BC_ALGO_AES, nullptr)->attr[0], 211) << r.name;
  }
  std::string why;
  EXPECT_FALSE(loadSmKeySetFile("/nonexistent/keys", &why));
  EXPECT_FALSE(loadSmKeySetFile("/tmp", &why));
  // A link is not followed.
  const std::string link = path + ".lnk";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  // The target is now well formed with mode 0600, which leaves the link itself as the only ground
  // for refusal.
  write(good);
  EXPECT_FALSE(loadSmKeySetFile(link.c_str(), &why));
  // TearDown() removes only the file at path, so the link has to go here.
  std::remove(link.c_str());
  // Giving a file to another user takes root, so other users skip this part. Root could read the
  // file anyway, so the refusal comes from the owner check and not from a failed open.
  if (geteuid() == 0) {
    // A file of another user is refused even when only its owner can read it.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(loadSmKeySetFile(path.c_str(), &why));
    EXPECT_NE(why.find("not owned"), std::string::npos) << why;
  }
}

}  // namespace
