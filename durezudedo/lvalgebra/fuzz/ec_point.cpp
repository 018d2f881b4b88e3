// Fuzz target: elliptic-curve point decoding. The first octet picks the curve
// (P-256 generic, P-256 fast, sect163r2); every point that decodes must lie on
// the curve and survive a round trip through its uncompressed encoding.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "LvException.h"
#include "lvcryptoep/lvcryptoeppoint.h"
#include "lve2n/lve2npoint.h"
#include "lvep/lveppoint.h"

namespace {

const char* const kP256P = "0xffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
const char* const kP256A = "0xffffffff00000001000000000000000000000000fffffffffffffffffffffffc";
const char* const kP256B = "0x5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b";

LvGroup& curve(unsigned which) {
    static LvEp generic(kP256A, kP256B, kP256P);
    static LvCryptoEp fast(kP256A, kP256B, kP256P);
    static LvE2n binary("000000000000000000000000000000000000000001",
                        "020a601907b8c953ca1481eb10512f78744a3205fd", "0800000000000000000000000000000000000000c9");
    switch (which % 3) {
        case 0: return generic;
        case 1: return fast;
        default: return binary;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 512) return 0;
    LvGroup& g = curve(data[0]);
    std::unique_ptr<LvGroupElem> p;
    try {
        p.reset(g.createNew(data + 1, unsigned(size - 1)));
    } catch (const LvException&) {
        return 0;
    }
    if (!g.isMember(p.get())) std::abort();
    unsigned char out[200];
    const unsigned len = g.asOctetString(p.get(), out, sizeof out);
    if (len == 0) std::abort();
    std::unique_ptr<LvGroupElem> q(g.createNew(out, len));
    if (!g.eq(p.get(), q.get())) std::abort();
    return 0;
}
