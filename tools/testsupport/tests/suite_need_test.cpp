// The need helper: what a missing program, package file or feature does to a
// test on a developer's machine and under CI.
#include "suite_cli.h"
#include "suite_env.h"
#include "suite_need.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using suitetest::judgeNeed;
using suitetest::NeedOutcome;

// One row of inputs for judgeNeed with the outcome it must give. The last field is a part of the
// message, not all of it, so the wording around it can change without breaking the row.
struct NeedCase {
    const char* name;
    bool present;
    const char* package;
    bool strict;
    bool allowed;
    NeedOutcome outcome;
    const char* textHas;  // part of the message
};

// The missing rows show how the flags combine. Without strict a missing need is a skip; strict
// turns it into a failure, and allowed turns that back into a skip. MissingFailsUnderCi and
// MissingOnTheListSkipsUnderCi give the same inputs except for allowed.
const NeedCase kNeedCases[] = {
    {"PresentRuns", true, "qpdf", false, false, NeedOutcome::Run, ""},
    {"PresentRunsUnderCi", true, "qpdf", true, false, NeedOutcome::Run, ""},
    {"MissingSkipsWithoutCi", false, "qpdf", false, false, NeedOutcome::Skip, "no program qpdf (Debian package qpdf)"},
    {"MissingFailsUnderCi", false, "qpdf", true, false, NeedOutcome::Fail, "Debian package qpdf"},
    {"MissingOnTheListSkipsUnderCi", false, "qpdf", true, true, NeedOutcome::Skip, "no program qpdf"},
    {"NothingInstallsItSkipsUnderCi", false, "", true, false, NeedOutcome::Skip, "no program qpdf"},
};

class NeedTable : public ::testing::TestWithParam<NeedCase> {};

// judgeNeed takes strict and allowed as arguments, so the rows need no environment variable and no
// list file.
TEST_P(NeedTable, Outcome)
{
    const NeedCase& c = GetParam();
    suitetest::NeedVerdict v = judgeNeed(c.present, "no program qpdf", c.package, c.strict, c.allowed);
    EXPECT_EQ(v.outcome, c.outcome);
    EXPECT_NE(v.message.find(c.textHas), std::string::npos) << v.message;
    // A failure must also say that CI is the reason, which the row's own text does not check.
    if (c.outcome == NeedOutcome::Fail) {
        EXPECT_NE(v.message.find("under CI"), std::string::npos) << v.message;
    }
}

// The row's name becomes the end of the test's name, as in Needs/NeedTable.Outcome/PresentRuns.
// GoogleTest wants these unique and made of letters and digits, so a new row needs such a name.
INSTANTIATE_TEST_SUITE_P(Needs, NeedTable, ::testing::ValuesIn(kNeedCases),
                         [](const ::testing::TestParamInfo<NeedCase>& i) { return std::string(i.param.name); });

// The two variables take different values: CI counts only as "true" here, and "1" does not do,
// while SUITE_STRICT counts as "1" and not as "0".
TEST(NeedStrict, CiTrueOrSuiteStrict)
{
    struct Row {
        const char* ci;
        const char* strict;
        bool expect;
    } rows[] = {
        {nullptr, nullptr, false}, {"true", nullptr, true}, {"false", nullptr, false},
        {"1", nullptr, false},     {nullptr, "1", true},    {nullptr, "0", false},
    };
    for (const Row& r : rows) {
        // Both variables are given for each row, so that a CI value from the machine running the
        // test does not decide the result.
        suitetest::EnvScope ci("CI", r.ci);
        suitetest::EnvScope strict("SUITE_STRICT", r.strict);
        EXPECT_EQ(suitetest::strictNeeds(), r.expect)
            << "CI=" << (r.ci ? r.ci : "-") << " SUITE_STRICT=" << (r.strict ? r.strict : "-");
    }
}

TEST(NeedAllowedList, PatternsMatchCtestNames)
{
    suitetest::ScratchDir dir;
    std::string list = dir.path() + "/allowed.txt";
    // Each entry is a pattern, then blanks, then the reason for the skip.
    suitetest::writeFile(list, std::string("# comment line\n"
                                           "\n"
                                           "AesVaes.*   the CPU lacks VAES\n"
                                           "*/BigFile.Gigabyte/*  too little free disk\n"));
    EXPECT_TRUE(suitetest::skipAllowed("AesVaes.CtrMatchesPortable", list));
    // The first star takes "Sizes" and the last takes "2".
    EXPECT_TRUE(suitetest::skipAllowed("Sizes/BigFile.Gigabyte/2", list));
    EXPECT_FALSE(suitetest::skipAllowed("AesNi.Ctr", list));
    // The pattern has a slash on both sides of the name, so the bare name does not match.
    EXPECT_FALSE(suitetest::skipAllowed("BigFile.Gigabyte", list));
    EXPECT_FALSE(suitetest::skipAllowed("# comment line", list));
    // This name would match the AesVaes pattern above; a list that does not exist allows nothing.
    EXPECT_FALSE(suitetest::skipAllowed("AesVaes.Ctr", dir.path() + "/no-such-list"));
}

TEST(NeedAllowedList, ListedTestSkipsUnderCi)
{
    suitetest::ScratchDir dir;
    std::string list = dir.path() + "/allowed.txt";
    // need is not told which test calls it, so the entry must spell this test's own full name.
    // Renaming the test means changing this string too.
    suitetest::writeFile(list, std::string("NeedAllowedList.ListedTestSkipsUnderCi  a test of the list\n"));
    suitetest::EnvScope ci("CI", "true");
    suitetest::EnvScope file("SUITE_ALLOWED_SKIPS", list.c_str());
    suitetest::NeedVerdict v = suitetest::need(false, "no program frob", "frob");
    EXPECT_EQ(v.outcome, NeedOutcome::Skip) << v.message;
    // The same call now fails, which shows that the list is read again after it changes.
    suitetest::writeFile(list, std::string("Other.Test  another test\n"));
    EXPECT_EQ(suitetest::need(false, "no program frob", "frob").outcome, NeedOutcome::Fail);
}

TEST(NeedProbes, ProgramsAndPaths)
{
    EXPECT_TRUE(suitetest::haveProgram("sh"));
    EXPECT_TRUE(suitetest::haveProgram("/bin/sh"));
    EXPECT_FALSE(suitetest::haveProgram("suite-no-such-program"));
    EXPECT_FALSE(suitetest::haveProgram("/etc/passwd"));  // not executable
    {
        // A bare name is looked up through PATH: the "sh" found above is gone once PATH names no
        // real folder.
        suitetest::EnvScope path("PATH", "/nonexistent");
        EXPECT_FALSE(suitetest::haveProgram("sh"));
    }
    EXPECT_TRUE(suitetest::havePath("/"));
    EXPECT_FALSE(suitetest::havePath("/suite-no-such-file"));
}

// The test the summary's own test runs through CTest: SUITE_FIXTURE_NEED says
// which need is missing ("package": one the install script provides; "cpu": one
// nothing installs). Unset, nothing is missing and it passes.
TEST(NeedFixture, Deliberate)
{
    const char* which = std::getenv("SUITE_FIXTURE_NEED");
    std::string w = which ? which : "";
    // Each condition is true when the need is met. With "cpu" the first holds and the second does
    // not; with "package" the first already fails.
    SUITE_NEED(w != "package", "no program suite-fixture-frob", "suite-fixture-frob");
    SUITE_SKIP_UNLESS(w != "cpu", "the CPU lacks the fixture's instruction set");
    SUCCEED();
}

}  // namespace
