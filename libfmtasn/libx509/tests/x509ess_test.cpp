// ESS signing-certificate attribute values: hand-made encodings, and the
// attributes a time-stamp authority (openssl ts) puts into its tokens.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include "MemFile.h"
#include "asnoids.h"
#include "essattr.h"
#include "suite_asn.h"
#include "suite_cli.h"

using suitetest::Bytes;
using suitetest::encode;
using suitetest::octets;
using suitetest::readAll;
using suitetest::unhex;

namespace {

// Sixty-four hex digits make 32 octets of 0xAA, the length the 0420 prefix announces for the OCTET
// STRING.
const std::string kHash32 = std::string(64, 'a');
// An AlgorithmIdentifier with the SHA-256 identifier and no parameters: 2 header octets plus 11 of
// content. These 13 octets are what ReadTable expects the output to grow by when the input left
// the algorithm out.
const std::string kSha256Alg = "300b0609608648016503040201";
// IssuerSerial { GeneralNames { [4] Name { C=DE } }, serial 5 }
const std::string kIssuerSerial = "3016" "3011a40f300d310b3009060355040613024445" "020105";

} // namespace

// Reads hand-made encodings of one identifier and writes them back. The written form equals the
// input only when both algorithm and hash were present, so the rows take one of three paths after
// reading.
TEST(ESSCertIDV2, ReadTable)
{
    // The outer lengths are worked out by hand and must change with the parts: 0x47 is 71, which
    // is 13 for the algorithm, 34 for the hash and 24 for the issuerSerial.
    struct Case {
        const char* name;
        std::string der;
        long expect;  // 1: reads whole, 0: fails
        bool algorithmPresentInInput;
        size_t hashLen;
        bool issuerSerial;
    } cases[] = {
        {"hash only: default algorithm", "3022" "0420" + kHash32, 1, false, 32, false},
        {"algorithm only", "300d" + kSha256Alg, 1, true, 0, false},
        {"algorithm, hash, issuerSerial", "3047" + kSha256Alg + "0420" + kHash32 + kIssuerSerial, 1, true, 32, true},
        {"hash and issuerSerial", "303a" "0420" + kHash32 + kIssuerSerial, 1, false, 32, true},
        {"INTEGER first", "3003020101", 0, false, 0, false},
        {"empty", "3000", 0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes der = unhex(c.der);
        ESSCertIDV2 id;
        const long r = readAll(id, der);
        // A refused input may give zero or a negative result, so neither value is singled out, and
        // the fields of the object are not looked at afterwards.
        if (c.expect == 0) {
            EXPECT_LE(r, 0);
            continue;
        }
        ASSERT_EQ(r, static_cast<long>(der.size()));
        // Checked for the rows without an algorithm too, because an absent field must read as
        // SHA-256.
        EXPECT_TRUE(id.hashAlgorithm.algorithm == OID_SHA256);
        EXPECT_EQ(octets(id.certHash).size(), c.hashLen);
        EXPECT_EQ(id.issuerSerialPresent, c.issuerSerial);
        if (c.algorithmPresentInInput && c.hashLen > 0) {
            EXPECT_EQ(encode(id), der);
        } else if (c.algorithmPresentInInput) {
            // The empty hash is written as an empty OCTET STRING.
            Bytes expect = der;
            // The outer length grows by the two octets of the empty OCTET STRING, from 0x0D to
            // 0x0F. Patching one octet works because the length stays below 128 and so keeps its
            // short form.
            expect[1] += 2;
            expect.push_back(0x04);
            expect.push_back(0x00);
            EXPECT_EQ(encode(id), expect);
        } else {
            // The default algorithm is written out.
            ESSCertIDV2 again;
            Bytes written = encode(id);
            // The 13 added octets are the algorithm alone. The outer header stays two octets long,
            // as the larger row grows from 58 to 71 octets of content, still below 128.
            EXPECT_EQ(written.size(), der.size() + 13);
            // Since the bytes differ from the input, the written form is read again and the hashes
            // are compared instead.
            ASSERT_EQ(readAll(again, written), static_cast<long>(written.size()));
            EXPECT_EQ(octets(again.certHash), octets(id.certHash));
        }
    }
}

TEST(ESSCertID, HashOnlyAndWithIssuerSerial)
{
    const std::string hash20 = "0414" + std::string(40, 'b');
    // The second length, 0x2e, is 46: 22 octets of hash and 24 of issuerSerial.
    for (const std::string& der : {"3016" + hash20, "302e" + hash20 + kIssuerSerial}) {
        ESSCertID id;
        Bytes b = unhex(der);
        ASSERT_EQ(readAll(id, b), static_cast<long>(b.size()));
        // The size is that of the hex text, not of the octets: the hash-only row has exactly 48
        // digits and the other one 96, so the comparison tells which row is running.
        EXPECT_EQ(id.issuerSerialPresent, der.size() > 48);
        EXPECT_EQ(encode(id), b);
    }
}

// Assigns twice to the same object, first from a source with policies and then from one without,
// to show that the presence flag and the policy list are handled separately.
TEST(SigningCertificate, AssignmentCopiesIdentifiersAndPoliciesWhenPresent)
{
    const std::string hash20 = "0414" + std::string(40, 'b');
    const std::string certs = "3030" "3016" + hash20 + "3016" + hash20;
    const std::string policies = "300a" "3008" "06062a0304050607";
    // 0x3e is 62: 50 octets for the two identifiers with their header and 12 for the policies.
    // Without the policies the length is 50, or 0x32, as used further down.
    Bytes withPolicies = unhex("303e" + certs + policies);
    SigningCertificate src;
    ASSERT_EQ(readAll(src, withPolicies), static_cast<long>(withPolicies.size()));
    ASSERT_TRUE(src.policiesPresent);

    SigningCertificate dst;
    dst = src;
    EXPECT_EQ(dst.certs.GetCount(), 2);
    EXPECT_TRUE(dst.policiesPresent);
    EXPECT_EQ(encode(dst), withPolicies);

    Bytes noPolicies = unhex("3032" + certs);
    SigningCertificate plain;
    ASSERT_EQ(readAll(plain, noPolicies), static_cast<long>(noPolicies.size()));
    // The target still holds a policy from the first assignment. Code that reads the list must
    // therefore look at policiesPresent first, as its count alone says nothing about the current
    // value.
    dst = plain;
    EXPECT_FALSE(dst.policiesPresent);
    EXPECT_EQ(dst.policies.GetCount(), 1);  // kept, not written
    EXPECT_EQ(encode(dst), noPolicies);
}

// The signing-certificate attribute of time-stamp tokens made by openssl ts,
// once with ESSCertID (SHA-1) and once with ESSCertIDv2 (SHA-256).
TEST(SigningCertificate, TimeStampTokensOfTheCommandLine)
{
    suitetest::ScratchDir dir;
    // The two sections differ only in ess_cert_id_alg, which decides the attribute the token
    // carries. The critical timeStamping usage is needed because openssl ts refuses a signer
    // certificate without it.
    suitetest::writeFile(dir.file("tsa.cnf"),
                         std::string("[req]\ndistinguished_name=dn\n[dn]\n[tsaext]\nbasicConstraints=CA:FALSE\n"
                                     "extendedKeyUsage=critical,timeStamping\n[tsa]\ndefault_tsa=v1\n"
                                     "[v1]\nserial=./serial\nsigner_cert=./tsa.crt\nsigner_key=./tsa.key\n"
                                     "signer_digest=sha256\ndefault_policy=1.2.3.4.1\ndigests=sha256\n"
                                     "ess_cert_id_alg=sha1\n"
                                     "[v2]\nserial=./serial\nsigner_cert=./tsa.crt\nsigner_key=./tsa.key\n"
                                     "signer_digest=sha256\ndefault_policy=1.2.3.4.1\ndigests=sha256\n"
                                     "ess_cert_id_alg=sha256\n"));
    // openssl ts takes the token serial number from this file, so it has to exist before the first
    // reply is made.
    suitetest::writeFile(dir.file("serial"), std::string("01\n"));
    suitetest::writeFile(dir.file("d"), std::string("data"));
    ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.crt "
                                    "-subj /CN=TSA/O=Test -days 10 -config tsa.cnf -extensions tsaext"));
    // One query serves both replies; -cert asks for the signer certificate to be included in the
    // token.
    ASSERT_TRUE(suitetest::run(dir, "openssl ts -query -data d -sha256 -cert -out q.tsq"));
    ASSERT_TRUE(suitetest::run(dir, "openssl ts -reply -config tsa.cnf -section v1 -queryfile q.tsq -out r1.tsr"));
    ASSERT_TRUE(suitetest::run(dir, "openssl ts -reply -config tsa.cnf -section v2 -queryfile q.tsq -out r2.tsr"));

    // The identifiers in the tokens hash the DER form of the certificate, so the PEM file is
    // converted before any digest is taken.
    Bytes certDer;
    {
        FILE* f = fopen(dir.file("tsa.crt").c_str(), "r");
        ASSERT_NE(f, nullptr);
        X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
        fclose(f);
        ASSERT_NE(x, nullptr);
        // A null pointer makes i2d_X509 allocate the buffer itself, which is why it is released
        // with OPENSSL_free after the copy.
        unsigned char* p = nullptr;
        const int n = i2d_X509(x, &p);
        certDer.assign(p, p + n);
        OPENSSL_free(p);
        X509_free(x);
    }

    for (int v = 1; v <= 2; ++v) {
        SCOPED_TRACE(v);
        Bytes resp = suitetest::readFile(dir.file("r" + std::to_string(v) + ".tsr"));
        // d2i_TS_RESP moves this pointer past what it read, so it gets a separate variable.
        const unsigned char* p = resp.data();
        TS_RESP* o = d2i_TS_RESP(nullptr, &p, static_cast<long>(resp.size()));
        ASSERT_NE(o, nullptr);
        // The token, signer info and attribute found from here on belong to the response, so
        // freeing the response at the end of the loop releases them too.
        PKCS7* token = TS_RESP_get_token(o);
        PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(token), 0);
        ASN1_TYPE* attr = PKCS7_get_signed_attribute(
            si, v == 1 ? NID_id_smime_aa_signingCertificate : NID_id_smime_aa_signingCertificateV2);
        ASSERT_NE(attr, nullptr);
        ASSERT_EQ(attr->type, V_ASN1_SEQUENCE);
        // For a SEQUENCE, libcrypto keeps the complete encoding with tag and length here, so the
        // octets can go to the reader as they are.
        const unsigned char* q = attr->value.sequence->data;
        Bytes value(q, q + attr->value.sequence->length);

        Bytes expectHash(v == 1 ? 20 : 32);
        if (v == 1)
            SHA1(certDer.data(), certDer.size(), expectHash.data());
        else
            SHA256(certDer.data(), certDer.size(), expectHash.data());

        if (v == 1) {
            SigningCertificate sc;
            ASSERT_EQ(readAll(sc, value), static_cast<long>(value.size()));
            // Must hold before the list is walked, as the head position is used without a further
            // test.
            ASSERT_EQ(sc.certs.GetCount(), 1);
            __ListPosition* pos = sc.certs.GetHeadPosition();
            ESSCertID* id = sc.certs.GetNext(pos);
            EXPECT_EQ(octets(id->certHash), expectHash);
            EXPECT_EQ(encode(sc), value);
        } else {
            SigningCertificateV2 sc;
            ASSERT_EQ(readAll(sc, value), static_cast<long>(value.size()));
            ASSERT_EQ(sc.certs.GetCount(), 1);
            __ListPosition* pos = sc.certs.GetHeadPosition();
            ESSCertIDV2* id = sc.certs.GetNext(pos);
            EXPECT_TRUE(id->hashAlgorithm.algorithm == OID_SHA256);
            EXPECT_EQ(octets(id->certHash), expectHash);
            SigningCertificateV2 copy;
            copy = sc;
            // The encoding is compared with that of the source and not with the token: a value
            // that leaves out the default algorithm is written longer than it was read, as
            // ReadTable shows.
            EXPECT_EQ(encode(copy).size(), encode(sc).size());
        }
        TS_RESP_free(o);
    }
}
