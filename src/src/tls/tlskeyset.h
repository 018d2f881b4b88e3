#pragma once
// Key material of one direction of a cipher suite.
#include <utility>

#include "src/src/tls/outputbuffer.h"

namespace TLSAPI {

// Key bytes live in the wiping storage of the wire buffers.
using SecretBytes = WireBytes;

// What each member holds depends on the version and the bulk cipher:
//              TLS 1.0       TLS 1.1/1.2 CBC   TLS 1.2 GCM              TLS 1.3
//  secret      MAC key       MAC key           empty                    traffic secret
//  key         cipher key    cipher key        cipher key               traffic key
//  iv          CBC IV        empty             fixedIV || explicitIV    traffic IV
//  fixedIV     empty         empty             4-byte salt              empty
//  explicitIV  empty         empty             8-byte explicit part     empty
class TLSKeySet {
public:
    TLSKeySet() = default;
    // Copies and moves carry secret, key and iv only: the GCM parts are rebuilt
    // by whoever installs TLS 1.2 keys, and TLS 1.3 needs nothing else.
    TLSKeySet(const TLSKeySet& other) : secret(other.secret), key(other.key), iv(other.iv) {}
    TLSKeySet(TLSKeySet&& other) noexcept
        : secret(std::move(other.secret)), key(std::move(other.key)), iv(std::move(other.iv))
    {
    }
    TLSKeySet& operator=(const TLSKeySet& other);
    TLSKeySet& operator=(TLSKeySet&& other) noexcept;

    // iv becomes fixedIV followed by explicitIV (the GCM nonce).
    void buidIVForGcm();

    SecretBytes secret;
    SecretBytes key;
    SecretBytes iv;
    SecretBytes fixedIV;
    SecretBytes explicitIV;
};

}  // namespace TLSAPI
