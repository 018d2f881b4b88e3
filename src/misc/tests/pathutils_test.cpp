// Home-directory expansion of database and key-file paths: "~/" only at the start,
// HOME missing, and the size rule with its two different answers.
#include <gtest/gtest.h>

#include "suite_env.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "pathutils.h"

namespace {

using suitetest::HomeScope;

struct ExpandCase {
  const char* name;
  const char* home;  // null: HOME not set
  const char* path;
  const char* expanded;
};

const ExpandCase kExpandCases[] = {
    {"HomeReplacesTilde", "/home/u", "~/db", "/home/u/db"},
    {"HomeWithSlashKeepsBoth", "/home/u/", "~/db", "/home/u//db"},
    {"NoHomeGivesRoot", nullptr, "~/db", "//db"},
    {"TildeAloneUnchanged", "/home/u", "~", "~"},
    {"TildeUserUnchanged", "/home/u", "~other/db", "~other/db"},
    {"TildeInsideUnchanged", "/home/u", "/data/~/db", "/data/~/db"},
    {"AbsoluteUnchanged", "/home/u", "/var/db/", "/var/db/"},
    {"RelativeUnchanged", "/home/u", "db", "db"},
    {"Empty", "/home/u", "", ""},
};

class PathExpandTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(PathExpandTest, BothFunctionsExpandAlike)
{
  const ExpandCase& c = GetParam();
  HomeScope home(c.home);
  char db[300];
  char sft[300];
  std::memset(db, 'x', sizeof db);
  std::memset(sft, 'x', sizeof sft);
  EXPECT_EQ(buildDBDirectory(c.path, db, sizeof db), 1);
  EXPECT_STREQ(db, c.expanded);
  EXPECT_EQ(buildSftFilePath(c.path, sft, sizeof sft), 0);
  EXPECT_STREQ(sft, c.expanded);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathExpandTest, ::testing::ValuesIn(kExpandCases),
                         [](const ::testing::TestParamInfo<ExpandCase>& i) { return std::string(i.param.name); });

TEST(PathExpand, ResultMustFitWithItsTerminator)
{
  HomeScope home("/home/u");
  const std::string expanded = "/home/u/db";  // 10 characters from "~/db"
  for (size_t size : {expanded.size() - 1, expanded.size(), expanded.size() + 1}) {
    SCOPED_TRACE(size);
    const bool fits = size > expanded.size();
    char db[32];
    char sft[32];
    std::memset(db, 'x', sizeof db);
    std::memset(sft, 'x', sizeof sft);
    EXPECT_EQ(buildDBDirectory("~/db", db, size), fits ? 1 : 0);
    EXPECT_EQ(buildSftFilePath("~/db", sft, size), fits ? 0 : 3);
    if (fits) {
      EXPECT_EQ(std::string(db), expanded);
      EXPECT_EQ(std::string(sft), expanded);
    } else {
      // Nothing is written when the result does not fit.
      EXPECT_EQ(db[0], 'x');
      EXPECT_EQ(sft[0], 'x');
    }
  }
  EXPECT_EQ(buildDBDirectory("~/db", nullptr, 64), 0);
  EXPECT_EQ(buildSftFilePath("~/db", nullptr, 64), 3);
}

}  // namespace
