// Cloud slots through the built module: pkcs11-tool lists the remote-signing
// token, logs in (accepted by the service double at once) and signs with
// RSA-PKCS or ECDSA; openssl verifies the signature with the token's
// certificate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "src/pkcs11/pkcs11impl/tests/cloud/soapdoubles/cloud_double_launcher.h"
#include "suite_cli.h"
#include "suite_need.h"

#if defined(CLOUD_SERVICE_DOUBLE) && defined(CLOUD_KARVENP11_PATH)

namespace {

// The tool with HOME set and, when running as root, without privileges.
std::string tool(const std::string& home, const std::string& args)
{
  std::string env = "env HOME='" + home + "' ASAN_OPTIONS=detect_leaks=0";
  if (*CLOUD_TOOL_PRELOAD) env += std::string(" LD_PRELOAD='") + CLOUD_TOOL_PRELOAD + "'";
  std::string prefix = "timeout -s KILL 60 ";
  if (geteuid() == 0) prefix += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  return prefix + env + " pkcs11-tool --module " + CLOUD_KARVENP11_PATH + " " + args + " 2>&1";
}

// One token per key kind, each signing at a double that holds its key.
TEST(CloudModule, Pkcs11ToolSignsAtTheRemoteSigningService)
{
  SUITE_NEED_PROGRAM("pkcs11-tool", "opensc");
  SUITE_NEED_PROGRAM("openssl", "openssl");
  SUITE_NEED_PROGRAM("xxd", "xxd");
  tlspeer::SessionPki& pki = tlspeer::sessionPki();
  ASSERT_TRUE(pki.ok);
  struct Case {
    const char* leaf;       // the session PKI's certificate and key of the token
    const char* label;
    const char* input;      // shell making data.bin, what the caller hands to C_Sign
    const char* mechanism;  // pkcs11-tool's options
    const char* verify;     // openssl over the message "abc", sig.bin and pub.pem
  } cases[] = {
    // DigestInfo of SHA-256 over "abc", as the caller hands it to RSA-PKCS.
    {"srv-rsa", "Cloud RSA",
     "(printf '3031300d060960864801650304020105000420'; printf abc | openssl dgst -sha256 -r | cut -c1-64) | "
     "xxd -r -p > data.bin",
     "--mechanism RSA-PKCS",
     "openssl pkeyutl -verify -pubin -inkey pub.pem -pkeyopt rsa_padding_mode:pkcs1 -in data.bin -sigfile sig.bin"},
    // The bare hash for ECDSA; the tool turns r||s into the DER form openssl reads.
    {"srv-ec", "Cloud EC", "printf abc | openssl dgst -sha256 -binary > data.bin",
     "--mechanism ECDSA --signature-format openssl",
     "printf abc > msg.txt && openssl dgst -sha256 -verify pub.pem -signature sig.bin msg.txt && "
     "openssl pkeyutl -verify -pubin -inkey pub.pem -in data.bin -sigfile sig.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string leaf = c.leaf;
    CloudServiceDouble service({"--polls", "1", "--count", "100", "--key", pki.file(leaf + ".key")});
    ASSERT_NE(service.port, 0);

    suitetest::ScratchDir home;
    const std::string h = home.path();
    std::string out;
    ASSERT_TRUE(suitetest::run(home, "mkdir .KARVEN && cp '" + pki.file("root.pem") + "' '" + pki.file(leaf + ".pem") +
                                       "' . && openssl base64 -A -in '" + pki.file(leaf + ".der") + "' > crt.b64",
                               out))
      << out;
    const std::string crt = suitetest::readFile<std::string>(home.file("crt.b64"));
    suitetest::writeFile(home.file("cloud.ini"), "[KarvenCloud]\nNO_NET = 1\n[tolvo]\nURL = \"" +
                                                   service.url("sign") + "\"\nTLS_CERT = \"" + h +
                                                   "/root.pem\"\n[[tolvoToken]]\nDEV_ID = \"accept\"\nCRT = \"" + crt +
                                                   "\"\nTOKEN_NAME = \"" + c.label + "\"\n");
    suitetest::writeFile(home.file(".KARVEN/pkcs11.conf"), "CloudIniName = " + h + "/cloud.ini\n");
    ASSERT_TRUE(suitetest::run(home, std::string(c.input) + " && chmod -R a+rwX . && chmod a+rx " + h, out)) << out;

    const std::string list = suitetest::runCommand(tool(h, "-L"));
    EXPECT_NE(list.find(c.label), std::string::npos) << list;
    EXPECT_NE(list.find("tolvo"), std::string::npos) << list;

    const std::string token = std::string("--token-label '") + c.label + "' ";
    const std::string objects = suitetest::runCommand(tool(h, token + "-O"));
    EXPECT_NE(objects.find("Certificate Object"), std::string::npos) << objects;
    EXPECT_EQ(objects.find("Private Key Object"), std::string::npos) << objects;

    const std::string signing = suitetest::runCommand(tool(
      h, token + "--login --pin 1234 --sign " + c.mechanism + " --input-file " + h + "/data.bin --output-file " + h +
           "/sig.bin"));
    EXPECT_TRUE(suitetest::run(home, "openssl x509 -in " + leaf + ".pem -pubkey -noout > pub.pem && " + c.verify, out))
      << signing << "\n" << out;
    EXPECT_EQ(service.lines("REQUEST openSignSession").size(), 1u);
    // The service got exactly the caller's bytes.
    const std::vector<std::string> signs = service.lines("REQUEST signNoVerify");
    ASSERT_EQ(signs.size(), 1u);
    const std::string dataHex = suitetest::runCommand("xxd -p -c 1000 '" + home.file("data.bin") + "'");
    EXPECT_NE(signs[0].find(" data=" + dataHex.substr(0, dataHex.find('\n'))), std::string::npos) << signs[0];
  }
}

}  // namespace

#endif
