#include "randbytes.h"

#include <mutex>
#include <unistd.h>

#include "LvRbgHashIso18031.h"
#include "StrUtils.h"

namespace {

// Entropy octets of every (re)seed; the generator adds its own 32 octets of
// operating-system entropy on top.
constexpr unsigned int kSeedOctets = 48;

struct CoreRbg {
  std::mutex lock;
  LvRbgHashIso18031 rbg{256};
  pid_t seededIn = 0;  // 0: not seeded yet
};

CoreRbg& coreRbg()
{
  static CoreRbg* instance = new CoreRbg;  // never destroyed: usable from static destructors
  return *instance;
}

}  // namespace

void fillWithRandomBytes(unsigned char* first, unsigned char* last)
{
  if (!first || last <= first)
    return;
  CoreRbg& g = coreRbg();
  std::lock_guard<std::mutex> guard(g.lock);
  // A forked child would otherwise repeat its parent's output.
  const pid_t self = ::getpid();
  if (g.seededIn != self) {
    LvOctet seed[kSeedOctets];
    lvRbgOsEntropy(seed, sizeof seed);
    g.rbg.init(seed, sizeof seed);
    ZeroizeMemory(seed, sizeof seed);
    g.seededIn = self;
  }
  for (size_t left = static_cast<size_t>(last - first); left > 0;) {
    const unsigned int step = left > 0x10000 ? 0x10000u : static_cast<unsigned int>(left);
    g.rbg.fillOctets(first, step);
    first += step;
    left -= step;
  }
}

void fillWithRandomBytes(char* first, char* last)
{
  fillWithRandomBytes(reinterpret_cast<unsigned char*>(first), reinterpret_cast<unsigned char*>(last));
}
