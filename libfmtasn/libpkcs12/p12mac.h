// The password integrity MAC of PKCS#12 files (RFC 7292): its settings, the
// handler that derives the MAC salt and computes the HMAC over the authSafe
// contents with a key from the PKCS#12 key derivation (id 3), and MacData.
#ifndef LIBPKCS12_P12MAC_H
#define LIBPKCS12_P12MAC_H

#include <memory>
#include <string>
#include <vector>

#include "LvHash.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "digestinfo.h"

class PfxMacConfig {
public:
    enum HashAlgo { Sha1 = 0, Sha224 = 1, Sha256 = 2, Sha384 = 3, Sha512 = 4 };

    // Salt length 16.
    PfxMacConfig(int iterations, HashAlgo hashAlgo) : iterations(iterations), saltLength(16), hashAlgo(hashAlgo) {}
    PfxMacConfig(int iterations, int saltLength, HashAlgo hashAlgo)
        : iterations(iterations), saltLength(saltLength), hashAlgo(hashAlgo)
    {
    }

    int iterations;
    int saltLength;
    HashAlgo hashAlgo;
};

// MacData ::= SEQUENCE { mac DigestInfo, macSalt OCTET STRING,
//                        iterations INTEGER DEFAULT 1 }
class MacData : public ASNsequenceF {
public:
    MacData();
    ~MacData() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;

    // True when iterations is 1 (then it is not written).
    bool isDefault_iterations() const;

    DigestInfo mac;
    ASNoctstr macSalt;
    ASNinteger iterations;
};

class PfxMacHandler {
public:
    // Keeps the BMPString form of the password and a reference to `salt`.
    PfxMacHandler(PfxMacConfig config, const std::wstring& password, std::vector<char>& salt);
    ~PfxMacHandler();
    PfxMacHandler(const PfxMacHandler&) = delete;
    PfxMacHandler& operator=(const PfxMacHandler&) = delete;

    // Throw ZirizException "Nieprawidłowy algorytm funkcji hashującej!" for an
    // unknown hash.
    std::unique_ptr<LvHash> createHashObject() const;
    const ASNobjectId& getHashAlgoOid() const;
    // Replaces the salt by the first saltLength octets of its own digest.
    void hashSalt();
    // The MacData over the contents of `content`; empty when it cannot be built.
    // An iteration count above pbeMaxIterations() is refused with
    // ZirizException before the derivation.
    std::unique_ptr<MacData> computeMac(const ASNoctstr& content) const;

private:
    PfxMacConfig config;
    std::vector<char> password;
    std::vector<char>& salt;
};

#endif
