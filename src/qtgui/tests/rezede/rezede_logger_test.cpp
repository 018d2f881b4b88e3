// The text log of the recertification program: its file in the home
// directory (emptied at each start, readable by its owner alone, never
// through a link), the line format of every severity with and without a
// context, the silent no-op when the file cannot be opened or after deinit,
// and whole lines from many threads at once; a run that logs nothing makes
// no file. Each case runs the logger in a child process of its own
// (RezedeLoggerChild.DISABLED_*), since the file is opened once per process,
// by the first line.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mainwindow/MVGuiUtils.h"
#include "cardservice/RezedeificationLogger.h"
#include "rezede_child.h"
#include "suite_cli.h"

namespace {

const char kLogName[] = "MVRezedeificationLogs.txt";
// A zone far from UTC, so that a time stamp in UTC cannot pass for local time.
const char kZone[] = "Asia/Kathmandu";

struct FormatRow {
  int severity;
  const char* context;  // null: none
  const char* message;
  const char* expected;  // the line after its time stamp
};
const FormatRow kFormatRows[] = {
    {0, nullptr, "fatal one", "[FATAL] fatal one"},
    {1, "CardServiceConnector", "error code: SIGN_VERIF_ERROR", "[ERROR] [CardServiceConnector] error code: "
                                                                "SIGN_VERIF_ERROR"},
    {2, nullptr, "warning one", "[WARNING] warning one"},
    {3, "PARAMETERS", "pin length: 6", "[INFO] [PARAMETERS] pin length: 6"},
    {4, nullptr, "debug one", "[DEBUG] debug one"},
    {5, nullptr, "trace one", "[TRACE] trace one"},
    {7, nullptr, "beyond the table", "[UNKNOWN] beyond the table"},
    {-1, "neg", "below the table", "[UNKNOWN] [neg] below the table"},
    {3, "", "empty context keeps its brackets", "[INFO] [] empty context keeps its brackets"},
    {3, nullptr, "zażółć gęślą jaźń", "[INFO] zażółć gęślą jaźń"},
};

// The version and build the windows show.
const std::string kHeader1 = std::string("[INFO] [MV Version] ") + kProgramVersion;
const std::string kHeader2 = std::string("[INFO] [MV Source Date] ") + kProgramBuild;

constexpr int kThreads = 8;
constexpr int kLinesPerThread = 10000;

QStringList logLines(const std::string& path)
{
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.isEmpty() || text.endsWith('\n')) << "the last line has no line feed";
  if (text.endsWith('\n'))
    text.chop(1);
  return text.isEmpty() ? QStringList() : text.split('\n');
}

// The line's local time stamp ("yyyy-MM-dd HH:mm:ss "), checked for its
// form; the rest of the line goes to `rest`.
QDateTime stampOf(const QString& line, QString* rest)
{
  static const QRegularExpression form(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}) (.*)$"));
  const QRegularExpressionMatch m = form.match(line);
  if (!m.hasMatch())
    return QDateTime();
  *rest = m.captured(2);
  QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  t.setTimeZone(QTimeZone(kZone));
  return t;
}

rezedetest::ChildResult runLogger(const char* mode, const std::string& home, mode_t mask = 022)
{
  return rezedetest::runChild(QStringLiteral("RezedeLoggerChild.DISABLED_Log"),
                              {{QStringLiteral("HOME"), QString::fromStdString(home)},
                               {QStringLiteral("TZ"), QString::fromLatin1(kZone)},
                               {QStringLiteral("REZEDE_LOG_MODE"), QString::fromLatin1(mode)}},
                              mask);
}

// The program's own log is the recertification program's file, in the home
// it started with.
TEST(RezedeLogger, ProgramLogsToItsOwnFile)
{
  EXPECT_STREQ(kLogName, RezedeificationLogger::fileName());
  const std::string& path = RezedeificationLogger::get()->path();
  ASSERT_GE(path.size(), sizeof kLogName);
  EXPECT_EQ(std::string("/") + kLogName, path.substr(path.size() - sizeof kLogName));
  EXPECT_EQ(RezedeificationLogger::get(), RezedeificationLogger::get());
}

// Two header lines, then one line per call: local time, the severity's tag
// (unknown values as "[UNKNOWN] "), "[context] " only when a context is
// given, and the message's bytes unchanged.
TEST(RezedeLogger, LinesOfEverySeverityAndContext)
{
  suitetest::ScratchDir home;
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  const rezedetest::ChildResult run = runLogger("table", home.path());
  const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
  ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.toStdString();

  const QStringList lines = logLines(home.file(kLogName));
  const int rows = static_cast<int>(sizeof kFormatRows / sizeof kFormatRows[0]);
  // The null message writes nothing.
  ASSERT_EQ(2 + rows, lines.size()) << lines.join('\n').toStdString();
  QStringList expected = {QString::fromStdString(kHeader1), QString::fromStdString(kHeader2)};
  for (const FormatRow& r : kFormatRows)
    expected << QString::fromUtf8(r.expected);
  for (int i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].toStdString());
    QString rest;
    const QDateTime stamp = stampOf(lines[i], &rest);
    ASSERT_TRUE(stamp.isValid()) << "no time stamp of the form yyyy-MM-dd HH:mm:ss";
    EXPECT_GE(stamp, before) << "not the local time of the call";
    EXPECT_LE(stamp, after) << "not the local time of the call";
    EXPECT_EQ(expected[i], rest);
  }
}

// Every start empties the file and writes the headers again; a file of an
// earlier run (or one made open to others) ends up the owner's alone, also
// under a mask that would let everyone read a new file.
TEST(RezedeLogger, EachStartBeginsANewPrivateLog)
{
  suitetest::ScratchDir home;
  const std::string path = home.file(kLogName);
  suitetest::writeFile(path, std::string("an earlier run\nof another day\n"));
  ASSERT_EQ(0, ::chmod(path.c_str(), 0666));
  for (const char* mode : {"table", "once"}) {
    SCOPED_TRACE(mode);
    const rezedetest::ChildResult run = runLogger(mode, home.path(), 0);
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.toStdString();
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777u);
  }
  const QStringList lines = logLines(path);
  ASSERT_EQ(3, lines.size()) << lines.join('\n').toStdString();
  QString rest;
  stampOf(lines[0], &rest);
  EXPECT_EQ(QString::fromStdString(kHeader1), rest);
  stampOf(lines[1], &rest);
  EXPECT_EQ(QString::fromStdString(kHeader2), rest);
  stampOf(lines[2], &rest);
  EXPECT_EQ(QStringLiteral("[INFO] the only line"), rest);
}

// A home where the file cannot be made: the program runs on, every call is
// a silent no-op, and nothing is written anywhere, a link's target included.
TEST(RezedeLogger, UnwritableHomeIsASilentNoOp)
{
  struct Row {
    const char* name;
    void (*prepare)(const suitetest::ScratchDir& dir);
    const char* home;  // below the scratch folder
  };
  static const std::string logBelowHome = std::string("home/") + kLogName;
  const Row rows[] = {
      {"home does not exist", [](const suitetest::ScratchDir&) {}, "missing"},
      {"home is a file", [](const suitetest::ScratchDir& d) { suitetest::writeFile(d.file("plain"), "x"); },
       "plain"},
      {"the log's name is a folder",
       [](const suitetest::ScratchDir& d) {
         ASSERT_EQ(0, ::mkdir(d.file("home").c_str(), 0700));
         ASSERT_EQ(0, ::mkdir(d.file(logBelowHome).c_str(), 0700));
       },
       "home"},
      {"a link in the log's place",
       [](const suitetest::ScratchDir& d) {
         ASSERT_EQ(0, ::mkdir(d.file("home").c_str(), 0700));
         suitetest::writeFile(d.file("victim"), std::string("untouched\n"));
         ASSERT_EQ(0, ::symlink(d.file("victim").c_str(), d.file(logBelowHome).c_str()));
       },
       "home"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    suitetest::ScratchDir dir;
    r.prepare(dir);
    const rezedetest::ChildResult run = runLogger("table", dir.file(r.home));
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.output.toStdString();
    const QFileInfo log(QString::fromStdString(dir.file(r.home) + "/" + kLogName));
    EXPECT_TRUE(!log.isFile() || log.isSymLink()) << "a log was written";
    if (QFile::exists(QString::fromStdString(dir.file("victim")))) {
      EXPECT_EQ("untouched\n", suitetest::readFile<std::string>(dir.file("victim")));
    }
    if (log.isDir()) {
      EXPECT_TRUE(QDir(log.filePath()).isEmpty());
    }
  }
  if (::geteuid() != 0) {
    // A folder the user may not write (the superuser writes everywhere).
    suitetest::ScratchDir dir;
    ASSERT_EQ(0, ::mkdir(dir.file("ro").c_str(), 0500));
    const rezedetest::ChildResult run = runLogger("table", dir.file("ro"));
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.output.toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file(std::string("ro/") + kLogName))));
  }
}

// A run that logs nothing (a usage text, an argument error) makes no file in
// the home, and leaves an earlier run's file as it was.
TEST(RezedeLogger, RunThatLogsNothingMakesNoFile)
{
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "an earlier run's file" : "no file before");
    suitetest::ScratchDir home;
    const std::string path = home.file(kLogName);
    if (earlier)
      suitetest::writeFile(path, std::string("an earlier run\n"));
    const rezedetest::ChildResult run = runLogger("none", home.path());
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.toStdString();
    if (earlier) {
      EXPECT_EQ("an earlier run\n", suitetest::readFile<std::string>(path));
    } else {
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path))) << "a log was made";
    }
  }
}

// After deinit the file is closed: later calls write nothing and report
// nothing, and a second deinit is harmless.
TEST(RezedeLogger, DeinitEndsTheLog)
{
  suitetest::ScratchDir home;
  const rezedetest::ChildResult run = runLogger("deinit", home.path());
  ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.toStdString();
  const QStringList lines = logLines(home.file(kLogName));
  ASSERT_EQ(3, lines.size()) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral("[ERROR] [before] written")));
}

// 8 threads writing 10,000 lines each: every line whole and well formed,
// each exactly once, each thread's lines in the order it wrote them.
TEST(RezedeLogger, ThreadsNeverBreakALine)
{
  suitetest::ScratchDir home;
  const rezedetest::ChildResult run = runLogger("threads", home.path());
  ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.toStdString();
  const QStringList lines = logLines(home.file(kLogName));
  ASSERT_EQ(2 + kThreads * kLinesPerThread, lines.size());
  static const QRegularExpression form(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\[DEBUG\\] \\[thread (\\d)\\] line (\\d+) (x+)$"));
  std::vector<int> next(kThreads, 0);
  int broken = 0;
  for (int i = 2; i < lines.size(); ++i) {
    const QRegularExpressionMatch m = form.match(lines[i]);
    if (!m.hasMatch() || m.captured(3).size() != 64) {
      if (++broken < 5)
        ADD_FAILURE() << "broken line " << i << ": " << lines[i].toStdString();
      continue;
    }
    const int t = m.captured(1).toInt();
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(next[t], m.captured(2).toInt()) << "thread " << t << " out of order at line " << i;
    next[t] = m.captured(2).toInt() + 1;
  }
  EXPECT_EQ(0, broken);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(kLinesPerThread, next[t]) << "thread " << t;
}

// The child half: logs as REZEDE_LOG_MODE says, in the HOME and TZ its
// parent gave; the logger was made when this process loaded.
TEST(RezedeLoggerChild, DISABLED_Log)
{
  RezedeificationLogger* logger = RezedeificationLogger::get();
  const std::string mode = std::getenv("REZEDE_LOG_MODE") ? std::getenv("REZEDE_LOG_MODE") : "";
  if (mode == "table") {
    for (const FormatRow& r : kFormatRows)
      logger->log(r.severity, r.message, r.context);
    logger->log(RezedeificationLogger::INFO, nullptr, "null message");
  } else if (mode == "none") {
    EXPECT_FALSE(logger->path().empty());
  } else if (mode == "once") {
    logger->info(std::string("the only line"));
  } else if (mode == "deinit") {
    logger->error("written", "before");
    logger->deinit();
    logger->error("lost", "after");
    logger->fatal(std::string("lost too"));
    logger->deinit();
  } else if (mode == "threads") {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([logger, t] {
        const std::string context = "thread " + std::to_string(t);
        for (int n = 0; n < kLinesPerThread; ++n)
          logger->debug("line " + std::to_string(n) + " " + std::string(64, 'x'), context.c_str());
      });
    for (std::thread& th : threads)
      th.join();
  } else {
    FAIL() << "unknown REZEDE_LOG_MODE " << mode;
  }
}

}  // namespace
