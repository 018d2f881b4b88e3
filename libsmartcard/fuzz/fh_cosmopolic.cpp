// CosmopolIC headers: any FCP/FCI read, every getter and access kind (also every
// access byte alone), the rule writers, and what is written reads back the same.
#include "fh_common.h"
#include "sc_fileheader_cosmopolic.h"

// Checks the header as read, then changes it with one rule writer and three setters and checks it
// again. Bit 0 of the pick chooses FCP or FCI, bits 1 to 3 the writer, and bit 7 the sweep over
// all access bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FhInput in;
  if (!fhSplit(data, size, &in))
    return 0;
  SCSecurityObjectInfo info = fhProfile();
  const bool fcp = (in.pick & 1) != 0;
  SCFileHeader_CosmopolIC h(fcp);
  h.Read(in.bytes, in.length);
  fhExercise(h, &info);
  fhRoundTrip(h);
  if ((in.pick & 0x80) != 0) {
    for (unsigned int b = 0; b < 0x100; ++b) {
      SCAccessInfo access;
      SCFileHeader_CosmopolIC::AnalyseACCondition(static_cast<unsigned char>(b), access);
      // Whatever the byte, the number of conditions must stay within the capacity of access.
      FH_CHECK(access.count >= 0 && access.count <= access.capacity);
    }
  }
  switch (in.pick >> 1 & 7) {
  case 0: fhWriter([&] { return h.SetAccessConditions(in.templ, info); }); break;
  case 1: fhWriter([&] { return h.SetAccessConditionsForDir(in.templ, info); }); break;
  case 2: fhWriter([&] { return h.SetAccessConditionsForBinaryFile(in.templ, info); }); break;
  case 3: fhWriter([&] { return h.SetAccessConditionsForRecordFile(in.templ, info); }); break;
  // Values 4 to 7 all come here, and bits 4 and 5 give the key file argument: pick 0x2A has writer
  // value 5 and argument 2.
  default:
    fhWriter([&] { return h.SetAccessConditionsForKeyFile(in.templ, info, static_cast<unsigned short>(in.pick >> 4 & 3)); });
    break;
  }
  h.SetType(static_cast<unsigned short>(in.templ >> 40 & 0xFF));
  h.SetDirCapacity(static_cast<unsigned short>(in.templ >> 32 & 0xFF));
  // 17 bits reach 131071, past the 16-bit range.
  h.SetKeyBits(static_cast<unsigned int>(in.templ >> 16 & 0x1FFFF));
  fhExercise(h, &info);
  fhRoundTrip(h);
  return 0;
}
