// ClassIC headers: types from the descriptor or the key object, sizes, records,
// the nine access bytes written from templates and analysed back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_reader.h"
#include "sc_buffer.h"
#include "sc_errors.h"
#include "sc_fileheader_classic.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::toHex;
using Conditions = std::vector<std::uint16_t>;

// Checks how a ClassIC header reads and writes the data objects that describe a file. Tests pass
// hex objects through this loader, call the header, and look at single objects with value(). The
// nine access bytes in object 86 are tested in both directions: SetAccessConditions builds them
// from a permission template and a set of references, and AnalyseAccessConditions turns one of
// them back into a list of conditions. In them 00 stands for always and FF for never, and other
// bytes refer to a PIN, a key or a combined object. The references come from fullInfo, where no
// two roles share a number.
void load(SCFileHeader_ClassIC& h, const std::string& objects)
{
  Bytes b = hex(objects);
  ASSERT_TRUE(h.SetHeaderData(b.empty() ? nullptr : b.data(), static_cast<unsigned int>(b.size())));
}

// Returns the object's bytes as hex, or "none" if the header has no such object, so that an absent
// object is not confused with an empty one.
std::string value(const SCFileHeader& h, unsigned int tag)
{
  unsigned short n = 0;
  const unsigned char* p = h.GetDataObject(tag, &n);
  return p != nullptr ? toHex(p, n) : "none";
}

// References: user PIN 01, SO PIN 02, system key 03, one-time PIN 04, user PUK
// 05, and the combined objects 10 (administrative), 11 (user or SO), 12 (user or
// administrative), 13 (user or system), 14 (SO or user PUK), 15 (user and
// one-time PIN).
SCSecurityObjectInfo fullInfo()
{
  SCSecurityObjectInfo s;
  s.userPinRef = 0x01;
  s.soPinRef = 0x02;
  s.extAuthKeyRef = 0x03;
  s.otpPinRef = 0x04;
  s.userPukRef = 0x05;
  s.admObjectRef = 0x10;
  s.userOrSoPinRef = 0x11;
  s.userOrAdmObjectRef = 0x12;
  s.userOrSysObjectRef = 0x13;
  s.soPinOrUserPukObjectRef = 0x14;
  s.userPinAndOtpPinObjectRef = 0x15;
  return s;
}

TEST(ClassicHeader, TypesSizesRecords)
{
  struct Case {
    const char* objects;
    unsigned short type, size;
    bool records;
    unsigned short recordLength, recordCount;
  };
  // The record count is the size divided by the record length, rounded down: 0x40 / 0x10 = 4, and
  // 64 / 12 = 5. Length 0 gives count 0. Without a usable 82 the type comes from an eight-byte
  // object 85: a first byte of 35 or 36 means 112 and wins over the fifth byte, which otherwise
  // decides, as 88 does for 113.
  const Case cases[] = {
    {"82 02 38 00 81 02 02 00", SC_FT_DF, 0x200, false, 0, 0},
    {"82 02 01 00 80 02 00 40", SC_FT_TRANSPARENT, 0x40, false, 0, 0},
    {"82 03 02 00 10 80 02 00 40", SC_FT_LINEAR_FIXED, 0x40, true, 0x10, 4},
    {"82 03 05 00 00 80 02 00 40", SC_FT_LINEAR_VARIABLE, 0x40, true, 0, 0},
    {"82 03 06 00 0C 81 02 00 40", SC_FT_CYCLIC, 0x40, true, 0x0C, 5},  // falls back to 81
    {"82 03 04 00 10", SC_FT_UNKNOWN, 0, false, 0, 0},                   // 04 is not used here
    {"82 01 01 85 08 00 00 00 00 0D 00 00 00", 111, 0, false, 0, 0},     // one-byte 82 ignored
    {"85 08 35 00 00 00 0C 00 00 00", 112, 0, false, 0, 0},
    {"85 08 36 00 00 00 88 00 00 00", 112, 0, false, 0, 0},
    {"85 08 00 00 00 00 88 00 00 00", 113, 0, false, 0, 0},
    {"85 08 00 00 00 00 82 00 00 00", 201, 0, false, 0, 0},
    {"85 08 00 00 00 00 87 00 00 00", 300, 0, false, 0, 0},
    {"85 08 00 00 00 00 01 00 00 00", SC_FT_INTERNAL, 0, false, 0, 0},
    {"85 07 00 00 00 00 0D 00 00", SC_FT_UNKNOWN, 0, false, 0, 0},
    {"A5 08 00 00 00 00 0D 00 00 00", SC_FT_UNKNOWN, 0, false, 0, 0},
    {"82 02 01 00 80 03 00 00 40", SC_FT_TRANSPARENT, 0, false, 0, 0},
    {"", SC_FT_UNKNOWN, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objects);
    SCFileHeader_ClassIC h(SC_FH_FCP);
    load(h, c.objects);
    EXPECT_EQ(h.GetType(), c.type);
    EXPECT_EQ(h.GetSize(), c.size);
    // The filler value proves that the call really writes its results, even where both are
    // expected to be 0.
    unsigned short len = 0xAAAA, count = 0xAAAA;
    EXPECT_EQ(h.GetRecordInformation(&len, &count), c.records);
    if (c.records) {
      EXPECT_EQ(len, c.recordLength);
      EXPECT_EQ(count, c.recordCount);
    }
    // Types 112 and 300 also come from object 85 but do not count as key files.
    EXPECT_EQ(h.IsKeyFile(), c.type == 111 || c.type == 113 || c.type == 201);
    EXPECT_EQ(h.GetLifeStatus(), SC_FLS_ACTIVATED);
  }
}

TEST(ClassicHeader, Setters)
{
  SCFileHeader_ClassIC h(SC_FH_FCP);
  EXPECT_TRUE(h.SetType(SC_FT_LINEAR_VARIABLE));
  EXPECT_EQ(value(h, 0x82), "05 00 00");
  EXPECT_TRUE(h.SetSize(0x80));
  EXPECT_EQ(value(h, 0x80), "00 80");
  // The record count passed in has no effect. It is derived on reading from size and length, 0x80
  // / 0x20 = 4, whatever the caller claimed.
  EXPECT_TRUE(h.SetRecordInformation(0x20, 999));
  EXPECT_EQ(value(h, 0x82), "05 00 20");
  unsigned short len = 0, count = 0;
  EXPECT_TRUE(h.GetRecordInformation(&len, &count));
  EXPECT_EQ(count, 4);
  // The length is kept in one byte of the descriptor, so 0x100 does not fit and is refused.
  EXPECT_FALSE(h.SetRecordInformation(0x100, 0));
  // Type 111 can be recognised in a header but not set, because the setter handles the types that
  // have a descriptor.
  EXPECT_FALSE(h.SetType(111));
  EXPECT_FALSE(h.SetDirCapacity(3));
  unsigned short cap = 0;
  EXPECT_EQ(h.GetDirCapacity(&cap), 0u);

  SCFileHeader_ClassIC df(SC_FH_FCP);
  EXPECT_TRUE(df.SetType(SC_FT_DF));
  EXPECT_EQ(value(df, 0x82), "38 00 00");
  // For a DF the capacity goes into object 81, while the size of the elementary file above went
  // into object 80.
  EXPECT_TRUE(df.SetDirCapacity(0x200));
  EXPECT_EQ(value(df, 0x81), "02 00");
  EXPECT_EQ(df.GetDirCapacity(&cap), 0x200u);
  EXPECT_EQ(cap, 0xFFFF);
  EXPECT_FALSE(df.SetRecordInformation(1, 1));
  // Setting the activated state succeeds without storing anything, as object 8A stays absent. A
  // state that this header cannot express is refused.
  EXPECT_TRUE(df.SetLifeStatus(SC_FLS_ACTIVATED));
  EXPECT_FALSE(df.SetLifeStatus(SC_FLS_DEACTIVATED));
  EXPECT_EQ(value(df, 0x8A), "none");

  // Create returns a new header of the kind chosen by the flag. The caller owns it and hands it
  // back through Destroy.
  SCFileHeader* fcp = h.Create(true);
  SCFileHeader* fci = h.Create(false);
  EXPECT_EQ(fcp->GetHeaderType(), SC_FH_FCP);
  EXPECT_EQ(fci->GetHeaderType(), SC_FH_FCI);
  SCFileHeader::Destroy(fcp);
  SCFileHeader::Destroy(fci);
}

TEST(ClassicRules, ObjectReferences)
{
  const SCSecurityObjectInfo s = fullInfo();
  using P = SCFileHeader_ClassIC;
  // In the lower digits of a template the position names the holder and the bit within the digit
  // names the permission: 0x10 is read for the user PIN, 0x20 update for the same PIN, 0x800
  // delete for the SO PIN. Several holders at once need a combined object, so 0x110 gives 0x11.
  const struct {
    P::PermType perm;
    unsigned long long templ;
    unsigned char ref;
  } cases[] = {
    {P::PERM_READ, 0x1, 0x00},
    {P::PERM_READ, 0x10, 0x01},
    {P::PERM_READ, 0x10 | 0x10000, 0x01},  // change object needs its own reference
    {P::PERM_READ, 0x100, 0x02},
    {P::PERM_READ, 0x100 | 0x10000, 0x14},
    {P::PERM_READ, 0x110, 0x11},
    {P::PERM_READ, 0x1010, 0x13},
    {P::PERM_READ, 0x1100, 0x10},
    {P::PERM_READ, 0x1000, 0x03},
    {P::PERM_READ, 0x1110, 0x12},
    {P::PERM_READ, 0x10000, 0x05},
    {P::PERM_READ, 0x0, 0xFF},
    {P::PERM_UPDATE, 0x20, 0x01},
    {P::PERM_DELETE, 0x800, 0x02},
    {P::PERM_EXEC, 0x8000000, 0x04},
    {P::PERM_EXEC, 0x8000040, 0x15},
  };
  for (const auto& c : cases)
    EXPECT_EQ(P::GetObjRefFromPermissionTempl(c.perm, c.templ, s), c.ref) << c.perm << " " << std::hex << c.templ;

  // With no combined object or other holder set, a request for several holders comes down to the
  // one reference that exists, here the user PIN.
  SCSecurityObjectInfo userOnly;
  userOnly.userPinRef = 0x01;
  EXPECT_EQ(P::GetObjRefFromPermissionTempl(P::PERM_READ, 0x1110, userOnly), 0x01);
  EXPECT_EQ(P::GetObjRefFromPermissionTempl(P::PERM_READ, 0x110, userOnly), 0x01);
}

TEST(ClassicRules, Writers)
{
  const SCSecurityObjectInfo s = fullInfo();
  // An unused reference and a reference of 0 are different cases: the first is missing and fails
  // the call, the second is present but cannot be written as it is.
  SCSecurityObjectInfo noUser = fullInfo();
  noUser.userPinRef = SC_PD_UNUSED;
  SCSecurityObjectInfo zeroUser = fullInfo();
  zeroUser.userPinRef = 0x00;
  struct Case {
    const char* name;
    const char* objects;
    unsigned long long templ;
    const SCSecurityObjectInfo* info;
    long result;
    const char* bytes;
  };
  // Bit 31 selects a ready-made template by number, which works for a DF alone. Otherwise the bits
  // are used one by one: for an EF, 0x1 | 0x20 | 0x800 puts 00 in byte 0 (read), 01 in byte 1
  // (update) and 02 in byte 5 (delete). Linear record files repeat the update reference in byte 2.
  // A PIN reference of 0 has to become FF, because the byte 00 would open the file to everyone.
  const Case cases[] = {
    {"DF 10", "82 02 38 00", 0x80000010, &s, SC_OK, "00 00 00 00 00 00 00 00 00"},
    {"DF 12", "82 02 38 00", 0x80000012, &s, SC_OK, "00 10 03 FF 00 FF 03 10 FF"},
    {"DF 15", "82 02 38 00", 0x80000015, &s, SC_OK, "00 FF 01 FF 00 FF FF 10 FF"},
    {"DF 16", "82 02 38 00", 0x80000016, &s, SC_OK, "00 FF 00 FF 00 FF 03 10 FF"},
    {"DF 20", "82 02 38 00", 0x80000020, &s, SC_OK, "00 00 00 00 00 00 00 00 FF"},
    {"DF 21", "82 02 38 00", 0x80000021, &s, SC_OK, "00 FF 10 FF 00 10 FF 12 FF"},
    {"DF 26", "82 02 38 00", 0x80000026, &s, SC_OK, "00 FF 10 FF 00 10 FF 12 FF"},
    {"DF 22", "82 02 38 00", 0x80000022, &s, SC_OK, "00 FF 03 FF 00 03 FF 13 FF"},
    {"DF 25", "82 02 38 00", 0x80000025, &s, SC_OK, "00 FF 01 FF 00 12 FF 01 FF"},
    {"DF 25 without user PIN", "82 02 38 00", 0x80000025, &noUser, SC_E_BAD_PARAMS, "none"},
    {"DF custom", "82 02 38 00", 0x20 | 0x800, &s, SC_OK, "00 FF 01 FF 00 02 FF 01 FF"},
    {"DF 1A", "82 02 38 00", 0x8000001A, &s, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
    {"DF 23", "82 02 38 00", 0x80000023, &s, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
    {"EF", "82 02 01 00", 0x1 | 0x20 | 0x800, &s, SC_OK, "00 01 FF FF FF 02 FF FF FF"},
    {"EF delete always makes update always", "82 02 01 00", 0x10 | 0x8, &s, SC_OK, "01 00 FF FF FF 00 FF FF FF"},
    {"EF user-or-admin", "82 02 01 00", 0x1110, &s, SC_OK, "12 FF FF FF FF FF FF FF FF"},
    {"EF PUK row is never", "82 02 01 00", 0x10010, &s, SC_OK, "FF FF FF FF FF FF FF FF FF"},
    {"EF reference 0 is never", "82 02 01 00", 0x10, &zeroUser, SC_OK, "FF FF FF FF FF FF FF FF FF"},
    {"EF absent reference", "82 02 01 00", 0x10, &noUser, SC_E_BAD_PARAMS, "none"},
    {"EF template", "82 02 01 00", 0x80000010, &s, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
    {"record file", "82 03 02 00 10", 0x1 | 0x20 | 0x800, &s, SC_OK, "00 01 01 FF FF 02 FF FF FF"},
    {"variable record file", "82 03 05 00 10", 0x1 | 0x1000 << 1, &s, SC_OK, "00 03 03 FF FF FF FF FF FF"},
    {"cyclic file", "82 03 06 00 10", 0x1, &s, SC_E_INVALID_FILE_TYPE, "none"},
    {"key object", "85 08 00 00 00 00 0D 00 00 00", 0x1, &s, SC_E_INVALID_FILE_TYPE, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCFileHeader_ClassIC h(SC_FH_FCP);
    load(h, c.objects);
    EXPECT_EQ(h.SetAccessConditions(c.templ, *c.info), c.result);
    // Checked after failures too: a refused call must not leave a partly written object 86 behind.
    EXPECT_EQ(value(h, 0x86), c.bytes);
  }
  SCFileHeader_ClassIC h(SC_FH_FCP);
  unsigned long long t = 0;
  EXPECT_EQ(h.GetAccessConditions(&t), SC_E_UNSUPPORTED_FEATURE);
}

TEST(ClassicRules, Analysis)
{
  const SCSecurityObjectInfo s = fullInfo();
  // Free access is a list holding the single condition 0, and no access is an empty list. Code
  // that takes "empty" for "nothing required" would turn the meaning round.
  const Conditions always{0}, never{};
  struct Case {
    const char* name;
    const char* objects;
    std::uint32_t kind;
    Conditions expected;
    long result;
  };
  // Access bytes: 0 READ, 1 UPDATE, 2 APPEND / key, 5 DELETE, 7 create.
  const char* ef = "82 02 01 00 86 09 00 01 02 03 03 10 FF FF FF";
  const char* rec = "82 03 02 00 10 86 09 00 01 02 FF FF 10 FF FF FF";
  const char* df = "82 02 38 00 83 02 50 00 86 09 00 FF 02 FF 00 12 FF 11 FF";
  // Differs from the DF above in the file identifier 3F00 alone, which is enough to change the
  // answer for deleting a child.
  const char* mf = "82 02 38 00 83 02 3F 00 86 09 00 FF 02 FF 00 12 FF 11 FF";
  // The operation and the file type together choose the byte. EF delete reads byte 5, which is 10,
  // the administrative object, and expands to SO PIN and system key. DF create EF reads byte 7,
  // which is 11, and gives SO and user PIN. An operation that does not suit the file type yields
  // an empty list with SC_OK, whereas a missing or eight-byte object 86 yields a warning.
  const Case cases[] = {
    {"EF read", ef, SC_AK_READ, always, SC_OK},
    {"EF update", ef, SC_AK_UPDATE, {0xC001}, SC_OK},
    {"EF write", ef, SC_AK_WRITE, {0xC001}, SC_OK},
    {"EF append: not a record file", ef, SC_AK_APPEND, never, SC_OK},
    {"EF delete: administrative", ef, SC_AK_DELETE, (Conditions{0xC002, 0x8003}), SC_OK},
    {"EF resize", ef, SC_AK_RESIZE, (Conditions{0xC002, 0x8003}), SC_OK},
    {"EF create: not a DF", ef, SC_AK_CREATE_EF, never, SC_OK},
    {"EF terminate", ef, SC_AK_TERMINATE, never, SC_OK},
    {"EF sign", ef, SC_AK_SIGN, never, SC_OK},
    {"record append", rec, SC_AK_APPEND, {0xC002}, SC_OK},
    {"record resize", rec, SC_AK_RESIZE, never, SC_OK},
    {"DF read", df, SC_AK_READ, always, SC_OK},
    {"DF update", df, SC_AK_UPDATE, never, SC_OK},
    {"DF create EF: user or SO", df, SC_AK_CREATE_EF, (Conditions{0xC002, 0xC001}), SC_OK},
    {"DF create key", df, SC_AK_CREATE_KEY, {0xC002}, SC_OK},
    {"DF write key", df, SC_AK_WRITE_KEY, {0xC002}, SC_OK},
    {"DF delete: user or administrative", df, SC_AK_DELETE, (Conditions{0xC001, 0xC002, 0x8003}), SC_OK},
    {"DF delete child", df, SC_AK_DELETE_CHILD, always, SC_OK},
    {"MF delete child", mf, SC_AK_DELETE_CHILD, never, SC_OK},
    {"eight access bytes", "82 02 01 00 86 08 00 00 00 00 00 00 00 00", SC_AK_READ, never,
     SC_W_INVALID_FILEHDR_FORMAT},
    {"no access bytes", "82 02 01 00", SC_AK_READ, never, SC_W_INVALID_FILEHDR_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCFileHeader_ClassIC h(SC_FH_FCP);
    load(h, c.objects);
    SCAccessInfo info;
    info.operation = c.kind;
    // A leftover condition is planted first, so the analysis has to clear the list itself, also
    // when it ends with a warning.
    info.AddCondition(0x1234);
    EXPECT_EQ(h.AnalyseAccessConditions(info, &s), c.result);
    // The comparison is element by element, so the order of the conditions counts as well.
    EXPECT_EQ(Conditions(info.conditions, info.conditions + info.count), c.expected);
  }
}

TEST(ClassicRules, OneReference)
{
  const SCSecurityObjectInfo s = fullInfo();
  // Here the administrative object 10 has no usable member left, while 12 still has the user PIN.
  // The first is therefore reported as its raw byte and the second as 0xC001.
  SCSecurityObjectInfo partial = fullInfo();
  partial.soPinRef = SC_PD_UNUSED;
  partial.extAuthKeyRef = SC_PD_UNUSED;
  SCSecurityObjectInfo noOtp = fullInfo();
  noOtp.otpPinRef = SC_PD_UNUSED;
  // PIN references come out with 0xC0 in the high byte and the system key with 0x80. Object 15 is
  // reported through the one-time PIN alone. A byte that matches no known reference, or one
  // analysed without any reference data, is passed on unchanged.
  const struct {
    unsigned char ref;
    const SCSecurityObjectInfo* info;
    Conditions expected;
  } cases[] = {
    {0x00, &s, {0}},
    {0xFF, &s, {}},
    {0x42, nullptr, {0x42}},
    {0x01, &s, {0xC001}},
    {0x04, &s, {0xC004}},
    {0x05, &s, {0xC005}},
    {0x03, &s, {0x8003}},
    {0x10, &s, {0xC002, 0x8003}},
    {0x11, &s, {0xC002, 0xC001}},
    {0x12, &s, {0xC001, 0xC002, 0x8003}},
    {0x13, &s, {0xC001, 0x8003}},
    {0x14, &s, {0xC002, 0xC005}},
    {0x15, &s, {0xC004}},
    {0x15, &noOtp, {0x15}},
    {0x10, &partial, {0x10}},  // no member present: the byte itself
    {0x12, &partial, {0xC001}},
    {0x77, &s, {0x77}},
  };
  for (const auto& c : cases) {
    SCAccessInfo info;
    // The result is SC_OK even for an unknown reference, so a caller has to look at the conditions
    // to see whether the byte was resolved.
    EXPECT_EQ(SCFileHeader_ClassIC::AnalyseACCondition(c.ref, info, c.info), SC_OK);
    EXPECT_EQ(Conditions(info.conditions, info.conditions + info.count), c.expected) << int(c.ref);
  }
}

}  // namespace
