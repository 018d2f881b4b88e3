// A reading front for the RFC 1421 message operations: files, pipes and the
// Base64 reader may deliver less than asked in the middle of their input.
// This front reads until the request is filled or the input has truly ended,
// counts what it delivered and remembers a failed read.
#ifndef SRC_PEMSTREAM_H
#define SRC_PEMSTREAM_H

#include <cstdint>

#include "GenericFile.h"

class FullReader : public GenericFile {
public:
  explicit FullReader(GenericFile* in) : inner(in) {}

  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override
  {
    std::uint64_t done = 0;
    unsigned char* p = static_cast<unsigned char*>(buff);
    short status = 0;
    while (done < count && !ended) {
      std::uint64_t got = 0;
      status = inner->read(count - done, p + done, &got);
      if (status != 0 || got > count - done) {
        bad = true;
        status = -1;
        break;
      }
      if (got == 0)
        ended = true;
      done += got;
    }
    total += done;
    if (readCount != nullptr)
      *readCount = done;
    return status;
  }
  short write(std::uint64_t, const void*) override { return -1; }
  short set_pos(std::int64_t) override { return -1; }
  std::int64_t get_pos() const override { return static_cast<std::int64_t>(total); }
  std::int64_t length() const override { return -1; }

  std::uint64_t count() const { return total; }
  bool failed() const { return bad; }

private:
  GenericFile* inner;
  std::uint64_t total = 0;
  bool ended = false;
  bool bad = false;
};

#endif
