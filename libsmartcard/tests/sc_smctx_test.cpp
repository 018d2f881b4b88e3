// The secure-messaging context against a card side built on libcrypto alone:
// ISO/IEC 7816-4 wrapping (retail MAC with 3DES, and the AES variant with
// CMAC), the ICAO 9303 worked example, GlobalPlatform SCP01/SCP02 command
// protection with ICV chaining and the SCP02 response MAC, and hostile answers:
// every altered byte, missing or short MACs and objects outside the MAC.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "ZirizException.h"
#include "sc_errors.h"
#include "sc_smctx.h"
#include "sm_cardside.h"
#include "sm_oracle.h"

using smoracle::Bytes;
using smoracle::hex;
using smoracle::unhex;
using namespace smcard;

namespace {

// Both keys are 16 bytes, that is two-key 3DES, and the counter is 8 bytes, one DES block. The
// context and the card side start from these same values, otherwise no MAC would match.
const Bytes kEnc3 = unhex("979EC13B1CBFE9DCD01AB0FED307EAE5");
const Bytes kMac3 = unhex("F1CB1F1FB5ADF208806B89DC579DC1F8");
const Bytes kSsc = unhex("887022120C06C226");

// The MAC key comes first, then the counter, then the encryption key. An ASSERT in a helper leaves
// only this function, so the calling test goes on after a failed setup.
void setupIcao(SCSmCtx& ctx, const Bytes& ssc = kSsc) {
  ASSERT_EQ(0, ctx.SetupIcao(kMac3.data(), 16, ssc.data(), static_cast<unsigned>(ssc.size()), kEnc3.data(), 16,
                             nullptr, 0));
}

// What one ProtectCommand call produced: its return code, the protected data field, and the class
// byte, which the call rewrites through its reference argument.
struct Exchange {
  long rc;
  Bytes field;
  unsigned char cla;
};

// Calls ProtectCommand twice, first with a null buffer to learn the length and then to build the
// field. The sizing call must move neither the counter nor the header bytes: the same variables go
// into the second call, and the card counts just one command.
Exchange protect(SCSmCtx& ctx, unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2,
                 unsigned int le, const Bytes& data) {
  unsigned char c = cla, i = ins, a = p1, b = p2;
  unsigned int need = 0;
  EXPECT_EQ(0, ctx.ProtectCommand(c, i, a, b, le, data.data(), static_cast<unsigned>(data.size()), nullptr, need));
  // Sixteen spare bytes make sure that the reported length really comes from the call and does not
  // merely repeat the capacity.
  Bytes out(need + 16);
  unsigned int outLen = static_cast<unsigned>(out.size());
  const long rc = ctx.ProtectCommand(c, i, a, b, le, data.data(), static_cast<unsigned>(data.size()), out.data(), outLen);
  // A refused command gives an empty field, so a test that goes on by mistake has no half-built
  // data to read.
  out.resize(rc == 0 ? outLen : 0);
  if (rc == 0) {
    EXPECT_EQ(need, outLen);
  }
  return {rc, out, c};
}

TEST(SmIso, IcaoWorkedExampleReadBinary) {
  // ICAO Doc 9303 worked example: READ BINARY of four bytes after SELECT.
  SCSmCtx ctx(SCSmCtx::mode_icao, static_cast<SCSmCtx::SMModeImpl>(0));
  setupIcao(ctx);
  unsigned char cla = 0x00, ins = 0xB0, p1 = 0, p2 = 0;
  // Four expected bytes become the object 97 01 04 in the protected field, followed by 8e 08 and
  // the eight MAC bytes, 13 bytes in all.
  unsigned int le = 4;
  // The counter after SELECT and its answer.
  const Bytes ssc = unhex("887022120C06C228");
  // Replaces the starting counter ending in c226. SELECT and its answer have each raised it by
  // one, so this command starts from c228.
  ctx.SetMacCounter(ssc.data(), 8);
  Bytes out(64);
  unsigned int outLen = 64;
  ASSERT_EQ(0, ctx.ProtectCommand(cla, ins, p1, p2, le, nullptr, 0, out.data(), outLen));
  EXPECT_EQ(0x0C, cla);
  EXPECT_EQ("9701048e08ed6705417e96ba55", hex(out.data(), outLen));
  const Bytes resp = unhex("8709019FF0EC34F9922651990290008E08AD55CC17140B2DED");
  unsigned short sw = 0;
  // outLen is capacity on the way in and length on the way out. After the command it holds 13, so
  // it is set back before the buffer is used again.
  outLen = 64;
  // The answer holds the cryptogram object (87, nine bytes: indicator 01 and one 3DES block), the
  // status object 99 and the MAC object 8e. The status word comes back through sw and is not part
  // of the output, which is the four plain bytes.
  ASSERT_EQ(0, ctx.UnprotectResponse(resp.data(), static_cast<unsigned>(resp.size()), out.data(), outLen, sw));
  EXPECT_EQ("60145f01", hex(out.data(), outLen));
  EXPECT_EQ(0x9000, sw);
}

TEST(SmIso, CardSideOpensEveryCommandAndAnswersAreRead) {
  ASSERT_TRUE(smoracle::legacyLoaded());
  // leObj is the expected length object. 0 and 256 are both sent as 00, 300 needs two bytes, 01
  // 2c, and 255 still fits in one as ff. The rows with data and le 0 carry the object as well.
  struct Case {
    unsigned char ins;
    unsigned int le;
    size_t dataLen;
    const char* leObj;
  } cases[] = {
      {0xB0, 0, 0, "970100"},   {0xB0, 256, 0, "970100"}, {0xB0, 300, 0, "9702012c"}, {0xD6, 0, 7, "970100"},
      {0xD6, 16, 8, "970110"},  {0xDB, 0, 9, "970100"},   {0xDA, 255, 200, "9701ff"},
  };
  // One context and one card serve all rows, so their counters run on from row to row. A step
  // missed in one exchange makes the next one fail.
  SCSmCtx ctx(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(0));
  setupIcao(ctx);
  IsoCard card{kEnc3, kMac3, kSsc};
  for (const Case& c : cases) {
    Bytes data(c.dataLen);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13 + c.ins);
    const Exchange e = protect(ctx, 0x00, c.ins, 0x01, 0x02, c.le, data);
    ASSERT_EQ(0, e.rc);
    EXPECT_EQ(0x0C, e.cla);
    if (c.dataLen) {
      // An odd instruction byte such as DB selects tag 85, an even one such as D6 selects tag 87.
      // Only the 87 object starts with a padding indicator, which is why the next check leaves odd
      // instructions out.
      EXPECT_EQ((c.ins & 1) ? 0x85 : 0x87, e.field[0]) << "data object tag";
    }
    if (c.dataLen && !(c.ins & 1)) {
      // The indicator follows tag and length, and the length takes two bytes from 80 on. Eight
      // data bytes give 87 11 01, so it is at index 2; 200 give 87 81 d1 01, so it is at index 3.
      EXPECT_EQ(0x01, e.field[c.dataLen + 8 >= 0x80 ? 3 : 2]) << "indicator";
    }
    Bytes leObj;
    // The card side checks the command with its own counter and keys and returns the decrypted
    // data, so this line covers MAC, encryption and counter at once.
    EXPECT_EQ(hex(data), hex(card.open({0x0C, c.ins, 0x01, 0x02}, e.field, &leObj))) << std::hex << int(c.ins);
    EXPECT_EQ(c.leObj, hex(leObj));

    // The reply is three bytes longer than the command data and so never empty. The lengths run
    // from 3 to 203 bytes, the last of which needs the long length form again.
    const Bytes reply = Bytes(c.dataLen + 3, static_cast<unsigned char>(c.ins));
    const Bytes answer = card.answer(reply, 0x9000);
    Bytes out(512);
    unsigned int outLen = static_cast<unsigned>(out.size());
    unsigned short sw = 0;
    ASSERT_EQ(0, ctx.UnprotectResponse(answer.data(), static_cast<unsigned>(answer.size()), out.data(), outLen, sw));
    EXPECT_EQ(hex(reply), hex(out.data(), outLen));
    EXPECT_EQ(0x9000, sw);
  }
  // Seven exchanges with two steps each raise the counter by 14, from c226 to c234 in its last two
  // bytes.
  unsigned int n = 0;
  const unsigned char* ctr = ctx.GetMacCounter(&n);
  EXPECT_EQ(hex(card.ssc), hex(ctr, n)) << "counter advances twice per exchange";
}

// A fresh context and card at the same counter, the command already sent.
struct OneExchange {
  // The initialisers start both sides from the same keys and counter. Everything in an exchange is
  // therefore repeatable: two objects of this type produce the same bytes.
  SCSmCtx ctx{SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(0)};
  IsoCard card{kEnc3, kMac3, kSsc};
  OneExchange() {
    setupIcao(ctx);
    // The command's content does not matter here. It is sent and opened only so that both counters
    // stand where an answer is expected next.
    const Exchange e = protect(ctx, 0x00, 0xB0, 0, 0, 16, {});
    card.open({0x0C, 0xB0, 0, 0}, e.field);
  }
  // Fills the buffer with EE first, so that untouched, wiped and written bytes can be told apart.
  // On failure all 64 bytes are returned for the check, on success only the reported length.
  long read(const Bytes& answer, Bytes& out, unsigned short& sw) {
    out.assign(64, 0xEE);
    unsigned int outLen = 64;
    const long rc = ctx.UnprotectResponse(answer.data(), static_cast<unsigned>(answer.size()), out.data(), outLen, sw);
    out.resize(rc == 0 ? outLen : 64);
    return rc;
  }
};

// Accepts untouched EE and zeroed bytes; anything else counts as leaked output. Plaintext used
// with it must therefore contain bytes other than 00 and EE, or a leak could go unnoticed.
bool wiped(const Bytes& out) {
  for (unsigned char c : out)
    if (c != 0 && c != 0xEE) return false;
  return true;
}

TEST(SmIso, EveryAlteredAnswerByteFailsWithOutputWiped) {
  const Bytes secret = unhex("5ec7e75ec7e75ec7e75ec7e7");
  Bytes good;
  {
    // The good answer is made in an exchange of its own and stays valid for the later ones, since
    // each of them starts at the same counter with the same keys.
    OneExchange x;
    good = x.card.answer(secret, 0x9000);
  }
  for (size_t i = 0; i < good.size(); ++i) {
    // The two flips hit different things: 01 changes a value slightly, while 80 on a length byte
    // turns the short form into the long one, as 11 becomes 91, and so breaks the parsing.
    for (unsigned char flip : {0x01, 0x80}) {
      OneExchange x;
      x.card.answer(secret, 0x9000);  // keep the card's counter in step
      Bytes bad = good;
      bad[i] ^= flip;
      Bytes out;
      unsigned short sw = 0xFFFF;
      const long rc = x.read(bad, out, sw);
      // Which code comes back depends on the byte hit: a damaged tag or length can stop the
      // parser, while a damaged value gets as far as the MAC check. The status must read 0 in each
      // case, not its old FFFF.
      EXPECT_TRUE(rc == SC_E_CRYPT_ERROR || rc == SC_E_INVALID_DATA_FORMAT || rc == SC_E_BAD_USAGE)
          << "byte " << i << " rc " << std::hex << rc;
      EXPECT_TRUE(wiped(out)) << "byte " << i;
      EXPECT_EQ(0, sw);
    }
  }
}

TEST(SmIso, HostileAnswers) {
  const Bytes sw9000 = tlv(0x99, {0x90, 0x00});
  // make is a plain function pointer, so the lambdas can capture nothing and take all they need
  // from the card. rc is the exact code expected, which separates a failed MAC from a malformed
  // answer.
  struct Case {
    const char* what;
    long rc;
    // Builds the answer from the card (already at the answer's counter).
    Bytes (*make)(IsoCard&);
  } cases[] = {
      {"status and MAC only", 0, [](IsoCard& c) { return c.answer({}, 0x6282); }},
      {"no MAC object", SC_E_CRYPT_ERROR,
       [](IsoCard& c) {
         Bytes a = c.answer({}, 0x9000);
         // An answer without data is 99 02 90 00 followed by 8e 08 and the MAC. The first four
         // bytes are the status object alone.
         return Bytes(a.begin(), a.begin() + 4);
       }},
      {"4-byte MAC", SC_E_CRYPT_ERROR,
       [](IsoCard& c) {
         Bytes a = c.answer({}, 0x9000);
         // These are the first four bytes of the right MAC, put back into a well-formed object of
         // length 4. A correct but shortened MAC must fail.
         Bytes m(a.begin() + 6, a.begin() + 10);
         return cat({Bytes(a.begin(), a.begin() + 4), tlv(0x8E, m)});
       }},
      {"plain even-tag object outside the MAC", SC_E_INVALID_DATA_FORMAT,
       [](IsoCard& c) { return cat({tlv(0x80, {1, 2, 3}), c.answer({}, 0x9000)}); }},
      {"even-tag object covered by the card's MAC anyway", SC_E_INVALID_DATA_FORMAT,
       [](IsoCard& c) {
         // The card's steps are done by hand: raise the counter, then compute the MAC over the
         // counter and the objects. The MAC is thus valid, and the refusal has to come from the
         // rule about the object itself.
         increment(c.ssc);
         const Bytes dos = cat({tlv(0xB0, {7, 7}), tlv(0x99, {0x90, 0x00})});
         return cat({dos, tlv(0x8E, c.mac(cat({c.ssc, dos})))});
       }},
      {"cryptogram without indicator", SC_E_INVALID_DATA_FORMAT,
       [](IsoCard& c) {
         increment(c.ssc);
         // The value starts with 02 where the indicator 01 is required; the eight bytes behind it
         // have a proper cryptogram length, so the indicator is the only thing out of order.
         const Bytes dos = cat({tlv(0x87, {0x02, 1, 2, 3, 4, 5, 6, 7, 8}), tlv(0x99, {0x90, 0x00})});
         return cat({dos, tlv(0x8E, c.mac(cat({c.ssc, dos})))});
       }},
      {"status object of 3 bytes", SC_E_INVALID_DATA_FORMAT,
       [](IsoCard& c) {
         increment(c.ssc);
         const Bytes dos = tlv(0x99, {0x90, 0x00, 0x00});
         return cat({dos, tlv(0x8E, c.mac(cat({c.ssc, dos})))});
       }},
      {"two MAC objects", SC_E_INVALID_DATA_FORMAT,
       [](IsoCard& c) {
         const Bytes a = c.answer({}, 0x9000);
         // The last ten bytes are the complete MAC object, tag and length included, appended a
         // second time.
         return cat({a, Bytes(a.end() - 10, a.end())});
       }},
      {"truncated length", SC_E_INVALID_DATA_FORMAT, [](IsoCard&) { return Bytes{0x87, 0x20, 0x01}; }},
      {"one byte", SC_E_INVALID_DATA_FORMAT, [](IsoCard&) { return Bytes{0x99}; }},
      {"long length form", SC_E_INVALID_DATA_FORMAT, [](IsoCard&) { return Bytes{0x81, 0x85, 1, 1, 1, 1, 1}; }},
  };
  // Each row gets a new exchange, as a handled answer moves the counters. The last three rows
  // ignore the card: 87 20 promises 32 bytes and brings one, 99 has no length, and 85 announces a
  // length field of five bytes.
  for (const Case& c : cases) {
    OneExchange x;
    const Bytes answer = c.make(x.card);
    Bytes out;
    unsigned short sw = 0xFFFF;
    // The first row is the accepted one: no data object, so the output is empty, and the status
    // 6282 is passed on although it is not 9000.
    EXPECT_EQ(c.rc, x.read(answer, out, sw)) << c.what;
    if (c.rc == 0) {
      EXPECT_TRUE(out.empty()) << c.what;
      EXPECT_EQ(0x6282, sw) << c.what;
    } else {
      EXPECT_TRUE(wiped(out)) << c.what;
    }
  }
}

TEST(SmIso, ShortOutputReportsNeededLength) {
  OneExchange x;
  const Bytes answer = x.card.answer(Bytes(20, 0x42), 0x9000);
  unsigned char out[8];
  unsigned int outLen = sizeof out;
  unsigned short sw = 0;
  EXPECT_EQ(SC_E_INSUFFICIENT_BUFFER,
            x.ctx.UnprotectResponse(answer.data(), static_cast<unsigned>(answer.size()), out, outLen, sw));
  // The reported length is that of the plaintext, 20, not of the 24-byte cryptogram that carries
  // it.
  EXPECT_EQ(20u, outLen);
  // The array is not initialised above, so zeros throughout mean that the failed call cleared the
  // whole buffer.
  for (unsigned char c : out) EXPECT_EQ(0, c);
}

// A 20-byte answer travels as a 24-byte 3DES cryptogram: output buffers from
// the plain length to beyond the cryptogram give the same plain text, and
// one byte short of the plain length fails with the output wiped.
TEST(SmIso, OutputCapacityAroundTheCryptogramLength) {
  const Bytes plain = unhex("00112233445566778899aabbccddeeff01020304");
  for (unsigned int cap : {19u, 20u, 23u, 24u, 25u, 64u}) {
    // A new exchange for each capacity: reading an answer advances the counter, so the same
    // context could not take an equal answer again.
    OneExchange x;
    const Bytes answer = x.card.answer(plain, 0x9000);
    Bytes out(cap, 0xEE);
    unsigned int outLen = cap;
    unsigned short sw = 0;
    const long rc = x.ctx.UnprotectResponse(answer.data(), static_cast<unsigned>(answer.size()), out.data(), outLen, sw);
    // Only the capacity 19 comes through here. 20 and 23 hold the plaintext but not the
    // cryptogram, and they must still succeed.
    if (cap < plain.size()) {
      EXPECT_EQ(SC_E_INSUFFICIENT_BUFFER, rc) << cap;
      EXPECT_EQ(plain.size(), outLen) << cap;
      EXPECT_TRUE(wiped(out)) << cap;
      continue;
    }
    ASSERT_EQ(0, rc) << cap;
    EXPECT_EQ(0x9000, sw) << cap;
    EXPECT_EQ(hex(plain), hex(Bytes(out.begin(), out.begin() + outLen))) << cap;
  }
}

TEST(SmIso, AesVariantWithCmac) {
  const Bytes kEnc = unhex("000102030405060708090a0b0c0d0e0f"), kMac = unhex("f0e0d0c0b0a090807060504030201000");
  // With AES the counter is 16 bytes long, one AES block, where the 3DES tests use 8.
  const Bytes ssc(16, 0);
  SCSmCtx ctx(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(4));
  ASSERT_EQ(0, ctx.SetupIso7816(0x03, SC_MAC_ALGO_CMAC, SC_BC_ALGO_AES, SC_PAD_ALGO_GUARDPAD, kMac.data(), 16,
                                ssc.data(), 16, SC_ENC_ALGO_CBC, SC_BC_ALGO_AES, SC_PAD_ALGO_GUARDPAD, kEnc.data(), 16,
                                nullptr, 0));
  IsoCard card{kEnc, kMac, ssc, true};
  // Without data a padding-only cryptogram is still sent: 87 11 01 <16 bytes>.
  Exchange e = protect(ctx, 0x00, 0xB0, 0, 0, 0, {});
  ASSERT_EQ(0, e.rc);
  EXPECT_EQ("8711", hex(Bytes(e.field.begin(), e.field.begin() + 2)));
  EXPECT_EQ("", hex(card.open({0x0C, 0xB0, 0, 0}, e.field)));
  // Seventeen bytes go one byte past the first block, so the answer's cryptogram has two blocks
  // and the padding has to be removed from the second.
  const Bytes reply = unhex("0102030405060708090a0b0c0d0e0f1011");
  Bytes answer = card.answer(reply, 0x9000);
  Bytes out(64);
  unsigned int outLen = 64;
  unsigned short sw = 0;
  ASSERT_EQ(0, ctx.UnprotectResponse(answer.data(), static_cast<unsigned>(answer.size()), out.data(), outLen, sw));
  EXPECT_EQ(hex(reply), hex(out.data(), outLen));
  // A command with data, then an answer with a changed MAC byte.
  const Bytes data = unhex("a1a2a3a4a5a6a7a8a9aaabacadaeafb0");
  e = protect(ctx, 0x00, 0xD6, 0, 0, 0, data);
  ASSERT_EQ(0, e.rc);
  EXPECT_EQ(hex(data), hex(card.open({0x0C, 0xD6, 0, 0}, e.field)));
  answer = card.answer({}, 0x9000);
  // The MAC object stands last in the answer, so the final byte belongs to the MAC. The objects
  // before it stay well formed, and the result is a MAC error rather than a format error.
  answer.back() ^= 1;
  outLen = 64;
  EXPECT_EQ(SC_E_CRYPT_ERROR,
            ctx.UnprotectResponse(answer.data(), static_cast<unsigned>(answer.size()), out.data(), outLen, sw));
}

TEST(SmIso, LevelZeroPassesThroughAndMissingKeysAreRefused) {
  SCSmCtx ctx(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(0));
  // Level 0 is a valid setup: the context counts as initiated although it protects nothing. Data
  // and class byte pass unchanged in both directions, with no MAC added or expected.
  ASSERT_EQ(0, ctx.SetupIso7816(0, SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD, kMac3.data(), 16,
                                kSsc.data(), 8, SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD,
                                kEnc3.data(), 16, nullptr, 0));
  EXPECT_TRUE(ctx.IsInitiated());
  const Bytes data = unhex("0102030405");
  const Exchange e = protect(ctx, 0x00, 0xD6, 0, 0, 0, data);
  EXPECT_EQ(hex(data), hex(e.field));
  EXPECT_EQ(0x00, e.cla);
  unsigned char out[8];
  unsigned int outLen = 8;
  unsigned short sw = 1;
  ASSERT_EQ(0, ctx.UnprotectResponse(data.data(), 5, out, outLen, sw));
  EXPECT_EQ(hex(data), hex(out, outLen));

  SCSmCtx noEnc(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(0));
  // Level 3 includes encryption, so a missing encryption key is an error at setup and not only at
  // the first command. The second call lowers the level to 1, which needs no such key, and is
  // refused for HMAC as its MAC algorithm.
  EXPECT_EQ(SC_E_BAD_PARAMS, noEnc.SetupIso7816(0x03, SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD,
                                                kMac3.data(), 16, kSsc.data(), 8, SC_ENC_ALGO_CBC,
                                                SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, nullptr, 0, nullptr, 0));
  EXPECT_EQ(SC_E_BAD_PARAMS, noEnc.SetupIso7816(0x01, SC_MAC_ALGO_HMAC, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD,
                                                kMac3.data(), 16, kSsc.data(), 8, SC_ENC_ALGO_CBC,
                                                SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, nullptr, 0, nullptr, 0));
  // The mode given to the constructor limits the setup calls: a context for mode_gp_scp03 answers
  // the ICAO setup with an error code. SetupMode reports the mode it cannot take by throwing.
  SCSmCtx scp10(SCSmCtx::mode_gp_scp03, static_cast<SCSmCtx::SMModeImpl>(0));
  EXPECT_EQ(SC_E_INCONSISTENT_DATA, scp10.SetupIcao(kMac3.data(), 16, kSsc.data(), 8, kEnc3.data(), 16, nullptr, 0));
  EXPECT_THROW(scp10.SetupMode(SCSmCtx::mode_default, static_cast<SCSmCtx::SMModeImpl>(0), false), ZirizException);

  // The counter wraps.
  const Bytes ff(8, 0xFF);
  ctx.SetMacCounter(ff.data(), 8);
  // The carry runs through all eight bytes, from ff in every place to zero, and the overflow is
  // dropped without an error.
  ctx.IncrementMacCounterBE();
  unsigned int n = 0;
  EXPECT_EQ("0000000000000000", hex(ctx.GetMacCounter(&n), 8));
}

// ---- GlobalPlatform --------------------------------------------------------------

const Bytes kGpC = unhex("404142434445464748494a4b4c4d4e4f");  // the session keys of these tests
const Bytes kGpE = unhex("505152535455565758595a5b5c5d5e5f");
const Bytes kGpR = unhex("606162636465666768696a6b6c6d6e6f");

// The card's check of an SCP02 C-MAC (retail MAC, ICV chaining, ICV encrypted
// under the first key half when icvEnc) and its C-ENC decryption.
struct Scp02Card {
  // Commands and responses have separate chains, both starting at zero. Mixing them would break
  // the check from the second exchange on.
  Bytes icv = Bytes(8, 0), ricv = Bytes(8, 0);
  bool icvEnc = false;
  // Set by open and read by answer, because the response MAC also covers the command. open must
  // therefore run before each answer.
  Bytes lastCommand;

  // Takes the last eight bytes as the MAC and decrypts the rest if enc is set. The test supplies
  // plainLen, so padding is cut off by length and not searched for.
  Bytes open(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2, const Bytes& field, bool enc,
             size_t plainLen) {
    const Bytes macv(field.end() - 8, field.end());
    const Bytes body(field.begin(), field.end() - 8);
    Bytes plain = body;
    if (enc) {
      plain = smoracle::crypt(false, SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC, kGpE, {}, body);
      plain.resize(plainLen);
    }
    // The MAC covers the plain data under a changed header: class 80 becomes 84, and the length
    // counts plain data and MAC. For five data bytes that is 0d, although the encrypted field on
    // the wire has 16 bytes.
    const Bytes header{static_cast<unsigned char>((cla & 0x80) | 0x04), ins, p1, p2,
                       static_cast<unsigned char>(plain.size() + 8)};
    Bytes start = icv;
    // The first command uses the zero ICV as it is. Later ones encrypt the previous MAC with
    // single DES under the first eight key bytes.
    if (icvEnc && start != Bytes(8, 0))
      start = smoracle::crypt(true, SC_BC_ALGO_DES, SC_ENC_ALGO_ECB, Bytes(kGpC.begin(), kGpC.begin() + 8), {}, icv);
    const Bytes want = smoracle::retailMac(kGpC, smoracle::guardPad(cat({header, plain}), 8), start);
    EXPECT_EQ(hex(want), hex(macv)) << "C-MAC";
    // The MAC is stored as received; its encryption happens only when it is used as the next ICV.
    icv = macv;
    // The command is kept as it was before protection: original class byte, plain length and plain
    // data. This is the form that the response MAC covers.
    lastCommand = cat({Bytes{cla, ins, p1, p2, static_cast<unsigned char>(plain.size())}, plain});
    return plain;
  }
  // The MAC input is the last command, one length byte for the response data, and the data itself.
  // The unencrypted result becomes the start value for the next response.
  Bytes answer(const Bytes& data) {
    const Bytes in = cat({lastCommand, Bytes{static_cast<unsigned char>(data.size())}, data});
    const Bytes m = smoracle::retailMac(kGpR, smoracle::guardPad(in, 8), ricv);
    ricv = m;
    return cat({data, m});
  }
};

TEST(SmGp, Scp02CommandsChainAndResponseMacIsChecked) {
  ASSERT_TRUE(smoracle::legacyLoaded());
  // i = 75: three keys, ICV encryption, R-MAC support.
  SCSmCtx ctx(SCSmCtx::mode_gp_scp02, static_cast<SCSmCtx::SMModeImpl>(0x75));
  const Bytes icv(8, 0);
  // Called with -1 as the level, the context settles on 13 for this variant, which is checked
  // next.
  ASSERT_EQ(0, ctx.SetupGlobalPlatformScp02(-1, kGpC.data(), kGpE.data(), nullptr, icv.data(), kGpR.data()));
  EXPECT_EQ(0x13, ctx.GetSecurityLevel());
  Scp02Card card;
  card.icvEnc = true;
  // Padding fills to eight bytes and always adds some, so 8 bytes become 16 and 16 become 24,
  // while 5 become 8. An empty command has no cryptogram, which is why the card is told not to
  // decrypt it.
  struct Case {
    size_t n;
    size_t cryptogram;
  } cases[] = {{8, 16}, {5, 8}, {0, 0}, {15, 16}, {16, 24}};
  for (const Case& c : cases) {
    Bytes data(c.n);
    for (size_t i = 0; i < c.n; ++i) data[i] = static_cast<unsigned char>(0x30 + i);
    const Exchange e = protect(ctx, 0x80, 0xE2, 0x00, 0x00, 0, data);
    ASSERT_EQ(0, e.rc);
    EXPECT_EQ(0x84, e.cla);
    ASSERT_EQ(c.cryptogram + 8 + (c.n == 0 ? 0 : 0), e.field.size()) << c.n;
    EXPECT_EQ(hex(data), hex(card.open(0x80, 0xE2, 0, 0, e.field, c.n > 0, c.n))) << c.n;

    const Bytes reply = Bytes(c.n + 2, 0x61);
    Bytes answer = card.answer(reply);
    Bytes out(64);
    unsigned int outLen = 64;
    unsigned short sw = 0;
    ASSERT_EQ(0, ctx.UnprotectResponse(answer.data(), static_cast<unsigned>(answer.size()), out.data(), outLen, sw));
    EXPECT_EQ(hex(reply), hex(out.data(), outLen));
  }
  // An altered response byte or R-MAC fails.
  const Exchange e = protect(ctx, 0x80, 0xCA, 0x00, 0x66, 0, {});
  card.open(0x80, 0xCA, 0, 0x66, e.field, false, 0);
  const Bytes answer = card.answer(unhex("0102"));
  // All ten bytes are tried, two of data and eight of MAC, on the same context and without sending
  // the command again.
  for (size_t i = 0; i < answer.size(); ++i) {
    Bytes bad = answer;
    bad[i] ^= 0x10;
    Bytes out(64, 0xEE);
    unsigned int outLen = 64;
    unsigned short sw = 0;
    // The real context must refuse; it keeps its R-MAC chain on failure.
    EXPECT_EQ(SC_E_CRYPT_ERROR, ctx.UnprotectResponse(bad.data(), static_cast<unsigned>(bad.size()), out.data(),
                                                      outLen, sw))
        << i;
    EXPECT_TRUE(wiped(out));
  }
  Bytes out(8);
  unsigned int outLen = 8;
  unsigned short sw = 0;
  // The unaltered answer is still accepted after ten refusals, which holds only if none of them
  // moved the response chain. Eight bytes of room are enough, as the MAC is not part of the
  // output.
  EXPECT_EQ(0, ctx.UnprotectResponse(answer.data(), static_cast<unsigned>(answer.size()), out.data(), outLen, sw));
  EXPECT_EQ("0102", hex(out.data(), outLen));
}

TEST(SmGp, Scp01LengthsAndTooLongFields) {
  SCSmCtx ctx(SCSmCtx::mode_gp_scp01, static_cast<SCSmCtx::SMModeImpl>(0x05));
  const Bytes icv(8, 0);
  ASSERT_EQ(0, ctx.SetupGlobalPlatformScp01(-1, kGpC.data(), kGpE.data(), nullptr, icv.data()));
  EXPECT_EQ(0x03, ctx.GetSecurityLevel());
  // The length byte is encrypted with the data, so 7 bytes make a full block of 8 with no padding.
  // 8 bytes make 9 and grow to 16, and 15 make exactly 16.
  struct Case {
    size_t n;
    size_t cryptogram;
  } cases[] = {{7, 8}, {8, 16}, {15, 16}};
  for (const Case& c : cases) {
    Bytes data(c.n, 0x5A);
    const Exchange e = protect(ctx, 0x80, 0xE8, 0, 0, 0, data);
    ASSERT_EQ(0, e.rc);
    ASSERT_EQ(c.cryptogram + 8, e.field.size()) << c.n;
    // The length byte travels in front of the data.
    const Bytes body(e.field.begin(), e.field.end() - 8);
    const Bytes plain = smoracle::crypt(false, SC_BC_ALGO_3DES112, SC_ENC_ALGO_CBC, kGpE, {}, body);
    // The first decrypted byte tells how many data bytes follow; whatever comes after them is
    // padding.
    EXPECT_EQ(c.n, plain[0]);
    EXPECT_EQ(hex(data), hex(Bytes(plain.begin() + 1, plain.begin() + 1 + c.n)));
  }
  // 240 bytes and the length byte make 241, padded to 248; with the 8-byte MAC that is 256, one
  // more than a one-byte length can express. The sizing call with a null buffer already refuses
  // it.
  const Bytes big(240, 1);
  unsigned char cla = 0x80, ins = 0xE8, p1 = 0, p2 = 0;
  unsigned int le = 0, outLen = 0;
  EXPECT_EQ(SC_E_SECURE_MESSAGING_TOO_LONG,
            ctx.ProtectCommand(cla, ins, p1, p2, le, big.data(), 240, nullptr, outLen));
  EXPECT_EQ(0x80, cla) << "nothing changed";
  // Encryption, bit 02, is only granted together with the command MAC, bit 01, so 02 and 12 fall
  // to 0. Variant 55 lacks the bit 20 that 75 has, and the response MAC, bit 10, is dropped: 13
  // becomes 03.
  EXPECT_EQ(0x01, SCSmCtx::GetMaximumGPSCP01SecLevel(0x01));
  EXPECT_EQ(0x00, SCSmCtx::GetMaximumGPSCP01SecLevel(0x02));
  EXPECT_EQ(0x13, SCSmCtx::GetMaximumGPSCP02SecLevelByImpl(0x75, 0x13));
  EXPECT_EQ(0x03, SCSmCtx::GetMaximumGPSCP02SecLevelByImpl(0x55, 0x13));
  EXPECT_EQ(0x00, SCSmCtx::GetMaximumGPSCP02SecLevelByImpl(0x75, 0x12));
}

}  // namespace
