// CosmopolIC headers: types, sizes and key lengths, capacity, records, the
// eight-byte access block written from templates and analysed back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_reader.h"
#include "sc_buffer.h"
#include "sc_errors.h"
#include "sc_fileheader_cosmopolic.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::toHex;
using Conditions = std::vector<std::uint16_t>;

// ASSERT_TRUE leaves this helper alone, so a rejected header marks the test as failed while the
// caller carries on with its checks. An empty byte list goes in as a null pointer with size 0,
// whatever data() would return for it.
void load(SCFileHeader_CosmopolIC& h, const std::string& objects)
{
  Bytes b = hex(objects);
  ASSERT_TRUE(h.SetHeaderData(b.empty() ? nullptr : b.data(), static_cast<unsigned int>(b.size())));
}

// Turns an absent object into the word none, so one string comparison covers both the bytes of an
// object and the fact that it is not there.
std::string value(const SCFileHeader& h, unsigned int tag)
{
  unsigned short n = 0;
  const unsigned char* p = h.GetDataObject(tag, &n);
  return p != nullptr ? toHex(p, n) : "none";
}

// The external key and the one-time PIN default to SC_PD_UNUSED; an unused user or SO reference
// has to be passed as such.
SCSecurityObjectInfo refs(unsigned char u, unsigned char s, unsigned char k = SC_PD_UNUSED,
                          unsigned char o = SC_PD_UNUSED)
{
  SCSecurityObjectInfo i;
  i.userPinRef = u;
  i.soPinRef = s;
  i.extAuthKeyRef = k;
  i.otpPinRef = o;
  return i;
}

TEST(CosmopolicHeader, TypesSizesCapacity)
{
  // capacityOut is what GetDirCapacity leaves in its output argument. For a DF in FCI form that is
  // the high byte of object 85: 85 02 05 10 gives capacity 0x10 and output 0x05. The other rows
  // expect 0xFFFF.
  struct Case {
    bool fcp;
    const char* objects;
    unsigned short type, size;
    unsigned int keyBits, capacity;
    unsigned short capacityOut;
  };
  // A DF whose object 85 holds 0 reports capacity 31, but a DF without 85 reports 0. In the second
  // EF row object 80 wins over 85, hence 0x40 and not 0x100. For key files 85 counts bits, and the
  // size follows from the type: 1024 bits are 128 bytes, which gives 136 = 128 + 8 for type 112
  // and 320 = 5 * 64 for type 111. In the last row 0x78 without bit 0x40 is 0x38, a DF.
  const Case cases[] = {
    {true, "82 02 38 00 85 02 00 00", 1, 0, 0, 31, 0xFFFF},
    {true, "82 02 38 00 85 02 00 10", 1, 0x10, 0, 0x10, 0xFFFF},
    {false, "82 02 38 00 85 02 05 10", 1, 0x10, 0, 0x10, 0x05},
    {true, "82 02 01 01 85 02 01 00", 2, 0x100, 0, 0, 0xFFFF},
    {false, "82 02 01 01 80 02 00 40 85 02 01 00", 2, 0x40, 0, 0, 0xFFFF},
    {false, "82 02 14 00 85 02 04 00", 111, 320, 1024, 0, 0xFFFF},
    {false, "82 02 12 00 85 02 04 00", 112, 136, 1024, 0, 0xFFFF},
    {false, "82 02 13 00 85 02 04 00", 113, 256, 1024, 0, 0xFFFF},
    {false, "82 02 16 00 85 02 04 00", 121, 296, 1024, 0, 0xFFFF},
    {false, "82 02 15 00 85 02 04 00", 122, 404, 1024, 0, 0xFFFF},
    {false, "82 02 11 00 85 02 00 80", 201, 16, 128, 0, 0xFFFF},
    {false, "82 02 17 00 85 02 00 C0", 202, 24, 192, 0, 0xFFFF},
    {true, "82 01 38 85 02 00 10", 0, 0x10, 0, 0, 0xFFFF},  // one-byte descriptor: no type
    {true, "82 02 3F 00", 0, 0, 0, 0, 0xFFFF},
    {true, "82 02 78 00", 1, 0, 0, 0, 0xFFFF},  // the high bits do not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objects);
    SCFileHeader_CosmopolIC h(c.fcp);
    load(h, c.objects);
    EXPECT_EQ(h.GetType(), c.type);
    EXPECT_EQ(h.GetSize(), c.size);
    EXPECT_EQ(h.GetKeyBits(), c.keyBits);
    // Starts at 0 so that the expected 0xFFFF proves the call writes its output for files that are
    // not DFs as well.
    unsigned short out = 0;
    EXPECT_EQ(h.GetDirCapacity(&out), c.capacity);
    EXPECT_EQ(out, c.capacityOut);
    EXPECT_EQ(h.IsKeyFile(), c.type >= 111);
    EXPECT_EQ(h.GetLifeStatus(), SC_FLS_ACTIVATED);
  }
}

TEST(CosmopolicHeader, SettersAndSortedWrite)
{
  // The constructor argument selects the form, false for FCI and true for FCP, and the same setter
  // stores different bytes for each: the FCI descriptor of a record file has three more bytes, for
  // record length and count.
  SCFileHeader_CosmopolIC fci(false);
  EXPECT_TRUE(fci.SetType(SC_FT_LINEAR_VARIABLE));
  EXPECT_EQ(value(fci, 0x82), "04 01 00 00 00");
  SCFileHeader_CosmopolIC fcp(true);
  EXPECT_TRUE(fcp.SetType(SC_FT_LINEAR_VARIABLE));
  EXPECT_EQ(value(fcp, 0x82), "04 01");
  EXPECT_FALSE(fcp.SetType(SC_FT_LINEAR_FIXED));
  EXPECT_TRUE(fcp.SetType(121));
  EXPECT_EQ(value(fcp, 0x82), "16 00");
  // 2048 is 0x0800 and fits the two bytes of object 85. 0x10000 would need a third byte, so it is
  // refused, and the earlier value must still be there afterwards.
  EXPECT_TRUE(fcp.SetKeyBits(2048));
  EXPECT_FALSE(fcp.SetKeyBits(0x10000));
  EXPECT_EQ(value(fcp, 0x85), "08 00");
  EXPECT_TRUE(fcp.SetFid(0x4101));
  // Written with the objects in ascending tag order.
  unsigned char out[32];
  // Three objects of four bytes each make the length 0C. The file ID was set last, yet 83 comes
  // out between 82 and 85.
  long n = fcp.Write(out, sizeof out);
  EXPECT_EQ(toHex(out, static_cast<size_t>(n)), "62 0C 82 02 16 00 83 02 41 01 85 02 08 00");
  EXPECT_TRUE(fcp.SetAid(out, 5));  // accepted, nothing stored
  EXPECT_EQ(value(fcp, 0x84), "none");
  EXPECT_FALSE(fcp.SetRecordInformation(1, 1));
  EXPECT_TRUE(fcp.SetLifeStatus(SC_FLS_DEFAULT));
  EXPECT_FALSE(fcp.SetLifeStatus(SC_FLS_DEACTIVATED));

  // The capacity sits in the low byte of object 85. The FCI keeps the high byte it was loaded
  // with, 07 here, while the FCP replaces it with 00.
  SCFileHeader_CosmopolIC df(false);
  load(df, "82 02 38 00 85 02 07 10");
  EXPECT_TRUE(df.SetDirCapacity(0x20));
  EXPECT_EQ(value(df, 0x85), "07 20");
  EXPECT_FALSE(df.SetDirCapacity(128));
  SCFileHeader_CosmopolIC dfp(true);
  load(dfp, "82 02 38 00 85 02 07 10");
  EXPECT_TRUE(dfp.SetDirCapacity(0x20));
  EXPECT_EQ(value(dfp, 0x85), "00 20");

  // The two-byte descriptor has no record length, so 255 is reported and the count 9 comes from
  // object 85. The five-byte one carries both: after 04 01 come the length 01 02, which is 258,
  // and the count 07.
  SCFileHeader_CosmopolIC rec(true);
  load(rec, "82 02 04 01 85 02 00 09");
  unsigned short len = 0, count = 0;
  EXPECT_TRUE(rec.GetRecordInformation(&len, &count));
  EXPECT_EQ(len, 255);
  EXPECT_EQ(count, 9);
  SCFileHeader_CosmopolIC recFci(false);
  load(recFci, "82 05 04 01 01 02 07");
  EXPECT_TRUE(recFci.GetRecordInformation(&len, &count));
  EXPECT_EQ(len, 0x102);
  EXPECT_EQ(count, 7);
}

// The top three bits of an access byte choose the kind of condition, the low five hold the
// reference. After 0x20 the low bits are a set of PINs: 0x25 is 0x20 + 4 + 1 and gives C001 and
// C004, while 0x2B gives nothing for its bit 0x08. After 0x40 and 0x60 they are one number, so
// 0x45 gives 8005 and 0x63 gives 4003. 00 yields the single condition 0 but FF an empty list; the
// two must not be mixed up.
TEST(CosmopolicRules, AccessBytes)
{
  const struct {
    unsigned char b;
    Conditions expected;
  } cases[] = {{0x00, {0}},       {0xFF, {}},       {0x25, {0xC001, 0xC004}}, {0x2B, {0xC001, 0xC002}},
               {0x20, {}},        {0x45, {0x8005}}, {0x5F, {0x801F}},         {0x63, {0x4003}},
               {0x10, {}},        {0x80, {}},       {0x27, {0xC001, 0xC002, 0xC004}}};
  for (const auto& c : cases) {
    SCAccessInfo info;
    // Puts an old condition in place, so that a call which appends to the list, or leaves it alone
    // when it finds nothing, fails the comparison.
    info.AddCondition(0x1234);
    EXPECT_TRUE(SCFileHeader_CosmopolIC::AnalyseACCondition(c.b, info));
    EXPECT_EQ(Conditions(info.conditions, info.conditions + info.count), c.expected) << int(c.b);
  }
}

// kAuto goes through SetAccessConditions, the others call the key file writer directly with 1, 2
// or 3. That argument acts as a bit set. Counting bytes from 0 in the RSA private key rows, 1
// turns byte 1 into FF, 2 does so for byte 3, and byte 5 becomes FF only with both.
enum Writer { kAuto, kKey1, kKey2, kKey3 };

TEST(CosmopolicRules, Writers)
{
  // References end up in the low bits of an access byte: user 0x01 becomes 21, SO 0x04 becomes 24,
  // both together 25, and system key 0x03 becomes 43. User 0x81 is written like 0x01.
  const SCSecurityObjectInfo us = refs(0x01, 0x04), u = refs(0x81, SC_PD_UNUSED), k = refs(SC_PD_UNUSED, SC_PD_UNUSED, 0x03);
  const SCSecurityObjectInfo none = refs(SC_PD_UNUSED, SC_PD_UNUSED), badUser = refs(0x02, 0x04);
  const SCSecurityObjectInfo otp = refs(0x01, 0x04, SC_PD_UNUSED, 0x02), badOtp = refs(0x01, 0x04, SC_PD_UNUSED, 0x03);
  const SCSecurityObjectInfo s = refs(SC_PD_UNUSED, 0x04);
  struct Case {
    const char* name;
    const char* descriptor;
    Writer writer;
    // With bit 0x80000000 set, the low part is a template number, which the EF and key rows
    // refuse. Without it the value is a bit set in groups of four operations: 0x1 to 0x8 are free,
    // 0x10 to 0x80 need the user PIN, 0x100 to 0x800 the SO PIN. 0x8000000 asks for the one-time
    // PIN.
    unsigned long long templ;
    const SCSecurityObjectInfo* info;
    long result;
    const char* block;
  };
  // In the row named EF, 0x1 frees reading, so byte 2 is 00; 0x20 and 0x200 name both PINs for one
  // operation, so bytes 0, 1 and 3 become 0x20 + 1 + 4 = 25; the rest stays FF. User plus one-time
  // PIN gives 2B, which is 0x20 + 1 + 2 with 0x08 added. References are checked even if the
  // template has no use for them: DF 20 needs no PIN and still fails with badUser.
  const Case cases[] = {
    {"DF 20", "38 00", kAuto, 0x80000020, &us, SC_OK, "00 00 00 00 00 00 00 FF"},
    {"DF 21", "38 00", kAuto, 0x80000021, &us, SC_OK, "25 24 00 24 24 00 00 FF"},
    {"DF 21 SO only", "38 00", kAuto, 0x80000021, &s, SC_OK, "24 24 00 24 24 00 00 FF"},
    {"DF 21 system key", "38 00", kAuto, 0x80000021, &k, SC_OK, "43 43 00 43 43 00 00 FF"},
    {"DF 21 user only", "38 00", kAuto, 0x80000021, &u, SC_E_BAD_PARAMS, "none"},
    {"DF 21 nothing", "38 00", kAuto, 0x80000021, &none, SC_E_BAD_PARAMS, "none"},
    {"DF 22 system key", "38 00", kAuto, 0x80000022, &k, SC_OK, "43 43 00 43 43 00 00 FF"},
    {"DF 22 with SO", "38 00", kAuto, 0x80000022, &us, SC_E_BAD_PARAMS, "none"},
    {"DF 25 user", "38 00", kAuto, 0x80000025, &u, SC_OK, "21 21 00 21 FF FF FF FF"},
    {"DF 25 user and SO", "38 00", kAuto, 0x80000025, &us, SC_OK, "21 21 00 25 FF FF FF FF"},
    {"DF 25 without user", "38 00", kAuto, 0x80000025, &s, SC_E_BAD_PARAMS, "none"},
    {"DF 26", "38 00", kAuto, 0x80000026, &us, SC_OK, "24 24 00 24 FF FF FF FF"},
    {"DF 26 system key", "38 00", kAuto, 0x80000026, &k, SC_OK, "43 43 00 43 FF FF FF FF"},
    {"DF 10", "38 00", kAuto, 0x80000010, &us, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
    {"DF 1A", "38 00", kAuto, 0x8000001A, &us, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
    {"DF bit set", "38 00", kAuto, 0x1 | 0x20 | 0x400 | 0x80, &us, SC_OK, "21 24 00 21 25 00 00 FF"},
    {"DF bit set without PINs", "38 00", kAuto, 0xF, &none, SC_OK, "00 00 00 00 FF FF FF FF"},
    {"bad user reference", "38 00", kAuto, 0x80000020, &badUser, SC_E_BAD_PARAMS, "none"},
    {"EF", "01 01", kAuto, 0x1 | 0x20 | 0x200, &us, SC_OK, "25 25 00 25 FF FF FF FF"},
    {"EF missing PIN", "01 01", kAuto, 0x20, &s, SC_E_BAD_PARAMS, "none"},
    {"EF template", "01 01", kAuto, 0x80000020, &us, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
    {"record EF", "04 01", kAuto, 0x10 | 0x2 | 0x800, &us, SC_OK, "00 00 21 24 FF FF FF FF"},
    {"RSA private key", "14 00", kAuto, 0x200 | 0x40, &us, SC_OK, "24 21 FF 21 FF 21 FF FF"},
    {"RSA private key, no crypt", "14 00", kKey1, 0x200 | 0x40, &us, SC_OK, "24 FF FF 21 FF 21 FF FF"},
    {"RSA private key, no sign", "14 00", kKey2, 0x200 | 0x40, &us, SC_OK, "24 21 FF FF FF 21 FF FF"},
    {"RSA private key, no use", "14 00", kKey3, 0x200 | 0x40, &us, SC_OK, "24 FF FF FF FF FF FF FF"},
    {"RSA public key", "12 00", kAuto, 0x4, &us, SC_OK, "FF FF 00 FF 00 FF 00 FF"},
    {"DSA private key", "16 00", kAuto, 0x40, &us, SC_OK, "FF FF FF 21 FF FF FF FF"},
    {"DSA public key, no sign", "15 00", kKey2, 0x40, &us, SC_OK, "FF FF FF FF FF FF FF FF"},
    {"symmetric key", "11 00", kAuto, 0x40, &us, SC_OK, "FF 21 21 21 21 21 21 FF"},
    {"symmetric key, no crypt", "17 00", kKey1, 0x40, &us, SC_OK, "FF FF FF 21 21 21 21 FF"},
    {"symmetric key, no sign", "17 00", kKey2, 0x40, &us, SC_OK, "FF 21 21 FF FF 21 21 FF"},
    {"one-time PIN", "14 00", kAuto, 0x8000000, &otp, SC_OK, "FF 22 FF 22 FF 22 FF FF"},
    {"user and one-time PIN", "14 00", kAuto, 0x8000040, &otp, SC_OK, "FF 2B FF 2B FF 2B FF FF"},
    {"one-time PIN absent", "14 00", kAuto, 0x8000000, &us, SC_E_BAD_PARAMS, "none"},
    {"bad one-time PIN", "14 00", kAuto, 0x40, &badOtp, SC_E_BAD_PARAMS, "none"},
    {"key template", "14 00", kAuto, 0x80000020, &us, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
    {"no type", "38", kAuto, 0x80000020, &us, SC_E_INVALID_FILE_TYPE, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCFileHeader_CosmopolIC h(true);
    // One descriptor byte is two characters of text and two bytes are five, which decides the
    // length byte: 38 becomes 82 01 38, a header without a type.
    load(h, std::string("82 ") + (std::string(c.descriptor).size() > 2 ? "02 " : "01 ") + c.descriptor);
    long r = 0;
    switch (c.writer) {
    case kAuto: r = h.SetAccessConditions(c.templ, *c.info); break;
    case kKey1: r = h.SetAccessConditionsForKeyFile(c.templ, *c.info, 1); break;
    case kKey2: r = h.SetAccessConditionsForKeyFile(c.templ, *c.info, 2); break;
    case kKey3: r = h.SetAccessConditionsForKeyFile(c.templ, *c.info, 3); break;
    }
    EXPECT_EQ(r, c.result);
    // Rows with an error expect none here: a failed call must not leave an object 86 behind.
    EXPECT_EQ(value(h, 0x86), c.block);
  }
}

TEST(CosmopolicRules, Analysis)
{
  struct Case {
    const char* name;
    const char* objects;
    std::uint32_t kind;
    Conditions expected;
    long result;
  };
  // The file type decides what a byte of the block governs. Byte 0 is resize in ef but append in
  // rec, so append gives an empty list for the first and C001 for the second.
  const char* df = "82 02 38 00 86 08 25 24 00 24 24 00 00 FF";
  const char* ef = "82 02 01 01 86 08 24 21 00 FF FF FF FF FF";
  const char* rec = "82 02 04 01 86 08 21 24 00 25 FF FF FF FF";
  const char* priv = "82 02 14 00 86 08 24 21 FF 2B FF 45 FF FF";
  const char* pub = "82 02 12 00 86 08 FF FF 00 FF 00 FF 00 FF";
  // PSO on the private key joins several bytes but takes just the first condition of each: 21
  // gives C001, 2B gives C001 again and loses C002, 45 gives 8005. The repeated C001 is listed
  // once. A block that is absent or not eight bytes long ends in a warning with no conditions.
  const Case cases[] = {
    {"DF create", df, SC_AK_CREATE_DF, {0xC001, 0xC004}, SC_OK},
    {"DF write key", df, SC_AK_WRITE_KEY, {0xC004}, SC_OK},
    {"DF read", df, SC_AK_READ, {0}, SC_OK},
    {"DF delete child", df, SC_AK_DELETE_CHILD, {0xC004}, SC_OK},
    {"DF delete", df, SC_AK_DELETE, {}, SC_OK},
    {"DF update", df, SC_AK_UPDATE, {}, SC_OK},
    {"EF resize", ef, SC_AK_RESIZE, {0xC004}, SC_OK},
    {"EF update", ef, SC_AK_UPDATE, {0xC001}, SC_OK},
    {"EF read", ef, SC_AK_READ, {0}, SC_OK},
    {"EF write", ef, SC_AK_WRITE, {}, SC_OK},
    {"EF append", ef, SC_AK_APPEND, {}, SC_OK},
    {"EF terminate", ef, SC_AK_TERMINATE, {}, SC_OK},
    {"record append", rec, SC_AK_APPEND, {0xC001}, SC_OK},
    {"record write", rec, SC_AK_WRITE, {0xC001, 0xC004}, SC_OK},
    {"private read", priv, SC_AK_READ, {}, SC_OK},
    {"private update", priv, SC_AK_UPDATE, {0xC004}, SC_OK},
    {"private decipher", priv, SC_AK_DECIPHER, {0xC001}, SC_OK},
    {"private sign", priv, SC_AK_SIGN, {0xC001, 0xC002}, SC_OK},
    {"private PSO: first of each byte", priv, SC_AK_PSO, {0xC001, 0x8005}, SC_OK},
    {"public read", pub, SC_AK_READ, {0}, SC_OK},
    {"public encipher", pub, SC_AK_ENCIPHER, {0}, SC_OK},
    {"public verify", pub, SC_AK_VERIFY, {0}, SC_OK},
    {"public PSO", pub, SC_AK_PSO, {0}, SC_OK},
    {"seven bytes", "82 02 01 01 86 07 00 00 00 00 00 00 00", SC_AK_READ, {}, SC_W_INVALID_FILEHDR_FORMAT},
    {"no block", "82 02 01 01", SC_AK_READ, {}, SC_W_INVALID_FILEHDR_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCFileHeader_CosmopolIC h(true);
    load(h, c.objects);
    SCAccessInfo info;
    info.operation = c.kind;
    info.AddCondition(0x1234);
    EXPECT_EQ(h.AnalyseAccessConditions(info, nullptr), c.result);
    EXPECT_EQ(Conditions(info.conditions, info.conditions + info.count), c.expected);
  }

  // 0x02 counts as present although the block names just 1 and 4, so a true result does not mean
  // that the block holds that PIN. The EF at the end has 21 in its block and still answers false.
  SCFileHeader_CosmopolIC dfh(true);
  load(dfh, df);
  for (unsigned char r : {0x01, 0x02, 0x04, 0x81})
    EXPECT_TRUE(dfh.IsPinReferencePresent(r)) << int(r);
  EXPECT_FALSE(dfh.IsPinReferencePresent(0x03));
  SCFileHeader_CosmopolIC noPins(true);
  load(noPins, "82 02 38 00 86 08 00 00 00 00 FF 00 00 FF");
  EXPECT_FALSE(noPins.IsPinReferencePresent(0x01));
  SCFileHeader_CosmopolIC efh(true);
  load(efh, ef);
  EXPECT_FALSE(efh.IsPinReferencePresent(0x01));
}

}  // namespace
