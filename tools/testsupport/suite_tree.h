#pragma once
// The build tree a test program belongs to, and whether a path lies inside it.
#include <climits>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace suitetest {

// The closest folder above the running program that holds CMakeCache.txt; ""
// when there is none.
inline std::string buildTree()
{
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0)
    return "";
  std::string dir(exe, static_cast<size_t>(n));
  for (size_t slash = dir.rfind('/'); slash != std::string::npos && slash > 0; slash = dir.rfind('/')) {
    dir.resize(slash);
    if (::access((dir + "/CMakeCache.txt").c_str(), F_OK) == 0)
      return dir;
  }
  return "";
}

// True when `path` names `tree` or lies below it, read lexically: no "..",
// and `tree` followed by '/' or the end.
inline bool insideTree(const std::string& path, const std::string& tree)
{
  if (tree.empty() || path.compare(0, tree.size(), tree) != 0)
    return false;
  if (path.size() > tree.size() && path[tree.size()] != '/')
    return false;
  const bool endsUp = path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0;
  return path.find("/../") == std::string::npos && !endsUp;
}

}  // namespace suitetest
