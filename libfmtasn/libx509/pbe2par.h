// Password-based encryption parameters of PKCS#5 v2 (RFC 8018): PBES2-params,
// PBKDF2-params with its salt CHOICE, and RC2-CBC-Parameter. All three also
// read indefinite-length contents.
#ifndef LIBX509_PBE2PAR_H
#define LIBX509_PBE2PAR_H

#include <memory>

#include "algid.h"
#include "asnchoice.h"
#include "asnexpl.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnseql.h"

// Holds two algorithm identifiers in encoding order, the key derivation function and then the
// cipher; neither may be absent when read.
class Pbe2Parameters : public ASNsequenceF {
public:
    explicit Pbe2Parameters(unsigned char tag = 0);
    ~Pbe2Parameters() override;

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    AlgorithmIdentifier keyDerivationFunc;
    AlgorithmIdentifier encryptionScheme;
};

// salt CHOICE { specified OCTET STRING, otherSource AlgorithmIdentifier },
// encoded as the chosen alternative alone.
class _Salt : public ASNchoice {
public:
    // The tag given here is not written as a wrapper, because the constructor turns explicit tags
    // off.
    explicit _Salt(unsigned char tag = 0xA0);
    ~_Salt() override;

    ASNobject** getAllowedList() const override;
    _Salt& operator=(const _Salt& other);

    ASNoctstr specified;
    AlgorithmIdentifier otherSource;

private:
    // Addresses of specified and otherSource, then a null that ends the list.
    ASNobject* m_list[3];
};

// The salt and iteration count are mandatory, while keyLength and prf may each be missing from the
// encoding.
class Pbkdf2Params : public ASNsequenceF {
public:
    explicit Pbkdf2Params(unsigned char tag = 0);
    ~Pbkdf2Params() override;

    // hmacWithSHA1 with absent parameters: the DEFAULT of prf.
    static AlgorithmIdentifier createDefaultPrfValue();

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    _Salt salt;
    ASNinteger iterationCount;
    // Null while the encoding carries no key length, so test it before use.
    std::unique_ptr<ASNinteger> keyLength;
    // Keeps the default beside the current value. While isDefault holds, the field is left out of
    // the encoding, its length and its digest.
    ASNdefaultBase<AlgorithmIdentifier, AlgorithmIdentifier, 0> prf;

private:
    // Puts the fields back to the state of an encoding without optional parts; both readers rely
    // on it.
    void resetFields();
};

// The iv preceded by an optional version number; the readers tell the two forms apart by whether
// the first element is an integer.
class Rc2CbcParameter : public ASNsequenceF {
public:
    explicit Rc2CbcParameter(unsigned char tag = 0);
    ~Rc2CbcParameter() override;

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Null when the parameters consist of the iv alone.
    std::unique_ptr<ASNinteger> rc2ParameterVersion;
    ASNoctstr iv;
};

#endif
