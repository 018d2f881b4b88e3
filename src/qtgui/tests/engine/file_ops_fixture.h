#pragma once
// An engine without a core session for the file operations around a task:
// a receiver on the GUI thread that answers the overwrite and rename
// questions from queues, the members run on a worker thread, scratch files,
// and a lock that keeps a folder unchangeable also for root.
#include <QEvent>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "documents/QuestionEvents.h"
#include "engine/MVTaskParam.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"

namespace fileops {

// Answers the questions of the file operations: overwrite questions from
// `overwrite` (0 "interrupt" once it is empty), rename questions from
// `names` (empty: cancelled). Every question is recorded as (type, path).
class Answers : public QObject {
public:
  std::deque<int> overwrite;
  std::deque<QString> names;
  std::vector<std::pair<int, QString>> asked;
  bool event(QEvent* e) override
  {
    auto* q = dynamic_cast<MVQuestionEvent*>(e);
    if (q == nullptr)
      return QObject::event(e);
    if (auto* o = dynamic_cast<ShowOverwriteExtQuestionDialogEvent*>(e)) {
      asked.emplace_back(1003, o->file.filePath());
      *o->answer = 0;
      if (!overwrite.empty()) {
        *o->answer = overwrite.front();
        overwrite.pop_front();
      }
    } else if (auto* r = dynamic_cast<ShowRenameDialogEvent*>(e)) {
      asked.emplace_back(1004, r->file.filePath());
      if (!names.empty()) {
        *r->newPath = names.front();
        names.pop_front();
      }
    }
    q->setAnswered();
    return true;
  }
};

inline void put(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The file's bytes, "<missing>" when nothing is there, "<dir>" for a folder.
inline std::string get(const std::string& path)
{
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    return "<missing>";
  if (S_ISDIR(st.st_mode))
    return "<dir>";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline bool exists(const std::string& path)
{
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline ino_t inodeOf(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline dev_t deviceOf(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

inline QString q(const std::string& path) { return QString::fromStdString(path); }

// The names in a folder, sorted ("." and ".." left out).
inline std::vector<std::string> namesIn(const std::string& dir)
{
  std::vector<std::string> names;
  for (const QString& n : QDir(q(dir)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                 QDir::NoDotAndDotDot, QDir::Name))
    names.push_back(n.toStdString());
  return names;
}

inline void makeDir(const std::string& path) { QDir().mkpath(q(path)); }

// Keeps a folder from being changed while it lives: for root the immutable
// attribute (chattr +i; a read-only mode does not stop root), else a mode
// without write permission. ok() is false when neither can be had here.
class FolderLock {
public:
  explicit FolderLock(std::string dir) : dir_(std::move(dir))
  {
    if (::geteuid() == 0) {
      immutable_ = std::system(("chattr +i '" + dir_ + "' 2>/dev/null").c_str()) == 0;
      ok_ = immutable_;
    } else {
      ok_ = ::chmod(dir_.c_str(), 0555) == 0;
    }
    // The lock must hold: a file can no longer be made in the folder.
    if (ok_) {
      const std::string probe = dir_ + "/.lock-probe";
      FILE* f = std::fopen(probe.c_str(), "w");
      if (f != nullptr) {
        std::fclose(f);
        ::unlink(probe.c_str());
        release();
        ok_ = false;
      }
    }
  }
  ~FolderLock() { release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool ok() const { return ok_; }
  const char* how() const { return ::geteuid() == 0 ? "chattr +i" : "mode 0555"; }
  void release()
  {
    if (immutable_)
      (void)std::system(("chattr -i '" + dir_ + "' 2>/dev/null").c_str());
    else if (ok_)
      (void)::chmod(dir_.c_str(), 0755);
    immutable_ = false;
    ok_ = false;
  }

private:
  std::string dir_;
  bool ok_ = false;
  bool immutable_ = false;
};

// The engine, its receiver and a scratch folder; the members that may ask
// run on a worker thread while the GUI thread answers.
class FileOpsTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    engine.eventReceiver = &answers;
  }
  // Runs `work` on a thread of its own and the GUI thread's event loop until
  // it is done.
  void onWorker(const std::function<void()>& work)
  {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    if (!guitest::spinUntil([&] { return done.load(); }, 30000)) {
      worker.detach();
      FAIL() << "the worker still waits for an answer";
    }
    worker.join();
  }
  int begin(const QSharedPointer<MVTaskParam>& task)
  {
    int rc = -100;
    onWorker([&] { rc = engine.fileOperationsBegin(task); });
    return rc;
  }
  int end(const QSharedPointer<MVTaskParam>& task)
  {
    int rc = -100;
    onWorker([&] { rc = engine.fileOperationsEnd(task); });
    return rc;
  }
  void setOutputFolder(const std::string& dir) { engine.settings->outputFolder = QString::fromStdString(dir); }
  std::string path(const std::string& name) const { return scratch.file(name); }

  MrvGuiCtx engine;
  Answers answers;
  suitetest::ScratchDir scratch;
};

// A scratch folder on another file system than `than`, or an empty path:
// /dev/shm (tmpfs), else the working folder of the test.
class OtherFsDir {
public:
  explicit OtherFsDir(const std::string& than)
  {
    for (const std::string& base : {std::string("/dev/shm"), std::string(".")}) {
      if (deviceOf(base) == 0 || deviceOf(base) == deviceOf(than))
        continue;
      std::string templ = base + "/fileops.XXXXXX";
      std::vector<char> buf(templ.begin(), templ.end());
      buf.push_back('\0');
      if (::mkdtemp(buf.data()) != nullptr) {
        path_ = QFileInfo(QString::fromUtf8(buf.data())).absoluteFilePath().toStdString();
        return;
      }
    }
  }
  ~OtherFsDir()
  {
    if (!path_.empty())
      (void)std::system(("rm -rf '" + path_ + "'").c_str());
  }
  OtherFsDir(const OtherFsDir&) = delete;
  OtherFsDir& operator=(const OtherFsDir&) = delete;
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

}  // namespace fileops
