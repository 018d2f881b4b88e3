#pragma once
// The 32-byte hello random, drawn from the core context's generator.
#include <cstddef>
#include <string>

#include "inputbuffer.h"

struct MRVctx;

namespace TLSAPI {

class Random {
public:
    static constexpr std::size_t SIZE = 32;

    MRVctx* ctx = nullptr;  // not owned
    unsigned char bytes[SIZE] = {};

    explicit Random(MRVctx* context = nullptr) : ctx(context) {}

    // 0 filled; 1 the generator is not seeded; 2 another generator failure.
    // On failure `error` holds the text.
    int generate(std::string& error);

    int read(InputBuffer& in) { return in.read_fragment(SIZE, bytes, nullptr); }
    void writeTLS(OutputBuffer& out) const { out.write_fragment(bytes, SIZE); }
    // Copies the 32 bytes; any other length throws std::range_error.
    void write(unsigned char* out, std::size_t len) const;
};

}  // namespace TLSAPI
