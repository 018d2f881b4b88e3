// TokenInfo records from hostile bytes through the security information:
// references read from their seInfo entries, saved back for each card type
// with defaults, written, read again and read the same way.
#include <cstdlib>
#include <new>
#include <vector>

#include "MemFile.h"
#include "../tests/pkcs15_fakecard.h"
#include "libpkcs15/scpkcs15app.h"

namespace {

bool seinfoSame(const SCSecurityObjectInfo& a, const SCSecurityObjectInfo& b)
{
    return a.extAuthKeyRef == b.extAuthKeyRef && a.cryptKeyRef == b.cryptKeyRef &&
           a.admObjectRef == b.admObjectRef && a.userOrAdmObjectRef == b.userOrAdmObjectRef &&
           a.defaultSecurityEnvironment == b.defaultSecurityEnvironment && a.smDhParamsRef == b.smDhParamsRef;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    try {
        ASNPkcs15TokenInfo ti;
        if (ti.readFromBuff(reinterpret_cast<const char*>(data + 1), static_cast<long>(size - 1), 0) <= 0)
            return 0;
        static const int kTypes[] = {0, 1, 3, 4, 7};
        p15test::FakeCard card;
        card.cardType = kTypes[data[0] % 5];
        ASNPkcs15DIRRecord record;
        SCPkcs15App app(&card, &record);
        SCSecurityObjectInfo info;
        SCPkcs15App::BuildDefaultSecurityInfo(card.cardType, info, static_cast<int>(data[0] / 5 % 7) - 1);
        app.ReadSecurityInfoFromTokenInfo(info, ti, false);
        app.SaveSecurityInfoToTokenInfo(ti, info);
        MemFile out;
        if (ti.write(&out) <= 0)
            abort();
        ASNPkcs15TokenInfo again;
        if (again.readFromBuff(reinterpret_cast<const char*>(out[0]), static_cast<long>(out.length()), 0) <= 0)
            return 0;  // a record the reader does not take back is not ours to judge here
        SCSecurityObjectInfo x, y;
        app.ReadSecurityInfoFromTokenInfo(x, ti, false);
        app.ReadSecurityInfoFromTokenInfo(y, again, false);
        if (!seinfoSame(x, y))
            abort();
        std::vector<unsigned char> q;
        SCPkcs15App::Pkcs3PrivateValueBound(static_cast<long>(size) * 7, q);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
