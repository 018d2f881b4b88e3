// A network call of a context that waits on a silent server (it accepts and
// never answers) ends as soon as the context's calls are cancelled from
// another thread, long before its time-outs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "src/src/net/netmgr.h"
#include "src/src/net/srvdsc.h"
#include "src/src/tests/net/silent_server.h"

namespace {

using nettest::SilentServer;

// Far beyond the bound below: a call that is not cancelled would still wait.
constexpr long kLongTimeoutMs = 120000;
// A generous bound on the end of a cancelled call.
constexpr int kEndBoundMs = 10000;

class CallCancel : public ::testing::Test {
protected:
  CallCancel()
  {
    ctx.cfgManager.init(&ctx);
    ctx.cfgManager.setIntOpt(17, 120, true);
    ctx.cfgManager.setIntOpt(18, 0, true);
    ctx.netManager.timeoutMs = kLongTimeoutMs;
    ctx.netManager.totalTimeoutMs = kLongTimeoutMs;
    NetworkManager::cacheMgr.cleanCache();
  }
  ~CallCancel() override { NetworkManager::cacheMgr.cleanCache(); }

  MRVctx ctx;
};

struct Case {
  const char* name;
  // The query, on the silent server's port.
  std::function<CommonError(MRVctx&, int)> call;
};

const Case kCases[] = {
    {"HTTP GET",
     [](MRVctx& c, int port) {
       std::vector<char> body;
       return c.netManager.httpGet(("http://127.0.0.1:" + std::to_string(port) + "/crl").c_str(), body);
     }},
    {"HTTPS GET",
     [](MRVctx& c, int port) {
       std::vector<char> body;
       return c.netManager.httpGet(("https://127.0.0.1:" + std::to_string(port) + "/crl").c_str(), body);
     }},
    {"directory protocol",
     [](MRVctx& c, int port) {
       DistinguishedName issuer;
       EXPECT_TRUE(issuer.buildRfc2253("CN=Test CA,O=Example,C=PL", -1, false));
       ASNsequenceList<SignedCertRevList> crls;
       return c.netManager.queryForCRLDc("127.0.0.1", port, issuer, nullptr, crls);
     }},
    {"LDAP search",
     [](MRVctx& c, int port) {
       SrvDsc server;
       server.address = "127.0.0.1";
       server.port = port;
       server.ldapRootDn = "o=Example,c=PL";
       server.ldapFilter = "(objectClass=*)";
       ASNsequenceList<SignedCertRevList> crls;
       return c.netManager.queryForCRLLdap(&server, crls);
     }},
    {"LDAP bind",
     [](MRVctx& c, int port) {
       SrvDsc server;
       server.address = "127.0.0.1";
       server.port = port;
       server.user = "cn=reader,o=Example,c=PL";
       server.password = "reader";
       ASNsequenceList<SignedCertRevList> crls;
       return c.netManager.queryForCRLLdap(&server, crls);
     }},
};

}  // namespace

TEST_F(CallCancel, WaitOnASilentServerEndsAtTheCancel)
{
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ctx.callsCancelled.store(false);
    SilentServer server;
    ASSERT_GT(server.port(), 0);
    std::promise<CommonError> result;
    std::future<CommonError> done = result.get_future();
    std::thread worker([&] { result.set_value(c.call(ctx, server.port())); });
    const bool connected = server.waitForClient(kEndBoundMs);
    EXPECT_TRUE(connected);
    ctx.callsCancelled.store(true);
    const bool ended = done.wait_for(std::chrono::milliseconds(kEndBoundMs)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the call still waits after the cancel";
    // A worker that did not end is let go by the server's end.
    server.stop();
    worker.join();
    // A failure (which one depends on the wait the cancel met); the
    // interface turns it into the cancelled code.
    EXPECT_NE(done.get(), CE_OK);
  }
}

TEST_F(CallCancel, CallAfterTheCancelDoesNotWait)
{
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SilentServer server;
    ASSERT_GT(server.port(), 0);
    ctx.callsCancelled.store(true);
    std::promise<CommonError> result;
    std::future<CommonError> done = result.get_future();
    std::thread worker([&] { result.set_value(c.call(ctx, server.port())); });
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(kEndBoundMs)), std::future_status::ready);
    server.stop();
    worker.join();
    // A failure (which one depends on the wait the cancel met); the
    // interface turns it into the cancelled code.
    EXPECT_NE(done.get(), CE_OK);
    ctx.callsCancelled.store(false);
  }
}
