// Fuzz target: hostile signature values, peer points and wrapped keys. The
// first octet picks the reader: ECDSA on P-256 (r ‖ s elements), DSA over a
// small generated domain, an ECDH peer point, an AES-wrapped key.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "LvException.h"
#include "lvaeswrap.h"
#include "lvdsa.h"
#include "lvgeneraldh.h"
#include "lvstandarizedecckeydomains.h"

namespace {

// Feeds arbitrary octets to the signature, key agreement and key unwrapping readers. The keys and
// domains they need are built once in a static object and reused by each run, so a run spends its
// time on the input alone. The first octet modulo 4 selects the reader and the rest is its input.
// An LvException counts as an ordinary refusal and ends the run quietly; anything else escapes to
// the fuzzer.
struct Fixture {
    LvGeneralDsaPublicKey ecPub;
    LvGeneralDsaPrivateKey ecPriv;
    LvDsaKeyDomain dsaDomain;
    LvDsaPublicKey dsaPub;

    Fixture() {
        const LvEpDsaKeyDomain& d = LV_ECC_KEY_DOMAIN_FIPS186_P256;
        const LvN x("0xC9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
        std::unique_ptr<LvGroupElem> Q(d.getGroup()->createMultiple(x, d.getGen()));
        // The domain goes in before the element, because setH() creates the element in the
        // domain's group and throws without one.
        ecPub.setDomain(&d);
        ecPub.setH(Q.get());
        ecPriv.setDomain(&d);
        ecPriv.setLogH(x);
        // p = 2q + 1 with q = 1019, g = 4 (order q).
        dsaDomain.setP("2039");
        dsaDomain.setQ("1019");
        dsaDomain.setG("4");
        dsaDomain.setValidWithoutValidation();
        dsaPub.setDomain(&dsaDomain);
        // 16 is 4^2, so y lies in the subgroup that g generates.
        dsaPub.setY(LvN(16u, 1));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture f;
    // An empty input has no selector octet; the upper limit bounds the work of one run.
    if (size == 0 || size > 4096) return 0;
    const uint8_t* in = data + 1;
    const unsigned n = (unsigned)(size - 1);
    static const uint8_t digest[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    try {
        switch (data[0] % 4) {
            case 0: {
                LvGeneralDsaSig v;
                v.setPublicKey(&f.ecPub);
                (void)v.verify(digest, 32, in, n);
                break;
            }
            case 1: {
                LvDsaSig v;
                v.setPublicKey(&f.dsaPub);
                (void)v.verify(digest, 20, in, n);
                break;
            }
            case 2: {
                LvGeneralDsaPublicKey peer;
                peer.setDomain(&LV_ECC_KEY_DOMAIN_FIPS186_P256);
                peer.setH(in, n);
                LvGeneralDhSecret dh;
                // The private key is set first, since setPrivateKey() clears the public key.
                // setPublicKey() already refuses a point that is no member or is neutral.
                dh.setPrivateKey(&f.ecPriv);
                dh.setPublicKey(&peer);
                dh.generateSecret();
                break;
            }
            default: {
                static const uint8_t kek[16] = {0};
                LvAesWrap w(kek, 16);
                std::vector<uint8_t> plain(n + 8);
                (void)w.unwrap(plain.data(), plain.size(), in, n);
                break;
            }
        }
    } catch (const LvException&) {
    }
    return 0;
}
