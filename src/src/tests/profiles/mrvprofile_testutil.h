// Helpers of the profile tests: a scratch HOME, reproducible random values and
// the attribute calls in short forms.
#ifndef MRVPROFILE_TESTUTIL_H
#define MRVPROFILE_TESTUTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/profiles/srv_testutil.h"

namespace proftest {

// Every test runs with HOME in a temporary directory of its own.
class ScratchHome : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char* old = std::getenv("HOME");
    m_hadHome = old != nullptr;
    if (old)
      m_oldHome = old;
    ::setenv("HOME", m_dir.path().c_str(), 1);
  }
  void TearDown() override
  {
    if (m_hadHome)
      ::setenv("HOME", m_oldHome.c_str(), 1);
    else
      ::unsetenv("HOME");
  }
  const std::string& home() const { return m_dir.path(); }

  srvtest::TempDir m_dir;
  bool m_hadHome = false;
  std::string m_oldHome;
};

// A generator with a fixed seed, so that a failure repeats.
class Rand {
public:
  explicit Rand(uint32_t seed = 20261219) : m_gen(seed) {}
  std::size_t size(std::size_t lo, std::size_t hi) { return std::uniform_int_distribution<std::size_t>(lo, hi)(m_gen); }
  int64_t i64() { return static_cast<int64_t>(std::uniform_int_distribution<uint64_t>()(m_gen)); }
  bool coin() { return std::uniform_int_distribution<int>(0, 1)(m_gen) == 1; }
  // Any bytes.
  std::string bytes(std::size_t n)
  {
    std::string s(n, '\0');
    for (char& c : s)
      c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(m_gen));
    return s;
  }
  // Printable bytes a profile file keeps in a text value and a node name
  // (no quote, no backslash, no brackets, no white space).
  std::string text(std::size_t n)
  {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.,:;/+=@#%&()";
    std::string s(n, 'a');
    for (char& c : s)
      c = kChars[std::uniform_int_distribution<std::size_t>(0, sizeof kChars - 2)(m_gen)];
    return s;
  }

private:
  std::mt19937 m_gen;
};

inline std::string le8(int64_t v)
{
  std::string s(8, '\0');
  std::memcpy(&s[0], &v, 8);
  return s;
}

inline int64_t fromLe8(const std::string& s)
{
  int64_t v = 0;
  std::memcpy(&v, s.data(), std::min<std::size_t>(8, s.size()));
  return v;
}

inline long set(MrvProfile& p, long id, const std::string& v)
{
  return p.setAttr(id, v.data(), static_cast<long>(v.size()));
}

// Reads into a buffer of `size` bytes; the code, and the delivered bytes in `out`.
inline long getSized(const MrvProfile& p, long id, long size, std::string& out, long* lengthOut = nullptr)
{
  std::string buf(static_cast<std::size_t>(size), '\xAA');
  long len = size;
  const long rc = p.getAttr(id, buf.empty() ? nullptr : &buf[0], &len);
  if (lengthOut)
    *lengthOut = len;
  out = rc == 0 ? buf.substr(0, static_cast<std::size_t>(std::min(len, size))) : std::string();
  return rc;
}

// The size a null-buffer query reports (starting from `start`), with its code.
inline long sizeQuery(const MrvProfile& p, long id, long& length, long start = 0)
{
  length = start;
  return p.getAttr(id, nullptr, &length);
}

inline std::unique_ptr<MrvProfile> make(long type)
{
  return std::unique_ptr<MrvProfile>(createProfileOfType(type));
}

constexpr long kAllTypes[] = {1, 3, 5, 6, 7, 8, 9};

}  // namespace proftest

#endif
