// Probable-prime test for numbers from outside: composites built to pass few
// Rabin-Miller rounds are refused, primes accepted.
#include <gtest/gtest.h>

#include "lvprime/lvprime.h"

namespace {

TEST(PrimeHostile, WorstCaseCompositeRefusedAndPrimesAccepted)
{
    // A 1025-bit composite for which a quarter of all bases are liars.
    const LvN worst(
        "0x0118d077827c6db85bc61d53063edf5676d6ac65b611d836eed07ee7e1d15c02d999a3eb78ce662edaf457f0f7d9c0a03"
        "05acc1faec4170400f0610a797de50ebfb08fd0a5da77144a1e0236e2bc6d8d2a6a719e59df071367cd61275f372e23b1c0"
        "187d87d15bda5f71f4705b1c3aaaa8ad951d20cee93274b151f3f9a55bd693");
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(isProbablePrimeHostile(worst)) << "run " << i;

    const LvN p521 = (LvN(1, 1) << 521) - 1u;
    EXPECT_TRUE(isProbablePrimeHostile(p521));
    EXPECT_TRUE(isProbablePrimeHostile(LvN(2, 1)));
    EXPECT_TRUE(isProbablePrimeHostile(LvN(3, 1)));
    EXPECT_FALSE(isProbablePrimeHostile(LvN(1, 1)));
    EXPECT_FALSE(isProbablePrimeHostile(LvN(0, 1)));
    EXPECT_FALSE(isProbablePrimeHostile(LvN(3215031751u, 1)));  // strong pseudoprime to 2, 3, 5, 7
}

}  // namespace
