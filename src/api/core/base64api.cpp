// Base64 into and out of buffers handed out by the C interface.
#include "src/api/core/base64api.h"

#include <cstring>
#include <string>

#include "Base64.h"
#include "MemFile.h"
#include "src/api/core/calllog.h"
#include "libut/File.h"
#include "libut/ZirizException.h"
#include "src/api/core/handlekind.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/callframe.h"
#include "src/api/messages/fileforms.h"

namespace {

constexpr int kNothingDecoded = 164;
constexpr int kOpenOutFile = 57;   // EMRV_OP_OUTFILE
constexpr int kReadInFile = 59;    // EMRV_RD_INFILE
constexpr int kWriteOutFile = 62;  // EMRV_WR_OUTFILE
// Inputs above this size are refused: the encoded text must stay addressable
// in a long and a buffer of the interface.
constexpr long kMaxInput = 0x3FFFFFFF;

}  // namespace

int mrvBase64EncodeMemAPI(const void* data, long length, char** out, long* outLength, long lineLength)
{
  if (data == nullptr || length <= 0 || length > kMaxInput || out == nullptr || outLength == nullptr ||
      lineLength < 0 || lineLength > kMaxInput)
    return mrvrc::kInvPar;
  // Lines of lineLength characters rounded up to whole groups, CR LF after
  // each full line but never after a final group that carries padding.
  MemFile text;
  const long written = base64_encode_buffer_to_file(data, static_cast<std::size_t>(length), &text,
                                                    static_cast<int>(lineLength));
  if (written < 0)
    throw ZirizException("Assertion base64_encode_buffer_to_file() >= 0 failed in src/api/base64api");
  if (written == 0 || text.len <= 0)
    return kNothingDecoded;
  const std::size_t n = static_cast<std::size_t>(text.len);
  char* buffer = new char[n + 1];
  std::memcpy(buffer, text.pBuf, n);
  buffer[n] = '\0';
  *out = buffer;
  *outLength = static_cast<long>(n);
  return mrvrc::kOk;
}

int mrvBase64DecodeMemAPI(const char* text, long length, void** out, long* outLength)
{
  if (text == nullptr || length <= 0 || length > kMaxInput || out == nullptr || outLength == nullptr)
    return mrvrc::kInvPar;
  MemFile decoded;
  const long n = base64_decode_buffer_to_file(text, static_cast<std::size_t>(length), &decoded, 0);
  if (n <= 0 || decoded.len != n) {
    if (decoded.pBuf != nullptr && decoded.len > 0)
      std::memset(decoded.pBuf, 0, static_cast<std::size_t>(decoded.len));
    return kNothingDecoded;
  }
  char* buffer = new char[static_cast<std::size_t>(n)];
  std::memcpy(buffer, decoded.pBuf, static_cast<std::size_t>(n));
  // The decoded bytes may be a secret: the working copy goes.
  std::memset(decoded.pBuf, 0, static_cast<std::size_t>(n));
  *out = buffer;
  *outLength = n;
  return mrvrc::kOk;
}

namespace {

// The file forms' results of the stream functions: -2 a write error (62),
// -1 a read error (59), other negative results an assertion.
int streamResult(long r, bool decoding)
{
  if (r == -2)
    return kWriteOutFile;
  if (r == -1)
    return kReadInFile;
  if (r < 0)
    throw ZirizException("Assertion base64 stream result >= -2 failed in src/api/base64api");
  if (r == 0 && decoding)
    return kNothingDecoded;
  return mrvrc::kOk;
}

}  // namespace

int mrvBase64DecodeFileAPI(const char* inPath, const char* outPath)
{
  return mrvGuardBasic([&]() -> int {
    if (inPath == nullptr || outPath == nullptr)
      return mrvrc::kInvPar;
    File in;
    if (in.open(inPath, "rb") != 0)
      return mrvrc::kOpenInFile;
    if (sameFilePaths(inPath, outPath))
      return kOpenOutFile;
    File out;
    if (out.open(outPath, "wb") != 0)
      return kOpenOutFile;
    const int rc = streamResult(base64_decode_file(&in, &out, 0, 0), true);
    if (out.close() != 0 && rc == mrvrc::kOk)
      return kWriteOutFile;
    return rc;
  });
}

int mrvBase64EncodeFileAPI(const char* inPath, const char* outPath, long lineLength)
{
  return mrvGuardBasic([&]() -> int {
    if (inPath == nullptr || outPath == nullptr || lineLength < 0 || lineLength > kMaxInput)
      return mrvrc::kInvPar;
    File in;
    if (in.open(inPath, "rb") != 0)
      return mrvrc::kOpenInFile;
    if (sameFilePaths(inPath, outPath))
      return kOpenOutFile;
    File out;
    if (out.open(outPath, "wb") != 0)
      return kOpenOutFile;
    const int rc = streamResult(base64_encode_file(&in, &out, 0, static_cast<int>(lineLength)), false);
    if (out.close() != 0 && rc == mrvrc::kOk)
      return kWriteOutFile;
    return rc;
  });
}

// The module's build makes its traced entry in mrvlog.cpp.
#ifndef SUITE_MODULE_BUILD
int mrvBase64EncodeMem(const void* data, long length, char** out, long* outLength, long lineLength) noexcept
{
  return calllog::callInteger("mrvBase64EncodeMem", [&] {
    return handlekind::checked<int>([&] { return mrvBase64EncodeMemAPI(data, length, out, outLength, lineLength); },
                                    data, length, out, outLength, lineLength);
  });
}

int mrvBase64DecodeMem(const char* text, long length, void** out, long* outLength) noexcept
{
  return calllog::callInteger("mrvBase64DecodeMem", [&] {
    return handlekind::checked<int>([&] { return mrvBase64DecodeMemAPI(text, length, out, outLength); }, text, length,
                                    out, outLength);
  });
}
#endif
