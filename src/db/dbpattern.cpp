/*
 * Matches a text against a wildcard pattern by walking both strings together. Matcher::matche
 * takes one pattern element per character until it meets a star, where afterStar retries the rest
 * of the pattern at later text positions through memoMatche, which leads back into matche. The
 * free functions matche and matche_after_star build a new Matcher for each call, so no remembered
 * result outlives its two strings. is_pattern and is_valid_pattern only scan a pattern and use no
 * Matcher.
 */
#include "dbpattern.h"

#include <cstring>
#include <unordered_map>

namespace {

// The matcher recurses from every "*" into every later text position. The result of
// a trial depends only on the two positions, so each trial is remembered: a pattern
// with many stars costs at most (pattern length × text length) trials instead of an
// exponential number, and every result stays what the plain recursion gives.
class Matcher {
public:
  // The span counts the terminating null, because afterStar may start a trial there when a set
  // follows the star.
  Matcher(const char* pattern, const char* text)
      : pbase_(pattern), tbase_(text), tspan_(std::strlen(text) + 1) {}

  int matche(const signed char* p, const signed char* t);
  int afterStar(const signed char* p, const signed char* t);

private:
  int memoMatche(const signed char* p, const signed char* t)
  {
    // The text offset stays below the span, so no two pairs share a key: for text "abc" the span
    // is 4, and offsets 2 and 1 give 2 * 4 + 1 = 9.
    const unsigned long long key =
        static_cast<unsigned long long>(reinterpret_cast<const char*>(p) - pbase_) * tspan_ +
        static_cast<unsigned long long>(reinterpret_cast<const char*>(t) - tbase_);
    auto it = memo_.find(key);
    if (it != memo_.end())
      return it->second;
    const int r = matche(p, t);
    memo_.emplace(key, static_cast<unsigned char>(r));
    return r;
  }

  const char* pbase_;
  const char* tbase_;
  unsigned long long tspan_;
  std::unordered_map<unsigned long long, unsigned char> memo_;
};

int Matcher::matche(const signed char* p, const signed char* t)
{
  for (; *p; p++, t++) {
    if (!*t)
      return (p[0] == '*' && p[1] == '\0') ? MATCH_VALID : MATCH_ABORT;

    switch (*p) {
    case '?':
      break;
    case '*':
      return afterStar(p, t);
    case '[': {
      p++;
      bool invert = false;
      if (*p == '!' || *p == '^') {
        invert = true;
        p++;
      }
      if (*p == ']')
        return MATCH_PATTERN;
      bool member = false;
      for (;;) {
        if (*p == ']')
          break;
        signed char lo, hi;
        if (*p == '\\') {
          p++;
          lo = hi = *p;
        } else {
          lo = hi = *p;
        }
        if (!*p)
          return MATCH_PATTERN;
        p++;
        if (*p == '-') {
          p++;
          hi = *p;
          if (hi == '\0' || hi == ']')
            return MATCH_PATTERN;
          if (hi == '\\') {
            p++;
            hi = *p;
            if (!hi)
              return MATCH_PATTERN;
          }
          p++;
        }
        // Bounds work in either order: "[c-a]" gives lo 'c' and hi 'a', and the second test
        // accepts 'b'. A single character, with lo equal to hi, takes that test too.
        const bool in = lo < hi ? (*t >= lo && *t <= hi) : (*t >= hi && *t <= lo);
        if (in) {
          member = true;
          break;
        }
      }
      if (invert == member)
        return MATCH_RANGE;
      // After a hit p stands somewhere inside the set; after a miss in a negated set it is already
      // on the closing bracket.
      if (member) {
        // Skip the rest of the set up to its closing bracket.
        while (*p != ']') {
          if (!*p)
            return MATCH_PATTERN;
          if (*p == '\\') {
            p++;
            if (!*p)
              return MATCH_PATTERN;
          }
          p++;
        }
      }
      break;
    }
    case '\\':
      p++;
      if (!*p)
        return MATCH_PATTERN;
      if (*p != *t)
        return MATCH_LITERAL;
      break;
    default:
      if (*p != *t)
        return MATCH_LITERAL;
    }
  }
  return *t ? MATCH_END : MATCH_VALID;
}

int Matcher::afterStar(const signed char* p, const signed char* t)
{
  while (*p == '?' || *p == '*') {
    if (*p == '?' && !*t++)
      return MATCH_ABORT;
    p++;
  }
  if (!*p)
    return MATCH_VALID;

  signed char next = *p;
  // Only the lookahead is unescaped; p stays on the backslash, which matche must read itself.
  if (next == '\\') {
    next = p[1];
    if (!next)
      return MATCH_PATTERN;
  }

  int result = 0;
  do {
    if (next == *t || next == '[')
      result = memoMatche(p, t);
    // An abort ends the search because a later start leaves even less text, while a range or
    // literal mismatch moves on one character.
    if (!*t++)
      result = MATCH_ABORT;
  } while (result != MATCH_VALID && result != MATCH_ABORT && result != MATCH_PATTERN);
  return result;
}

const signed char* sc(const char* s) { return reinterpret_cast<const signed char*>(s); }

}  // namespace

int is_pattern(const char* text)
{
  for (; *text; ++text) {
    switch (*text) {
    case '*':
    case '?':
    case '[':
    case '\\':
      return 1;
    default:
      break;
    }
  }
  return 0;
}

int is_valid_pattern(const char* p, int* error)
{
  *error = PATTERN_VALID;
  while (*p) {
    switch (*p) {
    case '\\':
      if (!*++p) {
        *error = PATTERN_ESC;
        return 0;
      }
      p++;
      break;
    case '[':
      p++;
      if (*p == ']') {
        *error = PATTERN_EMPTY;
        return 0;
      }
      if (!*p) {
        *error = PATTERN_CLOSE;
        return 0;
      }
      // No test for null is needed here, as the body returns on one before looping. A '-' directly
      // after the opening bracket is an ordinary member, since ranges are looked for only after a
      // member.
      while (*p != ']') {
        if (*p == '\\') {
          p++;
          if (!*p++) {
            *error = PATTERN_ESC;
            return 0;
          }
        } else {
          p++;
        }
        if (!*p) {
          *error = PATTERN_CLOSE;
          return 0;
        }
        if (*p == '-') {
          p++;
          if (!*p || *p == ']') {
            *error = PATTERN_RANGE;
            return 0;
          }
          if (*p == '\\')
            p++;
          if (!*p++) {
            *error = PATTERN_ESC;
            return 0;
          }
          if (!*p) {
            *error = PATTERN_CLOSE;
            return 0;
          }
        }
      }
      p++;
      break;
    default:
      p++;
      break;
    }
  }
  return 1;
}

int matche(const char* pattern, const char* text)
{
  Matcher m(pattern, text);
  return m.matche(sc(pattern), sc(text));
}

int matche_after_star(const char* pattern, const char* text)
{
  Matcher m(pattern, text);
  return m.afterStar(sc(pattern), sc(text));
}

bool match(const char* pattern, const char* text)
{
  return matche(pattern, text) == MATCH_VALID;
}
