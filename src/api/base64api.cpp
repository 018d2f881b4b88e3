// Base64 into and out of buffers handed out by the C interface.
#include "base64api.h"

#include <cstring>
#include <string>

#include "Base64.h"
#include "MemFile.h"
#include "calllog.h"
#include "mrvcodes.h"

namespace {

// Converts between bytes and base64 text, each time giving the caller a buffer made with new. The
// two API functions check their arguments, work in local storage and set the outputs as their last
// step, so a failing call leaves them as they were. The two logged entry points only route the
// same call through calllog::callInteger under the function's name.
constexpr int kNothingDecoded = 164;
// Inputs above this size are refused: the encoded text must stay addressable
// in a long and a buffer of the interface.
constexpr long kMaxInput = 0x3FFFFFFF;

}  // namespace

int mrvBase64EncodeMemAPI(const void* data, long length, char** out, long* outLength, long lineLength)
{
  if (data == nullptr || length <= 0 || length > kMaxInput || out == nullptr || outLength == nullptr ||
      lineLength < 0)
    return mrvrc::kInvPar;
  const std::size_t n = static_cast<std::size_t>(length);
  // Every started group of 3 bytes takes 4 characters: 5 bytes give 4 * ((5 + 2) / 3) = 8.
  std::string text(4 * ((n + 2) / 3), '\0');
  const long written = base64_encode_buffer(data, length, &text[0]);
  if (written <= 0)
    return mrvrc::kInvPar;
  text.resize(static_cast<std::size_t>(written));
  if (lineLength > 0 && text.size() > static_cast<std::size_t>(lineLength)) {
    const std::size_t line = static_cast<std::size_t>(lineLength);
    std::string wrapped;
    // 8 characters at line length 3 become 3 + 3 + 2 with two breaks, the 12 reserved here; when
    // the last line is full, one break more is reserved than used.
    wrapped.reserve(text.size() + 2 * (text.size() / line));
    for (std::size_t at = 0; at < text.size(); at += line) {
      if (at > 0)
        wrapped += "\r\n";
      wrapped.append(text, at, line);
    }
    text.swap(wrapped);
  }
  char* buffer = new char[text.size() + 1];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  *out = buffer;
  *outLength = static_cast<long>(text.size());
  return mrvrc::kOk;
}

int mrvBase64DecodeMemAPI(const char* text, long length, void** out, long* outLength)
{
  if (text == nullptr || length <= 0 || length > kMaxInput || out == nullptr || outLength == nullptr)
    return mrvrc::kInvPar;
  MemFile decoded;
  const long n = base64_decode_buffer_to_file(text, static_cast<std::size_t>(length), &decoded, 0);
  // The returned count must match what reached the memory file; otherwise the partial bytes are
  // wiped and no buffer is handed out.
  if (n <= 0 || decoded.len != n) {
    if (decoded.pBuf != nullptr && decoded.len > 0)
      std::memset(decoded.pBuf, 0, static_cast<std::size_t>(decoded.len));
    return kNothingDecoded;
  }
  // No zero is added, so the caller must go by *outLength.
  char* buffer = new char[static_cast<std::size_t>(n)];
  std::memcpy(buffer, decoded.pBuf, static_cast<std::size_t>(n));
  // The decoded bytes may be a secret: the working copy goes.
  std::memset(decoded.pBuf, 0, static_cast<std::size_t>(n));
  *out = buffer;
  *outLength = n;
  return mrvrc::kOk;
}

int mrvBase64EncodeMem(const void* data, long length, char** out, long* outLength, long lineLength) noexcept
{
  return calllog::callInteger("mrvBase64EncodeMem",
                              [&] { return mrvBase64EncodeMemAPI(data, length, out, outLength, lineLength); });
}

int mrvBase64DecodeMem(const char* text, long length, void** out, long* outLength) noexcept
{
  return calllog::callInteger("mrvBase64DecodeMem",
                              [&] { return mrvBase64DecodeMemAPI(text, length, out, outLength); });
}
