// Loads an import-number table whose file comes from arbitrary bytes, looks a few
// names up, and rewrites it. A rewritten table must read back to itself: writing
// it once more gives the same bytes.
//
// All inputs of one process share one working directory /tmp/db_fuzz_imports_<pid>,
// removed when the process exits; directories of processes that no longer run are
// removed when a process starts.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "db_srv_mrv.h"

namespace {

namespace fs = std::filesystem;

const char kPrefix[] = "db_fuzz_imports_";

void removeStale()
{
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/tmp", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0)
      continue;
    const long pid = std::strtol(name.c_str() + sizeof kPrefix - 1, nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      fs::remove_all(entry.path(), ec);
  }
}

struct WorkDir {
  std::string path;
  WorkDir()
  {
    removeStale();
    path = std::string("/tmp/") + kPrefix + std::to_string(::getpid()) + "/";
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::create_directories(path, ec);
  }
  ~WorkDir()
  {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const std::string& workDir()
{
  static WorkDir dir;
  return dir.path;
}

std::string readAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string& dir = workDir();
  const std::string file = dir + "imports.dat";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  DbSrvMrv store(dir.c_str(), nullptr);
  try {
    store.readCfg();
  } catch (const std::exception&) {
  }
  // The first word of the input, and names near the edges of the format.
  std::string first(reinterpret_cast<const char*>(data), size);
  first = first.substr(0, first.find_first_of(" \t\r\n\v\f"));
  for (const std::string& name : {first, std::string("a"), std::string("ABC"), std::string()}) {
    int number = 0;
    try {
      store.getLastImportNr(SU_CRT, name.c_str(), number);
    } catch (const std::exception&) {
    }
  }
  bool written = false;
  try {
    store.setLastImportNr(SU_CRT, "fuzz", 1);
    written = true;
  } catch (const std::exception&) {
  }
  if (written) {
    const std::string once = readAll(file);
    DbSrvMrv again(dir.c_str(), nullptr);
    again.setLastImportNr(SU_CRT, "fuzz", 1);
    if (readAll(file) != once)
      std::abort();
  }
  return 0;
}
