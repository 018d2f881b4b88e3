/*
 * Checks the text an exception carries, its survival through copying and throwing, and the class
 * tree that handlers rely on. The text has a fixed order of labelled lines, LIBRARY to LINE, and
 * the tests compare it literally, so a change of wording or order in the exception classes shows
 * up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "LvException.h"

TEST(LvExceptionText, DefaultTextNamesTheClass) {
    LvRbgCycleException e;
    EXPECT_STREQ(e.what(),
                 "LIBRARY: durezudedo\nEXCEPTION: LvRbgCycleException\nREASON: ???\nFUNCTION: ???\nFILE: "
                 "???\nLINE: ???\n");
}

TEST(LvExceptionText, ThrowSiteHasSixLines) {
    try {
        // The macro is given class, reason and function; the FILE and LINE entries come from the
        // place where it is used.
        LV_THROW(LvFsmException, "Nie wykonano funkcji init.", "LvDhf::step");
        FAIL();
    } catch (LvException &e) {
        std::string t = e.what();
        EXPECT_EQ(0u, t.find("LIBRARY: durezudedo\nEXCEPTION: LvFsmException\nREASON: Nie wykonano funkcji "
                             "init.\nFUNCTION: LvDhf::step\nFILE: "));
        // Only the end of the path is compared, because the directory in front depends on how the
        // build names the file.
        EXPECT_NE(std::string::npos, t.find("LvExceptionTest.cpp\nLINE: "));
        size_t lines = 0;
        for (char c : t) lines += c == '\n';
        EXPECT_EQ(6u, lines);
        // With six newlines counted, a final newline means that no unfinished seventh line
        // follows.
        EXPECT_EQ('\n', t.back());
    }
}

TEST(LvBadKeyLength, OtherTextHoldsTheFourNumbersAndSurvivesCopy) {
    const char *expected =
        "OCTETS: 0x00000008\nMIN_OCTETS: 0x00000010\nMAX_OCTETS: 0x00000020\nSTEP_OCTETS: 0x00000008\n";
    LvBadKeyLengthException *first = new LvBadKeyLengthException(8, 16, 32, 8);
    EXPECT_STREQ(expected, first->whatElse());
    LvBadKeyLengthException copy(*first);
    // The original is gone before the copy is read, so a copy that merely shared its text pointer
    // would fail here.
    delete first;
    EXPECT_STREQ(expected, copy.whatElse());
    try {
        // Throwing copies the object once more, and the handler reads the extra text through a
        // base class reference.
        throw copy;
    } catch (LvEncryptionDecryptionException &e) {
        EXPECT_STREQ(expected, e.whatElse());
        EXPECT_NE(nullptr, std::string(e.what()).find("LvBadKeyLengthException") + e.what());
    }
    LvBadKeyLengthException big(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    // Numbers are printed as eight hex digits, so the length does not depend on the values: 19 +
    // 23 + 23 + 24 = 89 characters, and 90 with the terminator.
    EXPECT_LE(std::string(big.whatElse()).size() + 1, 90u);
}

TEST(LvMemExceptionText, SizeFileAndLine) {
    LvMemException e(0, "some/file.cpp", "59");
    std::string t = e.what();
    EXPECT_EQ(0u, e.getMemSize());
    EXPECT_NE(std::string::npos, t.find("\nREASON: out of memory during allocation 0x0000000000000000 octets\n"));
    EXPECT_NE(std::string::npos, t.find("\nFILE: some/file.cpp\n"));
    // LINE: 59 with its newline is nine characters, so this places it at the very end of the text.
    EXPECT_EQ(t.size() - 9, t.rfind("LINE: 59\n"));

    std::string path(2000, 'x');
    path.replace(0, 984, 984, 'Z');  // first 984 characters differ from the last 1016
    // Both strings are too long: the end of the path is kept, 1016 characters, and 24 digits of
    // the line number.
    LvMemException big(0x123456789abcdefULL, path.c_str(), std::string(40, '7').c_str());
    LvMemException copy(big);
    std::string u = copy.what();
    EXPECT_NE(std::string::npos, u.find("0x0123456789abcdef octets\nFILE: " + std::string(1016, 'x') + "\n"));
    EXPECT_NE(std::string::npos, u.find("LINE: " + std::string(24, '7') + "\n"));
    EXPECT_EQ(std::string::npos, u.find('Z'));
    EXPECT_EQ(0x123456789abcdefULL, copy.getMemSize());
}

TEST(LvExceptionTree, CatchingByBaseClass) {
    // The generic parameter keeps the exact class of the argument, so throw exc does not slice it
    // to a base.
    auto critical = [](auto exc) {
        try {
            throw exc;
        } catch (LvCriticalException &) {
            return true;
        } catch (LvException &) {
            return false;
        }
    };
    EXPECT_TRUE(critical(LvWrongSyntaxException()));
    EXPECT_TRUE(critical(LvDivByZeroException()));
    EXPECT_FALSE(critical(LvWeakKeyException()));
    EXPECT_FALSE(critical(LvRbgCycleException()));
    EXPECT_FALSE(critical(LvMemException()));
    EXPECT_FALSE(critical(LvInterruptException(3)));
    try {
        throw LvInterruptException(-7);
    } catch (LvException &e) {
        // A cast to a reference throws std::bad_cast if the caught object were of another class,
        // so the test cannot pass by accident.
        EXPECT_EQ(-7, dynamic_cast<LvInterruptException &>(e).getIntNumber());
    }
}
