// Run under valgrind's memcheck: the secret exponents of the private operations
// that take one -- the DSA nonce (drawn from a generator whose octets are
// marked undefined), the Diffie-Hellman private value, the private exponent
// of an RSA key without CRT data and the CRT data of one with them (p, q, their
// Montgomery constants, dP, dQ, the coefficient) -- are marked undefined, so that any branch or
// memory index that depends on them is reported and fails the test. The values
// the operations publish on purpose are marked defined inside the code
// (LV_CT_PUBLIC); the secret results this program compares are marked defined
// here before it compares them. The kernels are the ones the processor under
// valgrind reports (it shows no ADX: the portable products run; the AVX2
// selection of table entries runs where the processor has AVX2).
//
//   exp_ct dsa | dh | rsa   one operation, which must come out clean
//   exp_ct ecdsa            ECDSA signing on P-256, P-384, P-521 and the
//                           brainpool curves of 256, 384 and 512 bits, which
//                           must come out clean
//   exp_ct ecdh             ECDH on the brainpool curves with a secret private
//                           value, which must come out clean
//   exp_ct rsacrt           the RSA private operation by the CRT with the
//                           key's CRT data secret, and the power by the whole
//                           d (reduced by p − 1 and q − 1 on the way), which
//                           must come out clean
//   exp_ct keygen           key generation on every prime curve the library
//                           serves (signature and agreement key pairs), DSA
//                           and Diffie-Hellman key generation (full and short
//                           exponents, the TLS client's), all from a generator
//                           whose octets are secret: the private value, its
//                           multiple or power and the self-test signature must
//                           come out clean, the public element defined and
//                           right
//   exp_ct rsafinish        the RSA decryption from the masked power on, with
//                           the unmasking factor marked secret (so that the
//                           message is): unmasking, the check against the
//                           public key, the k octets and the PKCS#1 v1.5
//                           unpadding with its stand-in, for messages with 0,
//                           1, 8, 41 and 200 leading zero octets (the timing
//                           probes' classes, good and bad paddings), which
//                           must come out clean and right
//   exp_ct rsafinishleak    the same message through the general numbers
//                           (a normalised residue, octets without the
//                           leading zeros), which the checker must report
//   exp_ct leak             the variable-window power on a marked exponent,
//                           which the checker must report (a check of the check)
//   exp_ct crtleak          a division by the marked prime p, which the checker
//                           must report (the marks reach the CRT data)
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LvCpu.h"
#include "LvException.h"
#include "LvRbgHashIso18031.h"
#include "lvnumbers/lvctmarks.h"
#include "lvasym.h"
#include "lvrsaprivateop.h"
#include "lvrsaunpad.h"
#include "lvdhgfp.h"
#include "lvdsa.h"
#include "lvgeneraldh.h"
#include "lvgeneraldsa.h"
#include "lvstandarizedecckeydomains.h"

namespace {

using Bytes = std::vector<LvOctet>;

// The built-in group of the TLS DHE server: a 2048-bit prime p with a 256-bit
// prime-order subgroup.
const char* const kP =
    "1712545831761413793019604197925757782640883232403750857339329298164266713974762177880243877523872859296834461"
    "3589379932348475613503476932163166973813218698343816463289144185362912602522540494983090531497232965829536524"
    "5072698488256583114202993359222957097432675083225259667739503949192575768420387716327420441424710535098501236"
    "0588381585716266691777519349615737265619555830572700989127600651400040936587721817138831992389630937779176259"
    "0614311849642961380224851940460421710449368927252974870395873936387909672274883295377481008150475878590270591"
    "798350563488168080923804611822387520198054002990623911454389104774092183";
const char* const kQ = "63762351364972653564641699529205510489263266834182771617563631363277932854227";
const char* const kG =
    "8041367327046189302693984665026706374844608289874374425728797669509435881459140662650215832833471328470334064"
    "6285086922319994018403320461925692873519916899632796568925624847732785842080409876315696285204640695323612740"
    "4737444434499665183297937831884994374166211039599577842927081922243161092735600591383693246209977007623955404"
    "2855287138026806960470277326229482818003962004453764400995790974042663675692120758726145869061236443893509136"
    "1479424144455518481623914685414443557077856978257418568491612338873070174283718236081256998929049608412215933"
    "44499088996021883972185241854777608212592397013510086894908468466292313";

// A 2048-bit RSA test key (made for this check; e = 65537).
const char* const kRsaN =
    "bfb7279a9905a38becd9d7d3493dea45ba12cb26c433c0a11b63be1cee6d071af535ceac7fc1bc353404da3ff02df682805a975e6ba38f7a"
    "ae5a4edcaa03cf66de4e871efb689ad2482d37113c37f16592e42a72aa4c18a0a469a5a5598fa5bd297e1c2200e1c59ad84ac3a04449568f"
    "93da40b2eb635e2dd3ca9a8d540c9d209df84960606f64d892ff71142be7565681c08a086aa62fe5fa728625ddf625993b0e1bb44ed0be97"
    "88471b25f3eb755a9d762952c971358a71bf26f5cf27cda0bcda8dbb1447e536044d0f58decfb53f8bb50f49e9a1a9038cddf65062ceab23"
    "c77cf99ab46fee6431f459c631d63f056dcaccf83645f8a43adc8477a2ac3d31";
const char* const kRsaD =
    "168c980792ae061c2421ef450bb2a646733f58a3ae4f6ea86f0c9e9a2535050697b184d091ea45ea7566de0b7282dacc0e056f13b7a75ced"
    "e4bf51d299db54340391204acaee9fc9d1f17783a5c892b2616cf2cd2fd89420f8eaf02fc59bf960dec0d58043b2f51cb9b4a4291fe9b1ae"
    "60de8fde3b84cc2ea9b58528d054f77a0add32f88c92c9cad537934a2930a360fce3eb93803bd3301fd2e042764e242b8c3871a67ee370d7"
    "b1078a676831306f93766db75e49e1826fa9fbb0df4b5ed8ec27e5b74c858ba76e73f8c837fbd2e4ab0c123388d05bb26893d8d0dff41678"
    "836b793a6e2d083cdf341025711f30422f19cbc69883128aa8468d2bb0b9b9ad";

// A 2048-bit RSA test key with CRT data (made for this check; e = 65537): n,
// d, p, q and the coefficient, loaded as a key file without dP and dQ is (the
// key derives them on loading).
const char* const kCrtN =
    "0x"
    "d892f21b21a740d246a24d1801eec86ef55ebe0a2b3162f7992024b40e0093e2764c4cca4d4e55b3f727053448708e911bf46b9d5cdca5ae"
    "5ce0d1ef53f5643820dbf7d4caa9a34e8abed58d2df7367feb84a1a6ebf6bca1402c7b46b6b0b5187b8a8497fa75145208aec39b88d975df"
    "155e2b044f871552761a7d4096e36827754f7bd7b0cdda1ae89ed19e7bdb1ae6cf79cc85441d5a696ea11a02773e0558507710a4520d4c35"
    "a68d04ddb375b2ec64223cb4b637ece411e243f480f3a9fc72451069345a0a537d3d386f656099c0cbdc79a1bd4cb097995012285be28741"
    "c98d5cd580ce1cc2c5dc91a7dcf704dfd5c4ff4882d14c7c37cf36c36c367559";
const char* const kCrtD =
    "0x"
    "5424bf80d011f1eae0bb95356326d963d6dc60fc856c92357d9e51f44cce67a6a06ca39723f2eff4546daa25769198aa835072f1384f97e5"
    "873b680552baf01da8929e16e4488564f21e13cd5ed3022f301b9f4cc1b7e2f0c9849ebeca231cb12eea91fa943a21d37f811b0996615adc"
    "fa29d48fbfb04d95f4c1f4f0ffcec9bb77c5ed162310fc9d96d0bb3587c7c812534bbf82e7b9adee0aef33e11f629835be46a377384fd9a3"
    "a647fd102230c0eb28907d5a7cde5f91ba8454e4d721164731c2a49f3640fddc83f5906fb57a2f70035d656ced408fb761a871d5ee6755e8"
    "5b48aa567828f102c340301f982ed4a7662fbc6ea9f14a7391b5d4306b43aa6b";
const char* const kCrtP =
    "0x"
    "f573c8136a8c4fd9c19566d3045936147ec900e838851b608e57d1ea782f798cb22d6f6ac93b082591ac0c01873e4572dad0a8869a4165c1"
    "f9940d7a681c05924b8ad82cf82492aa8f7d6a9855382ba43243dc4008aeba507a66a3e57e961c29e915d4ada436dcd9fc78af79e09647cd"
    "2cdfb002e7d016dee7320678062ae1fb";
const char* const kCrtQ =
    "0x"
    "e1e17980cced98ed7420ad4634c7e807170902d7f44f0d31db8b178a296ff1791ecf2120cdc93b9b7f047ab8a8d11f3ed616eb69f414864c"
    "348bee206a453b5663c6e62179022546fe96c12f33cf7bb52fbfa05c03600b7650c42f8bab07e5ae0577260990609abc308503412402f249"
    "51e6f27fe65c238dccc977ace9afb9bb";
const char* const kCrtQInv =
    "0x"
    "143b049355efe484a105ee0fbd8b432b7085a74a60a69f7c09b0d396a7052c03a8466d31844a5cd51558fe8f96f4b9db6cdda69ff8826a44"
    "a8835031ec97be5ba212391ba6031696a9f122f95f67ed1c8a9185bc8493ab976ee5f472ea1f2609a70a653fefe589f5a4442c07a9fb4d92"
    "f2507c77ab7e98561b1066696ab9677f";

// The CRT test key, loaded and optimised as a signer loads it.
void loadCrtKey(LvRsaPrivateKey& priv) {
    priv.setN(kCrtN);
    priv.setE("65537");
    priv.setD(kCrtD);
    priv.setP(kCrtP);
    priv.setQ(kCrtQ);
    priv.setIQMP(kCrtQInv);
    priv.optimize();
}

Bytes unhex(const std::string& h) {
    Bytes out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back((LvOctet)std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

void markSecret(const LvN& v) { VALGRIND_MAKE_MEM_UNDEFINED(v.words(), sizeof(LvWord) * v.digits()); }
void markPublic(const LvN& v) { VALGRIND_MAKE_MEM_DEFINED(v.words(), sizeof(LvWord) * v.digits()); }

// Fails (with the checker's own report) when any octet is undefined.
bool isDefined(const void* p, size_t n) { return VALGRIND_CHECK_MEM_IS_DEFINED(p, n) == 0; }

// A seeded generator for the public parts (keys, masking, padding).
class FixedRbg : public LvRbg {
public:
    explicit FixedRbg(LvOctet tag) {
        LvOctet seed[32];
        for (int i = 0; i < 32; ++i) seed[i] = (LvOctet)(i * 29 + tag);
        inner.init(seed, sizeof seed);
    }
    void init(const LvOctet*, unsigned int) override {}
    void reinit(const LvOctet*, unsigned int) override {}
    void abort() override {}
    void fillOctets(LvOctet* dst, unsigned int len) override { inner.fillOctets(dst, len); }
    unsigned int getSeedMinOctets() const override { return 0; }
    unsigned int getSeedMaxOctets() const override { return 0; }
    unsigned int getSeedStepOctets() const override { return 1; }
    const char* getName() const override { return "fixed"; }

private:
    LvRbgHashIso18031 inner;
};

// Its octets are secret: the DSA nonce is drawn from them.
class SecretRbg : public FixedRbg {
public:
    SecretRbg() : FixedRbg(7) {}
    void fillOctets(LvOctet* dst, unsigned int len) override {
        FixedRbg::fillOctets(dst, len);
        VALGRIND_MAKE_MEM_UNDEFINED(dst, len);
    }
};

template <class Domain>
void setGroup(Domain& d) {
    d.setP(kP);
    d.setQ(kQ);
    d.setG(kG);
    d.setValidWithoutValidation();
}

int checkDsa() {
    LvDsaKeyDomain dom;
    setGroup(dom);
    FixedRbg keys(1);
    LvDsaPublicKey pub;
    LvDsaPrivateKey priv;
    generateKeyPair(pub, priv, &dom, &keys);
    SecretRbg nonces;
    LvDsaSig signer, verifier;
    signer.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    signer.setPrivateKey(&priv);
    signer.setRbg(&nonces);
    verifier.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    verifier.setPublicKey(&pub);
    for (int i = 0; i < 3; ++i) {
        const Bytes digest(32, (LvOctet)(0x31 + i));
        Bytes sig(signer.getMaxSignatureOctets());
        const unsigned n = signer.sign(digest.data(), 32, sig.data(), (unsigned)sig.size());
        // r and s are published by the code; the signature must come out defined.
        if (!isDefined(sig.data(), n)) return 2;
        if (!verifier.verify(digest.data(), 32, sig.data(), n)) return 3;
    }
    std::printf("DSA: three signatures with secret nonces checked\n");
    return 0;
}

int checkDh() {
    LvDhGFpKeyDomain dom;
    setGroup(dom);
    FixedRbg keys(2);
    LvDhGFpPublicKey pa, pb;
    LvDhGFpPrivateKey xa, xb;
    generateKeyPair(pa, xa, &dom, &keys);
    generateKeyPair(pb, xb, &dom, &keys);
    LvDhGFpSecret a, b;
    a.setPrivateKey(&xa);
    a.setPublicKey(&pb);
    b.setPrivateKey(&xb);
    b.setPublicKey(&pa);
    markSecret(xa.getX());
    a.generateSecret();
    Bytes ka(32), kb(32);
    a.deriveKey(ka.data(), 32, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    Bytes za(a.getSecretOctets());
    a.getSecret(za.data(), (unsigned)za.size());
    markPublic(xa.getX());
    // Z and the derived key are secret: marked defined only to be compared here.
    VALGRIND_MAKE_MEM_DEFINED(za.data(), za.size());
    VALGRIND_MAKE_MEM_DEFINED(ka.data(), ka.size());
    b.generateSecret();
    b.deriveKey(kb.data(), 32, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    Bytes zb(b.getSecretOctets());
    b.getSecret(zb.data(), (unsigned)zb.size());
    if (za.empty() || za != zb || ka != kb) return 2;
    std::printf("DH: shared secret and its derived key with a secret private value checked\n");
    return 0;
}

int checkRsa() {
    LvRsaPrivateKey priv;
    const Bytes n = unhex(kRsaN), d = unhex(kRsaD);
    priv.setN(n.data(), (unsigned)n.size());
    priv.setE("65537");
    priv.setD(d.data(), (unsigned)d.size());
    const LvRsaPublicKey pub(priv.getN(), priv.getE());
    FixedRbg masks(3);
    const Bytes digest(32, 0x5A);
    markSecret(priv.getD());
    std::vector<Bytes> sigs;
    for (const bool masking : {true, false}) {
        LvRsaSigPkcsV15 signer;
        signer.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
        signer.setRbg(&masks);
        signer.setOptions(masking ? LV_RSA_SIG_OPTION_MASKING : 0);
        signer.setPrivateKey(&priv);
        Bytes sig(signer.getMaxSignatureOctets());
        sig.resize(signer.sign(digest.data(), 32, sig.data(), (unsigned)sig.size()));
        // The signature is public: the code marks the power it comes from.
        if (!isDefined(sig.data(), sig.size())) return 2;
        sigs.push_back(sig);
    }
    // Decryption: the plaintext follows the masked power, not d.
    const Bytes message = {'c', 'o', 'n', 's', 't', 'a', 'n', 't'};
    LvRsaCipherPkcsV15 enc(&masks), dec(&masks);
    enc.setPublicKey(&pub);
    dec.setPrivateKey(&priv);
    Bytes cipher(enc.getMaxCipherTextOctets());
    cipher.resize(enc.encrypt(message.data(), (unsigned)message.size(), cipher.data(), (unsigned)cipher.size()));
    Bytes plain(cipher.size());
    plain.resize(dec.decrypt(cipher.data(), (unsigned)cipher.size(), plain.data(), (unsigned)plain.size()));
    markPublic(priv.getD());
    if (plain != message) return 3;
    LvRsaSigPkcsV15 verifier;
    verifier.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    verifier.setPublicKey(&pub);
    if (sigs[0] != sigs[1] || !verifier.verify(digest.data(), 32, sigs[0].data(), (unsigned)sigs[0].size()))
        return 4;
    std::printf("RSA: signatures with and without masking and a decryption with a secret d checked\n");
    return 0;
}

// The private operation by the CRT: p, q, their Montgomery constants, dP, dQ,
// the coefficient and d are marked secret once the key is loaded (its loading
// may take its time); signatures with and without masking and a decryption
// must come out clean and right.
int checkRsaCrt() {
    LvRsaPrivateKey priv;
    loadCrtKey(priv);
    if (!priv.getN().hasRsaData()) return 6;
    const LvRsaPublicKey pub(priv.getN(), priv.getE());
    const auto mark = [&priv](bool secret) {
        LvCtMarks::rsaData(priv.getN(), secret);
        for (const LvN* v : {&priv.getD(), &priv.getDMP(), &priv.getDMQ()}) LvCtMarks::number(*v, secret);
    };
    FixedRbg masks(4);
    const Bytes digest(32, 0xA5);
    mark(true);
    std::vector<Bytes> sigs;
    for (const bool masking : {true, false}) {
        LvRsaSigPkcsV15 signer;
        signer.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
        signer.setRbg(&masks);
        signer.setOptions(masking ? LV_RSA_SIG_OPTION_MASKING : 0);
        signer.setPrivateKey(&priv);
        Bytes sig(signer.getMaxSignatureOctets());
        sig.resize(signer.sign(digest.data(), 32, sig.data(), (unsigned)sig.size()));
        if (!isDefined(sig.data(), sig.size())) return 2;
        sigs.push_back(sig);
    }
    const Bytes message = {'c', 'r', 't', ' ', 'h', 'a', 'l', 'v', 'e', 's'};
    LvRsaCipherPkcsV15 enc(&masks), dec(&masks);
    enc.setPublicKey(&pub);
    dec.setPrivateKey(&priv);
    Bytes cipher(enc.getMaxCipherTextOctets());
    cipher.resize(enc.encrypt(message.data(), (unsigned)message.size(), cipher.data(), (unsigned)cipher.size()));
    Bytes plain(cipher.size());
    plain.resize(dec.decrypt(cipher.data(), (unsigned)cipher.size(), plain.data(), (unsigned)plain.size()));
    // The power by the whole d, which the CRT reduces by p − 1 and q − 1 first,
    // and the one by the key's halves.
    const LvN base = LvN(kCrtN) - 12345u;
    LvZn whole(base, priv.getN()), halves(base, priv.getN());
    whole.secretExp(priv.getD(), priv.getN().bits());
    halves.secretCrtExp(priv.getDMP(), priv.getDMQ());
    mark(false);
    VALGRIND_MAKE_MEM_DEFINED(whole.getV().getWords(), sizeof(LvWord) * whole.getWordCount());
    VALGRIND_MAKE_MEM_DEFINED(halves.getV().getWords(), sizeof(LvWord) * halves.getWordCount());
    if (!(whole == halves)) return 7;
    if (plain != message) return 3;
    LvRsaSigPkcsV15 verifier;
    verifier.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    verifier.setPublicKey(&pub);
    if (sigs[0] != sigs[1] || !verifier.verify(digest.data(), 32, sigs[0].data(), (unsigned)sigs[0].size()))
        return 4;
    std::printf("RSA CRT: signatures with and without masking, a decryption and a power by the whole d with "
                "secret CRT data checked\n");
    return 0;
}

// ECDSA on one curve: the private key is marked secret once it is set and the
// nonce octets come from the secret generator; the signatures must come out
// defined (r and s are published by the code) and verify.
int checkEcdsaOn(const LvGeneralDsaKeyDomain* dom, const char* name) {
    FixedRbg keys(5);
    LvGeneralDsaPublicKey pub;
    LvGeneralDsaPrivateKey priv;
    generateKeyPair(pub, priv, dom, &keys);
    SecretRbg nonces;
    LvGeneralDsaSig signer, verifier;
    signer.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    signer.setPrivateKey(&priv);
    signer.setRbg(&nonces);
    verifier.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    verifier.setPublicKey(&pub);
    markSecret(priv.getLogH());
    for (int i = 0; i < 2; ++i) {
        const Bytes digest(32, (LvOctet)(0x41 + i));
        Bytes sig(signer.getMaxSignatureOctets());
        const unsigned n = signer.sign(digest.data(), 32, sig.data(), (unsigned)sig.size());
        if (!isDefined(sig.data(), n)) return 2;
        markPublic(priv.getLogH());
        if (!verifier.verify(digest.data(), 32, sig.data(), n)) return 3;
        markSecret(priv.getLogH());
    }
    markPublic(priv.getLogH());
    std::printf("ECDSA %s: two signatures with a secret key and secret nonces checked\n", name);
    return 0;
}

int checkEcdsa() {
    const struct {
        const LvGeneralDsaKeyDomain* dom;
        const char* name;
    } curves[] = {{&LV_ECC_KEY_DOMAIN_FIPS186_P256, "P-256"},
                  {&LV_ECC_KEY_DOMAIN_FIPS186_P384, "P-384"},
                  {&LV_ECC_KEY_DOMAIN_FIPS186_P521, "P-521"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P256R1, "brainpoolP256r1"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P384R1, "brainpoolP384r1"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P512R1, "brainpoolP512r1"}};
    for (const auto& c : curves)
        if (int rc = checkEcdsaOn(c.dom, c.name)) return rc;
    return 0;
}

// ECDH on one curve, marked as the Diffie-Hellman check: one side's private
// value is secret while it computes the shared point, its x (Z) and the
// derived key; the other side, unmarked, must get the same.
int checkEcdhOn(const LvGeneralDsaKeyDomain* dom, const char* name) {
    FixedRbg keys(6);
    LvGeneralDsaPublicKey pa, pb;
    LvGeneralDsaPrivateKey xa, xb;
    generateKeyPair(pa, xa, dom, &keys);
    generateKeyPair(pb, xb, dom, &keys);
    LvGeneralDhSecret a, b;
    a.setPrivateKey(&xa);
    a.setPublicKey(&pb);
    b.setPrivateKey(&xb);
    b.setPublicKey(&pa);
    markSecret(xa.getLogH());
    a.generateSecret();
    Bytes ka(32), kb(32);
    Bytes za(a.getSecretOctets());
    a.getSecret(za.data(), (unsigned)za.size());
    a.deriveKey(ka.data(), 32, nullptr, 0, za.data(), (unsigned)za.size());
    markPublic(xa.getLogH());
    // Z and the derived key are secret: marked defined only to be compared here.
    VALGRIND_MAKE_MEM_DEFINED(za.data(), za.size());
    VALGRIND_MAKE_MEM_DEFINED(ka.data(), ka.size());
    b.generateSecret();
    Bytes zb(b.getSecretOctets());
    b.getSecret(zb.data(), (unsigned)zb.size());
    b.deriveKey(kb.data(), 32, nullptr, 0, zb.data(), (unsigned)zb.size());
    if (za.empty() || za != zb || ka != kb) return 2;
    std::printf("ECDH %s: shared secret and its derived key with a secret private value checked\n", name);
    return 0;
}

int checkEcdh() {
    const struct {
        const LvGeneralDsaKeyDomain* dom;
        const char* name;
    } curves[] = {{&LV_ECC_KEY_DOMAIN_FIPS186_P256, "P-256"},
                  {&LV_ECC_KEY_DOMAIN_FIPS186_P384, "P-384"},
                  {&LV_ECC_KEY_DOMAIN_FIPS186_P521, "P-521"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P256R1, "brainpoolP256r1"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P384T1, "brainpoolP384t1"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P512R1, "brainpoolP512r1"}};
    for (const auto& c : curves)
        if (int rc = checkEcdhOn(c.dom, c.name)) return rc;
    return 0;
}

// Key generation on one curve from secret draws: the private value is
// secret from its draw on; the public point (published by the code) must come
// out defined and equal d·G, computed here once d is marked defined.
int checkKeygenOn(const LvGeneralDsaKeyDomain* dom, const char* name) {
    const LvGroup* g = dom->getGroup();
    for (const bool agreement : {false, true}) {
        SecretRbg draws;
        LvGeneralDsaPublicKey pub;
        LvGeneralDsaPrivateKey priv;
        if (agreement)
            generateAgreementKeyPair(pub, priv, dom, &draws);
        else
            generateKeyPair(pub, priv, dom, &draws);
        Bytes q(g->getOctetStringEncodingLen(pub.getH()));
        q.resize(pub.getH(q.data(), (unsigned)q.size()));
        if (q.empty() || !isDefined(q.data(), q.size())) return 2;
        markPublic(priv.getLogH());
        const LvN& d = priv.getLogH();
        if (d < 2u || d > LvN(dom->getGenOrder()) - 2u) return 3;
        std::unique_ptr<LvGroupElem> m(g->createMultiplePublic(d, dom->getGen()));
        if (!g->eq(m.get(), pub.getH())) return 4;
    }
    std::printf("key generation %s: signature and agreement key pairs from secret draws checked\n", name);
    return 0;
}

int checkKeygen() {
    const struct {
        const LvGeneralDsaKeyDomain* dom;
        const char* name;
    } curves[] = {{&LV_ECC_KEY_DOMAIN_FIPS186_P192, "P-192"},
                  {&LV_ECC_KEY_DOMAIN_FIPS186_P224, "P-224"},
                  {&LV_ECC_KEY_DOMAIN_FIPS186_P256, "P-256"},
                  {&LV_ECC_KEY_DOMAIN_FIPS186_P384, "P-384"},
                  {&LV_ECC_KEY_DOMAIN_FIPS186_P521, "P-521"},
                  {&LV_ECC_KEY_DOMAIN_SECP112_R1, "secp112r1"},
                  {&LV_ECC_KEY_DOMAIN_SECP112_R2, "secp112r2"},
                  {&LV_ECC_KEY_DOMAIN_SECP128_R1, "secp128r1"},
                  {&LV_ECC_KEY_DOMAIN_SECP128_R2, "secp128r2"},
                  {&LV_ECC_KEY_DOMAIN_SECP160_K1, "secp160k1"},
                  {&LV_ECC_KEY_DOMAIN_SECP160_R1, "secp160r1"},
                  {&LV_ECC_KEY_DOMAIN_SECP160_R2, "secp160r2"},
                  {&LV_ECC_KEY_DOMAIN_SECP192_K1, "secp192k1"},
                  {&LV_ECC_KEY_DOMAIN_SECP224_K1, "secp224k1"},
                  {&LV_ECC_KEY_DOMAIN_SECP256_K1, "secp256k1"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P160R1, "brainpoolP160r1"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P192T1, "brainpoolP192t1"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P224R1, "brainpoolP224r1"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P256R1, "brainpoolP256r1"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P320T1, "brainpoolP320t1"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P384R1, "brainpoolP384r1"},
                  {&LV_ECC_KEY_DOMAIN_BRAINPOOL_P512T1, "brainpoolP512t1"}};
    for (const auto& c : curves)
        if (int rc = checkKeygenOn(c.dom, c.name)) return rc;

    // DSA: x drawn secret, y = g^x and the self-test signature (its nonce
    // secret too) inside.
    {
        LvDsaKeyDomain dom;
        setGroup(dom);
        SecretRbg draws;
        LvDsaPublicKey pub;
        LvDsaPrivateKey priv;
        generateKeyPair(pub, priv, &dom, &draws);
        if (!isDefined(pub.getY().words(), sizeof(LvWord) * pub.getY().digits())) return 6;
        markPublic(priv.getX());
        LvZn y(LvN(kG), &dom.getP());
        y.windowExp(priv.getX());
        if (!(y.asLvN() == pub.getY())) return 7;
        std::printf("DSA key generation from secret draws checked\n");
    }
    // Diffie-Hellman: the exponent reduced modulo q, and a short one.
    for (const unsigned bits : {0u, 224u}) {
        LvDhGFpKeyDomain dom;
        setGroup(dom);
        SecretRbg draws;
        LvDhGFpPublicKey pub;
        LvDhGFpPrivateKey priv;
        generateKeyPair(pub, priv, &dom, &draws, bits);
        if (!isDefined(pub.getY().words(), sizeof(LvWord) * pub.getY().digits())) return 8;
        markPublic(priv.getX());
        if (bits && priv.getX().bits() > bits) return 9;
        LvZn y(LvN(kG), &dom.getP());
        y.windowExp(priv.getX());
        if (!(y.asLvN() == pub.getY())) return 9;
        std::printf("DH key generation (%u-bit exponent) from secret draws checked\n", bits ? bits : 256u);
    }
    // The TLS client's key pair.
    {
        const LvN p(kP), gen(kG);
        Bytes po(p.octets()), go(gen.octets());
        p.asOctetString(po.data(), (unsigned)po.size(), true);
        gen.asOctetString(go.data(), (unsigned)go.size(), true);
        LvDhGFpSecret_CTLSV1 client;
        client.setP(po.data(), (unsigned)po.size());
        client.setG(go.data(), (unsigned)go.size());
        SecretRbg draws;
        LvDhGFpPublicKey_CTLSV1 yc;
        client.generateKeyPair(yc, &draws);
        Bytes enc(po.size());
        enc.resize(client.getClientPublicKey(enc.data(), (unsigned)enc.size()));
        if (enc.empty() || !isDefined(enc.data(), enc.size())) return 10;
        std::printf("TLS client Diffie-Hellman key generation from secret draws checked\n");
    }
    return 0;
}

// The variable-window power follows its exponent: the checker must say so.
int checkLeakIsSeen() {
    const LvModulus p(kP, LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY);
    LvZn z(LvN(kG), p);
    const LvN e(kQ);
    markSecret(e);
    z.windowExp(e);
    markPublic(e);
    VALGRIND_MAKE_MEM_DEFINED(z.getV().getWords(), sizeof(LvWord) * z.getWordCount());
    std::printf("variable-window power run on a secret exponent\n");
    return 0;
}

// The CRT data are marked where the private operation reads them: the old
// reduction of the base by a division by p must be reported.
int checkCrtLeakIsSeen() {
    LvRsaPrivateKey priv;
    loadCrtKey(priv);
    LvCtMarks::rsaData(priv.getN(), true);
    LvN x = LvN(kCrtN) - 12345u;
    x %= *priv.getN().getRsaP();
    LvCtMarks::rsaData(priv.getN(), false);
    VALGRIND_MAKE_MEM_DEFINED(x.words(), sizeof(LvWord) * x.digits());
    std::printf("division by a secret prime run\n");
    return 0;
}

// A CRT key, a message of k octets with `zeros` leading zero octets (a type
// 2 block with a 48-octet message when zeros is 1), its ciphertext, and the
// private operation's power of the masked input; the unmasking factor (as
// the number the decryption hands over) is marked secret from there on, so
// that every value derived from it -- the message -- is.
struct FinishCase {
    LvRsaPrivateKey priv;
    Bytes message;
    LvN x;
    LvZn s, b;
    LvN bv;
    unsigned k = 0;
    FinishCase(unsigned zeros, FixedRbg& rbg) {
        loadCrtKey(priv);
        k = priv.getKeyOctets();
        message.assign(k, 0);
        rbg.fillOctets(message.data() + zeros, k - zeros);
        for (unsigned i = zeros; i < k; ++i) message[i] |= 1;  // no zero octet after the leading ones
        message[zeros] = zeros == 0 ? 0x42 : message[zeros];  // below n's first octet
        if (zeros == 1) {
            message[1] = 2;
            message[k - 49] = 0;
        }
        const LvRsaPublicKey pub(priv.getN(), priv.getE());
        LvRsaCipher enc;
        enc.setPublicKey(&pub);
        Bytes c(k);
        enc.encrypt(message.data(), k, c.data(), k);
        x = LvN(c.data(), k, 0);
        LvZn a;
        priv.takeMask(&rbg, a, b);
        s = lvrsa_detail::privatePower(priv, LvZn(x, priv.getN()) * a);
        bv = b.asLvN();
        VALGRIND_MAKE_MEM_UNDEFINED(b.getV().getWords(), sizeof(LvWord) * b.getWordCount());
        markSecret(bv);
    }
};

int checkRsaFinish() {
    FixedRbg rbg(9);
    for (const unsigned zeros : {0u, 1u, 8u, 41u, 200u}) {
        FinishCase f(zeros, rbg);
        Bytes out(f.k);
        if (!lvrsa_detail::finishPrivateFixed(f.priv, f.s, f.bv, f.x, out.data(), f.k)) return 2;
        Bytes fallback(48, 0x3C), chosen(48);
        const unsigned taken = lvRsaPkcs1UnpadOrFallback(out.data(), f.k, 48, fallback.data(), chosen.data());
        Bytes answered(48);
        const unsigned same = lvRsaLengthOrFallback(chosen.data(), taken & 48, 48, fallback.data(), answered.data());
        VALGRIND_MAKE_MEM_DEFINED(out.data(), out.size());
        VALGRIND_MAKE_MEM_DEFINED(chosen.data(), chosen.size());
        VALGRIND_MAKE_MEM_DEFINED(answered.data(), answered.size());
        VALGRIND_MAKE_MEM_DEFINED(&taken, sizeof taken);
        VALGRIND_MAKE_MEM_DEFINED(&same, sizeof same);
        VALGRIND_MAKE_MEM_DEFINED(f.b.getV().getWords(), sizeof(LvWord) * f.b.getWordCount());
        markPublic(f.bv);
        if (out != f.message) return 3;
        const bool good = zeros == 1;
        if (taken != (good ? ~0u : 0u) || same != taken) return 4;
        if (chosen != (good ? Bytes(f.message.end() - 48, f.message.end()) : fallback) || answered != chosen)
            return 4;
    }
    std::printf("RSA decryption from the masked power on: messages with 0, 1, 8, 41 and 200 leading zero "
                "octets, unpadded with a stand-in, checked\n");
    return 0;
}

// The message of 200 leading zero octets through the residue's product and
// the number's octet conversion: the checker must report their branches on
// its length.
int checkRsaFinishLeakIsSeen() {
    FixedRbg rbg(9);
    FinishCase f(200, rbg);
    const LvZn m = f.s * f.b;
    Bytes out(f.k);
    m.asLvN().asOctetString(out.data(), f.k, true);
    VALGRIND_MAKE_MEM_DEFINED(out.data(), out.size());
    std::printf("message converted through the general numbers\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr, "exp_ct: run it under valgrind; the marks do nothing without it\n");
        return 2;
    }
    const std::string what = argc > 1 ? argv[1] : "";
    std::printf("kernels: %s\n", lvcpu::describe().c_str());
    try {
        if (what == "dsa") return checkDsa();
        if (what == "dh") return checkDh();
        if (what == "ecdsa") return checkEcdsa();
        if (what == "ecdh") return checkEcdh();
        if (what == "rsa") return checkRsa();
        if (what == "rsacrt") return checkRsaCrt();
        if (what == "keygen") return checkKeygen();
        if (what == "rsafinish") return checkRsaFinish();
        if (what == "rsafinishleak") return checkRsaFinishLeakIsSeen();
        if (what == "leak") return checkLeakIsSeen();
        if (what == "crtleak") return checkCrtLeakIsSeen();
    } catch (const LvException& e) {
        std::fprintf(stderr, "exp_ct %s: %s\n", what.c_str(), e.what());
        return 5;
    }
    std::fprintf(stderr, "usage: exp_ct dsa | dh | ecdsa | ecdh | rsa | rsacrt | rsafinish | keygen | leak | crtleak | rsafinishleak\n");
    return 2;
}
