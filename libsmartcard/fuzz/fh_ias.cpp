// IAS-ECC headers: any file header or SDO in every shape, every getter and
// access kind against an SE list that also holds the hostile header, the SE
// lookups, the rule writers for files, directories and SDOs, and what is
// written reads back the same.
#include <cstring>
#include <string>

#include "fh_common.h"
#include "sc_fileheader_ias.h"

namespace {

// Index 0 is the one type for which Read can be used below; the others always get their bytes
// through SetHeaderData.
const unsigned int kTypes[] = {SC_FH_FCP, 0x70,     0x4D, 0xBF9001, 0xBF8101,  0xBF8A01, 0xBFA001,
                               0xBFA101,  0xBFFB01, 0xA0, 0x7B,     0x7F48,    SC_FH_RAW, SC_FH_SEQUENCE};

// A pointer the header hands out lies inside its data. (Called with the
// pointer and its length already fetched: argument order is unspecified.)
void within(const SCFileHeader& h, const unsigned char* p, unsigned int n)
{
  // Null means that the object is absent, and n is then not looked at.
  if (p == nullptr)
    return;
  unsigned int total = 0;
  const unsigned char* data = h.GetHeaderData(&total);
  FH_CHECK(data != nullptr && p >= data && p + n <= data + total);
}

// Each getter overwrites n, so every pointer is checked before the next call.
void iasGetters(const SCFileHeader_IAS& h)
{
  unsigned int n = 0, tag = 0;
  h.GetHeaderObjectTag();
  h.IsSdoHeader();
  h.IsFileHeader();
  const unsigned char* p = h.GetSdoData(&tag, &n);
  within(h, p, n);
  p = h.GetSdoDocpData(&n);
  within(h, p, n);
  p = h.GetSdoDoupData(&n);
  within(h, p, n);
  // Each tag is asked for in both parts, DOCP and DOUP.
  for (unsigned int t : {0x80u, 0x84u, 0x9Au, 0x9Bu, 0xA1u, 0x81u, 0x98u, 0xA4u}) {
    p = h.GetSdoDocpDataObject(t, &n);
    within(h, p, n);
    p = h.GetSdoDoupDataObject(t, &n);
    within(h, p, n);
  }
  // These two getters report a 16-bit length, hence the separate variable.
  unsigned short m = 0;
  p = h.GetDataObject(0x82, &m);
  within(h, p, m);
  p = h.GetAccessConditions(&m);
  within(h, p, m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FhInput in;
  if (!fhSplit(data, size, &in))
    return 0;
  // The low seven bits wrap over the 14 types: pick 0x8F gives 15, then index 1, type 0x70. Bit 7
  // matters only for SC_FH_FCP, where it selects parsing by Read.
  SCFileHeader_IAS h(kTypes[(in.pick & 0x7F) % (sizeof kTypes / sizeof kTypes[0])]);
  if ((in.pick & 0x80) != 0 && h.GetHeaderType() == SC_FH_FCP)
    h.Read(in.bytes, in.length);
  else
    FH_CHECK(h.SetHeaderData(in.bytes, in.length));

  SCSecurityObjectInfo info = fhProfile();
  // The template's first byte, if all eight are present; a shorter template leaves the top bits
  // zero.
  info.admSecEnvRef = static_cast<unsigned char>(in.templ >> 56);
  // The list must be filled before the analysis and lookups below, which search it. The
  // well-formed entries come first and the copy of the input's header last.
  SCFileHeader_IAS::AddPinToSecEnvList(info.objects, 1, 0x01, 0x00, 0x00);
  SCFileHeader_IAS::AddPinToSecEnvList(info.objects, 2, 0x02, 0x00, 0x00);
  SCFileHeader_IAS::AddToSecEnvList(info.objects, 4, 0x03, 0x80, 0x0C, 0x00, 0x00);
  if (SCFileHeader* copy = h.Duplicate())
    info.objects.AddTail(copy);

  fhExercise(h, &info);
  iasGetters(h);
  // The cast to int gives the braced list a single element type, which the loop needs.
  for (unsigned short ref : {0xC001, 0xC081, 0x8003, 0x8083, 0x4001, static_cast<int>(in.templ & 0xFFFF)})
    SCFileHeader_IAS::GetSSERefFromSDORef(ref, info.objects);
  for (unsigned int scb = 0; scb < 0x100; ++scb) {
    unsigned short c = SCFileHeader_IAS::GetAccessCondRefFromScb(static_cast<unsigned char>(scb), info.objects);
    // Apart from 0 and 0xFF, a byte either comes back unchanged or becomes a reference whose top
    // three bits are 110 or 100: 0xC001 and 0x8003 both pass.
    if (scb != 0 && scb != 0xFF && c != scb)
      FH_CHECK((c & 0xE000) == 0xC000 || (c & 0xE000) == 0x8000);
  }
  const unsigned short ruleLength = static_cast<unsigned short>(in.length > 0xFFFF ? 0xFFFF : in.length);
  // Mode runs through 0 and then each single bit, 1, 2, 4 up to 0x80; the next shift gives 0x100
  // and ends the loop.
  for (unsigned int mode = 0; mode <= 0x80; mode = mode == 0 ? 1 : mode << 1) {
    std::basic_string<unsigned char> scbs;
    // On success there can't be more collected bytes than rule bytes. On failure, only mode 0
    // promises an empty result.
    if (SCFileHeader_IAS::parseAcCondition(static_cast<unsigned char>(mode), scbs, in.bytes, ruleLength))
      FH_CHECK(scbs.size() <= ruleLength);
    else
      FH_CHECK(mode != 0 || scbs.empty());
  }
  fhRoundTrip(h);

  // Bits 4 and 5 also take part in the type index, so type and writer are linked: pick 0x10 gives
  // type 0x4D with the SDO writer.
  switch (in.pick >> 4 & 3) {
  case 0: fhWriter([&] { return h.SetAccessConditions(in.templ, info); }); break;
  case 1: fhWriter([&] { return h.SetAccessConditionsForSDO(in.templ, info); }); break;
  case 2: fhWriter([&] { return h.SetAccessConditionsForDir(in.templ, info); }); break;
  default: fhWriter([&] { return h.SetAccessConditionsForBinaryFile(in.templ, info); }); break;
  }
  fhExercise(h, &info);
  iasGetters(h);
  fhRoundTrip(h);

  const unsigned char se = static_cast<unsigned char>(in.templ >> 48);
  unsigned char body[40];
  // A null target only returns the size. It is checked against body before the second call writes,
  // and that call must report the same size.
  unsigned int n = SCFileHeader_IAS::BuildSdoSseAtData(nullptr, se, 0x08, 0, se, 0, 0);
  FH_CHECK(n <= sizeof body);
  FH_CHECK(SCFileHeader_IAS::BuildSdoSseAtData(body, se, 0x08, 0, se, 0, 0) == n);
  // Once this succeeds, the header must hold readable SDO data and report type 700.
  if (h.SetSdoSseAtData(static_cast<unsigned char>(in.templ), 0x80, 0x0C, 0, 0, se)) {
    unsigned int tag = 0, length = 0;
    FH_CHECK(h.GetSdoData(&tag, &length) != nullptr && h.GetType() == 700);
  }
  // Ten bits cover 0 to 1023, so SDO types such as 700 can be set on any header.
  h.SetType(static_cast<unsigned short>(in.templ >> 32 & 0x3FF));
  fhExercise(h, &info);
  fhRoundTrip(h);
  // 100 is added after the mask, giving algorithm values from 100 to 355.
  SCFileHeader_IAS::LookupSmIasAlgorithm(static_cast<SCAlgorithm>(in.templ >> 40 & 0xFF) + 100,
                                         static_cast<unsigned int>(in.pick & 0x3F));
  return 0;
}
