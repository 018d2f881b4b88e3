#pragma once
// The command line help of the desktop programs: "--help" (or "-h") prints
// the program's usage and ends with 0, "--version" its name and version and
// ends with 0; an option the program does not know
// prints the usage on the error output and ends with 2 (a usage error).
// Help is looked for before the application object exists, so that it needs
// no display; options are checked once Qt has taken its own out of argv.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mainwindow/MVGuiUtils.h"  // kProgramVersion

namespace programusage {

inline bool isHelp(const char* arg)
{
  return arg != nullptr && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0);
}

inline bool isVersion(const char* arg) { return arg != nullptr && std::strcmp(arg, "--version") == 0; }

inline void print(const char* usage, std::FILE* to)
{
  std::fputs(usage, to);
  std::fflush(to);
}

// "PROGRAM VERSION" and a line end on the standard output.
inline void printVersion(const char* program)
{
  std::printf("%s %s\n", program, kProgramVersion);
  std::fflush(stdout);
}

// Before the application object: 0 when an argument among the first `last`
// ones asks for help or the version (the usage or "PROGRAM VERSION" is
// printed, whichever comes first), -1 to go on.
inline int help(int argc, char** argv, const char* usage, const char* program, int last = -1)
{
  const int end = last < 0 ? argc : std::min(argc, last + 1);
  for (int i = 1; i < end; ++i) {
    if (isHelp(argv[i])) {
      print(usage, stdout);
      return 0;
    }
    if (isVersion(argv[i])) {
      printVersion(program);
      return 0;
    }
  }
  return -1;
}

// After Qt has taken its options: 2 when an argument starts with "-" (the
// usage goes to the error output), -1 to go on. A lone "-" is not an option.
inline int unknownOption(int argc, char** argv, const char* usage)
{
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "%s: unknown option %s\n", argc > 0 && argv[0] != nullptr ? argv[0] : "", argv[i]);
      print(usage, stderr);
      return 2;
    }
  }
  return -1;
}

// For a program that takes no arguments, after unknownOption: 2 when any
// argument is left (the usage goes to the error output), -1 to go on.
inline int noArguments(int argc, char** argv, const char* usage)
{
  if (argc <= 1)
    return -1;
  std::fprintf(stderr, "%s: unexpected argument %s\n", argv[0] != nullptr ? argv[0] : "", argv[1]);
  print(usage, stderr);
  return 2;
}

}  // namespace programusage
