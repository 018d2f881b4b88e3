// Public keys of post-quantum schemes that are recognised in a subject public
// key but not computed with: each is a SEQUENCE of raw OCTET STRINGs, read,
// written and digested as such and never interpreted.
//   KyberPublicKey        ::= SEQUENCE { OCTET STRING, OCTET STRING }
//   SPHINCSPPLUSPublicKey ::= SEQUENCE { OCTET STRING, OCTET STRING }
//   FALCONPublicKey       ::= SEQUENCE { OCTET STRING }
#ifndef LIBX509_PQPUBKEYS_H
#define LIBX509_PQPUBKEYS_H

#if defined(SUITE_MODULE_BUILD)

#include "asnocstr.h"
#include "asnseql.h"

// A SEQUENCE of exactly `count` OCTET STRINGs, held by the derived type.
// Reading succeeds only when the strings fill the contents exactly.
class PQOctetStringSequence : public ASNsequenceF {
public:
    ~PQOctetStringSequence() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    bool operator==(const PQOctetStringSequence& other) const;
    bool operator!=(const PQOctetStringSequence& other) const { return !(*this == other); }

    int getPartCount() const { return count; }
    ASNoctstr& part(int i) { return *parts[i]; }
    const ASNoctstr& part(int i) const { return *parts[i]; }

protected:
    PQOctetStringSequence(unsigned char tag, ASNoctstr* first, ASNoctstr* second);

private:
    ASNoctstr* parts[2];
    int count;
};

class KyberPublicKey : public PQOctetStringSequence {
public:
    explicit KyberPublicKey(unsigned char tag = 0);
    ~KyberPublicKey() override;

    ASNoctstr first;
    ASNoctstr second;
};

class SPHINCSPPLUSPublicKey : public PQOctetStringSequence {
public:
    explicit SPHINCSPPLUSPublicKey(unsigned char tag = 0);
    ~SPHINCSPPLUSPublicKey() override;

    ASNoctstr first;
    ASNoctstr second;
};

class FALCONPublicKey : public PQOctetStringSequence {
public:
    explicit FALCONPublicKey(unsigned char tag = 0);
    ~FALCONPublicKey() override;

    ASNoctstr key;
};

#endif
#endif
