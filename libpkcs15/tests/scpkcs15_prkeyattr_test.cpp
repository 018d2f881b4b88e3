// Key entries: dates, the public key kept with a private key, what the
// identifiers tell of it, generic ids, refused writes, DSA and EC values
// answered from the entry or a key file, software DSA and ECDSA, and the
// facts of public-key entries, against keys and hashes made by openssl.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libx509/dhparam.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "pkcs15_dirfile_util.h"
#include "pkcs15_testutil.h"
#include "LvRbgHashIso18031.h"
#include "libfmtasn/libx509/dsapukey.h"
#include "asnpkcs15dirrecord.h"
#include "scpkcs15app.h"
#include "scpkcs15dsakeyobject.h"
#include "scpkcs15objectlist.h"
#include "scpkcs15rsapubkeyobject.h"

namespace {

using p15dir::Bytes;
using p15dir::cat;
using p15dir::hex;
using p15dir::Ids;
using p15dir::tlv;

// Expected key hashes in these tests are made here: over the modulus for RSA, over X for an EC
// point and over y for DSA. The 20 octets are the fixed SHA-1 digest length, so d must have its
// full size before the call.
Bytes sha1(const Bytes& b)
{
    Bytes d(20);
    SHA1(b.data(), b.size(), d.data());
    return d;
}

// The result is the shortest big-endian form, with no leading zero octet, and is empty when the
// key has no such parameter. A DER INTEGER may need a zero in front, so use derInteger wherever
// the number goes into a record.
Bytes bnBytes(EVP_PKEY* k, const char* name)
{
    // The null start makes EVP_PKEY_get_bn_param allocate the number, which then has to be freed
    // here.
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(k, name, &bn) != 1)
        return {};
    Bytes out(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_free(bn);
    return out;
}

// Returns null when the file cannot be opened or holds no private key. The caller owns the key it
// gets.
EVP_PKEY* readPem(const std::string& file)
{
    FILE* f = std::fopen(file.c_str(), "r");
    if (f == nullptr)
        return nullptr;
    EVP_PKEY* k = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return k;
}

// Keys made once for the program: RSA, EC P-256 and DSA.
struct Keys {
    // The directory lives as long as the keys because the signature test passes ec.pem and dsa.pem
    // to openssl again and puts its own files beside them.
    suitetest::ScratchDir dir;
    // The three pointers stay null and the octet strings empty when a command fails, so a test has
    // to assert on what it needs before using it.
    EVP_PKEY* rsa = nullptr;
    EVP_PKEY* ec = nullptr;
    EVP_PKEY* dsa = nullptr;
    Bytes rsaPub;  // RSAPublicKey
    Bytes ecPoint; // uncompressed point
    Bytes ecCompressed;
    Keys()
    {
        // The commands are joined with && so that the first failure fails the whole run. dsap.pem
        // has to be made before dsa.pem, which takes its domain parameters from it.
        const std::string gen =
            "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa.pem && "
            "openssl rsa -in rsa.pem -RSAPublicKey_out -outform DER -out rsapub.der && "
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem && "
            "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out dsap.pem && "
            "openssl genpkey -paramfile dsap.pem -out dsa.pem";
        if (!suitetest::run(dir, gen))
            return;
        rsa = readPem(dir.file("rsa.pem"));
        ec = readPem(dir.file("ec.pem"));
        dsa = readPem(dir.file("dsa.pem"));
        rsaPub = suitetest::readFile(dir.file("rsapub.der"));
        // The first call has no buffer and only reports the length, and the second fills the
        // buffer. An uncompressed P-256 point takes 1 + 32 + 32 = 65 octets.
        size_t n = 0;
        EVP_PKEY_get_octet_string_param(ec, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &n);
        ecPoint.resize(n);
        EVP_PKEY_get_octet_string_param(ec, OSSL_PKEY_PARAM_PUB_KEY, ecPoint.data(), n, &n);
        // The same point compressed: 02 or 03 by the parity of Y.
        ecCompressed.assign(ecPoint.begin(), ecPoint.begin() + 33);
        // Y is big-endian, so its parity sits in the last octet of the point: a Y ending in 7B
        // gives 03, one ending in 7A gives 02.
        ecCompressed[0] = static_cast<unsigned char>(0x02 | (ecPoint.back() & 1));
    }
};

// The static is built on the first call, so openssl runs only when a test first asks for a key,
// and later tests get the same keys. The reference is const because the tests share them.
const Keys& keys()
{
    static Keys k;
    return k;
}

// A DER INTEGER of a non-negative big-endian number.
Bytes derInteger(Bytes v)
{
    // A set top bit would make the INTEGER negative. C3 becomes 02 02 00 C3, and an empty number
    // becomes 02 01 00. Zero octets already in front are kept.
    if (v.empty() || (v[0] & 0x80) != 0)
        v.insert(v.begin(), 0x00);
    return tlv(0x02, v);
}

// The common parts of an entry of `kind` (tag 30 RSA, A0 EC, A1 DH, A2 DSA)
// with the type attributes given.
Bytes keyEntry(unsigned char tag, const Bytes& keyAttributes, const Bytes& typeAttributes)
{
    // The parts come in the order the decoder expects: the label, the common key attributes, then
    // the type attributes under [1]. There is no [0] part for subclass attributes, so one in a
    // written file comes from a write made by the test.
    return tlv(tag, cat({tlv(0x30, tlv(0x0C, p15dir::text("Key"))), tlv(0x30, keyAttributes),
                         tlv(0xA1, tlv(0x30, typeAttributes))}));
}

// The path names the file 3F00/5015/4B01, where the tests with a fake card put the key. It has to
// stay above kRsaEntry, because these constants are initialised in the order of their definitions.
const Bytes kPath = tlv(0x30, tlv(0x04, hex("3F0050154B01")));
// 04 01 45 is the iD 45, and 03 02 06 C0 a BIT STRING with six unused bits and its first two bits
// set. 02 02 04 00 is the modulus length, 1024. Several tests compare a written file with these
// octets to show that nothing was left behind.
const Bytes kRsaEntry = keyEntry(0x30, hex("040145030206C0"), cat({kPath, hex("02020400")}));

// A private-key list read from one record, with the handle of its first entry. The handle belongs
// to this list and is null when the record gave no entry. Without a card, only what the record
// holds or what follows from it can be answered.
struct Entry {
    SCPkcs15PrivateKeyList list;
    void* h = nullptr;
    explicit Entry(const Bytes& record, SCCard* card = nullptr) : list(card)
    {
        const std::vector<unsigned short> prkdf = {0x3F00, 0x5015, 0x4402};
        // The checks are EXPECT because the ASSERT macros return from the function, which a
        // constructor does not allow. A test that cannot go on without an entry asserts on h
        // itself.
        EXPECT_TRUE(list.SetPath(prkdf.data(), 3, 0, 0));
        // The count read must equal the record's size, so building an Entry also checks that the
        // decoder took in the whole record.
        EXPECT_EQ(p15dir::readInto(list, record), static_cast<long>(record.size()));
        auto all = p15dir::handles(list);
        if (!all.empty())
            h = all[0];
    }
    long get(SCPkcs15ObjectAttribute& a) { return list.GetObjectAttribute(h, &a); }
    long set(const SCPkcs15ObjectAttribute& a) { return list.SetObjectAttribute(&a, h); }
    // An attribute that cannot be read comes back as empty octets, so a test that expects a
    // certain error has to pass result and compare the code.
    Bytes value(SCPkcs15AttributeType t, long* result = nullptr)
    {
        SCPkcs15ObjectAttribute a(t);
        const long r = get(a);
        if (result != nullptr)
            *result = r;
        return r == 0 ? Bytes(a.GetData(), a.GetData() + a.GetLength()) : Bytes();
    }
    // The octets go in unchecked, so a test can offer malformed DER and see the list refuse it.
    // Empty data is how the tests remove a stored value.
    long setDer(SCPkcs15AttributeType t, const Bytes& der)
    {
        SCPkcs15ObjectAttribute a(t);
        EXPECT_TRUE(a.SetData(der.data(), static_cast<unsigned int>(der.size())));
        return set(a);
    }
};

// The start date comes from the record, the end date from a write. The refused write follows the
// good one, so reading the date after the loop also shows that a refusal leaves the stored date as
// it was.
TEST(PrivateKeyDates, ReadWrittenAndEncodedAsGeneralizedTime)
{
    // startDate 2024-01-02 03:04:05Z after the key reference.
    const Bytes keyAttributes = cat({hex("040145030206C0"), tlv(0x18, p15dir::text("20240102030405Z"))});
    Entry e(keyEntry(0x30, keyAttributes, cat({kPath, hex("02020400")})));
    SCPkcs15ObjectAttribute start(SC_ATTR_KEY_START_DATE);
    ASSERT_EQ(e.get(start), 0);
    int y, mo, d, h, mi, s, f;
    ASSERT_TRUE(start.GetDate(&y, &mo, &d, &h, &mi, &s, &f));
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2024, 1, 2, 3, 4, 5}));
    SCPkcs15ObjectAttribute end(SC_ATTR_KEY_END_DATE);
    // The record has only a start date, and the missing end date must be reported as missing, not
    // answered with some default.
    EXPECT_EQ(e.get(end), SC_E_PKCS15_ATTR_NOT_FOUND);

    // The year 2051 lies beyond 1950 to 2049, the range X.509 gives to the two-digit years of
    // UTCTime, so it needs the four digits of GeneralizedTime.
    const struct {
        const char* name;
        int y, mo, d, h, mi, s;
        long result;
    } cases[] = {
        {"after 2049", 2051, 12, 31, 23, 59, 58, 0},
        {"day not in month", 2030, 2, 30, 0, 0, 0, SC_E_PKCS15_INVALID_ATTR_VALUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15ObjectAttribute w(SC_ATTR_KEY_END_DATE);
        // The expected result also picks the way the date is set. The failing branch uses a fixed
        // text for 30 February 2030 and ignores the numbers in the row, so another bad date would
        // need its own text here.
        if (c.result == 0) {
            ASSERT_TRUE(w.SetDate(c.y, c.mo, c.d, c.h, c.mi, c.s, -1));
        } else {
            // A date the attribute cannot give.
            ASSERT_TRUE(w.SetData(reinterpret_cast<const unsigned char*>("20300230000000"), 14));
        }
        EXPECT_EQ(e.set(w), c.result);
    }
    SCPkcs15ObjectAttribute back(SC_ATTR_KEY_END_DATE);
    ASSERT_EQ(e.get(back), 0);
    ASSERT_TRUE(back.GetDate(&y, &mo, &d, &h, &mi, &s, &f));
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2051, 12, 31, 23, 59, 58}));
    // endDate is [0] of GeneralizedTime text; the file reads back the same.
    const Bytes file = p15dir::writeOf(e.list);
    // The expected element is 80 0F followed by the 15 characters. Tag 80 replaces the usual 18 of
    // GeneralizedTime, which is what sets the end date apart from the start date.
    EXPECT_NE(suitetest::hexOf(file).find(suitetest::hexOf(tlv(0x80, p15dir::text("20511231235958Z")))),
              std::string::npos);
    p15dir::expectOpensslWalksToTheEnd(file);
    Entry again(file);
    SCPkcs15ObjectAttribute reread(SC_ATTR_KEY_END_DATE);
    EXPECT_EQ(again.get(reread), 0);
}

// The public key kept with a private key (idType 9999): written, read back
// unchanged, its facts derived, and removed again.
TEST(PrivateKeyIdentifiers, PublicKeyKeptWithTheKey)
{
    // An empty key here means that openssl did not make the keys, and the comparisons below would
    // then say nothing.
    ASSERT_FALSE(keys().rsaPub.empty());
    Entry e(kRsaEntry);
    const Bytes n = bnBytes(keys().rsa, "n");
    // The entry is an RSA one, so an OCTET STRING, the form in which an EC point is stored, is
    // refused although its DER is well formed.
    EXPECT_EQ(e.setDer(SC_ATTR_PRKEY_PUBLIC_KEY_DER, hex("0401AA")), SC_E_PKCS15_INVALID_ATTR_VALUE);
    ASSERT_EQ(e.setDer(SC_ATTR_PRKEY_PUBLIC_KEY_DER, keys().rsaPub), 0);
    EXPECT_EQ(e.value(SC_ATTR_PRKEY_PUBLIC_KEY_DER), keys().rsaPub);
    // The generic id has to lead to the same stored key as the private-key id above.
    EXPECT_EQ(e.value(SC_ATTR_ANY_PUBLIC_KEY), keys().rsaPub);
    // The modulus has a leading zero octet in its DER: the hash leaves it out.
    EXPECT_EQ(e.value(SC_ATTR_PRKEY_PUBLIC_KEY_HASH), sha1(n));
    EXPECT_EQ(e.value(SC_ATTR_ANY_PUBLIC_KEY_HASH), sha1(n));
    // This copy is taken while the entry holds the key and no hash. The steps below change the
    // entry, and the copy is what gets read again at the end.
    const Bytes withKey = p15dir::writeOf(e.list);
    p15dir::expectOpensslWalksToTheEnd(withKey);
    // A stored hash (idType 4) wins over the derived one.
    const Bytes stored(20, 0x5C);
    // Twenty octets of 5C have the length of a SHA-1 hash but differ from the derived one, so the
    // next read shows which of the two was answered.
    ASSERT_EQ(e.setDer(SC_ATTR_PRKEY_PUBLIC_KEY_HASH, stored), 0);
    EXPECT_EQ(e.value(SC_ATTR_PRKEY_PUBLIC_KEY_HASH), stored);
    // Empty data removes the stored hash only. The key is still there, so the hash is derived from
    // it again.
    ASSERT_EQ(e.setDer(SC_ATTR_PRKEY_PUBLIC_KEY_HASH, Bytes()), 0);
    EXPECT_EQ(e.value(SC_ATTR_PRKEY_PUBLIC_KEY_HASH), sha1(n));
    // Removing the last identifier leaves the subclass attributes out.
    ASSERT_EQ(e.setDer(SC_ATTR_PRKEY_PUBLIC_KEY_DER, Bytes()), 0);
    long r = 0;
    e.value(SC_ATTR_PRKEY_KEY_IDENTIFIERS, &r);
    EXPECT_EQ(r, SC_E_PKCS15_ATTR_NOT_FOUND);
    // Equality with the first record, octet for octet, shows that no empty [0] part stays in the
    // file once the identifiers are gone.
    EXPECT_EQ(p15dir::writeOf(e.list), kRsaEntry);
    // Re-read, the file written with the key answers the same.
    Entry reread(withKey);
    EXPECT_EQ(reread.value(SC_ATTR_PRKEY_PUBLIC_KEY_DER), keys().rsaPub);
}

// What each form of stored public key tells, by key kind.
TEST(PrivateKeyIdentifiers, FactsByKindOfStoredKey)
{
    const Keys& k = keys();
    ASSERT_FALSE(k.ecPoint.empty());
    const Bytes n = bnBytes(k.rsa, "n");
    const Bytes e = bnBytes(k.rsa, "e");
    Bytes yBytes = bnBytes(k.dsa, "pub");
    // An uncompressed point is 04, X, Y, so octets 1 to 32 are X. The hash of an EC key covers X
    // alone, which is why the compressed and uncompressed forms of a point must give the same
    // hash.
    const Bytes x(k.ecPoint.begin() + 1, k.ecPoint.begin() + 33);
    Bytes evenPoint = k.ecPoint;
    // An uncompressed point has one form octet and two coordinates of equal size, so its length is
    // odd. With 64 octets it cannot be split into X and Y.
    evenPoint.pop_back();
    // y with leading zero octets in its INTEGER.
    Bytes padded = yBytes;
    // The hash has to skip the zero octets and equal that of the plain y, while a request for the
    // key itself returns the INTEGER with them, just as stored.
    padded.insert(padded.begin(), {0x00, 0x00});
    // Three outcomes are kept apart: a fact the stored key gives, a private part that no public
    // key can give (unextractable), and a stored value that does not fit the kind of key (not
    // found). Kind -1 leaves the kind open, and the value's own form then decides how it is read.
    const struct {
        const char* name;
        int kind;
        Bytes stored;
        SCPkcs15AttributeType id;
        long result;
        Bytes expect;
    } cases[] = {
        {"RSA hash", ASNPkcs15PrivateKeyType::RSA, k.rsaPub, SC_ATTR_PRKEY_PUBLIC_KEY_HASH, 0, sha1(n)},
        {"RSA modulus", ASNPkcs15PrivateKeyType::RSA, k.rsaPub, SC_ATTR_RSA_PRKEY_MODULUS, 0, n},
        {"RSA exponent", ASNPkcs15PrivateKeyType::RSA, k.rsaPub, SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, 0, e},
        {"RSA private part", ASNPkcs15PrivateKeyType::RSA, k.rsaPub, SC_ATTR_RSA_PRKEY_PRIME1,
         SC_E_PKCS15_ATTR_UNEXTRACTABLE, {}},
        {"RSA key, not an RSAPublicKey", ASNPkcs15PrivateKeyType::RSA, tlv(0x04, k.ecPoint),
         SC_ATTR_PRKEY_PUBLIC_KEY_HASH, SC_E_PKCS15_ATTR_NOT_FOUND, {}},
        {"EC uncompressed", ASNPkcs15PrivateKeyType::EC, tlv(0x04, k.ecPoint), SC_ATTR_PRKEY_PUBLIC_KEY_HASH, 0,
         sha1(x)},
        {"EC compressed", ASNPkcs15PrivateKeyType::EC, tlv(0x04, k.ecCompressed), SC_ATTR_PRKEY_PUBLIC_KEY_HASH, 0,
         sha1(x)},
        {"EC uncompressed of even length", ASNPkcs15PrivateKeyType::EC, tlv(0x04, evenPoint),
         SC_ATTR_PRKEY_PUBLIC_KEY_HASH, SC_E_PKCS15_ATTR_NOT_FOUND, {}},
        {"EC point of no form", ASNPkcs15PrivateKeyType::EC, tlv(0x04, hex("0100")), SC_ATTR_PRKEY_PUBLIC_KEY_HASH,
         SC_E_PKCS15_ATTR_NOT_FOUND, {}},
        {"EC private value", ASNPkcs15PrivateKeyType::EC, tlv(0x04, k.ecPoint), SC_ATTR_PRKEY_VALUE,
         SC_E_PKCS15_ATTR_UNEXTRACTABLE, {}},
        {"unknown kind, EC point", -1, tlv(0x04, k.ecPoint), SC_ATTR_PRKEY_PUBLIC_KEY_HASH, 0, sha1(x)},
        {"unknown kind, RSA", -1, k.rsaPub, SC_ATTR_RSA_PRKEY_MODULUS, 0, n},
        {"DSA y with zero octets", ASNPkcs15PrivateKeyType::DSA, tlv(0x02, padded), SC_ATTR_PRKEY_PUBLIC_KEY_HASH, 0,
         sha1(yBytes)},
        {"DSA, the key as stored", ASNPkcs15PrivateKeyType::DSA, tlv(0x02, padded), SC_ATTR_PRKEY_PUBLIC_KEY, 0,
         tlv(0x02, padded)},
        {"DSA, not an INTEGER", ASNPkcs15PrivateKeyType::DSA, tlv(0x04, k.ecPoint), SC_ATTR_PRKEY_PUBLIC_KEY_HASH,
         SC_E_PKCS15_ATTR_NOT_FOUND, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The attributes are built by hand and passed to a static method, so neither a list nor a
        // card takes part and the answer can only come from the stored identifier.
        ASNPkcs15CommonPrivateKeyAttributes attrs;
        ASNany value(TAG_ANY);
        ASSERT_GT(p15test::readHex(value, suitetest::hexOf(c.stored)), 0);
        ASSERT_EQ(attrs.keyIdentifiers.AddKeyIdentifier(ASNPkcs15KeyIdentifier::publicKeyValue, value), 1);
        // The identifiers are optional, and their presence is marked by hand here because no
        // record was decoded.
        attrs.setWasKeyIdentifiers(true);
        SCPkcs15ObjectAttribute a(c.id);
        EXPECT_EQ(SCPkcs15PrivateKeyList::ReadPublicKeyInfoFromIdentifiers(c.kind, &attrs, &a), c.result);
        if (c.result == 0) {
            EXPECT_EQ(Bytes(a.GetData(), a.GetData() + a.GetLength()), c.expect);
        }
    }
    SCPkcs15ObjectAttribute a(SC_ATTR_PRKEY_PUBLIC_KEY_HASH);
    ASNPkcs15CommonPrivateKeyAttributes none;
    // With no identifiers at all the answer is the plain not-found code.
    EXPECT_EQ(SCPkcs15PrivateKeyList::ReadPublicKeyInfoFromIdentifiers(0, &none, &a), SC_E_PKCS15_ATTR_NOT_FOUND);
}

TEST(PrivateKeyAttributes, GenericIdsAndRefusedWrites)
{
    // The three entries differ in kind and in iD (45, 46 and 47), so an answer taken from the
    // wrong entry would show.
    const Bytes ecEntry = keyEntry(0xA0, hex("040146030206C0"), cat({kPath}));
    const Bytes dhEntry = keyEntry(0xA1, hex("040147030206C0"), cat({kPath}));
    Entry rsa(kRsaEntry), ec(ecEntry), dh(dhEntry);
    // Generic ids resolve by this list's table.
    EXPECT_EQ(rsa.value(SC_ATTR_ANY_ID), hex("45"));
    // A generic id has FF in its top octet and is turned into the list's own id, or into an error
    // if the table has no such number. An id of another form, as in the last row, comes back
    // unchanged. The type and the error share one result.
    struct {
        SCPkcs15AttributeType id;
        long result;
    } lookups[] = {
        {0xFF000001, SC_ATTR_KEY_ID},           {0xFF000002, SC_ATTR_PRKEY_VALUE},
        {0xFF000007, SC_ATTR_PRKEY_FLAGS},      {0xFF000016, SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT},
        {0xFF00002B, SC_ATTR_DSA_PRKEY_BASE},   {0xFF000081, SC_ATTR_PRKEY_PUBLIC_KEY},
        {0xFF000000, SC_E_PKCS15_INVALID_ATTR}, {0xFF000004, SC_E_PKCS15_INVALID_ATTR},
        {0xFF000017, SC_E_PKCS15_INVALID_ATTR}, {0xFF00002C, SC_E_PKCS15_INVALID_ATTR},
        {0x1010103, 0x1010103},
    };
    for (const auto& l : lookups) {
        SCOPED_TRACE(l.id);
        EXPECT_EQ(SCPkcs15PrivateKeyList::GetObjectSpecificAttributeType(l.id), l.result);
    }
    long r = 0;
    rsa.value(0xFF000004, &r);
    EXPECT_EQ(r, SC_E_PKCS15_INVALID_ATTR);
    // An id that belongs to no known class is refused as invalid, which is a different answer from
    // not found.
    rsa.value(0x6, &r);
    EXPECT_EQ(r, SC_E_PKCS15_INVALID_ATTR);

    const Bytes p = hex("00C3");
    // The refusals differ by cause: an RSA modulus is read only, a DSA-class id written to an EC
    // key meets an unsupported key, and the rest are attributes that cannot be written. The row
    // with the generic modulus id shows that ids are resolved before the refusal is chosen.
    const struct {
        const char* name;
        Entry* entry;
        SCPkcs15AttributeType id;
        long result;
    } writes[] = {
        {"RSA modulus", &rsa, SC_ATTR_RSA_PRKEY_MODULUS, SC_E_PKCS15_ATTRIBUTE_READ_ONLY},
        {"RSA modulus by generic id", &rsa, SC_ATTR_ANY_MODULUS, SC_E_PKCS15_ATTRIBUTE_READ_ONLY},
        {"EC p", &ec, SC_ATTR_DSA_PRKEY_PRIME, SC_E_PKCS15_KEY_UNSUPPORTED},
        {"key value", &rsa, SC_ATTR_PRKEY_VALUE, SC_E_PKCS15_UNSUPPORTED_ATTR},
        {"public key", &rsa, SC_ATTR_PRKEY_PUBLIC_KEY, SC_E_PKCS15_UNSUPPORTED_ATTR},
        {"generic public key", &rsa, SC_ATTR_ANY_PUBLIC_KEY, SC_E_PKCS15_UNSUPPORTED_ATTR},
        {"unknown common key id", &rsa, 0x108, SC_E_PKCS15_UNSUPPORTED_ATTR},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.entry->setDer(w.id, p), w.result);
    }
    // None of the refused writes may leave a trace, so the RSA entry must still encode to its
    // first octets.
    EXPECT_EQ(p15dir::writeOf(rsa.list), kRsaEntry);

    // DH and KEA keys answer their common attributes, nothing of their type.
    EXPECT_EQ(dh.value(SC_ATTR_KEY_ID), hex("47"));
    // A DH entry has the same common attributes as the others, so its iD is answered, but an id
    // from another type's attributes has to end in not found.
    for (SCPkcs15AttributeType id : {SC_ATTR_DSA_PRKEY_PRIME, SC_ATTR_PRKEY_EC_PARAMS, SC_ATTR_RSA_PRKEY_MODULUS}) {
        SCOPED_TRACE(id);
        dh.value(id, &r);
        EXPECT_EQ(r, SC_E_PKCS15_ATTR_NOT_FOUND);
    }
    // EC keys without stored flags have no derived ones.
    ec.value(SC_ATTR_KEY_ACCESS_FLAGS, &r);
    EXPECT_NE(r, 0);
    // The address of a local variable is no handle of this list, and the lookup has to say so with
    // an error code.
    int foreign = 0;
    SCPkcs15ObjectAttribute a(SC_ATTR_KEY_ID);
    EXPECT_EQ(rsa.list.GetObjectAttribute(&foreign, &a), SC_E_PKCS15_INVALID_HANDLE);

    // A subject written, read back, and removed with empty data.
    const Bytes name = hex("300F310D300B06035504030C044B657931");
    ASSERT_EQ(rsa.setDer(SC_ATTR_PRKEY_SUBJECT, name), 0);
    EXPECT_EQ(rsa.value(SC_ATTR_ANY_SUBJECT), name);
    // 30 03 announces three octets of content and has none, so the write is refused. The file
    // written next must still be well formed.
    EXPECT_EQ(rsa.setDer(SC_ATTR_PRKEY_SUBJECT, hex("3003")), SC_E_PKCS15_INVALID_ATTR_VALUE);
    p15dir::expectOpensslWalksToTheEnd(p15dir::writeOf(rsa.list));
    ASSERT_EQ(rsa.setDer(SC_ATTR_PRKEY_SUBJECT, Bytes()), 0);
    EXPECT_EQ(p15dir::writeOf(rsa.list), kRsaEntry);
}

// A DSA key held in the entry with explicit domain parameters: the
// parameters, the key length and the public value g^x mod p equal openssl's.
TEST(PrivateKeyValues, DsaKeyInTheEntry)
{
    // Each case holds the same key with the same parameters. What changes is where x is kept and
    // which attributes the entry stores about it.
    const Keys& k = keys();
    ASSERT_NE(k.dsa, nullptr);
    // These minimal forms are what the list must return for p, q and g, without the zero octet
    // that their INTEGERs may carry.
    const Bytes p = bnBytes(k.dsa, "p"), q = bnBytes(k.dsa, "q"), g = bnBytes(k.dsa, "g");
    const Bytes x = bnBytes(k.dsa, "priv"), y = bnBytes(k.dsa, "pub");
    // X9.42 parameters { p, g, q }.
    const Bytes params = tlv(0x30, cat({derInteger(p), derInteger(g), derInteger(q)}));
    // keyInfo paramsAndOps { parameters, supportedOperations }.
    const Bytes keyInfo = tlv(0x30, cat({params, hex("030201C0")}));
    // The direct value [0] holds the INTEGER x; a key file the INTEGER alone.
    Bytes direct = derInteger(x);
    // Only the tag octet changes. The length and the content stay, with the zero octet in front if
    // x has its top bit set.
    direct[0] = 0x80;
    const Bytes ids = hex("040148030206C0");
    // 03 02 06 40 sets bit 1 alone, which as a number is 2, the flag value that the software-key
    // cases expect.
    const Bytes extractable = hex("03020640");
    // A BOOLEAN FALSE, which marks the key as not native to the card. When it is left out, the key
    // counts as native.
    const Bytes nativeFalse = hex("010100");
    // For a key in a card file, x is given only if the entry itself stores the extractable flag.
    // The last case has the derived flag 2 and is still refused. The 13 of a native key is 1 + 4 +
    // 8, that is bits 0, 2 and 3, without the extractable bit 1.
    const struct {
        const char* name;
        Bytes keyAttributes;
        bool inFile;
        long valueResult;
        std::uint32_t accessFlags;
    } cases[] = {
        {"in the entry", ids, false, 0, 2},
        {"card file, native by default", ids, true, SC_E_PKCS15_ATTR_UNEXTRACTABLE, 13},
        {"card file, software key, extractable", cat({ids, nativeFalse, extractable}), true, 0, 2},
        {"card file, software key, flags not stored", cat({ids, nativeFalse}), true,
         SC_E_PKCS15_ATTR_UNEXTRACTABLE, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p15test::FakeCard card;
        card.addDir({0x3F00, 0x5015});
        // The key file is there in all cases, also when the entry holds x itself and has no path
        // to it.
        card.addFile({0x3F00, 0x5015, 0x4B01}, derInteger(x));
        Entry e(keyEntry(0xA2, c.keyAttributes, cat({c.inFile ? kPath : direct, keyInfo})), &card);
        ASSERT_NE(e.h, nullptr);
        EXPECT_EQ(e.list.GetObjectType(e.h), SC_OBJ_PRIVATE_DSA_KEY);
        EXPECT_EQ(e.value(SC_ATTR_DSA_PRKEY_PRIME), p);
        EXPECT_EQ(e.value(SC_ATTR_ANY_SUBPRIME), q);
        EXPECT_EQ(e.value(SC_ATTR_DSA_PRKEY_BASE), g);
        EXPECT_EQ(e.value(SC_ATTR_PRKEY_EC_PARAMS), params);
        // The entry stores no public key, so y has to be computed from x and the parameters. It is
        // answered in each case, even where x itself is refused below.
        EXPECT_EQ(e.value(SC_ATTR_PRKEY_PUBLIC_KEY), derInteger(y));
        EXPECT_EQ(e.value(SC_ATTR_PRKEY_PUBLIC_KEY_HASH), sha1(y));
        long r = 0;
        const Bytes value = e.value(SC_ATTR_PRKEY_VALUE, &r);
        EXPECT_EQ(r, c.valueResult);
        if (r == 0) {
            EXPECT_EQ(value, derInteger(x));
        }
        // Derived access flags are the DSA reader's; the entry answers only
        // flags it stores.
        SCPkcs15ObjectAttribute flags(SC_ATTR_KEY_ACCESS_FLAGS);
        // Only the third case stores flags, and it is the only one with both a readable value and
        // a key file. A new case has to keep to this relation or change the expectation.
        EXPECT_EQ(e.get(flags), c.valueResult == 0 && c.inFile ? 0 : SC_E_PKCS15_ATTR_NOT_FOUND);
        // The same attribute object is used again, now asked of the DSA reader directly, which
        // derives flags where none are stored.
        ASSERT_EQ(e.list.GetPrivateDsaKeyAttribute(e.h, &flags), 0);
        std::uint32_t v = 0, m = 0;
        ASSERT_TRUE(flags.GetFlags(&v, &m));
        EXPECT_EQ(v, c.accessFlags);
        SCPkcs15ObjectAttribute bits(SC_ATTR_PRKEY_LENGTH);
        ASSERT_EQ(e.get(bits), 0);
        std::uint32_t n = 0;
        ASSERT_TRUE(bits.GetInteger(&n));
        // A random private value may be octets shorter than the subprime,
        // which bounds the key's length.
        EXPECT_GE(n, 8 * (x.size() - 1));
        EXPECT_LE(n, 8 * q.size());
    }
}

// Software signatures of a hash with DSA and EC values, both ways against
// openssl: ours verify there, theirs verify here, a changed hash does not.
TEST(DsaFamilySignatures, HashSignaturesAgainstOpenssl)
{
    const Keys& k = keys();
    ASSERT_NE(k.dsa, nullptr);
    ASSERT_NE(k.ec, nullptr);
    const Bytes p = bnBytes(k.dsa, "p"), q = bnBytes(k.dsa, "q"), g = bnBytes(k.dsa, "g");
    // prime256v1 is another name for P-256. The DER written here serves as the EC domain
    // parameters, in the place where the DSA case has its p, g and q.
    ASSERT_TRUE(suitetest::run(k.dir, "openssl ecparam -name prime256v1 -outform DER -out ecp.der"));
    const Bytes hash = sha1(p15dir::text("message to sign"));
    // The signing calls need a value of 32 octets, and this one is the SHA-256 of the SHA-1 hash
    // above. Both sides treat it as a finished hash, so nothing hashes it again.
    Bytes hash32(32);
    SHA256(hash.data(), hash.size(), hash32.data());
    // The two kinds differ in form as well as in numbers: the DSA public value is an INTEGER and
    // the EC one an OCTET STRING with the point. The DSA parameters go in the order p, g, q.
    struct Case {
        const char* name;
        SCPkcs15KeyObject::KeyType type;
        Bytes params, x, publicValue;
        std::string pem;
    } cases[] = {
        {"DSA", SCPkcs15KeyObject::KEY_TYPE_DSA, tlv(0x30, cat({derInteger(p), derInteger(g), derInteger(q)})),
         bnBytes(k.dsa, "priv"), derInteger(bnBytes(k.dsa, "pub")), "dsa.pem"},
        {"EC P-256", SCPkcs15KeyObject::KEY_TYPE_EC, suitetest::readFile(k.dir.file("ecp.der")),
         bnBytes(k.ec, "priv"), tlv(0x04, k.ecPoint), "ec.pem"},
    };
    // Signing draws random numbers from this generator, so it is set up before the first
    // signature. Only the first three seed octets are given, and the language sets the other 29 to
    // zero.
    LvRbgHashIso18031 rng;
    const unsigned char seed[32] = {1, 2, 3};
    rng.init(seed, sizeof seed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASNany params(TAG_ANY), pub(TAG_ANY);
        ASSERT_GT(p15test::readHex(params, suitetest::hexOf(c.params)), 0);
        ASSERT_GT(p15test::readHex(pub, suitetest::hexOf(c.publicValue)), 0);
        ASNinteger x;
        ASSERT_GT(p15test::readHex(x, suitetest::hexOf(derInteger(c.x))), 0);
        DSASignature ours;
        ASSERT_EQ(SCPkcs15DsaKeyObject::SignHash(c.type, x, params, hash32.data(), 32, ours, rng), 0);
        // h.bin has to be written before either openssl command, since both the check of our
        // signature and openssl's own signature read it. The second case overwrites the files of
        // the first.
        suitetest::writeFile(k.dir.file("h.bin"), hash32);
        suitetest::writeFile(k.dir.file("ours.sig"), suitetest::written(ours));
        EXPECT_TRUE(suitetest::run(k.dir, "openssl pkeyutl -verify -inkey " + c.pem + " -in h.bin -sigfile ours.sig"));
        // Our own check must agree with openssl on the same signature, which tests the verifier
        // before it meets a signature from outside.
        EXPECT_EQ(SCPkcs15DsaKeyObject::VerifyHash(c.type, pub, params, hash32.data(), 32, ours), 0);

        ASSERT_TRUE(suitetest::run(k.dir, "openssl pkeyutl -sign -inkey " + c.pem + " -in h.bin -out theirs.sig"));
        DSASignature theirs;
        ASSERT_GT(p15test::readHex(theirs, suitetest::hexOf(suitetest::readFile(k.dir.file("theirs.sig")))), 0);
        EXPECT_EQ(SCPkcs15DsaKeyObject::VerifyHash(c.type, pub, params, hash32.data(), 32, theirs), 0);
        Bytes other = hash32;
        // One changed bit leaves a well-formed hash and signature that no longer match, so the
        // answer has to be the code for a difference and not one for bad input.
        other[5] ^= 0x20;
        EXPECT_EQ(SCPkcs15DsaKeyObject::VerifyHash(c.type, pub, params, other.data(), 32, theirs),
                  SC_E_PKCS15_DIFFERENT);
    }
    // Diffie-Hellman and KEA values do not sign.
    ASNinteger x;
    ASNany params(TAG_ANY);
    DSASignature sig;
    // x and params are left as constructed, because the type alone has to bring the refusal. RSA
    // is in the list as well, since its signatures are not made of DSA or EC values.
    for (auto type : {SCPkcs15KeyObject::KEY_TYPE_DH, SCPkcs15KeyObject::KEY_TYPE_KEA, SCPkcs15KeyObject::KEY_TYPE_RSA}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(SCPkcs15DsaKeyObject::SignHash(type, x, params, hash32.data(), 32, sig, rng),
                  SC_E_PKCS15_KEY_UNSUPPORTED);
        EXPECT_EQ(SCPkcs15DsaKeyObject::VerifyHash(type, x, params, hash32.data(), 32, sig),
                  SC_E_PKCS15_KEY_UNSUPPORTED);
    }
}

// Public-key entries holding their key: modulus, exponent and hash from the
// key, access flags derived, the subject from the subclass attributes, and
// the trusted mark from the directory the list stands for.
TEST(PublicKeyEntries, FactsOfAKeyHeldInTheEntry)
{
    // The list is given no card, so all answers have to come from the records and from the
    // directory flag passed to the constructor.
    const Keys& k = keys();
    ASSERT_FALSE(k.rsaPub.empty());
    const Bytes n = bnBytes(k.rsa, "n"), e = bnBytes(k.rsa, "e");
    // The common part gives the iD 01, a usage BIT STRING with bit 2 set, and the key reference 1.
    // It stores no access flags, so flags read later must be derived.
    const Bytes common = cat({tlv(0x30, tlv(0x0C, p15dir::text("K"))), tlv(0x30, hex("040101030205200201 01"))});
    const Bytes subject = hex("300E310C300A06035504030C034A616E");
    // Two different [0] tags occur here: the outer one holds the subclass attributes with the
    // subject, while the one inside the type attributes holds the key itself.
    const Bytes rsa = tlv(0x30, cat({common, tlv(0xA0, tlv(0x30, subject)),
                                     tlv(0xA1, tlv(0x30, cat({tlv(0xA0, k.rsaPub), hex("02020400")})))}));
    // The same common part, with a path in place of the key and without a subject. With no card
    // the key file cannot be read, so the test asks this entry only for things that do not need
    // it.
    const Bytes rsaInFile =
        tlv(0x30, cat({common, tlv(0xA1, tlv(0x30, cat({tlv(0x30, tlv(0x04, hex("3F0050154B01"))), hex("02020400")})))}));
    for (bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "trusted keys" : "public keys");
        SCPkcs15PublicKeyList list(nullptr, trusted);
        const Bytes file = cat({rsa, rsaInFile});
        ASSERT_EQ(p15dir::readInto(list, file), static_cast<long>(file.size()));
        const std::vector<void*> h = p15dir::handles(list);
        ASSERT_EQ(h.size(), 2u);
        // The entry column is an index into the handles, which follow the order of the records: 0
        // holds its key, 1 names a file.
        const struct {
            const char* name;
            size_t entry;
            SCPkcs15AttributeType id;
            long result;
            Bytes value;
        } cases[] = {
            {"modulus", 0, SC_ATTR_RSA_PUBKEY_MODULUS, 0, n},
            {"modulus by generic id", 0, SC_ATTR_ANY_MODULUS, 0, n},
            {"exponent", 0, SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT, 0, e},
            {"hash of the modulus without its zero octet", 0, SC_ATTR_ANY_PUBLIC_KEY_HASH, 0, sha1(n)},
            {"subject", 0, SC_ATTR_ANY_SUBJECT, 0, subject},
            {"iD", 0, SC_ATTR_ANY_ID, 0, hex("01")},
            {"no generic value id", 0, SC_ATTR_ANY_VALUE, SC_E_PKCS15_INVALID_ATTR, {}},
            {"key file: no subclass attributes", 1, SC_ATTR_PUBKEY_SUBJECT, SC_E_PKCS15_ATTR_NOT_FOUND, {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCPkcs15ObjectAttribute a(c.id);
            EXPECT_EQ(list.GetObjectAttribute(h[c.entry], &a), c.result);
            if (c.result == 0) {
                EXPECT_EQ(Bytes(a.GetData(), a.GetData() + a.GetLength()), c.value);
            }
        }
        SCPkcs15ObjectAttribute flags(SC_ATTR_KEY_ACCESS_FLAGS);
        ASSERT_EQ(list.GetObjectAttribute(h[0], &flags), 0);
        std::uint32_t v = 0, m = 0;
        ASSERT_TRUE(flags.GetFlags(&v, &m));
        // The value 2 is bit 1, the extractable flag, and it is derived from a key that lies open
        // in the entry.
        EXPECT_EQ(v, 2u);
        SCPkcs15ObjectAttribute bits(SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH);
        ASSERT_EQ(list.GetObjectAttribute(h[0], &bits), 0);
        ASSERT_TRUE(bits.GetInteger(&v));
        // The length is the stored 02 02 04 00, which is 1024.
        EXPECT_EQ(v, 1024u);
        SCPkcs15ObjectAttribute mark(SC_ATTR_ANY_TRUSTED);
        ASSERT_EQ(list.GetObjectAttribute(h[1], &mark), 0);
        // The variable starts with the opposite of the expected value, so a call that left it
        // untouched would fail the comparison.
        bool on = !trusted;
        ASSERT_TRUE(mark.GetBoolean(&on));
        EXPECT_EQ(on, trusted);
    }
}

// Changes to a public-key entry are encoded into its record: the file
// written walks with openssl and reads back with the new values.
TEST(PublicKeyEntries, WritesReachTheRecord)
{
    const Keys& k = keys();
    ASSERT_FALSE(k.rsaPub.empty());
    const Bytes common = cat({tlv(0x30, tlv(0x0C, p15dir::text("K"))), tlv(0x30, hex("040101030205200201 01"))});
    // The record starts without subclass attributes, so writing a subject has to create that part
    // as well as fill it.
    const Bytes record = tlv(0x30, cat({common, tlv(0xA1, tlv(0x30, cat({tlv(0xA0, k.rsaPub), hex("02020400")})))}));
    SCPkcs15PublicKeyList list;
    ASSERT_EQ(p15dir::readInto(list, record), static_cast<long>(record.size()));
    void* h = p15dir::handles(list).at(0);
    EXPECT_EQ(list.IsPrivateObject(h), 0);
    EXPECT_EQ(list.IsReadOnlyObject(h), SC_E_BAD_USAGE) << "without flags the card would answer";
    const Bytes subject = hex("300E310C300A06035504030C034A616E");
    Bytes otherModulus = bnBytes(k.dsa, "p");  // any 1024-bit number
    // Good and refused writes go to one entry in this order, and the reads at the end show their
    // sum. The broken subject comes after the good one, so the good one must survive. The length
    // is set to 0800, which is 2048, while the modulus written next has 1024 bits: the two are
    // stored apart and not compared.
    const struct {
        const char* name;
        SCPkcs15AttributeType id;
        Bytes data;
        long result;
    } writes[] = {
        {"subject", SC_ATTR_ANY_SUBJECT, subject, 0},
        {"subject that is no DER", SC_ATTR_PUBKEY_SUBJECT, hex("3005"), SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"trusted", SC_ATTR_PUBKEY_TRUSTED, hex("01"), SC_E_PKCS15_ATTRIBUTE_READ_ONLY},
        {"key info", SC_ATTR_RSA_PUBKEY_KEY_INFO, hex("020101"), SC_E_PKCS15_ATTRIBUTE_READ_ONLY},
        {"hash", SC_ATTR_PUBKEY_PUBLIC_KEY_HASH, Bytes(20, 1), SC_E_PKCS15_UNSUPPORTED_ATTR},
        {"modulus length", SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH, hex("0800"), 0},
        {"modulus", SC_ATTR_ANY_MODULUS, otherModulus, 0},
        {"EC class", 0x4020101, hex("00"), SC_E_PKCS15_INVALID_ATTR},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        SCPkcs15ObjectAttribute a(w.id);
        ASSERT_TRUE(a.SetData(w.data.data(), static_cast<unsigned int>(w.data.size())));
        EXPECT_EQ(list.SetObjectAttribute(&a, h), w.result);
    }
    // The checks below go through a written file and a second list, so a change held only in
    // memory and never encoded would be found.
    const Bytes file = p15dir::writeOf(list);
    p15dir::expectOpensslWalksToTheEnd(file);
    SCPkcs15PublicKeyList again;
    ASSERT_EQ(p15dir::readInto(again, file), static_cast<long>(file.size()));
    void* g = p15dir::handles(again).at(0);
    // Writing the modulus must keep the old exponent, and the hash, which could not be written,
    // has to follow the new modulus.
    const struct {
        SCPkcs15AttributeType id;
        Bytes value;
    } reads[] = {
        {SC_ATTR_PUBKEY_SUBJECT, subject},
        {SC_ATTR_RSA_PUBKEY_MODULUS, otherModulus},
        {SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT, bnBytes(k.rsa, "e")},
        {SC_ATTR_PUBKEY_PUBLIC_KEY_HASH, sha1(otherModulus)},
        {SC_ATTR_ANY_ID, hex("01")},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.id);
        SCPkcs15ObjectAttribute a(r.id);
        ASSERT_EQ(again.GetObjectAttribute(g, &a), 0);
        EXPECT_EQ(Bytes(a.GetData(), a.GetData() + a.GetLength()), r.value);
    }
    SCPkcs15ObjectAttribute bits(SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH);
    ASSERT_EQ(again.GetObjectAttribute(g, &bits), 0);
    std::uint32_t v = 0;
    ASSERT_TRUE(bits.GetInteger(&v));
    // The length comes back as written and is not worked out again from the modulus.
    EXPECT_EQ(v, 2048u);
}

// A public key in a card file answers through its key object: the key as
// openssl wrote it, access flags derived, a missing file its error.
TEST(PublicKeyEntries, KeyInACardFile)
{
    const Keys& k = keys();
    ASSERT_FALSE(k.rsaPub.empty());
    const Bytes n = bnBytes(k.rsa, "n");
    const Bytes common = cat({tlv(0x30, tlv(0x0C, p15dir::text("K"))), tlv(0x30, hex("040101030205200201 01"))});
    // The record has only the path to the key, so the modulus and its hash have to be read from
    // the card file.
    const Bytes record =
        tlv(0x30, cat({common, tlv(0xA1, tlv(0x30, cat({tlv(0x30, tlv(0x04, hex("3F0050154B01"))), hex("02020400")})))}));
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "key file on the card" : "key file missing");
        p15test::FakeCard card;
        card.addDir({0x3F00, 0x5015});
        if (present)
            card.addFile({0x3F00, 0x5015, 0x4B01}, k.rsaPub);
        SCPkcs15PublicKeyList list(&card);
        const std::vector<unsigned short> pukdf = {0x3F00, 0x5015, 0x4403};
        // The list stands for the directory file 4403 under the application. The key file has its
        // own full path in the record.
        ASSERT_TRUE(list.SetPath(pukdf.data(), 3, 0, 0));
        ASSERT_EQ(p15dir::readInto(list, record), static_cast<long>(record.size()));
        void* h = p15dir::handles(list).at(0);
        SCPkcs15ObjectAttribute modulus(SC_ATTR_ANY_MODULUS);
        const long r = list.GetObjectAttribute(h, &modulus);
        if (!present) {
            // The card's error must reach the caller unchanged, and the attribute must stay empty
            // so that no partial answer can be taken for a value.
            EXPECT_EQ(r, SC_E_FILE_NOT_FOUND);
            EXPECT_EQ(modulus.GetLength(), 0u);
            // The remaining checks all need the key, so the case without a file ends here.
            continue;
        }
        ASSERT_EQ(r, 0);
        EXPECT_EQ(Bytes(modulus.GetData(), modulus.GetData() + modulus.GetLength()), n);
        SCPkcs15ObjectAttribute hash(SC_ATTR_PUBKEY_PUBLIC_KEY_HASH);
        ASSERT_EQ(list.GetObjectAttribute(h, &hash), 0);
        EXPECT_EQ(Bytes(hash.GetData(), hash.GetData() + hash.GetLength()), sha1(n));
        SCPkcs15ObjectAttribute flags(SC_ATTR_KEY_ACCESS_FLAGS);
        ASSERT_EQ(list.GetObjectAttribute(h, &flags), 0);
        std::uint32_t v = 0, m = 0;
        ASSERT_TRUE(flags.GetFlags(&v, &m));
        EXPECT_EQ(v, 2u);
        SCPkcs15PathObjectInfo* object = nullptr;
        ASSERT_EQ(list.GetObjectValue(h, &object, false), 0);
        // The object has to be of the RSA public-key class, and the cast gives null for another
        // class.
        EXPECT_NE(dynamic_cast<SCPkcs15PublicRsaKeyObject*>(object), nullptr);
    }
}

// The token information holds nothing about a key: the ids it would answer
// are not found there (after it is read, once, when it had not been),
// other ids are refused, and a read that fails for want of the card fails
// the question.
TEST(PrivateKeyTokenInfo, AnswersNothingButReadsTheFileFirst)
{
    const Ids tokenInfo{0x3F00, 0x5015, 0x5032};
    // The content takes 17 octets (hex 11): version 0, a serial number of three octets, the label
    // "Card" and an empty BIT STRING of flags.
    const Bytes record = suitetest::unhex("30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00");
    // A missing file and a card that does not answer are told apart: the first means only that
    // nothing is known and ends in not found, the second is passed on as the error it is. A
    // selectFailure of 0 sets no failure.
    const struct {
        const char* name;
        bool fileOnCard;
        long selectFailure;
        long result;
    } files[] = {
        {"TokenInfo on the card", true, 0, SC_E_PKCS15_ATTR_NOT_FOUND},
        {"no TokenInfo file", false, 0, SC_E_PKCS15_ATTR_NOT_FOUND},
        {"the card does not answer", true, SC_E_TRANSMISSION_FAILED, SC_E_TRANSMISSION_FAILED},
    };
    // The ids are listed in their private-key form and in generic form, since both must be
    // accepted.
    const SCPkcs15AttributeType accepted[] = {SC_ATTR_PRKEY_FLAGS, SC_ATTR_PRKEY_EC_PARAMS, SC_ATTR_DSA_PRKEY_PRIME,
                                              SC_ATTR_DSA_PRKEY_SUBPRIME, SC_ATTR_DSA_PRKEY_BASE, SC_ATTR_ANY_FLAGS,
                                              SC_ATTR_ANY_EC_PARAMS, SC_ATTR_ANY_PRIME, SC_ATTR_ANY_BASE};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        p15test::FakeCard card;
        card.addDir({0x3F00, 0x5015});
        if (f.fileOnCard)
            card.addFile(tokenInfo, record);
        if (f.selectFailure != 0)
            card.failSelect[tokenInfo] = f.selectFailure;
        ASNPkcs15DIRRecord dir;
        const Ids appPath{0x3F00, 0x5015};
        dir.build(appPath.data(), 2, "App");
        SCPkcs15App app(&card, &dir);
        ASSERT_TRUE(app.GetTokenInfoFile().SetPath(tokenInfo.data(), 3, 0, 0));
        Entry e(kRsaEntry, &card);
        // The list reaches the token information through this pointer. The application is declared
        // before the entry, so it is destroyed after it and the pointer stays valid for the list's
        // whole life.
        e.list.SetPkcs15AppPointer(&app);
        // When the select fails, each of these questions has to fail, so one failed read may not
        // count as a file that was read and found empty.
        for (SCPkcs15AttributeType id : accepted) {
            SCOPED_TRACE(id);
            SCPkcs15ObjectAttribute a(id);
            EXPECT_EQ(e.list.GetAttributesFromTokenInfo(&a, 0), f.result);
        }
        // The log shows that the file was selected at all. After it is cleared, one more question
        // must leave it empty, because the content read before is used again.
        if (f.fileOnCard && f.selectFailure == 0) {
            const std::string log = card.log();
            EXPECT_NE(log.find("5032"), std::string::npos) << log;
            card.clearLog();
            SCPkcs15ObjectAttribute again(SC_ATTR_PRKEY_FLAGS);
            EXPECT_EQ(e.list.GetAttributesFromTokenInfo(&again, 0), SC_E_PKCS15_ATTR_NOT_FOUND);
            EXPECT_EQ(card.log(), "") << "read once";
        }
    }

    // This entry has neither a card nor an application, so the id alone decides between the two
    // answers: not found for an id the token information could serve, invalid for the others.
    Entry e(kRsaEntry);
    const struct {
        const char* name;
        SCPkcs15AttributeType id;
        long result;
    } ids[] = {
        {"accepted, but no application", SC_ATTR_DSA_PRKEY_PRIME, SC_E_PKCS15_ATTR_NOT_FOUND},
        {"private value", SC_ATTR_PRKEY_VALUE, SC_E_PKCS15_INVALID_ATTR},
        {"RSA modulus", SC_ATTR_RSA_PRKEY_MODULUS, SC_E_PKCS15_INVALID_ATTR},
        {"generic modulus", SC_ATTR_ANY_MODULUS, SC_E_PKCS15_INVALID_ATTR},
        {"unmapped generic id", 0xFF0000FF, SC_E_PKCS15_INVALID_ATTR},
        {"label", SC_ATTR_LABEL, SC_E_PKCS15_INVALID_ATTR},
    };
    for (const auto& c : ids) {
        SCOPED_TRACE(c.name);
        SCPkcs15ObjectAttribute a(c.id);
        EXPECT_EQ(e.list.GetAttributesFromTokenInfo(&a, 0), c.result);
    }
    // A missing attribute object is refused as a bad parameter and not followed.
    EXPECT_EQ(e.list.GetAttributesFromTokenInfo(nullptr, 0), SC_E_BAD_PARAMS);
    // The static reader is called directly on token information that was never decoded, and has to
    // answer with the same not-found code.
    ASNPkcs15TokenInfo empty;
    SCPkcs15ObjectAttribute a(SC_ATTR_PRKEY_EC_PARAMS);
    EXPECT_EQ(SCPkcs15PrivateKeyList::ReadAttributesFromTokenInfo(empty, &a, 0), SC_E_PKCS15_ATTR_NOT_FOUND);
}

}  // namespace
