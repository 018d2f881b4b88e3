#pragma once
// File and path utilities of the database directory, and the wildcard patterns of
// the certificate search.
#include <ctime>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "FileSemaphore.h"
#include "dbpattern.h"

// Reads the whole file. A file that cannot be opened answers false, or throws
// std::runtime_error when `throwIfMissing` is set; a failed read always throws.
bool readFile(const char* path, std::vector<char>& bytes, bool throwIfMissing);
// Creates or truncates the file and writes the bytes; throws std::runtime_error.
void writeFile(const char* path, const std::vector<char>& bytes);
// Copies sourceDir/name to targetDir/name; false when the source does not exist.
// A target that cannot be created or written throws std::runtime_error.
bool copyDbFile(const char* sourceDir, const char* targetDir, const char* name);
bool copyFileRaw(const char* source, const char* target);
bool cpFile(const char* source, const char* target);
bool delFile(const char* path);
bool moveFile(const char* from, const char* to);
// Removes a file or an empty directory.
bool DeleteFile(const char* path);
bool RemoveDirectory(const char* path);
// Copies the file, then removes the source; true only when both succeed.
bool MoveFile(const char* from, const char* to);
std::string addSlashIfNeeded(const std::string& path);
std::string concatPaths(const char* first, const char* second);
// Appends every entry name of `dir` ending in `suffix` (all when null).
void readDir(const char* dir, std::list<std::string>& names, const char* suffix);
void addNameIfGoodSuffix(const char* name, const char* suffix, std::list<std::string>& names);
// Local date and time as "YYYY.MM.DD hh:mm:ss".
std::string getActDate();
// Appends "<date>   <text>\n"; a file that cannot be opened is skipped silently.
void appendTxtLog(const char* path, const char* text);
void getLocalTime(time_t t, struct tm* out);
int checkAccess(const char* path, int mode);
// The core's broken-down date and time record.
struct DateTime {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
};
class X509time;
// Copy the six date and time fields between an X.509 time and the record.
void copy(DateTime& out, const X509time& in);
void copy(X509time& out, const DateTime& in);
char* strupr(char* text);
char* strlwr(char* text);
