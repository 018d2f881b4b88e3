// DSA and its GF(p) domains against the FIPS 186-2/186-3 CAVP files: domain
// generation (186-2 procedure and 186-3 A.1.1.2, whose generator increments the
// seed before hashing), domain validation, key pairs, SigGen with the published
// k and SigVer.
#include <gtest/gtest.h>

#include <memory>

#include "LvException.h"
#include "LvHashFactory.h"
#include "dl_testutil.h"
#include "lvdsa.h"
#include "lvnumbers/lvaddmul_cpu.h"

using dltest::Bytes;
using dltest::unhex;

namespace {

const std::string kDir = dltest::vectorsRoot() + "asymmetric/DSA/";

LvHashAlgo hashOf(const std::string& section) {
    static const struct {
        const char* n;
        LvHashAlgo a;
    } t[] = {{"SHA-1", LV_HASH_DHF_ALGO_SHA1},
             {"SHA-224", LV_HASH_DHF_ALGO_SHA224},
             {"SHA-256", LV_HASH_DHF_ALGO_SHA256},
             {"SHA-384", LV_HASH_DHF_ALGO_SHA384},
             {"SHA-512", LV_HASH_DHF_ALGO_SHA512}};
    for (const auto& e : t) {
        const std::string n = e.n;
        const size_t at = section.find(n);
        if (at != std::string::npos && at + n.size() == section.size()) return e.a;
    }
    return LV_HASH_DHF_ALGO_SHA1;  // the 186-2 files
}

Bytes digestOf(LvHashAlgo a, const Bytes& msg) {
    std::unique_ptr<LvHash> h(lvHashCreateObject(a));
    h->init();
    if (!msg.empty()) h->step(msg.data(), (unsigned)msg.size());
    h->finish();
    return Bytes(h->getHashPtr(), h->getHashPtr() + h->getHashOctets());
}

// A domain from the hexadecimal P, Q and G of a file, trusted as given.
std::unique_ptr<LvDsaKeyDomain> domainOf(const dltest::Record& r) {
    std::unique_ptr<LvDsaKeyDomain> d(new LvDsaKeyDomain());
    const Bytes p = unhex(r["P"]), q = unhex(r["Q"]), g = unhex(r["G"]);
    d->setP(p.data(), (unsigned)p.size());
    d->setQ(q.data(), (unsigned)q.size());
    d->setG(g.data(), (unsigned)g.size());
    d->setValidWithoutValidation();
    return d;
}

Bytes element(const Bytes& v) {
    Bytes c = v;
    while (c.size() > 1 && c[0] == 0) c.erase(c.begin());
    if (c[0] & 0x80) c.insert(c.begin(), 0);
    Bytes out{0x02, (uint8_t)c.size()};
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Calls f for the message records of a file with the domain in force, at most
// perSection per section.
template <typename F>
unsigned forMessages(const std::string& file, unsigned perSection, F f) {
    std::unique_ptr<LvDsaKeyDomain> dom;
    std::map<std::string, unsigned> seen;
    unsigned run = 0;
    for (const auto& r : dltest::readCavp(file)) {
        if (r.has("P") && r.has("Q") && r.has("G") && !r.has("Msg") && !r.has("X")) {
            dom = domainOf(r);
            continue;
        }
        if (!dom || (!r.has("Msg") && !r.has("X"))) continue;
        if (seen[r.section]++ >= perSection) continue;
        f(r, *dom, hashOf(r.section));
        ++run;
    }
    return run;
}

// The processor paths of the nonce's power and inverse (AVX-512 IFMA for p
// of 1024 and 2048 bits, MULX/ADX, the portable products); each flag only
// where the processor has it.
const struct {
    const char* what;
    bool ifma, adx;
} kPaths[] = {{"IFMA", true, true}, {"MULX/ADX", false, true}, {"portable", false, false}};

// Every path signs as the files do, byte for byte.
TEST(LvDsaSigCavp, SigGenWithPublishedNonce) {
    const bool ifma = lvcpu::hasIfma, adx = lvcpu::hasMulxAdx;
    struct Restore {
        bool ifma, adx;
        ~Restore() {
            lvcpu::hasIfma = ifma;
            lvcpu::hasMulxAdx = adx;
        }
    } restore{ifma, adx};
    for (const auto& path : kPaths) {
        SCOPED_TRACE(path.what);
        lvcpu::hasIfma = ifma && path.ifma;
        lvcpu::hasMulxAdx = adx && path.adx;
        for (const char* file : {"FIPS_186-2/SigGen.txt", "FIPS_186-3/SigGen.txt"}) {
            const unsigned n = forMessages(kDir + file, 1, [](const dltest::Record& r, LvDsaKeyDomain& dom,
                                                              LvHashAlgo h) {
                LvDsaPrivateKey key;
                key.setDomain(&dom);
                key.setX(unhex(r["X"]).data(), (unsigned)unhex(r["X"]).size());
                const Bytes k = unhex(r["K"]);
                Bytes nonce(2 * dom.getQ().octets() - k.size(), 0);
                nonce.insert(nonce.end(), k.begin(), k.end());
                dltest::ScriptedRbg rbg;
                rbg.queue(nonce);
                LvDsaSig sig;
                sig.setHashAlgo(h);
                sig.setPrivateKey(&key);
                sig.setRbg(&rbg);
                const Bytes dig = digestOf(h, unhex(r["Msg"]));
                Bytes out(sig.getMaxSignatureOctets());
                out.resize(sig.sign(dig.data(), (unsigned)dig.size(), out.data(), (unsigned)out.size()));
                Bytes expect = element(unhex(r["R"]));
                const Bytes es = element(unhex(r["S"]));
                expect.insert(expect.end(), es.begin(), es.end());
                EXPECT_EQ(dltest::hex(expect), dltest::hex(out)) << r.section;
                // And the signature verifies with the public key of the file.
                LvDsaPublicKey pub;
                pub.setDomain(&dom);
                pub.setY(unhex(r["Y"]).data(), (unsigned)unhex(r["Y"]).size());
                LvDsaSig ver;
                ver.setPublicKey(&pub);
                EXPECT_TRUE(ver.verify(dig.data(), (unsigned)dig.size(), out.data(), (unsigned)out.size()));
            });
            EXPECT_EQ(std::string(file).find("186-2") != std::string::npos ? 1u : 20u, n) << file;
        }
    }
}

// The nonce is the draw modulo q: the largest draw congruent to the published K
// signs as K does, and a draw that is a multiple of q is drawn again.
TEST(LvDsaSigCavp, NonceIsTheDrawModuloQ) {
    const unsigned n = forMessages(kDir + "FIPS_186-3/SigGen.txt", 1, [](const dltest::Record& r, LvDsaKeyDomain& dom,
                                                                        LvHashAlgo h) {
        LvDsaPrivateKey key;
        key.setDomain(&dom);
        key.setX(unhex(r["X"]).data(), (unsigned)unhex(r["X"]).size());
        const unsigned len = 2 * dom.getQ().octets();
        const LvN q(dom.getQ()), k(unhex(r["K"]).data(), (unsigned)unhex(r["K"]).size(), 0);
        auto draw = [len](const LvN& v) {
            Bytes b(len);
            v.asOctetString(b.data(), len, true);
            return b;
        };
        const LvN full = (LvN(1, 1) << (8 * len)) - 1u;
        const struct {
            const char* what;
            std::vector<Bytes> draws;
        } cases[] = {
            {"largest draw congruent to K", {draw((full - k) / q * q + k)}},
            {"a multiple of q first", {draw(q << (8 * dom.getQ().octets())), draw(k)}},
        };
        Bytes expect = element(unhex(r["R"]));
        const Bytes es = element(unhex(r["S"]));
        expect.insert(expect.end(), es.begin(), es.end());
        const Bytes dig = digestOf(h, unhex(r["Msg"]));
        for (const auto& c : cases) {
            dltest::ScriptedRbg rbg;
            for (const Bytes& d : c.draws) rbg.queue(d);
            LvDsaSig sig;
            sig.setHashAlgo(h);
            sig.setPrivateKey(&key);
            sig.setRbg(&rbg);
            Bytes out(sig.getMaxSignatureOctets());
            out.resize(sig.sign(dig.data(), (unsigned)dig.size(), out.data(), (unsigned)out.size()));
            EXPECT_EQ(dltest::hex(expect), dltest::hex(out)) << r.section << ", " << c.what;
            EXPECT_EQ(0u, rbg.pending()) << r.section << ", " << c.what;
        }
    });
    EXPECT_EQ(20u, n);
}

TEST(LvDsaSigCavp, SigVer) {
    for (const char* f : {"FIPS_186-2/SigVer.rsp", "FIPS_186-3/SigVer.rsp"}) {
        const unsigned n = forMessages(kDir + f, 6, [](const dltest::Record& r, LvDsaKeyDomain& dom, LvHashAlgo h) {
            LvDsaPublicKey pub;
            pub.setDomain(&dom);
            pub.setY(unhex(r["Y"]).data(), (unsigned)unhex(r["Y"]).size());
            LvDsaSig ver;
            ver.setPublicKey(&pub);
            const Bytes dig = digestOf(h, unhex(r["Msg"]));
            const Bytes rr = unhex(r["R"]), ss = unhex(r["S"]);
            const bool ok = ver.verify(dig.data(), (unsigned)dig.size(), rr.data(), (unsigned)rr.size(), ss.data(),
                                       (unsigned)ss.size());
            EXPECT_EQ(r["Result"][0] == 'P', ok) << r.section << " " << r["Result"];
        });
        EXPECT_GT(n, 5u) << f;
    }
}

TEST(LvDsaKeysCavp, KeyPairPublicValues) {
    const unsigned n =
        forMessages(kDir + "FIPS_186-3/KeyPair.rsp", 2, [](const dltest::Record& r, LvDsaKeyDomain& dom, LvHashAlgo) {
            LvZn g(dom.getG(), &dom.getP());
            g ^= LvN(unhex(r["X"]).data(), (unsigned)unhex(r["X"]).size(), 0);
            EXPECT_EQ(dltest::numhex(unhex(r["Y"])), dltest::numhex([&] {
                          Bytes b(dom.getP().octets());
                          g.asLvN().asOctetString(b.data(), (unsigned)b.size(), true);
                          return b;
                      }()));
            // A public key of the file is valid in its domain; y = 1 and y = p - 1 are not.
            LvDsaPublicKey pub;
            pub.setDomain(&dom);
            pub.setY(unhex(r["Y"]).data(), (unsigned)unhex(r["Y"]).size());
            EXPECT_TRUE(pub.isValid());
            pub.setY(LvN(1u, 1));
            EXPECT_FALSE(pub.isValid());
            pub.setY(LvN(dom.getP()) - 1u);
            EXPECT_FALSE(pub.isValid());
        });
    EXPECT_GT(n, 4u);
}

TEST(LvGFpKeyDomainCavp, Fips186_2GenerationReproducesPqgGen) {
    unsigned n = 0;
    for (const auto& r : dltest::readCavp(kDir + "FIPS_186-2/PQGGen.rsp")) {
        if (!r.has("Seed") || n >= 2) continue;
        const Bytes seed = unhex(r["Seed"]);
        LvDsaKeyDomain d;
        ASSERT_TRUE(d.generateParams(seed.data(), (unsigned)seed.size(), 160, 1024, nullptr, nullptr));
        EXPECT_EQ(LV_VALID, d.isValid());
        Bytes p(200), q(40), g(200), s(20);
        p.resize(d.getP(p.data(), (unsigned)p.size()));
        q.resize(d.getQ(q.data(), (unsigned)q.size()));
        g.resize(d.getG(g.data(), (unsigned)g.size()));
        EXPECT_EQ(dltest::numhex(unhex(r["P"])), dltest::hex(p));
        EXPECT_EQ(dltest::numhex(unhex(r["Q"])), dltest::hex(q));
        EXPECT_EQ(dltest::numhex(unhex(r["G"])), dltest::hex(g));  // h = 2
        EXPECT_EQ(std::stoul(r["c"]), d.getCounter());
        EXPECT_EQ(20u, d.getSeed(s.data(), 20));
        EXPECT_EQ(seed, s);
        ++n;
    }
    EXPECT_EQ(2u, n);
}

TEST(LvGFpKeyDomainCavp, Fips186_2ValidationOfPqgVer) {
    unsigned n = 0;
    for (const auto& r : dltest::readCavp(kDir + "FIPS_186-2/PQGVer.rsp")) {
        if (!r.has("Seed") || !r.has("Result")) continue;
        LvDsaKeyDomain d;
        const Bytes p = unhex(r["P"]), q = unhex(r["Q"]), g = unhex(r["G"]), seed = unhex(r["Seed"]);
        d.setP(p.data(), (unsigned)p.size());
        d.setQ(q.data(), (unsigned)q.size());
        d.setG(g.data(), (unsigned)g.size());
        d.setValidationParams(seed.data(), (unsigned)seed.size(), nullptr, 0);
        d.setCounter(LvConvASCII(std::to_string(std::stoul(r["c"])).c_str()));
        EXPECT_EQ(r["Result"][0] == 'P', d.validation()) << r["Result"];
        EXPECT_EQ(r["Result"][0] == 'P' ? LV_VALID : LV_INVALID, d.isValid());
        ++n;
    }
    EXPECT_EQ(5u, n);
}

TEST(LvGFpKeyDomainCavp, Fips186_3GenerationReproducesPqgGen) {
    std::map<std::string, unsigned> seen;
    unsigned n = 0;
    for (const auto& r : dltest::readCavp(kDir + "FIPS_186-3/PQGGen.txt")) {
        if (!r.has("domain_parameter_seed") || !r.has("counter") || !r.has("Q")) continue;
        const std::string& sec = r.section;
        const unsigned L = (unsigned)std::stoul(sec.substr(sec.find("L=") + 2));
        const unsigned N = (unsigned)std::stoul(sec.substr(sec.find("N=") + 2));
        // Candidates of 2048 and 3072 bits are slow under the sanitizers: the
        // 1024-bit sections and one 2048-bit one with a short search.
        if (L > 2048 || (L == 2048 && (std::stoul(r["counter"]) > 150 || n >= 6))) continue;
        if (seen[sec]++ >= 1) continue;
        Bytes seed = unhex(r["domain_parameter_seed"]);
        // The generator increments the seed before it hashes.
        for (size_t i = seed.size(); i-- > 0;)
            if (seed[i]-- != 0) break;
        std::unique_ptr<LvHash> h(lvHashCreateObject(hashOf(sec)));
        LvGFpKeyDomain d;
        d.generateGFpKeyDomain_Fips186_3(seed.data(), (int)(8 * seed.size()), (int)N, (int)L, h.get(), nullptr,
                                         nullptr);
        EXPECT_EQ(LvCryptoMech::LV_OPERATION_STATUS_OK, d.operationStatus()) << sec;
        EXPECT_STREQ("DSA domain generated.", (const char*)d.operationStatusStr());
        Bytes p(400), q(40);
        p.resize(d.getP(p.data(), (unsigned)p.size()));
        q.resize(d.getQ(q.data(), (unsigned)q.size()));
        EXPECT_EQ(dltest::numhex(unhex(r["P"])), dltest::hex(p)) << sec;
        EXPECT_EQ(dltest::numhex(unhex(r["Q"])), dltest::hex(q)) << sec;
        EXPECT_EQ(dltest::hex(unhex(r["domain_parameter_seed"])), dltest::hex(seed)) << "seed left as hashed";
        ++n;
    }
    EXPECT_GE(n, 6u);
}

}  // namespace
