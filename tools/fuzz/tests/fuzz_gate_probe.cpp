// A fuzz target for the tests of tools/fuzz.sh, whose fault is chosen by the
// name it runs under: "*_clean" has none; "*_kill" is killed outright (no
// input kept) on the inputs that start with "KI", which mutation soon finds;
// "*_seedkill" likewise on the one input "KILLME" only, which no mutation
// finds (its hash is compared) and a seed can hold; "*_seedexit" ends the
// program with status 0 on that input; "*_exit" ends it with status 0 on the
// inputs that start with "EX", which mutation soon finds; "*_hang" never gets
// past its initialisation.
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

enum class Fault { None, Kill, SeedKill, SeedExit, Exit };
Fault fault = Fault::None;

bool endsWith(const char* s, const char* end)
{
  const size_t n = std::strlen(s), k = std::strlen(end);
  return n >= k && std::strcmp(s + n - k, end) == 0;
}

uint32_t fnv1a(const uint8_t* data, size_t size)
{
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i)
    h = (h ^ data[i]) * 16777619u;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  const char* name = *argc > 0 ? (*argv)[0] : "";
  if (endsWith(name, "_hang")) {
    for (;;)
      pause();
  }
  if (endsWith(name, "_seedexit"))
    fault = Fault::SeedExit;
  else if (endsWith(name, "_seedkill"))
    fault = Fault::SeedKill;
  else if (endsWith(name, "_kill"))
    fault = Fault::Kill;
  else if (endsWith(name, "_exit"))
    fault = Fault::Exit;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const uint32_t killme = fnv1a(reinterpret_cast<const uint8_t*>("KILLME"), 6);
  if (fault == Fault::Kill && size >= 2 && data[0] == 'K' && data[1] == 'I')
    raise(SIGKILL);
  if (fault == Fault::SeedKill && fnv1a(data, size) == killme)
    raise(SIGKILL);
  if (fault == Fault::SeedExit && fnv1a(data, size) == killme)
    _exit(0);
  if (fault == Fault::Exit && size >= 2 && data[0] == 'E' && data[1] == 'X')
    _exit(0);
  return 0;
}
