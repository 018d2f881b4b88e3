// The cloud-token configuration model: the token list (main file or token
// files), adding a token and replacing a token's certificate (by device id,
// by public key, from a parsed certificate), the certificate check by serial
// number, the proxy taken from the profile, and the suite's module listing a
// token the model added. Every edited file is read back by tomllib with a
// line diff that shows exactly the edited lines.
#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "libfmtasn/libx509/signcert.h"
#include "libut/SystemRoot.h"
#include "src/src/tsl/tslmanager.h"
#include "suite_sanitizer.h"
#include "tolvo/tolvo_config_fixture.h"

namespace {

using T = TolvoConfig::ConfigType;
using tolvocfgtest::Certs;
using tolvocfgtest::js;
using tolvocfgtest::tokenEntry;

const std::string kServices = "[tolvoActivation]\nURL = \"https://a.test/\"\nTLS_SUB2 = \"/a2\"\n"
                              "[tolvoKeys]\nURL = \"https://k.test/\"\nTLS_SUB2 = \"/k2\"\n"
                              "[tolvo]\nURL = \"https://s.test/\"\nTLS_SUB = \"/sub\"\nTLS_SUB2 = \"/s2\"\n"
                              "[KarvenCloud]\nURL = \"https://c.test/\"\n";

// The text of `what` thrown by `call`; "<none>" when nothing was thrown.
template <class F>
std::string thrown(F call)
{
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<none>";
}

const char kReplaceText[] = "Wystąpił błąd podczas zamiany certyfikatu w pliku z konfiguracją!";
const char kCertReadText[] = "Wystąpił błąd odczytu certyfikatu!";

class TolvoCfgModel : public tolvocfgtest::ConfigFile {
protected:
  void SetUp() override
  {
    tolvocfgtest::ConfigFile::SetUp();
    if (IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    ASSERT_TRUE(Certs::get().ok);
  }
  const Certs& certs = Certs::get();
};

TEST_F(TolvoCfgModel, LoadStates)
{
  {
    SCOPED_TRACE("an empty path fails; a real path then loads");
    TolvoConfig config("", "", "", "", true);
    EXPECT_FALSE(config.validCofiguration());
    write(kServices);
    EXPECT_TRUE(config.reload(path(), "", "", ""));
    EXPECT_EQ("https://s.test/", config.getUrl(T::Signing));
    EXPECT_EQ("", config.getUrl(static_cast<T>(3)));
  }
  {
    SCOPED_TRACE("a TLS_SUB removed by hand is empty after the next load");
    TolvoConfig config(path(), "", "", "", true);
    EXPECT_EQ("/sub", config.getTlsSub(T::Signing));
    std::string t = kServices;
    t.erase(t.find("TLS_SUB = \"/sub\"\n"), 17);
    write(t);
    EXPECT_TRUE(config.reload(path(), "", "", ""));
    EXPECT_EQ("", config.getTlsSub(T::Signing));
    EXPECT_EQ(t, text());
  }
  {
    SCOPED_TRACE("no [tolvo]: its default table and address, default certificate paths");
    write("[tolvoActivation]\nURL = \"https://a.test/\"\nTLS_SUB2 = \"/a2\"\n"
          "[tolvoKeys]\nURL = \"https://k.test/\"\nTLS_SUB2 = \"/k2\"\n[KarvenCloud]\nURL = \"https://c.test/\"\n");
    TolvoConfig config(path(), "", "", "", true);
    EXPECT_TRUE(config.validCofiguration());
    EXPECT_EQ("https://tolvo.morvelan.eu/tolvo/ws/tolvo", config.getUrl(T::Signing));
    EXPECT_EQ(suiteSystemPath("/opt/morvelan_signer/etc/tolvoTls.cer"), config.getTlsCert(T::Signing));
    EXPECT_EQ(suiteSystemPath("/opt/morvelan_signer/etc/tolvoSubCa.cer"), config.getTlsSub(T::Signing));
    EXPECT_EQ(suiteSystemPath("/opt/morvelan_signer/etc/tolvo.morvelan.eu.cer"), config.getTlsSub2(T::Signing));
  }
}

// The proxy fields follow the profile's proxy, not the file's table.
TEST_F(TolvoCfgModel, ProxyComesFromTheProfile)
{
  std::string host, user, password;
  int port = 0;
  TSLManager* tsl = TSLManager::getInstance();
  tsl->getProxy(host, port, user, password);
  tsl->setProxy("tsl.proxy", 8081, "tu", "tp");
  write(kServices + "[CloudProxy]\nHOST = \"file.proxy\"\nPORT = 1\n");
  TolvoConfig config(path(), "", "", "", true);
  tsl->setProxy(host.c_str(), port, user.c_str(), password.c_str());
  EXPECT_EQ("tsl.proxy", config.getProxyHost());
  EXPECT_EQ(8081, config.getProxyPort());
  EXPECT_EQ("tu", config.getProxyUser());
  EXPECT_EQ("tp", config.getProxyPassword());
  config.clear();
  EXPECT_EQ("", config.getProxyPassword());
  EXPECT_EQ(0, config.getProxyPort());
}

TEST_F(TolvoCfgModel, ProxyWithSystemSettingsIsWrittenEmpty)
{
  write(kServices);
  TolvoConfig config(path(), "", "", "", false);
  ASSERT_TRUE(config.updateProxyInConfiguration(true, "h", 8080, "u", "p"));
  EXPECT_EQ("", check(kServices, R"({"values": [[["CloudProxy", "USE_PROXY_FROM_SYSTEM"], "1"],
      [["CloudProxy", "HOST"], ""], [["CloudProxy", "PORT"], 0], [["CloudProxy", "USER"], ""],
      [["CloudProxy", "PASSWORD"], ""]],
      "added": ["[CloudProxy] ", "USE_PROXY_FROM_SYSTEM = \"1\"", "HOST = \"\"", "PORT = 0", "USER = \"\"",
        "PASSWORD = \"\""]})"));
}

// The parser's tables keep no order of their own: one more table may reorder
// the others, which must not make a good edit look like a changed document.
TEST_F(TolvoCfgModel, ProxyTableAddedToAFileOfManyTables)
{
  std::string many;
  for (int i = 0; i < 40; ++i)
    many += "[t" + std::to_string(i) + "]\nK = " + std::to_string(i) + "\n";
  write(many);
  TolvoConfig config(path(), "", "", "", false);
  ASSERT_TRUE(config.updateProxyInConfiguration(false, "h", 3128, "u", "p"));
  EXPECT_EQ("", check(many, R"({"values": [[["t39", "K"], 39], [["CloudProxy", "HOST"], "h"]],
      "added": ["[CloudProxy] ", "USE_PROXY_FROM_SYSTEM = \"0\"", "HOST = \"h\"", "PORT = 3128", "USER = \"u\"",
        "PASSWORD = \"p\""]})"));
}

// ---------------------------------------------------------------- token list

TEST_F(TolvoCfgModel, TokenListFromTheFileOrTheTokenFiles)
{
  const std::string a = certs.b64("A1");
  const std::string b = certs.b64("B1");
  const std::string tokDir = dir.file("toks");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tokDir + "/sub")));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tokDir + "/dir.tok")));
  suitetest::writeFile(tokDir + "/b.tok", tokenEntry("fb1", a) + tokenEntry("fb2", ""));
  suitetest::writeFile(tokDir + "/a.x.tok", tokenEntry("fa", b));
  suitetest::writeFile(tokDir + "/c.TOK", tokenEntry("capital", a));
  suitetest::writeFile(tokDir + "/c.tok.bak", tokenEntry("bak", a));
  suitetest::writeFile(tokDir + "/sub/d.tok", tokenEntry("deeper", a));
  using List = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    std::string file;
    bool readable;
    List tokens;
    std::string folder;
  } cases[] = {
      {"entries in file order, an empty CRT kept", tokenEntry("d1", a) + tokenEntry("d2", "") + tokenEntry("d3", b),
       true, {{"d1", a}, {"d2", ""}, {"d3", b}}, ""},
      {"device ids that differ after a zero byte",
       "[[tolvoToken]]\nDEV_ID = \"x\\u0000A\"\nCRT = \"1\"\n"
       "[[tolvoToken]]\nDEV_ID = \"x\\u0000B\"\nCRT = \"2\"\n",
       true,
       {{std::string("x\0A", 3), "1"}, {std::string("x\0B", 3), "2"}}, ""},
      {"the token files, by name; capitals, other suffixes and sub-folders passed over",
       "[[tolvoToken]]\nTOKENS_DIRECTORY = \"" + tokDir + "\"\n" + tokenEntry("main", a), true,
       {{"fa", b}, {"fb1", a}, {"fb2", ""}}, tokDir},
      {"an empty folder value gives no tokens", "[[tolvoToken]]\nTOKENS_DIRECTORY = \"\"\n", true, {}, ""},
      {"the key elsewhere than in the first entry", tokenEntry("d1", a) + "[[tolvoToken]]\nTOKENS_DIRECTORY = \"/x\"\n",
       false, {}, ""},
      {"the key only in a comment and no entry", "# TOKENS_DIRECTORY\n", false, {}, ""},
      {"an entry without CRT", tokenEntry("d1", a) + "[[tolvoToken]]\nDEV_ID = \"d2\"\n", false, {}, ""},
      {"an entry without DEV_ID", "[[tolvoToken]]\nCRT = \"x\"\n", false, {}, ""},
      {"a folder that does not exist", "[[tolvoToken]]\nTOKENS_DIRECTORY = \"/nonexistent/x\"\n", false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(kServices + c.file);
    TolvoConfig config(path(), "", "", "", true);
    EXPECT_EQ(c.readable, config.validCofiguration());
    EXPECT_EQ(c.tokens, config.getTokens());
    EXPECT_EQ(c.folder, config.getTokensDirectory());
    if (!c.readable) {
      EXPECT_ANY_THROW(config.readTokens());
    }
  }
  // A broken token file makes the list unreadable.
  suitetest::writeFile(tokDir + "/e.tok", std::string("[[tolvoToken]\n"));
  write(kServices + "[[tolvoToken]]\nTOKENS_DIRECTORY = \"" + tokDir + "\"\n");
  TolvoConfig config(path(), "", "", "", true);
  EXPECT_FALSE(config.validCofiguration());
}

// ---------------------------------------------------------------- adding a token

TEST_F(TolvoCfgModel, AddingATokenPutsItFirst)
{
  const std::string a = certs.b64("A1");
  const std::string pem = certs.pem("B1");
  const std::string b = certs.b64("B1");
  std::string crlf;
  for (char ch : pem)
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  const std::string three = tokenEntry("t1", a) + tokenEntry("t2", a) + tokenEntry("t3", a);
  struct Case {
    const char* what;
    std::string before;
    std::string devId;
    std::string dud;
    bool written;
  } cases[] = {
      {"before three entries", kServices + three, "new", pem, true},
      {"a CRLF body joined into one line", kServices + three, "crlf", crlf, true},
      {"an empty file", "", "only", pem, true},
      {"after root keys", "TOP = 1\n" + kServices, "rooted", pem, true},
      {"a quote in the device id", kServices, "d\"x", pem, false},
      {"a backslash in the device id", kServices, "d\\x", pem, false},
      {"a line feed in the device id", kServices, "d\nCRT = \"x\"", pem, false},
      {"a zero byte in the device id", kServices, std::string("d\0x", 3), pem, false},
      {"no armour", kServices, "bare", b, false},
      {"no END line", kServices, "half", pem.substr(0, pem.find("-----END")), false},
      {"a quote in the body", kServices, "q", "-----BEGIN CERTIFICATE-----\nMII\"x\n-----END CERTIFICATE-----\n",
       false},
      {"a file that does not parse", "[tolvo\n", "new", pem, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.before);
    ASSERT_EQ(0, ::chmod(path().c_str(), 0640));
    TolvoConfig config(path(), "", "", "", false);
    EXPECT_EQ(c.written, config.writeToConfig(c.devId, c.dud));
    if (!c.written) {
      EXPECT_EQ(c.before, text());
      continue;
    }
    EXPECT_EQ("", check(c.before, R"({"values": [[["tolvoToken", 0, "DEV_ID"], ")" + c.devId +
                                      R"("], [["tolvoToken", 0, "CRT"], ")" + b + R"("]],
        "added": ["[[tolvoToken]] ", "DEV_ID = \")" + c.devId + R"(\" ", "CRT= \")" + b + R"(\" "]})"));
    config.readTokens();
    ASSERT_FALSE(config.getTokens().empty());
    EXPECT_EQ(c.devId, config.getTokens().front().first);
    // The file holds the proxy password: only its owner reads it afterwards.
    EXPECT_EQ(0600u, modeOf(path()));
  }
  {
    SCOPED_TRACE("a file whose first entry names the tokens folder: the list becomes unreadable");
    const std::string before = kServices + "[[tolvoToken]]\nTOKENS_DIRECTORY = \"" + dir.path() + "\"\n";
    write(before);
    TolvoConfig config(path(), "", "", "", true);
    EXPECT_TRUE(config.validCofiguration());
    ASSERT_TRUE(config.writeToConfig("new", pem));
    EXPECT_ANY_THROW(config.readTokens());
    EXPECT_FALSE(config.reload(path(), "", "", ""));
  }
}

// ---------------------------------------------------------------- replacing a certificate

TEST_F(TolvoCfgModel, ReplacingByDeviceIdChangesOneLine)
{
  const std::string a1 = certs.b64("A1");
  const std::string a2 = certs.b64("A2");
  const std::string zeroIds =
      "[[tolvoToken]]\nDEV_ID = \"x\\u0000A\"\nCRT = \"1\"\n[[tolvoToken]]\nDEV_ID = \"x\\u0000B\"\nCRT= \"2\" \n";
  struct Case {
    const char* what;
    std::string before;
    std::string devId;
    std::string dud;
    std::string error;  // empty: replaced
    std::string oldLine, newLine;
  } cases[] = {
      {"the first entry with the id", kServices + tokenEntry("d", a1) + tokenEntry("d", a1), "d", certs.pem("A2"), "",
       "CRT = \"" + a1 + "\"", "CRT = \"" + a2 + "\""},
      {"the id after a zero byte decides", kServices + zeroIds, std::string("x\0B", 3), certs.pem("A2"), "",
       "CRT= \"2\" ", "CRT= \"" + a2 + "\" "},
      {"no such device id", kServices + tokenEntry("d", a1), "e", certs.pem("A2"), kReplaceText, "", ""},
      {"an id equal up to a zero byte", kServices + tokenEntry("d", a1), std::string("d\0", 2), certs.pem("A2"),
       kReplaceText, "", ""},
      {"no armour", kServices + tokenEntry("d", a1), "d", a2, kCertReadText, "", ""},
      {"tokens in token files: the main file is edited only",
       kServices + "[[tolvoToken]]\nTOKENS_DIRECTORY = \"" + dir.path() + "\"\nDEV_ID = \"t\"\nCRT = \"" + a1 + "\"\n",
       "fromfile", certs.pem("A2"), kReplaceText, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    suitetest::writeFile(dir.file("x.tok"), tokenEntry("fromfile", a1));
    write(c.before);
    TolvoConfig config(path(), "", "", "", false);
    const std::string error = thrown([&] { config.updateCertificateInConfiguration(c.devId, c.dud); });
    if (!c.error.empty()) {
      EXPECT_EQ(c.error, error);
      EXPECT_EQ(c.before, text());
      EXPECT_EQ(tokenEntry("fromfile", a1), suitetest::readFile<std::string>(dir.file("x.tok")));
      continue;
    }
    EXPECT_EQ("<none>", error);
    EXPECT_EQ("", check(c.before, R"({"added": [)" + js(c.newLine) + R"(], "removed": [)" + js(c.oldLine) + "]}"));
  }
  {
    SCOPED_TRACE("no path; the text follows the program's translator");
    TolvoConfig config("", "", "", "", false);
    EXPECT_EQ("Brak ścieżki do pliku z konfiguracją!",
              thrown([&] { config.updateCertificateInConfiguration("d", certs.pem("A2")); }));
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/trans/morvelan_en.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&english));
    EXPECT_EQ("No path to the configuration file!",
              thrown([&] { config.updateCertificateInConfiguration("d", certs.pem("A2")); }));
    QCoreApplication::removeTranslator(&english);
  }
}

TEST_F(TolvoCfgModel, ReplacingByPublicKey)
{
  const std::string file = kServices + tokenEntry("bad", "bm90IGEgY2VydA==") + tokenEntry("dB", certs.b64("B1")) +
                           tokenEntry("dA", certs.b64("A1")) + tokenEntry("dA2", certs.b64("A1"));
  const std::string lineA1 = "CRT = \"" + certs.b64("A1") + "\"";
  const std::string lineA2 = "CRT = \"" + certs.b64("A2") + "\"";
  {
    SCOPED_TRACE("the first token with the key, from a DUD text");
    write(file);
    TolvoConfig config(path(), "", "", "", true);
    ASSERT_EQ(4u, config.getTokens().size());
    EXPECT_EQ("<none>", thrown([&] { config.updateCertificateInConfiguration(certs.pem("A2")); }));
    EXPECT_EQ("", check(file, R"({"values": [[["tolvoToken", 2, "CRT"], ")" + certs.b64("A2") + R"("],
        [["tolvoToken", 3, "CRT"], ")" + certs.b64("A1") + R"("]],
        "added": [)" + js(lineA2) + R"(], "removed": [)" + js(lineA1) + "]}"));
  }
  {
    SCOPED_TRACE("from a parsed certificate");
    write(file);
    TolvoConfig config(path(), "", "", "", true);
    const std::string der = suitetest::readFile<std::string>(certs.dir.file("A2.der"));
    SignedCertificate cert;
    ASSERT_EQ(static_cast<long>(der.size()), cert.readFromBuff(der.data(), static_cast<long>(der.size()), 0));
    EXPECT_EQ("<none>", thrown([&] { config.updateCertificateInConfiguration(cert); }));
    EXPECT_EQ("", check(file, R"({"added": [)" + js(lineA2) + R"(], "removed": [)" + js(lineA1) + "]}"));
  }
  struct Case {
    const char* what;
    std::string dud;
    std::string error;
  } cases[] = {
      {"a key no token has", certs.pem("C1"), kReplaceText},
      {"not a certificate", "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydA==\n-----END CERTIFICATE-----\n",
       kCertReadText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(file);
    TolvoConfig config(path(), "", "", "", true);
    EXPECT_EQ(c.error, thrown([&] { config.updateCertificateInConfiguration(c.dud); }));
    EXPECT_EQ(file, text());
  }
}

TEST_F(TolvoCfgModel, CertificateFoundBySerialNumber)
{
  write(kServices + tokenEntry("x", "bm90IGEgY2VydA==") + tokenEntry("a", certs.b64("A1")) +
        tokenEntry("b", certs.b64("B1")));
  TolvoConfig config(path(), "", "", "", false);
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"A1", true}, {"B1", true}, {"C1", true}, {"A2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string der = suitetest::readFile<std::string>(certs.dir.file(c.name + std::string(".der")));
    SignedCertificate cert;
    ASSERT_EQ(static_cast<long>(der.size()), cert.readFromBuff(der.data(), static_cast<long>(der.size()), 0));
    EXPECT_EQ(c.found, config.isCertInConfiguration(&cert));
  }
  write(kServices + "[[tolvoToken]]\nDEV_ID = \"a\"\n");
  EXPECT_ANY_THROW(config.isCertInConfiguration(nullptr));
}

// ---------------------------------------------------------------- a folder that cannot be written

TEST_F(TolvoCfgModel, ReadOnlyFolderKeepsTheOldFile)
{
  const std::string ro = dir.file("ro");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ro)));
  const std::string file = ro + "/novariCloud.ini";
  const std::string before = "[tolvoActivation]\nURL = \"https://a.test/\"\n" + tokenEntry("d", certs.b64("A1"));
  suitetest::writeFile(file, before);
  ASSERT_EQ(0, ::chmod(file.c_str(), 0666));
  ASSERT_EQ(0, ::chmod(ro.c_str(), 0555));
  bool refused = false, loaded = true, added = true, proxied = true;
  std::string replaced, error;
  tolvocfgtest::withoutDacOverride(
      [&] {
        refused = ::access(ro.c_str(), W_OK) != 0;
        TolvoConfig config(file, "", "", "", false);
        loaded = config.reload(file, "", "", "");
        added = config.writeToConfig("n", certs.pem("B1"));
        proxied = config.updateProxyInConfiguration(false, "h", 1, "u", "p");
        replaced = thrown([&] { config.updateCertificateInConfiguration("d", certs.pem("A2")); });
      },
      error);
  ::chmod(ro.c_str(), 0755);
  ASSERT_EQ("", error);
  ASSERT_TRUE(refused) << "the file modes do not bind this thread";
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(added);
  EXPECT_FALSE(proxied);
  EXPECT_EQ(kReplaceText, replaced);
  EXPECT_EQ(before, suitetest::readFile<std::string>(file));
  std::string names;
  ASSERT_TRUE(suitetest::run(dir, "ls -A ro", names));
  EXPECT_EQ("novariCloud.ini\n", names);
}

// ---------------------------------------------------------------- the module

using suitetest::sanitizerRuntimes;

// The suite's module presents a token that the model added as a slot of its
// own ("tolvo"), read through the pkcs11.conf of a home of the test's.
TEST_F(TolvoCfgModel, ModuleListsAnAddedToken)
{
#ifndef KARVENP11_PATH
  FAIL() << "built without the suite's module";
#else
  SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
  const std::string home = dir.file("home");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home + "/.KARVEN")));
  suitetest::writeFile(home + "/.KARVEN/pkcs11.conf", "CloudIniName = " + path() + "\n");
  write("[KarvenCloud]\nNO_NET = 1\n");
  TolvoConfig config(path(), certs.dir.file("ca1.pem"), "", "", true);
  ASSERT_TRUE(config.validCofiguration());
  const std::string list = "HOME='" + home + "' ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD='" + sanitizerRuntimes() +
                           "' pkcs11-tool --module '" KARVENP11_PATH "' -L";
  std::string before, after;
  // Without a token the tool finds no slot at all (and says so with a failure).
  suitetest::run(dir, list, before);
  EXPECT_NE(std::string::npos, before.find("Available slots:")) << before;
  EXPECT_EQ(std::string::npos, before.find("tolvo")) << before;
  ASSERT_TRUE(config.writeToConfig("added-device", certs.pem("A1")));
  ASSERT_TRUE(suitetest::run(dir, list, after)) << after;
  EXPECT_NE(std::string::npos, after.find("tolvo")) << after;
#endif
}

}  // namespace
