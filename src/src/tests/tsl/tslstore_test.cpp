// The trusted-list store: lists signed by xmlsec1 (RSA and ECDSA, both
// canonicalisations, whole-document references by "" and by the root's Id)
// load and are stored under the database directory; tampered, re-signed,
// wrapped and foreign lists are refused and leave the store as it was; the
// file writer, loading back, enumeration and a refresh racing enumeration.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "src/api/core/MrvApiException.h"
#include "src/src/tests/tsl/tsl_fixture.h"

using namespace tsltest;

namespace {

// The list built here always holds two services, a CA one with a CRL address and a qtst one; the
// tamper that removes the second service relies on there being a second to cut.
std::string plProviders(const std::string& name = "Provider")
{
  return providerXml(name, {Service{kCaQc, kGranted, {"qca"}, {"http://crl.example/qca.crl"}, ""},
                            Service{kQtst, kGranted, {"tsa"}, {}, ""}});
}

// The last field of each pointer names the certificate a national list must be signed with, so the
// PL list passes only under the "pl" key. PL is put before CZ on purpose useful for enumeration,
// which is expected to return CZ first.
std::string euXml()
{
  return euList({Pointer{"PL", "http://127.0.0.1/pl.xml", {"pl"}}, Pointer{"CZ", "http://127.0.0.1/cz.xml", {"cz"}}});
}

class TslStore : public ::testing::Test {
protected:
  // A fatal failure here makes gtest skip the test body, so no test runs with keys that were never
  // made.
  void SetUp() override { ASSERT_TRUE(Pki::get().ok()) << "openssl could not make the test PKI"; }

  static std::string signedEu() { return signList(euXml(), "eu"); }
  static std::string signedPl(const std::string& name = "Provider")
  {
    return signList(nationalList("PL", plProviders(name)), "pl");
  }
  ManagerScope scope;
  // The manager is a singleton shared by all tests in the process, so lists loaded by one test are
  // state that the next would see unless they are cleared.
  TSLManager* m = TSLManager::getInstance();
};

// When the text is not found the input comes back unchanged. A tamper that misses its target
// therefore hands over the still valid list, which installs with 0 and fails the expected refusal
// code.
std::string replaceFirst(std::string s, const std::string& from, const std::string& to)
{
  const std::size_t at = s.find(from);
  if (at != std::string::npos)
    s.replace(at, from.size(), to);
  return s;
}

// Cuts out the whole signature element, or gives an empty string if either tag is missing. The
// opening search has no closing bracket, so it also fits longer names such as SignatureValue, but
// the outer element comes first. The closing tag is matched whole, and 15 is its length.
std::string signatureOf(const std::string& xml)
{
  const std::size_t a = xml.find("<ds:Signature");
  const std::size_t b = xml.find("</ds:Signature>");
  return a == std::string::npos || b == std::string::npos ? std::string() : xml.substr(a, b + 15 - a);
}

}  // namespace

TEST_F(TslStore, SignedListsLoadAndAreStored)
{
  struct Case {
    const char* territory;
    const char* signer;
    bool exclusive;
    RefForm ref;
  };
  // The EU rows must stay first, because a national list is refused while no EU list is loaded.
  // Later rows for the same territory install over the earlier one.
  const Case cases[] = {
      {"EU", "eu", true, RefForm::Whole},
      {"EU", "eu", false, RefForm::RootId},
      {"PL", "pl", true, RefForm::RootId},
      {"PL", "pl", false, RefForm::Whole},
      {"CZ", "cz", false, RefForm::Whole},   // ECDSA P-256
      {"CZ", "cz", true, RefForm::RootId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.territory) + " " + c.signer + (c.exclusive ? " exc" : " inc"));
    const std::string territory = c.territory;
    const std::string xml =
        territory == "EU" ? euXml()
                          : nationalList(territory, providerXml("P", {Service{kCaQc, kGranted, {territory == "PL" ? "qca" : "czca"}, {}, ""}}));
    const std::string s = signList(xml, c.signer, c.exclusive, c.ref);
    ASSERT_FALSE(s.empty()) << "xmlsec1 could not sign";
    std::string text;
    ASSERT_EQ(codeOf([&] { m->installTSL(vec(s)); }, &text), 0) << text;
    EXPECT_TRUE(m->isLoaded(territory));
    // The stored file must equal the input byte for byte; a reserialised copy could break the
    // signature when it is loaded back.
    EXPECT_EQ(suitetest::readFile<std::string>(scope.tslFile(territory)), s);
  }
  // Six installs over three territories leave three lists, so a repeated territory replaces its
  // entry instead of adding one.
  EXPECT_EQ(m->getTslCount(), 3);
}

TEST_F(TslStore, RefusedListsLeaveTheStore)
{
  const std::string eu = signedEu();
  const std::string pl = signedPl();
  ASSERT_FALSE(eu.empty());
  ASSERT_FALSE(pl.empty());
  ASSERT_EQ(codeOf([&] { m->installTSL(vec(eu)); }), 0);
  ASSERT_EQ(codeOf([&] { m->installTSL(vec(pl)); }), 0);
  const std::string storedPl = suitetest::readFile<std::string>(scope.tslFile("PL"));

  const std::string sig = signatureOf(pl);
  ASSERT_FALSE(sig.empty());
  const std::string unsignedPl = replaceFirst(pl, sig, "");
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    bool xmlsecRefuses;  // the tamper is one xmlsec1 detects as well
  };
  const std::string rogueCert = Pki::get().b64("rogue");
  // The signer's certificate in KeyInfo replaced by another one.
  std::string swapped = pl;
  // The search starts at KeyInfo so that a service certificate earlier in the list is not hit, and
  // it leaves out the namespace prefix. The match is 16 characters long, so at + 16 is the first
  // character of the certificate text.
  const std::size_t at = swapped.find("X509Certificate>", swapped.find("<ds:KeyInfo"));
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = swapped.find("</", at);
  swapped.replace(at + 16, end - at - 16, rogueCert);
  // The second of the two services removed.
  std::string removed = pl;
  // Finds the first opening tag after the first service has closed, then erases up to the end of
  // the service container, which leaves the XML well formed.
  const std::size_t second = removed.find("<TSPService>", removed.find("</TSPService>"));
  removed.erase(second, removed.find("</TSPServices>") - second);
  std::string withTwo = pl;
  withTwo.insert(withTwo.find("</TrustServiceStatusList>"), sig);
  const std::string moved = replaceFirst(unsignedPl, "</SchemeInformation>", sig + "</SchemeInformation>");
  const std::string wrapped = replaceFirst(pl, sig, "<Wrapper>" + sig + "</Wrapper>");
  std::string badTerritory[3];
  const char* codes[3] = {"pl", "EUX", "../x"};
  // These lists carry a good signature from the expected key, so only the territory code can be
  // the cause of the refusal.
  for (int i = 0; i < 3; ++i)
    badTerritory[i] = signList(nationalList(codes[i], plProviders()), "pl");

  // In these rows 94 goes with a signature that does not verify or a signer the EU list does not
  // point to, and 170 with a missing, misplaced or repeated signature, a partial reference or a
  // bad territory code.
  const Case cases[] = {
      {"a changed byte", replaceFirst(pl, ">Provider<", ">Provides<"), 94, true},
      {"a removed service", removed, 94, true},
      {"the signer's certificate swapped", swapped, 94, true},
      {"two signatures", withTwo, 170, false},
      {"the signature moved into SchemeInformation", moved, 170, false},
      {"the signature wrapped in another element", wrapped, 170, false},
      {"a reference to SchemeInformation only", signList(nationalList("PL", plProviders("Sub")), "pl", true, RefForm::SubElement), 170, false},
      {"not signed by the EU pointer's certificate", signList(nationalList("PL", plProviders("Rogue")), "rogue"), 94, false},
      {"no signature at all", unsignedPl, 170, false},
      {"territory pl", badTerritory[0], 170, false},
      {"territory EUX", badTerritory[1], 170, false},
      {"territory ../x", badTerritory[2], 170, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    std::string text;
    EXPECT_EQ(codeOf([&] { m->installTSL(vec(c.bytes)); }, &text), c.code) << text;
    if (c.xmlsecRefuses) {
      EXPECT_FALSE(xmlsecVerifies(c.bytes, "pl"));
    }
    // The list loaded before stays, and so does its file; nothing else is written.
    EXPECT_TRUE(m->isLoaded("PL"));
    EXPECT_EQ(suitetest::readFile<std::string>(scope.tslFile("PL")), storedPl);
  }
  // The territory "../x" joined to the tsl directory would land one level up, as x.xml beside it,
  // so that path is checked too.
  struct stat st {};
  EXPECT_NE(::stat(scope.db().file("x.xml").c_str(), &st), 0);
  EXPECT_NE(::stat(scope.db().file("tsl/pl.xml").c_str(), &st), 0);
  EXPECT_NE(::stat(scope.db().file("tsl/EUX.xml").c_str(), &st), 0);

  // An EU list from a signer outside the configured set is refused, and a
  // national list without any EU list is refused.
  std::string text;
  EXPECT_EQ(codeOf([&] { m->installTSL(vec(signList(euXml(), "eu2"))); }, &text), 94);
  EXPECT_EQ(suitetest::readFile<std::string>(scope.tslFile("EU")), eu);
  // The same PL bytes were accepted above; with the EU list gone there is no pointer left to
  // confirm their signer.
  m->removeTSL("EU");
  EXPECT_EQ(codeOf([&] { m->installTSL(vec(pl)); }, &text), 94);
  EXPECT_EQ(text, "Brak EU TSL dla potwierdzenia certyfikatu użytego do weryfikacji krajowej listy TSL");
}

TEST_F(TslStore, FilesLoadBack)
{
  std::string path, dir;
  m->setMrvDbDir("/var/db/");
  // The directory gives the same path with or without its trailing slash, and an empty one gives a
  // path relative to the working directory.
  m->createTSLFileName(path, dir, "PL");
  EXPECT_EQ(path, "/var/db/tsl/PL.xml");
  m->setMrvDbDir("/var/db");
  m->createTSLFileName(path, dir, "PL");
  EXPECT_EQ(path, "/var/db/tsl/PL.xml");
  EXPECT_EQ(dir, "/var/db/tsl/");
  m->setMrvDbDir("");
  m->createTSLFileName(path, dir, "PL");
  EXPECT_EQ(path, "tsl/PL.xml");
  EXPECT_EQ(codeOf([&] { m->createTSLFileName(path, dir, "../x"); }), 20);
  {
    const char* home = std::getenv("HOME");
    // The value is copied because setenv may invalidate the text that getenv returned.
    const std::string saved = home ? home : "";
    ::setenv("HOME", "/u", 1);
    // The tilde is expanded only when a slash follows it; "~x/db" is kept as written.
    m->setMrvDbDir("~/db");
    EXPECT_EQ(m->getMrvDbDir(), "/u/db");
    m->setMrvDbDir("~x/db");
    EXPECT_EQ(m->getMrvDbDir(), "~x/db");
    if (home)
      ::setenv("HOME", saved.c_str(), 1);
  }
  // With no files the result is 0x60000, which is 0x40000 plus 0x20000. Below, a stored EU list
  // brings it down to 0x40000 and a stored PL list to 0, even though CZ, also named by the EU
  // list, has no file.
  EXPECT_EQ(m->loadAllTSL(), 0x60000);

  m->setMrvDbDir(scope.db().path().c_str());
  EXPECT_EQ(m->loadAllTSL(), 0x60000);
  const std::string eu = signedEu();
  const std::string pl = signedPl();
  // A file of any name holding the PL list is stored as the PL list.
  suitetest::writeFile(scope.db().file("whatever.bin"), eu);
  ASSERT_EQ(codeOf([&] { m->installTSL(scope.db().file("whatever.bin")); }), 0);
  // Clearing drops the loaded lists but keeps the files, so the next call has to read them from
  // disk.
  ManagerScope::clear();
  EXPECT_EQ(m->loadAllTSL(), 0x40000);
  suitetest::writeFile(scope.db().file("any-name"), pl);
  ASSERT_EQ(codeOf([&] { m->installTSL(scope.db().file("any-name")); }), 0);
  EXPECT_EQ(suitetest::readFile<std::string>(scope.tslFile("PL")), pl);
  ManagerScope::clear();
  EXPECT_EQ(m->loadAllTSL(), 0);
  // Removal affects only the loaded list; the file stays, which is why loadTSL can bring it back.
  m->removeTSL("PL");
  EXPECT_FALSE(m->isLoaded("PL"));
  ASSERT_EQ(codeOf([&] { m->loadTSL("PL"); }), 0);
  EXPECT_TRUE(m->isLoaded("PL"));
  std::string text;
  EXPECT_EQ(codeOf([&] { m->loadTSL("DE"); }, &text), 56);
  EXPECT_EQ(text, "Brak pliku z listą TSL dla: DE");
  EXPECT_EQ(codeOf([&] { m->installTSL(scope.db().file("missing")); }), 56);
  suitetest::writeFile(scope.db().file("empty"), std::string());
  EXPECT_EQ(codeOf([&] { m->installTSL(scope.db().file("empty")); }), 59);
}

TEST_F(TslStore, WriterKilledBeforeRenameLeavesTheOldFile)
{
  const std::string path = scope.db().file("PL.xml");
  suitetest::writeFile(path, std::string("old list"));
  // One mebibyte is far above the 4096-byte limit set in the child, so the write cannot finish
  // there.
  const std::vector<char> big(1 << 20, 'n');
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The limit and the signal setting apply to the child alone. The default action is restored
  // because with SIGXFSZ ignored the write would merely fail and the child would exit normally.
  // Leaving through _exit keeps the child from running the fixture's cleanup on the shared
  // directory.
  if (pid == 0) {
    // The file-size limit stops the writer in the middle of its temporary file.
    rlimit lim{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::signal(SIGXFSZ, SIG_DFL);
    utils::writeFileReplacing(path, big);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Death by signal proves that the writer was cut off; a normal exit would make the check on the
  // old file meaningless.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(suitetest::readFile<std::string>(path), "old list");
  // A writer that finishes replaces the file whole.
  ASSERT_TRUE(utils::writeFileReplacing(path, big));
  EXPECT_EQ(suitetest::readFile<std::vector<char>>(path), big);
  EXPECT_FALSE(utils::writeFileReplacing(scope.db().file("no/such/dir/PL.xml"), big));
}

TEST_F(TslStore, EnumerationWalksTheEuTerritories)
{
  // The code pointer is both input and output: null starts the walk, each call moves it to the
  // next territory, and null comes back after the last.
  const char* code = nullptr;
  std::string text;
  EXPECT_EQ(codeOf([&] { m->enumerateTSL(&code, nullptr, nullptr, nullptr); }, &text), 170);
  EXPECT_EQ(text, "Brak EU TSL");
  ASSERT_EQ(codeOf([&] { m->installTSL(vec(signedEu())); }), 0);
  ASSERT_EQ(codeOf([&] { m->installTSL(vec(signedPl())); }), 0);
  // CZ has a stored file but is not loaded.
  suitetest::writeFile(scope.tslFile("CZ"), std::string("x"));
  struct Step {
    const char* code;
    const char* url;
    int state;
    bool aged;
  };
  // State 1 is a loaded list and 2 a stored file that is not loaded. The CZ file holds just "x",
  // so its content is not judged here.
  const Step expected[] = {{"CZ", "http://127.0.0.1/cz.xml", 2, true}, {"PL", "http://127.0.0.1/pl.xml", 1, true}};
  code = nullptr;
  for (const Step& e : expected) {
    const char* url = nullptr;
    // The starting values of -5 are none of the expected results, so an output left unwritten is
    // noticed.
    int state = -5;
    long age = -5;
    ASSERT_EQ(codeOf([&] { m->enumerateTSL(&code, &url, &state, &age); }), 0);
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(code, e.code);
    EXPECT_STREQ(url, e.url);
    EXPECT_EQ(state, e.state);
    EXPECT_GE(age, 0);
  }
  ASSERT_EQ(codeOf([&] { m->enumerateTSL(&code, nullptr, nullptr, nullptr); }), 0);
  EXPECT_EQ(code, nullptr);
  const char* bogus = "DE";
  EXPECT_EQ(codeOf([&] { m->enumerateTSL(&bogus, nullptr, nullptr, nullptr); }), 20);
  // Both steps are needed for state 0: with the file still there PL would be reported as 2.
  // Starting from "CZ" moves the walk straight to PL, whose age is then -1.
  m->removeTSL("PL");
  ::unlink(scope.tslFile("PL").c_str());
  code = "CZ";
  int state = -1;
  long age = 0;
  ASSERT_EQ(codeOf([&] { m->enumerateTSL(&code, nullptr, &state, &age); }), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(age, -1);
}

TEST_F(TslStore, EnumerationSurvivesARefreshOnAnotherThread)
{
  const std::vector<char> eu = vec(signedEu());
  ASSERT_EQ(codeOf([&] { m->installTSL(eu); }), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> refreshed{0};
  // No fatal assertion may stand between here and the join, since returning with the thread still
  // joinable would terminate the process.
  std::thread writer([&] {
    while (!stop && refreshed < 40) {
      codeOf([&] { m->installTSL(eu); });
      ++refreshed;
    }
  });
  // Adding up the lengths forces the returned texts to be read. A full round adds 50: two codes of
  // 2 characters and two addresses of 23.
  std::size_t seen = 0;
  for (int round = 0; round < 200 && refreshed < 40; ++round) {
    const char* code = nullptr;
    const char* url = nullptr;
    do {
      if (codeOf([&] { m->enumerateTSL(&code, &url, nullptr, nullptr); }) != 0)
        break;
      // The texts are read after the lock is gone, while the list is replaced.
      if (code != nullptr)
        seen += std::strlen(code) + std::strlen(url);
    } while (code != nullptr);
  }
  stop = true;
  writer.join();
  EXPECT_GT(seen, 0u);
}
