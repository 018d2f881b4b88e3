// The key manager's key-information record and seed record, both plain DER
// SEQUENCEs. KMKeyFile says which user keys the manager holds and names the
// signing and encryption certificates; KMSeedFile carries a 20-byte seed.
// Each may end in a SHA-1 digest of its own encoding (fillDigest); nothing
// here checks a stored digest.
#ifndef SRC_SRC_KMKEYFILE_H
#define SRC_SRC_KMKEYFILE_H

#include <cstdint>

#include "asnbitst.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "dname.h"
#include "signcert.h"

class KMKeyFile : public ASNsequenceF {
public:
    // Bits of keyFlags.
    enum { SIGN_KEY = 0, ENC_KEY = 1, SHARED_KEY = 2 };
    enum { KEY_COMPONENTS = 8 };

    KMKeyFile();
    KMKeyFile(const KMKeyFile& other);
    ~KMKeyFile() override;
    KMKeyFile& operator=(const KMKeyFile& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Stores SHA-1 of the record in bodyDigest when that field is present:
    // the result of storing; 1 when the field is absent.
    int fillDigest();

    ASNbitstr keyFlags;
    ASNinteger extraNumber{0x80};
    ASNinteger keyComponents[KEY_COMPONENTS];
    DistinguishedName signSubject;
    DistinguishedName encSubject;
    ASNinteger signSerial;
    ASNinteger encSerial;
    SignedCertificate certificate;
    ASNoctstr bodyDigest;
    std::int32_t extraNumberPresent = 0;
    std::int32_t certificatePresent = 0;
    std::int32_t bodyDigestPresent = 1;
};

class KMSeedFile : public ASNsequenceF {
public:
    enum { SEED_OCTETS = 20 };

    KMSeedFile();
    KMSeedFile(const KMSeedFile& other);
    ~KMSeedFile() override;
    KMSeedFile& operator=(const KMSeedFile& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Stores SHA-1 of the record's header and seed in seedDigest.
    int fillDigest();

    ASNoctstr seed;
    ASNoctstr seedDigest;
};

#endif
