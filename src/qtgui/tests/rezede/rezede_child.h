#pragma once
// A child half of the recertification program's test program: a disabled
// test run in a process of its own, with its own environment (HOME, TZ, ...),
// for what one process can do only once (the logger opens its file when the
// program loads). The child runs without a display, so no application object
// is made there.
#include <sys/stat.h>
#include <sys/types.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>

namespace rezedetest {

struct ChildResult {
  bool finished = false;
  int exitCode = -1;
  QString output;
};

// Runs `test` (a DISABLED_ test of this program) with `env` added to the
// environment and the file-creation mask `mask` in force while it starts.
inline ChildResult runChild(const QString& test, const std::map<QString, QString>& env, mode_t mask = 022,
                            int timeoutMs = 120000)
{
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert(QStringLiteral("DISPLAY"), QString());
  for (const auto& kv : env)
    e.insert(kv.first, kv.second);
  QProcess child;
  child.setProcessEnvironment(e);
  child.setProcessChannelMode(QProcess::MergedChannels);
  const mode_t old = ::umask(mask);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
  const bool started = child.waitForStarted(30000);
  ::umask(old);
  ChildResult r;
  if (!started)
    return r;
  r.finished = child.waitForFinished(timeoutMs);
  if (!r.finished) {
    child.kill();
    child.waitForFinished();
  }
  r.output = QString::fromLocal8Bit(child.readAll());
  r.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  return r;
}

}  // namespace rezedetest
