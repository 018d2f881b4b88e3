// The cloud clients' transport against the services' double: both TLS
// versions, session resumption on the next call, and the HTTP proxy tunnel
// through tinyproxy with and without BasicAuth.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/pkcs11/pkcs11impl/tests/cloud/pin_in_memory.h"
#include "src/pkcs11/pkcs11impl/tests/cloud/soapdoubles/cloud_double_launcher.h"
#include "src/src/net/soapcryptctx.h"
#include "src/pkcs11/pkcs11impl/cloud/tolvoconnector.h"
#include "src/pkcs11/pkcs11impl/cloud/vardoconnector.h"

// The clients serve the module alone: these run in the module's build,
// whose transport offers TLS 1.3.
#if defined(CLOUD_SERVICE_DOUBLE) && defined(SUITE_MODULE_BUILD)

namespace {

using connector::TolvoOpenSessionInfo;
using connector::TolvoServiceManager;
using connector::VardoServiceManager;

TEST(ConnectorTransport, Tls12And13WithResumption)
{
  ASSERT_TRUE(tlspeer::sessionPki().ok);
  tlspeer::SessionCore core;
  struct Case {
    const char* option;
    const char* version;
  } cases[] = {{"12", "TLSv1.2"}, {"13", "TLSv1.3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CloudServiceDouble service({"--tls", c.option});
    ASSERT_NE(0, service.port);
    TolvoServiceManager sign(&core.ctx, service.url("signEndpoint").c_str(), CtxProxyParam());
    VardoServiceManager seal(&core.ctx, service.url("signService").c_str(), CtxProxyParam());
    TolvoOpenSessionInfo info;
    ASSERT_EQ(0, sign.openSession("accept", "1234", nullptr, info)) << info.errorText;
    ASSERT_EQ(0, sign.openSession("accept", "1234", nullptr, info)) << info.errorText;
    std::string challenge, text;
    ASSERT_EQ(0, seal.getChellenge("k", challenge, &text)) << text;
    const std::vector<std::string> conns = service.lines("CONN ");
    ASSERT_EQ(3u, conns.size());
    EXPECT_EQ(std::string("version=") + c.version + " reused=0", conns[0]);
    // The second call of the same client resumes the first one's session
    // (with TLS 1.3 by the ticket that came with the first answer).
    EXPECT_EQ(std::string("version=") + c.version + " reused=1", conns[1]);
    // Another client has its own transport: a full handshake.
    EXPECT_EQ(std::string("version=") + c.version + " reused=0", conns[2]);
    for (const std::string& h : service.lines("HTTP "))
      EXPECT_EQ(0u, h.find("path=/sign")) << h;
  }
}

struct Tinyproxy {
  Tinyproxy(int target, const std::string& credentials)
  {
    {
      tlspeer::Socket probe = tlspeer::Socket::listenLoopback(port);
    }
    const std::string conf = dir.file("tinyproxy.conf");
    std::string text = "Port " + std::to_string(port) + "\nListen 127.0.0.1\nTimeout 20\nMaxClients 4\n"
                       "Allow 127.0.0.1\nConnectPort " + std::to_string(target) + "\nLogLevel Info\n";
    if (!credentials.empty())
      text += "BasicAuth " + credentials + "\n";
    suitetest::writeFile(conf, text);
    log = dir.file("tinyproxy.out");
    proc = std::make_unique<tlspeer::Process>(std::vector<std::string>{"tinyproxy", "-d", "-c", conf}, log);
    for (int i = 0; i < 100 && !ready; ++i) {
      tlspeer::Socket s = tlspeer::Socket::connectLoopback(port);
      ready = s.ok();
      if (!ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Tinyproxy() { proc->stop(); }
  suitetest::ScratchDir dir;
  std::string log;
  uint16_t port = 0;
  bool ready = false;
  std::unique_ptr<tlspeer::Process> proc;
};

CtxProxyParam proxyAt(int port, const std::string& user, const std::string& password)
{
  CtxProxyParam p;
  p.host = "127.0.0.1";
  p.port = port;
  p.user = user;
  p.password = password;
  return p;
}

// A log-in of the remote-signing client, straight and through the proxy
// tunnel, leaves no copy of its PIN in the process's writable memory,
// freed memory included.
TEST(ConnectorTransport, NoPinLeftStraightOrThroughTheProxy)
{
  ASSERT_TRUE(tlspeer::sessionPki().ok);
  tlspeer::SessionCore core;
  CloudServiceDouble service;
  ASSERT_NE(0, service.port);
  Tinyproxy proxy(service.port, "");
  ASSERT_TRUE(proxy.ready) << "tinyproxy did not start";
  const pinscan::MaskedPin pin;
  for (const bool tunnel : {false, true}) {
    SCOPED_TRACE(tunnel ? "through the proxy" : "straight");
    {
      TolvoServiceManager sign(&core.ctx, service.url("signEndpoint").c_str(),
                               tunnel ? proxyAt(proxy.port, "", "") : CtxProxyParam());
      std::string typed(20, '\0');
      pin.Into(reinterpret_cast<unsigned char*>(&typed[0]));
      TolvoOpenSessionInfo info;
      EXPECT_EQ(0, sign.openSession("accept", typed, nullptr, info)) << info.errorText;
      explicit_bzero(&typed[0], typed.size());
    }
    EXPECT_EQ(pinscan::pinFoundInMemory(pin.Forms()), std::vector<std::string>{});
  }
}

TEST(ConnectorTransport, ThroughTinyproxy)
{
  ASSERT_TRUE(tlspeer::sessionPki().ok);
  tlspeer::SessionCore core;
  CloudServiceDouble service;
  ASSERT_NE(0, service.port);
  {
    Tinyproxy proxy(service.port, "tester s3cret");
    ASSERT_TRUE(proxy.ready) << "tinyproxy did not start";
    TolvoServiceManager sign(&core.ctx, service.url("signEndpoint").c_str(),
                             proxyAt(proxy.port, "tester", "s3cret"));
    TolvoOpenSessionInfo info;
    ASSERT_EQ(0, sign.openSession("accept", "1234", nullptr, info)) << info.errorText;
    EXPECT_EQ("int-accept", info.internalId);
    VardoServiceManager seal(&core.ctx, service.url("signService").c_str(), CtxProxyParam());
    seal.setProxy(proxyAt(proxy.port, "tester", "s3cret"));
    std::string challenge, text;
    ASSERT_EQ(0, seal.getChellenge("k", challenge, &text)) << text;
    EXPECT_EQ("challenge-k", challenge);

    // Wrong credentials: the tunnel stays shut and the call fails.
    sign.setProxy(proxyAt(proxy.port, "tester", "wrong"));
    const std::size_t before = service.lines().size();
    EXPECT_NE(0, sign.openSession("accept", "1234", nullptr, info));
    EXPECT_EQ(before, service.lines().size());
    // Cleared: the next request goes direct.
    sign.setProxy(CtxProxyParam());
    EXPECT_EQ(0, sign.openSession("direct", "1234", nullptr, info)) << info.errorText;
  }
  {
    Tinyproxy open(service.port, "");
    ASSERT_TRUE(open.ready);
    TolvoServiceManager sign(&core.ctx, service.url("signEndpoint").c_str(), proxyAt(open.port, "", ""));
    TolvoOpenSessionInfo info;
    ASSERT_EQ(0, sign.openSession("open-proxy", "1234", nullptr, info)) << info.errorText;
  }
  // Inside the tunnel the service sees an origin-form request and no proxy
  // credentials.
  const std::vector<std::string> heads = service.lines("HTTP ");
  ASSERT_EQ(4u, heads.size());
  EXPECT_EQ("path=/signEndpoint proxyauth=0 action=urn:openSignSession", heads[0]);
  EXPECT_EQ("path=/signService proxyauth=0 action=", heads[1]);
  EXPECT_EQ("path=/signEndpoint proxyauth=0 action=urn:openSignSession", heads[2]);
  EXPECT_EQ("path=/signEndpoint proxyauth=0 action=urn:openSignSession", heads[3]);
}

}  // namespace

#endif
