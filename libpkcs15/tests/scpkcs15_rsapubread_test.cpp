// The public part of a native RSA key read from the card: the retry with
// the lengths the card reported, and a card whose answer does not fit them
// gives an error code, never an exception.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "libfmtasn/libasn/asnint.h"
#include "pkcs15_fakecard.h"
#include "scpkcs15rsaprvkeyobject.h"

namespace {

// A card whose RsaGetPublicKey answers SC_E_INSUFFICIENT_BUFFER as long as
// the buffers are shorter than it claims (`claimed`) or, with `neverFits`,
// every time.
class ShortAnswerCard : public p15test::FakeCard {
public:
    unsigned short claimed = 0;
    bool neverFits = false;
    std::vector<unsigned char> modulus;
    int calls = 0;

    long RsaGetPublicKey(unsigned short* nLen, unsigned short* eLen, unsigned char* n, unsigned char* e,
                         SCRsaKeyOrigin* origin, unsigned char) override
    {
        ++calls;
        const unsigned short need = claimed > modulus.size() ? claimed : static_cast<unsigned short>(modulus.size());
        if (neverFits || *nLen < need) {
            *nLen = need;
            *eLen = 3;
            return SC_E_INSUFFICIENT_BUFFER;
        }
        std::memcpy(n, modulus.data(), modulus.size());
        *nLen = static_cast<unsigned short>(modulus.size());
        const unsigned char f4[] = {0x01, 0x00, 0x01};
        std::memcpy(e, f4, sizeof f4);
        *eLen = sizeof f4;
        *origin = SC_RSA_KEY_ORIGIN_UNKNOWN;
        return 0;
    }
};

TEST(RsaPublicPartFromCard, RetriesOnceWithTheReportedLengths)
{
    struct Case {
        const char* what;
        unsigned short claimed;
        bool neverFits;
        long result;
        int calls;
    } cases[] = {
        {"a 2048-bit modulus fits the first buffers", 0, false, 0, 1},
        {"a reported length above 1023 bytes gets its buffer", 2000, false, 0, 2},
        {"an answer that never fits is bad card data", 0, true, SC_E_INCONSISTENT_DATA, 2},
        {"so is one that never fits the reported length", 2000, true, SC_E_INCONSISTENT_DATA, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShortAnswerCard card;
        card.claimed = c.claimed;
        card.neverFits = c.neverFits;
        card.modulus.assign(256, 0xA5);
        card.modulus[0] = 0xC3;
        SCPkcs15PrivateRsaKeyObject key(&card);
        ASNinteger n, e;
        long r = -1;
        EXPECT_NO_THROW(r = key.ReadPublicKeyInfo(n, e));
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(card.calls, c.calls);
    }
}

}  // namespace
