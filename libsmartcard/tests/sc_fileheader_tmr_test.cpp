// TMR directory entries: reading, the accessors, writing back and the directory list.
#include <gtest/gtest.h>

#include <string>

#include "scripted_reader.h"
#include "sc_errors.h"
#include "sc_fileheader_tmr.h"

namespace {

using scripted::hex;
using scripted::toHex;
using TmrFile = SCFileHeader_TMR::TmrFile;
using TmrFileList = SCFileHeader_TMR::TmrFileList;

std::string written(const SCFileHeader& h)
{
  unsigned char b[16];
  long n = h.Write(b, sizeof b);
  return n < 0 ? "error" : toHex(b, static_cast<size_t>(n));
}

std::string dataOf(const SCFileHeader& h)
{
  unsigned int n = 0;
  const unsigned char* p = h.GetHeaderData(&n);
  return p != nullptr ? toHex(p, n) : "";
}

struct EntryCase {
  const char* entry;
  unsigned short fid, type, size;
  SCFileLifeStatus life;
  unsigned char access;
};

const EntryCase kEntries[] = {
  {"05 00 01 00", 5, SC_FT_TRANSPARENT, 256, SC_FLS_ACTIVATED, 0x00},
  {"05 FF 01 00", 5, SC_FT_TRANSPARENT, 256, SC_FLS_CREATION, 0xFF},
  {"00 12 FF FF", 0, SC_FT_TRANSPARENT, 0xFFFF, SC_FLS_ACTIVATED, 0x12},
  {"FE FE 00 00", 0xFE, SC_FT_TRANSPARENT, 0, SC_FLS_ACTIVATED, 0xFE},
};

TEST(TmrHeader, EntriesReadAndWriteBack)
{
  for (const EntryCase& c : kEntries) {
    SCOPED_TRACE(c.entry);
    SCFileHeader_TMR h;
    auto bytes = hex(c.entry);
    ASSERT_EQ(h.Read(bytes.data(), 4), 4);
    EXPECT_EQ(h.GetFid(), c.fid);
    EXPECT_EQ(h.GetShortFid(), static_cast<unsigned char>(c.fid));
    EXPECT_EQ(h.GetType(), c.type);
    EXPECT_EQ(h.GetContentType(), c.type);
    EXPECT_EQ(h.GetSize(), c.size);
    EXPECT_EQ(h.GetLifeStatus(), c.life);
    unsigned short n = 0;
    const unsigned char* a = h.GetAccessConditions(&n);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(a[0], c.access);
    EXPECT_EQ(written(h), c.entry);
    EXPECT_EQ(dataOf(h), c.entry);  // the base sees the entry
    EXPECT_EQ(h.GetHeaderSize(), 4u);
    EXPECT_EQ(h.GetHeaderType(), SC_FH_RAW);
    EXPECT_TRUE(h.CompareTo(bytes.data(), 4));
  }
}

TEST(TmrHeader, ReadTakesFirstFourBytesOfLongerInput)
{
  SCFileHeader_TMR h;
  auto bytes = hex("07 01 00 20 AA BB");
  EXPECT_EQ(h.Read(bytes.data(), 6), 4);
  EXPECT_EQ(written(h), "07 01 00 20");
}

TEST(TmrHeader, ShortInputAndShortBufferAreRefused)
{
  SCFileHeader_TMR h(9, 1, 2);
  auto bytes = hex("05 00 01");
  EXPECT_EQ(h.Read(bytes.data(), 3), SC_E_INVALID_DATA_FORMAT);
  EXPECT_EQ(h.Read(nullptr, 4), SC_E_INVALID_DATA_FORMAT);
  EXPECT_EQ(written(h), "09 01 00 02");  // unchanged
  unsigned char small[3];
  EXPECT_EQ(h.Write(small, 3), SC_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(h.Write(nullptr, 0), 4);
}

TEST(TmrHeader, SettersResynchroniseAndRefusals)
{
  SCFileHeader_TMR h;
  EXPECT_EQ(written(h), "00 FF 00 00");
  EXPECT_EQ(h.GetLifeStatus(), SC_FLS_CREATION);
  EXPECT_TRUE(h.SetFid(0x3F00));
  EXPECT_EQ(h.GetType(), SC_FT_DF);
  EXPECT_EQ(written(h), "00 FF 00 00");  // the entry keeps only the low byte
  EXPECT_TRUE(h.SetSize(0x1234));
  EXPECT_EQ(dataOf(h), "00 FF 12 34");
  unsigned char one = 0x42, two[2] = {1, 2};
  EXPECT_TRUE(h.SetAccessConditions(&one, 1));
  EXPECT_EQ(dataOf(h), "00 42 12 34");
  EXPECT_FALSE(h.SetAccessConditions(two, 2));
  EXPECT_EQ(dataOf(h), "00 42 12 34");
  EXPECT_TRUE(h.SetAccessConditions(nullptr, 0));
  EXPECT_EQ(dataOf(h), "00 00 12 34");

  EXPECT_FALSE(h.SetType(SC_FT_TRANSPARENT));
  EXPECT_FALSE(h.SetShortFid(1));
  EXPECT_FALSE(h.SetLifeStatus(SC_FLS_ACTIVATED));
  EXPECT_FALSE(h.SetDirCapacity(10));
  EXPECT_FALSE(h.SetHeaderType(SC_FH_FCP));
  EXPECT_TRUE(h.SetHeaderType(SC_FH_RAW));
  unsigned short cap = 0;
  EXPECT_EQ(h.GetDirCapacity(&cap), 256u);
  EXPECT_EQ(cap, 0xFFFF);
  EXPECT_EQ(dataOf(h), "00 00 12 34");
}

TEST(TmrHeader, DuplicateCarriesTheEntry)
{
  SCFileHeader_TMR h(0x11, 0x22, 0x0304);
  SCFileHeader* copy = h.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetFid(), 0x11);
  EXPECT_EQ(copy->GetSize(), 0x0304);
  EXPECT_EQ(written(*copy), "11 22 03 04");
  EXPECT_TRUE(copy->CompareTo(&h));
  SCFileHeader::Destroy(copy);
}

TEST(TmrFile, DataIsCopiedWithTerminator)
{
  const unsigned char d[3] = {'a', 'b', 'c'};
  TmrFile f(1, 2, 3, d);
  ASSERT_NE(f.data(), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data())), "abc");
  TmrFile g(f);
  EXPECT_NE(g.data(), f.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(g.data())), "abc");
  TmrFile e(hex("07 08 00 09").data());
  EXPECT_EQ(e.id, 7u);
  EXPECT_EQ(e.access, 8u);
  EXPECT_EQ(e.length, 9u);
  EXPECT_EQ(e.data(), nullptr);
  e = f;
  EXPECT_EQ(e.id, 1u);
  EXPECT_EQ(e.length, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.data())), "abc");
  e.set_data(nullptr, 40);
  EXPECT_EQ(e.data(), nullptr);
  EXPECT_EQ(e.length, 40u);
}

TEST(TmrFileList, AddFindUpdateDelete)
{
  TmrFileList list;
  ASSERT_NE(list.AddNewTail(hex("01 00 00 10").data()), nullptr);
  const unsigned char d[2] = {9, 9};
  ASSERT_NE(list.AddNewTail(2, 3, 2, d), nullptr);
  ASSERT_NE(list.AddNewTail(hex("01 05 00 20").data()), nullptr);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.FindById(1)->length, 0x10u);  // the first one
  EXPECT_EQ(list.FindById(7), nullptr);

  // Entry bytes update access and size and drop the data.
  TmrFile* two = list.UpdateOrAddNewTail(hex("02 44 00 30").data());
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->access, 0x44u);
  EXPECT_EQ(two->length, 0x30u);
  EXPECT_EQ(two->data(), nullptr);
  EXPECT_EQ(list.GetCount(), 3);
  list.UpdateOrAddNewTail(hex("03 00 00 01").data());
  EXPECT_EQ(list.GetCount(), 4);

  TmrFile other(3, 0x55, 2, d);
  list.UpdateOrAddNewTail(other);
  EXPECT_EQ(list.FindById(3)->access, 0x55u);
  ASSERT_NE(list.FindById(3)->data(), nullptr);
  list.UpdateOrAddNewTail(4, 6, 2, d);
  EXPECT_EQ(list.GetCount(), 5);

  EXPECT_TRUE(list.DeleteById(1));  // both entries with id 1
  EXPECT_EQ(list.FindById(1), nullptr);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_FALSE(list.DeleteById(1));

  TmrFileList copy;
  copy.AppendListCopy(list);
  copy.AppendListCopy(copy);
  EXPECT_EQ(copy.GetCount(), 6);
  list.Clean();
  EXPECT_EQ(copy.FindById(3)->access, 0x55u);  // deep copies
  EXPECT_EQ(copy.FindById(3)->data()[0], 9);

  TmrFile* added = copy.AddNewTail(other);
  EXPECT_EQ(added->id, 3u);
  EXPECT_EQ(added->access, 0x55u);
}

}  // namespace
