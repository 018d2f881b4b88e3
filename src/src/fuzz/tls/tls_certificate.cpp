// Certificate messages from arbitrary bytes. The first byte chooses the form
// (TLS 1.0-1.2 or 1.3), the local side and the key exchange; the rest is the
// body. A body that reads must write back to the same bytes and read again;
// its certificates are decoded and judged with the network off, so the
// judgement's own checks run on hostile certificates without a path store.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "src/src/tls/certificatemsg13.h"
#include "src/src/tls/sessionparameters.h"
#include "src/api/core/mrvctx.h"

using namespace TLSAPI;

namespace {

MRVctx& context()
{
    static MRVctx* ctx = [] {
        MRVctx* c = new MRVctx();
        c->cfgManager.setIntOpt(18, 1, true);  // no network
        c->cfgManager.setIntOpt(55, 0, true);  // no system store
        return c;
    }();
    return *ctx;
}

std::unique_ptr<CertificateMsg> make(bool tls13, MRVctx* ctx)
{
    return std::unique_ptr<CertificateMsg>(tls13 ? new CertificateMsg13(ctx) : new CertificateMsg(ctx));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t sel = data[0];
    const bool tls13 = sel & 1;
    const TLSConnectionEnd side = (sel & 2) ? TLS_END_CLIENT : TLS_END_SERVER;
    const TLSKeyExchangeAlgorithm kex = TLSKeyExchangeAlgorithm((sel >> 2) % 3);
    MRVctx& ctx = context();

    std::unique_ptr<CertificateMsg> msg = make(tls13, &ctx);
    InputBuffer in(data + 1, size - 1);
    if (msg->read(in) != IO_OK) return 0;

    OutputBuffer first;
    msg->write(first);
    if (first.size() != msg->getSize()) std::abort();
    std::unique_ptr<CertificateMsg> again = make(tls13, &ctx);
    InputBuffer body(first.data.data() + 4, first.size() - 4);
    if (again->read(body) != IO_OK || body.remaining() != 0) std::abort();
    OutputBuffer second;
    again->write(second);
    if (second.data != first.data) std::abort();

    ASNsequenceList<SignedCertificate> list;
    const int n = msg->getCertificates(list);
    if (n != list.GetCount() || (msg->empty() && n != 0)) std::abort();
    ASNsequenceList<SignedCertificate> peer;
    TlsPublicKey key;
    SessionParameters session;
    session.cipherSuite = (sel & 0x20) ? 0xC02B : 0xC02F;
    std::string error;
    const int r = msg->validatePeerCertificate(sel & 0x40, side, kex, list, peer, key, session, error);
    if (r < 0 || r > 7 || (r != 0 && peer.GetCount() != 0)) std::abort();
    return 0;
}
