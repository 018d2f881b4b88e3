// The Dalvon time-stamp service: the login and password derived from the
// user's certificate (SHA-256 checked against libcrypto), the lookup of its
// server, and that the derived credentials go to that service's hosts only.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/api/core/hashapi.h"
#include "src/src/tests/net/tsclient_support.h"

namespace {

using namespace tstest;

// The text the service's login derivation starts with; fixed by the service.
const std::string kServiceText = "DalvonTimeStampService#01";

std::string lowerHex(const std::string& bytes) { return hex(bytes); }

// A certificate with the serial (big-endian octets) and notAfter time given.
certpath_test::Cert certificate(const std::string& serial, const char* notAfter)
{
  using namespace certpath_test;
  static const Key key = ecKey();
  Cert c = makeCert(plan("Dalvon User", 1, false), key, nullptr, nullptr);
  BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.data()), static_cast<int>(serial.size()),
                         nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
  BN_free(bn);
  ASN1_TIME_set_string(X509_getm_notAfter(c.get()), notAfter);
  X509_sign(c.get(), key.get(), EVP_sha256());
  return c;
}

std::string expectedPassword(const std::string& login)
{
  return lowerHex(digestOf(EVP_sha256(), kServiceText + login)).substr(0, 8);
}

TEST(TsClientDalvon, LoginAndPasswordFromTheCertificate)
{
  struct Case {
    const char* name;
    std::string serial;
    const char* notAfter;
    std::string login;
  };
  const Case cases[] = {
      {"long serial", std::string("\x01\x23\x45\x67\x89", 5), "300105120000Z", "012320300105"},
      {"two octets", std::string("\x0A\xBC", 2), "291231235959Z", "0ABC20291231"},
      {"one octet", "\x5A", "300105120000Z", std::string("5A\0\0", 4) + "20300105"},
      {"leading zero octet of a high bit", "\x80", "300105120000Z", std::string("80\0\0", 4) + "20300105"},
      {"zero", std::string(1, '\0'), "300105120000Z", std::string("0\0\0\0", 4) + "20300105"},
      {"generalized time", std::string("\x12\x34\x56", 3), "20510709000000Z", "123420510709"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cert = certpath_test::ours(certificate(c.serial, c.notAfter));
    std::string login = "stale", password = "stale";
    ASSERT_EQ(getTimeStampLoginAndPassword(cert.get(), login, password), 0);
    EXPECT_EQ(login, c.login);
    EXPECT_EQ(password, expectedPassword(c.login));
  }
  std::string login = "kept", password = "kept";
  EXPECT_EQ(getTimeStampLoginAndPassword(nullptr, login, password), 20);
  EXPECT_EQ(login, "kept");
}

TEST(TsClientDalvon, PassHashIsLowerCaseSha256)
{
  for (const std::string& text : {std::string("a"), kServiceText + "0ABC20291231", std::string(1000, 'z')}) {
    const std::array<char, 64> h = computePassHexHash(text);
    EXPECT_EQ(std::string(h.data(), h.size()), lowerHex(digestOf(EVP_sha256(), text)));
  }
  // mrvHashMem refuses an empty buffer, and the derivation says why.
  try {
    computePassHexHash("");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("mrvHashMem error: 20 - ", 0), 0u) << e.what();
    EXPECT_EQ(std::string(e.what()).back(), '\n');
  }
}

TEST(TsClientDalvon, HashMemMatchesLibcrypto)
{
  struct Case {
    long id;
    const char* name;
  };
  const Case cases[] = {{1, "SHA1"},     {2, "MD5"},      {3, "SHA224"},   {4, "SHA256"},
                        {5, "SHA384"},   {6, "SHA512"},   {8, "RIPEMD160"}, {9, "SHA3-224"},
                        {10, "SHA3-256"}, {11, "SHA3-384"}, {12, "SHA3-512"}};
  const std::string data = "The digest numbers are mrvHashMem's own.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EVP_MD* md = EVP_MD_fetch(nullptr, c.name, nullptr);
    if (md == nullptr)
      continue;  // not offered by this libcrypto
    unsigned char out[64];
    long length = sizeof out;
    ASSERT_EQ(mrvHashMem(data.data(), static_cast<long>(data.size()), c.id, out, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(length)), digestOf(md, data));
    long small = length - 1;
    EXPECT_EQ(mrvHashMem(data.data(), static_cast<long>(data.size()), c.id, out, &small), 120);
    EVP_MD_free(md);
  }
  unsigned char out[64];
  long length = sizeof out;
  struct Bad {
    const char* name;
    const void* data;
    long size;
    long id;
    void* out;
    long* length;
  };
  const Bad bad[] = {
      {"digest 0", "x", 1, 0, out, &length},         {"digest 13", "x", 1, 13, out, &length},
      {"null data", nullptr, 1, 4, out, &length},    {"empty buffer", "x", 0, 4, out, &length},
      {"null output", "x", 1, 4, nullptr, &length},  {"null length", "x", 1, 4, out, nullptr},
  };
  for (const Bad& b : bad)
    EXPECT_EQ(mrvHashMem(b.data, b.size, b.id, b.out, b.length), 20) << b.name;
}

TEST_F(TsClientTest, DalvonAddressIsFoundByHost)
{
  struct Case {
    const char* url;
    bool dalvon;
  };
  const Case cases[] = {
      {"http://dalvon.pl/ts", true},
      {"https://stamp.dalvon.pl:8443/ts", true},
      {"http://STAMP.Dalvon.PL/ts", true},
      {"http://user@stamp.dalvon.pl/ts", true},
      {"http://notdalvon.pl/ts", false},
      {"http://dalvon.pl.example.com/ts", false},
      {"http://example.com/dalvon.pl", false},
      {"http://example.com/?h=.dalvon.pl", false},
      {"http://example.com?x=.dalvon.pl/", false},
      {"http://dalvon.pl@example.com/ts", false},
      {"http://example.com#.dalvon.pl", false},
      {"http://dalvon.pl?@example.com/ts", false},
      {"http://dalvon.pl#@example.com/ts", false},
      {"http://dalvon.pl\\@example.com/ts", false},
      {"ftp://dalvon.pl/ts", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto net = world().context();
    net->addServer("other", SU_DAT, "http://127.0.0.1:1/first");
    net->addServer("candidate", SU_DAT, c.url);
    std::string address = "untouched";
    EXPECT_EQ(getDalvonAddress(&net->ctx, address), c.dalvon ? 0 : 128);
    EXPECT_EQ(address, c.dalvon ? c.url : "untouched");
  }
}

TEST_F(TsClientTest, DalvonSearchEndsAfter64Servers)
{
  struct Case {
    int others;
    bool dalvonLast;
    int result;
  };
  const Case cases[] = {{64, false, 20}, {63, false, 128}, {63, true, 0}, {64, true, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.others) + (c.dalvonLast ? " and Dalvon" : ""));
    auto net = world().context();
    for (int i = 0; i < c.others; ++i)
      net->addServer("s" + std::to_string(100 + i), SU_DAT, "http://127.0.0.1:1/s" + std::to_string(i));
    if (c.dalvonLast)
      net->addServer("s999", SU_DAT, "http://ts.dalvon.pl/");
    std::string address;
    EXPECT_EQ(getDalvonAddress(&net->ctx, address), c.result);
  }
}

// The header lines the double saw for a path.
std::vector<std::string> headerLines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string basic(const std::string& userAndPassword)
{
  std::string out(4 * ((userAndPassword.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(userAndPassword.data()),
                                static_cast<int>(userAndPassword.size()));
  out.resize(static_cast<std::size_t>(n));
  return "Authorization: Basic " + out;
}

// Through the double as proxy, the request reaches "/tsa" whatever host the
// URL names; only the Dalvon hosts get the login derived from the user's
// certificate, and the password reaches neither report nor log.
TEST_F(TsClientTest, DerivedLoginGoesToDalvonHostsOnly)
{
  const std::string login = "0ABC20291231";
  const std::string password = expectedPassword(login);
  struct Case {
    const char* url;
    bool credentials;
  };
  const Case cases[] = {
      {"http://stamp.dalvon.pl/tsa", true},
      {"http://dalvon.pl/tsa", true},
      {"http://dalvon.pl.example.com/tsa", false},
      {"http://example.com/tsa?dalvon.pl", false},
      {"http://dalvon.pl@example.com/tsa", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto net = world().context();
    net->ctx.profile->insertProxy("127.0.0.1", world().http->port(), "puser", "ppass");
    net->ctx.keyManager.signCert = certpath_test::ours(certificate(std::string("\x0A\xBC", 2), "291231235959Z"));
    net->addServer("dalvon", SU_DAT, c.url);
    TimeStampResponses responses;
    const std::string digest = coveredDigest();
    ASSERT_EQ(getTimeStampToken(&net->ctx, nullptr, reinterpret_cast<const unsigned char*>(digest.data()),
                                static_cast<unsigned>(digest.size()), LV_HASH_DHF_ALGO_SHA256, &responses),
              0)
        << net->report();
    bool sent = false, anyAuthorization = false;
    for (const std::string& line : headerLines(world().http->headers("/tsa"))) {
      sent = sent || line == basic(login + ":" + password);
      anyAuthorization = anyAuthorization || line.rfind("Authorization:", 0) == 0;
    }
    EXPECT_EQ(sent, c.credentials);
    EXPECT_EQ(anyAuthorization, c.credentials);
    EXPECT_FALSE(contains(net->report(), password)) << net->report();
  }
}

}  // namespace
