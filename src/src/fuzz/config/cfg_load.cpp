// Loads a configuration store from arbitrary text, saves it and loads it again: the
// second load must succeed and give the same entries.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "config/univcfgmgr.h"

namespace {
std::string dump(const UniversalConfMgr& s)
{
  std::string out;
  UniversalConfMgr::Iterator it;
  if (!s.getIterator(it, "", UCMNodeType(14)))
    return out;
  for (; !it.atEnd; ++it) {
    std::string path;
    UCMNodeType type;
    it.getDescr(&path, nullptr, &type);
    out += path + "|" + std::to_string(type) + "\n";
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  char tmpl[] = "/tmp/cfg_fuzz_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0)
    return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    UniversalConfMgr s;
    bool loaded = true;
    try {
      s.loadFromFile(tmpl);
    } catch (const std::runtime_error&) {
      loaded = false;
    }
    if (loaded) {
      // Entries whose path the store itself would refuse are not saved back.
      bool savable = true;
      UniversalConfMgr::Iterator it;
      if (s.getIterator(it, "", UCMNodeType(14)))
        for (; !it.atEnd && savable; ++it) {
          std::string path;
          it.getDescr(&path, nullptr, nullptr);
          savable = !path.empty() && path.find('\0') == std::string::npos;
        }
      if (savable) {
        try {
          s.seveToFile(tmpl);
        } catch (const std::runtime_error&) {
          // A value the text form cannot carry is refused and nothing is written.
          unlink(tmpl);
          return 0;
        }
        UniversalConfMgr again;
        try {
          again.loadFromFile(tmpl);
        } catch (const std::runtime_error&) {
          std::abort();  // what was saved must load again
        }
        if (dump(again) != dump(s))
          std::abort();
      }
    }
  }
  unlink(tmpl);
  return 0;
}
