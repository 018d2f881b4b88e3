#pragma once
// What a worker hands to the GUI thread through Qt (a posted event, a queued
// signal and the copies of its arguments), ordered in code that
// ThreadSanitizer sees.
//
// Qt's event queue orders the worker's writes before their delivery already,
// but under Qt's own locks, which the sanitizer does not see (the library is
// not instrumented): without this edge every hand-over would be reported as
// a race and the real ones would drown. The worker holds a Sending across
// the post or the emit (Qt copies a queued signal's arguments inside the
// emit); the receiver calls received() before it reads anything handed over
// (a queued slot takes its arguments by reference for that). The gate is
// held only for the post itself.
#include <mutex>

namespace threadhandoff {

inline std::recursive_mutex& gate()
{
  static std::recursive_mutex m;
  return m;
}

class Sending {
public:
  Sending() { gate().lock(); }
  ~Sending() { gate().unlock(); }
  Sending(const Sending&) = delete;
  Sending& operator=(const Sending&) = delete;
};

inline void received() { std::lock_guard<std::recursive_mutex> lock(gate()); }

}  // namespace threadhandoff
