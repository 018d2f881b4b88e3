/*
 * Reads, writes, copies and lists files for the database directory, and formats paths, dates and
 * letter case. Failures are reported in different ways: readFile, writeFile and copyDbFile can
 * throw std::runtime_error, copyFileRaw and the delete and rename wrappers answer false, and
 * readDir and appendTxtLog return silently when they cannot open their target. No function here
 * keeps state between calls.
 */
#include "dbsearchutils.h"

#include "no_oop.h"
#include "libfmtasn/libx509/x509time.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>



bool readFile(const char* path, std::vector<char>& bytes, bool throwIfMissing)
{
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    if (throwIfMissing)
      throw std::runtime_error(std::string("readFile(): Blad otwarcia bliku: ") + path);
    return false;
  }
  FileGuard guard(f);
  std::vector<char> out;
  char block[8192];
  for (;;) {
    const size_t n = std::fread(block, 1, sizeof block, f);
    out.insert(out.end(), block, block + n);
    // A short count means end of file or an error, and only ferror tells them apart. A file of
    // exactly 8192 bytes takes a second read that returns 0.
    if (n < sizeof block) {
      if (std::ferror(f))
        throw std::runtime_error("readFile: blad odczytu pliku");
      break;
    }
  }
  // The result is handed over only here, so a failed read leaves the caller's vector as it was.
  bytes.swap(out);
  return true;
}

void writeFile(const char* path, const std::vector<char>& bytes)
{
  FILE* f = std::fopen(path, "wb");
  if (!f)
    throw std::runtime_error(std::string("writeFile: blad otwarcia pliku: ") + path);
  const size_t n = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Closing writes out what stdio still buffers, so a full disk may show up only here; its result
  // therefore counts as part of the write.
  const bool flushed = std::fclose(f) == 0;
  if (n != bytes.size() || !flushed)
    throw std::runtime_error("writeFile: blad zapisy pliku");
}

bool copyDbFile(const char* sourceDir, const char* targetDir, const char* name)
{
  const std::string src = addSlashIfNeeded(sourceDir) + name;
  const std::string dst = addSlashIfNeeded(targetDir) + name;
  FILE* in = std::fopen(src.c_str(), "rb");
  if (!in)
    return false;
  FileGuard inGuard(in);
  // A copy that cannot be made is a failure, never a copied file: the database
  // copy would otherwise report a complete database that is not there.
  FILE* out = std::fopen(dst.c_str(), "wb");
  if (!out)
    throw std::runtime_error("copyDbFile: blad otwarcia pliku: " + dst);
  FileGuard outGuard(out);
  char block[1024];
  for (;;) {
    const size_t n = std::fread(block, 1, sizeof block, in);
    if (n == 0)
      break;
    if (std::fwrite(block, 1, n, out) != n)
      throw std::runtime_error("copyDbFile: blad zapisu pliku: " + dst);
  }
  if (std::ferror(in))
    throw std::runtime_error("copyDbFile: blad odczytu pliku: " + src);
  if (std::fflush(out) != 0)
    throw std::runtime_error("copyDbFile: blad zapisu pliku: " + dst);
  return true;
}

bool copyFileRaw(const char* source, const char* target)
{
  FILE* in = std::fopen(source, "rb");
  if (!in)
    return false;
  FileGuard inGuard(in);
  FILE* out = std::fopen(target, "wb");
  if (!out)
    return false;
  char block[10000];
  bool ok = true;
  for (;;) {
    const size_t n = std::fread(block, 1, sizeof block, in);
    if (n < sizeof block && std::ferror(in)) {
      ok = false;
      break;
    }
    if (n > 0 && std::fwrite(block, 1, n, out) != n) {
      ok = false;
      break;
    }
    // Tested after the write so that the short last block is still copied: 25000 bytes go as
    // 10000, 10000 and 5000.
    if (n < sizeof block)
      break;
  }
  if (std::fclose(out) != 0)
    ok = false;
  return ok;
}

bool cpFile(const char* source, const char* target) { return copyFileRaw(source, target); }

bool delFile(const char* path) { return ::unlink(path) == 0; }

// rename replaces an existing target file and fails across file systems.
bool moveFile(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool DeleteFile(const char* path) { return std::remove(path) == 0; }

bool RemoveDirectory(const char* path) { return ::rmdir(path) == 0; }

std::string addSlashIfNeeded(const std::string& path)
{
  if (!path.empty() && path.back() == '/')
    return path;
  // An empty path becomes "/", so concatPaths(nullptr, "a") gives "/a".
  return path + "/";
}

std::string concatPaths(const char* first, const char* second)
{
  return addSlashIfNeeded(first ? first : "") + (second ? second : "");
}

void addNameIfGoodSuffix(const char* name, const char* suffix, std::list<std::string>& names)
{
  if (suffix) {
    const size_t n = std::strlen(name), s = std::strlen(suffix);
    // The length test keeps the comparison from starting before the name. For "0.crl" and ".crl"
    // it starts at offset 5 - 4 = 1.
    if (n < s || std::memcmp(name + n - s, suffix, s) != 0)
      return;
  }
  names.emplace_back(name);
}

// With a null suffix the entries "." and ".." are added too. A directory that cannot be opened
// leaves the list unchanged.
void readDir(const char* dir, std::list<std::string>& names, const char* suffix)
{
  DIR* d = ::opendir(dir);
  if (!d)
    return;
  while (const struct dirent* e = ::readdir(d))
    addNameIfGoodSuffix(e->d_name, suffix, names);
  ::closedir(d);
}

void getLocalTime(time_t t, struct tm* out) { localtime_r(&t, out); }

std::string getActDate()
{
  struct tm tm;
  getLocalTime(std::time(nullptr), &tm);
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024.01.
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

void appendTxtLog(const char* path, const char* text)
{
  FILE* f = std::fopen(path, "a");
  if (!f)
    return;
  FileGuard guard(f);
  std::fprintf(f, "%s   %s\n", getActDate().c_str(), text ? text : "");
}

// Answers 0 when access is granted and -1 when not, so the result must not be read as a bool.
int checkAccess(const char* path, int mode) { return ::access(path, mode); }

// Changes the caller's buffer in place, ASCII letters only; other bytes stay as they are.
char* strupr(char* text)
{
  for (char* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z')
      *p = static_cast<char>(*p - 'a' + 'A');
  return text;
}

char* strlwr(char* text)
{
  for (char* p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z')
      *p = static_cast<char>(*p - 'A' + 'a');
  return text;
}

bool MoveFile(const char* from, const char* to)
{
  return copyFile(from, to) == 1 && ::unlink(from) == 0;
}

// The destination comes first in both copy functions, unlike the file copies above. Values pass
// without a range check.
void copy(DateTime& out, const X509time& in)
{
  out.year = in.year;
  out.month = in.month;
  out.day = in.day;
  out.hour = in.hour;
  out.minute = in.minute;
  out.second = in.second;
}

void copy(X509time& out, const DateTime& in)
{
  out.year = in.year;
  out.month = in.month;
  out.day = in.day;
  out.hour = in.hour;
  out.minute = in.minute;
  out.second = in.second;
}
