// Card crypto functions: the algorithm vocabulary and suite table, DigestInfo
// prologs against libcrypto's encoder, hashing, KDF1 on the ANSI X9.63 vectors,
// KDF3 against a direct digest, the random generators, and DH over GF(p)
// agreeing with libcrypto and refusing degenerate peer values.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "LvRbgDss.h"
#include "sc_crypto.h"
#include "sc_cryptotypes.h"
#include "sm_oracle.h"
#include "suite_need.h"

using smoracle::Bytes;
using smoracle::hex;
using smoracle::unhex;

namespace {

// Checks the card crypto functions mainly by getting the same answer a second way: from libcrypto,
// from a digest over hand-built input, or from vector files below this directory. The table
// kHashes drives both the DigestInfo and the hashing tests. For Diffie-Hellman, makeGroup creates
// a libcrypto key pair and copies its P, Q and G into the library's parameters, so both sides work
// in one group and libcryptoSecret can be compared with scDhGenerateSecret. Byte results are
// mostly compared as hex text, so a substr length there is two digits per byte.
const char* kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/";

// ---- Vocabulary and suites --------------------------------------------------

TEST(ScCryptoNames, SizesAndDisplayNames) {
  // Retail and EMAC keys are two cipher keys long, a CMAC key is one: Retail gives 2 * 16 = 32 for
  // 3DES112 and 2 * 8 = 16 for DES, while AES gives 32 for EMAC but 16 for CMAC.
  EXPECT_EQ(32u, scGetMacKeyBytes(SC_MAC_ALGO_RETAIL, SC_BC_ALGO_3DES112));
  EXPECT_EQ(16u, scGetMacKeyBytes(SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES));
  EXPECT_EQ(32u, scGetMacKeyBytes(SC_MAC_ALGO_EMAC, SC_BC_ALGO_AES));
  EXPECT_EQ(16u, scGetMacKeyBytes(SC_MAC_ALGO_CMAC, SC_BC_ALGO_AES));
  // The second argument is read according to the MAC: a hash for HMAC, whose result is as long as
  // the digest (32), and a block cipher for Retail, whose result is one DES block (8).
  EXPECT_EQ(32u, scGetMacBytes(SC_MAC_ALGO_HMAC, SC_HASH_ALGO_SHA256));
  EXPECT_EQ(8u, scGetMacBytes(SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES));
  EXPECT_EQ(0u, scGetMacBytes(SC_MAC_ALGO_NONE, SC_BC_ALGO_DES));
  EXPECT_EQ(SC_BC_ALGO_AES192, scBcAlgoByAesKeyLength(24));
  // DES keys come in 8, 16 or 24 bytes, so 12 must map to the "none" value and not to the nearest
  // size.
  EXPECT_EQ(SC_BC_ALGO_NONE, scBcAlgoByDesKeyLength(12));
  EXPECT_STREQ("RIMPEMD-160", scGetHashAlgoName(SC_HASH_ALGO_RIPEMD160));
  EXPECT_STREQ("<default>", scGetPadAlgoName(SC_PAD_ALGO_DEFAULT));
  // Values without a name yield an empty string, not null. EXPECT_STREQ tells the two apart, so
  // callers may print the result unchecked.
  EXPECT_STREQ("", scGetBcAlgoName(static_cast<SCBcAlgo>(8)));
  EXPECT_STREQ("", scGetEncAlgoName(static_cast<SCEncAlgo>(-2)));
  char buf[32];
  // The return value counts characters without the terminator: "DES-" 4, "Retail-" 7, "MAC-" 4 and
  // "GuardPad" 8 make 23. The formatter takes no buffer size, so the caller must provide room for
  // the longest name.
  EXPECT_EQ(23, scFormatMacAlgoName(buf, SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD));
  EXPECT_STREQ("DES-Retail-MAC-GuardPad", buf) << "length must match the text";
  EXPECT_GT(scFormatMacAlgoName(buf, SC_MAC_ALGO_HMAC, SC_HASH_ALGO_SHA256, SC_PAD_ALGO_NONE), 0);
  EXPECT_STREQ("SHA-256-HMAC", buf);
  // A padding value without a name is still made visible, as "unknown_" and two digits, and it
  // follows the MAC name without a hyphen.
  scFormatMacAlgoName(buf, SC_MAC_ALGO_CMAC, SC_BC_ALGO_AES, static_cast<SCPadAlgo>(9));
  EXPECT_STREQ("AES-CMACunknown_09", buf);
  scFormatEncAlgoName(buf, SC_ENC_ALGO_CBC, SC_BC_ALGO_3DES112, SC_PAD_ALGO_PKCS5);
  EXPECT_STREQ("3DES_112-CBC-Pkcs5Pad", buf);
}

// Suites are looked up by id, by name and by their columns. Name matching ignores case and the
// separators '-', '_' and '.', so "aes128encryption" finds 271 with no separator at all. A space
// is not skipped: "AES256 roleauth cmac" fails although the same words joined by the other
// separators find 263.
TEST(ScCryptoSuites, LookupsByIdNameAndColumns) {
  struct Case {
    const char* name;
    SCAlgorithm id;
  } byName[] = {
      {"AES128_DevAuth.SHA1.EMAC", 201}, {"AES-256_RoleAuth.CMAC", 263}, {"3des-devauth-sha256", 102},
      {"AES256 roleauth cmac", -1},      {"default", 0},                 {"", -1},
      {"aes128encryption", 271},
  };
  for (const Case& c : byName) EXPECT_EQ(c.id, scAlgorithmGetByName(c.name)) << c.name;
  EXPECT_STREQ("aes192-devauth-sha256-cmac", scAlgorithmGetName(232));
  // An id without a row gets a printable name built from its signed decimal value, hence the
  // double hyphen for -1.
  EXPECT_STREQ("unknown-999", scAlgorithmGetName(999));
  EXPECT_STREQ("unknown--1", scAlgorithmGetName(-1));

  EXPECT_EQ(SC_HASH_ALGO_SHA256, scAlgorithmGetKdfHashAlgo(102));
  EXPECT_EQ(SC_MAC_ALGO_RETAIL, scAlgorithmGetMacAlgo(111));
  EXPECT_EQ(SC_BC_ALGO_DES, scAlgorithmGetMacBcAlgo(101));
  EXPECT_EQ(SC_BC_ALGO_3DES112, scAlgorithmGetBcAlgo(112));
  EXPECT_EQ(SC_BC_ALGO_AES256, scAlgorithmGetBcAlgo(273));
  EXPECT_EQ(SC_PAD_ALGO_DEFAULT, scAlgorithmGetEncPadAlgo(271));
  // Id 0 is a real row whose columns read as DEFAULT, whereas an id without a row reads as NONE.
  // Callers can therefore tell "library's choice" from "no such suite".
  EXPECT_EQ(SC_MAC_ALGO_DEFAULT, scAlgorithmGetMacAlgo(0));
  EXPECT_EQ(SC_MAC_ALGO_NONE, scAlgorithmGetMacAlgo(555));

  // Building is the reverse of the column getters: all seven columns together pick the row. Suites
  // 101 and 102 differ in the KDF hash alone, DEFAULT against SHA-256, so dropping that column
  // from the comparison would confuse them.
  EXPECT_EQ(101, scAlgorithmBuild(SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD, SC_ENC_ALGO_CBC,
                                  SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, SC_HASH_ALGO_DEFAULT));
  EXPECT_EQ(102, scAlgorithmBuild(SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD, SC_ENC_ALGO_CBC,
                                  SC_BC_ALGO_3DES112, SC_PAD_ALGO_GUARDPAD, SC_HASH_ALGO_SHA256));
  EXPECT_EQ(232, scAlgorithmBuild(SC_MAC_ALGO_CMAC, SC_BC_ALGO_AES192, SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT,
                                  SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT, SC_HASH_ALGO_SHA256));
  // CMAC over DES with these columns matches no row. The answer is -1 because 0 is already the id
  // of the default suite.
  EXPECT_EQ(-1, scAlgorithmBuild(SC_MAC_ALGO_CMAC, SC_BC_ALGO_DES, SC_PAD_ALGO_DEFAULT, SC_ENC_ALGO_DEFAULT,
                                 SC_BC_ALGO_DEFAULT, SC_PAD_ALGO_DEFAULT, SC_HASH_ALGO_DEFAULT));
}

TEST(ScCryptoBlocks, IncrementAndXor) {
  struct Case {
    const char* in;
    const char* be;
    const char* le;
  } cases[] = {
      {"00ff", "0100", "01ff"}, {"ffff", "0000", "0000"}, {"12", "13", "13"}, {"ff00", "ff01", "0001"},
  };
  for (const Case& c : cases) {
    // The increment works in place, so each byte order gets its own copy. Big-endian carries from
    // the last byte forward, "00ff" to "0100"; little-endian starts at the first byte, "ff00" to
    // "0001". A carry out of the block is dropped, which turns "ffff" into "0000".
    Bytes b = unhex(c.in), l = unhex(c.in);
    scIncrementBlockBe(b.data(), static_cast<unsigned>(b.size()));
    scIncrementBlockLe(l.data(), static_cast<unsigned>(l.size()));
    EXPECT_EQ(c.be, hex(b)) << c.in;
    EXPECT_EQ(c.le, hex(l)) << c.in;
  }
  scIncrementBlockBe(nullptr, 4);  // no effect, no crash
  Bytes a = unhex("0f0f0f"), x = unhex("ff00f0");
  // The output is also the first input, so the function has to work when the two overlap
  // completely: 0f^ff, 0f^00 and 0f^f0 give f0, 0f and ff.
  scXorBlocks(a.data(), x.data(), a.data(), 3);
  EXPECT_EQ("f00fff", hex(a));
}

TEST(ScCryptoMapping, CryptoLibraryIdentifiers) {
  EXPECT_EQ(4, scGetLvBcAlgoFromSCBcAlgo(SC_BC_ALGO_3DES112));
  EXPECT_EQ(1, scGetLvBcAlgoFromSCBcAlgo(SC_BC_ALGO_AES256));
  // For ciphers, modes and paddings -1 means "no counterpart". Zero cannot serve for that, since
  // it is the valid MAC padding identifier of SC_PAD_ALGO_ZEROPAD below.
  EXPECT_EQ(-1, scGetLvBcAlgoFromSCBcAlgo(SC_BC_ALGO_NONE));
  EXPECT_EQ(-1, scGetLvEncAlgoFromSCEncAlgo(SC_ENC_ALGO_OFB));
  EXPECT_EQ(2, scGetLvEncAlgoFromSCEncAlgo(SC_ENC_ALGO_ECB));
  EXPECT_EQ(4, scGetLvMacAlgoFromSCMacAlgo(SC_MAC_ALGO_RETAIL));
  // Zero padding has a counterpart for MACs but none for encryption, so the two padding maps must
  // stay separate functions.
  EXPECT_EQ(-1, scGetLvEncPadAlgoFromSCPadAlgo(SC_PAD_ALGO_ZEROPAD));
  EXPECT_EQ(0, scGetLvMacPadAlgoFromSCPadAlgo(SC_PAD_ALGO_ZEROPAD));
  EXPECT_EQ(-1, scGetLvMacPadAlgoFromSCPadAlgo(SC_PAD_ALGO_PKCS5));
  // Going there and back shows that the two hash maps are inverses for these algorithms without
  // fixing the number in between.
  for (SCHashAlgo h : {SC_HASH_ALGO_SHA1, SC_HASH_ALGO_SHA512, SC_HASH_ALGO_MD5, SC_HASH_ALGO_RIPEMD128,
                       SC_HASH_ALGO_RIPEMD160})
    EXPECT_EQ(h, scGetSCHashAlgoByLvHashAlgo(scGetLvHashAlgoFromSCHashAlgo(h)));
  // The hash map signals "no counterpart" with 0, unlike the cipher maps with their -1. A caller
  // must not test both in the same way.
  EXPECT_EQ(0, scGetLvHashAlgoFromSCHashAlgo(SC_HASH_ALGO_MD2));
}

// ---- DigestInfo -------------------------------------------------------------

struct HashCase {
  SCHashAlgo algo;
  // Dotted decimal text, which OBJ_txt2obj turns into the object that libcrypto encodes.
  const char* oid;
  const char* evpName;  // null where libcrypto has no digest
};
// A row without a libcrypto digest name is still used for the DigestInfo encoding, which needs the
// OID and a length but no hash computation. The hashing test skips such rows.
const HashCase kHashes[] = {
    {SC_HASH_ALGO_SHA1, "1.3.14.3.2.26", "SHA1"},
    {SC_HASH_ALGO_SHA224, "2.16.840.1.101.3.4.2.4", "SHA224"},
    {SC_HASH_ALGO_SHA256, "2.16.840.1.101.3.4.2.1", "SHA256"},
    {SC_HASH_ALGO_SHA384, "2.16.840.1.101.3.4.2.2", "SHA384"},
    {SC_HASH_ALGO_SHA512, "2.16.840.1.101.3.4.2.3", "SHA512"},
    {SC_HASH_ALGO_MD5, "1.2.840.113549.2.5", "MD5"},
    {SC_HASH_ALGO_MD2, "1.2.840.113549.2.2", nullptr},
    {SC_HASH_ALGO_RIPEMD128, "1.0.10118.3.0.50", nullptr},
    {SC_HASH_ALGO_RIPEMD160, "1.0.10118.3.0.49", "RIPEMD160"},
};

// DigestInfo { AlgorithmIdentifier { oid, NULL }, OCTET STRING hash } by libcrypto.
Bytes libcryptoDigestInfo(const char* oid, const Bytes& hash) {
  X509_SIG* sig = X509_SIG_new();
  X509_ALGOR* alg = nullptr;
  ASN1_OCTET_STRING* os = nullptr;
  // The two pointers lead into sig and stay owned by it, so freeing sig at the end releases them
  // too.
  X509_SIG_getm(sig, &alg, &os);
  // The set0 call takes over the new OID object, so it is not freed here. V_ASN1_NULL writes the
  // explicit NULL parameter; leaving it out would shorten the encoding by two bytes and break the
  // comparison.
  X509_ALGOR_set0(alg, OBJ_txt2obj(oid, 1), V_ASN1_NULL, nullptr);
  ASN1_OCTET_STRING_set(os, hash.data(), static_cast<int>(hash.size()));
  unsigned char* der = nullptr;
  // Because der starts as null, libcrypto allocates the buffer itself, and it has to go back
  // through OPENSSL_free. A negative length on failure becomes an empty result in the next line.
  const int n = i2d_X509_SIG(sig, &der);
  Bytes out(der, der + (n > 0 ? n : 0));
  OPENSSL_free(der);
  X509_SIG_free(sig);
  return out;
}

TEST(ScCryptoDigestInfo, PrologsEqualLibcryptoEncodingAndAreRecognised) {
  for (const HashCase& h : kHashes) {
    const unsigned int hl = scGetHashBytes(h.algo);
    Bytes hash(hl);
    // Distinct filler bytes make a shifted or truncated copy of the hash show up. The longest hash
    // has 64 bytes, so the values end at 0xDF and do not wrap.
    for (unsigned int i = 0; i < hl; ++i) hash[i] = static_cast<unsigned char>(0xA0 + i);
    const Bytes expected = libcryptoDigestInfo(h.oid, hash);
    Bytes out(128);
    const int n = scWriteDigestInfo(h.algo, hash.data(), static_cast<int>(hl), out.data(), 128);
    ASSERT_GT(n, 0) << h.oid;
    // The buffer is larger than any encoding here (SHA-512 needs 19 + 64 = 83 bytes), so it is cut
    // to the written length before the comparison.
    out.resize(n);
    EXPECT_EQ(hex(expected), hex(out)) << h.oid;

    const unsigned char* prolog = nullptr;
    int prologLen = 0;
    EXPECT_EQ(static_cast<int>(hl), scGetDigestInfo(h.algo, &prolog, &prologLen));
    // The prolog ends with the length byte of the OCTET STRING, so its last byte must equal the
    // hash size, for example 0x20 for SHA-256. The hash itself is simply appended.
    EXPECT_EQ(static_cast<int>(hl), prolog[prologLen - 1]);
    EXPECT_EQ(h.algo, scRecognizeHashAlgo(out.data(), n)) << h.oid << " whole DigestInfo";
    EXPECT_EQ(h.algo, scRecognizeHashAlgo(prolog, prologLen)) << h.oid << " prolog alone";
    // A changed OID byte is not recognised.
    out[8] ^= 0x01;
    // Offset 8 is the third OID byte in all rows: the two SEQUENCE headers and the OID's tag and
    // length take two bytes each, so the OID starts at offset 6.
    EXPECT_EQ(SC_HASH_ALGO_NONE, scRecognizeHashAlgo(out.data(), n)) << h.oid;
  }
}

TEST(ScCryptoDigestInfo, WrongHashLengthAndShortOutput) {
  unsigned char hash[32] = {0}, out[64];
  // A hash whose length does not fit the algorithm yields 0, which stays distinct from the
  // negative answer for a short buffer.
  EXPECT_EQ(0, scWriteDigestInfo(SC_HASH_ALGO_SHA256, hash, 20, out, sizeof out));
  // The negative result carries the size needed: 19 prolog bytes plus 32 hash bytes make 51, and
  // 40 were offered.
  EXPECT_EQ(-51, scWriteDigestInfo(SC_HASH_ALGO_SHA256, hash, 32, out, 40));
  EXPECT_EQ(0, scWriteDigestInfo(SC_HASH_ALGO_NONE, hash, 0, out, sizeof out));
  // Recognition here goes by the leading bytes. Twenty zero bytes have the length of a SHA-1 hash
  // but do not start with a prolog, so the answer is NONE.
  EXPECT_EQ(SC_HASH_ALGO_NONE, scRecognizeHashAlgo(hash, 20));
  EXPECT_EQ(SC_HASH_ALGO_SHA384, scRecognizeHashAlgoByLength(48));
  EXPECT_EQ(SC_HASH_ALGO_NONE, scRecognizeHashAlgoByLength(24));
}

// ---- Hashing ----------------------------------------------------------------

TEST(ScCryptoHash, DataCloneAndContextAgainstLibcrypto) {
  const Bytes msg = unhex("616263646263646563646566646566676566676866676869");
  for (const HashCase& h : kHashes) {
    if (!h.evpName) continue;
    const Bytes expected = smoracle::digest(h.evpName, msg);
    unsigned char out[64];
    ASSERT_EQ(expected.size(), scHashData(h.algo, msg.data(), static_cast<unsigned>(msg.size()), out, 64));
    EXPECT_EQ(hex(expected), hex(out, expected.size())) << h.evpName;

    // Split streaming with a clone taken in the middle.
    SCHashCtx* ctx = scHashCreate(h.algo);
    ASSERT_NE(nullptr, ctx);
    ASSERT_TRUE(scHashStep(ctx, msg.data(), 5));
    // The clone takes over the five bytes already absorbed and then goes its own way. Finishing
    // the clone first and the original afterwards shows that they share no state: the original
    // must still give the digest of those five bytes.
    SCHashCtx* clone = scHashClone(ctx);
    ASSERT_NE(nullptr, clone);
    ASSERT_TRUE(scHashStep(clone, msg.data() + 5, static_cast<unsigned>(msg.size() - 5)));
    EXPECT_EQ(expected.size(), scHashFinish(clone, out, 64));
    EXPECT_EQ(hex(expected), hex(out, expected.size())) << h.evpName << " clone";
    EXPECT_EQ(4u, scHashFinish(ctx, out, 4));  // cut to the caller's size
    EXPECT_EQ(hex(smoracle::digest(h.evpName, Bytes(msg.begin(), msg.begin() + 5))).substr(0, 8), hex(out, 4));
    // Finishing a context does not release it, so the original and the clone each need their own
    // destroy call.
    scHashDestroy(clone);
    scHashDestroy(ctx);
  }
  // MD2 has a size and a DigestInfo prolog in this library but cannot be computed, so creating a
  // context for it gives null, just as for NONE.
  EXPECT_EQ(nullptr, scHashCreate(SC_HASH_ALGO_MD2));
  EXPECT_EQ(nullptr, scHashCreate(SC_HASH_ALGO_NONE));
  EXPECT_FALSE(scHashInit(nullptr));
  unsigned char out[20];
  EXPECT_EQ(0u, scHashData(SC_HASH_ALGO_SHA1, msg.data(), 3, out, 0));
}

// ---- KDF1 and KDF3 -----------------------------------------------------------

SCHashAlgo hashBySection(const std::string& s) {
  static const std::map<std::string, SCHashAlgo> m = {{"SHA-1", SC_HASH_ALGO_SHA1},
                                                      {"SHA-224", SC_HASH_ALGO_SHA224},
                                                      {"SHA-256", SC_HASH_ALGO_SHA256},
                                                      {"SHA-384", SC_HASH_ALGO_SHA384},
                                                      {"SHA-512", SC_HASH_ALGO_SHA512}};
  // An unknown section name becomes NONE, which makes the vector loop pass over the section's
  // key_data lines.
  auto it = m.find(s);
  return it == m.end() ? SC_HASH_ALGO_NONE : it->second;
}

// Returns the text after the first '=' without surrounding blanks, or an empty string if there is
// no '='. The trailing '\r' has to go because getline removes just the '\n', and it would
// otherwise end up in the hex decoder.
std::string valueOf(const std::string& line) {
  const size_t eq = line.find('=');
  std::string v = eq == std::string::npos ? "" : line.substr(eq + 1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(v.begin());
  while (!v.empty() && (v.back() == ' ' || v.back() == '\r')) v.pop_back();
  return v;
}

TEST(ScCryptoKdf, Kdf1OnAnsiX963Vectors) {
  const std::string path = std::string(kVectors) + "KDF/ansx963_2001.txt";
  SUITE_NEED_PATH(path, "python3-cryptography-vectors");
  std::ifstream f(path);
  ASSERT_TRUE(f) << path;
  std::string line, z, info;
  SCHashAlgo algo = SC_HASH_ALGO_NONE;
  int checked = 0;
  while (std::getline(f, line)) {
    // A bracketed line selects the hash unless it contains '=', in which case it is a parameter
    // line and the current hash stays. From "[SHA-256]" the substring of 8 - 1 = 7 characters
    // after the bracket is "SHA-256".
    if (line.size() > 2 && line[0] == '[' && line.find('=') == std::string::npos)
      algo = hashBySection(line.substr(1, line.find(']') - 1));
    else if (line.rfind("Z = ", 0) == 0)
      z = valueOf(line);
    else if (line.rfind("SharedInfo =", 0) == 0)
      info = valueOf(line);
    else if (line.rfind("key_data", 0) == 0 && algo != SC_HASH_ALGO_NONE) {
      // The key_data line triggers the check, so Z and SharedInfo of the same record must have
      // been read before it. The vector's own length decides how many bytes are derived.
      const Bytes zb = unhex(z), ib = unhex(info), want = unhex(valueOf(line));
      Bytes out(want.size());
      ASSERT_TRUE(scDeriveKeyKdf1(out.data(), static_cast<int>(out.size()), algo, zb.data(),
                                  static_cast<unsigned>(zb.size()), 1, ib.empty() ? nullptr : ib.data(),
                                  static_cast<unsigned>(ib.size())));
      EXPECT_EQ(hex(want), hex(out)) << "Z=" << z;
      ++checked;
    }
  }
  // Without this a file in which no line matched would count as a pass.
  EXPECT_GT(checked, 0);
}

TEST(ScCryptoKdf, Kdf1StartCounterAndFailures) {
  const Bytes z = unhex("00112233445566778899");
  unsigned char out[40];
  ASSERT_TRUE(scDeriveKeyKdf1(out, 16, SC_HASH_ALGO_SHA1, z.data(), 10, 1, nullptr, 0));
  // The reference is SHA1(Z || 00 00 00 01): KDF1 puts a four-byte big-endian counter after the
  // secret. The first 16 of the 20 digest bytes are the key.
  Bytes in = z;
  for (unsigned char c : {0, 0, 0, 1}) in.push_back(c);
  EXPECT_EQ(hex(smoracle::digest("SHA1", in)).substr(0, 32), hex(out, 16));
  // Counter 2 (the MAC key of the SM derivation), two blocks.
  ASSERT_TRUE(scDeriveKeyKdf1(out, 40, SC_HASH_ALGO_SHA1, z.data(), 10, 2, nullptr, 0));
  // Forty bytes take two SHA-1 blocks of 20, with counters 2 and 3. The substr belongs to the
  // second digest, and its 40 digits are that whole digest.
  Bytes in2 = z, in3 = z;
  for (unsigned char c : {0, 0, 0, 2}) in2.push_back(c);
  for (unsigned char c : {0, 0, 0, 3}) in3.push_back(c);
  EXPECT_EQ(hex(smoracle::digest("SHA1", in2)) + hex(smoracle::digest("SHA1", in3)).substr(0, 40), hex(out, 40));
  EXPECT_FALSE(scDeriveKeyKdf1(nullptr, 16, SC_HASH_ALGO_SHA1, z.data(), 10, 1, nullptr, 0));
  EXPECT_FALSE(scDeriveKeyKdf1(out, 0, SC_HASH_ALGO_SHA1, z.data(), 10, 1, nullptr, 0));
  EXPECT_FALSE(scDeriveKeyKdf1(out, 16, SC_HASH_ALGO_MD2, z.data(), 10, 1, nullptr, 0));
}

TEST(ScCryptoKdf, Kdf3CounterFirstAndCounterBlockLayout) {
  const Bytes z = unhex("a1a2a3a4a5"), other = unhex("0b0c");
  // Reference for one KDF3 block: counter, then secret, then the other info. KDF1 differs by
  // hashing the secret before the counter.
  auto ref = [&](const Bytes& counter) {
    Bytes in = counter;
    in.insert(in.end(), z.begin(), z.end());
    in.insert(in.end(), other.begin(), other.end());
    return smoracle::digest("SHA256", in);
  };
  // Caller's counter is not changed; it grows per block.
  Bytes counter = unhex("00ff");
  unsigned char out[64];
  ASSERT_TRUE(scDeriveKeyKdf3(out, 48, SC_HASH_ALGO_SHA256, z.data(), 5, counter.data(), 2, other.data(), 2));
  EXPECT_EQ("00ff", hex(counter));
  // 48 bytes are one full SHA-256 block and half of a second. The two-byte counter carries from
  // 00ff to 0100 between them.
  EXPECT_EQ(hex(ref(unhex("00ff"))) + hex(ref(unhex("0100"))).substr(0, 32), hex(out, 48));

  struct Case {
    int start;
    unsigned int size;
    const char* block;
  } cases[] = {{1, 0, "00000001"}, {0x01020304, 2, "0304"}, {5, 6, "000000000005"}};
  // Size 0 selects four counter bytes. A smaller size keeps the low-order bytes, so 0x01020304 in
  // two bytes is 0304, and a larger one is padded with zeros on the left.
  for (const Case& c : cases) {
    ASSERT_TRUE(scDeriveKeyKdf3Counter(out, 20, SC_HASH_ALGO_SHA256, z.data(), 5, c.start, c.size, other.data(), 2));
    EXPECT_EQ(hex(ref(unhex(c.block))).substr(0, 40), hex(out, 20)) << c.block;
  }
  // Without a counter every block repeats the first digest.
  ASSERT_TRUE(scDeriveKeyKdf3(out, 64, SC_HASH_ALGO_SHA256, z.data(), 5, nullptr, 0, other.data(), 2));
  // With no counter nothing varies between blocks, so the second 32 bytes equal the first.
  EXPECT_EQ(hex(out, 32), hex(out + 32, 32));
  EXPECT_FALSE(scDeriveKeyKdf3(out, 0, SC_HASH_ALGO_SHA256, z.data(), 5, nullptr, 0, nullptr, 0));
}

// ---- Random ------------------------------------------------------------------

TEST(ScCryptoRandom, GeneratorsFillAndDiffer) {
  unsigned char a[64] = {0}, b[64] = {0};
  ASSERT_TRUE(scOsGenRandom(a, sizeof a));
  ASSERT_TRUE(scOsGenRandom(b, sizeof b));
  EXPECT_NE(hex(a, 64), hex(b, 64));
  EXPECT_FALSE(scOsGenRandom(nullptr, 8));

  ASSERT_TRUE(scGenRandom(a, sizeof a, nullptr, 0));
  ASSERT_TRUE(scGenRandom(b, sizeof b, reinterpret_cast<const unsigned char*>("x"), 1));
  EXPECT_NE(hex(a, 64), hex(b, 64));

  std::vector<unsigned char> big(4096);
  // The size makes the check meaningful: 4096 uniformly random bytes would contain about 16 zeros,
  // so a generator that forgot to filter them would almost surely fail here.
  ASSERT_TRUE(scGenNonzeroRandom(big.data(), big.size(), nullptr, 0));
  for (unsigned char c : big) ASSERT_NE(0, c);

  LvRbgDss32* rbg = scRbgCtxCreate(nullptr, 0);
  ASSERT_NE(nullptr, rbg);
  EXPECT_TRUE(scRbgCtxGenRandom(rbg, a, sizeof a));
  scRbgCtxDestroy(rbg);
  EXPECT_FALSE(scRbgCtxGenRandom(nullptr, a, sizeof a));
  EXPECT_FALSE(scRbgCtxPrepare(nullptr, nullptr, 0));
}

// ---- Diffie-Hellman ----------------------------------------------------------

struct Group {
  SCDssParams params;
  EVP_PKEY* pkey = nullptr;  // libcrypto's key pair in the same group
  // The group owns the libcrypto key, so it is passed by reference; a copy would free the key
  // twice. Freeing null is harmless, which covers a makeGroup that stopped early.
  ~Group() { EVP_PKEY_free(pkey); }
};

// Copies through big-endian bytes of minimal length, so the SCBigNum has no leading zero byte.
void bnInto(const BIGNUM* bn, SCBigNum& to) {
  Bytes b(BN_num_bytes(bn));
  BN_bn2bin(bn, b.data());
  to.setNumber(b.data(), static_cast<unsigned>(b.size()));
}

// The result is newly allocated, and the caller has to free it.
BIGNUM* bnOf(const SCBigNum& n) { return BN_bin2bn(n.getNumber(), static_cast<int>(n.getLength()), nullptr); }

// A libcrypto key pair in the named FFDHE group (q = (p - 1) / 2) and its P, Q, G.
void makeGroup(Group& g, const char* name) {
  // The fatal assertions return from this helper alone, so the caller wraps the call in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
  ASSERT_NE(nullptr, ctx);
  ASSERT_EQ(1, EVP_PKEY_keygen_init(ctx));
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(name), 0),
                         OSSL_PARAM_construct_end()};
  ASSERT_EQ(1, EVP_PKEY_CTX_set_params(ctx, params));
  ASSERT_EQ(1, EVP_PKEY_generate(ctx, &g.pkey));
  EVP_PKEY_CTX_free(ctx);
  BIGNUM *p = nullptr, *q = nullptr, *gen = nullptr;
  ASSERT_EQ(1, EVP_PKEY_get_bn_param(g.pkey, OSSL_PKEY_PARAM_FFC_P, &p));
  ASSERT_EQ(1, EVP_PKEY_get_bn_param(g.pkey, OSSL_PKEY_PARAM_FFC_Q, &q));
  ASSERT_EQ(1, EVP_PKEY_get_bn_param(g.pkey, OSSL_PKEY_PARAM_FFC_G, &gen));
  bnInto(p, g.params.P);
  bnInto(q, g.params.Q);
  bnInto(gen, g.params.G);
  BN_free(p);
  BN_free(q);
  BN_free(gen);
}

// libcrypto's shared secret between its key and our public value y.
Bytes libcryptoSecret(const Group& g, const SCBigNum& y) {
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  // The parameter builder refers to these numbers until OSSL_PARAM_BLD_to_param copies them, so
  // they must not be freed before that call.
  BIGNUM *p = bnOf(g.params.P), *q = bnOf(g.params.Q), *gen = bnOf(g.params.G), *pub = bnOf(y);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_P, p);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_Q, q);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_FFC_G, gen);
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PUB_KEY, pub);
  OSSL_PARAM* prm = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* fctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
  EVP_PKEY* peer = nullptr;
  EVP_PKEY_fromdata_init(fctx);
  EVP_PKEY_fromdata(fctx, &peer, EVP_PKEY_PUBLIC_KEY, prm);
  EVP_PKEY_CTX* d = EVP_PKEY_CTX_new_from_pkey(nullptr, g.pkey, nullptr);
  Bytes z(1024);
  size_t n = z.size();
  // The length n goes in as the buffer's capacity and comes back as the secret's size. The last
  // argument 0 of set_peer_ex turns off libcrypto's own check of the peer key.
  const bool ok = peer && EVP_PKEY_derive_init(d) == 1 && EVP_PKEY_derive_set_peer_ex(d, peer, 0) == 1 &&
                  EVP_PKEY_derive(d, z.data(), &n) == 1;
  EVP_PKEY_CTX_free(d);
  EVP_PKEY_free(peer);
  EVP_PKEY_CTX_free(fctx);
  OSSL_PARAM_free(prm);
  OSSL_PARAM_BLD_free(bld);
  BN_free(p);
  BN_free(q);
  BN_free(gen);
  BN_free(pub);
  // Everything is freed before this point, so the failure path leaks nothing. The caller must rule
  // out an empty result before comparing.
  if (!ok) return {};
  z.resize(n);
  // The secret is compared without leading zeros, so 00 00 5A becomes 5A. The loop bound keeps at
  // least one byte.
  size_t lead = 0;
  while (lead + 1 < z.size() && z[lead] == 0) ++lead;
  return Bytes(z.begin() + lead, z.end());
}

Bytes libcryptoPublic(const Group& g) {
  BIGNUM* y = nullptr;
  EVP_PKEY_get_bn_param(g.pkey, OSSL_PKEY_PARAM_PUB_KEY, &y);
  Bytes b(BN_num_bytes(y));
  BN_bn2bin(y, b.data());
  BN_free(y);
  return b;
}

TEST(ScCryptoDh, AgreesWithLibcryptoAndRefusesDegeneratePeerValues) {
  Group g;
  ASSERT_NO_FATAL_FAILURE(makeGroup(g, "ffdhe2048"));
  SCBigNum x, y;
  ASSERT_TRUE(scDhGenerateKeyPair(g.params, x, y, nullptr));
  EXPECT_NE(0, x.getNormalizedNumber()[0]);
  const Bytes theirY = libcryptoPublic(g);
  SCBigNum peer(theirY.data(), static_cast<unsigned>(theirY.size()));
  SCBigNum z;
  // The two sides start from opposite halves: the library combines x with libcrypto's public
  // value, and libcrypto combines its own key with y.
  ASSERT_TRUE(scDhGenerateSecret(g.params, x, peer, z));
  const Bytes expected = libcryptoSecret(g, y);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(hex(expected), hex(z.getNumber(), z.getLength()));

  // 0, 1, p - 1, p and an element outside the subgroup (p - y: -1 is a non-residue).
  BIGNUM* p = bnOf(g.params.P);
  BIGNUM* t = BN_new();
  auto num = [&](const BIGNUM* v) {
    Bytes b(BN_num_bytes(v) ? BN_num_bytes(v) : 1, 0);
    if (BN_num_bytes(v)) BN_bn2bin(v, b.data());
    return b;
  };
  std::vector<std::pair<const char*, Bytes>> bad;
  // These values make the secret predictable: 0 gives 0 and 1 gives 1 whatever x is, while p - 1
  // can give nothing but 1 or p - 1.
  bad.push_back({"0", Bytes{0}});
  bad.push_back({"1", Bytes{1}});
  BN_sub(t, p, BN_value_one());
  bad.push_back({"p-1", num(t)});
  bad.push_back({"p", num(p)});
  BIGNUM* yb = BN_bin2bn(theirY.data(), static_cast<int>(theirY.size()), nullptr);
  // A small case shows why p - y leaves the subgroup: with p = 23, q = 11 and y = 4, 4^11 mod 23
  // is 1, but 19^11 mod 23 is 22.
  BN_sub(t, p, yb);
  bad.push_back({"p-y", num(t)});
  for (auto& c : bad) {
    SCBigNum v(c.second.data(), static_cast<unsigned>(c.second.size()));
    SCBigNum out;
    EXPECT_FALSE(scDhGenerateSecret(g.params, x, v, out)) << c.first;
  }
  BN_free(yb);
  BN_free(t);
  BN_free(p);

  // Without Q the subgroup check cannot be made: refused.
  SCDssParams noQ;
  noQ.P = g.params.P;
  noQ.G = g.params.G;
  EXPECT_FALSE(scDhGenerateSecret(noQ, x, peer, z));
}

TEST(ScCryptoDh, ParameterGenerationFromSeed) {
  const Bytes seed = unhex("8d5155894229d5e689ee01e6018a237e2cae64cd");
  SCDssParams params;
  ASSERT_TRUE(scDhGenerateParamsFromSeed(seed.data(), 20, 512, 160, params, nullptr, nullptr));
  BIGNUM *p = bnOf(params.P), *q = bnOf(params.Q), *g = bnOf(params.G);
  EXPECT_EQ(512, BN_num_bits(p));
  EXPECT_EQ(160, BN_num_bits(q));
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *pm1 = BN_new(), *r = BN_new();
  BN_sub(pm1, p, BN_value_one());
  BN_mod(r, pm1, q, ctx);
  EXPECT_TRUE(BN_is_zero(r)) << "q divides p - 1";
  BN_mod_exp(r, g, q, p, ctx);
  EXPECT_TRUE(BN_is_one(r)) << "g has order q";
  // The result is compared with 1 exactly, because BN_check_prime reports an error as -1, which
  // would pass as true.
  EXPECT_EQ(1, BN_check_prime(p, ctx, nullptr));
  BN_free(pm1);
  BN_free(r);
  BN_CTX_free(ctx);
  BN_free(p);
  BN_free(q);
  BN_free(g);

  // Two parties in the generated group agree.
  SCBigNum xa, ya, xb, yb, za, zb;
  ASSERT_TRUE(scDhGenerateKeyPair(params, xa, ya, nullptr));
  ASSERT_TRUE(scDhGenerateKeyPair(params, xb, yb, nullptr));
  // Each party uses its own private value and the other's public one, and both must reach the same
  // number.
  ASSERT_TRUE(scDhGenerateSecret(params, xa, yb, za));
  ASSERT_TRUE(scDhGenerateSecret(params, xb, ya, zb));
  EXPECT_TRUE(za == zb);
  EXPECT_EQ(za.getNormalizedLength(), za.getLength()) << "no leading zero bytes";

  SCDssParams unused;
  // Each refused call changes one argument of the good one: a 19-byte seed has 152 bits, fewer
  // than the 160 of Q, and then 191 bits are asked for P.
  EXPECT_FALSE(scDhGenerateParamsFromSeed(seed.data(), 19, 512, 160, unused, nullptr, nullptr));
  EXPECT_FALSE(scDhGenerateParamsFromSeed(seed.data(), 20, 191, 160, unused, nullptr, nullptr));
}

}  // namespace
