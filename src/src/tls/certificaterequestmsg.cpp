#include "src/src/tls/certificaterequestmsg.h"

namespace TLSAPI {

CertificateRequestMsg::CertificateRequestMsg(const VarLenInt<2>& v) : HandshakeMsg(HT_CERTIFICATE_REQUEST), version(&v) {
    updateLength();
}

void CertificateRequestMsg::updateLength() {
    std::size_t n = 1 + certificateTypes.size();
    if (tls12()) n += 2 + 2 * supportedSignatureAlgorithms.size();
    n += 2;
    for (const TLSDistinguishedNameBytes& dn : certificateAuthorities) n += dn.getSize();
    length.convert(n);
}

void CertificateRequestMsg::write(OutputBuffer& out) const {
    out.ensure(getSize());
    HandshakeMsg::write(out);
    out.data.push_back(static_cast<unsigned char>(certificateTypes.size()));
    for (TLSClientCertificateType t : certificateTypes) out.data.push_back(t);
    if (tls12()) {
        writeLengthPrefix<2>(out, 2 * supportedSignatureAlgorithms.size());
        for (const SignatureAndHashAlgorithm& a : supportedSignatureAlgorithms) a.writeTLS(out);
    }
    std::size_t names = 0;
    for (const TLSDistinguishedNameBytes& dn : certificateAuthorities) names += dn.getSize();
    writeLengthPrefix<2>(out, names);
    for (const TLSDistinguishedNameBytes& dn : certificateAuthorities) dn.writeTLS(out);
}

IOStatus CertificateRequestMsg::read(InputBuffer& in) {
    unsigned char count;
    if (in.read_opaque(&count) != 0) return IO_MORE_INPUT;
    if (count == 0) return IO_OUT_OF_BOUNDS;
    if (in.remaining() < count) return IO_MORE_INPUT;
    certificateTypes.assign(in.current(), in.current() + count);
    in.pos += count;

    if (tls12()) {
        VarLenInt<2> len;
        if (len.read(in) != 0) return IO_MORE_INPUT;
        supportedSignatureAlgorithms.clear();
        if (len.value < 2) return IO_OUT_OF_BOUNDS;
        if (len.value % 2 != 0) return IO_DECODE_ERROR;
        if (in.remaining() < len.value) return IO_MORE_INPUT;
        for (std::size_t i = 0; i < len.value; i += 2) {
            SignatureAndHashAlgorithm a;
            a.read(in);
            supportedSignatureAlgorithms.push_back(a);
        }
    }

    VarLenInt<2> total;
    if (total.read(in) != 0) return IO_MORE_INPUT;
    certificateAuthorities.clear();
    std::size_t sum = 0;
    while (sum < total.value) {
        if (total.value - sum < 2) return IO_DECODE_ERROR;
        VarLenInt<2> n;
        if (n.read(in) != 0) return IO_MORE_INPUT;
        if (n.value == 0) return IO_MORE_INPUT;  // an empty name
        if (n.value > total.value - sum - 2) return IO_DECODE_ERROR;
        if (in.remaining() < n.value) return IO_MORE_INPUT;
        certificateAuthorities.emplace_back();
        certificateAuthorities.back().assign(in.current(), n.value);
        in.pos += n.value;
        sum += 2 + n.value;
    }
    updateLength();
    return IO_OK;
}

void CertificateRequestMsg::addCrtType(TLSClientCertificateType type) {
    certificateTypes.push_back(type);
    updateLength();
}

bool CertificateRequestMsg::checkCrtType(TLSClientCertificateType type) const {
    for (TLSClientCertificateType t : certificateTypes)
        if (t == type) return true;
    return false;
}

void CertificateRequestMsg::addSupportedSignatureAlgorithm(TLSHashAlgorithm hash, uint8_t signature) {
    supportedSignatureAlgorithms.emplace_back(hash, signature);
    updateLength();
}

void CertificateRequestMsg::addCertificateAuthorities(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        certificateAuthorities.emplace_back();
        certificateAuthorities.back().assign(reinterpret_cast<const unsigned char*>(n.data()), n.size());
    }
    updateLength();
}

}  // namespace TLSAPI
