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

#include "ZirizException.h"
#include "asnpkcs15dirrecord.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "pkcs15_dirfile_util.h"
#include "scpkcs15app.h"
#include "scpkcs15eckeyobject.h"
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

// The modulus and exponent are bare big-endian magnitudes as BN_bn2bin writes them, with no sign
// octet, while pkcs1 is the DER RSAPublicKey holding both. Code that compares n with DER bytes has
// to go through integerDer first. If making the key fails the fields stay empty.
struct RsaKey {
    Bytes n, e, pkcs1;
};

// One 1024-bit key is made on the first call and shared by the whole process, so expectations in
// different places may be built from separate calls and still match. A failure is not reported
// here: the tests assert that pkcs1 is not empty before they rely on the key.
const RsaKey& rsaKey()
{
    static const RsaKey key = [] {
        RsaKey k;
        EVP_PKEY* p = EVP_RSA_gen(1024);
        if (p == nullptr)
            return k;
        // Pairs of parameter name and destination let one loop fill both numbers. The pointers
        // refer to the local k, which lives until the lambda returns.
        for (auto [name, out] : {std::pair<const char*, Bytes*>{OSSL_PKEY_PARAM_RSA_N, &k.n},
                                 std::pair<const char*, Bytes*>{OSSL_PKEY_PARAM_RSA_E, &k.e}}) {
            // The pointer must start as null, because EVP_PKEY_get_bn_param then allocates the
            // number itself, and the caller has to free it.
            BIGNUM* bn = nullptr;
            if (EVP_PKEY_get_bn_param(p, name, &bn) == 1) {
                out->resize(static_cast<size_t>(BN_num_bytes(bn)));
                BN_bn2bin(bn, out->data());
            }
            // BN_free accepts null, so a failed lookup needs no branch of its own; the matching
            // field then stays empty.
            BN_free(bn);
        }
        // RSAPublicKey, the form of a raw key file.
        unsigned char* der = nullptr;
        // With der null on entry, i2d_PublicKey allocates the buffer and returns its length. On
        // failure the length is not positive and der is still null, which OPENSSL_free accepts.
        const int len = i2d_PublicKey(p, &der);
        if (len > 0)
            k.pkcs1.assign(der, der + len);
        OPENSSL_free(der);
        EVP_PKEY_free(p);
        return k;
    }();
    return key;
}

// Copies the value out, so the result can be compared after the attribute is reused or destroyed.
Bytes bytesOf(const SCPkcs15ObjectAttribute& a) { return Bytes(a.GetData(), a.GetData() + a.GetLength()); }

// Builds a DER INTEGER from an unsigned magnitude. DER integers are signed, so a value whose top
// bit is set gets a 00 in front. The octet 03 gives 02 01 03, while a 1024-bit modulus of 128
// octets, whose top bit is set, has a body of 129 octets.
Bytes integerDer(const Bytes& magnitude)
{
    Bytes body = magnitude;
    if (!body.empty() && (body[0] & 0x80) != 0)
        body.insert(body.begin(), 0x00);
    return tlv(0x02, body);
}

// A plain substring search over raw octets, which knows nothing of the DER structure. Needles
// should therefore carry their tag and length, so that a match means a whole element and not a
// chance run of octets.
bool contains(const Bytes& hay, const Bytes& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Returns openssl's text for the DER, used both for searching and as the message of a failing
// check. A failed run does not stop the test here: the text comes back marked "(failed)", so the
// search that follows fails and prints the reason. Needs the openssl command line tool.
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
    // The id has to be one octet in hex, because its length 01 is fixed in front of it. The usage
    // 03 02 05 20 is a BIT STRING with 5 unused bits; bit strings count from the top, so 0x20 is
    // bit 2, the flag 0x04. The closing 02 01 01 is the key reference.
    const Bytes common =
        cat({tlv(0x30, tlv(0x0C, p15dir::text(label))), tlv(0x30, hex("0401" + id + "030205200201 01"))});
    // The raw key sits under tag A0 inside the type attributes A1. The INTEGER 02 02 04 00 after
    // it is the modulus length, 1024, and has to agree with the size of the key rsaKey makes.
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

    // The iD grows from one octet to two, so the lengths of the sequences around it have to be
    // worked out anew when the entry is written.
    SCPkcs15ObjectAttribute id(SC_ATTR_KEY_ID);
    ASSERT_TRUE(id.SetBinary(hex("4512").data(), 2));
    EXPECT_EQ(list.SetObjectAttribute(&id, h), 0);
    // usage held 0x04 (bit 2 in the first octet: 0x20 -> sign); set bit 0,
    // clear nothing outside the mask.
    SCPkcs15ObjectAttribute usage(SC_ATTR_KEY_USAGE);
    // The usage is read before the change so that the check at the end can demand the old flags
    // plus the new one: was is 0x4, the mask touches bit 0, and 0x5 must come back. If the set
    // replaced the value instead of merging it, 0x1 would come back.
    SCPkcs15ObjectAttribute before(SC_ATTR_KEY_USAGE);
    ASSERT_EQ(list.GetObjectAttribute(h, &before), 0);
    std::uint32_t was = 0, m = 0;
    ASSERT_TRUE(before.GetFlags(&was, &m));
    ASSERT_TRUE(usage.SetFlags(0x1, 0x1));
    EXPECT_EQ(list.SetObjectAttribute(&usage, h), 0);
    SCPkcs15ObjectAttribute noFlags(SC_ATTR_KEY_USAGE);
    EXPECT_EQ(list.SetObjectAttribute(&noFlags, h), 0) << "no flags value: nothing changes";
    // In PKCS#15 native is true by default, so false is the value that has to appear in the
    // encoding. Reading false back shows that it was really written.
    SCPkcs15ObjectAttribute native(SC_ATTR_KEY_NATIVE);
    ASSERT_TRUE(native.SetBoolean(false));
    EXPECT_EQ(list.SetObjectAttribute(&native, h), 0);
    // The entry encodes no access flags of its own. A mask of 0 must not make the value vanish:
    // the read-back expects exactly 2.
    SCPkcs15ObjectAttribute access(SC_ATTR_KEY_ACCESS_FLAGS);
    ASSERT_TRUE(access.SetFlags(0x2, 0));
    EXPECT_EQ(list.SetObjectAttribute(&access, h), 0);
    // Two octets, highest first: 01 02 is the reference 0x102, or 258, which the re-read entry has
    // to return as an integer.
    SCPkcs15ObjectAttribute ref(SC_ATTR_KEY_REFERENCE);
    ASSERT_TRUE(ref.SetData(hex("0102").data(), 2));
    EXPECT_EQ(list.SetObjectAttribute(&ref, h), 0);
    // A leap day shows that 29 February 2024 is accepted as a date. With -1 as the last argument
    // the start time is written without a fraction, which is why openssl shows it as
    // 20240229123045Z.
    SCPkcs15ObjectAttribute start(SC_ATTR_KEY_START_DATE), end(SC_ATTR_KEY_END_DATE);
    ASSERT_TRUE(start.SetDate(2024, 2, 29, 12, 30, 45, -1));
    ASSERT_TRUE(end.SetDate(2031, 12, 31, 23, 59, 59, -1));
    EXPECT_EQ(list.SetObjectAttribute(&start, h), 0);
    EXPECT_EQ(list.SetObjectAttribute(&end, h), 0);

    // Values and ids that must be turned down, run after the good ones have been set. The start
    // date and the reference are read back later and must still be 2024 and 0x102, so a refusal
    // may not leave a half-made change. The reference 01 00 00 00 00 is 2 to the power 32, too
    // large for 31 bits.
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

    // The remaining checks work from these octets and not from the list's memory. The walk by
    // openssl catches wrong lengths that a reader sharing the writer's mistake would accept.
    const Bytes file = p15dir::writeOf(list);
    p15dir::expectOpensslWalksToTheEnd(file);
    const std::string parsed = asn1parse(file);
    EXPECT_NE(parsed.find("GENERALIZEDTIME   :20240229123045Z"), std::string::npos) << parsed;

    // A second list with no history reads the file. The result of readInto must equal the file
    // size, which shows that the whole file was consumed.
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
    // The modulus comes back without the 00 sign octet that its DER INTEGER carries, so it can be
    // compared with k.n directly.
    SCPkcs15ObjectAttribute modulus(SC_ATTR_RSA_PUBKEY_MODULUS);
    ASSERT_EQ(again.GetObjectAttribute(g, &modulus), 0);
    EXPECT_EQ(bytesOf(modulus), k.n) << "the key held in the entry survives";

    // An empty reference removes the element.
    SCPkcs15ObjectAttribute clear(SC_ATTR_KEY_REFERENCE);
    // An attribute without a value clears the key reference, whereas the usage attribute without
    // flags earlier changed nothing. What an empty attribute means depends on its type, and both
    // meanings have to be kept.
    ASSERT_EQ(again.SetObjectAttribute(&clear, g), 0);
    SCPkcs15ObjectAttribute gone(SC_ATTR_KEY_REFERENCE);
    EXPECT_EQ(again.GetObjectAttribute(g, &gone), SC_E_PKCS15_ATTR_NOT_FOUND);
    p15dir::expectOpensslWalksToTheEnd(p15dir::writeOf(again));
}

// The kind of a new entry follows the object type asked for.
TEST(PublicKeyNewEntries, KindFollowsTheObjectType)
{
    // The low bits of the type do not decide the kind: EC with 0x05 added still makes an EC entry.
    // Type 0 also makes an EC entry. A private key type is refused, since this list holds public
    // keys.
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
        // Starts as a non-null dummy, so that the null expected after a refusal must have been
        // stored by CreateNewObject.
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
        // The entry has a label and an iD but no key yet. It must still be written as well-formed
        // DER that another list reads as one entry of the same kind.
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
    // Both starts have to end in the same state on the card, so everything from the creation of
    // the key file onwards is shared. They differ in where the modulus and exponent come from: set
    // as attributes for a new entry, or moved out of the record read from the card.
    for (bool keyInEntry : {false, true}) {
        SCOPED_TRACE(keyInEntry ? "key held by the entry" : "new entry");
        OnCard oc;
        // With 7000 and 7001 taken, the first free id is 7002, the one expected further down. If
        // the search ignored existing files, the path check would show 7000.
        oc.card.addFile({0x3F00, 0x5015, 0x7000}, hex("00"));
        oc.card.addFile({0x3F00, 0x5015, 0x7001}, hex("00"));
        FakeCard& card = oc.card;
        // Counts up from the id it is given until no file in 3F00/5015 has it, so 7000 leads to
        // 7002 here. The lambda captures the card by reference and is stored in that same card, so
        // the reference does not outlive its target.
        card.freeId = [&card](unsigned short id) -> long {
            while (card.file({0x3F00, 0x5015, id}) != nullptr)
                ++id;
            return id;
        };
        ASNPkcs15DIRRecord dirRecord;
        dirRecord.build(oc.dir.data(), 2, "App");
        // The app is declared before the lists that are given its address, so C++ destroys those
        // lists first and they do not outlast it.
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
            // The order of calls matters: a component is refused until
            // CreateNewIndirectPublicRsaKeyObject has given the entry a key object to keep it in.
            // The same kind of set succeeds after that call.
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
            // The modulus is set through the general attribute and the exponent through the RSA
            // one. The fresh list at the end reads them the other way round, so both names must
            // lead to the same component.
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
        // UpdateObject has not run yet and the new file does not exist on the card, so the value
        // can come from memory alone. In the second round this also shows that the key held by the
        // entry was carried over into the key object.
        ASSERT_EQ(list.GetObjectAttribute(h, &early), 0);
        EXPECT_EQ(bytesOf(early), k.n);
        // One call has to write two files: the key file 7002 and the directory file whose entry
        // names it. Both are checked below.
        ASSERT_EQ(list.UpdateObject(h), 0);

        const FakeCard::File* keyFile = card.file({0x3F00, 0x5015, 0x7002});
        ASSERT_NE(keyFile, nullptr);
        // An exact comparison with the encoding openssl made. It fails if the sign octet is left
        // out, the lengths are not minimal or the components are swapped.
        EXPECT_EQ(suitetest::hexOf(keyFile->data), suitetest::hexOf(k.pkcs1));
        {
            suitetest::ScratchDir dir;
            suitetest::writeFile(dir.file("k.der"), keyFile->data);
            std::string out;
            ASSERT_TRUE(suitetest::run(
                dir, "timeout 20 openssl rsa -RSAPublicKey_in -inform DER -in k.der -noout -modulus", out))
                << out;
            // openssl prints the modulus as upper-case hex without separators or sign octet, the
            // same form hexOf has to give for k.n.
            std::string want = "Modulus=" + suitetest::hexOf(k.n);
            EXPECT_NE(out.find(want), std::string::npos) << out;
        }
        const Bytes dirFile = oc.onCard();
        p15dir::expectOpensslWalksToTheEnd(dirFile);
        // The element sought is 30 08 04 06 3F 00 50 15 70 02. An index or a length in the path
        // would make the sequence longer than 8 octets, and the search would fail.
        EXPECT_TRUE(contains(dirFile, tlv(0x30, tlv(0x04, hex("3F0050157002")))))
            << "the entry names its key file by a path without index or length";
        // Searches for the complete INTEGER with its tag, length and sign octet. This matters most
        // in the round where the entry started with its key inside, since an old copy left there
        // would still be found.
        EXPECT_FALSE(contains(dirFile, integerDer(k.n))) << "the key is no longer held in the entry\n" << asn1parse(dirFile);
        EXPECT_NE(asn1parse(dirFile).find(":3F0050157002"), std::string::npos);

        // A fresh list reads the entry and the key through its file.
        SCPkcs15PublicKeyList again;
        // The new list shares the card and the app with the first one but none of its entries, so
        // the components it returns must have come through the path in the entry.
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
    // The path in the inner sequence takes the place that rsaEntry gives to the raw key, so this
    // entry points to file 4B01 instead of holding the modulus.
    const Bytes record =
        tlv(0x30, cat({common, tlv(0xA1, tlv(0x30, cat({tlv(0x30, tlv(0x04, hex("3F0050154B01"))), hex("02020400")})))}));
    oc.card.addFile(oc.path, record);
    oc.card.addFile({0x3F00, 0x5015, 0x4B01}, k.pkcs1);
    SCPkcs15PublicKeyList list;
    oc.attach(list);
    ASSERT_EQ(list.ReadFromFile(false), 0);
    void* h = p15dir::handles(list).at(0);
    // openssl makes its RSA keys with the exponent 65537 by default, so 3 is a real change, and
    // its shorter encoding changes the length of the whole key file.
    const Bytes e3 = hex("03");
    SCPkcs15ObjectAttribute exponent(SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT);
    ASSERT_TRUE(exponent.SetData(e3.data(), 1));
    ASSERT_EQ(list.SetObjectAttribute(&exponent, h), 0);
    ASSERT_EQ(list.UpdateObject(h), 0);
    const FakeCard::File* f = oc.card.file({0x3F00, 0x5015, 0x4B01});
    ASSERT_NE(f, nullptr);
    // The modulus was not set in this test, so it must have been read from the file before the
    // file was rewritten. Writing the changed exponent alone would lose it.
    EXPECT_EQ(suitetest::hexOf(f->data), suitetest::hexOf(tlv(0x30, cat({integerDer(k.n), tlv(0x02, e3)}))));
    // The path and the modulus length in the entry remain true after the exponent changes, so the
    // directory file must keep the same octets.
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
    // The file is replaced after the list was read, so the list knows one entry while the card
    // holds two. Writing the list back as it stands would erase the second record; the update has
    // to take the current file into account.
    oc.card.addFile(oc.path, cat({mine, theirs}));
    SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
    ASSERT_TRUE(label.SetString("L", 1));
    ASSERT_EQ(list.SetObjectAttribute(&label, h), 0);
    ASSERT_EQ(list.UpdateObject(h), 0);
    // The expected file is the changed record in its old place followed by the other one
    // untouched. A third record would mean that the old version was kept beside the new one.
    const Bytes changed = rsaEntry(k.pkcs1, "L");
    EXPECT_EQ(suitetest::hexOf(oc.onCard()), suitetest::hexOf(cat({changed, theirs})));
}

struct EcKey {
    // For P-256 this is 65 octets: the marker 04, then 32 for X and 32 for Y.
    Bytes point;  // uncompressed
};

// Made once and shared, like the RSA key. If openssl cannot make the key the point stays empty,
// which the tests notice by asserting a size of 65.
const EcKey& ecKey()
{
    static const EcKey key = [] {
        EcKey k;
        EVP_PKEY* p = EVP_EC_gen("P-256");
        if (p == nullptr)
            return k;
        size_t n = 0;
        // The first call has no buffer and asks for the size; the second fills the buffer once it
        // has been resized.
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
    // The point's own marker is also 04, so the element starts 04 41 04: the OCTET STRING tag, the
    // length 65, then the first octet of the point.
    const Bytes pointDer = tlv(0x04, k.point);
    // The usage 03 02 06 C0 has 6 unused bits and sets bits 0 and 1, the flags 0x3. There is no
    // key reference in these common attributes.
    const Bytes common = cat({tlv(0x30, tlv(0x0C, p15dir::text("E"))), tlv(0x30, hex("040102030206C0"))});
    const Bytes typeAttrs = tlv(0xA1, tlv(0x30, tlv(0xA0, pointDer)));
    // The public-key attributes under tag A0 stand between the common and the type attributes, and
    // that order is part of the format. The outer A0 marks an EC entry, where RSA entries use 30.
    const Bytes withSub = tlv(0xA0, cat({common, tlv(0xA0, cat({subject, pointDer, p256})), typeAttrs}));
    const Bytes bare = tlv(0xA0, cat({common, typeAttrs}));
    SCPkcs15PublicKeyList list;
    const Bytes file = cat({withSub, bare});
    ASSERT_EQ(p15dir::readInto(list, file), static_cast<long>(file.size()));
    const std::vector<void*> h = p15dir::handles(list);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(list.GetObjectType(h[0]), SC_OBJ_PUBLIC_EC_KEY);
    EXPECT_EQ(list.GetObjectType(h[1]), SC_OBJ_PUBLIC_EC_KEY);

    // The error codes differ on purpose and callers can tell them apart: a modulus is invalid for
    // an EC key, a subject that is not there is not found, and the point of the bare entry is
    // unsupported. That last case means the point in the type attributes is not used as a
    // substitute for SC_ATTR_PUBKEY_VALUE.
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
    // A non-null dummy again: the call succeeds, and the null must come from it and not from the
    // starting value.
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
    // Flag 0x200 is bit 9, which lies in the second octet of the BIT STRING. The usage therefore
    // has to grow from the single octet C0 while keeping bits 0 and 1.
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
    // Skips as many octets as the first entry had, so the search covers the second one. Without
    // the offset the first entry would satisfy it, because it has the same type attributes. The
    // offset holds as long as the first entry is written back unchanged.
    EXPECT_TRUE(contains(Bytes(written.begin() + static_cast<long>(withSub.size()), written.end()),
                         tlv(0xA1, tlv(0x30, tlv(0xA0, pointDer)))))
        << suitetest::hexOf(written);
}

// ---- EC key files ----------------------------------------------------------------------------

Ids pathOf(SCPkcs15PathObjectInfo& object)
{
    SCPath where;
    // An object without an absolute path gives an empty list, which differs from any real path, so
    // the comparison in the test fails and shows it.
    if (!object.GetAbsolutePath(where))
        return {};
    return Ids(where.GetIds(), where.GetIds() + where.GetLength());
}

// A new EC public key gets the first free file id from 7000 in the PuKDF's
// directory and a card-side EC key object that waits for the card to fill
// it; the directory file names the file by a plain path, which a fresh
// list links to an EC key object again.
TEST(PublicKeyEcKeyFiles, NewKeyFileNamedByTheEntry)
{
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
    ASSERT_EQ(list.CreateNewObject(&h, SC_OBJ_PUBLIC_EC_KEY), 0);
    SCPkcs15ObjectAttribute label(SC_ATTR_LABEL), id(SC_ATTR_KEY_ID);
    ASSERT_TRUE(label.SetString("E", 1));
    ASSERT_TRUE(id.SetBinary(hex("45").data(), 1));
    ASSERT_EQ(list.SetObjectAttribute(&label, h), 0);
    ASSERT_EQ(list.SetObjectAttribute(&id, h), 0);
    // Shows the state before the key file is made: the call succeeds, but there is no object to
    // return. The dummy start value makes the null meaningful.
    SCPkcs15PathObjectInfo* none = reinterpret_cast<SCPkcs15PathObjectInfo*>(1);
    ASSERT_EQ(list.GetObjectValue(h, &none, true), 0);
    EXPECT_EQ(none, nullptr) << "a new entry names no file yet";

    const SCSecurityObjectInfo security{3, 4, 0x81};
    ASSERT_EQ(list.CreateNewIndirectPublicEcKeyObject(h, SC_FLS_ACTIVATED, 0x80F1, security), 0);
    SCPkcs15PathObjectInfo* object = nullptr;
    ASSERT_EQ(list.GetObjectValue(h, &object, false), 0);
    // The list returns the general path object; the cast proves that its real type is the EC key
    // object and gives access to the key's own methods.
    auto* ec = dynamic_cast<SCPkcs15PublicEcKeyObject*>(object);
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(pathOf(*ec), (Ids{0x3F00, 0x5015, 0x7002}));
    EXPECT_EQ(ec->GetCard(), &oc.card);
    EXPECT_EQ(ec->GetPkcs15App(), &app);
    EXPECT_EQ(ec->GetCreationAccessTemplate(), 0x80F1u);
    // Both bits must be set, and the comparison under the mask lets other state bits be as they
    // are. Together with a last read result of 0, the object counts as changed and already asked
    // for, although no file exists to read from.
    const std::uint32_t waiting = SCPkcs15PathObjectInfo::STATE_CHANGED | SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED;
    EXPECT_EQ(ec->GetStateFlags() & waiting, waiting) << "the point is still to come from the card";
    EXPECT_EQ(ec->GetLastReadResult(), 0);
    EXPECT_EQ(card.file({0x3F00, 0x5015, 0x7002}), nullptr) << "nothing is created before the key is";

    const Bytes file = p15dir::writeOf(list);
    p15dir::expectOpensslWalksToTheEnd(file);
    // Worked from the inside out, the path is 04 06 plus 6 octets, which gives 30 08, then 30 0A,
    // then A1 0C. The search covers the whole nest, so an extra field at any level changes a
    // length and breaks the match.
    EXPECT_TRUE(contains(file, tlv(0xA1, tlv(0x30, tlv(0x30, tlv(0x04, hex("3F0050157002")))))))
        << "the EC type attributes name the file by a path without index or length\n"
        << asn1parse(file);
    EXPECT_NE(asn1parse(file).find(":3F0050157002"), std::string::npos);

    SCPkcs15PublicKeyList again;
    oc.attach(again);
    again.SetPkcs15AppPointer(&app);
    // The octets are handed over directly, since the list has not been written to the card. The
    // link to the key object must arise from the path alone: no create call is made on this list
    // before GetObjectValue.
    ASSERT_EQ(p15dir::readInto(again, file), static_cast<long>(file.size()));
    void* g = p15dir::handles(again).at(0);
    EXPECT_EQ(again.GetObjectType(g), SC_OBJ_PUBLIC_EC_KEY);
    SCPkcs15PathObjectInfo* linked = nullptr;
    ASSERT_EQ(again.GetObjectValue(g, &linked, true), 0);
    ASSERT_NE(dynamic_cast<SCPkcs15PublicEcKeyObject*>(linked), nullptr);
    EXPECT_EQ(pathOf(*linked), (Ids{0x3F00, 0x5015, 0x7002}));

    // A new entry given up takes its key object with it.
    list.DeleteNewObject(h);
    EXPECT_TRUE(p15dir::handles(list).empty());
    // After the deletion h no longer names an entry, so the list has to answer with an invalid
    // handle instead of returning the key object that went with it.
    SCPkcs15PathObjectInfo* gone = reinterpret_cast<SCPkcs15PathObjectInfo*>(1);
    EXPECT_EQ(list.GetObjectValue(h, &gone, false), SC_E_PKCS15_INVALID_HANDLE);
}

// An EC entry read from the directory file gets its key object with the
// entry's path and key reference, once; entries of other kinds or holding
// their point get none, and keep their encoding.
TEST(PublicKeyEcKeyFiles, LinkedOnceForAnEntryWithAFile)
{
    const EcKey& k = ecKey();
    ASSERT_EQ(k.point.size(), 65u);
    // Like the common attributes of the other EC test, but with 02 01 03 at the end: the key
    // reference 3 that the key object has to take over.
    const Bytes common = cat({tlv(0x30, tlv(0x0C, p15dir::text("E"))), tlv(0x30, hex("040102030206C0020103"))});
    const Bytes withFile = tlv(0xA0, cat({common, tlv(0xA1, tlv(0x30, tlv(0x30, tlv(0x04, hex("3F0050154B03")))))}));
    const Bytes withPoint = tlv(0xA0, cat({common, tlv(0xA1, tlv(0x30, tlv(0xA0, tlv(0x04, k.point))))}));
    const Bytes rsa = rsaEntry(rsaKey().pkcs1);
    OnCard oc;
    // Three kinds of entry in one file: EC with a path, EC with its point inside, and RSA. Their
    // order fixes the handle indices 0, 1 and 2 used below.
    const Bytes file = cat({withFile, withPoint, rsa});
    oc.card.addFile(oc.path, file);
    SCPkcs15PublicKeyList list;
    oc.attach(list);
    ASSERT_EQ(list.ReadFromFile(false), 0);
    const std::vector<void*> h = p15dir::handles(list);
    ASSERT_EQ(h.size(), 3u);

    ASSERT_EQ(list.CreateIndirectPublicEcKeyObject(h[0]), 0);
    SCPkcs15PathObjectInfo* first = nullptr;
    ASSERT_EQ(list.GetObjectValue(h[0], &first, false), 0);
    auto* ec = dynamic_cast<SCPkcs15PublicEcKeyObject*>(first);
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(pathOf(*ec), (Ids{0x3F00, 0x5015, 0x4B03}));
    EXPECT_EQ(ec->GetKeyReference(), 3);
    EXPECT_EQ(ec->GetKeyType(), SCPkcs15KeyObject::KEY_TYPE_EC);
    // A repeated call reports success but must keep the object that is there. Callers hold plain
    // pointers to it, so a replacement would leave first dangling; comparing the two pointers
    // shows that it was kept.
    ASSERT_EQ(list.CreateIndirectPublicEcKeyObject(h[0]), 0);
    SCPkcs15PathObjectInfo* second = nullptr;
    ASSERT_EQ(list.GetObjectValue(h[0], &second, true), 0);
    EXPECT_EQ(second, first) << "one key object per entry";
    // Writing every value file leaves the EC key alone: the card made it.
    oc.card.clearLog();
    EXPECT_EQ(list.UpdateAllConnectedObjects(), 0);
    EXPECT_FALSE(oc.wrote()) << oc.card.log();

    // Neither entry can be linked to an EC key file, but the codes are not the same: for the RSA
    // entry, linking is bad usage while asking for a new file is an unsupported object. For the
    // entry that holds its point both calls are bad usage.
    const struct {
        const char* name;
        size_t entry;
        long link, newFile;
    } refusals[] = {
        {"point held in the entry", 1, SC_E_BAD_USAGE, SC_E_BAD_USAGE},
        {"RSA entry", 2, SC_E_BAD_USAGE, SC_E_PKCS15_UNSUPPORTED_OBJECT},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.CreateIndirectPublicEcKeyObject(h[c.entry]), c.link);
        EXPECT_EQ(list.CreateNewIndirectPublicEcKeyObject(h[c.entry], SC_FLS_ACTIVATED, 0x80F1, oc.security),
                  c.newFile);
    }
    SCPkcs15PathObjectInfo* none = reinterpret_cast<SCPkcs15PathObjectInfo*>(1);
    ASSERT_EQ(list.GetObjectValue(h[1], &none, true), 0);
    EXPECT_EQ(none, nullptr);
    // Compares all three entries at once, after successful links and refused calls alike, so a
    // refusal that had already altered its entry would show up here.
    EXPECT_EQ(suitetest::hexOf(p15dir::writeOf(list)), suitetest::hexOf(file)) << "no entry changed";
    // The address of a local variable is a non-null pointer that the list did not hand out, so it
    // tests the handle check and not a mere null check.
    int foreign = 0;
    EXPECT_EQ(list.CreateIndirectPublicEcKeyObject(&foreign), SC_E_PKCS15_INVALID_HANDLE);
    EXPECT_EQ(list.CreateNewIndirectPublicEcKeyObject(&foreign, SC_FLS_ACTIVATED, 0, oc.security),
              SC_E_PKCS15_INVALID_HANDLE);
}

// ---- the RSA key value -------------------------------------------------------------------------

Bytes subjectPublicKeyInfo()
{
    // Made from the octets of rsaKey, so the SubjectPublicKeyInfo and the raw form describe the
    // same key and one expected value serves both. An empty result means a conversion failed; the
    // test asserts against that.
    static const Bytes spki = [] {
        Bytes out;
        const RsaKey& k = rsaKey();
        // d2i_PublicKey moves the pointer it is given past what it read, so it gets a local copy.
        const unsigned char* p = k.pkcs1.data();
        EVP_PKEY* key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(k.pkcs1.size()));
        if (key == nullptr)
            return out;
        unsigned char* der = nullptr;
        const int len = i2d_PUBKEY(key, &der);
        if (len > 0)
            out.assign(der, der + len);
        OPENSSL_free(der);
        EVP_PKEY_free(key);
        return out;
    }();
    return spki;
}

// The body of a DER element (its contents without tag and length).
Bytes bodyOf(const Bytes& der)
{
    if (der.size() < 2)
        return {};
    // A short header is tag plus one length octet. In the long form the low seven bits of that
    // octet count the length octets that follow, so 30 81 9F gives 2 + 1 = 3 octets to skip. This
    // expects a single-octet tag, as the SubjectPublicKeyInfo has.
    size_t at = 2;
    if (der[1] & 0x80)
        at += der[1] & 0x7F;
    return Bytes(der.begin() + static_cast<long>(at), der.end());
}

// Modulus and exponent from wherever the entry keeps its key, checked by
// openssl reading the RSAPublicKey we hand out.
TEST(PublicKeyRsaValue, FromTheKeyFileOrTheEntry)
{
    const RsaKey& k = rsaKey();
    ASSERT_FALSE(k.pkcs1.empty());
    ASSERT_FALSE(subjectPublicKeyInfo().empty());
    const Bytes common = cat({tlv(0x30, tlv(0x0C, p15dir::text("K"))), tlv(0x30, hex("040101030205200201 01"))});
    auto withValue = [&common](const Bytes& value) {
        return tlv(0x30, cat({common, tlv(0xA1, tlv(0x30, cat({value, hex("02020400")})))}));
    };
    const Bytes inFile = withValue(tlv(0x30, tlv(0x04, hex("3F0050154B01"))));
    // The tag A1 stands in place of the SEQUENCE tag of the SubjectPublicKeyInfo, so the body goes
    // in without its own header. Passing the full element would nest one sequence too many.
    const Bytes spkiHeld = withValue(tlv(0xA0, tlv(0xA1, bodyOf(subjectPublicKeyInfo()))));
    const Bytes ecEntry = tlv(0xA0, cat({common, tlv(0xA1, tlv(0x30, tlv(0xA0, tlv(0x04, ecKey().point))))}));
    const struct {
        const char* name;
        Bytes record;
        bool keyFileOnCard;
        long result;
    } cases[] = {
        {"raw key held in the entry", rsaEntry(k.pkcs1), false, 0},
        {"SubjectPublicKeyInfo held in the entry", spkiHeld, false, 0},
        {"key file", inFile, true, 0},
        {"key file missing", inFile, false, SC_E_FILE_NOT_FOUND},
        {"EC entry", ecEntry, false, SC_E_PKCS15_UNSUPPORTED_TYPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnCard oc;
        oc.card.addFile(oc.path, c.record);
        if (c.keyFileOnCard)
            oc.card.addFile({0x3F00, 0x5015, 0x4B01}, k.pkcs1);
        SCPkcs15PublicKeyList list;
        oc.attach(list);
        // Reading the directory succeeds in every case, also where the entry names a key file that
        // is not on the card. That error appears when the key value is asked for.
        ASSERT_EQ(list.ReadFromFile(false), 0);
        void* h = p15dir::handles(list).at(0);
        RSAPublicKey out;
        ASSERT_EQ(list.GetPublicRsaKeyValue(h, &out), c.result);
        if (c.result != 0)
            continue;
        MemFile der;
        ASSERT_GT(out.write(&der), 0);
        const Bytes written(der.pBuf, der.pBuf + der.length());
        // Whichever form the key was stored in, it must come out as the same RSAPublicKey, octet
        // for octet.
        EXPECT_EQ(suitetest::hexOf(written), suitetest::hexOf(k.pkcs1));
        suitetest::ScratchDir dir;
        suitetest::writeFile(dir.file("k.der"), written);
        std::string text;
        ASSERT_TRUE(suitetest::run(
            dir, "timeout 20 openssl rsa -RSAPublicKey_in -inform DER -in k.der -noout -modulus", text))
            << text;
        EXPECT_NE(text.find("Modulus=" + suitetest::hexOf(k.n)), std::string::npos) << text;
    }

    // A new entry has no key to give; a null output is a programming error.
    OnCard oc;
    SCPkcs15PublicKeyList list;
    oc.attach(list);
    void* fresh = nullptr;
    ASSERT_EQ(list.CreateNewObject(&fresh, SC_OBJ_PUBLIC_RSA_KEY), 0);
    RSAPublicKey out;
    // The entry exists but has no value, hence the unextractable code. A null output throws
    // instead of returning a code, and a foreign handle has a code of its own, so the three
    // situations stay distinct.
    EXPECT_EQ(list.GetPublicRsaKeyValue(fresh, &out), SC_E_PKCS15_ATTR_UNEXTRACTABLE);
    EXPECT_THROW(list.GetPublicRsaKeyValue(fresh, nullptr), ZirizException);
    int foreign = 0;
    EXPECT_EQ(list.GetPublicRsaKeyValue(&foreign, &out), SC_E_PKCS15_INVALID_HANDLE);
}

// A card that keeps RSA public keys natively and hands out their
// components; whether it says those are to be taken from it is a switch.
class NativeKeyCard : public FakeCard {
public:
    bool publicFromCard = false;
    Bytes n, e;
    // The base class fills the structure first and the bit is OR-ed in afterwards, so all other
    // values stay as FakeCard reports them. In the reverse order the base call could overwrite the
    // bit.
    long GetCardInfo(SCCardInfo_t* info) const override
    {
        const long r = FakeCard::GetCardInfo(info);
        if (publicFromCard)
            info->capabilities[13] |= 0x80;  // RSA capability 0x00008000
        return r;
    }
    long RsaGetPublicKey(unsigned short* nLen, unsigned short* eLen, unsigned char* nOut, unsigned char* eOut,
                         SCRsaKeyOrigin* origin, unsigned char) override
    {
        // The two lengths work both ways: on entry they give the room in the buffers, on return
        // the octets used. If either buffer is too short nothing is copied and the lengths stay as
        // they were.
        if (*nLen < n.size() || *eLen < e.size())
            return SC_E_INSUFFICIENT_BUFFER;
        std::copy(n.begin(), n.end(), nOut);
        std::copy(e.begin(), e.end(), eOut);
        *nLen = static_cast<unsigned short>(n.size());
        *eLen = static_cast<unsigned short>(e.size());
        *origin = SC_RSA_KEY_ORIGIN_GENERATED;
        return 0;
    }
};

// A key the card keeps natively gives its components only where the card
// says they may be taken from it.
TEST(PublicKeyRsaValue, NativeKeyOnlyWhereTheCardGivesIt)
{
    const RsaKey& k = rsaKey();
    ASSERT_FALSE(k.pkcs1.empty());
    const Bytes common = cat({tlv(0x30, tlv(0x0C, p15dir::text("K"))), tlv(0x30, hex("040101030205200201 01"))});
    const Bytes record = tlv(0x30, cat({common, tlv(0xA1, tlv(0x30, cat({tlv(0x30, tlv(0x04, hex("3F0050154B01"))),
                                                                          hex("02020400")})))}));
    for (bool publicFromCard : {false, true}) {
        SCOPED_TRACE(publicFromCard ? "card gives the public part" : "card keeps it");
        NativeKeyCard card;
        card.publicFromCard = publicFromCard;
        card.n = k.n;
        card.e = k.e;
        // The list is attached by hand here, with SetCard and SetPath, because the test needs its
        // own card class in place of the card inside OnCard.
        const Ids pukdf{0x3F00, 0x5015, 0x4402}, keyFile{0x3F00, 0x5015, 0x4B01};
        card.addDir({0x3F00, 0x5015});
        card.addFile(pukdf, record);
        // The key file is empty, so there is no RSAPublicKey in it to fall back on. With the type
        // set on the next line the key object has to see the key as native, and the components can
        // come from RsaGetPublicKey alone.
        card.addFile(keyFile, {});
        card.setType(keyFile, 112);
        SCPkcs15PublicKeyList list;
        list.SetCard(&card);
        ASSERT_TRUE(list.SetPath(pukdf.data(), 3, 0, 0));
        ASSERT_EQ(list.ReadFromFile(false), 0);
        void* h = p15dir::handles(list).at(0);
        RSAPublicKey out;
        const long r = list.GetPublicRsaKeyValue(h, &out);
        SCPkcs15PathObjectInfo* object = nullptr;
        ASSERT_EQ(list.GetObjectValue(h, &object, false), 0);
        auto* key = dynamic_cast<SCPkcs15PublicRsaKeyObject*>(object);
        ASSERT_NE(key, nullptr);
        // Checked in both rounds, before they part, so that the refusal in the first one is known
        // to come from the card's switch and not from a key that was not recognised as native.
        EXPECT_TRUE(key->IsNative());
        if (!publicFromCard) {
            EXPECT_EQ(r, SC_E_PKCS15_ATTR_UNEXTRACTABLE);
            continue;
        }
        ASSERT_EQ(r, 0);
        MemFile der;
        ASSERT_GT(out.write(&der), 0);
        EXPECT_EQ(suitetest::hexOf(Bytes(der.pBuf, der.pBuf + der.length())), suitetest::hexOf(k.pkcs1));
    }
}

// ---- writability ------------------------------------------------------------------------------

// A card that allows every operation on the paths in `open` and none on the
// other files it holds.
class AccessCard : public FakeCard {
public:
    // Paths are compared whole, so opening a directory does not open the files in it; each
    // writable file has to be listed itself.
    std::vector<Ids> open;
    long AnalyseAccessConditions(const unsigned short* path, unsigned short count, SCAccessInfo* infos, int infoCount,
                                 SCFileHeader**, int, bool, const SCSecurityObjectInfo*) override
    {
        const Ids p(path, path + count);
        // A path the card does not hold is an error, kept apart from a file that exists but allows
        // nothing.
        if (file(p) == nullptr)
            return SC_E_FILE_NOT_FOUND;
        const bool allowed = std::find(open.begin(), open.end(), p) != open.end();
        // Each requested operation gets the same answer, so the tests decide per file and not per
        // operation. A condition that cannot be stored ends the loop with a memory error.
        for (int i = 0; i < infoCount; ++i)
            if (!(allowed ? infos[i].SetConditionAlways() : infos[i].SetConditionNever()))
                return SC_E_NO_MEMORY;
        return 0;
    }
};

// Without object flags an entry is modifiable where its PuKDF can be
// written, or else, for an RSA key in a file of its own, where that file
// can; the object-flags attribute says the same.
TEST(PublicKeyReadOnly, DirectoryFileThenKeyFile)
{
    const RsaKey& k = rsaKey();
    ASSERT_FALSE(k.pkcs1.empty());
    const Ids dir{0x3F00, 0x5015}, pukdf{0x3F00, 0x5015, 0x4402}, keyFile{0x3F00, 0x5015, 0x4B01};
    const Bytes common = cat({tlv(0x30, tlv(0x0C, p15dir::text("K"))), tlv(0x30, hex("040101030205200201 01"))});
    const Bytes inFile = tlv(0x30, cat({common, tlv(0xA1, tlv(0x30, cat({tlv(0x30, tlv(0x04, hex("3F0050154B01"))),
                                                                          hex("02020400")})))}));
    // The object flags 03 02 07 80 have 7 unused bits and set bit 0 alone. Bit 1, which PKCS#15
    // calls modifiable, is present as clear, so this entry states outright that it may not be
    // changed.
    const Bytes flagged = tlv(0x30, cat({tlv(0x30, cat({tlv(0x0C, p15dir::text("F")), hex("03020780")})),
                                         tlv(0x30, hex("040101030205200201 01")),
                                         tlv(0xA1, tlv(0x30, cat({tlv(0x30, tlv(0x04, hex("3F0050154B01"))),
                                                                  hex("02020400")})))}));
    // The directory itself is open in all cases, so it cannot be the cause of a read-only answer.
    // In the fourth case the key file is open but the entry does not point to it, so it must not
    // count. In the last case everything is open and the flags in the entry still win.
    const struct {
        const char* name;
        Bytes record;
        std::vector<Ids> open;
        long readOnly;
    } cases[] = {
        {"PuKDF writable", inFile, {dir, pukdf}, 0},
        {"only the key file writable", inFile, {dir, keyFile}, 0},
        {"neither", inFile, {dir}, 1},
        {"key held in the entry, PuKDF closed", rsaEntry(k.pkcs1), {dir, keyFile}, 1},
        {"object flags say read-only", flagged, {dir, pukdf, keyFile}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccessCard card;
        card.addDir(dir);
        card.addFile(pukdf, c.record);
        card.addFile(keyFile, k.pkcs1);
        card.open = c.open;
        ASNPkcs15DIRRecord dirRecord;
        dirRecord.build(dir.data(), 2, "App");
        SCPkcs15App app(&card, &dirRecord);
        SCPkcs15PublicKeyList list;
        list.SetCard(&card);
        ASSERT_TRUE(list.SetPath(pukdf.data(), 3, 0, 0));
        list.SetPkcs15AppPointer(&app);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        void* h = p15dir::handles(list).at(0);
        EXPECT_EQ(list.IsReadOnlyObject(h), c.readOnly);
        SCPkcs15ObjectAttribute flags(SC_ATTR_OBJECT_FLAGS);
        ASSERT_EQ(list.GetObjectAttribute(h, &flags), 0);
        std::uint32_t v = 0, m = 0;
        ASSERT_TRUE(flags.GetFlags(&v, &m));
        // Value 2 is the modifiable flag, expected exactly when the entry is not read-only. Four
        // of the records encode no object flags, so there the attribute must be worked out from
        // the access conditions, and it has to agree with IsReadOnlyObject.
        EXPECT_EQ((v & 2) != 0, c.readOnly == 0);
    }
}

// A new key's entry takes its flags after it got its key file (as a new key
// does when it is made): the entry keeps its one key object, and the RSA
// key file is still written with the directory file.
TEST(PublicKeyNewEntries, KeyObjectKeptThroughLaterAttributes)
{
    const RsaKey& k = rsaKey();
    ASSERT_FALSE(k.pkcs1.empty());
    for (unsigned int type : {SC_OBJ_PUBLIC_RSA_KEY, SC_OBJ_PUBLIC_EC_KEY}) {
        const bool rsa = type == SC_OBJ_PUBLIC_RSA_KEY;
        SCOPED_TRACE(rsa ? "RSA" : "EC");
        OnCard oc;
        FakeCard& card = oc.card;
        // No key files are placed on the card beforehand, so the first id tried, 7000, is free and
        // becomes the name of the new file.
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
        ASSERT_EQ(list.CreateNewObject(&h, type), 0);
        const long made = rsa ? list.CreateNewIndirectPublicRsaKeyObject(h, SC_FLS_ACTIVATED, 0x80F1, oc.security)
                              : list.CreateNewIndirectPublicEcKeyObject(h, SC_FLS_ACTIVATED, 0x80F1, oc.security);
        ASSERT_EQ(made, 0);
        SCPkcs15PathObjectInfo* before = nullptr;
        ASSERT_EQ(list.GetObjectValue(h, &before, false), 0);
        ASSERT_NE(before, nullptr);
        SCPkcs15ObjectAttribute flags(SC_ATTR_OBJECT_FLAGS), usage(SC_ATTR_KEY_USAGE), access(SC_ATTR_KEY_ACCESS_FLAGS);
        // A mask with all bits set replaces the flags as a whole instead of merging single bits.
        ASSERT_TRUE(flags.SetFlags(0x2, 0xFFFFFFFFu));
        ASSERT_TRUE(usage.SetFlags(0x40, 0xFFFFFFFFu));
        ASSERT_TRUE(access.SetFlags(0x12, 0xFFFFFFFFu));
        SCPkcs15ObjectAttribute ref(SC_ATTR_KEY_REFERENCE);
        ASSERT_TRUE(ref.SetData(hex("05").data(), 1));
        // These sets come after the key file was assigned, and each one changes the entry the key
        // object belongs to. If one of them rebuilt that object from the entry, the access
        // template and the pending write would be lost.
        for (SCPkcs15ObjectAttribute* a : {&flags, &usage, &access, &ref})
            ASSERT_EQ(list.SetObjectAttribute(a, h), 0);
        SCPkcs15PathObjectInfo* after = nullptr;
        ASSERT_EQ(list.GetObjectValue(h, &after, true), 0);
        EXPECT_EQ(after, before) << "the key object made for the new file stays the entry's";
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->GetCreationAccessTemplate(), 0x80F1u);
        auto* key = dynamic_cast<SCPkcs15KeyObject*>(after);
        ASSERT_NE(key, nullptr);
        // The object is the same one as before, but its reference has to be brought up to 5,
        // because the entry's reference was set after the object was made.
        EXPECT_EQ(key->GetKeyReference(), 5) << "the key reference follows the entry";
        // The EC round ends here, as the test has no point to set: the card supplies it when it
        // makes the key. The RSA components are ordinary attributes and can be written on.
        if (!rsa)
            continue;
        for (auto [id, value] : {std::pair<SCPkcs15AttributeType, const Bytes*>{SC_ATTR_RSA_PUBKEY_MODULUS, &k.n},
                                 std::pair<SCPkcs15AttributeType, const Bytes*>{SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT,
                                                                                &k.e}}) {
            SCPkcs15ObjectAttribute a(id);
            ASSERT_TRUE(a.SetData(value->data(), static_cast<unsigned int>(value->size())));
            ASSERT_EQ(list.SetObjectAttribute(&a, h), 0);
        }
        // The key file must still be created by this call, which shows that the object kept its
        // pending state through the attribute changes.
        ASSERT_EQ(list.UpdateObject(h), 0);
        const FakeCard::File* keyFile = card.file({0x3F00, 0x5015, 0x7000});
        ASSERT_NE(keyFile, nullptr);
        EXPECT_EQ(suitetest::hexOf(keyFile->data), suitetest::hexOf(k.pkcs1));
    }
}

}  // namespace
