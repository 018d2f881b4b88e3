/*
 * Reads, writes, measures, digests and compares SEQUENCEs of one or two OCTET STRINGs through a
 * shared base that holds pointers to the strings of the derived object. The derived constructors
 * supply those addresses, and the loops in the base run over `count` of them in encoding order.
 */
#include "pqpubkeys.h"

#if defined(SUITE_MODULE_BUILD)

// The members live in the derived object and are constructed after this base,
// so only their addresses are taken here.
PQOctetStringSequence::PQOctetStringSequence(unsigned char tag, ASNoctstr* first, ASNoctstr* second)
    : ASNsequenceF(tag), parts{first, second}, count(second != nullptr ? 2 : 1)
{
}

PQOctetStringSequence::~PQOctetStringSequence() {}

void PQOctetStringSequence::clean()
{
    for (int i = 0; i < count; ++i)
        parts[i]->clean();
}

// Returns 1 for success, not a number of octets. With length 10 and strings taking 4 and 6, `used`
// reaches 10 and the read succeeds; with 4 and 4 it stops at 8 and gives EASN_NOMATCH.
long PQOctetStringSequence::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = 0;
    for (int i = 0; i < count; ++i) {
        // Catches a missing string before a read with no octets left.
        if (used >= length)
            return EASN_NOMATCH;
        const long r = parts[i]->read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long PQOctetStringSequence::write_contents(GenericFile* file) const
{
    for (int i = 0; i < count; ++i) {
        const long r = parts[i]->write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long PQOctetStringSequence::lenOfBody() const
{
    long n = 0;
    for (int i = 0; i < count; ++i)
        n += parts[i]->getLength();
    return n;
}

void PQOctetStringSequence::digestOfBody(LvHash* hash) const
{
    for (int i = 0; i < count; ++i)
        parts[i]->computeDigest(hash);
}

// Compares strings only, so through the base two different key types with equal strings are equal.
bool PQOctetStringSequence::operator==(const PQOctetStringSequence& other) const
{
    if (count != other.count)
        return false;
    for (int i = 0; i < count; ++i)
        if (*parts[i] != *other.parts[i])
            return false;
    return true;
}

KyberPublicKey::KyberPublicKey(unsigned char tag) : PQOctetStringSequence(tag, &first, &second) {}
KyberPublicKey::~KyberPublicKey() {}

SPHINCSPPLUSPublicKey::SPHINCSPPLUSPublicKey(unsigned char tag) : PQOctetStringSequence(tag, &first, &second) {}
SPHINCSPPLUSPublicKey::~SPHINCSPPLUSPublicKey() {}

// The null second pointer makes `count` 1, which keeps the loops away from parts[1].
FALCONPublicKey::FALCONPublicKey(unsigned char tag) : PQOctetStringSequence(tag, &key, nullptr) {}
FALCONPublicKey::~FALCONPublicKey() {}

#endif
