#include "dbcrash.h"

#include <new>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

struct CrashSetting {
  bool active = false;
  std::string step;   // the step named, or empty when counting calls
  long long nth = 0;  // "any:<n>": the n-th call
};

std::mutex g_mutex;
bool g_loaded = false;
CrashSetting g_setting;
long long g_calls = 0;

// A child process reads the variable afresh: a test sets it after fork, in the child only.
void resetInChild()
{
  new (&g_mutex) std::mutex;
  g_loaded = false;
  g_calls = 0;
}

const bool g_atfork = [] { return pthread_atfork(nullptr, nullptr, resetInChild) == 0; }();

CrashSetting load()
{
  CrashSetting r;
  const char* v = std::getenv("MRV_DB_CRASH_AT");
  if (!v || !*v)
    return r;
  if (std::strncmp(v, "any:", 4) == 0) {
    char* end = nullptr;
    const long long n = std::strtoll(v + 4, &end, 10);
    if (end && *end == 0 && n > 0) {
      r.active = true;
      r.nth = n;
    }
    return r;
  }
  r.active = true;
  r.step = v;
  return r;
}

}  // namespace

void dbCrashPoint(const char* step)
{
  (void)g_atfork;
  std::lock_guard<std::mutex> g(g_mutex);
  if (!g_loaded) {
    g_setting = load();
    g_loaded = true;
  }
  if (!g_setting.active)
    return;
  if (g_setting.nth > 0) {
    if (++g_calls == g_setting.nth)
      _exit(99);
    return;
  }
  if (step && g_setting.step == step)
    _exit(99);
}
