#pragma once
// Test-vector runner: each handler takes the files of one schema (and the algorithms
// it knows) and runs one test case at a time against the suite's code.
#include <functional>
#include <string>
#include <vector>

#include "json.h"

namespace wycheproof {

// What the suite did with a case: accepted it (the operation succeeded and gave the
// expected output), rejected it (failed, or gave another output), refused it by
// design (a parameter the suite does not offer, e.g. a GCM tag shorter than 16
// octets, and the handler has checked that the suite does refuse it), or could not
// try it at all.
enum class Outcome { Accepted, Rejected, Refused, Skipped };

// A case's outcome; a refused or skipped case names the reason the suite's design
// gives, and the runner prints the reasons with their counts. A refusal counts as
// passed: the suite answered the case, and answered it as designed.
struct Result {
  Outcome outcome;
  std::string reason;
  Result(Outcome o) : outcome(o) {}  // NOLINT: handlers return a bare outcome
  Result(Outcome o, std::string why) : outcome(o), reason(std::move(why)) {}
};

inline Result skipped(std::string why) { return Result(Outcome::Skipped, std::move(why)); }
inline Result refused(std::string why) { return Result(Outcome::Refused, std::move(why)); }

struct Handler {
  // The file's "schema" value this handler reads.
  std::string schema;
  // Whether the handler runs the file (usually decided by "algorithm").
  std::function<bool(const Json& file)> supports;
  // Runs one case of a group. Any exception counts as a rejection.
  std::function<Result(const Json& file, const Json& group, const Json& test)> run;
};

// Registers a handler at static-initialisation time; returns true so it can seed a
// namespace-scope constant.
bool registerHandler(Handler handler);
const std::vector<Handler>& handlers();

}  // namespace wycheproof
