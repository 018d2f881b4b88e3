// Feeds a client's bytes to a server connection whose random generator is
// seeded with fixed bytes, so that its randoms, session ids, tickets and key
// shares are the same on every run and a recorded client flight stays valid.
//
// Input: mode, chunk, then what the client sends.
//   mode bit 0: the server's certificate and key: 0 EC P-256, 1 RSA 2048;
//   mode bits 1-2: client authentication (option TLS_REQUIRE_CLIENT_AUTH);
//   mode bit 3: TLS 1.3 enabled;
//   mode bit 4: tickets (session lifetime 60 s, one ticket per handshake).
// The client's bytes are handed over `chunk` bytes at a time (0: at once),
// the server's answers dropped; a connected server also protects a line of
// its own. In fuzz builds signatures and record MACs are not checked, so
// mutated flights reach the message parsers and the handshake logic.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "src/src/fuzz/tls/tls_server_core.h"

using namespace TLSAPI;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const unsigned mode = data[0];
    const std::size_t chunk = data[1];
    data += 2;
    size -= 2;
    // A context per input: nothing cached survives from one input to the next.
    TLSContext context(false);
    std::unique_ptr<TLSServerConnection> conn =
        tlsserverfuzz::startSession(tlsserverfuzz::core(mode), context, mode);
    if (!conn)
        std::abort();

    std::size_t at = 0;
    while (at < size) {
        const std::size_t n = chunk == 0 ? size - at : std::min(chunk, size - at);
        OutputBuffer toSend, appData;
        long length = static_cast<long>(n);
        const int status = conn->unprotect(data + at, &length, toSend, appData);
        at += n;
        if (status != 0 && status != 1)
            break;
        if (conn->getHandshakeStatus() != HAND_NOT_FINISH) {
            static const unsigned char line[] = "pong\n";
            OutputBuffer out;
            conn->protect(line, sizeof line - 1, out);
        }
    }
    return 0;
}
