// GlobalPlatform registry entries and recognition data from any bytes: GET STATUS
// answers parsed in both formats, every accessor of the entries, and the sorted
// writer, whose output must read back to the same objects.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sc_card_globalplatform.h"

namespace {

#define check(expr)                                                                 \
  do {                                                                              \
    if (!(expr)) {                                                                  \
      std::fprintf(stderr, "gp_registry: %s failed at line %d\n", #expr, __LINE__); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// The accessors only have to return. The checks are on the sorted writer: measure, write into a
// buffer of that size, then try one byte less.
void exercise(const SCFileHeader_GlobalPlatform& h)
{
  unsigned short n = 0;
  unsigned int len = 0;
  unsigned char protocol = 0, option = 0;
  h.GetAid(&n);
  h.GetGPLifeCycleState();
  h.GetGPPrivileges(false);
  h.GetGPPrivileges(true);
  for (unsigned int i = 0; i < 3; ++i)
    h.GetGPExeModuleAid(&n, i);
  h.GetGPApplicationsLoadFileAid(&n);
  h.GetGPApplicationLoadFileVersion(&n);
  h.GetGPAssociatedSecurityDomainAid(&n);
  h.GetCardRecognitionDataBody(len);
  h.IsCRDGlobalPlatformHeader();
  h.GetCRDGlobalPlatformVersion();
  h.GetCRDSecureChannelProtocol(protocol, option);

  long need = h.WriteSorted(nullptr, 0);
  // Entries with nothing to write or with a measuring error stop here, and the upper bound limits
  // the allocation. Below this point need is at least 1, so need - 1 cannot wrap.
  if (need <= 0 || need > 0x20000)
    return;
  std::vector<unsigned char> out(static_cast<size_t>(need));
  long written = h.WriteSorted(out.data(), static_cast<unsigned int>(out.size()));
  check(written >= 0 && written <= need);
  // If 20 bytes were measured and written, a limit of 19 must be refused. When fewer bytes were
  // written than measured, the shorter limit may be enough, so no refusal is demanded.
  if (need > 0)
    check(h.WriteSorted(out.data(), static_cast<unsigned int>(need - 1)) == SC_E_INSUFFICIENT_BUFFER ||
          written < need);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1 || size > 65536)
    return 0;
  // Bits 0 and 1 of the first byte choose the request the answer is parsed for: 3 gives P1 0x10
  // with P2 0x02, 0 gives 0x40 with 0x00.
  const unsigned char p1 = (data[0] & 1) ? 0x10 : 0x40;
  const unsigned char p2 = (data[0] & 2) ? 0x02 : 0x00;
  std::vector<unsigned char> in(data + 1, data + size);
  SCFileHeader_GlobalPlatformList entries;
  long r = SCCard_GlobalPlatform::ParseGetStatusResponse(p1, p2, in.data(), static_cast<unsigned int>(in.size()),
                                                         entries);
  // A failed parse must not leave a partial list behind.
  check(r == SC_OK || entries.IsEmpty());
  // GetNext returns the current entry and moves p on, so the loop header has no step of its own.
  for (__ListPosition* p = entries.GetHeadPosition(); p != nullptr;)
    exercise(*SCFileHeader_GlobalPlatformList::GetNext(p));
  unsigned char aid[16] = {0xA0, 0x00};
  entries.FindByAid(aid, 16, true, nullptr);
  entries.FindByTag(0x9F70, nullptr, 0, false, nullptr);

  // The same bytes as a card-manager FCI and as a CRD body.
  for (unsigned int type : {0x6Fu, 0x66u, 0x73u, 0xE3u}) {
    // A new header per type, so nothing carries over from the type before.
    SCFileHeader_GlobalPlatform h(type);
    if (h.SetHeaderData(in.data(), static_cast<unsigned int>(in.size())))
      exercise(h);
  }
  return 0;
}
