#pragma once
// A stand-in for the desktop's opener: an `xdg-open` script first on PATH
// that records each call (its arguments, one per line, between brackets)
// and ends as a real opener does: with 2 when the path does not exist, else
// with the status the test chose (0 by default). The product starts it
// exactly as it starts the real one.
#include <sys/stat.h>

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "suite_cli.h"
#include "suite_env.h"

namespace openertest {

class FakeOpener {
public:
  FakeOpener()
  {
    const std::string script = dir.file("xdg-open");
    suitetest::writeFile(script, "#!/bin/sh\n"
                                 "printf 'call %s\\n' \"$#\" >> '" + dir.file("calls.log") + "'\n"
                                 "for a; do printf '[%s]\\n' \"$a\" >> '" + dir.file("calls.log") + "'; done\n"
                                 "[ -e \"$1\" ] || exit 2\n"
                                 "exit $(cat '" + dir.file("status") + "' 2>/dev/null || echo 0)\n");
    ::chmod(script.c_str(), 0755);
    const char* old = std::getenv("PATH");
    path_.reset(new suitetest::EnvScope("PATH", (dir.path() + ":" + (old != nullptr ? old : "/usr/bin:/bin")).c_str()));
  }

  // The status the opener ends with for a path that exists.
  void exitWith(int status) { suitetest::writeFile(dir.file("status"), std::to_string(status) + "\n"); }

  // The calls so far, each as its list of arguments. The script writes a
  // call's count and its arguments one line at a time: a call whose lines
  // are not all written yet is not counted.
  std::vector<QStringList> calls() const
  {
    std::vector<QStringList> out;
    std::vector<int> expected;
    const QString log = QString::fromUtf8(suitetest::readFile<std::string>(dir.file("calls.log")).c_str());
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      if (line.startsWith(QLatin1String("call "))) {
        out.emplace_back();
        expected.push_back(line.mid(5).toInt());
      } else if (!out.empty() && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
        out.back() << line.mid(1, line.size() - 2);
      }
    }
    if (!out.empty() && out.back().size() < expected.back())
      out.pop_back();
    return out;
  }

  suitetest::ScratchDir dir;

private:
  std::unique_ptr<suitetest::EnvScope> path_;
};

}  // namespace openertest
