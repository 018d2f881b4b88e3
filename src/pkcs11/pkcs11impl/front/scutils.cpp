#include "src/pkcs11/pkcs11impl/front/scutils.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Matching with '*' backtracks; the results of the rest of the pattern after
// each star run are remembered per text position, so that a pattern with many
// stars costs at most text length times pattern length steps.
class WildcardMatcher {
public:
  WildcardMatcher(const char* text, std::size_t n, const char* pattern, std::size_t m)
      : m_text(text), m_n(n), m_pattern(pattern), m_m(m), m_memo(m + 1)
  {
  }

  int match(std::size_t ti, std::size_t pi)
  {
    int score = 0;
    while (pi < m_m) {
      const char p = m_pattern[pi];
      if (p == '*') {
        while (pi < m_m && m_pattern[pi] == '*') ++pi;
        if (pi == m_m) return score;
        const int rest = afterStar(ti, pi);
        return rest < 0 ? -1 : score + rest;
      }
      if (ti >= m_n) return -1;
      if (p == '?') {
        score += 1;
      } else if (p == m_text[ti]) {
        score += 2;
      } else {
        return -1;
      }
      ++ti;
      ++pi;
    }
    return ti == m_n ? score : -1;
  }

private:
  // The first text position from ti on at which the pattern from pi matches.
  int afterStar(std::size_t ti, std::size_t pi)
  {
    std::vector<int>& memo = m_memo[pi];
    if (memo.empty()) memo.assign(m_n + 1, kUnknown);
    for (std::size_t i = ti; i <= m_n; ++i) {
      int& r = memo[i];
      if (r == kUnknown) r = match(i, pi);
      if (r >= 0) return r;
    }
    return -1;
  }

  static constexpr int kUnknown = -2;
  const char* m_text;
  std::size_t m_n;
  const char* m_pattern;
  std::size_t m_m;
  std::vector<std::vector<int>> m_memo;
};

}  // namespace

int SCUtils::MatchWildcard(const char* text, const char* pattern, bool ignoreCase)
{
  if (!text || !pattern) return -1;
  const std::size_t n = std::strlen(text);
  const std::size_t m = std::strlen(pattern);
  if (n > kMaxWildcardLength || m > kMaxWildcardLength) return -1;
  if (!std::strpbrk(pattern, "*?")) {
    const bool same = ignoreCase ? strcasecmp(text, pattern) == 0 : std::strcmp(text, pattern) == 0;
    return same ? static_cast<int>(2 * n) : -1;
  }
  try {
    WildcardMatcher matcher(text, n, pattern, m);
    return matcher.match(0, 0);
  } catch (...) {
    return -1;
  }
}

bool SCUtils::AllocString(char** dst, const char* src)
{
  if (!dst) return false;
  char* copy = nullptr;
  if (src) {
    copy = strdup(src);
    if (!copy) return false;
  }
  std::free(*dst);
  *dst = copy;
  return true;
}

bool SCUtils::AppendString(char** dst, const char* src)
{
  if (!dst) return false;
  if (!src || !*src) return true;
  if (!*dst) return AllocString(dst, src);
  const std::size_t a = std::strlen(*dst);
  const std::size_t b = std::strlen(src);
  char* joined = static_cast<char*>(std::malloc(a + b + 1));
  if (!joined) return false;
  std::memcpy(joined, *dst, a);
  std::memcpy(joined + a, src, b + 1);
  std::free(*dst);
  *dst = joined;
  return true;
}
