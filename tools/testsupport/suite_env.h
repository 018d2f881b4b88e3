// Test support: one environment variable set or cleared for a scope and put back
// as it was afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace suitetest {

class EnvScope {
public:
  // A null value clears the variable for the scope.
  EnvScope(const char* name, const char* value) : m_name(name)
  {
    if (const char* old = std::getenv(name))
      m_old = old;
    set(value);
  }
  ~EnvScope() { set(m_old ? m_old->c_str() : nullptr); }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

private:
  void set(const char* value)
  {
    if (value)
      ::setenv(m_name.c_str(), value, 1);
    else
      ::unsetenv(m_name.c_str());
  }

  std::string m_name;
  std::optional<std::string> m_old;
};

// HOME for a scope.
class HomeScope : public EnvScope {
public:
  explicit HomeScope(const char* value) : EnvScope("HOME", value) {}
};

}  // namespace suitetest
