// The SOAP transport as the module's cloud services use it: the suites it
// offers (TLS 1.2 and 1.3, each against openssl s_server), its options (the
// revocation check skipped only when the context stays off the network), the
// empty SOAP header, and the module's names for the alert texts.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdsoap2.h>

#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/src/net/soapcryptctx.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tests/tls/tls_peer.h"
#include "src/src/tls/tlsctx.h"

namespace {

using TLSAPI::TLSContext;

// xmlDocDumpMemory allocates the text itself, so it is copied by its reported length into the
// string and then released with xmlFree.
std::string serialize(xmlDoc* doc)
{
  xmlChar* out = nullptr;
  int n = 0;
  xmlDocDumpMemory(doc, &out, &n);
  std::string s(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  xmlFree(out);
  return s;
}

TEST(ModuleSoapTransport, InitOffersTheServiceSuitesAndOptions)
{
  // The vectors are compared as a whole, so the order of the suites is checked along with their
  // values.
  const std::vector<TLSAPI::TLSCipherSuite> suites = {0x0035, 0xC023, 0xC024, 0xC027, 0xC028,
                                                      0x003C, 0x003D, 0x0067, 0x006B, 0xC02B,
                                                      0xC02C, 0xC030, 0xC02F, 0x1301, 0x1302};
  // The look-up is skipped in the third row alone, where a context is passed and its option is 1.
  // Either condition missing means the path is checked.
  struct Case {
    const char* what;
    bool context;
    int noNet;
    bool ignoreCrl;
  } cases[] = {
      {"no context: the path is checked", false, 0, false},
      {"network allowed: the path is checked", true, 0, false},
      {"off the network: no revocation look-up", true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MRVctx ctx;
    // The option is set in every row, but in the first one init receives a null context and so
    // cannot see it.
    ctx.cfgManager.setIntOpt(18, c.noNet, true);
    struct soap* s = soap_new();
    ASSERT_NE(nullptr, s);
    {
      // The inner block ends the life of crypt before soap_free releases the runtime it was
      // initialised with.
      connector::SoapCryptCtx crypt;
      crypt.init(s, c.context ? &ctx : nullptr, true);
      ASSERT_NE(nullptr, crypt.tlsCtx);
      const TLSContext* tls = crypt.tlsCtx;
      EXPECT_EQ(suites, tls->cipherSuites);
      const auto& set = tls->options.values;
      // Presence is what counts here: when the check must stay on, the option has to be absent
      // from the set, not stored with a zero.
      EXPECT_EQ(c.ignoreCrl, set.count(TLSAPI::TLS_IGNORE_CRL_CHECK) == 1);
      EXPECT_EQ(1ul, tls->options.value(TLSAPI::TLS_ALLOW_EMPTY_USER_CERT));
      EXPECT_EQ(1ul, tls->options.value(TLSAPI::TLS_DEBUG));
      EXPECT_EQ(1ul, tls->options.value(TLSAPI::TLS_USE_VERSION_13));
      EXPECT_EQ(1ul, tls->options.value(TLSAPI::TLS_USE_VERSION_12, 1));
    }
    soap_free(s);
  }
}

// The runtime's own socket hooks, over one connected socket.
int rawFd = -1;
// write may take part of the data, so the loop advances until nothing is left. A result of zero or
// below ends it with SOAP_EOF, whatever the cause.
int rawSend(soap*, const char* data, std::size_t len)
{
  while (len > 0) {
    const ssize_t n = ::write(rawFd, data, len);
    if (n <= 0)
      return SOAP_EOF;
    data += n;
    len -= static_cast<std::size_t>(n);
  }
  return SOAP_OK;
}
// Waits up to 10 seconds so that a silent server cannot hang the test. A timeout, a read error and
// the end of the stream are all reported as 0.
std::size_t rawRecv(soap*, char* buf, std::size_t len)
{
  pollfd p{rawFd, POLLIN, 0};
  if (::poll(&p, 1, 10000) != 1)
    return 0;
  const ssize_t n = ::read(rawFd, buf, len);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}
// Resetting rawFd makes a second call harmless: it finds -1 and closes nothing.
int rawClose(soap*)
{
  if (rawFd >= 0)
    ::close(rawFd);
  rawFd = -1;
  return SOAP_OK;
}

// The server is held to one version by its option, and with -www it answers with a status page
// describing the session. Finding the version's name in that page shows what was really
// negotiated.
TEST(ModuleSoapTransport, HandshakesWithTls12AndTls13)
{
  ASSERT_TRUE(tlspeer::sessionPki().ok);
  struct Case {
    const char* version;
    const char* option;
  } cases[] = {{"TLSv1.2", "-tls1_2"}, {"TLSv1.3", "-tls1_3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    suitetest::ScratchDir dir;
    tlspeer::OpensslServer server(dir, "srv", {"-cert", tlspeer::sessionPki().file("srv-rsa.pem"), "-key",
                                               tlspeer::sessionPki().file("srv-rsa.key"), c.option, "-www"});
    ASSERT_NE(0, server.port);
    tlspeer::SessionCore core;
    struct soap* s = soap_new();
    ASSERT_NE(nullptr, s);
    s->fsend = rawSend;
    s->frecv = rawRecv;
    s->fclose = rawClose;
    const std::string endpoint = "http://localhost:" + std::to_string(server.port) + "/service";
    // strncpy fills the rest of the array with zeros for a text as short as this one, so the
    // endpoint ends up terminated.
    std::strncpy(s->endpoint, endpoint.c_str(), sizeof s->endpoint - 1);
    std::string page;
    {
      connector::SoapCryptCtx crypt;
      crypt.init(s, &core.ctx, true);
      // The static calls below are handed s and no object; s->user is where the test leaves them
      // the pointer to crypt.
      s->user = &crypt;
      tlspeer::Socket sock = tlspeer::Socket::connectLoopback(server.port);
      ASSERT_GE(sock.fd, 0);
      // Ownership of the descriptor moves to rawFd, which rawClose closes. Clearing sock.fd keeps
      // it from having two owners.
      rawFd = sock.fd;
      sock.fd = -1;
      const std::string request = "GET / HTTP/1.0\r\n\r\n";
      // The test makes no separate handshake call. init ran before there was a socket, so the
      // handshake has to happen in here before the request can be sent.
      ASSERT_EQ(0, connector::SoapCryptCtx::cryptSend(s, request.data(), request.size())) << crypt.lastError;
      char buf[4096];
      // At most 64 reads. The closing tag is searched for in the collected page and not in buf,
      // because it may be split between two reads.
      for (int i = 0; i < 64; ++i) {
        const std::size_t n = connector::SoapCryptCtx::cryptRecv(s, buf, sizeof buf);
        if (n == 0)
          break;
        page.append(buf, n);
        if (page.find("</HTML>") != std::string::npos)
          break;  // the server keeps the connection open
      }
      EXPECT_EQ("", crypt.lastError);
      // Closed while crypt still exists, since s->user points to it.
      connector::SoapCryptCtx::cryptClose(s);
    }
    soap_free(s);
    EXPECT_NE(std::string::npos, page.find(c.version)) << page.substr(0, 2000);
  }
}

// 0 means a header was inserted and 1 that one was already there. 3 covers both a Body with an
// element after it and a document without an envelope; in the first of these the Id attribute has
// still been put on the Body, so a non-zero result does not promise an unchanged document.
TEST(ModuleSoapTransport, AddSoapHeaderInsertsAnEmptyHeader)
{
  const std::string env = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">";
  struct Case {
    const char* what;
    std::string xml;
    int rc;
    std::string want;  // the serialised envelope afterwards; empty: unchanged
  } cases[] = {
      {"body only", env + "<s:Body><m/></s:Body></s:Envelope>", 0,
       env + "<s:Header/><s:Body Id=\"BodyId\"><m/></s:Body></s:Envelope>"},
      {"header exists", env + "<s:Header/><s:Body/></s:Envelope>", 1, ""},
      {"body followed by an element", env + "<s:Body/><s:Extra/></s:Envelope>", 3,
       env + "<s:Body Id=\"BodyId\"/><s:Extra/></s:Envelope>"},
      {"nested envelope", "<w>" + env + "<s:Body/></s:Envelope></w>", 0,
       "<w>" + env + "<s:Header/><s:Body Id=\"BodyId\"/></s:Envelope></w>"},
      {"lower-case name is no envelope", "<s:envelope xmlns:s=\"urn:x\"><s:Body/></s:envelope>", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xmlDoc* doc = xmlReadMemory(c.xml.data(), static_cast<int>(c.xml.size()), "x.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(nullptr, doc);
    const std::string before = serialize(doc);
    EXPECT_EQ(c.rc, connector::SoapCryptCtx::addSoapHeader(doc));
    const std::string after = serialize(doc);
    // Serialising adds an XML declaration in front, so the wanted envelope is searched for inside
    // the text and not compared with all of it.
    if (c.want.empty())
      EXPECT_EQ(before, after);
    else
      EXPECT_NE(std::string::npos, after.find(c.want)) << after;
    xmlFreeDoc(doc);
  }
}

// Level 3 and description 41 show the fallback texts for values without one of their own.
// Descriptions 21 and 51 share a single text.
TEST(ModuleSoapTransport, AlertTextsAndHelpers)
{
  struct Case {
    int level, description;
    const char* text;
  } cases[] = {
      {2, 70, "Poziom: Błąd krytyczny, Opis: Błędna wersja protokołu"},
      {1, 0, "Poziom: Ostrzeżenie, Opis: Informacja o zamknięciu połączenia TLS"},
      {3, 41, "Poziom: Nieznany, Opis: Nieznany błąd"},
      {2, 21, "Poziom: Błąd krytyczny, Opis: Błąd deszyfrowania danych TLS"},
      {2, 51, "Poziom: Błąd krytyczny, Opis: Błąd deszyfrowania danych TLS"},
      {2, 40, "Poziom: Błąd krytyczny, Opis: Błąd negocjowania parametrów połączenia TLS"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, connector::GetAlertText(c.level, c.description)) << c.level << ":" << c.description;
  EXPECT_EQ(1, connector::debugSave("x", "y", 1));
  EXPECT_EQ(nullptr, connector::getNextElementNode(nullptr));
}

}  // namespace
