// The cloud-token configuration: a table of files read back, object tables,
// and the write-back checked against python3's own TOML reader.
#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "suite_cli.h"

using novaricloud::CloudConfig;
using novaricloud::CloudType;

namespace {

std::string readText(const std::string& path) { return suitetest::readFile<std::string>(path); }

// Compares the two files with python3 tomllib with the tables `changed` left
// out; prints "same" or "differ", then the changed tables of `after` as JSON.
std::string tomllibCompare(const std::string& before, const std::string& after, const std::string& changed)
{
  const std::string script =
    "import json,sys,tomllib\n"
    "a=tomllib.load(open(sys.argv[1],'rb'));b=tomllib.load(open(sys.argv[2],'rb'))\n"
    "names=[n for n in sys.argv[3].split(',') if n]\n"
    "out={n:b.get(n) for n in names}\n"
    "for n in names: a.pop(n,None); b.pop(n,None)\n"
    "print('same' if a==b else 'differ')\n"
    "print(json.dumps(out,sort_keys=True,separators=(',',':')))\n";
  int status = -1;
  std::string out = suitetest::runCommand("/usr/bin/python3 -c \"$(cat <<'PYEOF'\n" + script + "PYEOF\n)\" '" + before +
                                            "' '" + after + "' '" + changed + "' 2>&1",
                                          &status);
  if (status != 0) return "python failed: " + out;
  return out;
}

struct ReadCase {
  const char* name;
  const char* toml;
  bool usable;
  bool keepsName;  // fileName names the file afterwards
  const char* signUrl;
  const char* sealUrl;
  std::vector<std::string> signIds;
  std::vector<std::string> sealIds;
  bool hide, dynamic, noNet;
  int port;
};

const char* const kTolvoToken = "[[tolvoToken]]\nDEV_ID = \"t1\"\nCRT = \"MIIB\"\nTOKEN_NAME = \"name1\"\n";

const std::vector<ReadCase>& readCases()
{
  static const std::vector<ReadCase> cases = {
    {"CommonUrlServesBoth", "[KarvenCloud]\nURL = \"https://common\"\n[tolvo]\nURL = \"\"\n", true, true,
     "https://common", "https://common", {"t1"}, {}, false, false, false, 0},
    {"ServiceUrlOverridesCommon",
     "[KarvenCloud]\nURL = \"https://common\"\n[tolvo]\nURL = \"https://sign\"\n[vardo]\nCA_CRT = \"\"\n", true, true,
     "https://sign", "https://common", {"t1"}, {}, false, false, false, 0},
    {"NoAddressAnywhere", "[KarvenCloud]\nNO_NET = 1\n", false, true, "", "", {"t1"}, {}, false, false, true, 0},
    {"IntegerFlagsOnly",
     "[KarvenCloud]\nURL = \"https://c\"\nHIDE_PHYS_TOKENS = true\nONLY_DYNAMIC_DEV_ID = 0\nNO_NET = 1099511627776\n",
     true, true, "https://c", "https://c", {"t1"}, {}, false, false, true, 0},
    {"IntegerFlagsOn", "[KarvenCloud]\nURL = \"https://c\"\nHIDE_PHYS_TOKENS = 2\nONLY_DYNAMIC_DEV_ID = -1\n", true,
     true, "https://c", "https://c", {"t1"}, {}, true, true, false, 0},
    {"ManyFloatsOnOneLine",
     "[KarvenCloud]\nURL = \"https://c\"\nX = [1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, "
     "1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5]\n",
     true, true, "https://c", "https://c", {"t1"}, {}, false, false, false, 0},
    {"FlagAsStringIsOff", "[KarvenCloud]\nURL = \"https://c\"\nNO_NET = \"1\"\n", true, true, "https://c",
     "https://c", {"t1"}, {}, false, false, false, 0},
    {"ProxyPort", "[KarvenCloud]\nURL = \"https://c\"\n[CloudProxy]\nHOST = \"p\"\nPORT = 2147483647\n", true, true,
     "https://c", "https://c", {"t1"}, {}, false, false, false, 2147483647},
    {"ProxyPortBeyond32Bits", "[KarvenCloud]\nURL = \"https://c\"\nNO_NET = 1\n[CloudProxy]\nPORT = 2147483648\n",
     false, false, "", "", {}, {}, false, false, false, 0},
    {"ProxyPortBelow32Bits", "[KarvenCloud]\nURL = \"https://c\"\n[CloudProxy]\nPORT = -2147483649\n", false, false,
     "", "", {}, {}, false, false, false, 0},
    {"ProxyPortAsTextIsZero", "[KarvenCloud]\nURL = \"https://c\"\n[CloudProxy]\nPORT = \"8080\"\n", true, true,
     "https://c", "https://c", {"t1"}, {}, false, false, false, 0},
  };
  return cases;
}

const std::vector<ReadCase>& tokenCases()
{
  static const std::vector<ReadCase> cases = {
    {"NoTokensForgetsName", "[KarvenCloud]\nURL = \"https://c\"\n", false, false, "https://c", "https://c", {}, {},
     false, false, false, 0},
    {"SignTokenWithoutCrtSkipped",
     "[KarvenCloud]\nURL = \"https://c\"\n[[tolvoToken]]\nDEV_ID = \"a\"\n[[tolvoToken]]\nDEV_ID = \"b\"\nCRT = "
     "\"X\"\n[[tolvoToken]]\nCRT = \"X\"\n",
     true, true, "https://c", "https://c", {"b"}, {}, false, false, false, 0},
    {"SealTokenWithoutPwdSkipped",
     "[vardo]\nURL = \"https://s\"\n[[vardoToken]]\nDEV_ID = \"a\"\nCRT = \"X\"\n[[vardoToken]]\nDEV_ID = "
     "\"b\"\nCRT = \"X\"\nPWD = \"00\"\n",
     true, true, "", "https://s", {}, {"b"}, false, false, false, 0},
    {"DirectSealTokenComesFirst",
     "[KarvenCloud]\nURL = \"https://c\"\nDEV_ID = \"direct\"\nPWD = \"AA\"\nCRT = \"X\"\n[[vardoToken]]\nDEV_ID = "
     "\"arr\"\nPWD = \"BB\"\nCRT = \"Y\"\n",
     true, true, "https://c", "https://c", {}, {"direct", "arr"}, false, false, false, 0},
    {"DirectSealTokenIncomplete", "[KarvenCloud]\nURL = \"https://c\"\nDEV_ID = \"direct\"\nCRT = \"X\"\n", false,
     false, "https://c", "https://c", {}, {}, false, false, false, 0},
    {"SealTokenNeedsSealUrl",
     "[tolvo]\nURL = \"https://t\"\n[[vardoToken]]\nDEV_ID = \"s\"\nPWD = \"AA\"\nCRT = \"X\"\n", false, true,
     "https://t", "", {}, {"s"}, false, false, false, 0},
    {"BothKindsEachWithUrl",
     "[tolvo]\nURL = \"https://t\"\n[vardo]\nURL = \"https://s\"\n[[vardoToken]]\nDEV_ID = \"s\"\nPWD = \"AA\"\nCRT "
     "= \"X\"\n[[tolvoToken]]\nDEV_ID = \"t\"\nCRT = \"X\"\n",
     true, true, "https://t", "https://s", {"t"}, {"s"}, false, false, false, 0},
    {"MalformedFile", "[KarvenCloud\nURL = \"https://c\"\n", false, false, "", "", {}, {}, false, false, false, 0},
    {"DeepNestingRefused", nullptr, false, false, "", "", {}, {}, false, false, false, 0},
    {"DeepDottedHeaderRefused", nullptr, false, false, "", "", {}, {}, false, false, false, 0},
  };
  return cases;
}

void checkCase(const ReadCase& c, const std::string& text)
{
  SCOPED_TRACE(c.name);
  suitetest::ScratchDir dir;
  const std::string path = dir.file("cloud.toml");
  suitetest::writeFile(path, text);
  CloudConfig cfg(path);
  EXPECT_EQ(cfg.reload(path), c.usable);
  EXPECT_EQ(cfg.fileName, c.keepsName ? path : std::string());
  EXPECT_EQ(cfg.validCofiguration(), c.usable);
  EXPECT_EQ(cfg.signUrl, c.signUrl);
  EXPECT_EQ(cfg.sealUrl, c.sealUrl);
  std::vector<std::string> ids;
  for (const auto& t : cfg.signTokens) ids.push_back(t.devId);
  EXPECT_EQ(ids, c.signIds);
  ids.clear();
  for (const auto& t : cfg.sealTokens) ids.push_back(t.devId);
  EXPECT_EQ(ids, c.sealIds);
  EXPECT_EQ(cfg.hidePhysTokens, c.hide);
  EXPECT_EQ(cfg.onlyDynamicDevId, c.dynamic);
  EXPECT_EQ(cfg.noNet, c.noNet);
  EXPECT_EQ(cfg.proxyPort, c.port);
}

TEST(CloudConfigRead, SettingsTable)
{
  for (const ReadCase& c : readCases()) checkCase(c, std::string(c.toml) + kTolvoToken);
}

TEST(CloudConfigRead, TokenTable)
{
  for (const ReadCase& c : tokenCases()) {
    std::string text;
    if (c.toml) {
      text = c.toml;
    } else if (std::strcmp(c.name, "DeepNestingRefused") == 0) {
      text = std::string(kTolvoToken) + "[KarvenCloud]\nURL = \"https://c\"\nX = " + std::string(100000, '[') +
             std::string(100000, ']') + "\n";
    } else {
      text = std::string(kTolvoToken) + "[KarvenCloud]\nURL = \"https://c\"\n[a";
      for (int i = 0; i < 50000; ++i) text += ".a";
      text += "]\n";
    }
    checkCase(c, text);
  }
}

TEST(CloudConfigRead, ValuesOfEachServiceAndTokenFields)
{
  suitetest::ScratchDir dir;
  const std::string path = dir.file("cloud.toml");
  suitetest::writeFile(path,
                       "[KarvenCloud]\nURL = \"https://c\"\nCA_CRT = \"CA\"\nTLS_CERT = \"/root.cer\"\n"
                       "[vardo]\nTLS_CERT = \"/seal-root.cer\"\nTLS_SUB = \"/seal-sub.cer\"\nURL = \"\"\n"
                       "[CloudProxy]\nHOST = \"proxy\"\nUSER = \"u\"\nPASSWORD = \"p\"\nPORT = 3128\n"
                       "[[vardoToken]]\nDEV_ID = \"s\"\nPWD = \"0A0B\"\nCRT = \"SC\"\nAUTH_TOKEN_FOLDER = \"/tok\"\n"
                       "[[tolvoToken]]\nDEV_ID = \"t\"\nCRT = \"TC\"\nTOKEN_NAME = \"name\"\n");
  CloudConfig cfg(path);
  ASSERT_TRUE(cfg.reload(path));
  EXPECT_EQ(cfg.getUrl(novaricloud::SEAL), "https://c");
  EXPECT_EQ(cfg.getCaCrt(novaricloud::SIGN), "CA");
  EXPECT_EQ(cfg.getCaCrt(novaricloud::SEAL), "CA");
  EXPECT_EQ(cfg.getTlsCert(novaricloud::SEAL), "/seal-root.cer");
  EXPECT_EQ(cfg.getTlsCert(novaricloud::SIGN), "/root.cer");
  EXPECT_EQ(cfg.getTlsSub(novaricloud::SEAL), "/seal-sub.cer");
  EXPECT_EQ(cfg.getTlsSub(novaricloud::SIGN), "");
  EXPECT_EQ(cfg.getUrl(novaricloud::BOTH), "");
  EXPECT_EQ(cfg.proxyHost, "proxy");
  EXPECT_EQ(cfg.proxyUser, "u");
  EXPECT_EQ(cfg.proxyPassword, "p");
  EXPECT_EQ(cfg.proxyPort, 3128);
  ASSERT_EQ(cfg.sealTokens.size(), 1u);
  EXPECT_EQ(cfg.sealTokens[0].password, "0A0B");
  EXPECT_EQ(cfg.sealTokens[0].crt, "SC");
  EXPECT_EQ(cfg.sealTokens[0].authTokenFolder, "/tok");
  EXPECT_EQ(cfg.sealTokens[0].getCloudType(), novaricloud::SEAL);
  ASSERT_EQ(cfg.signTokens.size(), 1u);
  EXPECT_EQ(cfg.signTokens[0].tokenName, "name");
  EXPECT_EQ(cfg.signTokens[0].authTokenFolder, "");
  EXPECT_EQ(cfg.signTokens[0].getReaderName(), "tolvo");
}

TEST(CloudConfigRead, FailedReloadClearsValuesAndKeepsName)
{
  suitetest::ScratchDir dir;
  const std::string good = dir.file("good.toml");
  suitetest::writeFile(good, std::string("[KarvenCloud]\nURL = \"https://c\"\nHIDE_PHYS_TOKENS = 1\n") + kTolvoToken);
  CloudConfig cfg(good);
  ASSERT_TRUE(cfg.reload(good));
  EXPECT_FALSE(cfg.reload(dir.file("missing.toml")));
  EXPECT_EQ(cfg.fileName, good);
  EXPECT_TRUE(cfg.signTokens.empty());
  EXPECT_TRUE(cfg.signUrl.empty());
  EXPECT_FALSE(cfg.hidePhysTokens);
}

// A configuration holding one token and an object table for it.
class CloudConfigFile : public ::testing::Test {
protected:
  void SetUp() override
  {
    path = dir.file("cloud.toml");
    suitetest::writeFile(path, std::string("# settings\n[KarvenCloud]\nURL = \"https://c\"\nNO_NET = 1\n"
                                           "[tolvo]\nCA_CRT = \"OLD\"\n"
                                           "[dev1]\n11 = \"3082\"\n3 = \"0a 0B\"\n102 = 5\n[dev1.sub]\n1 = \"FF\"\n"
                                           "[dev2]\n") +
                                 kTolvoToken);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    original = readText(path);
    cfg.reset(new CloudConfig(path));
    ASSERT_TRUE(cfg->reload(path));
  }
  void expectUnchanged() { EXPECT_EQ(readText(path), original); }
  void expectNoLeftovers()
  {
    std::string out;
    suitetest::run(dir, "ls -A", out);
    EXPECT_EQ(out, "cloud.toml\n");
  }

  suitetest::ScratchDir dir;
  suitetest::ScratchDir ref;  // copies to compare with, outside the folder
  std::string path, original;
  std::unique_ptr<CloudConfig> cfg;
};

TEST_F(CloudConfigFile, GetObjectReadsHexValues)
{
  std::map<CK_ATTRIBUTE_TYPE, std::vector<unsigned char>> out;
  out[0x11] = {1};
  out[0x99] = {2};
  ASSERT_TRUE(cfg->getObject("dev1", out));
  EXPECT_EQ(out[0x11], (std::vector<unsigned char>{0x30, 0x82}));
  EXPECT_EQ(out[0x3], (std::vector<unsigned char>{0x0a, 0x0b}));
  EXPECT_TRUE(out[0x102].empty());  // not a string
  EXPECT_EQ(out[0x99], (std::vector<unsigned char>{2}));
  EXPECT_EQ(out.count(0x1), 0u);  // sub-table skipped
  out.clear();
  EXPECT_TRUE(cfg->getObject("dev2", out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(cfg->getObject("dev3", out));
}

TEST_F(CloudConfigFile, GetObjectThrowsOnBadValues)
{
  const char* const rows[] = {
    "[o]\n11 = \"30G2\"\n",  // not a digit
    "[o]\n11 = \"%s\"\n",    // 1025 bytes
    "[o]\nzz = \"30\"\n",    // key not hexadecimal
    "[o\n",                  // does not parse
  };
  for (const char* r : rows) {
    std::string t = r;
    const size_t at = t.find("%s");
    if (at != std::string::npos) t.replace(at, 2, std::string(2050, 'A'));
    SCOPED_TRACE(t.substr(0, 20));
    suitetest::writeFile(path, std::string(kTolvoToken) + t);
    std::map<CK_ATTRIBUTE_TYPE, std::vector<unsigned char>> out;
    EXPECT_ANY_THROW(cfg->getObject("o", out));
  }
  // Exactly 1024 bytes still convert.
  suitetest::writeFile(path, std::string(kTolvoToken) + "[o]\n11 = \"" + std::string(2048, 'A') + "\"\n");
  std::map<CK_ATTRIBUTE_TYPE, std::vector<unsigned char>> out;
  ASSERT_TRUE(cfg->getObject("o", out));
  EXPECT_EQ(out[0x11], std::vector<unsigned char>(1024, 0xAA));
}

TEST_F(CloudConfigFile, SaveObjectReplacesTableAndKeepsRest)
{
  const unsigned char value[] = {0x30, 0x03, 0xff};
  CK_BBOOL yes = 1;
  CK_ATTRIBUTE attrs[] = {{0x11, const_cast<unsigned char*>(value), sizeof value},
                          {0x1, &yes, 1},
                          {0x1, const_cast<unsigned char*>(value), 1},
                          {0x3, nullptr, 0}};
  std::string error;
  ASSERT_TRUE(cfg->saveObject("dev1", attrs, 4, error)) << error;
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  expectNoLeftovers();
  suitetest::writeFile(ref.file("orig.toml"), original);
  EXPECT_EQ(tomllibCompare(ref.file("orig.toml"), path, "dev1"), "same\n{\"dev1\":{\"1\":\"30\",\"11\":\"3003FF\",\"3\":\"\"}}\n");
  std::map<CK_ATTRIBUTE_TYPE, std::vector<unsigned char>> out;
  ASSERT_TRUE(cfg->getObject("dev1", out));
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(out.count(0x102), 0u);
  // A new table under a name with characters that need quoting.
  ASSERT_TRUE(cfg->saveObject("id.with space", attrs, 1, error)) << error;
  out.clear();
  ASSERT_TRUE(cfg->getObject("id.with space", out));
  EXPECT_EQ(out[0x11], std::vector<unsigned char>(value, value + 3));
  ASSERT_TRUE(cfg->reload(path));
  EXPECT_EQ(cfg->signTokens.size(), 1u);
  EXPECT_TRUE(cfg->noNet);
}

TEST_F(CloudConfigFile, OversizedValuesLeaveFileAlone)
{
  std::vector<unsigned char> big(600, 0x41);
  CK_ATTRIBUTE attrs[] = {{0x0, big.data(), 4}, {0x11, big.data(), big.size()}};
  std::string error;
  EXPECT_FALSE(cfg->saveObject("dev1", attrs, 2, error));
  EXPECT_EQ(error, "object over size. Max field size 512");
  expectUnchanged();
  error.clear();
  EXPECT_FALSE(cfg->updateObject("dev1", reinterpret_cast<const char*>(big.data()), big.size(), 0x11, error));
  EXPECT_FALSE(error.empty());
  expectUnchanged();
  // 512 bytes are the limit, not beyond it.
  error.clear();
  ASSERT_TRUE(cfg->updateObject("dev1", reinterpret_cast<const char*>(big.data()), 512, 0x11, error)) << error;
  std::map<CK_ATTRIBUTE_TYPE, std::vector<unsigned char>> out;
  ASSERT_TRUE(cfg->getObject("dev1", out));
  EXPECT_EQ(out[0x11], std::vector<unsigned char>(512, 0x41));
}

TEST_F(CloudConfigFile, UpdateObjectSetsOneAttribute)
{
  std::string error = "untouched";
  EXPECT_FALSE(cfg->updateObject("nosuch", "\x01", 1, 0x11, error));
  EXPECT_EQ(error, "untouched");
  expectUnchanged();
  ASSERT_TRUE(cfg->updateObject("dev1", "\x01\xab", 2, 0x11, error)) << error;
  ASSERT_TRUE(cfg->updateObject("dev1", "\x7f", 1, 0xABEC1006, error)) << error;
  suitetest::writeFile(ref.file("orig.toml"), original);
  EXPECT_EQ(tomllibCompare(ref.file("orig.toml"), path, "dev1"),
            "same\n{\"dev1\":{\"102\":5,\"11\":\"01AB\",\"3\":\"0a 0B\",\"abec1006\":\"7F\",\"sub\":{\"1\":\"FF\"}}}\n");
  expectNoLeftovers();
}

TEST_F(CloudConfigFile, SaveCaCertChoosesTable)
{
  const unsigned char der[] = {0x30, 0x82, 0x01, 0x0a, 0xff};
  CK_ATTRIBUTE attrs[] = {{0x0, nullptr, 0}, {0x11, const_cast<unsigned char*>(der), sizeof der}};
  std::string error;
  // Remote signing has its own table.
  ASSERT_TRUE(cfg->saveCaCert("t1", novaricloud::SIGN, attrs, 2, error)) << error;
  suitetest::writeFile(ref.file("orig.toml"), original);
  const std::string b64 = suitetest::runCommand("printf '\\060\\202\\001\\012\\377' | openssl base64 -A");
  EXPECT_EQ(tomllibCompare(ref.file("orig.toml"), path, "tolvo"), "same\n{\"tolvo\":{\"CA_CRT\":\"" + b64 + "\"}}\n");
  // Remote seal has none: the common table takes it.
  const std::string afterSign = readText(path);
  suitetest::writeFile(ref.file("orig.toml"), afterSign);
  ASSERT_TRUE(cfg->saveCaCert("s1", novaricloud::SEAL, attrs, 2, error)) << error;
  EXPECT_EQ(tomllibCompare(ref.file("orig.toml"), path, "KarvenCloud"),
            "same\n{\"KarvenCloud\":{\"CA_CRT\":\"" + b64 + "\",\"NO_NET\":1,\"URL\":\"https://c\"}}\n");
  ASSERT_TRUE(cfg->reload(path));
  EXPECT_EQ(cfg->getCaCrt(novaricloud::SEAL), b64);
  EXPECT_EQ(cfg->getCaCrt(novaricloud::SIGN), b64);
}

TEST_F(CloudConfigFile, SaveCaCertFailuresWriteNothing)
{
  CK_ATTRIBUTE noValue[] = {{0x0, nullptr, 0}};
  std::string error;
  EXPECT_FALSE(cfg->saveCaCert("t1", novaricloud::SIGN, noValue, 1, error));
  EXPECT_EQ(error, "missing value" + path);
  expectUnchanged();
  // Neither the service's table nor the common one.
  const std::string bare = std::string(kTolvoToken) + "[vardo]\nURL = \"https://s\"\n";
  suitetest::writeFile(path, bare);
  const unsigned char der[] = {0x30, 0x00};
  CK_ATTRIBUTE attrs[] = {{0x11, const_cast<unsigned char*>(der), 2}};
  error.clear();
  EXPECT_FALSE(cfg->saveCaCert("t1", novaricloud::SIGN, attrs, 1, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(readText(path), bare);
}

// Every write-back into a folder that takes no new file; the texts of the
// failures, empty when each failed as it should.
std::string writesIntoReadOnlyFolder(CloudConfig& cfg, const std::string& path)
{
  const unsigned char value[] = {0x01};
  CK_ATTRIBUTE attrs[] = {{0x11, const_cast<unsigned char*>(value), 1}};
  const std::string expected = "unable to open configuration file " + path;
  std::string faults, error;
  if (cfg.saveObject("dev1", attrs, 1, error) || error != expected) faults += "saveObject: " + error + "\n";
  error.clear();
  if (cfg.updateObject("dev1", "\x01", 1, 0x11, error) || error != expected) faults += "updateObject: " + error + "\n";
  error.clear();
  if (cfg.saveCaCert("t1", novaricloud::SIGN, attrs, 1, error) || error != expected)
    faults += "saveCaCert: " + error + "\n";
  return faults;
}

TEST_F(CloudConfigFile, ReadOnlyFolderKeepsOldFile)
{
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  std::string faults;
  if (::geteuid() != 0) {
    faults = writesIntoReadOnlyFolder(*cfg, path);
  } else {
    // Permissions do not bind root: the writes run in a child under another user.
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      std::string text = "cannot change user";
      if (::setgid(nobody) == 0 && ::setuid(nobody) == 0) text = writesIntoReadOnlyFolder(*cfg, path);
      const ssize_t w = ::write(fds[1], text.data(), text.size());
      ::_exit(w == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) faults.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(faults, "");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  expectUnchanged();
  expectNoLeftovers();
}

TEST_F(CloudConfigFile, DocumentTheWriterCannotRenderIsNotWritten)
{
  // Written out, an array of inline tables would no longer parse.
  const std::string text = original + "[other]\nlist = [[1, 2], [{ a = 1 }]]\n";
  suitetest::writeFile(path, text);
  ASSERT_TRUE(cfg->reload(path));
  const unsigned char value[] = {0x01};
  CK_ATTRIBUTE attrs[] = {{0x11, const_cast<unsigned char*>(value), 1}};
  std::string error;
  EXPECT_FALSE(cfg->saveObject("dev1", attrs, 1, error));
  EXPECT_NE(error.find("can not be written back"), std::string::npos) << error;
  EXPECT_EQ(readText(path), text);
  expectNoLeftovers();
}

TEST_F(CloudConfigFile, LinkedFileStaysLinked)
{
  const std::string link = ref.file("link.toml");
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  ASSERT_TRUE(cfg->reload(link));
  const unsigned char value[] = {0x01};
  CK_ATTRIBUTE attrs[] = {{0x11, const_cast<unsigned char*>(value), 1}};
  std::string error;
  ASSERT_TRUE(cfg->saveObject("dev1", attrs, 1, error)) << error;
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(readText(path).find("11 = \"01\""), std::string::npos);
  expectNoLeftovers();
}

// Another program (the desktop's writer) holds the file's lock while it
// replaces the file: the module's update waits for it, then reads the
// replacement and keeps its content; the result is one whole file of the
// mode it had.
TEST_F(CloudConfigFile, UpdateWaitsForAnotherWritersLockAndKeepsItsChange)
{
  std::atomic<bool> done{false};
  bool ok = false;
  std::string error;
  std::thread module;
  {
    const novaricloud::ConfigFileLock other(path);
    ASSERT_TRUE(other.held);
    module = std::thread([&] {
      ok = cfg->updateObject("dev1", "\x01", 1, 0x11, error);
      done = true;
    });
    // Bounded: the update must not get through while the lock is held.
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(done) << "the update did not wait for the lock";
    // The other writer's replace: a new file renamed over the old one.
    const std::string tmp = path + ".other";
    suitetest::writeFile(tmp, original + "[other]\nX = \"1\"\n");
    ASSERT_EQ(::chmod(tmp.c_str(), 0640), 0);
    ASSERT_EQ(::rename(tmp.c_str(), path.c_str()), 0);
  }
  module.join();
  ASSERT_TRUE(ok) << error;
  const std::string text = readText(path);
  EXPECT_NE(text.find("[other]"), std::string::npos) << text;
  EXPECT_NE(text.find("11 = \"01\""), std::string::npos) << text;
  EXPECT_NO_THROW(novaricloud::parseCloudConfigText(text));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  expectNoLeftovers();
}

TEST_F(CloudConfigFile, WritesNeedAFileWithTokens)
{
  suitetest::writeFile(path, "[KarvenCloud]\nURL = \"https://c\"\n");
  EXPECT_FALSE(cfg->reload(path));
  EXPECT_EQ(cfg->fileName, "");
  const unsigned char value[] = {0x01};
  CK_ATTRIBUTE attrs[] = {{0x11, const_cast<unsigned char*>(value), 1}};
  std::string error;
  EXPECT_FALSE(cfg->saveObject("dev1", attrs, 1, error));
  EXPECT_NE(error.find("could not be opened"), std::string::npos) << error;
  EXPECT_EQ(readText(path), "[KarvenCloud]\nURL = \"https://c\"\n");
  expectNoLeftovers();
}

}  // namespace
