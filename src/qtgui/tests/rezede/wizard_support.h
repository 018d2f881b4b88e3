#pragma once
// Runs a step dialog of the renewal modally, as the workflow does, and lets
// a test act on it inside its exec(): the result, and whether the actions
// left it open (then the helper rejects it so the test goes on).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "gui_support.h"

namespace wiztest {

// Answers a file dialog with `name`: chosen, or cancelled when it is empty.
inline void answerFileDialog(QFileDialog* files, const QString& name)
{
  if (name.isEmpty()) {
    files->reject();
    return;
  }
  files->selectFile(name);
  QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
}

// Clicks `button` of the box, else its Ok, else its first button; rejects
// a box without buttons.
inline void answerBox(QMessageBox* box, QMessageBox::StandardButton button)
{
  QAbstractButton* b = box->button(button);
  if (b == nullptr)
    b = box->button(QMessageBox::Ok);
  if (b == nullptr)
    b = box->buttons().value(0);
  if (b != nullptr)
    b->click();
  else
    box->reject();
}

// The next of the queued answers (an empty one when none is left).
inline QString takeFront(std::deque<QString>& answers)
{
  if (answers.empty())
    return QString();
  const QString a = answers.front();
  answers.pop_front();
  return a;
}

struct Run {
  int result = -1;
  bool stayedOpen = false;
  std::vector<guitest::SeenBox> boxes;  // message boxes shown meanwhile, each answered OK
};

inline Run runModal(QDialog& dialog, const std::function<void(QDialog*)>& act)
{
  Run run;
  bool acted = false;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      run.boxes.push_back({box->windowTitle(), box->text()});
      box->accept();
      return;
    }
    auto* d = qobject_cast<QDialog*>(w);
    ASSERT_EQ(&dialog, d) << w->metaObject()->className();
    // The dialog is active again after a message box: it is acted on once.
    if (acted)
      return;
    acted = true;
    // Acted on from the dialog's own loop: a message box the actions open
    // is then answered by the next tick, which a running tick would block.
    QTimer::singleShot(0, d, [&run, d, &act] {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
      act(d);
      for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
      if (d->isVisible()) {
        run.stayedOpen = true;
        d->reject();
      }
    });
  });
  run.result = dialog.exec();
  return run;
}

template <typename T>
T* child(QWidget* w, const char* name)
{
  T* found = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(nullptr, found) << name;
  return found;
}

// Runs `test`, a DISABLED_ test of this program, in a child process with the
// same environment (display and home included): for what Qt settles once per
// process, such as the desktop launcher it found. True when the child ran it
// and it passed; `output` gets what the child printed.
inline bool runChildTest(const QString& test, std::string& output)
{
  QProcess child;
  child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
  const bool finished = child.waitForFinished(60000);
  if (!finished) {
    child.kill();
    child.waitForFinished();
  }
  output = QString::fromLocal8Bit(child.readAll()).toStdString();
  return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
         output.find("[  PASSED  ] 1 test") != std::string::npos;
}

}  // namespace wiztest
