// In-place BER-TLV edits of IAS-ECC headers at arbitrary positions and lengths:
// the static edit measures and writes the same result whatever the buffer, the
// member edit stores exactly that result or leaves the header as it was, and an
// SDO part edit either stores the object where the part lookup finds it or
// changes nothing.
#include <cstring>
#include <vector>

#include "fh_common.h"
#include "bertlv.h"
#include "sc_fileheader_ias.h"

namespace {

const unsigned int kTags[] = {0, 0x80, 0x84, 0x8C, 0xA0, 0xA1, 0xA5, 0x7B, 0x7F49, 0x7F48, 0x5F20, 0xBF9001, 0x70};
const unsigned int kTypes[] = {0xBF9001, 0xBF8101, 0xBFA001, 0xBFFB02, 0x70, 0x4D, SC_FH_FCP, 0xA0, SC_FH_SEQUENCE};

// The bytes are a sequence of definite-length objects that fills them.
bool topLevelWellFormed(const unsigned char* p, size_t n)
{
  size_t at = 0;
  while (at < n) {
    unsigned int tag = 0;
    uint64_t length = 0;
    size_t h = asnBerTlvReadHeader(p + at, n - at, &tag, &length);
    if (h == 0 || length == SC_TLV_INDEFINITE || length > n - at - h)
      return false;
    at += h + static_cast<size_t>(length);
  }
  return true;
}

std::vector<unsigned char> dataOf(const SCFileHeader& h)
{
  unsigned int n = 0;
  const unsigned char* p = h.GetHeaderData(&n);
  return p != nullptr ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
}

unsigned int position(const uint8_t* p)
{
  unsigned int v = static_cast<unsigned int>(p[0]) << 8 | p[1];
  return v == 0xFFFF ? 0xFFFFFFFFu : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 7 || size > 4096)
    return 0;
  const unsigned char pick = data[0];
  const unsigned int pos = position(data + 1);
  const unsigned int repl = position(data + 3);
  const unsigned int tag = kTags[data[5] % (sizeof kTags / sizeof kTags[0])];
  size_t editLength = data[6];
  const unsigned char* rest = data + 7;
  size_t restLength = size - 7;
  if (editLength > restLength)
    editLength = restLength;
  const unsigned char* edit = (pick & 1) != 0 ? nullptr : rest;
  const unsigned char* src = rest + editLength;
  const unsigned int srcLength = static_cast<unsigned int>(restLength - editLength);
  const unsigned int dataLength = static_cast<unsigned int>(editLength);

  // The static form: the full length whatever the buffer; what fits is the
  // same prefix, nothing is written beyond the buffer.
  const unsigned int full =
    SCFileHeader_IAS::UpdateObjectData(nullptr, 0, src, srcLength, pos, repl, tag, edit, dataLength);
  std::vector<unsigned char> result;
  if (full != 0) {
    FH_CHECK(full <= srcLength + dataLength + 8 + 4 * 65);
    result.assign(full + 8, 0xA5);
    FH_CHECK(SCFileHeader_IAS::UpdateObjectData(result.data(), full, src, srcLength, pos, repl, tag, edit,
                                                dataLength) == full);
    for (size_t i = full; i < result.size(); ++i)
      FH_CHECK(result[i] == 0xA5);
    result.resize(full);
    FH_CHECK(topLevelWellFormed(result.data(), result.size()));
    const unsigned int small = full / 2;
    std::vector<unsigned char> part(small + 8, 0x5A);
    FH_CHECK(SCFileHeader_IAS::UpdateObjectData(part.data(), small, src, srcLength, pos, repl, tag, edit,
                                                dataLength) == full);
    FH_CHECK(std::memcmp(part.data(), result.data(), small) == 0);
    for (size_t i = small; i < part.size(); ++i)
      FH_CHECK(part[i] == 0x5A);
  }

  // The member form over the same bytes stores that result, or nothing.
  const unsigned int type = kTypes[(pick >> 1) % (sizeof kTypes / sizeof kTypes[0])];
  {
    SCFileHeader_IAS h(type);
    FH_CHECK(h.SetHeaderData(src, srcLength));
    const std::vector<unsigned char> before = dataOf(h);
    const bool ok = h.UpdateObjectData(pos, repl, tag, edit, dataLength);
    if (!ok)
      FH_CHECK(dataOf(h) == before);
    else if (full != 0)
      FH_CHECK(dataOf(h) == result);
    else
      FH_CHECK(dataOf(h).empty());
    if (full != 0)
      FH_CHECK(ok);
  }

  // A part edit of an SDO: stored where the part lookup finds it, or nothing.
  {
    SCFileHeader_IAS h(type);
    FH_CHECK(h.SetHeaderData(src, srcLength));
    const std::vector<unsigned char> before = dataOf(h);
    const unsigned int container = (pick & 0x80) != 0 ? 0xA0 : SCFileHeader_IAS::GetDoupTagBySdoTag(type);
    const unsigned int child = tag != 0 ? tag : 0x80;
    const unsigned char* value = edit != nullptr ? edit : rest;
    const bool ok = container != 0 && h.SetSdoDataObject(container, child, value, dataLength);
    if (!ok) {
      FH_CHECK(dataOf(h) == before);
    } else if (SCFileHeader_IAS::IsSdoTag(type)) {
      unsigned int n = 0;
      const unsigned char* p = container == 0xA0 ? h.GetSdoDocpDataObject(child, &n)
                                                 : h.GetSdoDoupDataObject(child, &n);
      FH_CHECK(p != nullptr && n == dataLength && (n == 0 || std::memcmp(p, value, n) == 0));
    }
    fhGetters(h);
  }
  return 0;
}
