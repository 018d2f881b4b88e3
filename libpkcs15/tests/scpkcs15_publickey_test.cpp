// Public-key directory entries: the common key attributes written and read
// back, new entries and their key files on the card, and EC entries holding
// their point, against keys made by openssl and files openssl reads.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asnpkcs15dirrecord.h"
#include "pkcs15_dirfile_util.h"
#include "scpkcs15app.h"
#include "scpkcs15objectlist.h"
#include "scpkcs15rsapubkeyobject.h"

namespace {

using p15dir::Bytes;
using p15dir::FakeCard;
using p15dir::cat;
using p15dir::hex;
using p15dir::Ids;
using p15dir::OnCard;
using p15dir::tlv;

struct RsaKey {
    Bytes n, e, pkcs1;
};

const RsaKey& rsaKey()
{
    static const RsaKey key = [] {
        RsaKey k;
        EVP_PKEY* p = EVP_RSA_gen(1024);
        if (p == nullptr)
            return k;
        for (auto [name, out] : {std::pair<const char*, Bytes*>{OSSL_PKEY_PARAM_RSA_N, &k.n},
                                 std::pair<const char*, Bytes*>{OSSL_PKEY_PARAM_RSA_E, &k.e}}) {
            BIGNUM* bn = nullptr;
            if (EVP_PKEY_get_bn_param(p, name, &bn) == 1) {
                out->resize(static_cast<size_t>(BN_num_bytes(bn)));
                BN_bn2bin(bn, out->data());
            }
            BN_free(bn);
        }
        // RSAPublicKey, the form of a raw key file.
        unsigned char* der = nullptr;
        const int len = i2d_PublicKey(p, &der);
        if (len > 0)
            k.pkcs1.assign(der, der + len);
        OPENSSL_free(der);
        EVP_PKEY_free(p);
        return k;
    }();
    return key;
}

Bytes bytesOf(const SCPkcs15ObjectAttribute& a) { return Bytes(a.GetData(), a.GetData() + a.GetLength()); }

Bytes integerDer(const Bytes& magnitude)
{
    Bytes body = magnitude;
    if (!body.empty() && (body[0] & 0x80) != 0)
        body.insert(body.begin(), 0x00);
    return tlv(0x02, body);
}

bool contains(const Bytes& hay, const Bytes& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

std::string asn1parse(const Bytes& der)
{
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("f.der"), der);
    std::string out;
    if (!suitetest::run(dir, "timeout 20 openssl asn1parse -inform DER -in f.der", out))
        return "(failed) " + out;
    return out;
}

// An RSA entry holding its key: label "K", iD 01, usage, keyReference 1.
Bytes rsaEntry(const Bytes& pkcs1, const std::string& label = "K", const std::string& id = "01")
{
    const Bytes common =
        cat({tlv(0x30, tlv(0x0C, p15dir::text(label))), tlv(0x30, hex("0401" + id + "030205200201 01"))});
    return tlv(0x30, cat({common, tlv(0xA1, tlv(0x30, cat({tlv(0xA0, pkcs1), hex("02020400")})))}));
}

// The common key attributes of a public key behave as those of a private key:
// flags merged under their mask, native and keyReference made present or
// removed, dates kept; the entry's key and label are not disturbed.
TEST(PublicKeyCommonKeyAttributes, WritesReadBackFromTheWrittenFile)
{
    const RsaKey& k = rsaKey();
    ASSERT_FALSE(k.pkcs1.empty());
    SCPkcs15PublicKeyList list;
    const Bytes record = rsaEntry(k.pkcs1);
    ASSERT_EQ(p15dir::readInto(list, record), static_cast<long>(record.size()));
    void* h = p15dir::handles(list).at(0);

    SCPkcs15ObjectAttribute id(SC_ATTR_KEY_ID);
    ASSERT_TRUE(id.SetBinary(hex("4512").data(), 2));
    EXPECT_EQ(list.SetObjectAttribute(&id, h), 0);
    // usage held 0x04 (bit 2 in the first octet: 0x20 -> sign); set bit 0,
    // clear nothing outside the mask.
    SCPkcs15ObjectAttribute usage(SC_ATTR_KEY_USAGE);
    SCPkcs15ObjectAttribute before(SC_ATTR_KEY_USAGE);
    ASSERT_EQ(list.GetObjectAttribute(h, &before), 0);
    std::uint32_t was = 0, m = 0;
    ASSERT_TRUE(before.GetFlags(&was, &m));
    ASSERT_TRUE(usage.SetFlags(0x1, 0x1));
    EXPECT_EQ(list.SetObjectAttribute(&usage, h), 0);
    SCPkcs15ObjectAttribute noFlags(SC_ATTR_KEY_USAGE);
    EXPECT_EQ(list.SetObjectAttribute(&noFlags, h), 0) << "no flags value: nothing changes";
    SCPkcs15ObjectAttribute native(SC_ATTR_KEY_NATIVE);
    ASSERT_TRUE(native.SetBoolean(false));
    EXPECT_EQ(list.SetObjectAttribute(&native, h), 0);
    SCPkcs15ObjectAttribute access(SC_ATTR_KEY_ACCESS_FLAGS);
    ASSERT_TRUE(access.SetFlags(0x2, 0));
    EXPECT_EQ(list.SetObjectAttribute(&access, h), 0);
    SCPkcs15ObjectAttribute ref(SC_ATTR_KEY_REFERENCE);
    ASSERT_TRUE(ref.SetData(hex("0102").data(), 2));
    EXPECT_EQ(list.SetObjectAttribute(&ref, h), 0);
    SCPkcs15ObjectAttribute start(SC_ATTR_KEY_START_DATE), end(SC_ATTR_KEY_END_DATE);
    ASSERT_TRUE(start.SetDate(2024, 2, 29, 12, 30, 45, -1));
    ASSERT_TRUE(end.SetDate(2031, 12, 31, 23, 59, 59, -1));
    EXPECT_EQ(list.SetObjectAttribute(&start, h), 0);
    EXPECT_EQ(list.SetObjectAttribute(&end, h), 0);

    const struct {
        const char* name;
        SCPkcs15AttributeType id;
        Bytes data;
        long result;
    } refused[] = {
        {"date that is no date", SC_ATTR_KEY_START_DATE, hex("01"), SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"reference beyond 31 bits", SC_ATTR_KEY_REFERENCE, hex("0100000000"), SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"id past the common key attributes", 0x108, hex("00"), SC_E_PKCS15_UNSUPPORTED_ATTR},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        SCPkcs15ObjectAttribute a(r.id);
        ASSERT_TRUE(a.SetData(r.data.data(), static_cast<unsigned int>(r.data.size())));
        EXPECT_EQ(list.SetObjectAttribute(&a, h), r.result);
    }

    const Bytes file = p15dir::writeOf(list);
    p15dir::expectOpensslWalksToTheEnd(file);
    const std::string parsed = asn1parse(file);
    EXPECT_NE(parsed.find("GENERALIZEDTIME   :20240229123045Z"), std::string::npos) << parsed;

    SCPkcs15PublicKeyList again;
    ASSERT_EQ(p15dir::readInto(again, file), static_cast<long>(file.size()));
    void* g = p15dir::handles(again).at(0);
    EXPECT_EQ(p15dir::labelOf(again, g), "K");
    SCPkcs15ObjectAttribute a(SC_ATTR_KEY_ID);
    ASSERT_EQ(again.GetObjectAttribute(g, &a), 0);
    EXPECT_EQ(bytesOf(a), hex("4512"));
    SCPkcs15ObjectAttribute u(SC_ATTR_KEY_USAGE);
    ASSERT_EQ(again.GetObjectAttribute(g, &u), 0);
    std::uint32_t v = 0;
    ASSERT_TRUE(u.GetFlags(&v, &m));
    EXPECT_EQ(v, was | 0x1);
    SCPkcs15ObjectAttribute nat(SC_ATTR_KEY_NATIVE);
    bool on = true;
    ASSERT_EQ(again.GetObjectAttribute(g, &nat), 0);
    ASSERT_TRUE(nat.GetBoolean(&on));
    EXPECT_FALSE(on);
    SCPkcs15ObjectAttribute acc(SC_ATTR_KEY_ACCESS_FLAGS);
    ASSERT_EQ(again.GetObjectAttribute(g, &acc), 0);
    ASSERT_TRUE(acc.GetFlags(&v, &m));
    EXPECT_EQ(v, 2u);
    SCPkcs15ObjectAttribute r(SC_ATTR_KEY_REFERENCE);
    ASSERT_EQ(again.GetObjectAttribute(g, &r), 0);
    ASSERT_TRUE(r.GetInteger(&v));
    EXPECT_EQ(v, 0x102u);
    for (auto [type, want] : {std::pair<SCPkcs15AttributeType, int>{SC_ATTR_KEY_START_DATE, 2024},
                              std::pair<SCPkcs15AttributeType, int>{SC_ATTR_KEY_END_DATE, 2031}}) {
        SCPkcs15ObjectAttribute d(type);
        ASSERT_EQ(again.GetObjectAttribute(g, &d), 0);
        int y = 0, mo = 0, dd = 0, hh = 0, mi = 0, s = 0, f = 0;
        ASSERT_TRUE(d.GetDate(&y, &mo, &dd, &hh, &mi, &s, &f));
        EXPECT_EQ(y, want);
    }
    SCPkcs15ObjectAttribute modulus(SC_ATTR_RSA_PUBKEY_MODULUS);
    ASSERT_EQ(again.GetObjectAttribute(g, &modulus), 0);
    EXPECT_EQ(bytesOf(modulus), k.n) << "the key held in the entry survives";

    // An empty reference removes the element.
    SCPkcs15ObjectAttribute clear(SC_ATTR_KEY_REFERENCE);
    ASSERT_EQ(again.SetObjectAttribute(&clear, g), 0);
    SCPkcs15ObjectAttribute gone(SC_ATTR_KEY_REFERENCE);
    EXPECT_EQ(again.GetObjectAttribute(g, &gone), SC_E_PKCS15_ATTR_NOT_FOUND);
    p15dir::expectOpensslWalksToTheEnd(p15dir::writeOf(again));
}

// The kind of a new entry follows the object type asked for.
TEST(PublicKeyNewEntries, KindFollowsTheObjectType)
{
    const struct {
        unsigned int type;
        long result;
        long kind;
    } cases[] = {
        {SC_OBJ_PUBLIC_RSA_KEY, 0, SC_OBJ_PUBLIC_RSA_KEY},
        {SC_OBJ_PUBLIC_EC_KEY | 0x05, 0, SC_OBJ_PUBLIC_EC_KEY},
        {0, 0, SC_OBJ_PUBLIC_EC_KEY},
        {0x02020100, SC_E_PKCS15_UNSUPPORTED_TYPE, 0},
        {SC_OBJ_PRIVATE_RSA_KEY, SC_E_PKCS15_UNSUPPORTED_TYPE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        OnCard oc;
        SCPkcs15PublicKeyList list;
        oc.attach(list);
        void* h = reinterpret_cast<void*>(1);
        ASSERT_EQ(list.CreateNewObject(&h, c.type), c.result);
        if (c.result != 0) {
            EXPECT_EQ(h, nullptr);
            EXPECT_TRUE(p15dir::handles(list).empty());
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(list.GetObjectType(h), c.kind);
        // A new entry takes its attributes and writes as a whole file.
        SCPkcs15ObjectAttribute label(SC_ATTR_LABEL), id(SC_ATTR_KEY_ID);
        ASSERT_TRUE(label.SetString("New", 3));
        ASSERT_TRUE(id.SetBinary(hex("77").data(), 1));
        EXPECT_EQ(list.SetObjectAttribute(&label, h), 0);
        EXPECT_EQ(list.SetObjectAttribute(&id, h), 0);
        const Bytes file = p15dir::writeOf(list);
        p15dir::expectOpensslWalksToTheEnd(file);
        SCPkcs15PublicKeyList again;
        ASSERT_EQ(p15dir::readInto(again, file), static_cast<long>(file.size()));
        void* g = p15dir::handles(again).at(0);
        EXPECT_EQ(again.GetObjectType(g), c.kind);
        EXPECT_EQ(p15dir::labelOf(again, g), "New");
    }
}

// A new key file goes at the first free id from 7000 in the PuKDF's
// directory; the key reaches the card as an RSAPublicKey openssl reads, and
// the directory file names it. Two starts: a new entry whose components are
// written after, and an entry that held its key, which moves into the file.
TEST(PublicKeyNewEntries, NewKeyFileWrittenAndReadBack)
{
    const RsaKey& k = rsaKey();
    ASSERT_FALSE(k.pkcs1.empty());
    for (bool keyInEntry : {false, true}) {
        SCOPED_TRACE(keyInEntry ? "key held by the entry" : "new entry");
        OnCard oc;
        oc.card.addFile({0x3F00, 0x5015, 0x7000}, hex("00"));
        oc.card.addFile({0x3F00, 0x5015, 0x7001}, hex("00"));
        FakeCard& card = oc.card;
        card.freeId = [&card](unsigned short id) -> long {
            while (card.file({0x3F00, 0x5015, id}) != nullptr)
                ++id;
            return id;
        };
        ASNPkcs15DIRRecord dirRecord;
        dirRecord.build(oc.dir.data(), 2, "App");
        SCPkcs15App app(&oc.card, &dirRecord);
        SCPkcs15PublicKeyList list;
        oc.attach(list);
        list.SetPkcs15AppPointer(&app);
        void* h = nullptr;
        if (keyInEntry) {
            const Bytes record = rsaEntry(k.pkcs1);
            card.addFile(oc.path, record);
            ASSERT_EQ(list.ReadFromFile(false), 0);
            h = p15dir::handles(list).at(0);
        } else {
            ASSERT_EQ(list.CreateNewObject(&h, SC_OBJ_PUBLIC_RSA_KEY), 0);
            SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
            ASSERT_TRUE(label.SetString("K", 1));
            ASSERT_EQ(list.SetObjectAttribute(&label, h), 0);
            SCPkcs15ObjectAttribute early(SC_ATTR_RSA_PUBKEY_MODULUS);
            ASSERT_TRUE(early.SetData(k.n.data(), static_cast<unsigned int>(k.n.size())));
            EXPECT_EQ(list.SetObjectAttribute(&early, h), SC_E_PKCS15_ATTRIBUTE_READ_ONLY)
                << "a new entry has no value to hold it yet";
        }
        ASSERT_EQ(list.CreateNewIndirectPublicRsaKeyObject(h, SC_FLS_ACTIVATED, 0x80F1, oc.security), 0);
        SCPkcs15PathObjectInfo* object = nullptr;
        ASSERT_EQ(list.GetObjectValue(h, &object, false), 0);
        ASSERT_NE(dynamic_cast<SCPkcs15PublicRsaKeyObject*>(object), nullptr);
        SCPath where;
        ASSERT_TRUE(object->GetAbsolutePath(where));
        EXPECT_EQ(Ids(where.GetIds(), where.GetIds() + where.GetLength()), (Ids{0x3F00, 0x5015, 0x7002}));
        if (!keyInEntry) {
            for (auto [id, value] : {std::pair<SCPkcs15AttributeType, const Bytes*>{SC_ATTR_ANY_MODULUS, &k.n},
                                     std::pair<SCPkcs15AttributeType, const Bytes*>{
                                         SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT, &k.e}}) {
                SCPkcs15ObjectAttribute a(id);
                ASSERT_TRUE(a.SetData(value->data(), static_cast<unsigned int>(value->size())));
                ASSERT_EQ(list.SetObjectAttribute(&a, h), 0);
            }
        }
        // Before anything is written the key answers from the key object.
        SCPkcs15ObjectAttribute early(SC_ATTR_RSA_PUBKEY_MODULUS);
        ASSERT_EQ(list.GetObjectAttribute(h, &early), 0);
        EXPECT_EQ(bytesOf(early), k.n);
        ASSERT_EQ(list.UpdateObject(h), 0);

        const FakeCard::File* keyFile = card.file({0x3F00, 0x5015, 0x7002});
        ASSERT_NE(keyFile, nullptr);
        EXPECT_EQ(suitetest::hexOf(keyFile->data), suitetest::hexOf(k.pkcs1));
        {
            suitetest::ScratchDir dir;
            suitetest::writeFile(dir.file("k.der"), keyFile->data);
            std::string out;
            ASSERT_TRUE(suitetest::run(
                dir, "timeout 20 openssl rsa -RSAPublicKey_in -inform DER -in k.der -noout -modulus", out))
                << out;
            std::string want = "Modulus=" + suitetest::hexOf(k.n);
            EXPECT_NE(out.find(want), std::string::npos) << out;
        }
        const Bytes dirFile = oc.onCard();
        p15dir::expectOpensslWalksToTheEnd(dirFile);
        EXPECT_TRUE(contains(dirFile, tlv(0x30, tlv(0x04, hex("3F0050157002")))))
            << "the entry names its key file by a path without index or length";
        EXPECT_FALSE(contains(dirFile, integerDer(k.n))) << "the key is no longer held in the entry\n" << asn1parse(dirFile);
        EXPECT_NE(asn1parse(dirFile).find(":3F0050157002"), std::string::npos);

        // A fresh list reads the entry and the key through its file.
        SCPkcs15PublicKeyList again;
        oc.attach(again);
        again.SetPkcs15AppPointer(&app);
        ASSERT_EQ(again.ReadFromFile(false), 0);
        void* g = p15dir::handles(again).at(0);
        EXPECT_EQ(p15dir::labelOf(again, g), "K");
        for (auto [id, value] : {std::pair<SCPkcs15AttributeType, const Bytes*>{SC_ATTR_RSA_PUBKEY_MODULUS, &k.n},
                                 std::pair<SCPkcs15AttributeType, const Bytes*>{SC_ATTR_ANY_PUBLIC_EXPONENT, &k.e}}) {
            SCPkcs15ObjectAttribute a(id);
            ASSERT_EQ(again.GetObjectAttribute(g, &a), 0);
            EXPECT_EQ(bytesOf(a), *value);
        }
    }
}

// Changing one component of a key in a card file keeps the other, read
// from the file first.
TEST(PublicKeyNewEntries, ComponentOfAnExistingKeyFile)
{
    const RsaKey& k = rsaKey();
    ASSERT_FALSE(k.pkcs1.empty());
    OnCard oc;
    const Bytes common = cat({tlv(0x30, tlv(0x0C, p15dir::text("F"))), tlv(0x30, hex("040101030205200201 01"))});
    const Bytes record =
        tlv(0x30, cat({common, tlv(0xA1, tlv(0x30, cat({tlv(0x30, tlv(0x04, hex("3F0050154B01"))), hex("02020400")})))}));
    oc.card.addFile(oc.path, record);
    oc.card.addFile({0x3F00, 0x5015, 0x4B01}, k.pkcs1);
    SCPkcs15PublicKeyList list;
    oc.attach(list);
    ASSERT_EQ(list.ReadFromFile(false), 0);
    void* h = p15dir::handles(list).at(0);
    const Bytes e3 = hex("03");
    SCPkcs15ObjectAttribute exponent(SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT);
    ASSERT_TRUE(exponent.SetData(e3.data(), 1));
    ASSERT_EQ(list.SetObjectAttribute(&exponent, h), 0);
    ASSERT_EQ(list.UpdateObject(h), 0);
    const FakeCard::File* f = oc.card.file({0x3F00, 0x5015, 0x4B01});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(suitetest::hexOf(f->data), suitetest::hexOf(tlv(0x30, cat({integerDer(k.n), tlv(0x02, e3)}))));
    EXPECT_EQ(suitetest::hexOf(oc.onCard()), suitetest::hexOf(record)) << "the entry itself is unchanged";
}

// A key held in its entry has no path to tell it by: writing a change back
// keeps one record for it, and a key another process added (another iD)
// stays.
TEST(PublicKeyNewEntries, UpdateKeepsOneRecordPerKeyHeldInTheEntry)
{
    const RsaKey& k = rsaKey();
    ASSERT_FALSE(k.pkcs1.empty());
    OnCard oc;
    const Bytes mine = rsaEntry(k.pkcs1);
    oc.card.addFile(oc.path, mine);
    SCPkcs15PublicKeyList list;
    oc.attach(list);
    ASSERT_EQ(list.ReadFromFile(false), 0);
    void* h = p15dir::handles(list).at(0);
    // Another process appends a key with iD 02.
    const Bytes theirs = rsaEntry(k.pkcs1, "K", "02");
    oc.card.addFile(oc.path, cat({mine, theirs}));
    SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
    ASSERT_TRUE(label.SetString("L", 1));
    ASSERT_EQ(list.SetObjectAttribute(&label, h), 0);
    ASSERT_EQ(list.UpdateObject(h), 0);
    const Bytes changed = rsaEntry(k.pkcs1, "L");
    EXPECT_EQ(suitetest::hexOf(oc.onCard()), suitetest::hexOf(cat({changed, theirs})));
}

struct EcKey {
    Bytes point;  // uncompressed
};

const EcKey& ecKey()
{
    static const EcKey key = [] {
        EcKey k;
        EVP_PKEY* p = EVP_EC_gen("P-256");
        if (p == nullptr)
            return k;
        size_t n = 0;
        if (EVP_PKEY_get_octet_string_param(p, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &n) == 1) {
            k.point.resize(n);
            EVP_PKEY_get_octet_string_param(p, OSSL_PKEY_PARAM_PUB_KEY, k.point.data(), n, &n);
        }
        EVP_PKEY_free(p);
        return k;
    }();
    return key;
}

// EC entries hold their point in the type attributes and, for the token, in
// the public-key attributes with the curve; they have no RSA facts.
TEST(PublicKeyEcEntries, PointAndCurveFromTheEntry)
{
    const EcKey& k = ecKey();
    ASSERT_EQ(k.point.size(), 65u);
    const Bytes p256 = hex("06082A8648CE3D030107");
    const Bytes subject = hex("300E310C300A06035504030C034A616E");
    const Bytes pointDer = tlv(0x04, k.point);
    const Bytes common = cat({tlv(0x30, tlv(0x0C, p15dir::text("E"))), tlv(0x30, hex("040102030206C0"))});
    const Bytes typeAttrs = tlv(0xA1, tlv(0x30, tlv(0xA0, pointDer)));
    const Bytes withSub = tlv(0xA0, cat({common, tlv(0xA0, cat({subject, pointDer, p256})), typeAttrs}));
    const Bytes bare = tlv(0xA0, cat({common, typeAttrs}));
    SCPkcs15PublicKeyList list;
    const Bytes file = cat({withSub, bare});
    ASSERT_EQ(p15dir::readInto(list, file), static_cast<long>(file.size()));
    const std::vector<void*> h = p15dir::handles(list);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(list.GetObjectType(h[0]), SC_OBJ_PUBLIC_EC_KEY);
    EXPECT_EQ(list.GetObjectType(h[1]), SC_OBJ_PUBLIC_EC_KEY);

    const struct {
        const char* name;
        size_t entry;
        SCPkcs15AttributeType id;
        long result;
        Bytes value;
    } reads[] = {
        {"subject", 0, SC_ATTR_ANY_SUBJECT, 0, subject},
        {"point", 0, SC_ATTR_ANY_PUBLIC_KEY, 0, pointDer},
        {"curve", 0, SC_ATTR_PUBKEY_EC_PARAMS, 0, p256},
        {"iD", 0, SC_ATTR_KEY_ID, 0, hex("02")},
        {"no hash for an EC key", 0, SC_ATTR_PUBKEY_PUBLIC_KEY_HASH, SC_E_PKCS15_ATTR_NOT_FOUND, {}},
        {"no derived access flags", 0, SC_ATTR_KEY_ACCESS_FLAGS, SC_E_PKCS15_ATTR_NOT_FOUND, {}},
        {"no modulus", 0, SC_ATTR_RSA_PUBKEY_MODULUS, SC_E_PKCS15_INVALID_ATTR, {}},
        {"no subject without subclass", 1, SC_ATTR_PUBKEY_SUBJECT, SC_E_PKCS15_ATTR_NOT_FOUND, {}},
        {"no point without subclass", 1, SC_ATTR_PUBKEY_VALUE, SC_E_PKCS15_UNSUPPORTED_ATTR, {}},
        {"no curve without subclass", 1, SC_ATTR_PUBKEY_EC_PARAMS, SC_E_PKCS15_ATTR_NOT_FOUND, {}},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.name);
        SCPkcs15ObjectAttribute a(r.id);
        EXPECT_EQ(list.GetObjectAttribute(h[r.entry], &a), r.result);
        if (r.result == 0) {
            EXPECT_EQ(bytesOf(a), r.value);
        }
    }
    SCPkcs15PathObjectInfo* object = reinterpret_cast<SCPkcs15PathObjectInfo*>(1);
    EXPECT_EQ(list.GetObjectValue(h[0], &object, true), 0);
    EXPECT_EQ(object, nullptr) << "an EC point in the entry has no key file";
    EXPECT_EQ(list.CreateNewIndirectPublicRsaKeyObject(h[0], SC_FLS_ACTIVATED, 0, SCSecurityObjectInfo{1, 2, 0xFF}),
              SC_E_PKCS15_UNSUPPORTED_OBJECT);

    // The curve written to the bare entry, and its usage; the point stays
    // where it was, byte for byte, and openssl reads the curve written.
    SCPkcs15ObjectAttribute curve(SC_ATTR_PUBKEY_EC_PARAMS);
    ASSERT_TRUE(curve.SetData(p256.data(), static_cast<unsigned int>(p256.size())));
    EXPECT_EQ(list.SetObjectAttribute(&curve, h[1]), 0);
    SCPkcs15ObjectAttribute usage(SC_ATTR_KEY_USAGE);
    ASSERT_TRUE(usage.SetFlags(0x200, 0x200));
    EXPECT_EQ(list.SetObjectAttribute(&usage, h[1]), 0);
    SCPkcs15ObjectAttribute ecClass(0x4020101);
    ASSERT_TRUE(ecClass.SetData(hex("00").data(), 1));
    EXPECT_EQ(list.SetObjectAttribute(&ecClass, h[1]), SC_E_PKCS15_INVALID_ATTR);
    const Bytes written = p15dir::writeOf(list);
    p15dir::expectOpensslWalksToTheEnd(written);
    EXPECT_NE(asn1parse(written).find("prime256v1"), std::string::npos);
    SCPkcs15PublicKeyList again;
    ASSERT_EQ(p15dir::readInto(again, written), static_cast<long>(written.size()));
    void* g = p15dir::handles(again).at(1);
    SCPkcs15ObjectAttribute readCurve(SC_ATTR_PUBKEY_EC_PARAMS);
    ASSERT_EQ(again.GetObjectAttribute(g, &readCurve), 0);
    EXPECT_EQ(bytesOf(readCurve), p256);
    EXPECT_TRUE(contains(Bytes(written.begin() + static_cast<long>(withSub.size()), written.end()),
                         tlv(0xA1, tlv(0x30, tlv(0xA0, pointDer)))))
        << suitetest::hexOf(written);
}

}  // namespace
