// The MIME Base64 line encoder.
#include "src/mime/base64lines.h"

namespace {

// Packs input octets in threes into four characters and gathers the lines in line_, which goes out
// in blocks, not per character. A group cut short by the end of a piece waits in carry_ for the
// next encode call, so only a final call pads.
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void Base64LineEncoder::reset()
{
  carried_ = 0;
  column_ = 0;
  line_.clear();
}

int Base64LineEncoder::put(char c, GenericFile& out)
{
  line_.push_back(c);
  if (++column_ == 64) {
    line_ += "\r\n";
    column_ = 0;
  }
  if (line_.size() >= 4096) {
    if (out.write(line_.size(), line_.data()) != 0)
      return 62;
    line_.clear();
  }
  return 0;
}

int Base64LineEncoder::encode(const unsigned char* data, std::size_t n, GenericFile& out, bool final)
{
  for (std::size_t i = 0; i < n; ++i) {
    carry_[carried_++] = data[i];
    if (carried_ < 3)
      continue;
    carried_ = 0;
    // Three octets make 24 bits, taken six at a time from the top: 4D 61 6E gives 19, 22, 5, 46,
    // hence TWFu.
    const unsigned v = (carry_[0] << 16) | (carry_[1] << 8) | carry_[2];
    for (int s = 18; s >= 0; s -= 6)
      if (put(kB64[(v >> s) & 63], out) != 0)
        return 62;
  }
  if (final) {
    // One octet left over gives two characters and "==", two give three and "=".
    if (carried_ > 0) {
      const unsigned v = (carry_[0] << 16) | ((carried_ > 1 ? carry_[1] : 0) << 8);
      const char q[4] = {kB64[(v >> 18) & 63], kB64[(v >> 12) & 63], carried_ > 1 ? kB64[(v >> 6) & 63] : '=', '='};
      for (char c : q)
        if (put(c, out) != 0)
          return 62;
      carried_ = 0;
    }
    if (column_ != 0) {
      line_ += "\r\n";
      column_ = 0;
    }
  }
  if (!line_.empty() && (final || line_.size() >= 1024)) {
    if (out.write(line_.size(), line_.data()) != 0)
      return 62;
    line_.clear();
  }
  return 0;
}
