// Reading, writing, measuring and digesting the CRL index record.
#include "src/src/certstore/crl_index.h"

#include <climits>

#include "MemFile.h"
#include "asnany.h"
#include "crl.h"
#include "seqparts.h"

using seqparts::convertElement;
using seqparts::integerSign;
using seqparts::timeFromAny;

// Reads the content octets as a big-endian number, such as 01 2C: v is 1, then 1 * 256 + 44 = 300.
// A set top bit in the first octet marks a negative INTEGER and is refused, as are empty contents.
// The INT_MAX test sits inside the loop so that v stays below 2^31 before each shift and cannot
// overflow however long the value is. On false, out keeps its old value.
bool crlIndexIntValue(const ASNinteger& value, int& out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(value.getMemory());
    const long n = value.getContentsLength();
    if (p == nullptr || n <= 0 || (p[0] & 0x80))
        return false;
    long long v = 0;
    for (long i = 0; i < n; ++i) {
        v = (v << 8) | p[i];
        if (v > INT_MAX)
            return false;
    }
    out = static_cast<int>(v);
    return true;
}

// ---------------------------------------------------------------- CrlItem

CrlItem::CrlItem()
    : ASNsequenceF(0x30), fileNumber(0), version(0), issuer(0x30), thisUpdate(TAG_UTCT_TIME), nextUpdatePresent(0),
      nextUpdate(TAG_UTCT_TIME), crlExtensions(0xA0)
{
    fileNumber = 0ULL;
    version = 0ULL;
}

CrlItem::~CrlItem() {}

// The wrapper's tag is copied separately from its contents, so the copy encodes its extensions
// under the same tag as the source.
CrlItem& CrlItem::operator=(const CrlItem& other)
{
    if (this == &other)
        return *this;
    fileNumber = other.fileNumber;
    version = other.version;
    issuer = other.issuer;
    thisUpdate = other.thisUpdate;
    nextUpdatePresent = other.nextUpdatePresent;
    nextUpdate = other.nextUpdate;
    crlExtensions.tag = other.crlExtensions.tag;
    crlExtensions.inner = other.crlExtensions.inner;
    return *this;
}

// Zero is the DEFAULT, which DER leaves out of the encoding. Writing, measuring and digesting all
// ask this method, so they agree on whether the element exists.
bool CrlItem::isDefault_version() const { return integerSign(version) == 0; }

bool CrlItem::getFileNumber(int& out) const { return crlIndexIntValue(fileNumber, out); }

void CrlItem::copyHeader(const SignedCertRevList& crl)
{
    const TBSCertRevList& tbs = crl.tbsCertList;
    version = tbs.version;
    issuer = tbs.issuer;
    thisUpdate = tbs.thisUpdate;
    nextUpdatePresent = tbs.nextUpdatePresent ? 1 : 0;
    // Without a nextUpdate in the CRL the old value stays in the field, so readers must test
    // nextUpdatePresent before using it.
    if (nextUpdatePresent)
        nextUpdate = tbs.nextUpdate;
    crlExtensions.tag = tbs.crlExtensions.tag;
    crlExtensions.inner = tbs.crlExtensions.inner;
}

// Returns 1 on success and a code of zero or less on failure, when fields already decoded keep
// their new values. Each element may use only length - used octets, and used advances by what was
// really read.
long CrlItem::read_contents(GenericFile* file, long length)
{
    const unsigned char f = seqparts::readFlags(*this);
    // The object may hold an earlier record. The loop below sets only the optional parts it meets,
    // so both are cleared first.
    nextUpdatePresent = 0;
    crlExtensions.inner.Clean();

    long used = 0;
    long r = seqparts::readNext(fileNumber, file, length, used, f);
    if (r <= 0)
        return r;

    // version is optional: the element after fileNumber is the version when it
    // is an INTEGER, otherwise it is already the issuer.
    if (used >= length)
        return EASN_NOMATCH;
    ASNany second(TAG_ANY);
    r = second.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;
    if (second.tag == 0x02) {
        if ((r = convertElement(second, version)) != 1)
            return r;
        if ((r = seqparts::readNext(issuer, file, length, used, f)) <= 0)
            return r;
    } else {
        // An absent version must be set back to the default, or the number from an earlier read
        // would survive.
        version = 0ULL;
        if (second.tag != 0x30)
            return EASN_NOMATCH;
        if ((r = convertElement(second, issuer)) != 1)
            return r;
    }

    if (used >= length)
        return EASN_NOMATCH;
    // Time is a choice of UTCTime and GeneralizedTime, so the element is read under any tag and
    // timeFromAny then converts it.
    ASNany time(TAG_ANY);
    r = time.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;
    if ((r = timeFromAny(time, thisUpdate)) != 1)
        return r;

    bool seenExtensions = false;
    // The tag alone tells the remaining optional elements apart. Each may occur once: a second
    // time or a second [0] ends in EASN_NOMATCH.
    while (used < length) {
        ASNany element(TAG_ANY);
        r = element.read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
        switch (element.tag) {
        case TAG_UTCT_TIME:
        case TAG_GENERAL_TIME:
            if (nextUpdatePresent)
                return EASN_NOMATCH;
            if ((r = timeFromAny(element, nextUpdate)) != 1)
                return r;
            nextUpdatePresent = 1;
            break;
        case 0xA0: {
            // Extensions exist only from version 2 of a CRL on.
            if (seenExtensions || integerSign(version) <= 0)
                return EASN_NOMATCH;
            seenExtensions = true;
            const long n = element.lenOfBody();
            // The body of the [0] element is itself a complete encoding, decoded in place through
            // a memory file over the octets that element owns. The view must therefore not outlive
            // element.
            MemFile view(const_cast<char*>(element.getMemory()), n, 0, 0);
            r = crlExtensions.inner.read(&view, n, 0);
            // Running out of memory keeps its own code, so that it is not mistaken for a malformed
            // record.
            if (r <= 0)
                return r == EASN_MEM ? EASN_MEM : EASN_NOMATCH;
            // Octets left over after the extensions inside the wrapper make the record invalid.
            if (r != n)
                return EASN_NOMATCH;
            crlExtensions.tag = element.tag;
            break;
        }
        default:
            return EASN_NOMATCH;
        }
    }
    return used == length ? 1 : EASN_NOMATCH;
}

// A null pointer stands for an element that is left out. The three conditions must stay the same
// as in lenOfBody and digestOfBody, or the announced length and the digest would no longer fit the
// octets written.
long CrlItem::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&fileNumber, isDefault_version() ? nullptr : &version, &issuer, &thisUpdate,
                                  nextUpdatePresent ? &nextUpdate : nullptr,
                                  crlExtensions.inner.GetCount() > 0 ? &crlExtensions : nullptr});
}

long CrlItem::lenOfBody() const
{
    long n = fileNumber.getLength() + issuer.getLength() + thisUpdate.getLength();
    n += seqparts::lengthIf(!isDefault_version(), version);
    n += seqparts::lengthIf(nextUpdatePresent != 0, nextUpdate);
    n += seqparts::lengthIf(crlExtensions.inner.GetCount() > 0, crlExtensions);
    return n;
}

// The elements must be fed in the order in which write_contents puts them, because a hash depends
// on order.
void CrlItem::digestOfBody(LvHash* hash) const
{
    fileNumber.computeDigest(hash);
    seqparts::digestIf(!isDefault_version(), version, hash);
    issuer.computeDigest(hash);
    thisUpdate.computeDigest(hash);
    seqparts::digestIf(nextUpdatePresent != 0, nextUpdate, hash);
    seqparts::digestIf(crlExtensions.inner.GetCount() > 0, crlExtensions, hash);
}

// ---------------------------------------------------------------- CrlIndex

CrlIndex::CrlIndex() : ASNsequenceF(0x30), nextFileNumber(0), items(0x30) { nextFileNumber = 0ULL; }

CrlIndex::~CrlIndex() {}

bool CrlIndex::getNextFileNumber(int& out) const { return crlIndexIntValue(nextFileNumber, out); }

// Both elements are mandatory and are listed in encoding order; the other three methods repeat the
// same list.
long CrlIndex::read_contents(GenericFile* file, long length)
{
    return seqparts::read(file, length, seqparts::readFlags(*this), {&nextFileNumber, &items});
}

long CrlIndex::write_contents(GenericFile* file) const { return seqparts::write(file, {&nextFileNumber, &items}); }

long CrlIndex::lenOfBody() const { return seqparts::length({&nextFileNumber, &items}); }

void CrlIndex::digestOfBody(LvHash* hash) const { seqparts::digest(hash, {&nextFileNumber, &items}); }
