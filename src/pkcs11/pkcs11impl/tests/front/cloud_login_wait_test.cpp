// The remote-signing login's wait for the phone's approval through the module
// front, against the cloud services' double whose device "hold" is never
// approved: the wait lets the module's lock go, so another thread's calls
// (even a whole login of another token) go on meanwhile, and a close of the
// session or the slot, or C_Finalize, ends the wait at once with
// CKR_FUNCTION_CANCELED; the module works on after it. A signature the
// service stalls on holds no lock either, and C_Finalize ends it; so do the
// seal service's log-in, signature and session close.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <stdsoap2.h>

#include "src/pkcs11/pkcs11impl/cloud/tolvoconnector.h"
#include "src/pkcs11/pkcs11impl/front/app.h"
#include "src/pkcs11/pkcs11impl/tests/cloud/cloud_fixture.h"
#include "src/pkcs11/pkcs11impl/tests/cloud/pin_in_memory.h"
#include "src/pkcs11/pkcs11impl/tests/cloud/soapdoubles/cloud_double_launcher.h"
#include "src/pkcs11/pkcs11impl/tests/front/scripted_slots.h"

#ifdef CLOUD_SERVICE_DOUBLE

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t)
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

CK_RV createMutex(CK_VOID_PTR_PTR out)
{
  *out = new std::mutex;
  return CKR_OK;
}
CK_RV destroyMutex(CK_VOID_PTR m)
{
  delete static_cast<std::mutex*>(m);
  return CKR_OK;
}
CK_RV lockMutex(CK_VOID_PTR m)
{
  static_cast<std::mutex*>(m)->lock();
  return CKR_OK;
}
CK_RV unlockMutex(CK_VOID_PTR m)
{
  static_cast<std::mutex*>(m)->unlock();
  return CKR_OK;
}

// The cloud slots after the two scripted card slots.
constexpr CK_SLOT_ID kHeld = 2;       // device "hold": the approval never comes
constexpr CK_SLOT_ID kApproving = 3;  // device "accept": approved at the first poll
// Long enough that a login sleeping through its pause, or a call waiting for
// a lock held across it, shows against the one second a cancel may take.
constexpr long kPollSeconds = 5;

class CloudLoginWait : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_NO_FATAL_FAILURE(serve({"--polls", "1", "--count", "200"}, "hold", "Held"));
    script() = SlotScript();
  }
  // Starts the service double with these options and names it in the
  // configuration with two tokens: one whose log-in the double answers by
  // `mode` under `label`, and one it approves.
  void serve(std::vector<std::string> options, const char* mode, const char* label)
  {
    tlspeer::SessionPki& pki = tlspeer::sessionPki();
    ASSERT_TRUE(pki.ok);
    service.reset(new CloudServiceDouble(std::move(options)));
    ASSERT_NE(service->port, 0);
    std::string crt = suitetest::runCommand("openssl base64 -A -in '" + pki.file("srv-rsa.der") + "'");
    while (!crt.empty() && crt.back() == '\n') crt.pop_back();
    suitetest::writeFile(path, "[KarvenCloud]\nNO_NET = 1\n[tolvo]\nURL = \"" + service->url("sign") +
                                   "\"\nTLS_CERT = \"" + pki.file("root.pem") + "\"\n" +
                                   cloudtest::signToken(mode, crt, label) +
                                   cloudtest::signToken("accept", crt, "Approving"));
  }
  void TearDown() override
  {
    if (app) app->Finalize(nullptr);
  }

  void start(bool osLocking)
  {
    args = CK_C_INITIALIZE_ARGS{};
    if (osLocking) {
      args.flags = CKF_OS_LOCKING_OK;
    } else {
      args.CreateMutex = &createMutex;
      args.DestroyMutex = &destroyMutex;
      args.LockMutex = &lockMutex;
      args.UnlockMutex = &unlockMutex;
    }
    app.reset(new CPkcs11App(&makeScriptedManager));
    ASSERT_EQ(app->Initialize(&args), CKR_OK);
    app->SetCloudConfigurationPath(path.c_str());
    relist();
  }
  void relist()
  {
    CK_ULONG n = 0;
    ASSERT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
    ASSERT_EQ(n, 4u);
    app->GetCloudManager().sessionPollInterval = kPollSeconds;
  }
  CK_SESSION_HANDLE open(CK_SLOT_ID slot)
  {
    CK_SESSION_HANDLE h = 0;
    EXPECT_EQ(app->OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_OK);
    return h;
  }
  CK_RV login(CK_SESSION_HANDLE h)
  {
    CK_UTF8CHAR pin[] = "1234";
    return app->Login(h, CKU_USER, pin, 4);
  }
  int polls(const std::string& id) const
  {
    int n = 0;
    for (const std::string& line : service->lines())
      n += line.rfind("getSignSession sessionId=" + id + " poll=", 0) == 0;
    return n;
  }
  // Waits until the service has been polled for `id` at least once.
  bool polled(const std::string& id)
  {
    const Clock::time_point from = Clock::now();
    while (polls(id) == 0) {
      if (msSince(from) > 20000) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::unique_ptr<CloudServiceDouble> service;
  suitetest::ScratchDir dir;
  std::string path = dir.file("cloud.ini");
  CK_C_INITIALIZE_ARGS args{};
  std::unique_ptr<CPkcs11App> app;
};

// A login waits for an approval that never comes. Meanwhile another thread
// reads a session, lists the slots (which rebuilds the cloud slots) and logs
// in to the other token, none of them held up by the waiting login; then
// each way of ending the wait ends it within a second, with no further poll,
// and the approving token still logs in afterwards.
TEST_F(CloudLoginWait, WaitLetsOtherCallsGoAndEndsAtOnceWhenCancelled)
{
  struct Case {
    const char* name;
    bool osLocking;
    std::function<CK_RV(CPkcs11App&, CK_SESSION_HANDLE)> cancel;
    bool finalizes;
  } const cases[] = {
      {"C_CloseSession of the waiting session", true,
       [](CPkcs11App& a, CK_SESSION_HANDLE h) { return a.CloseSession(h); }, false},
      {"C_CloseSession under the application's mutex callbacks", false,
       [](CPkcs11App& a, CK_SESSION_HANDLE h) { return a.CloseSession(h); }, false},
      {"C_CloseAllSessions of its slot", true,
       [](CPkcs11App& a, CK_SESSION_HANDLE) { return a.CloseAllSessions(kHeld); }, false},
      {"C_Finalize", true, [](CPkcs11App& a, CK_SESSION_HANDLE) { return a.Finalize(nullptr); }, true},
      {"C_Finalize under the application's mutex callbacks", false,
       [](CPkcs11App& a, CK_SESSION_HANDLE) { return a.Finalize(nullptr); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(start(c.osLocking));
    const CK_SESSION_HANDLE waiting = open(kHeld);
    const CK_SESSION_HANDLE other = open(kApproving);
    const int pollsBefore = polls("int-hold");
    std::atomic<bool> ended{false};
    std::atomic<CK_RV> rv{CKR_OK};
    Clock::time_point endedAt;
    std::thread worker([&] {
      rv = login(waiting);
      endedAt = Clock::now();
      ended = true;
    });
    const bool inWait = [&] {
      const Clock::time_point from = Clock::now();
      while (polls("int-hold") == pollsBefore && !ended)
        if (msSince(from) > 20000)
          return false;
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return !ended.load();
    }();
    if (!inWait) {
      worker.join();
      FAIL() << "the login did not wait for the approval: " << rv.load() << "\n"
             << suitetest::readFile<std::string>(service->log);
    }

    Clock::time_point t = Clock::now();
    CK_SESSION_INFO info{};
    EXPECT_EQ(app->GetSessionInfo(other, &info), CKR_OK);
    EXPECT_LT(msSince(t), 1000) << "a session read waited for the login";
    t = Clock::now();
    CK_ULONG n = 0;
    EXPECT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_LT(msSince(t), 1000) << "the slot listing waited for the login";
    t = Clock::now();
    EXPECT_EQ(login(other), CKR_OK);
    EXPECT_LT(msSince(t), 3000) << "the other token's login waited for the first";
    EXPECT_EQ(app->GetSessionInfo(other, &info), CKR_OK);
    EXPECT_EQ(info.state, CKS_RO_USER_FUNCTIONS);
    EXPECT_FALSE(ended) << "the held login ended on its own";

    const int pollsAtCancel = polls("int-hold");
    const Clock::time_point cancelledAt = Clock::now();
    EXPECT_EQ(c.cancel(*app, waiting), CKR_OK);
    worker.join();
    const long long took = std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - cancelledAt).count();
    EXPECT_LT(took, 1000) << "the login ended " << took << " ms after the cancel";
    EXPECT_EQ(rv.load(), CKR_FUNCTION_CANCELED);
    EXPECT_EQ(polls("int-hold"), pollsAtCancel) << "the service was polled after the cancel";

    // The module works on: the approving token logs in.
    if (c.finalizes) {
      ASSERT_EQ(app->Initialize(&args), CKR_OK);
      ASSERT_NO_FATAL_FAILURE(relist());
    }
    const CK_SESSION_HANDLE again = open(kApproving);
    EXPECT_EQ(login(again), CKR_OK);
    EXPECT_EQ(app->Finalize(nullptr), CKR_OK);
    app.reset();
  }
}

// Slots listed anew while a login waits keep the login: once the approval
// comes, the rebuilt slot holds the service session and every session of it
// is logged in.
TEST_F(CloudLoginWait, ApprovalAfterTheSlotsWereListedAnew)
{
  service.reset(new CloudServiceDouble({"--polls", "2", "--count", "200"}));
  ASSERT_NE(service->port, 0);
  std::string text = suitetest::readFile<std::string>(path);
  const std::size_t url = text.find("URL = \"");
  const std::size_t end = text.find('"', url + 7);
  text.replace(url + 7, end - url - 7, service->url("sign"));
  suitetest::writeFile(path, text);
  ASSERT_NO_FATAL_FAILURE(start(true));
  app->GetCloudManager().sessionPollInterval = 1;
  const CK_SESSION_HANDLE h = open(kApproving);
  std::atomic<CK_RV> rv{CKR_GENERAL_ERROR};
  std::thread worker([&] { rv = login(h); });
  ASSERT_TRUE(polled("int-accept")) << suitetest::readFile<std::string>(service->log);
  CK_ULONG n = 0;
  EXPECT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
  const CK_SESSION_HANDLE second = open(kApproving);
  worker.join();
  EXPECT_EQ(rv.load(), CKR_OK);
  EXPECT_EQ(polls("int-accept"), 2);
  EXPECT_EQ(app->GetCloudManager().getSlot(kApproving)->sessionId, "hsm-int-accept");
  CK_SESSION_INFO info{};
  ASSERT_EQ(app->GetSessionInfo(second, &info), CKR_OK);
  EXPECT_EQ(info.state, CKS_RO_USER_FUNCTIONS);
}

// The service stalls on the login's openSignSession (until the test lets it
// go). Meanwhile the module answers other calls, and a close of the login's
// session or slot cancels the login at once, while the service still holds
// the request; the session the service opened for the login (its answer
// names it) is closed there, and nothing of the login is polled.
TEST_F(CloudLoginWait, StalledServiceCallHoldsNoLockAndCancelEndsIt)
{
  struct Case {
    const char* name;
    std::function<CK_RV(CPkcs11App&, CK_SESSION_HANDLE)> cancel;
  } const cases[] = {
      {"C_CloseSession", [](CPkcs11App& a, CK_SESSION_HANDLE h) { return a.CloseSession(h); }},
      {"C_CloseAllSessions", [](CPkcs11App& a, CK_SESSION_HANDLE) { return a.CloseAllSessions(kHeld); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string release = dir.file("release");
    std::remove(release.c_str());
    ASSERT_NO_FATAL_FAILURE(serve({"--polls", "1", "--count", "200", "--release", release}, "stall", "Stalled"));
    ASSERT_NO_FATAL_FAILURE(start(true));
    const CK_SESSION_HANDLE stalled = open(kHeld);
    const CK_SESSION_HANDLE other = open(kApproving);
    std::atomic<bool> ended{false};
    std::atomic<CK_RV> rv{CKR_OK};
    std::thread worker([&] {
      rv = login(stalled);
      ended = true;
    });
    // Lets the service go and the login end, also when a check fails.
    struct Release {
      const std::string& file;
      std::thread& worker;
      CPkcs11App& app;
      ~Release()
      {
        if (!worker.joinable()) return;
        app.CloseAllSessions(kHeld);
        suitetest::writeFile(file, "go");
        worker.join();
      }
    } releaseAtEnd{release, worker, *app};
    ASSERT_FALSE(tlspeer::waitForLine(service->log, "STALLED", 20000).empty())
      << suitetest::readFile<std::string>(service->log);

    CK_SESSION_INFO info{};
    EXPECT_EQ(app->GetSessionInfo(other, &info), CKR_OK);
    EXPECT_EQ(app->GetSessionInfo(stalled, &info), CKR_OK);
    EXPECT_EQ(info.state, CKS_RO_PUBLIC_SESSION);
    CK_ULONG n = 0;
    EXPECT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
    EXPECT_EQ(n, 4u);
    // The calls above came back while the service still held the login.
    EXPECT_TRUE(service->lines("RELEASED ").empty()) << "the calls waited for the stalled login";
    EXPECT_FALSE(ended);

    EXPECT_EQ(c.cancel(*app, stalled), CKR_OK);
    // Without the release the service holds the request for 30 s, and a
    // login that waited for it ends only after its "RELEASED time".
    worker.join();
    EXPECT_EQ(rv.load(), CKR_FUNCTION_CANCELED);
    EXPECT_TRUE(service->lines("RELEASED ").empty()) << "the cancelled login waited for the service's answer";
    suitetest::writeFile(release, "go");
    EXPECT_FALSE(tlspeer::waitForLine(service->log, "REQUEST closeSignSession", 20000).empty())
      << suitetest::readFile<std::string>(service->log);
    EXPECT_EQ(service->lines("REQUEST closeSignSession "), std::vector<std::string>{"sessionHsmId=int-stall"})
      << suitetest::readFile<std::string>(service->log);
    EXPECT_EQ(polls("int-stall"), 0) << "the cancelled login polled the service";

    // The module works on: the other token logs in. No copy of the PIN is
    // left in the client's buffers by the cancelled login or this one.
    EXPECT_EQ(login(other), CKR_OK);
    const soap* runtime = app->GetCloudManager().signServer->getRuntime();
    for (const std::string& area : {std::string(runtime->buf, sizeof runtime->buf),
                                   std::string(runtime->msgbuf, sizeof runtime->msgbuf),
                                   std::string(runtime->tmpbuf, sizeof runtime->tmpbuf)})
      EXPECT_EQ(area.find("1234"), std::string::npos);
    EXPECT_EQ(app->Finalize(nullptr), CKR_OK);
    app.reset();
  }
}

// The service stalls on the signature (until the test lets it go). Meanwhile
// the module answers the other slot's session, the signing slot's other
// session and the slot list; then the signature either completes, or finds
// its session closed, or is ended by C_Finalize, which returns while the
// service still holds the call (the module aborts it) and leaves the module
// to be initialised again.
TEST_F(CloudLoginWait, StalledSignatureHoldsNoLockAndFinalizeEndsIt)
{
  enum class End { Release, CloseSession, Finalize };
  struct Case {
    const char* name;
    End end;
    CK_RV rv;
  } const cases[] = {
      {"the service answers", End::Release, CKR_OK},
      {"C_CloseSession of the signing session", End::CloseSession, CKR_SESSION_HANDLE_INVALID},
      {"C_Finalize", End::Finalize, CKR_SESSION_HANDLE_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string release = dir.file("release");
    std::remove(release.c_str());
    ASSERT_NO_FATAL_FAILURE(serve({"--polls", "1", "--count", "200", "--release", release}, "signstall", "Stalled"));
    ASSERT_NO_FATAL_FAILURE(start(true));
    app->GetCloudManager().serviceCallGrace = std::chrono::milliseconds(200);
    const CK_SESSION_HANDLE signing = open(kHeld);
    const CK_SESSION_HANDLE sibling = open(kHeld);
    const CK_SESSION_HANDLE other = open(kApproving);
    ASSERT_EQ(login(signing), CKR_OK) << suitetest::readFile<std::string>(service->log);
    CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
    CK_ATTRIBUTE t{CKA_CLASS, &cls, sizeof cls};
    ASSERT_EQ(app->FindObjectsInit(signing, &t, 1), CKR_OK);
    CK_OBJECT_HANDLE key = 0;
    CK_ULONG found = 0;
    ASSERT_EQ(app->FindObjects(signing, &key, 1, &found), CKR_OK);
    ASSERT_EQ(app->FindObjectsFinal(signing), CKR_OK);
    ASSERT_EQ(found, 1u);
    CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
    ASSERT_EQ(app->SignInit(signing, &m, key), CKR_OK);

    unsigned char data[3] = {0x01, 0x02, 0x03};
    std::vector<unsigned char> sig(1024);
    CK_ULONG sigLen = sig.size();
    std::atomic<CK_RV> rv{CKR_GENERAL_ERROR};
    std::thread worker([&] { rv = app->Sign(signing, data, sizeof data, sig.data(), &sigLen); });
    // Lets the service go and the signature end, also when a check fails.
    struct Release {
      const std::string& file;
      std::thread& worker;
      ~Release()
      {
        suitetest::writeFile(file, "go");
        if (worker.joinable()) worker.join();
      }
    } releaseAtEnd{release, worker};
    ASSERT_FALSE(tlspeer::waitForLine(service->log, "STALLED signNoVerify", 20000).empty())
      << suitetest::readFile<std::string>(service->log);

    CK_SESSION_INFO info{};
    EXPECT_EQ(app->GetSessionInfo(other, &info), CKR_OK);
    EXPECT_EQ(info.slotID, kApproving);
    EXPECT_EQ(app->GetSessionInfo(sibling, &info), CKR_OK);
    EXPECT_EQ(info.state, CKS_RO_USER_FUNCTIONS);
    CK_ULONG n = 0;
    EXPECT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
    EXPECT_EQ(n, 4u);
    // The calls above came back while the service still held the signature.
    EXPECT_TRUE(service->lines("RELEASED ").empty()) << "the calls waited for the stalled signature";

    switch (c.end) {
      case End::Release:
        suitetest::writeFile(release, "go");
        break;
      case End::CloseSession:
        EXPECT_EQ(app->CloseSession(signing), CKR_OK);
        EXPECT_TRUE(service->lines("RELEASED ").empty()) << "C_CloseSession waited for the stalled signature";
        suitetest::writeFile(release, "go");
        break;
      case End::Finalize:
        EXPECT_EQ(app->Finalize(nullptr), CKR_OK);
        EXPECT_TRUE(service->lines("RELEASED ").empty()) << "C_Finalize waited for the service to answer";
        // The slot's service session, which the aborted call left open, is
        // closed at the service before C_Finalize returns.
        EXPECT_EQ(service->lines("REQUEST closeSignSession "),
                  std::vector<std::string>{"sessionHsmId=hsm-int-signstall"})
          << suitetest::readFile<std::string>(service->log);
        break;
    }
    worker.join();
    EXPECT_EQ(rv.load(), c.rv);
    if (c.end == End::Release && rv.load() == CKR_OK) {
      // The service's key recovers the data from the signature.
      ASSERT_LE(sigLen, sig.size());
      const std::string sigFile = dir.file("sig.bin"), recovered = dir.file("recovered.bin");
      suitetest::writeFile(sigFile, std::string(sig.begin(), sig.begin() + static_cast<long>(sigLen)));
      suitetest::runCommand("openssl pkeyutl -verifyrecover -inkey '" + tlspeer::sessionPki().file("srv-rsa.key") + "' -in '" +
                            sigFile + "' -out '" + recovered + "'");
      EXPECT_EQ(suitetest::readFile<std::string>(recovered), std::string("\x01\x02\x03"));
    }
    suitetest::writeFile(release, "go");

    // The module works on: the other token logs in and signs.
    if (c.end == End::Finalize) {
      ASSERT_EQ(app->Initialize(&args), CKR_OK);
      ASSERT_NO_FATAL_FAILURE(relist());
    }
    const CK_SESSION_HANDLE again = open(kApproving);
    EXPECT_EQ(login(again), CKR_OK) << suitetest::readFile<std::string>(service->log);
    EXPECT_EQ(app->Finalize(nullptr), CKR_OK);
    app.reset();
  }
}

// While the service stalls on a signature, the proxy settings change and the
// slot's held session is checked: neither waits for the call in flight. The
// signature, sent before, completes; the new proxy is the client's once it
// has ended.
TEST_F(CloudLoginWait, StalledSignatureHoldsUpNeitherProxyNorSessionCheck)
{
  const std::string release = dir.file("release");
  std::remove(release.c_str());
  ASSERT_NO_FATAL_FAILURE(serve({"--polls", "1", "--count", "200", "--release", release}, "signstall", "Stalled"));
  ASSERT_NO_FATAL_FAILURE(start(true));
  const CK_SESSION_HANDLE signing = open(kHeld);
  ASSERT_EQ(login(signing), CKR_OK) << suitetest::readFile<std::string>(service->log);
  CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
  CK_ATTRIBUTE t{CKA_CLASS, &cls, sizeof cls};
  ASSERT_EQ(app->FindObjectsInit(signing, &t, 1), CKR_OK);
  CK_OBJECT_HANDLE key = 0;
  CK_ULONG found = 0;
  ASSERT_EQ(app->FindObjects(signing, &key, 1, &found), CKR_OK);
  ASSERT_EQ(app->FindObjectsFinal(signing), CKR_OK);
  ASSERT_EQ(found, 1u);
  CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
  ASSERT_EQ(app->SignInit(signing, &m, key), CKR_OK);
  novaricloud::CPkcs11ColudManager& mgr = app->GetCloudManager();
  auto slot = mgr.getSlot(kHeld);
  ASSERT_NE(slot, mgr.slots.end());
  // With the client free the service confirms the held session.
  EXPECT_TRUE(mgr.hasValidSession(*slot, "1234"));
  const size_t asked = service->lines("REQUEST getSignSession sessionId=hsm-").size();
  EXPECT_EQ(asked, 1u);
  unsigned char data[3] = {0x01, 0x02, 0x03};
  std::vector<unsigned char> sig(1024);
  CK_ULONG sigLen = sig.size();
  std::atomic<CK_RV> rv{CKR_GENERAL_ERROR};
  std::thread worker([&] { rv = app->Sign(signing, data, sizeof data, sig.data(), &sigLen); });
  struct Release {
    const std::string& file;
    std::thread& worker;
    ~Release()
    {
      suitetest::writeFile(file, "go");
      if (worker.joinable()) worker.join();
    }
  } releaseAtEnd{release, worker};
  ASSERT_FALSE(tlspeer::waitForLine(service->log, "STALLED signNoVerify", 20000).empty())
    << suitetest::readFile<std::string>(service->log);

  EXPECT_EQ(app->KARVEN_PKCS_CLOUD_SetRemoteProxy("proxy.local", 11, 3128, "u", 1, "p", 1), CKR_OK);
  // The service is not asked while the client is busy.
  EXPECT_FALSE(mgr.hasValidSession(*slot, "1234"));
  EXPECT_TRUE(service->lines("RELEASED ").empty()) << "the calls waited for the stalled signature";
  EXPECT_EQ(service->lines("REQUEST getSignSession sessionId=hsm-").size(), asked);

  suitetest::writeFile(release, "go");
  worker.join();
  EXPECT_EQ(rv.load(), CKR_OK) << suitetest::readFile<std::string>(service->log);
  EXPECT_EQ(mgr.signServer->getProxyHost(), "proxy.local");
  EXPECT_EQ(mgr.signServer->getProxyPort(), 3128);
  EXPECT_EQ(app->Finalize(nullptr), CKR_OK);
  app.reset();
}

// A dynamic token's signature stalls at the service; a new dynamic token is
// set meanwhile, which closes the slot's sessions and, with forceSignLogout,
// its service session. That close waits for the signature without the
// module's lock: the module answers meanwhile, and the close reaches the
// service once the signature has ended.
TEST_F(CloudLoginWait, NewDynamicTokenWaitsForAStalledSignatureWithoutTheLock)
{
  const std::string release = dir.file("release");
  std::remove(release.c_str());
  ASSERT_NO_FATAL_FAILURE(serve({"--polls", "1", "--count", "200", "--release", release}, "signstall", "Stalled"));
  tlspeer::SessionPki& pki = tlspeer::sessionPki();
  // A listed token makes the file usable; dynamic mode shows only the token
  // set through the call.
  std::string b64 = suitetest::runCommand("openssl base64 -A -in '" + pki.file("srv-rsa.der") + "'");
  while (!b64.empty() && b64.back() == '\n') b64.pop_back();
  suitetest::writeFile(path, "[KarvenCloud]\nNO_NET = 1\nONLY_DYNAMIC_DEV_ID = 1\n[tolvo]\nURL = \"" +
                                 service->url("sign") + "\"\nTLS_CERT = \"" + pki.file("root.pem") + "\"\n" +
                                 cloudtest::signToken("listed", b64));
  const std::string der = suitetest::readFile<std::string>(pki.file("srv-rsa.der"));
  const unsigned char* crt = reinterpret_cast<const unsigned char*>(der.data());
  args = CK_C_INITIALIZE_ARGS{};
  args.flags = CKF_OS_LOCKING_OK;
  app.reset(new CPkcs11App(&makeScriptedManager));
  ASSERT_EQ(app->Initialize(&args), CKR_OK);
  app->SetCloudConfigurationPath(path.c_str());
  CK_ULONG n = 0;
  ASSERT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
  ASSERT_EQ(app->KARVEN_PKCS_CLOUD_SetTolvoParams("signstall", 9, crt, der.size()), CKR_OK);
  ASSERT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
  ASSERT_EQ(n, 3u);
  app->GetCloudManager().forceSignLogout = true;
  const CK_SESSION_HANDLE signing = open(kHeld);
  ASSERT_EQ(login(signing), CKR_OK) << suitetest::readFile<std::string>(service->log);
  CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
  CK_ATTRIBUTE t{CKA_CLASS, &cls, sizeof cls};
  ASSERT_EQ(app->FindObjectsInit(signing, &t, 1), CKR_OK);
  CK_OBJECT_HANDLE key = 0;
  CK_ULONG found = 0;
  ASSERT_EQ(app->FindObjects(signing, &key, 1, &found), CKR_OK);
  ASSERT_EQ(app->FindObjectsFinal(signing), CKR_OK);
  ASSERT_EQ(found, 1u);
  CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
  ASSERT_EQ(app->SignInit(signing, &m, key), CKR_OK);
  unsigned char data[3] = {0x01, 0x02, 0x03};
  std::vector<unsigned char> sig(1024);
  CK_ULONG sigLen = sig.size();
  std::atomic<CK_RV> signRv{CKR_GENERAL_ERROR}, setRv{CKR_GENERAL_ERROR};
  std::thread signer([&] { signRv = app->Sign(signing, data, sizeof data, sig.data(), &sigLen); });
  std::thread setter;
  struct Release {
    const std::string& file;
    std::thread& a;
    std::thread& b;
    ~Release()
    {
      suitetest::writeFile(file, "go");
      if (a.joinable()) a.join();
      if (b.joinable()) b.join();
    }
  } releaseAtEnd{release, signer, setter};
  ASSERT_FALSE(tlspeer::waitForLine(service->log, "STALLED signNoVerify", 20000).empty())
    << suitetest::readFile<std::string>(service->log);

  setter = std::thread([&] { setRv = app->KARVEN_PKCS_CLOUD_SetTolvoParams("signstall", 9, crt, der.size()); });
  // The new token's call has closed the slot's sessions (under the lock)
  // and waits for the client; this call and the slot list answer meanwhile.
  CK_SESSION_INFO info{};
  const Clock::time_point from = Clock::now();
  while (app->GetSessionInfo(signing, &info) == CKR_OK && msSince(from) < 20000)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(app->GetSessionInfo(signing, &info), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
  EXPECT_TRUE(service->lines("RELEASED ").empty()) << "the module waited for the stalled signature";
  EXPECT_TRUE(service->lines("REQUEST closeSignSession ").empty());

  suitetest::writeFile(release, "go");
  signer.join();
  setter.join();
  EXPECT_EQ(signRv.load(), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(setRv.load(), CKR_OK);
  EXPECT_EQ(service->lines("REQUEST closeSignSession "), std::vector<std::string>{"sessionHsmId=hsm-int-signstall"})
    << suitetest::readFile<std::string>(service->log);
  EXPECT_EQ(app->Finalize(nullptr), CKR_OK);
  app.reset();
}

// The seal service stalls on one call (until the test lets it go): the
// log-in, the signature, or the close of the slot's session when
// C_CloseAllSessions ends the slot's sessions with forceSignLogout set; or
// the remote-signing service stalls on that close.
// Meanwhile the module answers the other slot's session, the seal slot's
// other session and the slot list; then the call either ends when the
// service answers, or C_Finalize returns while the service still holds it
// (the module aborts it), and the module works on.
TEST_F(CloudLoginWait, StalledSealCallsHoldNoLockAndFinalizeEndsThem)
{
  // The approving remote-signing token, then the seal token.
  constexpr CK_SLOT_ID kSigning = 2;
  constexpr CK_SLOT_ID kSeal = 3;
  enum class Call { Login, Sign, CloseAll };
  struct Row {
    const char* name;
    CK_SLOT_ID slot;      // of the stalled call
    const char* signDev;  // the remote-signing token's device
    const char* keyId;    // the seal token's key
    const char* stalled;  // the double's line when the call waits
    Call call;
    const char* held;     // the service session the slot holds after the log-in
  } const rows[] = {
      {"seal log-in", kSeal, "accept", "sealstall", "STALLED CSCreateSignSession", Call::Login, "sess-sealstall"},
      {"seal signature", kSeal, "accept", "signstall", "STALLED CSSignDigest", Call::Sign, "sess-signstall"},
      {"C_CloseAllSessions of the seal slot", kSeal, "accept", "closestall", "STALLED CSCloseSignSession",
       Call::CloseAll, "sess-closestall"},
      {"C_CloseAllSessions of the remote-signing slot", kSigning, "closestall", "key1", "STALLED closeSignSession",
       Call::CloseAll, "hsm-int-closestall"},
  };
  struct End {
    const char* name;
    bool finalize;
  } const ends[] = {{"the service answers", false}, {"C_Finalize", true}};
  for (const Row& row : rows) {
    for (const End& e : ends) {
      SCOPED_TRACE(std::string(row.name) + ", " + e.name);
      const std::string release = dir.file("release");
      std::remove(release.c_str());
      service.reset(new CloudServiceDouble({"--polls", "1", "--count", "200", "--release", release}));
      ASSERT_NE(service->port, 0);
      tlspeer::SessionPki& pki = tlspeer::sessionPki();
      std::string crt = suitetest::runCommand("openssl base64 -A -in '" + pki.file("srv-rsa.der") + "'");
      while (!crt.empty() && crt.back() == '\n') crt.pop_back();
      // The seal password, kept encrypted under the PIN, and the signed
      // authentication token in its folder.
      suitetest::ScratchDir tokens;
      suitetest::writeFile(tokens.file("NovariCloudShered"), "c2VhbC10b2tlbg==");
      chmod(tokens.file("NovariCloudShered").c_str(), 0600);
      const std::string pin = "1234";
      const std::string pwd = novaricloud::CPkcs11ColudManager().getSealPasswordEncrypted(
          reinterpret_cast<const unsigned char*>(pin.data()), pin.size(), "00112233445566778899AABBCCDDEEFF");
      suitetest::writeFile(path, "[KarvenCloud]\nNO_NET = 1\n[tolvo]\nURL = \"" + service->url("sign") +
                                     "\"\nTLS_CERT = \"" + pki.file("root.pem") + "\"\n[vardo]\nURL = \"" +
                                     service->url("seal") + "\"\nTLS_CERT = \"" + pki.file("root.pem") + "\"\n" +
                                     cloudtest::signToken(row.signDev, crt, "Approving") +
                                     cloudtest::sealToken(row.keyId, crt, pwd, tokens.path()));
      ASSERT_NO_FATAL_FAILURE(start(true));
      app->GetCloudManager().serviceCallGrace = std::chrono::milliseconds(200);
      app->GetCloudManager().forceSignLogout = row.call == Call::CloseAll;
      const CK_SLOT_ID otherSlot = row.slot == kSeal ? kSigning : kSeal;
      const CK_SESSION_HANDLE sealing = open(row.slot);
      const CK_SESSION_HANDLE sibling = open(row.slot);
      const CK_SESSION_HANDLE other = open(otherSlot);
      unsigned char data[3] = {0x01, 0x02, 0x03};
      std::vector<unsigned char> sig(1024);
      CK_ULONG sigLen = sig.size();
      if (row.call != Call::Login) {
        ASSERT_EQ(login(sealing), CKR_OK) << suitetest::readFile<std::string>(service->log);
        ASSERT_EQ(app->GetCloudManager().getSlot(row.slot)->sessionId, row.held);
      }
      if (row.call == Call::Sign) {
        CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
        CK_ATTRIBUTE t{CKA_CLASS, &cls, sizeof cls};
        ASSERT_EQ(app->FindObjectsInit(sealing, &t, 1), CKR_OK);
        CK_OBJECT_HANDLE key = 0;
        CK_ULONG found = 0;
        ASSERT_EQ(app->FindObjects(sealing, &key, 1, &found), CKR_OK);
        ASSERT_EQ(app->FindObjectsFinal(sealing), CKR_OK);
        ASSERT_EQ(found, 1u);
        CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
        ASSERT_EQ(app->SignInit(sealing, &m, key), CKR_OK);
      }

      std::atomic<CK_RV> rv{CKR_GENERAL_ERROR};
      std::thread worker([&] {
        switch (row.call) {
          case Call::Login:
            rv = login(sealing);
            break;
          case Call::Sign:
            rv = app->Sign(sealing, data, sizeof data, sig.data(), &sigLen);
            break;
          case Call::CloseAll:
            rv = app->CloseAllSessions(row.slot);
            break;
        }
      });
      struct Release {
        const std::string& file;
        std::thread& worker;
        ~Release()
        {
          suitetest::writeFile(file, "go");
          if (worker.joinable()) worker.join();
        }
      } releaseAtEnd{release, worker};
      ASSERT_FALSE(tlspeer::waitForLine(service->log, row.stalled, 20000).empty())
        << suitetest::readFile<std::string>(service->log);

      // With the lock held across the call, each of these waits until the
      // double gives up the call by itself (30 s), which then shows below.
      CK_SESSION_INFO info{};
      EXPECT_EQ(app->GetSessionInfo(other, &info), CKR_OK);
      EXPECT_EQ(info.slotID, otherSlot);
      // C_CloseAllSessions has closed the sibling before the service call.
      EXPECT_EQ(app->GetSessionInfo(sibling, &info),
                row.call == Call::CloseAll ? CKR_SESSION_HANDLE_INVALID : CKR_OK);
      CK_ULONG n = 0;
      EXPECT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
      EXPECT_EQ(n, 4u);
      EXPECT_TRUE(service->lines("RELEASED ").empty()) << "the calls waited for the stalled seal call";

      CK_RV expected;
      if (e.finalize) {
        EXPECT_EQ(app->Finalize(nullptr), CKR_OK);
        EXPECT_TRUE(service->lines("RELEASED ").empty()) << "C_Finalize waited for the service to answer";
        // The seal slot's session, which the aborted signature left open, is
        // closed at the service before C_Finalize returns.
        if (row.call == Call::Sign && row.slot == kSeal) {
          const std::vector<std::string> closes = service->lines("REQUEST CSCloseSignSession ");
          EXPECT_NE(std::find(closes.begin(), closes.end(), "sessionId=sess-signstall"), closes.end())
            << suitetest::readFile<std::string>(service->log);
        }
        // The log-in and the signature find their session gone; the close
        // had nothing left to do after the call.
        expected = row.call == Call::CloseAll ? CKR_OK : CKR_SESSION_HANDLE_INVALID;
      } else {
        suitetest::writeFile(release, "go");
        expected = CKR_OK;
      }
      worker.join();
      EXPECT_EQ(rv.load(), expected);
      suitetest::writeFile(release, "go");

      if (e.finalize) {
        ASSERT_EQ(app->Initialize(&args), CKR_OK);
        ASSERT_NO_FATAL_FAILURE(relist());
      } else {
        switch (row.call) {
          case Call::Login:
            // Both sessions of the slot are logged in to the session opened.
            EXPECT_EQ(app->GetCloudManager().getSlot(kSeal)->sessionId, row.held);
            EXPECT_EQ(app->GetSessionInfo(sibling, &info), CKR_OK);
            EXPECT_EQ(info.state, CKS_RO_USER_FUNCTIONS);
            break;
          case Call::Sign:
            EXPECT_GT(sigLen, 0u);
            break;
          case Call::CloseAll:
            EXPECT_EQ(app->GetSessionInfo(sealing, &info), CKR_SESSION_HANDLE_INVALID);
            EXPECT_TRUE(app->GetCloudManager().getSlot(row.slot)->sessionId.empty());
            break;
        }
      }
      // The module works on: the seal slot logs in at its service and the
      // other token logs in.
      const CK_SESSION_HANDLE seal = open(kSeal);
      EXPECT_EQ(login(seal), CKR_OK) << suitetest::readFile<std::string>(service->log);
      const CK_SESSION_HANDLE again = open(kSigning);
      EXPECT_EQ(login(again), CKR_OK) << suitetest::readFile<std::string>(service->log);
      EXPECT_EQ(app->Finalize(nullptr), CKR_OK);
      app.reset();
    }
  }
}


// ---- no PIN left in the process ----------------------------------------------------------

using pinscan::MaskedPin;
using pinscan::pinFoundInMemory;

// The number of the process's threads.
int threadCount()
{
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d))
      n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

// Whether the double's log has a line with `text` (asked of grep in a
// process of its own: the log names the PIN, which this process must not
// read), within 20 s.
bool doubleLogged(const std::string& log, const std::string& text)
{
  const std::string command = "grep -q '" + text + "' '" + log + "'";
  for (int i = 0; i < 400; ++i) {
    if (std::system(command.c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// After a remote-signing login that was cancelled while the service held its
// request, one cancelled before its request was out (a service that never
// answers the connection's handshake), one cancelled while its call waited
// for the client that another token's stalled signature held, and one the
// service refused (a wrong PIN), no copy of the PIN is left anywhere in the
// process's writable memory, freed memory included: neither the abandoned
// call nor the client's buffers nor the transport keep one. The call
// cancelled before its request was out ends with the cancel; C_Finalize
// while the service still holds a call returns within a bound of its abort
// wait and ends the abandoned call's thread: the threads are those from
// before the login, and the module initialises and logs in again.
TEST_F(CloudLoginWait, NoPinInMemoryAfterACancelledOrFailedLogin)
{
  const MaskedPin pin;
  enum Way { HeldAtTheService, NeverSent, BehindAnotherCall, Refused };
  struct Case {
    const char* what;
    Way way;
  } const cases[] = {{"cancelled while the service holds the request", HeldAtTheService},
                     {"cancelled before the request is out", NeverSent},
                     {"cancelled while another call holds the client", BehindAnotherCall},
                     {"refused by the service", Refused}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string release = dir.file("release");
    std::remove(release.c_str());
    if (c.way == Refused)
      ASSERT_NO_FATAL_FAILURE(serve({"--polls", "1", "--count", "200", "--pin", "0000"}, "hold", "Held"));
    else if (c.way == BehindAnotherCall)
      ASSERT_NO_FATAL_FAILURE(
        serve({"--polls", "1", "--count", "200", "--release", release}, "signstall", "Stalled"));
    else
      ASSERT_NO_FATAL_FAILURE(serve({"--polls", "1", "--count", "200", "--release", release}, "stall", "Stalled"));
    // Lets the service go at the end, also when a check fails.
    struct Release {
      const std::string& file;
      ~Release() { suitetest::writeFile(file, "go"); }
    } releaseAtEnd{release};
    // A listener that takes the connection and never answers: the service
    // of the tokens for the way whose request never goes out.
    struct Silent {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ~Silent() { ::close(fd); }
    } silent;
    if (c.way == NeverSent) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t n = sizeof a;
      ASSERT_EQ(::bind(silent.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      ASSERT_EQ(::listen(silent.fd, 4), 0);
      ASSERT_EQ(::getsockname(silent.fd, reinterpret_cast<sockaddr*>(&a), &n), 0);
      std::string conf = suitetest::readFile<std::string>(path);
      const std::string url = service->url("sign");
      conf.replace(conf.find(url), url.size(), "https://localhost:" + std::to_string(ntohs(a.sin_port)) + "/sign");
      suitetest::writeFile(path, conf);
    }
    // A thread started and joined first: a sanitizer's own helper thread,
    // which starts with the process's first thread, is then counted before.
    std::thread([] {}).join();
    const int threadsBefore = threadCount();
    ASSERT_NO_FATAL_FAILURE(start(true));
    novaricloud::CPkcs11ColudManager& cloud = app->GetCloudManager();
    cloud.serviceCallGrace = std::chrono::milliseconds(200);
    cloud.serviceAbortWait = std::chrono::milliseconds(5000);
    const int threadsStarted = threadCount();
    // The other token's signature, which the service holds: it keeps the
    // client while the login's call waits for it.
    std::thread signer;
    std::atomic<CK_RV> signed_{CKR_OK};
    struct JoinAtEnd {
      std::thread& t;
      ~JoinAtEnd()
      {
        if (t.joinable()) t.join();
      }
    } joinSigner{signer};
    if (c.way == BehindAnotherCall) {
      const CK_SESSION_HANDLE s = open(kHeld);
      CK_UTF8CHAR other[] = "1234";
      ASSERT_EQ(app->Login(s, CKU_USER, other, 4), CKR_OK);
      CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
      CK_ATTRIBUTE t{CKA_CLASS, &cls, sizeof cls};
      CK_OBJECT_HANDLE key = 0;
      CK_ULONG found = 0;
      ASSERT_EQ(app->FindObjectsInit(s, &t, 1), CKR_OK);
      ASSERT_EQ(app->FindObjects(s, &key, 1, &found), CKR_OK);
      ASSERT_EQ(app->FindObjectsFinal(s), CKR_OK);
      CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
      ASSERT_EQ(app->SignInit(s, &m, key), CKR_OK);
      signer = std::thread([this, s, &signed_] {
        unsigned char data[3] = {1, 2, 3}, sig[512];
        CK_ULONG len = sizeof sig;
        signed_ = app->Sign(s, data, sizeof data, sig, &len);
      });
      ASSERT_TRUE(doubleLogged(service->log, "STALLED signNoVerify"));
    }
    const int threadsBeforeLogin = threadCount();
    const CK_SESSION_HANDLE h = open(c.way == Refused || c.way == BehindAnotherCall ? kApproving : kHeld);
    std::atomic<CK_RV> rv{CKR_OK};
    std::thread worker([&] {
      CK_UTF8CHAR typed[20];
      pin.Into(typed);
      rv = app->Login(h, CKU_USER, typed, sizeof typed);
      explicit_bzero(typed, sizeof typed);
    });
    if (c.way == HeldAtTheService) { EXPECT_TRUE(doubleLogged(service->log, "STALLED openSignSession")); }
    if (c.way == NeverSent) {
      pollfd p = {silent.fd, POLLIN, 0};
      EXPECT_EQ(::poll(&p, 1, 20000), 1) << "the login did not connect";
    }
    // The login and the thread of its call (which waits for the client).
    for (int i = 0; c.way == BehindAnotherCall && i < 400 && threadCount() < threadsBeforeLogin + 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (c.way == BehindAnotherCall) {
      EXPECT_EQ(threadCount(), threadsBeforeLogin + 2) << "the login's call did not start";
    }
    if (c.way != Refused) { EXPECT_EQ(app->CloseSession(h), CKR_OK); }
    worker.join();
    EXPECT_EQ(rv.load(), c.way == Refused ? CKR_PIN_INCORRECT : CKR_FUNCTION_CANCELED);
    // The call whose request never went out ends: its thread goes.
    for (int i = 0; c.way == NeverSent && i < 400 && threadCount() > threadsStarted; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (c.way == NeverSent) { EXPECT_EQ(threadCount(), threadsStarted) << "the cancelled call goes on"; }
    // The call held at the service, or behind the stalled signature, still
    // waits there.
    EXPECT_EQ(pinFoundInMemory(pin.Forms()), std::vector<std::string>{});
    const Clock::time_point finalizing = Clock::now();
    EXPECT_EQ(app->Finalize(nullptr), CKR_OK);
    const long long bound = 3 * (cloud.serviceCallGrace + cloud.serviceAbortWait).count();
    EXPECT_LT(msSince(finalizing), bound) << "C_Finalize waited for the service";
    if (signer.joinable()) signer.join();
    if (c.way == BehindAnotherCall) { EXPECT_NE(signed_.load(), CKR_OK); }
    // The module initialises again and logs in where the service answers.
    ASSERT_EQ(app->Initialize(&args), CKR_OK);
    ASSERT_NO_FATAL_FAILURE(relist());
    if (c.way != NeverSent) {
      CK_UTF8CHAR again[] = "0000";
      const CK_RV rvAgain = app->Login(open(kApproving), CKU_USER, again, 4);
      EXPECT_EQ(rvAgain, CKR_OK);
      if (rvAgain != CKR_OK) {
        // The service's log shows the PINs it was sent: it goes to the
        // output and its copy is wiped, so that the check of memory below
        // does not find the log's copy.
        std::string log = suitetest::readFile<std::string>(service->log);
        std::fwrite(log.data(), 1, log.size(), stderr);
        explicit_bzero(log.data(), log.size());
      }
    }
    EXPECT_EQ(app->Finalize(nullptr), CKR_OK);
    app.reset();
    EXPECT_EQ(threadCount(), threadsBefore);
    EXPECT_EQ(pinFoundInMemory(pin.Forms()), std::vector<std::string>{});
  }
}

}  // namespace

#else

TEST(CloudLoginWait, NeedsTheServiceDouble) { FAIL() << "built without the cloud services' double"; }

#endif
