// RSA scheme parameters: RSASSA-PSS-params and RSAES-OAEP-params (RFC 8017,
// fields equal to their DEFAULT omitted), and the DigestInfo of PKCS#1 v1.5.
#ifndef LIBX509_RSAPARAM_H
#define LIBX509_RSAPARAM_H

#include <string>

#include "LvHash.h"
#include "LvMgf.h"
#include "algid.h"
#include "asnexpl.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "digestinfo.h"

class RsaPssParams : public ASNsequenceF {
public:
    explicit RsaPssParams(unsigned char tag = 0x30);
    ~RsaPssParams() override;

    bool build(LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash, unsigned long saltLength,
               unsigned long trailerField);
    // 0 for a hash identifier that is not a known digest.
    LvHashAlgo getHashAlgorithm() const;
    // 1 (MGF1), or -1 when not supported; the MGF hash goes to `mgfHash`.
    // Without `mgfHash` only MGF1 with SHA-1 is accepted.
    int getMaskGenAlgorithm(LvHashAlgo* mgfHash) const;
    // -1 when the stored value does not fit 64 bits.
    long getSaltLength() const;
    long getTrailerField() const;

    RsaPssParams& operator=(const RsaPssParams& other);
    bool operator==(const RsaPssParams& other) const;
    bool operator!=(const RsaPssParams& other) const { return !(*this == other); }

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNexpl<AlgorithmIdentifier> hashAlgorithm;
    ASNexpl<AlgorithmIdentifier> maskGenAlgorithm;
    ASNexpl<ASNinteger> saltLength;
    ASNexpl<ASNinteger> trailerField;
    bool hashAlgorithmPresent;
    bool maskGenAlgorithmPresent;
    bool saltLengthPresent;
    bool trailerFieldPresent;
};

class RsaOaepParams : public ASNsequenceF {
public:
    explicit RsaOaepParams(unsigned char tag = 0x30);
    ~RsaOaepParams() override;

    bool build(LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash, const unsigned char* label,
               unsigned long labelLength);
    LvHashAlgo getHashAlgorithm() const;
    int getMaskGenAlgorithm(LvHashAlgo* mgfHash) const;
    // The label octets and their count; null and 0 for the default empty label.
    const unsigned char* getPSourceMemory() const;
    unsigned long getPSourceMemoryLen() const;

    RsaOaepParams& operator=(const RsaOaepParams& other);
    bool operator==(const RsaOaepParams& other) const;
    bool operator!=(const RsaOaepParams& other) const { return !(*this == other); }

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNexpl<AlgorithmIdentifier> hashFunc;
    ASNexpl<AlgorithmIdentifier> maskGenFunc;
    ASNexpl<AlgorithmIdentifier> pSourceFunc;
    bool hashFuncPresent;
    bool maskGenFuncPresent;
    bool pSourceFuncPresent;
};

// The DigestInfo of PKCS#1 v1.5 signatures, under a tag of the caller's choice.
class PKCS1DigestEnv : public DigestInfo {
public:
    explicit PKCS1DigestEnv(unsigned char tag = 0x30);
    ~PKCS1DigestEnv() override;

    // Equal when the digest holds exactly strlen(text) octets equal to text; a
    // null text equals an empty digest.
    bool operator==(const unsigned char* text) const;
    using DigestInfo::operator==;
#if defined(SUITE_MODULE_BUILD)
    bool operator!=(const unsigned char* text) const { return !(*this == text); }
    using DigestInfo::operator!=;
#endif
};

#endif
