// The opener of files and folders (SystemViewer) over a stand-in `xdg-open`
// first on PATH: the opener is started off the GUI thread, gets the file's
// absolute path, and an opener that fails or cannot start is told on the GUI
// thread after open() has returned; the default answer is a box naming the
// file. Also in the ThreadSanitizer program, for the hand-over between the
// opener's thread and the GUI thread.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

#include "documents/fake_opener.h"
#include "gui_support.h"
#include "mainwindow/SystemViewer.h"
#include "suite_env.h"

namespace {

class SystemViewerOpener : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    opener.reset(new openertest::FakeOpener);
    suitetest::writeFile(files.file("umowa.txt"), std::string("umowa\n"));
    cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(files.path())));
  }
  void TearDown() override
  {
    QDir::setCurrent(cwd);
    opener.reset();
    guitest::GuiTest::TearDown();
  }

  suitetest::ScratchDir files;
  std::unique_ptr<openertest::FakeOpener> opener;
  QString cwd;
};

TEST_F(SystemViewerOpener, OpensOffTheGuiThreadAndTellsAFailureOnIt)
{
  const QString absolute = QString::fromStdString(files.file("umowa.txt"));
  suitetest::ScratchDir empty;
  struct Case {
    const char* what;
    QString path;    // as the caller names it
    int status;      // the stand-in's end
    bool onPath;     // the stand-in on PATH at all
    bool failure;    // the caller is told
  };
  // The stand-in reads its status as it ends: the rows that fail (and have
  // ended once told) come before those that succeed.
  const Case cases[] = {
      {"no program for the type", absolute, 3, true, true},
      {"a missing file", QString::fromStdString(files.file("brak.txt")), 0, true, true},
      {"no opener at all", absolute, 0, false, true},
      {"opened, named relative", QStringLiteral("umowa.txt"), 0, true, false},
      {"opened, named absolute", absolute, 0, true, false},
  };
  // What one call was told; shared with its callback, which may come late.
  struct Told {
    int failures = 0;
    bool inOpen = true;
    bool toldInOpen = false;
    bool onGuiThread = true;
  };
  std::vector<std::shared_ptr<Told>> opened;
  size_t calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opener->exitWith(c.status);
    std::unique_ptr<suitetest::EnvScope> path;
    if (!c.onPath)
      path.reset(new suitetest::EnvScope("PATH", empty.path().c_str()));
    auto told = std::make_shared<Told>();
    SystemViewer::open(c.path, [told] {
      ++told->failures;
      told->toldInOpen = told->toldInOpen || told->inOpen;
      told->onGuiThread = told->onGuiThread && QThread::currentThread() == qApp->thread();
    });
    told->inOpen = false;
    if (c.onPath) {
      ASSERT_TRUE(guitest::spinUntil([&] { return opener->calls().size() > calls; }, 20000)) << "the opener never ran";
      ASSERT_EQ(calls + 1, opener->calls().size());
      EXPECT_EQ(QStringList{QFileInfo(c.path).absoluteFilePath()}, opener->calls().back());
      calls = opener->calls().size();
    }
    if (c.failure) {
      ASSERT_TRUE(guitest::spinUntil([&] { return told->failures > 0; }, 20000)) << "the failure was never told";
      EXPECT_EQ(1, told->failures);
      EXPECT_FALSE(told->toldInOpen) << "open() waited for the opener on the GUI thread";
      EXPECT_TRUE(told->onGuiThread);
    } else {
      opened.push_back(told);
    }
  }
  // A last failing opener (a missing file), told after those that
  // succeeded have ended: none of them was told as failed.
  auto last = std::make_shared<Told>();
  SystemViewer::open(QString::fromStdString(files.file("brak.txt")), [last] { ++last->failures; });
  ASSERT_TRUE(guitest::spinUntil([&] { return last->failures > 0; }, 20000));
  for (const auto& told : opened)
    EXPECT_EQ(0, told->failures);
}

TEST_F(SystemViewerOpener, FileNoProgramTookIsNamedInABox)
{
  const QString file = QString::fromStdString(files.file("umowa.txt"));
  opener->exitWith(3);
  guitest::ModalAnswerer answerer;
  SystemViewer::open(file);
  ASSERT_TRUE(guitest::spinUntil([&] { return !answerer.boxes.empty(); }, 20000));
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_TRUE(answerer.boxes[0].text.contains(file)) << answerer.boxes[0].text.toStdString();
  ASSERT_EQ(1u, opener->calls().size());
}

}  // namespace
