// DigestInfo, the QC-statement types and the distribution-point and access
// types read from hostile BER: what reads writes and measures consistently,
// and what it writes re-reads and writes to the same octets; the QC queries
// answer without throwing. The first octet picks the type.
#include <cstdint>
#include <vector>

#include "MemFile.h"
#include "asnocstr.h"
#include "digestinfo.h"
#include "distpoint.h"
#include "qcstmt.h"
#include "tools/fuzz/roundtrip.h"

namespace {

using fuzzsupport::readWhole;

// The encoding, or nothing when the value cannot be written (a general name
// outside its character set).
bool encode(const ASNobject& o, std::vector<char>& out)
{
    MemFile m;
    try {
        if (o.write(&m) <= 0)
            return false;
    } catch (const ASNexception&) {
        return false;
    }
    FUZZ_CHECK(o.getLength() == static_cast<long>(m.len));
    out.assign(reinterpret_cast<const char*>(m.pBuf), reinterpret_cast<const char*>(m.pBuf) + m.len);
    return true;
}

template <class T>
void roundTrip(const T& v)
{
    std::vector<char> out;
    if (!encode(v, out))
        return;
    T again;
    FUZZ_CHECK(readWhole(again, out.data(), out.size()) == static_cast<long>(out.size()));
    std::vector<char> out2;
    FUZZ_CHECK(encode(again, out2));
    FUZZ_CHECK(out2 == out);
    // A copy reads back; it may write BER details in their DER form (unused
    // bits of a BIT STRING cleared, a definite length for an indefinite one).
    T copy;
    copy = v;
    std::vector<char> out3;
    FUZZ_CHECK(encode(copy, out3));
    T again3;
    FUZZ_CHECK(readWhole(again3, out3.data(), out3.size()) == static_cast<long>(out3.size()));
}

template <class T>
void check(const char* data, size_t size)
{
    T v;
    if (readWhole(v, data, size) > 0)
        roundTrip(v);
}

// A statementInfo decoded under another identifier than its own (a context
// tag, a primitive SEQUENCE) keeps that identifier, which a fresh object does
// not read: those are not re-read here.
template <class T>
void roundTripDecoded(const T& v)
{
    if (v.tag == v.getDefaultTag())
        roundTrip(v);
}

void queries(const char* data, size_t size)
{
    QcStatements q;
    if (readWhole(q, data, size) <= 0)
        return;
    roundTrip(q);
    q.isQualified();
    q.isSSCD();
    q.getETSICertificateType();
    ASNinteger years(0);
    if (q.getRetentionPeriod(years) == 1)
        (void)static_cast<unsigned long long>(years);
    MonetaryValue mv;
    if (q.getMonetaryValue(mv) == 1) {
        (void)static_cast<unsigned long long>(mv.amount);
        roundTripDecoded(mv);
    }
    PSD2QcType psd2;
    if (q.getPSD2QcType(psd2) == 1)
        roundTripDecoded(psd2);
    ASNsequenceList<CountryName> countries(0x30);
    q.getQualifiedCountriesOfCertificate(countries);
    q.getQualifiedCountriesOfSSCD(countries);
    SemanticsInformation sem;
    if (q.getLegalOrNaturalPersonStatement(sem) == 1)
        roundTripDecoded(sem);
    QcStatements::eIDASIdentificationMethod method;
    q.getIdentMethod(method);
    SubjectSignatureType role;
    const int r = q.getRole(role);
    FUZZ_CHECK(r != 1 || (role >= 0 && role <= 4));
    q.addLegalOrNaturalPersonStatement(true, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* p = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    switch (data[0] % 10) {
    case 0:
        check<DigestInfo>(p, n);
        break;
    case 1:
        queries(p, n);
        break;
    case 2:
        check<SemanticsInformation>(p, n);
        break;
    case 3:
        check<MonetaryValue>(p, n);
        break;
    case 4:
        check<PSD2QcType>(p, n);
        break;
    case 5:
        check<ASNsequenceList<DistributionPoint>>(p, n);
        break;
    case 6:
        check<IssuingDistributionPoint>(p, n);
        break;
    case 7:
        check<ASNsequenceList<AccessDescription>>(p, n);
        break;
    case 8:
        check<ASNsequenceList<PDSLocation>>(p, n);
        break;
    default:
        check<DistributionPointName>(p, n);
        break;
    }
    return 0;
}
