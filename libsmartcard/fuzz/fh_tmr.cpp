// TMR directory entries: any bytes read as an entry, every getter and access
// kind, the writers, the file list, and what is written reads back the same.
#include "fh_common.h"
#include "sc_fileheader_tmr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FhInput in;
  if (!fhSplit(data, size, &in))
    return 0;
  SCSecurityObjectInfo info = fhProfile();
  SCFileHeader_TMR h;
  long r = h.Read(in.bytes, in.length);
  FH_CHECK(r == 4 || (r == SC_E_INVALID_DATA_FORMAT && in.length < 4));
  fhExercise(h, &info);
  fhRoundTrip(h);
  h.SetAccessConditions(in.bytes, static_cast<unsigned short>(in.length > 2 ? 2 : in.length));
  fhWriter([&] { return h.SetAccessConditions(in.templ, info); });
  h.SetType(static_cast<unsigned short>(in.templ & 0x3FF));
  h.SetSize(static_cast<unsigned short>(in.templ >> 16));
  h.SetFid(static_cast<unsigned short>(in.templ >> 32));
  h.SetLifeStatus(static_cast<SCFileLifeStatus>(static_cast<int>(in.pick % 8) - 1));
  fhExercise(h, &info);
  fhRoundTrip(h);

  SCFileHeader_TMR::TmrFileList list;
  for (unsigned int at = 0; at + 4 <= in.length && at < 64; at += 4) {
    list.UpdateOrAddNewTail(in.bytes + at);
    list.AddNewTail(in.bytes + at);
  }
  SCFileHeader_TMR::TmrFileList copy;
  copy.AppendListCopy(list);
  FH_CHECK(copy.GetCount() == list.GetCount());
  if (in.length > 0) {
    const std::uint32_t id = in.bytes[0];
    while (copy.DeleteById(id)) {
    }
    FH_CHECK(copy.FindById(id) == nullptr);
  }
  return 0;
}
