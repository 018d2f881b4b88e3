// RSAPrivateKey: encoding, conversions, key status, consistency and the
// restoration of missing components.
#define ASN_UNIT "libfmtasn/libx509/rsaprkey"
#include "rsaprkey.h"

#include <mutex>
#include <new>

#include "LvOctMem.h"
#include "asnassert.h"
#include "keyfields.h"
#include "lvnumbers/lvmodulus.h"
#include "lvnumbers/lvn.h"
#include "lvnumbers/lvzn.h"

using namespace keyfields;

namespace {

// 2048 octets are 16384 bits. The limit is tested before the number arithmetic starts, which
// bounds the work an oversized field could cause.
const std::size_t MAX_MODULUS_OCTETS = 2048;

// Candidates q = q0 + t·p tried when q is recovered from p and q^-1 mod p.
const unsigned int MAX_Q_CANDIDATES = 1u << 16;

// An empty field becomes a default LvN, so its octet pointer is not used.
LvN numberOf(const ASNinteger& v)
{
    const unsigned int n = countOf(v);
    if (n == 0)
        return LvN();
    return LvN(octetsOf(v), n, 0);
}

// x^-1 mod m (m > 1); raises when there is none.
LvN inverse(const LvN& x, const LvN& m)
{
    const LvModulus mod(m, 0);
    return (1 / LvZn(x % m, mod)).asLvN();
}

bool storeNumber(ASNinteger& field, const LvN& value)
{
    // A value that reports zero octets still gets a one-octet buffer. A conversion that yields no
    // octets counts as failure, so an empty field is not stored.
    const unsigned int len = value.octets() ? value.octets() : 1;
    LvOctMem scratch(len);
    const unsigned int got = value.asOctetString(scratch, len, false);
    if (got == 0)
        return false;
    return field.buildNonNegative(scratch, got) == 1;
}

// e·d = 1 modulo lambda(n) or modulo phi(n).
bool exponentsMatch(const LvN& e, const LvN& d, const LvN& p, const LvN& q)
{
    // Either modulus is accepted because keys are made with both. For p = 11 and q = 13, phi is
    // 120 and lambda is 60; e = 7 with d = 43 gives 301, which is 61 modulo 120 but 1 modulo 60,
    // so it passes only the second test.
    const LvN pm1 = p - 1u, qm1 = q - 1u;
    const LvN ed = e * d;
    const LvN phi = pm1 * qm1;
    if (ed % phi == 1u)
        return true;
    const LvN lambda = lcm(pm1, qm1);
    return ed % lambda == 1u;
}

}  // namespace

// The order is that of the encoded RSAPrivateKey SEQUENCE. Reading, writing, digesting and the
// getter and setter tables all index by it, so a change here must be made in those tables too.
#define PRV_FIELDS(obj)                                                                                       \
    {                                                                                                         \
        &(obj).version, &(obj).modulus, &(obj).publicExponent, &(obj).privateExponent, &(obj).prime1,         \
            &(obj).prime2, &(obj).exponent1, &(obj).exponent2, &(obj).coefficient                             \
    }

RSAPrivateKey::RSAPrivateKey(unsigned char t)
    : ASNsequenceF(t), version(), modulus(), publicExponent(), privateExponent(), prime1(), prime2(), exponent1(),
      exponent2(), coefficient(), cachedKey(), cachedKeyReady(false)
{
}

RSAPrivateKey::~RSAPrivateKey() {}

// Empties the nine integers and drops their const and copy flags, so a reused key does not carry
// these over from its former contents.
void RSAPrivateKey::clean()
{
    ASNinteger* const fields[] = PRV_FIELDS(*this);
    for (ASNinteger* f : fields) {
        f->clean();
        f->flags &= ~static_cast<unsigned int>(ASN_FLAG_CONST | ASN_FLAG_COPY);
    }
    // Every method here that replaces key fields lowers this flag, since cachedKey is derived from
    // them. A new method that changes a field must do the same.
    cachedKeyReady = false;
}

long RSAPrivateKey::read_contents(GenericFile* file, long length)
{
    // Lowered before parsing, so even a failed read cannot leave the crypto form of the previous
    // key in use.
    cachedKeyReady = false;
    ASNobject* const fields[] = PRV_FIELDS(*this);
    return readFields(*this, file, length, fields, 9);
}

long RSAPrivateKey::write_contents(GenericFile* file) const
{
    const ASNobject* const fields[] = PRV_FIELDS(*this);
    return writeFields(file, fields, 9);
}

long RSAPrivateKey::lenOfBody() const
{
    const ASNobject* const fields[] = PRV_FIELDS(*this);
    return lengthOfFields(fields, 9);
}

void RSAPrivateKey::digestOfBody(LvHash* hash) const
{
    const ASNobject* const fields[] = PRV_FIELDS(*this);
    digestFields(hash, fields, 9);
}

bool RSAPrivateKey::build(const LvRsaPrivateKey& key)
{
    typedef unsigned int (LvRsaPrivateKey::*Getter)(LvOctet*, unsigned int) const;
    // Entry i fills field i of PRV_FIELDS: version, n, e, d, p, q, dP, dQ and the coefficient.
    static const Getter getters[9] = {&LvRsaPrivateKey::getV,    &LvRsaPrivateKey::getN,   &LvRsaPrivateKey::getE,
                                      &LvRsaPrivateKey::getD,    &LvRsaPrivateKey::getP,   &LvRsaPrivateKey::getQ,
                                      &LvRsaPrivateKey::getDMP,  &LvRsaPrivateKey::getDMQ, &LvRsaPrivateKey::getIQMP};
    try {
        const unsigned int len = key.getKeyOctets();
        if (len < 1)
            return false;
        cachedKeyReady = false;
        ASNinteger* const fields[] = PRV_FIELDS(*this);
        // One buffer of the key's octet length serves all nine components in turn.
        LvOctMem scratch(len);
        for (int i = 0; i < 9; ++i) {
            // A component for which the getter yields no octets ends the build with false; the
            // fields before it already hold the new key by then.
            const unsigned int got = (key.*getters[i])(scratch, len);
            if (got == 0 || fields[i]->buildNonNegative(scratch, got) != 1)
                return false;
        }
        return true;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

bool RSAPrivateKey::prvExport(LvRsaPrivateKey& key) const
{
    typedef void (LvRsaPrivateKey::*Setter)(const LvOctet*, unsigned int);
    // Matches PRV_FIELDS entry by entry, like the getter table in build.
    static const Setter setters[9] = {&LvRsaPrivateKey::setV,   &LvRsaPrivateKey::setN,   &LvRsaPrivateKey::setE,
                                      &LvRsaPrivateKey::setD,   &LvRsaPrivateKey::setP,   &LvRsaPrivateKey::setQ,
                                      &LvRsaPrivateKey::setDMP, &LvRsaPrivateKey::setDMQ, &LvRsaPrivateKey::setIQMP};
    const ASNinteger* const fields[] = PRV_FIELDS(*this);
    // The limit applies to each component, not just the modulus, and is checked before `key` is
    // touched.
    for (const ASNinteger* f : fields)
        if (significantOctets(*f) > MAX_MODULUS_OCTETS)
            return false;
    try {
        for (int i = 0; i < 9; ++i)
            (key.*setters[i])(octetsOf(*fields[i]), countOf(*fields[i]));
        // Runs once all nine components are set, since it works on the complete key.
        key.optimize();
        return true;
    } catch (const LvWrongSyntaxException&) {
        // Unusable key data is an ordinary false result; other library errors are passed on
        // through rethrow.
        return false;
    } catch (const LvInvalidKeyException&) {
        // CRT components that do not belong to the modulus: an unusable key.
        return false;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

bool RSAPrivateKey::pubExport(LvRsaPublicKey& key) const
{
    if (significantOctets(modulus) > MAX_MODULUS_OCTETS)
        return false;
    try {
        key.setN(octetsOf(modulus), countOf(modulus));
        key.setE(octetsOf(publicExponent), countOf(publicExponent));
        return key.isReady();
    } catch (const LvWrongSyntaxException&) {
        return false;
    } catch (const LvException& e) {
        rethrow(e);
    }
}

bool RSAPrivateKey::pubExport(RSAPublicKey& key) const { return key.build(modulus, publicExponent); }

// Converts the fields again on each call. The flag is raised only if the export succeeds and the
// result is ready for private operations.
bool RSAPrivateKey::cachePrvKey()
{
    cachedKeyReady = prvExport(cachedKey) && cachedKey.isReadyToPrivate();
    return cachedKeyReady;
}

bool RSAPrivateKey::ensureKey()
{
    // One key may serve several threads at once (a server key, many
    // connections): its crypto form is built once, under the lock.
    static std::mutex building;
    // The mutex is static and so shared by all RSAPrivateKey objects: building one key also holds
    // up the others for that time. A thread that waited finds the flag set and does not build
    // again.
    std::lock_guard<std::mutex> hold(building);
    return cachedKeyReady || cachePrvKey();
}

// Counts significant octets, with a floor of 1 for an empty modulus. keyBits multiplies this, so
// it is a multiple of 8: a 2047-bit modulus gives 256 octets and 2048 bits.
int RSAPrivateKey::keyBytes() const
{
    const std::size_t n = significantOctets(modulus);
    return n == 0 ? 1 : static_cast<int>(n);
}

int RSAPrivateKey::keyBits() const { return keyBytes() * 8; }

// Returns 0 without a modulus or without both exponents, -1 for a public key only, 1 when the
// private exponent is there but e or a CRT component is missing, and 2 for a complete key. It
// tests presence, not whether the values fit together.
int RSAPrivateKey::getKeyStatus() const
{
    const bool n = present(modulus), e = present(publicExponent), d = present(privateExponent);
    if (!n || (!e && !d))
        return 0;
    if (!d)
        return -1;
    const bool crt = present(prime1) && present(prime2) && present(exponent1) && present(exponent2) &&
                     present(coefficient);
    return e && crt ? 2 : 1;
}

// Tests each relation whose components are present and skips the others; only the modulus is
// mandatory. An LvException during the arithmetic counts as a failed check.
bool RSAPrivateKey::checkComponents() const
{
    const ASNinteger* const fields[] = PRV_FIELDS(*this);
    for (const ASNinteger* f : fields)
        if (significantOctets(*f) > MAX_MODULUS_OCTETS)
            return false;
    if (!present(modulus))
        return false;
    try {
        const LvN n = numberOf(modulus);
        const LvN e = numberOf(publicExponent), d = numberOf(privateExponent);
        const bool hasE = present(publicExponent), hasD = present(privateExponent);
        if (present(prime1) && present(prime2)) {
            const LvN p = numberOf(prime1), q = numberOf(prime2);
            // Factors of 1 or less are refused first, because p - 1 and q - 1 serve as moduli
            // below.
            if (p <= 1u || q <= 1u || p * q != n)
                return false;
            // For p = 11, q = 13 and d = 103, exponent1 must be 103 mod 10 = 3 and exponent2 must
            // be 103 mod 12 = 7.
            if (hasD && present(exponent1) && numberOf(exponent1) != d % (p - 1u))
                return false;
            if (hasD && present(exponent2) && numberOf(exponent2) != d % (q - 1u))
                return false;
            if (present(coefficient)) {
                const LvN qInv = numberOf(coefficient);
                // The coefficient must be reduced as well as correct: with p = 11 and q = 13, 6 is
                // accepted because 78 mod 11 is 1, while 17 satisfies the same congruence but is
                // not below p.
                if (qInv >= p || (q * qInv) % p != 1u)
                    return false;
            }
            if (hasE && hasD && !exponentsMatch(e, d, p, q))
                return false;
        } else if (hasE && hasD) {
            // Without the primes: (m^e)^d = m for a few small m; d is secret.
            const LvModulus mod(n, LV_MODULUS_MONTGOMERY);
            for (unsigned int m = 2; m <= 3; ++m) {
                LvZn x(LvN(m, 1), mod);
                LvZn y = x ^ e;
                y.secretExp(d, n.bits());
                if (y != x)
                    return false;
            }
        }
        return true;
    } catch (const LvException&) {
        return false;
    }
}

// Derives the missing components in dependency order: primes, modulus, coefficient, exponents,
// then dP and dQ. It needs at least one exponent and enough to find both primes. All arithmetic is
// done on local numbers, so a false result from it leaves the key unchanged.
bool RSAPrivateKey::restoreComponents()
{
    const ASNinteger* const fields[] = PRV_FIELDS(*this);
    for (const ASNinteger* f : fields)
        if (significantOctets(*f) > MAX_MODULUS_OCTETS)
            return false;
    const bool hasN = present(modulus), hasE = present(publicExponent), hasD = present(privateExponent);
    const bool hasP = present(prime1), hasQ = present(prime2), hasQinv = present(coefficient);
    LvN N = numberOf(modulus), E = numberOf(publicExponent), D = numberOf(privateExponent);
    LvN P = numberOf(prime1), Q = numberOf(prime2), Qinv = numberOf(coefficient);
    LvN DP, DQ;
    if (!hasE && !hasD)
        return false;
    try {
        if (hasN) {
            if (!hasP && !hasQ)
                return false;
            // The missing prime is the cofactor of the present one, which must divide n.
            if (!hasP) {
                if (Q <= 1u || N % Q != 0u)
                    return false;
                P = N / Q;
            }
            if (!hasQ) {
                if (P <= 1u || N % P != 0u)
                    return false;
                Q = N / P;
            }
        } else {
            if (!hasP || P <= 1u)
                return false;
            if (!hasQ) {
                if (!hasQinv)
                    return false;
                // q = q0 (mod p) with q0 = qInv^-1 mod p; q itself is q0 + t·p.
                // With both exponents, (q - 1) divides e·d - 1, which picks t
                // also when q > p; with one of them only q0 itself can be taken.
                const LvN q0 = inverse(Qinv, P);
                if (hasE && hasD) {
                    // Any q that fits has q - 1 dividing this number, which also bounds the
                    // search. With p = 11, coefficient 6, e = 7 and d = 103, q0 is 2 and M is 720;
                    // 2 is skipped, the next candidate 13 has 12 dividing 720, and it is accepted.
                    const LvN M = E * D - 1u;
                    bool found = false;
                    LvN cand = q0;
                    for (unsigned int t = 0; t < MAX_Q_CANDIDATES && !found; ++t, cand += P) {
                        // A candidate of 2 would give the divisor 1, which divides everything and
                        // proves nothing; smaller ones cannot be used at all.
                        if (cand <= 2u)
                            continue;
                        const LvN cm1 = cand - 1u;
                        // Candidates only grow, so once q - 1 exceeds M no later one can divide
                        // it.
                        if (cm1 > M)
                            break;
                        if (M % cm1 == 0u && exponentsMatch(E, D, P, cand)) {
                            Q = cand;
                            found = true;
                        }
                    }
                    if (!found)
                        return false;
                } else {
                    Q = q0;
                }
            }
            N = P * Q;
        }
        // Repeated for all paths, since p, q and n may all have been supplied and not yet
        // compared.
        if (P <= 1u || Q <= 1u || P * Q != N)
            return false;
        if (!hasQinv)
            Qinv = inverse(Q, P);
        const LvN pm1 = P - 1u, qm1 = Q - 1u;
        // A single missing exponent is the inverse of the other modulo phi: for p = 11 and q = 13,
        // e = 7 gives d = 103. If no inverse exists, the raised exception ends in false.
        if (!hasE || !hasD) {
            const LvN phi = pm1 * qm1;
            if (!hasE)
                E = inverse(D, phi);
            else
                D = inverse(E, phi);
        } else if (!exponentsMatch(E, D, P, Q)) {
            return false;
        }
        DP = D % pm1;
        DQ = D % qm1;
    } catch (const LvException&) {
        return false;
    }

    // Everything is computed: store what was missing, and dP and dQ always.
    RSAPrivateKey tmp;
    // The results go into a copy first, so a failed store leaves this key as it was. Supplied
    // components keep their stored form, except dP and dQ, which are replaced.
    tmp = *this;
    if ((!hasN && !storeNumber(tmp.modulus, N)) || (!hasE && !storeNumber(tmp.publicExponent, E)) ||
        (!hasD && !storeNumber(tmp.privateExponent, D)) || (!hasP && !storeNumber(tmp.prime1, P)) ||
        (!hasQ && !storeNumber(tmp.prime2, Q)) || (!hasQinv && !storeNumber(tmp.coefficient, Qinv)) ||
        !storeNumber(tmp.exponent1, DP) || !storeNumber(tmp.exponent2, DQ))
        return false;
    *this = tmp;
    cachedKeyReady = false;
    return true;
}

RSAPrivateKey& RSAPrivateKey::operator=(const RSAPrivateKey& other)
{
    if (this == &other)
        return *this;
    // The cached crypto form is not copied; the target builds its own when it is next needed.
    cachedKeyReady = false;
    ASNinteger* const to[] = PRV_FIELDS(*this);
    const ASNinteger* const from[] = PRV_FIELDS(other);
    for (int i = 0; i < 9; ++i)
        *to[i] = *from[i];
    takeLengthForms(other);
    return *this;
}

// All nine fields count, the version included, while the cached form does not. Two keys with the
// same modulus and exponents differ if only one of them carries the CRT components.
bool RSAPrivateKey::operator==(const RSAPrivateKey& other) const
{
    const ASNinteger* const a[] = PRV_FIELDS(*this);
    const ASNinteger* const b[] = PRV_FIELDS(other);
    for (int i = 0; i < 9; ++i)
        if (!sameOctets(*a[i], *b[i]))
            return false;
    return true;
}
