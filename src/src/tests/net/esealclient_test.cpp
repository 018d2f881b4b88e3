// The e-seal client against the REST double: what reaches the service
// (credentials, query, form and JSON as Python parses them), how statuses,
// refusal bodies and transfer failures become result codes, the file checks,
// and the transfer limits. TLS failures come from real peers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "MemFile.h"
#include "src/src/net/esealclient.h"
#include "src/src/tests/net/rest_double.h"
#include "signcert.h"
#include "suite_need.h"

namespace {

using resttest::quoted;
using resttest::RestDouble;

const std::string kUser = "seal-user";
const std::string kPassword = "p@ss:word";
// Blanks, an ampersand and a number sign must survive the query.
const std::string kAlias = "seal key&x=1#frag";
const std::string kAliasJson = quoted(kAlias);
const std::string kCredentialsJson = "[" + quoted(kUser) + ", " + quoted(kPassword) + "]";

bool exists(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

class SealService : public ::testing::Test {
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

  std::unique_ptr<MrvSealClient> client(const std::string& scenario, const std::string& alias = kAlias) const
  {
    return std::make_unique<MrvSealClient>(service->base(scenario), alias, kUser, kPassword);
  }
  std::string input(const std::string& name, const std::string& bytes) const
  {
    const std::string path = files.file(name);
    srvtest::writeBytes(path, bytes);
    return path;
  }

  static RestDouble* service;
  static resttest::TestPki* pki;
  srvtest::TempDir files;
};

RestDouble* SealService::service = nullptr;
resttest::TestPki* SealService::pki = nullptr;

// ---------------------------------------------------------------- connection test

TEST_F(SealService, ConnectionTestMapsTheFinalStatus)
{
  struct Case {
    const char* scenario;
    const char* answers;
    int expected;
  } cases[] = {
      {"conn200", "{}", 0},
      {"conn400", R"({"login/check-login-credentials": {"status": 400}})", 212},
      {"conn401", R"({"login/check-login-credentials": {"status": 401}})", 46},
      {"conn403", R"({"login/check-login-credentials": {"status": 403}})", 213},
      {"conn500", R"({"login/check-login-credentials": {"status": 500}})", 204},
      {"conn302ok", R"({"login/check-login-credentials": {"redirect": "/conn302ok/final"}})", 0},
      {"conn302bad",
       R"({"login/check-login-credentials": {"redirect": "/conn302bad/final"}, "final": {"status": 500}})", 204},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    service->scenario(c.scenario, c.answers);
    EXPECT_EQ(c.expected, client(c.scenario)->testConnection());
    const auto seen = service->seen(c.scenario, "login/check-login-credentials");
    EXPECT_EQ(quoted("GET"), seen.at("method"));
    EXPECT_EQ(kCredentialsJson, seen.at("auth"));
    EXPECT_EQ(kAliasJson, seen.at("query.alias"));
    EXPECT_EQ(quoted(MrvSealClient::getCurlVersion()), seen.at("agent"));
  }
  // The credentials follow a redirect on the same host, and only there.
  EXPECT_EQ(kCredentialsJson, service->seen("conn302ok", "final").at("auth"));
  service->scenario("conn302other", R"({"login/check-login-credentials": {"redirect": "http://localhost:)" +
                                        std::to_string(service->port()) + "/conn302other/final\"}}");
  EXPECT_EQ(0, client("conn302other")->testConnection());
  EXPECT_EQ("null", service->seen("conn302other", "final").at("auth"));
}

TEST_F(SealService, ServiceUrlIsUsedAsGiven)
{
  MrvSealClient c(service->base("slash") + "/", "a", kUser, kPassword);
  EXPECT_EQ(0, c.testConnection());
  EXPECT_EQ(quoted("/slash//login/check-login-credentials?alias=a"),
            service->seen("slash", "/login/check-login-credentials").at("path"));
}

// ---------------------------------------------------------------- certificate

TEST_F(SealService, CertificateAnswers)
{
  ASSERT_TRUE(pki->ok());
  const std::string der = srvtest::readBytes(pki->file("srv.der"));
  struct Case {
    const char* scenario;
    std::string answer;
    int code;
    int status;
  } cases[] = {
      {"crtok", R"({"certificate": {"body_hex": ")" + srvtest::hex(der) + "\"}}", 0, 200},
      {"crtempty", R"({"certificate": {"body": ""}})", 72, 200},
      {"crtjunk", R"({"certificate": {"body": "no certificate here"}})", 72, 200},
      {"crttrunc", R"({"certificate": {"body_hex": ")" + srvtest::hex(der.substr(0, der.size() / 2)) + "\"}}", 72,
       200},
      {"crt401", R"({"certificate": {"status": 401, "body": "denied"}})", 209, 401},
      {"crt404", R"({"certificate": {"status": 404, "body": "no such alias"}})", 210, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    service->scenario(c.scenario, c.answer);
    SignedCertificate cert;
    const SealResult r = client(c.scenario)->getCertificate(&cert);
    EXPECT_EQ(c.code, r.code);
    EXPECT_EQ(c.status, r.httpStatus);
    if (c.status != 200) {
      EXPECT_EQ(c.status == 401 ? "denied" : "no such alias", r.message);
    }
    if (c.code == 0) {
      MemFile out;
      cert.write(&out);
      EXPECT_EQ(der, std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<size_t>(out.len)));
    }
    EXPECT_EQ(kAliasJson, service->seen(c.scenario, "certificate").at("query.alias"));
  }
}

// ---------------------------------------------------------------- size answer

TEST(SealSizeAnswer, NumberAfterTheKey)
{
  struct Case {
    const char* answer;
    int size;  // -1: the conversion error
  } cases[] = {
      {R"({"maxFileUploadSize": 1048576})", 1048576},
      {R"({"maxFileUploadSize" : 5})", 5},
      {R"({"maxFileUploadSize":: :42,"other": 1})", 42},
      {R"({"a": 1, "maxFileUploadSize": 0})", 0},
      {R"({"maxFileUploadSize": 2147483647})", 2147483647},
      {R"({"maxFileUploadSize": 2147483648})", -1},
      {R"({"maxFileUploadSize": "5"})", -1},
      {R"({"maxFileUploadSize": -5})", -1},
      {R"({"maxfileuploadsize": 5})", -1},
      {R"({"maxFileUploadSize":)", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    if (c.size >= 0) {
      EXPECT_EQ(c.size, MrvSealClient::getFileSizeFromJson(c.answer));
    } else {
      try {
        MrvSealClient::getFileSizeFromJson(c.answer);
        ADD_FAILURE() << "no conversion error";
      } catch (const std::logic_error& e) {
        EXPECT_STREQ("stoi", e.what());
      }
    }
  }
}

TEST_F(SealService, SizeAnswerReachesTheCaller)
{
  service->scenario("size", R"({"configuration": {"body": "{\"maxFileUploadSize\": 1234}"}})");
  long size = 0;
  EXPECT_EQ(0, client("size")->getMaxFileSize(size));
  EXPECT_EQ(1234, size);

  service->scenario("sizebad", R"({"configuration": {"body": "{\"maxFileUploadSize\": \"1234\"}"}})");
  const std::string in = input("in.txt", "x");
  EXPECT_THROW(client("sizebad")->timestamp(in.c_str(), files.file("out").c_str()), std::invalid_argument);
  EXPECT_EQ(0, service->count("sizebad", "timestamp"));

  service->scenario("size401", R"({"configuration": {"status": 401}})");
  EXPECT_EQ(209, client("size401")->getMaxFileSize(size));
}

// ---------------------------------------------------------------- time-stamp and seal

TEST_F(SealService, TimestampSendsFileAndRequest)
{
  const std::string bytes("\x00\x01 binary \xff\r\n--", 14);
  const std::string answer("\x30\x03\x02\x01\x00", 5);
  service->scenario("ts", R"({"timestamp": {"body_hex": ")" + srvtest::hex(answer) + "\"}}");
  // Quote, backslash and control characters are escaped in the JSON text.
  const std::string alias = "a\"b\\c\nd\x01" "e";
  const std::string in = input("in.bin", bytes);
  const std::string out = files.file("out.tsr");
  const SealResult r = client("ts", alias)->timestamp(in.c_str(), out.c_str());
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(200, r.httpStatus);
  EXPECT_EQ(answer, srvtest::readBytes(out));

  const auto seen = service->seen("ts", "timestamp");
  EXPECT_EQ(quoted("POST"), seen.at("method"));
  EXPECT_EQ(kCredentialsJson, seen.at("auth"));
  EXPECT_EQ(0u, seen.at("ctype").find("\"multipart/form-data; boundary="));
  EXPECT_EQ(R"(["file", "request"])", seen.at("parts"));
  EXPECT_EQ(quoted(srvtest::hex(bytes)), seen.at("file.hex"));
  EXPECT_EQ(quoted("in.bin"), seen.at("file.name"));
  EXPECT_EQ(R"(["certificateAlias"])", seen.at("request.json.keys"));
  EXPECT_EQ(R"("a\"b\\c\nd\u0001e")", seen.at("request.json.certificateAlias"));
  EXPECT_EQ(1, service->count("ts", "configuration"));
}

TEST_F(SealService, SealRequestMembers)
{
  struct Case {
    const char* scenario;
    const char* inputName;
    SignProperties props;
    bool graphical;
    const char* keys;
    std::map<std::string, std::string> members;
  } cases[] = {
      {"sigdet", "in\"q\\x.pdf", {"PAdES", "DETACHED", "BES", LV_HASH_DHF_ALGO_SHA256}, false,
       R"(["signatureFormat", "signatureType", "signatureForm", "certificateAlias", "systemId", "digestAlgorithm", "detachedSignatureFileName"])",
       {{"detachedSignatureFileName", quoted("in\"q\\x.pdf")}, {"digestAlgorithm", quoted("SHA256")},
        {"systemId", quoted("morvelan")}, {"certificateAlias", kAliasJson}}},
      {"siglower", "doc.xml", {"XAdES", "detached", "T", LV_HASH_DHF_ALGO_SHA384}, false,
       R"(["signatureFormat", "signatureType", "signatureForm", "certificateAlias", "systemId", "digestAlgorithm"])",
       {{"signatureType", quoted("detached")}, {"digestAlgorithm", quoted("SHA384")}}},
      {"sigtext", "doc.xml", {"Fo\"rm\\at\t", "ENVELOPED", "line\nbreak", LV_HASH_DHF_ALGO_SHA512}, false,
       R"(["signatureFormat", "signatureType", "signatureForm", "certificateAlias", "systemId", "digestAlgorithm"])",
       {{"signatureFormat", R"("Fo\"rm\\at\t")"}, {"signatureForm", R"("line\nbreak")"},
        {"digestAlgorithm", quoted("SHA512")}}},
      {"siggraph", "doc.pdf", {"PAdES", "ENVELOPED", "BES", LV_HASH_DHF_ALGO_SHA256}, true,
       R"(["signatureFormat", "signatureType", "signatureForm", "certificateAlias", "systemId", "digestAlgorithm", "graphicSignature"])",
       {{"graphicSignature.keys",
         R"(["pageNum", "x", "y", "imageHeight", "imageWidth", "onPdfHeight", "onPdfWidth", "image"])"},
        {"graphicSignature.pageNum", "3"},
        {"graphicSignature.x", "12.5"},
        {"graphicSignature.imageWidth", "1234570.0"},
        {"graphicSignature.image", R"("iVBO\"R")"}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    service->scenario(c.scenario, "{}");
    const std::string in = input(c.inputName, "document");
    const std::string out = files.file(std::string(c.scenario) + ".out");
    GraphicalSignProperties g;
    g.pageNum = 3;
    g.x = 12.5;
    g.y = 700;
    g.imageHeight = 40;
    g.imageWidth = 1234567;
    g.onPdfHeight = 20.25;
    g.onPdfWidth = 0.1;
    g.image = "iVBO\"R";
    const SealResult r = client(c.scenario)->sign(in.c_str(), out.c_str(), c.props, c.graphical ? &g : nullptr);
    EXPECT_EQ(0, r.code);
    EXPECT_EQ("OK-sign", srvtest::readBytes(out));
    const auto seen = service->seen(c.scenario, "sign");
    EXPECT_EQ(R"(["file", "request"])", seen.at("parts"));
    ASSERT_EQ(0u, seen.count("request.error")) << seen.at("request.error");
    EXPECT_EQ(c.keys, seen.at("request.json.keys"));
    for (const auto& m : c.members)
      EXPECT_EQ(m.second, seen.at("request.json." + m.first)) << m.first;
    if (c.graphical) {
      // The numbers as the stream writes them, the object's own separators.
      const std::string& raw = seen.at("request.raw");
      EXPECT_NE(std::string::npos, raw.find(R"(\"x\": 12.5,)"));
      EXPECT_NE(std::string::npos, raw.find(R"(\"imageWidth\": 1.23457e+06,)"));
      EXPECT_NE(std::string::npos, raw.find(R"(, \"graphicSignature\" : {\"pageNum\": 3,)"));
      EXPECT_EQ(R"(\" }}")", raw.substr(raw.size() - 6));
    }
  }
}

TEST_F(SealService, RefusalBodies)
{
  enum Op { TS, SIGN_SMALL_FILE, SIGN_LARGE_FILE };
  const std::string sizeLimit = "org.apache.tomcat.util.http.fileupload.impl.SizeLimitExceededException";
  const std::string fileSizeLimit = "org.apache.tomcat.util.http.fileupload.impl.FileSizeLimitExceededException";
  struct Case {
    const char* scenario;
    int status;
    std::string body;
    Op op;
    int code;
  } cases[] = {
      {"ref500", 500, "Internal", TS, 210},
      {"ref401", 401, "Unauthorized", SIGN_SMALL_FILE, 209},
      {"ref401marker", 401, "x ErrorSignData y", SIGN_SMALL_FILE, 235},
      {"reftsfile", 413, fileSizeLimit, TS, 217},
      {"reftssize", 413, sizeLimit, TS, 217},
      {"refsignsmall", 500, "cause: " + sizeLimit, SIGN_SMALL_FILE, 222},
      {"refsignlarge", 500, "cause: " + fileSizeLimit, SIGN_LARGE_FILE, 217},
      {"refsession", 500, R"({"code":"VARDO_SESSION_NOT_FOUND"})", SIGN_SMALL_FILE, 232},
      {"refexpired", 500, R"({"code":"VARDO_SESSSION_EXPIRED"})", SIGN_SMALL_FILE, 234},
      {"refrect", 400, "ErrorInvalidVisualizationRectangle", SIGN_SMALL_FILE, 239},
      {"refpage", 400, "ErrorInvalidVisualizationPage", SIGN_SMALL_FILE, 239},
      {"refsigndata", 500, "ErrorSignData", SIGN_SMALL_FILE, 235},
      {"reflong", 500, "ErrorAddLongForm", TS, 236},
      {"reforder", 500, "ErrorSignData then VARDO_SESSION_NOT_FOUND", SIGN_SMALL_FILE, 232},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    const std::string endpoint = c.op == TS ? "timestamp" : "sign";
    service->scenario(c.scenario, "{\"" + endpoint + "\": {\"status\": " + std::to_string(c.status) +
                                      ", \"body\": " + quoted(c.body) + "}}");
    const std::string in = input("in", std::string(c.op == SIGN_LARGE_FILE ? 4096 : 4, 'd'));
    const std::string out = files.file(std::string(c.scenario) + ".out");
    srvtest::writeBytes(out, "earlier");
    SignProperties props{"PAdES", "ENVELOPED", "BES", LV_HASH_DHF_ALGO_SHA256};
    const SealResult r = c.op == TS ? client(c.scenario)->timestamp(in.c_str(), out.c_str())
                                    : client(c.scenario)->sign(in.c_str(), out.c_str(), props, nullptr);
    EXPECT_EQ(c.code, r.code);
    EXPECT_EQ(c.status, r.httpStatus);
    EXPECT_EQ(c.body, r.message);
    // The caller's earlier file stays, holding nothing of the refusal.
    EXPECT_EQ("earlier", srvtest::readBytes(out));
  }
}

TEST_F(SealService, FileChecksBeforeSending)
{
  service->scenario("files", R"({"configuration": {"body": "{\"maxFileUploadSize\": 16}"}})");
  struct Case {
    const char* name;
    bool haveInput;
    size_t inputLength;
    const char* outDir;
    int code;
    bool sent;
    bool outputMade;
  } cases[] = {
      {"input missing", false, 0, "", 56, false, false},
      {"input at the limit", true, 16, "", 0, true, true},
      {"input one over", true, 17, "", 217, false, false},
      {"output folder missing", true, 3, "/no-such-dir", 57, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = files.file(std::string(c.name) + ".in");
    if (c.haveInput)
      srvtest::writeBytes(in, std::string(c.inputLength, 'i'));
    const std::string out = files.file(c.outDir + std::string("/") + c.name + ".out");
    const int before = service->count("files", "timestamp");
    const SealResult r = client("files")->timestamp(in.c_str(), out.c_str());
    EXPECT_EQ(c.code, r.code);
    EXPECT_EQ(c.sent ? before + 1 : before, service->count("files", "timestamp"));
    EXPECT_EQ(c.outputMade, exists(out));
  }
}

TEST_F(SealService, SealChecksBeforeSending)
{
  service->scenario("sealchk", R"({"configuration": {"body": "{\"maxFileUploadSize\": 300}"}})");
  const std::string in = input("small.txt", "0123456789");
  struct Case {
    const char* name;
    LvHashAlgo digest;
    std::string image;  // makes the request longer than the limit
    int code;
  } cases[] = {
      {"sha1", LV_HASH_DHF_ALGO_SHA1, "", 215},
      {"sha224", LV_HASH_DHF_ALGO_SHA224, "", 215},
      {"request over the limit", LV_HASH_DHF_ALGO_SHA256, std::string(300, 'A'), 222},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = files.file(std::string(c.name) + ".out");
    SignProperties props{"PAdES", "ENVELOPED", "BES", c.digest};
    GraphicalSignProperties g;
    g.image = c.image;
    const SealResult r = client("sealchk")->sign(in.c_str(), out.c_str(), props, c.image.empty() ? nullptr : &g);
    EXPECT_EQ(c.code, r.code);
    // The output was opened before the digest and the size were examined,
    // and its path is not left behind after the refusal.
    EXPECT_FALSE(exists(out));
  }
  EXPECT_EQ(0, service->count("sealchk", "sign"));
}

TEST_F(SealService, AnswerThatCannotBeWrittenFails)
{
  service->scenario("full", R"({"timestamp": {"body": "token"}, "sign": {"body": "sealed"}})");
  const std::string in = input("in", "doc");
  EXPECT_EQ(62, client("full")->timestamp(in.c_str(), "/dev/full").code);
  SignProperties props{"PAdES", "ENVELOPED", "BES", LV_HASH_DHF_ALGO_SHA256};
  EXPECT_EQ(62, client("full")->sign(in.c_str(), "/dev/full", props, nullptr).code);
}

// ---------------------------------------------------------------- transfer limits and failures

TEST_F(SealService, TransferLimits)
{
  struct Case {
    const char* scenario;
    const char* answer;
    int code;
    int requests;
  } cases[] = {
      {"loop", R"({"certificate": {"redirect": "/loop/certificate"}})", 211, 11},
      {"tofile", R"({"certificate": {"redirect": "file:///etc/hostname"}})", 211, 1},
      {"toftp", R"({"certificate": {"redirect": "ftp://127.0.0.1:1/x"}})", 211, 1},
      {"flood", R"({"certificate": {"flood": 83886080}})", 211, 1},
      {"announce", R"({"certificate": {"announce": 104857600, "body": "x"}})", 211, 1},
      // Exactly the cap is taken (and is then no certificate).
      {"atcap", R"({"certificate": {"flood": 67108864}})", 72, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    service->scenario(c.scenario, c.answer);
    SignedCertificate cert;
    const SealResult r = client(c.scenario)->getCertificate(&cert);
    EXPECT_EQ(c.code, r.code);
    EXPECT_EQ(c.requests, service->count(c.scenario, "certificate"));
    if (c.code == 211) {
      EXPECT_NE(std::string::npos, r.message.find("; Error description: ")) << r.message;
    }
  }
}

TEST_F(SealService, TimeoutGives106)
{
  service->scenario("stall", R"({"login/check-login-credentials": {"stall": 3}})");
  auto c = client("stall");
  c->setCurlOptions(1, 1);
  EXPECT_EQ(106, c->testConnection());
}

TEST_F(SealService, PeersThatFailBelowHttp)
{
  ASSERT_TRUE(pki->ok());
  resttest::HangUpPeer hangUp;
  resttest::UntrustedTlsPeer untrusted(*pki);
  ASSERT_GT(untrusted.port(), 0);
  const std::string plain = "127.0.0.1:" + std::to_string(service->port());
  struct Case {
    const char* name;
    std::string url;
    CURLcode curl;
    int code;
  } cases[] = {
      {"closed port", "http://127.0.0.1:" + std::to_string(resttest::closedPort()) + "/x", CURLE_COULDNT_CONNECT, 221},
      {"TLS to a plain HTTP peer", "https://" + plain + "/x", CURLE_SSL_CONNECT_ERROR, 219},
      {"peer hangs up in the handshake", "https://127.0.0.1:" + std::to_string(hangUp.port()) + "/x",
       CURLE_SSL_CONNECT_ERROR, 219},
      {"untrusted certificate", "https://127.0.0.1:" + std::to_string(untrusted.port()) + "/x",
       CURLE_PEER_FAILED_VERIFICATION, 218},
      {"port out of range", "http://127.0.0.1:99999/x", CURLE_URL_MALFORMAT, 220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MrvSealClient client(c.url, kAlias, kUser, kPassword);
    EXPECT_EQ(c.code, client.testConnection());
    SignedCertificate cert;
    const SealResult r = client.getCertificate(&cert);
    EXPECT_EQ(c.code, r.code);
    // libcurl's text for the code, then its detail.
    EXPECT_EQ(0u, r.message.find(std::string(curl_easy_strerror(c.curl)) + "; Error description: ")) << r.message;
  }
}

TEST(SealCodes, TransferErrorMapping)
{
  const std::pair<CURLcode, int> rows[] = {
      {CURLE_OK, 0},
      {CURLE_URL_MALFORMAT, 220},
      {CURLE_COULDNT_RESOLVE_HOST, 221},
      {CURLE_COULDNT_CONNECT, 221},
      {CURLE_OPERATION_TIMEDOUT, 106},
      {CURLE_SSL_CONNECT_ERROR, 219},
      {CURLE_SSL_CERTPROBLEM, 218},
      {CURLE_PEER_FAILED_VERIFICATION, 218},
      {CURLE_SSL_INVALIDCERTSTATUS, 218},
      {CURLE_WRITE_ERROR, 211},
      {CURLE_TOO_MANY_REDIRECTS, 211},
      {CURLE_UNSUPPORTED_PROTOCOL, 211},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.second, MrvSealClient::curlErrorToMrvError(row.first)) << row.first;
}

TEST(SealSink, TakesNothingWithoutATarget)
{
  std::vector<char> v;
  char data[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(0u, writeDownloadedFileToMemory(nullptr, 1, 4, &v));
  EXPECT_EQ(0u, writeDownloadedFileToMemory(data, 1, 4, nullptr));
  EXPECT_EQ(4u, writeDownloadedFileToMemory(data, 2, 2, &v));
  EXPECT_EQ("abcd", std::string(v.begin(), v.end()));
  // An item count whose product overflows is refused, not wrapped.
  EXPECT_EQ(0u, writeDownloadedFileToMemory(data, size_t(1) << 40, size_t(1) << 40, &v));
}

// ---------------------------------------------------------------- HTTPS

// Runs in a child whose bundle trusts the test CA (see the test below).
TEST(SealHttpsChild, DISABLED_TrustedServiceAnswers)
{
  const char* url = std::getenv("REST_CHILD_URL");
  ASSERT_NE(url, nullptr) << "the child half of SealHttps.TrustedServiceAnswers, started by it";
  MrvSealClient client(url, kAlias, kUser, kPassword);
  EXPECT_EQ(0, client.testConnection());
  SignedCertificate cert;
  EXPECT_EQ(0, client.getCertificate(&cert).code);
}

TEST(SealHttps, TrustedServiceAnswers)
{
  SUITE_SKIP_UNLESS(resttest::canUnshareMounts(), "no private mount namespace on this kernel (unshare -m)");
  resttest::TestPki pki;
  ASSERT_TRUE(pki.ok());
  RestDouble service(pki.file("srv.pem"), pki.file("srv.key"));
  ASSERT_GT(service.port(), 0);
  service.scenario("tls", R"({"certificate": {"body_hex": ")" +
                              srvtest::hex(srvtest::readBytes(pki.file("srv.der"))) + "\"}}");
  const int status = resttest::runTrustingCa("SealHttpsChild.DISABLED_TrustedServiceAnswers", pki.file("ca.pem"),
                                             pki.file("bundle.pem"), "REST_CHILD_URL='" + service.base("tls") + "'");
  EXPECT_EQ(0, status) << srvtest::readBytes(pki.file("bundle.pem.log"));
  EXPECT_EQ(1, service.count("tls", "login/check-login-credentials"));
  EXPECT_EQ(1, service.count("tls", "certificate"));
  EXPECT_EQ(kCredentialsJson, service.seen("tls", "certificate").at("auth"));
}

}  // namespace
