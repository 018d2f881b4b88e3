// A call's result as a number, for the tables of entry points whose results
// are of many types: pointers as 0 or 1, no result as 0.
#ifndef SRC_API_TESTS_CORE_CALL_RESULT_H
#define SRC_API_TESTS_CORE_CALL_RESULT_H

#include <type_traits>

template <class F>
long long resultOf(F&& f)
{
  using R = decltype(f());
  if constexpr (std::is_void<R>::value) {
    f();
    return 0;
  } else if constexpr (std::is_pointer<R>::value) {
    return f() != nullptr ? 1 : 0;
  } else {
    return static_cast<long long>(f());
  }
}

#endif
