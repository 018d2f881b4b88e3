#pragma once
// The desktop's real opener (`xdg-open` of xdg-utils) with an association the
// test writes: a desktop entry `recorder.desktop` whose program records each
// call's arguments and ends with the status the test chose, made the default
// application of the given types in the test's own mimeapps.list. Without a
// desktop environment xdg-open takes its generic path (xdg-mime and the
// entry's Exec line); the environment is made so that nothing else can be
// reached: no desktop session, no session bus, no mailcap entries, and a
// "browser" that only records that it was asked and fails.
#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui_support.h"
#include "suite_cli.h"
#include "suite_env.h"
#include "suite_need.h"

namespace openertest {

// The types the tests present and open: documents and folders.
inline QStringList documentTypes()
{
  return {QStringLiteral("text/plain"), QStringLiteral("application/pdf"), QStringLiteral("application/json"),
          QStringLiteral("inode/directory")};
}

class DesktopAssociation {
public:
  explicit DesktopAssociation(const QStringList& types = documentTypes())
  {
    // xdg-open starts the entry's program by the first word of Exec.
    EXPECT_EQ(std::string::npos, dir.path().find_first_of(" \t\n'\"\\")) << dir.path();
    ::mkdir(dir.file("config").c_str(), 0700);
    ::mkdir(dir.file("config-dirs").c_str(), 0700);
    ::mkdir(dir.file("data").c_str(), 0700);
    ::mkdir(dir.file("data/applications").c_str(), 0700);
    writeRecorder("recorder", "calls", "status");
    writeRecorder("browser", "browser-calls", "browser-status");
    exitWith(0);
    suitetest::writeFile(dir.file("browser-status"), "1\n");
    suitetest::writeFile(dir.file("mailcap"), "");

    std::string mime;
    std::string defaults = "[Default Applications]\n";
    for (const QString& t : types) {
      mime += t.toStdString() + ";";
      defaults += t.toStdString() + "=recorder.desktop\n";
    }
    suitetest::writeFile(dir.file("data/applications/recorder.desktop"),
                         "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" +
                             dir.file("recorder") + " %f\nMimeType=" + mime + "\n");
    suitetest::writeFile(dir.file("config/mimeapps.list"), defaults);

    set("XDG_CONFIG_HOME", dir.file("config"));
    set("XDG_CONFIG_DIRS", dir.file("config-dirs"));
    set("XDG_DATA_HOME", dir.file("data"));
    set("BROWSER", dir.file("browser"));
    set("MAILCAPS", dir.file("mailcap"));
    set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "DESKTOP",
                             "XDG_MENU_PREFIX"})
      env_.emplace_back(new suitetest::EnvScope(name, nullptr));
  }

  // The status the recorder ends with.
  void exitWith(int status) { suitetest::writeFile(dir.file("status"), std::to_string(status) + "\n"); }

  // The recorder's calls so far, each as its list of arguments.
  std::vector<QStringList> calls() const { return read("calls"); }
  // The calls of the stand-in browser, which xdg-open asks when no
  // application is associated.
  std::vector<QStringList> browserCalls() const { return read("browser-calls"); }

  // For openers started detached: waits until the recorder has `count` calls.
  bool waitForCalls(std::size_t count, int ms = 15000) const
  {
    return guitest::spinUntil([&] { return calls().size() >= count; }, ms);
  }

  suitetest::ScratchDir dir;

private:
  void set(const char* name, const std::string& value)
  {
    env_.emplace_back(new suitetest::EnvScope(name, value.c_str()));
  }

  // A program that appends one record per call, all at once: the count of
  // its arguments and each argument, every field ended by NUL, so that any
  // character of an argument survives.
  void writeRecorder(const std::string& name, const std::string& log, const std::string& status)
  {
    const std::string script = dir.file(name);
    suitetest::writeFile(script, "#!/bin/sh\n"
                                 "rec=$(mktemp '" + dir.file("rec.XXXXXX") + "') || exit 99\n"
                                 "{ printf '%s\\0' \"$#\"; for a; do printf '%s\\0' \"$a\"; done; } > \"$rec\"\n"
                                 "cat \"$rec\" >> '" + dir.file(log) + "'\n"
                                 "rm -f \"$rec\"\n"
                                 "exit $(cat '" + dir.file(status) + "' 2>/dev/null || echo 0)\n");
    ::chmod(script.c_str(), 0755);
  }

  std::vector<QStringList> read(const std::string& log) const
  {
    const std::string raw = suitetest::readFile<std::string>(dir.file(log));
    std::vector<QByteArray> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
      fields.emplace_back(raw.data() + start, static_cast<int>(end - start));
    std::vector<QStringList> out;
    for (std::size_t i = 0; i < fields.size();) {
      bool ok = false;
      const int n = fields[i].toInt(&ok);
      if (!ok || n < 0 || i + 1 + static_cast<std::size_t>(n) > fields.size()) {
        ADD_FAILURE() << "unreadable record in " << log;
        break;
      }
      QStringList args;
      for (int k = 0; k < n; ++k)
        args << QString::fromUtf8(fields[i + 1 + k]);
      out.push_back(args);
      i += 1 + static_cast<std::size_t>(n);
    }
    return out;
  }

  std::vector<std::unique_ptr<suitetest::EnvScope>> env_;
};

}  // namespace openertest
