// The PINs around a signature: the PIN policy "ask every time" logs the token
// out after each signature (seen through SoftHSM's own session state and a
// second signature without a PIN), the signing worker forgets the PINs of a
// remote-signing token whose validity ends within 10 seconds, and a working
// file whose folder refuses writing is told apart from one that cannot be
// created for another reason.
#include <dlfcn.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "actions/MVResultEvent.h"
#include "actions/MorvelanActionThreads.h"
#include "remote_fixture.h"
#include "sign_fixture.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/pinapi_int.h"
#include "src/pkcs11/pkcs11.h"
#include "task_fixture.h"

namespace {

using signtest::EngineSign;

// Whether this process is logged in to the SoftHSM token `label`, as the
// token itself tells a fresh session of its own; the module is the one the
// core loaded (login state belongs to the application, not to a session).
// Empty `error` when the question could be put.
bool softHsmLoggedIn(const std::string& label, std::string& error)
{
  error.clear();
  void* module = ::dlopen(authtest::kModule, RTLD_NOW);
  if (module == nullptr) {
    error = "cannot load the module";
    return false;
  }
  auto getList = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(::dlsym(module, "C_GetFunctionList"));
  CK_FUNCTION_LIST_PTR f = nullptr;
  bool loggedIn = false;
  if (getList == nullptr || getList(&f) != CKR_OK || f == nullptr) {
    error = "no function list";
  } else {
    const CK_RV init = f->C_Initialize(nullptr);
    if (init == CKR_OK) {
      // Nobody had the module initialised: nobody is logged in.
      f->C_Finalize(nullptr);
    } else if (init != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
      error = "C_Initialize failed";
    } else {
      CK_SLOT_ID slots[16];
      CK_ULONG count = 16;
      if (f->C_GetSlotList(CK_TRUE, slots, &count) != CKR_OK)
        count = 0;
      bool found = false;
      for (CK_ULONG i = 0; i < count && !found; ++i) {
        CK_TOKEN_INFO info;
        std::memset(&info, 0, sizeof info);
        if (f->C_GetTokenInfo(slots[i], &info) != CKR_OK)
          continue;
        std::string name(reinterpret_cast<const char*>(info.label), sizeof info.label);
        name.erase(name.find_last_not_of(' ') + 1);
        if (name != label)
          continue;
        found = true;
        CK_SESSION_HANDLE session = 0;
        if (f->C_OpenSession(slots[i], CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK) {
          error = "C_OpenSession failed";
          break;
        }
        CK_SESSION_INFO s;
        std::memset(&s, 0, sizeof s);
        if (f->C_GetSessionInfo(session, &s) != CKR_OK)
          error = "C_GetSessionInfo failed";
        loggedIn = s.state == CKS_RO_USER_FUNCTIONS || s.state == CKS_RW_USER_FUNCTIONS;
        f->C_CloseSession(session);
      }
      if (!found && error.empty())
        error = "no token " + label;
    }
  }
  ::dlclose(module);
  return loggedIn;
}

// Whether the core holds a signing PIN, read from its PIN store itself:
// mrvGetPINInfo is no probe, it first lets the PINs expire (all of them when
// the engine keeps none for minutes) and ends the marks that keep them.
bool coreHasSigningPin(MRVctx* ctx) { return ctx != nullptr && ctx->pins[MRVctx::pinSlot(1)].stored; }

// ---------------------------------------------------------------- the PIN policy

struct PolicyCase {
  const char* name;
  long policy;
  bool loggedInAfter;
};
void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

class PolicyLogout : public EngineSign, public ::testing::WithParamInterface<PolicyCase> {};

// A signature through the signing worker's task on the SoftHSM token, over a
// profile that keeps the token session open (else the core closes its last
// session after each signature and the token logs out by itself): under
// "ask every time" the token is logged out afterwards, under "keep for the
// documents" it stays logged in. The token is no remote one, so the worker
// keeps the engine's PIN; the core's goes with the logout. The wipe of the
// core's signing PIN logs the token out under either policy: a second
// signature without the core's PIN finds the PIN missing (35).
TEST_P(PolicyLogout, SignatureOnSoftHsm)
{
  const PolicyCase& c = GetParam();
  useToken(true);
  ASSERT_FALSE(HasFatalFailure());
  engine->settings->GuiPinQueryType = c.policy;
  ASSERT_EQ(0, mrvStorePIN(engine->ctx, 1, authtest::kPinMain));
  ASSERT_LE(mrvAuthenticateEx(engine->ctx, 0), 10) << report();
  mvAppendCopy(engine->cachedPin, QLatin1String(authtest::kPinMain));
  ASSERT_TRUE(coreHasSigningPin(engine->ctx));

  auto t = built("doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 4);
  ASSERT_FALSE(t.isNull());
  MVResultEvent event;
  ActionThreadSignature worker(nullptr);
  ASSERT_LE(worker.task(t, &event), 10) << report();
  EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, rel(t->temporary), "doc.txt"));

  std::string error;
  EXPECT_EQ(c.loggedInAfter, softHsmLoggedIn(signtest::kPkiToken, error));
  EXPECT_EQ("", error);
  EXPECT_EQ(QLatin1String(authtest::kPinMain), engine->cachedPin);
  // The logout after the task ends the core's PIN with the login.
  EXPECT_EQ(c.loggedInAfter, coreHasSigningPin(engine->ctx));

  ASSERT_EQ(0, mrvCleanPIN(engine->ctx, 1));
  EXPECT_FALSE(softHsmLoggedIn(signtest::kPkiToken, error));
  EXPECT_EQ("", error);
  auto second = built("doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 4);
  ASSERT_FALSE(second.isNull());
  second->temporary = qfile("second.rpr");
  EXPECT_EQ(35, engine->sign(second, &event)) << report();
  EXPECT_FALSE(exists("second.rpr"));
  mvWipeInPlace(engine->cachedPin);
}

INSTANTIATE_TEST_SUITE_P(EngineSignPin, PolicyLogout,
                         ::testing::Values(PolicyCase{"AskEveryTime", ConfManager::PinAskEveryTime, false},
                                           PolicyCase{"KeepForDocuments", ConfManager::PinKeepForDocuments, true}),
                         [](const ::testing::TestParamInfo<PolicyCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- code 238

// Runs `call` on a thread of its own without CAP_DAC_OVERRIDE, effective and
// permitted: access(2) of a process whose real user is root checks with the
// permitted set, so that only both make a folder of mode 0555 refuse writing
// to root. Capabilities belong to the thread; they end with it. `call` gets
// whether the folder `dir` refuses writing there.
int withoutDacOverride(const std::string& dir, const std::function<int(bool)>& call, std::string& error)
{
  int rc = -1000;
  std::thread thread([&] {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
      error = std::string("capget: ") + std::strerror(errno);
      return;
    }
    const unsigned word = CAP_DAC_OVERRIDE / 32;
    const unsigned bit = 1u << (CAP_DAC_OVERRIDE % 32);
    data[word].effective &= ~bit;
    data[word].permitted &= ~bit;
    data[word].inheritable &= ~bit;
    if (::syscall(SYS_capset, &header, data) != 0) {
      error = std::string("capset: ") + std::strerror(errno);
      return;
    }
    rc = call(::access(dir.c_str(), W_OK) != 0);
  });
  thread.join();
  return rc;
}

enum class Target { ReadOnlyFolder, Directory, NameTooLong };

struct FolderCase {
  const char* name;
  SgnFormatGui format;
  SgnTypeGui type;
  const char* input;
  Target target;
  int code;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class WorkingFolder : public EngineSign, public ::testing::WithParamInterface<FolderCase> {
protected:
  void TearDown() override
  {
    ::chmod(file("ro").c_str(), 0755);
    EngineSign::TearDown();
  }
};

// A working file that cannot be created: 238 when its folder refuses
// writing (PAdES and XAdES), 57 when the folder is writable and the file
// still cannot be made (its path names a directory, or a name too long for
// the file system). Nothing is left in the working file's place and the
// input stays.
TEST_P(WorkingFolder, CodeOfAWorkingFileThatCannotBeCreated)
{
  const FolderCase& c = GetParam();
  if (c.format == SGN_FORMAT_PADES)
    suitetest::writeFile(file("doc.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
  auto t = built(c.input, c.format, c.type, 4);
  ASSERT_FALSE(t.isNull());
  ASSERT_EQ(0, ::mkdir(file("ro").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(file("isdir").c_str(), 0755));
  std::string folder = file(".");
  switch (c.target) {
    case Target::ReadOnlyFolder:
      ASSERT_EQ(0, ::chmod(file("ro").c_str(), 0555));
      t->temporary = qfile("ro/working.rpr");
      folder = file("ro");
      break;
    case Target::Directory:
      t->temporary = qfile("isdir");
      break;
    case Target::NameTooLong:
      t->temporary = qfile(std::string(300, 'w'));
      break;
  }
  const std::string before = bytes(c.input);
  MVResultEvent event;
  std::string error;
  bool refused = false;
  const int rc = withoutDacOverride(
      folder,
      [&](bool folderRefuses) {
        refused = folderRefuses;
        return engine->sign(t, &event);
      },
      error);
  ASSERT_EQ("", error);
  // The folder refuses writing exactly where the case wants it to.
  EXPECT_EQ(c.target == Target::ReadOnlyFolder, refused);
  EXPECT_EQ(c.code, rc) << report();
  // The result line names the folder that refuses writing.
  EXPECT_EQ(c.target == Target::ReadOnlyFolder
                ? QStringLiteral("Brak uprawnień do folderu: ") + QString::fromStdString(folder)
                : QString(),
            t->failureText);
  EXPECT_EQ(before, bytes(c.input));
  EXPECT_FALSE(exists("ro/working.rpr"));
  struct stat st;
  EXPECT_EQ(0, ::stat(file("isdir").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    EngineSignPin, WorkingFolder,
    ::testing::Values(
        FolderCase{"PadesReadOnlyFolder", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, "doc.pdf", Target::ReadOnlyFolder, 238},
        FolderCase{"PadesDirectory", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, "doc.pdf", Target::Directory, 57},
        FolderCase{"PadesNameTooLong", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, "doc.pdf", Target::NameTooLong, 57},
        FolderCase{"XadesReadOnlyFolder", SGN_FORMAT_XADES, SGN_TYPE_DETACHED, "doc.txt", Target::ReadOnlyFolder, 238},
        FolderCase{"XadesDirectory", SGN_FORMAT_XADES, SGN_TYPE_DETACHED, "doc.txt", Target::Directory, 57},
        FolderCase{"XadesNameTooLong", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING, "doc.txt", Target::NameTooLong, 57}),
    [](const ::testing::TestParamInfo<FolderCase>& i) { return std::string(i.param.name); });

}  // namespace

// ---------------------------------------------------------------- the remote-signing token

#ifdef CLOUD_SERVICE_DOUBLE

namespace remotetest {
namespace {

struct RemoteCase {
  const char* name;
  const char* ttl;     // the double's validity after a signature, in seconds
  const char* device;  // the double's device: "nottl" opens sessions without a validity
  MrvOpType op;
  bool cleared;
};
void PrintTo(const RemoteCase& c, std::ostream* os) { *os << c.name; }

class RemoteWorkerPins : public RemoteToken, public ::testing::WithParamInterface<RemoteCase> {};

// The signing worker's task on a remote-signing token: after a signature
// whose token validity ends more than 10 seconds ahead the PINs stay (the
// engine's and the core's); within 10 seconds both go, so that the next
// task asks again. A seal never forgets them.
TEST_P(RemoteWorkerPins, PinsAfterTheTask)
{
  const RemoteCase& c = GetParam();
  start({"--polls", "1", "--ttl", c.ttl});
  ASSERT_FALSE(HasFatalFailure());
  if (std::string(c.device) != "accept") {
    // The module rereads its cloud-token file whenever it lists its slots.
    std::string ini = suitetest::readFile<std::string>(configPath);
    const std::string from = "DEV_ID = \"accept\"";
    ASSERT_NE(std::string::npos, ini.find(from));
    ini.replace(ini.find(from), from.size(), std::string("DEV_ID = \"") + c.device + "\"");
    suitetest::writeFile(configPath, ini);
  }
  {
    authtest::PinTyper typer{{kRemotePin}};
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (qobject_cast<TolvoAcceptOnDeviceDialog*>(w) == nullptr)
        typer(w);
    });
    ASSERT_TRUE(authSign());
  }
  ASSERT_EQ(QLatin1String(kRemotePin), engine->cachedPin);
  ASSERT_TRUE(coreHasSigningPin(engine->ctx));
  engine->opType = c.op;
  suitetest::writeFile(home.file("doc.txt"), "remote document\n");
  QSharedPointer<MVTaskParam> t(new MVTaskParam(c.op));
  t->input = QString::fromStdString(home.file("doc.txt"));
  t->temporary = t->input + QStringLiteral(".rpr");
  t->output = t->input + QStringLiteral(".sig");
  t->signatureFormat = SGN_FORMAT_CADES_CMS;
  t->signatureType = SGN_TYPE_DETACHED;
  t->signatureForm = 4;

  // The task on a thread of its own, as the worker runs it.
  std::atomic<bool> done{false};
  int rc = -100;
  MVResultEvent event;
  std::thread thread([&] {
    ActionThreadSignature worker(nullptr);
    rc = worker.task(t, &event);
    done = true;
  });
  EXPECT_TRUE(guitest::spinUntil([&] { return done.load(); }, 60000));
  thread.join();
  if (c.op == MRV_OP_SIGN) {
    EXPECT_LE(rc, 10) << c.name;
    EXPECT_EQ(1, requests("signNoVerify")) << c.name;
  }
  EXPECT_EQ(c.cleared, engine->cachedPin.isEmpty()) << c.name;
  EXPECT_EQ(c.cleared, !coreHasSigningPin(engine->ctx)) << c.name;
  mvWipeInPlace(engine->cachedPin);
}

INSTANTIATE_TEST_SUITE_P(
    EngineSignPin, RemoteWorkerPins,
    ::testing::Values(RemoteCase{"ValidityFarAhead", "300", "accept", MRV_OP_SIGN, false},
                      RemoteCase{"ValidityWithinTenSeconds", "2", "accept", MRV_OP_SIGN, true},
                      RemoteCase{"ValidityMissing", "300", "nottl", MRV_OP_SIGN, true},
                      RemoteCase{"SealKeepsThem", "2", "accept", MRV_OP_SEAL, false}),
    [](const ::testing::TestParamInfo<RemoteCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace remotetest

#endif
