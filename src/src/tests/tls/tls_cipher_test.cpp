// Bulk ciphers of the record layer against libcrypto: 3DES-CBC, AES-CBC and
// AES-GCM, both directions, and their refusals.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/src/tls/tlsaescbc.h"
#include "src/src/tls/tlsaesgcm.h"
#include "src/src/tls/tlssymmetricalgorithm.h"

using namespace TLSAPI;

namespace {

using Bytes = std::vector<unsigned char>;

// Keys, nonces and contents differ on every run, so the tests compare with libcrypto under the
// same values and not with fixed vectors. For length 0 the generator is not called, since an empty
// vector may have no storage to point to.
Bytes randomBytes(std::size_t n)
{
    Bytes b(n);
    if (n)
        RAND_bytes(b.data(), static_cast<int>(n));
    return b;
}

OutputBuffer buf(const Bytes& b)
{
    OutputBuffer o;
    o.write_fragment(b.data(), b.size());
    return o;
}

Bytes bytesOf(const OutputBuffer& o) { return Bytes(o.data.begin(), o.data.end()); }

// A template because the byte fields of TLSKeySet are filled through it whatever their exact
// container type is. assign replaces the old contents, so an empty argument empties the field.
template <typename V>
void setBytes(V& v, const Bytes& b)
{
    v.assign(b.begin(), b.end());
}

// libcrypto's CBC without padding over the same key and IV.
Bytes opensslCbc(const EVP_CIPHER* c, const Bytes& key, const Bytes& iv, const Bytes& in, bool enc)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EXPECT_EQ(1, EVP_CipherInit_ex(ctx.get(), c, nullptr, key.data(), iv.data(), enc ? 1 : 0));
    // Padding is switched off because these ciphers work on whole blocks as given. With it on,
    // libcrypto would add a block when encrypting. Without it the input must be a multiple of the
    // block size, or the final call fails.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes out(in.size() + 32);
    int n = 0, m = 0;
    EXPECT_EQ(1, EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())));
    EXPECT_EQ(1, EVP_CipherFinal_ex(ctx.get(), out.data() + n, &m));
    // The buffer was made larger than needed; the two counts give the real output length.
    out.resize(n + m);
    return out;
}

// One cipher under test, paired with the libcrypto cipher it must equal. make builds a new object
// for each test, so no state passes from one test to another.
struct CbcCase {
    const char* name;
    std::function<std::unique_ptr<TLSSymmetricAlgorithm>()> make;
    const EVP_CIPHER* (*evp)();
    unsigned keyLength;
    // In bytes; it is also the length of the IV.
    unsigned block;
};

const CbcCase kCbcCases[] = {
    {"3DES", [] { return std::make_unique<TLS3DesEdeCbc>(); }, EVP_des_ede3_cbc, 24, 8},
    {"AES128", [] { return std::make_unique<TLSAesCbc>(128); }, EVP_aes_128_cbc, 16, 16},
    {"AES256", [] { return std::make_unique<TLSAesCbc>(256); }, EVP_aes_256_cbc, 32, 16},
};

class CbcTest : public ::testing::TestWithParam<CbcCase> {};

TEST_P(CbcTest, MatchesOpensslAndChainsTheResidue)
{
    const CbcCase& c = GetParam();
    // One object serves all the lengths below, while each length starts with its own key sets. The
    // running IV is therefore held in the key set.
    auto alg = c.make();
    EXPECT_EQ(c.keyLength, alg->getKeyLength());
    EXPECT_EQ(c.block, alg->getIVLength());
    EXPECT_EQ(0u, alg->getIVFixedLength());
    EXPECT_EQ(0u, alg->getIVExplicitLength());
    EXPECT_EQ(0u, alg->getAuthTagLength());
    EXPECT_EQ(CIPHER_TYPE_BLOCK, alg->getCipherType());
    OutputBuffer aad;
    // CBC has no additional data, so both the setter and the getter refuse.
    EXPECT_FALSE(alg->setAAD(aad));
    EXPECT_FALSE(alg->getAAD(aad));

    const Bytes key = randomBytes(c.keyLength), iv = randomBytes(c.block);
    // One block, three blocks and 16384 bytes, the largest TLS plaintext fragment, which is a
    // whole number of blocks for both 8 and 16.
    for (std::size_t len : {std::size_t(c.block), std::size_t(3 * c.block), std::size_t(16384)}) {
        SCOPED_TRACE(len);
        // Two records in a row are one CBC stream: the second starts from the
        // first one's last ciphertext block.
        const Bytes p1 = randomBytes(len), p2 = randomBytes(len);
        Bytes stream = p1;
        stream.insert(stream.end(), p2.begin(), p2.end());
        // The reference encrypts both records in one pass. The two separate calls below can only
        // match it if the second one picks up where the first ended.
        const Bytes expect = opensslCbc(c.evp(), key, iv, stream, true);

        TLSKeySet ks;
        setBytes(ks.key, key);
        setBytes(ks.iv, iv);
        OutputBuffer out;
        ASSERT_EQ(IO_OK, alg->encrypt(ks, buf(p1), out));
        // After a record the key set's iv holds the last ciphertext block of that record. With
        // 16-byte blocks and a length of 48, the stream is 96 bytes and the range is bytes 32 to
        // 47, the end of the first record.
        EXPECT_EQ(Bytes(expect.end() - static_cast<long>(len + c.block), expect.end() - static_cast<long>(len)),
                  Bytes(ks.iv.begin(), ks.iv.end()));
        // The same output buffer is passed again: encrypt appends, so the buffer ends up holding
        // both records.
        ASSERT_EQ(IO_OK, alg->encrypt(ks, buf(p2), out));
        EXPECT_EQ(expect, bytesOf(out));
        EXPECT_EQ(Bytes(expect.end() - c.block, expect.end()), Bytes(ks.iv.begin(), ks.iv.end()));

        // Decryption walks the same chain, one record at a time.
        TLSKeySet rd;
        setBytes(rd.key, key);
        setBytes(rd.iv, iv);
        OutputBuffer plain;
        ASSERT_EQ(IO_OK, alg->decrypt(rd, buf(Bytes(expect.begin(), expect.begin() + static_cast<long>(len))), plain));
        ASSERT_EQ(IO_OK, alg->decrypt(rd, buf(Bytes(expect.begin() + static_cast<long>(len), expect.end())), plain));
        EXPECT_EQ(stream, bytesOf(plain));
        // Both sides end on the same residue, so a third record could follow in either direction.
        EXPECT_EQ(Bytes(ks.iv.begin(), ks.iv.end()), Bytes(rd.iv.begin(), rd.iv.end()));
    }
}

// An empty iv stands for a block of zeros when decrypting, and it is not filled in afterwards.
// Records read this way do not chain: each one starts from zeros again.
TEST_P(CbcTest, EmptyIvDecryptsWithZerosAndStaysEmpty)
{
    const CbcCase& c = GetParam();
    auto alg = c.make();
    const Bytes key = randomBytes(c.keyLength), zeros(c.block, 0);
    const Bytes plain = randomBytes(2 * c.block);
    const Bytes cipher = opensslCbc(c.evp(), key, zeros, plain, true);
    TLSKeySet ks;
    setBytes(ks.key, key);
    OutputBuffer out;
    ASSERT_EQ(IO_OK, alg->decrypt(ks, buf(cipher), out));
    EXPECT_EQ(plain, bytesOf(out));
    EXPECT_TRUE(ks.iv.empty());

    OutputBuffer none;
    // Empty input is accepted here because no iv is set. With an iv the same call is an internal
    // error, as the refusal table below expects.
    EXPECT_EQ(IO_OK, alg->decrypt(ks, OutputBuffer(), none));
    EXPECT_TRUE(none.empty());
}

TEST_P(CbcTest, Refusals)
{
    const CbcCase& c = GetParam();
    auto alg = c.make();
    const Bytes key = randomBytes(c.keyLength), iv = randomBytes(c.block);
    // One refused call. A partial block on decryption, 17 bytes for AES, has a status of its own,
    // IO_DECRYPTION_FAILED; the other rows are IO_INTERNAL_ERROR.
    struct Refusal {
        const char* what;
        bool encrypt;
        std::size_t length;
        bool withIv;
        IOStatus expect;
    } rows[] = {
        {"decrypt a partial block", false, std::size_t(c.block) + 1, true, IO_DECRYPTION_FAILED},
        {"decrypt empty input while an iv is set", false, 0, true, IO_INTERNAL_ERROR},
        {"decrypt beyond the working buffer", false, TLSSymmetricAlgorithm::WORK_BUFFER_SIZE + c.block, true,
         IO_INTERNAL_ERROR},
        {"encrypt a partial block", true, std::size_t(c.block) - 1, true, IO_INTERNAL_ERROR},
        {"encrypt without an iv", true, c.block, false, IO_INTERNAL_ERROR},
        {"encrypt empty input", true, 0, true, IO_INTERNAL_ERROR},
        {"encrypt beyond the working buffer", true, TLSSymmetricAlgorithm::WORK_BUFFER_SIZE + c.block, true,
         IO_INTERNAL_ERROR},
    };
    for (const Refusal& r : rows) {
        SCOPED_TRACE(r.what);
        TLSKeySet ks;
        setBytes(ks.key, key);
        // Leaving the iv empty is refused for encryption, although decryption accepts it and uses
        // zeros.
        if (r.withIv)
            setBytes(ks.iv, iv);
        OutputBuffer out;
        const OutputBuffer in = buf(randomBytes(r.length));
        EXPECT_EQ(r.expect, r.encrypt ? alg->encrypt(ks, in, out) : alg->decrypt(ks, in, out));
        // Whatever the reason for the refusal, nothing may reach the output.
        EXPECT_TRUE(out.empty());
    }
    // A key of the wrong length is an internal failure, not a decryption error.
    TLSKeySet bad;
    setBytes(bad.key, randomBytes(5));
    setBytes(bad.iv, iv);
    OutputBuffer out;
    // The input is one whole block and the iv is right, so the 5-byte key is the one thing that
    // can fail.
    EXPECT_EQ(IO_INTERNAL_ERROR, alg->decrypt(bad, buf(randomBytes(c.block)), out));
}

// The case name becomes the suffix of the test name. GoogleTest needs these to be unique and made
// of letters, digits and underscores, so a new row cannot be called "AES-128".
INSTANTIATE_TEST_SUITE_P(Tls, CbcTest, ::testing::ValuesIn(kCbcCases),
                         [](const ::testing::TestParamInfo<CbcCase>& i) { return std::string(i.param.name); });

TEST(TlsCipherBase, RefusesWithoutAMode)
{
    // Supplies the two lengths and nothing else, so the calls below reach the encrypt and decrypt
    // of the base class. Key, iv and input all have fitting sizes; what is missing is a cipher,
    // and the base reports that as an internal error.
    struct NoMode : TLSSymmetricAlgorithm {
        unsigned getKeyLength() const override { return 16; }
        unsigned getIVLength() const override { return 16; }
    } alg;
    TLSKeySet ks;
    setBytes(ks.key, randomBytes(16));
    setBytes(ks.iv, randomBytes(16));
    OutputBuffer out;
    EXPECT_EQ(IO_INTERNAL_ERROR, alg.encrypt(ks, buf(randomBytes(16)), out));
    EXPECT_EQ(IO_INTERNAL_ERROR, alg.decrypt(ks, buf(randomBytes(16)), out));
    EXPECT_TRUE(out.empty());
}

TEST(TlsCipherKeyLength, OnlyAes128And256)
{
    // The key length is given in bits. Each lambda builds and drops its object inside the call, so
    // the exception thrown by the constructor reaches the catch below.
    struct Row {
        std::function<void()> make;
        const char* text;
    } rows[] = {
        {[] { TLSAesCbc a(192); }, "TLSAesCbc invalid key length"},
        {[] { TLSAesCbc a(0); }, "TLSAesCbc invalid key length"},
        {[] { TLSAesGcm a(192); }, "TLSAesGcm invalid key length"},
        {[] { TLSAesGcm a(512); }, "TLSAesGcm invalid key length"},
    };
    for (const Row& r : rows) {
        try {
            r.make();
            // Reached when the constructor accepted the length. An exception of another type is
            // not caught here and fails the test through GoogleTest.
            ADD_FAILURE() << "no exception for " << r.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(r.text, e.what());
        }
    }
}

// ---- GCM

struct GcmOut {
    // Ciphertext and tag are kept apart, as libcrypto delivers them; the tests join them in record
    // order.
    Bytes cipher;
    Bytes tag;
};

// The reference for AES-GCM. The order of the calls is fixed: key and nonce, additional data,
// plaintext, final, and then the tag. The nonce must be 12 bytes, libcrypto's default for GCM,
// because no other length is set.
GcmOut opensslGcm(const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& plain)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // A 16-byte key selects AES-128, and a key of another size is taken as AES-256.
    const EVP_CIPHER* c = key.size() == 16 ? EVP_aes_128_gcm() : EVP_aes_256_gcm();
    EXPECT_EQ(1, EVP_EncryptInit_ex(ctx.get(), c, nullptr, key.data(), nonce.data()));
    int n = 0;
    // A null output pointer marks the input as additional data. The count stored in n is
    // overwritten by the next call.
    EXPECT_EQ(1, EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size())));
    GcmOut o;
    // The 16 spare bytes also give an empty plaintext a real output pointer; a null one would turn
    // the call into additional data.
    o.cipher.resize(plain.size() + 16);
    EXPECT_EQ(1, EVP_EncryptUpdate(ctx.get(), o.cipher.data(), &n, plain.data(), static_cast<int>(plain.size())));
    int m = 0;
    EXPECT_EQ(1, EVP_EncryptFinal_ex(ctx.get(), o.cipher.data() + n, &m));
    o.cipher.resize(n + m);
    o.tag.resize(16);
    // The tag can be read once the final call has finished the computation.
    EXPECT_EQ(1, EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, o.tag.data()));
    return o;
}

struct GcmCase {
    const char* name;
    unsigned keyBits;
    bool tls12;  // an 8-byte explicit nonce part precedes the ciphertext
};

const GcmCase kGcmCases[] = {
    {"AES128_TLS12", 128, true},
    {"AES256_TLS12", 256, true},
    {"AES128_TLS13", 128, false},
    {"AES256_TLS13", 256, false},
};

// Prepares a cipher, its key set and additional data for one case. In TLS 1.2 cases the nonce is
// joined from a fixed and an explicit part; in TLS 1.3 cases it is set whole and the explicit part
// stays empty. Test bodies use the size of the explicit part and so need no branch on the version.
class GcmTest : public ::testing::TestWithParam<GcmCase> {
protected:
    void SetUp() override
    {
        const GcmCase& c = GetParam();
        alg = std::make_unique<TLSAesGcm>(c.keyBits);
        key = randomBytes(c.keyBits / 8);
        setBytes(ks.key, key);
        if (c.tls12) {
            setBytes(ks.fixedIV, randomBytes(4));
            setBytes(ks.explicitIV, randomBytes(8));
            // Joins the 4 fixed and 8 explicit bytes into the 12-byte iv, so both parts have to be
            // set before it.
            ks.buidIVForGcm();
        } else {
            setBytes(ks.iv, randomBytes(12));
        }
        // 13 bytes is the TLS 1.2 layout (sequence number 8, type 1, version 2, length 2), and 5
        // is the TLS 1.3 record header. The contents are random, since the cipher just
        // authenticates them.
        aad = randomBytes(c.tls12 ? 13 : 5);
    }
    Bytes nonce() const { return Bytes(ks.iv.begin(), ks.iv.end()); }
    // Empty in TLS 1.3 cases, so a record expected there begins directly with the ciphertext.
    Bytes explicitPart() const { return Bytes(ks.explicitIV.begin(), ks.explicitIV.end()); }

    std::unique_ptr<TLSAesGcm> alg;
    // key repeats ks.key as a plain byte vector for the reference calls.
    Bytes key, aad;
    TLSKeySet ks;
};

TEST_P(GcmTest, MatchesOpensslBothWays)
{
    EXPECT_EQ(CIPHER_TYPE_AEAD, alg->getCipherType());
    EXPECT_EQ(GetParam().keyBits / 8, alg->getKeyLength());
    EXPECT_EQ(12u, alg->getIVLength());
    // The split into 4 and 8 bytes is reported in TLS 1.3 cases too. What goes on the wire follows
    // from the key set's explicitIV, not from these getters.
    EXPECT_EQ(4u, alg->getIVFixedLength());
    EXPECT_EQ(8u, alg->getIVExplicitLength());
    EXPECT_EQ(16u, alg->getAuthTagLength());
    // Set once for all the lengths and both directions below: a record does not use up the
    // additional data.
    ASSERT_TRUE(alg->setAAD(buf(aad)));
    OutputBuffer got;
    ASSERT_TRUE(alg->getAAD(got));
    EXPECT_EQ(aad, bytesOf(got));

    // Empty content, lengths on both sides of the 16-byte block, and the largest TLS plaintext
    // fragment.
    for (std::size_t len : {0, 1, 15, 16, 17, 16384}) {
        SCOPED_TRACE(len);
        const Bytes plain = randomBytes(len);
        const GcmOut ref = opensslGcm(key, nonce(), aad, plain);
        // A record is the explicit part, the ciphertext and the tag. For 17 bytes of content that
        // makes 8 + 17 + 16 = 41 in TLS 1.2 and 33 in TLS 1.3.
        Bytes expect = explicitPart();
        expect.insert(expect.end(), ref.cipher.begin(), ref.cipher.end());
        expect.insert(expect.end(), ref.tag.begin(), ref.tag.end());

        OutputBuffer sealed;
        ASSERT_EQ(IO_OK, alg->encrypt(ks, buf(plain), sealed));
        EXPECT_EQ(expect, bytesOf(sealed));

        OutputBuffer opened;
        // Decryption is given the record built from libcrypto's output, so it is checked on its
        // own and not just as the reverse of encrypt.
        ASSERT_EQ(IO_OK, alg->decrypt(ks, buf(expect), opened));
        EXPECT_EQ(plain, bytesOf(opened));
    }
}

TEST_P(GcmTest, AnyFlippedBitIsABadMacAndAppendsNothing)
{
    ASSERT_TRUE(alg->setAAD(buf(aad)));
    const Bytes plain = randomBytes(40);
    OutputBuffer sealed;
    ASSERT_EQ(IO_OK, alg->encrypt(ks, buf(plain), sealed));
    const Bytes good = bytesOf(sealed);
    // The loop starts behind the explicit part. With 40 bytes of content that leaves 56 bytes,
    // ciphertext and tag, in both versions, and each is tried with its lowest and its highest bit
    // flipped.
    const std::size_t e = ks.explicitIV.size();
    // The explicit part is not authenticated by this layer (the record layer
    // moves it into the nonce); everything after it is.
    for (std::size_t i = e; i < good.size(); ++i) {
        for (int bit : {0, 7}) {
            Bytes bad = good;
            bad[i] ^= static_cast<unsigned char>(1 << bit);
            OutputBuffer out;
            // A byte already in the buffer. The size must stay 1 after the failure, so
            // unauthenticated plaintext is not appended and earlier contents are not dropped.
            out.data.push_back(0xAA);
            ASSERT_EQ(IO_BAD_RECORD_MAC, alg->decrypt(ks, buf(bad), out)) << "byte " << i;
            ASSERT_EQ(1u, out.size());
        }
    }
    // Other additional data fails the tag as well.
    Bytes otherAad = aad;
    otherAad[0] ^= 1;
    // A second call replaces the additional data of the first. The record itself is untouched
    // here, so the failure comes from the additional data alone.
    alg->setAAD(buf(otherAad));
    OutputBuffer out;
    EXPECT_EQ(IO_BAD_RECORD_MAC, alg->decrypt(ks, buf(good), out));
}

TEST_P(GcmTest, ShortRecordsAndMissingAdditionalData)
{
    const std::size_t e = ks.explicitIV.size();
    // Without additional data neither direction runs.
    {
        // The decrypt input has room for one byte of content and a tag, so the refusal comes from
        // the missing additional data and not from the length.
        OutputBuffer out;
        EXPECT_EQ(IO_INTERNAL_ERROR, alg->encrypt(ks, buf(randomBytes(16)), out));
        EXPECT_EQ(IO_INTERNAL_ERROR, alg->decrypt(ks, buf(randomBytes(e + 17)), out));
        EXPECT_TRUE(out.empty());
    }
    ASSERT_TRUE(alg->setAAD(buf(aad)));
    // A record shorter than explicit part and tag cannot be authentic.
    for (std::size_t len = 0; len < e + 16; ++len) {
        // The lengths run from 0 to 23 in TLS 1.2 and from 0 to 15 in TLS 1.3. They give the same
        // status as a wrong tag, not a decode or internal error.
        OutputBuffer out;
        EXPECT_EQ(IO_BAD_RECORD_MAC, alg->decrypt(ks, buf(randomBytes(len)), out)) << len;
    }
    // Explicit part and tag alone: empty content, valid when the tag is right.
    const GcmOut ref = opensslGcm(key, nonce(), aad, Bytes());
    // With no content the tag covers just the additional data, and the record is as short as a
    // valid one can be: 24 bytes in TLS 1.2 and 16 in TLS 1.3.
    Bytes empty = explicitPart();
    empty.insert(empty.end(), ref.tag.begin(), ref.tag.end());
    OutputBuffer out;
    EXPECT_EQ(IO_OK, alg->decrypt(ks, buf(empty), out));
    EXPECT_TRUE(out.empty());
    // Flipping one bit in the last tag byte makes the record that was just accepted fail.
    empty.back() ^= 0x80;
    EXPECT_EQ(IO_BAD_RECORD_MAC, alg->decrypt(ks, buf(empty), out));
    // One byte of content with a wrong tag.
    EXPECT_EQ(IO_BAD_RECORD_MAC, alg->decrypt(ks, buf(randomBytes(e + 17)), out));
    EXPECT_TRUE(out.empty());
    // Oversized input and a missing nonce are internal failures.
    EXPECT_EQ(IO_INTERNAL_ERROR,
              alg->encrypt(ks, buf(randomBytes(TLSSymmetricAlgorithm::WORK_BUFFER_SIZE + 1)), out));
    EXPECT_EQ(IO_INTERNAL_ERROR,
              alg->decrypt(ks, buf(randomBytes(TLSSymmetricAlgorithm::WORK_BUFFER_SIZE + 1)), out));
    // Has the right key but an empty iv. CBC decryption takes an empty iv as zeros; GCM has no
    // such default and refuses.
    TLSKeySet noNonce;
    setBytes(noNonce.key, key);
    EXPECT_EQ(IO_INTERNAL_ERROR, alg->encrypt(noNonce, buf(randomBytes(16)), out));
    // The buffer was shared by the calls since the empty record, so this covers the refused
    // encryptions as well.
    EXPECT_TRUE(out.empty());
}

INSTANTIATE_TEST_SUITE_P(Tls, GcmTest, ::testing::ValuesIn(kGcmCases),
                         [](const ::testing::TestParamInfo<GcmCase>& i) { return std::string(i.param.name); });

// ---- one cipher object across key changes

// The mode keeps its key schedule between records; every change of the key
// set's key, in place or by another key set, must reach the schedule.
enum class RekeyKind { Tdes, AesCbc, AesGcm };

// A cipher and the key lengths to feed it; kind tells the fixture which reference to compute.
struct RekeyCase {
    const char* name;
    std::function<std::unique_ptr<TLSSymmetricAlgorithm>()> make;
    RekeyKind kind;
    unsigned keyLength;
    // For AES this is the length the object was not constructed with. It must still work, so the
    // size of the key in the key set decides between AES-128 and AES-256, not the constructor
    // argument.
    unsigned otherLength;  // another key length the mode takes; 0 for none
};

const RekeyCase kRekeyCases[] = {
    {"3DES", [] { return std::make_unique<TLS3DesEdeCbc>(); }, RekeyKind::Tdes, 24, 0},
    {"AES128CBC", [] { return std::make_unique<TLSAesCbc>(128); }, RekeyKind::AesCbc, 16, 32},
    {"AES256CBC", [] { return std::make_unique<TLSAesCbc>(256); }, RekeyKind::AesCbc, 32, 16},
    {"AES128GCM", [] { return std::make_unique<TLSAesGcm>(128); }, RekeyKind::AesGcm, 16, 32},
    {"AES256GCM", [] { return std::make_unique<TLSAesGcm>(256); }, RekeyKind::AesGcm, 32, 16},
};

// Holds one cipher object with a fixed iv, plaintext and additional data, so that the key is the
// one input that changes between records.
class RekeyTest : public ::testing::TestWithParam<RekeyCase> {
protected:
    void SetUp() override
    {
        alg = GetParam().make();
        ivBytes = randomBytes(alg->getIVLength());
        plain = randomBytes(48);  // whole blocks for both block sizes
        aad = randomBytes(13);
        // Just GCM gets additional data: it refuses to run without any, and the CBC modes refuse
        // to take any.
        if (GetParam().kind == RekeyKind::AesGcm) {
            ASSERT_TRUE(alg->setAAD(buf(aad)));
        }
    }
    // What libcrypto makes of `plain` under `key` and the fixed IV.
    Bytes expected(const Bytes& key) const
    {
        // The reference is chosen by the kind and, for AES, by the size of the key passed in. GCM
        // leaves the switch and is handled below it, where the tag is appended. No explicit part
        // is added, as the key sets in these tests have none.
        switch (GetParam().kind) {
        case RekeyKind::Tdes:
            return opensslCbc(EVP_des_ede3_cbc(), key, ivBytes, plain, true);
        case RekeyKind::AesCbc:
            return opensslCbc(key.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(), key, ivBytes, plain, true);
        case RekeyKind::AesGcm:
            break;
        }
        const GcmOut o = opensslGcm(key, ivBytes, aad, plain);
        Bytes r = o.cipher;
        r.insert(r.end(), o.tag.begin(), o.tag.end());
        return r;
    }
    // Seals and opens one record with ks; the iv restarts each time.
    IOStatus roundTrip(TLSKeySet& ks, Bytes& sealed, Bytes& opened)
    {
        setBytes(ks.iv, ivBytes);
        OutputBuffer out;
        const IOStatus st = alg->encrypt(ks, buf(plain), out);
        sealed = bytesOf(out);
        // Cleared before the early return, so a failed encryption does not leave the plaintext of
        // an earlier record with the caller.
        opened.clear();
        if (st != IO_OK)
            return st;
        // CBC encryption has moved the iv to the last ciphertext block. Without this reset the
        // first block would decrypt to the wrong bytes.
        setBytes(ks.iv, ivBytes);
        OutputBuffer back;
        const IOStatus st2 = alg->decrypt(ks, out, back);
        opened = bytesOf(back);
        return st2;
    }

    std::unique_ptr<TLSSymmetricAlgorithm> alg;
    Bytes ivBytes, plain, aad;
};

TEST_P(RekeyTest, EveryKeyChangeReachesTheCipher)
{
    const RekeyCase& c = GetParam();
    // 3DES ignores the parity bit (bit 0) of each key byte: flip bit 1.
    const Bytes a = randomBytes(c.keyLength);
    // Two keys that differ from the first by one bit, at the far end and at the near end. A
    // comparison that covers just part of the key would take one of them for the old key.
    Bytes lastDiffers = a, firstDiffers = a;
    lastDiffers.back() ^= 0x02;
    firstDiffers.front() ^= 0x02;
    // Empty for 3DES, where otherLength is 0; the loop below skips the step that uses it.
    const Bytes other = randomBytes(c.otherLength);

    // The order matters, since each step is judged against the key left by the one before. "Same
    // key again" is the step without a change, where a kept schedule must still give the right
    // result.
    struct Step {
        const char* what;
        const Bytes* key;
        bool inPlace;  // overwrite the bytes of the same storage
    } steps[] = {
        {"first key", &a, false},
        {"last byte changed in place", &lastDiffers, true},
        {"back to the first key in place", &a, true},
        {"first byte changed by a new assignment", &firstDiffers, false},
        {"same key again", &firstDiffers, false},
        {"key of another length", &other, false},
        {"back to the first key", &a, false},
    };
    TLSKeySet ks;
    Bytes sealed, opened;
    for (const Step& s : steps) {
        if (s.key->empty())
            continue;
        SCOPED_TRACE(s.what);
        if (s.inPlace) {
            // The copy writes into existing storage, so the sizes have to agree first.
            ASSERT_EQ(s.key->size(), ks.key.size());
            // Address and length of the key stay the same here, so the change can be noticed from
            // the bytes alone.
            std::memcpy(ks.key.data(), s.key->data(), s.key->size());
        } else {
            setBytes(ks.key, *s.key);
        }
        ASSERT_EQ(IO_OK, roundTrip(ks, sealed, opened));
        EXPECT_EQ(expected(*s.key), sealed);
        EXPECT_EQ(plain, opened);
    }

    // A refused key fails every record, and the next good key works again.
    setBytes(ks.key, randomBytes(5));
    // Run twice: the second failure shows that the refused key was not remembered as loaded, and
    // that no earlier schedule is used in its place.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(IO_INTERNAL_ERROR, roundTrip(ks, sealed, opened));
        EXPECT_TRUE(sealed.empty());
    }
    // This is the last key that worked before the refusal, so a schedule damaged by the failed
    // attempt would show here.
    setBytes(ks.key, a);
    ASSERT_EQ(IO_OK, roundTrip(ks, sealed, opened));
    EXPECT_EQ(expected(a), sealed);

    // Two key sets taking turns on one object.
    TLSKeySet second;
    // The two key sets differ in one bit of the last byte. The object has to switch its schedule
    // on every turn, and back again for the next one.
    setBytes(second.key, lastDiffers);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(IO_OK, roundTrip(ks, sealed, opened));
        EXPECT_EQ(expected(a), sealed);
        ASSERT_EQ(IO_OK, roundTrip(second, sealed, opened));
        EXPECT_EQ(expected(lastDiffers), sealed);
        EXPECT_EQ(plain, opened);
    }
}

INSTANTIATE_TEST_SUITE_P(Tls, RekeyTest, ::testing::ValuesIn(kRekeyCases),
                         [](const ::testing::TestParamInfo<RekeyCase>& i) { return std::string(i.param.name); });

TEST(TlsKeySet, GcmNonceAndCopies)
{
    TLSKeySet ks;
    const Bytes salt = {1, 2, 3, 4}, expl = {5, 6, 7, 8, 9, 10, 11, 12};
    setBytes(ks.fixedIV, salt);
    // A leftover value that must be gone after the nonce is built.
    setBytes(ks.iv, Bytes{0xEE});
    ks.buidIVForGcm();
    // With no explicit part set, the iv is the 4-byte fixed part alone. No error is raised, so the
    // caller has to set both parts for a full nonce.
    EXPECT_EQ(salt, Bytes(ks.iv.begin(), ks.iv.end()));
    setBytes(ks.explicitIV, expl);
    // The iv is rebuilt from its parts and not extended: 4 + 8 = 12 bytes, without the 4 bytes of
    // the first call in front.
    ks.buidIVForGcm();
    Bytes nonce = salt;
    nonce.insert(nonce.end(), expl.begin(), expl.end());
    EXPECT_EQ(nonce, Bytes(ks.iv.begin(), ks.iv.end()));

    setBytes(ks.secret, Bytes{0x11, 0x22});
    setBytes(ks.key, Bytes{0x33});
    // Copying keeps the secret, the key and the finished iv, but not the two parts the iv was
    // built from. A copy can run with its present nonce; for a new one built from parts, both must
    // be set again.
    TLSKeySet copy(ks);
    EXPECT_EQ(ks.secret, copy.secret);
    EXPECT_EQ(ks.key, copy.key);
    EXPECT_EQ(ks.iv, copy.iv);
    EXPECT_TRUE(copy.fixedIV.empty());
    EXPECT_TRUE(copy.explicitIV.empty());
    TLSKeySet moved;
    // Move assignment carries the key and the iv over. The source is not read afterwards; the
    // checks compare with ks.
    moved = std::move(copy);
    EXPECT_EQ(ks.iv, moved.iv);
    EXPECT_EQ(ks.key, moved.key);
}

}  // namespace
