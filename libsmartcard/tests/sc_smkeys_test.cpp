// Key establishment computations: ICAO basic access control on the worked
// example of ICAO Doc 9303 and against a card side on libcrypto, and
// the GlobalPlatform SCP01/SCP02 session keys, cryptograms, EXTERNAL
// AUTHENTICATE MAC and diversified keys under the GP test keys 40...4F, all
// equal to triple-DES results of libcrypto.
#include <gtest/gtest.h>

#include "ZirizException.h"
#include "sc_errors.h"
#include "sc_smctx.h"
#include "sm_cardside.h"

using smcard::Bytes;
using smcard::cat;
using smoracle::hex;
using smoracle::unhex;

namespace {

// Expected values come either from literal hex strings or from the smoracle helpers, and are
// compared with what the static functions of SCSmCtx write into plain byte buffers. The ICAO tests
// follow one exchange: key seed to static keys, terminal data, card answer, then session keys and
// the starting counter. The GlobalPlatform tests go from master key and challenges to session
// keys, cryptograms and the authentication MAC. The constants at file scope are shared and never
// written; a test that needs a damaged value changes a copy.
const Bytes kSeed = unhex("239AB9CB282DAF66231DC5A4DF6BFBAE");
const Bytes kRndIcc = unhex("4608F91988702212");
const Bytes kRndIfd = unhex("781723860C06C226");
const Bytes kKIfd = unhex("0B795240CB7049B01C19B33E32804F0B");
// The two key halves enter the session keys as their XOR, which here is
// 0036D272F5C350ACAC50C3F572D23600, so changing either half changes the expected cg and cc below.
const Bytes kKIcc = unhex("0B4F80323EB3191CB04970CB4052790B");

TEST(SmIcaoBac, WorkedExampleKeysAuthenticationAndSession) {
  ASSERT_TRUE(smoracle::legacyLoaded());
  unsigned char enc[24], mac[16];
  // The encryption key is written as 24 bytes, K1 K2 K1, for ciphers that want three DES keys; the
  // MAC key stays at 16 because the retail MAC needs just two halves.
  SCSmCtx::ComputeIcaoKdf(kSeed.data(), 16, enc, 24, mac, 16);
  EXPECT_EQ("ab94fdecf2674fdfb9b391f85d7f76f2", hex(enc, 16));
  EXPECT_EQ(hex(enc, 8), hex(enc + 16, 8)) << "K1 K2 K1";
  EXPECT_EQ("7962d9ece03d1acd4c76089dce131543", hex(mac, 16));

  // The terminal's data: E_IFD || M_IFD, checked with libcrypto.
  const Bytes random = cat({kRndIfd, kKIfd});
  unsigned char ifd[40];
  unsigned int ifdLen = sizeof ifd;
  // Passing the 24 random bytes in, 8 of challenge and then 16 of key half, makes the result
  // repeatable. ifdLen carries the capacity of the buffer: 32 bytes of cryptogram plus 8 of MAC
  // make 40.
  ASSERT_EQ(0, SCSmCtx::PrepareIcaoExtAuthData(kRndIcc.data(), 8, kSeed.data(), 16, ifd, ifdLen, random.data(), 24));
  const Bytes kEnc(enc, enc + 16), kMac(mac, mac + 16);
  // The sender's own challenge comes first, then the peer's, then the sender's key half: 8 + 8 +
  // 16 = 32 bytes, whole DES blocks, so nothing is padded before encryption.
  const Bytes eIfd =
      smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC, kEnc, {}, cat({kRndIfd, kRndIcc, kKIfd}));
  EXPECT_EQ(hex(eIfd), hex(ifd, 32));
  // The MAC covers the ciphertext, not the plaintext, so a receiver can check it before
  // decrypting.
  EXPECT_EQ(hex(smoracle::retailMac(kMac, smoracle::guardPad(eIfd, 8))), hex(ifd + 32, 8));

  // The card's answer of the example, built here by the card side.
  const Bytes eIcc =
      smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC, kEnc, {}, cat({kRndIcc, kRndIfd, kKIcc}));
  const Bytes icc = cat({eIcc, smoracle::retailMac(kMac, smoracle::guardPad(eIcc, 8))});
  // This literal ties the card side to the worked example; without it, an error shared by smoracle
  // and the tested code could go unnoticed.
  EXPECT_EQ("46b9342a41396cd7386bf5803104d7cedc122b9132139baf2eedc94ee178534f2f2d235d074d7449", hex(icc));

  unsigned char cc[16], cg[16], ssc[8];
  unsigned int ccLen = 16, cgLen = 16, sscLen = 8;
  // The outputs come in the opposite order to ComputeIcaoKdf: cc, first, receives the session MAC
  // key, and cg the session encryption key.
  ASSERT_EQ(0, SCSmCtx::VerifyIcaoExtAuthData(icc.data(), 40, ifd, 40, kSeed.data(), 16, cc, ccLen, cg, cgLen, ssc,
                                              sscLen));
  EXPECT_EQ("979ec13b1cbfe9dcd01ab0fed307eae5", hex(cg, 16));
  EXPECT_EQ("f1cb1f1fb5adf208806b89dc579dc1f8", hex(cc, 16));
  // The counter starts as the last four bytes of each challenge, the card's first: 88702212 from
  // kRndIcc, then 0C06C226 from kRndIfd.
  EXPECT_EQ("887022120c06c226", hex(ssc, 8));

  SCSmCtx ctx(SCSmCtx::mode_icao, static_cast<SCSmCtx::SMModeImpl>(0));
  ASSERT_EQ(0, ctx.VerifyIcaoExtAuthDataAndSetup(icc.data(), 40, ifd, 40, kSeed.data(), 16));
  // The set-up call itself raises the level to 0x03; nothing in the test asks for it.
  EXPECT_EQ(0x03, ctx.GetSecurityLevel());
  unsigned int n = 0;
  EXPECT_EQ("887022120c06c226", hex(ctx.GetMacCounter(&n), 8));
}

TEST(SmIcaoBac, AlteredCardAnswersFail) {
  const Bytes random = cat({kRndIfd, kKIfd});
  unsigned char ifd[40];
  unsigned int ifdLen = sizeof ifd;
  ASSERT_EQ(0, SCSmCtx::PrepareIcaoExtAuthData(kRndIcc.data(), 8, kSeed.data(), 16, ifd, ifdLen, random.data(), 24));
  const Bytes good = unhex("46b9342a41396cd7386bf5803104d7cedc122b9132139baf2eedc94ee178534f2f2d235d074d7449");
  // Indexes 0 to 31 damage the cryptogram and 32 to 39 the MAC. Damage to bytes 8 to 15 also
  // spoils the echoed challenge, yet the expected code stays SC_E_CRYPT_ERROR, so the MAC failure
  // must be the one reported.
  for (size_t i = 0; i < good.size(); ++i) {
    Bytes bad = good;
    bad[i] ^= 0x04;
    unsigned char cc[16], cg[16], ssc[8];
    unsigned int ccLen = 16, cgLen = 16, sscLen = 8;
    EXPECT_EQ(SC_E_CRYPT_ERROR, SCSmCtx::VerifyIcaoExtAuthData(bad.data(), 40, ifd, 40, kSeed.data(), 16, cc, ccLen,
                                                               cg, cgLen, ssc, sscLen))
        << i;
  }
  // A correctly MACed answer that does not echo our challenge.
  unsigned char enc[24], mac[16];
  SCSmCtx::ComputeIcaoKdf(kSeed.data(), 16, enc, 24, mac, 16);
  const Bytes kEnc(enc, enc + 16), kMac(mac, mac + 16);
  // The MAC is computed over this changed cryptogram, so the answer gets past the MAC check and
  // fails on the echo alone, which has its own error code.
  const Bytes eIcc = smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC, kEnc, {},
                                     cat({kRndIcc, unhex("0000000000000000"), kKIcc}));
  const Bytes icc = cat({eIcc, smoracle::retailMac(kMac, smoracle::guardPad(eIcc, 8))});
  unsigned char cc[16], cg[16], ssc[8];
  unsigned int ccLen = 16, cgLen = 16, sscLen = 8;
  EXPECT_EQ(SC_E_INVALID_DATA_VALUE, SCSmCtx::VerifyIcaoExtAuthData(icc.data(), 40, ifd, 40, kSeed.data(), 16, cc,
                                                                    ccLen, cg, cgLen, ssc, sscLen));
  // A challenge of 7 bytes instead of 8 is a caller's mistake and raises an exception, unlike a
  // bad card answer, which is returned as an error code.
  EXPECT_THROW(SCSmCtx::PrepareIcaoExtAuthData(kRndIcc.data(), 7, kSeed.data(), 16, ifd, ifdLen, random.data(), 24),
               ZirizException);
}

// GP test keys 40 41 ... 4F.
const Bytes kGpKey = unhex("404142434445464748494a4b4c4d4e4f");
const Bytes kHost = unhex("1122334455667788");
// Counter and card challenge, 2 + 6 bytes, together form the card's 8-byte contribution, matching
// the length of kHost.
const Bytes kSeq = unhex("0005");
const Bytes kCardCh = unhex("a1a2a3a4a5a6");

// Triple-DES runs over every block here and the last cipher block is the MAC, unlike retailMac,
// which uses single DES up to the final block. The padded data must give at least one block, or
// end() - 8 would point before the buffer.
Bytes tdesCbcMac(const Bytes& key, const Bytes& data) {
  const Bytes c = smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC, key, {}, smoracle::guardPad(data, 8));
  return Bytes(c.end() - 8, c.end());
}

TEST(SmGpKeys, Scp02SessionKeysCryptogramsAndExternalAuthenticate) {
  ASSERT_TRUE(smoracle::legacyLoaded());
  struct Case {
    const char* constant;
  } constants[] = {{"0101"}, {"0102"}, {"0182"}, {"0181"}};
  unsigned char cmac[16], rmac[16], enc[16], dek[16];
  SCSmCtx::ComputeGPSCP02SessionKeys(kSeq.data(), kGpKey.data(), cmac, rmac, enc, dek);
  // The order must match constants above: 0101 gives cmac, 0102 rmac, 0182 enc and 0181 dek.
  const unsigned char* outs[] = {cmac, rmac, enc, dek};
  for (int i = 0; i < 4; ++i) {
    // 2 bytes of constant, 2 of counter and 12 zeros fill two blocks, whose CBC encryption is the
    // 16-byte session key.
    const Bytes data = cat({unhex(constants[i].constant), kSeq, Bytes(12, 0)});
    EXPECT_EQ(hex(smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC, kGpKey, {}, data)), hex(outs[i], 16))
        << constants[i].constant;
  }
  const Bytes sEnc(enc, enc + 16), sMac(cmac, cmac + 16);
  const Bytes cardCrypto = tdesCbcMac(sEnc, cat({kHost, kSeq, kCardCh}));
  // Both cryptograms use the same key and differ just in which side's data comes first, so neither
  // can stand in for the other.
  const Bytes hostCrypto = tdesCbcMac(sEnc, cat({kSeq, kCardCh, kHost}));
  unsigned char c[8];
  SCSmCtx::ComputeGPSCP02CardCryptogram(enc, kSeq.data(), kCardCh.data(), kHost.data(), c);
  EXPECT_EQ(hex(cardCrypto), hex(c, 8));

  unsigned char host[8], oc[16], orm[16], oe[16], od[16], extMac[8];
  // Two of the master keys are null, and the values expected below are still those derived from
  // kGpKey.
  ASSERT_EQ(0, SCSmCtx::VerifyAndPrepareGPSCP02ExtAuthData(0x15, kHost.data(), kSeq.data(), kCardCh.data(),
                                                           kGpKey.data(), nullptr, nullptr, cardCrypto.data(), host,
                                                           oc, orm, oe, od, extMac, 0x03));
  EXPECT_EQ(hex(hostCrypto), hex(host, 8));
  EXPECT_EQ(hex(sMac), hex(oc, 16));
  // P1 is the security level 03. Lc is 10 hex, 16 bytes, because it already counts the 8-byte MAC
  // that follows the cryptogram, although the MAC input ends after the cryptogram.
  const Bytes apdu = cat({unhex("8482030010"), hostCrypto});
  EXPECT_EQ(hex(smoracle::retailMac(sMac, smoracle::guardPad(apdu, 8))), hex(extMac, 8));

  Bytes wrong = cardCrypto;
  // Flipping one bit of the last byte shows that the comparison reaches the end of the cryptogram.
  wrong[7] ^= 1;
  EXPECT_EQ(SC_E_CRYPT_ERROR, SCSmCtx::VerifyAndPrepareGPSCP02ExtAuthData(0x15, kHost.data(), kSeq.data(),
                                                                          kCardCh.data(), kGpKey.data(), nullptr,
                                                                          nullptr, wrong.data(), host, oc, orm, oe,
                                                                          od, extMac, 0x03));
}

TEST(SmGpKeys, Scp01SessionKeyAndCryptograms) {
  const Bytes card = unhex("c1c2c3c4c5c6c7c8");
  unsigned char key[16], cc[8], hc[8];
  SCSmCtx::ComputeGPSCP01SessionKey(kHost.data(), card.data(), kGpKey.data(), key);
  // The block mixes the halves of both challenges: card bytes 5 to 8, host 1 to 4, card 1 to 4,
  // host 5 to 8.
  const Bytes data = unhex("c5c6c7c811223344c1c2c3c455667788");
  EXPECT_EQ(hex(smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_ECB, kGpKey, {}, data)), hex(key, 16));
  const Bytes sk(key, key + 16);
  SCSmCtx::ComputeGPSCP01CardCryptogram(key, kHost.data(), card.data(), cc);
  SCSmCtx::ComputeGPSCP01HostCryptogram(key, kHost.data(), card.data(), hc);
  EXPECT_EQ(hex(tdesCbcMac(sk, cat({kHost, card}))), hex(cc, 8));
  EXPECT_EQ(hex(tdesCbcMac(sk, cat({card, kHost}))), hex(hc, 8));
}

TEST(SmGpKeys, Scp01ExternalAuthenticateData) {
  const Bytes card = unhex("c1c2c3c4c5c6c7c8");
  // A master key different from kGpKey makes an exchange of the MAC and encryption keys visible;
  // the MAC master is passed first.
  const Bytes encKey = unhex("505152535455565758595a5b5c5d5e5f");
  const Bytes data = unhex("c5c6c7c811223344c1c2c3c455667788");
  const Bytes sEnc = smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_ECB, encKey, {}, data);
  const Bytes sMac = smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_ECB, kGpKey, {}, data);
  const Bytes cardCrypto = tdesCbcMac(sEnc, cat({kHost, card}));
  const Bytes hostCrypto = tdesCbcMac(sEnc, cat({card, kHost}));
  // Level -1 must give the same P1 as level 03, while 0x01 goes into the header as it is.
  struct Case {
    std::int32_t level;
    const char* header;
  } cases[] = {{-1, "8482030010"}, {0x01, "8482010010"}};
  for (const Case& c : cases) {
    unsigned char hc[8], om[16], oe[16], mac[8];
    ASSERT_EQ(0, SCSmCtx::VerifyAndPrepareGPSCP01ExtAuthData(kHost.data(), card.data(), kGpKey.data(), encKey.data(),
                                                             cardCrypto.data(), hc, om, oe, mac, c.level));
    EXPECT_EQ(hex(hostCrypto), hex(hc, 8));
    EXPECT_EQ(hex(sMac), hex(om, 16));
    EXPECT_EQ(hex(sEnc), hex(oe, 16));
    // SCP01 takes the full triple-DES CBC MAC here, where the SCP02 test above expects the retail
    // MAC.
    EXPECT_EQ(hex(tdesCbcMac(sMac, cat({unhex(c.header), hostCrypto}))), hex(mac, 8)) << c.level;
  }
  Bytes wrong = cardCrypto;
  wrong[7] ^= 1;
  unsigned char hc[8];
  EXPECT_EQ(SC_E_CRYPT_ERROR, SCSmCtx::VerifyAndPrepareGPSCP01ExtAuthData(kHost.data(), card.data(), kGpKey.data(),
                                                                          encKey.data(), wrong.data(), hc, nullptr,
                                                                          nullptr, nullptr, 0x03));
  // A null encryption master together with a null card cryptogram ends in an exception, not in an
  // error code.
  EXPECT_THROW(SCSmCtx::VerifyAndPrepareGPSCP01ExtAuthData(kHost.data(), card.data(), kGpKey.data(), nullptr,
                                                           nullptr, hc, nullptr, nullptr, nullptr, 0x03),
               ZirizException);
}

TEST(SmGpKeys, DiversifiedKeySets) {
  const Bytes kdd = unhex("00010203040506070809");
  struct Case {
    int type;
    // Type 1 takes bytes 4 to 9 of kdd, type 2 bytes 0 to 1 and 4 to 7. Those six bytes are
    // followed by F0 and the key number, then repeated with 0F, so the two halves of the key
    // differ.
    const char* data;  // the block encrypted under the master key, for key 2
  } cases[] = {{1, "040506070809f002040506070809" "0f02"}, {2, "000104050607f002000104050607" "0f02"}};
  for (const Case& c : cases) {
    unsigned char out[16];
    ASSERT_TRUE(SCSmCtx::ComputeGPDiversificationKey(c.type, kdd.data(), 2, kGpKey.data(), out));
    EXPECT_EQ(hex(smoracle::crypt(true, SC_BC_ALGO_3DES112, SC_ENC_ALGO_ECB, kGpKey, {}, unhex(c.data))),
              hex(out, 16))
        << c.type;
  }
  unsigned char out[16];
  // An unknown type is reported by false, without an exception.
  EXPECT_FALSE(SCSmCtx::ComputeGPDiversificationKey(3, kdd.data(), 2, kGpKey.data(), out));
  // The three keys: ENC is key 1, MAC key 2, DEK key 3; missing masters are the base one.
  unsigned char mac[16], enc[16], dek[16];
  ASSERT_TRUE(SCSmCtx::ComputeGPDiversificationKeys(1, kdd.data(), kGpKey.data(), nullptr, nullptr, mac, enc, dek));
  // Each key of the set must equal the single derivation with its number. The outputs are passed
  // as mac, enc, dek, so their order does not follow the key numbers.
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(SCSmCtx::ComputeGPDiversificationKey(1, kdd.data(), static_cast<unsigned char>(n), kGpKey.data(), out));
    EXPECT_EQ(hex(out, 16), hex(n == 1 ? enc : n == 2 ? mac : dek, 16)) << n;
  }
  EXPECT_FALSE(SCSmCtx::ComputeGPDiversificationKeys(2, nullptr, kGpKey.data(), nullptr, nullptr, mac, enc, dek));
}

TEST(SmGpKeys, Scp02CardChallengeOverAid) {
  const Bytes aid = unhex("a000000151000000");
  unsigned char out[6];
  SCSmCtx::ComputeGPSCP02CardChallengeOverAID(aid.data(), 8, kGpKey.data(), out);
  // The challenge is the first 6 of the 8 MAC bytes, the length of kCardCh.
  const Bytes mac = smoracle::retailMac(kGpKey, smoracle::guardPad(aid, 8));
  EXPECT_EQ(hex(Bytes(mac.begin(), mac.begin() + 6)), hex(out, 6));
}

}  // namespace
