// StdioFile: a GenericFile over a C stdio stream, either one already open
// (standard output, for instance) or one it opens itself. The stream is
// flushed and closed when the object closes or goes, except the three
// standard streams, which are only flushed and stay open.
#ifndef LIBUT_STDIOFILE_H
#define LIBUT_STDIOFILE_H

#include <cstdio>

#include "GenericFile.h"

class StdioFile : public GenericFile {
public:
  StdioFile();
  explicit StdioFile(FILE* stream);
  ~StdioFile() override;

  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  // Creates a new file for reading and writing; -1 when the path exists
  // already (never truncated) or cannot be created. Creation is exclusive, so
  // no file can appear between a check and the open.
  short create(const char* path);
  // Opens the path with an fopen mode; -1 when that fails.
  short open(const char* path, const char* mode);
  // Flushes; closes the stream unless it is a standard one. -1 when no stream
  // is held or closing fails; no stream is held afterwards in any case.
  short close();

  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override;
  short write(std::uint64_t count, const void* buff) override;
  short set_pos(std::int64_t pos) override;
  std::int64_t get_pos() const override;
  std::int64_t length() const override;
  // Characters written, 0 when no stream is held.
  int vfprintf(const char* format, va_list args) override __attribute__((format(printf, 2, 0)));

  // Appends n zero bytes at the end and returns to the current position.
  short allocate(std::uint64_t n);

  short flush();
  FILE* stream() const { return fptr; }

private:
  static bool isStandard(FILE* stream) { return stream == stdin || stream == stdout || stream == stderr; }

  FILE* fptr;
};

#endif
