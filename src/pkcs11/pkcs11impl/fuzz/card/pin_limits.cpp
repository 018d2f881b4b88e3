// The tries-left limits file over fuzzed contents. The input's first two
// bytes choose the note (tries left, after a login or not) and which PIN it
// is for; the rest is the file as another process or a damaged disk left it.
// Whatever the file held, the limit answered is one a PIN can have, the file
// written back holds only well-formed lines, each PIN once, within the
// reader's own bounds, and it reads back to the limit just answered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/pkcs11/pkcs11impl/card/pinlimits.h"
#include "tools/fuzz/fuzz_check.h"

namespace {

// The file's folder, the runtime directory of this process only.
struct Scratch {
  std::string dir;
  std::string file;
  Scratch()
  {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/pin_limits_fuzz.XXXXXX";
    if (!::mkdtemp(&templ[0])) std::abort();
    dir = templ;
    file = dir + "/karvenp11-pin-limits";
    if (::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1) != 0) std::abort();
  }
  ~Scratch()
  {
    ::unlink(file.c_str());
    ::rmdir(dir.c_str());
  }
};

Scratch& scratch()
{
  static Scratch s;
  return s;
}

std::string readAll(const std::string& path)
{
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// The PINs a note can be for: a card serial and PIN reference as the module
// forms them, the longest key it keeps, and the first word of the file.
std::string keyFor(uint8_t pick, const std::string& text)
{
  switch (pick % 3) {
    case 0:
      return "0123456789ABCDEF:81";
    case 1:
      return std::string(200, 'F');
    default: {
      const std::string word = text.substr(0, text.find_first_of(" \n"));
      if (!word.empty() && word.size() <= 200 && word.find_first_not_of("0123456789ABCDEF:") == std::string::npos)
        return word;
      return "3F00:01";
    }
  }
}

// Whether every line of `text` is "KEY LIMIT" as the module writes it, each
// PIN once; the PINs in `keys`.
bool wellFormed(const std::string& text, std::set<std::string>& keys)
{
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos || space < 1 || space > 200) return false;
    const std::string k = line.substr(0, space);
    const std::string n = line.substr(space + 1);
    if (k.find_first_not_of("0123456789ABCDEF:") != std::string::npos || n.empty() || n.size() > 3 ||
        n.find_first_not_of("0123456789") != std::string::npos || n[0] == '0')
      return false;
    const long v = std::strtol(n.c_str(), nullptr, 10);
    if (v < 1 || v > 255 || !keys.insert(k).second) return false;
  }
  return keys.size() <= 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2 || size > 65536) return 0;
  Scratch& s = scratch();
  const bool exact = (data[0] & 1) != 0;
  const long left = 1 + data[0] % 255;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string key = keyFor(data[1], text);
  {
    const int fd = ::open(s.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    ::fchmod(fd, 0600);
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

  const long limit = pinlimits::NoteTriesLeft(key, left, exact);
  FUZZ_CHECK(limit >= 1 && limit <= 255);
  FUZZ_CHECK(exact ? limit == left : limit >= left);

  // What was written back (a note that changes nothing leaves the file as
  // it was): well-formed lines, each PIN once, at most 64, the PIN noted
  // among them.
  const std::string written = readAll(s.file);
  std::set<std::string> before, after;
  if (written != text) {
    FUZZ_CHECK(written.size() <= 64 * (200 + 1 + 3 + 1));
    FUZZ_CHECK(wellFormed(written, after));
    FUZZ_CHECK(after.size() <= 64 && after.count(key) == 1);
    // A file the module could have written loses no other PIN's limit but
    // the oldest, to make room.
    if (wellFormed(text, before)) {
      std::size_t lost = 0;
      for (const std::string& k : before) lost += after.count(k) == 0;
      FUZZ_CHECK(lost <= (before.size() == 64 && before.count(key) == 0 ? 1u : 0u));
    }
  }
  // Another process's look at the file finds the limit just answered.
  FUZZ_CHECK(pinlimits::NoteTriesLeft(key, 1, false) == limit);
  return 0;
}
