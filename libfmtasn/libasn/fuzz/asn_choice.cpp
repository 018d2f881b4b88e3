// CHOICE selection over hostile input: read under each flag set, plain and
// explicitly tagged, then write, measure, digest, copy and decode from a holder.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZirizException.h"
#include "asn_fuzz_util.h"
#include "asnany.h"
#include "asnbool.h"
#include "asnchoice.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnstr.h"

namespace {

// Alternatives of the shapes the system's choices use: universal types, implicit
// context tags, an explicitly tagged member and a raw holder.
class FuzzChoice : public ASNchoice {
public:
    explicit FuzzChoice(unsigned char t)
        : ASNchoice(t), i(0), o(0), oid(0), ia(0x81), raw(0xA2), ex(0x83), b(0x84)
    {
        ex.setExplicitTagsOn();
        list[0] = &i;
        list[1] = &o;
        list[2] = &oid;
        list[3] = &ia;
        list[4] = &raw;
        list[5] = &ex;
        list[6] = &b;
        list[7] = nullptr;
    }
    ASNobject** getAllowedList() const override { return const_cast<ASNobject**>(list); }

    ASNinteger i;
    ASNoctstr o;
    ASNobjectId oid;
    IA5String ia;
    ASNany raw;
    ASNinteger ex;
    ASNbool b;
    ASNobject* list[8];
};

void exercise(FuzzChoice& c, const std::vector<char>& in, unsigned char flags)
{
    MemFile m(const_cast<char*>(in.data()), static_cast<long>(in.size()), 0, 0);
    long r = c.read(&m, static_cast<long>(in.size()), flags);
    if (r <= 0)
        return;
    FUZZ_CHECK(r <= static_cast<long>(in.size()));
    FUZZ_CHECK(c.getChosen() != nullptr && c.getChosenIndex() >= 0);
    long w = 0;
    std::vector<char> out;
    try {
        out = fuzzEncode(c, &w);
    } catch (const ASNexception&) {
        return;
    }
    FUZZ_CHECK(w > 0);
    FUZZ_CHECK(c.getLength() == w);
    checkDigest(c, out);

    FuzzChoice copy(c.tag);
    copy.copyFrom(c);
    FUZZ_CHECK(copy.getChosenIndex() == c.getChosenIndex());
    // A kept source writes its received octets, the copy DER: equal octets are
    // promised only for a source without a kept encoding.
    if (!(flags & ASN_FLAG_CONST))
        FUZZ_CHECK(copy == c);

    ASNany holder(TAG_ANY);
    MemFile mh(out.data(), static_cast<long>(out.size()), 0, 0);
    if (holder.read(&mh, static_cast<long>(out.size()), 0) == w) {
        FuzzChoice fromHolder(c.tag);
        if (fromHolder.readAny(&holder) == 1)
            FUZZ_CHECK(fromHolder.getChosen() != nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned char flags = kReadFlags[data[0] % 3];
    std::vector<char> in(data + 1, data + size);
    // IA5 contents outside the character set are refused with ASNexception when
    // written (also through operator==, which compares written contents).
    try {
        FuzzChoice plain(0);
        exercise(plain, in, flags);
    } catch (const ASNexception&) {
    }
    try {
        FuzzChoice tagged(0xA5);
        exercise(tagged, in, flags);
    } catch (const ASNexception&) {
    }
    return 0;
}
