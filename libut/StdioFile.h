// StdioFile: a GenericFile over an already open C stdio stream. The stream
// is flushed and closed when the object goes, except the three standard
// streams, which stay open.
#ifndef LIBUT_STDIOFILE_H
#define LIBUT_STDIOFILE_H

#include <cstdio>

#include "GenericFile.h"

class StdioFile : public GenericFile {
public:
  explicit StdioFile(FILE* stream);
  ~StdioFile() override;

  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override;
  short write(std::uint64_t count, const void* buff) override;
  short set_pos(std::int64_t pos) override;
  std::int64_t get_pos() const override;
  std::int64_t length() const override;

  short flush();
  FILE* stream() const { return m_stream; }

private:
  FILE* m_stream;
};

#endif
