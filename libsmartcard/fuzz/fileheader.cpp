// File control parameters from a card: any bytes are read, every accessor and
// setter runs on them, and what is written reads back to the same header.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "sc_errors.h"
#include "sc_fileheader.h"

namespace {

// A broken promise names itself before it aborts.
#define check(expr)                                                          \
  do {                                                                       \
    if (!(expr)) {                                                           \
      std::fprintf(stderr, "fileheader: %s failed at line %d\n", #expr, __LINE__); \
      std::abort();                                                          \
    }                                                                        \
  } while (0)

void exercise(SCFileHeader& h)
{
  unsigned short n = 0, a = 0, b = 0;
  h.GetFid();
  h.GetType();
  h.GetSize();
  h.GetShortFid();
  h.GetContentType();
  h.GetRecordInformation(&a, &b);
  h.GetLifeStatus();
  h.GetAid(&n);
  h.GetAccessConditions(&n);
  h.IsDirFile();
  h.IsBinaryFile();
  h.IsRecordFile();
  h.IsKeyFile();
  h.GetHeaderSize();
  for (unsigned int tag : {0x80u, 0x81u, 0x82u, 0x83u, 0x84u, 0x85u, 0x86u, 0x88u, 0x8Au, 0xA5u, 0x5F20u}) {
    const unsigned char* v = h.GetDataObject(tag, &n);
    check(v != nullptr || n == 0);
    h.GetDataObjectLength(tag);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 4096)
    return 0;
  SCFileHeader h(SC_FH_FCP);
  check(h.Read(data, static_cast<unsigned int>(size)) == SC_OK);
  exercise(h);

  // Written and read again: the same header.
  long need = h.Write(nullptr, 0);
  check(need >= 0);
  unsigned char* out = new unsigned char[static_cast<size_t>(need) + 1];
  check(h.Write(out, static_cast<unsigned int>(need)) == need);
  if (need > 0)
    check(h.Write(out, static_cast<unsigned int>(need - 1)) == SC_E_INSUFFICIENT_BUFFER);
  SCFileHeader again(SC_FH_FCP);
  check(again.Read(out, static_cast<unsigned int>(need)) == SC_OK);
  if (h.GetHeaderType() != SC_FH_SEQUENCE)
    check(again.GetHeaderType() == h.GetHeaderType());
  check(again.CompareTo(out, static_cast<unsigned int>(need)) || need == 0);
  delete[] out;

  SCFileHeader* copy = h.Duplicate();
  if (copy != nullptr) {
    check(copy->CompareTo(&h) || h.GetHeaderSize() == 0);
    SCFileHeader::Destroy(copy);
  }

  // Setters on what the card sent, then the accessors once more.
  const unsigned char aid[] = {0xA0, 0x00, 0x00, 0x00, 0x63};
  size_t half = size / 2;
  h.SetFid(0x5015);
  h.SetShortFid(3);
  h.SetSize(0x1234);
  h.SetType(SC_FT_LINEAR_FIXED);
  h.SetRecordInformation(0x20, 300);
  h.SetLifeStatus(SC_FLS_DEACTIVATED);
  const bool aidSet = h.SetAid(aid, sizeof aid);
  h.SetAccessConditions(data, static_cast<unsigned short>(half > 0xFFFF ? 0xFFFF : half));
  if (aidSet) {
    // A setter of another object may not have broken what SetAid wrote.
    unsigned short n = 0;
    const unsigned char* got = h.GetAid(&n);
    check(got != nullptr && n == sizeof aid && std::memcmp(got, aid, n) == 0);
  }
  h.DeleteDataObject(0x83);
  h.DeleteDataObject(size > 0 ? data[0] : 0x80);
  exercise(h);
  return 0;
}
