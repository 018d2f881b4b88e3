// The text form of an EC public key in XML Encryption: Base64 of the
// uncompressed point in one line, checked against python3-cryptography's
// X9.62 encodings of keys it generated; other point forms are refused.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "asnocstr.h"
#include "subpubki.h"
#include "suite_cli.h"
#include "xmlencryption.h"

namespace {

using suitetest::Bytes;

// Two digits make one octet, so "04ff" gives 04 and ff. The condition i + 1 < size leaves out a
// single digit at the end, and an empty string gives no octets.
Bytes fromHex(const std::string& hex)
{
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// One key made by python3-cryptography: its DER SubjectPublicKeyInfo, the
// Base64 of its uncompressed X9.62 point, and the compressed point.
struct OracleKey {
  Bytes spki;
  std::string uncompressedB64;
  Bytes compressed;
};

// The script prints three lines, which are cut apart at the line ends: the key info in hex, the
// Base64 point, and the compressed point in hex. If it fails, the failure is recorded and an empty
// key is returned, which the callers catch by checking a size first.
OracleKey oracleKey(const std::string& curve)
{
  suitetest::ScratchDir d;
  suitetest::writeFile(d.file("k.py"),
                       "import base64\n"
                       "from cryptography.hazmat.primitives.asymmetric import ec\n"
                       "from cryptography.hazmat.primitives import serialization as s\n"
                       "k = ec.generate_private_key(ec." + curve + "()).public_key()\n"
                       "print(k.public_bytes(s.Encoding.DER, s.PublicFormat.SubjectPublicKeyInfo).hex())\n"
                       "print(base64.b64encode(k.public_bytes(s.Encoding.X962, s.PublicFormat.UncompressedPoint))"
                       ".decode())\n"
                       "print(k.public_bytes(s.Encoding.X962, s.PublicFormat.CompressedPoint).hex())\n");
  std::string out;
  OracleKey k;
  if (!suitetest::run(d, "/usr/bin/python3 k.py", out)) {
    ADD_FAILURE() << out;
    return k;
  }
  const std::size_t a = out.find('\n');
  const std::size_t b = out.find('\n', a + 1);
  k.spki = fromHex(out.substr(0, a));
  k.uncompressedB64 = out.substr(a + 1, b - a - 1);
  k.compressed = fromHex(out.substr(b + 1, out.find('\n', b + 1) - b - 1));
  return k;
}

ECPublicKey pointOf(const Bytes& spki)
{
  SubPubKeyInfo info;
  // The whole input must be consumed, so trailing octets after the structure would show up as a
  // mismatch.
  EXPECT_EQ(static_cast<long>(spki.size()),
            info.readFromBuff(reinterpret_cast<const char*>(spki.data()), static_cast<long>(spki.size()), 0));
  ECPublicKey key;
  EXPECT_TRUE(info.getEC(key, nullptr));
  return key;
}

// Builds a key directly from octets, without a curve and without a look at the form of the point.
// That is how the malformed points below can reach encodePublicKey.
ECPublicKey bitString(const Bytes& point)
{
  ECPublicKey key;
  EXPECT_EQ(1, key.ASNbitstr::build(reinterpret_cast<const char*>(point.data()), static_cast<long>(point.size()), 0));
  return key;
}

TEST(XmlEncPublicKey, UncompressedPointMatchesTheOracle)
{
  for (const char* curve : {"SECP256R1", "SECP384R1", "SECP521R1"}) {
    SCOPED_TRACE(curve);
    const OracleKey k = oracleKey(curve);
    ASSERT_FALSE(k.spki.empty());
    const std::string text = XmlEncCreator::encodePublicKey(pointOf(k.spki));
    EXPECT_EQ(k.uncompressedB64, text);
    // One line, whatever the length (P-521: 180 characters).
    EXPECT_EQ(std::string::npos, text.find_first_of("\r\n"));
  }
}

TEST(XmlEncPublicKey, OtherFormsAreRefused)
{
  const OracleKey k = oracleKey("SECP256R1");
  ASSERT_EQ(33u, k.compressed.size());
  // The hybrid form: the uncompressed point with first octet 06.
  ASNoctstr point;
  ASSERT_TRUE(pointOf(k.spki).pubExport(point));
  Bytes hybrid(point.getMemory(), point.getMemory() + point.getContentsLength());
  // On P-256 the uncompressed form is 1 + 32 + 32 = 65 octets and the compressed one is 1 + 32 =
  // 33. The check also makes sure that index 0 exists before it is overwritten.
  ASSERT_EQ(65u, hybrid.size());
  hybrid[0] = 0x06;
  struct Row {
    const char* what;
    ECPublicKey key;
    // Says which refusal is expected: true for a key with nothing to export, false for a point
    // that is exported but has an unsuitable form. The two are told apart by the text of the
    // exception.
    bool exportFails;
  } rows[] = {
      {"compressed point", bitString(k.compressed), false},
      {"hybrid point", bitString(hybrid), false},
      {"lone 04 octet", bitString(Bytes{0x04}), false},
      {"04 with an odd coordinate length", bitString(Bytes{0x04, 1, 2, 3}), false},
      {"nothing to export", ECPublicKey(), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    try {
      (void)XmlEncCreator::encodePublicKey(r.key);
      // Reached when no exception was thrown, so the form was wrongly accepted. An exception that
      // is not a std::runtime_error is not caught here and fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      const bool exportText = std::string(e.what()) == "Nie udało się wyeksportować danych klucza publicznego";
      EXPECT_EQ(r.exportFails, exportText) << e.what();
    }
  }
}

}  // namespace
