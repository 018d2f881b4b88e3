// Fuzz target: SafeContents, SafeBag, CertBag and MacData read from hostile
// BER; whatever reads must write, measure and copy consistently, and the bag
// attribute readers must answer without crashing.
#include <cstdint>
#include <string>

#include "MemFile.h"
#include "asnseql.h"
#include "p12bags.h"
#include "p12mac.h"
#include "tools/fuzz/roundtrip.h"

namespace {

bool readAll(ASNobject& value, const uint8_t* data, size_t size)
{
    return fuzzsupport::readWhole(value, data, size) > 0;
}

using fuzzsupport::checkWrite;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    ASNsequenceList<SafeBag> bags;
    if (readAll(bags, data, size)) {
        checkWrite(bags);
        for (__ListPosition* p = bags.GetHeadPosition(); p;) {
            SafeBag* bag = bags.GetNext(p);
            std::string s;
            bag->getFriendlyNameAttribute(s);
            bag->getAttributeLocalKeyId(s);
            SafeBag copy;
            copy = *bag;
            checkWrite(copy);
            CertBag cb;
            if (cb.readAny(&bag->bagValue.inner) == 1)
                checkWrite(cb);
        }
    }
    SafeBag bag;
    if (readAll(bag, data, size))
        checkWrite(bag);
    MacData md;
    if (readAll(md, data, size))
        checkWrite(md);
    return 0;
}
