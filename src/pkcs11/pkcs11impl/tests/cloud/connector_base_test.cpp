// The common base of the cloud-service clients: service addresses, proxy
// settings and how they reach the gSOAP context.
#include <gtest/gtest.h>

#include <stdsoap2.h>

#include <stdexcept>
#include <string>

#include "src/src/net/soapcryptctx.h"
#include "src/pkcs11/pkcs11impl/cloud/tolvoconnector.h"
#include "src/pkcs11/pkcs11impl/cloud/vardoconnector.h"

namespace {

using connector::TolvoServiceManager;
using connector::VardoServiceManager;

// A valid address is stored with http in place of https and with the port written out, 443 if none
// was given. The host must be followed by a slash, and the scheme is matched in lower case only.
TEST(ConnectorBase, ServiceAddresses)
{
  struct Case {
    const char* url;
    const char* normalised;  // null: "invalid address"
  } cases[] = {
      {"https://svc.example/path/op", "http://svc.example:443/path/op"},
      {"https://svc.example:8443/path", "http://svc.example:8443/path"},
      {"https://svc.example/", "http://svc.example:443/"},
      // A colon, digits and a slash anywhere count as a port.
      {"https://svc.example/a:12/b", "http://svc.example/a:12/b"},
      {"https://svc.example", nullptr},
      {"https://svc.example:8443", nullptr},
      // Only secured addresses: the requests carry PINs and passwords.
      {"http://svc.example:80/path", nullptr},
      {"HTTPS://svc.example/path", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    if (c.normalised == nullptr) {
      // EXPECT_THROW would check only the type of the exception; the message is compared as well,
      // so it is caught by hand.
      try {
        TolvoServiceManager m(nullptr, c.url, CtxProxyParam());
        ADD_FAILURE() << "accepted";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ("invalid address", e.what());
      }
      EXPECT_THROW(VardoServiceManager(nullptr, c.url, CtxProxyParam()), std::runtime_error);
      continue;
    }
    TolvoServiceManager sign(nullptr, c.url, CtxProxyParam());
    // The http scheme does not mean plain traffic: it keeps gSOAP from starting TLS itself, while
    // the transport checked below brings its own TLS context.
    EXPECT_EQ(c.normalised, sign.getUrl());
    EXPECT_EQ(1, sign.validConnection());
    // Our TLS client, not gSOAP's, secures the connection.
    ASSERT_NE(nullptr, sign.getTransport());
    EXPECT_NE(nullptr, sign.getTransport()->tlsCtx);
    VardoServiceManager seal(nullptr, c.url, CtxProxyParam());
    EXPECT_EQ(c.normalised, seal.getUrl());
  }
  // A null address ends in the same exception type as a malformed one.
  EXPECT_THROW(TolvoServiceManager(nullptr, nullptr, CtxProxyParam()), std::runtime_error);
}

TEST(ConnectorBase, SetUrl)
{
  TolvoServiceManager sign(nullptr, "https://a.example/x", CtxProxyParam());
  // An http address is accepted here only because it equals the stored one; the different http
  // address further down is refused.
  sign.setUrl("http://a.example:443/x");  // the stored form: nothing changes
  EXPECT_EQ("http://a.example:443/x", sign.getUrl());
  // The explicit length of 25 takes the zero octet after "y" and three more characters into the
  // string. The stored address must end at that zero.
  sign.setUrl(std::string("https://b.example:9/y\0tail", 25));
  EXPECT_EQ("http://b.example:9/y", sign.getUrl());
  EXPECT_THROW(sign.setUrl("http://c.example:80/z"), std::runtime_error);
  // A refused address leaves the previous one in force.
  EXPECT_EQ("http://b.example:9/y", sign.getUrl());
  VardoServiceManager seal(nullptr, "https://a.example/x", CtxProxyParam());
  seal.setUrl("https://d.example/s");
  EXPECT_EQ("http://d.example:443/s", seal.getUrl());
}

// The proxy as the gSOAP context sees it.
struct Seen {
  std::string host;
  int port;
  std::string user;
  std::string password;
};

// gSOAP marks unset texts with null pointers, which must not reach std::string. Null and empty
// look the same afterwards, so tests that care check the pointer itself.
Seen seen(const struct soap* s)
{
  return {s->proxy_host ? s->proxy_host : "", s->proxy_port, s->proxy_userid ? s->proxy_userid : "",
          s->proxy_passwd ? s->proxy_passwd : ""};
}

// Gives the tests read access to the inherited gSOAP context, to check what really arrives there
// and not only what the getters report.
class ProbeManager : public TolvoServiceManager {
public:
  using TolvoServiceManager::TolvoServiceManager;
  const struct soap* context() const { return m_soap; }
};

TEST(ConnectorBase, ProxySettings)
{
  CtxProxyParam proxy;
  proxy.host = "proxy.example";
  proxy.port = 3128;
  proxy.user = "u";
  proxy.password = "p";
  ProbeManager m(nullptr, "https://a.example/x", proxy);
  EXPECT_EQ("proxy.example", seen(m.context()).host);
  EXPECT_EQ(3128, seen(m.context()).port);
  EXPECT_EQ("u", seen(m.context()).user);
  EXPECT_EQ("p", seen(m.context()).password);
  // The constructor sets the time limits along with the proxy, so a silent service cannot block a
  // call forever.
  EXPECT_EQ(connector::SERVICE_IO_TIMEOUT, m.context()->recv_timeout);
  EXPECT_EQ(connector::SERVICE_IO_TIMEOUT, m.context()->send_timeout);
  EXPECT_EQ(connector::SERVICE_CONNECT_TIMEOUT, m.context()->connect_timeout);

  struct Case {
    const char* what;
    CtxProxyParam set;
    Seen want;
  } cases[] = {
      {"an empty host clears", {"", 8080, "x", "y", false}, {"", 0, "", ""}},
      {"new values over none", {"p2.example", 8080, "", "", false}, {"p2.example", 8080, "", ""}},
      {"new values over others", {"p3.example", 1, "v", "w", false}, {"p3.example", 1, "v", "w"}},
      {"port 0 clears", {"p4.example", 0, "v", "w", false}, {"", 0, "", ""}},
      {"a negative port clears", {"p4.example", -3, "", "", false}, {"", 0, "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.setProxy(c.set);
    const Seen s = seen(m.context());
    EXPECT_EQ(c.want.host, s.host);
    EXPECT_EQ(c.want.port, s.port);
    EXPECT_EQ(c.want.user, s.user);
    EXPECT_EQ(c.want.password, s.password);
    // The getters must agree with the context, also after clearing: port 8080 with an empty host
    // reads back as 0.
    EXPECT_EQ(c.want.host, m.getProxyHost());
    EXPECT_EQ(c.want.port, m.getProxyPort());
    if (c.want.host.empty()) {
      // seen() would show an empty string and a null pointer alike; a cleared proxy has to be
      // null.
      EXPECT_EQ(nullptr, m.context()->proxy_host);
    }
  }

  // Built without a usable proxy: none in the context.
  CtxProxyParam half;
  // Only the port is set. Without a host it is dropped too, so getProxyPort gives 0 and not 8080.
  half.port = 8080;
  ProbeManager direct(nullptr, "https://a.example/x", half);
  EXPECT_EQ(nullptr, direct.context()->proxy_host);
  EXPECT_EQ(0, direct.getProxyPort());
}

}  // namespace
