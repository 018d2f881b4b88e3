// The key-information record and the seed record: their encodings, what the
// reader accepts, the digests, and the openssl reader's view of what we write.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <string>
#include <vector>

#include "src/src/keys/kmkeyfile.h"
#include "suite_cli.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Checks the DER form of two record types by assembling the expected octets by hand and comparing
// them with what the records write, read back and digest. cat() and tlv() build the expected side,
// encode() and readRecord() cross between records and octets. The digest tests recompute SHA-1
// over an encoding without its last field, so they hold just as long as the digest is written
// last. The closing test lets the openssl command line parse both records.
Bytes encode(const ASNobject& o)
{
  std::vector<char> v;
  EXPECT_GT(o.writeToVector(v), 0);
  return Bytes(v.begin(), v.end());
}

Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Lengths below 128 take one octet; longer bodies take 0x82 and two octets, high one first, so 300
// becomes 82 01 2C. Two octets reach up to 65535.
Bytes tlv(unsigned char tag, const Bytes& body)
{
  Bytes out = {tag};
  if (body.size() < 0x80) {
    out.push_back(static_cast<unsigned char>(body.size()));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(body.size() >> 8));
    out.push_back(static_cast<unsigned char>(body.size()));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A BIT STRING of two content octets: 5 unused bits, then one octet of zeros, which leaves three
// flags, none set.
const Bytes kFlags = {0x03, 0x02, 0x05, 0x00};
// Eight INTEGERs of length zero, the form in which a fresh record writes key components that were
// never set.
const Bytes kEmptyInts = [] {
  Bytes b;
  for (int i = 0; i < 8; ++i)
    b.insert(b.end(), {0x02, 0x00});
  return b;
}();
// Two empty SEQUENCEs, then the serial numbers 5 and 6; the reading test looks for the 5 in
// signSerial.
const Bytes kNamesAndSerials = {0x30, 0x00, 0x30, 0x00, 0x02, 0x01, 0x05, 0x02, 0x01, 0x06};

long readRecord(KMKeyFile& r, const Bytes& der)
{
  return r.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0);
}

TEST(KeyMgrTokenKeyFile, FreshRecordEncoding)
{
  KMKeyFile record;
  const Bytes expected = tlv(0x30, cat({kFlags, kEmptyInts, {0x30, 0x00, 0x30, 0x00, 0x02, 0x00, 0x02, 0x00},
                                        {0x04, 0x00}}));
  EXPECT_EQ(expected, encode(record));
  EXPECT_EQ(0, record.extraNumberPresent);
  EXPECT_EQ(0, record.certificatePresent);
}

TEST(KeyMgrTokenKeyFile, ReadingTheOptionalFields)
{
  suitetest::ScratchDir dir;
  ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -nodes -subj /CN=kf -days 2 -newkey ec -pkeyopt "
                                  "ec_paramgen_curve:P-256 -keyout k.pem -outform DER -out c.der"));
  const Bytes cert = suitetest::readFile(dir.file("c.der"));
  const Bytes digest = tlv(0x04, Bytes(20, 0xAB));
  // The components count from 1 to 8, so a value tells its position and a field read one place off
  // shows up.
  const Bytes ints = [] {
    Bytes b;
    for (int i = 0; i < 8; ++i)
      b.insert(b.end(), {0x02, 0x01, static_cast<unsigned char>(i + 1)});
    return b;
  }();
  // A result of 1 means accepted with the full length consumed, 0 means refused, and refused rows
  // leave the last three columns unchecked. The row with a missing component skips the first three
  // octets of ints, one whole INTEGER, leaving seven.
  struct Row {
    const char* what;
    Bytes der;
    long result;
    int extra, certificate, digestPresent;
  } rows[] = {
      {"[0] number after the flags", tlv(0x30, cat({kFlags, {0x80, 0x01, 0x07}, ints, kNamesAndSerials})), 1, 1, 0,
       0},
      {"ends after the serial numbers", tlv(0x30, cat({kFlags, ints, kNamesAndSerials})), 1, 0, 0, 0},
      {"22 octets left are the digest", tlv(0x30, cat({kFlags, ints, kNamesAndSerials, digest})), 1, 0, 0, 1},
      {"certificate and digest", tlv(0x30, cat({kFlags, ints, kNamesAndSerials, cert, digest})), 1, 0, 1, 1},
      {"one octet left over", tlv(0x30, cat({kFlags, ints, kNamesAndSerials, digest, {0x05}})), 0, 0, 0, 1},
      {"a key component missing", tlv(0x30, cat({kFlags, Bytes(ints.begin() + 3, ints.end()), {0x30, 0x00}})), 0,
       0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KMKeyFile record;
    const long got = readRecord(record, r.der);
    if (r.result > 0) {
      ASSERT_EQ(static_cast<long>(r.der.size()), got);
      EXPECT_EQ(r.extra, record.extraNumberPresent);
      EXPECT_EQ(r.certificate, record.certificatePresent);
      EXPECT_EQ(r.digestPresent, record.bodyDigestPresent);
      EXPECT_EQ(5u, static_cast<unsigned long long>(record.signSerial));
      EXPECT_EQ(8u, static_cast<unsigned long long>(record.keyComponents[7]));
      // Writing the record again must give the same octets, so an optional field absent on input
      // stays absent.
      EXPECT_EQ(r.der, encode(record));
    } else {
      EXPECT_LE(got, 0);
    }
  }
  KMKeyFile withExtra;
  ASSERT_GT(readRecord(withExtra, rows[0].der), 0);
  // The tagged 7 goes to extraNumber and does not push the first component out of its place.
  EXPECT_EQ(7u, static_cast<unsigned long long>(withExtra.extraNumber));
  EXPECT_EQ(1u, static_cast<unsigned long long>(withExtra.keyComponents[0]));
}

TEST(KeyMgrTokenKeyFile, DigestCoversHeaderAndBodyWithoutTheDigest)
{
  KMKeyFile record;
  const char zeros[20] = {};
  // The outer length counts the digest field, so a 20-octet placeholder gives the header its final
  // value before the hash is taken.
  ASSERT_EQ(1, record.bodyDigest.build(zeros, sizeof zeros));
  record.keyFlags.setBit(KMKeyFile::SIGN_KEY, 1);
  ASSERT_EQ(1, record.signSerial.buildNonNegative(reinterpret_cast<const unsigned char*>("\x01\x02"), 2));
  ASSERT_EQ(1, record.fillDigest());
  const Bytes der = encode(record);
  ASSERT_GT(der.size(), 24u);
  // Drops the digest's tag, its length and its 20 octets; the header kept in front still states
  // the length of the whole record.
  Bytes covered(der.begin(), der.end() - 22);
  unsigned char sha[20];
  SHA1(covered.data(), covered.size(), sha);
  EXPECT_EQ(Bytes(sha, sha + 20), Bytes(der.end() - 20, der.end()));
  EXPECT_EQ(0x14, der[der.size() - 21]);

  KMKeyFile noDigest;
  noDigest.bodyDigestPresent = 0;
  // With no digest field to fill the call still reports success.
  EXPECT_EQ(1, noDigest.fillDigest());
  // Without the digest field the record ends with the encryption serial.
  const Bytes plain = encode(noDigest);
  EXPECT_EQ((Bytes{0x02, 0x00}), Bytes(plain.end() - 2, plain.end()));
}

TEST(KeyMgrTokenKeyFile, SeedRecordAndItsDigest)
{
  KMSeedFile seed;
  // 0x2C is 44: two OCTET STRINGs of 2 + 20 octets each.
  const Bytes fresh = cat({{0x30, 0x2C, 0x04, 0x14}, Bytes(20, 0), {0x04, 0x14}, Bytes(20, 0)});
  EXPECT_EQ(fresh, encode(seed));
  ASSERT_EQ(1, seed.fillDigest());
  unsigned char sha[20];
  const Bytes covered = cat({{0x30, 0x2C, 0x04, 0x14}, Bytes(20, 0)});
  SHA1(covered.data(), covered.size(), sha);
  const Bytes der = encode(seed);
  EXPECT_EQ(Bytes(sha, sha + 20), Bytes(der.end() - 20, der.end()));

  KMSeedFile back;
  EXPECT_EQ(static_cast<long>(der.size()),
            back.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0));
  EXPECT_EQ(der, encode(back));
  // The outer length grows to 45 along with the extra octet, so the frame is consistent and the
  // reader has to refuse the leftover content itself.
  Bytes longer = cat({{0x30, 0x2D}, Bytes(der.begin() + 2, der.end()), {0x00}});
  EXPECT_LE(back.readFromBuff(reinterpret_cast<const char*>(longer.data()), static_cast<long>(longer.size()), 0), 0);
}

TEST(KeyMgrTokenKeyFile, OpensslReadsWhatWeWrite)
{
  suitetest::ScratchDir dir;
  KMKeyFile record;
  const char zeros[20] = {};
  ASSERT_EQ(1, record.bodyDigest.build(zeros, sizeof zeros));
  record.keyFlags.setBit(KMKeyFile::SHARED_KEY, 1);
  ASSERT_EQ(1, record.fillDigest());
  suitetest::writeFile(dir.file("kf.der"), encode(record));
  KMSeedFile seed;
  ASSERT_EQ(1, seed.fillDigest());
  suitetest::writeFile(dir.file("seed.der"), encode(seed));
  std::string out;
  ASSERT_TRUE(suitetest::run(dir, "openssl asn1parse -inform DER -in kf.der", out)) << out;
  EXPECT_NE(std::string::npos, out.find("BIT STRING"));
  EXPECT_NE(std::string::npos, out.find("[HEX DUMP]:"));
  // Stepping one past each hit keeps the search moving. Eight key components and two serial
  // numbers make 10.
  std::size_t ints = 0;
  for (std::size_t at = 0; (at = out.find("prim: INTEGER", at)) != std::string::npos; ++at)
    ++ints;
  EXPECT_EQ(10u, ints);
  ASSERT_TRUE(suitetest::run(dir, "openssl asn1parse -inform DER -in seed.der", out)) << out;
  EXPECT_NE(std::string::npos, out.find("cons: SEQUENCE"));
  EXPECT_NE(std::string::npos, out.find("l=  20 prim: OCTET STRING"));
}

}  // namespace
