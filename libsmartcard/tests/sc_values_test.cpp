// Card byte buffers, big numbers and the shared records: equality, growth that
// keeps or drops contents, wiping, moves, the combined references of a security
// profile and the set operations on access conditions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <openssl/bn.h>
#include <openssl/rand.h>

#include "sc_buffer.h"
#include "sc_cryptotypes.h"

namespace {

// Formats bytes as uppercase pairs with one space between them, so that a failed comparison prints
// readable bytes: {0x01, 0xAB} gives "01 AB" and n = 0 gives "". Only the first byte goes without
// the leading space. The four chars of cell are just enough for a space, two digits and the
// terminating zero.
std::string hexOf(const unsigned char* p, size_t n)
{
  std::string s;
  char cell[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", p[i]);
    s += cell;
  }
  return s;
}
// Uses getNumber() and getLength(), not the stored length, so a number without any stored byte
// prints as "00". Stored leading zeros do show up in the text.
std::string hexOf(const SCBigNum& n) { return hexOf(n.getNumber(), n.getLength()); }

// ---- SCBytes ----------------------------------------------------------------------

TEST(SCBytes, EqualityOfEmptyAndFilled)
{
  SCBytes none;
  SCBytes zeroSized;
  // A buffer resized to zero counts as set, one that never had storage does not. Both are empty,
  // and equality goes by contents alone, so they compare equal.
  ASSERT_TRUE(zeroSized.resize(0, false));
  EXPECT_TRUE(zeroSized.isSet());
  EXPECT_TRUE(zeroSized.isEmpty());
  EXPECT_TRUE(none == zeroSized);
  EXPECT_TRUE(none == SCBytesStruct::empty);
  const unsigned char ab[] = {0x41, 0x42};
  // z holds the first byte of x, so only the length tells the two apart.
  SCBytes x(ab, 2), y(ab, 2), z(ab, 1);
  EXPECT_TRUE(x == y);
  EXPECT_TRUE(x != z);
  EXPECT_TRUE(x != none);
  EXPECT_STREQ(x.getCstr(), "AB");  // the terminating zero behind the data
  EXPECT_STREQ(none.getCstr(), "");
  SCBytesView view(x);
  // The view points into the storage of x and copies nothing, so it must not outlive that storage.
  EXPECT_EQ(view.data, x.data);
  EXPECT_TRUE(view == y);
}

// With true as second argument reserve() keeps what fits: growing from 4 to 6 bytes appends zeros,
// shrinking to 2 cuts the tail. A change of size may move the storage, so getData() is asked again
// after each call.
TEST(SCBytes, ReserveKeepsTruncatesOrReplaces)
{
  const unsigned char bytes[] = {1, 2, 3, 4};
  SCBytes b(bytes, 4);
  unsigned char* before = b.getData();
  EXPECT_EQ(b.reserve(4, true), before);  // same size: the very same storage
  ASSERT_NE(b.reserve(6, true), nullptr);
  EXPECT_EQ(hexOf(b.getData(), 6), "01 02 03 04 00 00");
  // Index 6 is one past the six data bytes: the terminating zero, which getSize() does not count.
  // It has to be put back at the new end after every change of size.
  EXPECT_EQ(b.getData()[6], 0);
  ASSERT_NE(b.reserve(2, true), nullptr);
  EXPECT_EQ(b.getSize(), 2u);
  EXPECT_EQ(hexOf(b.getData(), 2), "01 02");
  EXPECT_EQ(b.getData()[2], 0);
  // setFilled() also sets the size, here from 2 to 3 bytes. Reading exactly three blanks shows
  // that the terminator moved along.
  ASSERT_TRUE(b.setFilled(3, 0x20));
  EXPECT_STREQ(b.getCstr(), "   ");
}

TEST(SCBytes, CopiesAreDeepAndMovesLeaveEmpty)
{
  const unsigned char pin[] = {'1', '2', '3', '4'};
  SCBytes a(pin, 4);
  SCBytes copy(a);
  EXPECT_NE(copy.getData(), a.getData());
  EXPECT_TRUE(copy == a);
  SCBytes moved(std::move(copy));
  // Reading the moved-from object is intended: the class promises that it is left empty and
  // without storage, which is more than the language asks of a move.
  EXPECT_TRUE(copy.isEmpty());
  EXPECT_FALSE(copy.isSet());
  EXPECT_TRUE(moved == a);
  SCBytes target(pin, 2);
  // The target already holds two bytes, so the move assignment has to replace old contents and not
  // just fill an empty object.
  target = std::move(moved);
  EXPECT_TRUE(moved.isEmpty());
  EXPECT_TRUE(target == a);
  // A copy from inside its own storage.
  target.copyFrom(target.getData() + 1, 2);
  // Bytes 1 and 2 of "31 32 33 34" remain. The source lies in the target's own storage, so
  // copyFrom() may not release or overwrite it before the bytes are taken.
  EXPECT_EQ(hexOf(target.getData(), target.getSize()), "32 33");
  // A null source with a length yields that many zero bytes.
  SCBytes nulls(nullptr, 3);
  EXPECT_EQ(hexOf(nulls.getData(), 3), "00 00 00");
}

TEST(SCBytes, ClearWipesBeforeRelease)
{
  // The storage is looked at after clear() through the wipe itself: zeroize
  // first, then clear, and check the bytes were zero while still owned.
  SCBytes b(4, 0x55);
  // This pointer may be read only up to clear(), which gives up the storage behind it.
  unsigned char* data = b.getData();
  b.zeroize();
  EXPECT_EQ(hexOf(data, 4), "00 00 00 00");
  // New contents, so that clear() starts from a filled buffer and not from the one just zeroized.
  b.fill(0x77);
  b.clear();
  EXPECT_FALSE(b.isSet());
  EXPECT_EQ(b.getSize(), 0u);
  EXPECT_STREQ(b.getCstr(), "");
}

// ---- SCBigNum ------------------------------------------------------------------------

TEST(SCBigNum, EmptyReadsAsZero)
{
  SCBigNum n;
  EXPECT_EQ(hexOf(n), "00");
  EXPECT_EQ(n.getLength(), 1u);
  EXPECT_TRUE(n.isZero());
  EXPECT_TRUE(n.isEmpty());
  EXPECT_EQ(n.getBitLength(), 0u);
  EXPECT_EQ(n.getNormalizedLength(), 1u);
  // Zero is stored as no byte at all, so the stored length is 0 while getLength() still reports
  // the one byte "00".
  n.SetNumber32(0);
  EXPECT_EQ(n.getStoredLength(), 0u);
  EXPECT_EQ(hexOf(n), "00");
}

// The normalized length leaves out leading zero bytes but never falls below 1, while the bit
// length of zero is 0. For 00 00 01 80 two bytes remain, and 0x180 needs 9 bits. The stored length
// stays as given.
TEST(SCBigNum, LengthsAndBits)
{
  struct Case {
    const char* bytes;
    unsigned int normalized, bits;
  } cases[] = {
    {"\x00\x00\x01\x80", 2, 9}, {"\x80", 1, 8}, {"\x00\x00", 1, 0}, {"\x01", 1, 1}, {"\x7F\xFF\xFF", 3, 23},
  };
  // The lengths stand apart because the byte strings contain zeros, where strlen would stop. They
  // run parallel to cases, so a new case needs its length at the same position.
  const unsigned int lengths[] = {4, 1, 2, 1, 3};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCBigNum n(reinterpret_cast<const unsigned char*>(cases[i].bytes), lengths[i]);
    EXPECT_EQ(n.getNormalizedLength(), cases[i].normalized) << i;
    EXPECT_EQ(n.getBitLength(), cases[i].bits) << i;
    EXPECT_EQ(n.getStoredLength(), lengths[i]) << i;
  }
}

// Values count, not byte counts or first bytes: 01 00 is 256 and so above FF, and 00 00 00 01 is
// below 00 02 although it is longer. A number without bytes equals 00 00.
TEST(SCBigNum, CompareIgnoresLeadingZeros)
{
  struct Case {
    std::vector<unsigned char> a, b;
    int sign;
  } cases[] = {
    {{0x00, 0x05}, {0x05}, 0},
    {{0x01, 0x00}, {0xFF}, 1},
    {{0x12, 0x34}, {0x12, 0x35}, -1},
    {{}, {0x00, 0x00}, 0},
    {{0x00, 0x00, 0x00, 0x01}, {0x00, 0x02}, -1},
  };
  for (const Case& c : cases) {
    SCBigNum a(c.a.data(), static_cast<unsigned int>(c.a.size()));
    SCBigNum b(c.b.data(), static_cast<unsigned int>(c.b.size()));
    int r = a.compare(b);
    // Only the sign of the result is checked, reduced to -1, 0 or 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << hexOf(a) << " vs " << hexOf(b);
    EXPECT_EQ(a == b, c.sign == 0);
    EXPECT_EQ(a < b, c.sign < 0);
    EXPECT_EQ(a >= b, c.sign >= 0);
  }
  const unsigned char x[] = {0x12, 0x34}, y[] = {0x12, 0x35};
  EXPECT_EQ(SCBigNum::compare(x, 2, y, 2), -1);
}

// Order and bit lengths agree with libcrypto's on numbers with and without
// leading zero bytes.
TEST(SCBigNum, AgreesWithLibcrypto)
{
  BIGNUM* x = BN_new();
  BIGNUM* y = BN_new();
  unsigned char a[40], b[40];
  for (int i = 0; i < 500; ++i) {
    // Both lengths run from 1 to 37 and so fit the 40-byte arrays. The factor 7 makes them differ
    // in most rounds, so numbers of unequal length meet.
    unsigned int an = 1 + static_cast<unsigned int>(i % 37), bn = 1 + static_cast<unsigned int>((i * 7) % 37);
    ASSERT_EQ(RAND_bytes(a, static_cast<int>(an)), 1);
    ASSERT_EQ(RAND_bytes(b, static_cast<int>(bn)), 1);
    // Leading zero bytes, near-equal numbers and small values now and then.
    if (i % 3 == 0)
      a[0] = 0;
    // For bn = 1 the index 1 % bn is 0, which keeps the write inside the bytes in use. Longer
    // numbers get two leading zeros.
    if (i % 5 == 0)
      b[0] = b[1 % bn] = 0;
    if (i % 7 == 0 && an == bn)
      std::memcpy(b, a, an);
    // Leaves just the last byte, a small value behind an - 1 leading zeros. With an = 1 nothing is
    // cleared.
    if (i % 11 == 0)
      std::memset(a, 0, an - 1);
    SCBigNum p(a, an), q(b, bn);
    BN_bin2bn(a, static_cast<int>(an), x);
    BN_bin2bn(b, static_cast<int>(bn), y);
    int ours = p.compare(q), theirs = BN_cmp(x, y);
    EXPECT_EQ((ours > 0) - (ours < 0), theirs) << hexOf(p) << " vs " << hexOf(q);
    EXPECT_EQ(p.getBitLength(), static_cast<unsigned int>(BN_num_bits(x))) << hexOf(p);
    // libcrypto counts zero bytes for the value zero, SCBigNum counts one, hence the special case.
    EXPECT_EQ(p.getNormalizedLength(), BN_is_zero(x) ? 1u : static_cast<unsigned int>(BN_num_bytes(x)));
    EXPECT_EQ(p.isZero(), BN_is_zero(x) == 1);
  }
  BN_free(x);
  BN_free(y);
}

// The first byte is the most significant one, so reallocate() works at the front: shrinking 01 02
// 03 to two bytes drops the 01, growing to four puts a 00 ahead and leaves the value unchanged.
TEST(SCBigNum, ReallocateKeepsTheValueRightAligned)
{
  const unsigned char v[] = {1, 2, 3};
  SCBigNum n(v, 3);
  ASSERT_TRUE(n.reallocate(2, true));
  EXPECT_EQ(hexOf(n), "02 03");
  SCBigNum m(v, 3);
  ASSERT_TRUE(m.reallocate(4, true));
  EXPECT_EQ(hexOf(m), "00 01 02 03");
  EXPECT_EQ(m.getAllocatedLength(), 4u);
  // ensureSize within the allocation only changes the stored length.
  ASSERT_TRUE(m.ensureSize(2, true));
  EXPECT_EQ(m.getAllocatedLength(), 4u);
  // The leading bytes stay here, unlike after reallocate(), which keeps the trailing ones. The
  // value changes from 0x010203 to 1.
  EXPECT_EQ(hexOf(m), "00 01");
}

TEST(SCBigNum, Setters)
{
  SCBigNum n;
  // The low 32 bits come first, then the high ones: 2 * 2^32 + 1 is 02 00 00 00 01, stored without
  // the leading zeros of the high half.
  n.setNumber64(1, 2);
  EXPECT_EQ(hexOf(n), "02 00 00 00 01");
  n.SetNumber32(0x00012345);
  EXPECT_EQ(hexOf(n), "01 23 45");
  const unsigned char z[] = {0, 0, 0x42};
  n.setNumberNormalized(z, 3);
  EXPECT_EQ(hexOf(n), "42");
  n.setNumber(z, 3);
  n.normalize();
  EXPECT_EQ(hexOf(n), "42");
  // A source inside the number itself.
  const unsigned char w[] = {9, 8, 7, 6};
  n.setNumber(w, 4);
  n.setNumber(n.getStoredNumber() + 1, 3);
  EXPECT_EQ(hexOf(n), "08 07 06");
  // The number's own storage counts as contained, the array w does not, although n was filled from
  // it.
  EXPECT_TRUE(n.containsMemory(n.getStoredNumber(), 1));
  EXPECT_FALSE(n.containsMemory(w, 4));
  // Unlike SetNumber32(0), this stores the three zero bytes, which the byte and bit setters below
  // then change in place.
  n.setZero(3);
  EXPECT_EQ(hexOf(n), "00 00 00");
  EXPECT_TRUE(n.isZero());
  n.setByte(1, 0xF0, 0x30);
  EXPECT_EQ(hexOf(n), "00 30 00");
  n.setBit(0, true);  // bit 0 of the first stored byte
  EXPECT_EQ(hexOf(n), "01 30 00");
  SCBigNum copy(n, true);
  EXPECT_EQ(hexOf(copy), "01 30 00");
  SCBigNum assigned;
  assigned = copy;
  const SCBigNum& self = assigned;
  assigned = self;  // assignment to itself keeps the number
  EXPECT_EQ(hexOf(assigned), "01 30 00");
  // clear() gives up the allocation too, not just the stored length.
  assigned.clear();
  EXPECT_TRUE(assigned.isEmpty());
  EXPECT_EQ(assigned.getAllocatedLength(), 0u);
}

TEST(SCKeyTypes, ClearAndConstruction)
{
  const unsigned char m[] = {0xC3, 0x01}, e[] = {0x01, 0x00, 0x01};
  SCRsaPublicKey pub;
  EXPECT_EQ(pub.attribute, -1);
  pub.modulus.setNumber(m, 2);
  pub.publicExponent.setNumber(e, 3);
  // Differs from the initial -1, so that the reset by clear() can be seen.
  pub.attribute = 5;
  pub.clear();
  EXPECT_TRUE(pub.modulus.isEmpty());
  EXPECT_TRUE(pub.publicExponent.isEmpty());
  EXPECT_EQ(pub.attribute, -1);
  SCDssParams dss;
  dss.P.setNumber(m, 2);
  dss.clear();
  EXPECT_TRUE(dss.P.isEmpty());
  SCSymKeySet set(3, SC_BC_ALGO_AES);
  EXPECT_EQ(set.keyVersion, 3);
  EXPECT_EQ(set.cipher, SC_BC_ALGO_AES);
  for (int a : set.attr)
    EXPECT_EQ(a, -1);
  EXPECT_EQ(set.flags, 0);
  EXPECT_TRUE(set.buffers[0].isEmpty());
  EXPECT_TRUE(set.keyValues[1].isEmpty());
}

// ---- SCSecurityObjectInfo ---------------------------------------------------------------

TEST(SCSecurityObjectInfo, ConstructionAndClean)
{
  SCSecurityObjectInfo info;
  EXPECT_EQ(info.getUserPinRef(), 0xFF);
  EXPECT_EQ(info.getDefaultSecurityEnvironment(), 0xFF);
  EXPECT_EQ(info.getSmDhParamsRef(), 0xFF);
  EXPECT_FALSE(info.isValid());
  EXPECT_TRUE(info.isContactInterfaceAllowed());
  EXPECT_FALSE(info.isContactlessInterfaceAllowed());
  // Reference 0 is a real one. Only 0xFF stands for none, which is why this record is valid and
  // the default one is not.
  SCSecurityObjectInfo tmr(0, 1, 0xFF);
  EXPECT_TRUE(tmr.isValid());
  EXPECT_EQ(tmr.getChvPinRef(), 0);
  EXPECT_EQ(tmr.getSoPinRef(), 1);
  EXPECT_EQ(tmr.getChv2PinRef(), 0xFF);

  const unsigned char p[] = {0x00, 0x17}, q[] = {0x0B}, g[] = {0x00, 0x00};
  EXPECT_FALSE(tmr.setSmDhParams(p, 2, q, 1, g, 2));  // g is zero
  // The refused call has stored P all the same, normalized from 00 17 to one byte.
  EXPECT_EQ(tmr.getSmDhParams().P.getStoredLength(), 1u);
  const unsigned char g2[] = {0x05};
  // Null with length 0 is accepted for P and Q, and a G that is not zero makes the call succeed.
  EXPECT_TRUE(tmr.setSmDhParams(nullptr, 0, nullptr, 0, g2, 1));
  tmr.setSmDhParamsRef(3);
  tmr.setSmDhHashAlgo(SC_HASH_ALGO_SHA256);
  tmr.objects.AddTail(SCFileHeader::CreateNew(true));
  tmr.objects2.AddTail(SCFileHeader::CreateNew(true));
  tmr.objects2.AddTail(SCFileHeader::CreateNew(true));
  ASSERT_TRUE(tmr.addSmKeyDescriptor(0x11, 16));
  tmr.setSmKeyRef(0x05);
  tmr.prohibitContactInterface();
  tmr.clean();
  // Every list the record owns is emptied.
  EXPECT_EQ(tmr.objects.GetCount(), 0);
  EXPECT_EQ(tmr.objects2.GetCount(), 0);
  EXPECT_TRUE(tmr.getSmKeyDescriptors().empty());
  EXPECT_EQ(tmr.getSmKeyRef(), 0xFF);
  // clean() does not lead back to the constructed state here: a new record allows the contact
  // interface, this one still prohibits it.
  EXPECT_FALSE(tmr.isContactInterfaceAllowed());
  EXPECT_EQ(tmr.getUserPinRef(), 0xFF);
  EXPECT_EQ(tmr.getSmDhParamsRef(), 0xFF);
  EXPECT_EQ(tmr.getSmDhHashAlgo(), SC_HASH_ALGO_NONE);
  EXPECT_TRUE(tmr.getSmDhParams().G.isEmpty());
}

// x and y are single references, c is the object combining them. With one of x and y present, that
// one is the result; with both, it is c, or x if c is absent, so 10, 11, FF gives 10. With
// neither, c is ignored and the result is FF. The same table serves both getters.
TEST(SCSecurityObjectInfo, CombinedReferences)
{
  const unsigned char N = 0xFF;
  struct Case {
    unsigned char x, y, c, expected;
  } cases[] = {
    {0x10, N, 0x20, 0x10}, {0x10, 0x11, 0x20, 0x20}, {N, N, 0x20, N}, {N, 0x11, 0x20, 0x11},
    {0x10, 0x11, N, 0x10}, {N, 0x11, N, 0x11}, {N, N, N, N},
  };
  for (const Case& c : cases) {
    SCSecurityObjectInfo info;
    info.soPinRef = c.x;
    info.extAuthKeyRef = c.y;
    info.admObjectRef = c.c;
    EXPECT_EQ(info.getAdmObjectRef(), c.expected) << int(c.x) << " " << int(c.y) << " " << int(c.c);
    SCSecurityObjectInfo user;
    user.soPinRef = c.x;
    user.userPinRef = c.y;
    user.userOrSoPinRef = c.c;
    EXPECT_EQ(user.getUserOrSoPinRef(), c.expected);
  }
  SCSecurityObjectInfo info(0x01, 0x02, 0x03);
  // There is no falling back to the PIN alone as in the table above: while a one-time PIN is set,
  // only a combined object will do.
  EXPECT_EQ(info.getUserPinAndOtpPinObjectRef(), 0xFF);  // one-time PIN and no combined object
  info.otpPinRef = N;
  EXPECT_EQ(info.getUserPinAndOtpPinObjectRef(), 0x01);
  info.userPinAndOtpPinObjectRef = 0x30;
  // The combined object wins even though the one-time PIN is absent by now.
  EXPECT_EQ(info.getUserPinAndOtpPinObjectRef(), 0x30);
  info.userPinChangeObjectRef = 0x40;
  EXPECT_EQ(info.getUserPinChangeObjectRef(), 0x01);  // no PUK: the PIN itself
  info.userPukRef = 0x05;
  EXPECT_EQ(info.getUserPinChangeObjectRef(), 0x40);
  // Administrative object: SO PIN absent goes through the system key rule.
  SCSecurityObjectInfo adm(0x01, N, N);
  adm.extAuthKeyRef = 0x07;
  adm.userOrSysObjectRef = 0x50;
  EXPECT_EQ(adm.getUserOrAdmObjectRef(), 0x50);
  // With an SO PIN the administrative side no longer goes through the system key rule. It is
  // present beside the user PIN, so their combined object 0x70 is the result.
  adm.soPinRef = 0x02;
  adm.admObjectRef = 0x60;
  adm.userOrAdmObjectRef = 0x70;
  EXPECT_EQ(adm.getUserOrAdmObjectRef(), 0x70);
}

// ---- SCAccessInfo ----------------------------------------------------------------------------

std::vector<unsigned> conditionsOf(const SCAccessInfo& a)
{
  // Takes count entries, not capacity, and so leaves out the unused rest of the storage.
  return std::vector<unsigned>(a.conditions, a.conditions + a.count);
}

SCAccessInfo make(std::vector<std::uint16_t> v, std::uint32_t operation = 0)
{
  SCAccessInfo a;
  a.operation = operation;
  a.SetConditions(v.data(), static_cast<int>(v.size()));
  return a;
}

// The ninth condition no longer fits the first step of eight, so the capacity becomes 16. Setting
// zero conditions resets the count but keeps the storage for reuse.
TEST(SCAccessInfo, StorageGrowsInStepsOfEight)
{
  SCAccessInfo a;
  for (std::uint16_t i = 1; i <= 9; ++i)
    a.AddCondition(i);
  EXPECT_EQ(a.count, 9);
  EXPECT_EQ(a.capacity, 16);
  EXPECT_EQ(conditionsOf(a), (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  std::uint16_t* storage = a.conditions;
  a.SetConditions(nullptr, 0);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.conditions, storage);
  // An empty list grants nothing. Condition 0 is the one for unconditional access, and 0xFFFF by
  // itself grants no access, though another condition beside it does.
  EXPECT_FALSE(a.IsAnyAccessAllowed());
  a.SetConditionAlways();
  EXPECT_TRUE(a.IsConditionPresent(0));
  EXPECT_TRUE(make({0xFFFF, 3}).IsAnyAccessAllowed());
  EXPECT_FALSE(make({0xFFFF}).IsAnyAccessAllowed());
}

// Condition 0 gives way to the other list in an intersection and swallows it in an alternative.
// 0xFFFF is dropped from both results. An alternative starts with the second list and appends what
// only the first one has, so {1, 2} and {2, 3} give {2, 3, 1}; the expected vectors depend on that
// order.
TEST(SCAccessInfo, IntersectionAndAlternative)
{
  struct Case {
    std::vector<std::uint16_t> a, b, both, either;
  } cases[] = {
    {{1, 2}, {2, 3}, {2}, {2, 3, 1}},
    {{0}, {2, 3}, {2, 3}, {0}},
    {{1, 2}, {0}, {1, 2}, {0}},
    {{}, {2, 3}, {}, {2, 3}},
    {{0xFFFF}, {0xFFFF}, {}, {}},
    {{4}, {5}, {}, {5, 4}},
  };
  for (const Case& c : cases) {
    SCAccessInfo r;
    // r is used again for every case, so each call has to replace the earlier result completely.
    r.Intersection2(make(c.a, 7), make(c.b, 9));
    EXPECT_EQ(conditionsOf(r), std::vector<unsigned>(c.both.begin(), c.both.end()));
    r.Alternative2(make(c.a, 7), make(c.b, 9));
    EXPECT_EQ(conditionsOf(r), std::vector<unsigned>(c.either.begin(), c.either.end()));
  }
  SCAccessInfo r;
  r.Intersection2(make({0}, 7), make({2}, 9));
  EXPECT_EQ(r.operation, 9u);  // the side kept brings its operation
  SCAccessInfo self = make({1, 2, 3}, 4);
  self.Intersection(make({3, 1}));
  // The order is that of the object's own list, not of the argument {3, 1}.
  EXPECT_EQ(conditionsOf(self), (std::vector<unsigned>{1, 3}));
  self.Intersection3(make({1, 3}), make({3}), make({3, 9}));
  EXPECT_EQ(conditionsOf(self), (std::vector<unsigned>{3}));
  self.Alternative3(make({1}), make({2}), make({3}));
  // The earlier {3} is replaced, not extended. The last list comes first again: {1} and {2} give
  // {2, 1}, and {3} goes ahead of that.
  EXPECT_EQ(conditionsOf(self), (std::vector<unsigned>{3, 2, 1}));
}

// The table maps a key size in bits to the same number as a two-byte value: 521 is 0x0209, 2 * 256
// + 9. A size added to the table changes the expected count of 8.
TEST(ECKeyLength, TwoByteSizes)
{
  EXPECT_EQ(EC_KEY_LEN.size(), 8u);
  EXPECT_EQ(EC_KEY_LEN.at(521), 0x0209);
  EXPECT_EQ(EC_KEY_LEN.at(256), 0x0100);
}

}  // namespace
