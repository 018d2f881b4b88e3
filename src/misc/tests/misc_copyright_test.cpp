#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZirizException.h"
#include "copyrigh.h"

TEST(CopyrightTexts, EntriesOfTheBuild)
{
    const Copyright c;
    EXPECT_STREQ(c[1], "MORVELAN");
#if defined(SUITE_MODULE_BUILD)
    EXPECT_STREQ(c[4], "3.9.27.7");
    EXPECT_STREQ(c[5], "K.2025110401");
#else
    EXPECT_STREQ(c[4], "3.9.26.31");
    EXPECT_STREQ(c[5], "K.2025112802");
#endif
    ASSERT_NE(c[0], nullptr);
    EXPECT_GT(std::strlen(c[0]), 0u);
    EXPECT_LE(std::strlen(c[0]), 79u);
    EXPECT_EQ(std::strchr(c[0], '\n'), nullptr);
}

TEST(CopyrightTexts, UnknownIndexRaisesTheAssertion)
{
    const Copyright c;
    for (int index : {-1, 2, 3, 6, 1000}) {
        try {
            (void)c[index];
            ADD_FAILURE() << "index " << index << " did not raise";
        } catch (const ZirizException& e) {
            EXPECT_STREQ(e.what(), "Assertion 0 failed in src/misc/copyrigh.cpp:120") << index;
        }
    }
}
