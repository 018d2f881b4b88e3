// POSIX file stream File, the self-removing SafeFile, overwrite-then-delete
// secure_remove, and small system helpers of the file unit.
#ifndef LIBUT_FILE_H
#define LIBUT_FILE_H

#include "GenericFile.h"

#include <cstdint>
#include <string>

class File : public GenericFile {
public:
  // A closed file. The flag is kept with the object; no operation reads it.
  explicit File(bool flag = false);
  // Takes over an already open descriptor.
  File(int descriptor, bool flag);
  ~File() override;

  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Mode text in the style of fopen ("r", "w", "a", "+", "b", "t");
  // `permissions` apply to a file the call creates. 0 or -1.
  short open(const char* path, const char* mode, int permissions);
  short open(const char* path, const char* mode);
  short open(const wchar_t* path, const char* mode, int permissions);
  short open(const wchar_t* path, const char* mode);
  // New file for reading and writing; fails when it exists.
  short create(const char* path);
  short close();

  // One system read; a short count is not retried.
  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override;
  // One system write; a short write is a failure.
  short write(std::uint64_t count, const void* buff) override;
  short set_pos(std::int64_t pos) override;
  std::int64_t get_pos() const override;
  std::int64_t length() const override;

  // Appends `count` zero bytes; returns the offset where they begin, or -1.
  std::int64_t allocate(std::int64_t count);

  static void setFileNamesAsUtf8(bool value);
  // Inert class-wide hooks.
  static void* createMutex(const char* name);
  static void* createMutex(const wchar_t* name);
  static void destroyMutex(void* mutex);
  static void releaseMutex(void* mutex);
  static int waitForMutex(void* mutex, unsigned long timeout);

  static bool fileNamesAsUtf8;

  int handle;

protected:
  bool m_flag;
  void* m_reserved;
};

// A File that, when destroyed, closes itself and then deals with the named
// file by removeMode: 0 leaves it, 1 removes it securely, 2 unlinks it.
class SafeFile : public File {
public:
  SafeFile();
  explicit SafeFile(int removeMode);
  // Guards `path` without opening it.
  SafeFile(const char* path, int removeMode);
  ~SafeFile() override;

  // 1 on success (the path is then remembered), else 0.
  int fopen(const char* path, const char* mode);
  // 1 when closing succeeded, else 0.
  int fclose();
  // Returns `count` on success, -1 on failure.
  int fwrite(const void* buffer, int size, int count);
  // Returns the number of bytes read (not items), -1 on failure.
  int fread(void* buffer, int size, int count);
  operator const char*() const { return path.c_str(); }

  int removeMode;
  std::string path;
};

// Optional progress hooks of secure_remove; a start hook returning 0 cancels.
using SecureRemoveStartTimer = std::uint64_t (*)(const char* title, const char* label, std::uint64_t length, int reserved);
using SecureRemoveStepTimer = void (*)(std::uint64_t handle, std::uint64_t offset);
using SecureRemoveEndTimer = void (*)(std::uint64_t handle);
extern SecureRemoveStartTimer secure_remove_start_timer;
extern SecureRemoveStepTimer secure_remove_step_timer;
extern SecureRemoveEndTimer secure_remove_end_timer;

// Overwrites the file with 0x00, 0xFF and 0x00 and removes it; 1 or 0.
int secure_remove(const char* path, const char* label = nullptr, int progress = 0);

// Size of the file in octets, -1 when it cannot be opened.
long fileLength(const char* path);

// The C library's text for an error code (all ones: the current errno).
// buffer null with length != 0: the size needed (as a pointer-sized value);
// buffer null or length 0: the system's own text; otherwise a copy of at most
// `length` characters, always terminated in the last position.
const char* GetSystemErrorDescription(std::uint64_t code, char* buffer, std::size_t length);
const char* GetSystemErrorDescriptionOEM(std::uint64_t code, char* buffer, std::size_t length);

// The Polish word form for a count: form1 for 1, form2 for counts ending in
// 2-4 (but not 12-14), form3 otherwise (and when form2 is null).
const char* getDeclinationString(unsigned int count, const char* form1, const char* form2, const char* form3);

#endif
