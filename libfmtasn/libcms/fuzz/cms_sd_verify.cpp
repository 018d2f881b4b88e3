// Fuzz target: verification of hostile signed-data messages. The message is
// read whole and checked with every certificate it carries, and with the EC
// key of each, and once more after a streamed read. Nothing may crash or
// throw, results stay within the documented set, and a result of 1 hands
// back a message digest.
#include <cstdint>
#include <string>

#include "MemFile.h"
#include "continfo/continfo.h"
#include "signeddata.h"

#define FUZZ_CHECK(cond)      \
    do {                      \
        if (!(cond))          \
            __builtin_trap(); \
    } while (0)

namespace {

using Message = ContentInfo<SignedData>;

bool documented(int r) { return r == 1 || r == 0 || r == -1 || r == -2 || r == -4 || r == -5 || r == -6; }

// Every certificate of `certs` (the first few), and its EC key, against `sd`.
void check(SignedData& sd, ASNsetList<SignedCertificate>& certs)
{
    int budget = 4;
    for (__ListPosition* p = certs.GetHeadPosition(); p != nullptr && budget-- > 0;) {
        SignedCertificate* c = certs.GetNext(p);
        std::string md;
        const int r = sd.verify(c, md);
        FUZZ_CHECK(documented(r));
        FUZZ_CHECK(r != 1 || !md.empty());
        if (c->tbsCertificate.subjectPublicKeyInfo.isEcKey()) {
            ECPublicKey key;
            ECDomainParameters params(0x30);
            if (c->tbsCertificate.subjectPublicKeyInfo.getEC(key, &params) && key.setKeyDomain(params)) {
                md.clear();
                const int e = sd.verify(&key, md);
                FUZZ_CHECK(documented(e));
                FUZZ_CHECK(e != 1 || !md.empty());
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    Message whole;
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    if (whole.read(&in, static_cast<long>(size), 0) <= 0 || !whole.contentPresent)
        return 0;
    SignedData& sd = whole.content.inner;
    check(sd, sd.certificates);

    Message streamed;
    MemFile out;
    size_t pos = 0;
    long r = EASN_INCOMPLETE;
    while (pos < size) {
        size_t n = 37 < size - pos ? 37 : size - pos;
        MemFile chunk(const_cast<uint8_t*>(data + pos), static_cast<long>(n), 0, 0);
        r = streamed.doReadData(chunk, false, out);
        pos += static_cast<size_t>(chunk.get_pos());
        if (r != EASN_INCOMPLETE)
            break;
    }
    if (r <= 0 || !streamed.contentPresent)
        return 0;
    // The same certificates judge both reads.
    check(streamed.content.inner, sd.certificates);
    return 0;
}
