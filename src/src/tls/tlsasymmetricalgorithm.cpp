#include "src/src/tls/tlsasymmetricalgorithm.h"

#include "src/src/tls/premastersecret.h"

namespace TLSAPI {

TLSAsymmetricAlgorithm::~TLSAsymmetricAlgorithm() = default;

IOStatus TLSAsymmetricAlgorithm::signPkcs1(LvHashAlgo, const unsigned char*, std::size_t, unsigned char*,
                                           std::size_t&, std::string&)
{
    return IO_INTERNAL_ERROR;
}

IOStatus TLSAsymmetricAlgorithm::signPss(LvHashAlgo, const unsigned char*, std::size_t, unsigned char*,
                                         std::size_t&, std::string&)
{
    return IO_INTERNAL_ERROR;
}

IOStatus TLSAsymmetricAlgorithm::verify(RSAPublicKey&, const unsigned char*, std::size_t, const unsigned char*,
                                        std::size_t)
{
    return IO_INTERNAL_ERROR;
}

IOStatus TLSAsymmetricAlgorithm::verifyPkcs1(RSAPublicKey&, LvHashAlgo, const unsigned char*, std::size_t,
                                             const unsigned char*, std::size_t)
{
    return IO_INTERNAL_ERROR;
}

IOStatus TLSAsymmetricAlgorithm::verifyPss(RSAPublicKey&, LvHashAlgo, const unsigned char*, std::size_t,
                                           const unsigned char*, std::size_t)
{
    return IO_INTERNAL_ERROR;
}

IOStatus TLSAsymmetricAlgorithm::decrypt(const unsigned char*, std::size_t, unsigned char*, std::size_t&)
{
    return IO_INTERNAL_ERROR;
}

IOStatus TLSAsymmetricAlgorithm::decryptPreMaster(const unsigned char*, std::size_t, const unsigned char*,
                                                  unsigned char*, std::size_t)
{
    return IO_INTERNAL_ERROR;
}

IOStatus TLSAsymmetricAlgorithm::verify(ECPublicKey&, LvHashAlgo, const unsigned char*, std::size_t,
                                        const unsigned char*, std::size_t)
{
    return IO_INTERNAL_ERROR;
}

IOStatus TLSAsymmetricAlgorithm::generatePreMasterSecret(const VarLenInt<2>& version, OutputBuffer& output,
                                                         std::string& error)
{
    PreMasterSecret pms(ctx, version);
    if (!pms.generate(error))
        return IO_INTERNAL_ERROR;
    pms.writeTLS(output);
    return IO_OK;
}

}  // namespace TLSAPI
