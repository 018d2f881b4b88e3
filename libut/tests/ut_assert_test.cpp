#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZirizException.h"

TEST(ZirizExceptionText, TextAndLine)
{
    EXPECT_STREQ(ZirizException(std::string("broken"), 7).what(), "broken:7");
    EXPECT_STREQ(ZirizException(std::string("broken"), -1).what(), "broken:-1");
    EXPECT_STREQ(ZirizException(std::string(), 0).what(), ":0");
    EXPECT_STREQ(ZirizException("library text").what(), "library text");
}

TEST(ZirizExceptionText, IsARuntimeError)
{
    try {
        throw ZirizException("x");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "x");
    }
}

static void checkPositive(int v)
{
    ZIRIZ_ASSERT(v > 0 && v != 13);
}

TEST(ZirizAssert, MessageNamesExpressionPathAndLine)
{
    EXPECT_NO_THROW(checkPositive(1));
    const int line = __LINE__ - 6;  // the ZIRIZ_ASSERT line inside checkPositive
    try {
        checkPositive(13);
        FAIL() << "no exception";
    } catch (const ZirizException& e) {
        EXPECT_EQ(std::string(e.what()), "Assertion v > 0 && v != 13 failed in libut/tests/ut_assert_test.cpp:" +
                                             std::to_string(line));
    }
}

// Element type whose array delete reports what it is about to free.
struct GuardProbe {
    unsigned char b;
    static int frees;
    static bool zeroAtFree;
    static void operator delete[](void* p)
    {
        ++frees;
        const unsigned char* bytes = static_cast<const unsigned char*>(p);
        zeroAtFree = true;
        for (int i = 0; i < 16; ++i)
            zeroAtFree = zeroAtFree && bytes[i] == 0;
        ::operator delete[](p);
    }
};
int GuardProbe::frees = 0;
bool GuardProbe::zeroAtFree = false;

static GuardProbe* filledProbe()
{
    GuardProbe* a = new GuardProbe[16];
    for (int i = 0; i < 16; ++i)
        a[i].b = static_cast<unsigned char>(0xA0 + i);
    return a;
}

TEST(HeapArrayGuardRelease, WipesWhenAskedAndFreesOnce)
{
    struct Case {
        bool wipe;
        bool expectZero;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        GuardProbe::frees = 0;
        {
            HeapArrayGuard<GuardProbe> guard(filledProbe(), 16, c.wipe);
            guard.executeNow();
            EXPECT_EQ(GuardProbe::frees, 1);
            EXPECT_EQ(GuardProbe::zeroAtFree, c.expectZero);
            guard.executeNow();
        }
        EXPECT_EQ(GuardProbe::frees, 1) << "second call or destructor freed again";
    }
}

TEST(HeapArrayGuardRelease, DestructorReleases)
{
    GuardProbe::frees = 0;
    { HeapArrayGuard<GuardProbe> guard(filledProbe(), 16, true); }
    EXPECT_EQ(GuardProbe::frees, 1);
    EXPECT_TRUE(GuardProbe::zeroAtFree);
}

TEST(HeapArrayGuardRelease, ZeroLengthOrNullGuardsNothing)
{
    GuardProbe::frees = 0;
    GuardProbe* a = filledProbe();
    {
        HeapArrayGuard<GuardProbe> guard(a, 0, true);
        guard.executeNow();
    }
    EXPECT_EQ(GuardProbe::frees, 0);
    EXPECT_EQ(a[0].b, 0xA0);
    delete[] a;
    { HeapArrayGuard<GuardProbe> guard(nullptr, 16, true); }
    EXPECT_EQ(GuardProbe::frees, 1);
}

TEST(HeapArrayGuardRelease, CharAndUnsignedCharCompile)
{
    // Both element types of the system; ASan reports a leak or double free.
    { HeapArrayGuard<char> g(new char[8](), 8, true); }
    { HeapArrayGuard<unsigned char> g(new unsigned char[8](), 8, false); }
}
