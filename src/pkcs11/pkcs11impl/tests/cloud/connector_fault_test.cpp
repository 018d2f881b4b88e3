// Fault replies of the cloud services, read by the runtime as a call reads
// them, and what each client makes of them: the result code and the text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "src/pkcs11/pkcs11impl/tests/cloud/soapdoubles/fault_reply.h"
#include "src/pkcs11/pkcs11impl/cloud/tolvoconnector.h"
#include "src/pkcs11/pkcs11impl/cloud/vardoconnector.h"

namespace {

const std::string kSignNs = "http://sign.cloud.invalid/signEndpoint";
const std::string kSealNs = "http://seal.cloud.invalid/signService";

std::string fault11(const std::string& detail)
{
  return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
         "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>refused</faultstring>" +
         detail + "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string signException(const std::string& problem)
{
  return "<detail><ns2:WSSignException xmlns:ns2=\"" + kSignNs + "\"><ignored1>SMS_LIMIT_REACHED</ignored1>" +
         problem + "<message>x</message></ns2:WSSignException></detail>";
}

std::string sealException(const std::string& body, const std::string& ns = kSealNs)
{
  return "<detail><ns1:WSSignException xmlns:ns1=\"" + ns + "\">" + body + "</ns1:WSSignException></detail>";
}

struct Outcome {
  int signRc;
  std::string signText;
  int sealRc;
  std::string sealText;
};

Outcome classify(const std::string& reply, int forcedError = 0)
{
  struct soap* s = soap_new();
  int err = faultreply::read(s, reply);
  if (forcedError != 0)
    err = forcedError;
  Outcome o{0, "keep", 0, "keep"};
  errno = 0;
  o.signRc = connector::TolvoServiceManager::processFault(s, err, &o.signText);
  errno = 0;
  o.sealRc = connector::VardoServiceManager::processFault(s, err, &o.sealText);
  soap_destroy(s);
  soap_end(s);
  soap_free(s);
  return o;
}

TEST(ConnectorFaults, RemoteSigningProblems)
{
  struct Case {
    const char* what;
    std::string problem;
    int error;  // gSOAP error of the call; 0: as read
    int rc;
    std::string text;  // after "keep"
  } cases[] = {
      {"one error", "<problem><errors><code>WRONG_KEY_PSWD</code><message>m</message></errors></problem>", 0, 53,
       "error : [m]"},
      {"the later name wins",
       "<problem><errors><code>ACCOUNT_NOT_FOUND</code><message>a</message></errors>"
       "<errors><code>SMS_LIMIT_REACHED</code><message>b</message></errors></problem>",
       0, 50, "error : [a]error : [b]"},
      {"an error without code", "<problem><errors><message>m</message></errors></problem>", 0, 2, "error : [m]"},
      {"an unknown name", "<problem><errors><code>NO_SUCH</code></errors></problem>", 0, 2, "error : []"},
      {"names match case-sensitively", "<problem><errors><code>no_crt</code></errors></problem>", 0, 2,
       "error : []"},
      {"an unknown name on a failed channel", "<problem><errors><code>NO_SUCH</code></errors></problem>", 30, 1,
       "error : []"},
      {"errors before violations, whatever their order",
       "<problem><detail>d</detail><stackTrace>t</stackTrace><violations><field>f</field></violations>"
       "<violations><message>m</message></violations><violations><field>g</field><message>n</message></violations>"
       "<errors><code>NO_CRT</code></errors></problem>",
       0, 61, "error : [] violation : [f] violation : [:m] violation : [g:n]"},
      {"the last name of the table", "<problem><errors><code>MESSAGE_NOT_FOUND</code></errors></problem>", 0, 66,
       "error : []"},
      {"an exception without problem", "", 0, 2, ""},
      {"without problem on a failed channel", "", 30, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = classify(fault11(signException(c.problem)), c.error);
    EXPECT_EQ(c.rc, o.signRc);
    EXPECT_EQ("keep" + c.text, o.signText);
  }
}

TEST(ConnectorFaults, ErrorNameTable)
{
  const auto& table = connector::TolvoServiceManager::errorNameTable();
  EXPECT_EQ(36u, table.size());
  for (const auto& entry : table) {
    EXPECT_GE(entry.second, 30);
    EXPECT_LE(entry.second, 66);
    EXPECT_NE(35, entry.second) << entry.first;
    const Outcome o =
        classify(fault11(signException("<problem><errors><code>" + entry.first + "</code></errors></problem>")));
    EXPECT_EQ(entry.second, o.signRc) << entry.first;
  }
}

TEST(ConnectorFaults, RemoteSealExceptions)
{
  struct Case {
    const char* what;
    std::string detail;
    int rc;
    std::string text;
  } cases[] = {
      {"WrongPswd", sealException("<code>WrongPswd</code><message>m</message>"), 14, "m"},
      {"NoSignContext", sealException("<code>NoSignContext</code><message>m</message>"), 11, "m"},
      {"NoKeyToSign", sealException("<code>NoKeyToSign</code><message>m</message>"), 11, "m"},
      {"the first code counts", sealException("<code>KeyError</code><code>SignError</code>"), 5, "keep"},
      {"a number", sealException("<code>18</code><message>n</message>"), 29, "n"},
      // In the service's namespace the runtime decodes the enumeration itself
      // and drops a fault whose code lies outside it: read from the reply, the
      // code is named in the text.
      {"a number outside the enumeration", sealException("<code>19</code>"), 9, "unknown seal fault code 19"},
      {"a name outside the enumeration, with a message", sealException("<code>NewCode</code><message>m</message>"),
       9, "unknown seal fault code NewCode: m"},
      {"a number outside the table, elsewhere", sealException("<code>19</code>", "urn:other-detail"), 9,
       "unknown seal fault code 19"},
      {"no code", sealException("<message>m</message>"), 9, "m"},
      {"an empty message leaves the text", sealException("<code>KeyNotLoaded</code><message></message>"), 27,
       "keep"},
      {"another namespace: read from the XML", sealException("<code>KeyIdNotFound</code><message>r</message>",
                                                             "urn:other-detail"),
       15, "r"},
      {"another namespace, a number", sealException("<code>12</code>", "urn:other-detail"), 21, "keep"},
      {"another namespace, an unknown name", sealException("<code>Bogus</code>", "urn:other-detail"), 9,
       "unknown seal fault code Bogus"},
      {"a detail without the exception", "<detail><other xmlns=\"urn:o\">x</other></detail>", 2, "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = classify(fault11(c.detail));
    EXPECT_EQ(c.rc, o.sealRc);
    EXPECT_EQ(c.text, o.sealText);
  }
}

// A fault the runtime drops is read again from the reply's XML only where
// the reply is a plain SOAP envelope: a document type, or an exception
// outside the fault's detail, gives the runtime's failure as before.
TEST(ConnectorFaults, DroppedSealFaultIsReadFromTheReplyOnlyWhereItIsOne)
{
  const std::string outside = "<detail><ns1:WSSignException xmlns:ns1=\"" + kSealNs +
                              "\"><code>77</code></ns1:WSSignException></detail>";
  struct Case {
    const char* what;
    std::string reply;
    int rc;
    std::string text;
  } cases[] = {
      {"SOAP 1.2", "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><e:Fault>"
                   "<e:Code><e:Value>e:Receiver</e:Value></e:Code><e:Reason><e:Text xml:lang=\"en\">r</e:Text>"
                   "</e:Reason><e:Detail><s:WSSignException xmlns:s=\"" + kSealNs +
                   "\"><code>77</code><message>m</message></s:WSSignException></e:Detail></e:Fault></e:Body>"
                   "</e:Envelope>",
       9, "unknown seal fault code 77: m"},
      {"a document type", "<!DOCTYPE x [<!ENTITY e \"77\">]>" + fault11(outside), 2, ""},
      {"not in a fault", "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                         "<SOAP-ENV:Body>" + outside + "</SOAP-ENV:Body></SOAP-ENV:Envelope>",
       2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = classify(c.reply);
    EXPECT_EQ(c.rc, o.sealRc);
    if (!c.text.empty()) {
      EXPECT_EQ(c.text, o.sealText);
    } else {
      EXPECT_EQ(o.sealText.find("unknown seal fault code"), std::string::npos) << o.sealText;
    }
  }
}

TEST(ConnectorFaults, OtherServicesExceptionIsNoServiceError)
{
  // Each client recognises only its own service's exception.
  const Outcome seal = classify(fault11(sealException("<code>WrongPswd</code><message>m</message>")));
  EXPECT_EQ(2, seal.signRc);
  EXPECT_EQ("keep", seal.signText);
  const Outcome sign =
      classify(fault11(signException("<problem><errors><code>NO_CRT</code></errors></problem>")));
  EXPECT_EQ(9, sign.sealRc);  // an exception of that name, without a code
}

TEST(ConnectorFaults, Soap12DetailIsRead)
{
  const std::string reply =
      "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><e:Fault>"
      "<e:Code><e:Value>e:Receiver</e:Value></e:Code><e:Reason><e:Text xml:lang=\"en\">r12</e:Text></e:Reason>"
      "<e:Detail><w:WSSignException xmlns:w=\"" + kSignNs +
      "\"><problem><errors><code>NO_CRT</code><message>m</message></errors></problem></w:WSSignException>"
      "</e:Detail></e:Fault></e:Body></e:Envelope>";
  const Outcome o = classify(reply);
  EXPECT_EQ(61, o.signRc);
  EXPECT_EQ("keeperror : [m]", o.signText);
}

TEST(ConnectorFaults, FaultWithoutDetailGivesCodeAndText)
{
  struct soap* s = soap_new();
  const int err = faultreply::read(s, fault11(""));
  ASSERT_NE(0, err);
  std::string sign = "old", seal = "old";
  errno = 0;
  EXPECT_EQ(2, connector::TolvoServiceManager::processFault(s, err, &sign));
  EXPECT_EQ(1, connector::VardoServiceManager::processFault(s, 30, &seal));
  EXPECT_EQ("refused error_code=" + std::to_string(err), sign);
  EXPECT_EQ("refused error_code=30", seal);
  soap_destroy(s);
  soap_end(s);
  soap_free(s);
}

TEST(ConnectorFaults, PlainTextDetailCountsAsNone)
{
  // The runtime's own failures carry a text, not a service element.
  const Outcome o = classify(fault11("<detail>connect failed in tcp_connect()</detail>"));
  EXPECT_EQ(2, o.signRc);
  EXPECT_EQ(2, o.sealRc);
  EXPECT_EQ("refused error_code=2", o.signText);
  EXPECT_EQ("refused error_code=2", o.sealText);
}

TEST(ConnectorFaults, FailureWithoutFaultRecordIsNeverSuccess)
{
  struct soap* s = soap_new();
  ASSERT_EQ(nullptr, s->fault);
  for (int err : {30, 28, -1, 12}) {
    std::string text = "t";
    const int want = err == 30 ? 1 : 2;
    EXPECT_EQ(want, connector::TolvoServiceManager::processFault(s, err, &text)) << err;
    EXPECT_EQ(want, connector::VardoServiceManager::processFault(s, err, &text)) << err;
    EXPECT_EQ("t", text);
  }
  soap_free(s);
}

TEST(ConnectorFaults, SimpleFaultText)
{
  struct Case {
    int error;
    const char* faultString;
    int err;
    int rc;
    std::string text;
  } cases[] = {
      {30, "fs", 0, 1, "fs error_code=30"},
      {-1, nullptr, 0, 2, " error_code=-1"},
      {-1, nullptr, ENOENT, 2, std::string(" error_code=-1, errno=") + std::strerror(ENOENT)},
      {28, "connect", ECONNREFUSED, 2, std::string("connect error_code=28, errno=") + std::strerror(ECONNREFUSED)},
  };
  for (const Case& c : cases) {
    std::string text = "replaced";
    errno = c.err;
    EXPECT_EQ(c.rc, connector::ServiceManager::processSimpleFault(c.error, c.faultString, &text));
    EXPECT_EQ(c.text, text);
    errno = 0;
    EXPECT_EQ(c.rc, connector::ServiceManager::processSimpleFault(c.error, c.faultString, nullptr));
  }
}

}  // namespace
