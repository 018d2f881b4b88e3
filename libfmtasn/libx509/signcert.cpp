/*
 * Reads, writes, compares, signs and verifies X.509 certificates. Reading goes from
 * SignedCertificate::read, through an optional shared hook that can also find base64 text between
 * certificate markers, to the read_contents methods, which take components in order and demand an
 * exact fit. Within a class, write_contents, lenOfBody and digestOfBody must pick the same
 * components in the same order, because headers and signatures depend on it. Certificates that
 * kept their read encoding are copied and compared through those octets. Signing and verification
 * bundle references to the certificate's fields and pass them to the signparts functions.
 */
#include "signcert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "Base64.h"
#include "LvException.h"
#include "LvHashFactory.h"
#include "LvRbg.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "algmap.h"
#include "asnany.h"
#include "asnoids.h"
#include "rsaparam.h"
#include "seqparts.h"
#include "signparts.h"

// Source unit named by the assertion texts of this unit.
#define SGNCERT_UNIT "libfmtasn/libx509/sgncert"

namespace {

unsigned char readFlagsOf(const ASNobject& o) { return static_cast<unsigned char>(o.flags & 0xFF); }

// Gives `target` the decoded value of `source` through its DER, so that a
// target that kept a read encoding drops it; false when the source does not
// encode or the target does not read it back.
bool reloadFromDer(ASNobject& target, const ASNobject& source)
{
    MemFile m;
    if (source.write(&m) <= 0)
        return false;
    // Writing left the position at the end. The qualified ASNobject::read then bypasses
    // SignedCertificate::read, which would turn flags 0 into 3 and might call the read hook.
    m.set_pos(0);
    return target.ASNobject::read(&m, static_cast<long>(m.len), 0) == static_cast<long>(m.len);
}

// Reads `element`'s contents as one complete value of `part` with read flags 0:
// 1, 0 when it does not fit exactly, -2 when memory runs out.
long readWhole(ASNobject& part, const ASNany& element)
{
    // For the version element A0 03 02 01 02 the contents are 02 01 02, so n is 3 and a read of 3
    // octets fits. With one more octet in the contents n would be 4, and the same read would be a
    // mismatch.
    const long n = element.lenOfBody();
    const long r = part.readFromBuff(element.getMemory(), n, 0);
    if (r == EASN_MEM)
        return EASN_MEM;
    return r == n ? 1 : EASN_NOMATCH;
}

// A conversion of an element read as ANY: 0 for a mismatch, -2 for memory.
long convert(ASNobject& part, const ASNany& element)
{
    // The operator reports lack of memory as 0, while 0 from this function means a mismatch, so c
    // cannot simply be returned.
    const int c = (part << element);
    if (c == 1)
        return 1;
    return c == 0 ? EASN_MEM : EASN_NOMATCH;
}

long bodyOctetsOf(const ASNobject& o, MemFile& out)
{
    const long r = o.write(&out);
    return r;
}

unsigned int hashOctets(LvHashAlgo hash)
{
    // Signing reports an unknown hash as an exception of this library's own type, not as a length
    // of 0.
    try {
        return LvGenericHash::getGenericHashOctets(hash);
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}

// The octets a value kept from its read (what it writes), when it kept them.
bool keptOctets(const ASNobject& c, const char*& octets, long& length)
{
    // Without this flag the value kept no encoding and the caller has to write it out.
    if ((c.getFlags() & ASN_FLAG_CONST) == 0)
        return false;
    const MemFile& kept = c.getEncoding();
    length = c.getLength();
    if (kept.pBuf == nullptr || length <= 0 || c.getEncodingOffset() < 0 ||
        static_cast<long long>(c.getEncodingOffset()) + length > static_cast<long long>(kept.len))
        return false;
    // The pointer leads into c's own buffer at the value's offset, so it holds only as long as c
    // is neither changed nor destroyed.
    octets = reinterpret_cast<const char*>(kept.pBuf) + c.getEncodingOffset();
    return true;
}

const char kBegin[] = "-----BEGIN CERTIFICATE-----";
const char kEnd[] = "-----END CERTIFICATE-----";

const char* findText(const char* from, const char* to, const char* what)
{
    // n leaves out the terminating zero, which the searched text does not contain. std::search
    // answers `to` when nothing matches, and that becomes null.
    const std::size_t n = std::strlen(what);
    const char* p = std::search(from, to, what, what + n);
    return p == to ? nullptr : p;
}

// DER (X.690 8.3.2): at least one octet, and the first nine bits neither all
// zero nor all one. A certificate is DER, so a padded serial number is not one.
bool isMinimalInteger(const ASNinteger& value)
{
    const long n = value.getContentsLength();
    if (n <= 0)
        return false;
    // A single octet is always minimal, and leaving here keeps p[1] from being read past the end.
    if (n == 1)
        return true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(value.getMemory());
    if (p == nullptr)
        return false;
    // 00 7F is refused because 7F alone already says 127, but 00 80 stays, since 80 alone would
    // mean -128. In the same way FF 80 is refused and FF 7F, which is -129, is kept.
    return !((p[0] == 0x00 && (p[1] & 0x80) == 0) || (p[0] == 0xFF && (p[1] & 0x80) != 0));
}

}  // namespace

// ---------------------------------------------------------------------------
// Validity

Validity::Validity() : ASNsequenceF(0x30), notBefore(TAG_UTCT_TIME), notAfter(TAG_UTCT_TIME) {}

Validity::~Validity() {}

Validity& Validity::operator=(const Validity& other)
{
    if (this != &other) {
        notBefore = other.notBefore;
        notAfter = other.notAfter;
    }
    takeLengthForms(other);
    return *this;
}

bool Validity::operator==(const Validity& other) const
{
    return notBefore == other.notBefore && notAfter == other.notAfter;
}

long Validity::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlagsOf(*this);
    // Either time may be a UTCTime or a GeneralizedTime; each keeps what it read.
    notBefore.setType(X509time::UTC_TIME);
    notAfter.setType(X509time::UTC_TIME);
    // Each read returns the octets it consumed. Two UTCTimes of 15 octets in a body of 30 bring
    // used to 15 and then 30, which fits; a body of 31 would leave one octet over and be a
    // mismatch.
    long used = notBefore.read(file, length, f);
    if (used <= 0)
        return used;
    // A limit of 0 or less must not reach the second read, where a negative one would mean no
    // limit at all.
    if (used >= length)
        return EASN_NOMATCH;
    long r = notAfter.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;
    return used == length ? 1 : EASN_NOMATCH;
}

long Validity::write_contents(GenericFile* file) const
{
    long r = notBefore.write(file);
    if (r <= 0)
        return r;
    r = notAfter.write(file);
    return r <= 0 ? r : 1;
}

// Has to count exactly what write_contents writes, or the encoded length would not match the
// contents.
long Validity::lenOfBody() const { return notBefore.getLength() + notAfter.getLength(); }

void Validity::digestOfBody(LvHash* hash) const
{
    notBefore.computeDigest(hash);
    notAfter.computeDigest(hash);
}

// ---------------------------------------------------------------------------
// TBSCertificate

TBSCertificate::TBSCertificate()
    : ASNsequenceF(0x30), version(0xA0), serialNumber(0), signature(0x30), issuer(0x30), validity(), subject(0x30),
      subjectPublicKeyInfo(0), issuerUniqueID(0x81), subjectUniqueID(0x82), issuerUniqueIDPresent(false),
      subjectUniqueIDPresent(false), extensions(0xA3)
{
    // 0 stands for v1, the default, for which write_contents leaves the field out. 2 stands for
    // v3.
    version.inner = 0ULL;
}

TBSCertificate::~TBSCertificate() {}

long long TBSCertificate::getVersion() const
{
    // Seven octets hold at most 56 bits, so an accepted value fits a long long without touching
    // its sign, and -1 stays free to mean a version that cannot be used.
    if (version.inner.significantBytes() > 7)
        return -1;
    try {
        return static_cast<long long>(static_cast<unsigned long long>(version.inner));
    } catch (const std::overflow_error&) {
        return -1;
    }
}

TBSCertificate& TBSCertificate::operator=(const TBSCertificate& other)
{
    if (this == &other)
        return *this;
    // A body that keeps a read encoding cannot take values field by field.
    if ((flags & ASN_FLAG_CONST) && reloadFromDer(*this, other))
        return *this;
    serialNumber = other.serialNumber;
    signature = other.signature;
    issuer = other.issuer;
    validity = other.validity;
    subject = other.subject;
    subjectPublicKeyInfo = other.subjectPublicKeyInfo;
    version.inner = other.version.inner;
    issuerUniqueIDPresent = other.issuerUniqueIDPresent;
    subjectUniqueIDPresent = other.subjectUniqueIDPresent;
    // An absent identifier is not copied. This object's old value stays in the member, and the
    // cleared present flag keeps it out of comparing, writing, measuring and digesting.
    if (issuerUniqueIDPresent)
        issuerUniqueID = other.issuerUniqueID;
    if (subjectUniqueIDPresent)
        subjectUniqueID = other.subjectUniqueID;
    extensions.inner = other.extensions.inner;
    takeLengthForms(other);
    return *this;
}

bool TBSCertificate::operator==(const TBSCertificate& other) const
{
    if (!(serialNumber == other.serialNumber) || !(signature == other.signature) ||
        !(validity == other.validity) || !(subject == other.subject) || !(issuer == other.issuer))
        return false;
    if (issuerUniqueIDPresent != other.issuerUniqueIDPresent ||
        subjectUniqueIDPresent != other.subjectUniqueIDPresent)
        return false;
    if (issuerUniqueIDPresent && !(issuerUniqueID == other.issuerUniqueID))
        return false;
    if (subjectUniqueIDPresent && !(subjectUniqueID == other.subjectUniqueID))
        return false;
    // Equal counts let both lists end together. The pairs are compared in order, so the same
    // extensions in another order make two bodies unequal.
    if (extensions.inner.GetCount() != other.extensions.inner.GetCount())
        return false;
    __ListPosition* a = extensions.inner.GetHeadPosition();
    __ListPosition* b = other.extensions.inner.GetHeadPosition();
    while (a != nullptr && b != nullptr) {
        const Extension* x = TypedPointerList<Extension>::GetNext(a);
        const Extension* y = TypedPointerList<Extension>::GetNext(b);
        if (!(*x == *y))
            return false;
    }
    return true;
}

long TBSCertificate::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlagsOf(*this);
    long used = 0;
    {
        // The version is optional, so the first element is read as ANY and its tag decides whether
        // it is the version or already the serial number.
        ASNany first(TAG_ANY);
        long r = first.read(file, length, f);
        if (r <= 0)
            return r;
        used = r;
        const unsigned char t = first.tag;
        // 0xA0 has class bits 0x80 and leaves 0x20, constructed with number 0, so it is the
        // version wrapper. 0x02 has no class bits and goes to the other branch as the serial
        // number.
        if ((t & 0xC0) != 0 && (t & 0x3F) == 0x20) {
            r = readWhole(version.inner, first);
            if (r <= 0)
                return r == EASN_MEM ? EASN_MEM : EASN_NOMATCH;
            // A version that no integer type holds is not a certificate's.
            if (getVersion() < 0)
                return EASN_NOMATCH;
            if (used >= length)
                return EASN_NOMATCH;
            r = serialNumber.read(file, length - used, f);
            if (r <= 0)
                return r;
            used += r;
        } else {
            if (t != 0x02)
                return EASN_NOMATCH;
            r = convert(serialNumber, first);
            if (r <= 0)
                return r;
            // The object may have been read before, so the default is set again and an earlier
            // version does not survive.
            version.inner = 0ULL;
        }
    }
    // Both branches meet here, so the serial number is checked whether it was read directly or
    // converted from the first element.
    if (!isMinimalInteger(serialNumber))
        return EASN_NOMATCH;
    ASNobject* required[5] = {&signature, &issuer, &validity, &subject, &subjectPublicKeyInfo};
    for (ASNobject* part : required) {
        if (used >= length)
            return EASN_NOMATCH;
        const long r = part->read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
    }
    // Cleared before the early return, so that an object read a second time does not keep optional
    // parts of the previous certificate.
    issuerUniqueIDPresent = false;
    subjectUniqueIDPresent = false;
    extensions.inner.clean();
    if (used == length)
        return 1;
    // A v1 certificate has none of the optional parts, so octets left over are an error.
    if (getVersion() == 0)
        return EASN_NOMATCH;
    bool extensionsRead = false;
    // Each of the three optional parts may appear once; the present flags and extensionsRead
    // refuse a repeat. Octets left after three rounds fail the final length test.
    for (int i = 0; i < 3 && used < length; ++i) {
        ASNany element(TAG_ANY);
        long r = element.read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
        const unsigned char t = element.tag;
        if ((t & 0xC0) != 0x80)
            return EASN_NOMATCH;
        // The low five bits are the tag number: 0x81 and 0x82 are the unique identifiers and 0xA3
        // the extensions. Bit 0x20 marks a constructed element, which the identifiers must not be
        // and the extensions must.
        switch (t & 0x1F) {
        case 1:
        case 2: {
            const bool issuerId = (t & 0x1F) == 1;
            bool& present = issuerId ? issuerUniqueIDPresent : subjectUniqueIDPresent;
            // Unique identifiers are primitive BIT STRINGs.
            if (present || (t & 0x20) != 0)
                return EASN_NOMATCH;
            r = convert(issuerId ? issuerUniqueID : subjectUniqueID, element);
            if (r <= 0)
                return r;
            present = true;
            break;
        }
        case 3:
            // Extensions need a stored version of at least 2, which is v3.
            if ((t & 0x20) == 0 || getVersion() <= 1 || extensionsRead)
                return EASN_NOMATCH;
            // The tag is explicit, so its contents must be one whole list of extensions with
            // nothing after it.
            r = readWhole(extensions.inner, element);
            if (r <= 0)
                return r == EASN_MEM ? EASN_MEM : EASN_NOMATCH;
            extensionsRead = true;
            break;
        default:
            return EASN_NOMATCH;
        }
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long TBSCertificate::write_contents(GenericFile* file) const
{
    // DER leaves a default value out, so version 0 writes nothing. This test, writesUniqueIds and
    // writesExtensions are repeated in lenOfBody and digestOfBody; changing a condition here means
    // changing it there too.
    if (getVersion() != 0) {
        const long r = version.write(file);
        if (r <= 0)
            return r;
    }
    const ASNobject* required[6] = {&serialNumber, &signature, &issuer, &validity, &subject, &subjectPublicKeyInfo};
    for (const ASNobject* part : required) {
        const long r = part->write(file);
        if (r <= 0)
            return r;
    }
    if (writesUniqueIds()) {
        if (issuerUniqueIDPresent) {
            const long r = issuerUniqueID.write(file);
            if (r <= 0)
                return r;
        }
        if (subjectUniqueIDPresent) {
            const long r = subjectUniqueID.write(file);
            if (r <= 0)
                return r;
        }
    }
    if (writesExtensions()) {
        const long r = extensions.write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long TBSCertificate::lenOfBody() const
{
    long n = serialNumber.getLength() + signature.getLength() + issuer.getLength() + validity.getLength() +
             subject.getLength() + subjectPublicKeyInfo.getLength();
    // If the sum differed from what write_contents produces, the length in the header would be
    // wrong and the certificate could not be read back.
    if (getVersion() != 0)
        n += version.getLength();
    if (writesUniqueIds()) {
        if (issuerUniqueIDPresent)
            n += issuerUniqueID.getLength();
        if (subjectUniqueIDPresent)
            n += subjectUniqueID.getLength();
    }
    if (writesExtensions())
        n += extensions.getLength();
    return n;
}

void TBSCertificate::digestOfBody(LvHash* hash) const
{
    // The hash takes the components in the order of write_contents. Another order or choice would
    // give a digest that does not match the signed octets.
    if (getVersion() != 0)
        version.computeDigest(hash);
    serialNumber.computeDigest(hash);
    signature.computeDigest(hash);
    issuer.computeDigest(hash);
    validity.computeDigest(hash);
    subject.computeDigest(hash);
    subjectPublicKeyInfo.computeDigest(hash);
    if (writesUniqueIds()) {
        if (issuerUniqueIDPresent)
            issuerUniqueID.computeDigest(hash);
        if (subjectUniqueIDPresent)
            subjectUniqueID.computeDigest(hash);
    }
    if (writesExtensions())
        extensions.computeDigest(hash);
}

int TBSCertificate::timeVerify(long t) const
{
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tmv;
    std::memset(&tmv, 0, sizeof tmv);
    // Gives UTC, so the result does not depend on the machine's time zone.
    gmtime_r(&tt, &tmv);
    char now[64];
    char before[64];
    char after[64];
    // Zero-padded fields make text order equal time order, provided the year has four digits in
    // all three strings: 2024-03-05 07:09 becomes 202403050709. The %c with 0 only adds another
    // terminator. Seconds are left out, so the comparison works to the minute.
    const char* fmt = "%2.2d%2.2d%2.2d%2.2d%2.2d%c";
    std::snprintf(now, sizeof now, fmt, tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min,
                  0);
    const X509time& b = validity.notBefore;
    const X509time& a = validity.notAfter;
    std::snprintf(before, sizeof before, fmt, b.year, b.month, b.day, b.hour, b.minute, 0);
    std::snprintf(after, sizeof after, fmt, a.year, a.month, a.day, a.hour, a.minute, 0);
    // -1 means not yet valid, 1 expired and 0 within the period. Both limits count as valid.
    if (std::strncmp(now, before, 60) < 0)
        return -1;
    if (std::strncmp(now, after, 60) > 0)
        return 1;
    return 0;
}

// Gives the same three answers as the overload for a long, but relies on X509time's own comparison
// instead of text cut to the minute.
int TBSCertificate::timeVerify(const X509time& t) const
{
    if (t < validity.notBefore)
        return -1;
    if (t > validity.notAfter)
        return 1;
    return 0;
}

int TBSCertificate::keyLen() const
{
    // The unit depends on the algorithm: bits for an EC key, octets for the others. A result of
    // 256 can thus mean a P-256 key or a 2048-bit RSA key.
    if (subjectPublicKeyInfo.algorithm.algorithm == OID_EC_PUBLIC_KEY)
        return keyBits();
    return keyBytes();
}

// ---------------------------------------------------------------------------
// SignedCertificate: construction, copying, comparison

SignedCertificate::ReadCallback SignedCertificate::readCallback = nullptr;

SignedCertificate::SignedCertificate() : ASNsequenceF(0x30), tbsCertificate(), signatureAlgorithm(0x30), signatureValue(0)
{
}

// Delegating to the default constructor sets up the members and their tags before the assignment
// looks at this object's flags.
SignedCertificate::SignedCertificate(const SignedCertificate& other) : SignedCertificate() { *this = other; }

SignedCertificate::~SignedCertificate() {}

void SignedCertificate::shareKeptKeys(const SignedCertificate& other)
{
    // A copy read again from the source's octets holds the same key: the
    // crypto form the source built (or will build) serves both.
    tbsCertificate.subjectPublicKeyInfo.rsaKey.shareKeptKey(other.tbsCertificate.subjectPublicKeyInfo.rsaKey);
}

SignedCertificate& SignedCertificate::operator=(const SignedCertificate& other)
{
    if (this == &other)
        return *this;
    // The signature covers the octets as they were read, so a source that kept them is copied by
    // reading them again. The view spares a copy of the buffer. This goes through read, so an
    // installed hook runs for copies too.
    if (other.flags & ASN_FLAG_CONST) {
        const long n = other.getLength();
        const MemFile& kept = other.getEncoding();
        if (kept.pBuf != nullptr && n > 0) {
            MemFile view(kept.pBuf + other.getEncodingOffset(), n, 0, 0);
            read(&view, n, 3);
            shareKeptKeys(other);
            return *this;
        }
    }
    // The source kept no encoding but this object did, so the new value is read in through DER to
    // drop the old octets.
    if ((flags & ASN_FLAG_CONST) && reloadFromDer(*this, other)) {
        shareKeptKeys(other);
        return *this;
    }
    tbsCertificate = other.tbsCertificate;
    signatureAlgorithm = other.signatureAlgorithm;
    signatureValue = other.signatureValue;
    takeLengthForms(other);
    return *this;
}

bool SignedCertificate::operator==(const SignedCertificate& other) const
{
    // These two small fields are compared first, so certificates with different signatures never
    // get as far as having their bodies written out.
    if (!(signatureValue == other.signatureValue) || !(signatureAlgorithm == other.signatureAlgorithm))
        return false;
    // Bodies that kept their read octets write exactly those: compare them in
    // place instead of writing both out.
    const char* mine = nullptr;
    const char* theirs = nullptr;
    long n = 0;
    long m = 0;
    if (keptOctets(tbsCertificate, mine, n) && keptOctets(other.tbsCertificate, theirs, m))
        return n == m && std::memcmp(mine, theirs, static_cast<std::size_t>(n)) == 0;
    MemFile a;
    MemFile b;
    try {
        // Reached when at least one body kept no octets. Both are then written, so a body that was
        // read and one that was built compare by their encodings.
        if (bodyOctetsOf(tbsCertificate, a) <= 0 || bodyOctetsOf(other.tbsCertificate, b) <= 0)
            return false;
    } catch (const std::exception&) {
        // A read value that the writer refuses (a character string outside its set).
        return false;
    }
    // The length test comes first because memcmp reads a.len octets from both buffers, and the
    // test for 0 keeps it from being called on buffers that may be null.
    return a.len == b.len && (a.len == 0 || std::memcmp(a.pBuf, b.pBuf, static_cast<std::size_t>(a.len)) == 0);
}

// ---------------------------------------------------------------------------
// Reading

long SignedCertificate::read(GenericFile* file, long maxLength, unsigned char flags)
{
    // Flags 0 cannot be asked for through this method. Code that needs them calls readDer or
    // ASNobject::read directly.
    if (flags == 0)
        flags = 3;
    if (readCallback != nullptr)
        return readCallback(this, file, maxLength, flags);
    return readDer(file, maxLength, flags);
}

// The plain read below the hook. The hook itself must use this one, since calling read from there
// would enter the hook again without end.
long SignedCertificate::readDer(GenericFile* file, long maxLength, unsigned char flags)
{
    return ASNobject::read(file, maxLength, flags);
}

long SignedCertificate::read_contents(GenericFile* file, long length)
{
    const unsigned char f = readFlagsOf(*this);
    ASNobject* parts[3] = {&tbsCertificate, &signatureAlgorithm, &signatureValue};
    long used = 0;
    for (ASNobject* part : parts) {
        // A component is never started without room left, so a truncated certificate is a mismatch
        // and not a read beyond its SEQUENCE.
        if (used >= length)
            return EASN_NOMATCH;
        const long r = part->read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long SignedCertificate::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&tbsCertificate, &signatureAlgorithm, &signatureValue});
}

long SignedCertificate::lenOfBody() const
{
    return seqparts::length({&tbsCertificate, &signatureAlgorithm, &signatureValue});
}

void SignedCertificate::digestOfBody(LvHash* hash) const
{
    seqparts::digest(hash, {&tbsCertificate, &signatureAlgorithm, &signatureValue});
}

// The hook is static and so applies to every certificate read or copied through read from then on.
// A null pointer restores plain DER reading.
bool SignedCertificate::setReadCallback(ReadCallback hook)
{
    readCallback = hook;
    return true;
}

bool SignedCertificate::setReadBinAndBase64Callback() { return setReadCallback(&readBinAndB64Callback); }

long SignedCertificate::readBinAndB64Callback(SignedCertificate* cert, GenericFile* file, long maxLength,
                                              unsigned char flags)
{
    // Remembered because the failed first attempt moves the position, and the text search has to
    // begin where the caller stood.
    const std::int64_t start = file->get_pos();
    const long r = cert->readDer(file, maxLength, flags);
    // Explanatory text before the armour may start like BER (a "0" and an
    // octet above 0x7F reads as an indefinite length): any failure but lack
    // of memory lets the text be searched; without an armour the BER read's
    // answer stands.
    if (r > 0 || r == EASN_MEM || start < 0)
        return r;
    if (file->set_pos(start) != 0)
        return EASN_FILE;
    // Only a mismatch in the text gives way to the first attempt's answer; success or lack of
    // memory found during the search is returned as it is.
    const long text = readArmour(cert, file, start, maxLength);
    return text == EASN_NOMATCH ? r : text;
}

long SignedCertificate::readArmour(SignedCertificate* cert, GenericFile* file, std::int64_t start, long maxLength)
{

    // Only the input the caller gave: at most maxLength octets, and never more
    // than the stream still holds.
    std::uint64_t want = ~std::uint64_t(0);
    // All bits set stands for no limit, which is what a negative maxLength leaves in place.
    if (maxLength >= 0)
        want = static_cast<std::uint64_t>(maxLength);
    // With maxLength 4096, start 100 and a stream of 1500 octets, 1400 are left and want becomes
    // 1400. A total below start sets no limit.
    const std::int64_t total = file->length();
    if (total >= start) {
        const std::uint64_t left = static_cast<std::uint64_t>(total - start);
        if (left < want)
            want = left;
    }
    MemFile text;
    try {
        // One octet more than the text leaves room for the zero added after it.
        if (want != ~std::uint64_t(0))
            text.reserve(static_cast<std::int64_t>(want) + 1);
        std::uint64_t copied = 0;
        if (file->copyTo(text, want, &copied) != 0)
            return EASN_NOMATCH;
        // The closing zero also guarantees that text holds at least one octet, so text.len - 1
        // below is not negative even for empty input. stop leaves the zero out of the search.
        static const char zero = 0;
        if (text.write(1, &zero) != 0)
            return EASN_NOMATCH;
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
    const char* base = reinterpret_cast<const char*>(text.pBuf);
    const char* stop = base + (text.len - 1);
    const char* begin = findText(base, stop, kBegin);
    if (begin == nullptr)
        return EASN_NOMATCH;
    // sizeof counts the terminating zero, hence the 1 taken off. Searching for the end marker from
    // here on ignores one that stands before the begin marker.
    const char* body = begin + (sizeof kBegin - 1);
    const char* end = findText(body, stop, kEnd);
    if (end == nullptr)
        return EASN_NOMATCH;

    MemFile der;
    try {
        // A decoder result of 0 or less means there is nothing usable between the markers, which
        // counts as no certificate text at all.
        if (base64_decode_buffer_to_file(body, static_cast<std::size_t>(end - body), &der, 0) <= 0)
            return EASN_NOMATCH;
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
    // The decoder left the position at the end. The read that follows uses readDer because read
    // would change flags 0 to 3 and call the hook again.
    der.set_pos(0);
    // A certificate taken from DUD text keeps no encoding.
    if (cert->readDer(&der, static_cast<long>(der.len), 0) <= 0)
        return EASN_NOMATCH;
    // Counts from the starting position, leading text included: 40 octets of text, the 27 of the
    // begin marker, 1000 of base64 and the 25 of the end marker give 1092. The stream is left
    // right after the marker, so a next certificate can be read from there.
    const long consumed = static_cast<long>((end + (sizeof kEnd - 1)) - base);
    file->set_pos(start + consumed);
    return consumed;
}

// ---------------------------------------------------------------------------
// CA test

bool SignedCertificate::isCaCrt() const
{
    // The answer rests on this one extension; a certificate without it is not taken for a CA.
    const Extension* ext = tbsCertificate.extensions.inner.findExtension(OID_BASIC_CONSTRAINTS);
    if (ext == nullptr)
        return false;
    BasicConstraints bc;
    const long r = bc.readFromOctStr(&ext->extnValue, 0);
    // An extension that cannot be read counts the same as a missing one.
    if (r == 0 || r == -1 || r == -2)
        return false;
    // cA defaults to FALSE in BasicConstraints, so a value other than the default means TRUE.
    return !bc.isDefault_cA();
}

// ---------------------------------------------------------------------------
// Signing

namespace {

// Both signature identifiers are set; every digest comes from
// createVectorDataToBeSigned.
signparts::Signing signingOf(SignedCertificate& c)
{
    // The struct and its lambda refer to c, which must outlive them. The digest is passed as a
    // callable because tbsCertificate.signature is part of the signed octets: a digest taken
    // before that field is set would not match the finished certificate.
    return {c.tbsCertificate,
            c.signatureAlgorithm,
            &c.tbsCertificate.signature,
            c.signatureValue,
            [&c](LvHashAlgo hash) { return c.createVectorDataToBeSigned(hash); },
            SGNCERT_UNIT,
            311};
}

// The body's own identifier must name the outer one's algorithm.
signparts::Verifying verifyingOf(const SignedCertificate& c)
{
    return {c.tbsCertificate, c.signatureAlgorithm, c.tbsCertificate.signature, c.signatureValue, SGNCERT_UNIT, 372};
}

}  // namespace

std::vector<char> SignedCertificate::createVectorDataToBeSigned(LvHashAlgo hash)
{
    // Called only for its exception, which stops an unknown hash before anything is digested. The
    // digest covers the body as it stands now, so a later change to any of its fields calls for a
    // new signature.
    hashOctets(hash);
    return signparts::digestOrThrow(tbsCertificate, hash, "SignedCertificate::createVectorDataToBeSigned Error nubmer ");
}

// This overload and the others for interface keys return nothing and are given the text of their
// error messages, while those for RSAPrivateKey, DSAPrivateKey and ECPrivateKey return a result
// code.
void SignedCertificate::signRSAPkcs(const IRSAPrivateKey& key, LvHashAlgo hash)
{
    signparts::signRsaPkcs(signingOf(*this), key, hash, "SignedCertificate::signRSAPkcs Brak pamieci");
}

void SignedCertificate::signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash, LvMgfAlgo mgf,
                                   unsigned long saltLength)
{
    signparts::signRsaPss(signingOf(*this), key, hash, mgf, saltLength, "SignedCertificate::signRSAPss Zle parametry",
                          "SignedCertificate::signRSAPss Brak pamieci");
}

void SignedCertificate::signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash)
{
    // The salt is as long as the digest, 32 octets for SHA-256, and an unknown hash throws here
    // before signing starts.
    signRSAPss(key, hash, LV_MGF_ALGO_MGF1, hashOctets(hash));
}

void SignedCertificate::signECDSA(const IECDSAPrivateKey* key, LvHashAlgo hash)
{
    signparts::signEcdsa(signingOf(*this), key, hash, "SignedCertificate::signECDSA Zle parametry");
}

int SignedCertificate::signRSAPkcs(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signparts::signRsaPkcs(signingOf(*this), key, hash, rbg);
}

int SignedCertificate::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf,
                                  LvHashAlgo mgfHash, unsigned long saltLength)
{
    return signparts::signRsaPss(signingOf(*this), key, hash, rbg, mgf, mgfHash, saltLength);
}

int SignedCertificate::SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    // The mask generation uses the message hash as well, and the salt takes its length. Callers
    // who need other values use the longer overload.
    return SignRSAPss(key, hash, rbg, LV_MGF_ALGO_MGF1, hash, hashOctets(hash));
}

int SignedCertificate::signDSA(DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg)
{
    return signparts::signDsa(signingOf(*this), key, hash, rbg);
}

int SignedCertificate::signECDSA(ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg)
{
    return signparts::signEcdsa(signingOf(*this), key, domain, hash, rbg);
}

// ---------------------------------------------------------------------------
// Verification

int SignedCertificate::verify(SubPubKeyInfo& key) const { return signparts::verify(verifyingOf(*this), key); }

int SignedCertificate::verify(SignedCertificate& issuer) const
{
    // Only the issuer's public key is handed over. Dates and CA status have their own calls,
    // timeVerify and isCaCrt.
    return verify(issuer.tbsCertificate.subjectPublicKeyInfo);
}

// Checks the certificate with the key from its own body, which can succeed only for a self-signed
// one.
int SignedCertificate::autoVerify() { return verify(tbsCertificate.subjectPublicKeyInfo); }

int SignedCertificate::verifyRSA(RSAPublicKey& key) const { return signparts::verifyRsa(verifyingOf(*this), key); }

int SignedCertificate::verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const
{
    // The three EC overloads differ only in how the curve is given: as a specified domain, as a
    // named curve or as domain parameters.
    return signparts::verifyEcdsa(verifyingOf(*this), key, domain);
}

int SignedCertificate::verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const
{
    return signparts::verifyEcdsa(verifyingOf(*this), key, namedCurve);
}

int SignedCertificate::verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const
{
    return signparts::verifyEcdsa(verifyingOf(*this), key, params);
}

int SignedCertificate::verifyDSA(DSAPublicKey& key, const DSAParameters& params) const
{
    // The DSA parameters come from the caller, because a DSA public key value does not contain
    // them.
    return signparts::verifyDsa(verifyingOf(*this), key, params);
}
