// The cloud-token configuration file as the graphical programs edit it: the
// default tables and TLS_SUB2 lines that loading completes, the token entries
// and the proxy table, each a text edit read back by Python's tomllib with a
// line diff that shows exactly the edited lines; files written by the module
// are edited alike; the templates; a folder that cannot be written keeps the
// old file.
#include <QDir>
#include <QStringList>

#include <cpptoml.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libut/SystemRoot.h"
#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"
#include "tolvo/tolvo_config_fixture.h"

namespace {

class TolvoCfgFile : public tolvocfgtest::ConfigFile {};
using T = TolvoConfig::ConfigType;

const char kSign[] = "https://tolvo.morvelan.eu/tolvo/ws/tolvo";

// The certificate paths every load below is given: backslashes become "/",
// the quote is escaped.
const char kTls[] = "C:\\certs\\root.cer";
const char kSub[] = "/c/sub.cer";
const char kSub2[] = "/c/sub2 \"q\".cer";

// The file one load makes of an empty one, byte for byte.
const std::string kFromEmpty =
    "[KarvenCloud] \n"
    "URL = \"https://cloud.morvelan.eu/services/\"\n"
    "TLS_CERT = \"\" \n"
    "TLS_SUB = \"\" \n"
    "HIDE_PHYS_TOKENS = 0 \n"
    "ONLY_DYNAMIC_DEV_ID = 0 \n"
    "[tolvo] \n"
    "URL = \"https://tolvo.morvelan.eu/tolvo/ws/tolvo\"\n"
    "TLS_CERT = \"C:/certs/root.cer\" \n"
    "TLS_SUB = \"/c/sub.cer\" \n"
    "TLS_SUB2 = \"/c/sub2 \\\"q\\\".cer\"\n"
    "[tolvoKeys] \n"
    "URL = \"https://tolvo.morvelan.eu/tolvo/ws/keys\"\n"
    "TLS_CERT = \"C:/certs/root.cer\" \n"
    "TLS_SUB = \"/c/sub.cer\" \n"
    "TLS_SUB2 = \"/c/sub2 \\\"q\\\".cer\"\n"
    "[tolvoActivation] \n"
    "URL = \"https://tolvo.morvelan.eu/tolvo/ws/activation\" \n"
    "TLS_CERT = \"C:/certs/root.cer\" \n"
    "TLS_SUB = \"/c/sub.cer\" \n"
    "TLS_SUB2 = \"/c/sub2 \\\"q\\\".cer\" \n";

// A file that needs nothing: every service with its address and TLS_SUB2.
const std::string kComplete =
    "# kept\n"
    "[tolvoActivation]\nURL = \"https://a.test/\"\nTLS_SUB2 = \"/a2\"\n\n"
    "[tolvoKeys]\nURL = \"https://k.test/\"\nTLS_SUB2 = \"/k2\"\n"
    "[tolvo]\nURL = \"https://s.test/\"\nTLS_SUB2 = \"/s2\"\n"
    "[KarvenCloud]\nURL = \"https://c.test/\"\n";

// The text the module's writer makes of `text`, as it does when it stores an
// object on a cloud token.
std::string moduleRewritten(const std::string& text)
{
  std::ostringstream out;
  out << *novaricloud::parseCloudConfigText(text);
  return out.str();
}

TEST_F(TolvoCfgFile, EmptyFileGetsTheDefaultTablesInReverseOrder)
{
  write("");
  TolvoConfig config(path(), kTls, kSub, kSub2, false);
  ASSERT_TRUE(config.reload(path(), kTls, kSub, kSub2));
  EXPECT_EQ(kFromEmpty, text());
  EXPECT_EQ(kSign, config.getUrl(T::Signing));
  EXPECT_EQ("/c/sub2 \"q\".cer", config.getTlsSub2(T::Keys));
  EXPECT_EQ("C:/certs/root.cer", config.getTlsCert(T::Activation));
  EXPECT_EQ("", check("", R"({"values": [[["tolvoActivation", "TLS_SUB2"], "/c/sub2 \"q\".cer"],
      [["tolvo", "TLS_CERT"], "C:/certs/root.cer"], [["KarvenCloud", "HIDE_PHYS_TOKENS"], 0],
      [["KarvenCloud", "TLS_SUB"], ""]]})"));
  // A second load changes nothing.
  ASSERT_TRUE(config.reload(path(), kTls, kSub, kSub2));
  EXPECT_EQ(kFromEmpty, text());
}

// Every load below, on files written by hand or by the module: the values
// tomllib reads after it and the lines the diff shows.
TEST_F(TolvoCfgFile, LoadCompletesOnlyWhatIsMissing)
{
  const std::string services = "[tolvoActivation]\nURL = \"https://a.test/\"\n[tolvoKeys]\nURL = \"https://k.test/\"\n";
  struct Case {
    const char* what;
    std::string before;
    bool valid;
    std::string expectations;  // JSON for the checker
  } cases[] = {
      {"a complete file stays byte for byte", kComplete, true, R"({"added": []})"},
      {"the module's rewrite of a complete file", moduleRewritten(kComplete), true, R"({"added": []})"},
      {"no [tolvo]: its default table first, then its TLS_SUB2", kComplete.substr(0, kComplete.find("[tolvo]\n")) +
           "[KarvenCloud]\nURL = \"https://c.test/\"\n", true,
       R"({"values": [[["tolvo", "URL"], "https://tolvo.morvelan.eu/tolvo/ws/tolvo"],
           [["tolvo", "TLS_SUB2"], "/c/sub2 \"q\".cer"], [["tolvoKeys", "TLS_SUB2"], "/k2"]],
         "added": ["[tolvo] ", "URL = \"https://tolvo.morvelan.eu/tolvo/ws/tolvo\"",
           "TLS_CERT = \"C:/certs/root.cer\" ", "TLS_SUB = \"/c/sub.cer\" ",
           "TLS_SUB2 = \"/c/sub2 \\\"q\\\".cer\""]})"},
      {"TLS_SUB2 added at the end of each table, blank lines kept",
       "[tolvoActivation]\nURL = \"https://a.test/\"\n\n[tolvoKeys]\nURL = \"https://k.test/\"\n[tolvo]\n"
       "URL = \"https://s.test/\"\n[KarvenCloud]\nURL = \"https://c.test/\"",
       true,
       R"({"values": [[["tolvoActivation", "TLS_SUB2"], "/c/sub2 \"q\".cer"],
           [["tolvoKeys", "URL"], "https://k.test/"]],
         "added": ["TLS_SUB2 = \"/c/sub2 \\\"q\\\".cer\"", "TLS_SUB2 = \"/c/sub2 \\\"q\\\".cer\"",
           "TLS_SUB2 = \"/c/sub2 \\\"q\\\".cer\""]})"},
      {"a table without a URL is completed, not written twice",
       kComplete.substr(0, kComplete.find("[tolvo]\n")) + "[tolvo]\nTLS_SUB2 = \"/s2\"\n[KarvenCloud]\nNO_NET = 1\n",
       true,
       R"({"values": [[["tolvo", "URL"], "https://tolvo.morvelan.eu/tolvo/ws/tolvo"], [["tolvo", "TLS_SUB2"], "/s2"],
           [["KarvenCloud", "URL"], "https://cloud.morvelan.eu/services/"], [["KarvenCloud", "NO_NET"], 1]],
         "missing": [["tolvo", "TLS_CERT"]],
         "added": ["URL = \"https://tolvo.morvelan.eu/tolvo/ws/tolvo\"",
           "URL = \"https://cloud.morvelan.eu/services/\""]})"},
      {"an empty URL is filled in its place", "[tolvoActivation]\nURL = \"\" # here\nTLS_SUB2 = \"/a2\"\n" +
           kComplete.substr(kComplete.find("[tolvoKeys]")), true,
       R"({"values": [[["tolvoActivation", "URL"], "https://tolvo.morvelan.eu/tolvo/ws/activation"]],
         "added": ["URL = \"https://tolvo.morvelan.eu/tolvo/ws/activation\" # here"],
         "removed": ["URL = \"\" # here"]})"},
      {"root keys stay in the root table", "TOP = 1\n" + services, true,
       R"({"values": [[["TOP"], 1], [["tolvo", "URL"], "https://tolvo.morvelan.eu/tolvo/ws/tolvo"]],
         "missing": [["tolvo", "TOP"], ["KarvenCloud", "TOP"]], "added": "any"})"},
      {"CRLF lines, module tables and comments kept",
       "# c\r\n[tolvoActivation]\r\nURL = \"https://a.test/\"\r\n[tolvoKeys]\r\nURL = \"https://k.test/\"\r\n"
       "[vardo]\r\nURL = \"https://v.test/\"\r\n[[vardoToken]]\r\nDEV_ID = \"s\"\r\n",
       true, R"({"values": [[["vardo", "URL"], "https://v.test/"], [["vardoToken", 0, "DEV_ID"], "s"]],
         "added": "any"})"},
      {"a header inside a multi-line string is no table",
       "[tolvoActivation]\nURL = \"https://a.test/\"\nNOTE = \"\"\"\n[tolvo]\nURL = \"x\"\n\"\"\"\n" +
           kComplete.substr(kComplete.find("[tolvoKeys]"), kComplete.find("[tolvo]\n") - kComplete.find("[tolvoKeys]")),
       true, R"({"values": [[["tolvo", "URL"], "https://tolvo.morvelan.eu/tolvo/ws/tolvo"],
           [["tolvoActivation", "NOTE"], "[tolvo]\nURL = \"x\"\n"]], "added": "any"})"},
      {"[tolvo] as an array of tables is not written a second time", "[[tolvo]]\nURL = \"a\"\n" + services, true,
       R"({"values": [[["tolvo", 0, "URL"], "a"], [["KarvenCloud", "URL"], "https://cloud.morvelan.eu/services/"]],
         "added": "any"})"},
      {"a URL of another type is left alone: invalid",
       "[tolvoActivation]\nURL = \"https://a.test/\"\n[tolvoKeys]\nURL = 5\n", false,
       R"({"values": [[["tolvoKeys", "URL"], 5]], "added": "any"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.before);
    TolvoConfig config(path(), kTls, kSub, kSub2, false);
    EXPECT_EQ(c.valid, config.reload(path(), kTls, kSub, kSub2));
    EXPECT_EQ("", check(c.before, c.expectations)) << text();
    // Loading again changes nothing more.
    const std::string once = text();
    config.reload(path(), kTls, kSub, kSub2);
    EXPECT_EQ(once, text());
  }
}

TEST_F(TolvoCfgFile, FilesThatDoNotLoadStayAsTheyWere)
{
  struct Case {
    const char* what;
    std::string before;
  } cases[] = {
      {"not TOML", "[tolvo\nURL = 1\n"},
      {"a table twice", "[tolvo]\nURL = \"a\"\n[tolvo]\nURL = \"b\"\n"},
      {"nesting deeper than the module reads", "A = " + std::string(40, '[') + std::string(40, ']') + "\n"},
      {"larger than the module reads", std::string(1024 * 1024 + 1, '#')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.before);
    TolvoConfig config(path(), kTls, kSub, kSub2, true);
    EXPECT_FALSE(config.validCofiguration());
    EXPECT_EQ("", config.getUrl(T::Activation));
    EXPECT_TRUE(c.before == text());
  }
}

// Brackets inside a bare key are the key's characters, not nesting: a file
// that reads keeps reading when the proxy table is added after such a key,
// while an array nested past the limit is still refused.
TEST_F(TolvoCfgFile, BracketsOfABareKeyAreNotNesting)
{
  struct Case {
    const char* what;
    std::string before;
    bool proxied;
  } cases[] = {
      {"braces at the limit in a key", "K" + std::string(32, '{') + " = \"a\"\n", true},
      {"braces past the limit in a key", "K" + std::string(40, '{') + " = \"a\"\n", true},
      {"a header after an array at the limit", "A = " + std::string(32, '[') + std::string(32, ']') + "\n", true},
      {"an array past the limit", "A = " + std::string(33, '[') + std::string(33, ']') + "\n", false},
      {"a multi-line array past the limit", "A = [\n" + std::string(32, '[') + std::string(33, ']') + "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.before);
    TolvoConfig config(path(), kTls, kSub, kSub2, false);
    EXPECT_EQ(c.proxied, config.updateProxyInConfiguration(false, "h", 8080, "u", "p"));
    const std::string now = text();
    if (c.proxied) {
      EXPECT_EQ(0, now.compare(0, c.before.size(), c.before)) << now;
      // The module's own reader (these keys are beyond strict TOML).
      const auto root = novaricloud::parseCloudConfigText(now);
      EXPECT_EQ("h", root->get_qualified_as<std::string>("CloudProxy.HOST").value_or(""));
      EXPECT_EQ(8080, root->get_qualified_as<int64_t>("CloudProxy.PORT").value_or(0));
      EXPECT_EQ("u", root->get_qualified_as<std::string>("CloudProxy.USER").value_or(""));
      EXPECT_EQ("p", root->get_qualified_as<std::string>("CloudProxy.PASSWORD").value_or(""));
    } else {
      EXPECT_TRUE(c.before == now);
    }
  }
}

// ---------------------------------------------------------------- templates

// The templates live in the system folders (the tree's own): what a test finds there is set
// aside and put back, and the folders it made are removed.
class TolvoCfgFileTemplate : public tolvocfgtest::ConfigFile {
protected:
  static inline const std::string kOptFile = suiteSystemPath("/opt/morvelan_signer/etc/novariCloud.ini");
  static inline const std::string kEtcFile = suiteSystemPath("/etc/morvelan_signer/novariCloud.ini");
  const char* const kOpt = kOptFile.c_str();
  const char* const kEtc = kEtcFile.c_str();

  void SetUp() override
  {
    tolvocfgtest::ConfigFile::SetUp();
    for (const char* t : {kOpt, kEtc}) {
      std::string dirName = std::string(t).substr(0, std::string(t).rfind('/'));
      std::vector<std::string> chain;
      for (std::string d = dirName; ::access(d.c_str(), F_OK) != 0; d = d.substr(0, d.rfind('/')))
        chain.push_back(d);
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ASSERT_EQ(0, ::mkdir(it->c_str(), 0755)) << *it;
        made.push_back(*it);
      }
      if (::access(t, F_OK) == 0) {
        saved.push_back({t, suitetest::readFile<std::string>(t)});
        ASSERT_EQ(0, std::remove(t));
      }
    }
  }
  void TearDown() override
  {
    std::remove(kOpt);
    std::remove(kEtc);
    for (const auto& s : saved)
      suitetest::writeFile(s.first, s.second);
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      ::rmdir(it->c_str());
  }
  std::vector<std::pair<std::string, std::string>> saved;
  std::vector<std::string> made;
};

TEST_F(TolvoCfgFileTemplate, MissingFileIsCopiedFromTheFirstTemplate)
{
  struct Case {
    const char* what;
    const char* opt;  // null: no such template
    const char* etc;
    std::string expected;  // null file: "-"
  } cases[] = {
      {"the first template", kComplete.c_str(), "[tolvo]\nURL = \"other\"\n", kComplete},
      {"the second when the first is missing", nullptr, kComplete.c_str(), kComplete},
      {"an empty template loads like an empty file", "", kComplete.c_str(), kFromEmpty},
      {"no template: no file", nullptr, nullptr, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path().c_str());
    std::remove(kOpt);
    std::remove(kEtc);
    if (c.opt != nullptr)
      suitetest::writeFile(kOpt, std::string(c.opt));
    if (c.etc != nullptr)
      suitetest::writeFile(kEtc, std::string(c.etc));
    ::chmod(kOpt, 0644);
    TolvoConfig config(path(), kTls, kSub, kSub2, true);
    EXPECT_EQ(c.expected != "-", config.validCofiguration());
    if (c.expected == "-") {
      EXPECT_NE(0, ::access(path().c_str(), F_OK));
      continue;
    }
    EXPECT_EQ(c.expected, text());
    EXPECT_EQ(0600u, modeOf(path()));
  }
}

// ---------------------------------------------------------------- module rewrite

// A file the module wrote back after storing an object on a cloud token
// (its writer's order, no blanks, "CRT = ") is read and edited like one of
// the programs': the proxy table is replaced, not added a second time, and a
// token's certificate replaced in place.
TEST_F(TolvoCfgFile, ModuleRewrittenFileIsEditedInPlace)
{
  const tolvocfgtest::Certs& certs = tolvocfgtest::Certs::get();
  ASSERT_TRUE(certs.ok);
  write(kComplete + "[CloudProxy]\nHOST = \"old\"\nPORT = 1\n" + tolvocfgtest::tokenEntry("d1", certs.b64("A1")) +
        tolvocfgtest::tokenEntry("d2", certs.b64("B1")));
  {
    novaricloud::CloudConfig module(path());
    const char label[] = "obj";
    CK_ATTRIBUTE attr{CKA_LABEL, const_cast<char*>(label), 3};
    std::string error;
    ASSERT_TRUE(module.saveObject("tolvoObject1", &attr, 1, error)) << error;
  }
  const std::string rewritten = text();
  ASSERT_EQ(std::string::npos, rewritten.find("[tolvo] ")) << rewritten;
  ASSERT_NE(std::string::npos, rewritten.find("CRT = ")) << rewritten;

  TolvoConfig config(path(), kTls, kSub, kSub2, true);
  EXPECT_TRUE(config.validCofiguration());
  EXPECT_EQ(rewritten, text());
  ASSERT_EQ(2u, config.getTokens().size());
  EXPECT_EQ("d1", config.getTokens()[0].first);

  ASSERT_TRUE(config.updateProxyInConfiguration(false, "p\"x\\", 3128, "u\nPORT = 9", "pw"));
  const std::string proxied = text();
  EXPECT_EQ("", check(rewritten, R"({"values": [[["CloudProxy", "HOST"], "p\"x\\"], [["CloudProxy", "PORT"], 3128],
      [["CloudProxy", "USER"], "u\nPORT = 9"], [["CloudProxy", "USE_PROXY_FROM_SYSTEM"], "0"],
      [["tolvoObject1", "3"], "6F626A"]], "missing": [["CloudProxy", "EXTRA"]], "added": "any"})"));
  EXPECT_EQ(proxied.find("[CloudProxy]"), proxied.rfind("[CloudProxy]"));

  // Only the chosen entry's CRT line changes.
  config.updateCertificateInConfiguration("d2", certs.pem("A2"));
  const std::string b1 = certs.b64("B1");
  const size_t at = proxied.find("\"" + b1 + "\"");
  ASSERT_NE(std::string::npos, at);
  const size_t from = proxied.rfind('\n', at) + 1;
  const std::string oldLine = proxied.substr(from, proxied.find('\n', at) - from);
  std::string newLine = oldLine;
  newLine.replace(newLine.find(b1), b1.size(), certs.b64("A2"));
  EXPECT_EQ("", check(proxied, R"({"values": [[["tolvoToken", 1, "CRT"], ")" + certs.b64("A2") + R"("],
      [["tolvoToken", 0, "CRT"], ")" + certs.b64("A1") + R"("]], "added": [)" + tolvocfgtest::js(newLine) +
                                   R"(], "removed": [)" + tolvocfgtest::js(oldLine) + "]}"));
}

}  // namespace

namespace {

// The seeds of the configuration's fuzz target, replayed with tomllib as the
// reader: a file tomllib accepts stays accepted after every operation, and
// one it refuses is never changed. (Seed: one byte of operations, the device
// id, the certificate body and the proxy host each ended by a NUL, the file.)
TEST_F(TolvoCfgFile, FuzzSeedsStayValidForTomllib)
{
  const QDir seeds(QStringLiteral(SUITE_SOURCE_DIR "/src/qtgui/fuzz/tolvo/corpus/tolvo_config"));
  const QStringList names = seeds.entryList(QDir::Files, QDir::Name);
  ASSERT_FALSE(names.isEmpty()) << seeds.path().toStdString();
  auto accepted = [&] {
    return suitetest::run(dir, "python3 -c \"import sys, tomllib; "
                               "tomllib.loads(open('novariCloud.ini', 'rb').read().decode('utf-8'))\"");
  };
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const std::string seed = suitetest::readFile<std::string>(seeds.filePath(name).toStdString());
    ASSERT_FALSE(seed.empty());
    const unsigned ops = static_cast<unsigned char>(seed[0]);
    size_t at = 1;
    auto field = [&] {
      const size_t nul = std::min(seed.find('\0', at), seed.size());
      const std::string f = seed.substr(at, nul - at);
      at = std::min(nul + 1, seed.size());
      return f;
    };
    const std::string devId = field();
    const std::string body = field();
    const std::string host = field();
    const std::string original = seed.substr(at);
    const std::string dud = "-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----\n";
    write(original);
    const bool valid = accepted();
    TolvoConfig config(path(), "", "", "", false);
    const struct {
      unsigned bit;
      std::function<void()> call;
    } steps[] = {
        {1, [&] { config.reload(path(), host, "", body); }},
        {2, [&] { config.writeToConfig(devId, dud); }},
        {4, [&] { config.updateCertificateInConfiguration(devId, dud); }},
        {8, [&] { config.updateCertificateInConfiguration(dud); }},
        {16, [&] { config.updateProxyInConfiguration((ops & 128) != 0, host, 3128, devId, body); }},
    };
    for (const auto& step : steps) {
      if ((ops & step.bit) == 0)
        continue;
      try {
        step.call();
      } catch (const std::exception&) {
      }
      if (valid)
        EXPECT_TRUE(accepted()) << step.bit << "\n" << text();
      else
        EXPECT_EQ(original, text()) << step.bit;
    }
  }
}

}  // namespace
