// Object identifiers: binary to text to binary, and text to binary to text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "asn_fuzz_util.h"
#include "asnobjid.h"

// Checks both directions of identifier conversion on one input. The octets are first wrapped as an
// element, and if that reads, its text must convert back to exactly the same octets. The input is
// then taken as dotted text, whose octets must survive another trip through text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As content octets of an identifier.
    std::vector<char> der = {0x06};
    ASNobjectId o;
    // Up to 127 the length fits in one octet, so the header is 06 and the size.
    if (size < 128) {
        der.push_back(static_cast<char>(size));
        der.insert(der.end(), data, data + size);
        MemFile m(der.data(), static_cast<long>(der.size()), 0, 0);
        if (o.read(&m, static_cast<long>(der.size()), 0) > 0) {
            std::string text;
            FUZZ_CHECK(o.convToString(text));
            std::vector<unsigned char> back = ASNobjectId::convertOidTextToBin(text.c_str());
            FUZZ_CHECK(back.size() == size && std::memcmp(back.data(), data, size) == 0);
            FUZZ_CHECK(o == text.c_str());
        }
    }
    // Any octets convert to text without throwing.
    std::string any = ASNobjectId::convertOidBinToText(reinterpret_cast<const char*>(data), size);
    (void)any;

    // As dotted text.
    std::string text(reinterpret_cast<const char*>(data), size);
    // The conversion takes a C string and would stop at an embedded zero octet.
    if (text.find('\0') != std::string::npos)
        return 0;
    std::vector<unsigned char> bin = ASNobjectId::convertOidTextToBin(text.c_str());
    if (!bin.empty()) {
        std::string canon = ASNobjectId::convertOidBinToText(reinterpret_cast<const char*>(bin.data()), bin.size());
        FUZZ_CHECK(!canon.empty());
        std::vector<unsigned char> again = ASNobjectId::convertOidTextToBin(canon.c_str());
        FUZZ_CHECK(again == bin);
        // The first encoded number carries two arcs, so a non-empty result has at least two.
        FUZZ_CHECK(getOidNumberCount(bin.data(), bin.size()) >= 2);
    }
    return 0;
}
