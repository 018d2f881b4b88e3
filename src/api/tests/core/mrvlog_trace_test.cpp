// The call trace of the C interface in the module's build: the renderings of
// every parameter and result type, the BEGIN lines of the entry points called
// with nulls against the interface's own parameter lists, calls nested inside
// others, secrets that never reach a line, counted texts read within their
// counts, and the logger switched off. The logger reads "logger.conf" once per
// process, so every case runs in a fresh copy of this program (the
// TraceChildProcess test) in a temporary directory of its own.
#ifdef SUITE_MODULE_BUILD
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "src/api/messages/cmssigapi_int.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/mrvnet_int.h"
#include "src/api/pdf/pdfextapi.h"
#include "src/api/seals/sealapi_int.h"
#include "src/api/core/zirizbuffer.h"
#include "src/pdf/pdfdssmap.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/net/netthreads.h"
#include "src/src/tsl/tslmanager.h"
#include "src/api/tests/core/call_result.h"
#include "src/api/tests/messages/msgctx_testutil.h"

// Allocations counted while g_countNew is set (the logger-off case).
// The next allocation fails once g_failNextNew is set (the download steps'
// exception mapping).
namespace {
// Both flags and the counter are atomic because the replaced operator new runs on whichever thread
// allocates, including the eight that childThreads starts.
std::atomic<bool> g_countNew{false};
// The count is meaningful only between the reset and the read in childOff's count helper.
std::atomic<unsigned long> g_newCount{0};
// This flag works once: countedAlloc clears it as it reads it, so a single allocation fails and
// later ones, such as those made while the error is handled, succeed.
std::atomic<bool> g_failNextNew{false};
}  // namespace

// Every replaceable form but the aligned ones is malloc and free, so that a
// library's allocation and this program's release always pair up.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Common body of the four allocating forms. It reports failure by returning null, and its callers
// decide whether that becomes an exception or is passed on.
void* countedAlloc(std::size_t n)
{
  // Counting comes before the forced failure, so a refused request is counted too. Relaxed order
  // is enough because only the total matters.
  if (g_countNew.load(std::memory_order_relaxed))
    g_newCount.fetch_add(1, std::memory_order_relaxed);
  // The exchange reads and clears in one step, so two threads allocating at the same moment cannot
  // both fail.
  if (g_failNextNew.exchange(false))
    return nullptr;
  // malloc(0) may return null, which operator new would report as out of memory, so an empty
  // request asks for one byte.
  return std::malloc(n == 0 ? 1 : n);
}
}  // namespace

// Turns the null of countedAlloc into std::bad_alloc without consulting a new-handler.
// TrustedListDownload depends on this exception being the one that reaches the download steps.
void* operator new(std::size_t n)
{
  if (void* p = countedAlloc(n))
    return p;
  throw std::bad_alloc();
}
// Forwards to the scalar form rather than allocating itself, so an array request is counted once.
void* operator new[](std::size_t n) { return operator new(n); }
// The nothrow forms hand the null on, since throwing from a noexcept function would end the
// process.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return countedAlloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return countedAlloc(n); }
// Every release form below is a plain free, so memory obtained through one form of new can be
// released by another form of delete.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// The variable carries the case name across exec. When it is absent, the disabled child tests know
// they were started by hand and fail with a message.
const char* kChildEnv = "MRVLOG_TRACE_CHILD";
// The log path is relative, so each child writes out.log into its own directory. The severity must
// let both INFO and ERROR lines through, as the tests expect lines of both.
const char* kLogOn = "file = out.log\nseverity = 5\n";

// A file that does not exist reads as an empty string. LoggerOff relies on this when it compares
// an out.log that was not created with "".
std::string readFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One line of the trace: its severity tag and its text after the category.
struct TraceLine {
  // Holds "INFO" or "ERROR", without the brackets of the log line.
  std::string tag;
  // Everything after "[mrvapi] ", so comparisons are independent of the time stamp.
  std::string text;
  bool operator==(const TraceLine& o) const { return tag == o.tag && text == o.text; }
};

// Lets GoogleTest print a readable line when an EXPECT_EQ on two TraceLine values fails.
std::ostream& operator<<(std::ostream& out, const TraceLine& l) { return out << l.tag << " " << l.text; }

// The lines of category "mrvapi" (the core's own diagnostic lines are left out).
std::vector<TraceLine> traceLines(const std::string& text)
{
  std::vector<TraceLine> out;
  std::istringstream in(text);
  // In this pattern 'd' stands for any digit and each other character must match itself, so a
  // stamp such as "2026-01-02 03:04:05 " passes.
  static const char stamp[] = "dddd-dd-dd dd:dd:dd ";
  // sizeof includes the terminating zero, hence the subtraction: the pattern is 20 characters
  // long.
  const std::size_t n = sizeof stamp - 1;
  for (std::string l; std::getline(in, l);) {
    // A line of 20 characters or fewer has no text after its stamp. Rejecting it here also keeps
    // the loop below from indexing past its end.
    bool ok = l.size() > n;
    for (std::size_t i = 0; ok && i < n; ++i)
      ok = stamp[i] == 'd' ? std::isdigit(static_cast<unsigned char>(l[i])) != 0 : l[i] == stamp[i];
    // The empty fallback matters, because substr would throw std::out_of_range on a line shorter
    // than the stamp.
    const std::string rest = ok ? l.substr(n) : std::string();
    // A line with a different tag or category matches neither head and is dropped without an
    // error.
    for (const char* tag : {"INFO", "ERROR"}) {
      const std::string head = std::string("[") + tag + "] [mrvapi] ";
      if (ok && rest.compare(0, head.size(), head) == 0)
        out.push_back({tag, rest.substr(head.size())});
    }
  }
  // The lines keep the order in which they were logged, which the nesting and counted-text checks
  // build on.
  return out;
}

// compare clamps the range to the length of s, so a string shorter than head gives false instead
// of reading past the end.
bool startsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }
bool endsWith(const std::string& s, const std::string& tail)
{
  // The length is compared first because the unsigned subtraction after it would wrap for a string
  // shorter than tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Runs the child case `mode` (the test `child` of this program) in a new
// directory holding `conf` as logger.conf (none when null); returns the
// directory.
std::string runChild(const char* mode, const char* conf, const char* child = "TraceChildProcess.DISABLED_Run")
{
  // This has to be a writable array, as mkdtemp replaces the six X characters in place.
  char tmpl[] = "/tmp/mrvlog_trace_XXXXXX";
  if (mkdtemp(tmpl) == nullptr)
    return std::string();
  const std::string dir = tmpl;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the child can look for it.
  if (conf != nullptr)
    std::ofstream(dir + "/logger.conf") << conf;
  // Forking alone would copy a logger that the parent may already have set up. The exec that
  // follows gives the child fresh static state.
  const pid_t pid = fork();
  if (pid == 0) {
    // The codes 90, 91 and 92 tell which step before the test program failed. _exit is used so
    // that the copied process does not run the parent's exit handlers or flush its buffers a
    // second time.
    if (chdir(dir.c_str()) != 0)
      _exit(90);
    // The child's error output goes to a file so that the parent can quote it if the child fails.
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || dup2(err, 2) < 0)
      _exit(91);
    setenv(kChildEnv, mode, 1);
    // Anything looked up through HOME also lands in the case's directory instead of the user's.
    setenv("HOME", dir.c_str(), 1);
    const std::string filter = std::string("--gtest_filter=") + child;
    // /proc/self/exe starts this same program again. The child tests carry the DISABLED_ prefix,
    // so they need the extra flag, and the filter limits the run to the one wanted.
    execl("/proc/self/exe", "mrvlog_trace_child", "--gtest_also_run_disabled_tests", filter.c_str(), nullptr);
    // Reached only when execl fails, since it does not return on success.
    _exit(92);
  }
  int status = 0;
  // Waiting for the exit means that callers read out.log and results.txt after the child has
  // finished writing them.
  waitpid(pid, &status, 0);
  // EXPECT is used because an ASSERT cannot stand in a function that returns a value. A failed
  // check inside the child makes its exit status nonzero and so shows up here.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << mode << ": child status " << status << "\n"
      << readFile(dir + "/stderr.txt");
  return dir;
}

// Called as the last step of a test. A test that leaves early through an ASSERT skips it, so the
// directory with its log stays behind.
void removeDir(const std::string& dir)
{
  const std::string cmd = "rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0)
    ADD_FAILURE() << "cannot remove " << dir;
}

// ---------------------------------------------------------------- renderers

using mrvlog::ILoggerType;
using mrvlog::param;

// Stands in for the function name in the rendering cases, so each expected text starts with "T ".
const std::string kT = "T";

// A buffer that holds no live tag, for handles that must not be trusted.
alignas(16) unsigned char g_notAnObject[4096];

// One call of the trace functions and the line it must write.
struct RenderCase {
  // Names the case in the parent's failure message.
  const char* what;
  // Run in the child only. It must write exactly one trace line, or the pairing of lines with
  // cases is lost.
  std::function<void()> call;
  // Read in the parent only, and compared with the line at the same index.
  TraceLine expected;
};

// Built once in each process: the child runs the calls and the parent uses the expectations. Case
// i and line i belong together, so the order here is the order of the log. A new case needs no
// other registration.
std::vector<RenderCase> renderCases()
{
  // The objects are static because the returned closures hold pointers to them and run after this
  // function has returned.
  static MRVctx fresh;
  static MRVctx started;
  static MRVctx inited;
  started.initDone = 1;
  // A context with both flags renders as "inited", one with initDone alone as "started", and the
  // untouched one as "not_started".
  inited.initDone = 1;
  inited.authDone = 1;
  static MrvProfile* named = [] {
    MrvProfile* p = createProfileOfType(7);
    // The control byte in the middle checks that a profile's name is escaped like other text: it
    // must come out as the four characters \x01.
    p->setAttr(0, std::string("Profil \x01 A"));
    return p;
  }();
  // The values lie on both sides of the upper limit: 12 still has a name, while 13 and -1 render
  // as "invalid - 13" and "invalid - -1".
  static HashAlgo h3 = static_cast<HashAlgo>(3), h12 = static_cast<HashAlgo>(12), h13 = static_cast<HashAlgo>(13),
                  hm1 = static_cast<HashAlgo>(-1);
  static long minus42 = -42;
  static bool yes = true, no = false;
  static char buffer[4] = "abc";
  static char* bufferPtr = buffer;
  // There is no terminating zero, so a renderer that ignored the count would run past the six
  // bytes.
  static const char noZero[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  // Wraps a rendered value in the full line: begin("1") gives "T BEGIN. Parametry: ( v: 1, )".
  auto begin = [](const std::string& value) -> TraceLine { return {"INFO", "T BEGIN. Parametry: ( v: " + value + ", )"}; };
  // The generic parameter keeps the exact static type of its argument, and that type selects the
  // rendering: true passed by value gives "1", while a pointer to the same bool gives "true".
  auto one = [](auto v) { return [v] { mrvlog::logBeginMrvFunc<ILoggerType>(kT, param("v", v)); }; };
  // These two handles are not null yet have no object behind them. They must come out as "<data>"
  // and not as a state or a name.
  MRVctx* notCtx = reinterpret_cast<MRVctx*>(g_notAnObject);
  MrvProfile* notProfile = reinterpret_cast<MrvProfile*>(g_notAnObject);
  // The casts choose the overload under test, so removing one changes the case. Among the results,
  // 10 is still INFO and 11 is ERROR. An int of -1 stays INFO, but the unsigned 4294967295 is
  // printed as -1 at ERROR, so the severity there follows the unsigned value.
  return {
      {"no parameter", [] { mrvlog::logBeginMrvFunc<ILoggerType>(kT); }, {"INFO", "T BEGIN. Parametry: ( )"}},
      {"two parameters", [] { mrvlog::logBeginMrvFunc<ILoggerType>(kT, param("a", 1), param("b", 2L)); },
       {"INFO", "T BEGIN. Parametry: ( a: 1, b: 2, )"}},
      {"null context", one(static_cast<MRVctx*>(nullptr)), begin("nullptr")},
      {"context not started", one(&fresh), begin("not_started")},
      {"context started", one(&started), begin("started")},
      {"context inited", one(&inited), begin("inited")},
      {"constant context", one(static_cast<const MRVctx*>(&inited)), begin("<data>")},
      {"no context behind the handle", one(notCtx), begin("<data>")},
      {"null profile", one(static_cast<MrvProfile*>(nullptr)), begin("nullptr")},
      {"profile name, control byte escaped", one(named), begin("Profil \\x01 A")},
      {"constant profile", one(static_cast<const MrvProfile*>(named)), begin("<data>")},
      {"no profile behind the handle", one(notProfile), begin("<data>")},
      {"null hash", one(static_cast<HashAlgo*>(nullptr)), begin("nullptr")},
      {"hash 3", one(&h3), begin("SHA256")},
      {"hash 12", one(&h12), begin("SHA3_512")},
      {"hash 13", one(&h13), begin("invalid - 13")},
      {"hash -1", one(&hm1), begin("invalid - -1")},
      {"hash by value", one(h3), begin("3")},
      {"server usage 0", one(static_cast<ServerUsage>(0)), begin("<invalid>")},
      {"server usage 4", one(static_cast<ServerUsage>(4)), begin("OCSP_SERVER")},
      {"server usage 6", one(static_cast<ServerUsage>(6)), begin("<invalid>")},
      {"long pointer", one(&minus42), begin("-42")},
      {"null long pointer", one(static_cast<long*>(nullptr)), begin("nullptr")},
      {"bool pointer", one(&yes), begin("true")},
      {"bool pointer false", one(&no), begin("false")},
      {"bool by value", one(true), begin("1")},
      {"bool by value false", one(false), begin("0")},
      {"int", one(-5), begin("-5")},
      {"unsigned long", one(std::numeric_limits<unsigned long>::max()), begin("18446744073709551615")},
      {"text", one(static_cast<const char*>("a.b64")), begin("a.b64")},
      {"empty text", one(static_cast<const char*>("")), begin("")},
      {"text with control bytes", one(static_cast<const char*>("a\tb\x7f\x1f" "c\xc5\x82")),
       begin("a\\x09b\\x7F\\x1Fc\xc5\x82")},
      {"null text", one(static_cast<const char*>(nullptr)), begin("nullptr")},
      {"output buffer", one(bufferPtr), begin("<data>")},
      {"pointer to a text", one(&bufferPtr), begin("<pointer_to_data>")},
      {"null pointer to a pointer", one(static_cast<const char**>(nullptr)), begin("nullptr")},
      {"int pointer", one(static_cast<int*>(static_cast<void*>(buffer))), begin("<data>")},
      {"opaque", one(mrvlog::opaque(buffer)), begin("<data>")},
      {"null opaque", one(mrvlog::opaque(nullptr)), begin("nullptr")},
      {"counted text cut to its count", one(mrvlog::countedText(noZero, 3)), begin("abc")},
      {"counted text whole", one(mrvlog::countedText(noZero, 6)), begin("abcdef")},
      {"counted text ends at a zero byte", one(mrvlog::countedText("ab\0cd", 5)), begin("ab")},
      {"counted text, negative count", one(mrvlog::countedText(noZero, -1)), begin("")},
      {"counted text, null", one(mrvlog::countedText(nullptr, 3)), begin("nullptr")},
      {"result 0", [] { mrvlog::logEndMrvFunc<ILoggerType>(0, kT); }, {"INFO", "T END. Wynik: 0"}},
      {"result 10", [] { mrvlog::logEndMrvFunc<ILoggerType>(10, kT); }, {"INFO", "T END. Wynik: 10"}},
      {"result 11", [] { mrvlog::logEndMrvFunc<ILoggerType>(11, kT); }, {"ERROR", "T END. Wynik: 11"}},
      {"result 20", [] { mrvlog::logEndMrvFunc<ILoggerType>(20, kT); }, {"ERROR", "T END. Wynik: 20"}},
      {"result -1", [] { mrvlog::logEndMrvFunc<ILoggerType>(-1, kT); }, {"INFO", "T END. Wynik: -1"}},
      {"unsigned result as 32 bits",
       [] { mrvlog::logEndMrvFunc<ILoggerType>(4294967295UL, std::string("mrvGetWarnings")); },
       {"ERROR", "mrvGetWarnings END. Wynik: -1"}},
      {"unsigned result 3", [] { mrvlog::logEndMrvFunc<ILoggerType>(3U, kT); }, {"INFO", "T END. Wynik: 3"}},
      {"text result", [] { mrvlog::logEndMrvFunc<ILoggerType>(static_cast<const char*>("secret text"), kT); },
       {"INFO", "T END. Wynik: <pointer_to_data>"}},
      {"null text result", [] { mrvlog::logEndMrvFunc<ILoggerType>(static_cast<const char*>(nullptr), kT); },
       {"INFO", "T END. Wynik: nullptr"}},
      {"profile result", [] { mrvlog::logEndMrvFunc<ILoggerType>(named, kT); }, {"INFO", "T END. Wynik: <profile>"}},
      {"no result", [] { mrvlog::logEndMrvFunc<ILoggerType>(std::string("mrvAddTextToReport")); },
       {"INFO", "mrvAddTextToReport END."}},
  };
}

// ---------------------------------------------------------------- entries called with nulls

template <class T>
T zero()
{
  // Value initialisation gives null for a pointer, 0 for a number or an enumeration and false for
  // a bool, so one template serves every parameter type.
  return T{};
}

// One row per entry point. Both members take no arguments and return long long, which lets entries
// of very different signatures share one table.
struct NullCall {
  const char* name;
  // Calls the public entry with zero arguments.
  long long (*entry)();
  // Calls the implementation behind it with the same arguments, as the reference for the result.
  long long (*impl)();
};

// Receives one (type, name) pair of a parameter list. The added "~" guarantees that the variadic
// part of the helper below is not empty.
#define MRVLOG_TEST_ZERO(...) MRVLOG_TEST_ZERO_(__VA_ARGS__, ~)
// Only the type is used: (long, b) becomes zero<long>().
#define MRVLOG_TEST_ZERO_(type, name, ...) zero<type>()
// The ret and text arguments are ignored, which is why the rows written by hand can put a bare x
// for text. The lambdas capture nothing, so they convert to the plain function pointers of
// NullCall.
#define MRVLOG_TEST_ROW(ret, name, impl, text, ...)                                                                    \
  {#name, [] { return resultOf([] { return name(MRVLOG_MAP(MRVLOG_TEST_ZERO, __VA_ARGS__)); }); },                     \
   [] { return resultOf([] { return impl(MRVLOG_MAP(MRVLOG_TEST_ZERO, __VA_ARGS__)); }); }},
// Entries without parameters need their own form, because the mapping macro would have no pair to
// work on.
#define MRVLOG_TEST_ROW0(ret, name, impl)                                                                              \
  {#name, [] { return resultOf([] { return name(); }); }, [] { return resultOf([] { return impl(); }); }},

// The entries written by hand, in the table's row form.
#define MRVLOG_TEST_HAND_ENTRIES(E)                                                                                    \
  E(const char*, mrvGetTextOption, mrvGetTextOptionAPI, x, (MRVctx*, a), (long, b))                                    \
  E(unsigned long, mrvGetWarnings, mrvGetWarningsAPI, x, (MRVctx*, a))                                                 \
  E(unsigned long, mrvGetWarning, mrvGetWarningAPI, x, (unsigned long, a), (unsigned, b))                              \
  E(void, mrvAddTextToReport, mrvAddTextToReportAPI, x, (MRVctx*, a), (const char*, b), (int, c))                      \
  E(void, mrvReportTextGlobal, mrvReportTextGlobalAPI, x, (char**, a))                                                 \
  E(int, mrvGetProfileAttr, mrvGetProfileAttrAPI, x, (MrvProfile*, a), (long, b), (char*, c), (long*, d))              \
  E(int, mrvNetGetAllCRLs, mrvNetGetAllCRLsAPI, x, (MRVctx*, a), (long*, b), (long, c))                                \
  E(int, mrvNetGetCertificatesFromAllDCs, mrvNetGetCertificatesFromAllDCsAPI, x, (MRVctx*, a), (int, b), (long*, c),   \
    (long*, d), (long, e))                                                                                             \
  E(int, mrvNetGetAllCertificatesFromLdap, mrvNetGetAllCertificatesFromLdapAPI, x, (MRVctx*, a), (const char*, b),     \
    (const char*, c), (CertificateList**, d), (long*, e), (long*, f), (int*, g))                                       \
  E(int, mrvTestVardoConnection, mrvTestVardoConnectionAPI, x, (MRVctx*, a), (bool, b))                                \
  E(int, mrvTimestampSeal, mrvTimestampSealAPI, x, (MRVctx*, a), (const char*, b), (const char*, c))                   \
  E(int, mrvGetSealCertificate, mrvGetSealCertificateAPI, x, (MRVctx*, a), (bool, b), (SignedCertificate*, c))         \
  E(int, mrvSignSeal, mrvSignSealAPI, x, (MRVctx*, a), (const char*, b), (const char*, c), (const char*, d),           \
    (const char*, e), (const char*, f), (const PdfSigAppCtx*, g))                                                      \
  E(const char*, mrvErrorText, mrvErrorTextAPI, x, (MRVctx*, a), (int, b))                                             \
  E(int, mrvVerifyMsgSignature, mrvVerifyMsgSignatureAPI, x, (SMIMEctx*, a), (void*, b), (long, c), (SigInfo**, d))    \
  E(int, mrvVerifyMsgSignatureExt, mrvVerifyMsgSignatureExtAPI, x, (SMIMEctx*, a), (void*, b), (long, c),             \
    (MsgInfo**, d))                                                                                                    \
  E(int, mrvTimeStampMsgSignatures, mrvTimeStampMsgSignaturesAPI, x, (SMIMEctx*, a), (void*, b), (long, c),           \
    (void**, d), (long*, e), (MRVctx*, f))                                                                             \
  E(int, mrvAddLongFormMsgSignature, mrvAddLongFormMsgSignatureAPI, x, (void*, a), (void*, b), (long, c), (void**, d), \
    (long*, e))                                                                                                        \
  E(int, mrvAddArchiveFormMsgSignature, mrvAddArchiveFormMsgSignatureAPI, x, (void*, a), (void*, b), (long, c),       \
    (void**, d), (long*, e), (MRVctx*, f))                                                                             \
  E(int, mrvAddMsgSignature, mrvAddMsgSignatureAPI, x, (SMIMEctx*, a), (void*, b), (long, c), (void**, d), (long*, e)) \
  E(int, mrvSetDigestAlgoFromMsgSignature, mrvSetDigestAlgoFromMsgSignatureAPI, x, (void*, a), (const void*, b),      \
    (long, c))                                                                                                         \
  E(int, mrvCreateMsgCtx, mrvCreateMsgCtxAPI, x, (SMIMEctx**, a), (MRVctx*, b))                                        \
  E(int, mrvProcessMsgInit, mrvProcessMsgInitAPI, x, (SMIMEctx*, a), (int, b))                                         \
  E(int, mrvProcessMsgStep, mrvProcessMsgStepAPI, x, (SMIMEctx*, a), (void*, b), (long, c), (void**, d), (long*, e))   \
  E(int, mrvProcessMsgFinish, mrvProcessMsgFinishAPI, x, (void*, a), (void**, b), (long*, c))                          \
  E(int, mrvCreateMsgSignature, mrvCreateMsgSignatureAPI, x, (SMIMEctx*, a), (void**, b), (long*, c))                  \
  E(int, mrvSetDigest, mrvSetDigestAPI, x, (void*, a), (HashAlgo, b), (const char*, c), (long, d))                     \
  E(int, mrvSetVerifyCertificate, mrvSetVerifyCertificateAPI, x, (SMIMEctx*, a), (const SignedCertificate*, b))        \
  E(int, mrvGenerateSessionKey, mrvGenerateSessionKeyAPI, x, (SMIMEctx*, a))                                           \
  E(int, mrvEncryptSessionKey, mrvEncryptSessionKeyAPI, x, (SMIMEctx*, a), (const char*, b), (void**, c), (long*, d))  \
  E(int, mrvDecryptSessionKey, mrvDecryptSessionKeyAPI, x, (SMIMEctx*, a), (void*, b), (long, c))                   \
  E(int, mrvGetAttributesDigestAndCreateMsgCtx, mrvGetAttributesDigestAndCreateMsgCtxAPI, x, (MRVctx*, a),             \
    (const char*, b), (long, c), (HashAlgo, d), (const SignedCertificate*, e), (bool, f), (char**, g), (long*, h),     \
    (SMIMEctx**, i))                                                                                                   \
  E(int, mrvGetContentsFromSignatureForPDF, mrvGetContentsFromSignatureForPDFAPI, x, (MRVctx*, a), (SMIMEctx*, b),     \
    (const char*, c), (long, d), (HashAlgo, e), (const SignedCertificate*, f), (char**, g), (long*, h), (bool, i))

// Each row macro ends in a comma, so the three lists run together into one initialiser. An entry
// added to one of the lists is thereby called with nulls as well, and its results are compared.
const NullCall kNullCalls[] = {
    MRVLOG_ENTRIES(MRVLOG_TEST_ROW, MRVLOG_TEST_ROW0, MRVLOG_TEST_ROW, MRVLOG_TEST_ROW)
        MRVLOG_CORE_ENTRIES(MRVLOG_TEST_ROW, MRVLOG_TEST_ROW0, MRVLOG_TEST_ROW, MRVLOG_TEST_ROW)
            MRVLOG_TEST_HAND_ENTRIES(MRVLOG_TEST_ROW)};

// The interface's BEGIN lines of the entries called with nulls (test data).
struct NullLine {
  // The key under which the entry's results are looked up, so it must equal the name in
  // kNullCalls.
  const char* entry;
  // The whole text of the line after the category. It is compared exactly, including blanks and
  // the trailing ", )".
  const char* begin;
};
// The included file supplies only the rows of the initialiser.
const NullLine kNullLines[] = {
#include "src/api/tests/core/mrvlog_trace_nulls.inc"
};

// ---------------------------------------------------------------- the child's cases

bool writeResults(const std::vector<std::string>& rows)
{
  // The path is relative and so lies in the child's own directory, where resultRows reads it.
  std::ofstream out("results.txt");
  for (const std::string& r : rows)
    out << r << "\n";
  return static_cast<bool>(out);
}

// Runs the calls in table order. The parent has nothing but that order to match lines with cases.
void childRender()
{
  for (const RenderCase& c : renderCases())
    c.call();
}

// Writes one row per entry as "name implementationResult entryResult". Names contain no blanks, so
// the parent can split the row with stream extraction.
void childNulls()
{
  // The European list is fetched from a port where nothing listens.
  TSLManager::getInstance()->setEuListUrl("http://127.0.0.1:1/eu-lotl.xml");
  std::vector<std::string> rows;
  for (const NullCall& c : kNullCalls) {
    // The two calls directly follow one another, so that both meet nearly the same process state
    // and their results can be compared.
    const long long impl = c.impl();
    const long long entry = c.entry();
    rows.push_back(std::string(c.name) + " " + std::to_string(impl) + " " + std::to_string(entry));
  }
  writeResults(rows);
}

// Passes a recognisable secret to each kind of call that takes one. Return values are dropped on
// purpose: a call may fail, because only what it logged counts. The parent searches for the texts
// used here, so changing one means changing its list there.
void childSecrets()
{
  MRVctx ctx;
  // Makes the context render as "started", which the parent expects in the mrvStorePIN line.
  ctx.initDone = 1;
  (void)mrvStorePIN(&ctx, 1, "Pin4711Secret");
  (void)mrvStorePINUtf8(&ctx, 1, "Utf8Pin\xc5\x82Secret");
  (void)mrvSetNewPIN(&ctx, "NewPin0815Secret");
  (void)mrvSetNewPINUtf8(&ctx, "NejPrr1NfhZxyohd");
  MrvProfile* profile = mrvCreateProfileAPI(7);
  (void)mrvAddProxy(profile, "proxy.example", 3128, "proxyuser", "ProxyPassSecret");
  (void)mrvAddServer(profile, 1, nullptr, "srv", "http://127.0.0.1:1/", "user", "ServerPassSecret");
  (void)mrvUpdateServer(profile, "srv", "http://127.0.0.1:1/", "user", "UpdatedPassSecret");
  (void)mrvSetProfileAttr(profile, 3, "AttrValueSecret", 15);
  // The outputs start as null so that the releases after the call are valid even if it sets none
  // of them.
  char* pass = nullptr;
  char* addr = nullptr;
  char* user = nullptr;
  int port = 0;
  (void)mrvGetProxyForUrl(profile, "http://example.org/", &addr, &port, &user, &pass);
  // These strings are released with delete[], unlike the buffers further down, which go through
  // mrvDeleteBufferAPI together with their length.
  delete[] pass;
  delete[] addr;
  delete[] user;
  char* sealed = nullptr;
  long sealedLen = 0;
  (void)mrvEncryptMem("PlainText", 9, &sealed, &sealedLen, "EncryptPassSecret");
  // Decryption needs the sealed bytes. If encryption gave none, mrvDecryptMem is not called and
  // the parent reports its missing BEGIN line.
  if (sealed != nullptr) {
    char* opened = nullptr;
    long openedLen = 0;
    (void)mrvDecryptMem(sealed, sealedLen, &opened, &openedLen, "EncryptPassSecret");
    if (opened != nullptr)
      mrvDeleteBufferAPI(opened, openedLen);
    mrvDeleteBufferAPI(sealed, sealedLen);
  }
  // The temporary stream closes the file at the end of the statement, so the encryption on the
  // next line reads complete contents.
  std::ofstream("plain.txt") << "PlainText";
  (void)mrvEncryptFile("plain.txt", "sealed.bin", "FilePassSecret");
  (void)mrvDecryptFile("sealed.bin", "opened.txt", "FilePassSecret");
  // The text has 31 characters, which is the length passed below, so the terminating zero is not
  // part of the seed.
  static const char seed[] = "SeedBytesSecret0123456789abcdef";
  (void)mrvInitTSLManager(seed, 31, "tsl");
  // Again 17 is the length without the terminating zero. The context is null because the BEGIN
  // line is all this call is made for.
  const char digest[] = "DigestSecretBytes";
  (void)mrvSetDigest(nullptr, static_cast<HashAlgo>(3), digest, 17);
  delete profile;
}

// Counted texts in buffers of exactly their count, without a zero byte: a read
// beyond them is an AddressSanitizer failure.
void childCounted()
{
  // Allocates exactly strlen(text) bytes and copies no terminating zero, so the byte after the
  // text is already outside the block.
  auto exact = [](const char* text) {
    const std::size_t n = std::strlen(text);
    char* p = static_cast<char*>(std::malloc(n));
    std::memcpy(p, text, n);
    return p;
  };
  // The same three bytes serve three counts: 1 must show "K", -3 must show nothing, and 3 must
  // show "K;L".
  char* key = exact("K;L");
  char* contents = exact("30820102");
  // None of these bytes is zero, so strlen sees all four of them.
  char* der = exact("0\x03\x02\x01");
  char* in = exact("MIME-Version");
  OCSPPdfDssMap dss;
  char* out = nullptr;
  long outLen = 0;
  // Besides freeing the buffer, this puts the length back to 0. The BEGIN lines print the value
  // behind outLen, and the parent expects "outLen: 0" on each of them.
  auto release = [&] {
    if (out != nullptr)
      mrvDeleteBufferAPI(out, outLen);
    out = nullptr;
    outLen = 0;
  };
  (void)mrvGetTimeFromDSSForKey(&dss, key, 1, &out, &outLen);
  release();
  (void)mrvGetTimeFromDSSForKey(&dss, key, -3, &out, &outLen);
  release();
  (void)mrvGetOCSPsFromDSSForKey(&dss, key, 3, &out, &outLen);
  release();
  (void)mrvGetLongForSigFromPdf(nullptr, contents, 8, nullptr, nullptr, nullptr);
  HashAlgoIterator* it = nullptr;
  (void)mrvHashAlgorithmsFromContents(nullptr, contents, 4, &it);
  (void)mrvGetMessageProtTypeMem(nullptr, in, 12, nullptr, nullptr);
  (void)mrvInstallMemCrt(nullptr, der, 4, 0, nullptr);
  (void)mrvBase64DecodeMem(in, 12, nullptr, nullptr);
  // The blocks came from malloc in the helper above, so free is their counterpart.
  std::free(key);
  std::free(contents);
  std::free(der);
  std::free(in);
}

void childNesting()
{
  // A download makes the trusted-list manager's own context, which a later
  // seed is fed to; the European list is fetched from a port where nothing
  // listens.
  TSLManager::getInstance()->setEuListUrl("http://127.0.0.1:1/eu-lotl.xml");
  (void)mrvNetGetTSL("PL");
  // The remaining 29 bytes are zero. The full size of 32 is passed as the seed's length.
  static const char seed[32] = {7, 7, 7};
  (void)mrvInitTSLManager(seed, 32, "tsl");
  OCSPPdfDssMap dss;
  // The two CRLs matter for the expected count: each is encoded by one mrvBase64EncodeMem call,
  // which gives the four inner lines the parent asks for.
  dss.put("K", new OCSPPdfDssData{{}, {"crl-one", "crl-two"}, {"ocsp"}, "(D:20260101000000Z)"});
  char* out = nullptr;
  long outLen = 0;
  (void)mrvGetCRLsFromDSSForKey(&dss, "K", 1, &out, &outLen);
  if (out != nullptr)
    mrvDeleteBufferAPI(out, outLen);
  MRVctx ctx;
  long needed = 0, fileKey = 0;
  (void)mrvGetPINInfo(&ctx, 2, &needed, &fileKey);

  // The remote seal reads its settings through mrvGetVardoConfiguration:
  // first with no service configured (214), then with one on a port where
  // nothing listens, so that the configuration is found and the call fails
  // only when it reaches the service.
  std::unique_ptr<MRVctx> seal(new MRVctx);
  // The manager is tied to its context before setup binds a profile to it.
  seal->cfgManager.init(seal.get());
  MrvProfile* sealProfile = createProfileOfType(MRVPROFILE_TYPE_MEMORY);
  sealProfile->setAttr(MRVPROFILE_ATTR_NAME, std::string("SEAL_TRACE"));
  // Without a bound profile the seal calls below would not reach the settings under test, so this
  // failure is reported here rather than as missing lines later.
  if (seal->cfgManager.setup(sealProfile, false) != 0)
    ADD_FAILURE() << "no profile bound";
  std::ofstream("doc.pdf") << "%PDF-1.7 document";
  // The order counts: the parent addresses these as occurrence 0, ending with 214, and occurrence
  // 1, ending with 0. The profile also stays configured for the three remote-seal calls after the
  // loop.
  for (bool configured : {false, true}) {
    if (configured)
      sealProfile->setVardoConfiguration("http://127.0.0.1:1/", "seal-7", "sealer");
    // Stored anew before each signing call. 14 is the length of the text, and the parent checks
    // that the text is absent from the log.
    seal->setPIN(64, "SealPassSecret", 14);
    (void)mrvSignSeal(seal.get(), "doc.pdf", "doc.out", "PAdES", "ENVELOPED", "BES", nullptr);
  }
  // The other remote-seal calls read the settings before they take the
  // password, so none is stored for them.
  (void)mrvTestVardoConnection(seal.get(), false);
  (void)mrvTimestampSeal(seal.get(), "doc.pdf", "doc.ts");
  SignedCertificate sealCert;
  (void)mrvGetSealCertificate(seal.get(), false, &sealCert);

  // The start of the background downloads asks for the proxy of each server
  // that gets a worker. The server's cache directory is registered first, so
  // that no worker is started.
  MrvProfile* net = mrvCreateProfileAPI(MRVPROFILE_TYPE_MEMORY);
  net->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("morvelan"));
  // The database name must be the same "db" that is given to makeCachePath below.
  net->setAttr(MRVPROFILE_ATTR_DB, std::string("db"));
  (void)mrvAddProxy(net, "proxy.example", 3128, "proxyuser", "ProxyPassSecret");
  (void)mrvAddServer(net, SU_CRL, nullptr, "crl-srv", "http://127.0.0.1:1/ca.crl", nullptr, nullptr);
  (void)mrvSetServerPeriod(net, "crl-srv", 3600);
  {
    // The set of directories is shared across the process, so it is changed under its own mutex.
    // The surrounding block releases the lock before the downloads are started.
    NetGlobalCache& global = NetGlobalCache::getInstance();
    std::lock_guard<std::recursive_mutex> lock(global.mutex);
    // The path is derived from the same database name, address and usage as the server added
    // above. If one of them differed, the server would not count as registered and a worker would
    // start.
    global.crlDirs.insert(makeCachePath("db", "http://127.0.0.1:1/ca.crl", SU_CRL));
  }
  MRVctx netCtx;
  runNetThreadsForProfileAndUsage(net, &netCtx, SU_CRL);
  delete net;
}

// The logger is off: no line, the entries' results are their implementations',
// and calling an entry allocates no more than its implementation does; no
// trace name is built.
void childOff()
{
  // The four rows are read by position in LoggerOff, so their order and their number are part of
  // the agreement with it.
  std::vector<std::string> rows;
  const unsigned char data[64] = {1, 2, 3};
  unsigned char digest[64];
  long len = sizeof digest;
  // This first call runs before any counting, so that one-time set-up inside the library does not
  // weigh on the entry's figure alone.
  rows.push_back("first " + std::to_string(mrvHashMem(data, 64, 3, digest, &len)));
  // Returns the number of allocations made during 50 runs of f. The counter covers the whole
  // process, so nothing else may allocate meanwhile. It is read only after counting has been
  // switched off.
  auto count = [](auto&& f) {
    g_newCount = 0;
    g_countNew = true;
    for (int i = 0; i < 50; ++i)
      f();
    g_countNew = false;
    return g_newCount.load();
  };
  const unsigned long entryNew = count([&] {
    // The length is set again for each run, because the call receives its address and may change
    // it.
    long l = sizeof digest;
    (void)mrvHashMem(data, 64, 3, digest, &l);
  });
  // The same work without the traced entry around it, giving the figure the entry must equal.
  const unsigned long implNew = count([&] {
    long l = sizeof digest;
    (void)mrvHashMemAPI(data, 64, 3, digest, &l);
  });
  rows.push_back("alloc " + std::to_string(entryNew) + " " + std::to_string(implNew));
  long a = sizeof digest, b = sizeof digest;
  unsigned char d1[64], d2[64];
  const int r1 = mrvHashMem(data, 64, 3, d1, &a);
  const int r2 = mrvHashMemAPI(data, 64, 3, d2, &b);
  // The lengths are compared first, so memcmp runs only when both digests have the same length.
  // to_string turns the bool into "1" or "0".
  rows.push_back("same " + std::to_string(r1 == r2 && a == b && std::memcmp(d1, d2, a) == 0));

  // The entry has been called many times by now, so a count of 0 shows that its name was not built
  // while the logger was off.
  rows.push_back("names " + std::to_string(mrvlog::traceNamesBuilt()));
  writeResults(rows);
}

// Eight threads calling an entry for the first time at once build its name
// once, and all of them write their lines under it.
void childThreads()
{
  // Only the difference is reported, so names built earlier in the process do not matter.
  const unsigned long before = mrvlog::traceNamesBuilt();
  // The mutex, the condition and the two variables form a starting gate that lets the threads
  // reach their first call as close together as possible.
  std::mutex m;
  std::condition_variable cv;
  int waiting = 0;
  bool go = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      {
        std::unique_lock<std::mutex> lock(m);
        // Changed under the mutex, so the main thread cannot miss the last arrival. The wait below
        // releases the mutex and lets the next thread in.
        ++waiting;
        cv.notify_all();
        // The predicate covers both a spurious wake-up and a gate that was opened before this
        // thread began to wait.
        cv.wait(lock, [&] { return go; });
      }
      // Each thread has its own output variable, so the calls share only the tracing itself.
      long n = 0;
      (void)mrvGetReferenceCount(nullptr, &n);
    });
  {
    std::unique_lock<std::mutex> lock(m);
    // The gate opens only once all eight threads have been counted in.
    cv.wait(lock, [&] { return waiting == 8; });
    go = true;
    // The one condition serves arrivals and the start signal alike, so everyone is woken and
    // checks their own predicate.
    cv.notify_all();
  }
  for (std::thread& t : threads)
    t.join();
  writeResults({"names " + std::to_string(mrvlog::traceNamesBuilt() - before)});
}

// A missing file gives an empty list, which the callers notice through their checks on the rows.
std::vector<std::string> resultRows(const std::string& dir)
{
  std::vector<std::string> rows;
  std::ifstream in(dir + "/results.txt");
  for (std::string l; std::getline(in, l);)
    rows.push_back(l);
  return rows;
}

// The position of the first line with exactly this text, or npos.
std::size_t find(const std::vector<TraceLine>& lines, const std::string& text, std::size_t from = 0)
{
  // Starting at a given index lets callers demand that one line comes after another. A start
  // beyond the end finds nothing.
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].text == text)
      return i;
  return std::string::npos;
}

}  // namespace

// The child half of the trace tests (runChild starts it); disabled so that it
// never runs on its own.
TEST(TraceChildProcess, DISABLED_Run)
{
  // The case name set by runChild before exec.
  const char* mode = std::getenv(kChildEnv);
  if (mode == nullptr)
    FAIL() << "no child case in " << kChildEnv << "; the trace tests start this one";
  const std::string m = mode;
  // A mode that is not listed fails the child, so a misspelt name in a parent test cannot pass as
  // an empty log.
  if (m == "render")
    childRender();
  else if (m == "nulls")
    childNulls();
  else if (m == "secrets")
    childSecrets();
  else if (m == "counted")
    childCounted();
  else if (m == "nesting")
    childNesting();
  else if (m == "off")
    childOff();
  else if (m == "threads")
    childThreads();
  else
    FAIL() << "unknown child case " << m;
}

// The suffix is matched in upper case only and removed once: "mrvXAPIAPI" keeps its inner "API",
// and "API" alone becomes empty. A null pointer and a name shorter than the suffix throw, each
// with its own exception type.
TEST(CallTrace, TraceName)
{
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"mrvDeinitAPI", "mrvDeinit"},
      {"mrvGetUserAllCertsAPI", "mrvGetUserAllCerts"},
      {"mrvDeinit", "mrvDeinit"},
      {"mrvDeinitapi", "mrvDeinitapi"},
      {"mrvDeinitApi", "mrvDeinitApi"},
      {"mrvXAPIAPI", "mrvXAPI"},
      {"API", ""},
      {"abc", "abc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, mrvlog::extractMrvFuncName(c.in)) << c.in;
  EXPECT_THROW(mrvlog::extractMrvFuncName(nullptr), std::logic_error);
  EXPECT_THROW(mrvlog::extractMrvFuncName("AP"), std::out_of_range);
}

TEST(CallTrace, RenderingOfEveryType)
{
  const std::string dir = runChild("render", kLogOn);
  const std::vector<TraceLine> got = traceLines(readFile(dir + "/out.log"));
  const std::vector<RenderCase> cases = renderCases();
  // This must be fatal: with one line too few, the loop would index past the end, and each later
  // case would be compared with its neighbour's line.
  ASSERT_EQ(cases.size(), got.size()) << readFile(dir + "/out.log");
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i].expected, got[i]) << cases[i].what;
  removeDir(dir);
}

TEST(CallTrace, EntriesCalledWithNulls)
{
  const std::string dir = runChild("nulls", kLogOn);
  const std::vector<TraceLine> lines = traceLines(readFile(dir + "/out.log"));
  // Maps an entry's name to its implementation's result and its own result, in that order.
  std::map<std::string, std::pair<long long, long long>> results;
  for (const std::string& row : resultRows(dir)) {
    std::istringstream in(row);
    std::string name;
    long long impl = 0, entry = 0;
    in >> name >> impl >> entry;
    results[name] = {impl, entry};
  }
  // Equality shows that the child came through the whole table and that no two rows share a name,
  // since the map would have merged them.
  ASSERT_EQ(std::size(kNullCalls), results.size());

  // The entry's result is its implementation's.
  for (const auto& r : results)
    EXPECT_EQ(r.second.first, r.second.second) << r.first;

  // The BEGIN lines against the interface's lists, each followed by its END line.
  for (const NullLine& l : kNullLines) {
    SCOPED_TRACE(l.entry);
    const auto r = results.find(l.entry);
    if (r == results.end()) {
      ADD_FAILURE() << "not traced";
      continue;
    }
    const std::size_t at = find(lines, l.begin);
    // Fatal because the search for the END line starts at at + 1, which would wrap to 0 for npos
    // and accept an earlier line.
    ASSERT_NE(std::string::npos, at) << "no line " << l.begin;
    EXPECT_EQ("INFO", lines[at].tag);
    const std::string begin = l.begin;
    // Built from the BEGIN line: the text before " BEGIN. " is kept, so "mrvX BEGIN. Parametry: (
    // )" with result 5 expects "mrvX END. Wynik: 5" somewhere after it.
    const std::string end = begin.substr(0, begin.find(" BEGIN. ")) + " END. Wynik: " + std::to_string(r->second.second);
    EXPECT_NE(std::string::npos, find(lines, end, at + 1)) << "no line " << end;
  }

  // Every line is a BEGIN or END line of a name without "API", results at their
  // severities; no line outside the category.
  std::set<std::string> names;
  for (const TraceLine& l : lines) {
    SCOPED_TRACE(l.text);
    // The name reaches up to the first blank, and the rest keeps that blank, which is why the
    // patterns below begin with one.
    const std::size_t blank = l.text.find(' ');
    ASSERT_NE(std::string::npos, blank);
    const std::string name = l.text.substr(0, blank);
    const std::string rest = l.text.substr(blank);
    if (startsWith(rest, " BEGIN. Parametry: ( ")) {
      EXPECT_EQ("INFO", l.tag);
      // 21 is the length of " BEGIN. Parametry: ( ". What remains is ")" for an empty list, and
      // otherwise the parameters ending in ", )".
      const std::string params = rest.substr(21);
      EXPECT_TRUE(params == ")" || endsWith(params, ", )"));
    } else if (startsWith(rest, " END. Wynik: ")) {
      // 13 is the length of " END. Wynik: ".
      const std::string result = rest.substr(13);
      // Results such as "nullptr" or "<pointer_to_data>" are not numbers. Testing the first
      // character keeps them away from stoll, which would throw.
      const bool number = !result.empty() && (std::isdigit(static_cast<unsigned char>(result[0])) || result[0] == '-');
      // Numbers above 10 belong to ERROR, while 10 itself, negative numbers and results that are
      // not numbers belong to INFO.
      EXPECT_EQ(number && std::stoll(result) > 10 ? "ERROR" : "INFO", l.tag);
    } else if (rest == " END.") {
      EXPECT_EQ("INFO", l.tag);
    } else {
      ADD_FAILURE() << "not a trace line";
      continue;
    }
    EXPECT_FALSE(endsWith(name, "API")) << name;
    names.insert(name);
  }
  // The one entry whose implementation has another name traces by it.
  EXPECT_EQ(1u, names.count("mrvGetUserAllCerts"));
  // The implementation's spelling must not turn up as a traced name.
  EXPECT_EQ(0u, names.count("mrvGetUserAllCrts"));
  EXPECT_NE(std::string::npos,
            find(lines, "mrvGetUserAllCerts BEGIN. Parametry: ( mrvCtx: nullptr, listOfCertificates: nullptr, )"));
  EXPECT_NE(std::string::npos, find(lines, "mrvDownloadTSL BEGIN. Parametry: ( )"));
  EXPECT_NE(std::string::npos,
            find(lines, "mrvGetRevocationInfo BEGIN. Parametry: ( mrvCtx: nullptr, cert: nullptr, revocationStatus: "
                        "nullptr, revocationSource: nullptr, yyyy: nullptr, mm: nullptr, dd: nullptr, hh: nullptr, m: "
                        "nullptr, s: nullptr, )"));
  EXPECT_NE(std::string::npos,
            find(lines, "mrvProcessMsgStep BEGIN. Parametry: ( (SMIMEctx*) msgCtx: nullptr, inbuff: nullptr, inlen: 0, "
                        "outbuff: nullptr, outlen: nullptr, )"));
  EXPECT_NE(std::string::npos,
            find(lines, "mrvProcessMsgInit BEGIN. Parametry: ( (SMIMEctx*)msgCtx: nullptr, processMode: 0, )"));
  EXPECT_NE(std::string::npos, find(lines, "mrvReportTextGlobal END."));
  EXPECT_NE(std::string::npos, find(lines, "mrvDeinit BEGIN. Parametry: ( mrvCtx: nullptr, )"));
  EXPECT_NE(std::string::npos, find(lines, "mrvCloneCtx BEGIN. Parametry: ( mrvCtx: nullptr, newCtx: nullptr, )"));
  removeDir(dir);
}

// No parameter named for a secret is written as text, unless the list of
// protected parameters covers it; and every row of that list names a real
// parameter of a traced entry.
TEST(CallTrace, SecretNamedParametersAreNeverText)
{
  // Takes the name by value because it is lowered in place. The words match anywhere in it, so
  // "proxyPass" counts as secret through "pass".
  auto secretName = [](std::string name) {
    for (char& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"pin", "pass", "seed", "secret"})
      if (name.find(word) != std::string::npos)
        return true;
    return false;
  };
  int count = 0;
  const mrvlog::EntryInfo* table = mrvlog::entries(&count);
  // Entry and parameter are kept as a pair, since the same parameter name occurs in several
  // entries.
  std::set<std::pair<std::string, std::string>> known;
  for (int i = 0; i < count; ++i) {
    for (int p = 0; p < table[i].paramCount; ++p) {
      known.insert({table[i].name, table[i].params[p]});
      if (secretName(table[i].params[p])) {
        // A parameter flagged here would be written out as text. Either its type must change the
        // rendering or a row in the list of protected parameters must cover it.
        EXPECT_FALSE(table[i].textParams[p]) << table[i].name << " " << table[i].params[p];
      }
    }
  }
  // A row with a misspelt entry or parameter would protect nothing and go unnoticed, so each one
  // has to be found in the table.
  for (const mrvlog::ProtectedParam& p : mrvlog::kProtectedParams)
    EXPECT_EQ(1u, known.count({p.entry, p.param})) << p.entry << " " << p.param;
}

TEST(CallTrace, SecretsNeverReachALine)
{
  const std::string dir = runChild("secrets", kLogOn);
  // The raw log is searched, not the filtered trace lines, so a secret in one of the core's own
  // diagnostic lines is found too.
  const std::string log = readFile(dir + "/out.log");
  // Every call was traced.
  for (const char* name : {"mrvStorePIN", "mrvStorePINUtf8", "mrvSetNewPIN", "mrvSetNewPINUtf8", "mrvAddProxy",
                           "mrvAddServer", "mrvUpdateServer", "mrvSetProfileAttr", "mrvGetProxyForUrl",
                           "mrvInitTSLManager", "mrvSetDigest", "mrvEncryptMem", "mrvDecryptMem", "mrvEncryptFile",
                           "mrvDecryptFile"})
    EXPECT_NE(std::string::npos, log.find(std::string(name) + " BEGIN.")) << name;
  EXPECT_NE(std::string::npos, log.find("mrvStorePIN BEGIN. Parametry: ( mrvCtx: started, type: 1, pin: <data>, )"));
  // The password appears in both forms: passed in as text by mrvAddProxy it is "<data>", and as
  // the output pointer of mrvGetProxyForUrl it is "<pointer_to_data>".
  EXPECT_NE(std::string::npos, log.find("proxyPass: <data>"));
  EXPECT_NE(std::string::npos, log.find("proxyPass: <pointer_to_data>"));
  // Neither the secrets nor their hexadecimal forms, in either case.
  auto hex = [](const std::string& s, bool upper) {
    static const char* const digits[] = {"0123456789abcdef", "0123456789ABCDEF"};
    std::string out;
    // The unsigned type keeps the shifted value within 0 to 15 for bytes above 0x7F as well.
    for (unsigned char c : s) {
      out += digits[upper][c >> 4];
      out += digits[upper][c & 15];
    }
    return out;
  };
  // These are mostly the beginnings of the texts used by the child, so a secret cut short in the
  // log is still found. "Secret" covers their common part.
  for (const char* secret : {"Pin4711", "Utf8Pin", "NewPin0815", "NewUtf8Pin", "ProxyPass", "ServerPass",
                             "UpdatedPass", "AttrValue", "SeedBytes", "DigestSecret", "EncryptPass", "FilePass", "PlainText",
                             "Secret"}) {
    EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
    EXPECT_EQ(std::string::npos, log.find(hex(secret, false))) << secret;
    EXPECT_EQ(std::string::npos, log.find(hex(secret, true))) << secret;
  }
  removeDir(dir);
}

TEST(CallTrace, CountedTextsStayWithinTheirCounts)
{
  const std::string dir = runChild("counted", kLogOn);
  const std::vector<TraceLine> lines = traceLines(readFile(dir + "/out.log"));
  // In the order in which childCounted makes its calls. The cut texts show the counts at work:
  // "30820102" with a count of 4 must appear as "3082".
  const char* const expected[] = {
      "mrvGetTimeFromDSSForKey BEGIN. Parametry: ( dssDataMap: <data>, key: K, keyLen: 1, outBuff: "
      "<pointer_to_data>, outLen: 0, )",
      "mrvGetTimeFromDSSForKey BEGIN. Parametry: ( dssDataMap: <data>, key: , keyLen: -3, outBuff: "
      "<pointer_to_data>, outLen: 0, )",
      "mrvGetOCSPsFromDSSForKey BEGIN. Parametry: ( dssDataMap: <data>, key: K;L, keyLen: 3, outBuff: "
      "<pointer_to_data>, outLen: 0, )",
      "mrvGetLongForSigFromPdf BEGIN. Parametry: ( mrvCtx: nullptr, contents: 30820102, contentsLen: 8, "
      "hashPairList: nullptr, crtList: nullptr, pdfDssMapOut: nullptr, )",
      "mrvHashAlgorithmsFromContents BEGIN. Parametry: ( mrvCtx: nullptr, contents: 3082, contentsLen: 4, "
      "iterator: <pointer_to_data>, )",
      "mrvGetMessageProtTypeMem BEGIN. Parametry: ( mrvCtx: nullptr, in: <data>, len: 12, sigFmt: nullptr, "
      "refList: nullptr, )",
      "mrvInstallMemCrt BEGIN. Parametry: ( mrvCtx: nullptr, crt: <data>, len: 4, flag: 0, count: nullptr, )",
      "mrvBase64DecodeMem BEGIN. Parametry: ( inBase64Mem: <data>, inBase64MemLen: 12, outMem: nullptr, "
      "outMemLen: nullptr, )",
  };
  std::size_t at = 0;
  for (const char* e : expected) {
    const std::size_t found = find(lines, e, at);
    EXPECT_NE(std::string::npos, found) << e << "\n" << readFile(dir + "/out.log");
    if (found != std::string::npos)
      at = found + 1;
  }
  removeDir(dir);
}

// A call from inside the core: the `occurrence`-th call of `outer` encloses
// `innerLines` lines of `inner`, BEGIN and END in turn; the last of them is
// `lastInner` when given.
struct NestingCase {
  const char* outer;
  // Counted from zero.
  int occurrence;
  const char* inner;
  // Each inner call contributes two lines, its BEGIN and its END.
  std::size_t innerLines;
  // The complete text of the last inner line, or null when its result does not matter.
  const char* lastInner;
};

void checkNesting(const std::vector<TraceLine>& lines, const NestingCase& c)
{
  SCOPED_TRACE(std::string(c.outer) + " #" + std::to_string(c.occurrence) + " / " + c.inner);
  std::size_t begin = std::string::npos, end = std::string::npos;
  // Starts at -1 so that the first matching BEGIN line is number 0.
  int seen = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Once the start is found, the short circuit stops the counting. Including " BEGIN." in the
    // comparison keeps a name from matching a longer one that begins with it.
    if (begin == std::string::npos && startsWith(lines[i].text, std::string(c.outer) + " BEGIN.") &&
        ++seen == c.occurrence)
      begin = i;
    // Takes the first END line of the outer name after the start, so this works for entries that
    // do not call themselves.
    if (begin != std::string::npos && startsWith(lines[i].text, std::string(c.outer) + " END.")) {
      end = i;
      break;
    }
  }
  // A fatal check leaves only this function, so the caller still goes on to its next case.
  ASSERT_NE(std::string::npos, begin);
  ASSERT_NE(std::string::npos, end);
  std::vector<std::string> inner;
  for (std::size_t i = begin + 1; i < end; ++i) {
    // The blank after the name separates mrvGetMessageSignature from mrvGetMessageSignatureCount,
    // both of which occur inside the same outer call.
    if (startsWith(lines[i].text, std::string(c.inner) + " "))
      inner.push_back(lines[i].text);
  }
  ASSERT_EQ(c.innerLines, inner.size());
  // Both markers are compared over five characters, so "END. " includes its blank. Strict
  // alternation also rules out an inner call nested in itself.
  for (std::size_t i = 0; i < inner.size(); ++i)
    EXPECT_EQ(i % 2 == 0 ? "BEGIN" : "END. ", inner[i].substr(std::strlen(c.inner) + 1, 5)) << inner[i];
  if (c.lastInner != nullptr) {
    EXPECT_EQ(c.lastInner, inner.back());
  }
}

TEST(CallTrace, CallsFromInsideTheCoreStandBetweenTheOuterLines)
{
  const std::string dir = runChild("nesting", kLogOn);
  const std::vector<TraceLine> lines = traceLines(readFile(dir + "/out.log"));
  // The occurrence numbers refer to the order of calls in childNesting. The two mrvSignSeal rows
  // are its runs without and with a configured service.
  const NestingCase cases[] = {
      {"mrvInitTSLManager", 0, "mrvRbgInit", 2, nullptr},
      {"mrvGetCRLsFromDSSForKey", 0, "mrvBase64EncodeMem", 4, nullptr},
      {"mrvGetPINInfo", 0, "mrvSignTokenIsTolvo", 2, nullptr},
      // No service configured: the seal stops at its settings.
      {"mrvSignSeal", 0, "mrvGetVardoConfiguration", 2, "mrvGetVardoConfiguration END. Wynik: 214"},
      {"mrvSignSeal", 1, "mrvGetVardoConfiguration", 2, "mrvGetVardoConfiguration END. Wynik: 0"},
      {"mrvTestVardoConnection", 0, "mrvGetVardoConfiguration", 2, "mrvGetVardoConfiguration END. Wynik: 0"},
      {"mrvTimestampSeal", 0, "mrvGetVardoConfiguration", 2, "mrvGetVardoConfiguration END. Wynik: 0"},
      {"mrvGetSealCertificate", 0, "mrvGetVardoConfiguration", 2, "mrvGetVardoConfiguration END. Wynik: 0"},
  };
  for (const NestingCase& c : cases)
    checkNesting(lines, c);
  EXPECT_NE(std::string::npos, find(lines, "mrvSignSeal END. Wynik: 214"));
  EXPECT_NE(std::string::npos,
            find(lines, "mrvGetVardoConfiguration BEGIN. Parametry: ( profile: <data>, vardoAddr: <pointer_to_data>, "
                        "sealID: <pointer_to_data>, vardoUser: <pointer_to_data>, )"));
  // The proxy of the server that would get a worker, asked for its address
  // and port only.
  const std::size_t proxy =
      find(lines, "mrvGetProxyForUrl BEGIN. Parametry: ( profile: <data>, url: http://127.0.0.1:1/ca.crl, proxyAddr: "
                  "<pointer_to_data>, proxyPort: <data>, proxyUser: nullptr, proxyPass: nullptr, )");
  // Fatal because the next search starts at proxy + 1, which would wrap to 0 for npos.
  ASSERT_NE(std::string::npos, proxy);
  EXPECT_NE(std::string::npos, find(lines, "mrvGetProxyForUrl END. Wynik: 0", proxy + 1));
  const std::string log = readFile(dir + "/out.log");
  for (const char* secret : {"SealPassSecret", "ProxyPassSecret"})
    EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
  removeDir(dir);
}

// Counter-signing every signature of an XML message walks its signatures
// and their counter-signatures through the traced entry points, with the
// key-file context of the core's fixture.
class TraceCounterSignChild : public msgctxtest::MsgCtxBase {
protected:
  static void SetUpTestSuite()
  {
    // With no case set, the costly shared set-up is skipped, so a run that includes disabled tests
    // does not build it for nothing.
    if (std::getenv(kChildEnv) == nullptr)
      return;
    // The logger reads "logger.conf" of the case's directory before the
    // fixture moves into its own.
    (void)Logger::get();
    MsgCtxBase::SetUpTestSuite();
  }
  static void TearDownTestSuite()
  {
    // The shared material is null when the set-up was skipped, and then there is nothing to tear
    // down.
    if (material_ != nullptr)
      MsgCtxBase::TearDownTestSuite();
  }
  void SetUp() override
  {
    // A fatal failure in SetUp makes GoogleTest skip the test body, which would otherwise run
    // without its material.
    if (std::getenv(kChildEnv) == nullptr)
      FAIL() << "no child case in " << kChildEnv << "; CounterSigningEverythingEnclosesItsWalk starts this one";
    MsgCtxBase::SetUp();
  }
};

// The child half of CounterSigningEverythingEnclosesItsWalk.
TEST_F(TraceCounterSignChild, DISABLED_Run)
{
  // The walk needs an authenticated context, so the test stops here when none can be made.
  MRVctx* ctx = authenticated(fileProfile());
  ASSERT_NE(nullptr, ctx);
  std::ofstream(scratch.file("in.xml")) << "<Doc><Data>signed</Data></Doc>";
  // A verification result of an XML message with two signatures.
  MsgInfoXml* message = new MsgInfoXml;
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(message->addSignature(new SigInfo));
  (void)mrvCounterSignAllSignaturesFile(ctx, message, scratch.file("in.xml").c_str(), scratch.file("out.xml").c_str(),
                                        0);
  // Released through the interface's own function, whose result of 0 is checked as well.
  EXPECT_EQ(0, mrvDeleteObject(message));
}

TEST(CallTrace, CounterSigningEverythingEnclosesItsWalk)
{
  // Only the presence of the case name matters to this fixture. The third argument is what selects
  // the test to run.
  const std::string dir = runChild("countersign", kLogOn, "TraceCounterSignChild.DISABLED_Run");
  const std::vector<TraceLine> lines = traceLines(readFile(dir + "/out.log"));
  // The message has two signatures, yet one pair of mrvGetMessageSignature lines is expected,
  // because the walk ends at the first.
  const NestingCase cases[] = {
      {"mrvCounterSignAllSignaturesFile", 0, "mrvGetMessageSignatureCount", 2,
       "mrvGetMessageSignatureCount END. Wynik: 0"},
      // The walk stops at the first signature, which the core refuses.
      {"mrvCounterSignAllSignaturesFile", 0, "mrvGetMessageSignature", 2, "mrvGetMessageSignature END. Wynik: 0"},
      {"mrvCounterSignAllSignaturesFile", 0, "mrvGetCounterSignatureCount", 2,
       "mrvGetCounterSignatureCount END. Wynik: 0"},
  };
  for (const NestingCase& c : cases)
    checkNesting(lines, c);
  EXPECT_NE(std::string::npos,
            find(lines, "mrvGetMessageSignatureCount BEGIN. Parametry: ( msgInfo: <data>, count: 0, )"));
  removeDir(dir);
}

TEST(CallTrace, LoggerOff)
{
  // A null configuration means that no logger.conf is written, which is how the logger is left
  // off.
  const std::string dir = runChild("off", nullptr);
  EXPECT_EQ("", readFile(dir + "/out.log"));
  const std::vector<std::string> rows = resultRows(dir);
  // Fatal, as the rows are then read by index.
  ASSERT_EQ(4u, rows.size());
  EXPECT_EQ("first 0", rows[0]);
  // Parsed into numbers so that a failure shows the two counts rather than one combined text.
  std::istringstream alloc(rows[1]);
  std::string tag;
  unsigned long entryNew = 0, implNew = 0;
  alloc >> tag >> entryNew >> implNew;
  EXPECT_EQ("alloc", tag);
  // Equal counts over 50 calls mean that the tracing wrapper itself allocates nothing while the
  // logger is off.
  EXPECT_EQ(implNew, entryNew);
  EXPECT_EQ("same 1", rows[2]);
  EXPECT_EQ("names 0", rows[3]);
  removeDir(dir);
}

TEST(CallTrace, FirstCallsOfEightThreadsBuildOneName)
{
  const std::string dir = runChild("threads", kLogOn);
  EXPECT_EQ(std::vector<std::string>{"names 1"}, resultRows(dir));
  const std::vector<TraceLine> lines = traceLines(readFile(dir + "/out.log"));
  // Eight calls with a BEGIN and an END line each.
  ASSERT_EQ(16u, lines.size());
  // rfind with position 0 tests for a prefix only. The order of the lines is left open, since
  // those of different threads may interleave.
  for (const TraceLine& l : lines)
    EXPECT_EQ(0u, l.text.rfind("mrvGetReferenceCount ", 0)) << l.text;
  removeDir(dir);
}
// Both download steps of the trusted-list manager map what escapes them as the
// interface's family does: a failed allocation is 100, its text kept.
TEST(TrustedListDownload, FailedAllocationIsOneHundred)
{
  // The manager is one object for the whole process and this test runs in the parent itself, so
  // what is set here outlives the test unless it is put back.
  TSLManager* m = TSLManager::getInstance();
  m->setEuListUrl("http://127.0.0.1:1/eu-lotl.xml");
  for (bool wget : {false, true}) {
    SCOPED_TRACE(wget ? "wget" : "built-in client");
    m->setUseWget(wget);
    // A known text goes in first, so that finding "std::bad_alloc" afterwards proves that this
    // download wrote it.
    ZirizTextBuffer::getInstance()->setZirizTxt("before");
    // Set as late as possible, so that the preparation above does not use up the one failure.
    g_failNextNew = true;
    const int rc = wget ? m->downloadTSLWget("PL") : m->downloadTSLMrv("PL");
    // If the call made no allocation, the flag would still be set and would strike the checks
    // below, so it is cleared in either case.
    g_failNextNew = false;
    EXPECT_EQ(100, rc);
    std::string text;
    ZirizTextBuffer::getInstance()->getZirizTxt(text);
    EXPECT_EQ("std::bad_alloc", text);
  }
  // Puts the built-in client back for whatever test runs next in this process.
  m->setUseWget(false);
}
#endif  // SUITE_MODULE_BUILD
