#include "src/pkcs11/pkcs11impl/card/pinlimits.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pinlimits {

namespace {

// A PIN's limit is 1 to 255 tries; the file holds at most this many PINs
// (the ones noted last), keys of up to kMaxKey characters, and is read up to
// this size, which holds every file the module writes.
constexpr std::size_t kMaxEntries = 64;
constexpr std::size_t kMaxKey = 200;
constexpr std::size_t kMaxFile = 16384;
static_assert(kMaxEntries * (kMaxKey + 5) <= kMaxFile, "a file the module writes is read whole");
constexpr long kMaxTries = 255;

// The lines "KEY LIMIT" of the file; malformed lines are dropped, and so is
// a PIN's line after its first (a file the module wrote names each PIN once:
// a second line would be written back and read before the newer one).
std::vector<std::pair<std::string, long>> parse(const std::string& text)
{
  std::vector<std::pair<std::string, long>> out;
  std::set<std::string> seen;
  std::size_t at = 0;
  while (at < text.size() && out.size() < kMaxEntries) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t space = line.find(' ');
    if (space == 0 || space == std::string::npos || space + 1 >= line.size() || line.size() - space > 4) continue;
    const std::string key = line.substr(0, space);
    if (key.size() > kMaxKey || key.find_first_not_of("0123456789ABCDEF:") != std::string::npos) continue;
    long limit = 0;
    bool digits = true;
    for (std::size_t i = space + 1; i < line.size(); ++i) {
      if (line[i] < '0' || line[i] > '9') digits = false;
      limit = limit * 10 + (line[i] - '0');
    }
    if (!digits || limit < 1 || limit > kMaxTries || !seen.insert(key).second) continue;
    out.emplace_back(key, limit);
  }
  return out;
}

}  // namespace

long NoteTriesLeft(const std::string& key, long left, bool exact)
{
  if (key.empty() || key.size() > kMaxKey || left < 1 || left > kMaxTries) return -1;
  const char* dir = secure_getenv("XDG_RUNTIME_DIR");
  if (!dir || dir[0] != '/') return -1;
  const std::string file = std::string(dir) + "/karvenp11-pin-limits";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  // Only a file of the user's own, as the module made it, is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
      ::flock(fd, LOCK_EX) != 0) {
    ::close(fd);
    return -1;
  }
  std::string text;
  char buf[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxFile) {
      // Not one the module wrote: read up to the bound, and its line cut
      // there is dropped (a limit cut short would read as another).
      text.resize(kMaxFile);
      text.resize(text.rfind('\n') + 1);
      break;
    }
  }
  std::vector<std::pair<std::string, long>> entries = parse(text);
  long limit = left;
  bool changed = true;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->first != key) continue;
    limit = exact || left > it->second ? left : it->second;
    changed = limit != it->second;
    // The PIN noted last goes to the end, the oldest go first.
    if (changed) entries.erase(it);
    break;
  }
  if (changed) {
    entries.emplace_back(key, limit);
    if (entries.size() > kMaxEntries) entries.erase(entries.begin());
    std::string out;
    for (const auto& e : entries) out += e.first + " " + std::to_string(e.second) + "\n";
    if (::ftruncate(fd, 0) == 0) {
      std::size_t done = 0;
      while (done < out.size()) {
        const ssize_t n = ::pwrite(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    }
  }
  ::close(fd);
  return limit;
}

}  // namespace pinlimits
