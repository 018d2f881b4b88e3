// The known load of the benchmarks' self-check of their memory figures:
// bench_touch_mib N allocates N MiB, writes every page of it and exits 0, so
// that its peak resident set is N MiB and the few of a small program.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv)
{
  const long mib = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (mib <= 0 || mib > 4096)
    return 2;
  const std::size_t size = static_cast<std::size_t>(mib) << 20;
  auto* p = static_cast<volatile unsigned char*>(std::malloc(size));
  if (p == nullptr)
    return 1;
  const long page = ::sysconf(_SC_PAGESIZE);
  for (std::size_t i = 0; i < size; i += static_cast<std::size_t>(page > 0 ? page : 4096))
    p[i] = static_cast<unsigned char>(i >> 12);
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; i += static_cast<std::size_t>(page > 0 ? page : 4096))
    sum += p[i];
  std::free(const_cast<unsigned char*>(p));
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
