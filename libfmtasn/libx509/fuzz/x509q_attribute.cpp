// Attribute and SET OF Attribute read from hostile BER, whole and streamed:
// what reads writes and measures consistently and re-reads to an equal value
// and the same octets. The first octet picks the form.
#include <cstdint>
#include <vector>

#include "MemFile.h"
#include "attribute.h"
#include "tools/fuzz/roundtrip.h"

namespace {

std::vector<char> encode(const ASNobject& o) { return fuzzsupport::encodeChecked(o); }

using fuzzsupport::readWhole;

// Streamed in chunks of `chunk` octets; the last result.
long readStreamed(ASNobject& o, const char* data, size_t size, size_t chunk)
{
    return fuzzsupport::streamed(o, data, size, chunk);
}

void whole(const char* data, size_t size)
{
    Attribute a;
    if (readWhole(a, data, size) <= 0)
        return;
    const std::vector<char> out = encode(a);
    Attribute again;
    FUZZ_CHECK(readWhole(again, out.data(), out.size()) == static_cast<long>(out.size()));
    FUZZ_CHECK(again == a);
    FUZZ_CHECK(encode(again) == out);
    // A copy holds the same values (an indefinite length inside a value may
    // come out definite).
    Attribute copy;
    copy = a;
    FUZZ_CHECK(copy == a);
}

void set(const char* data, size_t size)
{
    ASNsetList<Attribute> s;
    if (readWhole(s, data, size) <= 0)
        return;
    const std::vector<char> out = encode(s);
    ASNsetList<Attribute> again;
    FUZZ_CHECK(readWhole(again, out.data(), out.size()) == static_cast<long>(out.size()));
    FUZZ_CHECK(encode(again) == out);
    // After a removal the set is written in DER order, and reads back.
    if (s.GetCount() > 0) {
        ASNobjectId type;
        type = s.GetAt(s.GetHeadPosition())->attrType;
        FUZZ_CHECK(removeAttribute(s, type));
        const std::vector<char> sorted = encode(s);
        ASNsetList<Attribute> third;
        FUZZ_CHECK(readWhole(third, sorted.data(), sorted.size()) == static_cast<long>(sorted.size()));
    }
}

void streamed(const char* data, size_t size, size_t chunk)
{
    Attribute a;
    if (readStreamed(a, data, size, chunk) <= 0)
        return;
    // Empty contents complete the streamed read without a type; such an
    // attribute is written with an empty type that does not read back.
    if (a.attrType.getNumberCount() == 0)
        return;
    const std::vector<char> out = encode(a);
    Attribute again;
    FUZZ_CHECK(readStreamed(again, out.data(), out.size(), out.size()) == static_cast<long>(out.size()));
    FUZZ_CHECK(again == a);
    FUZZ_CHECK(encode(again) == out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* p = reinterpret_cast<const char*>(data + 1);
    switch (data[0] % 4) {
    case 0:
        whole(p, size - 1);
        break;
    case 1:
        set(p, size - 1);
        break;
    default:
        streamed(p, size - 1, (data[0] >> 2) % 7 + 1);
        break;
    }
    return 0;
}
