/*
 * Drives one mechanism object through its setters and reads the state back. Standards and security
 * options are bit sets that can be changed flag by flag, whereas the status, its text and the
 * security level are plain values.
 */
#include <gtest/gtest.h>

#include "LvCryptoMech.h"

TEST(LvCryptoMechPolicy, BitsAndStatus) {
    LvCryptoMech m(0, 0, LvCryptoMech::LV_SECURITY_LEVEL_NONE);
    EXPECT_EQ(LvCryptoMech::LV_OPERATION_STATUS_OK, m.operationStatus());
    EXPECT_TRUE(m.operationStatusStr() == "");
    EXPECT_TRUE(m.checkRquirements());
    m.addStandard(LvCryptoMech::LV_STANDARD_FIPS);
    EXPECT_EQ(1, m.standards());
    m.delStandard(LvCryptoMech::LV_STANDARD_FIPS);
    EXPECT_EQ(0, m.standards());
    m.setSecurityOptions(3);
    m.addSecurityOption(LvCryptoMech::LV_SECURITY_OPTION_CHECK_IF_SHALL_IS_FULFILLED);
    // 3 becomes 7, so the added flag is bit 4; removing the flag with value 2 then leaves 5.
    EXPECT_EQ(7, m.securityOptions());
    m.delSecurityOption(LvCryptoMech::LV_SECURITY_OPTION_NO_MD5_SHA1);
    EXPECT_EQ(5, m.securityOptions());
    m.setOperationStatus(LvCryptoMech::LV_OPERATION_STATUS_FAILED);
    m.setOperationStatusStr("Hash function is not approved by NIST.");
    LvConvASCII copy = m.operationStatusStr();
    // Changing the returned text must not reach the one held by m.
    copy = "changed";
    EXPECT_TRUE(m.operationStatusStr() == "Hash function is not approved by NIST.");
    m.setSecurityLevel(LvCryptoMech::LV_SECURITY_LEVEL_192);
    EXPECT_EQ(192, m.securityLevel());
}
