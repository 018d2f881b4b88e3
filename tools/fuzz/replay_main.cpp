// Replays a fuzz target's seed corpus without libFuzzer:
//   <driver> <target> <corpus>...
// every corpus file (directories are walked) is passed once to
// that target's entry point. Sanitizers turn any fault into a failing exit status.
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_table.h"

using Entry = int (*)(const uint8_t*, size_t);

static int runFile(Entry entry, const std::filesystem::path& p)
{
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", p.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  entry(bytes.data(), bytes.size());
  return 0;
}

int main(int argc, char** argv)
{
  namespace fs = std::filesystem;
  Entry entry = nullptr;
  if (argc > 1)
    for (size_t t = 0; t < kFuzzTargetCount; ++t)
      if (std::strcmp(kFuzzTargets[t].name, argv[1]) == 0) entry = kFuzzTargets[t].run;
  if (entry == nullptr) {
    std::fprintf(stderr, "usage: %s <target> <corpus>...; targets:", argv[0]);
    for (size_t t = 0; t < kFuzzTargetCount; ++t) std::fprintf(stderr, " %s", kFuzzTargets[t].name);
    std::fprintf(stderr, "\n");
    return 1;
  }
  size_t count = 0;
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    fs::path arg(argv[i]);
    if (fs::is_directory(arg)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::recursive_directory_iterator(arg))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) { failures += runFile(entry, f); ++count; }
    } else if (fs::exists(arg)) {
      failures += runFile(entry, arg);
      ++count;
    } else {
      std::fprintf(stderr, "no such corpus: %s\n", argv[i]);
      return 1;
    }
  }
  // An empty corpus would make the test meaningless.
  if (count == 0) {
    std::fprintf(stderr, "empty corpus\n");
    return 1;
  }
  std::printf("replayed %zu inputs\n", count);
  return failures == 0 ? 0 : 1;
}
