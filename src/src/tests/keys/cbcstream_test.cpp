// CBC file streams against the openssl command line, both directions.
#include <gtest/gtest.h>

#include <string>

#include "MemFile.h"
#include "src/src/keys/cbcfilestream.h"
#include "suite_cli.h"

namespace {

using suitetest::Bytes;

// Runs Triple-DES CBC through symEncryptFile and symDecryptFile on in-memory files and compares
// the results with the openssl tool and with fixed return codes. The encrypt and decrypt helpers
// wrap byte vectors as streams and hand back both the code and whatever was written. The tests
// share one key and IV, held as bytes for the library and as hex for the command line; the two
// forms must stay equal, or the openssl comparison fails.
unsigned char kKey[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98,
                          0x76, 0x54, 0x32, 0x10, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78};
unsigned char kIv[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
const char* kKeyHex = "0123456789ABCDEFFEDCBA98765432100F1E2D3C4B5A6978";
const char* kIvHex = "A0A1A2A3A4A5A6A7";

Bytes content(size_t n)
{
  Bytes b(n);
  // The pattern repeats after 256 bytes: 7, 38, 69 and so on, with index 8 giving 255 and index 9
  // wrapping to 30.
  for (size_t i = 0; i < n; ++i)
    b[i] = static_cast<uint8_t>(i * 31 + 7);
  return b;
}

int encrypt(const Bytes& plain, Bytes& cipher, long length = -1)
{
  MemFile in(const_cast<uint8_t*>(plain.data()), static_cast<long>(plain.size()), 0);
  MemFile out;
  // A negative length means the whole input; a larger one than the input holds lets a test claim
  // bytes that are not there.
  const int r = symEncryptFile(&in, length < 0 ? static_cast<long>(plain.size()) : length, &out, LV_BC_ALGO_TDES,
                               kKey, 24, kIv, 8);
  cipher.assign(out.pBuf, out.pBuf + out.length());
  return r;
}

int decrypt(const Bytes& cipher, Bytes& plain, unsigned char* key = kKey, long length = -1)
{
  MemFile in(const_cast<uint8_t*>(cipher.data()), static_cast<long>(cipher.size()), 0);
  MemFile out;
  const int r = symDecryptFile(&in, length < 0 ? static_cast<long>(cipher.size()) : length, &out, LV_BC_ALGO_TDES,
                               key, 24, kIv, 8);
  // Content that was padding only leaves nothing written, so the length is checked before it is
  // added to the pointer.
  plain.assign(out.pBuf, out.pBuf + (out.length() > 0 ? out.length() : 0));
  return r;
}

class CbcStreamSizes : public ::testing::TestWithParam<size_t> {};

// Our ciphertext equals openssl's, and each side decrypts the other's.
TEST_P(CbcStreamSizes, MatchesOpensslBothWays)
{
  const size_t n = GetParam();
  const Bytes plain = content(n);
  Bytes ours;
  ASSERT_EQ(encrypt(plain, ours), 0);
  // Padding is always added, so 7 bytes give 8, while 8 bytes give 16.
  EXPECT_EQ(ours.size(), (n / 8 + 1) * 8);

  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("plain"), plain);
  suitetest::writeFile(dir.file("ours"), ours);
  const std::string args = std::string(" -des-ede3-cbc -K ") + kKeyHex + " -iv " + kIvHex;
  ASSERT_TRUE(suitetest::run(dir, "openssl enc -e" + args + " -in plain -out theirs"));
  ASSERT_TRUE(suitetest::run(dir, "openssl enc -d" + args + " -in ours -out back"));
  EXPECT_EQ(ours, suitetest::readFile(dir.file("theirs")));
  EXPECT_EQ(plain, suitetest::readFile(dir.file("back")));

  Bytes mine;
  ASSERT_EQ(decrypt(suitetest::readFile(dir.file("theirs")), mine), 0);
  EXPECT_EQ(mine, plain);
}

// 0: one block of padding only; 14400: one full work buffer plus a block;
// the others cross the buffer boundary.
INSTANTIATE_TEST_SUITE_P(Pem, CbcStreamSizes, ::testing::Values(0u, 1u, 7u, 8u, 14399u, 14400u, 14401u, 40000u));

TEST(CbcStream, EmptyContentIsOneBlockOfEights)
{
  Bytes cipher;
  ASSERT_EQ(encrypt(Bytes(), cipher), 0);
  ASSERT_EQ(cipher.size(), 8u);
  Bytes plain;
  ASSERT_EQ(decrypt(cipher, plain), 0);
  EXPECT_TRUE(plain.empty());
}

// XOR with 0x5A leaves the low bit of each key byte, which DES ignores, and flips four others. All
// inputs are fixed, so the padding check gives the same outcome on every run.
TEST(CbcStream, WrongKeyGives3)
{
  Bytes cipher;
  ASSERT_EQ(encrypt(content(1000), cipher), 0);
  unsigned char other[24];
  for (int i = 0; i < 24; ++i)
    other[i] = static_cast<unsigned char>(kKey[i] ^ 0x5A);
  Bytes plain;
  EXPECT_EQ(decrypt(cipher, plain, other), 3);
}

TEST(CbcStream, DamagedOrMisshapenCiphertextGives3)
{
  Bytes cipher;
  ASSERT_EQ(encrypt(content(100), cipher), 0);
  Bytes plain;
  // 100 bytes encrypt to 104; without the last three, 101 remain.
  EXPECT_EQ(decrypt(Bytes(cipher.begin(), cipher.end() - 3), plain), 3);  // not whole blocks
  EXPECT_EQ(decrypt(Bytes(), plain), 3);                                   // no block at all
}

// The input ends before `length` without a stream error: 5, never a wait.
TEST(CbcStream, InputShorterThanLengthGives5)
{
  const Bytes plain = content(100);
  Bytes cipher;
  EXPECT_EQ(encrypt(plain, cipher, 30000), 5);
  ASSERT_EQ(encrypt(plain, cipher), 0);
  Bytes back;
  // 20000 is a multiple of 8, so the claimed length is well shaped and only the missing input can
  // fail.
  EXPECT_EQ(decrypt(cipher, back, kKey, 20000), 5);
}

TEST(CbcStream, ShortIvIsRefused)
{
  const Bytes plain = content(10);
  MemFile in(const_cast<uint8_t*>(plain.data()), static_cast<long>(plain.size()), 0);
  MemFile out;
  // The buffer has eight bytes, but the stated IV length of 4 is half a Triple-DES block.
  EXPECT_EQ(symEncryptFile(&in, 10, &out, LV_BC_ALGO_TDES, kKey, 24, kIv, 4), 3);
}

}  // namespace
