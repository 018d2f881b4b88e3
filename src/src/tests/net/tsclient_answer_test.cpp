// A token is taken only when it answers the request that was sent (its
// nonce, the policy it named, the authority's certificate it asked for) and
// that certificate names time stamping, critically, as its only purpose. The
// authority behind the double gets one of these wrong per row; no option of
// the client lets such an answer through.
#include <gtest/gtest.h>

#include <string>

#include "asnobjid.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/net/tsclient_support.h"

namespace {

using namespace tstest;

const char kRefusal[] = "<E>Błąd weryfikacji znacznika czasu: ";
const char kNonceMissing[] = "znacznik czasu nie zawiera wartości nonce z żądania";
const char kNonceDiffers[] = "wartość nonce znacznika czasu różni się od wartości z żądania";
const char kPolicyDiffers[] = "polityka znacznika czasu różni się od polityki wskazanej w żądaniu";
const char kNoCertificate[] = "znacznik czasu nie zawiera certyfikatu serwera znacznika czasu";
const char kUsageMissing[] = "certyfikat serwera znacznika czasu nie zawiera rozszerzenia ExtendedKeyUsage";
const char kUsageNotCritical[] = "rozszerzenie ExtendedKeyUsage certyfikatu serwera znacznika czasu nie jest krytyczne";
const char kUsageNotSole[] =
    "rozszerzenie ExtendedKeyUsage certyfikatu serwera znacznika czasu nie wskazuje wyłącznie znakowania czasu";

// The settings that loosen what the client takes from a server: option 4
// (verification errors ignored) and extended key usages the profile accepts
// on certificate paths.
struct Options {
  const char* name;
  bool ignoreErrors;
  bool acceptCodeSigning;
};

const Options kOptions[] = {
    {"defaults", false, false},
    {"verification errors ignored", true, false},
    {"code signing accepted on paths", false, true},
    {"both", true, true},
};

TEST_F(TsClientTest, AnswerMustFitTheRequestUnderEveryOption)
{
  struct Case {
    const char* name;
    const char* policy;  // named in the request; null: none
    const char* path;
    const char* refusal;  // null: accepted
  };
  const std::string otherPolicy = std::string("/tsa?policy=") + kOtherPolicy;
  const Case cases[] = {
      {"good answer", nullptr, "/tsa", nullptr},
      {"good answer under the policy asked for", kOtherPolicy, "/tsa", nullptr},
      {"another nonce", nullptr, "/tsa?nonce=other", kNonceDiffers},
      {"no nonce", nullptr, "/tsa?nonce=drop", kNonceMissing},
      {"answer recorded for an earlier request", nullptr, "/file/good.tsr", kNonceMissing},
      {"another policy than asked for", kDefaultPolicy, otherPolicy.c_str(), kPolicyDiffers},
      {"no certificate though asked for", nullptr, "/tsa?certreq=no", kNoCertificate},
      {"the root's certificate instead of the signer's", nullptr, "/tsa?signer=tsa&certs=root", kNoCertificate},
      {"signer without extendedKeyUsage", nullptr, "/tsa?signer=plain", kUsageMissing},
      {"extendedKeyUsage not critical", nullptr, "/tsa?signer=ekunc", kUsageNotCritical},
      {"time stamping and a second purpose", nullptr, "/tsa?signer=eku2", kUsageNotSole},
      {"another purpose only", nullptr, "/tsa?signer=ekuother", kUsageNotSole},
  };
  const std::string digest = coveredDigest();
  for (const Options& o : kOptions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(o.name) + ": " + c.name);
      auto net = world().context();
      if (o.ignoreErrors)
        net->ctx.cfgManager.setIntOpt(4, 1, true);
      if (o.acceptCodeSigning)
        net->ctx.profile->getAcceptedExtKeyUsages()["Podpisywanie kodu"] = ASNobjectId("1.3.6.1.5.5.7.3.3");
      net->addServer("tsa", SU_DAT, world().url(c.path));
      ASNobjectId policy;
      if (c.policy != nullptr)
        policy = c.policy;
      TimeStampResponses responses;
      const int rc = getTimeStampToken(&net->ctx, nullptr, reinterpret_cast<const unsigned char*>(digest.data()),
                                       static_cast<unsigned>(digest.size()), LV_HASH_DHF_ALGO_SHA256,
                                       c.policy != nullptr ? &policy : nullptr, &responses);
      const std::string report = net->report();
      if (c.refusal == nullptr) {
        EXPECT_EQ(rc, 0) << report;
        EXPECT_EQ(responses.GetCount(), 1u);
        EXPECT_FALSE(contains(report, "<E>")) << report;
        EXPECT_EQ(net->ctx.warnings, 0u);
      } else {
        EXPECT_EQ(rc, 128) << report;
        EXPECT_EQ(responses.GetCount(), 0u);
        EXPECT_TRUE(contains(report, kRefusal + std::string(c.refusal) + "</E>")) << report;
        // Refused before the verification: no verification warning either.
        EXPECT_EQ(net->ctx.warnings, 0u);
      }
    }
  }
}

// A refused answer costs that server only: the next one is asked and its
// token taken.
TEST_F(TsClientTest, RefusedAnswerCostsThatServerOnly)
{
  auto net = world().context();
  net->addServer("replayed", SU_DAT, world().url("/file/good.tsr"));
  net->addServer("wrongsigner", SU_DAT, world().url("/tsa?signer=eku2"));
  net->addServer("good", SU_DAT, world().url("/tsa"));
  const std::string digest = coveredDigest();
  TimeStampResponses responses;
  ASSERT_EQ(getTimeStampToken(&net->ctx, nullptr, reinterpret_cast<const unsigned char*>(digest.data()),
                              static_cast<unsigned>(digest.size()), LV_HASH_DHF_ALGO_SHA256, &responses),
            0)
      << net->report();
  EXPECT_EQ(responses.GetCount(), 1u);
  const std::string report = net->report();
  const std::size_t first = report.find(kRefusal + std::string(kNonceMissing));
  const std::size_t second = report.find(kRefusal + std::string(kUsageNotSole));
  ASSERT_NE(first, std::string::npos) << report;
  ASSERT_NE(second, std::string::npos) << report;
  EXPECT_LT(first, second);
}

}  // namespace
