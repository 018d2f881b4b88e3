// Several writers of one configuration file: each one's changes reach the
// file, the file always reads, keeps its mode and no temporary file stays.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ConfigFileLock.h"
#include "config/univcfgmgr.h"

namespace {

class CfgWriters : public ::testing::Test {
protected:
  void SetUp() override
  {
    char tmpl[] = "/tmp/cfg_writers_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/settings.conf";
    std::ofstream(path) << "\\SETTINGS\\BASE[l] = 1\n\\SETTINGS\\GONE[l] = 2\n";
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  }
  void TearDown() override
  {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  long value(const char* key) const
  {
    UniversalConfMgr t;
    t.loadFromFile(path.c_str());
    long v = -1;
    t.getData(key, v, false);
    return v;
  }
  void expectWholeFileOfMode(mode_t mode) const
  {
    UniversalConfMgr t;
    EXPECT_NO_THROW(t.loadFromFile(path.c_str()));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.conf"});
  }

  std::string dir;
  std::string path;
};

// Two windows read the file, then each saves its own change: the second save
// keeps the first one's change, and a key one of them removed stays removed.
TEST_F(CfgWriters, SavedChangesKeepAnotherWritersChanges)
{
  UniversalConfMgr baseA, baseB;
  baseA.loadFromFile(path.c_str());
  baseB.loadFromFile(path.c_str());
  UniversalConfMgr a = baseA, b = baseB;
  a.setData("\\Settings\\A", 10L);
  a.remove("\\Settings\\Gone");
  b.setData("\\Settings\\B", 20L);
  b.setData("\\Settings\\Base", 3L);
  a.saveChangesToFile(path.c_str(), baseA);
  b.saveChangesToFile(path.c_str(), baseB);
  EXPECT_EQ(value("\\SETTINGS\\A"), 10);
  EXPECT_EQ(value("\\SETTINGS\\B"), 20);
  EXPECT_EQ(value("\\SETTINGS\\BASE"), 3);
  EXPECT_EQ(value("\\SETTINGS\\GONE"), -1);
  expectWholeFileOfMode(0640);
}

// A second writer that starts while the first one holds the file between its
// read and its rename waits for it and then reads the first one's result.
TEST_F(CfgWriters, WriterWaitsForTheOneBetweenReadAndRename)
{
  std::mutex m;
  std::condition_variable cv;
  bool secondDone = false;
  std::thread second;
  UniversalConfMgr first;
  first.updateFile(path.c_str(), [&](UniversalConfMgr& now) {
    now.setData("\\Settings\\A", 1L);
    second = std::thread([&] {
      UniversalConfMgr t;
      t.updateFile(path.c_str(), [](UniversalConfMgr& mine) { mine.setData("\\Settings\\B", 2L); });
      std::lock_guard<std::mutex> g(m);
      secondDone = true;
      cv.notify_all();
    });
    // Bounded: the second writer must not get through while this one writes.
    std::unique_lock<std::mutex> g(m);
    EXPECT_FALSE(cv.wait_for(g, std::chrono::seconds(1), [&] { return secondDone; }))
        << "the second writer did not wait for the lock";
  });
  second.join();
  EXPECT_EQ(value("\\SETTINGS\\A"), 1);
  EXPECT_EQ(value("\\SETTINGS\\B"), 2);
  expectWholeFileOfMode(0640);
}

// Writers in threads, each changing its own key again and again, both ways
// of writing: every writer's last value is in the file.
TEST_F(CfgWriters, ConcurrentWritersEachKeepTheirKey)
{
  constexpr int kWriters = 3;
  constexpr int kRounds = 25;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([this, w] {
      const std::string key = "\\Settings\\W" + std::to_string(w);
      for (long round = 1; round <= kRounds; ++round) {
        UniversalConfMgr t;
        if (w % 2 == 0) {
          t.updateFile(path.c_str(), [&](UniversalConfMgr& now) { now.setData(key.c_str(), round); });
        } else {
          UniversalConfMgr base;
          base.loadFromFile(path.c_str());
          t = base;
          t.setData(key.c_str(), round);
          t.saveChangesToFile(path.c_str(), base);
        }
      }
    });
  for (auto& t : writers)
    t.join();
  for (int w = 0; w < kWriters; ++w)
    EXPECT_EQ(value(("\\SETTINGS\\W" + std::to_string(w)).c_str()), kRounds) << w;
  EXPECT_EQ(value("\\SETTINGS\\BASE"), 1);
  expectWholeFileOfMode(0640);
}

// A writer that another keeps out beyond the bounded wait fails with a clear
// error and leaves the file as it was.
TEST_F(CfgWriters, LockedFileFailsClearlyAndStaysIntact)
{
  const ConfigFileLock other(path);
  ASSERT_TRUE(other.held);
  UniversalConfMgr t;
  t.setData("\\Settings\\A", 1L);
  struct Case {
    const char* what;
    std::function<void()> write;
  } const cases[] = {
      {"whole save", [&] { t.seveToFile(path.c_str()); }},
      {"update", [&] { t.updateFile(path.c_str(), [](UniversalConfMgr& now) { now.setData("\\X", 1L); }); }},
  };
  for (const Case& c : cases) {
    errno = 0;
    std::string error;
    try {
      c.write();
    } catch (const std::runtime_error& e) {
      error = e.what();
      EXPECT_EQ(errno, EWOULDBLOCK) << c.what;
    }
    EXPECT_EQ(error, "Plik zajety przez inny program: " + path) << c.what;
  }
  EXPECT_EQ(value("\\SETTINGS\\GONE"), 2);
  EXPECT_EQ(value("\\SETTINGS\\A"), -1);
  expectWholeFileOfMode(0640);
}

// A new file is made for its first writer with the owner's mode; a first
// write that fails leaves no file behind.
TEST_F(CfgWriters, NewFileOfFirstWriter)
{
  ASSERT_EQ(::unlink(path.c_str()), 0);
  UniversalConfMgr t;
  EXPECT_THROW(t.updateFile(path.c_str(), [](UniversalConfMgr& now) { now.setData("\\A", "bad\"quote"); }),
               std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(path));
  t.updateFile(path.c_str(), [](UniversalConfMgr& now) { now.setData("\\Settings\\A", 7L); });
  EXPECT_EQ(value("\\SETTINGS\\A"), 7);
  expectWholeFileOfMode(0600);
}

}  // namespace
