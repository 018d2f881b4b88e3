// IAS-ECC headers: file and SDO shapes, type, size and life rules, the DOCP and
// DOUP parts, in-place BER-TLV edits (checked against libcrypto's parser) and the
// extended header list.
#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <string>
#include <vector>

#include "scripted_reader.h"
#include "sc_errors.h"
#include "sc_fileheader_ias.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::toHex;

// Returns void so that ASSERT_TRUE may be used, but a failure there leaves only this helper and
// the calling test runs on. Empty text is passed as a null pointer with length 0.
void load(SCFileHeader_IAS& h, const std::string& data)
{
  Bytes b = hex(data);
  ASSERT_TRUE(h.SetHeaderData(b.empty() ? nullptr : b.data(), static_cast<unsigned int>(b.size())));
}

// A null pointer from the header becomes "", so a header whose last object was removed compares
// equal to an empty string.
std::string dataOf(const SCFileHeader& h)
{
  unsigned int n = 0;
  const unsigned char* p = h.GetHeaderData(&n);
  return p != nullptr ? toHex(p, n) : "";
}

// The structure libcrypto's DER parser sees: "tag(children)" or "tag:length",
// tags as class letter and number, objects separated by spaces.
std::string tree(const unsigned char* p, long n, int depth = 0)
{
  std::string out;
  const unsigned char* end = p + n;
  while (p < end) {
    long len = 0;
    int tag = 0, cls = 0;
    // Moves p past the tag and length and sets bit 0x80 in the result when the header is malformed
    // or the value would pass the end. The limit has to be what is left at this level, so that a
    // child can't reach beyond its parent.
    int r = ASN1_get_object(&p, &len, &tag, &cls, end - p);
    // The "!" spoils the text for any comparison, so broken structure shows up as a failed test.
    // The depth limit bounds the recursion on deeply nested input.
    if ((r & 0x80) != 0 || depth > 10)
      return out + "!";
    static const char kClass[] = "UACP";
    // The class sits in the top two bits of the tag byte, so cls >> 6 picks the letter, 0x80
    // giving C. Long tags appear as their number: BF 90 01 has the tag bytes 90 01, which is 0x10
    // * 128 + 1 = 2049, printed as C2049.
    out += (out.empty() ? "" : " ") + std::string(1, kClass[cls >> 6]) + std::to_string(tag);
    if ((r & V_ASN1_CONSTRUCTED) != 0)
      out += "(" + tree(p, len, depth + 1) + ")";
    else
      out += ":" + std::to_string(len);
    // p stands at the start of the value here, for constructed objects as well, because the
    // recursive call worked on a copy of it.
    p += len;
  }
  return out;
}
std::string tree(const std::string& hexText)
{
  Bytes b = hex(hexText);
  return tree(b.data(), static_cast<long>(b.size()));
}

TEST(IasHeader, FileHeaders)
{
  struct Case {
    const char* data;
    unsigned short type, size, capacity;
  };
  // Sizes come from a two-byte 80 object: 80 02 00 40 gives 0x40, while the one-byte 80 01 40
  // gives 0. A directory without one reports 127, the same number as its capacity, and the other
  // types report capacity 0.
  const Case cases[] = {
    {"82 01 38 83 02 3F 00", SC_FT_DF, 127, 127},
    {"82 01 78 80 02 01 00", SC_FT_DF, 0x100, 127},  // the high bits do not count
    {"82 02 01 21 80 02 00 40", SC_FT_TRANSPARENT, 0x40, 0},
    {"82 01 02 80 02 00 40", SC_FT_UNKNOWN, 0x40, 0},
    {"82 00 80 01 40", SC_FT_UNKNOWN, 0, 0},
    {"A5 03 82 01 01", SC_FT_TRANSPARENT, 0, 0},  // nested descriptor found
    {"A2 03 83 01 01", SC_FT_UNKNOWN, 0, 0},      // A2 is no descriptor
    {"", SC_FT_UNKNOWN, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    SCFileHeader_IAS h(SC_FH_FCP);
    load(h, c.data);
    EXPECT_TRUE(h.IsFileHeader());
    EXPECT_FALSE(h.IsSdoHeader());
    EXPECT_EQ(h.GetType(), c.type);
    EXPECT_EQ(h.GetSize(), c.size);
    // Starts at 0 so that the 0xFFFF expected afterwards can only have been written by the call.
    unsigned short out = 0;
    EXPECT_EQ(h.GetDirCapacity(&out), c.capacity);
    EXPECT_EQ(out, 0xFFFF);
    // Success for a directory means just that the request is accepted; the next line proves that
    // the header bytes stay the same.
    EXPECT_EQ(h.SetDirCapacity(5), c.type == SC_FT_DF);
    EXPECT_EQ(dataOf(h), toHex(hex(c.data)));  // capacity is never stored
    // None of these headers has an 8A object, and a missing life status counts as activated.
    EXPECT_EQ(h.GetLifeStatus(), SC_FLS_ACTIVATED);
    EXPECT_EQ(h.GetKeyBits(), 0u);
    EXPECT_FALSE(h.SetKeyBits(1024));
    EXPECT_FALSE(h.IsPinReferencePresent(0x81));
  }
}

TEST(IasHeader, SetTypeAndLife)
{
  SCFileHeader_IAS plain(SC_FH_FCP);
  // The header has no data yet, so the descriptor 82 01 38 is created. The cases below have one,
  // and there it is replaced in its place without moving the name in 84.
  EXPECT_TRUE(plain.SetType(SC_FT_DF));
  EXPECT_EQ(dataOf(plain), "82 01 38");
  EXPECT_EQ(plain.GetType(), SC_FT_DF);

  SCFileHeader_IAS named(SC_FH_FCP);
  load(named, "84 05 A0 00 00 00 01 82 01 01");
  EXPECT_TRUE(named.SetType(SC_FT_DF));  // a named DF reads back as a DF too
  EXPECT_EQ(named.GetType(), SC_FT_DF);
  EXPECT_EQ(dataOf(named), "84 05 A0 00 00 00 01 82 01 38");
  EXPECT_TRUE(named.SetType(SC_FT_TRANSPARENT));
  EXPECT_EQ(dataOf(named), "84 05 A0 00 00 00 01 82 01 01");
  EXPECT_FALSE(named.SetType(SC_FT_LINEAR_FIXED));

  const struct {
    unsigned short type;
    unsigned int tag;
  } sdo[] = {{145, 0xBFA107}, {300, 0xBF8107}, {111, 0xBF9007}, {700, 0xBFFB07}, {202, 0xBF8B07}};
  // Setting an SDO type replaces the template tag. Its last byte is taken from the short
  // identifier, which fills the upper five bits of 88: 0x38 >> 3 = 7, so type 300 becomes
  // 0xBF8107.
  for (const auto& s : sdo) {
    SCFileHeader_IAS h(SC_FH_FCP);
    load(h, "88 01 38");  // short identifier 7: the SDO reference
    ASSERT_TRUE(h.SetType(s.type)) << s.type;
    EXPECT_EQ(h.GetHeaderType(), s.tag);
    EXPECT_EQ(h.GetType(), s.type);
    EXPECT_TRUE(h.IsSdoHeader());
    // The member and the static function must agree; the two loops below pin down which types
    // count as keys, and 145, 300 and 700 don't.
    EXPECT_EQ(h.IsKeyFile(), SCFileHeader_IAS::IsKeyFile(s.type));
  }
  for (unsigned short t : {111, 112, 131, 132, 201, 202})
    EXPECT_TRUE(SCFileHeader_IAS::IsKeyFile(t)) << t;
  for (unsigned short t : {145, 300, 700, 1, 2})
    EXPECT_FALSE(SCFileHeader_IAS::IsKeyFile(t)) << t;

  SCFileHeader_IAS life(SC_FH_FCP);
  EXPECT_TRUE(life.SetLifeStatus(SC_FLS_DEACTIVATED));
  EXPECT_EQ(dataOf(life), "8A 01 06");
  // The stored byte is 06 at this point, yet the header still reports the activated state, so
  // reading the status back does not confirm what was set.
  EXPECT_EQ(life.GetLifeStatus(), SC_FLS_ACTIVATED);
  EXPECT_TRUE(life.SetLifeStatus(SC_FLS_ACTIVATED));
  EXPECT_EQ(dataOf(life), "8A 01 07");
  // States with no byte of their own here are refused before anything is written, which is why 8A
  // 01 07 is still there afterwards.
  EXPECT_FALSE(life.SetLifeStatus(SC_FLS_CREATION));
  EXPECT_FALSE(life.SetLifeStatus(SC_FLS_INITIALISATION));
  EXPECT_EQ(dataOf(life), "8A 01 07");
}

const char kSdoValue[] = "A0 08 80 02 04 00 A1 02 8C 00 7F 48 05 81 03 00 01 02";

TEST(IasSdo, ShapesAgree)
{
  const std::string value = kSdoValue;  // 10 + 8 = 18 bytes
  const std::string sdo = "BF 90 01 12 " + value;
  struct Case {
    const char* name;
    unsigned int tmpl;
    std::string data;
  };
  // The same 18 bytes (0x12) in three wrappings. The SDO header adds BF 90 01 12, four bytes, so
  // the 70 template holds 18 + 4 = 22 = 0x16.
  const Case cases[] = {
    {"SDO header", 0xBF9001, value},
    {"wrapped in 70", 0x70, sdo},
    {"wrapped in 4D", 0x4D, "70 16 " + sdo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCFileHeader_IAS h(c.tmpl);
    load(h, c.data);
    EXPECT_EQ(h.GetHeaderObjectTag(), 0xBF9001u);
    EXPECT_TRUE(h.IsSdoHeader());
    EXPECT_EQ(h.GetType(), 111);
    unsigned int n = 0, tag = 0;
    const unsigned char* p = h.GetSdoData(&tag, &n);
    // Fatal checks stand before each toHex call, because it would otherwise read through a null
    // pointer.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tag, 0xBF9001u);
    EXPECT_EQ(toHex(p, n), toHex(hex(value)));
    p = h.GetSdoDocpData(&n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(toHex(p, n), "80 02 04 00 A1 02 8C 00");
    p = h.GetSdoDoupData(&n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(toHex(p, n), "81 03 00 01 02");
    // 80 02 04 00 in the DOCP gives 0x400. The three bytes of 81 in the usage part are not
    // consulted when the DOCP has a size.
    EXPECT_EQ(h.GetSize(), 0x400);  // from the DOCP
    unsigned short a = 0;
    const unsigned char* rules = h.GetAccessConditions(&a);
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(toHex(rules, a), "8C 00");
  }

  // Malformed wrappers answer the template tag and no SDO.
  const struct {
    unsigned int tmpl;
    const char* data;
  } broken[] = {{0x70, "BF 90 01 05 A0"}, {0x4D, "71 02 BF 90"}, {0x4D, ""}, {0x70, "84 01 01"}};
  // The cases are a length beyond the data, 71 in place of 70, no data at all, and an object that
  // is no SDO. The outputs start at 1, so the zeros expected below prove that a failing call
  // resets them rather than leaving stale values to the caller.
  for (const auto& b : broken) {
    SCFileHeader_IAS h(b.tmpl);
    load(h, b.data);
    unsigned int tag = 1, n = 1;
    EXPECT_EQ(h.GetSdoData(&tag, &n), nullptr) << b.data;
    EXPECT_EQ(tag, 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(h.GetSdoDocpData(&n), nullptr);
    EXPECT_EQ(h.GetType(), SC_FT_UNKNOWN);
  }
}

TEST(IasSdo, SizeFromTheUsagePart)
{
  // Without a size in the DOCP the rule depends on the SDO class. For 0xBFA0 it is the length of
  // 81 without leading zeros, 00 00 C1 02 giving 2; for 0xBFA1 the length of 98; for 0xBF81 the
  // value of a one-byte 80, where two bytes count as none. An 80 in the DOCP that is not two bytes
  // long ends the search with 0.
  const struct {
    unsigned int tmpl;
    const char* data;
    unsigned short size;
  } cases[] = {
    {0xBFA001, "A0 00 7F 49 06 81 04 00 00 C1 02", 2},  // modulus without leading zeros
    {0xBFA001, "7F 49 03 81 01 00", 0},
    {0xBFA101, "A3 05 98 03 01 02 03", 3},
    {0xBF8101, "7F 41 03 80 01 08", 8},
    {0xBF8101, "7F 41 04 80 02 00 08", 0},
    {0xBF8A01, "A2 03 80 01 08", 0},
    {0xBF9001, "A0 03 80 01 10 7F 48 03 81 01 01", 0},  // one-byte DOCP size is none, no fallback
  };
  for (const auto& c : cases) {
    SCFileHeader_IAS h(c.tmpl);
    load(h, c.data);
    EXPECT_EQ(h.GetSize(), c.size) << c.data;
  }
  // The class byte in the middle of the tag decides, the reference in the last byte does not
  // matter. An unknown class, or a tag that is no SDO tag, gives 0.
  EXPECT_EQ(SCFileHeader_IAS::GetDoupTagBySdoTag(0xBFFB05), 0x7Bu);
  EXPECT_EQ(SCFileHeader_IAS::GetDoupTagBySdoTag(0xBFA205), 0x7F49u);
  EXPECT_EQ(SCFileHeader_IAS::GetDoupTagBySdoTag(0xBF8C05), 0u);
  EXPECT_EQ(SCFileHeader_IAS::GetDoupTagBySdoTag(0x7B), 0u);
}

TEST(IasEdit, UpdateObjectDataStatic)
{
  struct Case {
    const char* name;
    const char* src;
    unsigned int pos, repl, tag;
    const char* data;  // nullptr: no data
    const char* expected;  // nullptr: failure
  };
  // All bits set has two meanings. As a position it means the end of the data; as a replace length
  // it means that nothing is replaced and the new object goes in behind the one at pos.
  const unsigned int K = 0xFFFFFFFFu;
  // pos may point at an object's first byte, where the replace length must match the whole object,
  // or into a primitive value, where a range of bytes is exchanged. With 81 04 01 02 03 04, pos 3
  // and length 2, the bytes 02 03 become AA BB CC and the length grows from 04 to 05. Positions
  // inside a tag or length are refused. Tag 0 keeps the present tag, so it can't be used for a new
  // object.
  const Case cases[] = {
    {"append", "81 01 01", K, K, 0x82, "02", "81 01 01 82 01 02"},
    {"append past the end", "81 01 01", 9, K, 0x82, "02", "81 01 01 82 01 02"},
    {"append without tag", "81 01 01", K, K, 0, "02", nullptr},
    {"append nothing", "81 01 01", K, K, 0x82, nullptr, "81 01 01"},
    {"insert after", "81 01 01 83 01 03", 0, K, 0x82, "02", "81 01 01 82 01 02 83 01 03"},
    {"replace whole", "81 01 01 83 01 03", 3, 3, 0, "33 33", "81 01 01 83 02 33 33"},
    {"replace with new tag", "81 01 01", 0, 3, 0x84, "04", "84 01 04"},
    {"remove", "81 01 01 83 01 03", 0, 3, 0x81, nullptr, "83 01 03"},
    {"wrong replace length", "81 01 01 83 01 03", 0, 2, 0, "01", nullptr},
    {"zero replace length", "81 01 01", 0, 0, 0, "01", nullptr},
    {"inside the header", "81 01 01 83 01 03", 4, 1, 0, "01", nullptr},
    {"value bytes", "81 04 01 02 03 04", 3, 2, 0, "AA BB CC", "81 05 01 AA BB CC 04"},
    {"value range leaves the value", "81 04 01 02 03 04", 4, 3, 0, "AA", nullptr},
    {"value range kept length", "81 04 01 02 03 04", 3, K, 0, "AA", nullptr},
    {"constructed tag over a primitive value", "81 02 01 02", 2, 2, 0xA1, "80 00", "A1 02 80 00"},
    {"constructed tag over part of a value", "81 02 01 02", 2, 1, 0xA1, "80 00", nullptr},
    {"constructed tag, malformed content", "81 02 01 02", 2, 2, 0xA1, "80 05", nullptr},
    {"last child", "A0 03 80 01 01", 2, K, 0x81, "02", "A0 06 80 01 01 81 01 02"},
    {"last child needs a tag", "A0 03 80 01 01", 2, K, 0, "02", nullptr},
    {"nested replace", "A0 06 80 01 01 81 01 02", 5, 3, 0, "22 22", "A0 07 80 01 01 81 02 22 22"},
    {"constructed object needs content", "81 01 01", 0, 3, 0xA1, "01", nullptr},
    {"malformed source", "81 05 01", K, K, 0x82, "02", nullptr},
    {"malformed object after the edit", "81 01 01 83 05 03", 0, 3, 0, "09", nullptr},
    {"indefinite length", "A0 80 80 01 01 00 00", 2, 3, 0, "02", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes src = hex(c.src), data = c.data != nullptr ? hex(c.data) : Bytes();
    // A null pointer means "no data" and makes a replacement a removal, so it has to be kept apart
    // from an empty vector.
    const unsigned char* d = c.data != nullptr ? data.data() : nullptr;
    unsigned char out[64];
    unsigned int n = SCFileHeader_IAS::UpdateObjectData(out, sizeof out, src.data(),
                                                        static_cast<unsigned int>(src.size()), c.pos, c.repl, c.tag,
                                                        d, static_cast<unsigned int>(data.size()));
    // Failure is a length of 0. None of the successful cases has an empty result, so the two can't
    // be confused here.
    if (c.expected == nullptr) {
      EXPECT_EQ(n, 0u);
      continue;
    }
    EXPECT_EQ(toHex(out, n), c.expected);
    // Too small a buffer, or none: the full length, and only what fits.
    unsigned char small[2] = {0xEE, 0xEE};
    EXPECT_EQ(SCFileHeader_IAS::UpdateObjectData(nullptr, 0, src.data(), static_cast<unsigned int>(src.size()), c.pos,
                                                 c.repl, c.tag, d, static_cast<unsigned int>(data.size())),
              n);
    // The buffer has two bytes but is announced as one. The second byte is a guard: it must keep
    // 0xEE while the first already holds the start of the result.
    EXPECT_EQ(SCFileHeader_IAS::UpdateObjectData(small, 1, src.data(), static_cast<unsigned int>(src.size()), c.pos,
                                                 c.repl, c.tag, d, static_cast<unsigned int>(data.size())),
              n);
    EXPECT_EQ(small[1], 0xEE);
    EXPECT_EQ(small[0], out[0]);
  }
}

// Lengths change from one to two bytes across three levels and 3-byte tags.
TEST(IasEdit, LengthFormsAcrossLevels)
{
  SCFileHeader_IAS h(0x70);
  load(h, "BF 90 01 08 A0 06 80 02 04 00 84 00");
  // 128 is the smallest length that no longer fits one length byte, so a single edit pushes the
  // label, the DOCP and the SDO into the two-byte form together.
  const Bytes label(128, 0x4C);
  ASSERT_TRUE(h.SetSdoDocpDataObject(0x84, label.data(), static_cast<unsigned int>(label.size())));
  unsigned int n = 0;
  const unsigned char* p = h.GetHeaderData(&n);
  // From the inside out: 3 + 128 = 131 for the label, plus 4 for the size object is 135 (87); with
  // the DOCP header 138 (8A); with the tag BF 90 01 and its length bytes 143.
  ASSERT_EQ(n, 143u);
  // SDO length 81 8A, DOCP 81 87, label 81 80.
  EXPECT_EQ(toHex(p, 15), "BF 90 01 81 8A A0 81 87 80 02 04 00 84 81 80");
  EXPECT_EQ(tree(p, n), "C2049(C0(C0:2 C4:128))");

  const Bytes big(300, 0x11);
  ASSERT_TRUE(h.SetSdoDocpDataObject(0x84, big.data(), static_cast<unsigned int>(big.size())));
  p = h.GetHeaderData(&n);
  // The label now needs 4 + 300 = 304 bytes, the DOCP value 308 (0x134) and the SDO value 312
  // (0x138). Each length takes three bytes, which gives 318 in all.
  EXPECT_EQ(toHex(p, 12), "BF 90 01 82 01 38 A0 82 01 34 80 02");
  EXPECT_EQ(n, 318u);
  EXPECT_EQ(tree(p, n), "C2049(C0(C0:2 C4:300))");

  // And back to short forms.
  const unsigned char two[2] = {1, 2};
  // Shrinking has to rewrite the outer lengths in their shortest form too: the DOCP value is 4 + 4
  // = 8 and the SDO value 10.
  ASSERT_TRUE(h.SetSdoDocpDataObject(0x84, two, 2));
  EXPECT_EQ(dataOf(h), "BF 90 01 0A A0 08 80 02 04 00 84 02 01 02");

  // Replacing the DOCP size whose header differs in length from the DOCP's.
  const unsigned char size[2] = {0x08, 0x00};
  ASSERT_TRUE(h.SetSdoDocpDataObject(0x80, size, 2));
  EXPECT_EQ(dataOf(h), "BF 90 01 0A A0 08 80 02 08 00 84 02 01 02");
  EXPECT_EQ(h.GetSize(), 0x800);
}

TEST(IasEdit, SetSdoDataObjectShapes)
{
  // Empty header: container{tag{data}}.
  SCFileHeader_IAS empty(0xBF9001);
  const unsigned char v[1] = {0x05};
  // Neither the DOCP nor the object exists, so one call has to create both levels.
  ASSERT_TRUE(empty.SetSdoDocpDataObject(0x9A, v, 1));
  EXPECT_EQ(dataOf(empty), "A0 03 9A 01 05");

  // SDO header without DOUP: the new part follows the first object.
  SCFileHeader_IAS sdo(0xBF9001);
  load(sdo, "A0 03 9A 01 03");
  // The caller names just the child; the container tag 7F48 follows from the class of the SDO.
  // This first call creates the container, the next one finds it and adds to it.
  ASSERT_TRUE(sdo.SetSdoDoupDataObject(0x81, v, 1));
  EXPECT_EQ(dataOf(sdo), "A0 03 9A 01 03 7F 48 03 81 01 05");
  // A second DOUP child goes behind the first.
  ASSERT_TRUE(sdo.SetSdoDoupDataObject(0x82, v, 1));
  EXPECT_EQ(dataOf(sdo), "A0 03 9A 01 03 7F 48 06 81 01 05 82 01 05");
  // A DOCP child replaces an existing one, another is appended.
  ASSERT_TRUE(sdo.SetSdoDocpDataObject(0x9A, v, 1));
  ASSERT_TRUE(sdo.SetSdoDocpDataObject(0x9B, v, 1));
  EXPECT_EQ(dataOf(sdo), "A0 06 9A 01 05 9B 01 05 7F 48 06 81 01 05 82 01 05");

  // The SDO's own tag as container: the value itself, new objects after its
  // first object, existing ones replaced.
  SCFileHeader_IAS own(0xBF9001);
  load(own, "A0 03 9A 01 03 7F 48 00");
  ASSERT_TRUE(own.SetSdoDataObject(0xBF9001, 0x84, v, 1));
  EXPECT_EQ(dataOf(own), "A0 03 9A 01 03 84 01 05 7F 48 00");
  // Null data empties the object and keeps its tag, leaving 84 00. This differs from
  // UpdateObjectData, where null data with a replace length removes the object.
  ASSERT_TRUE(own.SetSdoDataObject(0xBF9001, 0x84, nullptr, 0));
  EXPECT_EQ(dataOf(own), "A0 03 9A 01 03 84 00 7F 48 00");
  SCFileHeader_IAS ownWrapped(0x70);
  load(ownWrapped, "BF 90 01 03 9A 01 03");
  ASSERT_TRUE(ownWrapped.SetSdoDataObject(0xBF9001, 0x84, v, 1));
  EXPECT_EQ(dataOf(ownWrapped), "BF 90 01 06 9A 01 03 84 01 05");

  // Wrapped: a new part becomes the SDO's last child.
  SCFileHeader_IAS wrapped(0x4D);
  load(wrapped, "70 07 BF 90 01 03 9A 01 03");
  // The new DOCP takes five bytes, so both enclosing lengths grow by five: BF 90 01 goes from 03
  // to 08 and 70 from 07 to 0C.
  ASSERT_TRUE(wrapped.SetSdoDocpDataObject(0x80, v, 1));
  EXPECT_EQ(dataOf(wrapped), "70 0C BF 90 01 08 9A 01 03 A0 03 80 01 05");
  EXPECT_EQ(tree(dataOf(wrapped)), "A16(C2049(C26:1 C0(C0:1)))");

  // An empty container gets its first child inside it, not behind it.
  SCFileHeader_IAS hollow(0xBF9001);
  load(hollow, "A0 00 7F 48 00");
  ASSERT_TRUE(hollow.SetSdoDocpDataObject(0x9A, v, 1));
  EXPECT_EQ(dataOf(hollow), "A0 03 9A 01 05 7F 48 00");

  // No SDO, unknown class, malformed body: false and nothing changed.
  SCFileHeader_IAS file(SC_FH_FCP);
  load(file, "82 01 38");
  EXPECT_FALSE(file.SetSdoDocpDataObject(0x80, v, 1));
  EXPECT_EQ(dataOf(file), "82 01 38");
  SCFileHeader_IAS unknown(0xBF8C01);
  load(unknown, "A0 00");
  // Class 0xBF8C has no usage part tag, as GetDoupTagBySdoTag shows above, so there is no
  // container to write to.
  EXPECT_FALSE(unknown.SetSdoDoupDataObject(0x80, v, 1));
  SCFileHeader_IAS broken(0xBF9001);
  load(broken, "A0 09 9A 01 03");
  // The DOCP announces nine bytes and has three. Editing it would mean guessing where it ends, so
  // the call fails and the bytes stay as they are.
  EXPECT_FALSE(broken.SetSdoDocpDataObject(0x9A, v, 1));
  EXPECT_EQ(dataOf(broken), "A0 09 9A 01 03");
  // A DOCP whose last child is cut short: the new object would become part of
  // the broken one ("01 01" + "7F 49 ..." reads as "01 01 7F" "49 02 00 10").
  SCFileHeader_IAS cut(0xBF8101);
  load(cut, "A0 05 01 01 01 01 01");
  const unsigned char two[2] = {0x00, 0x10};
  EXPECT_FALSE(cut.SetSdoDocpDataObject(0x7F49, two, 2));
  EXPECT_EQ(dataOf(cut), "A0 05 01 01 01 01 01");
}

TEST(IasEdit, MemberUpdateKeepsDataOnFailure)
{
  SCFileHeader_IAS h(SC_FH_FCP);
  load(h, "81 01 01 83 05 03");
  // The object to be removed is fine; the one behind it claims five bytes and has one. The edit is
  // checked as a whole, so the member keeps the old data and doesn't store a result that can't be
  // parsed.
  EXPECT_FALSE(h.UpdateObjectData(0, 3, 0x81, nullptr, 0));  // malformed: nothing removed
  EXPECT_EQ(dataOf(h), "81 01 01 83 05 03");

  load(h, "81 01 01");
  EXPECT_TRUE(h.UpdateObjectData(0, 3, 0x81, nullptr, 0));  // the only object removed
  EXPECT_EQ(dataOf(h), "");

  const Bytes big(600, 0x22);
  // Appends to a header that the call before left empty. 600 needs the length form 82 02 58, which
  // with the tag makes 4 + 600 = 604 bytes.
  EXPECT_TRUE(h.UpdateObjectData(0xFFFFFFFFu, 0xFFFFFFFFu, 0x84, big.data(), 600));
  unsigned int n = 0;
  h.GetHeaderData(&n);
  EXPECT_EQ(n, 604u);

  SCFileHeader_IAS raw(SC_FH_RAW);
  load(raw, "81 01 01");
  // Raw headers are not treated as a list of objects, so even an append that would parse is
  // refused.
  EXPECT_FALSE(raw.UpdateObjectData(0xFFFFFFFFu, 0xFFFFFFFFu, 0x84, big.data(), 1));
}

TEST(IasEdit, TopLevelObjects)
{
  SCFileHeader_IAS h(SC_FH_FCP);
  load(h, "82 01 01 A5 03 80 01 01");
  unsigned short n = 0;
  const unsigned char* p = h.GetDataObject(0x80, &n);  // nested search
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(toHex(p, n), "01");
  // Reading finds the 80 inside A5, but setting works on the top level only. With no 80 there a
  // new one is appended, and GetSize then reports that one.
  EXPECT_TRUE(h.SetSize(0x200));  // a top-level 80, the nested one untouched
  EXPECT_EQ(dataOf(h), "82 01 01 A5 03 80 01 01 80 02 02 00");
  EXPECT_EQ(h.GetSize(), 0x200);
  // Deleting the constructed object takes its nested 80 along, while the 80 at the top level
  // stays. The repeated call answers false because there is nothing left to delete.
  EXPECT_TRUE(h.DeleteDataObject(0xA5));
  EXPECT_EQ(dataOf(h), "82 01 01 80 02 02 00");
  EXPECT_FALSE(h.DeleteDataObject(0xA5));
  EXPECT_TRUE(h.DeleteDataObject(0x82));
  EXPECT_TRUE(h.DeleteDataObject(0x80));
  EXPECT_EQ(dataOf(h), "");

  SCFileHeader_IAS primitive(0x80);
  // A template with a primitive tag can't contain other objects, so the setter refuses even with
  // no data to store.
  EXPECT_FALSE(primitive.SetDataObject(0x81, nullptr, 0));
  SCFileHeader_IAS raw(SC_FH_RAW);
  load(raw, "82 01 01");
  EXPECT_FALSE(raw.SetDataObject(0x81, nullptr, 0));
  EXPECT_FALSE(raw.DeleteDataObject(0x82));
  SCFileHeader_IAS sequence(SC_FH_SEQUENCE);
  EXPECT_TRUE(sequence.SetDataObject(0x81, nullptr, 0));

  // Access rules: the DOCP's for an SDO, the FCP's for a file.
  const Bytes rules = hex("8C 02 81 00");
  SCFileHeader_IAS sdo(0xBF9001);
  load(sdo, "A0 04 80 02 04 00");
  // The rules are wrapped in A1 and put into the DOCP, whose length grows by 2 + 4 bytes from 04
  // to 0A.
  ASSERT_TRUE(sdo.SetAccessConditions(rules.data(), 4));
  EXPECT_EQ(dataOf(sdo), "A0 0A 80 02 04 00 A1 04 8C 02 81 00");
  // This header was emptied by the deletions above, so the rules are all it holds afterwards,
  // directly at the top level.
  ASSERT_TRUE(h.SetAccessConditions(rules.data(), 4));
  EXPECT_EQ(dataOf(h), "A1 04 8C 02 81 00");
}

TEST(IasDocp, InitParameters)
{
  struct Case {
    const char* name;
    // -1 leaves out the size, the try limit or the tries remaining. The two usage counts are left
    // out with 0.
    int size, tryLimit, usageLimit, triesRemaining, usagesRemaining;
    const char* label;
    // -1 takes the length from the terminating zero of the label; an explicit 0 stores no label
    // even if the pointer is set.
    int labelLength;
    const char* access;  // hex or nullptr
    const char* extra;   // hex or nullptr
    bool ok;
    const char* docp;
  };
  // Access bytes that form an 8C or A1 object are stored as they are. Others count as bare rules
  // and go into both 8C and 9C inside A1: 81 00 becomes A1 08 8C 02 81 00 9C 02 81 00. The extra
  // bytes must be exactly one well-formed object; 86 in place of 85 or a trailing byte makes the
  // whole call fail. With nothing to store, an empty DOCP is still created.
  const Case cases[] = {
    {"everything", 0x400, 3, 10, 2, 9, "key", -1, "8C 02 81 00", "85 01 07", true,
     "84 03 6B 65 79 9A 01 03 9B 01 02 9C 02 00 0A 9D 02 00 09 80 02 04 00 8C 02 81 00 85 01 07"},
    {"label cut to 16", -1, -1, 0, -1, 0, "ABCDEFGHIJKLMNOPQRST", 20, nullptr, nullptr, true,
     "84 10 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50"},
    {"zero label, no limits", -1, -1, 0, -1, 0, "x", 0, nullptr, nullptr, true, ""},
    {"compact rules wrapped twice", -1, -1, 0, -1, 0, nullptr, 0, "81 00", nullptr, true,
     "A1 08 8C 02 81 00 9C 02 81 00"},
    {"object of another tag wrapped", -1, -1, 0, -1, 0, nullptr, 0, "8D 01 00", nullptr, true,
     "A1 0A 8C 03 8D 01 00 9C 03 8D 01 00"},
    {"rules object kept", -1, -1, 0, -1, 0, nullptr, 0, "A1 08 8C 02 81 00 9C 02 81 00", nullptr, true,
     "A1 08 8C 02 81 00 9C 02 81 00"},
    {"extra of the wrong tag", 2, -1, 0, -1, 0, nullptr, 0, nullptr, "86 01 07", false, nullptr},
    {"extra malformed", 2, -1, 0, -1, 0, nullptr, 0, nullptr, "A5 05 80 01", false, nullptr},
    {"extra with trailing bytes", 2, -1, 0, -1, 0, nullptr, 0, nullptr, "85 01 07 00", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCFileHeader_IAS h(0xBF8101);
    // Starts with a usage part and no DOCP, so that a failed case can show that no DOCP was added.
    load(h, "7F 41 00");
    Bytes access = c.access != nullptr ? hex(c.access) : Bytes();
    Bytes extra = c.extra != nullptr ? hex(c.extra) : Bytes();
    EXPECT_EQ(h.InitSdoDocpParameters(c.size, c.tryLimit, c.usageLimit, c.triesRemaining, c.usagesRemaining, 0,
                                      c.label, c.labelLength, c.access != nullptr ? access.data() : nullptr,
                                      static_cast<unsigned int>(access.size()),
                                      c.extra != nullptr ? extra.data() : nullptr,
                                      static_cast<unsigned int>(extra.size())),
              c.ok);
    unsigned int n = 0;
    const unsigned char* p = h.GetSdoDocpData(&n);
    if (c.docp == nullptr) {
      EXPECT_EQ(p, nullptr);
      // The size 2 given in the failing cases is valid by itself, so this also proves that it was
      // not stored before the extra bytes were rejected.
      EXPECT_EQ(dataOf(h), "7F 41 00");
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(toHex(p, n), c.docp);
    }
  }

  // Rules that would not fit: nothing at all is stored, rather than an SDO
  // without its rules.
  SCFileHeader_IAS h(0xBF8101);
  load(h, "7F 41 00");
  // Bare rules are written twice, for 8C and for 9C, so 120 bytes need 2 * (2 + 120) = 244 before
  // any other object is counted.
  const Bytes rules(120, 0x00);
  EXPECT_FALSE(h.InitSdoDocpParameters(2, 3, 0, 3, 0, 0, "label", -1, rules.data(), 120, nullptr, 0));
  EXPECT_EQ(dataOf(h), "7F 41 00");
}

TEST(IasTlv, ValueAndExtendedHeaderList)
{
  const Bytes b = hex("80 02 01 02 81 00 82 04 01 02 03 04 A1 01 05");
  // The value is read as a big-endian number, 01 02 giving 0x102. An empty and a missing object
  // both give 0, so a caller can't tell them from a stored zero.
  EXPECT_EQ(SCFileHeader_IAS::asnBerTlvGetObjectValue(b.data(), b.size(), 0x80), 0x102u);
  EXPECT_EQ(SCFileHeader_IAS::asnBerTlvGetObjectValue(b.data(), b.size(), 0x81), 0u);
  EXPECT_EQ(SCFileHeader_IAS::asnBerTlvGetObjectValue(b.data(), b.size(), 0x82), 0x01020304u);
  EXPECT_EQ(SCFileHeader_IAS::asnBerTlvGetObjectValue(b.data(), b.size(), 0x83), 0u);
  EXPECT_EQ(SCFileHeader_IAS::asnBerTlvGetObjectValue(b.data(), b.size(), 0x85), 0u);  // not top level

  unsigned char out[16];
  // Built from the inside: A0 80 takes two bytes, BF 90 01 02 in front makes six (70 06), and the
  // template header makes eight (4D 08), ten in all.
  unsigned int n = SCFileHeader_IAS::asnBerTlvWriteExtendedHeaderList(out, sizeof out, 0xBF9001, 0xA0, 0x70);
  EXPECT_EQ(toHex(out, n), "4D 08 70 06 BF 90 01 02 A0 80");
  // One byte short gives 0 and not the length needed, unlike UpdateObjectData, so a caller can't
  // use this function to measure.
  EXPECT_EQ(SCFileHeader_IAS::asnBerTlvWriteExtendedHeaderList(out, 9, 0xBF9001, 0xA0, 0x70), 0u);
  // A two-byte part tag lengthens each level by one: 03 for 7F 49 80, 07 for the template and 09
  // for the list.
  n = SCFileHeader_IAS::asnBerTlvWriteExtendedHeaderList(out, sizeof out, 0xBFA001, 0x7F49, 0x70);
  EXPECT_EQ(toHex(out, n), "4D 09 70 07 BF A0 01 03 7F 49 80");
}

}  // namespace
