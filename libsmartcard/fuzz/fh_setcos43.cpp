// SetCOS 4.3 headers: any FCI read, every getter and access kind, the setters,
// and what is written reads back the same.
#include "fh_common.h"
#include "sc_fileheader_setcos43.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FhInput in;
  if (!fhSplit(data, size, &in))
    return 0;
  SCSecurityObjectInfo info = fhProfile();
  SCFileHeader_SetCOS43 h;
  if ((in.pick & 1) != 0)
    h.SetHeaderType(SC_FH_FCP);
  h.Read(in.bytes, in.length);
  fhExercise(h, &info);
  fhRoundTrip(h);
  fhWriter([&] { return h.SetAccessConditions(in.templ, info); });
  h.SetType(static_cast<unsigned short>(in.templ & 0x3FF));
  h.SetRecordInformation(static_cast<unsigned short>(in.templ >> 16 & 0x1FF), static_cast<unsigned short>(in.pick));
  h.SetLifeStatus(static_cast<SCFileLifeStatus>(static_cast<int>(in.pick % 8) - 1));
  fhExercise(h, &info);
  fhRoundTrip(h);
  return 0;
}
