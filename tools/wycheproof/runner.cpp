// Runs every vector file of a directory (WYCHEPROOF_DIR, else the project's copy)
// whose schema and algorithm a handler supports. A "valid" case must be accepted, an
// "invalid" one rejected, an "acceptable" one may go either way; a case the suite
// refuses by design, with the refusal checked, counts as passed. One summary line per
// file; the exit status is non-zero when any case failed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "runner.h"

namespace wycheproof {

static std::vector<Handler>& registry()
{
  static std::vector<Handler> list;
  return list;
}

bool registerHandler(Handler handler)
{
  registry().push_back(std::move(handler));
  return true;
}

const std::vector<Handler>& handlers() { return registry(); }

}  // namespace wycheproof

namespace {

using wycheproof::Json;
using wycheproof::Outcome;

struct Counts {
  size_t passed = 0, failed = 0, skipped = 0;
  // Why cases were refused by design or skipped, with their counts.
  std::map<std::string, size_t> refusals, skips;
};

// " (refused by design: why: n; skipped: why: m)" for the file's summary line;
// empty when no case was refused or skipped.
std::string reasonText(const Counts& c)
{
  std::string out;
  const auto add = [&out](const char* kind, const std::map<std::string, size_t>& reasons) {
    for (const auto& r : reasons) {
      out += out.empty() ? " (" : "; ";
      out += std::string(kind) + ": " + r.first + ": " + std::to_string(r.second);
    }
  };
  add("refused by design", c.refusals);
  add("skipped", c.skips);
  return out.empty() ? out : out + ")";
}

std::string defaultDirectory()
{
  // The project's root is two levels above this file's folder; the shared vectors
  // sit beside the project's checkout.
  std::filesystem::path root = std::filesystem::path(SUITE_SOURCE_DIR);
  return (root / ".." / "shared" / "testvectors" / "wycheproof").lexically_normal().string();
}

const wycheproof::Handler* findHandler(const Json& file)
{
  if (!file.has("schema")) return nullptr;
  const std::string& schema = file["schema"].str();
  for (const auto& h : wycheproof::handlers())
    if (h.schema == schema && h.supports(file)) return &h;
  return nullptr;
}

Counts runFile(const wycheproof::Handler& h, const Json& file, const std::string& name, bool verbose)
{
  Counts c;
  for (const Json& group : file["testGroups"].items()) {
    for (const Json& test : group["tests"].items()) {
      const std::string& expected = test["result"].str();
      Outcome got;
      std::string reason;
      try {
        wycheproof::Result r = h.run(file, group, test);
        got = r.outcome;
        reason = std::move(r.reason);
      } catch (const std::exception& e) {
        got = Outcome::Rejected;
        if (verbose) std::printf("  %s tcId %lld: exception: %s\n", name.c_str(), (long long)test["tcId"].integer(), e.what());
      } catch (...) {
        got = Outcome::Rejected;
      }
      if (got == Outcome::Skipped) {
        ++c.skipped;
        ++c.skips[reason.empty() ? "no reason given" : reason];
        continue;
      }
      if (got == Outcome::Refused) {
        ++c.passed;
        ++c.refusals[reason.empty() ? "no reason given" : reason];
        if (verbose)
          std::printf("  %s tcId %lld: refused by design: %s\n", name.c_str(), (long long)test["tcId"].integer(),
                      reason.c_str());
        continue;
      }
      bool ok = expected == "acceptable" || (expected == "valid") == (got == Outcome::Accepted);
      if (ok) {
        ++c.passed;
      } else {
        ++c.failed;
        std::printf("  FAIL %s tcId %lld (%s, expected %s): %s\n", name.c_str(), (long long)test["tcId"].integer(),
                    got == Outcome::Accepted ? "accepted" : "rejected", expected.c_str(),
                    test.strOr("comment", "").c_str());
      }
    }
  }
  return c;
}

}  // namespace

int main(int argc, char** argv)
{
  namespace fs = std::filesystem;
  bool verbose = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-v") verbose = true;
    else dir = a;
  }
  if (dir.empty()) {
    const char* env = std::getenv("WYCHEPROOF_DIR");
    dir = env && *env ? env : defaultDirectory();
  }
  if (!fs::is_directory(dir)) {
    std::printf("wycheproof: no directory %s\n", dir.c_str());
    return 1;
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());

  size_t totalFailed = 0, totalPassed = 0;
  for (const auto& p : files) {
    std::string name = p.filename().string();
    Json file;
    try {
      std::ifstream in(p, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      file = Json::parse(ss.str());
    } catch (const std::exception& e) {
      std::printf("wycheproof %s: unreadable (%s)\n", name.c_str(), e.what());
      ++totalFailed;
      continue;
    }
    const wycheproof::Handler* h = file.kind() == Json::Kind::Object ? findHandler(file) : nullptr;
    if (!h || !file.has("testGroups")) {
      std::printf("wycheproof %s: unsupported\n", name.c_str());
      continue;
    }
    Counts c;
    try {
      c = runFile(*h, file, name, verbose);
    } catch (const std::exception& e) {
      std::printf("  %s: malformed file (%s)\n", name.c_str(), e.what());
      ++c.failed;
    }
    std::printf("wycheproof %s: %zu passed, %zu failed, %zu skipped%s\n", name.c_str(), c.passed, c.failed, c.skipped,
                reasonText(c).c_str());
    totalFailed += c.failed;
    totalPassed += c.passed;
  }
  std::printf("wycheproof total: %zu passed, %zu failed\n", totalPassed, totalFailed);
  return totalFailed == 0 ? 0 : 1;
}
