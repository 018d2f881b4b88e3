/*
 * Reads, writes, measures and hashes the bodies of two DER SEQUENCE records, one field after
 * another. read_contents, write_contents, lenOfBody and digestOfBody each spell out the same field
 * order by hand, so a change to the layout has to be made in all four. In the larger record the
 * present flags decide which optional fields take part; reading derives them from the input,
 * writing trusts them as they stand. Writing stores the digest field as it is, so fillDigest has
 * to run after the last change to the other fields and before the record is written.
 */
#include "src/src/keys/kmkeyfile.h"

#include "asnany.h"
#include "seqparts.h"

namespace {

// Reads one field within the `length - used` octets left of the body.
long readField(ASNobject& part, GenericFile* file, long length, long& used, unsigned char flags)
{
    // Adds what was consumed to `used`, which is how the callers know the octets left for the
    // optional fields; a result of 0 or less ends the read.
    return seqparts::readNext(part, file, length, used, flags);
}

}  // namespace

// ------------------------------------------------------------------ KMKeyFile

KMKeyFile::KMKeyFile() : ASNsequenceF(0) { keyFlags.build(3); }

KMKeyFile::KMKeyFile(const KMKeyFile& other) : ASNsequenceF(0) { *this = other; }

KMKeyFile::~KMKeyFile() = default;

KMKeyFile& KMKeyFile::operator=(const KMKeyFile& other)
{
    // Self-assignment leaves at once, so no field is copied onto itself.
    if (this == &other)
        return *this;
    keyFlags = other.keyFlags;
    extraNumberPresent = other.extraNumberPresent;
    extraNumber = other.extraNumber;
    for (int i = 0; i < KEY_COMPONENTS; ++i)
        keyComponents[i] = other.keyComponents[i];
    signSubject = other.signSubject;
    encSubject = other.encSubject;
    signSerial = other.signSerial;
    encSerial = other.encSerial;
    // The certificate is copied just when the source has one. Otherwise the target keeps its
    // earlier certificate object, and certificatePresent = 0 is what marks it as not part of the
    // record.
    certificatePresent = other.certificatePresent;
    if (other.certificatePresent)
        certificate = other.certificate;
    bodyDigest = other.bodyDigest;
    bodyDigestPresent = other.bodyDigestPresent;
    return *this;
}

long KMKeyFile::read_contents(GenericFile* file, long length)
{
    const unsigned char f = seqparts::readFlags(*this);
    // Cleared before any read, since the object may be reused and bodyDigestPresent starts as 1;
    // each flag is set again once its field has been read.
    extraNumberPresent = certificatePresent = bodyDigestPresent = 0;
    long used = 0;
    long r = readField(keyFlags, file, length, used, f);
    if (r <= 0)
        return r;
    // The element after the flags is either the optional [0] number or the
    // first key component; its tag tells which.
    ASNany element(TAG_ANY);
    r = readField(element, file, length, used, f);
    if (r <= 0)
        return r;
    int next = 0;
    // 0x80 is the context tag [0], the tag extraNumber is constructed with; a key component
    // carries another tag.
    if (element.tag == 0x80) {
        r = seqparts::convertElement(element, extraNumber);
        if (r != 1)
            return r;
        extraNumberPresent = 1;
    } else {
        r = seqparts::convertElement(element, keyComponents[0]);
        if (r != 1)
            return r;
        next = 1;
    }
    // With the number present all eight components are still to come (next = 0); without it the
    // element read above was the first, so seven remain (next = 1).
    for (int i = next; i < KEY_COMPONENTS; ++i)
        if ((r = readField(keyComponents[i], file, length, used, f)) <= 0)
            return r;
    ASNobject* const names[] = {&signSubject, &encSubject, &signSerial, &encSerial};
    for (ASNobject* part : names)
        if ((r = readField(*part, file, length, used, f)) <= 0)
            return r;
    // A 20-octet digest alone takes 22 octets: anything longer starts with
    // the certificate.
    if (length - used > 23) {
        if ((r = readField(certificate, file, length, used, f)) <= 0)
            return r;
        certificatePresent = 1;
    }
    // With 22 octets left after the serials the certificate step is skipped and the digest is read
    // here; with 1000 left the certificate comes first and the digest takes what follows it, if
    // anything.
    if (length - used > 0) {
        if ((r = readField(bodyDigest, file, length, used, f)) <= 0)
            return r;
        bodyDigestPresent = 1;
    }
    // Octets left over after the last known field make the read fail with 0.
    return used == length ? 1 : 0;
}

long KMKeyFile::write_contents(GenericFile* file) const
{
    // Sixteen is the exact maximum: flags, number, eight components, two names, two serials,
    // certificate and digest (1+1+8+4+1+1). A new field needs a larger array.
    const ASNobject* parts[16];
    int n = 0;
    parts[n++] = &keyFlags;
    if (extraNumberPresent)
        parts[n++] = &extraNumber;
    for (const ASNinteger& c : keyComponents)
        parts[n++] = &c;
    parts[n++] = &signSubject;
    parts[n++] = &encSubject;
    parts[n++] = &signSerial;
    parts[n++] = &encSerial;
    if (certificatePresent)
        parts[n++] = &certificate;
    if (bodyDigestPresent)
        parts[n++] = &bodyDigest;
    for (int i = 0; i < n; ++i) {
        const long r = parts[i]->write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

// Has to count the same fields under the same flags as write_contents, or the length in the
// SEQUENCE header would not match the body.
long KMKeyFile::lenOfBody() const
{
    long n = keyFlags.getLength();
    if (extraNumberPresent)
        n += extraNumber.getLength();
    for (const ASNinteger& c : keyComponents)
        n += c.getLength();
    n += signSubject.getLength() + encSubject.getLength() + signSerial.getLength() + encSerial.getLength();
    if (certificatePresent)
        n += certificate.getLength();
    if (bodyDigestPresent)
        n += bodyDigest.getLength();
    return n;
}

// bodyDigest is left out because it holds the result of this very hash.
void KMKeyFile::digestOfBody(LvHash* hash) const
{
    keyFlags.computeDigest(hash);
    if (extraNumberPresent)
        extraNumber.computeDigest(hash);
    for (const ASNinteger& c : keyComponents)
        c.computeDigest(hash);
    signSubject.computeDigest(hash);
    encSubject.computeDigest(hash);
    signSerial.computeDigest(hash);
    encSerial.computeDigest(hash);
    if (certificatePresent)
        certificate.computeDigest(hash);
}

int KMKeyFile::fillDigest()
{
    if (!bodyDigestPresent)
        return 1;
    unsigned char digest[20];
    computeDigest(LV_HASH_DHF_ALGO_SHA1, digest, sizeof digest);
    return bodyDigest.build(reinterpret_cast<const char*>(digest), sizeof digest);
}

// ------------------------------------------------------------------ KMSeedFile

KMSeedFile::KMSeedFile() : ASNsequenceF(0)
{
    // Both fields get 20 zero octets, so a fresh record already has its final size: 22 octets each
    // with the header, 44 for the body, and fillDigest does not change that.
    const char zeros[SEED_OCTETS] = {};
    seed.build(zeros, sizeof zeros);
    seedDigest.build(zeros, sizeof zeros);
}

KMSeedFile::KMSeedFile(const KMSeedFile& other) : ASNsequenceF(0) { *this = other; }

KMSeedFile::~KMSeedFile() = default;

KMSeedFile& KMSeedFile::operator=(const KMSeedFile& other)
{
    if (this != &other) {
        seed = other.seed;
        seedDigest = other.seedDigest;
    }
    return *this;
}

long KMSeedFile::read_contents(GenericFile* file, long length)
{
    const unsigned char f = seqparts::readFlags(*this);
    long used = 0;
    long r = readField(seed, file, length, used, f);
    if (r <= 0)
        return r;
    if ((r = readField(seedDigest, file, length, used, f)) <= 0)
        return r;
    // Both fields are mandatory and nothing may follow them; a longer body gives 0.
    return used == length ? 1 : 0;
}

long KMSeedFile::write_contents(GenericFile* file) const
{
    long r = seed.write(file);
    if (r <= 0)
        return r;
    r = seedDigest.write(file);
    return r <= 0 ? r : 1;
}

long KMSeedFile::lenOfBody() const { return seed.getLength() + seedDigest.getLength(); }

// The seed alone is hashed here; seedDigest is the result and cannot be part of its own input.
void KMSeedFile::digestOfBody(LvHash* hash) const { seed.computeDigest(hash); }

int KMSeedFile::fillDigest()
{
    unsigned char digest[20];
    computeDigest(LV_HASH_DHF_ALGO_SHA1, digest, sizeof digest);
    return seedDigest.build(reinterpret_cast<const char*>(digest), sizeof digest);
}
