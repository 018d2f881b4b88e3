#include "src/src/tls/certificatemsg13.h"

#include "src/src/validation/certpath.h"
#include "libut/MemFile.h"

namespace TLSAPI {

std::size_t TLS13CertificateEntry::extensionsLength() const {
    std::size_t n = 0;
    for (const TlsExtension& e : extensions) n += e.getSize();
    return n;
}

CertificateMsg13::CertificateMsg13(MRVctx* context) : CertificateMsg(context) { updateLength(); }

CertificateMsg13::~CertificateMsg13() = default;

std::size_t CertificateMsg13::listLength() const {
    std::size_t n = 0;
    for (const TLS13CertificateEntry& e : certificateList) n += e.getSize();
    return n;
}

void CertificateMsg13::updateLength() { length.convert(certificateRequestContext.getSize() + 3 + listLength()); }

void CertificateMsg13::write(OutputBuffer& out) const {
    out.ensure(getSize());
    HandshakeMsg::write(out);
    certificateRequestContext.writeTLS(out);
    writeLengthPrefix<3>(out, listLength());
    for (const TLS13CertificateEntry& e : certificateList) {
        e.certData.writeTLS(out);
        writeLengthPrefix<2>(out, e.extensionsLength());
        for (const TlsExtension& x : e.extensions) x.writeTLS(out);
    }
}

IOStatus CertificateMsg13::read(InputBuffer& in) {
    const IOStatus c = certificateRequestContext.read(in);
    if (c != IO_OK) return c;
    VarLenInt<3> total;
    if (total.read(in) != 0) return IO_MORE_INPUT;
    certificateList.clear();
    std::size_t sum = 0;
    while (sum < total.value) {
        const std::size_t left = total.value - sum;
        if (left < 5) return IO_DECODE_ERROR;
        VarLenInt<3> len;
        if (len.read(in) != 0) return IO_MORE_INPUT;
        if (len.value == 0) return IO_MORE_INPUT;  // an empty cert_data
        if (len.value > left - 5) return IO_DECODE_ERROR;
        if (in.remaining() < len.value) return IO_MORE_INPUT;
        TLS13CertificateEntry entry;
        entry.certData.assign(in.current(), len.value);
        in.pos += len.value;

        VarLenInt<2> extLength;
        if (extLength.read(in) != 0) return IO_MORE_INPUT;
        if (extLength.value > left - 5 - len.value) return IO_DECODE_ERROR;
        std::size_t extSum = 0;
        while (extSum < extLength.value) {
            if (extLength.value - extSum < 4) return IO_DECODE_ERROR;
            TlsExtension ext;
            const IOStatus r = ext.read(in);
            if (r != IO_OK) return r;
            extSum += ext.getSize();
            if (extSum > extLength.value) return IO_DECODE_ERROR;
            entry.extensions.push_back(std::move(ext));
        }
        sum += entry.getSize();
        certificateList.push_back(std::move(entry));
    }
    updateLength();
    return IO_OK;
}

void CertificateMsg13::addCertificate(const unsigned char* bytes, std::size_t n) {
    certificateList.emplace_back();
    certificateList.back().certData.assign(bytes, n);
    updateLength();
}

void CertificateMsg13::clear() {
    certificateList.clear();
    updateLength();
}

bool CertificateMsg13::empty() const { return certificateList.empty(); }

void CertificateMsg13::certificateBytes(std::vector<const TLSCertificateBytes*>& out) const {
    for (const TLS13CertificateEntry& e : certificateList) out.push_back(&e.certData);
}

int CertificateMsg13::getCertificates(ASNsequenceList<SignedCertificate>& list) const {
    return CertificateMsg::getCertificates(list);
}

int CertificateMsg13::validatePeerCertificate(uint64_t ignoreCrlCheck, TLSConnectionEnd localSide,
                                              TLSKeyExchangeAlgorithm, ASNsequenceList<SignedCertificate>& received,
                                              ASNsequenceList<SignedCertificate>& peerCertificates,
                                              TlsPublicKey& peerKey, const SessionParameters&,
                                              std::string& errorText) {
    return judge(ignoreCrlCheck, localSide, 0, 0, received, peerCertificates, peerKey, errorText);
}

}  // namespace TLSAPI
