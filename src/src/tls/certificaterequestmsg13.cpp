#include "src/src/tls/certificaterequestmsg13.h"

namespace TLSAPI {

CertificateRequestMsg13::CertificateRequestMsg13() : HandshakeMsg(HT_CERTIFICATE_REQUEST) { updateLength(); }

void CertificateRequestMsg13::updateLength() {
    length.convert(certificateRequestContext.getSize() + extensionBlockSize(extensions));
}

void CertificateRequestMsg13::write(OutputBuffer& out) const {
    out.ensure(getSize());
    HandshakeMsg::write(out);
    certificateRequestContext.writeTLS(out);
    writeExtensionBlock(out, extensions);
}

IOStatus CertificateRequestMsg13::read(InputBuffer& in) {
    const IOStatus c = certificateRequestContext.read(in);
    if (c != IO_OK) return c;
    const IOStatus r = readExtensionBlock(in, extensions);
    if (r != IO_OK) return r;
    updateLength();
    return IO_OK;
}

void CertificateRequestMsg13::setSignatureAlgorithms(const SignatureAlgorithms& algorithms) {
    OutputBuffer data;
    algorithms.writeTLS(data);
    replaceOrAppendExtension(extensions, EXT_SIGNATURE_ALGORITHMS, data);
    updateLength();
}

bool CertificateRequestMsg13::getSignatureAlgorithms(SignatureAlgorithms& out) const {
    for (const TlsExtension& e : extensions) {
        if (e.type != EXT_SIGNATURE_ALGORITHMS) continue;
        InputBuffer in(e.data.bytes(), e.data.size());
        VarLenInt<2> len;
        if (len.read(in) != 0) return false;
        out.clear();
        // The list must fill the extension exactly, in whole entries.
        if (len.value < 2 || len.value % 2 != 0 || in.remaining() != len.value) return false;
        for (std::size_t i = 0; i < len.value; i += 2) {
            SignatureAndHashAlgorithm a;
            a.read(in);
            out.items.push_back(a);
        }
        return true;
    }
    return false;
}

void CertificateRequestMsg13::getCertificateAuthorities(std::list<std::shared_ptr<DistinguishedName>>& out) const {
    for (const TlsExtension& e : extensions) {
        if (e.type != EXT_CERTIFICATE_AUTHORITIES) continue;
        InputBuffer in(e.data.bytes(), e.data.size());
        VarLenInt<2> total;
        if (total.read(in) != 0 || in.remaining() != total.value) return;
        std::vector<std::pair<const unsigned char*, std::size_t>> names;
        while (in.remaining() > 0) {
            VarLenInt<2> n;
            if (n.read(in) != 0 || n.value == 0 || in.remaining() < n.value) return;
            names.emplace_back(in.current(), n.value);
            in.pos += n.value;
        }
        for (const auto& n : names) {
            std::shared_ptr<DistinguishedName> dn = std::make_shared<DistinguishedName>();
            const long used = dn->readFromBuff(reinterpret_cast<const char*>(n.first), static_cast<long>(n.second), 0);
            if (used > 0) out.push_back(dn);
        }
    }
}

bool CertificateRequestMsg13::checkCertificateAuthorities(const DistinguishedName& name) const {
    std::list<std::shared_ptr<DistinguishedName>> names;
    getCertificateAuthorities(names);
    if (names.empty()) return true;
    for (const std::shared_ptr<DistinguishedName>& n : names)
        if (*n == name) return true;
    return false;
}

}  // namespace TLSAPI
