// Wildcard scores of reader and program patterns.
#include <gtest/gtest.h>

#include <string>

#include "src/pkcs11/pkcs11impl/front/scutils.h"

namespace {

TEST(MatchWildcard, ScoresTable)
{
  struct Row {
    const char* text;
    const char* pattern;
    bool ignoreCase;
    int score;
  };
  const Row rows[] = {
      // Plain patterns: equality, twice the length.
      {"firefox", "firefox", false, 14},
      {"Firefox", "firefox", false, -1},
      {"Firefox", "firefox", true, 14},
      {"", "", false, 0},
      {"a", "", false, -1},
      {"", "a", false, -1},
      // Literals 2, '?' 1, '*' nothing.
      {"/usr/bin/firefox", "*/firefox", false, 16},
      {"/usr/bin/firefox", "*/*fox", false, 8},
      {"/usr/bin/firefox", "*/Firefox", false, -1},
      {"/usr/bin/firefox", "*/Firefox", true, -1},  // wildcards compare case exactly
      {"abc", "a?c", false, 5},
      {"abc", "???", false, 3},
      {"abc", "????", false, -1},
      {"abc", "*", false, 0},
      {"", "*", false, 0},
      {"", "**", false, 0},
      {"abc", "a*", false, 2},
      {"abc", "*c", false, 2},
      {"abc", "*b*", false, 2},
      {"abc", "*d*", false, -1},
      {"abc", "a**c", false, 4},
      {"axbxb", "*x?", false, 3},
      {"axbxb", "*x?*", false, 3},
      {"ACS ACR 38U-CCID 00 00", "ACS*", false, 6},
      {"ACS ACR 38U-CCID 00 00", "*CCID*", false, 8},
      {"ACS ACR 38U-CCID 00 00", "*CCID", false, -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(SCUtils::MatchWildcard(r.text, r.pattern, r.ignoreCase), r.score)
        << "'" << r.text << "' '" << r.pattern << "'";
}

TEST(MatchWildcard, NullAndOverlongInputs)
{
  EXPECT_EQ(SCUtils::MatchWildcard(nullptr, "*", false), -1);
  EXPECT_EQ(SCUtils::MatchWildcard("a", nullptr, false), -1);
  const std::string longText(SCUtils::kMaxWildcardLength + 1, 'a');
  EXPECT_EQ(SCUtils::MatchWildcard(longText.c_str(), "*", false), -1);
  EXPECT_EQ(SCUtils::MatchWildcard("a", longText.c_str(), false), -1);
}

TEST(MatchWildcard, ManyStarsFinishOnAFailingText)
{
  // Plain backtracking takes exponential time here; the answer must come at once.
  std::string pattern;
  for (int i = 0; i < 200; ++i) pattern += "*a";
  pattern += "*b";
  const std::string text(SCUtils::kMaxWildcardLength, 'a');
  EXPECT_EQ(SCUtils::MatchWildcard(text.c_str(), pattern.c_str(), false), -1);
  EXPECT_EQ(SCUtils::MatchWildcard((text.substr(0, 500) + "b").c_str(), pattern.c_str(), false), 402);
}

}  // namespace
