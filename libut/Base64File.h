// Base64File: a stream in front of another stream. What is written reaches
// the inner stream as Base64 text in lines; what is read is decoded from the
// Base64 text of the inner stream.
#ifndef LIBUT_BASE64FILE_H
#define LIBUT_BASE64FILE_H

#include "GenericFile.h"

#include <cstdint>
#include <vector>

class Base64File : public GenericFile {
public:
  // Reading starts at the inner stream's current position; decodeLimit is the
  // most characters (whitespace included) reading may take, 0 for no limit.
  Base64File(GenericFile* binFile, int outLineLen, unsigned long decodeLimit);
  // Flushes a pending incomplete group.
  ~Base64File() override;

  Base64File(const Base64File&) = delete;
  Base64File& operator=(const Base64File&) = delete;

  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override;
  short write(std::uint64_t count, const void* buff) override;
  // Goes on from the current place when `position` lies ahead, else from the
  // nearest reading state kept at or before it (or from the beginning of the
  // text), and skips decoded bytes up to `position`.
  short set_pos(std::int64_t position) override;
  std::int64_t get_pos() const override;
  // Decoded length of the whole text, -1 when it does not decode. Decoded once
  // and kept until the stream is written or given new limits.
  std::int64_t length() const override;

  // Writes the 1 or 2 bytes of an incomplete group as one padded group.
  short flush();
  // Reading restarts at `start` of the inner stream with a new limit.
  short set_decode_limits(std::int64_t start, std::uint64_t limit);
  void set_output_line_len(int length);
  // Whether the last line written still waits for its CR LF: a full line ends
  // with one, a shorter last line does not.
  bool lineOpen() const { return outLineLen > 0 ? column != 0 : pos > 0; }

  // Writes the complete groups of `count` bytes as lines; `room` is the space
  // left on the current line. Returns the bytes left over (0 to 2), or -1.
  static long encodeLines(GenericFile* out, const unsigned char* data, std::uint64_t count, long lineLen, long room);

private:
  // A reading state kept on the way, so that a seek back need not decode the
  // text again from its beginning.
  struct ReadMark {
    std::int64_t pos;
    std::uint64_t consumed;
    char pendingText[3];
    int pendingTextLen;
    unsigned char heldBytes[2];
    int heldByteLen;
  };

  short readText(std::uint64_t count, void* buff, std::uint64_t* readCount);
  void resetReading();
  ReadMark currentMark() const;
  void restoreMark(const ReadMark& m);
  void markReading();
  void dropMarks();
  // Encodes the complete groups of the data and keeps `column` in step.
  long emitGroups(const unsigned char* data, std::uint64_t count);

  GenericFile* binFile;
  char pendingText[3];
  int pendingTextLen;
  unsigned char heldBytes[2];
  int heldByteLen;
  unsigned char pendingBytes[2];
  int pendingByteLen;
  std::int64_t outLineLen;
  std::uint64_t column;
  std::int64_t startPos;
  std::int64_t pos;
  mutable std::int64_t cachedLength;
  // Whether length() found that the text does not decode.
  mutable bool lengthFailed;
  std::uint64_t decodeLimit;
  std::uint64_t consumed;
  // False once written: the reading state no longer follows the inner stream.
  bool readingValid;
  std::vector<ReadMark> marks;  // in increasing pos
  // The state at the place the last seek reached: a reader that peeks and
  // goes back there starts again without decoding anything twice.
  ReadMark seekMark;
  bool seekMarkValid;
};

#endif
