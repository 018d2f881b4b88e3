// ECDSA against the FIPS 186-2/186-3 CAVP files (KeyPair, PKV, SigGen with the
// published k, SigVer) on prime and binary curves, and RFC 6979 A.2.
#include "ecdsa_testutil.h"

#include <gtest/gtest.h>

#include <set>

using dltest::Bytes;
using dltest::unhex;

namespace {

// The sub-path is appended with no separator, so vectorsRoot() has to end in one. The file names
// below are joined to kDir in the same way.
const std::string kDir = dltest::vectorsRoot() + "asymmetric/ECDSA/";

// "P-256,SHA-256" -> curve and hash.
bool parseSection(const std::string& full, const ectest::NamedCurve*& c, LvHashAlgo& h) {
    // Drops whatever follows a '|'. Without one, find gives npos and substr keeps the whole
    // string; the comma split below relies on the same rule.
    const std::string sec = full.substr(0, full.find('|'));
    const size_t comma = sec.find(',');
    const std::string name = sec.substr(0, comma);
    c = ectest::findCurve(name == "K-256" ? "secp256k1" : name);
    // A section without a comma names no hash and yields 0. The SigGen and SigVer tests replace
    // that 0 with SHA-1 before they hash anything.
    h = comma == std::string::npos ? (LvHashAlgo)0 : ectest::hashByName(sec.substr(comma + 1));
    // Both outputs are set on every path, so the caller may pass them uninitialised. An unknown
    // curve leaves c null and returns false, but h is still written.
    return c != nullptr;
}

// k as the 2·len(n) octets the signer draws (k < n, so k mod n = k).
Bytes nonceOctets(const LvGeneralDsaKeyDomain* d, const Bytes& k) {
    // For P-256 the order has 32 octets, so k becomes a 64-octet value whose upper half is zero.
    // The reduction then gives back exactly the published k.
    return ectest::pad(k, 2 * d->getGenOrder().octets());
}

// Makes a signature reproducible by queueing the nonce as the signer's random input. The queue
// must be filled before sign() draws from it. The key and the generator are declared before sig
// and so outlive it, as it is given pointers to them.
Bytes signWithK(const LvGeneralDsaKeyDomain* d, const Bytes& priv, const Bytes& digest, const Bytes& k) {
    LvGeneralDsaPrivateKey key;
    key.setDomain(d);
    key.setLogH(priv.data(), (unsigned)priv.size());
    dltest::ScriptedRbg rbg;
    rbg.queue(nonceOctets(d, k));
    LvGeneralDsaSig sig;
    sig.setPrivateKey(&key);
    sig.setRbg(&rbg);
    Bytes out(sig.getMaxSignatureOctets());
    // The encoded length varies with the leading bits of r and s, so the buffer starts at the
    // maximum and is cut to the length that sign() returns.
    out.resize(sig.sign(digest.data(), (unsigned)digest.size(), out.data(), (unsigned)out.size()));
    return out;
}

// r ‖ s elements of published values.
Bytes elements(const Bytes& r, const Bytes& s) {
    // Builds two DER INTEGERs back to back, with no SEQUENCE around them. This is the form that
    // sign() is compared with and that the joined verify() call takes.
    Bytes out;
    for (const Bytes* v : {&r, &s}) {
        Bytes c = ectest::pad(*v, 0);
        // A zero value can come out empty here, but an INTEGER needs at least one content octet.
        if (c.empty()) c.push_back(0);
        // DER integers are signed, so a set top bit would read as negative. A 32-octet value
        // starting with EF becomes 02 21 00 EF..., while one starting with 61 stays 02 20 61...
        if (c[0] & 0x80) c.insert(c.begin(), 0);
        out.push_back(0x02);
        // Lengths from 128 up need the long form. A single length octet follows 0x81, so this
        // holds for values of up to 255 octets.
        if (c.size() >= 128) out.push_back(0x81);
        out.push_back((uint8_t)c.size());
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// Every curve/hash section of a file, with at most perSection records each.
template <typename F>
unsigned forSections(const std::string& file, unsigned perSection, F f) {
    // Counts by the full section string, including any part after '|' that parseSection drops.
    // Sections differing only there each get their own quota.
    std::map<std::string, unsigned> seen;
    unsigned run = 0;
    for (const auto& r : dltest::readCavp(file)) {
        const ectest::NamedCurve* c;
        LvHashAlgo h;
        if (!parseSection(r.section, c, h)) continue;
        // The 409- and 571-bit binary curves are slow under the sanitizers: one record each.
        const std::string name = c->cavp;
        const bool large = (name[0] == 'K' || name[0] == 'B') && (name.find("409") != std::string::npos ||
                                                                 name.find("571") != std::string::npos);
        // The old count is compared, so with perSection 2 the records seen at 0 and 1 run and the
        // one seen at 2 is skipped. Records of unknown curves never get this far and use up no
        // quota.
        if (seen[r.section]++ >= (large ? 1u : perSection)) continue;
        f(r, c, h);
        // Counts records handed to f, including those from which f returns early.
        ++run;
    }
    return run;
}

// With the nonce fixed, the signature is fully determined, so it is compared octet for octet and
// not merely verified. Verifying it with the published point then also ties d to Q.
TEST(LvGeneralDsaSigCavp, SigGenWithPublishedNonce) {
    for (const char* v : {"FIPS_186-2/SigGen.txt", "FIPS_186-3/SigGen.txt"}) {
        const unsigned n = forSections(kDir + v, 2, [](const dltest::Record& r, const ectest::NamedCurve* c,
                                                        LvHashAlgo h) {
            if (h == 0) h = LV_HASH_DHF_ALGO_SHA1;  // 186-2 files are SHA-1 only
            const Bytes dig = ectest::digest(h, unhex(r["Msg"]));
            const Bytes sig = signWithK(c->domain, unhex(r["d"]), dig, unhex(r["k"]));
            EXPECT_EQ(dltest::hex(elements(unhex(r["R"]), unhex(r["S"]))), dltest::hex(sig)) << r.section;
            LvGeneralDsaPublicKey pub;
            pub.setDomain(c->domain);
            const Bytes q = ectest::uncompressed(c->domain, unhex(r["Qx"]), unhex(r["Qy"]));
            pub.setH(q.data(), (unsigned)q.size());
            LvGeneralDsaSig ver;
            ver.setPublicKey(&pub);
            EXPECT_TRUE(ver.verify(dig.data(), (unsigned)dig.size(), sig.data(), (unsigned)sig.size()));
        });
        // An exact count is needed because forSections passes over unknown curves silently. With
        // one section for each of the fifteen FIPS 186-2 curves, eleven give two records and the
        // four large ones give one: 22 + 4 = 26. The other figure is five times that.
        EXPECT_EQ(std::string(v).find("186-2") != std::string::npos ? 26u : 130u, n) << v;
    }
}

TEST(LvGeneralDsaSigCavp, SigVer) {
    for (const char* v : {"FIPS_186-2/SigVer.rsp", "FIPS_186-3/SigVer.rsp"}) {
        const unsigned n = forSections(kDir + v, 3, [](const dltest::Record& r, const ectest::NamedCurve* c,
                                                        LvHashAlgo h) {
            if (h == 0) h = LV_HASH_DHF_ALGO_SHA1;  // 186-2 files are SHA-1 only
            const Bytes dig = ectest::digest(h, unhex(r["Msg"]));
            const bool expect = r["Result"][0] == 'P';
            LvGeneralDsaPublicKey pub;
            pub.setDomain(c->domain);
            const Bytes q = ectest::uncompressed(c->domain, unhex(r["Qx"]), unhex(r["Qy"]));
            bool ok;
            try {
                // Decoding stays inside the try because a refused point is a valid outcome for a
                // record that expects failure.
                pub.setH(q.data(), (unsigned)q.size());
                LvGeneralDsaSig ver;
                ver.setPublicKey(&pub);
                const Bytes rr = unhex(r["R"]), ss = unhex(r["S"]);
                ok = ver.verify(dig.data(), (unsigned)dig.size(), rr.data(), (unsigned)rr.size(), ss.data(),
                                (unsigned)ss.size());
                if (c->cavp[0] == 'P') {  // the split form once per prime-curve record
                    // The joined encoding must lead to the same verdict as the separate r and s,
                    // whether that verdict is acceptance or refusal.
                    const Bytes sig = elements(rr, ss);
                    EXPECT_EQ(ok, ver.verify(dig.data(), (unsigned)dig.size(), sig.data(), (unsigned)sig.size()));
                }
            } catch (const LvException&) {
                ok = false;  // a public point off the curve is refused on decoding
            }
            EXPECT_EQ(expect, ok) << r.section << " " << r["Result"];
        });
        EXPECT_GT(n, 30u);
    }
}

TEST(LvGeneralDsaKeysCavp, KeyPairFromPrivateScalar) {
    for (const char* v : {"FIPS_186-2/KeyPair.rsp", "FIPS_186-3/KeyPair.rsp"}) {
        const unsigned n = forSections(kDir + v, 2, [](const dltest::Record& r, const ectest::NamedCurve* c,
                                                        LvHashAlgo) {
            // Such a record has already used one of its section's two places and still counts in
            // n.
            if (!r.has("d")) return;  // "N = 10" of the section
            const Bytes d = unhex(r["d"]);
            const LvGroup* g = c->domain->getGroup();
            // Computes d·G directly through the group, without the key classes. The caller owns
            // the new element, hence the unique_ptr.
            std::unique_ptr<LvGroupElem> Q(g->createMultiple(LvN(d.data(), (unsigned)d.size(), 0), c->domain->getGen()));
            Bytes enc(g->getOctetStringEncodingLen(Q.get()));
            g->asOctetString(Q.get(), enc.data(), (unsigned)enc.size());
            EXPECT_EQ(dltest::hex(ectest::uncompressed(c->domain, unhex(r["Qx"]), unhex(r["Qy"]))), dltest::hex(enc))
                << r.section;
        });
        EXPECT_GT(n, 10u);
    }
}

TEST(LvGeneralDsaKeysCavp, PublicKeyValidation) {
    for (const char* v : {"FIPS_186-2/PKV.rsp", "FIPS_186-3/PKV.rsp"}) {
        const unsigned n = forSections(kDir + v, 100, [](const dltest::Record& r, const ectest::NamedCurve* c,
                                                          LvHashAlgo) {
            const bool expect = r["Result"][0] == 'P';
            bool ok;
            try {
                LvGeneralDsaPublicKey pub;
                pub.setDomain(c->domain);
                // The generator's encoding serves as the reference length, since uncompressed
                // points of one curve all have the same size.
                const Bytes q = ectest::uncompressed(c->domain, unhex(r["Qx"]), unhex(r["Qy"]));
                // A coordinate longer than the field cannot be encoded: out of range.
                if (q.size() != c->domain->getGroup()->getOctetStringEncodingLen(c->domain->getGen())) {
                    ok = false;
                } else {
                    pub.setH(q.data(), (unsigned)q.size());
                    // Decoding alone is not enough here: isValid() also has to accept the point.
                    // An exception from setH() counts as a refusal too.
                    ok = pub.isValid();
                }
            } catch (const LvException&) {
                ok = false;
            }
            EXPECT_EQ(expect, ok) << r.section << " " << r["Qx"] << " " << r["Result"];
        });
        EXPECT_GT(n, 50u);
    }
}

// secp256k1 signatures (without their nonces): every one verifies, none after a
// change of the digest.
TEST(LvGeneralDsaSigCavp, Secp256k1Signatures) {
    const unsigned n = forSections(kDir + "SECP256K1/SigGen.txt", 3, [](const dltest::Record& r,
                                                                        const ectest::NamedCurve* c, LvHashAlgo h) {
        Bytes dig = ectest::digest(h, unhex(r["Msg"]));
        LvGeneralDsaPublicKey pub;
        pub.setDomain(c->domain);
        const Bytes q = ectest::uncompressed(c->domain, unhex(r["Qx"]), unhex(r["Qy"]));
        pub.setH(q.data(), (unsigned)q.size());
        LvGeneralDsaSig v;
        v.setPublicKey(&pub);
        const Bytes sig = elements(unhex(r["R"]), unhex(r["S"]));
        EXPECT_TRUE(v.verify(dig.data(), (unsigned)dig.size(), sig.data(), (unsigned)sig.size())) << r.section;
        // A digest longer than the order is cut to its leftmost bits. With SHA-512 on this 256-bit
        // curve the last 32 octets are ignored, so a flip there would leave the signature valid.
        dig[0] ^= 1;  // the leftmost bits are the ones used
        EXPECT_FALSE(v.verify(dig.data(), (unsigned)dig.size(), sig.data(), (unsigned)sig.size())) << r.section;
    });
    EXPECT_GE(n, 9u);
}

// RFC 6979 A.2.5 (P-256) and A.2.6 (P-384): "sample" and "test" with SHA-256 / SHA-512 / SHA-384,
// signed with the deterministic k of the RFC.
struct Rfc6979Case {
    // Points to a library domain object that the case does not own. The numbers below are
    // big-endian hex strings, decoded only when the case runs: x is the private key, k the nonce,
    // r and s the expected result.
    const LvGeneralDsaKeyDomain* domain;
    const char* x;
    const char* msg;
    LvHashAlgo hash;
    const char* k;
    const char* r;
    const char* s;
};

TEST(LvGeneralDsaSigRfc6979, AppendixA2Signatures) {
    const char* x256 = "C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721";
    const char* x384 =
        "6B9D3DAD2E1B8C1C05B19875B6659F4DE23C3B667BF297BA9AA47740787137D896D5724E4C70A825F872C9EA60D2EDF5";
    // On P-256 the cases cover a digest as long as the order (SHA-256), a longer one that is
    // truncated (SHA-512) and a shorter one of 20 octets (SHA-1).
    const Rfc6979Case cases[] = {
        {&LV_ECC_KEY_DOMAIN_FIPS186_P256, x256, "sample", LV_HASH_DHF_ALGO_SHA256,
         "A6E3C57DD01ABE90086538398355DD4C3B17AA873382B0F24D6129493D8AAD60",
         "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716",
         "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8"},
        {&LV_ECC_KEY_DOMAIN_FIPS186_P256, x256, "test", LV_HASH_DHF_ALGO_SHA512,
         "6915D11632ACA3C40D5D51C08DAF9C555933819548784480E93499000D9F0B7F",
         "461D93F31B6540894788FD206C07CFA0CC35F46FA3C91816FFF1040AD1581A04",
         "39AF9F15DE0DB8D97E72719C74820D304CE5226E32DEDAE67519E840D1194E55"},
        {&LV_ECC_KEY_DOMAIN_FIPS186_P256, x256, "sample", LV_HASH_DHF_ALGO_SHA1,
         "882905F1227FD620FBF2ABF21244F0BA83D0DC3A9103DBBEE43A1FB858109DB4",
         "61340C88C3AAEBEB4F6D667F672CA9759A6CCAA9FA8811313039EE4A35471D32",
         "6D7F147DAC089441BB2E2FE8F7A3FA264B9C475098FDCF6E00D7C996E1B8B7EB"},
        {&LV_ECC_KEY_DOMAIN_FIPS186_P384, x384, "sample", LV_HASH_DHF_ALGO_SHA384,
         "94ED910D1A099DAD3254E9242AE85ABDE4BA15168EAF0CA87A555FD56D10FBCA2907E3E83BA95368623B8C4686915CF9",
         "94EDBB92A5ECB8AAD4736E56C691916B3F88140666CE9FA73D64C4EA95AD133C81A648152E44ACF96E36DD1E80FABE46",
         "99EF4AEB15F178CEA1FE40DB2603138F130E740A19624526203B6351D0A3A94FA329C145786E679E7B82C71A38628AC8"},
    };
    for (const auto& c : cases) {
        // The named copy lets begin() and end() below come from the same string object.
        const std::string m = c.msg;
        const Bytes dig = ectest::digest(c.hash, Bytes(m.begin(), m.end()));
        const Bytes sig = signWithK(c.domain, unhex(c.x), dig, unhex(c.k));
        // Any deviation in the nonce, the digest truncation or the encoding changes these octets,
        // so equality checks the whole signing path.
        EXPECT_EQ(dltest::hex(elements(unhex(c.r), unhex(c.s))), dltest::hex(sig)) << c.msg;
    }
}

}  // namespace
