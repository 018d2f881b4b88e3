// Shared by the per-dialect header fuzz targets. An input is one pick byte, an
// eight-byte access template and then the bytes the card sent. Everything here
// is file-local to each target (anonymous namespace), as the replay driver links
// every target into one program.
#ifndef LIBSMARTCARD_FUZZ_FH_COMMON_H
#define LIBSMARTCARD_FUZZ_FH_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ZirizException.h"
#include "sc_buffer.h"
#include "sc_errors.h"
#include "sc_fileheader.h"

namespace {

#define FH_CHECK(expr)                                                                   \
  do {                                                                                   \
    if (!(expr)) {                                                                       \
      std::fprintf(stderr, "%s: %s failed at line %d\n", __FILE__, #expr, __LINE__);    \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

struct FhInput {
  unsigned char pick = 0;
  unsigned long long templ = 0;
  const unsigned char* bytes = nullptr;
  unsigned int length = 0;
};

inline bool fhSplit(const uint8_t* data, size_t size, FhInput* in)
{
  if (size < 1 || size > 4096)
    return false;
  in->pick = data[0];
  size_t at = 1;
  for (; at < size && at < 9; ++at)
    in->templ = (in->templ << 8) | data[at];
  in->bytes = data + at;
  in->length = static_cast<unsigned int>(size - at);
  return true;
}

// A profile with every reference set; the IAS-ECC rule writers find SEs for the
// user PIN, the SO PIN and the system key in its list.
inline SCSecurityObjectInfo fhProfile()
{
  SCSecurityObjectInfo info(0x01, 0x02, 0x04);
  info.extAuthKeyRef = 0x03;
  info.admObjectRef = 0x10;
  info.userOrAdmObjectRef = 0x12;
  info.userPukRef = 0x05;
  info.soPukRef = 0x06;
  return info;
}

// Every getter; each result stays inside what the header holds.
inline void fhGetters(const SCFileHeader& h)
{
  unsigned short n = 0, a = 0, b = 0;
  h.GetFid();
  h.GetType();
  h.GetSize();
  h.GetShortFid();
  h.GetContentType();
  h.GetRecordInformation(&a, &b);
  h.GetLifeStatus();
  unsigned int total = 0;
  const unsigned char* data = h.GetHeaderData(&total);
  FH_CHECK(data != nullptr || total == 0);
  const unsigned char* p = h.GetAid(&n);
  FH_CHECK(p != nullptr || n == 0);
  if (p != nullptr && data != nullptr && p >= data && p < data + total)
    FH_CHECK(p + n <= data + total);
  p = h.GetAccessConditions(&n);
  FH_CHECK(p != nullptr || n == 0);
  if (p != nullptr && data != nullptr && p >= data && p < data + total)
    FH_CHECK(p + n <= data + total);
  h.GetDirCapacity(&n);
  h.GetKeyBits();
  h.IsKeyFile();
  h.IsDirFile();
  h.IsBinaryFile();
  h.IsRecordFile();
  h.GetHeaderSize();
  h.DoesHeaderContainsTlvObjects();
  unsigned long long t = 0;
  h.GetAccessConditions(&t);
  for (unsigned int r = 0; r < 0x100; r += 0x11) {
    h.IsPinReferencePresent(static_cast<unsigned char>(r));
    h.IsKeyReferencePresent(static_cast<unsigned char>(r));
  }
}

// Every access kind, with no profile and with the given one.
inline void fhAnalyse(const SCFileHeader& h, const SCSecurityObjectInfo* info)
{
  for (std::uint32_t kind = SC_AK_READ; kind <= SC_AK_PSO + 1; ++kind) {
    for (const SCSecurityObjectInfo* i : {static_cast<const SCSecurityObjectInfo*>(nullptr), info}) {
      SCAccessInfo access;
      access.operation = kind;
      access.AddCondition(0x1234);
      long r = h.AnalyseAccessConditions(access, i);
      FH_CHECK(access.count >= 0 && access.count <= access.capacity);
      if (r != 0)
        FH_CHECK(r == SC_W_INVALID_FILEHDR_FORMAT || r == SC_E_UNSUPPORTED_FEATURE || (r & 0xE000000000000000) != 0);
    }
  }
}

inline void fhExercise(const SCFileHeader& h, const SCSecurityObjectInfo* info)
{
  fhGetters(h);
  fhAnalyse(h, info);
}

// Written, read by a fresh header of the same dialect (`reader`, or one the
// header creates) and written again: the output of a header's own Write reads
// back to the same bytes.
inline void fhRoundTrip(const SCFileHeader& h, SCFileHeader* reader = nullptr)
{
  std::unique_ptr<SCFileHeader, void (*)(SCFileHeader*)> fresh(
    reader != nullptr ? reader : h.Create(h.GetHeaderType() == SC_FH_FCP), SCFileHeader::Destroy);
  long need = h.Write(nullptr, 0);
  if (need < 0)
    return;
  std::vector<unsigned char> out(static_cast<size_t>(need) + 1);
  FH_CHECK(h.Write(out.data(), static_cast<unsigned int>(need)) == need);
  if (need > 0)
    FH_CHECK(h.Write(out.data(), static_cast<unsigned int>(need - 1)) == SC_E_INSUFFICIENT_BUFFER);
  if (!fresh || need == 0)
    return;
  fresh->SetHeaderType(h.GetHeaderType());
  if (fresh->Read(out.data(), static_cast<unsigned int>(need)) < 0)
    return;
  // Bytes kept raw or as a plain sequence may hold long-form lengths that a
  // read makes minimal; what is read from a header's own output writes back
  // unchanged.
  if (h.GetHeaderType() != SC_FH_RAW && h.GetHeaderType() != SC_FH_SEQUENCE)
    FH_CHECK(fresh->CompareTo(out.data(), static_cast<unsigned int>(need)));
  long again = fresh->Write(nullptr, 0);
  if (again <= 0)
    return;
  std::vector<unsigned char> second(static_cast<size_t>(again));
  FH_CHECK(fresh->Write(second.data(), static_cast<unsigned int>(again)) == again);
  std::unique_ptr<SCFileHeader, void (*)(SCFileHeader*)> third(fresh->Create(false), SCFileHeader::Destroy);
  if (third) {
    third->SetHeaderType(fresh->GetHeaderType());
    if (third->Read(second.data(), static_cast<unsigned int>(again)) >= 0)
      FH_CHECK(third->CompareTo(second.data(), static_cast<unsigned int>(again)));
  }
  std::unique_ptr<SCFileHeader, void (*)(SCFileHeader*)> copy(h.Duplicate(), SCFileHeader::Destroy);
  if (copy)
    FH_CHECK(copy->Write(nullptr, 0) == need);
}

// A rule writer: a template the caller may not ask for raises the assertion
// exception, which is a report, not a fault.
template <typename F> long fhWriter(F&& write)
{
  try {
    return write();
  } catch (const ZirizException&) {
    return -1;
  }
}

}  // namespace

#endif
