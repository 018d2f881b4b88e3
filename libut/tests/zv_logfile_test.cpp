// The call-log writer: off after initLog, and the record layout of its file mode.
#include "zudavaruvo/LogFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lets a test choose the mode that no operation of the system selects.
class ModeLogFile : public LogFile {
public:
    using LogFile::LogFile;
    void setMode(int32_t m) { mode = m; }
};

struct TempDir {
    TempDir()
    {
        char tmpl[] = "/tmp/zv_logfile_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

std::string slurp(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

// Replaces every time stamp YYYY-MM-DD HH:MM:SS by "<T>".
std::string maskStamps(const std::string& text)
{
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool match = i + shape.size() <= text.size();
        for (size_t k = 0; match && k < shape.size(); ++k)
            match = shape[k] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i + k])) != 0 : text[i + k] == shape[k];
        if (match) {
            out += "<T>";
            i += shape.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace

TEST(ZvLogFile, OffAfterInitLogWritesNothing)
{
    TempDir dir;
    ModeLogFile log(dir.file("morvelan.log").c_str(), dir.file("morvelon_old.log").c_str());
    EXPECT_EQ(1, log.initLog("ignored"));
    EXPECT_FALSE(log.enabled());
    log.writeFile(0, "BEGIN", "mrvInit", nullptr, nullptr, nullptr, 0);
    log.writeEvent(0, "BEGIN", "mrvInit", nullptr, nullptr, nullptr, 0);
    EXPECT_FALSE(exists(dir.file("morvelan.log")));

    log.setMode(LogFile::ToFile);
    EXPECT_TRUE(log.enabled());
    log.writeFile(0, "BEGIN", "mrvInit", nullptr, nullptr, nullptr, 0);
    EXPECT_FALSE(exists(dir.file("morvelan.log"))) << "no record before save";
    log.initLog(nullptr);
    EXPECT_TRUE(log.enabled()) << "later initLog calls change nothing";
}

TEST(ZvLogFile, FileRecords)
{
    TempDir dir;
    ModeLogFile log(dir.file("morvelan.log").c_str(), dir.file("morvelon_old.log").c_str());
    log.initLog(nullptr);
    log.setMode(LogFile::ToFile);
    ASSERT_TRUE(log.save());
    log.writeFile(0, "BEGIN", "mrvDeinit", nullptr, nullptr, nullptr, 0);
    log.writeFile(2, "END. Wynik: 20", "mrvDeinit", "a=1", nullptr, nullptr, 0);
    log.writeFile(3, "x", "f", nullptr, nullptr, nullptr, 0);
    log.writeFile(7, "y", "g", nullptr, nullptr, nullptr, 0);
    log.writeFile(4, "z", "h", nullptr, "Dane", "abc\0hidden", 10);
    log.writeFile(1, "w", "k", nullptr, "Dane", "ignored", 0);

    std::string text = slurp(dir.file("morvelan.log"));
    EXPECT_EQ("INFO. <T> Funkcja: mrvDeinit. BEGIN. \n"
              "ERROR. <T> Funkcja: mrvDeinit. END. Wynik: 20. Parametry: a=1. \n"
              "<T> Funkcja: f. x. \n"
              "<T> Funkcja: g. y. \n"
              "DEBUG. <T> Funkcja: h. z. \nDane: \nabc\n\n"
              "WARNING. <T> Funkcja: k. w. \n",
              maskStamps(text));
}

TEST(ZvLogFile, SaveRotatesOrAppends)
{
    TempDir dir;
    {
        ModeLogFile log(dir.file("morvelan.log").c_str(), dir.file("morvelon_old.log").c_str());
        log.initLog(nullptr);
        log.setMode(LogFile::ToFile);
        ASSERT_TRUE(log.save());
        log.writeFile(0, "first", "f", nullptr, nullptr, nullptr, 0);
        ASSERT_TRUE(log.save());
        log.writeFile(0, "second", "f", nullptr, nullptr, nullptr, 0);
        EXPECT_NE(std::string::npos, slurp(dir.file("morvelon_old.log")).find("first"));
        std::string current = slurp(dir.file("morvelan.log"));
        EXPECT_EQ(std::string::npos, current.find("first"));
        EXPECT_NE(std::string::npos, current.find("second"));
    }
    {
        // The old name cannot be made: the log goes on in the same file.
        ModeLogFile log(dir.file("morvelan.log").c_str(), dir.file("missing/old.log").c_str());
        log.initLog(nullptr);
        log.setMode(LogFile::ToFile);
        ASSERT_TRUE(log.save());
        log.writeFile(0, "third", "f", nullptr, nullptr, nullptr, 0);
        std::string current = slurp(dir.file("morvelan.log"));
        EXPECT_NE(std::string::npos, current.find("second"));
        EXPECT_NE(std::string::npos, current.find("third"));
    }
    {
        ModeLogFile log(dir.file("missing/morvelan.log").c_str(), dir.file("old.log").c_str());
        EXPECT_FALSE(log.save());
        log.initLog(nullptr);
        log.setMode(LogFile::ToFile);
        log.writeFile(0, "lost", "f", nullptr, nullptr, nullptr, 0);
    }
}

TEST(ZvLogFile, SystemLogModeSendsWithoutFailing)
{
    ModeLogFile log("unused.log", "unused_old.log");
    log.initLog(nullptr);
    log.setMode(LogFile::ToSystemLog);
    EXPECT_NO_THROW(log.writeEvent(7, "END. Wynik: 0", "mrvInit", "p", nullptr, nullptr, 0));
    log.writeFile(0, "not in file mode", "f", nullptr, nullptr, nullptr, 0);
    EXPECT_FALSE(exists("unused.log"));
}
