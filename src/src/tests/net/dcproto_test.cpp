// The directory protocol's certificate identifier: its DER as openssl reads it,
// the round trip, equality, and encodings that must not read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/src/net/dcproto.h"
#include "suite_cli.h"

namespace {

ASNCertificateID idOf(const char* issuer, unsigned long long serial)
{
  ASNCertificateID id;
  EXPECT_TRUE(id.issuer.buildRfc2253(issuer, -1, false));
  id.serialNumber = serial;
  return id;
}

TEST(CertificateId, DerIsIssuerThenSerialAndReadsBack)
{
  const ASNCertificateID id = idOf("CN=Issuer,O=Example,C=PL", 0x1234);
  std::vector<char> der;
  ASSERT_GT(id.writeToVector(der), 0);

  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("id.der"), std::string(der.begin(), der.end()));
  std::string parse;
  ASSERT_TRUE(suitetest::run(dir, "openssl asn1parse -inform DER -in id.der", parse)) << parse;
  // SEQUENCE { Name, INTEGER } and nothing else.
  EXPECT_NE(parse.find("d=0  hl=2 l="), std::string::npos) << parse;
  EXPECT_NE(parse.find("d=1  hl=2 l="), std::string::npos) << parse;
  EXPECT_NE(parse.find(":commonName"), std::string::npos) << parse;
  EXPECT_NE(parse.find("d=1  hl=2 l=   2 prim: INTEGER           :1234"), std::string::npos) << parse;

  ASNCertificateID back;
  ASSERT_EQ(back.readFromVector(der, 0), static_cast<long>(der.size()));
  EXPECT_TRUE(back == id);
  EXPECT_FALSE(back == idOf("CN=Issuer,O=Example,C=PL", 0x1235));
  EXPECT_FALSE(back == idOf("CN=Other,O=Example,C=PL", 0x1234));
  const ASNCertificateID copy(back);
  EXPECT_TRUE(copy == id);
}

TEST(CertificateId, MalformedEncodingsDoNotRead)
{
  std::vector<char> der;
  ASSERT_GT(idOf("CN=I", 7).writeToVector(der), 0);
  const std::string good(der.begin(), der.end());
  // The issuer alone: 30 len(name) name.
  std::vector<char> nameDer;
  ASSERT_GT(idOf("CN=I", 7).issuer.writeToVector(nameDer), 0);
  std::string issuerOnly = std::string(1, '\x30') + static_cast<char>(nameDer.size()) +
                           std::string(nameDer.begin(), nameDer.end());
  // An octet after the serial inside the SEQUENCE.
  std::string trailing = good + "\x05";
  trailing[1] = static_cast<char>(trailing[1] + 1);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"serial missing", issuerOnly},
      {"octet after the serial", trailing},
      {"cut short", good.substr(0, good.size() - 1)},
      {"empty SEQUENCE", std::string("\x30\x00", 2)},
      {"not a SEQUENCE", std::string("\x31") + good.substr(1)},
  };
  for (const Case& c : cases) {
    ASNCertificateID id;
    const std::vector<char> v(c.bytes.begin(), c.bytes.end());
    EXPECT_LE(id.readFromVector(v, 0), 0) << c.what;
  }
}

} // namespace
