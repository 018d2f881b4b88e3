// ServerKeyExchange and ClientKeyExchange messages and their parameter blocks
// from arbitrary bytes. The first byte chooses the message, the key exchange
// and the version; the rest is the body. A body that reads must write back to
// the same bytes; a ServerKeyExchange's signature is then checked against a
// fixed RSA key, which must refuse it without a fault. The libFuzzer build
// lets every signature through that gets past the checks before the key (so
// that mutated flights reach what follows): there a refusal must still be
// fatal, an empty signature must never pass, and the client's key from the
// server's parameters is made as the handshake goes on to make it, which
// either succeeds or refuses with a fatal alert.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "src/src/tls/clientkeyexchangemsg.h"
#include "src/src/tls/serverkeyexchangemsg.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tls/tlsciphersuite.h"
#include "src/src/tls/tlspublickey.h"
#include "src/src/tls/tlssecurityparameters.h"

using namespace TLSAPI;

namespace {

// A 1024-bit RSA public key of no one's: every check must run to its end and
// refuse.
TlsPublicKey& rsaKey()
{
    static TlsPublicKey* key = [] {
        auto* k = new TlsPublicKey();
        RSAPublicKey pub;
        unsigned char n[128];
        memset(n, 0xC5, sizeof n);
        n[127] |= 1;
        pub.modulus.buildNonNegative(n, sizeof n);
        const unsigned char e[] = {1, 0, 1};
        pub.publicExponent.buildNonNegative(e, sizeof e);
        k->setRsaKey(pub);
        return k;
    }();
    return *key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t sel = data[0];
    static const VarLenInt<2> versions[] = {TLS_VERSION_31, VarLenInt<2>(0x0302), TLS_VERSION_33, TLS_VERSION_33};
    const VarLenInt<2>& version = versions[(sel >> 2) & 3];
    const TLSKeyExchangeAlgorithm kex = TLSKeyExchangeAlgorithm((sel >> 4) % 3);
    InputBuffer in(data + 1, size - 1);

    if (sel & 1) {
        ClientKeyExchangeMsg msg(kex, nullptr);
        if (msg.read(in) != IO_OK) return 0;
        OutputBuffer first;
        msg.write(first);
        if (first.size() != msg.getSize()) std::abort();
        ClientKeyExchangeMsg again(kex, nullptr);
        InputBuffer body(first.data.data() + 4, first.size() - 4);
        if (again.read(body) != IO_OK || body.remaining() != 0) std::abort();
        return 0;
    }

    const TLSKeyExchangeAlgorithm skx = kex == KEX_DHE ? KEX_DHE : KEX_ECDHE;
    ServerKeyExchangeMsg msg(skx, &version);
    if (msg.read(in) != IO_OK) return 0;
    OutputBuffer first;
    msg.write(first);
    if (first.size() != msg.getSize()) std::abort();
    ServerKeyExchangeMsg again(skx, &version);
    InputBuffer body(first.data.data() + 4, first.size() - 4);
    if (again.read(body) != IO_OK || body.remaining() != 0) std::abort();
    OutputBuffer second;
    again.write(second);
    if (second.data != first.data) std::abort();

    static MRVctx* ctx = new MRVctx();
    const uint32_t suiteNumber = (sel & 2) ? (skx == KEX_DHE ? 0x0067 : 0xC02F) : (skx == KEX_DHE ? 0x0033 : 0xC013);
    std::unique_ptr<TLSCipherSuiteBase> suite(TLSCipherSuiteBase::GetInstance(ctx, suiteNumber, TLS_END_CLIENT, version));
    if (!suite) return 0;
    TLSSecurityParameters sp;
    sp.init(false);
    sp.session.version = version;
    sp.session.cipherSuite = suiteNumber;
    TLSAlertLevel level = 0;
    TLSAlertDescription description = 0;
    std::string error;
    SignatureSchemeList offered;
    offered.push_back(msg.signatureAlgorithm);
    const bool verified = msg.verifySignature(suite.get(), rsaKey(), &sp, level, description, error, offered);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    if (verified && msg.signature.empty()) std::abort();
    if (verified) {
        level = 0;
        if (!msg.generateExchangeKey(suite.get(), level, description) && level != ALERT_LEVEL_FATAL) std::abort();
        return 0;
    }
#else
    if (verified) std::abort();
#endif
    if (!verified && level != ALERT_LEVEL_FATAL) std::abort();
    return 0;
}
