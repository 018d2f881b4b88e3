// The seal authentication-token store against writers and readers of its
// own: python3 puts objects and files in place byte for byte (through
// /dev/shm, where the system keeps shared-memory objects) and reads back
// what the store wrote, with its size and mode. The tests of the shared
// object hold a CTest lock on its name and remove it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "libut/SystemRoot.h"
#include "src/pkcs11/pkcs11impl/cloud/sealauthenticationtoken.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace {

// The store's object (one per system; a test tree's own name).
const std::string kShmFile = std::string("/dev/shm/NovariCloudShered") + suiteSystemTag();

// Writes `size` bytes to `path`: `content` from offset 0, then NUL bytes;
// then sets `mode` and, when `owner` is not -1, the owner.
const char* const kWriter = R"(import os, sys
path, content, size, mode, owner = sys.argv[1], bytes.fromhex(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4], 8), int(sys.argv[5])
fd = os.open(path, os.O_CREAT | os.O_TRUNC | os.O_WRONLY, 0o600)
os.write(fd, content + b'\0' * (size - len(content)))
os.close(fd)
os.chmod(path, mode)
if owner != -1:
    os.chown(path, owner, -1)
)";

// Prints "size mode" of `path` and the hex of its bytes.
const char* const kReader = R"(import os, sys
st = os.stat(sys.argv[1])
print(st.st_size, oct(st.st_mode & 0o777))
print(open(sys.argv[1], 'rb').read().hex())
)";

std::string hex(const std::string& s)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

class SealTokenStore : public ::testing::Test {
protected:
  void SetUp() override
  {
    suitetest::writeFile(scratch.file("writer.py"), std::string(kWriter));
    suitetest::writeFile(scratch.file("reader.py"), std::string(kReader));
    (void)::unlink(kShmFile.c_str());
  }
  void TearDown() override { (void)::unlink(kShmFile.c_str()); }

  void write(const std::string& path, const std::string& content, std::size_t size, const char* mode = "600",
             int owner = -1)
  {
    std::string out;
    ASSERT_TRUE(suitetest::run(scratch,
                               "/usr/bin/python3 writer.py '" + path + "' '" + hex(content) + "' " +
                                   std::to_string(size) + " " + mode + " " + std::to_string(owner),
                               out))
        << out;
  }
  // "size mode\nhex\n" of `path` as python sees it.
  std::string look(const std::string& path)
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(scratch, "/usr/bin/python3 reader.py '" + path + "'", out)) << out;
    return out;
  }
  static bool exists(const std::string& path)
  {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }

  suitetest::ScratchDir scratch;
};

TEST_F(SealTokenStore, SharedObjectWrittenByOthersReads)
{
  const std::string full(10000, 'A');
  struct Case {
    const char* what;
    std::string content;
    std::size_t size;
    const char* mode;
    int owner;
    std::string want;
  } cases[] = {
      {"token then NUL bytes", "eyJhbGciOi12", 10000, "600", -1, "eyJhbGciOi12"},
      {"bytes after the first NUL are not the token", std::string("abc\0def", 7), 10000, "600", -1, "abc"},
      {"no NUL at all: the whole object", full, 10000, "600", -1, full},
      {"a short object without NUL", "xyz", 3, "600", -1, "xyz"},
      {"all NUL: no token", "", 10000, "600", -1, ""},
      {"an empty object", "", 0, "600", -1, ""},
      {"group-writable", "tok", 10000, "620", -1, ""},
      {"world-writable", "tok", 10000, "602", -1, ""},
      {"read-only for its owner", "tok", 10000, "400", -1, "tok"},
      {"another user's object", "tok", 10000, "600", 65534, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.owner != -1 && geteuid() != 0)
      continue;  // only root can give the object away
    write(kShmFile, c.content, c.size, c.mode, c.owner);
    EXPECT_EQ(c.want, connector::getToken());
  }
}

TEST_F(SealTokenStore, MissingObjectReadsEmptyAndIsNotCreated)
{
  EXPECT_EQ("", connector::getToken());
  EXPECT_FALSE(exists(kShmFile));
}

TEST_F(SealTokenStore, SetTokenFillsTheWholeObjectAndForgetsTheLongerToken)
{
  ASSERT_TRUE(connector::setToken("0123456789ab"));
  const std::string zeros12(2 * (10000 - 12), '0');
  EXPECT_EQ("10000 0o600\n" + hex("0123456789ab") + zeros12 + "\n", look(kShmFile));
  EXPECT_EQ("0123456789ab", connector::getToken());

  ASSERT_TRUE(connector::setToken("xy"));
  EXPECT_EQ("10000 0o600\n" + hex("xy") + std::string(2 * (10000 - 2), '0') + "\n", look(kShmFile));
  EXPECT_EQ("xy", connector::getToken());

  // The largest token that fits keeps one NUL byte at the end; a longer one
  // is refused and leaves the stored one.
  const std::string largest(9999, 'L');
  ASSERT_TRUE(connector::setToken(largest));
  EXPECT_EQ(largest, connector::getToken());
  EXPECT_FALSE(connector::setToken(std::string(10000, 'M')));
  EXPECT_EQ(largest, connector::getToken());
}

TEST_F(SealTokenStore, SetTokenTightensAnOwnObjectAndRefusesAnotherUsers)
{
  write(kShmFile, "old", 100, "666");
  ASSERT_TRUE(connector::setToken("new"));
  EXPECT_EQ("10000 0o600\n" + hex("new") + std::string(2 * (10000 - 3), '0') + "\n", look(kShmFile));

  SUITE_SKIP_UNLESS(geteuid() == 0, "only root can give the object to another user");
  write(kShmFile, "theirs", 10000, "666", 65534);
  // Our token does not go into an object another user controls.
  EXPECT_FALSE(connector::setToken("secret"));
  EXPECT_EQ("10000 0o666\n" + hex("theirs") + std::string(2 * (10000 - 6), '0') + "\n", look(kShmFile));
}

TEST_F(SealTokenStore, RemoveTokenTwice)
{
  ASSERT_TRUE(connector::setToken("abc"));
  EXPECT_TRUE(connector::removeToken());
  EXPECT_FALSE(exists(kShmFile));
  EXPECT_EQ("", connector::getToken());
  EXPECT_TRUE(connector::removeToken());
}

TEST_F(SealTokenStore, TokenFileWrittenByOthersReads)
{
  const std::string folder = scratch.file("store");
  const std::string path = folder + "/NovariCloudShered";
  ASSERT_TRUE(suitetest::run(scratch, "mkdir store"));
  const std::string binary("a\0b\r\n\xff", 6);
  const std::string largest(16 * 1024, 'T');
  struct Case {
    const char* what;
    std::string content;
    const char* mode;
    int owner;
    std::string want;
  } cases[] = {
      {"trailing line end kept", "dG9rZW4=\n", "600", -1, "dG9rZW4=\n"},
      {"byte for byte, NUL included", binary, "600", -1, binary},
      {"an empty file", "", "600", -1, ""},
      {"16 KiB", largest, "600", -1, largest},
      {"over 16 KiB", largest + "x", "600", -1, ""},
      {"group-writable", "tok", "660", -1, ""},
      {"world-writable", "tok", "606", -1, ""},
      {"readable by others, writable by its owner only", "tok", "644", -1, "tok"},
      {"another user's file", "tok", "600", 65534, ""},
  };
  bool leftOut = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.owner != -1 && geteuid() != 0) {
      leftOut = true;
      continue;
    }
    write(path, c.content, c.content.size(), c.mode, c.owner);
    EXPECT_EQ(c.want, connector::getTokenFromFile(folder));
    EXPECT_EQ(c.want, connector::getTokenFromFile(folder + "/"));
  }
  SUITE_SKIP_UNLESS(!leftOut, "only root can give the file to another user");
}

TEST_F(SealTokenStore, TokenFileThatIsNoFile)
{
  EXPECT_EQ("", connector::getTokenFromFile(scratch.file("missing")));
  struct Case {
    const char* what;
    const char* make;
  } cases[] = {
      {"a FIFO (must not block)", "mkfifo NovariCloudShered"},
      {"a folder", "mkdir NovariCloudShered"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "f" + std::to_string(n++);
    ASSERT_TRUE(suitetest::run(scratch, "mkdir " + folder + " && cd " + folder + " && " + c.make));
    EXPECT_EQ("", connector::getTokenFromFile(scratch.file(folder)));
    EXPECT_FALSE(connector::setToken("secret", scratch.file(folder)));
  }
  // A link put in the file's place does not carry the token elsewhere.
  ASSERT_TRUE(suitetest::run(scratch, "mkdir l && printf keep > target && ln -s ../target l/NovariCloudShered"));
  EXPECT_FALSE(connector::setToken("secret", scratch.file("l")));
  EXPECT_EQ("keep", suitetest::readFile<std::string>(scratch.file("target")));
}

TEST_F(SealTokenStore, SetTokenFileReplacesTheContentWithMode0600)
{
  const std::string folder = scratch.file("store");
  const std::string path = folder + "/NovariCloudShered";
  EXPECT_FALSE(connector::setToken("abc", folder));  // no such folder
  ASSERT_TRUE(suitetest::run(scratch, "mkdir store"));

  ASSERT_TRUE(connector::setToken("a much longer token", folder));
  ASSERT_TRUE(connector::setToken("short", folder));
  EXPECT_EQ("5 0o600\n" + hex("short") + "\n", look(path));
  EXPECT_EQ("short", connector::getTokenFromFile(folder));

  // An own file open to others is tightened before the token goes in.
  write(path, "old", 3, "666");
  ASSERT_TRUE(connector::setToken("tok", folder));
  EXPECT_EQ("3 0o600\n" + hex("tok") + "\n", look(path));

  // A token the reader would refuse is not written.
  EXPECT_FALSE(connector::setToken(std::string(16 * 1024 + 1, 'x'), folder));
  EXPECT_EQ("tok", connector::getTokenFromFile(folder));

  SUITE_SKIP_UNLESS(geteuid() == 0, "only root can give the file to another user");
  write(path, "theirs", 6, "666", 65534);
  EXPECT_FALSE(connector::setToken("secret", folder));
  EXPECT_EQ("6 0o666\n" + hex("theirs") + "\n", look(path));
}

}  // namespace
