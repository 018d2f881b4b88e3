// EncryptedContentInfo of CMS: SEQUENCE { contentType OBJECT IDENTIFIER,
// contentEncryptionAlgorithm AlgorithmIdentifier, encryptedContent [0] IMPLICIT
// OCTET STRING OPTIONAL }, read in definite, indefinite and chunk-by-chunk form,
// and the PKCS#12 password-based encryption of content (SHA-1 key derivation,
// triple DES or RC2 in CBC mode).
#ifndef LIBCMS_ENCCONTENT_H
#define LIBCMS_ENCCONTENT_H

#include <cstdint>

#include "LvBc.h"
#include "algid.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"

// Raises the assertion exception of the encrypted-content unit for `expr` at `line`.
[[noreturn]] void encContentAssertFailed(const char* expr, int line);
#define ENCCONTENT_ASSERT(cond, text)               \
    do {                                            \
        if (!(cond))                                \
            encContentAssertFailed(text, __LINE__); \
    } while (0)

// Phase of a chunk-by-chunk read or write of an EncryptedContentInfo.
class EncryptedContentInfoStreamCtx : public ASNStreamCtx {
public:
    EncryptedContentInfoStreamCtx() : total(0), peekCount(0) { peekOctets[0] = peekOctets[1] = 0; }
    ~EncryptedContentInfoStreamCtx() override {}

    std::int64_t total;
    unsigned char peekOctets[2];
    std::int32_t peekCount;
};

class EncryptedContentInfo : public ASNsequenceF {
public:
    EncryptedContentInfo();
    ~EncryptedContentInfo() override;

    EncryptedContentInfo& operator=(const EncryptedContentInfo& other);

    // Cleans the encrypted content and marks it present; type and algorithm stay.
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    void digestOfBody(LvHash* hash) const override;
    void allocateStreamCtx() override;
    long doReadContents(GenericFile* in, long len, GenericFile* out) override;
    long doWriteContents(GenericFile* in, bool isLast, GenericFile* out) override;

    // Encrypts the DER of `content` with the PKCS#12 scheme of the cipher and key
    // length (LV_BC_ALGO_TDES: 3-key triple DES; LV_BC_ALGO_RC2 with 5 or 16
    // octets: 40- or 128-bit RC2; anything else is an assertion failure) under
    // the key (id 1) and IV (id 2) derived from password, salt and iterations.
    // contentType becomes id-data. 1 on success, -1 on failure (a negative
    // count or one above pbeMaxIterations() included).
    int encryptBcWithSha1(LvBcAlgo algo, int keyLength, const char* password, int passwordLength, const char* salt,
                          int saltLength, long iterations, const ASNobject& content);
    // The same with the key length of the cipher (triple DES 24, RC2 5).
    int encryptBcWithSha1(LvBcAlgo algo, const char* password, int passwordLength, const char* salt, int saltLength,
                          long iterations, const ASNobject& content);
    // Decrypts with triple DES or 40-bit RC2 into `plain`: 1 success, 0 bad
    // padding (a wrong password), -1 memory or output failure, -2 another
    // algorithm, missing or malformed parameters (an empty salt or more than
    // pbeMaxIterations() iterations included).
    int decryptBcWithSha1(LvBcAlgo algo, const char* password, int passwordLength, ASNoctstr& plain);

    ASNobjectId contentType;
    AlgorithmIdentifier contentEncryptionAlgorithm;
    ASNoctstr encryptedContent;
    bool encryptedContentPresent;
};

#endif
