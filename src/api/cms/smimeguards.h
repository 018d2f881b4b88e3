#pragma once
// Small owning records and clean-up guards of the message engine: the byte
// patches that the streaming output receives after the fact, heap arrays that
// held signature values or keys, and buffers that the interface allocated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "GenericFile.h"

// Overwrites `n` bytes with zeros in a way the compiler keeps.
void smimeWipe(void* p, std::size_t n);

// One byte patch of the streaming output: where `pattern` is found it becomes
// `replacement` (both `length` bytes long, each an own copy).
struct ReplaceItem {
  ReplaceItem(const unsigned char* pattern, const unsigned char* replacement, std::size_t length);
  ~ReplaceItem();
  ReplaceItem(const ReplaceItem&) = delete;
  // Zeroes both copies (the destructor does it before freeing them).
  void wipe();
  ReplaceItem& operator=(const ReplaceItem&) = delete;

  unsigned char* pattern = nullptr;
  unsigned char* replacement = nullptr;
  std::size_t length = 0;
  // Set once the pattern has been replaced in the output.
  bool done = false;
};

// Owns a list of patches; releasing it zeroes both buffers of every item
// before they are freed (replacements carry key material).
class ReplaceItemListGuard {
public:
  ReplaceItemListGuard() = default;
  ~ReplaceItemListGuard() { release(); }
  ReplaceItemListGuard(const ReplaceItemListGuard&) = delete;
  ReplaceItemListGuard& operator=(const ReplaceItemListGuard&) = delete;

  void add(const unsigned char* pattern, const unsigned char* replacement, std::size_t length);
  std::vector<std::unique_ptr<ReplaceItem>>& items() { return list_; }
  bool allDone() const;
  void release();

private:
  std::vector<std::unique_ptr<ReplaceItem>> list_;
};

// Replaces every item of `items` in the stretch [from, to) of `file`, each at
// its first occurrence, reading the stretch in pieces (patterns may straddle
// two pieces). Returns 0, or 59/62 when the stream cannot be read or written.
int smimeReplaceInStream(GenericFile& file, std::int64_t from, std::int64_t to, ReplaceItemListGuard& items);

// Heap arrays that held signature values are guarded by HeapArrayGuard
// (libut/ZirizException.h). A byte vector that holds secrets is wiped when
// the scope ends.
struct WipeOnExit {
  explicit WipeOnExit(std::vector<unsigned char>& v) : bytes(v) {}
  ~WipeOnExit() { smimeWipe(bytes.data(), bytes.size()); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  std::vector<unsigned char>& bytes;
};

// Releases a buffer that the interface allocated, with its recorded length,
// then clears both.
class BufferGuard {
public:
  using Deleter = void (*)(void*, long);
  BufferGuard(void*& buffer, long& length, Deleter deleter) : buffer_(buffer), length_(length), deleter_(deleter) {}
  ~BufferGuard() { release(); }
  BufferGuard(const BufferGuard&) = delete;
  BufferGuard& operator=(const BufferGuard&) = delete;
  void release()
  {
    if (buffer_ != nullptr && deleter_ != nullptr)
      deleter_(buffer_, length_);
    buffer_ = nullptr;
    length_ = 0;
  }

private:
  void*& buffer_;
  long& length_;
  Deleter deleter_;
};

// The X.690 order of SET OF elements: byte-wise over the shorter encoding;
// when equal so far, the longer one sorts after only if one of its extra
// bytes is non-zero (shorter encodings are padded with zero bytes).
// Negative, 0 or positive.
int smimeDerSetOrder(const unsigned char* a, std::size_t an, const unsigned char* b, std::size_t bn);
