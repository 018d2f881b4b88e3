// The digest of a byte vector by one of the hash library's algorithms, fed in
// pieces the hash interface can take (its lengths are unsigned int).
#ifndef LIBX509_BYTEDIGEST_H
#define LIBX509_BYTEDIGEST_H

#include <memory>
#include <stdexcept>
#include <vector>

#include "LvHash.h"
#include "LvHashFactory.h"

// std::runtime_error when the hash library has no such algorithm.
inline std::vector<char> digestOfBytes(LvHashAlgo hash, const std::vector<char>& data)
{
    std::unique_ptr<LvHash> h(lvHashCreateObject(hash));
    if (!h)
        throw std::runtime_error("unsupported hash algorithm");
    h->init();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t left = data.size();
    while (left > 0) {
        const unsigned int part = left > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(left);
        h->step(p, part);
        p += part;
        left -= part;
    }
    h->finish();
    std::vector<char> out(h->getHashOctets());
    if (!out.empty())
        h->getHash(static_cast<unsigned int>(out.size()), reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

#endif
