// Opens a table whose index and data files come from arbitrary bytes and walks it.
// The first four bytes give the length of the index part; the rest is the data file.
//
// All inputs of one process share one working directory, /tmp/db_fuzz_<pid>_XXXXXX,
// emptied before and after every input and removed when the process exits. A
// process that dies inside an input (a crash, a timeout) cannot clean up, so every
// process also removes the directories of processes that no longer run, when it
// starts and when it exits.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "database.h"

namespace {

namespace fs = std::filesystem;

const char kTmp[] = "/tmp";
const char kPrefix[] = "db_fuzz_";

std::string g_workDir;  // empty until the first input

bool writeFile(const std::string& path, const uint8_t* p, size_t n)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  const bool ok = std::fwrite(p, 1, n, f) == n;
  return std::fclose(f) == 0 && ok;
}

// Removes what a directory holds (whatever the table code left beside its files).
void emptyDir(const std::string& dir)
{
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    fs::remove_all(it->path(), ec);
}

// Removes our working directories of processes that have ended.
void sweepStale()
{
  const uid_t me = getuid();
  std::error_code ec;
  for (fs::directory_iterator it(kTmp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0)
      continue;
    char* rest = nullptr;
    const long pid = std::strtol(name.c_str() + sizeof kPrefix - 1, &rest, 10);
    if (pid <= 0 || !rest || *rest != '_')
      continue;
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me)
      continue;
    if (static_cast<pid_t>(pid) == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    std::error_code rec;
    fs::remove_all(it->path(), rec);
  }
}

void atExit()
{
  if (!g_workDir.empty()) {
    std::error_code ec;
    fs::remove_all(g_workDir, ec);
    g_workDir.clear();
  }
  sweepStale();
}

// The first process-wide step, before any input (also in a parent that only
// supervises forked workers).
struct Startup {
  Startup()
  {
    sweepStale();
    std::atexit(atExit);
  }
} g_startup;

const std::string& workDir()
{
  if (g_workDir.empty()) {
    std::string tmpl = std::string(kTmp) + "/" + kPrefix + std::to_string(getpid()) + "_XXXXXX";
    if (mkdtemp(&tmpl[0]))
      g_workDir = tmpl;
  }
  return g_workDir;
}

void walk(const std::string& name)
{
  DataBase db;
  if (db.open(name.c_str()) != 1)
    return;
  for (short i = 0; i < 10; ++i) {
    if (i > 0) {
      // selectIndex asserts on an index the table does not have.
      try {
        db.selectIndex(i);
      } catch (...) {
        break;
      }
    }
    for (short r = db.top(); r == 1; r = db.skip(1)) {
      char* d = nullptr;
      int64_t len = 0;
      db.data(nullptr, &d, &len);
      std::free(d);
    }
    db.seek("m");
    db.bottom();
    db.skip(-3);
  }
  const char* keys[10] = {"k", "k", "k", "k", "k", "k", "k", "k", "k", "k"};
  db.insert(keys, "x", 1, nullptr);
  db.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 4)
    return 0;
  size_t idxLen = (size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24);
  data += 4;
  size -= 4;
  if (idxLen > size)
    idxLen = size;
  const std::string& dir = workDir();
  if (dir.empty())
    return 0;
  emptyDir(dir);
  const std::string name = dir + "/t";
  if (writeFile(name + ".idx", data, idxLen) && writeFile(name + ".dta", data + idxLen, size - idxLen))
    walk(name);
  emptyDir(dir);
  return 0;
}
