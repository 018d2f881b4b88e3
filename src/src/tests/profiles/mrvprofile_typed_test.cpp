// The typed profiles: their own attributes (values, sizes, default and empty
// states, ids of other types) and their own keys in a profile node, in the
// profile-file layout and in the layout of the profile file reader.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "config/univcfgmgr.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/profiles/mrvprofile_testutil.h"

using proftest::fromLe8;
using proftest::getSized;
using proftest::le8;
using proftest::make;
using proftest::set;
using proftest::sizeQuery;

namespace {

// How an attribute of a typed profile takes and delivers its value.
enum Kind {
  // kindName() indexes its name table with these values, so the enumerators must stay consecutive
  // from 0 and a new kind needs its name at the same position there.
  Text254,     // up to 254 bytes, empty allowed, variable-length delivery
  TextAny,     // any length, empty allowed
  Bytes1,      // 1 byte or more; 38 while empty
  Bytes1Plain, // 1 byte or more; delivered as 0 bytes while empty
  Int64Len,    // 8 bytes; delivery sets the length to 8
  // With a 12-byte buffer the two integer kinds differ in the length they answer: Int64Len turns
  // it into 8, Int64Keep leaves it at 12. A caller of an Int64Keep id therefore can't learn the
  // value's size from the length.
  Int64Keep,   // 8 bytes; delivery leaves the length
  // Like Int64Keep the length stays as given, and the bytes after the eighth are zeroed: a 10-byte
  // read gives the value, two zero bytes and length 10.
  Flag,        // 8-byte 0 or 1
  Token32,     // up to 32 bytes, read back as set; default and empty states
  KeyId,       // any bytes; default and empty states
  Reader64,    // 1 to 64 bytes, read back as set
  CardId16,    // exactly 16 bytes; default and empty states
  Byte1,       // exactly one byte
  // Has no value of its own: 24 is the text view of the integer 11, and 25 that of 12, so setting
  // one side changes what the other delivers.
  UsageText,   // decimal text of a key usage
  // A text view as well, of the integer under id 13.
  VortaText,   // decimal text of the device type
  KeyFile,     // a key-file path, "~/" expanded
};

// Pairs an attribute id with the kind that selects the branch of roundTrip(). The ids here are
// plain, without the default or empty modifier bits.
struct AttrDesc {
  long id;
  Kind kind;
};

// The parameter of the TypedAttributes tests: a profile type and the ids it answers itself.
struct TypeDesc {
  long type;
  std::vector<AttrDesc> attrs;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// TypeDesc. Without it a failure message would show the parameter as raw bytes.
void PrintTo(const TypeDesc& t, std::ostream* os)
{
  *os << "type " << t.type;
}

// Built at the first call and kept until the program ends, so the returned reference stays valid
// for the test registration and for typedIds().
const std::vector<TypeDesc>& typeDescs()
{
  // The refusal test is the counterpart of this table: an id listed under one type must be refused
  // by each type that does not list it. For example 33 stands under 5, 6, 8 and 9, so types 1, 3
  // and 7 must answer code 33 for it. Adding an id here thus also adds expectations for the other
  // types.
  static const std::vector<TypeDesc> descs = {
      {1, {{9, KeyFile}, {30, Bytes1Plain}}},
      {3, {{10, CardId16}, {13, Int64Len}, {26, VortaText}}},
      {5,
       {{3, Text254},  {45, TextAny},   {5, Token32},    {6, Token32},   {7, KeyId},     {8, KeyId},
        {11, Int64Len}, {12, Int64Len}, {21, Int64Keep}, {22, Int64Keep}, {24, UsageText}, {25, UsageText},
        {27, Flag},     {29, Flag},     {34, Flag},      {31, Reader64}, {33, Bytes1},   {35, Bytes1},
        {36, Int64Len}}},
      {6, {{33, Bytes1}, {38, Bytes1Plain}, {39, Bytes1Plain}, {40, Int64Len}, {41, Int64Len}, {42, Byte1}}},
      {7, {}},
      {8, {{53, Bytes1}, {54, Bytes1}, {33, Bytes1}}},
      {9, {{55, Bytes1}, {56, Bytes1}, {33, Bytes1}}},
  };
  return descs;
}

std::string kindName(Kind k)
{
  // Same order as Kind. The index is not range-checked, so a kind without an entry would read past
  // the end of the table.
  static const char* names[] = {"Text254",  "TextAny", "Bytes1",  "Bytes1Plain", "Int64Len",  "Int64Keep",
                                "Flag",     "Token32", "KeyId",   "Reader64",    "CardId16",  "Byte1",
                                "UsageText", "VortaText", "KeyFile"};
  return names[k];
}

// Every id some typed profile answers itself.
std::set<long> typedIds()
{
  // A set, because an id can stand under several types; 33 is listed four times and kept once.
  std::set<long> ids;
  for (const TypeDesc& t : typeDescs())
    for (const AttrDesc& a : t.attrs)
      ids.insert(a.id);
  return ids;
}

// Works on its own copy of the text. resize() also cuts, so a text longer than n would lose its
// end: padTo("tok", 2) gives "to". The callers pass shorter texts.
std::string padTo(std::string s, std::size_t n)
{
  s.resize(n, ' ');
  return s;
}

// WithParamInterface is used instead of TestWithParam because ScratchHome already derives from
// ::testing::Test, and TestWithParam would bring in a second Test base.
class TypedAttributes : public proftest::ScratchHome, public ::testing::WithParamInterface<TypeDesc> {
protected:
  // Sets random values of the kind and reads them back through every path.
  void roundTrip(MrvProfile& p, const AttrDesc& a, proftest::Rand& rnd)
  {
    const long id = a.id;
    std::string got;
    long len = 0;
    switch (a.kind) {
    case Text254:
    case TextAny:
    case Bytes1:
    case Bytes1Plain:
    case KeyId: {
      // 254 is the real limit of Text254. The other kinds of this branch have no upper limit
      // tested here, and 600 is just a length well above 254.
      const std::size_t maxLen = a.kind == Text254 ? 254 : 600;
      // The two byte kinds refuse an empty value, so their lengths start at 1; the others start at
      // 0.
      const std::size_t minLen = (a.kind == Bytes1 || a.kind == Bytes1Plain) ? 1 : 0;
      for (int round = 0; round < 10; ++round) {
        // The first two rounds hit the longest and the shortest length in each run; the other
        // eight take random lengths between them.
        const std::size_t n = round == 0 ? maxLen : round == 1 ? minLen : rnd.size(minLen, maxLen);
        const std::string v = rnd.bytes(n);
        ASSERT_EQ(set(p, id, v), 0);
        // Text254 and TextAny skip the reads here too, so for an empty value this loop tests only
        // that it is accepted.
        if (n == 0)
          continue;  // an empty key identifier answers 38; told in its own test
        EXPECT_EQ(sizeQuery(p, id, len), 0);
        EXPECT_EQ(len, static_cast<long>(n));
        if (n > 1) {  // a 0-byte buffer would be a size query
          EXPECT_EQ(getSized(p, id, static_cast<long>(n) - 1, got), 34);
        }
        // Three spare bytes show that the length is reduced to the real size: a 600-byte value
        // read into 603 bytes must answer 600. getSized() then cuts the buffer to that length
        // before the comparison.
        EXPECT_EQ(getSized(p, id, static_cast<long>(n) + 3, got, &len), 0);
        EXPECT_EQ(got, v);
        EXPECT_EQ(len, static_cast<long>(n));
      }
      if (a.kind == Text254) {
        // One byte above the limit.
        EXPECT_EQ(set(p, id, std::string(255, 'x')), 33);
      }
      if (a.kind == Bytes1 || a.kind == Bytes1Plain) {
        EXPECT_EQ(set(p, id, ""), 33);
      }
      break;
    }
    case Int64Len:
    case Int64Keep:
      for (int round = 0; round < 10; ++round) {
        // INT64_MIN and -1 come first because a conversion through a narrower type or a sign error
        // would alter one of them; the random values use all 64 bits.
        const int64_t v = round == 0 ? INT64_MIN : round == 1 ? -1 : rnd.i64();
        ASSERT_EQ(set(p, id, le8(v)), 0);
        EXPECT_EQ(getSized(p, id, 12, got, &len), 0);
        EXPECT_EQ(fromLe8(got), v);
        EXPECT_EQ(len, a.kind == Int64Len ? 8 : 12);
      }
      // The size must be exactly 8, so one byte less and one byte more are both refused.
      EXPECT_EQ(set(p, id, std::string(7, '\1')), 33);
      EXPECT_EQ(set(p, id, std::string(9, '\1')), 33);
      EXPECT_EQ(getSized(p, id, 7, got), 34);
      // The null-buffer query of an integer tests the length passed in: 0 counts as too short and
      // gives 34, 8 passes. The variable-length kinds answer their size to the same query with a
      // start of 0.
      EXPECT_EQ(sizeQuery(p, id, len, 0), 34);
      EXPECT_EQ(sizeQuery(p, id, len, 8), 0);
      EXPECT_EQ(len, 8);
      break;
    case Flag:
      // The order 1, 0, 1 makes the flag change in both directions, whether it starts as 1, like
      // id 27, or as 0, like 29 and 34.
      for (int64_t v : {1, 0, 1}) {
        ASSERT_EQ(set(p, id, le8(v)), 0);
        EXPECT_EQ(getSized(p, id, 10, got, &len), 0);
        // getSized() fills its buffer with 0xAA beforehand, so the two zero bytes at the end must
        // have been written by the delivery.
        EXPECT_EQ(got, le8(v) + std::string(2, '\0'));
        EXPECT_EQ(len, 10);
      }
      // Values other than 0 and 1 are refused, and so is a value that is not 8 bytes long, even if
      // its bytes are all zero.
      EXPECT_EQ(set(p, id, le8(2)), 33);
      EXPECT_EQ(set(p, id, std::string(4, '\0')), 33);
      EXPECT_EQ(getSized(p, id, 7, got), 34);
      EXPECT_EQ(sizeQuery(p, id, len, 0), 34);
      break;
    case Token32:
      // A label reads back with the length it was set with.
      for (int round = 0; round < 10; ++round) {
        // 32 is the longest label and 1 the shortest that is not empty; the random lengths fill
        // the range between.
        const std::size_t n = round == 0 ? 32 : round == 1 ? 1 : rnd.size(2, 31);
        const std::string v = rnd.bytes(n);
        ASSERT_EQ(set(p, id, v), 0);
        EXPECT_EQ(sizeQuery(p, id, len), 0);
        EXPECT_EQ(len, static_cast<long>(n));
        if (n > 1) {  // a 0-byte buffer would be a size query
          EXPECT_EQ(getSized(p, id, static_cast<long>(n) - 1, got), 34);
        }
        EXPECT_EQ(getSized(p, id, 40, got, &len), 0);
        EXPECT_EQ(got, v);
        EXPECT_EQ(len, static_cast<long>(n));
      }
      // The rest of a full label's room is zeroed: a 33-byte buffer holds a
      // terminated text.
      {
        ASSERT_EQ(set(p, id, "abc"), 0);
        // getAttr() is called directly, since getSized() would cut the result to 3 bytes and hide
        // the rest. The 33 bytes must be 3 of the label, 29 zeros up to the room of 32, and one
        // 0xAA that the delivery left alone.
        std::string buf(33, '\xAA');
        len = 33;
        ASSERT_EQ(p.getAttr(id, &buf[0], &len), 0);
        EXPECT_EQ(len, 3);
        EXPECT_EQ(buf, std::string("abc") + std::string(29, '\0') + '\xAA');
      }
      // A label of no bytes is no label; its size query answers the room of
      // the largest label, as in the default and empty states.
      ASSERT_EQ(set(p, id, ""), 0);
      EXPECT_EQ(sizeQuery(p, id, len), 0);
      EXPECT_EQ(len, 32);
      // The buffer size is tested before the state: with an empty label 31 bytes give 34, and only
      // a buffer of the full 32 reaches the answer 38.
      EXPECT_EQ(getSized(p, id, 31, got), 34);
      EXPECT_EQ(getSized(p, id, 32, got), 38);
      // Too long: refused, and the label is gone.
      EXPECT_EQ(set(p, id, std::string(33, 'L')), 33);
      EXPECT_EQ(getSized(p, id, 32, got), 38);
      break;
    case Reader64:
      // The explicit std::size_t keeps the list elements of one type, which the braced list in a
      // range-for needs; rnd.size() returns std::size_t.
      for (std::size_t n : {std::size_t(64), std::size_t(1), rnd.size(2, 63)}) {
        const std::string v = rnd.bytes(n);
        ASSERT_EQ(set(p, id, v), 0);
        EXPECT_EQ(sizeQuery(p, id, len), 0);
        EXPECT_EQ(len, static_cast<long>(n));
        if (n > 1) {
          EXPECT_EQ(getSized(p, id, static_cast<long>(n) - 1, got), 34);
        }
        EXPECT_EQ(getSized(p, id, 64, got, &len), 0);
        EXPECT_EQ(got, v);
        EXPECT_EQ(len, static_cast<long>(n));
      }
      // Unlike a label, a reader name can't be emptied by setting it to no bytes.
      EXPECT_EQ(set(p, id, std::string(65, 'r')), 33);
      EXPECT_EQ(set(p, id, ""), 33);
      break;
    case CardId16:
      for (int round = 0; round < 5; ++round) {
        const std::string v = rnd.bytes(16);
        ASSERT_EQ(set(p, id, v), 0);
        // The delivery reduces the length from 20 to the 16 bytes of the id.
        EXPECT_EQ(getSized(p, id, 20, got, &len), 0);
        EXPECT_EQ(got, v);
        EXPECT_EQ(len, 16);
      }
      for (std::size_t n : {0, 15, 17}) {
        EXPECT_EQ(set(p, id, rnd.bytes(n)), 33) << n;
        // The first refused length, 0, meets the id stored by the last round and must drop it. The
        // expectation accepts any nonzero code and does not say which state the profile is left
        // in.
        EXPECT_NE(getSized(p, id, 16, got), 0) << "the old id is gone, " << n;
      }
      break;
    case Byte1:
      // The zero byte and the bytes at the ends of the signed range must pass unchanged.
      // std::string(1, c) is needed because a C string holding '\0' would count as empty.
      for (char c : {'\0', '\x7f', '\xff'}) {
        ASSERT_EQ(set(p, id, std::string(1, c)), 0);
        EXPECT_EQ(getSized(p, id, 5, got, &len), 0);
        EXPECT_EQ(got, std::string(1, c));
        EXPECT_EQ(len, 1);
      }
      EXPECT_EQ(set(p, id, "ab"), 33);
      EXPECT_EQ(set(p, id, ""), 33);
      // With size 0 getSized() passes a null buffer and length 0. The attribute answers 34 and
      // does not treat this as a size query.
      EXPECT_EQ(getSized(p, id, 0, got), 34);
      break;
    case UsageText: {
      // The integer behind the text: 24 belongs to 11, 25 to 12.
      const long usageId = id == 24 ? 11 : 12;
      for (int round = 0; round < 10; ++round) {
        // Cut to 32 bits because the text conversion keeps no more; a wider number such as
        // 4294967297 would come back as 1 and fail the comparison.
        const int32_t v = static_cast<int32_t>(rnd.i64());
        ASSERT_EQ(set(p, id, std::to_string(v)), 0);
        EXPECT_EQ(getSized(p, usageId, 8, got), 0);
        EXPECT_EQ(fromLe8(got), v);
        // The overload with a std::string needs no buffer or length from the caller, so the text
        // is compared whole.
        EXPECT_EQ(p.getAttr(id, got), 0);
        EXPECT_EQ(got, std::to_string(v));
      }
      // Only the empty text is refused. A text without digits, such as "abc", is accepted and
      // stores 0, as DecimalTextsKeepThirtyTwoBits shows.
      EXPECT_EQ(set(p, id, ""), 33);
      break;
    }
    case VortaText:
      for (int64_t v : {0, 1}) {
        // The value goes in as an integer under 13 and is read as text under id 26, which proves
        // that both use the same stored value.
        ASSERT_EQ(set(p, 13, le8(v)), 0);
        EXPECT_EQ(p.getAttr(id, got), 0);
        EXPECT_EQ(got, std::to_string(v));
      }
      EXPECT_EQ(set(p, id, ""), 33);
      break;
    case KeyFile:
      for (int round = 0; round < 10; ++round) {
        // The longest path here is the slash plus 253 characters, 254 bytes; the refused one below
        // is the slash plus 254, 255 bytes. The leading slash also keeps the "~/" expansion out of
        // this test.
        const std::string v = "/" + rnd.text(rnd.size(0, 253));
        ASSERT_EQ(set(p, id, v), 0);
        EXPECT_EQ(p.getAttr(id, got), 0);
        EXPECT_EQ(got, v);
      }
      EXPECT_EQ(set(p, id, "/" + std::string(254, 'k')), 33);
      break;
    }
  }
};

// The suffix made from the type number must be unique and consist of characters allowed in a test
// name. Type 7 gets its tests too, although its empty list leaves the loops over its own ids
// without work.
INSTANTIATE_TEST_SUITE_P(AllTypes, TypedAttributes, ::testing::ValuesIn(typeDescs()),
                         [](const ::testing::TestParamInfo<TypeDesc>& i) {
                           return "Type" + std::to_string(i.param.type);
                         });

}  // namespace

TEST_P(TypedAttributes, OwnIdsRoundTripOverRandomValues)
{
  // The seed depends on the type alone, 5 * 7919 = 39595 for type 5, so a failure repeats with the
  // same values even if other types are filtered out.
  proftest::Rand rnd(static_cast<uint32_t>(GetParam().type) * 7919u);
  for (const AttrDesc& a : GetParam().attrs) {
    SCOPED_TRACE("id " + std::to_string(a.id) + " " + kindName(a.kind));
    // A fresh profile for each id, because some ids share a value: a text set under 24 would
    // otherwise still be in 11 when that id is tested.
    auto p = make(GetParam().type);
    // A failed ASSERT_ inside roundTrip() leaves only that function, so the loop goes on with the
    // next id.
    roundTrip(*p, a, rnd);
  }
}

TEST_P(TypedAttributes, IdsOfOtherTypesAreRefused)
{
  auto p = make(GetParam().type);
  std::set<long> own;
  for (const AttrDesc& a : GetParam().attrs)
    own.insert(a.id);
  for (long id : typedIds()) {
    if (own.count(id))
      continue;
    // Room for 128 bytes, so that a short buffer can't be the reason for the failure.
    char buf[128] = {0};
    long len = sizeof buf;
    EXPECT_EQ(p->getAttr(id, buf, &len), 33) << id;
    len = 0;
    EXPECT_EQ(p->getAttr(id, nullptr, &len), 33) << id;
    // A value of the wrong form is refused with the same code 33 as an unknown id. The three
    // values therefore have forms that some owner of an id would take: 8 bytes for the integers
    // and flags, 16 for the card id, and "1" for the decimal texts.
    for (const std::string& v : {le8(1), std::string(16, 'v'), std::string("1")})
      EXPECT_EQ(set(*p, id, v), 33) << id;
  }
}

TEST_P(TypedAttributes, NullValueWithLengthIsRefused)
{
  auto p = make(GetParam().type);
  for (const AttrDesc& a : GetParam().attrs) {
    EXPECT_EQ(p->setAttr(a.id, nullptr, 8), 33) << a.id;
    // The modifier bits do not excuse a null value with a length. A null value with length 0 is
    // the accepted way to choose a state, as randomKeySel() does.
    EXPECT_EQ(p->setAttr(a.id | MRVPROFILE_ATTR_FLAG_DEFAULT, nullptr, 1), 33) << a.id;
  }
}

// ---- defaults and empty states

TEST(TypedStates, ValuesAtConstruction)
{
  // `value` is compared only when `code` is 0, so the rows with 37 or 38 leave it empty. `size`
  // must be large enough for the attribute, or 34 would hide the state: ids 5 and 6 need 32 even
  // while they have no label.
  struct Case {
    long type;
    long id;
    long size;
    long code;
    std::string value;
  } cases[] = {
      {5, 5, 32, 38, ""},  {5, 6, 32, 38, ""},  {5, 7, 32, 37, ""},         {5, 8, 32, 37, ""},
      {5, 11, 8, 0, le8(0)}, {5, 27, 8, 0, le8(1)}, {5, 29, 8, 0, le8(0)},  {5, 34, 8, 0, le8(0)},
      {5, 31, 64, 38, ""}, {5, 33, 8, 38, ""},  {5, 35, 8, 38, ""},         {5, 3, 8, 0, ""},
      {5, 45, 8, 0, ""},   {5, 24, 8, 0, "0"},  {3, 10, 16, 37, ""},        {3, 13, 8, 0, le8(1)},
      {3, 26, 8, 0, "1"},  {6, 42, 1, 0, "\1"}, {6, 40, 8, 0, le8(0)},      {6, 38, 8, 0, ""},
      {6, 33, 8, 38, ""},  {1, 9, 8, 0, ""},    {1, 30, 8, 0, ""},          {8, 53, 8, 38, ""},
      {8, 54, 8, 38, ""},  {9, 55, 8, 38, ""},  {9, 56, 8, 38, ""},         {9, 33, 8, 38, ""},
  };
  for (const Case& c : cases) {
    auto p = make(c.type);
    std::string got;
    EXPECT_EQ(getSized(*p, c.id, c.size, got), c.code) << c.type << "/" << c.id;
    if (c.code == 0) {
      EXPECT_EQ(got, c.value) << c.type << "/" << c.id;
    }
  }
}

TEST(TypedStates, ModifierBitsChooseDefaultOrEmpty)
{
  const long D = MRVPROFILE_ATTR_FLAG_DEFAULT, N = MRVPROFILE_ATTR_FLAG_NONE;
  // Each row first stores a real value and then sets the id with the bits: 37 is expected after
  // the default bit, 38 after the empty bit.
  struct Case {
    long type;
    long id;
    long bits;
    long size;
    long code;
  } cases[] = {
      {5, 5, D, 32, 37}, {5, 5, N, 32, 38}, {5, 6, D, 32, 37}, {5, 6, N, 32, 38}, {5, 7, D, 8, 37},
      {5, 7, N, 8, 38},  {5, 8, D, 8, 37},  {5, 8, N, 8, 38},  {3, 10, D, 16, 37}, {3, 10, N, 16, 38},
  };
  for (const Case& c : cases) {
    auto p = make(c.type);
    // Id 10 accepts exactly 16 bytes; a short label will do for the others.
    const std::string value = c.id == 10 ? std::string(16, 'c') : std::string("lbl");
    ASSERT_EQ(set(*p, c.id, value), 0);
    // A value given with the bits is not taken.
    EXPECT_EQ(set(*p, c.id | c.bits, "ignored"), 0) << c.id;
    std::string got;
    EXPECT_EQ(getSized(*p, c.id, c.size, got), c.code) << c.type << "/" << c.id << "/" << c.bits;
    // Size queries still answer in both states.
    long len = 0;
    // The size query starts from length 0 and still succeeds, so its code can't be used to find
    // out whether a value is present.
    EXPECT_EQ(sizeQuery(*p, c.id, len), 0);
  }

  // Integers with a modifier take their fixed value; the ids without such a
  // state refuse the bits.
  Pkcs11Profile p;
  std::string got;
  for (long id : {11L, 12L, 24L, 25L}) {
    // The text ids are read back through their integer, where the fixed value can be compared as a
    // number.
    const long usageId = id == 24 ? 11 : id == 25 ? 12 : id;
    // Starting from 9 makes the reset visible, since these integers are 0 in a new profile and the
    // 9 passed with the bits must not be stored either.
    ASSERT_EQ(set(p, usageId, le8(9)), 0);
    EXPECT_EQ(set(p, id | D, le8(9)), 0) << id;
    EXPECT_EQ(getSized(p, usageId, 8, got), 0);
    EXPECT_EQ(fromLe8(got), 0) << id;
  }
  // A library path or library list has no default or empty state to choose, so the bits are an
  // error even with a valid path.
  EXPECT_EQ(set(p, 3 | D, "/lib.so"), 33);
  EXPECT_EQ(set(p, 45 | N, "/lib.so"), 33);
  EXPECT_EQ(set(p, 9 | D, "/x"), 33) << "a PKCS#11 profile has no key file";
  Vorta23Profile v;
  for (long id : {13L, 26L}) {
    // Starts from 0 because the fixed value of the device type is 1, which is also its value in a
    // new profile.
    ASSERT_EQ(set(v, 13, le8(0)), 0);
    EXPECT_EQ(set(v, id | N, ""), 0);
    EXPECT_EQ(getSized(v, 13, 8, got), 0);
    EXPECT_EQ(fromLe8(got), 1) << id;
  }
  Pkcs12Profile k;
  EXPECT_EQ(set(k, 9 | D, "/x"), 33) << "the key-file profile knows no modifier bits";
}

TEST(TypedStates, EmptyKeyIdentifierIsNotDefault)
{
  Pkcs11Profile p;
  std::string got;
  // In a new profile the identifier answers 37. Setting it to no bytes moves it to the empty
  // state, which answers 38.
  ASSERT_EQ(set(p, 7, ""), 0);
  EXPECT_EQ(getSized(p, 7, 8, got), 38);
  // The start value 5 shows that the query really writes the length 0 and does not just leave a
  // zero in place.
  long len = 5;
  EXPECT_EQ(sizeQuery(p, 7, len, 5), 0);
  EXPECT_EQ(len, 0);
}

// ---- conversions of texts and lengths

TEST(TypedValues, DecimalTextsKeepThirtyTwoBits)
{
  // The text is read up to the first character that is no digit, after leading blanks, and cut to
  // 32 bits: 4294967297 is 2^32 + 1 and gives 1, 2147483648 wraps to INT32_MIN, " 12abc" gives 12.
  // For the device type any nonzero result becomes 1, so "7" and "-3" give 1, while 4294967296 is
  // cut to 0 first.
  struct Case {
    long type;
    long textId;
    long valueId;
    const char* text;
    int64_t value;
  } cases[] = {
      {5, 24, 11, "-1", -1},
      {5, 24, 11, "4294967297", 1},
      {5, 25, 12, "2147483648", INT32_MIN},
      {5, 25, 12, " 12abc", 12},
      {5, 24, 11, "abc", 0},
      {3, 26, 13, "0", 0},
      {3, 26, 13, "7", 1},
      {3, 26, 13, "-3", 1},
      {3, 26, 13, "4294967296", 0},
  };
  for (const Case& c : cases) {
    auto p = make(c.type);
    // The 99 makes sure that a text giving 0, such as "abc", is really stored and does not just
    // leave an old zero.
    ASSERT_EQ(set(*p, c.valueId, le8(99)), 0);
    ASSERT_EQ(set(*p, c.textId, c.text), 0) << c.text;
    std::string got;
    EXPECT_EQ(getSized(*p, c.valueId, 8, got), 0);
    EXPECT_EQ(fromLe8(got), c.value) << c.text;
  }
}

TEST(TypedValues, CardIdShortBufferReportsItsSize)
{
  Vorta23Profile p;
  ASSERT_EQ(set(p, 10, std::string(16, '\x42')), 0);
  char buf[16];
  // One byte too few: the call fails with 34 but still puts the needed 16 into the length, so the
  // caller can allocate and repeat.
  long len = 15;
  EXPECT_EQ(p.getAttr(10, buf, &len), 34);
  EXPECT_EQ(len, 16);
  // With a null buffer the start length does not matter here, whereas the 8-byte integers answer
  // 34 when it is too small.
  len = 3;
  EXPECT_EQ(p.getAttr(10, nullptr, &len), 0);
  EXPECT_EQ(len, 16);
}

TEST(TypedValues, PkcsTypeTextIsOneDigit)
{
  Pkcs11Profile p;
  std::string got;
  EXPECT_EQ(p.getAttr(MRVPROFILE_ATTR_TYPE_TEXT, got), 0);
  EXPECT_EQ(got, "5");
}

// For the tests without a type parameter that need the scratch HOME or the files in m_dir.
class TypedFiles : public proftest::ScratchHome {};

TEST_F(TypedFiles, TildeStandsForHome)
{
  Pkcs12Profile p;
  std::string got;
  ASSERT_EQ(set(p, 9, "~/keys/a.p12"), 0);
  EXPECT_EQ(p.getAttr(9, got), 0);
  EXPECT_EQ(got, home() + "/keys/a.p12");
  // Only a "~/" at the start is replaced; one inside the path stays as it is.
  ASSERT_EQ(set(p, 9, "/abs/~/a.p12"), 0);
  EXPECT_EQ(p.getAttr(9, got), 0);
  EXPECT_EQ(got, "/abs/~/a.p12");

  // The expanded path must stay below 1024 bytes.
  const std::string longHome = "/" + std::string(1000, 'h');
  ::setenv("HOME", longHome.c_str(), 1);
  // HOME is now 1001 bytes, the slash and 1000 letters. With the second slash and 21 letters the
  // result is 1001 + 1 + 21 = 1023 bytes, the longest that is accepted; 22 letters would make
  // 1024.
  EXPECT_EQ(set(p, 9, "~/" + std::string(21, 'f')), 0);
  EXPECT_EQ(p.getAttr(9, got), 0);
  EXPECT_EQ(got.size(), 1023u);
  EXPECT_EQ(set(p, 9, "~/" + std::string(22, 'f')), 33);
  EXPECT_EQ(p.getAttr(9, got), 0);
  EXPECT_EQ(got.size(), 1023u) << "a refused path keeps the old one";

  // The stored path is expanded the same way.
  ::setenv("HOME", home().c_str(), 1);
  UniversalConfMgr store;
  // Both loaders read the same key, so one store serves the two profiles below.
  store.setData("\\K\\Pkcs12File", "~/b.p12");
  Pkcs12Profile q;
  // The expansion happens while loading, so HOME must already be set to its final value here.
  ASSERT_TRUE(q.loadCfgDependingOnDevType(&store, "\\K\\"));
  EXPECT_EQ(q.getAttr(9, got), 0);
  EXPECT_EQ(got, home() + "/b.p12");
  Pkcs12Profile r;
  ASSERT_TRUE(r.loadProfile(&store, "\\K\\"));
  EXPECT_EQ(r.getAttr(9, got), 0);
  EXPECT_EQ(got, home() + "/b.p12");
}

// ---- own keys in a profile node

namespace {

// Ends with the separator, because node() and the profiles append the key name directly.
const char* const kNode = "\\PROFIL\\";

// The values a profile's own keys carry, for comparing two profiles.
std::vector<std::pair<long, std::string>> ownState(const MrvProfile& p, const std::vector<long>& ids)
{
  // The code is part of the compared text, so the default state, "37:", and the empty state,
  // "38:", count as different although neither delivers bytes.
  std::vector<std::pair<long, std::string>> out;
  for (long id : ids) {
    std::string got;
    // 700 bytes is more than randomize() stores under one id; its longest value is a path of 201
    // bytes. With a short buffer both profiles would answer 34 and no bytes, and a difference
    // would go unseen.
    const long rc = getSized(p, id, 700, got);
    out.emplace_back(id, std::to_string(rc) + ":" + got);
  }
  return out;
}

// Leaves the attribute in one of its three states: default, empty, or a value of 1 to maxLen
// bytes. maxLen must not exceed the limit of the id, which is 32 for the labels 5 and 6. ASSERT_
// can be used because the function returns void; randomize() returns a list and has to use
// EXPECT_.
void randomKeySel(MrvProfile& p, long id, std::size_t maxLen, proftest::Rand& rnd)
{
  switch (rnd.size(0, 2)) {
  case 0: ASSERT_EQ(p.setAttr(id | MRVPROFILE_ATTR_FLAG_DEFAULT, nullptr, 0), 0); break;
  case 1: ASSERT_EQ(p.setAttr(id | MRVPROFILE_ATTR_FLAG_NONE, nullptr, 0), 0); break;
  default: ASSERT_EQ(set(p, id, rnd.bytes(rnd.size(1, maxLen))), 0); break;
  }
}

// Fills the stored attributes of a profile of the type with random values;
// answers the ids that must come back.
std::vector<long> randomize(MrvProfile& p, proftest::Rand& rnd)
{
  std::vector<long> ids;
  // Sets a random flag and also notes its id, so the callers below must not add it to the list
  // again.
  auto flag = [&](long id) {
    EXPECT_EQ(set(p, id, le8(rnd.coin() ? 1 : 0)), 0);
    ids.push_back(id);
  };
  // Types 7, 8 and 9 reach the default branch and give an empty list; they store no keys of their
  // own.
  switch (p.getType()) {
  case 1:
    // text() leaves out quotes, backslashes, brackets and white space because the value also
    // passes through the text form of the file.
    EXPECT_EQ(set(p, 9, "/" + rnd.text(rnd.size(1, 200))), 0);
    ids.push_back(9);
    flag(28);
    break;
  case 3:
    // The same three states as randomKeySel() chooses, written out because a card id must have
    // exactly 16 bytes and not a random length.
    switch (rnd.size(0, 2)) {
    case 0: EXPECT_EQ(p.setAttr(10 | MRVPROFILE_ATTR_FLAG_DEFAULT, nullptr, 0), 0); break;
    case 1: EXPECT_EQ(p.setAttr(10 | MRVPROFILE_ATTR_FLAG_NONE, nullptr, 0), 0); break;
    default: EXPECT_EQ(set(p, 10, rnd.bytes(16)), 0); break;
    }
    EXPECT_EQ(set(p, 13, le8(rnd.i64())), 0);
    ids = {10, 13};
    break;
  case 5: {
    // When the coin leaves the reader name unset, id 31 is still compared, so a name that is
    // absent must also be absent after loading.
    if (rnd.coin()) {
      EXPECT_EQ(set(p, 31, rnd.text(rnd.size(1, 64))), 0);
    }
    std::string list = "/" + rnd.text(rnd.size(1, 40));
    for (std::size_t i = rnd.size(0, 3); i > 0; --i)
      list += ";/" + rnd.text(rnd.size(0, 40));
    EXPECT_EQ(set(p, 45, list), 0);
    // Loading makes the first entry of the list the library in use, so any other library here
    // would not come back equal. text() can draw a ';' itself, so the first entry is taken from
    // splitLibs() and not from the first piece built above.
    EXPECT_EQ(set(p, 3, MrvProfile::splitLibs(list)[0]), 0);
    if (rnd.coin()) {
      EXPECT_EQ(set(p, 35, rnd.text(rnd.size(1, 80))), 0);
    }
    EXPECT_EQ(set(p, 36, le8(rnd.i64())), 0);
    for (long id : {27L, 28L, 29L, 32L})
      flag(id);
    randomKeySel(p, 5, 32, rnd);
    randomKeySel(p, 6, 32, rnd);
    randomKeySel(p, 7, 100, rnd);
    randomKeySel(p, 8, 100, rnd);
    // Half of the values are 0 on purpose. A usage of 0 leaves its key out of the saved node, and
    // loading must then still give 0.
    for (long id : {11L, 12L, 21L, 22L})
      EXPECT_EQ(set(p, id, le8(rnd.coin() ? 0 : rnd.i64())), 0);
    // 24 and 25 were not set above; they are the texts of 11 and 12 and must agree once those do.
    for (long id : {31L, 45L, 3L, 35L, 36L, 5L, 6L, 7L, 8L, 11L, 12L, 21L, 22L, 24L, 25L})
      ids.push_back(id);
    break;
  }
  case 6:
    // Both names get at least one character, since these ids refuse an empty value. All four
    // values are set because a node without one of the CSP keys can fail to load.
    EXPECT_EQ(set(p, 38, rnd.text(rnd.size(1, 60))), 0);
    EXPECT_EQ(set(p, 39, rnd.text(rnd.size(1, 60))), 0);
    EXPECT_EQ(set(p, 40, le8(rnd.i64())), 0);
    EXPECT_EQ(set(p, 41, le8(rnd.i64())), 0);
    ids = {38, 39, 40, 41};
    break;
  default: break;
  }
  return ids;
}

}  // namespace

// Takes the bare type number as its parameter, since randomize() decides by type which ids to set
// and compare.
class TypedNodes : public proftest::ScratchHome, public ::testing::WithParamInterface<long> {};

INSTANTIATE_TEST_SUITE_P(AllTypes, TypedNodes, ::testing::ValuesIn(proftest::kAllTypes),
                         [](const ::testing::TestParamInfo<long>& i) { return "Type" + std::to_string(i.param); });

TEST_P(TypedNodes, SavedNodeLoadsBackEqual)
{
  // The rounds share one generator, so round 5, for example, repeats only if the rounds before it
  // have run.
  proftest::Rand rnd(static_cast<uint32_t>(GetParam()) * 104729u);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto src = make(GetParam());
    const std::vector<long> ids = randomize(*src, rnd);
    UniversalConfMgr store;
    src->saveCfgDependingOnProfileType(&store, kNode);
    // Through the text form of the file as well.
    const std::string file = m_dir.file("p" + std::to_string(round) + ".conf");
    store.seveToFile(file.c_str());
    // A second, empty store makes sure that what is loaded was in the file and not just in the
    // memory of the first store.
    UniversalConfMgr fromFile;
    fromFile.loadFromFile(file.c_str());

    auto dst = make(GetParam());
    const bool loaded = dst->loadCfgDependingOnDevType(&fromFile, kNode);
    EXPECT_EQ(loaded, GetParam() != 9) << "the remote-seal profile reads no keys of its own";
    // A remote-seal profile ends its round here, after the false answer was tested; there is
    // nothing to compare.
    if (!loaded)
      continue;
    EXPECT_EQ(ownState(*dst, ids), ownState(*src, ids));
  }
}

TEST_F(TypedFiles, TypesWithoutOwnKeysWriteNothing)
{
  for (long type : {7L, 8L, 9L}) {
    auto p = make(type);
    // Gives types 8 and 9 a value that could end up in the node. Type 7 has no certificate
    // attribute and answers 33.
    ASSERT_EQ(set(*p, 33, "cert"), type == 7 ? 33 : 0);
    // The untouched second store shows what a file without keys looks like. Comparing the bytes of
    // both files finds any key written, whatever its name.
    UniversalConfMgr store, empty;
    p->saveCfgDependingOnProfileType(&store, kNode);
    store.seveToFile(m_dir.file("saved.conf").c_str());
    empty.seveToFile(m_dir.file("empty.conf").c_str());
    EXPECT_EQ(srvtest::readBytes(m_dir.file("saved.conf")), srvtest::readBytes(m_dir.file("empty.conf"))) << type;
    // Having nothing to read counts as success for types 7 and 8 in this layout, while the reader
    // layout below refuses all three types.
    EXPECT_EQ(p->loadCfgDependingOnDevType(&store, kNode), type != 9) << type;
    EXPECT_FALSE(p->loadProfile(&store, kNode)) << type;
  }
}

namespace {

// One node and its expected result. `check` may be null and runs only after a successful load, so
// the cases that must fail pass nullptr.
struct NodeCase {
  const char* what;
  std::function<void(UniversalConfMgr&)> fill;
  bool loads;
  std::function<void(const MrvProfile&)> check;
};

// Returns a temporary, so node(...).c_str() is valid only within the call it is passed to and must
// not be kept in a variable.
std::string node(const char* key)
{
  return std::string(kNode) + key;
}

// The keys a PKCS#11 node needs, with the labels and identifiers in the
// default state.
void minimalPkcs11(UniversalConfMgr& s)
{
  // Cases add to or change this node afterwards: setting a key again replaces its value, and
  // remove() takes it out. The library and the four statuses are required.
  s.setData(node("PKCS11Library").c_str(), "/usr/lib/p11.so");
  for (const char* k : {"SKeyTokStatus", "DKeyTokStatus", "SKeyIdStatus", "DKeyIdStatus"})
    s.setData(node(k).c_str(), 1L);
}

// Gives the value, or '#' and the code if the read fails, so one comparison covers both: "#37" for
// the default state, "#38" for the empty one. Integers and flags need size 8, because some of them
// leave the length as it is and would return all 700 bytes of the buffer.
std::string attr(const MrvProfile& p, long id, long size = 700)
{
  std::string got;
  const long rc = getSized(p, id, size, got);
  return rc == 0 ? got : "#" + std::to_string(rc);
}

// Every case gets its own store and profile, so nothing set by one can reach the next.
// readerLayout chooses loadProfile(), otherwise loadCfgDependingOnDevType() reads the node.
void runNodeCases(long type, const std::vector<NodeCase>& cases, bool readerLayout)
{
  for (const NodeCase& c : cases) {
    UniversalConfMgr store;
    c.fill(store);
    auto p = make(type);
    const bool loaded =
        readerLayout ? p->loadProfile(&store, kNode) : p->loadCfgDependingOnDevType(&store, kNode);
    EXPECT_EQ(loaded, c.loads) << c.what;
    if (loaded && c.check) {
      SCOPED_TRACE(c.what);
      c.check(*p);
    }
  }
}

}  // namespace

TEST(TypedNodeLayout, Pkcs11ProfileFile)
{
  const std::vector<NodeCase> cases = {
      {"minimal", minimalPkcs11, true,
       [](const MrvProfile& p) {
         // A single library appears both as the library in use, 3, and as the list, 45.
         EXPECT_EQ(attr(p, 3), "/usr/lib/p11.so");
         EXPECT_EQ(attr(p, 45), "/usr/lib/p11.so");
         EXPECT_EQ(attr(p, 5, 32), "#37");
         EXPECT_EQ(attr(p, 7), "#37");
         // A new profile has 1 here, so loading a node without the key changes the value.
         EXPECT_EQ(attr(p, 27, 8), le8(0)) << "a file without the key syncs nothing";
         EXPECT_EQ(attr(p, 31, 64), "#38");
       }},
      {"library list", [](UniversalConfMgr& s) {
         minimalPkcs11(s);
         s.setData(node("PKCS11Library").c_str(), "/a.so;/b.so");
       },
       true,
       [](const MrvProfile& p) {
         // The list is split at ';' and its first entry becomes the library in use; the list
         // itself is kept whole.
         EXPECT_EQ(attr(p, 3), "/a.so");
         EXPECT_EQ(attr(p, 45), "/a.so;/b.so");
       }},
      {"no library", [](UniversalConfMgr& s) {
         minimalPkcs11(s);
         s.remove(node("PKCS11Library").c_str());
       },
       false, nullptr},
      {"every key", [](UniversalConfMgr& s) {
         minimalPkcs11(s);
         s.setData(node("ReaderName").c_str(), "Czytnik 1");
         s.setData(node("CertFilter").c_str(), "CN=Jan");
         s.setData(node("CertFilterFieldType").c_str(), 4L);
         s.setData(node("PKCS11SyncByLib").c_str(), 1L);
         s.setData(node("PKCS11KeepSessionOpen").c_str(), 1L);
         s.setData(node("IgnoreSftFile").c_str(), 1L);
         s.setData(node("DisableAutoExternPins").c_str(), 1L);
         // The statuses select the state: 2 means that the value key is read, 1 default, 0 empty.
         // So "tok" is expected for the signature label and #38 for the decryption label.
         s.setData(node("SKeyTokStatus").c_str(), 2L);
         // With a length the value is stored as bytes, the form in which this layout keeps labels
         // and identifiers.
         s.setData(node("SKeyTok").c_str(), "tok", 3);
         s.setData(node("DKeyTokStatus").c_str(), 0L);
         s.setData(node("SKeyIdStatus").c_str(), 2L);
         s.setData(node("SKeyId").c_str(), "\x01\x02", 2);
         s.setData(node("DKeyIdStatus").c_str(), 0L);
         s.setData(node("SKeyUsageSpec").c_str(), -2L);
         s.setData(node("DKeyUsageSpec").c_str(), 3L);
         s.setData(node("externSPin").c_str(), 5L);
         s.setData(node("externDPin").c_str(), 6L);
       },
       true,
       [](const MrvProfile& p) {
         EXPECT_EQ(attr(p, 31), "Czytnik 1") << "stored as found";
         EXPECT_EQ(attr(p, 35), "CN=Jan");
         EXPECT_EQ(attr(p, 36, 8), le8(4));
         for (long id : {27L, 32L, 28L, 29L})
           EXPECT_EQ(attr(p, id, 8), le8(1)) << id;
         EXPECT_EQ(attr(p, 5, 32), "tok");
         EXPECT_EQ(attr(p, 6, 32), "#38");
         EXPECT_EQ(attr(p, 7), "\x01\x02");
         EXPECT_EQ(attr(p, 8), "#38");
         EXPECT_EQ(attr(p, 11, 8), le8(-2));
         EXPECT_EQ(attr(p, 12, 8), le8(3));
         EXPECT_EQ(attr(p, 21, 8), le8(5));
         EXPECT_EQ(attr(p, 22, 8), le8(6));
       }},
      {"label and reader name padded by an earlier version", [](UniversalConfMgr& s) {
         minimalPkcs11(s);
         // 9 characters and 55 blanks fill the 64 bytes of a reader name. Such padding must be
         // removed when loading, or the name would not equal one stored without it.
         s.setData(node("ReaderName").c_str(), padTo("Czytnik 1", 64).c_str());
         s.setData(node("SKeyTokStatus").c_str(), 2L);
         s.setData(node("SKeyTok").c_str(), padTo("tok", 32).data(), 32);
         s.setData(node("DKeyTokStatus").c_str(), 2L);
         // Four bytes are not the full 32 of a padded label, so the blank at the end belongs to
         // the label and must stay.
         s.setData(node("DKeyTok").c_str(), "dec ", 4);
       },
       true,
       [](const MrvProfile& p) {
         EXPECT_EQ(attr(p, 31), "Czytnik 1");
         EXPECT_EQ(attr(p, 5, 32), "tok");
         EXPECT_EQ(attr(p, 6, 32), "dec ") << "shorter than the full size: as stored";
       }},
      {"key id status 7 passes", [](UniversalConfMgr& s) {
         // An identifier status outside 0 to 2 is accepted and leaves the default state, while the
         // next case shows that a label status of the same value makes the load fail.
         minimalPkcs11(s);
         s.setData(node("SKeyIdStatus").c_str(), 7L);
       },
       true, [](const MrvProfile& p) { EXPECT_EQ(attr(p, 7), "#37"); }},
      {"token status 7 fails", [](UniversalConfMgr& s) {
         minimalPkcs11(s);
         s.setData(node("SKeyTokStatus").c_str(), 7L);
       },
       false, nullptr},
      {"label of 33 bytes", [](UniversalConfMgr& s) {
         minimalPkcs11(s);
         s.setData(node("DKeyTokStatus").c_str(), 2L);
         s.setData(node("DKeyTok").c_str(), std::string(33, 't').data(), 33);
       },
       false, nullptr},
      {"label status 2 without label", [](UniversalConfMgr& s) {
         // Status 2 promises a value, so the missing label key fails the load and does not turn
         // into an empty label.
         minimalPkcs11(s);
         s.setData(node("SKeyTokStatus").c_str(), 2L);
       },
       false, nullptr},
      {"key id status 2 without id", [](UniversalConfMgr& s) {
         minimalPkcs11(s);
         s.setData(node("DKeyIdStatus").c_str(), 2L);
       },
       false, nullptr},
      {"missing id status", [](UniversalConfMgr& s) {
         minimalPkcs11(s);
         s.remove(node("DKeyIdStatus").c_str());
       },
       false, nullptr},
      {"keep-session value 2", [](UniversalConfMgr& s) {
         // This flag must be 0 or 1 in the profile file. In the reader layout the synchronising
         // flag accepts any number and turns it into 0 or 1.
         minimalPkcs11(s);
         s.setData(node("PKCS11KeepSessionOpen").c_str(), 2L);
       },
       false, nullptr},
      {"disable value -1", [](UniversalConfMgr& s) {
         minimalPkcs11(s);
         s.setData(node("DisableAutoExternPins").c_str(), -1L);
       },
       false, nullptr},
  };
  runNodeCases(5, cases, false);
}

TEST(TypedNodeLayout, Pkcs11SaveWritesStatusesAndTheList)
{
  Pkcs11Profile p;
  ASSERT_EQ(p.setAttr(5 | MRVPROFILE_ATTR_FLAG_DEFAULT, nullptr, 0), 0);
  ASSERT_EQ(set(p, 6, "dec"), 0);
  ASSERT_EQ(set(p, 45, "/a.so;/b.so"), 0);
  // The library in use differs from the first entry, so the text found below shows that the list
  // is written and not this path.
  ASSERT_EQ(set(p, 3, "/b.so"), 0);
  UniversalConfMgr s;
  p.saveCfgDependingOnProfileType(&s, kNode);
  long v = -1;
  EXPECT_TRUE(s.getData(node("SKeyTokStatus").c_str(), v, false));
  EXPECT_EQ(v, 1);
  // In the default state only the status is written; a label key would be left over without a
  // meaning.
  EXPECT_FALSE(s.doesPathExist(node("SKeyTok").c_str()));
  EXPECT_TRUE(s.getData(node("DKeyTokStatus").c_str(), v, false));
  EXPECT_EQ(v, 2);
  std::vector<char> tok;
  EXPECT_TRUE(s.getData(node("DKeyTok").c_str(), tok, false));
  EXPECT_EQ(std::string(tok.begin(), tok.end()), "dec");
  EXPECT_TRUE(s.getData(node("SKeyIdStatus").c_str(), v, false));
  // Nothing was set for the identifier, so its status comes from a new profile, which starts in
  // the default state.
  EXPECT_EQ(v, 1);
  std::string text;
  EXPECT_TRUE(s.getData(node("PKCS11Library").c_str(), text, false));
  EXPECT_EQ(text, "/a.so;/b.so");
  // These values are still unset or 0 and get no key. The flags and pin values below are written
  // even when they are 0.
  for (const char* absent : {"ReaderName", "CertFilter", "CertFilterFieldType", "SKeyUsageSpec", "DKeyUsageSpec"})
    EXPECT_FALSE(s.doesPathExist(node(absent).c_str())) << absent;
  for (const char* present : {"PKCS11SyncByLib", "PKCS11KeepSessionOpen", "IgnoreSftFile", "externSPin", "externDPin",
                              "DisableAutoExternPins"})
    EXPECT_TRUE(s.doesPathExist(node(present).c_str())) << present;

  // Without a list the library in use is written.
  Pkcs11Profile q;
  ASSERT_EQ(set(q, 3, "/only.so"), 0);
  UniversalConfMgr s2;
  q.saveCfgDependingOnProfileType(&s2, kNode);
  EXPECT_TRUE(s2.getData(node("PKCS11Library").c_str(), text, false));
  EXPECT_EQ(text, "/only.so");
}

TEST(TypedNodeLayout, Pkcs11ReaderLayout)
{
  auto readerMinimal = [](UniversalConfMgr& s) {
    s.setData(node("PKCS11Library").c_str(), "/a.so;/b.so");
    // Status 0 puts labels and identifiers into the empty state, so this minimal node expects #38
    // where the other layout's node, with status 1, expects #37.
    for (const char* k : {"SKeyTokStatus", "DKeyTokStatus", "SKeyIdStatus", "DKeyIdStatus"})
      s.setData(node(k).c_str(), 0L);
  };
  const std::vector<NodeCase> cases = {
      {"minimal", readerMinimal, true,
       [](const MrvProfile& p) {
         // This layout does not split the text at ';', and the list under 45 stays empty.
         EXPECT_EQ(attr(p, 3), "/a.so;/b.so") << "the whole text is the library in use";
         EXPECT_EQ(attr(p, 45), "");
         EXPECT_EQ(attr(p, 27, 8), le8(0));
         EXPECT_EQ(attr(p, 5, 32), "#38");
         EXPECT_EQ(attr(p, 7), "#38");
       }},
      {"labels and pins", [&](UniversalConfMgr& s) {
         readerMinimal(s);
         s.setData(node("SKeyTokStatus").c_str(), 2L);
         // Stored as text without a length, which is how this layout reads labels and identifiers.
         s.setData(node("SKeyTok").c_str(), "Podpis");
         s.setData(node("DKeyIdStatus").c_str(), 2L);
         s.setData(node("DKeyId").c_str(), "AB");
         s.setData(node("PKCS11SyncByLib").c_str(), 5L);
         s.setData(node("PKCS11KeepSessionOpen").c_str(), 0L);
         s.setData(node("externDPin").c_str(), 9L);
         s.setData(node("ReaderName").c_str(), "not read here");
       },
       true,
       [](const MrvProfile& p) {
         EXPECT_EQ(attr(p, 5, 32), "Podpis");
         EXPECT_EQ(attr(p, 8), "AB");
         EXPECT_EQ(attr(p, 27, 8), le8(1)) << "any value but 0 sets the flag";
         EXPECT_EQ(attr(p, 32, 8), le8(0));
         // Only the decryption pin value was in the node, so the signature one keeps the 0 of a
         // new profile.
         EXPECT_EQ(attr(p, 21, 8), le8(0));
         EXPECT_EQ(attr(p, 22, 8), le8(9));
         EXPECT_EQ(attr(p, 31, 64), "#38");
       }},
      {"key id status 7 fails here", [&](UniversalConfMgr& s) {
         // The same status is accepted in the profile-file layout, so the two loaders can't share
         // this test.
         readerMinimal(s);
         s.setData(node("SKeyIdStatus").c_str(), 7L);
       },
       false, nullptr},
      {"empty label text", [&](UniversalConfMgr& s) {
         readerMinimal(s);
         s.setData(node("DKeyTokStatus").c_str(), 2L);
         // An empty text counts as a missing label under status 2 and fails the load.
         s.setData(node("DKeyTok").c_str(), "");
       },
       false, nullptr},
      {"missing decryption id status", [&](UniversalConfMgr& s) {
         readerMinimal(s);
         s.remove(node("DKeyIdStatus").c_str());
       },
       false, nullptr},
      {"no library", [&](UniversalConfMgr& s) {
         readerMinimal(s);
         s.remove(node("PKCS11Library").c_str());
       },
       false, nullptr},
  };
  runNodeCases(5, cases, true);
}

TEST(TypedNodeLayout, VortaKeyFileAndCsp)
{
  const std::string id16(16, '\x5a');
  runNodeCases(3,
               {
                   {"default id, no type", [](UniversalConfMgr& s) { s.setData(node("V23CardIdStatus").c_str(), 1L); },
                    true,
                    [](const MrvProfile& p) {
                      EXPECT_EQ(attr(p, 10, 16), "#37");
                      // Without a type key the device type keeps its starting value 1; only the
                      // status of the card id is required.
                      EXPECT_EQ(attr(p, 13, 8), le8(1));
                    }},
                   {"stored id and type", [&](UniversalConfMgr& s) {
                      s.setData(node("V23CardIdStatus").c_str(), 2L);
                      s.setData(node("V23CardId").c_str(), id16.data(), 16);
                      s.setData(node("V23Type").c_str(), 0L);
                    },
                    true,
                    [&](const MrvProfile& p) {
                      EXPECT_EQ(attr(p, 10, 16), id16);
                      EXPECT_EQ(attr(p, 13, 8), le8(0));
                    }},
                   {"empty id", [](UniversalConfMgr& s) { s.setData(node("V23CardIdStatus").c_str(), 0L); }, true,
                    [](const MrvProfile& p) { EXPECT_EQ(attr(p, 10, 16), "#38"); }},
                   {"id of 17 bytes", [&](UniversalConfMgr& s) {
                      s.setData(node("V23CardIdStatus").c_str(), 2L);
                      // One byte more than a card id has: the load fails and does not cut the
                      // value to 16.
                      s.setData(node("V23CardId").c_str(), (id16 + "x").data(), 17);
                    },
                    false, nullptr},
                   {"status 3", [](UniversalConfMgr& s) { s.setData(node("V23CardIdStatus").c_str(), 3L); }, false,
                    nullptr},
                   {"no status", [](UniversalConfMgr& s) { s.setData(node("V23Type").c_str(), 1L); }, false, nullptr},
               },
               false);
  runNodeCases(1,
               {
                   {"file and flag", [](UniversalConfMgr& s) {
                      s.setData(node("Pkcs12File").c_str(), "/k.p12");
                      s.setData(node("IgnoreSftFile").c_str(), 1L);
                    },
                    true,
                    [](const MrvProfile& p) {
                      EXPECT_EQ(attr(p, 9), "/k.p12");
                      EXPECT_EQ(attr(p, 28, 8), le8(1));
                    }},
                   {"no file", [](UniversalConfMgr& s) { s.setData(node("IgnoreSftFile").c_str(), 0L); }, false,
                    nullptr},
                   {"flag 2", [](UniversalConfMgr& s) {
                      // The file alone would load, so the flag value 2 is what makes this node
                      // fail.
                      s.setData(node("Pkcs12File").c_str(), "/k.p12");
                      s.setData(node("IgnoreSftFile").c_str(), 2L);
                    },
                    false, nullptr},
               },
               false);
  // Complete CSP node, used for both layouts; the failing cases remove one key from it.
  auto csp = [](UniversalConfMgr& s) {
    s.setData(node("CspProvider").c_str(), "Dostawca");
    s.setData(node("CspContainer").c_str(), "Kontener");
    s.setData(node("CspProvType").c_str(), 24L);
    s.setData(node("CspKeySpec").c_str(), 2L);
  };
  for (bool reader : {false, true}) {
    runNodeCases(6,
                 {
                     {"all four", csp, true,
                      [](const MrvProfile& p) {
                        EXPECT_EQ(attr(p, 38), "Dostawca");
                        EXPECT_EQ(attr(p, 39), "Kontener");
                        EXPECT_EQ(attr(p, 40, 8), le8(24));
                        EXPECT_EQ(attr(p, 41, 8), le8(2));
                      }},
                     {"no key setting", [&](UniversalConfMgr& s) {
                        csp(s);
                        s.remove(node("CspKeySpec").c_str());
                      },
                      false, nullptr},
                     {"no container", [&](UniversalConfMgr& s) {
                        csp(s);
                        s.remove(node("CspContainer").c_str());
                      },
                      false, nullptr},
                 },
                 reader);
  }
  // A failed read keeps what it read before the missing key.
  UniversalConfMgr s;
  csp(s);
  s.remove(node("CspProvType").c_str());
  CspProfile p;
  EXPECT_FALSE(p.loadCfgDependingOnDevType(&s, kNode));
  // The container was read before the missing key was noticed. After a false answer the profile
  // may thus be partly filled, and a caller must not take it for unchanged.
  EXPECT_EQ(attr(p, 39), "Kontener");

  Vorta23Profile v;
  UniversalConfMgr any;
  // The same node loads in the profile-file layout, as the case "default id, no type" shows, so
  // the refusal below comes from the layout and not from the content.
  any.setData(node("V23CardIdStatus").c_str(), 1L);
  EXPECT_FALSE(v.loadProfile(&any, kNode)) << "the reader layout has no Vorta profiles";
  Pkcs12Profile k;
  EXPECT_FALSE(k.loadProfile(&any, kNode));
}

// ---- typed copies

TEST(TypedCopy, OwnMembersThenTheBase)
{
  CspProfile cs, cd;
  ASSERT_EQ(set(cs, 40, le8(24)), 0);
  ASSERT_EQ(set(cs, 38, "Prov"), 0);
  ASSERT_EQ(set(cs, 42, "\x05"), 0);
  ASSERT_EQ(set(cs, 33, "CERT"), 0);
  ASSERT_EQ(set(cs, 0, "CSP1"), 0);
  cd = cs;
  // Reads both sides with the same 64-byte buffer, so the attributes that leave the length alone
  // also compare equal.
  for (long id : {40L, 38L, 42L, 33L, 0L})
    EXPECT_EQ(attr(cd, id, 64), attr(cs, id, 64)) << id;

  Pkcs11Profile ps, pd;
  ASSERT_EQ(set(ps, 31, "R"), 0);
  ASSERT_EQ(set(ps, 3, "/l.so"), 0);
  ASSERT_EQ(set(ps, 45, "/l.so;/m.so"), 0);
  // Must be 0, since a new profile starts with 1 and a flag that was not copied would otherwise go
  // unnoticed.
  ASSERT_EQ(set(ps, 27, le8(0)), 0);
  ASSERT_EQ(set(ps, 5, "sig"), 0);
  // A state without a value has to be copied as well: a new profile answers 38 for this label, the
  // copy must answer 37.
  ASSERT_EQ(ps.setAttr(6 | MRVPROFILE_ATTR_FLAG_DEFAULT, nullptr, 0), 0);
  ASSERT_EQ(set(ps, 7, "id"), 0);
  ASSERT_EQ(set(ps, 11, le8(4)), 0);
  ASSERT_EQ(set(ps, 22, le8(8)), 0);
  ASSERT_EQ(set(ps, 29, le8(1)), 0);
  // Not copied: the init flag, the certificate filter and the certificate,
  // which name the token a copy is made for (the renewal's profile of a new
  // card is a copy of the old card's).
  ASSERT_EQ(set(ps, 34, le8(1)), 0);
  ASSERT_EQ(set(ps, 35, "filter"), 0);
  ASSERT_EQ(set(ps, 36, le8(3)), 0);
  ASSERT_EQ(set(ps, 33, "cert"), 0);
  // A value in the target before the copy tells "left alone" from "cleared": the filter must still
  // be "mine" afterwards.
  ASSERT_EQ(set(pd, 35, "mine"), 0);
  pd = ps;
  for (long id : {31L, 3L, 45L, 27L, 5L, 6L, 7L, 8L, 11L, 12L, 21L, 22L, 29L})
    EXPECT_EQ(attr(pd, id, 64), attr(ps, id, 64)) << id;
  // A new profile's values are expected here, because the copy must not bring over the 1, the 3 or
  // the certificate set in the source.
  EXPECT_EQ(attr(pd, 34, 8), le8(0));
  EXPECT_EQ(attr(pd, 35), "mine");
  EXPECT_EQ(attr(pd, 36, 8), le8(0));
  EXPECT_EQ(attr(pd, 33), "#38");

  Vorta23Profile vs, vd;
  ASSERT_EQ(set(vs, 10, std::string(16, 'q')), 0);
  // Differs from the starting value 1, so the copied type can be told from an untouched one.
  ASSERT_EQ(set(vs, 13, le8(0)), 0);
  vd = vs;
  EXPECT_EQ(attr(vd, 10, 16), std::string(16, 'q'));
  EXPECT_EQ(attr(vd, 13, 8), le8(0));

  TolvoProfile ts, td;
  ASSERT_EQ(set(ts, 53, "param"), 0);
  ASSERT_EQ(set(ts, 54, "https://tolvo/"), 0);
  ASSERT_EQ(set(ts, 0, "T"), 0);
  td = ts;
  EXPECT_EQ(attr(td, 53), "param");
  EXPECT_EQ(attr(td, 54), "https://tolvo/");
  EXPECT_EQ(attr(td, 0), "T");

  Pkcs12Profile ks, kd;
  ASSERT_EQ(set(ks, 9, "/k.p12"), 0);
  ASSERT_EQ(set(ks, 30, "DATA"), 0);
  kd = ks;
  EXPECT_EQ(attr(kd, 9), "/k.p12");
  EXPECT_EQ(attr(kd, 30), "DATA");
}
