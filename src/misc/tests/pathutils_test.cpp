// Home-directory expansion of database and key-file paths: "~/" only at the start,
// HOME missing, and the size rule with its two different answers.
#include <gtest/gtest.h>

#include "suite_env.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "hashalgo.h"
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

namespace {

// The registry hooks have no work here: fixed answers, nothing written or read.
TEST(RegistryHooks, AnswerFixedValuesAndTouchNothing)
{
  char out[16];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(buildSftRegValuePath("KEYFILE", out, sizeof out), 3);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(deleteRegValue("ROOTS"), 0);
  EXPECT_EQ(regValueAccess("ROOTS", true), 0);
  EXPECT_EQ(regValueAccess(nullptr, false), 0);
  std::string dir = "kept";
  EXPECT_EQ(getInstDir(dir), 0);
  EXPECT_EQ(dir, "kept");
}

TEST(HashAlgoNumbers, BothDirectionsOfTheTable)
{
  const struct {
    int api;  // HashAlgo
    int lv;   // LvHashAlgo
  } pairs[] = {
      {1, LV_HASH_DHF_ALGO_SHA1},       {2, LV_HASH_DHF_ALGO_SHA224},     {3, LV_HASH_DHF_ALGO_SHA256},
      {4, LV_HASH_DHF_ALGO_SHA384},     {5, LV_HASH_DHF_ALGO_SHA512},     {6, LV_HASH_DHF_ALGO_RIPEMD128},
      {7, LV_HASH_DHF_ALGO_RIPEMD160},  {8, LV_HASH_DHF_ALGO_MD5},        {9, LV_HASH_DHF_ALGO_SHA3_224},
      {10, LV_HASH_DHF_ALGO_SHA3_256},  {11, LV_HASH_DHF_ALGO_SHA3_384},  {12, LV_HASH_DHF_ALGO_SHA3_512},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.api);
    EXPECT_EQ(hashAlgo2lvHashAlgo(HashAlgo(p.api)), p.lv);
    EXPECT_EQ(lvHashAlgo2hashAlgo(LvHashAlgo(p.lv)), p.api);
  }
  EXPECT_EQ(hashAlgo2lvHashAlgo(HASH_ALGO_SHA3_224), 10);
  for (int api : {-1, 0, 13, 14, 1000})
    EXPECT_EQ(hashAlgo2lvHashAlgo(HashAlgo(api)), 0) << api;
  // GHASH-128 has no interface number.
  for (int lv : {-1, 0, int{LV_HASH_DHF_ALGO_GHASH128}, 14, 1000})
    EXPECT_EQ(lvHashAlgo2hashAlgo(LvHashAlgo(lv)), 0) << lv;
}

}  // namespace
