// Secure-messaging cipher and MAC contexts against libcrypto: every cipher,
// mode and padding, streamed with a split at every offset; the retail MAC,
// CBC-MAC, EMAC, CMAC (NIST SP 800-38B vectors) and HMAC, with and without an
// ICV; and the refusals (partial unpadded blocks, bad IVs, keys and padding).
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fstream>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "sc_smcipher.h"
#include "sc_smctx.h"
#include "sm_oracle.h"
#include "suite_need.h"

using smoracle::Bytes;
using smoracle::hex;
using smoracle::unhex;

namespace {

// Byte i is seed + 7 * i cut to eight bits, so pattern(3, 0x21) gives 21 28 2f. Because 7 is odd,
// no value repeats within 256 bytes, and a swapped, lost or doubled block shows up in a
// comparison.
Bytes pattern(size_t n, unsigned char seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + 7 * i);
  return b;
}

// One row of the cipher table. Key, IV and plaintext lengths are not stored; the test derives them
// from the block cipher and the mode.
struct CipherCase {
  SCBcAlgo bc;
  SCEncAlgo mode;
};
const CipherCase kCiphers[] = {
    {SC_BC_ALGO_DES, SC_ENC_ALGO_CBC},     {SC_BC_ALGO_DES, SC_ENC_ALGO_ECB},
    {SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC}, {SC_BC_ALGO_3DES112, SC_ENC_ALGO_ECB},
    {SC_BC_ALGO_3DES, SC_ENC_ALGO_CBC},    {SC_BC_ALGO_AES, SC_ENC_ALGO_CBC},
    {SC_BC_ALGO_AES, SC_ENC_ALGO_ECB},     {SC_BC_ALGO_AES192, SC_ENC_ALGO_CBC},
    {SC_BC_ALGO_AES256, SC_ENC_ALGO_CBC},  {SC_BC_ALGO_AES256, SC_ENC_ALGO_ECB},
};

// libcrypto's ciphertext for our padding choice.
Bytes expectedCipher(const CipherCase& c, SCPadAlgo pad, const Bytes& key, const Bytes& iv, const Bytes& plain) {
  // Two-key 3DES reaches the oracle as exactly 16 bytes, whatever length the caller's key has; the
  // caller's own copy stays as it was.
  Bytes k = key;
  if (c.bc == SC_BC_ALGO_3DES112) k.resize(16);
  const size_t b = scGetBcBlockBytes(c.bc);
  // Guard padding is added here first, so the oracle then encrypts whole blocks. PKCS5 is left to
  // the oracle through its last argument, and with no padding the caller must supply a multiple of
  // the block size.
  if (pad == SC_PAD_ALGO_GUARDPAD) return smoracle::crypt(true, c.bc, c.mode, k, iv, smoracle::guardPad(plain, b));
  return smoracle::crypt(true, c.bc, c.mode, k, iv, plain, pad == SC_PAD_ALGO_PKCS5);
}

// One context per cipher and padding is set up once and then restarted by encryptInit and
// decryptInit for each split. State left over from the previous round would therefore change the
// next result. Single DES lives in OpenSSL 3's legacy provider, hence the check before any oracle
// call.
TEST(SmEncCtx, EveryCipherModeAndPaddingStreamedAtEverySplit) {
  ASSERT_TRUE(smoracle::legacyLoaded());
  for (const CipherCase& c : kCiphers) {
    const unsigned int b = scGetBcBlockBytes(c.bc);
    const Bytes key = pattern(scGetBcKeyBytes(c.bc), 0x11);
    // ECB takes no IV: the vector stays empty and is passed on below as a null pointer with length
    // 0.
    const Bytes iv = c.mode == SC_ENC_ALGO_CBC ? pattern(b, 0x5a) : Bytes();
    for (SCPadAlgo pad : {SC_PAD_ALGO_NOPAD, SC_PAD_ALGO_GUARDPAD, SC_PAD_ALGO_PKCS5}) {
      // Unpadded input has to fill its blocks, so it gets three whole ones. Padded input stops
      // three bytes short: 21 bytes grow to 24 with an 8-byte block, and 45 grow to 48 with a
      // 16-byte block.
      const Bytes plain = pattern(pad == SC_PAD_ALGO_NOPAD ? 3 * b : 3 * b - 3, 0x21);
      const Bytes want = expectedCipher(c, pad, key, iv, plain);
      SCSmCtx::EncCtx ctx;
      ctx.setup(c.mode, c.bc, pad, key.data(), static_cast<unsigned>(key.size()), iv.empty() ? nullptr : iv.data(),
                static_cast<unsigned>(iv.size()));
      ASSERT_EQ(want.size(), ctx.getRequiredLenForEncrypt(static_cast<unsigned>(plain.size())));
      // Both ends are included, so the first step once gets no bytes at all and the second step
      // once gets none either.
      for (size_t split = 0; split <= plain.size(); ++split) {
        // Two spare blocks keep the capacity out of the way, since the steps may hand out bytes at
        // a different pace than they take them in. The resize to n below then makes a wrong total
        // length fail the comparison.
        Bytes out(want.size() + 2 * b);
        ASSERT_TRUE(ctx.encryptInit());
        unsigned int n = ctx.encryptStep(plain.data(), static_cast<unsigned>(split), out.data(),
                                         static_cast<unsigned>(out.size()));
        n += ctx.encryptStep(plain.data() + split, static_cast<unsigned>(plain.size() - split), out.data() + n,
                             static_cast<unsigned>(out.size() - n));
        // Bytes held back by the steps, together with the padding, come out here. Each call writes
        // behind the n bytes already produced, so the return values must add up to the whole
        // ciphertext.
        n += ctx.encryptFinish(out.data() + n, static_cast<unsigned>(out.size() - n));
        out.resize(n);
        ASSERT_EQ(hex(want), hex(out)) << scGetBcAlgoName(c.bc) << " " << scGetEncAlgoName(c.mode) << " "
                                       << scGetPadAlgoName(pad) << " split " << split;

        Bytes back(want.size() + 2 * b);
        ASSERT_TRUE(ctx.decryptInit());
        // The same split is reused on the ciphertext. It stays in range because the plaintext is
        // never longer than the ciphertext; for 21 bytes in 24 the offsets run from 0 to 21.
        unsigned int m = ctx.decryptStep(want.data(), static_cast<unsigned>(split), back.data(),
                                         static_cast<unsigned>(back.size()));
        m += ctx.decryptStep(want.data() + split, static_cast<unsigned>(want.size() - split), back.data() + m,
                             static_cast<unsigned>(back.size() - m));
        // Padding can only be removed once the end is known, so the final count comes from finish.
        // It is added to m to get the plaintext length, 21 rather than 24 in the padded 8-byte
        // case.
        const unsigned int f = ctx.decryptFinish(back.data() + m, static_cast<unsigned>(back.size() - m));
        back.resize(m + f);
        ASSERT_EQ(hex(plain), hex(back)) << scGetBcAlgoName(c.bc) << " decrypt split " << split;
      }
      // One-shot forms.
      Bytes out(want.size());
      // The output buffer here is exactly as long as the ciphertext, so the one-shot call has to
      // manage without the spare room the streamed calls had.
      EXPECT_EQ(want.size(), scEncrypt(c.mode, c.bc, pad, key.data(), static_cast<unsigned>(key.size()),
                                       iv.empty() ? nullptr : iv.data(), static_cast<unsigned>(iv.size()),
                                       plain.data(), static_cast<unsigned>(plain.size()), out.data(),
                                       static_cast<unsigned>(out.size())));
      EXPECT_EQ(hex(want), hex(out));
    }
  }
}

// Eight bytes already fill a block, yet guard padding must add at least its 80 marker, so a second
// block 80 00 00 00 00 00 00 00 follows and the result is 16 bytes.
TEST(SmEncCtx, GuardPadOfAlignedInputAddsAWholeBlock) {
  const Bytes key = pattern(16, 1), plain = pattern(8, 2);
  Bytes out(16), last(8);
  ASSERT_EQ(16u, scEncrypt(SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, key.data(), 16, nullptr, 0,
                           plain.data(), 8, out.data(), 16));
  // Only the second ciphertext block is decrypted, in ECB and without padding removal, so the raw
  // padding block stays visible. The IV does not matter for it, as CBC mixes it into the first
  // block only.
  ASSERT_EQ(8u, scDecrypt(SC_ENC_ALGO_ECB, SC_BC_ALGO_3DES112, SC_PAD_ALGO_NOPAD, key.data(), 16, nullptr, 0,
                          out.data() + 8, 8, last.data(), 8));
  // CBC: the last plaintext block is the decrypted block XOR the previous ciphertext.
  for (int i = 0; i < 8; ++i) last[i] ^= out[i];
  EXPECT_EQ("8000000000000000", hex(last));
}

// Each row breaks one condition for starting or finishing an encryption, and a return value of 0
// is the refusal. The calls further down are the counterpart, showing that nearby valid input is
// accepted.
TEST(SmEncCtx, RefusedStartsAndPartialBlocks) {
  const Bytes key = pattern(16, 3), in = pattern(16, 4);
  Bytes out(32, 0xEE);
  struct Case {
    const char* what;
    SCEncAlgo mode;
    SCBcAlgo bc;
    SCPadAlgo pad;
    unsigned int keyLen;
    unsigned int ivLen;
    unsigned int inLen;
  } cases[] = {
      {"unpadded partial last block", SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_NONE, 16, 0, 15},
      {"unpadded partial block ECB", SC_ENC_ALGO_ECB, SC_BC_ALGO_AES, SC_PAD_ALGO_NOPAD, 16, 0, 9},
      {"IV of 7 bytes", SC_ENC_ALGO_CBC, SC_BC_ALGO_DES, SC_PAD_ALGO_NOPAD, 8, 7, 16},
      {"key too short", SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES, SC_PAD_ALGO_NOPAD, 16, 0, 16},
      {"ZeroPad cannot start", SC_ENC_ALGO_CBC, SC_BC_ALGO_AES, SC_PAD_ALGO_ZEROPAD, 16, 0, 16},
      {"OFB is not offered", SC_ENC_ALGO_OFB, SC_BC_ALGO_AES, SC_PAD_ALGO_NOPAD, 16, 0, 16},
      {"no cipher", SC_ENC_ALGO_CBC, SC_BC_ALGO_NONE, SC_PAD_ALGO_NOPAD, 16, 0, 16},
  };
  for (const Case& c : cases) {
    // The marker is written again for each row so that bytes from an earlier case cannot be
    // mistaken for output of this one.
    std::fill(out.begin(), out.end(), 0xEE);
    // The key bytes double as the IV, since only the IV's length matters for the refusal; a row
    // with ivLen 0 passes a null pointer.
    EXPECT_EQ(0u, scEncrypt(c.mode, c.bc, c.pad, key.data(), c.keyLen, c.ivLen ? key.data() : nullptr, c.ivLen,
                            in.data(), c.inLen, out.data(), 32))
        << c.what;
    // Nothing of a failed encryption is left in the output.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(out[i] == 0xEE || out[i] == 0) << c.what;
  }
  // The control for the first row: the same cipher and padding choice with 16 bytes instead of 15,
  // which makes two whole blocks and succeeds.
  EXPECT_EQ(16u, scEncrypt(SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_NONE, key.data(), 16, nullptr, 0,
                           in.data(), 16, out.data(), 32));
  // The length functions answer 0 where no valid result exists: 15 bytes are not a multiple of 8
  // or 16. With guard padding the same 15 bytes plus the 80 marker make exactly 16.
  EXPECT_EQ(0u, SCSmCtx::EncCtx::getRequiredLenForEncrypt(15, SC_BC_ALGO_3DES112, SC_PAD_ALGO_NONE));
  EXPECT_EQ(0u, SCSmCtx::EncCtx::getRequiredLenForDecrypt(15, SC_BC_ALGO_AES, SC_PAD_ALGO_NOPAD));
  EXPECT_EQ(16u, SCSmCtx::EncCtx::getRequiredLenForEncrypt(15, SC_BC_ALGO_AES, SC_PAD_ALGO_GUARDPAD));

  // A bad padding on decryption fails with nothing returned.
  Bytes ct(16);
  // The plaintext is encrypted without padding, and its last byte is 4 + 7 * 15 = 109, or 6d.
  // Decrypting with guard padding then finds neither 00 nor 80 at the end and has nothing valid to
  // strip.
  ASSERT_EQ(16u, scEncrypt(SC_ENC_ALGO_CBC, SC_BC_ALGO_AES, SC_PAD_ALGO_NOPAD, key.data(), 16, nullptr, 0,
                           in.data(), 16, ct.data(), 16));
  EXPECT_EQ(0u, scDecrypt(SC_ENC_ALGO_CBC, SC_BC_ALGO_AES, SC_PAD_ALGO_GUARDPAD, key.data(), 16, nullptr, 0,
                          ct.data(), 16, out.data(), 32));

  // Direction is kept: a decrypting context refuses to encrypt.
  SCSmCtx::EncCtx ctx(SC_ENC_ALGO_CBC, SC_BC_ALGO_AES, SC_PAD_ALGO_NOPAD);
  ctx.setKey(key.data(), 16);
  // decryptInit fixes the direction until the next init. After it, both encryptStep and
  // encryptFinish must return 0, even though key, length and buffer would all be fine for
  // encrypting.
  ASSERT_TRUE(ctx.decryptInit());
  EXPECT_EQ(0u, ctx.encryptStep(in.data(), 16, out.data(), 32));
  EXPECT_EQ(0u, ctx.encryptFinish(out.data(), 32));
}

TEST(SmEncCtx, WeakKeysParityAndInPlace) {
  const Bytes weak = unhex("0101010101010101"), in = pattern(16, 9);
  // Weakness is a property of DES keys, so the same eight bytes are reported for DES and not for
  // AES. The encryption below shows that the check is separate: such a key still works.
  EXPECT_TRUE(SCSmCtx::EncCtx::isWeakKey(SC_BC_ALGO_DES, weak.data(), 8));
  EXPECT_FALSE(SCSmCtx::EncCtx::isWeakKey(SC_BC_ALGO_AES, weak.data(), 8));
  Bytes out(16);
  ASSERT_EQ(16u, scEncrypt(SC_ENC_ALGO_ECB, SC_BC_ALGO_DES, SC_PAD_ALGO_NOPAD, weak.data(), 8, nullptr, 0, in.data(),
                           16, out.data(), 16))
      << "the SM contexts accept weak DES keys";
  EXPECT_EQ(hex(smoracle::crypt(true, SC_BC_ALGO_DES, SC_ENC_ALGO_ECB, weak, {}, in)), hex(out));

  // The low bit of each byte is set so that the count of ones is odd. 00 becomes 01, ff with eight
  // ones becomes fe, while 13 with three ones and 02 with one stay as they are.
  Bytes k = unhex("00ff1302");
  SCSmCtx::EncCtx::setKeyOddParity(k.data(), 4);
  EXPECT_EQ("01fe1302", hex(k));
  EXPECT_TRUE(SCSmCtx::EncCtx::hasKeyOddParity(k.data(), 4));
  // 13 turns into 12, which has two ones. A single byte of even parity is enough to make the check
  // of the whole key false.
  k[2] ^= 1;
  EXPECT_FALSE(SCSmCtx::EncCtx::hasKeyOddParity(k.data(), 4));

  // Output over the input works (through the context's own buffer).
  const Bytes key = pattern(16, 5);
  // A copy is encrypted in place, because the untouched input is still needed for the oracle's
  // result afterwards. Neither side is given an IV.
  Bytes buf = in;
  SCSmCtx::EncCtx ctx(SC_ENC_ALGO_CBC, SC_BC_ALGO_AES, SC_PAD_ALGO_NOPAD);
  ctx.setKey(key.data(), 16);
  ASSERT_EQ(16u, ctx.encrypt(buf.data(), 16, buf.data(), 16));
  EXPECT_EQ(hex(smoracle::crypt(true, SC_BC_ALGO_AES, SC_ENC_ALGO_CBC, key, {}, in)), hex(buf));
}

TEST(SmEncCtx, PaddingHelper) {
  const Bytes in = pattern(5, 1);
  Bytes out(16, 0xEE);
  // Five bytes need eight after padding, but only four fit. The needed length is returned all the
  // same, so a caller has to compare the result with its capacity before using the buffer.
  EXPECT_EQ(8u, scPadData(SC_PAD_ALGO_GUARDPAD, in.data(), 5, out.data(), 4, 8));
  EXPECT_EQ(0xEE, out[0]) << "nothing written when it does not fit";
  // The fourth row passes block size 0, and there the padding runs to the end of the buffer: five
  // input bytes, 80 and 00 make the capacity of 7. Without padding the result is the input length,
  // 5.
  struct Case {
    SCPadAlgo pad;
    unsigned int block;
    unsigned int cap;
    unsigned int result;
    const char* tail;  // bytes after the input
  } cases[] = {
      {SC_PAD_ALGO_GUARDPAD, 8, 16, 8, "800000"},
      {SC_PAD_ALGO_ZEROPAD, 8, 16, 8, "000000"},
      {SC_PAD_ALGO_PKCS5, 8, 16, 8, "030303"},
      {SC_PAD_ALGO_GUARDPAD, 0, 7, 7, "8000"},
      {SC_PAD_ALGO_NOPAD, 8, 16, 5, ""},
  };
  for (const Case& c : cases) {
    std::fill(out.begin(), out.end(), 0xEE);
    ASSERT_EQ(c.result, scPadData(c.pad, in.data(), 5, out.data(), c.cap, c.block)) << c.pad;
    EXPECT_EQ(hex(in), hex(out.data(), 5));
    // The expected result is also the length of the tail check: 8 - 5 leaves three padding bytes,
    // and for the unpadded row nothing is left, which matches the empty string.
    EXPECT_EQ(c.tail, hex(out.data() + 5, c.result - 5)) << c.pad;
  }
}

// ---- MACs ---------------------------------------------------------------------

struct MacCase {
  SCMacAlgo mac;
  SCBcAlgo bc;
  SCPadAlgo pad;
  unsigned int keyLen;
};
const MacCase kMacs[] = {
    {SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD, 16},
    {SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_NOPAD, 16},
    {SC_MAC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, 16},
    {SC_MAC_ALGO_CBC, SC_BC_ALGO_DES, SC_PAD_ALGO_ZEROPAD, 8},
    {SC_MAC_ALGO_CBC, SC_BC_ALGO_AES, SC_PAD_ALGO_GUARDPAD, 16},
    {SC_MAC_ALGO_EMAC, SC_BC_ALGO_AES, SC_PAD_ALGO_GUARDPAD, 32},
    {SC_MAC_ALGO_EMAC, SC_BC_ALGO_AES256, SC_PAD_ALGO_GUARDPAD, 64},
    {SC_MAC_ALGO_CMAC, SC_BC_ALGO_AES, SC_PAD_ALGO_NONE, 16},
    {SC_MAC_ALGO_CMAC, SC_BC_ALGO_AES192, SC_PAD_ALGO_NONE, 24},
};

// CMAC handles an incomplete last block itself, so the message goes in unpadded. The cipher name
// follows from the key length: 16 and 24 bytes select AES-128 and AES-192, any other length
// AES-256.
Bytes libcryptoCmac(const Bytes& key, const Bytes& msg) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  const char* cipher = key.size() == 16 ? "AES-128-CBC" : key.size() == 24 ? "AES-192-CBC" : "AES-256-CBC";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("cipher", const_cast<char*>(cipher), 0),
                         OSSL_PARAM_construct_end()};
  Bytes out(16);
  size_t n = 0;
  EVP_MAC_init(ctx, key.data(), key.size(), params);
  EVP_MAC_update(ctx, msg.data(), msg.size());
  EVP_MAC_final(ctx, out.data(), &n, out.size());
  // The context holds its own reference to the fetched algorithm, so both objects have to be
  // freed.
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  return out;
}

// Pads the message outside the tested code and passes whole blocks to the oracle of the algorithm.
// CMAC is the exception: it gets the raw message, and the ICV is not used for it.
Bytes expectedMac(const MacCase& c, const Bytes& key, const Bytes& msg, const Bytes& icv) {
  const size_t b = scGetBcBlockBytes(c.bc);
  Bytes padded = msg;
  if (c.pad == SC_PAD_ALGO_GUARDPAD) padded = smoracle::guardPad(msg, b);
  // Zero padding adds nothing to a message that already ends on a block boundary, unlike guard
  // padding, which then adds a block.
  if (c.pad == SC_PAD_ALGO_ZEROPAD)
    while (padded.size() % b) padded.push_back(0);
  Bytes k = key;
  switch (c.mac) {
    case SC_MAC_ALGO_RETAIL: return smoracle::retailMac(key, padded, icv);
    case SC_MAC_ALGO_CBC: return smoracle::cbcMac(c.bc, k, padded, icv);
    case SC_MAC_ALGO_EMAC: return smoracle::emac(c.bc, k, padded, icv);
    case SC_MAC_ALGO_CMAC: return libcryptoCmac(k, msg);
    // An algorithm without an oracle yields an empty result, which cannot match a real MAC, so a
    // new table row fails until it is handled here.
    default: return {};
  }
}

TEST(SmMacCtx, BlockCipherMacsStreamedAtEverySplit) {
  ASSERT_TRUE(smoracle::legacyLoaded());
  for (const MacCase& c : kMacs) {
    const unsigned int b = scGetBcBlockBytes(c.bc);
    const Bytes key = pattern(c.keyLen, 0x31);
    // Padded messages end five bytes into a block: 21 bytes with an 8-byte block, 37 with a
    // 16-byte one. For CMAC this means that the incomplete last block is exercised. Unpadded
    // messages are three whole blocks.
    const Bytes msg = pattern(c.pad == SC_PAD_ALGO_NOPAD ? 3 * b : 2 * b + 5, 0x42);
    const Bytes want = expectedMac(c, key, msg, {});
    SCSmCtx::MacCtx ctx(c.mac, c.bc, c.pad);
    ASSERT_TRUE(ctx.setKey(key.data(), c.keyLen));
    for (size_t split = 0; split <= msg.size(); ++split) {
      unsigned char out[64];
      // init begins a new MAC under the key set once above, so the result may not depend on the
      // message finished before it.
      ASSERT_TRUE(ctx.init());
      ASSERT_TRUE(ctx.step(msg.data(), static_cast<unsigned>(split)));
      ASSERT_TRUE(ctx.step(msg.data() + split, static_cast<unsigned>(msg.size() - split)));
      ASSERT_EQ(want.size(), ctx.finish(out, sizeof out));
      ASSERT_EQ(hex(want), hex(out, want.size())) << scGetMacAlgoName(c.mac) << " " << scGetBcAlgoName(c.bc)
                                                   << " split " << split;
    }
    // A non-zero ICV starts the chain (not for CMAC's oracle here).
    if (c.mac != SC_MAC_ALGO_CMAC) {
      const Bytes icv = pattern(b, 0x77);
      unsigned char out[64];
      // The one-shot call runs on the context that the streamed loop has just used, and the ICV
      // belongs to this call only: the later call with a zero ICV must again give the plain
      // result.
      ASSERT_EQ(b, ctx.process(msg.data(), static_cast<unsigned>(msg.size()), out, sizeof out, icv.data(), b));
      EXPECT_EQ(hex(expectedMac(c, key, msg, icv)), hex(out, b)) << scGetMacAlgoName(c.mac) << " ICV";
    }
    // An all-zero ICV equals none; a wrong-length ICV is ignored as well.
    const Bytes zero(b, 0);
    unsigned char out[64];
    ASSERT_EQ(b, ctx.process(msg.data(), static_cast<unsigned>(msg.size()), out, sizeof out, zero.data(), b));
    EXPECT_EQ(hex(want), hex(out, b));
    // Verification: the full MAC, a prefix, and any altered byte.
    EXPECT_EQ(b, scVerifyCBCMac(c.mac, c.bc, c.pad, key.data(), c.keyLen, nullptr, 0, msg.data(),
                                static_cast<unsigned>(msg.size()), want.data(), b));
    EXPECT_EQ(4u, scVerifyCBCMac(c.mac, c.bc, c.pad, key.data(), c.keyLen, nullptr, 0, msg.data(),
                                 static_cast<unsigned>(msg.size()), want.data(), 4));
    // One byte more than the MAC has must be refused even though all leading bytes are right,
    // otherwise the extra byte would be accepted unchecked.
    Bytes longer = want;
    longer.push_back(0);
    EXPECT_EQ(0u, scVerifyCBCMac(c.mac, c.bc, c.pad, key.data(), c.keyLen, nullptr, 0, msg.data(),
                                 static_cast<unsigned>(msg.size()), longer.data(), b + 1));
    for (size_t i = 0; i < want.size(); ++i) {
      Bytes bad = want;
      bad[i] ^= 0x01;
      EXPECT_EQ(0u, scVerifyCBCMac(c.mac, c.bc, c.pad, key.data(), c.keyLen, nullptr, 0, msg.data(),
                                   static_cast<unsigned>(msg.size()), bad.data(), b));
    }
  }
}

// Reads the vector files line by line. KEY and MESSAGE lines are only remembered, and the OUTPUT
// line that follows them triggers the check with the latest values.
TEST(SmMacCtx, CmacOnNistVectors) {
  int checked = 0;
  for (const char* file : {"nist-800-38b-aes128.txt", "nist-800-38b-aes192.txt", "nist-800-38b-aes256.txt"}) {
    const std::string path = std::string("/usr/lib/python3/dist-packages/cryptography_vectors/CMAC/") + file;
    SUITE_NEED_PATH(path, "python3-cryptography-vectors");
    std::ifstream f(path);
    ASSERT_TRUE(f) << path;
    std::string line;
    Bytes key, msg;
    while (std::getline(f, line)) {
      auto val = [&] { return unhex(line.substr(line.find('=') + 1)); };
      if (line.rfind("KEY", 0) == 0) key = val();
      if (line.rfind("MESSAGE", 0) == 0) msg = val();
      if (line.rfind("OUTPUT", 0) == 0) {
        const Bytes want = val();
        // The table gives no cipher name, so the key length picks the AES variant: 16, 24 or 32
        // bytes.
        SCSmCtx::MacCtx ctx(SC_MAC_ALGO_CMAC, scBcAlgoByAesKeyLength(static_cast<unsigned>(key.size())),
                            SC_PAD_ALGO_NONE);
        ctx.setKey(key.data(), static_cast<unsigned>(key.size()));
        unsigned char out[16];
        ASSERT_EQ(16u, ctx.process(msg.data(), static_cast<unsigned>(msg.size()), out, 16, nullptr, 0));
        EXPECT_EQ(hex(want), hex(out, 16)) << file;
        ++checked;
      }
    }
  }
  // Lines that match no prefix are passed over silently, so without this count a file in another
  // format would let the test pass with nothing compared.
  EXPECT_GT(checked, 0);
}

TEST(SmMacCtx, HmacAgainstLibcrypto) {
  const Bytes key = pattern(20, 3), msg = pattern(77, 4);
  struct Case {
    SCHashAlgo h;
    const char* name;
  } cases[] = {{SC_HASH_ALGO_SHA1, "SHA1"}, {SC_HASH_ALGO_SHA256, "SHA256"}, {SC_HASH_ALGO_SHA512, "SHA512"}};
  for (const Case& c : cases) {
    unsigned char want[64];
    unsigned int wl = 0;
    // libcrypto reports the MAC length in wl: 20, 32 or 64 bytes for the three hashes. The 64-byte
    // buffers fit the longest one exactly.
    HMAC(EVP_get_digestbyname(c.name), key.data(), static_cast<int>(key.size()), msg.data(), msg.size(), want, &wl);
    unsigned char out[64];
    ASSERT_EQ(wl, scComputeHMac(c.h, SC_PAD_ALGO_NONE, key.data(), 20, nullptr, 0, msg.data(), 77, out, 64));
    EXPECT_EQ(hex(want, wl), hex(out, wl)) << c.name;
    EXPECT_EQ(8u, scVerifyHMac(c.h, SC_PAD_ALGO_NONE, key.data(), 20, nullptr, 0, msg.data(), 77, want, 8));
    // The reference value is altered in place, so this has to stay behind the comparisons that
    // need it intact.
    want[0] ^= 0x80;
    EXPECT_EQ(0u, scVerifyHMac(c.h, SC_PAD_ALGO_NONE, key.data(), 20, nullptr, 0, msg.data(), 77, want, wl));
    // A set MAC length cuts the result.
    SCSmCtx::MacCtx cut(c.h, SC_PAD_ALGO_NONE, 12);
    cut.setKey(key.data(), 20);
    EXPECT_EQ(12u, cut.getMacBytes());
    EXPECT_EQ(12u, cut.process(msg.data(), 77, out, 64, nullptr, 0));
  }
}

TEST(SmMacCtx, RefusalsAndPadStep) {
  // An unsupported combination is refused by the constructor with an exception, while the wrong
  // key length below is reported by init returning false.
  EXPECT_THROW(SCSmCtx::MacCtx(SC_MAC_ALGO_CMAC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_NONE), ZirizException);
  EXPECT_THROW(SCSmCtx::MacCtx(SC_HASH_ALGO_MD2, SC_PAD_ALGO_NONE), ZirizException);
  SCSmCtx::MacCtx m(SC_MAC_ALGO_CBC, SC_BC_ALGO_AES, SC_PAD_ALGO_NOPAD);
  const Bytes key = pattern(16, 8), msg = pattern(20, 9);
  // The bad key does not spoil the object for good: setting one of 16 bytes afterwards makes init
  // succeed.
  m.setKey(key.data(), 15);
  EXPECT_FALSE(m.init()) << "wrong key length";
  m.setKey(key.data(), 16);
  unsigned char out[16];
  // No padding and a partial block: the MAC cannot be finished.
  ASSERT_TRUE(m.init());
  // Twenty bytes are one whole block and four bytes over. The step accepts them, since more data
  // could still follow; only finish can tell that the block stays incomplete and returns 0.
  ASSERT_TRUE(m.step(msg.data(), 20));
  EXPECT_EQ(0u, m.finish(out, 16));
  // padStep with GuardPad completes the block and equals the padded MAC.
  ASSERT_TRUE(m.init());
  ASSERT_TRUE(m.step(msg.data(), 20));
  // The padding is fed like data: 80 and eleven zero bytes take the count from 20 to 32, which
  // getFedBytes reports. finish then sees whole blocks although the context itself was built
  // without padding.
  ASSERT_TRUE(m.padStep(SC_PAD_ALGO_GUARDPAD));
  EXPECT_EQ(32u, m.getFedBytes());
  ASSERT_EQ(16u, m.finish(out, 16));
  EXPECT_EQ(hex(smoracle::cbcMac(SC_BC_ALGO_AES, key, smoracle::guardPad(msg, 16))), hex(out, 16));
  // finishVerify compares the leading bytes only.
  const Bytes want(out, out + 16);
  ASSERT_TRUE(m.init());
  // Feeding the padded message as plain data gives the same MAC as padStep did. The temporary
  // vector lives until the step call has returned.
  ASSERT_TRUE(m.step(smoracle::guardPad(msg, 16).data(), 32));
  EXPECT_TRUE(m.finishVerify(want.data(), 8));
}

}  // namespace
