// The directory protocol's receiver and frames over arbitrary bytes. The bytes
// are fed to the receiver in chunks whose sizes the first byte chooses; every
// message that comes out must fit the length field and is decoded as a frame,
// and a frame's body as a CRL request and as a certificate request. What a
// frame that reads writes must read back and write the same octets again.
// The whole input is also offered as one frame.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "asnbase.h"

#include "src/src/net/dcproto.h"
#include "src/src/net/dcsocket.h"

namespace {

void decodeFrame(const char* data, long length)
{
  ASNQuennarRequestFrame frame;
  const long r = frame.readFromBuff(data, length, 0);
  if (r <= 0)
    return;
  if (r > length)
    std::abort();
  // What a frame writes reads back and writes the same octets again.
  std::vector<char> first;
  if (frame.writeToVector(first) > 0) {
    ASNQuennarRequestFrame back;
    std::vector<char> second;
    if (back.readFromVector(first, 0) != static_cast<long>(first.size()) || back.writeToVector(second) <= 0 ||
        second != first) {
      std::fprintf(stderr, "frame does not write back\n");
      std::abort();
    }
  }
  if (!frame.hasBody)
    return;
  ASNCrlRequest crl;
  (void)(crl << frame.body);
  ASNCertificateRequest cert;
  (void)(cert << frame.body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const long chunk = 1 + (data[0] % 64);

  MessageClientSocket receiver;
  for (size_t at = 1; at < size;) {
    const long n = static_cast<long>(size - at) < chunk ? static_cast<long>(size - at) : chunk;
    if (receiver.receive(bytes + at, n) != MessageClientSocket::MCS_OK)
      std::abort();
    at += static_cast<size_t>(n);
  }
  for (;;) {
    char* msg = nullptr;
    int length = 0;
    if (receiver.readMessage(msg, length, 0) != MessageClientSocket::MCS_OK)
      break;
    if (length < 0 || length > MessageClientSocket::kMaxPayload)
      std::abort();
    decodeFrame(msg, length);
    delete[] msg;
  }

  decodeFrame(bytes + 1, static_cast<long>(size - 1));
  return 0;
}
