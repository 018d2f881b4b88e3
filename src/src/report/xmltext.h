// Character-level rules of the operation report: strict UTF-8 decoding and the
// form in which any text becomes XML character data.
// Header-only: the report's text path is used by libraries that link below the
// validation code.
#ifndef SRC_REPORT_XMLTEXT_H
#define SRC_REPORT_XMLTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace report_xml {

// Decodes one character at `p` (n > 0 bytes available). Returns the bytes
// consumed, at least 1. On a malformed, overlong, surrogate or out-of-range
// sequence `ok` is false and the count covers the longest valid-looking prefix,
// so that decoding resumes at the byte that broke the sequence.
inline std::size_t decodeUtf8(const unsigned char* p, std::size_t n, std::uint32_t& cp, bool& ok)
{
    const unsigned char c = p[0];
    ok = false;
    if (c < 0x80) {
        cp = c;
        ok = true;
        return 1;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        cp = c & 0x0F;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        cp = c & 0x07;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t i = 1;
    for (; i < need; ++i) {
        if (i >= n)
            return i;
        const unsigned char b = p[i];
        const unsigned char bl = i == 1 ? lo : 0x80;
        const unsigned char bh = i == 1 ? hi : 0xBF;
        if (b < bl || b > bh)
            return i;
        cp = (cp << 6) | (b & 0x3F);
    }
    ok = true;
    return need;
}

// Appends `n` bytes of text as XML character data: the markup characters
// & < > " become references, characters that XML 1.0 does not allow are
// dropped and every malformed UTF-8 sequence becomes U+FFFD.
inline void appendXmlText(std::string& out, const char* text, std::size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                    out += static_cast<char>(c);
                break;
            }
            continue;
        }
        std::uint32_t cp = 0;
        bool ok = false;
        const std::size_t len = decodeUtf8(p + i, n - i, cp, ok);
        if (!ok)
            out += "\xEF\xBF\xBD";
        else if (cp != 0xFFFE && cp != 0xFFFF)
            out.append(text + i, len);
        i += len;
    }
}

inline std::string xmlText(const char* text, std::size_t n)
{
    std::string out;
    out.reserve(n);
    appendXmlText(out, text, n);
    return out;
}

}  // namespace report_xml

#endif
