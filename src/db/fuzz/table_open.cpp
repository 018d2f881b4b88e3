// Opens a table whose index and data files come from arbitrary bytes and walks it.
// The first four bytes give the length of the index part; the rest is the data file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "database.h"

namespace {
bool writeFile(const std::string& path, const uint8_t* p, size_t n)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  const bool ok = std::fwrite(p, 1, n, f) == n;
  return std::fclose(f) == 0 && ok;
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
  char tmpl[] = "/tmp/db_fuzz_XXXXXX";
  if (!mkdtemp(tmpl))
    return 0;
  const std::string name = std::string(tmpl) + "/t";
  if (writeFile(name + ".idx", data, idxLen) && writeFile(name + ".dta", data + idxLen, size - idxLen)) {
    DataBase db;
    if (db.open(name.c_str()) == 1) {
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
  }
  unlink((name + ".idx").c_str());
  unlink((name + ".dta").c_str());
  rmdir(tmpl);
  return 0;
}
