// The RSA card-side keys against a scripted card driver and the openssl
// command line: key files in both layouts, card signatures with the
// retries of a card that refuses a DigestInfo, the software fallback byte
// for byte against openssl, decryption, unreliable readers and deletion.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MemFile.h"
#include "libfmtasn/libx509/rsaprkey.h"
#include "pkcs15_dirfile_util.h"
#include "pkcs15_fakecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15app.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libx509/ecdomain.h"
#include "scpkcs15dsakeyobject.h"
#include "scpkcs15eckeyobject.h"
#include "scpkcs15keyobject.h"
#include "scpkcs15rsaprvkeyobject.h"
#include "scpkcs15rsapubkeyobject.h"

namespace {

using suitetest::Bytes;
using Path = p15test::FakeCard::Path;

// The key path is this directory plus one more identifier, 4B01, which is why the tests pass a
// length of 3 to SetPath. In the logged commands the same identifier appears as 4B01 or, in SIGN
// lines, in decimal as 19201.
const Path kDir = {0x3F00, 0x5015};
const Path kKeyPath = {0x3F00, 0x5015, 0x4B01};

// An RSA key made by openssl, in the encodings the tests hand around.
struct OsslKey {
    // The openssl helpers below run inside this directory and name k.pem and pub.pem without a
    // path, so it has to stay alive as long as the key is used. Holding it through a pointer lets
    // makeKey return the struct by value without copying the directory object.
    std::unique_ptr<suitetest::ScratchDir> dir;
    Bytes pkcs1;  // RSAPrivateKey
    Bytes spki;   // SubjectPublicKeyInfo
    Bytes rsaPub; // RSAPublicKey
    // Null when generation failed or k.pem could not be read. The fixtures assert on it in SetUp,
    // so a test body can count on a usable key.
    EVP_PKEY* pkey = nullptr;
    // Length of the modulus in octets: 2048 bits give 256. It is also the length of a signature
    // and of a raw block, and it stays 0 when generation failed.
    unsigned int k = 0;
};

// One key is generated once and then converted, so that the three DER encodings, the PEM files and
// the in-memory pkey describe the same numbers. Tests compare results obtained from one form with
// results from another, which works only because of that.
OsslKey makeKey(int bits)
{
    OsslKey key;
    key.dir.reset(new suitetest::ScratchDir);
    const suitetest::ScratchDir& d = *key.dir;
    // The commands are joined with &&, so the first that fails ends the chain and makes the run
    // fail as a whole. k.pem and pub.pem are not temporary: osslPkeyutl and osslVerifies use them
    // later as their key arguments.
    const std::string gen = "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
                            " -out k.pem && openssl rsa -in k.pem -traditional -outform DER -out k1.der && "
                            "openssl pkey -in k.pem -pubout -out pub.pem && "
                            "openssl pkey -in k.pem -pubout -outform DER -out spki.der && "
                            "openssl rsa -in k.pem -RSAPublicKey_out -outform DER -out rsapub.der";
    // A failed run returns the struct with a null pkey, k equal to 0 and empty encodings. Nothing
    // is reported here; the assertion in the fixture turns it into a readable message.
    if (!suitetest::run(d, gen))
        return key;
    key.pkcs1 = suitetest::readFile(d.file("k1.der"));
    key.spki = suitetest::readFile(d.file("spki.der"));
    key.rsaPub = suitetest::readFile(d.file("rsapub.der"));
    FILE* f = std::fopen(d.file("k.pem").c_str(), "r");
    if (f != nullptr) {
        key.pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
    }
    key.k = static_cast<unsigned int>(bits / 8);
    return key;
}

// One key per size for the whole program: generation is slow.
const OsslKey& key2048()
{
    // The local static is initialised on the first call and shared by reference from then on. All
    // tests therefore share one scratch directory, and the helpers reuse fixed file names in it,
    // so two of them must not run at the same time.
    static OsslKey k = makeKey(2048);
    return k;
}

// The same key as a PKCS#15 RSAPrivateKeyObject (format 1).
Bytes pkcs15KeyFile(const Bytes& pkcs1)
{
    // The PKCS#1 file is parsed and its eight numbers are handed to the PKCS#15 object as pointer
    // and length pairs. The pointers lead into prv, so prv has to live until build has returned.
    // The version number of the PKCS#1 form is not carried over.
    RSAPrivateKey prv;
    EXPECT_GT(suitetest::readAll(prv, pkcs1), 0);
    ASNPkcs15RSAPrivateKeyObject obj;
    auto part = [](const ASNinteger& v) {
        return std::make_pair(reinterpret_cast<const unsigned char*>(v.getMemory()),
                              static_cast<unsigned long>(v.getContentsLength()));
    };
    auto n = part(prv.modulus), e = part(prv.publicExponent), d = part(prv.privateExponent), p = part(prv.prime1),
         q = part(prv.prime2), dp = part(prv.exponent1), dq = part(prv.exponent2), qi = part(prv.coefficient);
    EXPECT_EQ(obj.build(n.first, n.second, e.first, e.second, d.first, d.second, p.first, p.second, q.first,
                        q.second, dp.first, dp.second, dq.first, dq.second, qi.first, qi.second),
              1);
    return suitetest::written(obj);
}

// openssl's signature or decryption of `data` with the key, in a padding mode.
Bytes osslPkeyutl(const OsslKey& key, const std::string& op, const Bytes& data, const std::string& opts)
{
    // The input goes through in.bin and the result comes back through out.bin, both in the key's
    // own directory and overwritten by each call. An empty result means that openssl failed, which
    // is why callers check for 256 octets before they use a ciphertext.
    const suitetest::ScratchDir& d = *key.dir;
    suitetest::writeFile(d.file("in.bin"), data);
    // Removing the previous result first keeps an old out.bin from being taken for the answer of
    // this call.
    std::remove(d.file("out.bin").c_str());
    // Encryption uses the public half from pub.pem. The other operations the tests ask for, -sign
    // and -decrypt, need the private half from k.pem.
    const std::string keyArg = op == "-encrypt" ? "-pubin -inkey pub.pem" : "-inkey k.pem";
    if (!suitetest::run(d, "openssl pkeyutl " + op + " " + keyArg + " " + opts + " -in in.bin -out out.bin"))
        return Bytes();
    return suitetest::readFile(d.file("out.bin"));
}

// What the public key recovers from a signature: openssl's raw encryption.
Bytes osslRecover(const OsslKey& key, const Bytes& sig)
{
    // Raising a signature to the public exponent without removing padding gives back the whole
    // block of k octets that was signed, so the caller can compare padding and data together.
    return osslPkeyutl(key, "-encrypt", sig, "-pkeyopt rsa_padding_mode:none");
}

// Builds 00 01 FF...FF 00 followed by the data, k octets in total. The data must not exceed k - 3
// octets, because the count of FF octets is an unsigned subtraction. With k = 256 and 245 octets
// of data it is 256 - 3 - 245 = 8, the least that PKCS#1 v1.5 allows.
Bytes pkcs1Block(const Bytes& data, unsigned int k)
{
    Bytes b = {0x00, 0x01};
    b.insert(b.end(), k - 3 - data.size(), 0xFF);
    b.push_back(0x00);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Raw and long PKCS#1 inputs are checked through the recovered block:
// pkeyutl takes at most a hash's length of input to -verify.
bool osslVerifies(const OsslKey& key, const Bytes& data, const Bytes& sig, const std::string& opts)
{
    // A raw signature has no padding to check, so the input is extended on the left with zeros to
    // k octets and compared with the recovered block. The zeros do not change the number that was
    // signed. The input must not be longer than k.
    if (opts == "-pkeyopt rsa_padding_mode:none") {
        Bytes block = data;
        block.insert(block.begin(), key.k - block.size(), 0);
        return osslRecover(key, sig) == block;
    }
    // Longer data, such as the 245 octets used in the padding tests, is compared as a complete
    // block built by pkcs1Block. Shorter data goes on to openssl's own verification, which checks
    // the padding independently of this program.
    if (opts == "-pkeyopt rsa_padding_mode:pkcs1" && data.size() > 64)
        return osslRecover(key, sig) == pkcs1Block(data, key.k);
    // The verification uses v.bin and v.sig and leaves in.bin and out.bin of osslPkeyutl alone.
    // The options must name the same padding or digest that was used for signing; with digest:sha1
    // openssl expects the bare hash as input.
    const suitetest::ScratchDir& d = *key.dir;
    suitetest::writeFile(d.file("v.bin"), data);
    suitetest::writeFile(d.file("v.sig"), sig);
    return suitetest::run(d, "openssl pkeyutl -verify -pubin -inkey pub.pem " + opts + " -in v.bin -sigfile v.sig");
}

// The fixed prefix has 15 octets, so a 20-octet hash gives the 35 octets that appear as the data
// length in the card log. The prefix states a hash length of 20; a hash of another length would
// give a malformed structure.
Bytes sha1DigestInfo(const Bytes& hash)
{
    Bytes di = suitetest::unhex("3021300906052b0e03021a05000414");
    di.insert(di.end(), hash.begin(), hash.end());
    return di;
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A card driver double that keeps RSA keys: it signs and decrypts with an
// openssl key, or answers what the script says.
class KeyCard : public p15test::FakeCard {
public:
    // Capability bits that the tests set to steer the key objects, for instance to generation or
    // to addressing by reference. GetCardInfo reads the field afresh on each call, so a test can
    // change it between two operations on the same card.
    std::uint32_t rsaCaps = 0;
    // Borrowed from the shared OsslKey and not freed by the double. It must be set before a
    // command that computes something; scripted answers and key deletion work without it.
    EVP_PKEY* pkey = nullptr;
    // Answers of the next sign or decrypt commands; 0: compute the result.
    std::deque<long> answers;
    // Sign and decrypt commands are recorded here, while key creation, generation, import,
    // public-key reads and deletion go to the commands list of the base class. Tests can thus
    // count cryptographic operations without counting the commands around them.
    std::vector<std::string> cryptoLog;
    // Flip one bit of the next N signatures.
    int corrupt = 0;
    // Scripted results of DeleteKeyById by key reference. A reference that is not listed is
    // deleted successfully.
    std::map<unsigned char, long> deleteKeyAnswer;

    // The base class fills the structure first, then the RSA capabilities overwrite octets 12 to
    // 15, lowest octet first. A value of 0x01020304 would be stored as 04 03 02 01. In the other
    // order the base class could overwrite what is set here.
    long GetCardInfo(SCCardInfo_t* info) const override
    {
        FakeCard::GetCardInfo(info);
        for (int b = 0; b < 4; ++b)
            info->capabilities[12 + b] = static_cast<unsigned char>(rsaCaps >> (8 * b));
        return 0;
    }
    // Logs the attempt, plays a scripted answer if there is one, and otherwise signs with openssl
    // in the way a card would for the given type. A refused attempt is logged too, so the log
    // shows each retry.
    long RsaSign(const unsigned short* fid, unsigned short given, unsigned char ref, SCRsaSignType type,
                 SCHashAlgo hash, unsigned short modLen, const unsigned char* data, unsigned short dataLen,
                 unsigned char* out, unsigned short* outLen) override
    {
        std::ostringstream l;
        // The line holds type, hash, data length, file identifier and reference. "SIGN 2 0 35
        // 19201 255" is type 2 with hash 0 over 35 octets, file 4B01, and 255 for no reference. A
        // dash replaces the identifier when none was given, and fid is dereferenced only when
        // given is not 0.
        l << "SIGN " << type << " " << hash << " " << dataLen << " " << (given ? std::to_string(*fid) : "-") << " "
          << int(ref);
        cryptoLog.push_back(l.str());
        long a = next();
        if (a != 0)
            return a;
        Bytes block(data, data + dataLen);
        // The driver interface counts in unsigned short and openssl in size_t, so the buffer
        // length travels through n and is narrowed again at the end. On entry it is the room in
        // out, on return the length of the signature.
        size_t n = *outLen;
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
        EVP_PKEY_sign_init(ctx);
        // Type 1 is the raw operation. Without padding openssl wants exactly modLen octets, so a
        // shorter input gets zeros on the left: 20 octets under a 256-octet modulus get 236 of
        // them. The input must not be longer than modLen, because the difference is unsigned.
        if (type == 1) {
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
            block.insert(block.begin(), modLen - block.size(), 0);
        } else {
            // The remaining types use PKCS#1 padding. For 0x102, which the log prints as 258, the
            // digest is named and openssl puts the bare hash into a DigestInfo itself. For the
            // others the data goes into the padded block unchanged, so a caller must supply its
            // own DigestInfo.
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
            if (type == 0x102)
                EVP_PKEY_CTX_set_signature_md(ctx, hash == 1 ? EVP_sha1() : EVP_sha256());
        }
        int ok = EVP_PKEY_sign(ctx, out, &n, block.data(), block.size());
        EVP_PKEY_CTX_free(ctx);
        if (ok <= 0)
            return SC_E_INVALID_DATA_LENGTH;
        // The damaged signature keeps its length and is returned with result 0, so only a check
        // with the public key can find the error. With 256 octets the flipped bit is in out[128].
        // The counter falls by one per computed signature; scripted answers return earlier and do
        // not use it up.
        if (corrupt > 0) {
            --corrupt;
            out[n / 2] ^= 0x01;
        }
        *outLen = static_cast<unsigned short>(n);
        return 0;
    }
    // The decryption counterpart of RsaSign, with the same order of log, scripted answer and
    // computation. File identifier and reference are neither logged nor looked at, so tests of
    // addressing have to use the signing log.
    long RsaDecrypt(const unsigned short*, unsigned short, unsigned char, SCRsaDecryptType type,
                    const unsigned char* data, unsigned short dataLen, unsigned char* out,
                    unsigned short* outLen) override
    {
        cryptoLog.push_back("DECRYPT " + std::to_string(type) + " " + std::to_string(dataLen));
        long a = next();
        if (a != 0)
            return a;
        size_t n = *outLen;
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
        EVP_PKEY_decrypt_init(ctx);
        // Type 1 returns the whole block, the other types return the message after openssl has
        // removed the PKCS#1 padding. In the second case outLen ends up shorter than the modulus.
        EVP_PKEY_CTX_set_rsa_padding(ctx, type == 1 ? RSA_NO_PADDING : RSA_PKCS1_PADDING);
        int ok = EVP_PKEY_decrypt(ctx, out, &n, data, dataLen);
        EVP_PKEY_CTX_free(ctx);
        if (ok <= 0)
            return SC_E_CRYPT_ERROR;
        *outLen = static_cast<unsigned short>(n);
        return 0;
    }
    // Both lengths are written back even when a buffer is too small, so the caller can learn the
    // sizes from the refused call and ask again. In that case the buffers and the origin stay
    // untouched.
    long RsaGetPublicKey(unsigned short* nLen, unsigned short* eLen, unsigned char* n, unsigned char* e,
                         SCRsaKeyOrigin* origin, unsigned char ref) override
    {
        commands.push_back("GET_PUBLIC " + std::to_string(ref));
        BIGNUM* bn = nullptr;
        BIGNUM* be = nullptr;
        EVP_PKEY_get_bn_param(pkey, "n", &bn);
        EVP_PKEY_get_bn_param(pkey, "e", &be);
        const int nl = BN_num_bytes(bn), el = BN_num_bytes(be);
        long r = 0;
        if (*nLen < nl || *eLen < el) {
            r = SC_E_INSUFFICIENT_BUFFER;
        } else {
            BN_bn2bin(bn, n);
            BN_bn2bin(be, e);
            *origin = SC_RSA_KEY_ORIGIN_GENERATED;
        }
        *nLen = static_cast<unsigned short>(nl);
        *eLen = static_cast<unsigned short>(el);
        BN_free(bn);
        BN_free(be);
        return r;
    }
    // Key files: created empty in the current directory, or refused by type.
    std::map<unsigned short, long> createKeyAnswer;
    // A value other than 0 makes generation fail after the command was logged. Key files created
    // before that point still exist on the card, and the failure tests rely on this to see what
    // the caller cleans up.
    long generateAnswer = 0;
    // When false, generation succeeds but leaves the two output buffers as they were, like a card
    // that does not send the public key in its answer. The caller then has to fetch the key in
    // another way.
    bool generationDeliversPublic = true;
    // The file is created in the directory that is current on the card, not at a path from the
    // arguments, so the caller must have selected the right directory before. The log line holds
    // type, modulus bits, exponent bits, file identifier and reference.
    long CreateKeyFile(unsigned short type, int bits, int eBits, unsigned short fid, SCFileLifeStatus, unsigned short,
                       unsigned long long, const SCSecurityObjectInfo&, unsigned char ref, SCFileHeader**) override
    {
        char cell[64];
        std::snprintf(cell, sizeof cell, "CREATE_KEY %u %d %d %04X %d", type, bits, eBits, fid, ref);
        commands.push_back(cell);
        auto it = createKeyAnswer.find(type);
        if (it != createKeyAnswer.end()) {
            const long a = it->second;
            // An "already exists" answer is used up by its first use, so a caller that deletes the
            // old key and tries again succeeds the second time. Other scripted answers stay and
            // refuse the type each time.
            if (a == SC_E_ALREADY_EXISTS)
                createKeyAnswer.erase(it);
            return a;
        }
        // Identifier 0 stands for a key that lives under its reference alone, so no file appears
        // in the file system of the double. Otherwise an existing file of that name in the current
        // directory refuses the creation, as in CREATE_KEY for 4B02 when 4B02 is already there.
        if (fid != 0) {
            Path p = cwd;
            p.push_back(fid);
            if (fs.count(p) != 0)
                return SC_E_ALREADY_EXISTS;
            fs[p].dir = false;
        }
        return 0;
    }
    long RsaGeneratePublicKeyPair(int bits, unsigned short prvFid, unsigned short pubFid, unsigned char prvRef,
                                  unsigned char pubRef, int eBits, const unsigned char*, MemFile* n,
                                  MemFile* e) override
    {
        // The order in the log is modulus bits, private file, public file, private reference,
        // public reference, exponent bits. "GENERATE 2048 0000 0000 3 3 17" is a pair addressed by
        // reference 3 with no files.
        char cell[80];
        std::snprintf(cell, sizeof cell, "GENERATE %d %04X %04X %d %d %d", bits, prvFid, pubFid, prvRef, pubRef, eBits);
        commands.push_back(cell);
        if (generateAnswer != 0)
            return generateAnswer;
        if (generationDeliversPublic) {
            BIGNUM* bn = nullptr;
            BIGNUM* be = nullptr;
            EVP_PKEY_get_bn_param(pkey, "n", &bn);
            EVP_PKEY_get_bn_param(pkey, "e", &be);
            // No key is generated: the card's ready-made key is delivered each time, which lets
            // tests compare with known numbers. The padded conversion fills n and e from the right
            // to their full length, so the caller must have sized both before the call.
            BN_bn2binpad(bn, (*n)[0], static_cast<int>(n->length()));
            BN_bn2binpad(be, (*e)[0], static_cast<int>(e->length()));
            BN_free(bn);
            BN_free(be);
        }
        return 0;
    }
    // Results of the next imports in order; an empty queue means success. Two entries model a card
    // that first refuses the import and then answers differently once a key file exists.
    std::deque<long> importAnswers;
    // The key values themselves are ignored; only lengths, addressing and usage are logged, the
    // usage in hexadecimal. "IMPORT 2048 D 17 0 4B01 255 100" has a prime length of 0, so no CRT
    // values came along, and usage 100.
    long RsaImportPrivateKey(const unsigned char*, int nBits, const unsigned char*, int dBits, const unsigned char*,
                             int eBits, const unsigned char*, int pBits, const unsigned char*, int, const unsigned char*,
                             int, const unsigned char*, int, const unsigned char*, int, unsigned short fid,
                             unsigned char ref, unsigned short usage, unsigned long long,
                             const SCSecurityObjectInfo*) override
    {
        char cell[96];
        std::snprintf(cell, sizeof cell, "IMPORT %d %d %d %d %04X %d %X", nBits, dBits, eBits, pBits, fid, ref, usage);
        commands.push_back(cell);
        if (importAnswers.empty())
            return 0;
        const long a = importAnswers.front();
        importAnswers.pop_front();
        return a;
    }
    long DeleteKeyById(unsigned char ref, unsigned short kind) override
    {
        commands.push_back("DELETE_KEY " + std::to_string(ref) + " " + std::to_string(kind));
        auto it = deleteKeyAnswer.find(ref);
        return it == deleteKeyAnswer.end() ? 0 : it->second;
    }

private:
    // Takes one scripted answer from the front. With an empty script it returns 0, which makes the
    // callers compute a real result, so a script needs entries only for the commands that should
    // fail.
    long next()
    {
        if (answers.empty())
            return 0;
        long a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Key object and card belong together: the key keeps a pointer to the card, and since the card is
// declared first it is destroyed last. A test must still put something at the key path, either a
// key file with storeKeyFile or a directory, because SetUp only creates the parent directory.
struct KeyFixture : ::testing::Test {
    KeyCard card;
    SCPkcs15PrivateRsaKeyObject key{&card};

    void SetUp() override
    {
        ASSERT_NE(key2048().pkey, nullptr) << "openssl could not make a key";
        card.pkey = key2048().pkey;
        card.addDir(kDir);
        ASSERT_TRUE(key.SetPath(kKeyPath.data(), static_cast<unsigned short>(kKeyPath.size()), 0, 0));
    }
    void storeKeyFile(const Bytes& der) { card.addFile(kKeyPath, std::vector<unsigned char>(der.begin(), der.end())); }

    // The signature is kept both for result 0 and for the "not reliable" warning, since that
    // warning still delivers data that a test may want to verify. After other results sig is
    // empty, so stale octets cannot pass a later check.
    long sign(SCRsaSignType type, SCHashAlgo hash, const Bytes& data, Bytes& sig)
    {
        sig.assign(key2048().k, 0);
        unsigned int n = static_cast<unsigned int>(sig.size());
        long r = key.RsaSign(type, hash, data.data(), static_cast<unsigned int>(data.size()), sig.data(), &n);
        sig.resize(r == 0 || r == SC_W_PKCS15_OPERATION_NOT_RELIABLE ? n : 0);
        return r;
    }
};

// ---- common base ---------------------------------------------------------------------------

TEST(KeyObjectBase, BitCountTable)
{
    // Leading zero bits do not count, whether they fill whole octets or part of one. 0100 gives 9:
    // one bit in the first octet and eight behind it. 00007fff gives 15. An empty input and a zero
    // both give 0.
    struct Case {
        const char* hex;
        unsigned long bits;
    } cases[] = {{"000001", 1}, {"80", 8}, {"00", 0}, {"", 0}, {"0100", 9}, {"00007fff", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        Bytes v = suitetest::unhex(c.hex);
        EXPECT_EQ(SCPkcs15KeyObject::GetBitCount(v.data(), v.size()), c.bits);
    }
}

// The reference and the format are set to real values before Clean, so that the second half shows
// them being reset and not merely still unset. 0xFF is the value of a key without a reference.
TEST_F(KeyFixture, FreshAndCleanedObjectsForgetFormatAndReference)
{
    EXPECT_EQ(key.GetKeyFormat(), SCPkcs15KeyObject::KEY_FORMAT_UNKNOWN);
    EXPECT_FALSE(key.IsNative());
    EXPECT_FALSE(key.IsLocal());
    EXPECT_EQ(key.GetKeyReference(), 0xFF);
    storeKeyFile(key2048().pkcs1);
    key.SetKeyReference(3);
    ASSERT_EQ(key.ReadFromFile(true), 0);
    EXPECT_EQ(key.GetKeyFormat(), SCPkcs15PrivateRsaKeyObject::KEY_FORMAT_PKCS1);
    key.Clean(false);
    EXPECT_EQ(key.GetKeyFormat(), SCPkcs15KeyObject::KEY_FORMAT_UNKNOWN);
    EXPECT_EQ(key.GetKeyReference(), 0xFF);
    EXPECT_FALSE(key.GetKeyValue().isPresent(0));
}

// ---- key files -----------------------------------------------------------------------------

TEST_F(KeyFixture, PrivateKeyFileLayoutsReadAndWriteBack)
{
    // The parser looks at the version, so a copy of the good file with only this number changed
    // shows what the version alone decides.
    Bytes v1 = key2048().pkcs1;
    // The version INTEGER is the first element after the SEQUENCE header.
    const size_t at = v1[1] & 0x80 ? 2 + (v1[1] & 0x7F) : 2;
    // The second octet tells where the content starts. With the long length form its low seven
    // bits count the further length octets: for 30 82 xx xx that is 2, so at = 4 and the version
    // value is at index 6. The assertion makes sure that the right octet is changed.
    ASSERT_EQ(v1[at + 2], 0x00);
    v1[at + 2] = 0x01;
    // The third row returns 0 although nothing was loaded, so a result of 0 does not prove that a
    // key is there. Callers have to look at the components or the format as well.
    struct Case {
        const char* name;
        Bytes file;
        long read;
        int format;
        bool components;
    } cases[] = {
        {"PKCS#1 version 0", key2048().pkcs1, 0, 2, true},
        {"PKCS#15 components", pkcs15KeyFile(key2048().pkcs1), 0, 1, true},
        {"PKCS#1 version 1 loads nothing", v1, 0, -1, false},
        {"not a key", suitetest::unhex("0403010203"), SC_E_INVALID_DATA_FORMAT, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeKeyFile(c.file);
        // A new object for each row, since format and components are remembered after a read and
        // would otherwise carry over from the row before.
        SCPkcs15PrivateRsaKeyObject k(&card);
        ASSERT_TRUE(k.SetPath(kKeyPath.data(), 3, 0, 0));
        EXPECT_EQ(k.ReadFromFile(true), c.read);
        EXPECT_EQ(k.GetKeyFormat(), c.format);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(k.GetKeyValue().isPresent(i), c.components) << i;
        // The object remembers which layout it was read from and writes the same one back octet
        // for octet. Rows without a known format have nothing to write.
        if (c.format > 0) {
            MemFile out;
            ASSERT_GT(k.WriteObjects(&out), 0);
            EXPECT_EQ(Bytes(out[0], out[0] + out.length()), c.file);
        }
    }
}

TEST_F(KeyFixture, WritingPkcs1NeedsAllComponents)
{
    storeKeyFile(key2048().pkcs1);
    ASSERT_EQ(key.ReadFromFile(true), 0);
    // Component 7 is the last of the eight and is only marked absent; its number may still be in
    // memory. Writing must go by the mark and refuse, not produce a file with seven numbers.
    key.GetKeyValue().setPresent(7, false);
    MemFile out;
    EXPECT_EQ(key.WriteObjects(&out), SC_E_INSUFFICIENT_DATA);
}

TEST_F(KeyFixture, DirectoryWithoutReferenceIsNotAFile)
{
    // Here the key path is a directory and no reference is set. The key can then be neither read
    // as a file nor addressed inside the directory, and the read says so with its own code.
    card.addDir(kKeyPath);
    EXPECT_EQ(key.ReadFromFile(true), SC_E_NOT_FILE);
}

TEST(RsaPublicKeyFile, ThreeFormsReadAndWriteBack)
{
    const OsslKey& k = key2048();
    ASSERT_FALSE(k.spki.empty());
    // The implicit form replaces the outer SEQUENCE tag by the context tag and keeps length and
    // content, so one octet is changed. The explicit form wraps the unchanged structure in a
    // second header and becomes longer. The reader has to tell them apart by what follows the A1
    // header.
    Bytes implicitForm = k.spki;
    implicitForm[0] = 0xA1;
    Bytes explicitForm = suitetest::tlv(0xA1, k.spki);
    struct Case {
        const char* name;
        Bytes file;
        int format;
    } cases[] = {{"RSAPublicKey", k.rsaPub, 1}, {"implicit [1] SPKI", implicitForm, 3}, {"explicit [1] SPKI", explicitForm, 4}};
    RSAPublicKey expected;
    ASSERT_GT(suitetest::readAll(expected, k.rsaPub), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCard card;
        card.addDir(kDir);
        card.addFile(kKeyPath, std::vector<unsigned char>(c.file.begin(), c.file.end()));
        SCPkcs15PublicRsaKeyObject pub(&card);
        ASSERT_TRUE(pub.SetPath(kKeyPath.data(), 3, 0, 0));
        ASSERT_EQ(pub.ReadFromFile(true), 0);
        EXPECT_EQ(pub.GetKeyFormat(), c.format);
        // Whatever the wrapping, the modulus and exponent must be the same as those read from the
        // plain RSAPublicKey. The comparison of the written octets further down shows that the
        // wrapping is kept too.
        EXPECT_TRUE(pub.GetKeyValue() == expected);
        MemFile out;
        ASSERT_GT(pub.WriteObjects(&out), 0);
        EXPECT_EQ(Bytes(out[0], out[0] + out.length()), c.file);
    }
}

// ---- signing ---------------------------------------------------------------------------------

TEST_F(KeyFixture, NullOutputAsksForTheLengthWithoutACommand)
{
    storeKeyFile(key2048().pkcs1);
    // Starting from 0 shows that the length is set by the call. Both this question and the
    // too-small buffer below are answered from the modulus length before the card is asked to
    // sign, so a caller does not spend a card operation on finding the size.
    unsigned int n = 0;
    Bytes data(20, 1);
    card.clearLog();
    EXPECT_EQ(key.RsaSign(SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, data.data(), 20, nullptr, &n), 0);
    EXPECT_EQ(n, 256u);
    EXPECT_TRUE(card.cryptoLog.empty());
    // One octet less than the modulus is refused, and n is raised to the 256 octets that are
    // needed, so the caller can allocate and repeat the call.
    n = 255;
    Bytes small(255);
    EXPECT_EQ(key.RsaSign(SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, data.data(), 20, small.data(), &n),
              SC_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(n, 256u);
    EXPECT_TRUE(card.cryptoLog.empty());
}

// The card signs; every sign type verifies with openssl.
TEST_F(KeyFixture, CardSignaturesVerifyWithOpenssl)
{
    storeKeyFile(key2048().pkcs1);
    const Bytes hash = suitetest::unhex("a9993e364706816aba3e25717850c26c9cd0d89d");
    Bytes raw(key2048().k, 0x5A);
    // A leading zero octet keeps the number below the modulus, whose top bit is set. A raw input
    // at or above the modulus cannot be signed.
    raw[0] = 0x00;
    struct Case {
        const char* name;
        SCRsaSignType type;
        SCHashAlgo hash;
        Bytes data;
        std::string verifyOpts;
    } cases[] = {
        {"raw", SC_RSA_SIGN_RAW, SC_HASH_ALGO_NONE, raw, "-pkeyopt rsa_padding_mode:none"},
        {"PKCS#1 over a DigestInfo", SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, sha1DigestInfo(hash),
         "-pkeyopt rsa_padding_mode:pkcs1"},
        {"PKCS#1 over a hash", SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA1, hash, "-pkeyopt digest:sha1"},
    };
    // The script of the card is empty, so each type is computed by the double with one openssl key
    // and then verified by the openssl command line. A wrong type or hash passed to the driver
    // would yield a signature that fails here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes sig;
        ASSERT_EQ(sign(c.type, c.hash, c.data, sig), 0);
        EXPECT_TRUE(osslVerifies(key2048(), c.data, sig, c.verifyOpts));
    }
}

// The driver says the key is a readable file: the signature is made in
// software and equals openssl's byte for byte, for both file layouts.
TEST_F(KeyFixture, SoftwareSignaturesEqualOpensslForBothLayouts)
{
    const Bytes hash = suitetest::unhex("a9993e364706816aba3e25717850c26c9cd0d89d");
    Bytes raw(key2048().k, 0x33);
    // The first octet is 01, below the first octet of the modulus, so the value is a valid raw
    // input without being shortened by a leading zero.
    raw[0] = 0x01;
    const Bytes files[] = {key2048().pkcs1, pkcs15KeyFile(key2048().pkcs1)};
    for (const Bytes& file : files) {
        SCPkcs15PrivateRsaKeyObject k(&card);
        ASSERT_TRUE(k.SetPath(kKeyPath.data(), 3, 0, 0));
        storeKeyFile(file);
        struct Case {
            SCRsaSignType type;
            SCHashAlgo hash;
            Bytes data;
            std::string opts;
        } cases[] = {
            {SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, sha1DigestInfo(hash), "-pkeyopt rsa_padding_mode:pkcs1"},
            {SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, bytesOf("short data"), "-pkeyopt rsa_padding_mode:pkcs1"},
            {SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA1, hash, "-pkeyopt digest:sha1"},
            {SC_RSA_SIGN_RAW, SC_HASH_ALGO_NONE, raw, "-pkeyopt rsa_padding_mode:none"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.type);
            // This answer is what sends RsaSign from the card to the software path. Only one is
            // queued: a second card command would be computed by the double and not refused.
            card.answers = {SC_E_INVALID_FILE_TYPE};
            Bytes sig(256);
            unsigned int n = 256;
            ASSERT_EQ(k.RsaSign(c.type, c.hash, c.data.data(), static_cast<unsigned int>(c.data.size()), sig.data(), &n),
                      0);
            EXPECT_EQ(n, 256u);
            // Equality octet by octet is possible because raw RSA and PKCS#1 v1.5 signatures
            // contain nothing random. For the raw type, openssl's decryption without padding is
            // the same private-key operation as a raw signature.
            const std::string op = c.type == SC_RSA_SIGN_RAW ? "-decrypt" : "-sign";
            EXPECT_EQ(sig, osslPkeyutl(key2048(), op, c.data, c.opts));
        }
    }
}

// The limits are checked on RsaSoftSign directly, without the card, so the expected codes come
// from the software path and not from a driver. The key has to be read first, because this entry
// point works on the components in memory.
TEST_F(KeyFixture, SoftwareSigningInputLimits)
{
    storeKeyFile(key2048().pkcs1);
    ASSERT_EQ(key.ReadFromFile(true), 0);
    const unsigned int k = key2048().k;
    Bytes modulus(key.GetKeyValue().modulus.getMemory(),
                  key.GetKeyValue().modulus.getMemory() + key.GetKeyValue().modulus.getContentsLength());
    // The stored INTEGER begins with a 00 octet, as its top bit would otherwise make it negative.
    // Without removing it the "equal to the modulus" row would be k + 1 octets long and would test
    // the length check instead of the value check.
    while (!modulus.empty() && modulus[0] == 0)
        modulus.erase(modulus.begin());
    // With k = 256 the padded block needs 3 fixed octets and eight FF. 245 octets of data leave
    // 256 - 3 - 245 = 8 and pass, 246 leave 7 and are refused. In the raw rows a wrong length and
    // a value that is not below the modulus give different codes.
    struct Case {
        const char* name;
        SCRsaSignType type;
        SCHashAlgo hash;
        Bytes data;
        long expected;
    } cases[] = {
        {"k-11 octets pad", SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, Bytes(k - 11, 7), 0},
        {"k-10 octets leave fewer than eight FF", SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, Bytes(k - 10, 7),
         SC_E_INVALID_DATA_LENGTH},
        {"k-4 octets", SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, Bytes(k - 4, 7), SC_E_INVALID_DATA_LENGTH},
        {"empty data", SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, Bytes(), SC_E_INVALID_DATA_LENGTH},
        {"hash of the wrong length", SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, Bytes(20, 1),
         SC_E_INVALID_DATA_LENGTH},
        {"unknown hash", SC_RSA_SIGN_PKCS1_HASH, static_cast<SCHashAlgo>(77), Bytes(20, 1),
         SC_E_UNSUPPORTED_HASH_ALGO},
        {"raw longer than the modulus", SC_RSA_SIGN_RAW, SC_HASH_ALGO_NONE, Bytes(k + 1, 1), SC_E_BAD_PARAMS},
        {"raw equal to the modulus", SC_RSA_SIGN_RAW, SC_HASH_ALGO_NONE, modulus, SC_E_INVALID_DATA_VALUE},
        {"raw all ones", SC_RSA_SIGN_RAW, SC_HASH_ALGO_NONE, Bytes(k, 0xFF), SC_E_INVALID_DATA_VALUE},
        {"unknown type", static_cast<SCRsaSignType>(9), SC_HASH_ALGO_NONE, Bytes(20, 1), SC_E_UNSUPPORTED_RSA_ALGO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes sig(k);
        unsigned int n = k;
        EXPECT_EQ(key.RsaSoftSign(c.type, c.hash, c.data.data(), static_cast<unsigned int>(c.data.size()), sig.data(),
                                  &n),
                  c.expected);
    }
}

TEST(RsaSoftwareKey, NativeKeyHasNoPrivatePart)
{
    // Only modulus and public exponent are given; the null pointers with length 0 leave the six
    // private numbers absent. This is the state of an object whose private part stays in the card,
    // and the software path must refuse it before it computes anything.
    ASNPkcs15RSAPrivateKeyObject pub;
    Bytes n(256, 0xC1), e = suitetest::unhex("010001");
    ASSERT_EQ(pub.build(n.data(), n.size(), e.data(), e.size(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                        nullptr, 0, nullptr, 0),
              1);
    Bytes data(20, 1), sig(256);
    unsigned int len = 256;
    EXPECT_EQ(SCPkcs15PrivateRsaKeyObject::RsaSoftSign(pub, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, data.data(), 20,
                                                       sig.data(), &len),
              SC_E_PKCS15_KEY_UNSUPPORTED);
}

// A SetCOS 4.4.1 card that refuses the 35-octet DigestInfo is asked for
// type 258 with the 20 hash octets, then for a raw signature of the block
// padded here; the result verifies.
TEST_F(KeyFixture, SetCosRefusalRetriesWithHashThenLocalPadding)
{
    storeKeyFile(key2048().pkcs1);
    // The card type selects the sequence of retries. The other-card test below uses type 7 and
    // sees a different sequence after the same refusal.
    card.cardType = 1;
    const Bytes di = sha1DigestInfo(suitetest::unhex("a9993e364706816aba3e25717850c26c9cd0d89d"));
    // Each row scripts the first answers and lists the commands that must result. In the second
    // row two refusals use up the script, so the third command is computed: 35 octets of
    // DigestInfo, then its last 20 as a hash, then the block of 256 padded in software and signed
    // raw.
    struct Case {
        const char* name;
        std::deque<long> answers;
        std::vector<std::string> log;
        long result;
    } cases[] = {
        {"type 258 accepted", {SC_E_INVALID_DATA_LENGTH}, {"SIGN 2 0 35 19201 255", "SIGN 258 1 20 19201 255"}, 0},
        {"local padding",
         {SC_E_INVALID_DATA_LENGTH, SC_E_INVALID_DATA_LENGTH},
         {"SIGN 2 0 35 19201 255", "SIGN 258 1 20 19201 255", "SIGN 1 0 256 19201 255"},
         0},
        {"card removed ends the retries",
         {SC_E_INVALID_DATA_LENGTH, SC_E_CARD_REMOVED},
         {"SIGN 2 0 35 19201 255", "SIGN 258 1 20 19201 255"},
         SC_E_CARD_REMOVED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card.cryptoLog.clear();
        // The script is replaced for each row, and the log is cleared before it, so the comparison
        // covers exactly the commands of one signature. In the last row the removed card is
        // reported as it is and the raw attempt does not follow.
        card.answers = c.answers;
        Bytes sig;
        EXPECT_EQ(sign(SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, di, sig), c.result);
        EXPECT_EQ(card.cryptoLog, c.log);
        if (c.result == 0) {
            EXPECT_TRUE(osslVerifies(key2048(), di, sig, "-pkeyopt rsa_padding_mode:pkcs1"));
        }
    }
}

TEST_F(KeyFixture, OtherCardsPadLocallyOnlyWithinTheLimit)
{
    storeKeyFile(key2048().pkcs1);
    // With this card type the refusal leads straight to the raw signature of a locally padded
    // block; there is no attempt with type 258 in between.
    card.cardType = 7;
    Bytes sig;
    card.answers = {SC_E_INVALID_DATA_LENGTH};
    ASSERT_EQ(sign(SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, Bytes(245, 3), sig), 0);
    EXPECT_EQ(card.cryptoLog, (std::vector<std::string>{"SIGN 2 0 245 19201 255", "SIGN 1 0 256 19201 255"}));
    EXPECT_TRUE(osslVerifies(key2048(), Bytes(245, 3), sig, "-pkeyopt rsa_padding_mode:pkcs1"));
    card.cryptoLog.clear();
    card.answers = {SC_E_INVALID_DATA_LENGTH};
    // At 246 octets only seven FF octets would fit, so the data cannot be padded here either. The
    // card's own refusal is returned, and the log holds the one command that failed.
    EXPECT_EQ(sign(SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, Bytes(246, 3), sig), SC_E_INVALID_DATA_LENGTH);
    EXPECT_EQ(card.cryptoLog.size(), 1u);
}

// A native key in its own directory: the length comes from the public
// part the card reveals, and the driver gets the reference and no file.
TEST_F(KeyFixture, NativeKeysByReferenceGiveTheDriverNoFileIdentifier)
{
    card.rsaCaps = SCPkcs15KeyObject::CAP_BY_REFERENCE;
    // The key path is a directory here, and together with the by-reference capability that makes
    // the object treat the key as native and local. The card log then shows a dash for the
    // identifier and 2 for the reference.
    card.addDir(kKeyPath);
    key.SetKeyReference(2);
    Bytes sig;
    const Bytes data(20, 4);
    ASSERT_EQ(sign(SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, data, sig), 0);
    EXPECT_EQ(card.cryptoLog, (std::vector<std::string>{"SIGN 2 0 20 - 2"}));
    EXPECT_TRUE(key.IsNative());
    EXPECT_TRUE(key.IsLocal());
    EXPECT_TRUE(osslVerifies(key2048(), data, sig, "-pkeyopt rsa_padding_mode:pkcs1"));
    // A native key has no private part for the software path.
    card.answers = {SC_E_INVALID_FILE_TYPE};
    EXPECT_EQ(sign(SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, data, sig), SC_E_PKCS15_KEY_UNSUPPORTED);
}

// ---- unreliable readers ----------------------------------------------------------------------

TEST_F(KeyFixture, ShortReaderResponsesMarkTheResultUnreliable)
{
    storeKeyFile(key2048().pkcs1);
    // The reader can deliver 254 octets in one answer, fewer than the 256 of the signature. The
    // data may still be right, so the call returns a warning with the signature and leaves the
    // decision to the caller; SignChecked in the next test is such a caller.
    card.idle.GetParams().maxT1Recv = 254;
    Bytes sig;
    EXPECT_EQ(sign(SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, Bytes(20, 1), sig), SC_W_PKCS15_OPERATION_NOT_RELIABLE);
    EXPECT_TRUE(osslVerifies(key2048(), Bytes(20, 1), sig, "-pkeyopt rsa_padding_mode:pkcs1"));
}

// What the private-key list does with an unreliable signature: a good one
// passes after one card operation; a corrupted one is asked again only
// when the key wants the user's consent, and the loop stops at the first
// signature that verifies.
TEST_F(KeyFixture, UnreliableSignaturesAreCheckedAndRetriedWithConsent)
{
    storeKeyFile(key2048().pkcs1);
    ASSERT_EQ(key.ReadFromFile(true), 0);
    // The limit below 256 makes each RsaSign return the "not reliable" warning. Without it
    // SignChecked would take the first result as it is and the corrupted rows could not be
    // noticed.
    card.idle.GetParams().maxT1Recv = 200;
    // The count of operations is the point of the table. One bad signature with consent 1 costs
    // two operations. With nine scheduled corruptions the loop ends after 5 with an error. A
    // consent that exists but cannot be read is treated like one that asks for retries: two bad
    // signatures, then the third succeeds.
    struct Case {
        const char* name;
        int corrupt;
        long consentResult;
        unsigned long long consent;
        long result;
        size_t operations;
    } cases[] = {
        {"good signature", 0, SC_E_PKCS15_ATTR_NOT_FOUND, 0, 0, 1},
        {"corrupted, no consent", 1, SC_E_PKCS15_ATTR_NOT_FOUND, 0, SC_E_CRYPT_ERROR, 1},
        {"corrupted, consent 0", 1, 0, 0, SC_E_CRYPT_ERROR, 1},
        {"corrupted once, consent 1", 1, 0, 1, 0, 2},
        {"always corrupted, consent 1", 9, 0, 1, SC_E_CRYPT_ERROR, 5},
        {"consent unreadable", 2, SC_E_PKCS15_INVALID_ATTR_VALUE, 0, 0, 3},
    };
    const Bytes data(20, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card.corrupt = c.corrupt;
        card.cryptoLog.clear();
        int consentReads = 0;
        // SignChecked does not know the key object. It gets three callbacks: one that performs a
        // single card signature, one that supplies modulus and exponent for the check, and one
        // that answers the consent attribute.
        auto once = [&](unsigned char* out, unsigned int* outLen) {
            return key.RsaSign(SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, data.data(), 20, out, outLen);
        };
        auto pub = [&](ASNinteger& n, ASNinteger& e) {
            n = key.GetKeyValue().modulus;
            e = key.GetKeyValue().publicExponent;
            return 0L;
        };
        auto consent = [&](unsigned long long& v) {
            ++consentReads;
            v = c.consent;
            return c.consentResult;
        };
        Bytes sig(256);
        unsigned int n = 256;
        EXPECT_EQ(SCPkcs15PrivateRsaKeyObject::SignChecked(once, pub, consent, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE,
                                                           data.data(), 20, sig.data(), &n),
                  c.result);
        EXPECT_EQ(card.cryptoLog.size(), c.operations);
        // The consent is read at most once per signature, however many attempts follow, because
        // the read may itself cost card commands.
        EXPECT_LE(consentReads, 1);
        // The row with nine corruptions leaves some of them unused, so the counter is cleared
        // before the next row.
        card.corrupt = 0;
    }
}

TEST_F(KeyFixture, UnreliableRawDecryptionIsCheckedByEncryptingAgain)
{
    storeKeyFile(key2048().pkcs1);
    ASSERT_EQ(key.ReadFromFile(true), 0);
    card.idle.GetParams().maxT1Recv = 200;
    Bytes plain(256, 0x42);
    // The zero in front keeps the block below the modulus, so that encrypting and decrypting gives
    // back the same 256 octets.
    plain[0] = 0;
    const Bytes ct = osslPkeyutl(key2048(), "-encrypt", plain, "-pkeyopt rsa_padding_mode:none");
    ASSERT_EQ(ct.size(), 256u);
    auto pub = [&](ASNinteger& n, ASNinteger& e) {
        n = key.GetKeyValue().modulus;
        e = key.GetKeyValue().publicExponent;
        return 0L;
    };
    // Here the missing attribute allows further attempts, while in the signing test a missing
    // attribute ends after one. The two functions treat the same answer in opposite ways.
    auto noConsent = [](unsigned long long&) { return SC_E_PKCS15_ATTR_NOT_FOUND; };
    int calls = 0;
    // The first answers are wrong: a key without userConsent is asked again.
    auto once = [&](unsigned char* out, unsigned int* outLen) {
        long r = key.RsaDecrypt(SC_RSA_DECRYPT_RAW, ct.data(), 256, out, outLen);
        // Calls 1 and 2 damage one bit and call 3 leaves the block alone. Encrypting a damaged
        // block with the public key does not give the ciphertext back, so the loop has to go on
        // until the third call.
        if (++calls < 3)
            out[100] ^= 0x80;
        return r;
    };
    Bytes out(256);
    unsigned int n = 256;
    EXPECT_EQ(SCPkcs15PrivateRsaKeyObject::DecryptChecked(once, pub, noConsent, SC_RSA_DECRYPT_RAW, ct.data(), 256,
                                                          out.data(), &n),
              0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(out, plain);
}

// ---- decryption ------------------------------------------------------------------------------

TEST_F(KeyFixture, OpensslCiphertextsDecryptOnCardAndInSoftware)
{
    // The key file is stored in the PKCS#15 layout here, where most other tests use PKCS#1, so the
    // software rows also show that components from this layout decrypt.
    storeKeyFile(pkcs15KeyFile(key2048().pkcs1));
    const Bytes message = bytesOf("session key 0123456789abcdef");
    Bytes rawPlain(256, 0x11);
    rawPlain[0] = 0;
    // Each plaintext appears twice, once with card answer 0 and once with the answer that selects
    // the software path. Both ways must give the same octets.
    struct Case {
        const char* name;
        SCRsaDecryptType type;
        Bytes plain;
        std::string opts;
        long cardAnswer;
    } cases[] = {
        {"card PKCS#1", SC_RSA_DECRYPT_PKCS1, message, "-pkeyopt rsa_padding_mode:pkcs1", 0},
        {"software PKCS#1", SC_RSA_DECRYPT_PKCS1, message, "-pkeyopt rsa_padding_mode:pkcs1", SC_E_INVALID_FILE_TYPE},
        {"card raw", SC_RSA_DECRYPT_RAW, rawPlain, "-pkeyopt rsa_padding_mode:none", 0},
        {"software raw", SC_RSA_DECRYPT_RAW, rawPlain, "-pkeyopt rsa_padding_mode:none", SC_E_INVALID_FILE_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes ct = osslPkeyutl(key2048(), "-encrypt", c.plain, c.opts);
        ASSERT_EQ(ct.size(), 256u);
        // One answer for one command. A 0 in the script is the same as no entry: the double goes
        // on and computes.
        card.answers = {c.cardAnswer};
        Bytes out(256);
        unsigned int n = 256;
        ASSERT_EQ(key.RsaDecrypt(c.type, ct.data(), 256, out.data(), &n), 0);
        out.resize(n);
        EXPECT_EQ(out, c.plain);
        // The two-call convention: a null buffer asks for the length.
        card.answers = {c.cardAnswer};
        n = 0;
        long r = key.RsaDecrypt(c.type, ct.data(), 256, nullptr, &n);
        // For a padded message the length is known only after decryption, so the question needs a
        // scripted answer of its own and may end with 0 or with the "insufficient buffer" code.
        // Either way n must be exact: 28 for the text message, 256 for a raw block.
        EXPECT_TRUE(r == 0 || r == SC_E_INSUFFICIENT_BUFFER) << r;
        EXPECT_EQ(n, c.type == SC_RSA_DECRYPT_RAW ? 256u : c.plain.size());
    }
}

TEST_F(KeyFixture, SoftwareDecryptionRefusesBadInputWithOneError)
{
    storeKeyFile(key2048().pkcs1);
    ASSERT_EQ(key.ReadFromFile(true), 0);
    // Blocks encrypted raw with the public key: their padding is what the
    // row says.
    auto block = [](const std::string& head, size_t ps, unsigned char fill, bool separator) {
        // The block is the two head octets, ps fill octets, an optional zero and then 61 up to 256
        // octets. For the first row that is 2 + 8 + 1 = 11 octets of padding and a message of 245.
        // With 254 fill octets the block is full and no zero ever ends the padding.
        Bytes b = suitetest::unhex(head);
        b.insert(b.end(), ps, fill);
        if (separator)
            b.push_back(0);
        b.resize(256, 0x61);
        return b;
    };
    // The four malformed rows differ in what is wrong with them but share one error code, so a
    // caller cannot tell from the result which check failed. New checks on the padding should
    // answer the same code.
    struct Case {
        const char* name;
        Bytes plain;
        long expected;
    } cases[] = {
        {"eight padding octets", block("0002", 8, 0x77, true), 0},
        {"seven padding octets", block("0002", 7, 0x77, true), SC_E_CRYPT_ERROR},
        {"block type 1", block("0001", 20, 0xFF, true), SC_E_CRYPT_ERROR},
        {"no separator", block("0002", 254, 0x77, false), SC_E_CRYPT_ERROR},
        {"leading octet not zero", block("0102", 20, 0x77, true), SC_E_CRYPT_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes ct = osslPkeyutl(key2048(), "-encrypt", c.plain, "-pkeyopt rsa_padding_mode:none");
        ASSERT_EQ(ct.size(), 256u);
        Bytes out(256);
        unsigned int n = 256;
        EXPECT_EQ(key.RsaSoftDecrypt(SC_RSA_DECRYPT_PKCS1, ct.data(), 256, out.data(), &n), c.expected);
    }
    // A ciphertext one octet shorter than the modulus is refused for its length, before any
    // decryption, with a code of its own.
    Bytes out(256), ct(255, 1);
    unsigned int n = 256;
    EXPECT_EQ(key.RsaSoftDecrypt(SC_RSA_DECRYPT_PKCS1, ct.data(), 255, out.data(), &n), SC_E_INVALID_DATA_LENGTH);
}

// ---- public-key checks -----------------------------------------------------------------------

TEST_F(KeyFixture, VerifyRecoverWantsEightFFOctets)
{
    storeKeyFile(key2048().pkcs1);
    ASSERT_EQ(key.ReadFromFile(true), 0);
    const ASNinteger& n = key.GetKeyValue().modulus;
    const ASNinteger& e = key.GetKeyValue().publicExponent;
    // Applying the private key to a block of choice gives a "signature" whose recovered content is
    // exactly that block. This way padding can be tested that a normal signing call would not
    // produce.
    auto raw = [&](const Bytes& block) { return osslPkeyutl(key2048(), "-decrypt", block, "-pkeyopt rsa_padding_mode:none"); };
    auto padded = [](size_t ff, const Bytes& msg) {
        Bytes b = {0x00, 0x01};
        b.insert(b.end(), ff, 0xFF);
        b.push_back(0);
        b.insert(b.end(), msg.begin(), msg.end());
        // The free space is filled with FF behind the first two octets, so the block reaches 256
        // whatever the message length. For the 7-octet message and ff = 0 the block starts with 10
        // octets and gets 246 FF; the result of the call is then the message length, 7.
        b.insert(b.begin() + 2, 256 - b.size(), 0xFF);
        return b;
    };
    const Bytes msg = bytesOf("message");
    Bytes out(256);
    EXPECT_EQ(SCPkcs15RsaKeyObject::RsaVerifyRecover(SC_RSA_VERIFY_PKCS1, SC_HASH_ALGO_NONE, n, e,
                                                     raw(padded(0, msg)).data(), out.data()),
              static_cast<long>(msg.size()));
    // 00 01 00 and the message: no FF octets at all.
    Bytes bare = {0x00, 0x01, 0x00};
    // The zero comes directly after 00 01, so the padding is empty and the rest of the block is
    // message. This is answered as a signature that differs, not as a longer message.
    bare.resize(256, 0x41);
    EXPECT_EQ(SCPkcs15RsaKeyObject::RsaVerifyRecover(SC_RSA_VERIFY_PKCS1, SC_HASH_ALGO_NONE, n, e, raw(bare).data(),
                                                     out.data()),
              SC_E_PKCS15_DIFFERENT);
    const Bytes hash = suitetest::unhex("a9993e364706816aba3e25717850c26c9cd0d89d");
    const Bytes sig = osslPkeyutl(key2048(), "-sign", hash, "-pkeyopt digest:sha1");
    EXPECT_EQ(SCPkcs15RsaKeyObject::RsaVerify(SC_RSA_VERIFY_PKCS1_HASH, SC_HASH_ALGO_SHA1, n, e, sig.data(),
                                              hash.data(), 20),
              0);
    // The signature is valid, but the DigestInfo inside it names SHA-1. Asking for SHA-256 must
    // fail even though the hash octets passed in are the ones that were signed.
    EXPECT_EQ(SCPkcs15RsaKeyObject::RsaVerify(SC_RSA_VERIFY_PKCS1_HASH, SC_HASH_ALGO_SHA256, n, e, sig.data(),
                                              hash.data(), 20),
              SC_E_PKCS15_DIFFERENT);
}

// ---- deletion --------------------------------------------------------------------------------

TEST_F(KeyFixture, DeletionByIdentifierOrReference)
{
    // The rows show the order of precedence for RSA keys. Without the by-reference capability the
    // file at the path is deleted even if a reference is set. With it the key is deleted by
    // reference, except that card type 4 loses the whole directory. With neither, the call is
    // refused without a command.
    struct Case {
        const char* name;
        std::uint32_t caps;
        unsigned char ref;
        int cardType;
        long expected;
        std::string lastCommand;
    } cases[] = {
        {"key file", 0, 0xFF, 0, 0, "DELETE 4B01"},
        {"file identifier wins over the reference", 0, 5, 0, 0, "DELETE 4B01"},
        {"by reference", SCPkcs15KeyObject::CAP_BY_REFERENCE, 5, 0, 0, "DELETE_KEY 5 110"},
        {"ClassIC removes the key's directory", SCPkcs15KeyObject::CAP_BY_REFERENCE, 5, 4, 0, "DELETE_DF 4B01"},
        {"neither identifier nor reference", SCPkcs15KeyObject::CAP_BY_REFERENCE, 0xFF, 0, SC_E_BAD_USAGE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCard kc;
        kc.addDir(kDir);
        // A row with the by-reference capability gets a directory at the key path, the others a
        // small file, so each row's card agrees with the way its keys are addressed.
        if (c.caps != 0)
            kc.addDir(kKeyPath);
        else
            kc.addFile(kKeyPath, {0x30, 0x00});
        kc.rsaCaps = c.caps;
        kc.cardType = c.cardType;
        SCPkcs15PrivateRsaKeyObject k(&kc);
        ASSERT_TRUE(k.SetPath(kKeyPath.data(), 3, 0, 0));
        k.SetKeyReference(c.ref);
        kc.clearLog();
        EXPECT_EQ(k.RemoveFile(), c.expected);
        // Only the last command is compared, since the steps before it, such as selecting the
        // directory, are not what the table is about. An empty string stands for no command at
        // all.
        EXPECT_EQ(kc.commands.empty() ? std::string() : kc.commands.back(), c.lastCommand);
        if (c.expected == 0) {
            // Gone: a read that is not forced asks the card nothing.
            kc.clearLog();
            EXPECT_EQ(k.ReadFromFile(false), SC_E_FILE_NOT_FOUND);
            EXPECT_TRUE(kc.commands.empty());
        }
    }
}

// The denied deletion leads to an attempt to verify a PIN through the application object, which
// was built without a directory record. That attempt fails, and the caller must get the original
// denial back and not the error of the PIN step.
TEST_F(KeyFixture, FailedPinVerificationAfterADeniedDeleteAnswersTheDenial)
{
    card.rsaCaps = SCPkcs15KeyObject::CAP_BY_REFERENCE;
    card.addDir(kKeyPath);
    card.deleteKeyAnswer[5] = SC_E_ACCESS_DENIED;
    SCPkcs15App app(&card, nullptr);
    key.SetPkcs15AppPointer(&app);
    key.SetKeyReference(5);
    EXPECT_EQ(key.RemoveFile(), SC_E_ACCESS_DENIED);
    // The application object is local to the test while the key belongs to the fixture and is
    // destroyed later. Resetting the pointer keeps the key from holding an address that is no
    // longer valid.
    key.SetPkcs15AppPointer(nullptr);
}

// ---- key generation --------------------------------------------------------------------------

Bytes intBytes(const ASNinteger& v)
{
    // Removes the sign octet that an INTEGER carries when its top bit is set, and other leading
    // zeros. A 2048-bit modulus read from DER has 257 octets, the one from the card 256; after
    // this step they compare equal. Zero becomes an empty value.
    Bytes b(v.getMemory(), v.getMemory() + v.getContentsLength());
    while (!b.empty() && b[0] == 0)
        b.erase(b.begin());
    return b;
}

// Card and application come before the two key objects, because both keys point to them and
// members are destroyed in reverse order.
struct GenFixture : ::testing::Test {
    KeyCard card;
    SCPkcs15App app{&card, nullptr};
    SCPkcs15PrivateRsaKeyObject prv{&card};
    SCPkcs15PublicRsaKeyObject pub{&card};
    const SCSecurityObjectInfo security{0x81, 0x82, 0xFF};

    void SetUp() override
    {
        ASSERT_NE(key2048().pkey, nullptr);
        card.pkey = key2048().pkey;
        card.addDir(kDir);
        // A second directory, used by the tests that put the public key away from the private one.
        card.addDir({0x3F00, 0x5016});
        card.rsaCaps = SCPkcs15KeyObject::CAP_GENERATE;
        // Generation needs the application pointer and the creation parameters in the key objects.
        // Without the parameters it is refused with "bad usage", as a test further down shows.
        // Only the private key gets its path here; the tests choose the public one through
        // publicAt.
        for (SCPkcs15RsaKeyObject* k : {static_cast<SCPkcs15RsaKeyObject*>(&prv), static_cast<SCPkcs15RsaKeyObject*>(&pub)}) {
            k->SetPkcs15AppPointer(&app);
            k->SetCreationParams(static_cast<SCFileLifeStatus>(1), 0x01020304ull, security);
        }
        ASSERT_TRUE(prv.SetPath(kKeyPath.data(), 3, 0, 0));
    }
    void publicAt(const Path& p) { ASSERT_TRUE(pub.SetPath(p.data(), static_cast<unsigned short>(p.size()), 0, 0)); }
    bool has(const std::string& command) const
    {
        return std::find(card.commands.begin(), card.commands.end(), command) != card.commands.end();
    }
};

TEST_F(GenFixture, PublicKeyBesideThePrivateKeyStaysNative)
{
    // Same directory as the private key, so the card can fill the public key file itself and no
    // extra file is needed.
    publicAt({0x3F00, 0x5015, 0x4B02});
    ASSERT_EQ(SCPkcs15RsaKeyObject::GenerateRsaKeyPair(&prv, &pub, 2048, nullptr, 0, 0), 0);
    // The null exponent leads to 17 exponent bits, the length of 65537. Both key files are created
    // before the generate command, which then names them by identifier, with 255 for the
    // references that are not set.
    EXPECT_TRUE(has("CREATE_KEY 111 2048 17 4B01 255"));
    EXPECT_TRUE(has("CREATE_KEY 112 2048 17 4B02 255"));
    EXPECT_TRUE(has("GENERATE 2048 4B01 4B02 255 255 17"));
    EXPECT_TRUE(prv.IsNative() && prv.IsLocal() && pub.IsNative() && pub.IsLocal());
    RSAPublicKey expected;
    ASSERT_GT(suitetest::readAll(expected, key2048().rsaPub), 0);
    EXPECT_TRUE(pub.GetKeyValue() == expected);
    EXPECT_EQ(intBytes(prv.GetKeyValue().modulus), intBytes(expected.modulus));
}

// A public key in another directory: a scratch key file beside the private
// key takes the generated key and is gone afterwards; the public key gets
// its own transparent file holding the RSAPublicKey.
TEST_F(GenFixture, PublicKeyElsewhereGetsAScratchFileAndItsOwnFile)
{
    const Path pubPath = {0x3F00, 0x5016, 0x4B02};
    publicAt(pubPath);
    // An exponent given as three octets is counted with 24 bits, so the command below shows 24
    // where the default shows 17.
    const unsigned char exponent[] = {0x01, 0x00, 0x01};
    ASSERT_EQ(SCPkcs15RsaKeyObject::GenerateRsaKeyPair(&prv, &pub, 2048, exponent, 3, 0), 0);
    EXPECT_TRUE(has("CREATE_KEY 112 2048 24 4B02 255"));
    EXPECT_TRUE(has("DELETE 4B02"));
    // The scratch file has the identifier of the public key, 4B02, but lies in the directory of
    // the private key. It must be gone there, while the file of the same name in 5016 holds the
    // encoded public key.
    EXPECT_EQ(card.file({0x3F00, 0x5015, 0x4B02}), nullptr) << card.log();
    const p15test::FakeCard::File* f = card.file(pubPath);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Bytes(f->data.begin(), f->data.end()), key2048().rsaPub);
    EXPECT_EQ(pub.GetKeyFormat(), SCPkcs15PublicRsaKeyObject::KEY_FORMAT_RAW);
}

TEST_F(GenFixture, PublicKeyIsReadBackWhenTheAnswerLacksIt)
{
    card.rsaCaps |= SCPkcs15KeyObject::CAP_PUB_FROM_PRIVATE;
    // Generation succeeds but hands over no numbers. Together with the capability set above, this
    // makes the call read the public part from the private key, where the command carries
    // reference 255 because none was set. The public key object may be null in this case.
    card.generationDeliversPublic = false;
    ASSERT_EQ(SCPkcs15RsaKeyObject::GenerateRsaKeyPair(&prv, nullptr, 2048, nullptr, 0, 0), 0);
    EXPECT_TRUE(has("GET_PUBLIC 255"));
    RSAPublicKey expected;
    ASSERT_GT(suitetest::readAll(expected, key2048().rsaPub), 0);
    EXPECT_EQ(intBytes(prv.GetKeyValue().modulus), intBytes(expected.modulus));
}

// A failed generation removes what it created, and nothing else.
TEST_F(GenFixture, FailureRemovesOnlyWhatTheCallCreated)
{
    // In the second row the public file was on the card before the call, so it must still be there
    // after the failure. In the third the card refuses types 111, 113 and 110 for the private key,
    // so generation is never reached.
    struct Case {
        const char* name;
        bool existingPublicFile;
        long generateAnswer;
        long refusePrivate;
    } cases[] = {
        {"generation refused", false, SC_E_CRYPT_ERROR, 0},
        {"public file existed already", true, SC_E_CRYPT_ERROR, 0},
        {"no private key file type accepted", false, 0, SC_E_INVALID_FILE_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCard kc;
        kc.pkey = key2048().pkey;
        kc.addDir(kDir);
        kc.rsaCaps = SCPkcs15KeyObject::CAP_GENERATE;
        kc.generateAnswer = c.generateAnswer;
        if (c.refusePrivate != 0)
            kc.createKeyAnswer = {{111, c.refusePrivate}, {113, c.refusePrivate}, {110, c.refusePrivate}};
        const Path pubPath = {0x3F00, 0x5015, 0x4B02};
        if (c.existingPublicFile)
            kc.addFile(pubPath, {0x30, 0x00});
        SCPkcs15App a(&kc, nullptr);
        SCPkcs15PrivateRsaKeyObject p(&kc);
        SCPkcs15PublicRsaKeyObject q(&kc);
        for (SCPkcs15RsaKeyObject* k : {static_cast<SCPkcs15RsaKeyObject*>(&p), static_cast<SCPkcs15RsaKeyObject*>(&q)}) {
            k->SetPkcs15AppPointer(&a);
            k->SetCreationParams(static_cast<SCFileLifeStatus>(1), 0x01020304ull, security);
        }
        ASSERT_TRUE(p.SetPath(kKeyPath.data(), 3, 0, 0));
        ASSERT_TRUE(q.SetPath(pubPath.data(), 3, 0, 0));
        // The check is for any negative result, as the rows fail at different steps. What counts
        // is the state afterwards: no private key file, the public file only if it was there
        // before, and no modulus left in the key object.
        EXPECT_LT(SCPkcs15RsaKeyObject::GenerateRsaKeyPair(&p, &q, 1024, nullptr, 0, 0), 0);
        EXPECT_EQ(kc.file(kKeyPath), nullptr) << kc.log();
        EXPECT_EQ(kc.file(pubPath) != nullptr, c.existingPublicFile) << kc.log();
        EXPECT_FALSE(p.GetKeyValue().isPresent(0));
    }
}

TEST_F(GenFixture, CardWithoutGenerationOrParametersRefuses)
{
    // The two refusals have different causes: first the card lacks the capability, then the key
    // object lacks its creation parameters. Both are found before a command is sent, so nothing
    // has to be undone on the card.
    card.rsaCaps = 0;
    EXPECT_EQ(SCPkcs15RsaKeyObject::GenerateRsaKeyPair(&prv, nullptr, 2048, nullptr, 0, 0), SC_E_UNSUPPORTED_FEATURE);
    card.rsaCaps = SCPkcs15KeyObject::CAP_GENERATE;
    SCPkcs15PrivateRsaKeyObject bare(&card);
    bare.SetPkcs15AppPointer(&app);
    ASSERT_TRUE(bare.SetPath(kKeyPath.data(), 3, 0, 0));
    EXPECT_EQ(SCPkcs15RsaKeyObject::GenerateRsaKeyPair(&bare, nullptr, 2048, nullptr, 0, 0), SC_E_BAD_USAGE);
    EXPECT_TRUE(card.commands.empty()) << card.log();
}

TEST_F(GenFixture, IasEccReferencesAndReplacedKeys)
{
    card.cardType = 7;
    publicAt({0x3F00, 0x5016, 0x4B02});
    // With this card type the key is addressed by reference, and neither 0 nor 0xFF can serve as
    // one. The call stops before the first command, so an existing key cannot be harmed by a wrong
    // reference.
    for (unsigned char bad : {0x00, 0xFF}) {
        prv.SetKeyReference(bad);
        card.clearLog();
        EXPECT_EQ(SCPkcs15RsaKeyObject::GenerateRsaKeyPair(&prv, &pub, 2048, nullptr, 0, 0), SC_E_BAD_USAGE);
        EXPECT_TRUE(card.commands.empty()) << card.log();
    }
    prv.SetKeyReference(3);
    // The first CREATE_KEY of type 110 answers that the key exists, and the double forgets that
    // answer afterwards. The call is expected to delete key 3 and create it again, and the second
    // attempt goes through.
    card.createKeyAnswer = {{110, SC_E_ALREADY_EXISTS}};
    card.clearLog();
    ASSERT_EQ(SCPkcs15RsaKeyObject::GenerateRsaKeyPair(&prv, &pub, 2048, nullptr, 0, 0), 0) << card.log();
    EXPECT_TRUE(has("DELETE_KEY 3 110"));
    // Both file identifiers are 0000 and both references are 3: the pair is one object on this
    // card. The public key still gets its own file in 5016, written from the numbers in the
    // answer.
    EXPECT_TRUE(has("GENERATE 2048 0000 0000 3 3 17"));
    const p15test::FakeCard::File* f = card.file({0x3F00, 0x5016, 0x4B02});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Bytes(f->data.begin(), f->data.end()), key2048().rsaPub);
}

// ---- keys built from components ---------------------------------------------------------------

TEST_F(GenFixture, PrivateKeyFromComponents)
{
    // The components are taken from the shared key as plain octets without leading zeros, because
    // the import passes bit counts that are compared in the log.
    RSAPrivateKey k;
    ASSERT_GT(suitetest::readAll(k, key2048().pkcs1), 0);
    auto v = [](const ASNinteger& i) { return intBytes(i); };
    const Bytes n = v(k.modulus), e = v(k.publicExponent), d = v(k.privateExponent), p = v(k.prime1), q = v(k.prime2),
                dp = v(k.exponent1), dq = v(k.exponent2), qi = v(k.coefficient);
    // Import is tried first without a key file. If the card does not support that, a key file is
    // created and the import repeated; if the second import fails, the file is deleted. A file is
    // deleted only when this call created it, which the absentCommands lists check.
    struct Case {
        const char* name;
        int cardType;
        bool crt;
        std::deque<long> importAnswers;
        std::map<unsigned short, long> createAnswers;
        bool dirMissing;
        long expected;
        std::vector<std::string> expectedCommands;  // in this order, among the others
        std::vector<std::string> absentCommands;
    } cases[] = {
        {"ClassIC imports without CRT values in the plain form", 4, false, {}, {}, false, 0,
         {"IMPORT 2048 D 17 0 4B01 255 100"}, {"CREATE_KEY"}},
        {"ClassIC with CRT values still imports n, d and e", 4, true, {}, {}, false, 0,
         {"IMPORT 2048 D 17 0 4B01 255 0"}, {"CREATE_KEY"}},
        {"refused exponent ends without deleting", 0, true, {SC_E_INVALID_EXPONENT}, {}, false, SC_E_INVALID_EXPONENT,
         {"IMPORT 2048 D 17 1024 4B01 255 0"}, {"CREATE_KEY", "DELETE 4B01"}},
        {"key file created and removed again when the import fails", 0, true,
         {SC_E_UNSUPPORTED_FEATURE, SC_E_CRYPT_ERROR}, {}, false, SC_E_CRYPT_ERROR,
         {"IMPORT 2048 D 17 1024 4B01 255 0", "CREATE_KEY 111 2048 17 4B01 255", "DELETE 4B01"}, {}},
        {"no key file type: nothing to delete", 0, true, {SC_E_UNSUPPORTED_FEATURE},
         {{111, SC_E_INVALID_FILE_TYPE}, {113, SC_E_INVALID_FILE_TYPE}, {110, SC_E_INVALID_FILE_TYPE}}, false,
         SC_E_INVALID_FILE_TYPE, {"CREATE_KEY 110 2048 17 4B01 255"}, {"DELETE 4B01"}},
        {"unselectable directory ends the creation", 0, true, {}, {}, true, SC_E_FILE_NOT_FOUND, {},
         {"IMPORT", "CREATE_KEY", "DELETE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCard kc;
        kc.cardType = c.cardType;
        kc.importAnswers = c.importAnswers;
        kc.createKeyAnswer = c.createAnswers;
        if (!c.dirMissing)
            kc.addDir(kDir);
        SCPkcs15App a(&kc, nullptr);
        SCPkcs15PrivateRsaKeyObject key(&kc);
        key.SetPkcs15AppPointer(&a);
        key.SetCreationParams(static_cast<SCFileLifeStatus>(1), 0x01020304ull, security);
        ASSERT_TRUE(key.SetPath(kKeyPath.data(), 3, 0, 0));
        // The empty value stands for a CRT number that was not supplied; it reaches the call with
        // length 0.
        const Bytes none;
        const Bytes& P = c.crt ? p : none;
        const Bytes& Q = c.crt ? q : none;
        const Bytes& DP = c.crt ? dp : none;
        const Bytes& DQ = c.crt ? dq : none;
        const Bytes& QI = c.crt ? qi : none;
        const long r = key.CreateRsaKeyFile(0, n.data(), static_cast<unsigned int>(n.size()), d.data(),
                                            static_cast<unsigned int>(d.size()), e.data(),
                                            static_cast<unsigned int>(e.size()), P.data(), static_cast<unsigned int>(P.size()),
                                            Q.data(), static_cast<unsigned int>(Q.size()), DP.data(),
                                            static_cast<unsigned int>(DP.size()), DQ.data(),
                                            static_cast<unsigned int>(DQ.size()), QI.data(),
                                            static_cast<unsigned int>(QI.size()));
        EXPECT_EQ(r, c.expected) << kc.log();
        // The search for each expected command starts behind the previous hit, so the commands
        // must come in the listed order but others may stand between them.
        size_t at = 0;
        const std::string dBits = std::to_string(SCPkcs15KeyObject::GetBitCount(d.data(), d.size()));
        for (std::string want : c.expectedCommands) {
            // The length of the private exponent changes from one generated key to the next, so
            // the table has a D in its place. "IMPORT 2048 " is 12 characters long, so the D at
            // index 12 is replaced by the actual bit count.
            if (want.rfind("IMPORT 2048 D", 0) == 0)
                want.replace(12, 1, dBits);
            auto it = std::find_if(kc.commands.begin() + static_cast<long>(at), kc.commands.end(),
                                   [&](const std::string& got) { return got.rfind(want, 0) == 0; });
            ASSERT_NE(it, kc.commands.end()) << want << " in " << kc.log();
            at = static_cast<size_t>(it - kc.commands.begin()) + 1;
        }
        // The comparison looks at the beginning of each line, so "CREATE_KEY" rules out a creation
        // of any type and "DELETE" also rules out DELETE_KEY and DELETE_DF.
        for (const std::string& absent : c.absentCommands)
            for (const std::string& got : kc.commands)
                EXPECT_NE(got.rfind(absent, 0), 0u) << got;
        if (r == 0) {
            // Index 2 is the private exponent, which all imports need, and index 3 the first
            // prime, which is there only when CRT values were given.
            EXPECT_TRUE(key.GetKeyValue().isPresent(2));
            EXPECT_EQ(key.GetKeyValue().isPresent(3), c.crt);
            // The software path signs with what was given, as openssl does.
            Bytes sig(256);
            unsigned int len = 256;
            const Bytes data(20, 0x61);
            // Having n, e and d is not enough for the software path: without the CRT values it
            // answers that the key is not supported. With them the signature is the same as
            // openssl's.
            ASSERT_EQ(key.RsaSoftSign(SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, data.data(), 20, sig.data(), &len), c.crt ? 0 : SC_E_PKCS15_KEY_UNSUPPORTED);
            if (c.crt) {
                EXPECT_EQ(sig, osslPkeyutl(key2048(), "-sign", data, "-pkeyopt rsa_padding_mode:pkcs1"));
            }
        } else {
            EXPECT_FALSE(key.GetKeyValue().isPresent(0));
        }
    }
}

// ---- DSA-family keys -------------------------------------------------------------------------

TEST(DsaFamilyKeys, ValueAndParameterHoldersFollowTheKeyType)
{
    // No card is needed, since only the holders inside the object are tested. A DH key has an
    // integer as its value and DSA-style parameters; after the change to EC the value is an octet
    // string and the parameters are those of a curve. The getter of the other family returns null.
    SCPkcs15PublicDsaKeyObject dh(nullptr, SCPkcs15KeyObject::KEY_TYPE_DH, nullptr);
    ASSERT_NE(dh.GetKeyValue(), nullptr);
    EXPECT_NE(dynamic_cast<const ASNinteger*>(dh.GetKeyValue()), nullptr);
    EXPECT_NE(dh.GetDsaKeyParameters(), nullptr);
    EXPECT_EQ(dh.GetEcKeyParameters(), nullptr);
    ASSERT_TRUE(dh.SetKeyType(SCPkcs15KeyObject::KEY_TYPE_EC));
    EXPECT_NE(dynamic_cast<const ASNoctstr*>(dh.GetKeyValue()), nullptr);
    EXPECT_EQ(dynamic_cast<const ASNinteger*>(dh.GetKeyValue()), nullptr);
    EXPECT_NE(dh.GetEcKeyParameters(), nullptr);
    EXPECT_EQ(dh.GetDsaKeyParameters(), nullptr);
    SCPkcs15PrivateDsaKeyObject kea(nullptr, SCPkcs15KeyObject::KEY_TYPE_KEA, nullptr);
    EXPECT_NE(kea.GetDsaKeyParameters(), nullptr);
    // RSA is not a type this class can hold, so the change is refused. Clean(true) then resets the
    // type as well, and with no type there are no parameters.
    EXPECT_FALSE(kea.SetKeyType(SCPkcs15KeyObject::KEY_TYPE_RSA));
    kea.Clean(true);
    EXPECT_EQ(kea.GetKeyType(), SCPkcs15KeyObject::KEY_TYPE_NONE);
    EXPECT_EQ(kea.GetKeyParameters(), nullptr);
}

TEST(DsaFamilyKeys, KeyFilesHoldTheValueAlone)
{
    // The key file holds the bare value without parameters: an INTEGER for DSA, an OCTET STRING
    // for an EC point. The last row has the right kind of file for another key type, and the tag
    // alone is enough to refuse it.
    struct Case {
        const char* name;
        bool isPublic;
        SCPkcs15KeyObject::KeyType type;
        std::string fileHex;
        long read;
    } cases[] = {
        {"DSA private x", false, SCPkcs15KeyObject::KEY_TYPE_DSA, "021500c1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4", 0},
        {"EC public point", true, SCPkcs15KeyObject::KEY_TYPE_EC, "0405046b17d1f2", 0},
        {"EC point given as an INTEGER", true, SCPkcs15KeyObject::KEY_TYPE_EC, "0203010001", SC_E_INVALID_DATA_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCard kc;
        kc.addDir(kDir);
        const Bytes file = suitetest::unhex(c.fileHex);
        kc.addFile(kKeyPath, std::vector<unsigned char>(file.begin(), file.end()));
        std::unique_ptr<SCPkcs15DsaKeyObject> k;
        if (c.isPublic)
            k.reset(new SCPkcs15PublicDsaKeyObject(&kc, c.type, nullptr));
        else
            k.reset(new SCPkcs15PrivateDsaKeyObject(&kc, c.type, nullptr));
        ASSERT_TRUE(k->SetPath(kKeyPath.data(), 3, 0, 0));
        EXPECT_EQ(k->ReadFromFile(true), c.read);
        if (c.read == 0) {
            MemFile out;
            ASSERT_GT(k->WriteObjects(&out), 0);
            EXPECT_EQ(Bytes(out[0], out[0] + out.length()), file);
        }
    }
    // As with RSA keys, a directory at the key path cannot be read as a key file.
    KeyCard kc;
    kc.addDir(kDir);
    kc.addDir(kKeyPath);
    SCPkcs15PrivateDsaKeyObject dir(&kc, SCPkcs15KeyObject::KEY_TYPE_DSA, nullptr);
    ASSERT_TRUE(dir.SetPath(kKeyPath.data(), 3, 0, 0));
    EXPECT_EQ(dir.ReadFromFile(true), SC_E_NOT_FILE);
}

// ---- EC keys -----------------------------------------------------------------------------------

TEST(EcKeys, SignatureLengthComesFromTheCurveAndOnlyIasEccSigns)
{
    KeyCard kc;
    kc.addDir(kDir);
    ECDomainParameters p256;
    ASSERT_GT(suitetest::readAll(p256, suitetest::unhex("06082a8648ce3d030107")), 0);
    ASNPkcs15Path path;
    // The entry must outlive the key object's use of it, since the key is given its address
    // further down. It supplies the curve; the path inside it is left empty because the key has
    // its own.
    ASNPkcs15PrivateKeyType entry(ASNPkcs15PrivateKeyType::EC);
    ASSERT_TRUE(entry.buildIndirectValue(ASNPkcs15PrivateKeyType::EC, &path, &p256, 0));
    SCPkcs15PrivateEcKeyObject key(&kc);
    ASSERT_TRUE(key.SetPath(kKeyPath.data(), 3, 0, 0));
    unsigned int n = 0;
    // Without an entry the curve is unknown and the length question is answered with 144. Once the
    // entry names the 256-bit curve the answer is 64, two numbers of 32 octets. Neither needs a
    // hash or a card command.
    EXPECT_EQ(key.EcSign(SC_HASH_ALGO_SHA256, nullptr, 0, nullptr, &n), 0);
    EXPECT_EQ(n, 144u);
    key.SetPrivateKeyEntry(&entry);
    EXPECT_EQ(key.EcSign(SC_HASH_ALGO_SHA256, nullptr, 0, nullptr, &n), 0);
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(key.EcSign(SC_HASH_ALGO_SHA256, nullptr, 0, nullptr, nullptr), SC_E_BAD_PARAMS);
    Bytes hash(32, 1), out(64);
    n = 64;
    kc.clearLog();
    // The double does not have the card type that supports EC operations, so signing and
    // decryption are refused before a command is sent. The buffers are large enough, so the
    // refusal is about the card and not about sizes.
    EXPECT_EQ(key.EcSign(SC_HASH_ALGO_SHA256, hash.data(), 32, out.data(), &n), SC_E_CARD_UNSUPPORTED);
    EXPECT_EQ(key.EcDecrypt(hash.data(), 32, out.data(), &n), SC_E_CARD_UNSUPPORTED);
    EXPECT_TRUE(kc.commands.empty()) << kc.log();
    EXPECT_EQ(key.ReadFromFile(true), SC_E_UNSUPPORTED_FEATURE);
}

TEST(EcKeys, GenerationNeedsTheCapabilityAndAnIasEccCard)
{
    // EC capabilities are at octets 44 to 47 of the card data, the RSA ones at 12 to 15. The
    // override lets the RSA double fill its part first and then adds its own, again lowest octet
    // first.
    struct EcCard : KeyCard {
        std::uint32_t ecCaps = 0;
        long GetCardInfo(SCCardInfo_t* info) const override
        {
            KeyCard::GetCardInfo(info);
            for (int b = 0; b < 4; ++b)
                info->capabilities[44 + b] = static_cast<unsigned char>(ecCaps >> (8 * b));
            return 0;
        }
    } kc;
    kc.addDir(kDir);
    SCPkcs15App app(&kc, nullptr);
    SCPkcs15PrivateEcKeyObject prv(&kc);
    prv.SetPkcs15AppPointer(&app);
    prv.SetCreationParams(static_cast<SCFileLifeStatus>(1), 0x01ull, SCSecurityObjectInfo(0x81, 0x82, 0xFF));
    ASSERT_TRUE(prv.SetPath(kKeyPath.data(), 3, 0, 0));
    prv.SetKeyReference(0x81);
    ECDomainParameters p256;
    ASSERT_GT(suitetest::readAll(p256, suitetest::unhex("06082a8648ce3d030107")), 0);
    // The capability is checked first and the card type second, so setting the capability moves
    // the refusal from "unsupported feature" to "bad usage". The key object must not count as
    // local after a refused generation.
    EXPECT_EQ(SCPkcs15EcKeyObject::GenerateEcKeyPair_IAS(&prv, nullptr, &p256, 0), SC_E_UNSUPPORTED_FEATURE);
    kc.ecCaps = SCPkcs15KeyObject::CAP_GENERATE;
    EXPECT_EQ(SCPkcs15EcKeyObject::GenerateEcKeyPair_IAS(&prv, nullptr, &p256, 0), SC_E_BAD_USAGE);
    EXPECT_TRUE(kc.commands.empty()) << kc.log();
    EXPECT_FALSE(prv.IsLocal());
}

TEST(EcKeys, DeletionPrefersTheReference)
{
    // EC keys prefer the reference even without the by-reference capability, the other way round
    // from the RSA table above. In the last row the card addresses keys by reference but none is
    // set, and the delete command then goes to FFFF, the current file.
    struct Case {
        const char* name;
        std::uint32_t ecCaps;
        unsigned char ref;
        std::string lastCommand;
    } cases[] = {
        {"by reference", 0, 5, "DELETE_KEY 5 130"},
        {"file without reference", 0, 0xFF, "DELETE 4B01"},
        {"addressed by reference without one: the current file", SCPkcs15KeyObject::CAP_BY_REFERENCE, 0xFF,
         "DELETE FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct EcCard : KeyCard {
            std::uint32_t ecCaps = 0;
            long GetCardInfo(SCCardInfo_t* info) const override
            {
                KeyCard::GetCardInfo(info);
                for (int b = 0; b < 4; ++b)
                    info->capabilities[44 + b] = static_cast<unsigned char>(ecCaps >> (8 * b));
                return 0;
            }
        } kc;
        kc.ecCaps = c.ecCaps;
        kc.addDir(kDir);
        kc.addDir(kKeyPath);
        SCPkcs15PrivateEcKeyObject key(&kc);
        ASSERT_TRUE(key.SetPath(kKeyPath.data(), 3, 0, 0));
        key.SetKeyReference(c.ref);
        // The result is not compared; the test is about which command the object chose to send
        // last.
        key.RemoveFile();
        ASSERT_FALSE(kc.commands.empty());
        EXPECT_EQ(kc.commands.back(), c.lastCommand);
    }
}

// ---- published vectors -----------------------------------------------------------------------

Bytes hexBytes(const std::string& h) { return suitetest::unhex(h); }

// The PKCS#1 v1.5 decryption cases, each key stored as a key file on the
// card and used through the software path.
TEST(RsaWycheproof, Pkcs1DecryptionThroughTheKeyFile)
{
    const char* dir = std::getenv("WYCHEPROOF_DIR");
    // An empty variable counts like one that is not set. The files are looked for one by one and
    // those that do not exist are skipped, so a partial set of vectors still runs.
    const std::string base = dir != nullptr && *dir ? dir : std::string(SUITE_SOURCE_DIR) + "/../shared/testvectors/wycheproof";
    const char* files[] = {"rsa_pkcs1_2048_test.json", "rsa_pkcs1_3072_test.json", "rsa_pkcs1_4096_test.json"};
    int ran = 0;
    for (const char* name : files) {
        const std::string path = base + "/" + name;
        if (FILE* f = std::fopen(path.c_str(), "r"))
            std::fclose(f);
        else
            continue;
        SCOPED_TRACE(name);
        // One line per key ("K" and its eight components) and per case ("T" id ct msg result).
        const std::string script =
            "/usr/bin/python3 -c \"import json,sys\n"
            "d=json.load(open(sys.argv[1]))\n"
            "for g in d['testGroups']:\n"
            "  k=g['privateKey']\n"
            "  print('K',*[k[x] for x in ('modulus','publicExponent','privateExponent','prime1','prime2','exponent1','exponent2','coefficient')])\n"
            "  for t in g['tests']: print('T',t['tcId'],t['ct'] or '-',t['msg'] or '-',t['result'])\n"
            "\" '" + path + "'";
        // The script prints values separated by blanks, and the loop reads them back word by word.
        // Empty ciphertexts and messages are printed as "-", because an empty field would vanish
        // and shift the fields behind it.
        std::istringstream lines(suitetest::runCommand(script));
        std::string tag;
        std::unique_ptr<KeyCard> card;
        std::unique_ptr<SCPkcs15PrivateRsaKeyObject> key;
        int failed = 0;
        while (lines >> tag) {
            if (tag == "K") {
                std::string c[8];
                for (std::string& s : c)
                    lines >> s;
                Bytes v[8];
                for (int i = 0; i < 8; ++i)
                    v[i] = hexBytes(c[i]);
                ASNPkcs15RSAPrivateKeyObject obj;
                ASSERT_EQ(obj.build(v[0].data(), v[0].size(), v[1].data(), v[1].size(), v[2].data(), v[2].size(),
                                    v[3].data(), v[3].size(), v[4].data(), v[4].size(), v[5].data(), v[5].size(),
                                    v[6].data(), v[6].size(), v[7].data(), v[7].size()),
                          1);
                const Bytes file = suitetest::written(obj);
                // The old key object points to the old card, so it is destroyed before the card is
                // replaced.
                key.reset();
                card.reset(new KeyCard);
                card->addDir(kDir);
                card->addFile(kKeyPath, std::vector<unsigned char>(file.begin(), file.end()));
                key.reset(new SCPkcs15PrivateRsaKeyObject(card.get()));
                ASSERT_TRUE(key->SetPath(kKeyPath.data(), 3, 0, 0));
                continue;
            }
            std::string id, ct, msg, result;
            lines >> id >> ct >> msg >> result;
            // A case line can only be used after a key line has set up a key. The assertion
            // catches output that does not start with one.
            ASSERT_TRUE(key != nullptr);
            const Bytes c = ct == "-" ? Bytes() : hexBytes(ct);
            const Bytes m = msg == "-" ? Bytes() : hexBytes(msg);
            // Queued anew for each case, as one decryption uses it up. Without it the double would
            // try to decrypt with its own pkey, which is not set here.
            card->answers = {SC_E_INVALID_FILE_TYPE};
            // One octet more than the ciphertext, so that the buffer is not empty even in the case
            // of an empty ciphertext.
            Bytes out(c.size() + 1);
            unsigned int n = static_cast<unsigned int>(out.size());
            const long r = key->RsaDecrypt(SC_RSA_DECRYPT_PKCS1, c.data(), static_cast<unsigned int>(c.size()),
                                           out.data(), &n);
            const bool ok = r == 0 && n == m.size() && std::equal(m.begin(), m.end(), out.begin());
            // A valid case has to return the exact message. An invalid one must return an error; a
            // warning above 0 counts as accepted. Cases with another result value are run but not
            // judged.
            if (result == "valid" && !ok) {
                ++failed;
                ADD_FAILURE() << "case " << id << " valid but " << r;
            } else if (result == "invalid" && r >= 0) {
                ++failed;
                ADD_FAILURE() << "case " << id << " invalid but accepted";
            }
            ++ran;
        }
        EXPECT_EQ(failed, 0);
    }
    // The 2048-bit file is in the shared vectors; the larger ones where a full set is named.
    EXPECT_GT(ran, 0) << "no PKCS#1 decryption vectors under " << base;
}

// ---- signing and decryption through the private-key list -----------------------------------

// A PrKDF entry of an RSA key of 2048 bits: its value a path to the key
// file 3F00 5015 4B01, or the key itself; userConsent when not 0.
Bytes rsaEntry(int consent, const Bytes& value)
{
    using p15dir::tlv;
    // The consent is an INTEGER behind the label in the common attributes and is left out when it
    // is 0, so 0 means "no attribute" here and not "attribute with value 0". One content octet is
    // written, so values up to 127 keep their meaning.
    Bytes common = tlv(0x0C, bytesOf("Key"));
    if (consent != 0)
        common = p15dir::cat({common, tlv(0x02, Bytes{static_cast<unsigned char>(consent)})});
    return tlv(0x30, p15dir::cat({tlv(0x30, common), tlv(0x30, suitetest::unhex("040145030206C0")),
                                  tlv(0xA1, tlv(0x30, p15dir::cat({value, suitetest::unhex("02020800")})))}));
}

// The path is an OCTET STRING of six octets inside a SEQUENCE, two for each identifier, and names
// the same file as kKeyPath.
Bytes keyFilePath() { return p15dir::tlv(0x30, p15dir::tlv(0x04, suitetest::unhex("3F0050154B01"))); }

// Adds a private-key list on the card that the inherited fixture already set up. The tests work
// through the list and leave the inherited key object alone; it shares the card and its file but
// has no link to the entry.
struct PrivateKeyListFixture : KeyFixture {
    SCPkcs15PrivateKeyList list{&card};
    void* entry = nullptr;

    void load(const Bytes& record)
    {
        // The number of octets read must equal the record length, so a record that is only partly
        // understood fails here and not later in a signature. entry is a handle that belongs to
        // the list.
        ASSERT_EQ(p15dir::readInto(list, record), static_cast<long>(record.size()));
        const std::vector<unsigned short> skdf = {0x3F00, 0x5015, 0x4402};
        ASSERT_TRUE(list.SetPath(skdf.data(), 3, 0, 0));
        entry = p15dir::handles(list).at(0);
    }
    // Unlike sign() of the base fixture this keeps the signature only for result 0. The list
    // checks unreliable results itself, so the warning is not expected to come through.
    long listSign(SCRsaSignType type, SCHashAlgo hash, const Bytes& data, Bytes& sig)
    {
        sig.assign(key2048().k, 0);
        unsigned int n = static_cast<unsigned int>(sig.size());
        const long r = list.RsaSign(entry, type, hash, data.data(), static_cast<unsigned int>(data.size()),
                                    sig.data(), &n);
        sig.resize(r == 0 ? n : 0);
        return r;
    }
};

TEST_F(PrivateKeyListFixture, CardSignaturesThroughTheListVerifyWithOpenssl)
{
    storeKeyFile(key2048().pkcs1);
    load(rsaEntry(0, keyFilePath()));
    const Bytes hash = suitetest::unhex("a9993e364706816aba3e25717850c26c9cd0d89d");
    Bytes raw(key2048().k, 0x5A);
    raw[0] = 0x00;
    struct Case {
        const char* name;
        SCRsaSignType type;
        SCHashAlgo hash;
        Bytes data;
        std::string verifyOpts;
    } cases[] = {
        {"raw", SC_RSA_SIGN_RAW, SC_HASH_ALGO_NONE, raw, "-pkeyopt rsa_padding_mode:none"},
        {"PKCS#1", SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, sha1DigestInfo(hash), "-pkeyopt rsa_padding_mode:pkcs1"},
        {"PKCS#1 over a hash", SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA1, hash, "-pkeyopt digest:sha1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card.cryptoLog.clear();
        Bytes sig;
        ASSERT_EQ(listSign(c.type, c.hash, c.data, sig), 0);
        EXPECT_TRUE(osslVerifies(key2048(), c.data, sig, c.verifyOpts));
        // The reader is reliable here, so one signature costs one card operation, and no check
        // with the public key is followed by a second one.
        EXPECT_EQ(card.cryptoLog.size(), 1u);
    }
    // One key object, linked to the entry, found at the entry's path.
    SCPkcs15PathObjectInfo* object = nullptr;
    // The last argument forbids making a new object, so a non-null result shows that signing has
    // already created the key object and the list has kept it.
    ASSERT_EQ(list.GetObjectValue(entry, &object, false), 0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<SCPkcs15PrivateRsaKeyObject*>(object)->GetPrivateKeyEntry(), entry);
    SCPath where;
    ASSERT_TRUE(object->GetAbsolutePath(where));
    EXPECT_EQ(where.GetLength(), 3u);
    // The address of a local variable is no handle of this list. The list must find that out by
    // comparing, without reading what the pointer leads to.
    int foreign = 0;
    Bytes sig(256);
    unsigned int n = 256;
    EXPECT_EQ(list.RsaSign(&foreign, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, hash.data(), 20, sig.data(), &n),
              SC_E_PKCS15_INVALID_HANDLE);
}

// The key held in the entry signs in software, byte-equal to openssl.
TEST_F(PrivateKeyListFixture, KeyInTheEntrySignsAndDecryptsInSoftware)
{
    Bytes value = pkcs15KeyFile(key2048().pkcs1);
    // Only the outer tag changes, from SEQUENCE to the context tag; length and content stay as
    // they were. The entry then holds the key itself and no path, so no key file is stored on the
    // card in this test.
    value[0] = 0xA0;  // the direct [0] alternative
    load(rsaEntry(0, value));
    const Bytes digestInfo = sha1DigestInfo(suitetest::unhex("a9993e364706816aba3e25717850c26c9cd0d89d"));
    Bytes sig;
    ASSERT_EQ(listSign(SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, digestInfo, sig), 0);
    EXPECT_EQ(sig, osslPkeyutl(key2048(), "-sign", digestInfo, "-pkeyopt rsa_padding_mode:pkcs1"));
    // The card took no part in the signature. The decryption below takes the same way through the
    // components in the entry.
    EXPECT_TRUE(card.cryptoLog.empty());

    const Bytes message = bytesOf("session key 0123456789abcdef");
    const Bytes ct = osslPkeyutl(key2048(), "-encrypt", message, "-pkeyopt rsa_padding_mode:pkcs1");
    ASSERT_EQ(ct.size(), 256u);
    Bytes out(256);
    unsigned int n = 256;
    ASSERT_EQ(list.RsaDecrypt(entry, SC_RSA_DECRYPT_PKCS1, ct.data(), 256, out.data(), &n), 0);
    out.resize(n);
    EXPECT_EQ(out, message);
}

TEST_F(PrivateKeyListFixture, OpensslCiphertextsDecryptThroughTheList)
{
    storeKeyFile(key2048().pkcs1);
    load(rsaEntry(0, keyFilePath()));
    Bytes rawPlain(256, 0x11);
    rawPlain[0] = 0;
    struct Case {
        const char* name;
        SCRsaDecryptType type;
        Bytes plain;
        std::string opts;
    } cases[] = {
        {"PKCS#1", SC_RSA_DECRYPT_PKCS1, bytesOf("session key"), "-pkeyopt rsa_padding_mode:pkcs1"},
        {"raw", SC_RSA_DECRYPT_RAW, rawPlain, "-pkeyopt rsa_padding_mode:none"},
    };
    // No card answer is scripted, so both rows are decrypted by the double. The list has to pass
    // on the type and the shortened length of the padded message unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes ct = osslPkeyutl(key2048(), "-encrypt", c.plain, c.opts);
        ASSERT_EQ(ct.size(), 256u);
        Bytes out(256);
        unsigned int n = 256;
        ASSERT_EQ(list.RsaDecrypt(entry, c.type, ct.data(), 256, out.data(), &n), 0);
        out.resize(n);
        EXPECT_EQ(out, c.plain);
    }
}

// A reader whose answers fall short of the modulus marks results unreliable:
// the list checks them with the key's public part, and the entry's
// userConsent decides how often the card is asked again.
TEST_F(PrivateKeyListFixture, UnreliableSignaturesFollowTheEntrysUserConsent)
{
    storeKeyFile(key2048().pkcs1);
    // The short answers make each card signature unreliable, which is what brings the check and
    // the entry's consent into play.
    card.idle.GetParams().maxT1Recv = 200;
    struct Case {
        const char* name;
        int consent;
        int corrupt;
        long result;
        size_t operations;
    } cases[] = {
        {"good signature", 0, 0, 0, 1},
        {"corrupted, no consent: one attempt", 0, 1, SC_E_CRYPT_ERROR, 1},
        {"corrupted once, consent 1: asked again", 1, 1, 0, 2},
        {"always corrupted, consent 1: five attempts", 1, 9, SC_E_CRYPT_ERROR, 5},
    };
    const Bytes data(20, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each row, because the consent is part of the entry and the entry is read
        // from the record. The card stays the same and keeps its key file, and its corruption
        // counter and log are set anew.
        SCPkcs15PrivateKeyList fresh(&card);
        const Bytes record = rsaEntry(c.consent, keyFilePath());
        ASSERT_EQ(p15dir::readInto(fresh, record), static_cast<long>(record.size()));
        void* h = p15dir::handles(fresh).at(0);
        card.corrupt = c.corrupt;
        card.cryptoLog.clear();
        Bytes sig(256);
        unsigned int n = 256;
        EXPECT_EQ(fresh.RsaSign(h, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, data.data(), 20, sig.data(), &n), c.result);
        EXPECT_EQ(card.cryptoLog.size(), c.operations);
        if (c.result == 0) {
            sig.resize(n);
            EXPECT_TRUE(osslVerifies(key2048(), data, sig, "-pkeyopt rsa_padding_mode:pkcs1"));
        }
        card.corrupt = 0;
    }
}

TEST(PrivateKeyListEntries, NewEntriesTakeTheKindTheTypeNames)
{
    // The first two rows show that a type of 0 and one that names no particular kind both give an
    // RSA key. The refused rows must leave neither a handle nor an entry in the list.
    const struct {
        unsigned int type;
        long result, objectType;
        SCPkcs15KeyObject::KeyType keyType;
    } cases[] = {
        {0, 0, SC_OBJ_PRIVATE_RSA_KEY, SCPkcs15KeyObject::KEY_TYPE_RSA},
        {0x00010100, 0, SC_OBJ_PRIVATE_RSA_KEY, SCPkcs15KeyObject::KEY_TYPE_RSA},
        {SC_OBJ_PRIVATE_RSA_KEY, 0, SC_OBJ_PRIVATE_RSA_KEY, SCPkcs15KeyObject::KEY_TYPE_RSA},
        {SC_OBJ_PRIVATE_EC_KEY, 0, SC_OBJ_PRIVATE_EC_KEY, SCPkcs15KeyObject::KEY_TYPE_EC},
        {SC_OBJ_PRIVATE_DH_KEY, 0, SC_OBJ_PRIVATE_DH_KEY, SCPkcs15KeyObject::KEY_TYPE_DH},
        {SC_OBJ_PRIVATE_DSA_KEY, 0, SC_OBJ_PRIVATE_DSA_KEY, SCPkcs15KeyObject::KEY_TYPE_DSA},
        {SC_OBJ_PRIVATE_KEA_KEY, 0, SC_OBJ_PRIVATE_KEA_KEY, SCPkcs15KeyObject::KEY_TYPE_KEA},
        // A public-key type, an unknown kind, a secret key.
        {0x01020100, SC_E_PKCS15_UNSUPPORTED_TYPE, 0, SCPkcs15KeyObject::KEY_TYPE_NONE},
        {0x06010100, SC_E_PKCS15_UNSUPPORTED_TYPE, 0, SCPkcs15KeyObject::KEY_TYPE_NONE},
        {SC_OBJ_SECRET_KEY, SC_E_PKCS15_UNSUPPORTED_TYPE, 0, SCPkcs15KeyObject::KEY_TYPE_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        p15test::FakeCard card;
        card.addDir(kDir);
        SCPkcs15PrivateKeyList list(&card);
        const std::vector<unsigned short> prkdf = {0x3F00, 0x5015, 0x4401};
        ASSERT_TRUE(list.SetPath(prkdf.data(), 3, 0, 0));
        // The handle starts with a value that is not null, so that the refused rows can show it
        // being set to null by the call.
        void* h = &list;
        EXPECT_EQ(list.CreateNewObject(&h, c.type), c.result);
        if (c.result != 0) {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(list.GetObjectList()->GetCount(), 0);
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(list.GetObjectType(h), c.objectType);
        // Its key object, when the new entry's value is a path, is of its kind.
        SCPkcs15PathObjectInfo* object = nullptr;
        ASSERT_EQ(list.GetObjectValue(h, &object, true), 0);
        // A new entry may have no path yet, and then there is no key object to look at. Only when
        // one exists must its type follow the entry.
        if (object != nullptr) {
            auto* key = dynamic_cast<SCPkcs15KeyObject*>(object);
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->GetKeyType(), c.keyType);
        }
    }
}

// The key object of an entry: made on request, once, at the entry's path,
// without a key reference when the entry has none.
TEST(PrivateKeyListEntries, KeyObjectIsMadeOnceAtTheEntrysPath)
{
    p15test::FakeCard card;
    SCPkcs15PrivateKeyList list(&card);
    const Bytes entry = rsaEntry(0, keyFilePath());
    ASSERT_EQ(p15dir::readInto(list, entry), static_cast<long>(entry.size()));
    void* h = p15dir::handles(list).at(0);
    SCPkcs15PathObjectInfo* first = nullptr;
    SCPkcs15PathObjectInfo* again = nullptr;
    // Without permission to create, the answer is success with a null object, so callers have to
    // test the pointer as well as the result. The two calls that may create must return the same
    // object.
    ASSERT_EQ(list.GetObjectValue(h, &first, false), 0);
    EXPECT_EQ(first, nullptr);
    ASSERT_EQ(list.GetObjectValue(h, &first, true), 0);
    ASSERT_EQ(list.GetObjectValue(h, &again, true), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    auto* key = dynamic_cast<SCPkcs15PrivateRsaKeyObject*>(first);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetKeyReference(), SCPkcs15KeyObject::NO_KEY_REFERENCE);
    SCPath where;
    ASSERT_TRUE(key->GetAbsolutePath(where));
    EXPECT_EQ(where.GetLength(), 3u);
}

// ---- key values and public-key facts through the private-key list --------------------------

Bytes bnOf(EVP_PKEY* k, const char* name)
{
    // The number comes out big-endian in its shortest form, without a leading zero, which is the
    // form the attribute tests compare with. name selects the parameter, such as "n", "e" or "d".
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(k, name, &bn);
    Bytes out(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_free(bn);
    return out;
}

Bytes attributeBytes(SCPkcs15PathObjectInfo& list, void* h, SCPkcs15AttributeType t, long& result)
{
    // Returns the value and passes the result code back through the reference. Tests of refused
    // attributes compare the value with an empty one, so a failed read must leave no data in the
    // attribute.
    SCPkcs15ObjectAttribute a(t);
    result = list.GetObjectAttribute(h, &a);
    return Bytes(a.GetData(), a.GetData() + a.GetLength());
}

// An RSA entry whose key file is on the card, missing, or unreadable, with
// or without native FALSE and with or without its public key kept in the
// entry: access flags, public and private parts as each source allows.
TEST_F(PrivateKeyListFixture, KeyValuesFollowTheKeyFileAndNativeness)
{
    const Bytes n = bnOf(key2048().pkey, "n");
    const Bytes e = bnOf(key2048().pkey, "e");
    const Bytes d = bnOf(key2048().pkey, "d");
    enum File { ON_CARD, MISSING, UNREADABLE, DIRECT };
    // The modulus may come from the key file or from the public key kept in the entry, and a
    // missing file only means going on to the next source. A file that fails with a transmission
    // error ends the search, even when the public key is kept. Access flags are 2 in the rows that
    // answer the private exponent and 13 in the others.
    const struct {
        const char* name;
        File file;
        bool nativeFalse;
        bool publicKeyKept;
        std::uint32_t accessFlags;
        long modulus, privateExponent;
    } cases[] = {
        {"native by default", ON_CARD, false, false, 13, 0, SC_E_PKCS15_ATTR_UNEXTRACTABLE},
        {"software key in a card file", ON_CARD, true, false, 2, 0, 0},
        {"missing file, public key kept", MISSING, false, true, 13, 0, SC_E_PKCS15_ATTR_UNEXTRACTABLE},
        {"missing file, nothing kept", MISSING, false, false, 13, SC_E_PKCS15_ATTR_NOT_FOUND,
         SC_E_PKCS15_ATTR_UNEXTRACTABLE},
        {"unreadable file", UNREADABLE, false, true, 13, SC_E_TRANSMISSION_FAILED, SC_E_TRANSMISSION_FAILED},
        {"key in the entry", DIRECT, false, false, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCard kc;
        kc.pkey = key2048().pkey;
        kc.addDir(kDir);
        if (c.file == ON_CARD)
            kc.addFile(kKeyPath, key2048().pkcs1);
        if (c.file == UNREADABLE) {
            kc.addFile(kKeyPath, key2048().pkcs1);
            // The file exists but selecting it fails. That sets this row apart from the missing
            // file, where the card answers that there is none.
            kc.failSelect[kKeyPath] = SC_E_TRANSMISSION_FAILED;
        }
        Bytes value = keyFilePath();
        if (c.file == DIRECT) {
            value = pkcs15KeyFile(key2048().pkcs1);
            value[0] = 0xA0;
        }
        // native FALSE follows the usage of the common key attributes.
        using p15dir::tlv;
        // The three added octets are a BOOLEAN FALSE behind the usage. Without them the attribute
        // has its default, and the key counts as native even though its file could be read.
        const Bytes keyAttributes =
            suitetest::unhex(c.nativeFalse ? "040145030206C0010100" : "040145030206C0");
        const Bytes record = tlv(0x30, p15dir::cat({tlv(0x30, tlv(0x0C, bytesOf("Key"))), tlv(0x30, keyAttributes),
                                                    tlv(0xA1, tlv(0x30, p15dir::cat({value, suitetest::unhex("02020800")})))}));
        SCPkcs15PrivateKeyList l(&kc);
        ASSERT_EQ(p15dir::readInto(l, record), static_cast<long>(record.size()));
        void* h = p15dir::handles(l).at(0);
        // Keeping the public key in the entry is done through the attribute interface after the
        // record was read, so the record itself is the same in all rows with a path.
        if (c.publicKeyKept) {
            SCPkcs15ObjectAttribute kept(SC_ATTR_PRKEY_PUBLIC_KEY_DER);
            ASSERT_TRUE(kept.SetData(key2048().rsaPub.data(), static_cast<unsigned int>(key2048().rsaPub.size())));
            ASSERT_EQ(l.SetObjectAttribute(&kept, h), 0);
        }
        SCPkcs15ObjectAttribute flags(SC_ATTR_KEY_ACCESS_FLAGS);
        ASSERT_EQ(l.GetObjectAttribute(h, &flags), 0);
        std::uint32_t v = 0, m = 0;
        ASSERT_TRUE(flags.GetFlags(&v, &m));
        EXPECT_EQ(v, c.accessFlags);
        long r = 0;
        Bytes got = attributeBytes(l, h, SC_ATTR_ANY_MODULUS, r);
        EXPECT_EQ(r, c.modulus);
        EXPECT_EQ(got, c.modulus == 0 ? n : Bytes());
        got = attributeBytes(l, h, SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT, r);
        EXPECT_EQ(r, c.privateExponent);
        EXPECT_EQ(got, c.privateExponent == 0 ? d : Bytes());
        // The public exponent is asked for only where the modulus was found, because both come
        // from the same source.
        if (c.modulus == 0) {
            got = attributeBytes(l, h, SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, r);
            EXPECT_EQ(r, 0);
            EXPECT_EQ(got, e);
        }
    }
}

// An application at 3F00 5015 whose PrKDF 4402 holds `prkdf` and whose CDF
// 4403 names the certificate file 4C01.
struct KeyApp {
    // The declaration order matters: the application gets pointers to the card and the record, so
    // both are declared before it and destroyed after it. prkdf belongs to the application and is
    // only borrowed here.
    KeyCard card;
    ASNPkcs15DIRRecord record;
    std::unique_ptr<SCPkcs15App> app;
    SCPkcs15PathObjectInfo* prkdf = nullptr;

    explicit KeyApp(const Bytes& prkdfFile, const Bytes& cert = Bytes())
    {
        using p15dir::tlv;
        card.pkey = key2048().pkey;
        card.addDir(kDir);
        // The first file refers to the key directory 4402 under tag A0, the same value that
        // GetDirectoryList is asked for below, and to the certificate directory 4403 under A4.
        card.addFile({0x3F00, 0x5015, 0x5031}, suitetest::unhex("A0 06 30 04 04 02 44 02 A4 06 30 04 04 02 44 03"));
        card.addFile({0x3F00, 0x5015, 0x5032}, suitetest::unhex("30 0E 02 01 00 04 03 01 02 03 80 01 41 03 01 00"));
        card.addFile({0x3F00, 0x5015, 0x4402}, prkdfFile);
        card.addFile({0x3F00, 0x5015, 0x4403},
                     tlv(0x30, p15dir::cat({tlv(0x30, tlv(0x0C, bytesOf("C"))), tlv(0x30, suitetest::unhex("040145")),
                                            tlv(0xA1, tlv(0x30, tlv(0x30, tlv(0x04, suitetest::unhex("3F0050154C01")))))})));
        if (!cert.empty())
            card.addFile({0x3F00, 0x5015, 0x4C01}, cert);
        // The card names the first identifier from `start` not in the directory.
        card.freeId = [this](unsigned short start) -> long {
            // The counter is wider than an identifier, so the loop can pass FFFE and end. With
            // 6000 free the answer for a start of 6000 is 6000; with it taken the answer is 6001.
            // The function keeps a pointer to this object, which must therefore stay where it was
            // built.
            for (unsigned long id = start; id <= 0xFFFE; ++id)
                if (card.fs.count({0x3F00, 0x5015, static_cast<unsigned short>(id)}) == 0)
                    return static_cast<long>(id);
            return SC_E_FILE_NOT_FOUND;
        };
        const std::vector<unsigned short> appPath{0x3F00, 0x5015};
        record.build(appPath.data(), 2, "App");
        app.reset(new SCPkcs15App(&card, &record));
        EXPECT_GE(app->ReadProfile(false), 0);
        auto* lists = app->GetDirectoryList(0xA0);
        // Leaves prkdf null when there is not exactly one private-key directory. The tests assert
        // on prkdf before they go on.
        if (lists == nullptr || lists->GetCount() != 1)
            return;
        __ListPosition* first = lists->GetHeadPosition();
        prkdf = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(first);
        // Reading the profile may already have read the directory file. It is read here only when
        // the object is not in step with the card.
        if ((prkdf->GetStateFlags() & SCPkcs15PathObjectInfo::STATE_IN_STEP) == 0) {
            EXPECT_GE(prkdf->ReadFromFile(false), 0);
        }
    }
    // The lists found under A0 hold private keys, so the cast to the private-key list fits. It
    // must not be called while prkdf is null.
    SCPkcs15PrivateKeyList& keys() { return *static_cast<SCPkcs15PrivateKeyList*>(prkdf); }
};

// With no public part anywhere else, the certificate of the same iD answers
// the modulus and the public exponent.
TEST(PrivateKeyListValues, CertificateOfTheSameIdAnswersThePublicPart)
{
    const OsslKey& key = key2048();
    suitetest::ScratchDir dir;
    // The certificate is made from the shared private key, so its public numbers must equal those
    // of the key. The directory entries of key and certificate both carry the iD 45, and that is
    // the only link between them.
    ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -new -key " + key.dir->file("k.pem") +
                                        " -subj /CN=Key -days 2 -outform DER -out c.der"));
    KeyApp a(rsaEntry(0, keyFilePath()), suitetest::readFile(dir.file("c.der")));
    ASSERT_NE(a.prkdf, nullptr);
    void* h = p15dir::handles(*a.prkdf).at(0);
    long r = 0;
    // The key file 4B01 does not exist: soft, so the certificate answers.
    EXPECT_EQ(attributeBytes(*a.prkdf, h, SC_ATTR_RSA_PRKEY_MODULUS, r), bnOf(key.pkey, "n"));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(attributeBytes(*a.prkdf, h, SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, r), bnOf(key.pkey, "e"));
    EXPECT_EQ(r, 0);
}

// A new key gets a key reference where the card keeps keys of its kind by
// reference and the key is native, else a key file from 6000 in the PrKDF's
// directory; the entry's path and reference follow, and the PrKDF written
// back reads again.
TEST(PrivateKeyListPlacement, NewKeysGetAFileOrAReference)
{
    // The entry already there is a key of reference 1 in 3F00 5015.
    using p15dir::tlv;
    // The existing entry occupies reference 1 in the application directory, so the first row has
    // to get 2. Its path names the directory and no file, as for keys kept by reference.
    const Bytes taken = tlv(0x30, p15dir::cat({tlv(0x30, tlv(0x0C, bytesOf("Old"))),
                                               tlv(0x30, suitetest::unhex("040141030206C0020101")),
                                               tlv(0xA1, tlv(0x30, p15dir::cat({tlv(0x30, tlv(0x04, suitetest::unhex("3F005015"))),
                                                                                 suitetest::unhex("02020800")})))}));
    // A reference of -1 stands for an entry without one. The second row has the same card as the
    // first, but native FALSE turns the key into a software key, which needs a file. In the last
    // row 6000 is in use and the key goes to 6001.
    const struct {
        const char* name;
        std::uint32_t caps;
        bool nativeFalse;
        bool fileTaken;
        Path path;
        int reference;
    } cases[] = {
        {"by reference", SCPkcs15KeyObject::CAP_BY_REFERENCE, false, false, {0x3F00, 0x5015}, 2},
        {"by reference, but a software key", SCPkcs15KeyObject::CAP_BY_REFERENCE, true, false,
         {0x3F00, 0x5015, 0x6000}, -1},
        {"key file", 0, false, false, {0x3F00, 0x5015, 0x6000}, -1},
        {"key file, 6000 taken", 0, false, true, {0x3F00, 0x5015, 0x6001}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyApp a(taken);
        ASSERT_NE(a.prkdf, nullptr);
        a.card.rsaCaps = c.caps;
        if (c.fileTaken)
            a.card.addFile({0x3F00, 0x5015, 0x6000}, Bytes(4, 0));
        void* h = nullptr;
        ASSERT_EQ(a.keys().CreateNewObject(&h, SC_OBJ_PRIVATE_RSA_KEY), 0);
        // Nativeness has to be set before the value is created, because it takes part in the
        // choice between a reference and a file.
        if (c.nativeFalse) {
            SCPkcs15ObjectAttribute native(SC_ATTR_KEY_NATIVE);
            ASSERT_TRUE(native.SetBoolean(false));
            ASSERT_EQ(a.keys().SetObjectAttribute(&native, h), 0);
        }
        SCSecurityObjectInfo info;
        ASSERT_EQ(a.keys().CreateNewIndirectPrivateKeyValue(h, SCFileLifeStatus(), 0, info), 0);
        const auto* entry = static_cast<SCPkcs15PrivateKeyRecord*>(h);
        const ASNPkcs15Path* path = entry->getObjectValuePath();
        ASSERT_NE(path, nullptr);
        unsigned short ids[8];
        const int n = path->getPath(ids, 8);
        ASSERT_GT(n, 0);
        EXPECT_EQ(Path(ids, ids + n), c.path);
        EXPECT_EQ(entry->getKeyReference(), c.reference);
        SCPkcs15PathObjectInfo* object = nullptr;
        ASSERT_EQ(a.keys().GetObjectValue(h, &object, false), 0);
        auto* key = dynamic_cast<SCPkcs15KeyObject*>(object);
        ASSERT_NE(key, nullptr);
        // The entry says "no reference" with -1 and the key object with its own constant, so the
        // expected value is translated. Entry and key object must agree on the path too, which is
        // compared separately for both.
        EXPECT_EQ(key->GetKeyReference(), c.reference < 0 ? SCPkcs15KeyObject::NO_KEY_REFERENCE : c.reference);
        SCPath where;
        ASSERT_TRUE(key->GetAbsolutePath(where));
        EXPECT_EQ(Path(where.GetIds(), where.GetIds() + where.GetLength()), c.path);
        // Nothing is read from the card for a key that is still to be made.
        EXPECT_NE(key->GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED, 0u);
        // The new entry must leave a directory file whose encoding is still complete, which
        // openssl checks by walking through it from start to end.
        const Bytes file = p15dir::writeOf(a.keys());
        p15dir::expectOpensslWalksToTheEnd(file);
    }
}

// An existing key on the card: the entry points at it with the reference it
// has, and the key object reads it on first use.
TEST(PrivateKeyListPlacement, ExistingKeyIsReadOnFirstUse)
{
    KeyApp a(rsaEntry(0, keyFilePath()));
    ASSERT_NE(a.prkdf, nullptr);
    a.card.addFile({0x3F00, 0x5015, 0x4B02}, key2048().pkcs1);
    void* h = nullptr;
    ASSERT_EQ(a.keys().CreateNewObject(&h, 0), 0);
    SCPath path;
    const Path at = {0x3F00, 0x5015, 0x4B02};
    ASSERT_TRUE(path.Set(at.data(), 3));
    int other = 0;
    // A handle that is not from this list and an empty path are refused with different codes, and
    // neither attempt may change the entry: the valid call that follows still succeeds.
    EXPECT_EQ(a.keys().AddNewIndirectPrivateKeyValue(&path, &other), SC_E_BAD_USAGE);
    SCPath empty;
    EXPECT_EQ(a.keys().AddNewIndirectPrivateKeyValue(&empty, h), SC_E_BAD_PARAMS);
    ASSERT_EQ(a.keys().AddNewIndirectPrivateKeyValue(&path, h), 0);
    SCPkcs15PrivateRsaKeyObject* key = nullptr;
    ASSERT_EQ(a.keys().ReadIndirectPrivateRsaKey(h, &key), 0);
    ASSERT_NE(key, nullptr);
    // 257 octets are the 256 of the modulus and the leading zero of a positive INTEGER, which
    // shows that the key was read from file 4B02.
    EXPECT_EQ(key->GetKeyValue().modulus.getContentsLength(), 257);
    // ChangeObjectValuePath needs an indirect entry with its key object.
    void* bare = nullptr;
    ASSERT_EQ(a.keys().CreateNewObject(&bare, 0), 0);
    // A fresh entry has no indirect value with a key object yet, so there is no path that could be
    // changed.
    EXPECT_EQ(a.keys().ChangeObjectValuePath(bare, nullptr, 0xFF), SC_E_BAD_USAGE);
}

// EC operations through the list reach the entry's key object, which
// knows the curve from the entry; keys not on the card are refused.
TEST(PrivateKeyListEntries, EcOperationsGoToTheKeyObject)
{
    KeyCard kc;
    kc.addDir(kDir);
    SCPkcs15PrivateKeyList list(&kc);
    const std::vector<unsigned short> prkdf = {0x3F00, 0x5015, 0x4402};
    ASSERT_TRUE(list.SetPath(prkdf.data(), 3, 0, 0));
    ECDomainParameters p256;
    ASSERT_GT(suitetest::readAll(p256, suitetest::unhex("06082a8648ce3d030107")), 0);
    void* h = nullptr;
    ASSERT_EQ(list.CreateNewObject(&h, SC_OBJ_PRIVATE_EC_KEY), 0);
    ASNPkcs15Path path;
    ASSERT_TRUE(path.setPath(kKeyPath.data(), 3));
    // The handle is the entry record itself, so the test can build the value directly and skip the
    // placement on the card. The path and the curve are set in one step.
    ASSERT_TRUE(static_cast<SCPkcs15PrivateKeyRecord*>(h)->buildIndirectValue(ASNPkcs15PrivateKeyType::EC, &path,
                                                                                &p256, 0));
    unsigned int n = 0;
    // The list passes the length question on to the key object, which gets the curve from the
    // entry and answers 64 at once, two numbers of 32 octets.
    EXPECT_EQ(list.EcSign(h, SC_HASH_ALGO_SHA256, nullptr, 0, nullptr, &n), 0);
    EXPECT_EQ(n, 64u);
    Bytes hash(32, 1), out(64);
    n = 64;
    // The double is no IAS-ECC card.
    EXPECT_EQ(list.EcSign(h, SC_HASH_ALGO_SHA256, hash.data(), 32, out.data(), &n), SC_E_CARD_UNSUPPORTED);
    EXPECT_EQ(list.EcDecrypt(h, hash.data(), 32, out.data(), &n), SC_E_CARD_UNSUPPORTED);
    int foreign = 0;
    EXPECT_EQ(list.EcSign(&foreign, SC_HASH_ALGO_SHA256, hash.data(), 32, out.data(), &n),
              SC_E_PKCS15_INVALID_HANDLE);
    // A key held in the entry has no card key to sign with.
    void* direct = nullptr;
    ASSERT_EQ(list.CreateNewObject(&direct, SC_OBJ_PRIVATE_EC_KEY), 0);
    ASNinteger d;
    ASSERT_GT(suitetest::readAll(d, suitetest::unhex("020101")), 0);
    // The private number is in the entry, so there is no key on the card. The answer is "key
    // unsupported" and not "card unsupported", so the kind of entry decides before the card type
    // does.
    ASSERT_TRUE(static_cast<SCPkcs15PrivateKeyRecord*>(direct)->buildDirectValue(ASNPkcs15PrivateKeyType::EC, d,
                                                                                   &p256, 0));
    EXPECT_EQ(list.EcSign(direct, SC_HASH_ALGO_SHA256, hash.data(), 32, out.data(), &n), SC_E_PKCS15_KEY_UNSUPPORTED);
    EXPECT_EQ(list.EcDecrypt(direct, hash.data(), 32, out.data(), &n), SC_E_PKCS15_KEY_UNSUPPORTED);
}

// Removing an entry with its key: the key file goes, the PrKDF keeps the
// other entries and reads back.
TEST(PrivateKeyListEntries, DestroyObjectRemovesTheKeyFileAndTheEntry)
{
    using p15dir::tlv;
    const Bytes other = tlv(0x30, p15dir::cat({tlv(0x30, tlv(0x0C, bytesOf("Other"))),
                                               tlv(0x30, suitetest::unhex("040146030206C0")),
                                               tlv(0xA1, tlv(0x30, p15dir::cat({tlv(0x30, tlv(0x04, suitetest::unhex("3F0050154B02"))),
                                                                                 suitetest::unhex("02020800")})))}));
    const Bytes file = p15dir::cat({rsaEntry(0, keyFilePath()), other});
    // The flag decides whether the key file is deleted along with the entry. The entry itself goes
    // in both rounds, and a new application is built for each, since the first round changes the
    // card.
    for (bool withValue : {true, false}) {
        SCOPED_TRACE(withValue ? "with its key file" : "entry only");
        KeyApp a(file);
        ASSERT_NE(a.prkdf, nullptr);
        a.card.addFile(kKeyPath, key2048().pkcs1);
        void* h = p15dir::handles(*a.prkdf).at(0);
        ASSERT_EQ(a.keys().DestroyObject(h, withValue), 0);
        EXPECT_EQ(a.card.fs.count(kKeyPath) == 0, withValue);
        const p15test::FakeCard::File* left = a.card.file({0x3F00, 0x5015, 0x4402});
        ASSERT_NE(left, nullptr);
        // The file keeps the other entry, and padding where the first was.
        EXPECT_EQ(Bytes(left->data.begin(), left->data.begin() + static_cast<long>(other.size())), other);
        EXPECT_EQ(p15dir::handles(*a.prkdf).size(), 1u);
    }
}

}  // namespace
