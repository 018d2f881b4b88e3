// Fuzz target for the DUD and Base64 decoders: every decoder runs over the
// input, and whatever decodes must survive a re-encoding round trip.
#include "Base64.h"
#include "Base64File.h"
#include "Dud.h"
#include "MemFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool ok)
{
  // abort() ends the process, which the fuzzer reports as a crash, and unlike assert it does not
  // depend on NDEBUG.
  if (!ok) std::abort();
}

// Encoding the bytes and decoding the text again must give the bytes.
void roundTrip(const unsigned char* data, std::size_t n)
{
  // Four characters for every three bytes begun: 4 bytes give 8 characters.
  std::string text(4 * ((n + 2) / 3), '\0');
  const long t = base64_encode_buffer(data, static_cast<long>(n), &text[0]);
  check(static_cast<std::size_t>(t) == text.size());
  if (n == 0) return;
  std::vector<unsigned char> back(n + 3);
  check(base64_decode_buffer(text.data(), t, back.data()) == static_cast<long>(n));
  check(std::memcmp(back.data(), data, n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const char* text = reinterpret_cast<const char*>(data);
  const std::string s(text, size);
  // Some decoders take an int length, so a larger size is cut to the largest int.
  const int len = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);

  const DerObject der = ZUDAVARUVO::dudToDer(s);
  roundTrip(der.data(), der.size());

  std::vector<unsigned char> body;
  removeHeaders(text, len, "-----BEGIN ", "-----END ", body);

  // This decoder works in place, so it gets a copy; the fuzzer's input must not be changed.
  std::string inPlace = s;
  removeB64Envelop(&inPlace[0], len, "-----BEGIN CERTIFICATE-----", "-----END CERTIFICATE-----");

  std::vector<unsigned char> out(size + 3);
  const long n = base64_decode_buffer(text, static_cast<long>(size), out.data());
  // Four characters carry at most three bytes, so 8 characters may give up to 6.
  check(n >= 0 && static_cast<std::size_t>(n) <= 3 * size / 4);
  roundTrip(out.data(), static_cast<std::size_t>(n));
  ZUDAVARUVO::decode_text(text, static_cast<long>(size), out.data());

  MemFile sink;
  base64_decode_buffer_to_file(text, size, &sink, size % 7 == 0 ? 0 : size % 5000);

  MemFile in(const_cast<char*>(text), static_cast<long>(size), 0);
  MemFile sink2;
  std::size_t consumed = 0;
  const long f = base64_decode_file(&in, &sink2, 0, 0, &consumed);
  // A positive result must mean that the whole input was consumed; otherwise the consumed count
  // just has to stay within it.
  check(consumed <= size && (f <= 0 || consumed == size));
  if (f > 0) roundTrip(sink2.pBuf, static_cast<std::size_t>(sink2.len));

  MemFile in2(const_cast<char*>(text), static_cast<long>(size), 0);
  DecodeBase64 filter;
  ZeroFile zero;
  // The parity of the size picks the flag, so both values get used across inputs.
  filter.doData(in2, size % 2 == 0, zero);
  // Results are ignored here; the calls look for crashes.
  isBase64Encoded(text, size, true);
  isBase64Encoded(text, size, false);

  // The stream reader, in uneven pieces and with a limit, then its length.
  for (unsigned long limit : {0ul, static_cast<unsigned long>(size / 2)}) {
    MemFile in3(const_cast<char*>(text), static_cast<long>(size), 0);
    Base64File b(&in3, 64, limit);
    unsigned char buf[300];
    // The request sizes run 1, 4, 13, 40, 121, 71 and so on. The remainder keeps them at 293 or
    // below, within the 300 bytes of buf.
    for (std::uint64_t ask = 1;; ask = ask * 3 % 293 + 1) {
      std::uint64_t got = 0;
      if (b.read(ask, buf, &got) != 0 || got == 0) break;
      check(got <= ask);
    }
    // Called after the reads, when the stream has already moved on, and followed by a jump to a
    // position from 0 to 10.
    b.length();
    b.set_pos(static_cast<std::int64_t>(size % 11));
  }
  return 0;
}
