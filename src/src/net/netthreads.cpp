/*
 * Runs one background worker per cache directory that periodically downloads CRLs or certificates
 * into files, and later moves those files into a context's databases.
 * runNetThreadsForProfileAndUsage registers a directory in the shared NetGlobalCache and starts
 * crlThr or certThr with an order the worker owns. The workers record their progress in time
 * files, so a restarted process continues where it stopped. cache2Db walks the registered
 * directories under the registry mutex, which the workers do not take; both sides can touch a
 * directory at once because files appear by an atomic rename.
 */
#include "src/src/net/netthreads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "crl.h"
#include "src/src/certstore/crldb.h"
#include "libut/StrUtils.h"
#include "libut/ZirizException.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/net/netthr.h"
#include "signcert.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/netprefetch.h"
#include "src/api/core/profileapi_int.h"
#include "src/db/FileSemaphore.h"
#include "src/db/datafile.h"
#include "src/db/dbsearchutils.h"
#include "src/src/profiles/srvparams.h"

void (*netThrBeforeRenameHook)(const char* tmpPath) = nullptr;

namespace {

const char kCrlFile[] = "ostatni.crl";
const char kCrlTimeFile[] = "ostatni_crl_czas.txt";
// certThr writes these two in turn and readCertLastTimeFile picks the more advanced one, so the
// previous position stays readable while the other file is being replaced.
const char* const kCertTimeFiles[2] = {"certyfikaty_czas0.txt", "certyfikaty_czas1.txt"};
// sleepUntil reads the clock again after each step, so a changed system clock is noticed within
// about five seconds.
const long kSleepStepMs = 5000;
// No cached file is read beyond this size; a larger one is left alone.
const long long kMaxCachedFile = 64LL * 1024 * 1024;

// [[noreturn]] matters to the caller: the branch that ends here leaves its pointer to the
// directory set null, and control must not come back to use it.
[[noreturn]] void assertionFailed()
{
  throw ZirizException("Assertion FALSE failed in src/src/netthreads.cpp");
}

std::string joinPath(const std::string& dir, const std::string& name)
{
  return concatPaths(dir.c_str(), name.c_str());
}

// The whole of a regular file that is not a symbolic link, up to the size cap.
bool readWholeFile(const std::string& path, std::vector<char>& out)
{
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; links in the
  // parent directories are still followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st {};
  // Type and size are taken from the open descriptor, not from the path, so the file that is
  // checked is the file that is read even if the name is replaced in between.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxCachedFile;
  out.clear();
  if (ok) {
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      done += static_cast<std::size_t>(n);
    }
    // A file that shrank after fstat ends the loop early; the buffer is cut to the bytes that
    // really arrived instead of keeping a tail of zeros.
    out.resize(done);
  }
  ::close(fd);
  return ok;
}

// An empty result stands for a missing, unreadable, oversized or empty file alike; the readers of
// the time files treat all of these as "no time known".
std::string readSmallText(const std::string& path)
{
  std::vector<char> bytes;
  if (!readWholeFile(path, bytes) || bytes.size() > 4096)
    return std::string();
  return std::string(bytes.begin(), bytes.end());
}

// Creates one directory component with mode 0700 when it is missing.
bool makeDir(const std::string& path)
{
  if (::mkdir(path.c_str(), 0700) == 0)
    return true;
  // EEXIST also comes back when the name belongs to a plain file or a link.
  // prepareAndLockCacheDirectory therefore examines the last two components with checkOwnDirectory
  // afterwards.
  return errno == EEXIST;
}

bool createPath0700(const std::string& path)
{
  // Creates each prefix from the left: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the
  // root slash, and a prefix ending in a slash, as in "a//b", is passed over because it was
  // already made without it.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      const std::string part = path.substr(0, pos);
      if (!part.empty() && part.back() != '/' && !makeDir(part))
        return false;
    }
  }
  return true;
}

// A directory of ours that nobody else may write; tightened to 0700.
bool checkOwnDirectory(const std::string& path)
{
  struct stat st {};
  // lstat reports a link as a link, so a symbolic link to a directory is refused here and not
  // followed.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  if (st.st_uid != ::geteuid())
    return false;
  // A mode such as 0775 is refused outright, because others may already have put files there; 0755
  // passes this test and is tightened to 0700 below.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return false;
  if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
    return false;
  return true;
}

// Temporary files of writers that died before their rename; those older than
// an hour belong to no live writer.
void removeStaleTemporaries(const std::string& dir)
{
  std::list<std::string> names;
  readDir(dir.c_str(), names, nullptr);
  const time_t limit = ::time(nullptr) - 3600;
  for (const std::string& name : names) {
    // Matches the names writeFileAtomically gives its temporaries, for example ostatni.crl.tmp.
    // followed by six characters. Changing that pattern means changing this test too.
    if (name.find(".tmp.") == std::string::npos)
      continue;
    const std::string path = joinPath(dir, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < limit)
      ::unlink(path.c_str());
  }
}

// `t` plus a period, saturating instead of overflowing.
time_t afterPeriod(time_t t, int64_t period)
{
  // 2^40 seconds is roughly 34,800 years. With both operands capped there the sum is at most 2^41,
  // which a 64-bit time_t holds.
  const time_t kFar = static_cast<time_t>(1) << 40;
  if (period > kFar)
    period = kFar;
  return t > kFar ? t : t + static_cast<time_t>(period);
}

// Waits in steps until the clock reaches `until`; false when asked to stop.
bool sleepUntil(NetGlobalCache& global, time_t until)
{
  // A time already past skips the loop, so the caller goes on at once. The final test of the flag
  // still reports a stop that was requested without any sleep taking place.
  while (global.now() < until) {
    if (global.stopping() || !global.sleepStep(kSleepStepMs))
      return false;
  }
  return !global.stopping();
}

// An empty vector means the object could not be encoded; callers test for that before they write a
// file.
template <class T>
std::vector<char> derOf(const T& object)
{
  std::vector<char> der;
  if (object.writeToVector(der) <= 0)
    der.clear();
  return der;
}

// Reads back what getAddrTxt writes: "0x000001a0" gives 416. Characters after the hex digits are
// ignored, while a missing digit, a minus sign or a value out of range makes it fail and leaves
// `record` unchanged.
bool parseHexRecord(const std::string& text, long& record)
{
  if (text.size() < 3 || text[0] != '0' || text[1] != 'x')
    return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str() + 2, &end, 16);
  if (end == text.c_str() + 2 || errno != 0 || value == -1 || value < 0 || value > 0x7fffffffffffLL)
    return false;
  record = static_cast<long>(value);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- orders

NetThrParam::~NetThrParam()
{
  delete ctx;
}

// ---------------------------------------------------------------- registry

NetGlobalCache& NetGlobalCache::getInstance()
{
  static NetGlobalCache instance;
  return instance;
}

// Destroying a std::thread that is still joinable ends the process, so the workers must be joined
// before m_threads is destroyed.
NetGlobalCache::~NetGlobalCache()
{
  stopAll();
}

// Takes over `param` in either case: when the registry is already stopping, the unique_ptr deletes
// the order together with its cloned context, otherwise the new thread receives it.
void NetGlobalCache::startThread(void (*body)(void*), NetThrParam* param)
{
  std::unique_ptr<NetThrParam> owned(param);
  if (stopping())
    return;
  std::lock_guard<std::mutex> lock(m_threadsMutex);
  m_threads.emplace_back([body, order = owned.release()]() {
    // The body owns the order; an exception ends the worker quietly.
    try {
      // An exception leaving a thread function would call std::terminate and take the whole
      // process down, not just this worker.
      body(order);
    } catch (...) {
    }
  });
  // The first worker also stops them all at exit, before the statics made
  // before it are destroyed.
  if (m_threads.size() == 1)
    std::atexit(&stopNetThreads);
}

// May be called again, as happens when both the exit handler and the destructor run: the second
// call finds m_threads empty. The flag is set under m_stopMutex, which defaultSleep also holds
// while testing it, so a wake-up cannot fall between its test and its wait.
void NetGlobalCache::stopAll()
{
  {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_stop = true;
  }
  m_wake.notify_all();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    // The list is emptied under the lock but joined outside it, because a join lasts until the
    // worker returns and would block threadCount and startThread for that time.
    threads.swap(m_threads);
  }
  for (std::thread& t : threads)
    if (t.joinable())
      t.join();
}

bool NetGlobalCache::stopping() const
{
  std::lock_guard<std::mutex> lock(m_stopMutex);
  return m_stop;
}

std::size_t NetGlobalCache::threadCount()
{
  std::lock_guard<std::mutex> lock(m_threadsMutex);
  return m_threads.size();
}

void NetGlobalCache::setClock(const NetThrClock& clock)
{
  std::lock_guard<std::mutex> lock(m_clockMutex);
  m_clock = clock;
}

time_t NetGlobalCache::now()
{
  // The function is copied under the lock and called without it, so a replaced clock may take its
  // time, or call setClock itself, without a deadlock.
  std::function<time_t()> f;
  {
    std::lock_guard<std::mutex> lock(m_clockMutex);
    f = m_clock.now;
  }
  return f ? f() : ::time(nullptr);
}

bool NetGlobalCache::sleepStep(long ms)
{
  std::function<bool(long)> f;
  {
    std::lock_guard<std::mutex> lock(m_clockMutex);
    f = m_clock.sleep;
  }
  // A replaced sleep can return true although a stop was requested meanwhile, so the flag is
  // tested again; the default sleep tests it itself.
  return f ? f(ms) && !stopping() : defaultSleep(ms);
}

bool NetGlobalCache::defaultSleep(long ms)
{
  std::unique_lock<std::mutex> lock(m_stopMutex);
  // The predicate ends the wait at once when the flag was set before the sleep began, and sends
  // spurious wake-ups back to waiting.
  m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
  return !m_stop;
}

void stopNetThreads()
{
  NetGlobalCache::getInstance().stopAll();
}

// ---------------------------------------------------------------- paths and files

std::string convertUrl(const char* url)
{
  std::string out(url != nullptr ? url : "");
  // Makes one path component out of the URL, since slashes are replaced too: "a:b/c" becomes
  // "a_b_c". The extra test is needed because strchr also finds the terminating null character.
  for (char& c : out)
    if (std::strchr("*/:<>?\\|", c) != nullptr && c != '\0')
      c = '_';
  return out;
}

// Yields <dbDir>/cache/<usage text>__<converted URL>. prepareAndLockCacheDirectory counts on this
// depth when it checks the directory and its parent, and the same path is the key in crlDirs and
// certDirs.
std::string makeCachePath(const char* dbDir, const char* url, ServerUsage usage)
{
  const std::string cache = concatPaths(dbDir != nullptr ? dbDir : "", "cache");
  std::string path = concatPaths(cache.c_str(), getSrvUsageTxt(usage)) + "__" + convertUrl(url);
  ZUDAVARUVO::trimStr(path);
  return path;
}

std::string getAddrTxt(long n)
{
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(n));
  return text;
}

bool writeFileAtomically(const std::string& dir, const std::string& name, const void* data, std::size_t length)
{
  std::string tmp = joinPath(dir, name) + ".tmp.XXXXXX";
  std::vector<char> templ(tmp.begin(), tmp.end());
  templ.push_back('\0');
  // mkostemp writes the chosen name into the buffer, hence the writable, null-terminated copy. It
  // creates the file exclusively, so two writers of the same target do not share a temporary.
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0)
    return false;
  tmp.assign(templ.data());
  bool ok = true;
  const char* p = static_cast<const char*>(data);
  std::size_t left = length;
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // pointing at incomplete content.
  if (ok && ::fsync(fd) != 0)
    ok = false;
  // close can report a write error that write itself did not, and then the file must not be
  // renamed into place.
  if (::close(fd) != 0)
    ok = false;
  if (ok && netThrBeforeRenameHook != nullptr)
    netThrBeforeRenameHook(tmp.c_str());
  if (ok && ::rename(tmp.c_str(), joinPath(dir, name).c_str()) != 0)
    ok = false;
  if (!ok)
    ::unlink(tmp.c_str());
  return ok;
}

bool prepareAndLockCacheDirectory(const char* dir)
{
  if (dir == nullptr || *dir == '\0')
    return false;
  std::string path(dir);
  // With a trailing slash left on, "db/cache/x/" would give "db/cache/x" as its own parent below,
  // and the cache folder would go unchecked.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  if (!createPath0700(path))
    return false;
  // The cache folder itself and the server's folder below it.
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !checkOwnDirectory(path.substr(0, slash)))
    return false;
  if (!checkOwnDirectory(path))
    return false;
  if (checkAccess(path.c_str(), R_OK | W_OK) != 0)
    return false;
  try {
    FileSemaphore sem(joinPath(path, "semaphore.lck"));
    if (sem.p(1) == 0)
      return false;
    // The lock is not held while the worker runs, so later writes rely on the atomic rename and
    // not on this semaphore.
    sem.v();
  } catch (const std::exception&) {
    return false;
  }
  // Runs after the ownership checks, so files are deleted only in a directory that belongs to this
  // user.
  removeStaleTemporaries(path);
  return true;
}

time_t readCrlTimeFIle(const char* dir)
{
  const std::string text = readSmallText(joinPath(dir, kCrlTimeFile));
  return text.empty() ? 0 : string2time_t(text.c_str());
}

bool witeCrlTimeFile(const char* dir, time_t t)
{
  const std::string text = time_t2string(t);
  return writeFileAtomically(dir, kCrlTimeFile, text.data(), text.size());
}

// Expects two lines, the time text and the hex record, and accepts the file only when both can be
// read. On failure the outputs hold 0 and -1.
bool readCertTimeFile(const char* dir, const char* fileName, long& time, long& record)
{
  time = 0;
  record = -1;
  const std::string text = readSmallText(joinPath(dir, fileName));
  if (text.empty())
    return false;
  const std::size_t eol = text.find('\n');
  if (eol == std::string::npos)
    return false;
  std::string first = text.substr(0, eol);
  if (!first.empty() && first.back() == '\r')
    first.pop_back();
  const time_t t = string2time_t(first.c_str());
  long rec = -1;
  if (t == 0 || !parseHexRecord(text.substr(eol + 1), rec))
    return false;
  time = static_cast<long>(t);
  record = rec;
  return true;
}

void readCertLastTimeFile(const char* dir, int& which, long& time, long& record)
{
  long t0 = 0, r0 = -1, t1 = 0, r1 = -1;
  const bool ok0 = readCertTimeFile(dir, kCertTimeFiles[0], t0, r0);
  const bool ok1 = readCertTimeFile(dir, kCertTimeFiles[1], t1, r1);
  if (ok0 && ok1) {
    // Equal times are the usual case, since certThr writes the same pass start with each record.
    // The higher record is then the later position: 416 in file 0 and 512 in file 1 give file 1.
    const bool takeOne = t1 > t0 || (t1 == t0 && r1 > r0);
    which = takeOne ? 1 : 0;
    time = takeOne ? t1 : t0;
    record = takeOne ? r1 : r0;
  } else if (ok0 || ok1) {
    which = ok1 ? 1 : 0;
    time = ok1 ? t1 : t0;
    record = ok1 ? r1 : r0;
  } else {
    // Record 0 makes getNextCertFromDb start at the top of the table, and time 0 makes the pass
    // count as long overdue.
    which = 0;
    time = 0;
    record = 0;
  }
}

void witeCertTimeFile(const char* dir, int which, long time, long record)
{
  const std::string text = time_t2string(static_cast<time_t>(time)) + "\n" + getAddrTxt(record);
  (void)writeFileAtomically(dir, kCertTimeFiles[which & 1], text.data(), text.size());
}

// Returns the next certificate after record `after` that can be decoded; the caller owns it. Null
// means the end of the table as well as a failure, and certThr then waits for its next pass.
// `record` is set only on success.
SignedCertificate* getNextCertFromDb(const char* dataFile, long after, long& record)
{
  DataFile file;
  if (file.open(dataFile) != 1)
    return nullptr;
  int64_t current = after;
  // Every record is visited at most once: the walk ends at the table's end.
  for (;;) {
    int64_t following = 0;
    const short step = current == 0 ? file.top(&following) : file.next(current, &following);
    // Record positions must grow. A chain that leads backwards or to itself would otherwise keep
    // the worker in this loop for good.
    if (step != 1 || following <= current)
      return nullptr;
    current = following;
    char* bytes = nullptr;
    int64_t length = 0;
    const short got = file.data(current, nullptr, &bytes, &length, false);
    // Frees the record's bytes on each way out of this pass, including the two continue
    // statements.
    std::unique_ptr<char, void (*)(void*)> hold(bytes, &std::free);
    if (got == 0)
      return nullptr;
    if (got == 2 || bytes == nullptr || length <= 0 || length > 0x7fffffff)
      continue;
    std::unique_ptr<SignedCertificate> cert(new SignedCertificate);
    if (cert->readFromBuff(bytes, static_cast<long>(length), 0) <= 0)
      continue;
    record = static_cast<long>(current);
    return cert.release();
  }
}

bool writeCert(const char* dir, long record, int index, SignedCertificate* cert)
{
  if (cert == nullptr)
    return false;
  const std::vector<char> der = derOf(*cert);
  if (der.empty())
    return false;
  // Record 416 and index 1 give 0x000001a0_1.crt. The .crt ending is what certCache2Db lists, so
  // temporaries, time files and the lock file are not picked up.
  const std::string name = getAddrTxt(record) + "_" + std::to_string(index) + ".crt";
  return writeFileAtomically(dir, name, der.data(), der.size());
}

bool isCertOnList(const ASNinteger& serial, const ASNsequenceList<SignedCertificate>& list)
{
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    const SignedCertificate* c = list.GetNext(p);
    if (c != nullptr && c->tbsCertificate.serialNumber == serial)
      return true;
  }
  return false;
}

void writeCertsFromList(const char* dir, long record, const ASNsequenceList<SignedCertificate>& found,
                        const ASNsequenceList<SignedCertificate>& stored)
{
  // The number advances only for certificates that are not stored yet. A later pass over the same
  // record starts at 1 again and replaces files that are still waiting to be moved.
  int index = 1;
  for (__ListPosition* p = found.GetHeadPosition(); p != nullptr;) {
    SignedCertificate* c = const_cast<SignedCertificate*>(found.GetNext(p));
    if (c == nullptr || isCertOnList(c->tbsCertificate.serialNumber, stored))
      continue;
    (void)writeCert(dir, record, index++, c);
  }
}

bool isCrlOnList(const SignedCertRevList& crl, const ASNsequenceList<SignedCertRevList>& list)
{
  const int scope = getCrlScope(crl.tbsCertList.crlExtensions.inner);
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    const SignedCertRevList* s = list.GetNext(p);
    if (s == nullptr)
      continue;
    // Lists are compared only within one scope. An equal thisUpdate counts as present too, so
    // downloading an unchanged CRL writes no file.
    if (getCrlScope(s->tbsCertList.crlExtensions.inner) == scope && crl.tbsCertList.thisUpdate <= s->tbsCertList.thisUpdate)
      return true;
  }
  return false;
}

// ---------------------------------------------------------------- workers

void crlThr(void* param)
{
  std::unique_ptr<NetThrParam> order(static_cast<NetThrParam*>(param));
  NetGlobalCache& global = NetGlobalCache::getInstance();
  const char* dir = order->cacheDir.c_str();
  if (!prepareAndLockCacheDirectory(dir))
    return;
  time_t last = readCrlTimeFIle(dir);
  for (;;) {
    // Without a readable time file `last` is 0, the target lies far in the past and the first
    // download starts at once.
    if (!sleepUntil(global, afterPeriod(last, order->srv.periodSeconds)))
      return;
    ASNsequenceList<SignedCertRevList> downloaded;
    (void)order->ctx->netManager.queryForCRLSrv(&order->srv, downloaded);
    ASNsequenceList<SignedCertRevList> stored;
    CRLdb db(order->ctx);
    (void)db.findCrlsByIssuer(order->srv.caDn, stored);
    for (__ListPosition* p = downloaded.GetHeadPosition(); p != nullptr;) {
      const SignedCertRevList* crl = downloaded.GetNext(p);
      if (crl == nullptr || isCrlOnList(*crl, stored))
        continue;
      const std::vector<char> der = derOf(*crl);
      if (!der.empty())
        (void)writeFileAtomically(dir, kCrlFile, der.data(), der.size());
    }
    // The time is taken even when the query brought nothing, so an unreachable server is asked
    // again after a full period and not in a tight loop.
    last = global.now();
    (void)witeCrlTimeFile(dir, last);
    if (global.stopping())
      return;
  }
}

void certThr(void* param)
{
  std::unique_ptr<NetThrParam> order(static_cast<NetThrParam*>(param));
  NetGlobalCache& global = NetGlobalCache::getInstance();
  const char* dir = order->cacheDir.c_str();
  if (!prepareAndLockCacheDirectory(dir))
    return;
  const std::string dataFile = concatPaths(order->dbDir.c_str(), "certific.dta");
  int which = 0;
  long passStart = 0, record = 0;
  // Picks up an interrupted pass: the walk goes on after the last recorded certificate, and the
  // period still counts from that pass's own start.
  readCertLastTimeFile(dir, which, passStart, record);
  while (!global.stopping()) {
    long next = 0;
    std::unique_ptr<SignedCertificate> local(getNextCertFromDb(dataFile.c_str(), record, next));
    if (local) {
      ASNsequenceList<SignedCertificate> found;
      (void)order->ctx->netManager.queryForCertificatesSrv(&order->srv, 0, &local->tbsCertificate.subject, found);
      ASNsequenceList<SignedCertificate> stored;
      (void)order->ctx->certManager.find(stored, local->tbsCertificate.subject, &local->tbsCertificate.issuer, 0,
                                         false);
      writeCertsFromList(dir, next, found, stored);
      which = (which + 1) % 2;
      // The position is saved after the certificate files. A crash between the two repeats this
      // record on the next start; the other order would skip it.
      witeCertTimeFile(dir, which, passStart, next);
      record = next;
      continue;
    }
    if (!sleepUntil(global, afterPeriod(static_cast<time_t>(passStart), order->srv.periodSeconds)))
      return;
    // The table is exhausted and the period is over: a new pass begins at the top. Taking the time
    // now measures the period from start to start, however long the pass takes.
    passStart = static_cast<long>(global.now());
    record = 0;
  }
}

// ---------------------------------------------------------------- starting

namespace {

// The proxy of a server's URL, asked through the interface's entry point so
// that the call stands in the call trace of the operation that starts the
// workers. Only the address and the port are asked for: the proxy's password
// is never copied here. The workers' clients take the proxy from their own
// profile for every request.
void lookUpProxy(const MrvProfile* profile, const std::string& url)
{
  char* address = nullptr;
  int port = 0;
  // The entry only reads the profile (it traces it as a constant view).
  (void)mrvGetProxyForUrl(const_cast<MrvProfile*>(profile), url.c_str(), &address, &port, nullptr, nullptr);
  delete[] address;
}

}  // namespace

void runNetThreadsForProfileAndUsage(const MrvProfile* profile, MRVctx* ctx, ServerUsage usage)
{
  if (profile == nullptr || ctx == nullptr)
    return;
  std::string dbType;
  // Profiles with any other database type start no workers, and neither do those without a
  // database directory.
  if (profile->getAttr(17, dbType) != 0 || dbType != "morvelan")
    return;
  std::string dbDir;
  if (profile->getAttr(2, dbDir) != 0 || dbDir.empty())
    return;
  ServerIterator* raw = nullptr;
  long count = 0;
  profile->getServerIterator(usage, nullptr, &count, &raw);
  std::unique_ptr<ServerIterator> it(raw);
  NetGlobalCache& global = NetGlobalCache::getInstance();
  for (long i = 0; i < count; ++i) {
    const SrvParams record = profile->getNextServer(it.get());
    // No period, or a negative one a worker would spin on: no thread.
    if (record.period <= 0)
      continue;
    lookUpProxy(profile, record.url);
    const std::string dir = makeCachePath(dbDir.c_str(), record.url.c_str(), usage);
    std::lock_guard<std::recursive_mutex> lock(global.mutex);
    std::set<std::string>* dirs = nullptr;
    if (usage == SU_CRT)
      dirs = &global.certDirs;
    else if (usage == SU_CRL)
      dirs = &global.crlDirs;
    else
      assertionFailed();
    // insert reports false when the directory is already registered, so a second profile with the
    // same server and database does not start a second worker in the same directory.
    if (!dirs->insert(dir).second)
      continue;
    std::unique_ptr<NetThrParam> order(new NetThrParam);
    order->cacheDir = dir;
    order->dbDir = dbDir;
    order->srv = record;
    MRVctx* clone = nullptr;
    // Results up to 10 are accepted as long as a context came back. On refusal the unique_ptr
    // frees the order.
    if (mrvCloneCtxInt(ctx, &clone) > 10 || clone == nullptr)
      continue;
    order->ctx = clone;
    global.startThread(usage == SU_CRL ? &crlThr : &certThr, order.release());
  }
}

void runNetThreadsForProfile(const MrvProfile* profile, MRVctx* ctx)
{
  runNetThreadsForProfileAndUsage(profile, ctx, SU_CRL);
  runNetThreadsForProfileAndUsage(profile, ctx, SU_CRT);
}

// ---------------------------------------------------------------- moving into the databases

void crlCache2Db(MRVctx* ctx)
{
  NetGlobalCache& global = NetGlobalCache::getInstance();
  // Walks the shared set without locking it; cache2Db holds the registry mutex around this call,
  // and any other caller has to do the same.
  for (const std::string& dir : global.crlDirs) {
    const std::string path = joinPath(dir, kCrlFile);
    std::vector<char> der;
    if (!readWholeFile(path, der))
      continue;
    SignedCertRevList crl;
    // The decoded length must equal the file's length, so a CRL followed by extra bytes is
    // rejected like one that cannot be parsed.
    if (der.empty() || crl.readFromVector(der, 0) != static_cast<long>(der.size())) {
      // Not a CRL: nothing a later move could store either.
      ::unlink(path.c_str());
      continue;
    }
    CRLdb db(ctx);
    const int rc = db.insert(crl);
    // A database failure keeps the file for the next move.
    if (rc != 2)
      ::unlink(path.c_str());
  }
}

void moveCerts2Db(MRVctx* ctx, const char* dir, const std::list<std::string>& names)
{
  for (const std::string& name : names) {
    const std::string path = joinPath(dir, name);
    std::vector<char> der;
    if (!readWholeFile(path, der))
      continue;
    SignedCertificate cert;
    if (der.empty() || cert.readFromVector(der, 0) != static_cast<long>(der.size()))
      continue;
    const int rc = ctx->certManager.insert(cert);
    // The file goes only on these two results; with any other one it stays for the next move. A
    // file that cannot be decoded also stays.
    if (rc == 0 || rc == 13)
      ::unlink(path.c_str());
  }
}

void certCache2Db(MRVctx* ctx)
{
  NetGlobalCache& global = NetGlobalCache::getInstance();
  for (const std::string& dir : global.certDirs) {
    std::list<std::string> names;
    readDir(dir.c_str(), names, ".crt");
    moveCerts2Db(ctx, dir.c_str(), names);
  }
}

void cache2Db(MRVctx* ctx)
{
  if (ctx == nullptr)
    return;
  NetGlobalCache& global = NetGlobalCache::getInstance();
  std::lock_guard<std::recursive_mutex> lock(global.mutex);
  crlCache2Db(ctx);
  certCache2Db(ctx);
}
