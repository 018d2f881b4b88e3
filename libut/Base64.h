// Base64 (RFC 4648, standard alphabet, "=" padding): buffer and stream
// encoders and decoders, the streaming filters EncodeBase64/DecodeBase64, the
// test isBase64Encoded and the text helpers used for RFC 1421 headers.
#ifndef LIBUT_BASE64_H
#define LIBUT_BASE64_H

#include "GenericFile.h"

#include <cstddef>

// ---- Buffer functions: no line breaks; a negative length means up to the
// terminating zero.

// Encodes into `out` (room for 4*ceil(length/3) characters, no terminating
// zero); returns the number of characters.
long base64_encode_buffer(const void* data, long length, char* out);
// `length` must be a positive multiple of 4; no whitespace. Writes at most
// 3*length/4 bytes; returns the byte count, 0 on malformed text (groups before
// the fault stay written).
long base64_decode_buffer(const char* text, long length, void* out);

// ---- Stream functions: -1 a read failed, -2 a write failed.

// A length of all ones means up to the terminating zero. lineLength is rounded
// up to a multiple of 4 (0: one line); CR LF follows every full line, never the
// final padded group. Returns the number of Base64 characters.
long base64_encode_buffer_to_file(const void* data, std::size_t length, GenericFile* out,
                                  int lineLength);
// Skips CR, LF and space. outputLimit != 0 stops once that much was written
// (in steps of the work buffer). Returns the bytes written, 0 on malformed text
// or an incomplete final group.
long base64_decode_buffer_to_file(const char* text, std::size_t length, GenericFile* out,
                                  std::size_t outputLimit);
// Encodes `in` (inputLimit bytes, 0: all) into `out`; returns the characters.
long base64_encode_file(GenericFile* in, GenericFile* out, std::size_t inputLimit, int lineLength);
// Decodes `in` (at most inputLimit characters, 0: no limit) into `out`. When
// `consumed` is given, every character taken (whitespace included) adds 1 to it.
long base64_decode_file(GenericFile* in, GenericFile* out, std::size_t inputLimit,
                        std::size_t outputLimit, std::size_t* consumed = nullptr);

// ---- Streaming filters.

// Results of doData: 0 success, 102 a read from `in` failed, 103 a write to
// `out` failed, 107 the input is malformed.
class DecodeBase {
public:
  virtual ~DecodeBase();
  virtual void clean() = 0;
  virtual int doData(GenericFile& in, bool final, GenericFile& out) = 0;
};

class EncodeBase {
public:
  virtual ~EncodeBase();
  virtual void clean() = 0;
  virtual int doData(GenericFile& in, bool final, GenericFile& out) = 0;
};

// Decodes Base64 text, skipping TAB, LF and CR. Without `final` only full
// input buffers are decoded and the rest is kept for the next call.
class DecodeBase64 : public DecodeBase {
public:
  DecodeBase64();
  ~DecodeBase64() override;
  void clean() override;
  int doData(GenericFile& in, bool final, GenericFile& out) override;

  // One group of 4 characters into 1 to 3 bytes; 0 when malformed.
  static int decode(const char* group, unsigned char* out);
  // A character's value, 127 when it is not of the alphabet.
  static int decValue(int c);

private:
  // Decodes the buffered characters and writes them with one write.
  int processBuffer(GenericFile& out);

  char inBuf[212];
  int inLen;
  char group[4];
  int groupLen;
};

// Encodes into lines of 64 characters, each ended by CR LF; the output of a
// final call always ends with CR LF.
class EncodeBase64 : public EncodeBase {
public:
  EncodeBase64();
  ~EncodeBase64() override;
  void clean() override;
  int doData(GenericFile& in, bool final, GenericFile& out) override;

  // Output length for n bytes in this layout.
  static long computeLength(long n);
  // The 4 characters of one group of `count` (1 to 3) bytes, padded.
  static void encode(const unsigned char* group, int count, char* out);

private:
  // Encodes the complete groups of the buffer (and, when `last`, the padded
  // rest); keeps an incomplete group at the front.
  int processBuffer(GenericFile& out, bool last);

  unsigned char inBuf[129];
  int inLen;
  int column;
};

// ---- Base64 text of a secret (a key, a PIN or a password, typed or
// configured), decoded without a branch or a table lookup on its characters.

struct Base64TextRules {
  // Characters passed over wherever they stand (a public list).
  const char* skipped = "";
  // Each group is decoded alone, so a padded group may stand before others;
  // else a padded group ends the text.
  bool paddedInside = false;
  // A final group of 2 or 3 characters is completed with '='.
  bool completeTail = false;
  // That final group may carry '=' of its own (with completeTail).
  bool tailPadded = false;
};

// Decodes `length` characters by `rules` into `out`: the byte count (0 for a
// text of skipped characters only), -1 when the text is malformed, -2 when
// the bytes would pass `capacity`. On a failure `out` is wiped.
long base64_decode_text(const char* text, std::size_t length, const Base64TextRules& rules, unsigned char* out,
                        std::size_t capacity);

// Whether the buffer is Base64 text in the DecodeBase64 layout. With
// `complete` every byte is examined and no incomplete group may remain; without
// it only the complete 212-byte chunks are examined.
bool isBase64Encoded(const void* buffer, std::size_t length, bool complete);

namespace ZUDAVARUVO {

// As base64_encode_buffer.
long encode_text(const void* data, long length, char* out);
// `length` must be a positive multiple of 4; no whitespace; 0 when malformed.
long decode_text(const char* text, long length, void* out);
// Encodes exactly `count` bytes of `in` in lines of 64 characters; CR LF
// follows every full line. -1 on a failed or short read or a failed write.
long encode_file(GenericFile* in, GenericFile* out, std::size_t count);
// RFC 1421 header layout: CR LF and one space before every line of 64
// characters. Returns the characters, 0 for empty input or a failed write.
long encode_txt_to_file(const void* data, std::size_t length, GenericFile* out);

}  // namespace ZUDAVARUVO

#endif
