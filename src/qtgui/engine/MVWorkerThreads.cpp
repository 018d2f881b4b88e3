#include "engine/MVWorkerThreads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "src/src/net/netthreads.h"

namespace mvworkers {

namespace {

using Clock = std::chrono::steady_clock;

pid_t currentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool threadExists(pid_t tid) { return ::access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0; }

struct OwnThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

// Never destroyed: workers and the end use it until the process goes.
struct Registry {
  std::mutex mutex;
  std::condition_variable jobEnded;
  long nextId = 1;
  std::map<long, std::function<void()>> jobs;
  std::list<OwnThread> threads;
  std::set<pid_t> marked;
  std::map<long, std::function<void(int)>> stoppers;
  bool routine = false;
};

Registry& registry()
{
  static Registry* r = new Registry;
  return *r;
}

void atApplicationEnd();

// Under the registry's lock.
void watchApplicationEnd(Registry& r)
{
  if (r.routine || QCoreApplication::instance() == nullptr)
    return;
  r.routine = true;
  qAddPostRoutine(&atApplicationEnd);
}

void atApplicationEnd()
{
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().routine = false;
  }
  if (end(kEndWaitMs))
    return;
  // Returning would destroy what the worker still uses under it.
  std::fprintf(stderr, "a worker thread did not end within %d ms; the program ends now\n", kEndWaitMs);
  std::fflush(stderr);
  std::_Exit(1);
}

int remainingMs(Clock::time_point deadline)
{
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Joins the own threads whose job has returned (never the caller's own).
void reap()
{
  std::list<OwnThread> ended;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto it = r.threads.begin(); it != r.threads.end();) {
      if (it->done->load() && it->thread.get_id() != std::this_thread::get_id())
        ended.splice(ended.end(), r.threads, it++);
      else
        ++it;
    }
  }
  for (OwnThread& t : ended)
    t.thread.join();
}

}  // namespace

long enter(std::function<void()> stop)
{
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  watchApplicationEnd(r);
  const long id = r.nextId++;
  r.jobs.emplace(id, std::move(stop));
  return id;
}

void leave(long id)
{
  Registry& r = registry();
  // Woken under the lock: a waiter that sees no job may go on to its end.
  std::lock_guard<std::mutex> lock(r.mutex);
  r.jobs.erase(id);
  r.jobEnded.notify_all();
}

bool start(std::function<void()> job, std::function<void()> stop)
{
  reap();
  const long id = enter(std::move(stop));
  auto done = std::make_shared<std::atomic<bool>>(false);
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  try {
    // Its leave waits for this lock: the thread is listed before it ends.
    r.threads.push_back(OwnThread{std::thread([job = std::move(job), done, id] {
                                    try {
                                      if (job)
                                        job();
                                    } catch (...) {
                                      // A job's failure is its own to report.
                                    }
                                    done->store(true);
                                    leave(id);
                                  }),
                                  done});
  } catch (const std::system_error&) {
    r.jobs.erase(id);
    return false;
  }
  return true;
}

void markThread()
{
  thread_local bool marked = false;
  if (marked)
    return;
  marked = true;
  const pid_t self = currentTid();
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  watchApplicationEnd(r);
  // Threads gone since their mark are forgotten, so that the set stays small.
  for (auto it = r.marked.begin(); it != r.marked.end();)
    it = threadExists(*it) ? std::next(it) : r.marked.erase(it);
  r.marked.insert(self);
}

long addStopper(std::function<void(int)> stopper)
{
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  watchApplicationEnd(r);
  const long id = r.nextId++;
  r.stoppers.emplace(id, std::move(stopper));
  return id;
}

void removeStopper(long id)
{
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.stoppers.erase(id);
}

int runningJobs()
{
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return static_cast<int>(r.jobs.size());
}

bool endJobs(int ms)
{
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  Registry& r = registry();
  std::vector<std::function<void()>> stops;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& job : r.jobs)
      if (job.second)
        stops.push_back(job.second);
  }
  // Outside the lock: a stop may end its job at once.
  for (const auto& stop : stops)
    stop();
  bool idle = false;
  {
    std::unique_lock<std::mutex> lock(r.mutex);
    idle = r.jobEnded.wait_until(lock, deadline, [&r] { return r.jobs.empty(); });
  }
  reap();
  return idle;
}

bool end(int ms)
{
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  Registry& r = registry();
  std::vector<std::function<void(int)>> stoppers;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& s : r.stoppers)
      stoppers.push_back(s.second);
  }
  for (const auto& stopper : stoppers)
    stopper(remainingMs(deadline));
  bool ended = endJobs(remainingMs(deadline));
  // Its idle threads are released too: they exit instead of waiting for
  // more work.
  ended = QThreadPool::globalInstance()->waitForDone(remainingMs(deadline)) && ended;
  stopNetThreads();
  const pid_t self = currentTid();
  for (;;) {
    bool left = false;
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      for (auto it = r.marked.begin(); it != r.marked.end();) {
        if (*it != self && threadExists(*it)) {
          left = true;
          ++it;
        } else {
          it = r.marked.erase(it);
        }
      }
    }
    if (!left)
      break;
    if (Clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ended;
}

}  // namespace mvworkers
