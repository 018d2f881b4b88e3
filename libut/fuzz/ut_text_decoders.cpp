// Hostile text through the character-set decoders, the hexadecimal reader and the
// date check: no reads or writes outside the buffers, and every converter keeps
// its size protocol (a size query bounds what a conversion writes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Charset.h"
#include "StrUtils.h"
#include "WideString.h"

namespace {

template <typename Out, typename Conv>
void checkProtocol(const std::string& in, Conv convert)
{
    const int n = static_cast<int>(in.size());
    const int size = convert(in.data(), n, static_cast<Out*>(nullptr), 0);
    if (size <= 0)
        return;
    std::vector<Out> out(static_cast<std::size_t>(size));
    const int r = convert(in.data(), n, out.data(), size);
    if (r > size)
        std::abort();
    if (size > 1) {
        std::vector<Out> small(1);
        if (convert(in.data(), n, small.data(), 1) > 1)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    const int n = static_cast<int>(size);

    getUtf8StringCharacterCount(in.data(), n);
    isValidUtf8String(in.data(), n);
    checkProtocol<wchar_t>(in, ConvertUtf8ToUnicode);
    checkProtocol<unsigned char>(in, utf82Unicode);
    checkProtocol<wchar_t>(in, ConvertWinCPToUnicode);
    checkProtocol<char>(in, winCP2Utf8);
    checkProtocol<unsigned char>(in, winCP2Unicode);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in.data());
    checkProtocol<char>(in, [bytes](const char*, int len, char* out, int cap) {
        return unicodeBe2Utf8(bytes, len, out, cap);
    });

    std::string s;
    std::wstring w;
    ZUDAVARUVO::cs_utf82Unicode(in.data(), n, w);
    ZUDAVARUVO::cs_unicodeBe2Utf8(bytes, n, s);
    ZUDAVARUVO::cs_Hex2Bin(in.data(), n, s);
    IsDateValid(in.data(), n);

    // The standard decoder raises a range error on bad input; that is its contract.
    try {
        Utf8ToUnicode(in);
    } catch (const std::range_error&) {
    }
    return 0;
}
