/*
 * Pins how FileConfiguration reads small configuration files that each test writes into a
 * temporary directory of its own. parseConfFile loads a file, then the getValue and getValues
 * overloads, picked by the type of the output argument, look up a section and key and convert the
 * text. A false result leaves the caller's variable as it was, which many cases check by
 * presetting it. The fixture remembers the files it wrote so that teardown can empty the directory
 * and remove it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "FileConfiguration.h"

namespace {

class FileConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/ut_ini_XXXXXX";
        // mkdtemp fills in the X characters in place, so it needs a writable array and m_dir is
        // taken from it afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        // rmdir removes nothing but empty directories, so the files must go first.
        for (const std::string& f : m_files)
            unlink(f.c_str());
        rmdir(m_dir.c_str());
    }
    std::string write(const std::string& name, const std::string& body)
    {
        const std::string path = m_dir + "/" + name;
        // The unnamed stream is destroyed at the end of this statement, so the body is written out
        // and the file closed before the parser opens it.
        std::ofstream(path, std::ios::binary) << body;
        m_files.push_back(path);
        return path;
    }

    std::string m_dir;
    std::vector<std::string> m_files;
};

}  // namespace

TEST_F(FileConfigurationTest, UnnamedSectionCaseInsensitiveKeys)
{
    FileConfiguration conf;
    ASSERT_TRUE(conf.parseConfFile(write("a.conf", "file = a.log\nSeverity = 4\n[Net]\nHost =  example.org  \n")));
    std::string text;
    EXPECT_TRUE(conf.getValue("", "FILE", text));
    EXPECT_EQ(text, "a.log");
    long n = 0;
    EXPECT_TRUE(conf.getValue("", "severity", n));
    EXPECT_EQ(n, 4);
    EXPECT_TRUE(conf.getValue("NET", "host", text));
    EXPECT_EQ(text, "example.org");
    text = "unchanged";
    // "host" exists in [Net] but not in the unnamed section, and lookups do not fall through from
    // one section to another.
    EXPECT_FALSE(conf.getValue("", "host", text));
    EXPECT_EQ(text, "unchanged");
}

TEST_F(FileConfigurationTest, Booleans)
{
    FileConfiguration conf;
    ASSERT_TRUE(conf.parseConfFile(write("b.conf", "a=YES\nb=Off\nc=enabled\nd=\ne=1\nf=0\ng=On\nh=FALSE\n")));
    struct Case {
        const char* key;
        bool found;
        bool value;
    } cases[] = {{"a", true, true},  {"b", true, false},  {"c", false, true}, {"d", false, true},
                 {"e", true, true},  {"f", true, false},  {"g", true, true},  {"h", true, false},
                 {"zz", false, true}};
    for (const Case& c : cases) {
        // Each key is read with both starting values, so a failed lookup that stored a default
        // would be caught by one of them.
        for (bool start : {true, false}) {
            bool v = start;
            EXPECT_EQ(conf.getValue("", c.key, v), c.found) << c.key;
            EXPECT_EQ(v, c.found ? c.value : start) << c.key;
        }
    }
}

TEST_F(FileConfigurationTest, Integers)
{
    FileConfiguration conf;
    ASSERT_TRUE(conf.parseConfFile(
        write("i.conf", "h=0x10\no=010\nn=-7\nt=12abc\nx=abc\ne=\nbig=99999999999999999999999\n")));
    // The base follows the prefix: 0x10 is 16 and 010 is octal 8. Trailing text is ignored (12abc
    // gives 12), a value without digits counts as not found and keeps 42, and one too large is
    // found as LONG_MAX.
    struct Case {
        const char* key;
        bool found;
        long value;
    } cases[] = {{"h", true, 16},  {"o", true, 8},   {"n", true, -7},
                 {"t", true, 12},  {"x", false, 42}, {"e", false, 42},
                 {"big", true, LONG_MAX}};
    for (const Case& c : cases) {
        long v = 42;
        EXPECT_EQ(conf.getValue("", c.key, v), c.found) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
}

TEST_F(FileConfigurationTest, RepeatedKeysAndLists)
{
    FileConfiguration conf;
    ASSERT_TRUE(conf.parseConfFile(write("l.conf", "k = a\nk = b \nk = c\nempty =\n")));
    // The preset entry shows that getValues appends to the list and does not clear it.
    std::vector<std::string> list{"pre"};
    EXPECT_TRUE(conf.getValues("", "K", list));
    EXPECT_EQ(list, (std::vector<std::string>{"pre", "a", "b", "c"}));
    std::string text;
    EXPECT_TRUE(conf.getValue("", "k", text));
    // Asked for as a single text, a repeated key gives its values joined by newlines.
    EXPECT_EQ(text, "a\nb\nc");
    list.clear();
    // The vector form reports an empty value as found and adds nothing; the char** form below
    // reports the same key as not found and leaves the pointer null.
    EXPECT_TRUE(conf.getValues("", "empty", list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(conf.getValues("", "absent", list));

    char** items = nullptr;
    ASSERT_TRUE(conf.getValues("", "k", items));
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(items[0], "a");
    EXPECT_STREQ(items[1], "b");
    EXPECT_STREQ(items[2], "c");
    // A null pointer ends the array, as no count is returned. The array goes back through
    // freeValues, which accepts null too.
    EXPECT_EQ(items[3], nullptr);
    conf.freeValues(items);
    items = nullptr;
    EXPECT_FALSE(conf.getValues("", "empty", items));
    EXPECT_EQ(items, nullptr);
    conf.freeValues(nullptr);
}

TEST_F(FileConfigurationTest, AllocatedText)
{
    FileConfiguration conf;
    ASSERT_TRUE(conf.parseConfFile(write("t.conf", "name =  value x \nempty=\n")));
    char* text = nullptr;
    ASSERT_TRUE(conf.getValue("", "name", text));
    EXPECT_STREQ(text, "value x");
    conf.freeValue(text);
    text = nullptr;
    // An empty value is a failure for the allocated form, yet the std::string form succeeds with
    // "".
    EXPECT_FALSE(conf.getValue("", "empty", text));
    EXPECT_EQ(text, nullptr);
    std::string s = "x";
    EXPECT_TRUE(conf.getValue("", "empty", s));
    EXPECT_EQ(s, "");
}

TEST_F(FileConfigurationTest, SyntaxErrorKeepsParsedLines)
{
    FileConfiguration conf;
    // A false result does not mean that nothing was loaded: the lines before and after the broken
    // one can still be read.
    EXPECT_FALSE(conf.parseConfFile(write("s.conf", "a = 1\nb = 2\nthis line is broken\nc = 3\n")));
    long v = 0;
    EXPECT_TRUE(conf.getValue("", "a", v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(conf.getValue("", "c", v));
    EXPECT_EQ(v, 3);
}

TEST_F(FileConfigurationTest, MissingFileAndNoReader)
{
    FileConfiguration conf;
    std::string s = "u";
    long n = 5;
    bool b = true;
    std::vector<std::string> list;
    char* text = nullptr;
    char** items = nullptr;
    // The first round asks before a file was ever parsed, the second after a failed parse; the
    // lookups must fail in both states.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(conf.getValue("", "a", s));
        EXPECT_FALSE(conf.getValue("", "a", n));
        EXPECT_FALSE(conf.getValue("", "a", b));
        EXPECT_FALSE(conf.getValues("", "a", list));
        EXPECT_FALSE(conf.getValue("", "a", text));
        EXPECT_FALSE(conf.getValues("", "a", items));
        EXPECT_FALSE(conf.parseConfFile(m_dir + "/does-not-exist.conf"));
    }
    EXPECT_EQ(s, "u");
    EXPECT_EQ(n, 5);
}

TEST_F(FileConfigurationTest, ReparseReplacesValues)
{
    FileConfiguration conf;
    ASSERT_TRUE(conf.parseConfFile(write("1.conf", "a=1\n")));
    // Parsing again starts afresh instead of merging, so the key from the first file is gone.
    ASSERT_TRUE(conf.parseConfFile(write("2.conf", "b=2\n")));
    long v = 0;
    EXPECT_FALSE(conf.getValue("", "a", v));
    EXPECT_TRUE(conf.getValue("", "b", v));
    EXPECT_EQ(v, 2);
}
