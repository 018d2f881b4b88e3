#pragma once
// The premaster secret of the RSA key exchange: the version the client offered
// (2 bytes) and 46 random bytes, 48 bytes on the wire.
#include <cstddef>
#include <string>

#include "src/src/tls/inputbuffer.h"

struct MRVctx;

namespace TLSAPI {

class PreMasterSecret {
public:
    static constexpr std::size_t RANDOM_SIZE = 46;
    static constexpr std::size_t SIZE = RANDOM_SIZE + 2;

    MRVctx* ctx = nullptr;  // not owned
    VarLenInt<2> clientVersion;
    unsigned char random[RANDOM_SIZE] = {};

    explicit PreMasterSecret(MRVctx* context = nullptr, VarLenInt<2> version = VarLenInt<2>())
        : ctx(context), clientVersion(version) {}
    PreMasterSecret(const PreMasterSecret&) = default;
    PreMasterSecret& operator=(const PreMasterSecret&) = default;
    ~PreMasterSecret();

    // Fills the 46 random bytes; false with the text in `error` on failure.
    bool generate(std::string& error);

    void writeTLS(OutputBuffer& out) const {
        out.ensure(SIZE);
        clientVersion.writeTLS(out);
        out.write_fragment(random, RANDOM_SIZE);
    }
    int read(InputBuffer& in) {
        if (clientVersion.read(in) != 0) return 1;
        return in.read_fragment(RANDOM_SIZE, random, nullptr);
    }
};

}  // namespace TLSAPI
