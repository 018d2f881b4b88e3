// The signers allowed for the EU list: configured in the database directory's
// configuration store (read when the manager is set up) or through the C
// interface, and the decision on a signed EU list, with the reason of a
// refusal in the process-wide report text. Digests come from openssl.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/reporttext.h"
#include "src/api/core/zirizbuffer.h"
#include "src/src/config/univcfgmgr.h"
#include "src/src/tests/tsl/tsl_fixture.h"
#include "src/src/tsl/tslapi.h"
#include "suite_need.h"

using namespace tsltest;

namespace {

// The exact error text expected after a refused EU list. The report text opens with the same
// sentence, so both checks on a refusal build on this constant.
const char kRefused[] = "Europejska lista TSL nie jest podpisana certyfikatem uprawnionego wystawcy";

// Reads each byte as unsigned char, so both indexes stay within 0 to 15: 0xAF gives 10 and 15,
// "AF". A signed char of 0x80 or above would shift to a negative index. The capitals matter,
// because the set is compared in capitals when it is read back.
std::string hexOf(const std::string& raw)
{
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : raw) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The SHA-256 digest of a test certificate's DER in capital hexadecimal, as
// openssl computes it.
std::string hexDigest(const std::string& name) { return hexOf(Pki::get().sha256(name)); }

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF.
std::string lowered(std::string s)
{
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Builds the fingerprint form in steps of two digits: "A1B2C3" becomes "A1:B2:C3", and a digest of
// 64 digits becomes 95 characters. The input needs an even number of digits, or the last group
// holds just one.
std::string withColons(const std::string& hex)
{
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2)
    out += (out.empty() ? "" : ":") + hex.substr(i, 2);
  return out;
}

// Returns the process-wide error text. An older text would also be returned, so tests that compare
// it for equality reset the buffer before the call they examine.
std::string lastText()
{
  std::string t;
  ZirizTextBuffer::getInstance()->getZirizTxt(t);
  return t;
}

// The text handed out belongs to the caller and is freed with delete[] once copied. The pointer
// starts as null, so a call that sets nothing reads as an empty report.
std::string reportText()
{
  char* out = nullptr;
  mrvReportTextGlobalAPI(&out);
  const std::string text = out != nullptr ? out : "";
  delete[] out;
  return text;
}

// The set in force through the C interface.
std::string signersInForce()
{
  char* text = nullptr;
  // Starts at -1, which no text size equals, so a call that forgets to set the length fails the
  // comparison below even for an empty set.
  long length = -1;
  EXPECT_EQ(mrvGetEuTSLSignersAPI(&text, &length), 0);
  if (text == nullptr)
    return "<none>";
  // This copy stops at the first zero. Its size can equal the reported length only if the length
  // leaves out the final zero and no zero comes earlier.
  const std::string out(text);
  EXPECT_EQ(static_cast<long>(out.size()), length);
  mrvDeleteBufferAPI(text, length);
  return out;
}

// Gives the form in which the C interface returns a set: ascending order, separated by semicolons.
// {"B", "A"} becomes "A;B", so tests need not name signers in digest order. The sort works on the
// function's own copy.
std::string joined(std::vector<std::string> hex)
{
  std::sort(hex.begin(), hex.end());
  std::string out;
  for (const std::string& h : hex)
    out += (out.empty() ? "" : ";") + h;
  return out;
}

class TslEuSigners : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Both programs are needed before any test body runs: openssl makes the certificates and
    // digests, and xmlsec1 signs the lists.
    SUITE_NEED_PROGRAM("openssl", "openssl");
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
    ASSERT_TRUE(Pki::get().ok()) << "openssl could not make the test PKI";
    // Report text outlives a single test, so it is cleared here and again in TearDown; otherwise a
    // refusal from one test could show up in the exact comparisons of another.
    mrvClearReportTextNoCtx();
  }
  void TearDown() override { mrvClearReportTextNoCtx(); }

  std::string settingsFile() const { return scope.db().file("mrvprofiles.conf"); }

  // Writes the configuration store of the database directory with the
  // signers (test certificate names) and sets the manager up over it.
  int configureThroughStore(const std::vector<std::string>& signers)
  {
    // writeEuListSigners takes raw digest bytes, not hexadecimal text. The file must be saved
    // before the manager is set up, because the setup is what reads it. The setup's return code
    // goes back to the caller.
    UniversalConfMgr store;
    std::vector<std::string> digests;
    for (const std::string& s : signers)
      digests.push_back(Pki::get().sha256(s));
    TSLManager::writeEuListSigners(store, "\\MRV_HOME\\", digests);
    store.seveToFile(settingsFile().c_str());
    return mrvInitTSLManagerAPI(nullptr, 0, scope.db().path().c_str());
  }

  static std::string euXml() { return euList({Pointer{"PL", "http://127.0.0.1/pl.xml", {"pl"}}}); }

  ManagerScope scope;
  TSLManager* m = TSLManager::getInstance();
};

}  // namespace

// Runs every case twice, once per way of configuring the signers, and expects the same outcome
// from both. What counts is whether the digest of the signing certificate is in the set; a CA
// certificate is neither favoured nor refused for being one.
TEST_F(TslEuSigners, TheConfiguredSetDecidesOnTheEuList)
{
  // The CA signer really is one.
  std::string text;
  // Without this check the two "euca" cases could pass while testing an ordinary certificate.
  ASSERT_TRUE(suitetest::run(Pki::get().dir(), "openssl x509 -in euca.crt -noout -text", text));
  ASSERT_NE(text.find("CA:TRUE"), std::string::npos) << text;

  struct Case {
    const char* name;
    std::vector<std::string> configured;  // test certificate names
    const char* signer;
    bool accepted;
    const char* reason;  // the last line of the report text when refused
  };
  // The number in parentheses in a reason is the size of the configured set: {"eu2"} gives (1) and
  // {"eu", "eu2"} gives (2). An empty set has a sentence of its own.
  const Case cases[] = {
      {"the configured signer", {"eu"}, "eu", true, nullptr},
      {"one of two configured signers", {"eu2", "eu"}, "eu", true, nullptr},
      {"an empty set", {}, "eu", false, "Zbiór uprawnionych wystawców europejskiej listy TSL jest pusty"},
      {"another signer configured", {"eu2"}, "eu", false,
       "Zbiór uprawnionych wystawców europejskiej listy TSL (1) nie zawiera tego certyfikatu"},
      {"a CA signer configured", {"euca"}, "euca", true, nullptr},
      {"a CA signer not configured", {"eu", "eu2"}, "euca", false,
       "Zbiór uprawnionych wystawców europejskiej listy TSL (2) nie zawiera tego certyfikatu"},
  };
  for (const bool store : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (store ? " (configuration store)" : " (C interface)"));
      // Drops the EU list an earlier accepted case has loaded; otherwise the isLoaded check of a
      // refused case would find that one.
      ManagerScope::clear();
      if (store) {
        ASSERT_EQ(configureThroughStore(c.configured), 0) << lastText();
      } else {
        std::string digests;
        // Joins the digests in the order of the case, unsorted, so {"eu2", "eu"} also shows that
        // the order given does not matter.
        for (const std::string& s : c.configured)
          digests += (digests.empty() ? "" : ";") + hexDigest(s);
        ASSERT_EQ(mrvSetEuTSLSignersAPI(digests.c_str()), 0) << lastText();
      }
      const std::string signedEu = signList(euXml(), c.signer);
      ASSERT_FALSE(signedEu.empty()) << "xmlsec1 could not sign";
      suitetest::writeFile(scope.db().file("eu-in.xml"), signedEu);
      ZirizTextBuffer::getInstance()->setZirizTxt("");
      const int rc = mrvInstallTSLAPI(scope.db().file("eu-in.xml").c_str());
      if (c.accepted) {
        EXPECT_EQ(rc, 0) << lastText() << "\n" << reportText();
        EXPECT_TRUE(m->isLoaded("EU"));
        // The stored file must equal the input byte for byte, since any change to signed content
        // could break its signature.
        EXPECT_EQ(suitetest::readFile<std::string>(scope.tslFile("EU")), signedEu);
        // The case "a CA signer configured" follows two refusals, so this also expects their lines
        // to be gone from the report.
        EXPECT_EQ(reportText(), "");
        continue;
      }
      EXPECT_EQ(rc, 94);
      EXPECT_FALSE(m->isLoaded("EU"));
      // The error text is the refusal alone; the report says why.
      EXPECT_EQ(lastText(), kRefused);
      // The report has three lines: the refusal, the digest of the certificate that signed, and
      // the reason. The digest is in the form that the setting accepts.
      EXPECT_EQ(reportText(), std::string(kRefused) + "\nSkrót SHA-256 certyfikatu, którym podpisano listę: " +
                                  hexDigest(c.signer) + "\n" + c.reason);
    }
  }
}

// Follows one set of four signers from the writer to a file, back through a fresh store, and into
// the manager, then removes it the same way. Raw digests keep their written order in the store,
// while the C interface returns them sorted.
TEST_F(TslEuSigners, SettingRoundTripsThroughTheConfigurationStore)
{
  const std::vector<std::string> names = {"eu", "eu2", "euca", "pl"};
  std::vector<std::string> digests, hex;
  for (const std::string& n : names) {
    digests.push_back(Pki::get().sha256(n));
    hex.push_back(hexDigest(n));
  }
  {
    // The block ends this store's life before the file is read, so what comes back can only come
    // from the file.
    UniversalConfMgr store;
    // An unrelated entry, checked again after the signers are rewritten, to show that
    // writeEuListSigners touches its own entries alone.
    store.setData("\\MRV_HOME\\PROXY\\HTTP\\USESYSTEMSETTINGS", 1L);
    TSLManager::writeEuListSigners(store, "\\MRV_HOME\\", digests);
    store.seveToFile(settingsFile().c_str());
  }
  // A user can read and edit what was written: one digest a line.
  const std::string file = suitetest::readFile<std::string>(settingsFile());
  for (const std::string& h : hex)
    EXPECT_NE(file.find("\"" + h + "\""), std::string::npos) << file;

  UniversalConfMgr back;
  back.loadFromFile(settingsFile().c_str());
  std::vector<std::string> read;
  ASSERT_TRUE(TSLManager::readEuListSigners(back, "\\MRV_HOME\\", read));
  EXPECT_EQ(read, digests);
  long system = 0;
  EXPECT_TRUE(back.getData("\\MRV_HOME\\PROXY\\HTTP\\USESYSTEMSETTINGS", system, false));

  // Setting the manager up reads the store; the C interface shows the set.
  ASSERT_EQ(mrvSetEuTSLSignersAPI(""), 0);
  ASSERT_EQ(mrvInitTSLManagerAPI(nullptr, 0, scope.db().path().c_str()), 0) << lastText();
  EXPECT_EQ(signersInForce(), joined(hex));

  // Rewriting with no signers removes the setting; the other entries stay.
  TSLManager::writeEuListSigners(back, "\\MRV_HOME\\", {});
  // `read` still holds the four digests from the first read, so finding it empty shows that a
  // failed read clears the vector.
  EXPECT_FALSE(TSLManager::readEuListSigners(back, "\\MRV_HOME\\", read));
  EXPECT_TRUE(read.empty());
  EXPECT_TRUE(back.getData("\\MRV_HOME\\PROXY\\HTTP\\USESYSTEMSETTINGS", system, false));
  back.seveToFile(settingsFile().c_str());
  // Four signers are in force until this setup, so the empty result shows that a setup replaces
  // the set even when the store names no signer.
  ASSERT_EQ(mrvInitTSLManagerAPI(nullptr, 0, scope.db().path().c_str()), 0) << lastText();
  EXPECT_EQ(signersInForce(), "");
}

TEST_F(TslEuSigners, StoreEntriesAreCheckedWhenTheManagerIsSetUp)
{
  const std::string a = hexDigest("eu");
  const std::string b = hexDigest("eu2");
  const std::string node = "\\MRV_HOME\\TSL\\EU_SIGNERS\\";
  struct Case {
    const char* name;
    std::string lines;  // the store file
    int code;
    std::string inForce;  // the set afterwards
  };
  // Lengths are built from a 64-digit digest: substr(1) leaves 63 and an added "0" makes 65. "A:"
  // plus 63 digits still holds 64 digits, so the misplaced colon is the only fault. One bad entry
  // empties the whole set, including the good entry beside it.
  const Case cases[] = {
      {"no setting", "\\MRV_HOME\\PROXY\\HTTP\\USESYSTEMSETTINGS[l] = 1\n", 0, ""},
      {"any names, either case, fingerprint form",
       node + "signer of 2024[s] = \"" + lowered(a) + "\"\n" + node + "X[s] = \"" + withColons(b) + "\"\n", 0,
       joined({a, b})},
      {"the same signer twice", node + "1[s] = \"" + a + "\"\n" + node + "2[s] = \"" + lowered(a) + "\"\n", 0, a},
      {"63 digits", node + "1[s] = \"" + a.substr(1) + "\"\n", 24, ""},
      {"65 digits", node + "1[s] = \"" + a + "0\"\n", 24, ""},
      {"no hexadecimal digits", node + "1[s] = \"" + std::string(64, 'G') + "\"\n", 24, ""},
      {"a colon inside a pair", node + "1[s] = \"A:" + a.substr(1) + "\"\n", 24, ""},
      {"a trailing colon", node + "1[s] = \"" + a + ":\"\n", 24, ""},
      {"a number", node + "1[l] = 5\n", 24, ""},
      {"a binary value", node + "1[b] = 00\n", 24, ""},
      {"a sub-key", node + "2024\\1[s] = \"" + a + "\"\n", 24, ""},
      {"one good, one bad", node + "1[s] = \"" + a + "\"\n" + node + "2[s] = \"x\"\n", 24, ""},
      {"a line the store cannot read", node + "1 = \n", 24, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whatever was in force before does not survive a setup.
    ASSERT_EQ(mrvSetEuTSLSignersAPI(b.c_str()), 0);
    suitetest::writeFile(settingsFile(), c.lines);
    ZirizTextBuffer::getInstance()->setZirizTxt("");
    EXPECT_EQ(mrvInitTSLManagerAPI(nullptr, 0, scope.db().path().c_str()), c.code) << lastText();
    EXPECT_EQ(signersInForce(), c.inForce);
    // Only "a number" gets here: "no setting" also contains "[l]", but its code is 0. The error
    // must name the path of the entry, so that a user can find it in the file.
    if (c.code == 24 && c.lines.find("[l]") != std::string::npos) {
      EXPECT_NE(lastText().find("TSL\\EU_SIGNERS\\1"), std::string::npos) << lastText();
    }
  }
  // No file, and no directory at all: the empty set.
  ::unlink(settingsFile().c_str());
  ASSERT_EQ(mrvSetEuTSLSignersAPI(a.c_str()), 0);
  EXPECT_EQ(mrvInitTSLManagerAPI(nullptr, 0, scope.db().path().c_str()), 0);
  EXPECT_EQ(signersInForce(), "");
  ASSERT_EQ(mrvSetEuTSLSignersAPI(a.c_str()), 0);
  EXPECT_EQ(mrvInitTSLManagerAPI(nullptr, 0, ""), 0);
  EXPECT_EQ(signersInForce(), "");
}

TEST_F(TslEuSigners, CInterfaceSetsAndGetsTheSet)
{
  const std::string a = hexDigest("eu");
  const std::string b = hexDigest("euca");
  // Marks cases in which the earlier set must survive. It cannot be mistaken for a real set, which
  // holds hexadecimal digits and semicolons.
  const std::string kept = "<kept>";
  struct Case {
    const char* name;
    // Passes a null pointer in place of `given`, because a std::string cannot represent one.
    bool null;
    std::string given;
    int code;
    std::string inForce;    // the set afterwards; `kept`: the one before
    std::string errorText;  // checked when not empty
  };
  // Blanks around an item and empty items are dropped, but a blank inside a digest is refused. A
  // call takes all items or none: "a;xyz" leaves the earlier set in force, and the error names
  // only the bad item. This differs from a manager setup, where a bad entry leaves the set empty.
  const Case cases[] = {
      {"an empty text", false, "", 0, "", ""},
      {"blanks only", false, " \t ", 0, "", ""},
      {"one digest", false, a, 0, a, ""},
      {"two, small letters, blanks and empty items", false, " " + lowered(b) + " ;; \t" + a + ";", 0, joined({a, b}),
       ""},
      {"fingerprint form", false, withColons(a), 0, a, ""},
      {"a null text", true, "", 20, kept, "sha256Digests == NULL"},
      {"63 digits", false, a.substr(1), 20, kept, "Niepoprawny skrót SHA-256 certyfikatu: " + a.substr(1)},
      {"66 digits", false, a + "00", 20, kept, ""},
      {"a good and a bad item", false, a + ";xyz", 20, kept, "Niepoprawny skrót SHA-256 certyfikatu: xyz"},
      {"a blank inside a digest", false, a.substr(0, 10) + " " + a.substr(10), 20, kept, ""},
      {"a SHA-1 digest", false, a.substr(0, 40), 20, kept, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts a known set in force before each case, so that a kept set and a replaced one can be
    // told apart.
    ASSERT_EQ(mrvSetEuTSLSignersAPI(b.c_str()), 0);
    ZirizTextBuffer::getInstance()->setZirizTxt("");
    EXPECT_EQ(mrvSetEuTSLSignersAPI(c.null ? nullptr : c.given.c_str()), c.code);
    if (!c.errorText.empty()) {
      EXPECT_EQ(lastText(), c.errorText);
    }
    EXPECT_EQ(signersInForce(), c.inForce == kept ? b : c.inForce);
  }
  char* text = nullptr;
  long length = 0;
  EXPECT_EQ(mrvGetEuTSLSignersAPI(nullptr, &length), 20);
  EXPECT_EQ(lastText(), "sha256Digests == NULL");
  EXPECT_EQ(mrvGetEuTSLSignersAPI(&text, nullptr), 20);
  EXPECT_EQ(lastText(), "length == NULL");
  // `text` was null before the refused call, so no buffer was handed out that would need freeing.
  EXPECT_EQ(text, nullptr);
  // The text handed out ends in a zero that its length does not count.
  ASSERT_EQ(mrvSetEuTSLSignersAPI(a.c_str()), 0);
  ASSERT_EQ(mrvGetEuTSLSignersAPI(&text, &length), 0);
  ASSERT_NE(text, nullptr);
  // Built from pointer and length, unlike signersInForce(), so the length itself is tested: 64 for
  // one digest, with the final zero at index 64.
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), a);
  EXPECT_EQ(text[length], '\0');
  mrvDeleteBufferAPI(text, length);
}
