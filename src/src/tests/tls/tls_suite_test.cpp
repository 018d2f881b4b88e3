// The cipher-suite table and record protection against libcrypto's
// composition of the same records, for every suite under every version it
// allows; tampering, padding and the refusals.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "LvAesImpl.h"
#include "src/src/tests/tls/tls_record_oracle.h"

using namespace TLSAPI;
using namespace tlstest;

namespace {

// ---- the factory ----

struct FactoryRow {
    // The number is looked up by GetInstance and printed in hex by the trace. Rows without any x
    // are numbers the factory must refuse under all four versions.
    TLSCipherSuite number;
    // Indexed by the loop's version counter, so position 0 stands for 0x0301 and position 3 for
    // 0x0304. "xxx-" therefore means that 0x0304 must give a null pointer.
    const char* versions;  // one letter per version 1.0 to 1.3: x allowed, - null
    int keyExchange;       // 0 RSA, 1 DHE, 2 ECDHE
    uint8_t cipherType;
    unsigned keyLength;
    std::size_t macLength;
    // 1 and 64 are the certificate types of RSA and ECDSA signatures. 0 marks a suite that has no
    // signature algorithm when it is created.
    uint8_t clientCrtType;
};

// The two TLS 1.3 rows come first and the 21 older suites follow, best preference first, with
// 0xC02C at the front and 0x000A last. The final two rows are unknown numbers, so their remaining
// columns are not compared.
const FactoryRow kFactory[] = {
    {0x1302, "---x", 2, CIPHER_TYPE_AEAD, 32, 0, 0},
    {0x1301, "---x", 2, CIPHER_TYPE_AEAD, 16, 0, 0},
    {0xC02C, "--x-", 2, CIPHER_TYPE_AEAD, 32, 0, 64},
    {0xC024, "--x-", 2, CIPHER_TYPE_BLOCK, 32, 48, 64},
    {0xC030, "--x-", 2, CIPHER_TYPE_AEAD, 32, 0, 1},
    {0xC028, "--x-", 2, CIPHER_TYPE_BLOCK, 32, 48, 1},
    {0x006B, "--x-", 1, CIPHER_TYPE_BLOCK, 32, 32, 1},
    {0x003D, "--x-", 0, CIPHER_TYPE_BLOCK, 32, 32, 1},
    {0xC02B, "--x-", 2, CIPHER_TYPE_AEAD, 16, 0, 64},
    {0xC023, "--x-", 2, CIPHER_TYPE_BLOCK, 16, 32, 64},
    {0xC02F, "--x-", 2, CIPHER_TYPE_AEAD, 16, 0, 1},
    {0xC027, "--x-", 2, CIPHER_TYPE_BLOCK, 16, 32, 1},
    {0x0067, "--x-", 1, CIPHER_TYPE_BLOCK, 16, 32, 1},
    {0x003C, "--x-", 0, CIPHER_TYPE_BLOCK, 16, 32, 1},
    {0xC014, "xxx-", 2, CIPHER_TYPE_BLOCK, 32, 20, 1},
    {0x0039, "xxx-", 1, CIPHER_TYPE_BLOCK, 32, 20, 1},
    {0x0035, "xxx-", 0, CIPHER_TYPE_BLOCK, 32, 20, 1},
    {0xC013, "xxx-", 2, CIPHER_TYPE_BLOCK, 16, 20, 1},
    {0x0033, "xxx-", 1, CIPHER_TYPE_BLOCK, 16, 20, 1},
    {0x002F, "xxx-", 0, CIPHER_TYPE_BLOCK, 16, 20, 1},
    {0xFF33, "xxx-", 1, CIPHER_TYPE_BLOCK, 16, 20, 1},
    {0x0016, "xxx-", 1, CIPHER_TYPE_BLOCK, 24, 20, 1},
    {0x000A, "xxx-", 0, CIPHER_TYPE_BLOCK, 24, 20, 1},
    {0x009C, "----", 0, 0, 0, 0, 0},  // in neither table
    {0x0000, "----", 0, 0, 0, 0, 0},
};

TEST(TlsSuiteFactory, ChoosesAlgorithmsByTable)
{
    // The order must match the letters of FactoryRow::versions, since one index serves both
    // arrays.
    const uint16_t versions[] = {0x0301, 0x0302, 0x0303, 0x0304};
    for (const FactoryRow& r : kFactory) {
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(::testing::Message() << std::hex << r.number << " under " << versions[v]);
            // The factory hands over a raw pointer that the test owns, so it goes straight into a
            // unique_ptr and is freed even when an assertion leaves the test early.
            std::unique_ptr<TLSCipherSuiteBase> s(
                TLSCipherSuiteBase::GetInstance(nullptr, r.number, TLS_END_SERVER, VarLenInt<2>(versions[v])));
            // A refused combination is a null pointer and not an exception. For 0x1301 the first
            // three passes expect null and the fourth expects an object; for 0x002F it is the
            // other way round.
            ASSERT_EQ(r.versions[v] == 'x', s != nullptr);
            if (!s)
                continue;
            EXPECT_EQ(r.number, s->getSuite());
            EXPECT_EQ(r.keyExchange, s->getKeyExchangeAlgorithm());
            EXPECT_EQ(r.cipherType, s->getSymmetricCipherType());
            EXPECT_EQ(r.keyLength, s->getKeyLength());
            EXPECT_EQ(r.macLength, s->getMacLength());
            // A TLS 1.3 number says nothing about the signature, so asking for the certificate
            // type before one is set must throw and not return a default value.
            if (r.clientCrtType == 0) {
                EXPECT_FALSE(s->hasSignatureAlgorithm());
                EXPECT_THROW(s->getClientCrtType(), std::runtime_error);
            } else {
                EXPECT_EQ(r.clientCrtType, s->getClientCrtType());
            }
        }
    }
}

TEST(TlsSuiteFactory, TablesInPreferenceOrder)
{
    // These counts equal the rows of kFactory that allow some version, so a suite added to either
    // table needs a row there as well.
    ASSERT_EQ(21u, TLSCipherSuiteBase::availableCipherSuites.size());
    ASSERT_EQ(2u, TLSCipherSuiteBase::tls13CipherSuites.size());
    EXPECT_EQ(0xC02Cu, TLSCipherSuiteBase::availableCipherSuites.front().first);
    EXPECT_EQ(0x000Au, TLSCipherSuiteBase::availableCipherSuites.back().first);
    EXPECT_EQ(0x1302u, TLSCipherSuiteBase::tls13CipherSuites.front().first);
    // Index 18 is the 0xFF33 row, counted from 0xC02C as 0. Checking the name at a fixed index
    // also pins the position of the entry in the preference order.
    EXPECT_STREQ("TLS_DHE_VORTA3RSA_WITH_AES_128_CBC_SHA", TLSCipherSuiteBase::availableCipherSuites[18].second.name);
    EXPECT_EQ(LV_HASH_DHF_ALGO_SHA384, TLSCipherSuiteBase::lvHashAlgoMap.at(5));
    EXPECT_EQ(0u, TLSCipherSuiteBase::lvHashAlgoMap.count(1));  // md5
}

TEST(TlsSuiteFactory, MissingAlgorithmsThrowNamedErrors)
{
    // 0x002F uses RSA key exchange and gets its signature algorithm from the suite number, so one
    // object serves for both errors: an exchange that is absent and a signature that is already
    // present.
    std::unique_ptr<TLSCipherSuiteBase> s(
        TLSCipherSuiteBase::GetInstance(nullptr, 0x002F, TLS_END_CLIENT, TLS_VERSION_33));
    ASSERT_TRUE(s);
    EXPECT_EQ(0, s->getKeyExchangeAlgorithm());  // RSA: no exchange object
    // The text of the error is part of what is checked, which EXPECT_THROW alone would not do.
    // FAIL() returns from the test if the call does not throw.
    try {
        s->getDHClientPublicKey();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("TLSCipherSuiteBase::getDHClientPublicKey: keyExchangeAlgorithm == NULL", e.what());
    }
    // The signature may be set just once. Here creation has already done it, so a second setting
    // is refused and does not replace the first.
    try {
        s->setSignatureAlgo(TLS_SIG_RSA);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("TLSCipherSuiteBase::setSignatureAlgo: asymmetricAlgorithm != NULL", e.what());
    }

    // TLS 1.3: the signature comes later; the exchange object moves over.
    std::unique_ptr<TLSCipherSuiteBase> a(
        TLSCipherSuiteBase::GetInstance(nullptr, 0x1301, TLS_END_CLIENT, TLS_VERSION_34));
    std::unique_ptr<TLSCipherSuiteBase> b(
        TLSCipherSuiteBase::GetInstance(nullptr, 0x1302, TLS_END_CLIENT, TLS_VERSION_34));
    // This pointer is kept for comparison and owns nothing. It is read before the move because
    // afterwards the first suite has no exchange object to return.
    const TLSExchangeKeyAlgorithm* kex = a->exchangeAlgorithm();
    // The same object must change hands, not a copy of it, because the key pair already generated
    // belongs to it. Afterwards the source reports no exchange, and asking it for the algorithm
    // throws.
    a->transplantExchangeAlgoTLS13(*b);
    EXPECT_EQ(kex, b->exchangeAlgorithm());
    EXPECT_FALSE(a->hasKeyExchangeAlgorithm());
    try {
        a->getKeyExchangeAlgorithm();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("TLSCipherSuiteBase::getKeyExchangeAlgorithm: key exchange algorithm not set", e.what());
    }
    // Suite b was created without a signature algorithm, so the setter that threw for 0x002F
    // succeeds here, and the certificate type becomes available.
    b->setSignatureAlgo(TLS_SIG_ECDSA);
    EXPECT_EQ(64, b->getClientCrtType());
}

// ---- record protection ----

struct SuiteVersion {
    TLSCipherSuite number;
    uint16_t version;
};

// Every suite with every version it runs under; with `cbcOnly`, the suites
// whose records are CBC with padding (TLS 1.3 suites are all AEAD).
std::vector<SuiteVersion> allSuiteVersions(bool cbcOnly = false)
{
    std::vector<SuiteVersion> out;
    // The list is built from the library's own tables, so a suite added there is tested without a
    // change here. TLS 1.3 entries come first.
    for (const auto* table : {&TLSCipherSuiteBase::tls13CipherSuites, &TLSCipherSuiteBase::availableCipherSuites}) {
        if (cbcOnly && table == &TLSCipherSuiteBase::tls13CipherSuites)
            continue;
        for (const auto& row : *table) {
            const uint8_t bulk = row.second.bulkCipher;
            // The filter goes by bulk cipher and not by suite number. An entry with a CBC cipher
            // missing from this condition would silently drop out of the padding tests.
            if (cbcOnly && bulk != BULK_3DES_EDE_CBC && bulk != BULK_AES_128_CBC && bulk != BULK_AES_256_CBC)
                continue;
            for (uint16_t v : versionsOf(row.first))
                out.push_back({row.first, v});
        }
    }
    return out;
}

std::string nameOf(const ::testing::TestParamInfo<SuiteVersion>& info)
{
    // Test names must be unique and made of letters, digits and underscores, so both numbers are
    // printed in hex, for example S002F_V0301. The suite alone would not do, as 0x002F runs under
    // three versions.
    char b[32];
    snprintf(b, sizeof b, "S%04X_V%04X", static_cast<unsigned>(info.param.number), info.param.version);
    return b;
}

// Holds one connection direction: a client that writes and a server that reads, both keyed for the
// same suite and version. Each end pairs the suite under test with an oracle that composes the
// same records through libcrypto. Tests go through seal() and open(), which use the members below,
// so a test that needs another reader swaps it into place.
class TlsProtection : public ::testing::TestWithParam<SuiteVersion> {
protected:
    void SetUp() override
    {
        // The fixed seed comes before the first use of the generator, so whatever is drawn from
        // this context repeats from run to run and a failure can be reproduced.
        seedFixed(ctx);
        writer = makeKeyed(&ctx, GetParam().number, GetParam().version, TLS_END_CLIENT, false);
        reader = makeKeyed(&ctx, GetParam().number, GetParam().version, TLS_END_SERVER, true);
    }

    uint16_t version() const { return GetParam().version; }
    // TLS 1.3 records still carry 0x0303 in their header; the negotiated version is passed
    // separately. Older versions write their own number.
    uint16_t wireVersion() const { return version() == 0x0304 ? 0x0303 : version(); }
    // Under TLS 1.3 the header shows 23 whatever the content is, since the true type travels
    // inside the encrypted part.
    uint8_t outerType(uint8_t t) const { return version() == 0x0304 ? 23 : t; }
    // True for TLS 1.1 and 1.2 with CBC, where the fragment starts with its own IV. TLS 1.0 chains
    // the IV from the previous record instead, and GCM suites have no CBC IV at all.
    bool explicitCbc() const { return !writer.oracle.gcm && version() != 0x0301; }

    // Passes the plaintext to encrypt() as it is; under TLS 1.3 no inner type octet is appended
    // here. The fragment is copied out whatever the status, so callers check the status first. A
    // successful call moves writeSeq on by one.
    IOStatus seal(uint8_t type, const Bytes& plain, Bytes& fragment)
    {
        TLSRecord in(TLSContentType(type), VarLenInt<2>(version()), plain.data(), plain.size());
        TLSRecord out;
        out.type = TLSContentType(outerType(type));
        out.recordVersion = wireVersion();
        out.version = VarLenInt<2>(version());
        const IOStatus st = writer.suite->encrypt(writeSeq, in, out);
        fragment = bytesOf(out.fragment);
        return st;
    }

    // The counterpart of seal(): rebuilds the record as it would arrive, with the outer type and
    // wire version in the header and the negotiated version beside them. It always works on the
    // members reader and readSeq.
    IOStatus open(uint8_t type, const Bytes& fragment, Bytes& plain)
    {
        TLSRecord in;
        in.type = TLSContentType(outerType(type));
        in.recordVersion = wireVersion();
        in.version = VarLenInt<2>(version());
        in.fragment.write_fragment(fragment.data(), fragment.size());
        TLSRecord out;
        out.type = in.type;
        out.recordVersion = wireVersion();
        out.version = VarLenInt<2>(wireVersion());
        const IOStatus st = reader.suite->decrypt(readSeq, in, out);
        plain = bytesOf(out.fragment);
        return st;
    }

    // Declared before the two ends, which are built with its address, so that it is destroyed
    // after them.
    MRVctx ctx;
    Keyed writer, reader;
    // The sequence numbers live here and are passed by reference, so a test can save, restore or
    // swap them. Both must start equal, since the number enters the MAC or the nonce.
    uint64_t writeSeq = 0, readSeq = 0;
};

TEST_P(TlsProtection, SealsLikeLibcryptoAndOpensBothWays)
{
    // One reader cannot take both copies of a record: the first would move its sequence number,
    // and under TLS 1.0 its chained IV. The second reader follows libcrypto's stream with a
    // counter of its own.
    Keyed second = makeKeyed(&ctx, GetParam().number, version(), TLS_END_SERVER, true);
    uint64_t secondSeq = 0;
    // The empty record, the smallest with content, and 16384 bytes, the largest plaintext the
    // protocol allows.
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(16384)}) {
        SCOPED_TRACE(n);
        const Bytes plain = pattern(n, static_cast<unsigned>(n));
        // Saved before sealing, because encrypt() advances the counter and the oracle needs the
        // number that the record was sealed under.
        const uint64_t seq = writeSeq;
        Bytes fragment;
        ASSERT_EQ(IO_OK, seal(CT_APPLICATION_DATA, plain, fragment));
        EXPECT_EQ(seq + 1, writeSeq);
        Bytes iv;
        // The explicit IV is random, so it is taken from the front of our fragment and given to
        // the oracle; otherwise the two could not be compared byte for byte. In the other cases
        // the IV stays empty.
        if (explicitCbc())
            iv.assign(fragment.begin(), fragment.begin() + writer.oracle.block);
        EXPECT_EQ(writer.oracle.seal(seq, outerType(CT_APPLICATION_DATA), plain, iv), fragment);

        // Ours opens what we sealed, and what libcrypto sealed independently.
        Bytes back;
        ASSERT_EQ(IO_OK, open(CT_APPLICATION_DATA, fragment, back));
        EXPECT_EQ(plain, back);
        // A second reader opens libcrypto's own stream of the same records.
        const Bytes theirIv = pattern(writer.oracle.block, 99);
        const Bytes theirs =
            second.oracle.seal(secondSeq, outerType(CT_APPLICATION_DATA), plain, explicitCbc() ? theirIv : Bytes());
        // open() uses the members, so reader and counter are exchanged together. Both are put back
        // before the status is asserted, so that a failure does not leave them crossed.
        std::swap(reader, second);
        std::swap(readSeq, secondSeq);
        const IOStatus st = open(CT_APPLICATION_DATA, theirs, back);
        std::swap(reader, second);
        std::swap(readSeq, secondSeq);
        ASSERT_EQ(IO_OK, st);
        EXPECT_EQ(plain, back);
    }
    EXPECT_EQ(3u, readSeq);
    EXPECT_EQ(3u, secondSeq);
}

TEST_P(TlsProtection, AnyFlippedBitIsBadRecordMac)
{
    // A few records first, so that chained IVs and sequence numbers are in use.
    Bytes fragment, back;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(IO_OK, seal(CT_HANDSHAKE, pattern(5), fragment));
        ASSERT_EQ(IO_OK, open(CT_HANDSHAKE, fragment, back));
    }
    ASSERT_EQ(IO_OK, seal(CT_HANDSHAKE, pattern(37), fragment));
    for (std::size_t byte = 0; byte < fragment.size(); ++byte) {
        // Bits 0, 3 and 6 of each byte are tried, a sample that reaches every byte of the IV or
        // nonce, the ciphertext and the tag.
        for (int bit = 0; bit < 8; bit += 3) {
            // A fresh reader at the same point of the stream for every try.
            Keyed r = makeKeyed(&ctx, GetParam().number, version(), TLS_END_SERVER, true);
            // Under TLS 1.0 a new reader still has the first IV, while this record was chained to
            // the one before it, so the current IV is copied. The other versions need nothing more
            // than the right sequence number.
            if (version() == 0x0301)
                r.suite->keySet.iv.assign(reader.suite->keySet.iv.begin(), reader.suite->keySet.iv.end());
            std::swap(r, reader);
            // Both counters hold 2 here, so the two swaps around open() amount to save and
            // restore: whatever the failed attempt does to readSeq ends up in the local copy.
            uint64_t seq = readSeq;
            Bytes bad = fragment;
            bad[byte] ^= static_cast<unsigned char>(1u << bit);
            std::swap(seq, readSeq);
            const IOStatus st = open(CT_HANDSHAKE, bad, back);
            std::swap(seq, readSeq);
            std::swap(r, reader);
            ASSERT_EQ(IO_BAD_RECORD_MAC, st) << "byte " << byte << " bit " << bit;
        }
    }
    // The untouched record still opens, also with the wrong content type refused.
    Bytes good;
    EXPECT_EQ(IO_BAD_RECORD_MAC, [&] {
        Keyed r = makeKeyed(&ctx, GetParam().number, version(), TLS_END_SERVER, true);
        if (version() == 0x0301)
            r.suite->keySet.iv.assign(reader.suite->keySet.iv.begin(), reader.suite->keySet.iv.end());
        std::swap(r, reader);
        uint64_t seq = readSeq;
        std::swap(seq, readSeq);
        // Outside TLS 1.3 the content type is authenticated, so opening the handshake record as an
        // alert must fail. Under TLS 1.3 outerType() would turn both into 23 and hide the
        // difference, so the last byte is cut off instead.
        const IOStatus st = version() == 0x0304 ? open(CT_HANDSHAKE, Bytes(fragment.begin(), fragment.end() - 1), good)
                                                : open(CT_ALERT, fragment, good);
        std::swap(seq, readSeq);
        std::swap(r, reader);
        return st;
    }());
    // All the failed attempts ran on throwaway readers, so the fixture's reader is still waiting
    // for this record and must accept it.
    EXPECT_EQ(IO_OK, open(CT_HANDSHAKE, fragment, good));
    EXPECT_EQ(pattern(37), good);
}

TEST_P(TlsProtection, ShortAndMalformedFragmentsAreBadRecordMac)
{
    Bytes back;
    const std::size_t b = writer.oracle.block;
    // In TLS 1.2 a GCM fragment needs 8 nonce octets and a 16-octet tag, so 23 is one short. A
    // length of 16 can hold a complete tag or whole cipher blocks, so there the content has to be
    // rejected and not the size.
    std::vector<std::size_t> lengths = {0, 1, 15, 16, 23};
    if (!writer.oracle.gcm)
        lengths.push_back(2 * b + 3);  // not whole blocks
    for (std::size_t n : lengths) {
        SCOPED_TRACE(n);
        uint64_t seq = readSeq;
        EXPECT_EQ(IO_BAD_RECORD_MAC, open(CT_APPLICATION_DATA, pattern(n), back));
        // The same number is used for every length, whether or not the failed call moved it.
        readSeq = seq;
    }
}

// The CBC suites only: AEAD records have no padding.
class TlsCbcProtection : public TlsProtection {};

TEST_P(TlsCbcProtection, EveryPaddingLengthOpensAndEveryBadPaddingFails)
{
    ASSERT_FALSE(writer.oracle.gcm);
    // A reference, not a copy: the reader's oracle plays the sender, so under TLS 1.0 its IV chain
    // moves together with that of the reader's suite.
    Oracle& o = reader.oracle;
    const std::size_t macField = version() == 0x0301 ? 20 : o.macLength;
    const Bytes plain = pattern(3);
    const Bytes iv = pattern(o.block, 7);
    Bytes back;
    for (int p = 0; p < 256; ++p) {
        SCOPED_TRACE(p);
        // Padding has to fill the last block. With AES and a 20-byte MAC, 3 + 20 + 1 + p is a
        // multiple of 16 for p = 8, 24 and so on up to 248. With 3DES the sum is already 24, so p
        // = 0 occurs there too.
        if ((plain.size() + macField + 1 + p) % o.block != 0)
            continue;
        // A valid record with this padding length.
        ASSERT_EQ(IO_OK, open(CT_APPLICATION_DATA, o.seal(readSeq, 23, plain, iv, p), back));
        EXPECT_EQ(plain, back);

        // The same with one padding byte changed (or, for p = 0, the MAC).
        Oracle copy = o;
        Bytes content = plain;
        // The MAC is computed correctly for the current sequence number, so for p > 0 the altered
        // padding byte is the one thing that can make the record fail.
        Bytes mac = o.hmac(readSeq, 23, version(), plain);
        mac.resize(macField);
        content.insert(content.end(), mac.begin(), mac.end());
        // Writes p padding bytes and the length byte in one go, as all of them have the value p.
        content.insert(content.end(), p + 1, static_cast<unsigned char>(p));
        // For p = 8 and a 20-byte MAC the content has 32 bytes and index 30 is changed, the
        // padding byte just before the length. For p = 0 there is no such byte; with 24 bytes the
        // index is 3, the first byte of the MAC.
        content[content.size() - 1 - (p > 0 ? 1 : 0) - (p == 0 ? macField : 0)] ^= 0x01;
        const EVP_CIPHER* c = evpCipher(o.keyLength, false);
        Bytes fragment;
        // TLS 1.0 encrypts under the chained IV and sends none. Later versions put the IV in front
        // of the ciphertext.
        if (version() == 0x0301) {
            fragment = Oracle::cipher(c, o.keys.key, o.keys.iv, content, true);
        } else {
            fragment = iv;
            Bytes ct = Oracle::cipher(c, o.keys.key, iv, content, true);
            fragment.insert(fragment.end(), ct.begin(), ct.end());
        }
        // Taken after the valid record and before the bad one, as decrypting may replace the
        // reader's IV even when the record is refused.
        const std::vector<unsigned char> chainIv = reader.suite->keySet.iv.empty()
                                                       ? std::vector<unsigned char>()
                                                       : std::vector<unsigned char>(reader.suite->keySet.iv.begin(),
                                                                                    reader.suite->keySet.iv.end());
        uint64_t seq = readSeq;
        ASSERT_EQ(IO_BAD_RECORD_MAC, open(CT_APPLICATION_DATA, fragment, back));
        // Continue the stream from the state before the bad record.
        readSeq = seq;
        // Suite and oracle both return to the state after the last valid record. Without this the
        // next valid TLS 1.0 record would be chained to different IVs on the two sides.
        reader.suite->keySet.iv.assign(chainIv.begin(), chainIv.end());
        o = copy;
    }
}

// Sealing on either AES path, switched between records of one stream: the
// one-pass AES-CBC with HMAC-SHA1 where the processor has it, and the
// separate cipher and MAC, give libcrypto's records, at lengths on both sides
// of the SHA-1 block after the MAC's 13-octet prefix and of the AES block.
TEST_P(TlsCbcProtection, SealsLikeLibcryptoOnEitherAesPath)
{
    // The AES path is a setting outside the fixture, so the destructor puts the old value back,
    // also when an assertion returns early. Other tests would otherwise run on the path chosen
    // last.
    struct AesPath {
        bool was = lvaes::aesNiActive();
        ~AesPath() { lvaes::setAesNiForTest(was); }
    } restore;
    // Going fast, portable and fast again on one writer shows that the sequence number and the
    // chained IV carry over a switch in both directions.
    for (bool fast : {true, false, true}) {
        SCOPED_TRACE(fast ? "AES-NI" : "portable");
        lvaes::setAesNiForTest(fast);
        // With the 13-octet MAC prefix, 51 bytes of data end exactly on a SHA-1 block (64) and 115
        // on the second (128), so 50, 52 and 116 lie beside these edges. 15 and 16 do the same for
        // the AES block.
        for (std::size_t n : {0, 1, 15, 16, 50, 51, 52, 115, 116, 1000, 16383, 16384}) {
            SCOPED_TRACE(n);
            const Bytes plain = pattern(n, static_cast<unsigned>(n + 5));
            const uint64_t seq = writeSeq;
            Bytes fragment;
            ASSERT_EQ(IO_OK, seal(CT_APPLICATION_DATA, plain, fragment));
            Bytes iv;
            if (explicitCbc())
                iv.assign(fragment.begin(), fragment.begin() + writer.oracle.block);
            // The type goes in without outerType(), since no TLS 1.3 suite is among the parameters
            // of this test.
            EXPECT_EQ(writer.oracle.seal(seq, CT_APPLICATION_DATA, plain, iv), fragment);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllSuites, TlsProtection, ::testing::ValuesIn(allSuiteVersions()), nameOf);
// Tests belong to the suite name they were written for, so this runs just the two TlsCbcProtection
// tests; the inherited fixture does not bring the TlsProtection tests with it.
INSTANTIATE_TEST_SUITE_P(CbcSuites, TlsCbcProtection, ::testing::ValuesIn(allSuiteVersions(true)), nameOf);

// ---- edge cases of the text ----

TEST(TlsProtectionEdges, Tls10PaddingAndMacField)
{
    MRVctx ctx;
    seedFixed(ctx);
    // AES, empty fragment: 20 MAC bytes and 12 padding bytes.
    Keyed aes = makeKeyed(&ctx, 0x002F, 0x0301, TLS_END_CLIENT, false);
    TLSRecord in(CT_APPLICATION_DATA, TLS_VERSION_31, nullptr, 0), out;
    out.version = TLS_VERSION_31;
    uint64_t seq = 0;
    ASSERT_EQ(IO_OK, aes.suite->encrypt(seq, in, out));
    // 0 + 20 + 12 = 32 bytes, two AES blocks, and no IV is added to the fragment under TLS 1.0.
    EXPECT_EQ(32u, out.fragment.size());
    // 3DES, 3 bytes: 3 + 21 is whole blocks, one padding byte of 0.
    Keyed des = makeKeyed(&ctx, 0x000A, 0x0301, TLS_END_CLIENT, false);
    const unsigned char three[3] = {1, 2, 3};
    TLSRecord in3(CT_APPLICATION_DATA, TLS_VERSION_31, three, 3), out3;
    out3.version = TLS_VERSION_31;
    // The counter is 1 by now, as the AES record advanced it. That changes the MAC but not the
    // length being checked.
    ASSERT_EQ(IO_OK, des.suite->encrypt(seq, in3, out3));
    EXPECT_EQ(24u, out3.fragment.size());
}

TEST(TlsProtectionEdges, Tls12CbcIvsAreFreshAndGcmNoncesAreSequenceNumbers)
{
    MRVctx ctx;
    seedFixed(ctx);
    Keyed cbc = makeKeyed(&ctx, 0x003C, 0x0303, TLS_END_CLIENT, false);
    const Bytes data = pattern(40);
    TLSRecord in(CT_APPLICATION_DATA, TLS_VERSION_33, data.data(), data.size()), a, b;
    a.version = b.version = TLS_VERSION_33;
    uint64_t seq = 0;
    ASSERT_EQ(IO_OK, cbc.suite->encrypt(seq, in, a));
    ASSERT_EQ(IO_OK, cbc.suite->encrypt(seq, in, b));
    EXPECT_NE(bytesOf(a.fragment), bytesOf(b.fragment));
    // The fragments would differ anyway, because the sequence number in the MAC went from 0 to 1.
    // Comparing the first 16 bytes shows that the IVs themselves differ.
    EXPECT_NE(Bytes(a.fragment.data.begin(), a.fragment.data.begin() + 16),
              Bytes(b.fragment.data.begin(), b.fragment.data.begin() + 16));

    Keyed gcm = makeKeyed(&ctx, 0xC02F, 0x0303, TLS_END_CLIENT, false);
    // Eight different bytes, so that a wrong byte order in the explicit nonce would show.
    seq = 0x0102030405060708ull;
    TLSRecord c;
    c.version = TLS_VERSION_33;
    ASSERT_EQ(IO_OK, gcm.suite->encrypt(seq, in, c));
    EXPECT_EQ(Bytes({1, 2, 3, 4, 5, 6, 7, 8}), Bytes(c.fragment.data.begin(), c.fragment.data.begin() + 8));
    EXPECT_EQ(0x0102030405060709ull, seq);
}

TEST(TlsProtectionEdges, GcmRecordWithEmptyPlaintextIsValid)
{
    MRVctx ctx;
    Keyed w = makeKeyed(&ctx, 0xC02B, 0x0303, TLS_END_CLIENT, false);
    Keyed r = makeKeyed(&ctx, 0xC02B, 0x0303, TLS_END_SERVER, true);
    TLSRecord in(CT_APPLICATION_DATA, TLS_VERSION_33, nullptr, 0), sealed, opened;
    sealed.version = TLS_VERSION_33;
    // Both ends start at the same number, here not zero; with different numbers the tag would not
    // verify.
    uint64_t ws = 4, rs = 4;
    ASSERT_EQ(IO_OK, w.suite->encrypt(ws, in, sealed));
    // 8 octets of explicit nonce, no ciphertext and a 16-octet tag.
    ASSERT_EQ(24u, sealed.fragment.size());
    sealed.type = CT_APPLICATION_DATA;
    opened.version = TLS_VERSION_33;
    EXPECT_EQ(IO_OK, r.suite->decrypt(rs, sealed, opened));
    EXPECT_EQ(0u, opened.fragment.size());
    EXPECT_EQ(5u, rs);
}

TEST(TlsProtectionEdges, Tls13KeepsIvAndUsesHeaderAsAad)
{
    MRVctx ctx;
    Keyed w = makeKeyed(&ctx, 0x1301, 0x0304, TLS_END_CLIENT, false);
    // Four bytes of content followed by 22, the handshake type, as the inner content type. The
    // caller supplies that octet.
    const Bytes inner = {1, 2, 3, 4, 22};
    TLSRecord in(CT_APPLICATION_DATA, TLS_VERSION_34, inner.data(), inner.size()), out;
    uint64_t seq = 7;
    ASSERT_EQ(IO_OK, w.suite->encrypt(seq, in, out));
    EXPECT_EQ(8u, seq);
    // The TLS 1.3 nonce is derived from the IV and the sequence number, so the stored IV must stay
    // as it was; a changed one would spoil the nonce of the next record. The 0x15 below is 5 bytes
    // of input plus the 16-byte tag.
    EXPECT_EQ(w.oracle.keys.iv, Bytes(w.suite->keySet.iv.begin(), w.suite->keySet.iv.end()));
    // The oracle's additional data is 17 03 03 00 15 for this record.
    EXPECT_EQ(w.oracle.seal(7, 23, inner), bytesOf(out.fragment));
}

TEST(TlsProtectionEdges, AeadAadBytes)
{
    AeadAAD aad;
    OutputBuffer out;
    // The marker byte shows what happens to earlier contents: a refusal before setAAD() leaves it
    // alone, while the successful call further down replaces it.
    out.write_fragment(reinterpret_cast<const unsigned char*>("x"), 1);
    EXPECT_FALSE(aad.getAADToBuff(out));
    EXPECT_EQ(1u, out.size());
    // The length field has two octets, so 0x10005 is written as 00 05. The whole is 8 octets of
    // sequence number, 1 of type, 2 of version and 2 of length, 13 together.
    EXPECT_EQ(1, aad.setAAD(1, 23, TLS_VERSION_33, 0x10005));
    ASSERT_TRUE(aad.getAADToBuff(out));
    EXPECT_EQ(Bytes({0, 0, 0, 0, 0, 0, 0, 1, 0x17, 3, 3, 0, 5}), bytesOf(out));
}

}  // namespace
