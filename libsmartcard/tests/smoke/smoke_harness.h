// The harness shared by the pcscd smoke tests: file helpers, a monotonic
// clock and bounded waits, child processes stopped by their pid, and a pcscd
// of our own on a reader.conf entry of the virtual reader's own, with the
// Python environment the VirtualICC handler (cardsim_vicc.py) needs. Every
// wait is bounded. A test target that includes it defines SMOKE_DIR and
// CARDSIM_PATH.
//
// What a suite lacks (a program, the daemon, the virtual card) is a need of
// the Debian package that provides it (suite_need.h): a skip on a developer's
// machine, a failure under CI.
//
// Where the test may make a mount namespace (root and unshare(1)), each test
// process gets a private pcscd: its socket in a directory of its own (bound
// over /run/pcscd in the daemon's namespace and named to the clients by
// PCSCLITE_CSOCK_NAME) and its own virtual reader ports, so that pcscd tests
// run side by side. Otherwise the system's socket is used and one pcscd test
// runs at a time (the build gives them a common resource lock); the reader
// ports are the process's own in both cases.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sc_pcsc.h"
// By its path, for the pcscd test programs of other trees that include this file.
#include "../../../tools/testsupport/suite_need.h"

extern char** environ;

namespace smoke {

const char* const kReader = "Virtual PCD 00 00";

// True when `port` and the next one can be bound on every address now.
inline bool portsFree(int port)
{
  for (int p = port; p <= port + 1; ++p) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
      return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(p));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (!ok)
      return false;
  }
  return true;
}

// Where this process's pcscd listens. Settled once, before main(), so that
// the PC/SC client library (which reads PCSCLITE_CSOCK_NAME once) and every
// child process see the same socket. The virtual reader's ports are the
// process's own in either mode (its pcscd gets a reader.conf entry with
// them), so that no two trees or test processes share the driver's usual
// port pair; the usual pair stays only where no own pair is free.
struct PcscdPlace {
  bool isPrivate = false;
  int port = 35963;                        // the first reader of the virtual reader driver
  std::string runDir;                      // private: holds the socket and pid file
  std::string socket = "/run/pcscd/pcscd.comm";

  PcscdPlace()
  {
    // A port pair held by a lock file for the life of the process, below the
    // kernel's ephemeral range: a port in that range can be taken by any
    // process's outgoing connection between the check and pcscd's bind.
    int ephemeralLow = 32768, ephemeralHigh = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow >> ephemeralHigh;
    int own = 0;
    for (int p = 20100; p < 22100 && own == 0; p += 4) {
      if (p + 1 >= ephemeralLow && p <= ephemeralHigh)
        continue;
      const std::string lock = "/tmp/suite_pcscd_" + std::to_string(p) + ".lock";
      const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0)
        continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !portsFree(p)) {
        ::close(fd);
        continue;
      }
      own = p;  // the lock stays held until the process ends
    }
    if (own != 0)
      port = own;
    const char* shared = std::getenv("SUITE_PCSCD_SHARED");
    if ((shared != nullptr && *shared != '\0') || ::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0 ||
        std::system("/usr/bin/unshare -m /bin/true >/dev/null 2>&1") != 0 || own == 0)
      return;
    runDir = "/tmp/suite_pcscd_" + std::to_string(own);
    ::mkdir(runDir.c_str(), 0755);
    (void)std::system(("rm -f '" + runDir + "'/pcscd.comm '" + runDir + "'/pcscd.pid").c_str());
    socket = runDir + "/pcscd.comm";
    ::setenv("PCSCLITE_CSOCK_NAME", socket.c_str(), 1);
    isPrivate = true;
  }
};

// The reader.conf entry of the virtual reader driver on `port` (and the next
// port, the driver's second reader).
inline std::string readerConf(int port)
{
  const std::string p = std::to_string(port);
  return "FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME   /dev/null:" + p +
         "\nLIBPATH      /usr/lib/pcsc/drivers/serial/libifdvpcd.so\nCHANNELID    " + p + "\n";
}

inline PcscdPlace& pcscdPlace()
{
  static PcscdPlace place;
  return place;
}

// The first reader's port of the virtual reader driver (the second is the next).
inline const int kViccPort = pcscdPlace().port;

inline bool exists(const std::string& p)
{
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

inline std::string readFile(const std::string& p)
{
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline unsigned long long nowMs()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000ull + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
}

// Polls `done` every 50 ms for at most `ms`, then asks it once more.
inline bool waitUntil(const std::function<bool()>& done, int ms)
{
  const unsigned long long end = nowMs() + static_cast<unsigned long long>(ms);
  while (nowMs() < end) {
    if (done())
      return true;
    usleep(50 * 1000);
  }
  return done();
}

// A child process with its output in a file, stopped by its pid.
struct Proc {
  pid_t pid = -1;
  std::string out;

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outPath)
  {
    out = outPath;
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e)
      envs.emplace_back(*e);
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> a, v;
    for (const std::string& s : argv)
      a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : envs)
      v.push_back(const_cast<char*>(s.c_str()));
    v.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int null = ::open("/dev/null", O_RDONLY);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      if (null >= 0)
        dup2(null, 0);
      execve(a[0], a.data(), v.data());
      _exit(127);
    }
    return pid > 0;
  }
  bool Running()
  {
    if (pid <= 0)
      return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return false;
    }
    return true;
  }
  // Ends within `ms` (then SIGKILL) and reaps the process.
  void Stop(int ms = 5000)
  {
    if (pid <= 0)
      return;
    kill(pid, SIGTERM);
    if (!waitUntil([this] { return !Running(); }, ms) && pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  // Waits for the end within `ms`; false (and the process killed) when it
  // did not end in time.
  bool Wait(int ms)
  {
    if (waitUntil([this] { return !Running(); }, ms))
      return true;
    Stop(100);
    return false;
  }
  std::string Output() const { return readFile(out); }
};

// The first file of the installed `package` whose path ends with `ending`;
// empty when there is none.
inline std::string dpkgFileEnding(const std::string& package, const std::string& ending)
{
  std::string cmd = "dpkg -L " + package + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr)
    return "";
  char line[4096];
  std::string found;
  while (fgets(line, sizeof line, p) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
      l.pop_back();
    if (found.empty() && l.size() >= ending.size() && l.compare(l.size() - ending.size(), ending.size(), ending) == 0)
      found = l;
  }
  pclose(p);
  return found;
}

// The Debian package that installs `path`, a file the pcscd tests use; a path
// not in the table names no package the install script knows of, so that its
// absence fails under CI until it is added here.
inline std::string packageOf(const std::string& path)
{
  static const char* const table[][2] = {
    {"/usr/sbin/pcscd", "pcscd"},
    {"/usr/lib/pcsc/drivers/serial/libifdvpcd.so", "vsmartcard-vpcd"},
    {"/etc/reader.conf.d/vpcd", "vsmartcard-vpcd"},
    {"/usr/bin/python3", "python3"},
    {"/usr/bin/pcsc_scan", "pcsc-tools"},
    {"/usr/bin/scriptor", "pcsc-tools"},
    {"/usr/bin/pkcs15-tool", "opensc"},
    {"/usr/bin/pkcs15-init", "opensc"},
    {"/usr/bin/pkcs11-tool", "opensc"},
    {"/usr/bin/opensc-tool", "opensc"},
    {"/usr/bin/p11tool", "gnutls-bin"},
    {"/usr/bin/openssl", "openssl"},
    {"/usr/bin/timeout", "coreutils"},
    {"/usr/bin/unshare", "util-linux"},
  };
  for (const auto& row : table)
    if (path == row[0])
      return row[1];
  return "unknown to smoke::packageOf (add " + path + " to its table)";
}

// True when a service accepts connections on the Unix socket `path` (a file
// left behind by a service that died does not count).
inline bool serviceAnswers(const char* path)
{
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

inline std::string dirName(const std::string& p) { return p.substr(0, p.rfind('/')); }

// The readers the PC/SC service lists now (none when it does not answer).
inline std::vector<std::string> ourReaders()
{
  std::vector<std::string> out;
  char* list = nullptr;
  if (SCReader::GetReaderList(&list, 0) != SC_OK)
    return out;
  for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1)
    out.emplace_back(p);
  SCReader::FreeReaderList(list);
  return out;
}

inline bool readerOffered(const char* name)
{
  for (const std::string& r : ourReaders())
    if (r == name)
      return true;
  return false;
}

// True while the PC/SC service reports a card (mute or not) in `name`.
inline bool cardInReader(const char* name)
{
  SCReader* reader = nullptr;
  if (SCReader::CreateReaderContext(name, &reader, 0) != SC_OK || reader == nullptr)
    return false;
  long state = -1;
  if (reader->Init(0) == SC_OK)
    state = reader->GetState(false);
  reader->Release();
  delete reader;
  return state >= 0 && (state & (SC_RS_PRESENT | SC_RS_MUTE)) != 0;
}

// A pcscd of our own in a temporary directory, with the Python environment
// of the VirtualICC handler. The steps are separate so that a test can treat
// each failure as a skip or as a failure; Setup() runs them all.
struct PcscdHarness {
  std::string dir;
  std::vector<std::string> pyEnv;
  Proc pcscd;
  std::string vsc, cryptodome;  // found by Prepare()
  // The Debian package that provides what the last failed step lacks.
  std::string missingPackage;

  // Checks what the test needs (the usual files and `extraNeeded`), that no
  // other pcscd answers, and makes the directory with the reader.conf copy.
  // Returns what is missing (and sets missingPackage), empty when all is there.
  std::string Prepare(const std::string& tmpPrefix, const std::vector<std::string>& extraNeeded,
                      const std::string& busyReason)
  {
    std::vector<std::string> needed = {"/usr/sbin/pcscd", "/usr/lib/pcsc/drivers/serial/libifdvpcd.so",
                                       "/etc/reader.conf.d/vpcd", "/usr/bin/python3"};
    needed.insert(needed.end(), extraNeeded.begin(), extraNeeded.end());
    for (const std::string& n : needed)
      if (!exists(n))
        return Missing("no " + n, packageOf(n));
    vsc = dpkgFileEnding("python3-virtualsmartcard", "/virtualsmartcard/VirtualSmartcard.py");
    if (vsc.empty())
      return Missing("no VirtualSmartcard.py (the virtual card's Python module)", "python3-virtualsmartcard");
    cryptodome = dpkgFileEnding("python3-pycryptodome", "/Cryptodome/__init__.py");
    if (cryptodome.empty())
      return Missing("no Cryptodome (the virtual card's crypto module)", "python3-pycryptodome");
    // The system's socket is in use: an installed pcscd serves it, and without
    // a mount namespace of our own the test cannot have a daemon of its own.
    if (!pcscdPlace().isPrivate && serviceAnswers("/run/pcscd/pcscd.comm"))
      return Missing(busyReason, "pcscd");
    std::string tmpl = "/tmp/" + tmpPrefix + "_XXXXXX";
    if (mkdtemp(&tmpl[0]) == nullptr)
      return Missing("no temporary directory under /tmp", "base-files");
    dir = tmpl;
    ::mkdir((dir + "/conf").c_str(), 0700);
    ::mkdir((dir + "/alias").c_str(), 0700);
    {
      std::ofstream conf(dir + "/conf/vpcd");
      conf << readerConf(kViccPort);
    }
    return "";
  }

  // The handler imports Crypto; Debian ships pycryptodome as Cryptodome.
  bool MakeAlias()
  {
    if (symlink(dirName(cryptodome).c_str(), (dir + "/alias/Crypto").c_str()) != 0)
      return false;
    pyEnv = {"PYTHONPATH=" + dirName(dirName(vsc)) + ":" + dir + "/alias", "PYTHONDONTWRITEBYTECODE=1"};
    return true;
  }

  // The socket the clients of this process reach pcscd on.
  static std::string SocketPath() { return pcscdPlace().socket; }

  bool StartPcscd()
  {
    const PcscdPlace& place = pcscdPlace();
    if (!place.isPrivate)
      return pcscd.Start({"/usr/sbin/pcscd", "-f", "-c", dir + "/conf"}, {}, dir + "/pcscd.log");
    // The daemon's own mount namespace, where the private directory stands
    // for /run/pcscd (the daemon's socket and pid file paths are fixed), and
    // its own network namespace with only loopback up: the virtual reader
    // driver listens on every address of its ports, so nothing outside this
    // test reaches them. The cards join that namespace (StartVicc).
    const std::string script = "/usr/sbin/ip link set lo up && mkdir -p /run/pcscd && mount --bind '" +
                               place.runDir + "' /run/pcscd && exec /usr/sbin/pcscd -f -c '" + dir + "/conf'";
    return pcscd.Start({"/usr/bin/unshare", "-m", "-n", "/bin/sh", "-c", script}, {}, dir + "/pcscd.log");
  }

  // True when pcscd offers `reader` within 15 s and still runs.
  bool WaitForReader(const char* reader)
  {
    const bool up = waitUntil([this, reader] { return !pcscd.Running() || readerOffered(reader); }, 15000);
    return up && pcscd.Running();
  }

  // All the steps; returns what is missing (and sets missingPackage), empty
  // when pcscd offers `reader`.
  std::string Setup(const std::string& tmpPrefix, const std::vector<std::string>& extraNeeded,
                    const std::string& busyReason, const char* reader)
  {
    missingPackage.clear();
    const std::string why = Prepare(tmpPrefix, extraNeeded, busyReason);
    if (!why.empty())
      return why;
    if (!MakeAlias())
      return Missing("cannot link the Crypto alias to " + dirName(cryptodome), "python3-pycryptodome");
    if (!StartPcscd())
      return Missing("cannot start pcscd", "pcscd");
    if (!WaitForReader(reader)) {
      const std::string reason = "pcscd did not offer \"" + std::string(reader) + "\": " + pcscd.Output().substr(0, 2000);
      pcscd.Stop();
      return Missing(reason, "pcscd");
    }
    return "";
  }

  // Setup() as the suite's verdict: run, or what is missing and its package.
  suitetest::NeedVerdict SetupNeed(const std::string& tmpPrefix, const std::vector<std::string>& extraNeeded,
                                   const std::string& busyReason, const char* reader)
  {
    const std::string why = Setup(tmpPrefix, extraNeeded, busyReason, reader);
    return suitetest::need(why.empty(), why, missingPackage);
  }

  // The last lines of pcscd's log, for a message.
  std::string PcscdLogTail() const
  {
    const std::string log = pcscd.Output();
    return log.size() > 2000 ? log.substr(log.size() - 2000) : log;
  }

  // Starts the VirtualICC relay to cardsim on `port`, its arguments after the
  // port. A card stopped just before may still be listed: until pcscd has seen
  // the reader empty, the driver would hand the new card over under the old
  // card's ATR, so this waits (at most 10 s) for the reader to empty first.
  bool StartVicc(Proc& vicc, int port, const std::vector<std::string>& args, const std::string& log) const
  {
    if (port == kViccPort && pcscd.pid > 0)
      waitUntil([] { return !cardInReader(kReader); }, 10000);
    std::vector<std::string> argv = {"/usr/bin/python3", SMOKE_DIR "/cardsim_vicc.py", CARDSIM_PATH,
                                     std::to_string(port)};
    // A private pcscd's reader ports are in its network namespace.
    if (pcscdPlace().isPrivate && pcscd.pid > 0)
      argv.insert(argv.begin(), {"/usr/bin/nsenter", "--net=/proc/" + std::to_string(pcscd.pid) + "/ns/net", "--"});
    argv.insert(argv.end(), args.begin(), args.end());
    return vicc.Start(argv, pyEnv, dir + "/" + log);
  }

  // Records the package that provides what is missing; returns `what`.
  std::string Missing(const std::string& what, const std::string& package)
  {
    missingPackage = package;
    return what;
  }

  // Stops pcscd (stop the cards first) and removes the directory.
  void Finish()
  {
    pcscd.Stop();
    if (!dir.empty()) {
      std::string cmd = "rm -rf '" + dir + "'";
      if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
  }
};

// A test suite on one pcscd and one virtual card for all its tests: the
// derived fixture's SetUpTestSuite() starts pcscd (h) and the card (vicc), and
// records what it lacks with Lacks(); SetUp() applies the verdict to every test.
template <class Suite>
class PcscdSuite : public ::testing::Test {
protected:
  // The suite's verdict: Run unless something it needs is missing.
  static suitetest::NeedVerdict verdict;
  // What is missing, as an older fixture sets it; its package is the one of
  // the harness's step that failed (none: a plain skip).
  static std::string skipReason;
  static PcscdHarness h;
  static Proc vicc;

  // Records the first missing need of the suite.
  static void Lacks(const std::string& what, const std::string& package)
  {
    if (verdict.outcome == suitetest::NeedOutcome::Run)
      verdict = suitetest::need(false, what, package);
  }
  // Runs the harness's Setup() and records what it lacks; true when pcscd
  // offers `reader`.
  static bool SetupOrLack(const std::string& prefix, const std::vector<std::string>& programs,
                          const std::string& busyReason, const char* reader = kReader)
  {
    const suitetest::NeedVerdict v = h.SetupNeed(prefix, programs, busyReason, reader);
    if (verdict.outcome == suitetest::NeedOutcome::Run)
      verdict = v;
    return v.outcome == suitetest::NeedOutcome::Run;
  }
  // True while nothing the suite needs is missing.
  static bool Ready() { return verdict.outcome == suitetest::NeedOutcome::Run && skipReason.empty(); }
  // Starts the card behind `port`; a card that does not start is a need of
  // the virtual reader's packages.
  static bool StartCardOrLack(Proc& card, int port, const std::vector<std::string>& args,
                              const std::string& log = "vicc.log")
  {
    if (!Ready())
      return false;
    if (h.StartVicc(card, port, args, log))
      return true;
    Lacks("cannot start the virtual card (" + log + ")", "vsmartcard-vpcd");
    return false;
  }

  static void TearDownTestSuite()
  {
    vicc.Stop();
    h.Finish();
  }

  void SetUp() override
  {
    SUITE_APPLY_NEED(verdict);
    if (!skipReason.empty())
      SUITE_APPLY_NEED(suitetest::need(false, skipReason, h.missingPackage));
  }

  // True when SetUp() has ended the test (a skip or a failure).
  bool Ended() const { return IsSkipped() || HasFatalFailure(); }

  // pcscd ended during the suite: a need of the daemon, whose log says why.
  void NeedPcscdRunning()
  {
    if (!h.pcscd.Running())
      SUITE_APPLY_NEED(suitetest::need(false, "pcscd ended during the suite: " + h.PcscdLogTail(), "pcscd"));
  }
};

// A suite whose tests also need its pcscd to run still. Its
// SetUpTestSuite() calls StartSuite() (and may start the card itself).
template <class Suite>
class PcscdCardSuite : public PcscdSuite<Suite> {
protected:
  using Base = PcscdSuite<Suite>;
  // The suite's pcscd and, with `card`, cardsim with those arguments behind
  // the first reader; `programs` are the ones the tests run besides.
  static void StartSuite(const std::string& prefix, const std::vector<std::string>& card = {},
                         const std::vector<std::string>& programs = {})
  {
    if (Base::SetupOrLack(prefix, programs, "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own") &&
        !card.empty())
      Base::StartCardOrLack(Base::vicc, kViccPort, card);
  }

  void SetUp() override
  {
    Base::SetUp();
    if (this->Ended())
      return;
    this->NeedPcscdRunning();
  }
};

template <class Suite>
suitetest::NeedVerdict PcscdSuite<Suite>::verdict{suitetest::NeedOutcome::Run, ""};
template <class Suite>
std::string PcscdSuite<Suite>::skipReason;
template <class Suite>
PcscdHarness PcscdSuite<Suite>::h;
template <class Suite>
Proc PcscdSuite<Suite>::vicc;

}  // namespace smoke
