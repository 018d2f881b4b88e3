#pragma once
// Base64LineEncoder: Base64 in lines of 64 characters ending in CR LF, fed in
// pieces of any size, as S/MIME bodies carry it.
#include <cstddef>
#include <string>

#include "GenericFile.h"

class Base64LineEncoder {
public:
  void reset();
  // 0, or 62 when `out` cannot be written. `final` writes the padding and the
  // last line end.
  int encode(const unsigned char* data, std::size_t n, GenericFile& out, bool final);

private:
  int put(char c, GenericFile& out);
  unsigned char carry_[3] = {};
  int carried_ = 0;
  int column_ = 0;
  std::string line_;
};
