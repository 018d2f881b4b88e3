// IAS-ECC access rules and security environments: SE objects and lists, the
// compact rule writers for files, directories and SDOs, the analysis of rule
// bytes back into conditions (hostile bytes included) and the secure-messaging
// algorithm identifiers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "scripted_reader.h"
#include "sc_buffer.h"
#include "sc_errors.h"
#include "sc_fileheader_ias.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::toHex;
using Perm = SCFileHeader_IAS::PermType;

// Turns the stored bytes into hex text. A header without data hands back a null pointer and
// becomes "", which is what the tests expect after setters that refused to fill an empty header.
std::string dataOf(const SCFileHeader& h)
{
  unsigned int n = 0;
  const unsigned char* p = h.GetHeaderData(&n);
  return p != nullptr ? toHex(p, n) : "";
}

std::string rulesOf(const SCFileHeader_IAS& h)
{
  unsigned short n = 0;
  const unsigned char* p = h.GetAccessConditions(&n);
  return p != nullptr ? toHex(p, n) : "<none>";
}

// Takes the first count entries, so whatever lies behind them plays no part in a comparison. Order
// matters: the expected lists name the conditions in the order in which the rule bytes bring them
// up.
std::vector<unsigned short> conditions(const SCAccessInfo& a)
{
  return std::vector<unsigned short>(a.conditions, a.conditions + a.count);
}

// The profile most cases use: user PIN 0x01 under SE 1, SO PIN 0x02 under SE 2,
// system key 0x03 under SE 4, and SE 3 that verifies PIN 0x81.
SCSecurityObjectInfo profile()
{
  SCSecurityObjectInfo info(0x01, 0x02, SC_PD_UNUSED);
  info.extAuthKeyRef = 0x03;
  // A rule byte (SCB) names an SE by number while a condition names the PIN or key, and these
  // entries translate between the two: 0x11 (PIN, SE 1) stands for 0xC001 and 0x24 (key, SE 4) for
  // 0x8003. Renumbering an SE here changes the expected rule bytes in most of the tables below.
  EXPECT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(info.objects, 1, 0x01, 0x00, 0x00));
  EXPECT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(info.objects, 2, 0x02, 0x00, 0x00));
  EXPECT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(info.objects, 3, 0x81, 0x00, 0x00));
  // The usage byte 0x80 marks a key, where the PIN entries carry 0x08. That is why reference 3
  // resolves as the key 0x8003 and not as the PIN 0xC003.
  EXPECT_TRUE(SCFileHeader_IAS::AddToSecEnvList(info.objects, 4, 0x03, 0x80, 0x0C, 0x00, 0x00));
  return info;
}

// The caller owns the result; the tests put it into a unique_ptr at once. A failed load is
// reported with EXPECT because gtest's ASSERT macros return without a value and so don't compile
// in a function that returns one.
SCFileHeader_IAS* fileHeader(const char* data)
{
  auto* h = new SCFileHeader_IAS(SC_FH_FCP);
  Bytes b = hex(data);
  EXPECT_TRUE(h->SetHeaderData(b.data(), static_cast<unsigned int>(b.size())));
  return h;
}

// The lengths add up from the parts. The DOCP is A0 0B around 80 (4 bytes) and A1 (7 bytes), 13 in
// all; the DOUP is 7B 0B around A4 09, also 13. An SE number adds the wrapper BF FB, number,
// length: 13 + 4 = 17, and with both parts 26 + 4 = 30.
TEST(IasSecEnv, ObjectBytes)
{
  unsigned char b[40];
  EXPECT_EQ(SCFileHeader_IAS::BuildSdoSseAtDataDocp(b, 0x11, 0x22, SC_PD_UNUSED), 13u);
  EXPECT_EQ(toHex(b, 13), "A0 0B 80 02 00 01 A1 05 8C 03 85 11 22");
  EXPECT_EQ(SCFileHeader_IAS::BuildSdoSseAtDataDocp(b, 0x11, 0x22, 5), 17u);
  EXPECT_EQ(toHex(b, 17), "BF FB 05 0D A0 0B 80 02 00 01 A1 05 8C 03 85 11 22");
  EXPECT_EQ(SCFileHeader_IAS::BuildSdoSseAtDataDoup(b, 0x81, 0x08, 0x0C, 7), 17u);
  EXPECT_EQ(toHex(b, 17), "BF FB 07 0D 7B 0B A4 09 80 01 0C 83 01 81 95 01 08");
  EXPECT_EQ(SCFileHeader_IAS::BuildSdoSseAtData(b, 0x81, 0x08, 0x0C, 3, 0x11, 0x22), 30u);
  EXPECT_EQ(toHex(b, 30), "BF FB 03 1A A0 0B 80 02 00 01 A1 05 8C 03 85 11 22 "
                          "7B 0B A4 09 80 01 0C 83 01 81 95 01 08");
  // A null buffer measures; an SE number that makes no three-byte tag is refused.
  EXPECT_EQ(SCFileHeader_IAS::BuildSdoSseAtData(nullptr, 1, 8, 0, SC_PD_UNUSED, 0, 0), 26u);
  // 0x7F is the highest SE number accepted. The number becomes the last byte of the tag, and in
  // BER a set bit 0x80 there announces a further tag byte, so 0x80 and 0xFE give length 0.
  EXPECT_EQ(SCFileHeader_IAS::BuildSdoSseAtData(nullptr, 1, 8, 0, 0x7F, 0, 0), 30u);
  EXPECT_EQ(SCFileHeader_IAS::BuildSdoSseAtData(b, 1, 8, 0, 0x80, 0, 0), 0u);
  EXPECT_EQ(SCFileHeader_IAS::BuildSdoSseAtDataDoup(b, 1, 8, 0, 0xFE), 0u);
}

TEST(IasSecEnv, SetBodyOnEveryShape)
{
  const std::string body = "A0 0B 80 02 00 01 A1 05 8C 03 85 00 10 7B 0B A4 09 80 01 00 83 01 01 95 01 08";
  struct Case {
    unsigned int type;
    const char* data;
    unsigned char se;
    bool ok;
    unsigned int typeAfter;
    std::string dataAfter;
  };
  // Where the body lands depends on the shape. A file header given an SE number turns into that SE
  // and loses its old data; an SE header keeps its own number. In wrapped shapes the old content
  // is replaced and each enclosing length follows: the body has 26 bytes (1A), its SE object 30,
  // hence 70 1E.
  const Case cases[] = {
    {SC_FH_FCP, "82 01 01", 2, true, 0xBFFB02, body},
    {0xBFFB05, "A0 00", SC_PD_UNUSED, true, 0xBFFB05, body},
    {0x70, "BF FB 06 02 A0 00", SC_PD_UNUSED, true, 0x70, "BF FB 06 1A " + body},
    {0x4D, "70 06 BF FB 06 02 A0 00", SC_PD_UNUSED, true, 0x4D, "70 1E BF FB 06 1A " + body},
    // No SE to take the body: left as it was.
    {SC_FH_FCP, "82 01 01", SC_PD_UNUSED, false, SC_FH_FCP, "82 01 01"},
    {0x70, "BF 90 01 02 A0 00", SC_PD_UNUSED, false, 0x70, "BF 90 01 02 A0 00"},
    {0x70, "BF FB 06 09 A0 00", SC_PD_UNUSED, false, 0x70, "BF FB 06 09 A0 00"},  // length overruns
    {SC_FH_FCP, "82 01 01", 0x90, false, SC_FH_FCP, "82 01 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    SCFileHeader_IAS h(c.type);
    Bytes b = hex(c.data);
    ASSERT_TRUE(h.SetHeaderData(b.data(), static_cast<unsigned int>(b.size())));
    // The PIN goes into the 83 object of the usage part, and the two bytes 00 10 into the 8C rule
    // of the DOCP. The body string above holds them as 83 01 01 and 8C 03 85 00 10.
    EXPECT_EQ(h.SetSdoSseAtDataPin(0x01, 0x00, 0x10, c.se), c.ok);
    EXPECT_EQ(h.GetHeaderType(), c.typeAfter);
    // Passing the expected text through hex and toHex brings it to the spacing that dataOf
    // produces, so that only the bytes are compared.
    EXPECT_EQ(dataOf(h), toHex(hex(c.dataAfter)));
    if (c.ok) {
      // 700 is the type of an SE object. It must hold for wrapped headers as well, whose own tag
      // stays 0x70 or 0x4D.
      EXPECT_EQ(h.GetType(), 700);
    }
  }
  SCFileHeader_IAS h(0xBFFB01);
  // The setters for a single part don't start an SE from nothing: on an SE header without data
  // both answer false and leave it empty, unlike the setter above that writes the whole body.
  EXPECT_FALSE(h.SetSdoSseAtDataDocp(0, 0, 1));
  EXPECT_FALSE(h.SetSdoSseAtDataDoup(1, 8, 0, 1));
  EXPECT_EQ(dataOf(h), "");

  SCFileHeaderList list;
  EXPECT_TRUE(SCFileHeader_IAS::AddToSecEnvList(list, 9, 0x03, 0xC0, 0x0C, 0x00, 0x10));
  // A list entry needs a number of its own, so SC_PD_UNUSED is refused here although the builders
  // take it as "no wrapper". Neither refusal may leave an entry behind, which the count of 1
  // proves.
  EXPECT_FALSE(SCFileHeader_IAS::AddToSecEnvList(list, SC_PD_UNUSED, 0x03, 0xC0, 0x0C, 0x00, 0x10));
  EXPECT_FALSE(SCFileHeader_IAS::AddToSecEnvList(list, 0x80, 0x03, 0xC0, 0x0C, 0x00, 0x10));
  ASSERT_EQ(list.GetCount(), 1);
  const SCFileHeader* added = SCFileHeaderList::GetAt(list.GetHeadPosition());
  EXPECT_EQ(added->GetHeaderType(), 0xBFFB09u);
  EXPECT_EQ(dataOf(*added), "A0 0B 80 02 00 01 A1 05 8C 03 85 00 10 7B 0B A4 09 80 01 0C 83 01 03 95 01 C0");
}

// Two lookups in opposite directions share one list: from a PIN or key reference to the SE that
// verifies it, and from a rule byte to the reference behind its SE. The extra entries must not
// disturb either of them.
TEST(IasSecEnv, LookupsThroughTheList)
{
  SCSecurityObjectInfo info = profile();
  // A second SE for PIN 0x81 at the tail, a foreign header and an SE whose
  // usage part is empty or broken: only well-formed SEs are asked.
  ASSERT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(info.objects, 5, 0x81, 0, 0));
  info.objects.AddTail(SCFileHeader::CreateNew(true));
  auto* empty = new SCFileHeader_IAS(0xBFFB06);
  // Both parts are present with length 0, so the SE is well formed but names no reference that a
  // lookup could match.
  Bytes e = hex("A0 00 7B 00");
  ASSERT_TRUE(empty->SetHeaderData(e.data(), static_cast<unsigned int>(e.size())));
  info.objects.AddTail(empty);
  auto* broken = new SCFileHeader_IAS(0xBFFB07);
  // The lengths lie: 7B announces 9 bytes and 8 follow, A4 announces 12 and 6 follow. The readable
  // rest names PIN 7 with usage 08, so a parser that ignored the lengths would answer 0xBFFB07 for
  // 0xC007, where -1 is expected.
  Bytes br = hex("7B 09 A4 0C 83 01 07 95 01 08");
  ASSERT_TRUE(broken->SetHeaderData(br.data(), static_cast<unsigned int>(br.size())));
  info.objects.AddTail(broken);
  const SCFileHeaderList& list = info.objects;

  struct Sse {
    unsigned short ref;
    int se;
  };
  // The answer is the full SE tag, 0 for the free condition 0x0000, or -1 for no match. The high
  // byte tells the kind, C0 for a PIN and 80 for a key. PIN 0x81 sits in SE 3 and SE 5, and the
  // search from the tail meets SE 5 first.
  const Sse sse[] = {
    {0x0000, 0},         {0x00FF, -1},        {0xFFFF, -1},       {0xC0FF, -1},  // unused references
    {0xC001, 0xBFFB01},  {0xC002, 0xBFFB02},  {0x8003, 0xBFFB04},
    {0xC081, 0xBFFB05},  // a reference with bit 0x80 is looked up from the tail
    {0xC003, -1},        {0x8001, -1},  // a PIN is no key, a key no PIN
    {0x4001, -1},        {0xC007, -1},  {0xC009, -1},
  };
  for (const Sse& c : sse) {
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(SCFileHeader_IAS::GetSSERefFromSDORef(c.ref, list), c.se);
  }

  struct Scb {
    unsigned char scb;
    unsigned short withList, withoutList;
  };
  // The low digit is the SE number, the high digit the kind: 1 for a PIN, 2 for a key, 3 for
  // either. So 0x13 asks SE 3 and finds PIN 0x81, and 0x34 finds the key in SE 4. Without a match
  // the byte comes back unchanged as a word, except 0xFF, which widens to 0xFFFF.
  const Scb scbs[] = {
    {0x00, 0x0000, 0x0000}, {0xFF, 0xFFFF, 0xFFFF}, {0x13, 0xC081, 0x0013}, {0x11, 0xC001, 0x0011},
    {0x24, 0x8003, 0x0024}, {0x34, 0x8003, 0x0034}, {0x31, 0xC001, 0x0031},
    {0x21, 0x0021, 0x0021},  // SE 1 verifies a PIN, not a key: no match
    {0x14, 0x0014, 0x0014}, {0x41, 0x0041, 0x0041}, {0x1E, 0x001E, 0x001E},
  };
  const SCFileHeaderList none;
  for (const Scb& c : scbs) {
    SCOPED_TRACE(c.scb);
    EXPECT_EQ(SCFileHeader_IAS::GetAccessCondRefFromScb(c.scb, list), c.withList);
    EXPECT_EQ(SCFileHeader_IAS::GetAccessCondRefFromScb(c.scb, none), c.withoutList);
  }
}

TEST(IasRules, OneGroup)
{
  // Counts the low seven bits. Bit 0x80 of a mode byte selects another meaning for the rest and
  // has no SCB of its own, so counting it would make each SDO group one byte too long: F8 is
  // followed by four SCBs, not five.
  EXPECT_EQ(SCFileHeader_IAS::getOneBitCount(0xFF), 7u);
  EXPECT_EQ(SCFileHeader_IAS::getOneBitCount(0x80), 0u);
  EXPECT_EQ(SCFileHeader_IAS::getOneBitCount(0x5E), 5u);

  struct Case {
    unsigned int sdoTag;  // 0: a file
    unsigned int perm;
    unsigned short cond;
    const char* group;
  };
  // A group is a mode byte and then one SCB for each of its low seven bits. Read, update and
  // delete on a file make 0x01 + 0x02 + 0x40 = 0x43, followed by three times 0x11. Execute means
  // nothing for a file, and delete nothing for the SDO tags tried here; such a permission drops
  // out, and when it stands alone no group is written.
  const Case cases[] = {
    {0, Perm::PERM_READ, 0x0000, "01 00"},
    {0, Perm::PERM_READ | Perm::PERM_UPDATE | Perm::PERM_DELETE, 0xC001, "43 11 11 11"},
    {0, Perm::PERM_UPDATE | Perm::PERM_EXEC, 0x8003, "02 23"},
    {0, Perm::PERM_EXEC, 0xC001, ""},
    {0, 0, 0xC001, ""},
    {0, Perm::PERM_READ, 0xFFFF, "01 FF"},
    {0, Perm::PERM_READ, 0x4002, "01 42"},
    {0, Perm::PERM_READ, 0xC00E, "01 1E"},
    {0, Perm::PERM_READ, 0xC00F, ""},  // SE 15 does not fit
    {0, Perm::PERM_READ, 0xC07F, ""},
    {0xBF8101, Perm::PERM_READ, 0xC001, "81 11"},
    {0xBF8101, Perm::PERM_UPDATE, 0xC001, "C0 11"},
    {0xBF8101, Perm::PERM_READ | Perm::PERM_UPDATE, 0xC001, "C1 11 11"},
    {0xBF8101, Perm::PERM_READ | Perm::PERM_EXEC, 0xC001, "20 11"},
    {0xBF8101, Perm::PERM_DELETE, 0xC001, ""},
    {0xBF9001, Perm::PERM_EXEC, 0xC002, "F8 12 12 12 12"},
    {0xBF9001, Perm::PERM_READ | Perm::PERM_EXEC | Perm::PERM_DELETE, 0, "F9 00 00 00 00 00"},
    {0xBF8A02, Perm::PERM_EXEC, 0x8004, "A8 24 24"},
    {0xBF8B02, Perm::PERM_UPDATE | Perm::PERM_EXEC, 0x8004, "AA 24 24 24"},
    {0xBF9201, Perm::PERM_EXEC, 0, "D8 00 00 00"},
    {0xBFA001, Perm::PERM_EXEC, 0, "E8 00 00 00"},
    {0xBFA201, Perm::PERM_EXEC, 0, "C8 00 00"},
    {0xBFFB03, Perm::PERM_EXEC, 0, "84 00"},
    {0xBFA101, Perm::PERM_EXEC, 0, ""},  // no execute modes
    {0xBFA101, Perm::PERM_READ | Perm::PERM_EXEC, 0, "81 00"},
    {0xBF9001, Perm::PERM_DELETE, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sdoTag) + "/" + std::to_string(c.perm) + "/" + std::to_string(c.cond));
    // Sixteen bytes suffice for one group, which takes at most 1 + 7 bytes. The length n, not the
    // buffer, decides what is compared, so an empty expectation also demands n = 0.
    unsigned char out[16] = {0};
    const Perm perm = static_cast<Perm>(c.perm);
    unsigned int n = c.sdoTag == 0 ? SCFileHeader_IAS::writePermissionEF(out, sizeof out, perm, c.cond)
                                   : SCFileHeader_IAS::writePermissionSDO(c.sdoTag, out, sizeof out, perm, c.cond);
    EXPECT_EQ(toHex(out, n), toHex(hex(c.group)));
  }
  // A group that does not fit is measured, not written.
  unsigned char small[2] = {0xEE, 0xEE};
  // The result is the length needed, 1 + 3 for mode 0x43, even though nothing was written. A
  // caller must therefore compare it with its buffer size before using the bytes.
  EXPECT_EQ(SCFileHeader_IAS::writePermission(small, 2, 0x43, 0x11), 4u);
  EXPECT_EQ(toHex(small, 2), "EE EE");
  EXPECT_EQ(SCFileHeader_IAS::writePermission(nullptr, 0, 0x5E, 0), 6u);

  unsigned char dst[4] = {0, 0, 0, 0};
  const unsigned char src[3] = {1, 2, 3};
  EXPECT_EQ(SCFileHeader_IAS::mergePermissions(dst, 4, src, 3), 3u);
  EXPECT_EQ(toHex(dst, 4), "01 02 03 00");
  EXPECT_EQ(SCFileHeader_IAS::mergePermissions(dst, 2, src, 3), 3u);  // too small: untouched
}

enum Kind { kEf, kDf, kSdoPrivate, kSdoPin, kSdoSym };

// Builds a fresh header for each case and passes ownership to the caller. The two files differ in
// their 82 descriptor, 01 for a transparent file and 38 for a directory; the SDOs start without
// data, with their kind in the tag alone.
SCFileHeader_IAS* headerOf(Kind k)
{
  switch (k) {
  case kEf: return fileHeader("82 01 01 83 02 D0 01");
  case kDf: return fileHeader("82 01 38 83 02 50 00");
  case kSdoPrivate: return new SCFileHeader_IAS(0xBF9001);
  case kSdoPin: return new SCFileHeader_IAS(0xBF8101);
  case kSdoSym: return new SCFileHeader_IAS(0xBF8A02);
  }
  // Reached only with a value outside the enum, because each enumerator returns above; without it
  // such a value would run off the end of the function.
  return nullptr;
}

TEST(IasRules, Writers)
{
  struct Case {
    Kind kind;
    unsigned long long templ;
    unsigned char adm;
    long result;
    const char* rules;  // the value of 0xA1 afterwards
  };
  // The low 32 bits of a template make the 8C object, the high 32 bits the 9C object. For files
  // and SDOs each hex digit is a row, from the right ALWAYS, user PIN, SO PIN, system key, with
  // bits 1 read, 2 update, 4 execute, 8 delete. 0x3F21 thus reads: free read (01 00), PIN update
  // (02 11), all for the SO PIN (43 12 12 12), key read and update (03 24 24). Directory templates
  // have bit 0x80000000 set and pick fixed layouts instead.
  const Case cases[] = {
    {kEf, 0xA1, SC_PD_UNUSED, 0, "8C 05 01 00 42 11 11"},
    {kEf, 0x41, SC_PD_UNUSED, 0, "8C 02 01 00"},  // CHV EXEC alone adds no group
    {kEf, 0x3F21, SC_PD_UNUSED, 0, "8C 0B 01 00 02 11 43 12 12 12 03 24 24"},
    {kEf, 0x3F21, 3, 0, "8C 0B 01 00 02 11 43 12 12 12 03 23 23"},  // the override names the SYS row's SE
    {kEf, 0x300000000ULL | 0x1, SC_PD_UNUSED, 0, "8C 02 01 00 9C 03 03 00 00"},
    {kEf, 0x100000000ULL, SC_PD_UNUSED, 0, "9C 02 01 00"},
    {kEf, 0, SC_PD_UNUSED, 0, ""},
    {kEf, 0x80000011ULL, SC_PD_UNUSED, SC_E_UNKNOWN_AC_TEMPLATE, "<none>"},
    {kSdoPrivate, 0x40, SC_PD_UNUSED, 0, "8C 05 F8 11 11 11 11"},
    {kSdoPrivate, 0x1043, 5, 0, "8C 0A 83 00 00 F8 11 11 11 11 81 25"},
    {kSdoPin, 0x0251, SC_PD_UNUSED, 0, "8C 06 81 00 20 11 C0 12"},
    {kSdoPin, 0x0231, SC_PD_UNUSED, 0, "8C 07 81 00 C1 11 11 C0 12"},
    {kSdoSym, 0x4000000040ULL, SC_PD_UNUSED, 0, "8C 03 A8 11 11 9C 03 A8 11 11"},
    {kSdoSym, 0x80000000ULL, SC_PD_UNUSED, SC_E_UNKNOWN_AC_TEMPLATE, "<none>"},
    {kDf, 0x80000010ULL, SC_PD_UNUSED, 0, "8C 06 5E 00 00 00 00 00"},
    {kDf, 0x80000020ULL, SC_PD_UNUSED, 0, "8C 06 5E 00 00 00 00 00"},
    {kDf, 0x80000011ULL, 3, 0, "8C 08 07 12 12 12 07 24 24 24"},  // no override for directories
    {kDf, 0x80000014ULL, SC_PD_UNUSED, 0, "8C 08 07 12 12 12 07 24 24 24"},
    {kDf, 0x8000001AULL, SC_PD_UNUSED, 0, "8C 08 07 24 24 24 07 12 12 12"},
    {kDf, 0x80000021ULL, SC_PD_UNUSED, 0, "8C 0E 07 11 11 11 47 12 12 12 12 47 24 24 24 24"},
    {kDf, 0x80000025ULL, SC_PD_UNUSED, 0, "8C 08 07 11 11 11 40 12 40 24"},
    {kDf, 0x80000077ULL, 6, 0, "8C 05 47 26 26 26 26"},
    {kDf, 0x80000077ULL, SC_PD_UNUSED, 0, "8C 00"},  // no SE: the group is left out
    {kDf, 0x8000002080000010ULL, SC_PD_UNUSED, 0, "8C 06 5E 00 00 00 00 00 9C 06 5E 00 00 00 00 00"},
    {kDf, 0, SC_PD_UNUSED, 0, ""},
    {kDf, 0x80000015ULL, SC_PD_UNUSED, SC_E_UNKNOWN_AC_TEMPLATE, "<none>"},
    {kDf, 0x0000001180000011ULL, SC_PD_UNUSED, SC_E_UNKNOWN_AC_TEMPLATE, "<none>"},  // high half no template
    {kDf, 0x21ULL, SC_PD_UNUSED, SC_E_UNKNOWN_AC_TEMPLATE, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.templ));
    SCSecurityObjectInfo info = profile();
    // The override is written as it stands, with no lookup: 5 and 6 appear as 25 and 26 although
    // the profile holds no such SE. A fresh profile for each case keeps the value from leaking
    // into the next one.
    info.admSecEnvRef = c.adm;
    std::unique_ptr<SCFileHeader_IAS> h(headerOf(c.kind));
    const std::string before = dataOf(*h);
    // SDOs have a writer of their own, because the general one answers SC_E_INVALID_FILE_TYPE for
    // them.
    long r = c.kind == kEf || c.kind == kDf ? h->SetAccessConditions(c.templ, info)
                                            : h->SetAccessConditionsForSDO(c.templ, info);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(rulesOf(*h), c.rules);
    if (r != 0) {
      // A refused template must not leave half-written rules, so the whole header is compared, not
      // just 0xA1.
      EXPECT_EQ(dataOf(*h), before);
    }
  }
  // A profile without SEs: every row but ALWAYS disappears.
  SCSecurityObjectInfo bare(0x01, 0x02, SC_PD_UNUSED);
  std::unique_ptr<SCFileHeader_IAS> ef(headerOf(kEf));
  EXPECT_EQ(ef->SetAccessConditions(0x3F21, bare), 0);
  EXPECT_EQ(rulesOf(*ef), "8C 02 01 00");
  // The override travels with copies and goes with the other references.
  SCSecurityObjectInfo adm = profile();
  adm.admSecEnvRef = 3;
  SCSecurityObjectInfo copy = adm;
  EXPECT_EQ(copy.admSecEnvRef, 3);
  EXPECT_EQ(copy.objects.GetCount(), 4);
  copy.cleanRefs();
  EXPECT_EQ(copy.admSecEnvRef, SC_PD_UNUSED);
  // The SDO rules go into the DOCP; the user PIN under SE 2 names SE 2.
  SCSecurityObjectInfo second(0x01, SC_PD_UNUSED, SC_PD_UNUSED);
  ASSERT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(second.objects, 2, 0x01, 0, 0));
  std::unique_ptr<SCFileHeader_IAS> sdo(headerOf(kSdoPrivate));
  EXPECT_EQ(sdo->SetAccessConditionsForSDO(0x40, second), 0);
  // The lengths nest outwards: five bytes of rules in 8C, 5 + 2 = 7 in A1, 7 + 2 = 9 in the DOCP
  // A0, which did not exist before the call.
  EXPECT_EQ(dataOf(*sdo), "A0 09 A1 07 8C 05 F8 12 12 12 12");
}

TEST(IasRules, WriterRefusals)
{
  SCSecurityObjectInfo info = profile();
  for (const char* data : {"82 01 38", "82 01 78 84 03 01 02 03"}) {
    // The last template has a valid low half and puts the refused value into the high half. The
    // header must still be unchanged afterwards, so the exception has to come before the first
    // half is stored.
    for (unsigned long long templ : {0x80000023ULL, 0x80000024ULL, 0x8000002380000010ULL}) {
      std::unique_ptr<SCFileHeader_IAS> h(fileHeader(data));
      EXPECT_THROW(h->SetAccessConditions(templ, info), ZirizException);
      EXPECT_EQ(dataOf(*h), toHex(hex(data)));
    }
  }
  try {
    // The header is created inside the try block and held by a unique_ptr, so it is freed when the
    // exception unwinds.
    std::unique_ptr<SCFileHeader_IAS> h(fileHeader("82 01 38"));
    h->SetAccessConditionsForDir(0x80000024ULL, info);
    FAIL();
  } catch (const ZirizException& e) {
    EXPECT_NE(std::string(e.what()).find("Nie ma możliwości tworzenia profilu kwalifikowanego"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("libsmartcard/sc_fileheader_ias"), std::string::npos);
  }
  // Only directories and transparent files take templates through the virtual writer.
  for (Kind k : {kSdoPrivate, kSdoPin}) {
    std::unique_ptr<SCFileHeader_IAS> h(headerOf(k));
    // Template 0x1 is valid for a transparent file, so the refusal comes from the kind of header
    // and not from the template.
    EXPECT_EQ(h->SetAccessConditions(0x1ULL, info), SC_E_INVALID_FILE_TYPE);
  }
  std::unique_ptr<SCFileHeader_IAS> record(fileHeader("82 01 02"));
  EXPECT_EQ(record->SetAccessConditions(0x1ULL, info), SC_E_INVALID_FILE_TYPE);
  // A raw header cannot hold the rules.
  SCFileHeader_IAS raw(SC_FH_RAW);
  const unsigned char d = 0x01;
  ASSERT_TRUE(raw.SetHeaderData(&d, 1));
  // Calls the writer for transparent files directly, past the type check of the general one, so
  // that the failure to store 0xA1 is what gets reported.
  EXPECT_EQ(raw.SetAccessConditionsForBinaryFile(0x1ULL, info), SC_E_NO_MEMORY);
}

TEST(IasRules, Analysis)
{
  struct Case {
    Kind kind;
    const char* rules;  // the value of 0xA1; null: no 0xA1 at all
    std::uint32_t access;
    long result;
    std::vector<unsigned short> conds;
    bool withList = true;
  };
  // SCBs follow the mode byte from its highest bit down. In 42 13 11 the first belongs to 0x40
  // (delete) and the second to 0x02 (update), so delete yields 0x13 and then 0xC081. A group with
  // 43 needs three SCBs and fails with two. FF adds no condition, and an access kind without a
  // matching bit gives an empty list with result 0, not an error.
  const Case cases[] = {
    {kEf, "8C 05 01 00 42 11 11", SC_AK_READ, 0, {0}},
    {kEf, "8C 05 01 00 42 11 11", SC_AK_UPDATE, 0, {0xC001}},
    {kEf, "8C 05 01 00 42 11 11", SC_AK_RESIZE, 0, {0xC001}},
    {kEf, "8C 05 01 00 42 11 11", SC_AK_DELETE, 0, {0xC001}},
    {kEf, "8C 05 01 00 42 11 11", SC_AK_CREATE_EF, 0, {}},  // not a file's kind
    {kEf, "8C 05 01 00 42 13 11", SC_AK_DELETE, 0, {0xC081}},
    {kEf, "8C 05 01 00 42 13 11", SC_AK_DELETE, 0, {0x0013}, false},
    {kEf, "8C 06 01 11 01 24 01 11", SC_AK_READ, 0, {0xC001, 0x8003}},  // each SCB once
    {kEf, "8C 04 01 FF 01 00", SC_AK_READ, 0, {0}},
    {kEf, "8C 02 01 00", SC_AK_UPDATE, 0, {}},
    {kEf, "8C 00", SC_AK_READ, 0, {}},
    {kEf, "", SC_AK_READ, 0, {}},
    {kEf, nullptr, SC_AK_READ, 0, {}},
    {kEf, "9C 02 01 11 8C 02 01 00", SC_AK_READ, 0, {0}},  // from the second object
    {kEf, "8C 02 01 00 9C 02 01 11", SC_AK_READ, 0, {0}},  // both halves: the contact rules
    {kEf, "8C 02 01 00 9C 02 01 11 00", SC_AK_READ, SC_W_INVALID_FILEHDR_FORMAT, {}},
    {kEf, "8C 02 01 00 8C 02 01 11", SC_AK_READ, SC_W_INVALID_FILEHDR_FORMAT, {}},
    {kEf, "8C 02 01 00 00", SC_AK_READ, SC_W_INVALID_FILEHDR_FORMAT, {}},
    {kEf, "9C 02 01 11", SC_AK_READ, SC_W_INVALID_FILEHDR_FORMAT, {}},
    {kEf, "9C 02 01 11 8C", SC_AK_READ, SC_W_INVALID_FILEHDR_FORMAT, {}},
    {kEf, "9C 02 01 11 8C 05 01", SC_AK_READ, SC_W_INVALID_FILEHDR_FORMAT, {}},
    {kEf, "8C 05 01 00", SC_AK_READ, SC_W_INVALID_FILEHDR_FORMAT, {}},
    {kEf, "8C 84 FF FF FF FF", SC_AK_READ, SC_W_INVALID_FILEHDR_FORMAT, {}},
    {kEf, "8C 03 43 11 11", SC_AK_READ, SC_W_INVALID_FILEHDR_FORMAT, {}},  // group runs past its object
    {kEf, "8C 03 01 00 7F", SC_AK_READ, SC_W_INVALID_FILEHDR_FORMAT, {}},
    {kEf, "8C 81 02 01 00", SC_AK_READ, 0, {0}},  // a long-form length is still one object
    {kDf, "8C 08 07 12 12 12 07 24 24 24", SC_AK_READ, 0, {0}},  // reading a directory is free
    {kDf, nullptr, SC_AK_READ, 0, {0}},
    {kDf, "8C 08 07 12 12 12 07 24 24 24", SC_AK_CREATE_EF, 0, {0xC002, 0x8003}},
    {kDf, "8C 08 07 12 12 12 07 24 24 24", SC_AK_CREATE_KEY, 0, {0xC002, 0x8003}},
    {kDf, "8C 08 07 12 12 12 07 24 24 24", SC_AK_CREATE_DF, 0, {0xC002, 0x8003}},
    {kDf, "8C 08 07 12 12 12 07 24 24 24", SC_AK_DELETE, 0, {}},
    {kDf, "8C 0E 07 11 11 11 47 12 12 12 12 47 24 24 24 24", SC_AK_DELETE, 0, {0xC002, 0x8003}},
    {kDf, "8C 06 5E 00 00 00 00 00", SC_AK_CREATE_KEY, 0, {}},
    {kDf, "8C 06 5E 00 00 00 00 00", SC_AK_CREATE_EF, 0, {0}},
    {kDf, "", SC_AK_CREATE_EF, 0, {}},
    {kSdoPrivate, "8C 05 F8 12 12 13 12", SC_AK_SIGN, 0, {0xC002}},
    {kSdoPrivate, "8C 05 F8 12 12 13 12", SC_AK_DECIPHER, 0, {0xC081}},
    {kSdoPrivate, "8C 05 F8 12 12 13 12", SC_AK_WRITE_KEY, 0, {0xC002}},
    {kSdoPrivate, "8C 05 F8 12 12 13 12", SC_AK_READ, 0, {}},
    {kSdoPrivate, "8C 05 F8 12 12 13 12", SC_AK_VERIFY, 0, {}},
    {kSdoPrivate, "8C 05 F8 12 12 13 12", SC_AK_PSO, 0, {}},
    {kSdoSym, "8C 03 A8 11 24", SC_AK_ENCIPHER, 0, {0xC001}},
    {kSdoSym, "8C 03 A8 11 24", SC_AK_VERIFY, 0, {0xC001}},
    {kSdoSym, "8C 03 A8 11 24", SC_AK_SIGN, 0, {0x8003}},
    {kSdoSym, "8C 03 A8 11 24", SC_AK_DECIPHER, 0, {}},
    {kSdoPin, "8C 04 81 00 82 12", SC_AK_UPDATE, 0, {0xC002}},
    {kSdoPin, "8C 04 81 00 C0 12", SC_AK_UPDATE, 0, {}},  // the update mode is 0x02, not 0x40
    {kSdoPin, "8C 04 81 00 C0 12", SC_AK_SIGN, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rules != nullptr ? c.rules : "(none)") + " kind " + std::to_string(c.access));
    std::unique_ptr<SCFileHeader_IAS> h(headerOf(c.kind));
    if (c.rules != nullptr) {
      Bytes r = hex(c.rules);
      ASSERT_TRUE(h->SetAccessConditions(r.data(), static_cast<unsigned short>(r.size())));
    }
    SCSecurityObjectInfo info = profile();
    SCAccessInfo access;
    access.operation = c.access;
    // A leftover entry stands in the list beforehand. It would show up in the comparison, in the
    // error cases too, if the analysis did not clear the list before anything else.
    ASSERT_TRUE(access.AddCondition(0x1234));  // emptied first
    EXPECT_EQ(h->AnalyseAccessConditions(access, c.withList ? &info : nullptr), c.result);
    EXPECT_EQ(conditions(access), c.conds);
  }
  // A header of no type has no rules to analyse.
  SCFileHeader_IAS unknown(SC_FH_FCP);
  // The rules themselves are well formed and grant free reading, but descriptor 02 gives no known
  // type. The result is 0 with no conditions, so a caller can't take 0 to mean that access was
  // found.
  Bytes r = hex("82 01 02 A1 04 8C 02 01 00");
  ASSERT_TRUE(unknown.SetHeaderData(r.data(), static_cast<unsigned int>(r.size())));
  SCAccessInfo access;
  EXPECT_EQ(unknown.AnalyseAccessConditions(access, nullptr), 0);
  EXPECT_TRUE(conditions(access).empty());

  std::basic_string<unsigned char> scbs;
  const unsigned char group[] = {0x01, 0x00};
  // The first argument is the set of mode bits asked for. Zero never matches, and 0x03 fails
  // because the group has just 0x01: the requested bits must all be there. The final size of 1
  // also proves that the two failed calls appended nothing.
  EXPECT_FALSE(SCFileHeader_IAS::parseAcCondition(0, scbs, group, 2));
  EXPECT_FALSE(SCFileHeader_IAS::parseAcCondition(0x03, scbs, group, 2));
  EXPECT_TRUE(SCFileHeader_IAS::parseAcCondition(0x01, scbs, group, 2));
  EXPECT_EQ(scbs.size(), 1u);
}

// What the writers produce reads back as the conditions the template asked for.
TEST(IasRules, WrittenRulesReadBack)
{
  struct Case {
    Kind kind;
    unsigned long long templ;
    std::uint32_t access;
    std::vector<unsigned short> conds;
  };
  // Conditions come back in row order, so 0x1043 gives free reading first and the key second. An
  // empty template differs by kind: a file then has no read condition, while a directory still
  // reports free reading.
  const Case cases[] = {
    {kEf, 0xA1, SC_AK_READ, {0}},
    {kEf, 0xA1, SC_AK_UPDATE, {0xC001}},
    {kEf, 0x3F21, SC_AK_UPDATE, {0xC001, 0xC002, 0x8003}},
    {kEf, 0x3F21, SC_AK_DELETE, {0xC002}},
    {kEf, 0x200000001ULL, SC_AK_UPDATE, {}},  // contactless rules are not the contact ones
    {kEf, 0, SC_AK_READ, {}},
    {kDf, 0, SC_AK_READ, {0}},
    {kDf, 0, SC_AK_CREATE_EF, {}},
    {kDf, 0x80000021ULL, SC_AK_CREATE_EF, {0xC001, 0xC002, 0x8003}},
    {kDf, 0x80000021ULL, SC_AK_DELETE, {0xC002, 0x8003}},
    {kDf, 0x80000025ULL, SC_AK_DELETE, {0xC002, 0x8003}},
    {kSdoPrivate, 0x40, SC_AK_SIGN, {0xC001}},
    {kSdoPrivate, 0x1043, SC_AK_DECIPHER, {0xC001}},
    {kSdoPrivate, 0x1043, SC_AK_READ, {0, 0x8003}},
    {kSdoSym, 0x4000000040ULL, SC_AK_ENCIPHER, {0xC001}},
    {kSdoPin, 0x0251, SC_AK_READ, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.templ) + "/" + std::to_string(c.access));
    // The same profile serves for writing and reading. The rules hold SE numbers only, so another
    // list could turn the same bytes into other references.
    SCSecurityObjectInfo info = profile();
    std::unique_ptr<SCFileHeader_IAS> h(headerOf(c.kind));
    long r = c.kind == kEf || c.kind == kDf ? h->SetAccessConditions(c.templ, info)
                                            : h->SetAccessConditionsForSDO(c.templ, info);
    // Must stop here on failure: without stored rules the analysis also returns 0, and the cases
    // that expect an empty list would pass for the wrong reason.
    ASSERT_EQ(r, 0);
    SCAccessInfo access;
    access.operation = c.access;
    EXPECT_EQ(h->AnalyseAccessConditions(access, &info), 0);
    EXPECT_EQ(conditions(access), c.conds);
  }
}

TEST(IasRules, SecureMessagingAlgorithms)
{
  struct Case {
    SCAlgorithm alg;
    unsigned int keyLength;
    long id;
  };
  // The key length has to fit the algorithm: 221 goes with 32 bytes, 222 with 24 and 223 with 16,
  // and 221 with 20 gives -1. Algorithm 101 ignores the length, with the same identifier for 0 and
  // 24. The identifiers starting with FF40 have their top bit set, so callers should test for -1
  // and not for a negative value.
  const Case cases[] = {
    {101, 0, 0x0C},          {101, 24, 0x0C},         {102, 16, 0x8C},         {201, 16, 0xFF401059L},
    {203, 16, 0xFF401059L},  {202, 24, -1},           {211, 16, 0xFF401049L},  {213, 32, -1},
    {221, 32, 0xFF40109CL},  {222, 24, 0xFF40107CL},  {223, 16, 0xFF40105CL},  {221, 20, -1},
    {231, 32, 0xFF40108CL},  {232, 24, 0xFF40106CL},  {233, 16, 0xFF40104CL},  {233, 0, -1},
    {111, 16, -1},           {112, 16, -1},           {224, 16, -1},           {0, 16, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.alg) + "/" + std::to_string(c.keyLength));
    EXPECT_EQ(SCFileHeader_IAS::LookupSmIasAlgorithm(c.alg, c.keyLength), c.id);
  }
}

}  // namespace
