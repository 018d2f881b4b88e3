// The policy extension decoders read from hostile BER: certificate policies
// (with each user notice decoded too), policy mappings, policy constraints and
// the identifier-and-note pair. What reads must write and measure consistently
// and re-read to the same octets. The first octet picks the type.
#include <cstdint>
#include <vector>

#include "MemFile.h"
#include "asnoids.h"
#include "certpol.h"
#include "tools/fuzz/roundtrip.h"

namespace {

template <class T>
bool roundTrip(T& v, const uint8_t* data, size_t size)
{
    MemFile in(const_cast<char*>(reinterpret_cast<const char*>(data)), static_cast<long>(size), 0, 0);
    if (v.read(&in, static_cast<long>(size), 0) <= 0)
        return false;
    MemFile out;
    FUZZ_CHECK(v.write(&out) > 0);
    FUZZ_CHECK(v.getLength() == static_cast<long>(out.len));
    T again;
    MemFile in2(out.pBuf, static_cast<long>(out.len), 0, 0);
    FUZZ_CHECK(again.read(&in2, static_cast<long>(out.len), 0) == static_cast<long>(out.len));
    MemFile out2;
    FUZZ_CHECK(again.write(&out2) > 0);
    FUZZ_CHECK(out2.len == out.len);
    return true;
}

void policies(const uint8_t* data, size_t size)
{
    CertificatePolicies cp;
    if (!roundTrip(cp, data, size))
        return;
    for (__ListPosition* p = cp.GetHeadPosition(); p != nullptr;) {
        PolicyInformation* pi = CertificatePolicies::GetNext(p);
        for (__ListPosition* q = pi->policyQualifiers.GetHeadPosition(); q != nullptr;) {
            PolicyQualifierInfo* qi = PolicyQualifiers::GetNext(q);
            if (qi->policyQualifierId != OID_PKIX_POLICY_QUALIFIER_UNOTICE)
                continue;
            UserNoticeQualifier un;
            if ((un << qi->qualifier) != 1)
                continue;
            MemFile out;
            FUZZ_CHECK(un.write(&out) > 0);
            FUZZ_CHECK(un.getLength() == static_cast<long>(out.len));
        }
    }
    // The set operations on what was read.
    CertificatePolicies copy, result;
    copy = cp;
    FUZZ_CHECK(cp.setIntersection(copy, result) == 1);
    FUZZ_CHECK(result.GetCount() <= cp.GetCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 5) {
    case 0:
        policies(data + 1, size - 1);
        break;
    case 1: {
        PolicyMappings v;
        roundTrip(v, data + 1, size - 1);
        break;
    }
    case 2: {
        PolicyConstraints v;
        roundTrip(v, data + 1, size - 1);
        break;
    }
    case 3: {
        UserNoticeQualifier v;
        roundTrip(v, data + 1, size - 1);
        break;
    }
    default: {
        PolicyIdAndNote v;
        roundTrip(v, data + 1, size - 1);
        break;
    }
    }
    return 0;
}
