// Arbitrary contents for the files of a CRL store directory: the index, its
// companion, a CRL and its companion, and ".bak" copies of both. Reading the
// index, the CRLs and inserting (with its integrity check and restore) may throw
// but must not crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "FileSemaphore.h"
#include "db_crl_mrv.h"

namespace {

// One scratch directory per process, removed at exit.
struct Scratch {
  Scratch()
  {
    char tmpl[] = "/tmp/crl_store_fuzz_XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    if (!d)
      std::abort();
    dir = std::string(d) + "/";
  }
  ~Scratch()
  {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

const std::string& scratch()
{
  static const Scratch s;
  return s.dir;
}

void put(const std::string& path, const std::vector<char>& bytes)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    std::abort();
  if (!bytes.empty())
    std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Cuts the input into parts: each part is preceded by one length octet.
std::vector<std::vector<char>> split(const uint8_t* data, size_t size, size_t parts)
{
  std::vector<std::vector<char>> out;
  size_t at = 0;
  for (size_t i = 0; i < parts; ++i) {
    std::vector<char> part;
    if (at < size) {
      size_t n = data[at++];
      if (i + 1 == parts || n > size - at)
        n = size - at;
      part.assign(reinterpret_cast<const char*>(data) + at, reinterpret_cast<const char*>(data) + at + n);
      at += n;
    }
    out.push_back(std::move(part));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  const std::string& dir = scratch();
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    std::filesystem::remove_all(e.path(), ec);

  // Octet 0: the number of the stored CRL (0..3); parts: index, index companion,
  // CRL, CRL companion, index backup, CRL backup.
  const int stored = data[0] & 3;
  const std::vector<std::vector<char>> p = split(data + 1, size - 1, 6);
  const std::string n = std::to_string(stored);
  put(dir + "crl_idx.asn", p[0]);
  put(dir + "crl_idx.chk", p[1]);
  put(dir + n + ".crl", p[2]);
  put(dir + n + ".chk", p[3]);
  put(dir + "crl_idx.asn.bak", p[4]);
  put(dir + n + ".crl.bak", p[5]);

  FileSemaphore sem(dir + "db.lck");
  DbCrlMrv store(dir.c_str(), &sem);
  try {
    CrlDbLock lock(1);
    std::vector<char> index;
    store.getCrlIndex(index, lock);
    std::vector<char> crl;
    store.getCrlByFileNum(stored, crl);
    store.insertCrl(index, crl, stored + 1, (data[0] & 4) ? stored : -1);
  } catch (const std::exception&) {
  }
  try {
    std::list<std::vector<char>> all;
    store.getAllCrls(all);
  } catch (const std::exception&) {
  }
  return 0;
}
