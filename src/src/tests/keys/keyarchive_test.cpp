// Key-archive queries: the request envelopes, the reply readers (status,
// cut of the envelope, Base64 and DER of the key and certificates, the
// strict and case-blind names) and the checks made before any connection.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "asnint.h"
#include "src/src/tests/validation/certpath_support.h"
#include "src/src/keys/keyarchive.h"
#include "src/src/net/netmgr.h"
#include "src/src/tests/net/netmgr_double.h"
#include "rsaprkey.h"
#include "signcert.h"

namespace {

using namespace certpath_test;

// Checks the key-archive client without a server: the request text it builds, how it reads
// replies, and which queries it turns down before connecting. Tables of cases feed hand-written
// SOAP replies, built by wrap and keyResponse around Base64 from the shared Material, to the parse
// functions. Results are compared as DER bytes or strings next to a numeric code: 0 for success,
// 27 for a status other than zero, 28 for a reply that cannot be read. The last test covers the
// rule that a failed reply leaves the caller's objects unchanged.
std::string b64(const std::vector<char>& der)
{
  // Base64 takes four characters for each started group of three bytes, and EVP_EncodeBlock also
  // writes a closing NUL. Four bytes of DER need 4 * 2 + 1 = 9 characters; the call returns 8, and
  // the resize below drops the NUL.
  std::string out(4 * ((der.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Key and certificate material made once for all cases.
struct Material {
  // Both certificates are made with the one key, so they differ in their names and numbers but not
  // in their key. Tests rely on certDer and cert2Der being different bytes to tell order and
  // overwriting apart.
  std::vector<char> keyDer, certDer, cert2Der;
  Material()
  {
    Key key = rsaKey(1024);
    unsigned char* p = nullptr;
    // With a null pointer passed in, OpenSSL allocates the buffer itself and leaves p at its
    // start, so p can be used for the copy and must then be released with OPENSSL_free.
    const int n = i2d_PrivateKey(key.get(), &p);  // RSAPrivateKey for an RSA key
    keyDer.assign(reinterpret_cast<char*>(p), reinterpret_cast<char*>(p) + n);
    OPENSSL_free(p);
    Cert c1 = makeCert(plan("Archive One", 11, false), key, nullptr, nullptr);
    Cert c2 = makeCert(plan("Archive Two", 12, false), key, nullptr, nullptr);
    certDer = der(c1);
    cert2Der = der(c2);
  }
};

// Built on first use and kept for the whole run, since generating an RSA key is slow. It is const,
// so a case that needs altered bytes has to work on a copy.
const Material& material()
{
  static const Material m;
  return m;
}

// The text before and after the envelope makes the reader find and cut out the envelope itself;
// handing the whole reply to an XML parser would fail. The body name is a parameter so that a case
// can change its letter case.
std::string wrap(const std::string& bodyContent, const std::string& bodyName = "soap:Body")
{
  return "HTTP noise before <soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + bodyName +
         ">" + bodyContent + "</" + bodyName + "></soap:Envelope> trailing noise";
}

std::string keyResponse(const std::string& inner) { return wrap("<ns:keySrvGetArchivedKeyResponse xmlns:ns=\"urn:k\">" + inner + "</ns:keySrvGetArchivedKeyResponse>"); }

// Encodes the object again, so equal results mean that the object holds the same DER as the one it
// is compared with.
std::vector<char> bytesOf(const ASNobject& o)
{
  std::vector<char> v;
  o.writeToVector(v);
  return v;
}

// ---------------------------------------------------------------- envelopes

TEST(KeyArchiveEnvelope, ExactTextOfTheThreeRequests)
{
  // The namespace is a setting shared by later envelope calls, not an argument, so it must be set
  // before the table below builds its texts.
  setKeyArchiveNamespace("urn:test:keys");
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<SOAP-ENV:Envelope\r\n"
      " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
      " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"\r\n"
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n"
      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\r\n"
      " xmlns:ns1=\"urn:test:keys\">\r\n"
      "<SOAP-ENV:Body>\r\n";
  const std::string tail = "</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n";
  // The identifiers are passed by address, with null for one that is absent. They go out as a pair
  // or not at all: the second case gives a user but no domain, and the expected body has neither
  // element.
  const long user = 42, domain = 7;
  // The envelopes are built while the table is initialised; the loop only compares. Each body is
  // matched to the byte, CRLF line ends included, so a change in element order or white space
  // shows up here.
  struct Case {
    const char* what;
    std::string got;
    std::string body;
  } cases[] = {
      {"key with both identifiers",
       keyArchiveKeyEnvelope("1A2B", true, "CN=CA", &user, &domain),
       "<ns1:keySrvGetArchivedKey>\r\n<decrCertSerNumHex>1A2B</decrCertSerNumHex>\r\n<getCert>1</getCert>\r\n"
       "<caName>CN=CA</caName>\r\n<userId>42</userId>\r\n<domainId>7</domainId>\r\n</ns1:keySrvGetArchivedKey>\r\n"},
      {"key with only the user identifier sends neither",
       keyArchiveKeyEnvelope("0", false, "CN=CA", &user, nullptr),
       "<ns1:keySrvGetArchivedKey>\r\n<decrCertSerNumHex>0</decrCertSerNumHex>\r\n<getCert>0</getCert>\r\n"
       "<caName>CN=CA</caName>\r\n</ns1:keySrvGetArchivedKey>\r\n"},
      {"key without identifiers",
       keyArchiveKeyEnvelope("FF", false, "CN=CA", nullptr, nullptr),
       "<ns1:keySrvGetArchivedKey>\r\n<decrCertSerNumHex>FF</decrCertSerNumHex>\r\n<getCert>0</getCert>\r\n"
       "<caName>CN=CA</caName>\r\n</ns1:keySrvGetArchivedKey>\r\n"},
      {"certificates, CA name escaped",
       keyArchiveCertsEnvelope("CN=A&B <Root>, O=\"Q\"'s"),
       "<ns1:keySrvGetArchivedKeyCerts>\r\n<caName>CN=A&amp;B &lt;Root&gt;, O=&quot;Q&quot;&apos;s</caName>\r\n"
       "</ns1:keySrvGetArchivedKeyCerts>\r\n"},
      {"serial numbers", keyArchiveCertIdsEnvelope("CN=CA"),
       "<ns1:keySrvGetArchivedKeyCertIds>\r\n<caName>CN=CA</caName>\r\n</ns1:keySrvGetArchivedKeyCertIds>\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(head + c.body + tail, c.got) << c.what;
  // The loop uses EXPECT, which does not leave the test, so this line is reached even after a
  // mismatch and the test namespace does not carry over into later tests.
  setKeyArchiveNamespace("urn:morvelan:keySrv");
}

TEST(KeyArchiveEnvelope, SerialHexDropsLeadingZeroOctetsOnly)
{
  // Each row is a complete DER INTEGER: tag 02, length, then content. For 02 04 00 00 FF 01 both
  // zero octets go and FF01 remains, while a value of zero is written as the single digit 0, not
  // 00 or an empty string.
  struct Case {
    std::vector<unsigned char> der;
    const char* hex;
  } cases[] = {
      {{0x02, 0x01, 0x00}, "0"},
      {{0x02, 0x02, 0x00, 0x80}, "80"},
      {{0x02, 0x02, 0x0A, 0x12}, "0A12"},  // a leading zero digit within an octet stays
      {{0x02, 0x04, 0x00, 0x00, 0xFF, 0x01}, "FF01"},
      {{0x02, 0x03, 0x7F, 0x00, 0x01}, "7F0001"},
  };
  for (const Case& c : cases) {
    ASNinteger i;
    // The return value is the number of bytes read, so equality with the row's size shows that the
    // whole encoding was taken.
    ASSERT_EQ(static_cast<long>(c.der.size()),
              i.readFromBuff(reinterpret_cast<const char*>(c.der.data()), static_cast<long>(c.der.size()), 0));
    EXPECT_EQ(c.hex, keyArchiveSerialHex(i));
  }
}

// ------------------------------------------------------------------ replies

TEST(KeyArchiveReply, ArchivedKeyTable)
{
  const Material& m = material();
  const std::string key = b64(m.keyDer);
  const std::string cert = b64(m.certDer);
  std::string wrapped = key;  // Base64 broken into lines, as services send it
  // The step is 66 because each insertion adds two characters: after the break at 64 the next line
  // starts at 66 and ends at 130, which keeps every full line at 64 characters.
  for (size_t i = 64; i < wrapped.size(); i += 66)
    wrapped.insert(i, "\r\n");
  // getCert is what the caller asks for and certRead is whether the certificate is compared
  // afterwards. They are separate from the reply's content, so one row can offer a certificate
  // nobody asked for and another can ask for one that is absent.
  struct Case {
    const char* what;
    std::string reply;
    bool getCert;
    int rc;
    bool certRead;
  } cases[] = {
      {"key only", keyResponse("<status>0</status><privKeyB64>" + key + "</privKeyB64>"), false, 0, false},
      {"key and certificate",
       keyResponse("<status>0</status><privKeyB64>" + key + "</privKeyB64><certB64>" + cert + "</certB64>"), true, 0,
       true},
      {"certificate present but not asked for",
       keyResponse("<status>0</status><privKeyB64>" + key + "</privKeyB64><certB64>" + cert + "</certB64>"), false, 0,
       false},
      {"names compared without case",
       wrap("<r><STATUS>0</STATUS><PRIVKEYB64>" + key + "</PRIVKEYB64><CertB64>" + cert + "</CertB64></r>", "soap:BODY"),
       true, 0, true},
      {"Base64 in lines", keyResponse("<status>0</status><privKeyB64>" + wrapped + "</privKeyB64>"), false, 0, false},
      {"status with blanks", keyResponse("<status> 0 </status><privKeyB64>" + key + "</privKeyB64>"), false, 0, false},
      {"non-zero status even with the key", keyResponse("<status>3</status><privKeyB64>" + key + "</privKeyB64>"),
       false, 27, false},
      {"negative status", keyResponse("<status>-1</status><privKeyB64>" + key + "</privKeyB64>"), false, 27, false},
      {"status not a number", keyResponse("<status>zero</status><privKeyB64>" + key + "</privKeyB64>"), false, 28,
       false},
      {"empty status", keyResponse("<status></status><privKeyB64>" + key + "</privKeyB64>"), false, 28, false},
      {"no status", keyResponse("<privKeyB64>" + key + "</privKeyB64>"), false, 28, false},
      {"white space before the response element",
       wrap(" <r><status>0</status><privKeyB64>" + key + "</privKeyB64></r>"), false, 28, false},
      {"empty body", wrap(""), false, 28, false},
      {"no Body element", "<soap:Envelope xmlns:soap=\"urn:s\"><r><status>0</status></r></soap:Envelope>", false, 28,
       false},
      {"no envelope end", "<soap:Envelope><soap:Body><r><status>0</status></r></soap:Body>", false, 28, false},
      {"end before start", "</soap:Envelope><soap:Envelope>", false, 28, false},
      {"not well-formed", wrap("<r><status>0</status><privKeyB64>" + key + "</r>"), false, 28, false},
      {"entity declared outside the envelope",
       "<!DOCTYPE x [<!ENTITY e \"0\">]>" + wrap("<r><status>&e;</status><privKeyB64>" + key + "</privKeyB64></r>"),
       false, 28, false},
      {"key missing", keyResponse("<status>0</status>"), false, 28, false},
      {"key empty", keyResponse("<status>0</status><privKeyB64></privKeyB64>"), false, 28, false},
      {"key not Base64", keyResponse("<status>0</status><privKeyB64>@@@@</privKeyB64>"), false, 28, false},
      {"key Base64 of no DER", keyResponse("<status>0</status><privKeyB64>AAECAwQF</privKeyB64>"), false, 28, false},
      {"key DER with a trailing octet",
       keyResponse("<status>0</status><privKeyB64>" + b64([&] {
                     // Works on a copy because the material is shared. The added zero leaves a
                     // valid key followed by one spare byte, so the row fails only if the reader
                     // insists that the DER fills the whole decoded value.
                     std::vector<char> v = m.keyDer;
                     v.push_back(0);
                     return v;
                   }()) + "</privKeyB64>"),
       false, 28, false},
      {"a certificate where the key belongs", keyResponse("<status>0</status><privKeyB64>" + cert + "</privKeyB64>"),
       false, 28, false},
      {"certificate asked for but missing", keyResponse("<status>0</status><privKeyB64>" + key + "</privKeyB64>"),
       true, 28, false},
      {"certificate asked for but not DER",
       keyResponse("<status>0</status><privKeyB64>" + key + "</privKeyB64><certB64>AAAA</certB64>"), true, 28, false},
  };
  for (const Case& c : cases) {
    // New objects for each row, so a key read by an earlier case cannot make a later one pass.
    RSAPrivateKey k;
    SignedCertificate crt;
    const CommonError rc = parseArchivedKeyReply(c.reply.data(), c.reply.size(), c.getCert, k, &crt);
    EXPECT_EQ(c.rc, static_cast<int>(rc)) << c.what;
    if (c.rc == 0) {
      EXPECT_EQ(m.keyDer, bytesOf(k)) << c.what;
      if (c.certRead) {
        EXPECT_EQ(m.certDer, bytesOf(crt)) << c.what;
      }
    }
  }
}

// A null certificate pointer overrides the request flag: getCert is true and the reply has no
// certificate, yet the result is 0. The same reply with a pointer given is a failure with 28. A
// null reply of length zero also gives 28 instead of being read.
TEST(KeyArchiveReply, NullCertificateIsNotFilled)
{
  const std::string reply = keyResponse("<status>0</status><privKeyB64>" + b64(material().keyDer) + "</privKeyB64>");
  RSAPrivateKey k;
  EXPECT_EQ(0, static_cast<int>(parseArchivedKeyReply(reply.data(), reply.size(), true, k, nullptr)));
  EXPECT_EQ(28, static_cast<int>(parseArchivedKeyReply(nullptr, 0, false, k, nullptr)));
}

TEST(KeyArchiveReply, CertificatesInOrderAndAllOrNothing)
{
  const Material& m = material();
  const std::string c1 = "<decrCertsB64>" + b64(m.certDer) + "</decrCertsB64>";
  const std::string c2 = "<decrCertsB64>" + b64(m.cert2Der) + "</decrCertsB64>";
  // certs lists what must be appended, in order. It is empty for the failing rows, including the
  // one where a good certificate comes before and after the bad one; AAAA decodes to three zero
  // bytes, which are no certificate.
  struct Case {
    const char* what;
    std::string inner;
    int rc;
    std::vector<std::vector<char>> certs;
  } cases[] = {
      {"two in order", "<status>0</status>" + c1 + "<other/>" + c2, 0, {m.certDer, m.cert2Der}},
      {"one bad among them", "<status>0</status>" + c1 + "<decrCertsB64>AAAA</decrCertsB64>" + c2, 28, {}},
      {"none", "<status>0</status>", 28, {}},
      {"name compared exactly", "<status>0</status><DecrCertsB64>" + b64(m.certDer) + "</DecrCertsB64>", 28, {}},
      {"refused", "<status>2</status>" + c1, 27, {}},
  };
  for (const Case& c : cases) {
    const std::string reply = wrap("<r>" + c.inner + "</r>");
    ASNsequenceList<SignedCertificate> certs;
    asnAddNewElement(certs);  // what the caller held before stays first and alone on failure
    const CommonError rc = parseArchivedKeyCertsReply(reply.data(), reply.size(), certs);
    EXPECT_EQ(c.rc, static_cast<int>(rc)) << c.what;
    // The extra one is the element added before the call. This is an ASSERT because the walk below
    // takes one list element per expected certificate and would run past the end of a shorter
    // list.
    ASSERT_EQ(static_cast<int>(c.certs.size()) + 1, certs.GetCount()) << c.what;
    __ListPosition* p = certs.GetHeadPosition();
    // GetNext returns the current element and moves p on; this call steps over the caller's own
    // element, so the loop starts at the first appended one.
    certs.GetNext(p);
    for (const std::vector<char>& want : c.certs)
      EXPECT_EQ(want, bytesOf(*certs.GetNext(p))) << c.what;
  }
}

// Serial numbers come back as the text in the reply, so 0A keeps its leading zero. The element
// name is plural here: the "none" row uses decrCertSerNumHex, the name from the key request, and
// must find nothing. Failing rows expect the list to stay empty.
TEST(KeyArchiveReply, SerialNumbersTable)
{
  struct Case {
    const char* what;
    std::string inner;
    int rc;
    std::list<std::string> ids;
  } cases[] = {
      {"two in order", "<status>0</status><decrCertSerNumsHex>0A</decrCertSerNumsHex><x>1</x>"
                       "<decrCertSerNumsHex>FF01</decrCertSerNumsHex>", 0, {"0A", "FF01"}},
      {"none", "<status>0</status><decrCertSerNumHex>0A</decrCertSerNumHex>", 28, {}},
      {"name compared exactly", "<status>0</status><DECRCERTSERNUMSHEX>0A</DECRCERTSERNUMSHEX>", 28, {}},
      {"refused", "<status>1</status><decrCertSerNumsHex>0A</decrCertSerNumsHex>", 27, {}},
  };
  for (const Case& c : cases) {
    const std::string reply = wrap("<r>" + c.inner + "</r>");
    std::list<std::string> ids;
    EXPECT_EQ(c.rc, static_cast<int>(parseArchivedKeyCertIdsReply(reply.data(), reply.size(), ids))) << c.what;
    EXPECT_EQ(c.ids, ids) << c.what;
  }
}

// ------------------------------------------- checks before any connection

TEST(KeyArchiveQuery, RefusedBeforeConnecting)
{
  nettest::NetContext net;
  MRVctx& ctx = net.ctx;
  ASNinteger serial;
  serial = 5ull;
  RSAPrivateKey key;
  ASNsequenceList<SignedCertificate> certs;
  std::list<std::string> ids;
  // Nothing listens on port 1: a connection attempt would give another code.
  const char* https = "https://127.0.0.1:1/keys";
  const char* http = "http://127.0.0.1:1/keys";

  // The context has no user certificate yet, and all three queries answer 14 although the URL is
  // otherwise acceptable.
  EXPECT_EQ(14, static_cast<int>(ctx.netManager.queryForArchivedKey(https, serial, false, key, nullptr)));
  EXPECT_EQ(14, static_cast<int>(ctx.netManager.queryForArchivedKeyCerts(https, certs)));
  EXPECT_EQ(14, static_cast<int>(ctx.netManager.queryForArchivedKeyCertsIds(https, ids)));

  // An empty certificate object is enough to get past that check, which lets the following calls
  // reach the test of the URL. The order matters: set any earlier, it would hide the 14 above.
  ctx.userCert = new SignedCertificate();
  EXPECT_EQ(33, static_cast<int>(ctx.netManager.queryForArchivedKey(http, serial, false, key, nullptr)));
  EXPECT_EQ(33, static_cast<int>(ctx.netManager.queryForArchivedKeyCerts(http, certs)));
  EXPECT_EQ(33, static_cast<int>(ctx.netManager.queryForArchivedKeyCertsIds(http, ids)));
  // A URL with no scheme at all is reported by an exception, not by a return code as plain http
  // is.
  EXPECT_THROW(ctx.netManager.queryForArchivedKeyCertsIds("127.0.0.1/keys", ids), std::runtime_error);

  // A CA without archive servers.
  DistinguishedName ca;
  // These overloads take a CA name in place of a URL. The user certificate is still set, so 31
  // comes from the lack of a server for this name.
  EXPECT_EQ(31, static_cast<int>(ctx.netManager.queryForArchivedKey(ca, serial, false, key, nullptr)));
  EXPECT_EQ(31, static_cast<int>(ctx.netManager.queryForArchivedKeyCerts(ca, certs)));
}

}  // namespace

namespace {

// In the first two cases the key decodes well and only the certificate fails, so the reader must
// hold back the new key until the certificate has been read too. Storing the key as soon as it is
// decoded would return the same 28 but change the caller's key.
TEST(KeyArchiveReply, AFailedReplyLeavesKeyAndCertificateAsTheyWere)
{
  const Material& m = material();
  const std::string key = b64(m.keyDer), cert = b64(m.certDer);
  // The caller's objects hold values of their own, unlike those replied.
  Key own = rsaKey(1024);
  unsigned char* p = nullptr;
  const int n = i2d_PrivateKey(own.get(), &p);
  const std::vector<char> ownDer(reinterpret_cast<char*>(p), reinterpret_cast<char*>(p) + n);
  OPENSSL_free(p);
  RSAPrivateKey k;
  ASSERT_EQ(static_cast<long>(ownDer.size()), k.readFromBuff(ownDer.data(), static_cast<long>(ownDer.size()), 0));
  // Starts out as the second certificate while the replies carry the first, so an overwrite would
  // be visible in the bytes.
  SignedCertificate c;
  ASSERT_EQ(static_cast<long>(m.cert2Der.size()),
            c.readFromBuff(m.cert2Der.data(), static_cast<long>(m.cert2Der.size()), 0));
  // Taken from the objects themselves after loading, so the later comparison is between two
  // encodings made the same way.
  const std::vector<char> keyBefore = bytesOf(k), certBefore = bytesOf(c);
  struct Case {
    const char* what;
    std::string reply;
  } cases[] = {
      {"key read, certificate not DER",
       keyResponse("<status>0</status><privKeyB64>" + key + "</privKeyB64><certB64>AAAA</certB64>")},
      {"key read, certificate missing", keyResponse("<status>0</status><privKeyB64>" + key + "</privKeyB64>")},
      {"key cut short", keyResponse("<status>0</status><privKeyB64>" + key.substr(0, key.size() / 2) +
                                    "</privKeyB64><certB64>" + cert + "</certB64>")},
  };
  for (const Case& r : cases) {
    // The same key and certificate objects go through all cases without being reset, and each case
    // asks for the certificate. A change made by one case would therefore also show in those after
    // it; the case name in the message tells which came first.
    EXPECT_EQ(28, static_cast<int>(parseArchivedKeyReply(r.reply.data(), r.reply.size(), true, k, &c))) << r.what;
    EXPECT_EQ(keyBefore, bytesOf(k)) << r.what;
    EXPECT_EQ(certBefore, bytesOf(c)) << r.what;
  }
}

}  // namespace
