// SafeBag and CertBag: bags taken from `openssl pkcs12 -export` files read and
// write back byte for byte; the attribute operations and copy assignment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZirizException.h"
#include "asnoids.h"
#include "p12_testutil.h"
#include "p12bags.h"
#include "p12pbe.h"

using asnc::encode;
using asnc::encodeHex;
using asnc::hex;
using asnc::readFrom;
using asnc::toHex;
using p12t::bytesOf;

namespace {

// Exported files go through safeContentsOf, which turns their safes into plain octets; the
// round-trip test decodes those as bag lists, encodes them again and compares the octets. The
// remaining tests need no openssl file: bagWithValue gives them a small bag with a known encoding,
// and changes to its attribute set are judged against that encoding. Tests that read into or
// assign to a bag already holding attributes check that nothing of the old state survives.
const p12t::Providers kProviders;

// The SafeContents octets of every safe of the file, decrypted where needed.
std::vector<std::vector<char>> safeContentsOf(const p12t::ExportedFile& f, const std::wstring& password)
{
    std::vector<std::vector<char>> out;
    // GetNext returns the element at p and moves p on, which is why the loop header has no step of
    // its own.
    for (__ListPosition* p = f.safes.GetHeadPosition(); p;) {
        ContentInfo<ASNany>* ci = f.safes.GetNext(p);
        // A safe that fails to decode or decrypt is left out without an error; the round-trip test
        // notices it through its certificate and key counts.
        if (ci->contentType == OID_PKCS7_DATA) {
            ASNoctstr data(0);
            if (data.readAny(&ci->content.inner) == 1)
                out.push_back(bytesOf(data));
        } else if (ci->contentType == OID_PKCS7_ENCRYPTED_DATA) {
            EncryptedData ed;
            PfxDecryption dec;
            // The order matters: init needs the algorithm that readAny has just filled in.
            if (ed.readAny(&ci->content.inner) == 1 &&
                dec.init(ed.encryptedContentInfo.contentEncryptionAlgorithm, password) == 1) {
                // The pair holds a result code and a pointer to the plaintext; the pointer is used
                // only when the code is 1.
                auto r = dec.decryptBc(ed.encryptedContentInfo.encryptedContent);
                if (r.first == 1)
                    out.push_back(bytesOf(*r.second));
            }
        }
    }
    return out;
}

TEST(SafeBag, OpensslBagsRoundTrip)
{
    // NONE leaves both safes as plain data, so the first row never needs decryption; the other two
    // rows exercise the encrypted branch with the default and the legacy algorithms.
    for (const char* options : {"-keypbe NONE -certpbe NONE", "", "-legacy"}) {
        p12t::ExportedFile f;
        p12t::exportFile(options, "bagpass", f);
        ASSERT_TRUE(f.ok) << options;
        int certs = 0, keys = 0;
        for (const std::vector<char>& sc : safeContentsOf(f, L"bagpass")) {
            ASNsequenceList<SafeBag> bags;
            // readFrom returns the octets consumed, so equality with the full size also rules out
            // anything left over after the list.
            ASSERT_EQ(readFrom(bags, sc), static_cast<long>(sc.size())) << options;
            EXPECT_EQ(toHex(encode(bags)), toHex(sc)) << options;
            for (__ListPosition* p = bags.GetHeadPosition(); p;) {
                SafeBag* bag = bags.GetNext(p);
                EXPECT_TRUE(bag->bagAttributesPresent);
                std::string name, keyId;
                // Only a certificate bag may lack the name; for a key bag the text itself is
                // checked further down.
                EXPECT_TRUE(bag->getFriendlyNameAttribute(name) || bag->bagId == OID_PKCS12_CERT_BAG);
                EXPECT_TRUE(bag->getAttributeLocalKeyId(keyId));
                // openssl uses the SHA-1 fingerprint of the certificate as localKeyID, hence 20
                // octets.
                EXPECT_EQ(keyId.size(), 20u);
                if (bag->bagId == OID_PKCS12_CERT_BAG) {
                    CertBag cb;
                    ASSERT_EQ(cb.readAny(&bag->bagValue.inner), 1);
                    EXPECT_TRUE(cb.certId == OID_x509Certificate);
                    EXPECT_EQ(encodeHex(cb), encodeHex(bag->bagValue.inner));
                    // The value is the DER certificate: a SEQUENCE that fills it.
                    std::vector<char> cert = bytesOf(cb.certValue.inner);
                    ASNany any(TAG_ANY);
                    EXPECT_EQ(readFrom(any, cert), static_cast<long>(cert.size()));
                    ++certs;
                } else {
                    EXPECT_EQ(name, "friendly name");
                    ++keys;
                }
                SafeBag copy;
                copy = *bag;
                EXPECT_EQ(encodeHex(copy), encodeHex(*bag));
                EXPECT_EQ(copy.bagAttributesPresent, bag->bagAttributesPresent);
            }
        }
        // The counters run across all safes of the file, because openssl puts the certificate and
        // the key into separate ones.
        EXPECT_EQ(certs, 1) << options;
        EXPECT_EQ(keys, 1) << options;
    }
}

// Builds a complete bag without attributes, its value an OCTET STRING of AA BB. The read is
// checked with EXPECT because a fatal ASSERT is allowed only in functions returning void.
std::unique_ptr<SafeBag> bagWithValue()
{
    std::unique_ptr<SafeBag> bag(new SafeBag(0xA0));
    bag->bagId = OID_PKCS12_SECRET_BAG;
    EXPECT_GT(readFrom(bag->bagValue.inner, hex("04 02 AA BB")), 0);
    return bag;
}

TEST(SafeBag, AttributesAndTheirSet)
{
    auto bag = bagWithValue();
    const std::string bare = encodeHex(*bag);
    // The identifier takes 2 + 11 = 13 octets and the A0 wrapper 2 + 4 = 6, which gives the outer
    // length 19, or 13 in hex.
    EXPECT_EQ(bare, "30 13 06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 05 A0 04 04 02 AA BB");
    const unsigned char id1[] = {1, 2}, id2[] = {3};
    ASSERT_TRUE(bag->addLocalKeyIdAttribute(id1, 2));
    // The second add replaces the first: one attribute remains and it holds 03, not 01 02.
    ASSERT_TRUE(bag->addLocalKeyIdAttribute(id2, 1));
    EXPECT_EQ(bag->bagAttributes.GetCount(), 1);
    std::string got;
    ASSERT_TRUE(bag->getAttributeLocalKeyId(got));
    EXPECT_EQ(got, "\x03");
    ASSERT_TRUE(bag->addFriendlyNameAttribute("Kot", -1));
    EXPECT_TRUE(bag->isFriendlyNameAttributePresent());
    ASSERT_TRUE(bag->removeLocalKeyIdAttribute());
    EXPECT_FALSE(bag->isLocalKeyIdAttributePresent());
    // The friendly name is still there, so the flag stays set. Removing that last attribute clears
    // it, and the encoding then carries no empty SET and equals `bare` again.
    EXPECT_TRUE(bag->bagAttributesPresent);
    ASSERT_TRUE(bag->removeFriendlyNameAttribute());
    EXPECT_FALSE(bag->bagAttributesPresent);
    EXPECT_FALSE(bag->removeFriendlyNameAttribute());
    EXPECT_EQ(encodeHex(*bag), bare);

    // Raw values are appended, never merged.
    ASNany* a = new ASNany(TAG_ANY);
    ASNany* b = new ASNany(TAG_ANY);
    ASSERT_GT(readFrom(*a, hex("04 01 01")), 0);
    ASSERT_GT(readFrom(*b, hex("04 01 02")), 0);
    ASSERT_TRUE(bag->addAttribute(OID_localKeyID, a));
    ASSERT_TRUE(bag->addAttribute(OID_localKeyID, b));
    EXPECT_EQ(bag->bagAttributes.GetCount(), 2);
    try {
        // This ASNany was never read into, so it still has the placeholder tag and no element to
        // encode; adding it must throw.
        bag->addAttribute(OID_localKeyID, new ASNany(TAG_ANY));
        FAIL();
    } catch (const ZirizException& e) {
        // rfind with position 0 tests for a prefix, which leaves the rest of the message free to
        // change.
        EXPECT_EQ(std::string(e.what()).rfind("Assertion i->tag != TAG_ANY failed in libfmtasn/libasn/asnsetl:", 0),
                  0u)
            << e.what();
    }
    // The refused value must not have changed the set.
    EXPECT_EQ(bag->bagAttributes.GetCount(), 2);
}

TEST(SafeBag, ReadReplacesEarlierAttributes)
{
    auto bag = bagWithValue();
    const std::string bare = encodeHex(*bag);
    ASSERT_TRUE(bag->addFriendlyNameAttribute("stale", -1));
    // The encoding read here has no attributes, so the read itself has to drop the stale name and
    // reset the flag.
    ASSERT_GT(readFrom(*bag, hex(bare)), 0);
    EXPECT_FALSE(bag->bagAttributesPresent);
    EXPECT_EQ(bag->bagAttributes.GetCount(), 0);
    EXPECT_EQ(encodeHex(*bag), bare);

    auto src = bagWithValue();
    ASSERT_TRUE(src->addFriendlyNameAttribute("x", -1));
    SafeBag copy;
    // The target starts with an attribute the source lacks; assignment must replace the set, not
    // merge the two.
    ASSERT_TRUE(copy.addLocalKeyIdAttribute(reinterpret_cast<const unsigned char*>("k"), 1));
    copy = *src;
    EXPECT_EQ(encodeHex(copy), encodeHex(*src));
    EXPECT_FALSE(copy.isLocalKeyIdAttributePresent());
}

TEST(SafeBag, MalformedEncodings)
{
    // The outer lengths fit their contents (0D, 15 and 11 hex for 13, 21 and 17 octets), so a row
    // is refused for its structure and not for being cut short.
    const char* rows[] = {
        // bagId only
        "30 0D 06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 05",
        // attributes not a SET
        "30 15 06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 05 A0 04 04 02 AA BB 05 00",
        // bagValue not explicitly tagged
        "30 11 06 0B 2A 86 48 86 F7 0D 01 0C 0A 01 05 04 02 AA BB",
    };
    for (const char* h : rows) {
        SafeBag bag;
        EXPECT_LE(readFrom(bag, hex(h)), 0) << h;
    }
    CertBag cb;
    // Here too the length is right (0C for 2 + 10 octets); what the CertBag lacks is its value.
    EXPECT_LE(readFrom(cb, hex("30 0C 06 0A 2A 86 48 86 F7 0D 01 09 16 01")), 0);
    SafeBag empty;
    SafeBag target;
    // A bag that was never filled cannot be assigned from; the failure arrives as std::bad_alloc
    // although memory is not short.
    EXPECT_THROW(target = empty, std::bad_alloc);
}

}  // namespace
