/*
 * Expands a leading "~/" and copies the path out whole or not at all, while the registry functions
 * just answer constants. The two path builders share both steps but report success differently,
 * one with 1 and the other with 0.
 */
#include "pathutils.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>


namespace {

std::string expandHome(const char* path)
{
  const char* p = path ? path : "";
  if (p[0] == '~' && p[1] == '/') {
    const char* home = std::getenv("HOME");
    // p + 1 keeps the slash: "~/db" with HOME "/home/u" becomes "/home/u/db".
    return std::string(home ? home : "/") + (p + 1);
  }
  return p;
}

bool copyOut(const std::string& text, char* output, std::size_t size)
{
  // Equal sizes fail too, because the terminator needs room: "/tmp" takes a size of 5.
  if (!output || text.size() >= size)
    return false;
  std::memcpy(output, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

int buildDBDirectory(const char* path, char* output, std::size_t size)
{
  return copyOut(expandHome(path), output, size) ? 1 : 0;
}

int buildSftFilePath(const char* path, char* output, std::size_t size)
{
  return copyOut(expandHome(path), output, size) ? 0 : 3;
}

int buildSftRegValuePath(const char*, char*, std::size_t)
{
  return 3;
}

int deleteRegValue(const char*)
{
  return 0;
}

int regValueAccess(const char*, bool)
{
  return 0;
}

int getInstDir(std::string&)
{
  return 0;
}

