// A PIN the tests look for in the process's own memory, and the look
// itself: what a call of the cloud clients leaves behind is seen wherever
// it is, freed and poisoned memory included.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace pinscan {

// A PIN of 20 random digits, made at run time, as the test keeps it: every
// byte masked, so that the test's own copy matches nothing it looks for.
class MaskedPin {
public:
  static constexpr unsigned char kMask = 0xA5;
  MaskedPin()
  {
    std::random_device random;
    for (int i = 0; i < 20; ++i) masked.push_back(static_cast<unsigned char>('0' + random() % 10) ^ kMask);
  }
  // The PIN itself into `out` (20 octets) for one call, which wipes it after.
  void Into(unsigned char* out) const
  {
    for (std::size_t i = 0; i < masked.size(); ++i) out[i] = masked[i] ^ kMask;
  }
  // The forms a client may hold it in, masked: as typed (UTF-8), and
  // UTF-16 in both byte orders.
  std::vector<std::vector<unsigned char>> Forms() const
  {
    std::vector<unsigned char> le, be;
    for (unsigned char c : masked) {
      le.push_back(c);
      le.push_back(kMask);
      be.push_back(kMask);
      be.push_back(c);
    }
    return {masked, le, be};
  }

private:
  std::vector<unsigned char> masked;
};

// Where the process's writable memory holds one of `forms` (masked by
// MaskedPin::kMask): every mapping /proc/self/maps names writable (heap,
// stacks, data, anonymous), read through /proc/self/mem page by resident
// page (mincore), so that freed and poisoned memory is read as well;
// mappings over 64 GiB are the sanitizer's shadow and are left out.
inline std::vector<std::string> pinFoundInMemory(const std::vector<std::vector<unsigned char>>& forms)
{
  std::vector<std::string> found;
  std::string maps;
  {
    std::ifstream in("/proc/self/maps");
    maps.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) return {"/proc/self/mem does not open"};
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  constexpr std::size_t kChunkPages = 1024;
  std::vector<unsigned char> resident(kChunkPages);
  std::vector<unsigned char> buf(kChunkPages * page + 64);
  std::size_t at = 0;
  while (at < maps.size()) {
    std::size_t end = maps.find('\n', at);
    if (end == std::string::npos) end = maps.size();
    const std::string line = maps.substr(at, end - at);
    at = end + 1;
    unsigned long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3 || perms[1] != 'w' || perms[0] != 'r')
      continue;
    if (to - from > (64UL << 30)) continue;
    for (unsigned long chunk = from; chunk < to; chunk += kChunkPages * page) {
      const std::size_t pages = std::min<std::size_t>(kChunkPages, (to - chunk) / page);
      if (::mincore(reinterpret_cast<void*>(chunk), pages * page, resident.data()) != 0) continue;
      for (std::size_t p = 0; p < pages;) {
        if (!(resident[p] & 1)) {
          ++p;
          continue;
        }
        std::size_t q = p;
        while (q < pages && (resident[q] & 1)) ++q;
        // The run of resident pages and the few octets after it, so that a
        // PIN across the end of the run is seen.
        const unsigned long start = chunk + p * page;
        const std::size_t length = std::min<std::size_t>((q - p) * page + 64, to - start);
        const ssize_t n = ::pread(mem, buf.data(), length, static_cast<off_t>(start));
        for (ssize_t i = 0; n > 0 && i < n; ++i)
          for (std::size_t f = 0; f < forms.size(); ++f) {
            const std::vector<unsigned char>& form = forms[f];
            if (static_cast<std::size_t>(n - i) < form.size() || (buf[i] ^ MaskedPin::kMask) != form[0]) continue;
            std::size_t k = 1;
            while (k < form.size() && (buf[i + k] ^ MaskedPin::kMask) == form[k]) ++k;
            if (k == form.size() && found.size() < 20)
              found.push_back(line + " at +" + std::to_string(start + i - from) + " form " + std::to_string(f));
          }
        std::fill(buf.begin(), buf.end(), 0);
        p = q;
      }
    }
  }
  ::close(mem);
  return found;
}

}  // namespace pinscan
