// Password-encrypted files and buffers, checked against an independent
// derivation: a Python script (hashlib) derives key, IVs and check value from
// the password, salt and count, and `openssl enc -des-ede3-cbc` decrypts our
// bodies and makes bodies that we decrypt.
#include "src/api/protect/pwdcrypt_int.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "src/api/core/crtapi_int.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;

const char* const kPython = "/usr/bin/python3";

// The derivation, written from the format's description: prints key, check
// IV, body IV and T as hex; with "header" it writes a 53-byte header for
// version, OID bytes and count (the check value computed through openssl).
const char* const kKdf = R"PY(
import hashlib, sys, subprocess
pw, salt, n = sys.argv[1].encode(), bytes.fromhex(sys.argv[2]), int(sys.argv[3])
k = hashlib.sha1(pw + salt).digest()
for _ in range(max(0, n - 2)):
    k = hashlib.sha1(k).digest()
t = k
a = hashlib.sha1(t).digest()
b = hashlib.sha1(a).digest()
def odd(x):
    x &= 0xFE
    return x | (1 - bin(x).count('1') % 2)
key = bytes(odd(c) for c in a + b[:4])
civ, biv = b[4:12], key[8:16]
if len(sys.argv) > 4:
    version, oid = int(sys.argv[4]), bytes.fromhex(sys.argv[5])
    chk = subprocess.run(['openssl', 'enc', '-des-ede3-cbc', '-nopad', '-K', key.hex(), '-iv', civ.hex()],
                         input=t[:16], capture_output=True, check=True).stdout
    cnt = n.to_bytes(2, 'big', signed=True)
    pbe = b'\x04\x08' + salt + b'\x02\x02' + cnt
    algo = b'\x06' + bytes([len(oid)]) + oid + b'\x30' + bytes([len(pbe)]) + pbe
    body = b'\x04\x06NCRYPT' + b'\x02\x01' + bytes([version]) + b'\x04\x10' + chk + b'\x30' + bytes([len(algo)]) + algo
    sys.stdout.buffer.write(b'\x30' + bytes([len(body)]) + body)
else:
    print(key.hex(), civ.hex(), biv.hex(), t.hex())
)PY";

std::string hex(const unsigned char* p, std::size_t n)
{
  static const char* const d = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

Bytes fromHex(const std::string& h)
{
  Bytes b;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    b.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

Bytes sample(std::size_t n)
{
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = static_cast<uint8_t>(i * 31 + 7);
  return b;
}

// Never null: an empty vector's data() may be.
const char* bytesOf(const Bytes& b) { return b.empty() ? "" : reinterpret_cast<const char*>(b.data()); }

class PwdCrypt : public ::testing::Test {
protected:
  void SetUp() override { suitetest::writeFile(dir.file("kdf.py"), std::string(kKdf)); }

  int encrypt(const Bytes& plain, const char* password, Bytes& out)
  {
    char* buf = nullptr;
    long len = -1;
    const int rc = mrvEncryptMemAPI(bytesOf(plain), static_cast<long>(plain.size()), &buf, &len, password);
    take(rc, buf, len, out);
    return rc;
  }
  int decrypt(const Bytes& cipher, const char* password, Bytes& out)
  {
    char* buf = reinterpret_cast<char*>(0x1);  // must stay untouched on failure
    long len = -7;
    const int rc = mrvDecryptMemAPI(bytesOf(cipher), static_cast<long>(cipher.size()), &buf, &len, password);
    if (rc != 0) {
      EXPECT_EQ(reinterpret_cast<char*>(0x1), buf);
      EXPECT_EQ(-7, len);
      return rc;
    }
    take(rc, buf, len, out);
    return rc;
  }
  static void take(int rc, char* buf, long len, Bytes& out)
  {
    out.clear();
    if (rc != 0)
      return;
    out.assign(reinterpret_cast<uint8_t*>(buf), reinterpret_cast<uint8_t*>(buf) + len);
    EXPECT_EQ(0, mrvDeleteBufferAPI(buf, len));
  }
  // Key, check IV, body IV and T of the Python derivation.
  std::vector<std::string> derive(const std::string& password, const Bytes& salt, int n)
  {
    const std::string out = suitetest::runCommand(std::string(kPython) + " " + dir.file("kdf.py") + " '" + password +
                                                  "' " + hex(salt.data(), salt.size()) + " " + std::to_string(n));
    std::vector<std::string> parts;
    std::string cur;
    for (char c : out) {
      if (c == ' ' || c == '\n') {
        if (!cur.empty())
          parts.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    return parts;
  }

  suitetest::ScratchDir dir;
};

TEST_F(PwdCrypt, OurFilesDecryptWithAnIndependentDerivationAndOpenssl)
{
  struct Row {
    std::size_t size;
    std::size_t expected;  // encrypted size
  } rows[] = {{0, 61}, {1, 61}, {7, 61}, {8, 69}, {1000, 53 + 1008}, {40000, 53 + 40008}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size);
    const Bytes plain = sample(r.size);
    Bytes cipher;
    ASSERT_EQ(0, encrypt(plain, "tajne hasło", cipher));
    ASSERT_EQ(r.expected, cipher.size());
    // The header as written: magic, version 2, check value, 2.0.2, salt, 10000.
    const Bytes head1 = {0x30, 0x33, 0x04, 0x06, 'N', 'C', 'R', 'Y', 'P', 'T', 0x02, 0x01, 0x02, 0x04, 0x10};
    EXPECT_TRUE(std::equal(head1.begin(), head1.end(), cipher.begin()));
    const Bytes head2 = {0x30, 0x14, 0x06, 0x02, 0x50, 0x02, 0x30, 0x0E, 0x04, 0x08};
    EXPECT_TRUE(std::equal(head2.begin(), head2.end(), cipher.begin() + 31));
    EXPECT_EQ((Bytes{0x02, 0x02, 0x27, 0x10}), Bytes(cipher.begin() + 49, cipher.begin() + 53));

    const Bytes salt(cipher.begin() + 41, cipher.begin() + 49);
    const std::vector<std::string> k = derive("tajne hasło", salt, 10000);
    ASSERT_EQ(4u, k.size());
    // The body through openssl.
    suitetest::writeFile(dir.file("body"), Bytes(cipher.begin() + 53, cipher.end()));
    ASSERT_TRUE(suitetest::run(dir, "openssl enc -d -des-ede3-cbc -K " + k[0] + " -iv " + k[2] +
                                        " -in body -out plain"));
    EXPECT_EQ(plain, suitetest::readFile(dir.file("plain")));
    // The check value is T's first 16 bytes under the key and the check IV.
    suitetest::writeFile(dir.file("check"), Bytes(cipher.begin() + 15, cipher.begin() + 31));
    ASSERT_TRUE(suitetest::run(dir, "openssl enc -d -des-ede3-cbc -nopad -K " + k[0] + " -iv " + k[1] +
                                        " -in check -out t16"));
    EXPECT_EQ(fromHex(k[3].substr(0, 32)), suitetest::readFile(dir.file("t16")));

    Bytes back;
    ASSERT_EQ(0, decrypt(cipher, "tajne hasło", back));
    EXPECT_EQ(plain, back);
  }
}

TEST_F(PwdCrypt, HeadersAndBodiesMadeElsewhereDecrypt)
{
  // Another writer's headers: the old fixed counts, counts of 2 or less (no
  // repetitions), other versions and algorithm identifiers.
  struct Row {
    const char* what;
    int count;
    int version;
    const char* oid;
  } rows[] = {
      {"count 1234", 1234, 2, "5002"},
      {"count 2", 2, 2, "5002"},
      {"count 1", 1, 2, "5002"},
      // A signed INTEGER: a negative count repeats nothing either.
      {"count -253", -253, 2, "5002"},
      {"version 7, other identifier", 3000, 7, "2a03"},
  };
  const Bytes plain = sample(333);
  suitetest::writeFile(dir.file("plain.bin"), plain);
  const Bytes salt = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<std::string> k = derive("pw", salt, r.count);
    ASSERT_EQ(4u, k.size());
    ASSERT_TRUE(suitetest::run(dir, std::string(kPython) + " kdf.py pw 0102030405060708 " + std::to_string(r.count) +
                                        " " + std::to_string(r.version) + " " + r.oid + " > file && openssl enc "
                                        "-des-ede3-cbc -K " + k[0] + " -iv " + k[2] + " -in plain.bin >> file"));
    const Bytes file = suitetest::readFile(dir.file("file"));
    Bytes back;
    ASSERT_EQ(0, decrypt(file, "pw", back));
    EXPECT_EQ(plain, back);
    EXPECT_EQ(46, decrypt(file, "pW", back));
  }
}

TEST_F(PwdCrypt, EveryFileGetsItsOwnSalt)
{
  const Bytes plain = sample(100);
  Bytes a, b;
  ASSERT_EQ(0, encrypt(plain, "x", a));
  ASSERT_EQ(0, encrypt(plain, "x", b));
  EXPECT_NE(Bytes(a.begin() + 41, a.begin() + 49), Bytes(b.begin() + 41, b.begin() + 49));
  EXPECT_NE(a, b);
  Bytes back;
  ASSERT_EQ(0, decrypt(b, "x", back));
  EXPECT_EQ(plain, back);
}

TEST_F(PwdCrypt, DamagedOrHostileInputIsRefused)
{
  const Bytes plain = sample(50);
  Bytes good;
  ASSERT_EQ(0, encrypt(plain, "", good));  // an empty password is a password
  struct Row {
    const char* what;
    std::function<Bytes(Bytes)> change;
    int expected;
  } rows[] = {
      {"wrong magic", [](Bytes b) { b[4] = 'X'; return b; }, 46},
      {"check value changed", [](Bytes b) { b[20] ^= 1; return b; }, 46},
      {"salt changed", [](Bytes b) { b[44] ^= 1; return b; }, 46},
      {"last block changed (padding)", [](Bytes b) { b.back() ^= 0x55; return b; }, 46},
      {"body not whole blocks", [](Bytes b) { b.pop_back(); return b; }, 46},
      {"header cut", [](Bytes b) { b.resize(40); return b; }, 46},
      {"nothing", [](Bytes) { return Bytes(); }, 46},
      {"not DER", [](Bytes b) { b[0] = 0x31; return b; }, 46},
      // The header declaring one byte more than its elements fill.
      {"loose SEQUENCE", [](Bytes b) { b[1] = 0x34; return b; }, 46},
      // Count 0x7FFF... too many repetitions: refused before any work.
      {"count above ten million",
       [](Bytes b) {
         Bytes h(b.begin(), b.begin() + 49);
         h[1] += 2;
         h[32] += 2;
         h[38] += 2;
         const Bytes tail = {0x02, 0x04, 0x00, 0x98, 0x96, 0x81};  // 10,000,001
         h.insert(h.end(), tail.begin(), tail.end());
         h.insert(h.end(), b.begin() + 53, b.end());
         return h;
       },
       46},
      {"five-byte count",
       [](Bytes b) {
         Bytes h(b.begin(), b.begin() + 49);
         h[1] += 3;
         h[32] += 3;
         h[38] += 3;
         const Bytes tail = {0x02, 0x05, 0x01, 0x00, 0x00, 0x27, 0x10};
         h.insert(h.end(), tail.begin(), tail.end());
         h.insert(h.end(), b.begin() + 53, b.end());
         return h;
       },
       46},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Bytes back;
    EXPECT_EQ(r.expected, decrypt(r.change(good), "", back));
  }
  Bytes back;
  EXPECT_EQ(46, decrypt(good, "not empty", back));
  ASSERT_EQ(0, decrypt(good, "", back));
  EXPECT_EQ(plain, back);
}

TEST_F(PwdCrypt, PasswordRecordLifecycle)
{
  Password p{};
  EXPECT_EQ(20, mrvInitPassword(nullptr));
  EXPECT_EQ(20, mrvUpdatePassword('a', &p));  // empty record
  EXPECT_EQ(20, mrvFinalPassword(&p));
  EXPECT_EQ(141, mrvBuildPassword("abc", &p));
  EXPECT_EQ(20, mrvBuildPassword(nullptr, &p));
  ASSERT_EQ(0, mrvInitPassword(&p));
  ASSERT_EQ(0, mrvBuildPassword("ab", &p));
  unsigned char first[36];
  std::memcpy(first, p.digest, sizeof first);
  ASSERT_EQ(0, mrvFinalPassword(&p));
  EXPECT_EQ(0, std::memcmp(first, p.digest, sizeof first));  // the same digests again
  ASSERT_EQ(0, mrvUpdatePassword('c', &p));
  ASSERT_EQ(0, mrvFinalPassword(&p));
  // MD5 and SHA-1 of "abc".
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72a9993e364706816aba3e25717850c26c9cd0d89d", hex(p.digest, 36));
  EXPECT_EQ(0, mrvCleanPassword(&p));
  EXPECT_EQ(nullptr, p.shs1Ctx);
  EXPECT_EQ(20, mrvUpdatePassword('a', &p));
  EXPECT_EQ(20, mrvCleanPassword(nullptr));

  // A null password text is refused before anything else is looked at.
  char* out = nullptr;
  long len = 0;
  EXPECT_EQ(20, mrvEncryptMemAPI("x", 1, &out, &len, nullptr));
  EXPECT_EQ(20, mrvDecryptFileAPI("/nonexistent", "/nonexistent2", nullptr));
  EXPECT_EQ(20, mrvEncryptMemAPI(nullptr, 1, &out, &len, "pw"));
  EXPECT_EQ(20, mrvEncryptMemAPI("x", -1, &out, &len, "pw"));
  EXPECT_EQ(20, mrvEncryptMemAPI("x", 1, nullptr, &len, "pw"));
  EXPECT_EQ(20, mrvDecryptMemAPI("x", 1, &out, nullptr, "pw"));
}

TEST_F(PwdCrypt, StreamCoreRefusesAnInputOfAnotherLength)
{
  Password p{};
  ASSERT_EQ(0, mrvInitPassword(&p));
  ASSERT_EQ(0, mrvBuildPassword("pw", &p));
  Bytes data = sample(10);
  for (long length : {8L, 12L}) {
    SCOPED_TRACE(length);
    MemFile in(data.data(), static_cast<long>(data.size()), 0);
    MemFile out;
    EXPECT_EQ(59, pwdEncryptGenericFile(&in, length, &out, &p));
  }
  mrvCleanPassword(&p);
}

TEST_F(PwdCrypt, FileForms)
{
  const Bytes plain = sample(20000);
  const std::string in = dir.file("in.bin");
  const std::string enc = dir.file("in.enc");
  const std::string out = dir.file("out.bin");
  suitetest::writeFile(in, plain);
  ASSERT_EQ(0, mrvEncryptFile(in.c_str(), enc.c_str(), "pw"));
  ASSERT_EQ(0, mrvDecryptFile(enc.c_str(), out.c_str(), "pw"));
  EXPECT_EQ(plain, suitetest::readFile(out));

  // A wrong password, or a body whose padding breaks in the last block:
  // an earlier file of that name stays as it was, and a new one is not made.
  EXPECT_EQ(46, mrvDecryptFile(enc.c_str(), out.c_str(), "PW"));
  EXPECT_EQ(plain, suitetest::readFile(out));
  // The body is Triple DES in CBC mode over 8-octet blocks and the input fills
  // its last block, so the last block is padding (eight 0x08): a change in the
  // last octet of the block before it changes that padding octet to 0x52, a
  // padding no decryption may take. (A change in the last block itself gives
  // a random block, whose padding looks right about once in 256 runs.)
  Bytes broken = suitetest::readFile(enc);
  ASSERT_EQ(0u, plain.size() % 8);
  broken[broken.size() - 9] ^= 0x5A;
  suitetest::writeFile(dir.file("broken.enc"), broken);
  EXPECT_EQ(46, mrvDecryptFile(dir.file("broken.enc").c_str(), out.c_str(), "pw"));
  EXPECT_EQ(plain, suitetest::readFile(out));
  const std::string fresh = dir.file("fresh.bin");
  EXPECT_EQ(46, mrvDecryptFile(dir.file("broken.enc").c_str(), fresh.c_str(), "pw"));
  EXPECT_NE(0, ::access(fresh.c_str(), F_OK));

  // An output that is the input (by another name too) is refused before it is opened.
  ASSERT_EQ(0, ::link(in.c_str(), dir.file("alias.bin").c_str()));
  EXPECT_EQ(57, mrvEncryptFile(in.c_str(), in.c_str(), "pw"));
  EXPECT_EQ(57, mrvEncryptFile(in.c_str(), dir.file("alias.bin").c_str(), "pw"));
  EXPECT_EQ(57, mrvDecryptFile(enc.c_str(), enc.c_str(), "pw"));
  EXPECT_EQ(plain, suitetest::readFile(in));

  EXPECT_EQ(56, mrvEncryptFile(dir.file("missing").c_str(), out.c_str(), "pw"));
  EXPECT_EQ(56, mrvDecryptFile(dir.file("missing").c_str(), out.c_str(), "pw"));
  EXPECT_EQ(57, mrvEncryptFile(in.c_str(), dir.file("no/such/dir").c_str(), "pw"));
}

}  // namespace
