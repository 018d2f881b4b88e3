/*
 * Checks the two owning buffers, for octets and for 64-bit words, at their edges: capacity,
 * growth, indexing, byte order and assignment. They differ in shrinking: reallocate lowers the
 * count of an LvOctMem but leaves an LvWordMem as it is. Arrays with distinct values serve as
 * input, so that a swapped or lost element is visible.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LvException.h"
#include "LvOctMem.h"
#include "LvWordMem.h"

static std::vector<LvOctet> bytes(const LvOctMem &m) {
    // The const conversion operator supplies the pointer; it is valid only while m lives.
    const LvOctet *p = m;
    return std::vector<LvOctet>(p, p + m.count());
}

TEST(LvOctMemBuild, CapacityIsPowerOfTwo) {
    struct Case {
        // The capacity is rounded up to a power of two, 5 to 8 and 65 to 128; a count of 0 still
        // gets one octet.
        unsigned n, capacity;
    } cases[] = {{0, 1}, {1, 1}, {5, 8}, {64, 64}, {65, 128}};
    for (const Case &c : cases) {
        LvOctMem m(c.n);
        EXPECT_EQ(c.n, m.count());
        EXPECT_EQ(c.capacity, m.capacity()) << c.n;
    }
}

TEST(LvOctMemBuild, FromHexText) {
    // An odd number of digits is read as if a zero stood in front: abc gives 0a bc.
    EXPECT_EQ((std::vector<LvOctet>{0x0a, 0xbc}), bytes(LvOctMem("abc")));
    EXPECT_EQ((std::vector<LvOctet>{0x00, 0xff}), bytes(LvOctMem("00FF")));
    EXPECT_EQ(0u, LvOctMem("").count());
    LvOctMem none(static_cast<const char *>(nullptr));
    EXPECT_EQ(nullptr, static_cast<const void *>(none));
    const LvOctet src[] = {1, 2, 3};
    EXPECT_EQ((std::vector<LvOctet>{3, 2, 1}), bytes(LvOctMem(src, 3, false)));
}

TEST(LvOctMemBuild, ReallocateKeepsAndZeroFills) {
    const LvOctet src[] = {1, 2, 3, 4};
    LvOctMem m(src, 4, true);
    // Shrinking only lowers the count. The octets 3 and 4 stay in the block and are visible again
    // after reallocate(4).
    m.reallocate(2);
    EXPECT_EQ(2u, m.count());
    m.reallocate(4);
    EXPECT_EQ((std::vector<LvOctet>{1, 2, 3, 4}), bytes(m));
    m.reallocate(6);
    EXPECT_EQ((std::vector<LvOctet>{1, 2, 3, 4, 0, 0}), bytes(m));
    // Growth by reallocate takes exactly the size asked for, without the rounding of the size
    // constructor.
    EXPECT_EQ(6u, m.capacity());
}

TEST(LvOctMemAccess, IndexChecks) {
    LvOctMem m("0102");
    EXPECT_EQ(2, m[1]);
    EXPECT_THROW(m[-1], LvAccessException);
    EXPECT_THROW(m[2], LvAccessException);
    EXPECT_THROW(m[2u], LvAccessException);
    // Even forming a pointer just past the last octet is refused, so m + count() cannot serve as
    // an end pointer.
    EXPECT_THROW(m + 2u, LvAccessException);
    LvOctMem empty;
    // An empty buffer reports that it is not initialised, whatever the index.
    EXPECT_THROW(empty[0], LvNotInitException);
    EXPECT_THROW(empty[0u], LvNotInitException);
    EXPECT_THROW(empty + 0u, LvNotInitException);
    try {
        m[5u];
    } catch (LvException &e) {
        EXPECT_NE(nullptr, std::strstr(e.what(), "REASON: To large index.\nFUNCTION: LvOctet& LvOctMem::operator [](unsigned int i)\n"));
    }
}

TEST(LvOctMemAccess, AsOctetStringAndAssign) {
    LvOctMem m("01020304");
    LvOctet out[4] = {};
    // Three octets cannot hold four, and nothing is cut off to fit: the result is 0.
    EXPECT_EQ(0u, m.asOctetString(out, 3, true));
    EXPECT_EQ(4u, m.asOctetString(out, 4, false));
    // With sameOrder false the last octet comes first.
    EXPECT_EQ(4, out[0]);
    EXPECT_EQ(4u, m.asOctetString(out, -1, true));
    EXPECT_EQ(1, out[0]);

    LvOctMem big(16), small("aa");
    big = small;  // fits: storage reused
    EXPECT_EQ(1u, big.count());
    EXPECT_EQ(16u, big.capacity());
    small = m;  // too small: new exact storage
    EXPECT_EQ(4u, small.capacity());
    EXPECT_TRUE(small == m);
    const LvOctMem& same = small;
    small = same;
    EXPECT_TRUE(LvOctMem() == LvOctMem(""));
}

TEST(LvWordMemBuild, FromOctetsAndBack) {
    const LvOctet be[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    LvWordMem w(be, 9, true);
    ASSERT_EQ(2u, w.count());
    // In big-endian order the last eight octets form word 0 and the leading 01 is left for word 1.
    EXPECT_EQ(0x0203040506070809ULL, *(w + 0u));
    EXPECT_EQ(0x01ULL, *(w + 1u));
    LvWordMem le(be, 9, false);
    EXPECT_EQ(0x0807060504030201ULL, *(le + 0u));
    EXPECT_EQ(0x09ULL, *(le + 1u));

    LvOctet out[20];
    // The 0xEE pattern makes octets that were not written recognisable.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(4u, w.asOctetString(out, 4, true));
    // A short target keeps the least significant octets.
    EXPECT_EQ((std::vector<LvOctet>{6, 7, 8, 9}), std::vector<LvOctet>(out, out + 4));
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(16u, w.asOctetString(out, 20, true));
    // The sixteen octets fill positions 4 to 19. Position 3 is not padded, and word 1, with value
    // 1, ends at position 11.
    EXPECT_EQ(0xEE, out[3]);
    EXPECT_EQ(0x00, out[4]);
    EXPECT_EQ(0x01, out[11]);
    EXPECT_EQ(0x09, out[19]);
    EXPECT_EQ(0u, w.asOctetString(out, 0, true));

    const LvWord src[] = {1, 2, 3};
    LvWordMem r(src, 3, true);
    EXPECT_EQ(3u, *(r + 0u));
    EXPECT_THROW(r + 3u, LvAccessException);
    EXPECT_THROW(LvWordMem() + 0u, LvNotInitException);
}

TEST(LvWordMemBuild, CopyAndReallocate) {
    const LvWord two[] = {1, 2}, three[] = {7, 8, 9}, five[] = {1, 1, 1, 1, 1};
    LvWordMem dst(five, 5, false), src2(two, 2, false), src3(three, 3, false);
    // src2 has two words, so asking for three throws, although dst would have room.
    EXPECT_THROW(copy(dst, src2, 3), LvArgumentRangeException);
    copy(dst, src3, 3);
    // Only the first three of the five words are replaced.
    const LvWord expected[] = {7, 8, 9, 1, 1};
    EXPECT_TRUE(dst == LvWordMem(expected, 5, false));
    LvWordMem small(two, 2, false);
    copy(small, src3, 3);
    EXPECT_TRUE(small == src3);
    small.reallocate(1);
    // The request for one word is ignored and the three words stay.
    EXPECT_EQ(3u, small.count());
    small.reallocate(4);
    EXPECT_EQ(0u, *(small + 3u));
    EXPECT_EQ(9u, *(small + 2u));
    // Assignment, unlike reallocate, does shrink the array, from four words to two.
    small = src2;
    EXPECT_TRUE(small == src2);
}
