// Signing through the PKCS#11 consumers, checked by `openssl pkeyutl
// -verify`: pkcs11-tool --login --sign (RSA-PKCS, ECDSA), p11tool
// --test-sign and openssl pkeyutl with the pkcs11 engine. Parametrised by
// module and key; the module whose token carries the keys is SoftHSM here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "module_harness.h"

namespace {

std::string capture(const std::string& command, int* rc = nullptr)
{
  std::string out;
  int status = -1;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = pclose(p);
  }
  if (rc) *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

struct KeyCase {
  const char* name;
  const char* label;
  const char* keyType;    // pkcs11-tool --key-type
  const char* mechanism;  // pkcs11-tool --mechanism
  const char* id;
};

void PrintTo(const KeyCase& k, std::ostream* os) { *os << k.name; }

// A SoftHSM token "sign" (user PIN 1234) with an RSA-2048 and a P-256 key pair.
class SoftHsmToken {
public:
  SoftHsmToken()
  {
    char dir[] = "/tmp/p11consumerXXXXXX";
    if (!mkdtemp(dir)) return;
    root = dir;
    mkdir((root + "/tokens").c_str(), 0700);
    std::ofstream(root + "/softhsm2.conf") << "directories.tokendir = " << root
                                           << "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n";
    env = "SOFTHSM2_CONF='" + root + "/softhsm2.conf' ";
    int rc = 0;
    capture(env + "softhsm2-util --init-token --free --label sign --pin 1234 --so-pin 87654321", &rc);
    ok = rc == 0;
    for (const KeyCase& k : keys()) {
      capture(tool() + " --login --pin 1234 --token-label sign --keypairgen --key-type " + k.keyType + " --id " + k.id +
                  " --label " + k.label,
              &rc);
      ok = ok && rc == 0;
      // The public key for the verifier.
      capture(tool() + " --token-label sign --read-object --type pubkey --id " + std::string(k.id) + " -o " + root +
                  "/" + k.label + ".der",
              &rc);
      ok = ok && rc == 0;
      capture("openssl pkey -pubin -inform DER -in " + root + "/" + k.label + ".der -out " + root + "/" + k.label +
                  ".pem",
              &rc);
      ok = ok && rc == 0;
    }
    std::ofstream(root + "/openssl.cnf") << "openssl_conf = conf\n[conf]\nengines = engines\n[engines]\npkcs11 = p11\n"
                                            "[p11]\nengine_id = pkcs11\nMODULE_PATH = "
                                         << SOFTHSM_PATH << "\ninit = 0\n";
  }
  ~SoftHsmToken()
  {
    if (!root.empty()) std::system(("rm -rf '" + root + "'").c_str());
  }
  static const std::vector<KeyCase>& keys()
  {
    static const std::vector<KeyCase> k = {{"Rsa2048", "rsa", "rsa:2048", "RSA-PKCS", "01"},
                                           {"EcdsaP256", "ec", "EC:prime256v1", "ECDSA", "02"}};
    return k;
  }
  std::string tool() const { return env + "pkcs11-tool --module " + SOFTHSM_PATH; }
  bool verifies(const KeyCase& k, const std::string& data, const std::string& sig) const
  {
    int rc = -1;
    capture("openssl pkeyutl -verify -pubin -inkey " + root + "/" + k.label + ".pem -in " + data + " -sigfile " + sig,
            &rc);
    return rc == 0;
  }
  std::string root;
  std::string env;
  bool ok = false;
};

class ConsumerSigning : public ::testing::TestWithParam<KeyCase> {
protected:
  static void SetUpTestSuite() { token = new SoftHsmToken(); }
  static void TearDownTestSuite()
  {
    delete token;
    token = nullptr;
  }
  void SetUp() override
  {
    SUITE_NEED(*SOFTHSM_PATH != '\0' && suitetest::havePath(SOFTHSM_PATH), "SoftHSM's module libsofthsm2.so",
               "softhsm2");
    SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
    SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
    SUITE_NEED_PROGRAM("openssl", "openssl");
    ASSERT_TRUE(token->ok) << "token set-up failed in " << token->root;
    // A digest-sized input: ECDSA signs it as it stands, RSA-PKCS pads it.
    data = token->root + "/data-" + GetParam().label;
    std::ofstream(data, std::ios::binary) << std::string(32, 'D');
  }
  static SoftHsmToken* token;
  std::string data;
};

SoftHsmToken* ConsumerSigning::token = nullptr;

TEST_P(ConsumerSigning, Pkcs11ToolLoginSign)
{
  const KeyCase& k = GetParam();
  const std::string sig = token->root + "/sig-tool-" + k.label;
  int rc = -1;
  const std::string out = capture(token->tool() + " --login --pin 1234 --token-label sign --sign --mechanism " +
                                      k.mechanism + " --id " + k.id + " --signature-format openssl -i " + data +
                                      " -o " + sig,
                                  &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_TRUE(token->verifies(k, data, sig));
}

TEST_P(ConsumerSigning, P11toolTestSign)
{
  SUITE_NEED_PROGRAM("p11tool", "gnutls-bin");
  const KeyCase& k = GetParam();
  int rc = -1;
  const std::string out = capture(token->env + "GNUTLS_PIN=1234 timeout -s KILL 60 p11tool --provider " +
                                      SOFTHSM_PATH + " --login --test-sign 'pkcs11:token=sign;object=" + k.label + "'",
                                  &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("Verifying against public key in the token... ok"), std::string::npos) << out;
}

TEST_P(ConsumerSigning, OpensslEngineSignVerifies)
{
  const KeyCase& k = GetParam();
  int rc = -1;
  capture("test -f \"$(openssl version -e | sed 's/.*\"\\(.*\\)\"/\\1/')/pkcs11.so\"", &rc);
  SUITE_NEED(rc == 0, "openssl's pkcs11 engine", "libengine-pkcs11-openssl");
  const std::string sig = token->root + "/sig-engine-" + k.label;
  const std::string out =
      capture(token->env + "OPENSSL_CONF=" + token->root + "/openssl.cnf openssl pkeyutl -engine pkcs11 -keyform engine "
                                                           "-sign -inkey 'pkcs11:token=sign;object=" +
                  k.label + ";type=private;pin-value=1234' -in " + data + " -out " + sig,
              &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_TRUE(token->verifies(k, data, sig));
}

INSTANTIATE_TEST_SUITE_P(Softhsm, ConsumerSigning, ::testing::ValuesIn(SoftHsmToken::keys()),
                         [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Session objects through python3-pykcs11 on our module, with the label a
// certificate without one gets under each GenerateCertLabels setting.
class PyKcs11SessionObjects : public ::testing::TestWithParam<int> {};

TEST_P(PyKcs11SessionObjects, FoundAcrossSessionsWithGeneratedLabels)
{
  SUITE_NEED(std::system("/usr/bin/python3 -c 'import PyKCS11' >/dev/null 2>&1") == 0,
             "the python3 module PyKCS11", "python3-pykcs11");
  SUITE_NEED(std::system("/usr/bin/python3 -c 'import asn1crypto' >/dev/null 2>&1") == 0,
             "the python3 module asn1crypto", "python3-asn1crypto");
  SUITE_NEED_PROGRAM("openssl", "openssl");
  ModuleHome home;
  home.writeConfig("GenerateCertLabels = " + std::to_string(GetParam()) + "\n", true);
  int rc = -1;
  capture("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "
          "'/C=PL/O=Firma/CN=Jan Kowalski' -keyout " +
              home.root + "/k.pem -outform DER -out " + home.root + "/c.der",
          &rc);
  ASSERT_EQ(rc, 0);
  // The simulated reader's card carries the maker's application.
  ASSERT_TRUE(cardimages::writeImage(home.root + "/maker.img", cardimages::makerCard()));
  std::string env = "env HOME='" + home.root + "' ASAN_OPTIONS=detect_leaks=0 FAKEPCSC_CARD_IMAGE='" + home.root +
                    "/maker.img'";
  if (*TOOL_PRELOAD) env += std::string(" LD_PRELOAD='") + TOOL_PRELOAD + "'";
  const std::string out = capture("timeout -s KILL 60 " + env + " /usr/bin/python3 " + SUITE_MODULE_TEST_DATA +
                                      "/session_objects.py " + KARVENP11_PATH + " " + home.root + "/c.der",
                                  &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("found-from-other-session 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("token-objects-only 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("after-destroy 0\n"), std::string::npos) << out;
  switch (GetParam()) {
    case 0:
      EXPECT_NE(out.find("label ''"), std::string::npos) << out;
      break;
    case 1:
      EXPECT_NE(out.find("label 'Jan Kowalski'"), std::string::npos) << out;
      break;
    default:
      EXPECT_NE(out.find("Firma"), std::string::npos) << out;
      EXPECT_NE(out.find("Jan Kowalski"), std::string::npos) << out;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(GenerateCertLabels, PyKcs11SessionObjects, ::testing::Values(0, 1, 2));

}  // namespace

namespace {

// The module's access rules through python3-pykcs11, on the simulated
// reader's card and a cloud slot at once (data/access_rules.py): one line
// per case, each answer checked against this table.
TEST(PyKcs11AccessRules, PrivateObjectsHandlesAndFinalize)
{
  SUITE_NEED(std::system("/usr/bin/python3 -c 'import PyKCS11' >/dev/null 2>&1") == 0,
             "the python3 module PyKCS11", "python3-pykcs11");
  SUITE_NEED_PROGRAM("openssl", "openssl");
  ModuleHome home;
  const std::string dir = home.root;
  int rc = -1;
  // The cloud token's certificate and the service's CA, as the configuration
  // carries them (Base64 of the DER).
  for (const char* name : {"cloud", "ca"}) {
    const std::string n = name;
    capture("cd '" + dir + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout " + n + ".key -subj /CN=" + n +
                " -days 2 -outform DER -out " + n + ".der 2>/dev/null && openssl base64 -A -in " + n +
                ".der -out " + n + ".b64",
            &rc);
    ASSERT_EQ(rc, 0) << name;
  }
  auto b64 = [&](const std::string& name) {
    std::ifstream in(dir + "/" + name + ".b64");
    std::string s;
    std::getline(in, s);
    return s;
  };
  std::ofstream(dir + "/cloud.ini") << "[KarvenCloud]\nURL = \"https://no-path\"\nCA_CRT = \"" << b64("ca")
                                    << "\"\n[[tolvoToken]]\nDEV_ID = \"dev-rules\"\nCRT = \"" << b64("cloud")
                                    << "\"\nTOKEN_NAME = \"CloudRules\"\n";
  home.writeConfig("CloudIniName = " + dir + "/cloud.ini\n", true);
  ASSERT_TRUE(cardimages::writeImage(dir + "/maker.img", cardimages::makerCard()));
  std::string env = "env HOME='" + dir + "' ASAN_OPTIONS=detect_leaks=0 FAKEPCSC_CARD_IMAGE='" + dir + "/maker.img'";
  if (*TOOL_PRELOAD) env += std::string(" LD_PRELOAD='") + TOOL_PRELOAD + "'";
  const std::string out = capture("timeout -s KILL 60 " + env + " /usr/bin/python3 " + SUITE_MODULE_TEST_DATA +
                                      "/access_rules.py " + KARVENP11_PATH + " KARVEN CloudRules",
                                  &rc);
  ASSERT_EQ(rc, 0) << out;

  struct Case {
    const char* name;
    std::vector<const char*> answers;  // any of these
  };
  const Case cases[] = {
      {"slots-found", {"yes"}},
      // Private objects need a logged-in user, on card and cloud slots alike.
      {"card-create-private-data", {"CKR_USER_NOT_LOGGED_IN"}},
      {"card-create-private-key-by-default", {"CKR_USER_NOT_LOGGED_IN"}},
      {"card-generate-private-secret-key", {"CKR_USER_NOT_LOGGED_IN"}},
      {"card-generate-key-pair", {"CKR_USER_NOT_LOGGED_IN"}},
      {"cloud-create-private-data", {"CKR_USER_NOT_LOGGED_IN"}},
      {"card-public-sessions-made-no-private-object", {"yes"}},
      // Card and cloud handles at once: disjoint, each with its own slot.
      {"cloud-has-objects", {"yes"}},
      {"handles-disjoint", {"yes"}},
      {"card-search-lists-no-cloud-object", {"yes"}},
      {"cloud-session-reads-card-object", {"CKR_OBJECT_HANDLE_INVALID"}},
      {"card-session-reads-cloud-object", {"CKR_OBJECT_HANDLE_INVALID"}},
      {"card-session-destroys-cloud-object", {"CKR_OBJECT_HANDLE_INVALID"}},
      {"cloud-session-reads-own-object", {"CKR_OK"}},
      {"cloud-has-private-key", {"yes"}},
      {"cloud-login", {"CKR_OK"}},
      {"cloud-logged-in", {"yes"}},
      // After C_Finalize and C_Initialize the old handles name nothing.
      {"finalize", {"CKR_OK"}},
      {"initialize", {"CKR_OK"}},
      {"old-card-session-signs", {"CKR_SESSION_HANDLE_INVALID"}},
      {"old-cloud-session-signs", {"CKR_SESSION_HANDLE_INVALID"}},
      {"old-cloud-session-info", {"CKR_SESSION_HANDLE_INVALID"}},
      {"new-session-handles", {"yes"}},
      {"cloud-login-ended", {"yes"}},
      {"old-cloud-handles-not-given-again", {"yes"}},
      {"new-card-session-reads-old-object", {"CKR_OBJECT_HANDLE_INVALID"}},
      {"new-cloud-session-reads-old-object", {"CKR_OBJECT_HANDLE_INVALID"}},
      {"new-cloud-login", {"CKR_OK"}},
      {"new-cloud-session-signs-with-old-key", {"CKR_KEY_HANDLE_INVALID", "CKR_OBJECT_HANDLE_INVALID"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = std::string("\n") + c.name + " ";
    const std::size_t at = ("\n" + out).find(key);
    ASSERT_NE(at, std::string::npos) << "case not reached:\n" << out;
    const std::size_t from = at + key.size() - 1;
    const std::string got = out.substr(from, out.find('\n', from) - from);
    bool ok = false;
    for (const char* a : c.answers) ok = ok || got == a;
    EXPECT_TRUE(ok) << "answered " << got;
  }
}

}  // namespace
