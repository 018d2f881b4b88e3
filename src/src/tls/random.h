#pragma once
// The 32-byte hello random, drawn from the core context's generator.
#include <cstddef>
#include <string>

#include "src/src/tls/inputbuffer.h"

struct MRVctx;

namespace TLSAPI {

class Random {
public:
    static constexpr std::size_t SIZE = 32;
    // The random of a TLS 1.3 HelloRetryRequest: SHA-256 of "HelloRetryRequest".
    static constexpr unsigned char HELLO_RETRY_BYTES[SIZE] = {
        0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C, 0x02, 0x1E, 0x65, 0xB8, 0x91,
        0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB, 0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};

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
