#pragma once
// Background certificate and CRL downloads. A profile that asks for them gets
// one worker thread per CRL or certificate server with a download period; each
// worker runs on its own clone of the authenticating context and drops what it
// fetched as files into a cache directory beside the file database. cache2Db
// (netprefetch.h) moves those files into a context's databases.
//
// Workers are joined before the process-wide caches go away: NetGlobalCache
// owns them, stops them (a stop flag and a waitable sleep) and joins them when
// it is destroyed or when stopNetThreads is called.
#include <condition_variable>
#include <ctime>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "asnseql.h"
#include "src/src/net/netthr.h"  // time_t2string, string2time_t
#include "src/db/ServerUsage.h"
#include "src/src/net/srvdsc.h"

struct MRVctx;
class MrvProfile;
class SignedCertificate;
class SignedCertRevList;
class ASNinteger;

// The work order of one thread; the thread owns it and its cloned context.
struct NetThrParam {
  NetThrParam() = default;
  ~NetThrParam();
  NetThrParam(const NetThrParam&) = delete;
  NetThrParam& operator=(const NetThrParam&) = delete;

  std::string cacheDir;
  std::string dbDir;
  SrvDsc srv;
  MRVctx* ctx = nullptr;  // owned; ended with the order
};

// The clock and the sleep of the workers. `sleep` waits up to the given
// milliseconds and returns false when the workers are asked to stop.
struct NetThrClock {
  std::function<time_t()> now;
  std::function<bool(long ms)> sleep;
};

class NetGlobalCache {
public:
  static NetGlobalCache& getInstance();
  ~NetGlobalCache();
  NetGlobalCache(const NetGlobalCache&) = delete;
  NetGlobalCache& operator=(const NetGlobalCache&) = delete;

  // Guards crlDirs and certDirs; held while a thread is registered and started
  // and during the whole of cache2Db. Workers never take it.
  std::recursive_mutex mutex;
  std::set<std::string> crlDirs;
  std::set<std::string> certDirs;

  // Starts a worker; the body receives the order and owns it.
  void startThread(void (*body)(void*), NetThrParam* param);
  // Asks every worker to stop, wakes their sleeps and joins them. Later calls
  // of startThread start nothing.
  void stopAll();
  bool stopping() const;
  std::size_t threadCount();

  // The workers' clock; tests replace it. An empty field keeps the default.
  void setClock(const NetThrClock& clock);
  time_t now();
  // Sleeps one step; false when the workers are to stop.
  bool sleepStep(long ms);

private:
  NetGlobalCache() = default;
  bool defaultSleep(long ms);

  mutable std::mutex m_stopMutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::mutex m_threadsMutex;
  std::vector<std::thread> m_threads;
  std::mutex m_clockMutex;
  NetThrClock m_clock;
};

// Stops and joins every background download thread of the process.
void stopNetThreads();

void runNetThreadsForProfileAndUsage(const MrvProfile* profile, MRVctx* ctx, ServerUsage usage);
void crlCache2Db(MRVctx* ctx);
void certCache2Db(MRVctx* ctx);
void moveCerts2Db(MRVctx* ctx, const char* dir, const std::list<std::string>& names);
void crlThr(void* param);
void certThr(void* param);

// Creates the directory (0700, missing parents too) and checks it: a
// directory we own that nobody else may write, readable and writable by us.
// Then takes and releases its lock file once.
bool prepareAndLockCacheDirectory(const char* dir);
std::string makeCachePath(const char* dbDir, const char* url, ServerUsage usage);
std::string convertUrl(const char* url);
std::string getAddrTxt(long n);
time_t readCrlTimeFIle(const char* dir);
bool witeCrlTimeFile(const char* dir, time_t t);
bool readCertTimeFile(const char* dir, const char* fileName, long& time, long& record);
void readCertLastTimeFile(const char* dir, int& which, long& time, long& record);
void witeCertTimeFile(const char* dir, int which, long time, long record);
SignedCertificate* getNextCertFromDb(const char* dataFile, long after, long& record);
bool writeCert(const char* dir, long record, int index, SignedCertificate* cert);
void writeCertsFromList(const char* dir, long record, const ASNsequenceList<SignedCertificate>& found,
                        const ASNsequenceList<SignedCertificate>& stored);
bool isCertOnList(const ASNinteger& serial, const ASNsequenceList<SignedCertificate>& list);
bool isCrlOnList(const SignedCertRevList& crl, const ASNsequenceList<SignedCertRevList>& list);

// Writes `data` to dir/name atomically: a temporary file in the same
// directory (mode 0600), flushed to disk, then renamed over the name. A
// reader sees the old file or the whole new one, never a torn one.
bool writeFileAtomically(const std::string& dir, const std::string& name, const void* data, std::size_t length);
// Called after a temporary file is written and flushed and before it is
// renamed into place; a seam for the crash tests, null by default.
extern void (*netThrBeforeRenameHook)(const char* tmpPath);
