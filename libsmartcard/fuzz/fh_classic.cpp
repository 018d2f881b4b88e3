// ClassIC headers: any FCP/FCI read, every getter and access kind (also every
// access byte alone), the rule writers, and what is written reads back the same.
#include "fh_common.h"
#include "sc_fileheader_classic.h"

// Takes one header through two rounds of getters, access analysis and round trip: first as read
// from the input, then after a rule writer and setters have changed it. The result of Read is
// ignored on purpose, since a header that failed to read must still answer every getter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FhInput in;
  if (!fhSplit(data, size, &in))
    return 0;
  SCSecurityObjectInfo info = fhProfile();
  SCFileHeader_ClassIC h((in.pick & 1) != 0 ? SC_FH_FCP : SC_FH_FCI);
  h.Read(in.bytes, in.length);
  fhExercise(h, &info);
  fhRoundTrip(h);
  // Bit 7 gates the sweep over all 256 references, with and without a profile, so that other
  // inputs stay quick.
  if ((in.pick & 0x80) != 0) {
    for (unsigned int ref = 0; ref < 0x100; ++ref) {
      SCAccessInfo access;
      SCFileHeader_ClassIC::AnalyseACCondition(static_cast<unsigned char>(ref), access, &info);
      SCFileHeader_ClassIC::AnalyseACCondition(static_cast<unsigned char>(ref), access, nullptr);
    }
  }
  // Counted as int, because an enum has no built-in increment.
  for (int perm = SCFileHeader_ClassIC::PERM_READ; perm <= SCFileHeader_ClassIC::PERM_DELETE; ++perm)
    fhWriter([&] {
      return static_cast<long>(SCFileHeader_ClassIC::GetObjRefFromPermissionTempl(
        static_cast<SCFileHeader_ClassIC::PermType>(perm), in.templ, info));
    });
  // The shift binds tighter than the mask, so bits 1 and 2 decide: pick 5 gives 2, the binary file
  // writer.
  switch (in.pick >> 1 & 3) {
  case 0: fhWriter([&] { return h.SetAccessConditions(in.templ, info); }); break;
  case 1: fhWriter([&] { return h.SetAccessConditionsForDir(in.templ, info); }); break;
  case 2: fhWriter([&] { return h.SetAccessConditionsForBinaryFile(in.templ, info); }); break;
  default: fhWriter([&] { return h.SetAccessConditionsForRecordFile(in.templ, info); }); break;
  }
  h.SetType(static_cast<unsigned short>(in.templ >> 40 & 7));
  // Nine bits reach 511, beyond what one byte can hold.
  h.SetRecordInformation(static_cast<unsigned short>(in.templ >> 16 & 0x1FF), 0);
  h.SetDirCapacity(static_cast<unsigned short>(in.templ >> 32));
  fhExercise(h, &info);
  fhRoundTrip(h);
  return 0;
}
