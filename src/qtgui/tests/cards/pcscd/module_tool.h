#pragma once
// Command-line peers of the card tests (pkcs11-tool above all) run on the
// suite's module: in a folder, with a home of their own, under the
// sanitizer runtime the module was built with (TOOL_PRELOAD, set by the
// programs' build) and within a minute.
#include <cstdio>
#include <string>

namespace pcscdtest {

// The output (stdout and stderr) of `command` run in `dir` with HOME=`home`,
// and whether it ended with 0. `preload` puts the sanitizer runtime under a
// program that loads the module.
inline bool runTool(const std::string& dir, const std::string& home, const std::string& command, std::string& out,
                    bool preload = true)
{
  std::string cmd = "cd '" + dir + "' && timeout -s KILL 60 env HOME='" + home + "' ";
  if (preload && *TOOL_PRELOAD != '\0')
    cmd += std::string("LD_PRELOAD='") + TOOL_PRELOAD + "' ASAN_OPTIONS=detect_leaks=0 ";
  cmd += command + " 2>&1";
  out.clear();
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr)
    return false;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  return pclose(p) == 0;
}

// pkcs11-tool with `arguments` on the suite's module.
inline bool moduleTool(const std::string& dir, const std::string& home, const std::string& arguments,
                       std::string& out)
{
  return runTool(dir, home, std::string("pkcs11-tool --module ") + KARVENP11_PATH + " " + arguments, out);
}

}  // namespace pcscdtest
