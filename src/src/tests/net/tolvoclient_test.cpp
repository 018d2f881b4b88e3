// The remote-signing client: its JSON value extraction, the request as the
// double's Python parser reads it, refusals and transfer failures as KMRet
// codes, from the REST double and from real TLS peers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>

#include "src/src/tests/net/rest_double.h"
#include "src/src/tests/net/silent_server.h"
#include "suite_need.h"
#include "src/src/net/tolvoclient.h"

namespace {

using resttest::quoted;
using resttest::RestDouble;

// ---------------------------------------------------------------- value extraction

TEST(TolvoExtract, TextValues)
{
  struct Case {
    const char* json;
    const char* key;
    const char* value;
  } cases[] = {
      {R"({"signData":"QUJD"})", "signData", "QUJD"},
      {R"({"signData": "QUJD"})", "signData", "QUJD"},
      {R"({"signData" : "QUJD"})", "signData", ""},          // a blank before the colon: no match
      {R"({"xsignData":"A","signData":"B","signData":"C"})", "signData", "B"},  // the first whole key
      {R"({"signData":"a\"b"})", "signData", "a\\"},         // escapes are not interpreted
      {R"({"code":500,"message":"KEY_BLOCKED"})", "code", "message"},  // a number: the next quoted text
      {R"({"signData":"unterminated)", "signData", ""},
      {R"({"signData":")", "signData", ""},
      {R"({"signData":)", "signData", ""},
      {R"({"signData":null})", "signData", ""},
      {"", "signData", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.value, extractString(c.json, c.key)) << c.json;
}

TEST(TolvoExtract, NumberValues)
{
  const std::optional<std::int32_t> none;
  struct Case {
    const char* json;
    std::optional<std::int32_t> value;
  } cases[] = {
      {R"({"remainingSignatures":7})", 7},
      {R"({"remainingSignatures":   7,"x":1})", 7},
      {"{\"remainingSignatures\":\n\t7}", 7},
      {R"({"remainingSignatures" : 7})", none},
      {R"({"remainingSignatures":null})", none},
      {R"({"remainingSignatures":  null})", none},
      {R"({"remainingSignatures":-12})", -12},
      {R"({"remainingSignatures":-})", 0},
      {R"({"remainingSignatures":"7"})", 0},
      {R"({"remainingSignatures":nul)", 0},
      {R"({"remainingSignatures":)", 0},
      {R"({"remainingSignatures":2147483647})", 2147483647},
      {R"({"remainingSignatures":-2147483648})", INT32_MIN},
      {R"({"remainingSignatures":2147483648})", none},
      {R"({"remainingSignatures":99999999999999999999999})", none},
      {R"({"other":7})", none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.value, extractIntOrNull(c.json, "remainingSignatures")) << c.json;
}

TEST(TolvoExtract, SignAnswer)
{
  std::string sig = "x", until = "x";
  std::optional<std::int32_t> left = 1;
  parseSignResponse(R"({"signData":"TUlJ","sessionValidUntil":"2026-12-28T10:00:00Z","remainingSignatures":null})",
                    sig, until, left);
  EXPECT_EQ("TUlJ", sig);
  EXPECT_EQ("2026-12-28T10:00:00Z", until);
  EXPECT_FALSE(left.has_value());
  parseSignResponse("<html>not json</html>", sig, until, left);
  EXPECT_EQ("", sig);
  EXPECT_EQ("", until);
  EXPECT_FALSE(left.has_value());
}

// ---------------------------------------------------------------- against the double

class TolvoService : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    service = new RestDouble();
    pki = new resttest::TestPki();
  }
  static void TearDownTestSuite()
  {
    delete service;
    delete pki;
    service = nullptr;
    pki = nullptr;
  }
  void SetUp() override { ASSERT_GT(service->port(), 0) << "the REST double did not start"; }

  // The endpoint of a scenario is "sign", as the service URL is used unchanged.
  static std::string endpoint(const std::string& scenario) { return service->base(scenario) + "/sign"; }

  static RestDouble* service;
  static resttest::TestPki* pki;
};

RestDouble* TolvoService::service = nullptr;
resttest::TestPki* TolvoService::pki = nullptr;

TEST_F(TolvoService, SignSendsTheJsonRequest)
{
  service->scenario("ok", R"({"sign": {"body": "{\"signData\":\"c2ln\",\"sessionValidUntil\":\"2026-12-31T23:59:59\",\"remainingSignatures\": 7}"}})");
  TolvoClient client;
  client.init(endpoint("ok").c_str());
  const std::string data = "MDEwDQYJYIZIAWUDBAIBBQAEIA==";
  // Quote, backslash and controls in a value are escaped on the wire.
  const std::string session = "sess\"ion\\id\n";
  const TolvoResult r = client.sign(data.c_str(), data.size(), session);
  EXPECT_EQ(0, r.code);
  EXPECT_EQ("c2ln", r.signData);
  EXPECT_EQ("2026-12-31T23:59:59", r.sessionValidUntil);
  EXPECT_EQ(std::optional<std::int32_t>(7), r.remainingSignatures);
  EXPECT_EQ("", r.message);

  const auto seen = service->seen("ok", "sign");
  EXPECT_EQ(quoted("POST"), seen.at("method"));
  EXPECT_EQ(quoted("application/json"), seen.at("ctype"));
  // Nothing sets the credentials: libcurl sends the single ":".
  EXPECT_EQ(R"(["", ""])", seen.at("auth"));
  ASSERT_EQ(0u, seen.count("body.error")) << seen.at("body.error");
  EXPECT_EQ(R"(["data", "sessionHsmId"])", seen.at("body.json.keys"));
  EXPECT_EQ(quoted(data), seen.at("body.json.data"));
  EXPECT_EQ(R"("sess\"ion\\id\n")", seen.at("body.json.sessionHsmId"));
}

TEST_F(TolvoService, Refusals)
{
  struct Case {
    const char* scenario;
    int status;
    std::string body;
    int code;
  } cases[] = {
      {"blocked", 500, R"({"code":"KEY_BLOCKED","message":"blocked"})", 83},
      {"improper", 409, R"({"code":"IMPROPER_SIGN_SESSION_STATUS"})", 81},
      {"service", 502, R"({"code":"SIGN_SERVICE_ERROR"})", 82},
      {"nokey", 404, R"({"code":"NO_KEY_TO_SIGN"})", 37},
      {"nosession", 404, R"({"code":"SESSION_NOT_FOUND"})", 91},
      {"internal", 500, R"({"code":"INTERNAL_ERROR"})", 92},
      {"unknown", 500, R"({"code":"SOMETHING_ELSE"})", 92},
      {"nocode", 500, R"({"message":"KEY_BLOCKED"})", 92},
      {"empty", 503, "", 92},
      {"numeric", 500, R"({"code":17,"message":"x"})", 92},
      {"numericnext", 500, R"({"code":17,"KEY_BLOCKED":1})", 83},
      {"unauth", 401, R"({"code":"KEY_BLOCKED"})", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    service->scenario(c.scenario, "{\"sign\": {\"status\": " + std::to_string(c.status) + ", \"body\": " +
                                      quoted(c.body) + "}}");
    TolvoClient client;
    client.init(endpoint(c.scenario).c_str());
    const TolvoResult r = client.sign("ZGF0YQ==", 8, "s1");
    EXPECT_EQ(c.code, r.code);
    EXPECT_EQ(c.status, r.httpStatus);
    EXPECT_EQ(c.body, r.message);
    EXPECT_EQ("", r.signData);
    EXPECT_EQ(c.code, client.getErrorFromResponse(r));
  }
}

TEST_F(TolvoService, SuccessWithoutMembers)
{
  service->scenario("bare", R"({"sign": {"body": ""}})");
  TolvoClient client;
  client.init(endpoint("bare").c_str());
  const TolvoResult r = client.sign("ZGF0YQ==", 8, "s1");
  EXPECT_EQ(0, r.code);
  EXPECT_EQ("", r.signData);
  EXPECT_FALSE(r.remainingSignatures.has_value());
}

TEST_F(TolvoService, InitReplacesTheEndpoint)
{
  TolvoClient client;
  client.init(endpoint("first").c_str());
  client.init(endpoint("second").c_str());
  EXPECT_EQ(0, client.sign("ZGF0YQ==", 8, "s1").code);
  EXPECT_EQ(0, service->count("first", "sign"));
  EXPECT_EQ(1, service->count("second", "sign"));
  // The handle serves further requests.
  EXPECT_EQ(0, client.sign("ZGF0YQ==", 8, "s2").code);
  EXPECT_EQ(2, service->count("second", "sign"));
}

TEST_F(TolvoService, TransferFailures)
{
  ASSERT_TRUE(pki->ok());
  resttest::HangUpPeer hangUp;
  resttest::UntrustedTlsPeer untrusted(*pki);
  ASSERT_GT(untrusted.port(), 0);
  service->scenario("stall", R"({"sign": {"stall": 3}})");
  service->scenario("flood", R"({"sign": {"flood": 83886080}})");
  service->scenario("loop", R"({"sign": {"redirect": "/loop/sign", "status": 307}})");
  struct Case {
    const char* name;
    std::string url;
    CURLcode curl;
    int code;
  } cases[] = {
      {"closed port", "http://127.0.0.1:" + std::to_string(resttest::closedPort()) + "/sign", CURLE_COULDNT_CONNECT,
       96},
      {"TLS to a plain HTTP peer", "https://127.0.0.1:" + std::to_string(service->port()) + "/x/sign",
       CURLE_SSL_CONNECT_ERROR, 94},
      {"peer hangs up in the handshake", "https://127.0.0.1:" + std::to_string(hangUp.port()) + "/sign",
       CURLE_SSL_CONNECT_ERROR, 94},
      {"untrusted certificate", "https://127.0.0.1:" + std::to_string(untrusted.port()) + "/sign",
       CURLE_PEER_FAILED_VERIFICATION, 93},
      {"port out of range", "http://127.0.0.1:99999/sign", CURLE_URL_MALFORMAT, 95},
      {"time-out", endpoint("stall"), CURLE_OPERATION_TIMEDOUT, 97},
      {"answer over the cap", endpoint("flood"), CURLE_WRITE_ERROR, 98},
      {"endless redirects", endpoint("loop"), CURLE_TOO_MANY_REDIRECTS, 98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TolvoClient client;
    client.init(c.url.c_str());
    if (c.curl == CURLE_OPERATION_TIMEDOUT)
      client.setCurlOptions(1, 1);
    const TolvoResult r = client.sign("ZGF0YQ==", 8, "s1");
    EXPECT_EQ(c.code, r.code);
    EXPECT_EQ(0, r.httpStatus);
    EXPECT_EQ(0u, r.message.find(std::string(curl_easy_strerror(c.curl)) + "; Error description: ")) << r.message;
  }
  EXPECT_EQ(11, service->count("loop", "sign"));
}

// A service that takes the request and never answers, with the client's
// time-outs far beyond the bound: setting the cancel flag from another
// thread ends the signature with the cancelled code; once the flag is clear
// again the same client signs.
TEST_F(TolvoService, CancelFlagEndsASilentSign)
{
  constexpr int kBoundMs = 10000;
  nettest::SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  std::atomic<bool> cancel{false};
  TolvoClient client;
  client.init(("http://127.0.0.1:" + std::to_string(silent.port()) + "/sign").c_str());
  client.setCurlOptions(120, 120);
  client.cancelFlag = &cancel;
  auto result = std::async(std::launch::async, [&] { return client.sign("ZGF0YQ==", 8, "s1"); });
  EXPECT_TRUE(silent.waitForClient(kBoundMs)) << "the request never reached the service";
  cancel = true;
  const bool ended = result.wait_for(std::chrono::milliseconds(kBoundMs)) == std::future_status::ready;
  silent.stop();
  EXPECT_TRUE(ended) << "the signature still waits after the cancel";
  const TolvoResult r = result.get();
  EXPECT_EQ(tolvo::kCancelled, r.code);
  EXPECT_EQ(0u, r.message.find(std::string(curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK)))) << r.message;

  cancel = false;
  client.init(endpoint("after-cancel").c_str());
  EXPECT_EQ(0, client.sign("ZGF0YQ==", 8, "s2").code);
  EXPECT_EQ(1, service->count("after-cancel", "sign"));
}

TEST(TolvoState, UnusableBeforeInit)
{
  TolvoClient client;
  EXPECT_EQ(100, client.timeout);
  EXPECT_EQ(100, client.connectTimeout);
  EXPECT_EQ(98, client.sign("ZGF0YQ==", 8, "s").code);
  client.init("http://127.0.0.1:1/");
  EXPECT_EQ(1, client.sign(nullptr, 0, "s").code);
}

TEST(TolvoCodes, TransferErrorMapping)
{
  const std::pair<CURLcode, int> rows[] = {
      {CURLE_OK, 0},
      {CURLE_URL_MALFORMAT, 95},
      {CURLE_COULDNT_RESOLVE_HOST, 96},
      {CURLE_COULDNT_CONNECT, 96},
      {CURLE_OPERATION_TIMEDOUT, 97},
      {CURLE_SSL_CONNECT_ERROR, 94},
      {CURLE_SSL_CERTPROBLEM, 93},
      {CURLE_PEER_FAILED_VERIFICATION, 93},
      {CURLE_SSL_INVALIDCERTSTATUS, 93},
      {CURLE_ABORTED_BY_CALLBACK, 60},
      {CURLE_RECV_ERROR, 98},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.second, TolvoClient::curlErrorToKMError(row.first)) << row.first;
}

// ---------------------------------------------------------------- HTTPS

TEST(TolvoHttpsChild, DISABLED_TrustedServiceSigns)
{
  const char* url = std::getenv("REST_CHILD_URL");
  ASSERT_NE(url, nullptr) << "the child half of TolvoHttps.TrustedServiceSigns, started by it";
  TolvoClient client;
  client.init(url);
  const TolvoResult r = client.sign("ZGF0YQ==", 8, "s1");
  EXPECT_EQ(0, r.code) << r.message;
  EXPECT_EQ("c2ln", r.signData);
}

TEST(TolvoHttps, TrustedServiceSigns)
{
  SUITE_SKIP_UNLESS(resttest::canUnshareMounts(), "no private mount namespace on this kernel (unshare -m)");
  resttest::TestPki pki;
  ASSERT_TRUE(pki.ok());
  RestDouble service(pki.file("srv.pem"), pki.file("srv.key"));
  ASSERT_GT(service.port(), 0);
  service.scenario("tls", R"({"sign": {"body": "{\"signData\":\"c2ln\"}"}})");
  const int status = resttest::runTrustingCa("TolvoHttpsChild.DISABLED_TrustedServiceSigns", pki.file("ca.pem"),
                                             pki.file("bundle.pem"),
                                             "REST_CHILD_URL='" + service.base("tls") + "/sign'");
  EXPECT_EQ(0, status) << srvtest::readBytes(pki.file("bundle.pem.log"));
  EXPECT_EQ(1, service.count("tls", "sign"));
}

}  // namespace
