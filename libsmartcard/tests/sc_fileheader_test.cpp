// File control parameters: reading FCP, FCI, plain and malformed answers, the
// typed accessors and setters, writing back, copies, comparison and the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_reader.h"
#include "sc_buffer.h"
#include "sc_fileheader.h"

namespace {

using scripted::hex;
using scripted::toHex;

std::string written(const SCFileHeader& h)
{
  unsigned char buffer[1024];
  long n = h.Write(buffer, sizeof buffer);
  return n < 0 ? "error" : toHex(buffer, static_cast<size_t>(n));
}

std::string dataOf(const SCFileHeader& h)
{
  unsigned int n = 0;
  const unsigned char* p = h.GetHeaderData(&n);
  return p != nullptr ? toHex(p, n) : "";
}

struct ReadCase {
  const char* name;
  const char* input;
  std::uint32_t type;
  const char* data;
  unsigned short fid, size, type2;
  unsigned char sfi;
  SCFileLifeStatus life;
};

const ReadCase kReads[] = {
  {"FCP with a one-byte FID", "62 03 83 01 3F", 0x62, "83 01 3F", 0, 0, 0, 0, SC_FLS_UNKNOWN},
  {"objects without a template", "83 02 3F 00 8A 01 05", 0, "83 02 3F 00 8A 01 05", 0x3F00, 0, 0, 0, SC_FLS_ACTIVATED},
  {"object longer than the input", "62 05 83 02 3F", SC_FH_RAW, "62 05 83 02 3F", 0, 0, 0, 0, SC_FLS_UNKNOWN},
  {"FCI of a transparent EF", "6F 11 82 01 01 83 02 50 15 80 02 01 00 88 01 A8 8A 01 05", 0x6F,
   "82 01 01 83 02 50 15 80 02 01 00 88 01 A8 8A 01 05", 0x5015, 0x100, 2, 0x15, SC_FLS_ACTIVATED},
  {"size from 81 when 80 is absent", "62 07 81 01 40 82 02 38 00", 0x62, "81 01 40 82 02 38 00", 0, 0x40, 1, 0,
   SC_FLS_UNKNOWN},
  {"three-byte size is no size", "62 05 80 03 01 02 03", 0x62, "80 03 01 02 03", 0, 0, 0, 0, SC_FLS_UNKNOWN},
  {"empty template", "62 00", 0x62, "", 0, 0, 0, 0, SC_FLS_UNKNOWN},
  {"nothing at all", "", SC_FH_RAW, "", 0, 0, 0, 0, SC_FLS_UNKNOWN},
  {"one byte", "62", SC_FH_RAW, "62", 0, 0, 0, 0, SC_FLS_UNKNOWN},
  {"trailing garbage after objects", "83 02 3F 00 FF", SC_FH_RAW, "83 02 3F 00 FF", 0, 0, 0, 0, SC_FLS_UNKNOWN},
  {"indefinite length kept raw", "62 80 83 02 3F 00 00 00", SC_FH_RAW, "62 80 83 02 3F 00 00 00", 0, 0, 0, 0,
   SC_FLS_UNKNOWN},
  {"primitive type: no objects inside", "83 02 3F 00", 0x83, "3F 00", 0, 0, 0, 0, SC_FLS_UNKNOWN},
  {"SFI from the FID when 88 is absent", "62 04 83 02 50 15", 0x62, "83 02 50 15", 0x5015, 0, 0, 0x15, SC_FLS_UNKNOWN},
  {"empty 88 means no SFI", "62 06 83 02 50 15 88 00", 0x62, "83 02 50 15 88 00", 0x5015, 0, 0, 0, SC_FLS_UNKNOWN},
  {"nested objects are not top level", "62 06 A5 04 83 02 3F 00", 0x62, "A5 04 83 02 3F 00", 0, 0, 0, 0,
   SC_FLS_UNKNOWN},
};

class HeaderRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HeaderRead, TypeDataAndAccessors)
{
  const ReadCase& c = GetParam();
  SCFileHeader h(SC_FH_FCP);
  scripted::Bytes in = hex(c.input);
  ASSERT_EQ(h.Read(in.data(), static_cast<unsigned int>(in.size())), SC_OK);
  EXPECT_EQ(h.GetHeaderType(), c.type);
  EXPECT_EQ(dataOf(h), c.data);
  EXPECT_EQ(h.GetFid(), c.fid);
  EXPECT_EQ(h.GetSize(), c.size);
  EXPECT_EQ(h.GetType(), c.type2);
  EXPECT_EQ(h.GetShortFid(), c.sfi);
  EXPECT_EQ(h.GetLifeStatus(), c.life);
  // Written back it is the input again, whatever its form.
  EXPECT_EQ(written(h), toHex(in));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderRead, ::testing::ValuesIn(kReads),
                         [](const ::testing::TestParamInfo<ReadCase>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

TEST(FileHeader, FileTypesAndContentTypes)
{
  struct Case {
    unsigned char descriptor;
    unsigned short type, content;
    bool dir, binary, record;
  } cases[] = {
    {0x38, 1, 1, true, false, false},   {0x78, 1, 1, true, false, false},  {0x01, 2, 2, false, true, false},
    {0x41, 2, 2, false, true, false},   {0x02, 3, 3, false, false, true},  {0x03, 3, 3, false, false, true},
    {0x04, 4, 4, false, false, true},   {0x05, 4, 4, false, false, true},  {0x06, 5, 5, false, false, true},
    {0x07, 5, 5, false, false, true},   {0x39, 6, 6, false, false, false}, {0x3A, 7, 7, false, false, false},
    {0x0A, 900, 3, false, false, true}, {0x0F, 900, 5, false, false, true}, {0x10, 0, 0, false, false, false},
    {0x00, 0, 2, false, false, false},
  };
  for (const auto& c : cases) {
    SCFileHeader h(SC_FH_FCP);
    ASSERT_TRUE(h.SetDataObject(0x82, &c.descriptor, 1));
    EXPECT_EQ(h.GetType(), c.type) << int(c.descriptor);
    EXPECT_EQ(h.GetContentType(), c.content) << int(c.descriptor);
    EXPECT_EQ(h.IsDirFile(), c.dir) << int(c.descriptor);
    EXPECT_EQ(h.IsBinaryFile(), c.binary) << int(c.descriptor);
    EXPECT_EQ(h.IsRecordFile(), c.record) << int(c.descriptor);
    EXPECT_FALSE(h.IsKeyFile());
  }
}

TEST(FileHeader, LifeStatusReadOrderAndWrites)
{
  struct Case {
    unsigned char byte;
    SCFileLifeStatus status;
  } reads[] = {{0x01, SC_FLS_CREATION}, {0x03, SC_FLS_INITIALISATION}, {0x05, SC_FLS_ACTIVATED},
               {0x07, SC_FLS_ACTIVATED}, {0x0F, SC_FLS_ACTIVATED},     {0x04, SC_FLS_DEACTIVATED},
               {0x06, SC_FLS_DEACTIVATED}, {0xC0, SC_FLS_TERMINATION},  {0xC5, SC_FLS_ACTIVATED},
               {0x02, SC_FLS_UNKNOWN},   {0x00, SC_FLS_UNKNOWN}};
  for (const auto& c : reads) {
    SCFileHeader h(SC_FH_FCP);
    h.SetDataObject(0x8A, &c.byte, 1);
    EXPECT_EQ(h.GetLifeStatus(), c.status) << int(c.byte);
  }
  SCFileHeader h(SC_FH_FCP);
  ASSERT_TRUE(h.SetLifeStatus(SC_FLS_TERMINATION));
  EXPECT_EQ(written(h), "62 03 8A 01 0F");
  EXPECT_EQ(h.GetLifeStatus(), SC_FLS_ACTIVATED);  // 0F reads back as activated
  ASSERT_TRUE(h.SetLifeStatus(SC_FLS_DEACTIVATED));
  EXPECT_EQ(written(h), "62 03 8A 01 06");
  EXPECT_TRUE(h.SetLifeStatus(SC_FLS_DEACTIVATED));
  EXPECT_FALSE(h.SetLifeStatus(static_cast<SCFileLifeStatus>(6)));
  EXPECT_FALSE(h.SetLifeStatus(SC_FLS_UNKNOWN));
  ASSERT_TRUE(h.SetLifeStatus(SC_FLS_DEFAULT));
  EXPECT_EQ(written(h), "62 03 8A 01 07");
}

TEST(FileHeader, SettersBuildAndRebuild)
{
  SCFileHeader h(SC_FH_FCP);
  ASSERT_TRUE(h.SetFid(0x5015));
  unsigned char small[16];
  EXPECT_EQ(h.Write(small, sizeof small), 6);
  EXPECT_EQ(toHex(small, 6), "62 04 83 02 50 15");
  EXPECT_EQ(h.Write(nullptr, 0), 6);
  EXPECT_EQ(h.Write(small, 5), SC_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(h.GetShortFid(), 0x15);
  ASSERT_TRUE(h.SetShortFid(3));
  EXPECT_EQ(dataOf(h), "83 02 50 15 88 01 18");
  EXPECT_FALSE(h.SetShortFid(0x20));
  ASSERT_TRUE(h.SetShortFid(0));
  EXPECT_EQ(dataOf(h), "83 02 50 15 88 00");
  ASSERT_TRUE(h.SetSize(0x1234));
  ASSERT_TRUE(h.SetType(SC_FT_TRANSPARENT));
  EXPECT_EQ(dataOf(h), "83 02 50 15 88 00 81 02 12 34 82 01 01");
  // A value of another length rebuilds around the object, in place.
  const unsigned char aid[] = {0xA0, 0x00, 0x00, 0x00, 0x63};
  ASSERT_TRUE(h.SetAid(aid, 5));
  ASSERT_TRUE(h.SetDataObject(0x83, aid, 3));
  EXPECT_EQ(dataOf(h), "83 03 A0 00 00 88 00 81 02 12 34 82 01 01 84 05 A0 00 00 00 63");
  // A value taken from the header itself.
  unsigned short n = 0;
  const unsigned char* own = h.GetAid(&n);
  ASSERT_TRUE(h.SetDataObject(0x85, own, n));
  EXPECT_EQ(h.GetDataObjectLength(0x85), 5);
  ASSERT_TRUE(h.DeleteDataObject(0x83));
  ASSERT_TRUE(h.DeleteDataObject(0x88));
  EXPECT_FALSE(h.DeleteDataObject(0x83));
  EXPECT_EQ(dataOf(h), "81 02 12 34 82 01 01 84 05 A0 00 00 00 63 85 05 A0 00 00 00 63");
  ASSERT_TRUE(h.SetType(SC_FT_DF));
  EXPECT_EQ(h.GetType(), SC_FT_DF);
  EXPECT_FALSE(h.SetType(8));
  EXPECT_FALSE(h.SetType(SC_FT_INTERNAL));

  SCFileHeader raw(SC_FH_FCP);
  const unsigned char bad[] = {0x62, 0x05, 0x83, 0x02, 0x3F};
  raw.Read(bad, sizeof bad);
  EXPECT_FALSE(raw.SetFid(0x3F00));
  EXPECT_FALSE(raw.DeleteDataObject(0x83));
  EXPECT_EQ(raw.GetDataObject(0x83, &n), nullptr);

  // A template whose first object claims more than it holds: nothing may be
  // appended, or the new objects would become part of the broken one.
  SCFileHeader broken(SC_FH_FCP);
  const unsigned char claim[] = {0x62, 0x05, 0xA4, 0x08, 0x01, 0x02, 0x03};
  ASSERT_EQ(broken.Read(claim, sizeof claim), SC_OK);
  EXPECT_EQ(broken.GetHeaderType(), SC_FH_FCP);
  EXPECT_FALSE(broken.SetFid(0x5015));
  EXPECT_FALSE(broken.SetAid(aid, 5));
  EXPECT_EQ(dataOf(broken), "A4 08 01 02 03");
}

TEST(FileHeader, RecordInformation)
{
  struct Case {
    const char* descriptor;
    unsigned short length, count;
    const char* expected;
  } cases[] = {
    {"02 41", 0x20, 0, "02 41 20"},
    {"02 41", 0x20, 300, "02 41 00 20 01 2C"},
    {"02 41", 0x20, 5, "02 41 00 20 05"},
    {"02 41", 0x120, 0, "02 41 01 20"},
    {"02 41 00 20 05", 0x30, 6, "02 41 00 30 06"},
    {"02 41 00 20 00 05", 0x30, 6, "02 41 00 30 00 06"},
    {"04", 0x10, 0, "04 00 10"},
  };
  for (const auto& c : cases) {
    SCFileHeader h(SC_FH_FCP);
    scripted::Bytes d = hex(c.descriptor);
    ASSERT_TRUE(h.SetDataObject(0x82, d.data(), static_cast<unsigned short>(d.size())));
    ASSERT_TRUE(h.SetRecordInformation(c.length, c.count)) << c.descriptor;
    unsigned short n = 0;
    const unsigned char* v = h.GetDataObject(0x82, &n);
    EXPECT_EQ(toHex(v, n), c.expected);
    unsigned short length = 0, count = 0;
    ASSERT_TRUE(h.GetRecordInformation(&length, &count));
    EXPECT_EQ(length, c.length) << c.expected;
    EXPECT_EQ(count, c.count) << c.expected;
  }
  SCFileHeader binary(SC_FH_FCP);
  binary.SetType(SC_FT_TRANSPARENT);
  EXPECT_FALSE(binary.SetRecordInformation(1, 1));
  EXPECT_FALSE(binary.GetRecordInformation(nullptr, nullptr));
}

TEST(FileHeader, HeaderTypesAndSizes)
{
  SCFileHeader h(SC_FH_FCI);
  EXPECT_FALSE(h.SetHeaderType(0x83));  // primitive
  EXPECT_EQ(h.GetHeaderType(), SC_FH_FCI);
  EXPECT_TRUE(h.SetHeaderType(SC_FH_SEQUENCE));
  EXPECT_TRUE(h.SetHeaderType(0xA5));
  EXPECT_TRUE(h.SetHeaderType(SC_FH_RAW));
  EXPECT_FALSE(h.DoesHeaderContainsTlvObjects());
  h.SetHeaderType(SC_FH_FCP);
  std::vector<unsigned char> big(300, 0x11);
  ASSERT_TRUE(h.SetDataObject(0x85, big.data(), 300));
  EXPECT_EQ(h.GetHeaderSize(), 4u + 4u + 300u);
  SCFileHeader::Destroy(nullptr);
  SCFileHeader::Destroy(SCFileHeader::NoneMarker());
}

TEST(FileHeader, CopyDuplicateCompare)
{
  SCFileHeader h(SC_FH_FCP);
  h.SetFid(0x3F00);
  h.SetType(SC_FT_DF);
  SCFileHeader* d = h.Duplicate();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetHeaderType(), SC_FH_FCP);
  EXPECT_TRUE(d->CompareTo(&h));
  EXPECT_TRUE(h.CompareTo(d));
  d->SetFid(0x3F01);
  EXPECT_FALSE(d->CompareTo(&h));
  EXPECT_FALSE(h.CompareTo(nullptr));
  EXPECT_TRUE(h.CompareTo(&h));
  SCFileHeader::Destroy(d);

  // A plain sequence of one object keeps its type through a copy.
  SCFileHeader seq(SC_FH_FCP);
  const unsigned char one[] = {0x83, 0x02, 0x50, 0x15, 0x8A, 0x01, 0x05};
  seq.Read(one, 7);
  seq.DeleteDataObject(0x8A);
  EXPECT_EQ(seq.GetHeaderType(), SC_FH_SEQUENCE);
  SCFileHeader* s = seq.Duplicate();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetHeaderType(), SC_FH_SEQUENCE);
  EXPECT_EQ(s->GetFid(), 0x5015);
  SCFileHeader::Destroy(s);

  // Headers over 256 bytes encoded cannot be duplicated, but still compare.
  SCFileHeader big(SC_FH_FCP);
  std::vector<unsigned char> value(290, 0x22);
  big.SetDataObject(0x85, value.data(), 290);
  EXPECT_EQ(big.Duplicate(), nullptr);
  SCFileHeader target(SC_FH_FCP);
  EXPECT_EQ(target.Copy(big), SC_E_INSUFFICIENT_BUFFER);
  SCFileHeader same(SC_FH_FCP);
  same.SetDataObject(0x85, value.data(), 290);
  EXPECT_TRUE(big.CompareTo(&same));
  value[0] = 0x23;
  same.SetDataObject(0x85, value.data(), 290);
  EXPECT_FALSE(big.CompareTo(&same));
}

TEST(FileHeaderList, CopiesAndFind)
{
  SCFileHeaderList list;
  SCFileHeader* fcp = SCFileHeader::CreateNew(true);
  fcp->SetFid(0x1111);
  SCFileHeader* fci = SCFileHeader::CreateNew(false);
  fci->SetFid(0x2222);
  SCFileHeader* fcp2 = SCFileHeader::CreateNew(true);
  fcp2->SetFid(0x3333);
  list.AddTail(fcp);
  list.AddTail(fci);
  list.AddTail(fcp2);
  EXPECT_EQ(list.findByTag(0x62, nullptr), fcp);
  EXPECT_EQ(list.findByTag(0x62, fcp), fcp2);
  EXPECT_EQ(list.findByTag(0x62, fcp2), nullptr);
  SCFileHeader stranger(SC_FH_FCP);
  EXPECT_EQ(list.findByTag(0x62, &stranger), nullptr);

  SCFileHeaderList copy(list);
  ASSERT_EQ(copy.GetCount(), 3);
  SCFileHeader* first = copy.findByTag(0x6F, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, fci);
  EXPECT_EQ(first->GetFid(), 0x2222);
  const SCFileHeaderList& self = copy;
  copy = self;  // assignment to itself keeps the list
  EXPECT_EQ(copy.GetCount(), 3);
  SCFileHeaderList other;
  other.AddTail(SCFileHeader::CreateNew(true));
  other = list;
  EXPECT_EQ(other.GetCount(), 3);
  EXPECT_NE(other.findByTag(0x62, nullptr), fcp);
}

TEST(FileHeader, TemplateForAllowedInterfaces)
{
  SCSecurityObjectInfo info;
  EXPECT_EQ(SCFileHeader::GetTemplateForAllowedIfaces(info, 0x1234), 0x1234u);
  info.allowContactlessInterface();
  EXPECT_EQ(SCFileHeader::GetTemplateForAllowedIfaces(info, 0x1234), 0x0000123400001234ull);
  info.prohibitContactInterface();
  EXPECT_EQ(SCFileHeader::GetTemplateForAllowedIfaces(info, 0x1234), 0x0000123400000000ull);
}

}  // namespace
