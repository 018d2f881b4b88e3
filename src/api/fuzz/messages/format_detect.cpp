// Format detection over hostile bytes, each input tried from the start and
// after a prefix: a result is 0 with a known format, 59 or 89, and the
// stream is back where the detection began; the same for the CMS text
// envelope reader. The streaming envelope decoder gives the same DER for
// the input in one piece and in pieces of 1 to 16 bytes, and passes
// anything that is no envelope through unchanged.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "libut/MemFile.h"
#include "src/api/messages/formatdetect.h"
#include "tools/fuzz/roundtrip.h"

namespace {

void probe(const std::vector<char>& bytes, std::int64_t start)
{
  MemFile in(const_cast<char*>(bytes.data()), static_cast<long>(bytes.size()), 0, 0);
  FUZZ_CHECK(in.set_pos(start) == 0);
  SignatureFileFormat format = SIG_UNKNOWN;
  bool isBase64 = false;
  const int rc = getSignatureFormat(&in, &format, isBase64);
  FUZZ_CHECK(rc == 0 || rc == 59 || rc == 89);
  if (rc == 0)
    FUZZ_CHECK(format == SIG_SMIME || format == SIG_PKCS7_ENVELOPED_DATA || format == SIG_PKCS7_SIGNED_DATA ||
               format == SIG_DUD || format == SIG_ASIC || format == SIG_PDF || format == SIG_XML);
  FUZZ_CHECK(in.get_pos() == start);
  // The text envelope of CMS: DER out, or a clear answer; the stream stays.
  MemFile der;
  const int armour = cmsArmourToDer(&in, der);
  FUZZ_CHECK(armour == 0 || armour == 1 || armour == 59 || armour == 89);
  FUZZ_CHECK(armour != 1 || der.len > 0);
  FUZZ_CHECK(in.get_pos() == start);
}

// The input through the streaming decoder in pieces of `piece` bytes (0:
// whole): the DER, or false on a refusal.
bool streamed(const std::vector<char>& bytes, std::size_t piece, std::vector<unsigned char>& der, bool& armoured)
{
  CmsArmourDecoder decoder;
  std::vector<unsigned char> out;
  der.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = piece == 0 ? bytes.size() : std::min(piece, bytes.size() - at);
    const int rc = decoder.feed(p + at, n, out);
    FUZZ_CHECK(rc == 0 || rc == 89);
    if (rc != 0)
      return false;
    der.insert(der.end(), out.begin(), out.end());
    at += n;
  }
  armoured = decoder.armoured();
  const int rc = decoder.finish(out);
  FUZZ_CHECK(rc == 0 || rc == 89);
  der.insert(der.end(), out.begin(), out.end());
  FUZZ_CHECK(decoder.finish(out) == rc && out.empty());
  return rc == 0;
}

void stream(const std::vector<char>& bytes)
{
  std::vector<unsigned char> whole;
  bool armoured = false;
  const bool ok = streamed(bytes, 0, whole, armoured);
  if (ok && !armoured)
    FUZZ_CHECK(whole == std::vector<unsigned char>(bytes.begin(), bytes.end()));
  const std::size_t piece = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 16;
  std::vector<unsigned char> pieces;
  bool armouredAgain = false;
  FUZZ_CHECK(streamed(bytes, piece, pieces, armouredAgain) == ok);
  if (ok)
    FUZZ_CHECK(pieces == whole && armouredAgain == armoured);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 16))
    return 0;
  std::vector<char> bytes(data, data + size);
  probe(bytes, 0);
  std::vector<char> prefixed(3, 'x');
  prefixed.insert(prefixed.end(), bytes.begin(), bytes.end());
  probe(prefixed, 3);
  stream(bytes);
  return 0;
}
