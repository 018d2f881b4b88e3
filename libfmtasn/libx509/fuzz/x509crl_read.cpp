// CRLs from hostile input, as DER, BER or Base64 text through the read hook
// (explanatory text before the armour included): what reads writes back,
// measures consistently, re-reads to the same octets
// and finds every listed serial before and after sort(). The first octet
// picks the reader: a whole CRL, a revoked list kept unparsed, the mandatory
// header fields, or a whole CRL read lazily (checked against the eager read).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "MemFile.h"
#include "crl.h"
#include "tools/fuzz/roundtrip.h"

namespace {

const int hookInstalled = SignedCertRevList::setReadBinAndBase64Callback();

std::vector<unsigned char> written(const ASNobject& obj)
{
    return fuzzsupport::encodeChecked<std::vector<unsigned char>>(obj);
}

void lookups(const RevokedCertificates& list, const std::vector<const ASNinteger*>& serials)
{
    for (const ASNinteger* s : serials) {
        X509time date;
        CRLReasonEnum reason = CRLR_UNSPECIFIED;
        FUZZ_CHECK(list.findRevocation(*s, date, reason) == 1);
    }
}

void crl(const uint8_t* data, size_t size)
{
    SignedCertRevList a;
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    const long r = a.read(&in, static_cast<long>(size), 0);
    if (r <= 0)
        return;
    FUZZ_CHECK(static_cast<size_t>(r) <= size);
    const std::vector<unsigned char> der = written(a);
    // A kept encoding is written back: the octets read, or those of the BER
    // that Base64 text (always longer than what it carries) decodes to, which
    // the copy and the re-read below hold to.
    if (a.getFlags() & ASN_FLAG_CONST) {
        static const char kBegin[] = "-----BEGIN X509 CRL-----";
        const bool text = der.size() < static_cast<size_t>(r) &&
                          std::search(data, data + r, kBegin, kBegin + sizeof kBegin - 1) != data + r;
        if (!text)
            FUZZ_CHECK(der.size() == static_cast<size_t>(r) && std::equal(der.begin(), der.end(), data));
    }

    // A copy writes the same octets; the field-by-field form (DER order of
    // the optional parts) reads again to itself.
    SignedCertRevList b;
    b = a;
    FUZZ_CHECK(written(b) == der);
    MemFile tin(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0, 0);
    SignedCertRevList c;
    FUZZ_CHECK(c.read(&tin, static_cast<long>(der.size()), 0) == static_cast<long>(der.size()));
    TBSCertRevList fields;
    fields = c.tbsCertList;
    const std::vector<unsigned char> once = written(fields);
    TBSCertRevList again;
    MemFile fin(const_cast<unsigned char*>(once.data()), static_cast<long>(once.size()), 0, 0);
    FUZZ_CHECK(again.read(&fin, static_cast<long>(once.size()), 0) == static_cast<long>(once.size()));
    FUZZ_CHECK(written(again) == once);

    const RevokedCertificates& list = a.tbsCertList.revokedCertificates;
    std::vector<const ASNinteger*> serials;
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
        serials.push_back(&RevokedCertificates::GetNext(p)->userCertificate);
    lookups(list, serials);
    list.sort();
    FUZZ_CHECK(list.getLookupMap().size() <= serials.size());
    lookups(list, serials);
    for (const ASNinteger* s : serials) {
        FUZZ_CHECK(list.getLookupMap().count(RevokedCertificates::serialKey(*s)) == 1);
    }
}

void keptList(const uint8_t* data, size_t size)
{
    RevokedCertificates list;
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    const long r = list.read(&in, static_cast<long>(size), ASN_FLAG_CONST);
    if (r <= 0)
        return;
    const std::vector<unsigned char> der = written(list);
    FUZZ_CHECK(der.size() == static_cast<size_t>(r) && std::equal(der.begin(), der.end(), data));

    // The entries that decode one by one are those a parsed copy holds.
    RevokedCertificates parsed;
    MemFile again(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0, 0);
    const bool allDecode = parsed.read(&again, static_cast<long>(der.size()), 0) > 0;
    std::vector<const ASNinteger*> serials;
    for (__ListPosition* p = parsed.GetHeadPosition(); p != nullptr;)
        serials.push_back(&RevokedCertificates::GetNext(p)->userCertificate);
    if (allDecode && list.isUnparsed())
        lookups(list, serials);
    list.sort();
    if (allDecode && list.isUnparsed())
        lookups(list, serials);
    // An unparsed list is copied as its octets; a parsed one entry by entry.
    RevokedCertificates copy;
    copy = list;
    if (list.isUnparsed())
        FUZZ_CHECK(written(copy) == der);
    else
        FUZZ_CHECK(copy.GetCount() == list.GetCount());
}

// A lazily read CRL writes back its octets, and where the eager read accepts
// the same octets both walk the same entries and answer the same lookups.
void lazy(const uint8_t* data, size_t size)
{
    SignedCertRevList a;
    const std::vector<char> bytes(data, data + size);
    const long r = a.readFromVectorLazy(bytes);
    if (r <= 0)
        return;
    FUZZ_CHECK(static_cast<size_t>(r) <= size);
    const std::vector<unsigned char> der = written(a);
    SignedCertRevList copy;
    copy = a;
    FUZZ_CHECK(written(copy) == der);

    SignedCertRevList eager;
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    if (eager.read(&in, static_cast<long>(size), 0) != r)
        return;
    const RevokedCertificates& lazyList = a.tbsCertList.revokedCertificates;
    const RevokedCertificates& eagerList = eager.tbsCertList.revokedCertificates;
    std::vector<const ASNinteger*> serials;
    for (__ListPosition* p = eagerList.GetHeadPosition(); p != nullptr;)
        serials.push_back(&RevokedCertificates::GetNext(p)->userCertificate);
    size_t walked = 0;
    FUZZ_CHECK(lazyList.forEachEntry([&](const CRLentry&) {
        ++walked;
        return true;
    }));
    FUZZ_CHECK(walked == serials.size());
    lookups(lazyList, serials);
}

void header(const uint8_t* data, size_t size)
{
    SignedCertRevList a;
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    (void)a.readMandatoryHeaderFields(&in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 4) {
    case 0:
        crl(data + 1, size - 1);
        break;
    case 1:
        keptList(data + 1, size - 1);
        break;
    case 2:
        header(data + 1, size - 1);
        break;
    default:
        lazy(data + 1, size - 1);
        break;
    }
    return 0;
}
