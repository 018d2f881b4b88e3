// The database lock between threads and between processes, and the file utilities.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "commonerror.h"
#include "dbsearchutils.h"
#include "db_testdir.h"

TEST(DbFileSemaphore, ExclusiveBetweenThreads)
{
  DbTempDir dir;
  const std::string lock = dir.file("db.lck");
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  auto worker = [&] {
    for (int i = 0; i < 200; ++i) {
      FileSemaphore sem(lock);
      SemGuard g(sem, 1);
      if (inside.fetch_add(1) != 0)
        overlap = true;
      std::this_thread::yield();
      inside.fetch_sub(1);
    }
  };
  std::thread a(worker), b(worker), c(worker);
  a.join();
  b.join();
  c.join();
  EXPECT_FALSE(overlap.load());
}

TEST(DbFileSemaphore, SharedHoldersAndNestedUseInOneThread)
{
  DbTempDir dir;
  const std::string lock = dir.file("db.lck");
  FileSemaphore a(lock), b(lock);
  ASSERT_EQ(1, a.p(0));
  ASSERT_EQ(1, b.p(0));  // two readers
  // The same thread takes the path exclusively on top of its own shared holdings.
  FileSemaphore c(lock);
  ASSERT_EQ(1, c.p(1));
  EXPECT_EQ(1, c.v());
  EXPECT_EQ(1, a.v());
  EXPECT_EQ(1, b.v());
  EXPECT_EQ(0, b.v());
  // Converting a shared lock to an exclusive one by a second p.
  ASSERT_EQ(1, a.p(0));
  ASSERT_EQ(1, a.p(1));
  EXPECT_EQ(1, a.v());
}

TEST(DbFileSemaphore, DisabledAndEmptyPath)
{
  DbTempDir dir;
  FileSemaphore off(dir.file("never"), 1);
  EXPECT_EQ(1, off.p(1));
  EXPECT_EQ(1, off.v());
  EXPECT_FALSE(std::filesystem::exists(dir.file("never")));
  EXPECT_THROW(FileSemaphore(std::string(), 0), std::runtime_error);
}

// A writer in another process waits for the readers of this one; a reader in this
// process does not wait for readers of another.
TEST(DbFileSemaphore, BetweenProcesses)
{
  DbTempDir dir;
  const std::string lock = dir.file("db.lck");
  const std::string mark = dir.file("child-wrote");
  FileSemaphore reader(lock);
  ASSERT_EQ(1, reader.p(0));

  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ready[0]);
    FileSemaphore shared(lock);
    if (shared.p(0) != 1)  // shared with the parent's reader: no wait
      _exit(2);
    shared.v();
    if (write(ready[1], "r", 1) != 1)
      _exit(3);
    FileSemaphore writer(lock);
    if (writer.p(1) != 1)
      _exit(4);
    std::ofstream(mark) << "x";
    writer.v();
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  close(ready[0]);
  // The child now waits for our shared lock; it cannot have written yet.
  usleep(100 * 1000);
  EXPECT_FALSE(std::filesystem::exists(mark));
  EXPECT_EQ(1, reader.v());
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_TRUE(std::filesystem::exists(mark));
}

TEST(DbFileUtils, PathsAndDirectories)
{
  EXPECT_EQ("/a/b/", addSlashIfNeeded("/a/b"));
  EXPECT_EQ("/a/b/", addSlashIfNeeded("/a/b/"));
  EXPECT_EQ("/", addSlashIfNeeded(""));
  EXPECT_EQ("dir/f", concatPaths("dir", "f"));
  EXPECT_EQ("dir/f", concatPaths("dir/", "f"));
  EXPECT_EQ("/f", concatPaths("", "f"));

  DbTempDir dir;
  for (const char* n : {"1.crl", "1.chk", "x.crl.bak"})
    std::ofstream(dir.file(n)) << n;
  std::list<std::string> names;
  readDir(dir.path().c_str(), names, ".crl");
  EXPECT_EQ(std::list<std::string>{"1.crl"}, names);
  names.clear();
  readDir(dir.path().c_str(), names, nullptr);
  EXPECT_EQ(5u, names.size());  // "." and ".." included

  const std::string other = dir.file("other");
  std::filesystem::create_directory(other);
  EXPECT_FALSE(copyDbFile(dir.path().c_str(), other.c_str(), "missing"));
  EXPECT_FALSE(std::filesystem::exists(other + "/missing"));
  EXPECT_TRUE(copyDbFile(dir.path().c_str(), other.c_str(), "1.crl"));
  // A target that cannot be created is a failure, not a copied file.
  EXPECT_THROW(copyDbFile(dir.path().c_str(), (other + "/no/such/dir").c_str(), "1.crl"), std::runtime_error);
  if (std::filesystem::exists("/dev/full")) {
    std::filesystem::create_symlink("/dev/full", other + "/full.crl");
    std::ofstream(dir.file("full.crl")) << "contents that cannot be written";
    EXPECT_THROW(copyDbFile(dir.path().c_str(), other.c_str(), "full.crl"), std::runtime_error);
    std::filesystem::remove(other + "/full.crl");
  }
  std::vector<char> bytes;
  ASSERT_TRUE(readFile((other + "/1.crl").c_str(), bytes, true));
  EXPECT_EQ("1.crl", std::string(bytes.begin(), bytes.end()));
  EXPECT_FALSE(readFile(dir.file("none").c_str(), bytes, false));
  EXPECT_THROW(readFile(dir.file("none").c_str(), bytes, true), std::runtime_error);
  EXPECT_TRUE(MoveFile((other + "/1.crl").c_str(), dir.file("moved").c_str()));
  EXPECT_FALSE(std::filesystem::exists(other + "/1.crl"));
  EXPECT_TRUE(RemoveDirectory(other.c_str()));

  char up[] = "ab-Cz";
  EXPECT_STREQ("AB-CZ", strupr(up));
  EXPECT_STREQ("ab-cz", strlwr(up));
  EXPECT_EQ(19u, getActDate().size());
}

TEST(DbCommonError, Texts)
{
  EXPECT_STREQ("Sukces", getErrDesc(CE_OK));
  EXPECT_STREQ("Serwer nie znaleziony", getErrDesc(static_cast<CommonError>(31)));
  EXPECT_STREQ("Funkcjonalność nie zaimplementowana", getErrDesc(static_cast<CommonError>(53)));
  EXPECT_STREQ("Błąd bazy danych", getErrDesc(CE_DB));
  for (int bad : {54, -1, 1000})
    EXPECT_EQ(nullptr, getErrDesc(static_cast<CommonError>(bad)));
}
