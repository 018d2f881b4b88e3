// PKCS#12 password-based key derivation (RFC 7292 appendix B.2) and the
// pkcs-12PbeParams record { salt, iterations } of the PKCS#12 encryption schemes.
#ifndef LIBCMS_PBESHA1_H
#define LIBCMS_PBESHA1_H

#include "LvHash.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnseql.h"

// Writes outLength octets of key material for the diversifier id (1 key, 2 IV,
// 3 MAC key) derived with SHA-1 (u = 20, v = 64). Password and salt octets are
// used as given; PKCS#12 passes the password as a BMPString with its two
// terminating zero octets. S and P are the salt and the password repeated to
// the next multiple of 64 octets (empty for an empty input), so inputs longer
// than one block keep all their octets. A hash failure throws ZirizException
// with the crypto library's text; iterations of 1 or less hash once.
void pbeWithSHA1(char* out, int outLength, char id, const char* password, int passwordLength, const char* salt,
                 int saltLength, int iterations);

// The same derivation over any hash: `blockOctets` is v, the digest length of
// `hash` is u. The callers choose v from u.
void pkcs12DeriveKey(LvHash& hash, unsigned int blockOctets, unsigned char* out, unsigned int outLength,
                     unsigned char id, const unsigned char* password, std::size_t passwordLength,
                     const unsigned char* salt, std::size_t saltLength, int iterations);

// The largest iteration count of password-based key derivation, one setting for
// the PKCS#12 MAC, the PKCS#12 schemes (PBES1) and PBES2 with PBKDF2. Readers
// refuse a larger count before any hashing: more would let a hostile file stall
// them. Writers refuse one too, so that nothing is written that the readers
// under the same setting would refuse; a caller who wants more raises it.
// Process-wide, readable and changeable from any thread; counts above INT_MAX
// stay refused whatever the setting.
constexpr unsigned long PBE_DEFAULT_MAX_ITERATIONS = 2000000UL;
unsigned long pbeMaxIterations();
void setPbeMaxIterations(unsigned long maxIterations);

// True when `iterations` is above pbeMaxIterations() (or INT_MAX).
bool pbeIterationsAboveLimit(long long iterations);

// The iteration count of encoded parameters: true with `iterations` set when
// the INTEGER is non-negative and at most pbeMaxIterations().
bool pbeIterationsFromAsn(const ASNinteger& value, int& iterations);

// pkcs-12PbeParams ::= SEQUENCE { salt OCTET STRING, iterations INTEGER }
class PbeParameters : public ASNsequenceF {
public:
    explicit PbeParameters(unsigned char tag = 0);
    ~PbeParameters() override;

    PbeParameters& operator=(const PbeParameters& other);

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNoctstr salt;
    ASNinteger iterations;
};

#endif
