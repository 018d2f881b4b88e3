// The walk over the configured time-stamp servers against `openssl ts -reply`
// behind the HTTP double (told what to get wrong) and prepared answers: what
// is accepted passes `openssl ts -verify`, what does not cover the caller's
// digest or does not verify is refused, refusals are explained, and the walk
// goes on, or stops, as each outcome demands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/api/core/mrvcodes.h"
#include "src/src/tests/net/tsclient_support.h"
#include "src/src/tests/tls/tls_front.h"
#include "dbconfig.h"

namespace {

using namespace tstest;

const char kNoServerEntry[] =
    "<E>Błąd pobrania znacznika czasu: Z żadnego serwera nie udało się pobrać znacznika czasu !!!</E>";
const char kNotAccepted[] =
    "<E>Błąd weryfikacji znacznika czasu: znacznik czasu niezaakceptowany z powodu wyniku weryfikacji</E>";
const char kBadFormat[] = "<E>Błąd weryfikacji znacznika czasu: błędny format znacznika czasu</E>";
const char kNoToken[] = "<E>Błąd weryfikacji znacznika czasu: odpowiedź serwera nie zawiera znacznika czasu</E>";
const char kNetwork[] = "<E>Błąd pobrania znacznika czasu: błąd operacji sieciowych</E>";

int stamp(MRVctx* ctx, const std::string& digest, TimeStampResponses& responses,
          LvHashAlgo algo = LV_HASH_DHF_ALGO_SHA256, MRVctx* tsCtx = nullptr)
{
  return getTimeStampToken(ctx, tsCtx, reinterpret_cast<const unsigned char*>(digest.data()),
                           static_cast<unsigned>(digest.size()), algo, &responses);
}

std::string der(const ASNobject& o)
{
  std::vector<char> v;
  o.writeToVector(v);
  return std::string(v.begin(), v.end());
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

// `openssl ts -verify` of a response over the digest, trusting the root.
bool opensslAccepts(const std::string& response, const std::string& digest)
{
  const std::string path = TsaWorld::get().file("accepted.tsr");
  writeBytes(path, response);
  int status = -1;
  const std::string out = run("openssl ts -verify -in '" + path + "' -digest " + hex(digest) + " -CAfile '" +
                                  TsaWorld::get().file("root.pem") + "' -untrusted '" +
                                  TsaWorld::get().file("tsa.pem") + "' 2>&1",
                              &status);
  return status == 0 && contains(out, "Verification: OK");
}

TEST_F(TsClientTest, AcceptedTokensPassOpensslVerify)
{
  struct Case {
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"live authority", "/tsa"},
      {"granted with modifications", "/tsa?status=1"},
      // The double's own signing path, which its wrong signers take.
      {"signed again by the authority's key", "/tsa?signer=tsa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto net = world().context();
    net->addServer("tsa", SU_DAT, world().url(c.path));
    TimeStampResponses responses;
    ASSERT_EQ(stamp(&net->ctx, coveredDigest(), responses), 0) << net->report();
    ASSERT_EQ(responses.GetCount(), 1u);
    EXPECT_FALSE(contains(net->report(), "<E>")) << net->report();
    EXPECT_EQ(net->ctx.warnings, 0u);
    const std::string answer = der(*responses.GetHead());
    EXPECT_TRUE(opensslAccepts(answer, coveredDigest()));
  }
}

TEST_F(TsClientTest, AnswersThatAreRefused)
{
  struct Case {
    const char* name;
    const char* path;
    const char* entry;  // the entry of this server, null when none
    unsigned long warnings;
    bool trustRoot;
  };
  const Case cases[] = {
      {"token for another digest", "/tsa?imprint=other", kNotAccepted, 0, true},
      {"tampered token", "/tsa?tamper=1", kNotAccepted, 0, true},
      {"imprint made with another algorithm", "/tsa?imprint=sha384", nullptr, WARN_TS_VERIF, true},
      {"key usage without signatures", "/tsa?signer=kuagree", nullptr, WARN_TS_VERIF, true},
      {"verifier raises: no database to look for the issuer in", "/tsa",
       "<E>Błąd weryfikacji znacznika czasu: Błąd bazy danych !!!</E>", 0, false},
      {"granted without a token", "/file/notoken.tsr", kNoToken, 0, true},
      {"token over plain data", "/file/datatoken.tsr", kBadFormat, 0, true},
      {"not an answer", "/garbage", kBadFormat, 0, true},
      {"answer with a trailing byte", "/tsa?trail=1", kBadFormat, 0, true},
      {"server error", "/status/500", kNetwork, 0, true},
      {"connection closed without an answer", "/close", kNetwork, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto net = world().context(c.trustRoot);
    net->addServer("tsa", SU_DAT, world().url(c.path));
    TimeStampResponses responses;
    EXPECT_EQ(stamp(&net->ctx, coveredDigest(), responses), 128);
    EXPECT_EQ(responses.GetCount(), 0u);
    const std::string report = net->report();
    if (c.entry != nullptr) {
      EXPECT_TRUE(contains(report, c.entry)) << report;
    }
    EXPECT_TRUE(contains(report, kNoServerEntry)) << report;
    EXPECT_EQ(net->ctx.warnings, c.warnings);
  }
}

// Option 4 takes a token whose verification could not be completed, and
// keeps the warning; never one whose imprint is not the caller's digest, nor
// one whose signer is no time-stamping authority.
TEST_F(TsClientTest, IgnoringVerificationErrors)
{
  struct Case {
    const char* name;
    const char* path;
    bool trustRoot;
    int result;
  };
  const Case cases[] = {
      {"key usage without signatures", "/tsa?signer=kuagree", true, 0},
      {"signer without the time-stamping purpose", "/tsa?signer=plain", true, 128},
      {"imprint made with another algorithm", "/tsa?imprint=sha384", true, 128},
      {"token for another digest", "/tsa?imprint=other", true, 128},
      {"tampered token", "/tsa?tamper=1", true, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto net = world().context(c.trustRoot);
    net->ctx.cfgManager.setIntOpt(4, 1, true);
    net->addServer("tsa", SU_DAT, world().url(c.path));
    TimeStampResponses responses;
    EXPECT_EQ(stamp(&net->ctx, coveredDigest(), responses), c.result) << net->report();
    EXPECT_EQ(responses.GetCount(), c.result == 0 ? 1u : 0u);
    if (c.result == 0) {
      EXPECT_EQ(net->ctx.warnings, static_cast<unsigned long>(WARN_TS_VERIF));
    }
  }
}

TEST_F(TsClientTest, Sha1QueryIsRefusedWithBadAlg)
{
  auto net = world().context();
  net->addServer("tsa", SU_DAT, world().url("/tsa"));
  net->addServer("tsa2", SU_DAT, world().url("/tsa"));
  const int before = world().http->count("/tsa");
  TimeStampResponses responses;
  EXPECT_EQ(stamp(&net->ctx, digestOf(EVP_sha1(), "old"), responses, LV_HASH_DHF_ALGO_SHA1), 128);
  // A refusal costs that server only: both were asked.
  EXPECT_EQ(world().http->count("/tsa") - before, 2);
  const std::string report = net->report();
  EXPECT_EQ(occurrences(report, "<E>Żądanie wystawienia znacznika czasu zostało przez serwer odrzucone</E>"), 2u)
      << report;
  const std::size_t level = report.find("<PowodOdrzucenia>");
  ASSERT_NE(level, std::string::npos) << report;
  const std::size_t close = report.find("</PowodOdrzucenia>", level);
  ASSERT_NE(close, std::string::npos) << report;
  const std::string reason = report.substr(level, close - level);
  EXPECT_TRUE(contains(reason, "<E>Błędny algorytm</E>")) << reason;
  // openssl's own explanation comes first, as a plain line.
  EXPECT_LT(reason.find("<I>"), reason.find("<E>Błędny algorytm</E>")) << reason;
  EXPECT_FALSE(contains(reason, "nie podał przyczyny")) << reason;
}

TEST_F(TsClientTest, NoServerOfTheRightKindStopsTheWalk)
{
  struct Case {
    const char* name;
    const char* firstUrl;  // null: the double's /tsa
    bool networkOff;
  };
  const Case cases[] = {
      {"directory server among the time-stamp servers", "ldap://127.0.0.1:1/cn=stamps", false},
      {"network work switched off", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto net = world().context();
    if (c.networkOff)
      net->ctx.cfgManager.setIntOpt(18, 1, true);
    net->addServer("first", SU_DAT, c.firstUrl != nullptr ? std::string(c.firstUrl) : world().url("/tsa"));
    net->addServer("second", SU_DAT, world().url("/tsa"));
    net->addServer("third", SU_DAT, world().url("/tsa"));
    const int before = world().http->count("/tsa");
    TimeStampResponses responses;
    EXPECT_EQ(stamp(&net->ctx, coveredDigest(), responses), 128);
    EXPECT_EQ(world().http->count("/tsa"), before);
    const std::string report = net->report();
    EXPECT_EQ(occurrences(report, kNoServerEntry), 1u) << report;
    if (c.networkOff) {
      EXPECT_EQ(occurrences(report, "<W>Praca sieciowa jest wyłączona</W>"), 1u) << report;
    }
  }
}

TEST_F(TsClientTest, ServersAreAskedInOrderUntilOneIsAccepted)
{
  auto net = world().context();
  net->addServer("notoken", SU_DAT, world().url("/file/notoken.tsr"));
  net->addServer("garbage", SU_DAT, world().url("/garbage"));
  net->addServer("otherdigest", SU_DAT, world().url("/tsa?imprint=other"));
  net->addServer("live", SU_DAT, world().url("/tsa"));
  net->addServer("neverasked", SU_DAT, world().url("/file/good.tsr"));
  const int before = world().http->count("/file/good.tsr");
  TimeStampResponses responses;
  ASSERT_EQ(stamp(&net->ctx, coveredDigest(), responses), 0) << net->report();
  ASSERT_EQ(responses.GetCount(), 1u);
  // The accepted response is the live authority's (both read by our reader,
  // whose writer orders the certificate set).
  const std::string live = readBytes(world().file("last_tsa.der"));
  TimeStampResponse expected;
  ASSERT_EQ(expected.readFromBuff(live.data(), static_cast<long>(live.size()), 0), static_cast<long>(live.size()));
  EXPECT_EQ(der(*responses.GetHead()), der(expected));
  EXPECT_EQ(world().http->count("/file/good.tsr"), before);
  const std::string report = net->report();
  const std::size_t first = report.find(kNoToken);
  const std::size_t second = report.find(kBadFormat);
  const std::size_t third = report.find(kNotAccepted);
  const std::size_t asked = report.find("Próba pobrania znacznika czasu z serwera: " + world().url("/tsa") + " ");
  ASSERT_NE(first, std::string::npos) << report;
  ASSERT_NE(second, std::string::npos) << report;
  ASSERT_NE(third, std::string::npos) << report;
  ASSERT_NE(asked, std::string::npos) << report;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_LT(third, asked);
  EXPECT_FALSE(contains(report, kNoServerEntry)) << report;
}

// Answers a server may send that are out of the ordinary for the transport:
// each costs that server only and the next one is asked.
TEST_F(TsClientTest, MisbehavingServerCostsThatServerOnly)
{
  struct Case {
    const char* name;
    const char* path;
    uint32_t maxBody;
  };
  const Case cases[] = {
      {"answer above the size limit", "/tsa", 64},
      {"redirection to a malformed address", "/redirect/302?to=nota%20url", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto net = world().context();
    if (c.maxBody != 0)
      net->ctx.netManager.maxBodySize = c.maxBody;
    net->addServer("odd", SU_DAT, world().url(c.path));
    net->addServer("good", SU_DAT, world().url("/tsa"));
    TimeStampResponses responses;
    const int rc = stamp(&net->ctx, coveredDigest(), responses);
    if (c.maxBody != 0) {
      // The limit holds for the second server too.
      EXPECT_EQ(rc, 128) << net->report();
      EXPECT_EQ(occurrences(net->report(), kNetwork), 2u) << net->report();
    } else {
      EXPECT_EQ(rc, 0) << net->report();
      EXPECT_EQ(responses.GetCount(), 1u);
    }
  }
}

// With request signing on, a server whose request cannot be signed is
// skipped with the warning; a server with its own credentials gets the
// unsigned request and the credentials, never in the report.
TEST_F(TsClientTest, SigningFailureCostsThatServerOnly)
{
  auto net = world().context();
  net->ctx.cfgManager.setIntOpt(3, 1, true);
  net->addServer("signed", SU_DAT, world().url("/tsa"));
  net->addServer("withlogin", SU_DAT, world().url("/tsa"), "", "stampuser", "stamp-secret");
  const int before = world().http->count("/tsa");
  TimeStampResponses responses;
  ASSERT_EQ(stamp(&net->ctx, coveredDigest(), responses), 0) << net->report();
  EXPECT_EQ(world().http->count("/tsa") - before, 1);
  EXPECT_EQ(net->ctx.warnings, static_cast<unsigned long>(WARN_TS_REQ_SIGN)) << net->report();
  const std::string report = net->report();
  EXPECT_TRUE(contains(report, "<E>Błąd pobierania znacznika czasu: podpisanie żądania znacznika nie powiodło się. "
                               "mrvProtectMessageGF zwróciła: "))
      << report;
  EXPECT_FALSE(contains(report, "stamp-secret")) << report;
  EXPECT_TRUE(contains(world().http->headers("/tsa"), "Authorization: Basic c3RhbXB1c2VyOnN0YW1wLXNlY3JldA=="));
  // The request that went out is the plain request of the caller's digest.
  const std::string sent = unhex(world().http->fetch("/body?p=/tsa"));
  TimeStampRequest request;
  ASSERT_EQ(request.readFromBuff(sent.data(), static_cast<long>(sent.size()), 0), static_cast<long>(sent.size()));
  EXPECT_EQ(std::string(request.messageImprint.hashedMessage.getMemory(),
                        static_cast<std::size_t>(request.messageImprint.hashedMessage.getContentsLength())),
            coveredDigest());
}

// The time-stamp context supplies the servers and sends; the calling context
// gets the report, the warnings and verifies.
TEST_F(TsClientTest, TimeStampContextAsksAndCallerVerifies)
{
  auto caller = world().context();
  auto stamps = world().context(false);
  stamps->addServer("tsa", SU_DAT, world().url("/tsa"));
  TimeStampResponses responses;
  ASSERT_EQ(stamp(&caller->ctx, coveredDigest(), responses, LV_HASH_DHF_ALGO_SHA256, &stamps->ctx), 0)
      << caller->report();
  EXPECT_TRUE(contains(caller->report(), "Weryfikacja")) << caller->report();
  EXPECT_EQ(caller->ctx.warnings, 0u);
  EXPECT_EQ(stamps->ctx.warnings, 0u);
}

}  // namespace

namespace {

// The DER of the content a signed request carries, by `openssl cms`; empty
// when the body is no signed message.
std::string signedContent(const std::string& body, const std::string& name)
{
  const std::string in = TsaWorld::get().file(name + ".p7"), out = TsaWorld::get().file(name + ".content");
  writeBytes(in, body);
  int status = -1;
  run("openssl cms -verify -noverify -inform DER -in '" + in + "' -out '" + out + "' > /dev/null 2>&1", &status);
  return status == 0 ? readBytes(out) : std::string();
}

// With signing on and a key to sign with, every server gets its own
// signature over the unsigned request, never a signature over what an
// earlier server was sent.
TEST_F(TsClientTest, RequestIsSignedAfreshForEachServer)
{
  auto net = world().context();
  unsigned char* p8 = nullptr;
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(world().plainKey.get());
  const int p8Length = i2d_PKCS8_PRIV_KEY_INFO(info, &p8);
  PKCS8_PRIV_KEY_INFO_free(info);
  ASSERT_GT(p8Length, 0);
  const int loaded = net->ctx.keyManager.loadSoftwareKey(p8, static_cast<std::size_t>(p8Length));
  OPENSSL_free(p8);
  ASSERT_EQ(loaded, 0);
  net->ctx.keyManager.signCert = certpath_test::ours(world().plain);
  net->ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*net->ctx.keyManager.signCert);
  net->ctx.cfgManager.setIntOpt(3, 1, true);
  net->ctx.cfgManager.setIntOpt(7, 1, true);
  net->addServer("first", SU_DAT, world().url("/capture1"));
  net->addServer("second", SU_DAT, world().url("/capture2"));
  TimeStampResponses responses;
  EXPECT_EQ(stamp(&net->ctx, coveredDigest(), responses), 128);
  const std::string first = unhex(world().http->fetch("/body?p=/capture1"));
  const std::string second = unhex(world().http->fetch("/body?p=/capture2"));
  ASSERT_FALSE(first.empty()) << net->report();
  ASSERT_FALSE(second.empty()) << net->report();
  const std::string content1 = signedContent(first, "first");
  const std::string content2 = signedContent(second, "second");
  ASSERT_FALSE(content1.empty()) << net->report();
  EXPECT_EQ(content1, content2);
  TimeStampRequest request;
  ASSERT_EQ(request.readFromBuff(content1.data(), static_cast<long>(content1.size()), 0),
            static_cast<long>(content1.size()));
  EXPECT_EQ(std::string(request.messageImprint.hashedMessage.getMemory(),
                        static_cast<std::size_t>(request.messageImprint.hashedMessage.getContentsLength())),
            coveredDigest());
  EXPECT_EQ(net->ctx.warnings & WARN_TS_REQ_SIGN, 0u);
}

// An authority reached over HTTPS whose server certificate chains to a root
// the context does not trust: the report names the untrusted authority (the
// unknown_ca alert's text), not a connection failure, and the walk goes on;
// the same authority trusted answers.
TEST_F(TsClientTest, UntrustedHttpsAuthorityIsReportedAsSuch)
{
  ASSERT_TRUE(tlspeer::sessionPki().ok);
  tlsfront::TlsFront front(world().http->port());
  ASSERT_NE(front.port(), 0);
  for (const bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "trusted" : "untrusted");
    // Each TLS socket gets a core with a certificate store of its own, the
    // session PKI's root trusted or not.
    std::vector<std::unique_ptr<tlspeer::SessionCore>> cores;
    auto net = world().context();
    net->ctx.netManager.httpsSocketFactory()->setContextFunctions(
        [&cores, trusted](MRVctx*, MRVctx** out) {
          cores.push_back(std::make_unique<tlspeer::SessionCore>());
          if (!trusted) {
            cores.back()->ctx.keyManager.certsWithDesc.clear();
            cores.back()->ctx.keyManager.trustedCAs.clean();
          }
          *out = &cores.back()->ctx;
          return 0;
        },
        [](MRVctx*) {});
    net->addServer("tsa", SU_DAT, front.url("/tsa"));
    TimeStampResponses responses;
    EXPECT_EQ(stamp(&net->ctx, coveredDigest(), responses), trusted ? 0 : 128);
    const std::string report = net->report();
    const std::string untrusted = "<E>Błąd protokołu TLS: Level: FATAL, Description: UNKNOWN CA</E>";
    EXPECT_EQ(contains(report, untrusted), !trusted) << report;
    EXPECT_EQ(contains(report, kNoServerEntry), !trusted) << report;
    EXPECT_EQ(responses.GetCount(), trusted ? 1u : 0u);
  }
}

}  // namespace
