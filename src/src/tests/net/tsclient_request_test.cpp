// The request the time-stamp client sends, compared with what the openssl
// command line writes for the same digest (and policy), a fresh nonce in
// each, and the caller errors that stop the client before any server is
// asked.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/src/tests/net/tsclient_support.h"

namespace {

using namespace tstest;

// The fields of a DER file as `openssl asn1parse` lists them: depth, form,
// type and value, without offsets and lengths ("d=1 prim: INTEGER :01").
std::vector<std::string> fields(const std::string& path)
{
  std::istringstream text(run("openssl asn1parse -inform DER -in '" + path + "' 2>&1"));
  std::vector<std::string> out;
  std::string line;
  while (std::getline(text, line)) {
    const std::size_t d = line.find(":d=");
    const std::size_t form = line.find_first_of("pc", line.find(" l=") == std::string::npos ? line.size() : line.find(" l="));
    if (d == std::string::npos || form == std::string::npos)
      continue;
    std::istringstream head(line.substr(d + 3));
    int depth = -1;
    head >> depth;
    std::string rest, word;
    std::istringstream tail(line.substr(form));
    while (tail >> word)
      rest += (rest.empty() ? "" : " ") + word;
    out.push_back("d=" + std::to_string(depth) + " " + rest);
  }
  return out;
}

// The value of a listed INTEGER field ("d=1 prim: INTEGER :1A2B" gives
// "1A2B"), replaced in the list by "NONCE" so that the lists compare.
std::string takeNonce(std::vector<std::string>& list, std::size_t at)
{
  const std::string head = "d=1 prim: INTEGER :";
  if (at >= list.size() || list[at].rfind(head, 0) != 0)
    return std::string();
  const std::string value = list[at].substr(head.size());
  list[at] = "NONCE";
  return value;
}

TEST_F(TsClientTest, RequestMatchesOpensslQueryFieldByField)
{
  struct Case {
    LvHashAlgo algo;
    const char* opensslName;
    const EVP_MD* (*md)();
    const char* policy;  // null: none named
  };
  const Case cases[] = {
      {LV_HASH_DHF_ALGO_SHA1, "sha1", EVP_sha1, nullptr},
      {LV_HASH_DHF_ALGO_SHA224, "sha224", EVP_sha224, nullptr},
      {LV_HASH_DHF_ALGO_SHA256, "sha256", EVP_sha256, nullptr},
      {LV_HASH_DHF_ALGO_SHA384, "sha384", EVP_sha384, nullptr},
      {LV_HASH_DHF_ALGO_SHA512, "sha512", EVP_sha512, nullptr},
      {LV_HASH_DHF_ALGO_SHA3_256, "sha3-256", EVP_sha3_256, nullptr},
      {LV_HASH_DHF_ALGO_SHA3_512, "sha3-512", EVP_sha3_512, nullptr},
      {LV_HASH_DHF_ALGO_SHA256, "sha256", EVP_sha256, kOtherPolicy},
  };
  std::set<std::string> nonces;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opensslName) + (c.policy != nullptr ? " with a policy" : ""));
    auto net = world().context();
    net->addServer("capture", SU_DAT, world().url("/capture"));
    const std::string digest = digestOf(c.md(), std::string("request for ") + c.opensslName);
    ASNobjectId policy;
    if (c.policy != nullptr)
      policy = c.policy;
    TimeStampResponses responses;
    EXPECT_EQ(getTimeStampToken(&net->ctx, nullptr, reinterpret_cast<const unsigned char*>(digest.data()),
                                static_cast<unsigned>(digest.size()), c.algo, c.policy != nullptr ? &policy : nullptr,
                                &responses),
              128);
    const std::string sent = unhex(world().http->fetch("/body?p=/capture"));
    ASSERT_FALSE(sent.empty());
    const std::string ours = world().file(std::string("ours-") + c.opensslName + ".der");
    const std::string theirs = world().file(std::string("theirs-") + c.opensslName + ".der");
    writeBytes(ours, sent);
    int status = -1;
    run("openssl ts -query -digest " + hex(digest) + " -" + c.opensslName +
            (c.policy != nullptr ? std::string(" -tspolicy ") + c.policy : std::string()) + " -cert -out '" +
            theirs + "' 2>/dev/null",
        &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> expected = fields(theirs);
    // openssl gives the hash algorithm NULL parameters; ours are absent.
    for (auto it = expected.begin(); it != expected.end();)
      it = *it == "d=3 prim: NULL" ? expected.erase(it) : it + 1;
    std::vector<std::string> got = fields(ours);
    // version 1, the imprint, the policy when named, a nonce, certReq TRUE
    // written out; nothing else.
    const std::size_t nonceAt = c.policy != nullptr ? 7 : 6;
    ASSERT_EQ(got.size(), nonceAt + 2) << ::testing::PrintToString(got);
    EXPECT_FALSE(takeNonce(expected, nonceAt).empty()) << ::testing::PrintToString(expected);
    const std::string nonce = takeNonce(got, nonceAt);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got[1], "d=1 prim: INTEGER :01");
    EXPECT_EQ(got[4].rfind("d=3 prim: OBJECT :", 0), 0u);
    if (c.policy != nullptr) {
      EXPECT_EQ(got[6], std::string("d=1 prim: OBJECT :") + c.policy);
    }
    EXPECT_EQ(got[nonceAt + 1], "d=1 prim: BOOLEAN :255");
    // A positive number of up to 64 bits; below 32 bits once in 2^32 draws.
    ASSERT_FALSE(nonce.empty());
    EXPECT_NE(nonce[0], '-') << nonce;
    EXPECT_LE(nonce.size(), 16u) << nonce;
    EXPECT_GE(nonce.size(), 8u) << nonce;
    EXPECT_TRUE(nonces.insert(nonce).second) << "nonce " << nonce << " sent twice";
  }
}

TEST_F(TsClientTest, CallerErrorsStopBeforeAnyServer)
{
  const std::string digest = coveredDigest();
  struct Case {
    const char* name;
    LvHashAlgo algo;
    unsigned length;
    bool emptyPolicy;
    const char* assertion;
  };
  const Case cases[] = {
      {"algorithm without identifier", LV_HASH_DHF_ALGO_GHASH128, 16, false,
       "Assertion digestToOidAndLen( dataDigestAlgo, &tsreq.messageImprint.hashAlgorithm.algorithm, &hashBytes, "
       "nullptr ) failed"},
      {"20 bytes given as SHA-256", LV_HASH_DHF_ALGO_SHA256, 20, false, "Assertion dataDigestLen == hashBytes failed"},
      {"32 bytes given as SHA-384", LV_HASH_DHF_ALGO_SHA384, 32, false, "Assertion dataDigestLen == hashBytes failed"},
      {"policy without arcs", LV_HASH_DHF_ALGO_SHA256, 32, true,
       "Assertion reqPolicy->getNumberCount() > 0 failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto net = world().context();
    net->addServer("tsa", SU_DAT, world().url("/tsa"));
    const int before = world().http->count("/tsa");
    TimeStampResponses responses;
    const ASNobjectId empty;
    try {
      getTimeStampToken(&net->ctx, nullptr, reinterpret_cast<const unsigned char*>(digest.data()), c.length, c.algo,
                        c.emptyPolicy ? &empty : nullptr, &responses);
      ADD_FAILURE() << "no assertion";
    } catch (const ZirizException& e) {
      EXPECT_TRUE(contains(e.what(), c.assertion)) << e.what();
    }
    EXPECT_EQ(world().http->count("/tsa"), before);
    EXPECT_EQ(responses.GetCount(), 0u);
  }
}

TEST_F(TsClientTest, NoServerGives128WithOneEntry)
{
  auto net = world().context();
  const std::string digest = coveredDigest();
  TimeStampResponses responses;
  EXPECT_EQ(getTimeStampToken(&net->ctx, nullptr, reinterpret_cast<const unsigned char*>(digest.data()),
                              static_cast<unsigned>(digest.size()), LV_HASH_DHF_ALGO_SHA256, &responses),
            128);
  EXPECT_EQ(net->report(),
            "<?xml version=\"1.0\"?><E>Błąd pobrania znacznika czasu: Z żadnego serwera nie udało się pobrać "
            "znacznika czasu !!!</E>");
  EXPECT_EQ(responses.GetCount(), 0u);
}

}  // namespace
