// SharedInfo of the ECDH key agreement in CMS (ECC-CMS-SharedInfo): the
// input of the ANSI X9.63 key derivation that makes the key-encryption key.
// The session-key operations of EnvelopedData that use it (RSA key
// transport, ECDH with AES key wrap, the recipient search) are defined in
// this unit's source; they are declared with EnvelopedData.
#ifndef LIBCMS_KEYTRANS_H
#define LIBCMS_KEYTRANS_H

#include "algid.h"
#include "asnexpl.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"

// SEQUENCE { keyInfo AlgorithmIdentifier, entityUInfo [0] EXPLICIT OCTET
// STRING OPTIONAL (owned, null when absent), suppPubInfo [2] EXPLICIT OCTET
// STRING }.
class SharedInfo : public ASNsequenceF {
public:
    explicit SharedInfo(unsigned char tag = 0);
    ~SharedInfo() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // suppPubInfo: the key length in bits of an AES key-wrap algorithm as
    // four big-endian octets; false (unchanged) for another identifier.
    bool setSuppPubInfo(const ASNobjectId& keyWrapAlgorithm);

    // Key-encryption key octets of an AES key-wrap algorithm (16, 24, 32),
    // 0 for another identifier.
    static unsigned int keyWrapKeyLength(const ASNobjectId& keyWrapAlgorithm);

    AlgorithmIdentifier keyInfo;
    ASNexpl<ASNoctstr>* entityUInfo;
    ASNexpl<ASNoctstr> suppPubInfo;
};

#endif
