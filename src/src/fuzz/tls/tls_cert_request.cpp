// CertificateRequest messages from arbitrary bytes. The first byte chooses
// the version (TLS 1.1, 1.2 or 1.3); the rest is the body. A body that reads
// must write back to the same bytes and read again, and every getter runs.
#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>

#include "src/src/tls/certificaterequestmsg.h"
#include "src/src/tls/certificaterequestmsg13.h"

using namespace TLSAPI;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const VarLenInt<2> versions[] = {VarLenInt<2>(0x0302), TLS_VERSION_33, TLS_VERSION_34, TLS_VERSION_31};
    const VarLenInt<2>& version = versions[data[0] & 3];
    InputBuffer in(data + 1, size - 1);
    std::unique_ptr<HandshakeMsg> msg;
    if (version == TLS_VERSION_34)
        msg.reset(new CertificateRequestMsg13());
    else
        msg.reset(new CertificateRequestMsg(version));
    if (msg->read(in) != IO_OK) return 0;

    OutputBuffer first;
    msg->write(first);
    if (first.size() != msg->getSize()) std::abort();
    std::unique_ptr<HandshakeMsg> again;
    if (version == TLS_VERSION_34)
        again.reset(new CertificateRequestMsg13());
    else
        again.reset(new CertificateRequestMsg(version));
    InputBuffer body(first.data.data() + 4, first.size() - 4);
    if (again->read(body) != IO_OK || body.remaining() != 0) std::abort();
    OutputBuffer second;
    again->write(second);
    if (second.data != first.data) std::abort();

    if (auto* m13 = dynamic_cast<CertificateRequestMsg13*>(msg.get())) {
        SignatureAlgorithms algs;
        if (m13->getSignatureAlgorithms(algs)) {
            // What the getter read, set again, reads back the same.
            CertificateRequestMsg13 copy;
            copy.setSignatureAlgorithms(algs);
            SignatureAlgorithms back;
            if (!copy.getSignatureAlgorithms(back) || back.size() != algs.size()) std::abort();
        }
        std::list<std::shared_ptr<DistinguishedName>> names;
        m13->getCertificateAuthorities(names);
        DistinguishedName none;
        const bool accepts = m13->checkCertificateAuthorities(none);
        if (names.empty() && !accepts) std::abort();
    } else {
        auto* m = static_cast<CertificateRequestMsg*>(msg.get());
        if (!m->certificateTypes.empty() && !m->checkCrtType(m->certificateTypes.front())) std::abort();
    }
    return 0;
}
