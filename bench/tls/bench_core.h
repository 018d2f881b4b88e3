#pragma once
// The core context of one benchmark peer: an in-memory certificate database,
// trust in the benchmark root and, for a server, its software key and
// certificate.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbconfig.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/api/core/mrvctx.h"

inline std::shared_ptr<SignedCertificate> certificate(const std::vector<unsigned char>& der)
{
    auto c = std::make_shared<SignedCertificate>();
    if (c->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0) !=
        static_cast<long>(der.size()))
        throw std::runtime_error("certificate");
    return c;
}

struct BenchCore {
    // keyDer and crtDer (PKCS#8 and DER) are given for a server, null for a client.
    BenchCore(const char* dbPrefix, const std::vector<unsigned char>& rootDer, const std::vector<unsigned char>* keyDer,
              const std::vector<unsigned char>* crtDer)
    {
        static int counter = 0;
        profile.reset(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
        ctx.profile = profile.get();
        DbConfig& config = profile->getDbConfig();
        config.setAttr("dbtype", "w pamieci");
        config.setAttr("dbname", (dbPrefix + std::to_string(counter++)).c_str());
        ctx.dbManager.init(&config);
        if (ctx.dbManager.createDb() != 1)
            throw std::runtime_error("database");
        ctx.cfgManager.setIntOpt(18, 1, true);
        ctx.cfgManager.setIntOpt(55, 0, true);
        auto root = certificate(rootDer);
        ctx.keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
        ctx.keyManager.trustedCAs.AddTail(new SignedCertificate(*root));
        if (keyDer != nullptr && crtDer != nullptr) {
            if (ctx.keyManager.loadSoftwareKey(keyDer->data(), keyDer->size()) != 0)
                throw std::runtime_error("server key");
            auto crt = certificate(*crtDer);
            ctx.keyManager.signCert = crt;
            ctx.keyManager.encCert = crt;
        }
    }
    ~BenchCore()
    {
        ctx.dbManager.deinit();
        ctx.profile = nullptr;
    }
    BenchCore(const BenchCore&) = delete;
    BenchCore& operator=(const BenchCore&) = delete;

    std::unique_ptr<MrvProfile> profile;
    MRVctx ctx;
};
