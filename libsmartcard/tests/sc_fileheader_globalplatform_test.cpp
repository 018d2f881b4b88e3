// GlobalPlatform headers: registry entries (raw and TLV), Card Recognition Data,
// sorted writing and the list searches.
#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <memory>
#include <string>
#include <vector>

#include "scripted_reader.h"
#include "sc_errors.h"
#include "sc_fileheader_globalplatform.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::toHex;

// The caller owns the returned header. The result of SetHeaderData is not checked here, so tests
// can pass malformed data on purpose and look at what the getters then return.
SCFileHeader_GlobalPlatform* make(unsigned int type, const std::string& data)
{
  auto* h = new SCFileHeader_GlobalPlatform(type);
  Bytes b = hex(data);
  h->SetHeaderData(b.data(), static_cast<unsigned int>(b.size()));
  return h;
}

// A negative length is an error code and must not reach toHex as a size, where the cast would make
// it huge.
std::string sorted(const SCFileHeader_GlobalPlatform& h)
{
  unsigned char b[512];
  long n = h.WriteSorted(b, sizeof b);
  return n < 0 ? "error" : toHex(b, static_cast<size_t>(n));
}

std::string aidOf(const SCFileHeader_GlobalPlatform& h)
{
  unsigned short n = 0;
  const unsigned char* p = h.GetAid(&n);
  return p != nullptr ? toHex(p, n) : "none";
}

TEST(GpRegistry, RawEntries)
{
  struct Case {
    const char* entry;
    const char* aid;
    unsigned char life;
    unsigned int privSd, privIsd;
  };
  // A raw entry is a length byte, the AID, the life cycle and one privilege byte. If any part does
  // not fit, every getter reports nothing, even for parts that could be read, as in the row that
  // lacks just its privileges. AIDs of 4 and 17 bytes are refused. A single privilege byte with
  // bit 0x80 set gets further bits added: 0x9E becomes 0x9E + 0x8000 = 0x809E, or 0x9E + 0x80FE00
  // = 0x80FE9E when the argument is true.
  const Case cases[] = {
    {"07 A0 00 00 01 51 00 00 0F 9E", "A0 00 00 01 51 00 00", 0x0F, 0x809E, 0x80FE9E},
    {"05 A0 00 00 00 03 07 00", "A0 00 00 00 03", 0x07, 0x00, 0x00},
    {"04 A0 00 00 00 07 00", "none", 0, 0, 0},                       // AID too short
    {"11 *17 07 00", "none", 0, 0, 0},                                // AID too long
    {"07 A0 00 00 01 51 00 00 0F", "none", 0, 0, 0},                  // no privileges
    {"08 A0 00 00 01 51 00 00", "none", 0, 0, 0},                     // AID past the end
    {"", "none", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::unique_ptr<SCFileHeader_GlobalPlatform> h(make(SC_FH_RAW, c.entry));
    EXPECT_EQ(aidOf(*h), c.aid);
    EXPECT_EQ(h->GetGPLifeCycleState(), c.life);
    EXPECT_EQ(h->GetGPPrivileges(false), c.privSd);
    EXPECT_EQ(h->GetGPPrivileges(true), c.privIsd);
    EXPECT_EQ(h->GetLifeStatus(), SC_FLS_ACTIVATED);
    EXPECT_EQ(h->GetType(), 0);
  }
}

TEST(GpRegistry, RawModules)
{
  // After the privilege byte 00 comes the module count 02, then each module AID behind its own
  // length byte, 05 and 06. The index counts from 0, so index 2 is already past the end.
  std::unique_ptr<SCFileHeader_GlobalPlatform> h(
    make(SC_FH_RAW, "05 A0 00 00 00 01 01 00 02 05 A0 00 00 00 02 06 A0 00 00 00 03 04"));
  unsigned short n = 0;
  const unsigned char* m = h->GetGPExeModuleAid(&n, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(toHex(m, n), "A0 00 00 00 03 04");
  m = h->GetGPExeModuleAid(&n, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(toHex(m, n), "A0 00 00 00 02");
  EXPECT_EQ(h->GetGPExeModuleAid(&n, 2), nullptr);

  // The list counts as a whole: in the third row the first module is complete, yet index 0 gives
  // null because the second one promised by the count is not there.
  const struct {
    const char* entry;
  } broken[] = {{"05 A0 00 00 00 01 01 00 00"},          // count 0
                {"05 A0 00 00 00 01 01 00 80 05 A0 00"},  // count above 127
                {"05 A0 00 00 00 01 01 00 02 05 A0 00 00 00 02"},  // second missing
                {"05 A0 00 00 00 01 01 00"}};
  for (const auto& b : broken) {
    SCOPED_TRACE(b.entry);
    std::unique_ptr<SCFileHeader_GlobalPlatform> x(make(SC_FH_RAW, b.entry));
    EXPECT_EQ(x->GetGPExeModuleAid(&n, 0), nullptr);
  }
}

TEST(GpRegistry, TlvEntry)
{
  // In the TLV form each value has its own tag, and modules are repeated 84 objects, indexed from
  // 0 in stored order.
  std::unique_ptr<SCFileHeader_GlobalPlatform> h(make(
    SC_FH_GP_REGISTRY,
    "4F 05 A0 00 00 00 01 9F 70 01 07 C5 01 80 C4 05 A0 00 00 00 09 CE 02 01 00 84 05 A0 00 00 00 0A 84 05 A0 00 00 00 0B "
    "CC 05 A0 00 00 01 51"));
  EXPECT_EQ(aidOf(*h), "A0 00 00 00 01");
  EXPECT_EQ(h->GetGPLifeCycleState(), 0x07);
  EXPECT_EQ(h->GetGPPrivileges(false), 0x8080u);
  EXPECT_EQ(h->GetGPPrivileges(true), 0x80FE80u);
  unsigned short n = 0;
  const unsigned char* p = h->GetGPApplicationsLoadFileAid(&n);
  EXPECT_EQ(toHex(p, n), "A0 00 00 00 09");
  p = h->GetGPApplicationLoadFileVersion(&n);
  EXPECT_EQ(toHex(p, n), "01 00");
  p = h->GetGPAssociatedSecurityDomainAid(&n);
  EXPECT_EQ(toHex(p, n), "A0 00 00 01 51");
  const unsigned char* m = h->GetGPExeModuleAid(&n, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(toHex(m, n), "A0 00 00 00 0B");
  EXPECT_EQ(h->GetGPExeModuleAid(&n, 2), nullptr);

  // The first byte is the lowest, so 9E 01 02 reads as 0x02019E. With two or three bytes nothing
  // is added, although 9E has bit 0x80 set. Empty and four-byte values give 0.
  const struct {
    const char* c5;
    unsigned int v;
  } privileges[] = {{"C5 02 9E 01", 0x019E}, {"C5 03 9E 01 02", 0x02019E}, {"C5 04 01 02 03 04", 0}, {"C5 00", 0}};
  for (const auto& p : privileges) {
    std::unique_ptr<SCFileHeader_GlobalPlatform> x(make(SC_FH_GP_REGISTRY, p.c5));
    EXPECT_EQ(x->GetGPPrivileges(true), p.v) << p.c5;
  }
  // A life cycle of two bytes is not cut down to its first byte; it reads as 0.
  std::unique_ptr<SCFileHeader_GlobalPlatform> two(make(SC_FH_GP_REGISTRY, "9F 70 02 07 07"));
  EXPECT_EQ(two->GetGPLifeCycleState(), 0);
}

// Bit 0x80000000 is no privilege but asks for the three-byte form, lowest byte first. Without it
// one byte is written, and the upper part 0x80FE00 is dropped; that is the same part
// GetGPPrivileges(true) adds back when it reads a single byte 9E. The output needs room for three
// bytes.
TEST(GpRegistry, WritePrivileges)
{
  unsigned char out[3] = {0, 0, 0};
  EXPECT_EQ(SCFileHeader_GlobalPlatform::writePrivileges(0x0080FE9E, out), 1u);
  EXPECT_EQ(out[0], 0x9E);
  EXPECT_EQ(SCFileHeader_GlobalPlatform::writePrivileges(0x8080FE9E, out), 3u);
  EXPECT_EQ(toHex(out, 3), "9E FE 80");
}

TEST(GpCrd, RecognitionData)
{
  // The version follows the arc ending in 02: 02 01 01 becomes 0x02010100, with a zero low byte.
  // The arc ending in 04 is followed by protocol 02 and option 15.
  const std::string body = "06 07 2A 86 48 86 FC 6B 01 60 0C 06 0A 2A 86 48 86 FC 6B 02 02 01 01 "
                           "64 0B 06 09 2A 86 48 86 FC 6B 04 02 15";
  // 24 is the length of body, 36 bytes, and the wrappers below add two bytes per level: 26, then
  // 28. A change to body has to be carried through all of them.
  const std::string crd = "73 24 " + body;
  struct Case {
    const char* name;
    unsigned int type;
    std::string data;
  };
  // The same body has to be found bare, inside 73, inside A5 of an FCI, and two unrelated
  // templates deep.
  const Case cases[] = {
    {"body", SC_FH_GP_CRD, body},
    {"card data", SC_FH_GP_CARD_DATA, crd},
    {"FCI", SC_FH_FCI, "84 05 A0 00 00 00 03 A5 26 " + crd},
    {"nested elsewhere", SC_FH_FCP, "A0 28 A1 26 " + crd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SCFileHeader_GlobalPlatform> h(make(c.type, c.data));
    unsigned int n = 0;
    const unsigned char* b = h->GetCardRecognitionDataBody(n);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(toHex(b, n), toHex(hex(body)));
    EXPECT_TRUE(h->IsCRDGlobalPlatformHeader());
    EXPECT_EQ(h->GetCRDGlobalPlatformVersion(), 0x02010100u);
    unsigned char p = 0, o = 0;
    EXPECT_TRUE(h->GetCRDSecureChannelProtocol(p, o));
    EXPECT_EQ(p, 0x02);
    EXPECT_EQ(o, 0x15);
  }

  // Missing version parts read as zero, so a lone 02 gives 0x02000000. The header check fails
  // because this body lacks the leading OID object that ends in 01.
  std::unique_ptr<SCFileHeader_GlobalPlatform> shortVersion(make(SC_FH_GP_CRD, "60 0A 06 08 2A 86 48 86 FC 6B 02 02"));
  EXPECT_EQ(shortVersion->GetCRDGlobalPlatformVersion(), 0x02000000u);
  EXPECT_FALSE(shortVersion->IsCRDGlobalPlatformHeader());

  const char* without[] = {"60 09 06 07 2A 86 48 86 FC 6B 02",      // no version
                           "60 0A 06 08 2A 86 48 86 FC 6B 03 02",   // another arc
                           "60 0A 04 08 2A 86 48 86 FC 6B 02 02",   // not an OID
                           "60 0B 06 0A 2A 86 48 86 FC 6B 02 02"};  // OID past its template
  for (const char* w : without) {
    std::unique_ptr<SCFileHeader_GlobalPlatform> h(make(SC_FH_GP_CRD, w));
    EXPECT_EQ(h->GetCRDGlobalPlatformVersion(), 0u) << w;
  }
  // The OID ends after the protocol, with no option byte. The call must then fail and leave p as
  // it was, which the start value 0x77 makes visible.
  std::unique_ptr<SCFileHeader_GlobalPlatform> scpShort(make(SC_FH_GP_CRD, "64 0A 06 08 2A 86 48 86 FC 6B 04 02"));
  unsigned char p = 0x77, o = 0x77;
  EXPECT_FALSE(scpShort->GetCRDSecureChannelProtocol(p, o));
  EXPECT_EQ(p, 0x77);

  std::unique_ptr<SCFileHeader_GlobalPlatform> noA5(make(SC_FH_FCI, "84 05 A0 00 00 00 03"));
  // Starts at 1 to show that a failed search sets the length to 0.
  unsigned int n = 1;
  EXPECT_EQ(noA5->GetCardRecognitionDataBody(n), nullptr);
  EXPECT_EQ(n, 0u);
  // These bytes are found under SC_FH_GP_CARD_DATA; as a raw header they are not parsed as objects
  // at all.
  std::unique_ptr<SCFileHeader_GlobalPlatform> raw(make(SC_FH_RAW, crd));
  EXPECT_EQ(raw->GetCardRecognitionDataBody(n), nullptr);
}

// Walks DER with libcrypto and lists the top-level tags (first byte) inside the
// outer object, as an independent check of the sorted output's structure.
std::vector<int> innerTags(const std::string& hexText)
{
  Bytes b = hex(hexText);
  const unsigned char* p = b.data();
  long len = 0;
  int tag = 0, cls = 0;
  // Moves p past the tag and length to the content. Bit 0x80 in the result signals an error; an
  // outer object that is not constructed has no inner tags to list.
  int r = ASN1_get_object(&p, &len, &tag, &cls, static_cast<long>(b.size()));
  std::vector<int> tags;
  if ((r & 0x80) != 0 || (r & V_ASN1_CONSTRUCTED) == 0)
    return tags;
  const unsigned char* end = p + len;
  while (p < end) {
    // Kept because the next call moves p beyond the tag. Only the first tag byte is recorded, so
    // 9F 70 shows up as 0x9F.
    const unsigned char* start = p;
    long l = 0;
    r = ASN1_get_object(&p, &l, &tag, &cls, end - p);
    // An empty list, not the tags gathered so far, so that a damaged tail cannot pass as a shorter
    // but matching result.
    if ((r & 0x80) != 0)
      return {};
    tags.push_back(start[0]);
    p += l;
  }
  return tags;
}

TEST(GpWrite, SortedWrite)
{
  // Sorting compares whole tags: 9F70 goes after C5, although its first byte 9F is lower. The
  // content is 4 + 7 + 3 = 14 bytes, hence 0E, and the E3 header brings the total to 16.
  std::unique_ptr<SCFileHeader_GlobalPlatform> h(make(SC_FH_GP_REGISTRY, "9F 70 01 07 4F 05 A0 00 00 00 01 C5 01 9E"));
  EXPECT_EQ(sorted(*h), "E3 0E 4F 05 A0 00 00 00 01 C5 01 9E 9F 70 01 07");
  EXPECT_EQ(innerTags(sorted(*h)), (std::vector<int>{0x4F, 0xC5, 0x9F}));
  unsigned char b[64];
  EXPECT_EQ(h->Write(b, sizeof b), 16);  // the flag is off: as stored
  EXPECT_EQ(toHex(b, 16), "E3 0E 9F 70 01 07 4F 05 A0 00 00 00 01 C5 01 9E");
  h->SetSortedWrite(true);
  EXPECT_EQ(h->Write(b, sizeof b), 16);
  EXPECT_EQ(toHex(b, 16), "E3 0E 4F 05 A0 00 00 00 01 C5 01 9E 9F 70 01 07");
  // A null buffer asks for the size needed; a buffer one byte short is an error.
  EXPECT_EQ(h->WriteSorted(nullptr, 0), 16);
  EXPECT_EQ(h->WriteSorted(b, 15), SC_E_INSUFFICIENT_BUFFER);

  struct Case {
    const char* name;
    unsigned int type;
    std::string data;
    std::string expected;
  };
  std::string many, manyOut;
  // Builds tags A3 down to 81, each with length 0. The order is the reverse of sorted, so getting
  // it back unchanged shows that such a long list is not sorted.
  for (int i = 35; i > 0; --i) {  // 35 objects, descending tags
    char cell[16];
    std::snprintf(cell, sizeof cell, "%s%02X 00", many.empty() ? "" : " ", 0x80 + i);
    many += cell;
  }
  // Sorting is all or nothing. With 84 twice, even 4F stays where it was, and one object that runs
  // past the end keeps the whole content as stored. Sequences and raw data get no outer tag, so an
  // empty sequence writes nothing while an empty FCI still writes 6F 00.
  const Case cases[] = {
    {"sequence", SC_FH_SEQUENCE, "84 01 01 82 01 38", "82 01 38 84 01 01"},
    {"repeated tag kept in order", SC_FH_GP_REGISTRY, "84 01 02 4F 01 01 84 01 01",
     "E3 09 84 01 02 4F 01 01 84 01 01"},
    {"broken object written as is", SC_FH_FCI, "84 01 02 4F 05 01", "6F 06 84 01 02 4F 05 01"},
    {"raw", SC_FH_RAW, "07 A0 00 00", "07 A0 00 00"},
    {"empty sequence", SC_FH_SEQUENCE, "", ""},
    {"empty template", SC_FH_FCI, "", "6F 00"},
    {"more than 34 objects", SC_FH_SEQUENCE, many, many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SCFileHeader_GlobalPlatform> x(make(c.type, c.data));
    EXPECT_EQ(sorted(*x), toHex(hex(c.expected)));
  }
}

TEST(GpList, FindByAidAndTag)
{
  SCFileHeader_GlobalPlatformList list;
  auto* a = make(SC_FH_GP_REGISTRY, "4F 07 A0 00 00 01 51 00 00 9F 70 01 0F");
  auto* b = make(SC_FH_RAW, "05 A0 00 00 00 03 07 00");
  auto* c = make(SC_FH_GP_REGISTRY, "4F 05 A0 00 00 00 03 9F 70 01 07");
  list.AddTail(a);
  list.AddTail(b);
  list.AddTail(c);
  // One byte longer than the AID of a. With the third argument true an entry matches if its AID is
  // the beginning of the value searched for; with false both must be equal.
  Bytes longer = hex("A0 00 00 01 51 00 00 00");
  EXPECT_EQ(list.FindByAid(longer.data(), 8, true, nullptr), a);
  EXPECT_EQ(list.FindByAid(longer.data(), 8, false, nullptr), nullptr);
  Bytes rid = hex("A0 00 00 00 03");
  EXPECT_EQ(list.FindByAid(rid.data(), 5, false, nullptr), b);
  // The last argument is the entry after which the search goes on, so passing the previous hit
  // steps through all matches until null.
  EXPECT_EQ(list.FindByAid(rid.data(), 5, false, b), c);
  EXPECT_EQ(list.FindByAid(rid.data(), 5, false, c), nullptr);
  EXPECT_EQ(list.FindByAid(rid.data(), 4, true, nullptr), nullptr);  // entries longer than the value never match
  EXPECT_EQ(list.FindByAid(nullptr, 0, false, nullptr), a);

  // A start entry that is not in the list gives null and does not restart the search from the
  // head, although a null AID would match the first entry.
  SCFileHeader_GlobalPlatform stranger(SC_FH_FCI);
  EXPECT_EQ(list.FindByAid(nullptr, 0, false, &stranger), nullptr);
  Bytes life = hex("07");
  // a is passed over because its life cycle is 0F. b has 07 too, but as a raw byte and not as an
  // object 9F70.
  EXPECT_EQ(list.FindByTag(0x9F70, life.data(), 1, false, nullptr), c);
  EXPECT_EQ(list.FindByTag(0x9F70, nullptr, 0, false, a), c);  // b is raw: no objects
}

TEST(GpHeader, FixedTypeAndLife)
{
  SCFileHeader_GlobalPlatform h(SC_FH_FCP);
  EXPECT_TRUE(h.IsHeaderFCP());
  // These headers report file type 0, so 0 is the one value accepted here and 1 is refused.
  EXPECT_TRUE(h.SetType(0));
  EXPECT_FALSE(h.SetType(1));
  EXPECT_TRUE(h.SetLifeStatus(SC_FLS_ACTIVATED));
  EXPECT_TRUE(h.SetLifeStatus(SC_FLS_DEFAULT));
  EXPECT_FALSE(h.SetLifeStatus(SC_FLS_DEACTIVATED));
  unsigned int n = 0;
  EXPECT_EQ(h.GetHeaderData(&n), nullptr);  // nothing was stored
  // Create(true) on an FCP header gives an FCI. The result belongs to the caller and is released
  // through SCFileHeader::Destroy.
  SCFileHeader* copy = h.Create(true);
  EXPECT_EQ(copy->GetHeaderType(), SC_FH_FCI);
  SCFileHeader::Destroy(copy);
}

}  // namespace
