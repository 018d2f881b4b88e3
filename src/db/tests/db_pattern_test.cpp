// Wildcard patterns: result codes of the matcher, the pattern check, agreement with
// the C library's fnmatch on random well-formed patterns, and patterns whose naive
// matching would take exponential time.
#include <gtest/gtest.h>

#include <fnmatch.h>
#include <random>
#include <string>

#include "dbpattern.h"

// A MATCH_ABORT row has text that runs out before the pattern is satisfied ("a?c" on "ac");
// MATCH_END is the reverse, text left over when the pattern is used up ("abc" on "abcd").
TEST(DbPattern, ResultCodes)
{
  struct Case {
    const char* pattern;
    const char* text;
    int result;
  } cases[] = {
      {"*kowal*", "jan kowalski", MATCH_VALID},
      {"*kowal*", "JAN KOWALSKI", MATCH_ABORT},
      {"a?c", "ac", MATCH_ABORT},
      {"abc", "abcd", MATCH_END},
      {"[c-a]x", "bx", MATCH_VALID},
      {"[!a-c]x", "bx", MATCH_RANGE},
      {"[^a-c]x", "dx", MATCH_VALID},
      {"[abc]", "d", MATCH_RANGE},
      {"ab*", "ab", MATCH_VALID},
      {"\\*", "*", MATCH_VALID},
      {"\\*", "a", MATCH_LITERAL},
      {"ab[", "abc", MATCH_PATTERN},
      {"a\\", "ab", MATCH_PATTERN},
      {"[!]", "a", MATCH_PATTERN},
      {"[]a]", "a", MATCH_PATTERN},
      {"[a-]", "a", MATCH_PATTERN},
      {"[\\]]", "]", MATCH_VALID},
      {"x", "y", MATCH_LITERAL},
      {"", "", MATCH_VALID},
      {"*", "", MATCH_VALID},
      {"**", "", MATCH_ABORT},
      {"*?", "", MATCH_ABORT},
      {"*a", "bbb", MATCH_ABORT},
      {"*[", "a", MATCH_PATTERN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, matche(c.pattern, c.text)) << c.pattern << " / " << c.text;
  EXPECT_TRUE(match("*@example.com", "jan@example.com"));
  EXPECT_FALSE(match("*@example.com", "jan@example.org"));
}

// The check is looser than the matcher: "[!]" passes here, yet matche answers MATCH_PATTERN for it
// in ResultCodes.
TEST(DbPattern, PatternCheck)
{
  struct Case {
    const char* pattern;
    int valid;
    int error;
  } cases[] = {
      {"ab[", 0, PATTERN_CLOSE},   {"[]", 0, PATTERN_EMPTY}, {"[a-]", 0, PATTERN_RANGE},
      {"a\\", 0, PATTERN_ESC},     {"[a\\", 0, PATTERN_ESC}, {"[a-\\", 0, PATTERN_ESC},
      {"[a-b", 0, PATTERN_CLOSE},  {"[!]", 1, PATTERN_VALID}, {"*a?[b-c]\\*", 1, PATTERN_VALID},
      {"[a-", 0, PATTERN_RANGE},
  };
  for (const Case& c : cases) {
    // The code comes back through the pointer for valid patterns too, where the rows expect
    // PATTERN_VALID.
    int err = 99;
    EXPECT_EQ(c.valid, is_valid_pattern(c.pattern, &err)) << c.pattern;
    EXPECT_EQ(c.error, err) << c.pattern;
  }
  EXPECT_EQ(0, is_pattern("Kowalski"));
  EXPECT_EQ(1, is_pattern("Kowalski*"));
  // A backslash alone makes a string a pattern, since it changes how the next character is read.
  EXPECT_EQ(1, is_pattern("a\\b"));
}

TEST(DbPattern, AgreesWithFnmatch)
{
  // The fixed seed and plain modulo give the same patterns on each run, so a reported mismatch can
  // be repeated.
  std::mt19937 rng(7);
  auto pick = [&](const char* set) { return set[rng() % std::char_traits<char>::length(set)]; };
  for (int n = 0; n < 20000; ++n) {
    std::string p;
    // Counts pieces, not characters: one bracket piece such as "[!a-b]" adds six. Zero gives the
    // empty pattern, which matches only the empty text.
    const int len = static_cast<int>(rng() % 7);
    for (int i = 0; i < len; ++i) {
      // Values 4 and 5 both reach the default, so plain letters come twice as often as any other
      // piece.
      switch (rng() % 6) {
      case 0:
        // A run of stars at the end of the text is a match only as a single star here
        // (see ResultCodes), so the oracle sees single stars.
        if (p.empty() || p.back() != '*')
          p += '*';
        break;
      case 1: p += '?'; break;
      case 2: {
        p += '[';
        if (rng() % 3 == 0)
          p += '!';
        const char lo = pick("abc");
        p += lo;
        if (rng() % 2) {
          p += '-';
          p += static_cast<char>(lo + rng() % 2);  // ascending ranges only: fnmatch refuses others
        }
        p += ']';
        break;
      }
      // The escaped character is added at once, so a pattern cannot end in a lone backslash. After
      // an escaped star p also ends in '*', and a star drawn next is dropped; that only loses a
      // pattern.
      case 3: p += '\\'; p += pick("abc*"); break;
      default: p += pick("abc"); break;
      }
    }
    std::string t;
    const int tl = static_cast<int>(rng() % 7);
    for (int i = 0; i < tl; ++i)
      t += pick("abc*");
    // With flags 0 fnmatch treats backslash as an escape, as the matcher does. The text may hold
    // '*' itself, which gives escaped stars something to match.
    EXPECT_EQ(fnmatch(p.c_str(), t.c_str(), 0) == 0, match(p.c_str(), t.c_str())) << p << " / " << t;
  }
}

TEST(DbPattern, ManyStarsStayPolynomial)
{
  // No time is measured: a matcher trying all ways to share 200 letters among the stars would not
  // finish. The failing patterns end in a letter the text lacks, which forces the full search.
  const std::string text(200, 'a');
  EXPECT_EQ(MATCH_ABORT, matche("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", text.c_str()));
  EXPECT_TRUE(match("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*", text.c_str()));
  EXPECT_EQ(MATCH_ABORT, matche_after_star("*?*?*?*?*?*?*?*?*?*?*?*?*c", text.c_str()));
}
