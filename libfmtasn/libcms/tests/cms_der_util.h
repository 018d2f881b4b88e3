// DER walking and chunked streaming shared by the enveloped-data and
// signed-data test helpers.
#ifndef CMS_DER_UTIL_H
#define CMS_DER_UTIL_H

#include <cstddef>
#include <vector>

#include "MemFile.h"
#include "asnbase.h"

namespace cmsder {

using Bytes = std::vector<char>;

// One DER element at `off`: its header size and contents length (definite
// lengths only).
struct Tlv {
    unsigned char tag;
    std::size_t off;
    std::size_t header;
    std::size_t length;
    std::size_t end() const { return off + header + length; }
};

inline Tlv tlvAt(const Bytes& b, std::size_t off)
{
    Tlv t{static_cast<unsigned char>(b.at(off)), off, 2, 0};
    unsigned char a = static_cast<unsigned char>(b.at(off + 1));
    if (a < 0x80) {
        t.length = a;
    } else {
        int n = a & 0x7F;
        for (int i = 0; i < n; ++i)
            t.length = (t.length << 8) | static_cast<unsigned char>(b.at(off + 2 + i));
        t.header += static_cast<std::size_t>(n);
    }
    return t;
}

// The elements inside the contents of `parent`.
inline std::vector<Tlv> children(const Bytes& b, const Tlv& parent)
{
    std::vector<Tlv> out;
    for (std::size_t p = parent.off + parent.header; p < parent.end();) {
        Tlv t = tlvAt(b, p);
        out.push_back(t);
        p = t.end();
    }
    return out;
}

// Feeds `in` to a streamed read in chunks whose sizes come from `sizes`
// in turn (cycled); the last result and the number of calls.
inline long streamChunks(ASNobject& o, const Bytes& in, const std::vector<std::size_t>& sizes, GenericFile& out,
                         int* calls = nullptr)
{
    std::size_t pos = 0, k = 0;
    long r = EASN_INCOMPLETE;
    int n = 0;
    while (pos < in.size()) {
        std::size_t want = sizes[k++ % sizes.size()];
        std::size_t len = want < in.size() - pos ? want : in.size() - pos;
        MemFile chunk(const_cast<char*>(in.data() + pos), static_cast<long>(len), 0, 0);
        r = o.doReadData(chunk, false, out);
        ++n;
        pos += static_cast<std::size_t>(chunk.get_pos());
        if (r != EASN_INCOMPLETE)
            break;
    }
    if (calls)
        *calls = n;
    return r;
}

}  // namespace cmsder

#endif
