// The command line help of the four desktop programs, run as built: "--help"
// (or "-h") prints the usage and "--version" the name and version, each
// ending with 0 before any window or settings file; an
// unknown option (or, for a program that takes none, any argument) prints
// the usage on the error output and ends with 2, opening no window. Neither
// writes anything in the home directory.
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <string>

#include "gui_support.h"
#include "mainwindow/MVGuiUtils.h"

namespace {

class ProgramUsage : public guitest::GuiTest {
protected:
  struct Result {
    bool finished = false;
    int code = -1;
    std::string out;
    std::string err;
  };
  Result run(const char* program, const QStringList& args)
  {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.path()));
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(program), args);
    Result r;
    if (!p.waitForStarted(30000))
      return r;
    r.finished = p.waitForFinished(60000);
    if (!r.finished) {
      p.kill();
      p.waitForFinished();
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
  }
  // What the run left in its home: nothing, neither the settings file, the
  // profile store nor a log (a log is made by its first line, and these runs
  // log nothing).
  std::string homeEntries() const
  {
    return QDir(QString::fromStdString(home.path()))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .join(' ')
        .toStdString();
  }
};

struct Program {
  const char* name;
  const char* path;
  const char* usage;  // the start of the usage text
  bool takesFile;     // a plain argument is a file, not a usage error
};

const Program kPrograms[] = {
    {"signer", MORVELAN_SIGNER_PATH, "Usage: morvelan_signer [option] [file...]\n", true},
    {"rezede", MORVELAN_REZEDE_PATH, "Usage: morvelan_rezede\n", false},
    {"activator", MORVELAN_ACTIVATOR_PATH, "Usage: morvelan_activator [activation code file path]\n", true},
    {"tolvoconfiguration", MORVELAN_TOLVOCONFIGURATION_PATH, "Usage: morvelan_tolvoconfiguration\n", false},
};

TEST_F(ProgramUsage, HelpPrintsTheUsageAndEndsWithZero)
{
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const Result r = run(p.path, {QStringLiteral("--help")});
    ASSERT_TRUE(r.finished) << "the program did not end";
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find(p.usage)) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("--help")) << r.out;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("", homeEntries()) << "help wrote in the home";
  }
  // The signer's options are all in its help.
  const Result signer = run(MORVELAN_SIGNER_PATH, {QStringLiteral("--help")});
  for (const char* option : {"-c", "-d", "-e", "-p", "-t", "-u", "-x", "-z"})
    EXPECT_NE(std::string::npos, signer.out.find(std::string("  ") + option + "  ")) << option;
}

TEST_F(ProgramUsage, HelpAndVersionOptions)
{
  struct Case {
    const char* arg;
    bool version;  // else the usage
  };
  const Case cases[] = {{"-h", false}, {"--version", true}};
  for (const Program& p : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + " " + c.arg);
      const Result r = run(p.path, {QString::fromLatin1(c.arg)});
      ASSERT_TRUE(r.finished) << "the program did not end (a window opened?)";
      EXPECT_EQ(0, r.code) << r.err;
      EXPECT_EQ("", r.err);
      if (c.version)
        EXPECT_EQ(std::string("morvelan_") + p.name + " " + kProgramVersion + "\n", r.out);
      else
        EXPECT_EQ(0u, r.out.find(p.usage)) << r.out;
      EXPECT_EQ("", homeEntries()) << "the option wrote in the home";
    }
  }
  // Every help names the version option.
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    EXPECT_NE(std::string::npos, run(p.path, {QStringLiteral("--help")}).out.find("  --version  "));
  }
}

// The signer reads only its first argument as an option: a later "-q" is a
// file, an unknown first one a usage error like everywhere else.
TEST_F(ProgramUsage, UnknownOptionPrintsTheUsageOnTheErrorOutputAndEndsWithTwo)
{
  for (const Program& p : kPrograms) {
    for (const char* arg : {"--no-such-option", "-q", "-cx", "extra"}) {
      SCOPED_TRACE(std::string(p.name) + " " + arg);
      if (p.takesFile && arg[0] != '-')
        continue;
      const Result r = run(p.path, {QString::fromLatin1(arg)});
      ASSERT_TRUE(r.finished) << "the program did not end (a window opened?)";
      EXPECT_EQ(2, r.code) << r.err;
      EXPECT_EQ("", r.out);
      EXPECT_NE(std::string::npos, r.err.find(std::string(arg[0] == '-' ? "unknown option " : "unexpected argument ") + arg)) << r.err;
      EXPECT_NE(std::string::npos, r.err.find(p.usage)) << r.err;
      EXPECT_EQ("", homeEntries()) << "a usage error wrote in the home";
    }
  }
}

}  // namespace
