// Streams over memory: MemFile (owned growable buffer or a view of caller
// memory, optionally wiped when given up), ZeroizedMemFile (a guard that clears
// a fixed work buffer), DetachedMemFile (fixed caller memory, never freed) and
// ZeroFile (a counting sink and endless source of one fill byte).
#ifndef LIBUT_MEMFILE_H
#define LIBUT_MEMFILE_H

#include "GenericFile.h"

#include <cstddef>
#include <cstdint>

class MemFile : public GenericFile {
public:
  // Empty growable buffer that clears itself when given up.
  MemFile();
  // View of `length` bytes of caller memory: not owned, cannot grow.
  MemFile(void* buffer, long length, int wipe);
  // With own != 0 the buffer (allocated with new[]) is taken over: it grows and
  // is released with the MemFile.
  MemFile(void* buffer, long length, int own, int wipe);
  // View of unknown length: no bounds until set_size fixes one.
  explicit MemFile(void* buffer);
  // Owned buffer of exactly `size` zero bytes.
  MemFile(long size, int wipe);
  ~MemFile() override;

  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override;
  short write(std::uint64_t count, const void* buff) override;
  short set_pos(std::int64_t pos) override;
  std::int64_t get_pos() const override;
  std::int64_t length() const override;

  // Sets the logical length; grows an owned buffer to exactly `size`. 1 or 0.
  int set_size(std::int64_t size);
  // Makes an owned buffer at least `size` bytes large (exact size).
  void reserve(std::int64_t size);
  // Appends `count` bytes to an owned buffer; returns the offset where they start.
  std::int64_t allocate(std::int64_t count);
  // Address of the byte at offset `p`.
  unsigned char* operator[](std::int64_t p);
  // Hands the buffer to the caller (who releases an owned one with delete[]).
  unsigned char* detach();
  // Gives up the buffer (clearing it when wiping) and returns to the MemFile() state.
  void free_mem();
  void assign(void* buffer, long length, int own, int wipe);

  static unsigned char* allocate_mem(std::size_t size);
  static unsigned char* reallocate_mem(unsigned char* buffer, std::size_t oldSize, std::size_t newSize);
  static void free_mem(unsigned char* buffer, std::size_t size);

  unsigned char* pBuf;
  std::int64_t len;
  std::int64_t allocLen;
  std::int64_t pos;
  bool bHeap;
  bool bWipe;
  bool bUnknLen;

private:
  void resetEmpty();
  // Replaces the owned buffer by one of `newSize` bytes keeping the first
  // `keep` bytes; the old buffer is cleared first when wiping.
  void regrow(std::int64_t newSize, std::int64_t keep);
};

// A wiping view over a fixed work buffer: clears it when it goes out of scope.
class ZeroizedMemFile : public MemFile {
public:
  ZeroizedMemFile(void* buffer, long length) : MemFile(buffer, length, 1) {}
};

namespace ZUDAVARUVO {

// Stream over caller memory of fixed capacity; starts empty, frees nothing.
class DetachedMemFile : public GenericFile {
public:
  DetachedMemFile(char* buffer, long capacity);
  ~DetachedMemFile() override;

  DetachedMemFile(const DetachedMemFile&) = delete;
  DetachedMemFile& operator=(const DetachedMemFile&) = delete;

  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override;
  short write(std::uint64_t count, const void* buff) override;
  short set_pos(std::int64_t pos) override;
  std::int64_t get_pos() const override;
  std::int64_t length() const override;

  int set_size(std::uint64_t size);
  char* detach();
  char* operator[](long p);
  void assign(const void* source, long ptrlen);

  char* pBuf;
  std::uint64_t len;
  std::uint64_t totLen;
  std::uint64_t pos;
};

}  // namespace ZUDAVARUVO

// Bottomless sink and endless source of `fillByte`; it only counts.
class ZeroFile : public GenericFile {
public:
  explicit ZeroFile(unsigned char fill = 0) : pos(0), fillByte(fill) {}

  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override;
  short write(std::uint64_t count, const void* buff) override;
  short set_pos(std::int64_t position) override;
  std::int64_t get_pos() const override;
  std::int64_t length() const override;
  // Neither formats nor counts: returns 0.
  int vfprintf(const char* format, va_list args) override;

  std::int64_t pos;
  unsigned char fillByte;
};

#endif
