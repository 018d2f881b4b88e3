// SetCOS 4.4.1 headers: any FCI read, every getter and access kind, the rule,
// PIN-definition and key writers, and what is written reads back the same.
#include "fh_common.h"
#include "sc_fileheader_setcos441.h"

// Checks a parsed header, walks its access rules one at a time, then applies one writer and three
// setters and checks everything again. The walk is finished before the writers run, because rules
// was obtained from the header they change.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FhInput in;
  if (!fhSplit(data, size, &in))
    return 0;
  SCSecurityObjectInfo info = fhProfile();
  SCFileHeader_SetCOS441 h;
  h.Read(in.bytes, in.length);
  fhExercise(h, &info);
  unsigned short n = 0;
  const unsigned char* pins = h.GetPinDefinitions(&n);
  // Pointer and length must agree: a null pointer may only come with length 0.
  FH_CHECK(pins != nullptr || n == 0);
  unsigned short rulesLength = 0;
  const unsigned char* rules = h.GetAccessConditions(&rulesLength);
  if (rules != nullptr) {
    SCAccessInfo access;
    for (unsigned short at = 0; at < rulesLength;) {
      long used = h.AnalyseACCondition(rules + at, static_cast<unsigned short>(rulesLength - at), access);
      // Zero or an error ends the walk, as at could not move forward.
      if (used <= 0)
        break;
      // Tested before at advances, so the remaining length never goes below zero: with 10 bytes
      // and at 7, a rule may use at most 3.
      FH_CHECK(used <= rulesLength - at);
      at = static_cast<unsigned short>(at + used);
    }
  }
  fhRoundTrip(h);
  switch (in.pick % 7) {
  case 0: fhWriter([&] { return h.SetAccessConditions(in.templ, info); }); break;
  case 1: fhWriter([&] { return h.SetAccessConditionsForISF(in.templ, info); }); break;
  case 2:
    fhWriter([&] { return h.SetAccessConditionsForRSAKeyFile(in.templ, info, static_cast<unsigned short>(in.pick >> 4)); });
    break;
  case 3: fhWriter([&] { return h.SetPinDefinitions(in.templ); }); break;
  case 4: fhWriter([&] { return h.SetAccessConditionsForDir(in.templ, info); }); break;
  case 5: fhWriter([&] { return h.SetAccessConditionsForBinaryFile(in.templ, info); }); break;
  // Remainder 6 stores the input's own bytes, at most 64, as PIN definitions and as rules, so the
  // second round also meets malformed ones.
  default:
    h.SetPinDefinitions(in.bytes, static_cast<unsigned short>(in.length > 64 ? 64 : in.length));
    h.SetAccessConditions(in.bytes, static_cast<unsigned short>(in.length > 64 ? 64 : in.length));
    break;
  }
  // 13 bits, up to 8191, so most sizes are not usual key lengths.
  h.SetKeyBits(static_cast<unsigned int>(in.templ & 0x1FFF));
  h.SetType(static_cast<unsigned short>(in.templ >> 16 & 0x3FF));
  h.SetDirCapacity(static_cast<unsigned short>(in.templ >> 32));
  fhExercise(h, &info);
  fhRoundTrip(h);
  return 0;
}
