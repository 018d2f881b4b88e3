// GenericFile: the abstract byte stream that every library reads and writes
// through, whatever lies behind it (a file, memory, a Base64 filter, ...).
#ifndef LIBUT_GENERICFILE_H
#define LIBUT_GENERICFILE_H

#include <cstdarg>
#include <cstdint>

// Status of read, write, set_pos and copyTo: 0 success, -1 failure,
// -2 a failed write while copying or formatting.
class GenericFile {
public:
  virtual ~GenericFile();

  // Reads up to `count` bytes; a smaller out-count with status 0 means the end
  // was reached (0 bytes: nothing more to read).
  virtual short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) = 0;
  virtual short write(std::uint64_t count, const void* buff) = 0;
  virtual short set_pos(std::int64_t pos) = 0;
  virtual std::int64_t get_pos() const = 0;
  // Length in bytes, -1 when unknown or on failure.
  virtual std::int64_t length() const = 0;

  // Copies `count` bytes (all ones: the rest of the stream) into `target`.
  // 0 success, -1 read failure, -2 write failure.
  virtual short copyTo(GenericFile& target, std::uint64_t count = ~std::uint64_t(0),
                       std::uint64_t* copied = nullptr);
  // Formats like the C library and writes the text with a single write.
  // Returns the characters written, -2 when the write fails, another negative
  // value when formatting fails.
  virtual int fprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual int vfprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
};

#endif
