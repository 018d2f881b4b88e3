// SetCOS 4.3 file control information: type, life status and record layout.
#include <gtest/gtest.h>

#include "scripted_reader.h"
#include "sc_fileheader_setcos43.h"

namespace {

using scripted::hex;
using scripted::toHex;

// The FCI template around the given objects.
scripted::Bytes fci(const char* objects)
{
  scripted::Bytes b = hex(objects);
  b.insert(b.begin(), {0x6F, static_cast<unsigned char>(b.size())});
  return b;
}

struct Case {
  const char* name;
  const char* objects;
  unsigned short type;
  SCFileLifeStatus life;
  bool records;
  unsigned short recordLength, recordCount;
};

const Case kCases[] = {
  {"transparent", "82 01 01 83 02 00 01", SC_FT_TRANSPARENT, SC_FLS_UNKNOWN, false, 0, 0},
  {"linear fixed with records", "82 01 02 83 02 00 02 85 03 01 1C 05", SC_FT_LINEAR_FIXED, SC_FLS_ACTIVATED,
   true, 28, 5},
  {"linear fixed deactivated", "82 01 03 83 02 00 02 85 03 00 1C 05", SC_FT_LINEAR_FIXED,
   SC_FLS_DEACTIVATED, true, 28, 5},
  {"linear variable", "82 01 05 85 03 FF 10 02", SC_FT_LINEAR_VARIABLE, SC_FLS_ACTIVATED, true, 16, 2},
  {"cyclic", "82 01 06 85 03 03 04 03", SC_FT_CYCLIC, SC_FLS_ACTIVATED, true, 4, 3},
  {"cyclic 07", "82 01 07", SC_FT_CYCLIC, SC_FLS_UNKNOWN, false, 0, 0},
  {"type 110", "82 01 08", 110, SC_FLS_UNKNOWN, false, 0, 0},
  {"key file, fid bit 7 set", "82 01 09 83 02 00 81", 201, SC_FLS_UNKNOWN, false, 0, 0},
  {"key file, fid bit 7 clear", "82 01 09 83 02 00 01", 300, SC_FLS_UNKNOWN, false, 0, 0},
  {"DF", "82 01 38 85 03 01 00 00", SC_FT_DF, SC_FLS_ACTIVATED, false, 0, 0},
  {"two-byte descriptor", "82 02 01 00", SC_FT_UNKNOWN, SC_FLS_UNKNOWN, false, 0, 0},
  {"empty descriptor", "82 00", SC_FT_UNKNOWN, SC_FLS_UNKNOWN, false, 0, 0},
  {"unknown descriptor", "82 01 11", SC_FT_UNKNOWN, SC_FLS_UNKNOWN, false, 0, 0},
  {"transparent ignores 85", "82 01 01 85 03 01 1C 05", SC_FT_TRANSPARENT, SC_FLS_ACTIVATED, false, 0, 0},
  {"85 of two bytes", "82 01 02 85 02 01 1C", SC_FT_LINEAR_FIXED, SC_FLS_UNKNOWN, false, 0, 0},
  {"85 of four bytes", "82 01 02 85 04 01 1C 05 00", SC_FT_LINEAR_FIXED, SC_FLS_UNKNOWN, false, 0, 0},
  {"85 longer than the data", "82 01 02 85 05 01 1C 05", SC_FT_LINEAR_FIXED, SC_FLS_UNKNOWN, false, 0, 0},
  {"nested descriptor is not top level", "A5 03 82 01 01", SC_FT_UNKNOWN, SC_FLS_UNKNOWN, false, 0, 0},
  {"constructed A5 is not 85", "82 01 02 A5 03 01 1C 05", SC_FT_LINEAR_FIXED, SC_FLS_UNKNOWN, false, 0, 0},
  {"constructed A2 is not 82", "A2 01 01", SC_FT_UNKNOWN, SC_FLS_UNKNOWN, false, 0, 0},
};

TEST(SetCos43Header, ReadTable)
{
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SCFileHeader_SetCOS43 h;
    auto bytes = fci(c.objects);
    h.Read(bytes.data(), static_cast<unsigned int>(bytes.size()));
    EXPECT_EQ(h.GetType(), c.type);
    EXPECT_EQ(h.GetLifeStatus(), c.life);
    unsigned short len = 0xAAAA, count = 0xAAAA;
    EXPECT_EQ(h.GetRecordInformation(&len, &count), c.records);
    if (c.records) {
      EXPECT_EQ(len, c.recordLength);
      EXPECT_EQ(count, c.recordCount);
    }
    unsigned char out[64];
    long n = h.Write(out, sizeof out);
    ASSERT_GE(n, 0);
    EXPECT_EQ(toHex(out, static_cast<size_t>(n)), toHex(bytes));
  }
}

TEST(SetCos43Header, ChangesAreRefused)
{
  SCFileHeader_SetCOS43 h;
  auto bytes = fci("82 01 02 83 02 00 02 85 03 01 1C 05");
  h.Read(bytes.data(), static_cast<unsigned int>(bytes.size()));
  EXPECT_FALSE(h.SetType(SC_FT_TRANSPARENT));
  EXPECT_FALSE(h.SetRecordInformation(10, 10));
  EXPECT_FALSE(h.SetLifeStatus(SC_FLS_DEACTIVATED));
  EXPECT_TRUE(h.CompareTo(bytes.data(), static_cast<unsigned int>(bytes.size())));
  EXPECT_EQ(h.GetHeaderType(), SC_FH_FCI);
  SCFileHeader* copy = h.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(dynamic_cast<SCFileHeader_SetCOS43*>(copy), nullptr);
  EXPECT_EQ(copy->GetType(), SC_FT_LINEAR_FIXED);
  SCFileHeader::Destroy(copy);
}

}  // namespace
