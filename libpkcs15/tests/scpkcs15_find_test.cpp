// Finding and using objects of an application read from a driver double:
// which lists a search takes, pairing private keys with their public keys
// and certificates, key references per card type, updates with rollback and
// the type checks in front of the private-key operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libfmtasn/libx509/rsaprkey.h"
#include "pkcs15_fakecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15app.h"
#include "scpkcs15card.h"

namespace {

using p15test::FakeCard;
using suitetest::Bytes;
using Ids = std::vector<unsigned short>;

// These three files are fixed hex rather than built by record(). The two-byte file identifiers in
// kOdf must agree with the paths that Fixture passes to addFile, because the application finds
// each directory file through them.
const char* kTokenInfo = "30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00";
// ODF: PrKDF 4402, PuKDF 4403, CDF 4404, AODF 4401.
const char* kOdf = "A0 06 30 04 04 02 44 02 A1 06 30 04 04 02 44 03 A4 06 30 04 04 02 44 04 "
                   "A8 06 30 04 04 02 44 01";
// No label search in Fixture can reach this record by type 0, so it is looked up with a search of
// its own, which must give exactly one hit.
const char* kAodf = "302B300D0C08557365722050494E0401023003040101A1153013030203880A0101020104020108020108800101";

// OpenSSL configuration sections, appended to every record so that it can name the ones it needs;
// the rest are ignored. The differences between them drive the expected results: K1, P1 and C1
// share iD 01, K2 has no ref, and K2 and K3 have no flags. The value paths (4B01, 4B02, 4B03,
// 5501, 4C01) name files that Fixture doesn't put on the card, so reading a value fails.
const char* const kSections =
    "[k1coa]\nlabel=UTF8:K1\nflags=FORMAT:BITLIST,BITSTRING:1\n"
    "[k1cka]\nid=FORMAT:HEX,OCTETSTRING:01\nusage=FORMAT:BITLIST,BITSTRING:2\nref=INTEGER:1\n"
    "[k1cpka]\nids=IMPLICIT:0C,SEQUENCE:ids\n[ids]\nid1=SEQUENCE:id1\nid2=SEQUENCE:id2\n[id1]\nt=INTEGER:4\n"
    "v=FORMAT:HEX,OCTETSTRING:AABB\n[id2]\nt=INTEGER:2\nv=FORMAT:HEX,OCTETSTRING:CCDD\n"
    "[k1rsa]\nvalue=SEQUENCE:p4b01\nlen=INTEGER:1024\n[p4b01]\np=FORMAT:HEX,OCTETSTRING:3F0050154B01\n"
    "[k2coa]\nlabel=UTF8:K2\n"
    "[k2cka]\nid=FORMAT:HEX,OCTETSTRING:02\nusage=FORMAT:BITLIST,BITSTRING:2\n"
    "[k2rsa]\nvalue=SEQUENCE:p4b02\nlen=INTEGER:1024\n[p4b02]\np=FORMAT:HEX,OCTETSTRING:3F0050154B02\n"
    "[k3coa]\nlabel=UTF8:K3\n"
    "[k3cka]\nid=FORMAT:HEX,OCTETSTRING:03\nusage=FORMAT:BITLIST,BITSTRING:2\nref=INTEGER:3\n"
    "[k3ec]\nvalue=SEQUENCE:p4b03\n[p4b03]\np=FORMAT:HEX,OCTETSTRING:3F0050154B03\n"
    "[p1coa]\nlabel=UTF8:P1\nflags=FORMAT:BITLIST,BITSTRING:1\n"
    "[p1cka]\nid=FORMAT:HEX,OCTETSTRING:01\nusage=FORMAT:BITLIST,BITSTRING:6\n"
    "[p1rsa]\nvalue=SEQUENCE:p5501\nlen=INTEGER:1024\n[p5501]\np=FORMAT:HEX,OCTETSTRING:3F0050155501\n"
    "[c1coa]\nlabel=UTF8:C1\nflags=FORMAT:BITLIST,BITSTRING:1\n"
    "[c1cca]\nid=FORMAT:HEX,OCTETSTRING:01\n"
    "[c1x]\nvalue=SEQUENCE:p4c01\n[p4c01]\np=FORMAT:HEX,OCTETSTRING:3F0050154C01\n";

// Encodes one directory record. The fields come straight after [r] and must end with a newline, or
// the first header of kSections would run into the last value. A caller may append further
// sections after its fields, as the K4 record does. A non-empty top is a tag modifier with its
// trailing comma: "IMPLICIT:0C," gives the EC key its context tag 0 in place of the SEQUENCE tag.
Bytes record(const std::string& top, const std::string& fields)
{
    return p15test::genconf("asn1=" + top + "SEQUENCE:r\n[r]\n" + fields + kSections);
}

// A directory file is a plain run of records with no outer SEQUENCE around them, so joining the
// encodings is enough.
Bytes cat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The application keeps working on card and dir through pointers, so both are declared before it
// and are destroyed after it. The handles stay null when the profile can't be read or an expected
// label is absent, which is why tests assert on a handle before they use it.
struct Fixture {
    FakeCard card;
    ASNPkcs15DIRRecord dir;
    Bytes prkdf;
    SCPkcs15App app;
    void* k1 = nullptr;
    void* k2 = nullptr;
    void* k3 = nullptr;
    void* p1 = nullptr;
    void* c1 = nullptr;
    void* pin = nullptr;

    // ownPrkdf replaces the private-key directory alone; P1, C1 and the PIN are there in either
    // case. app is constructed before this body fills the card and dir, so all files have to be in
    // place before ReadProfile.
    explicit Fixture(int cardType = 0, const Bytes* ownPrkdf = nullptr) : app(&card, &dir)
    {
        card.cardType = cardType;
        const Ids appPath{0x3F00, 0x5015};
        dir.build(appPath.data(), 2, "App");
        card.addDir({0x3F00, 0x5015});
        card.addFile({0x3F00, 0x5015, 0x5032}, suitetest::unhex(kTokenInfo));
        card.addFile({0x3F00, 0x5015, 0x5031}, suitetest::unhex(kOdf));
        card.addFile({0x3F00, 0x5015, 0x4401}, suitetest::unhex(kAodf));
        prkdf = cat({record("", "coa=SEQUENCE:k1coa\ncka=SEQUENCE:k1cka\nsub=EXPLICIT:0C,SEQUENCE:k1cpka\n"
                                "type=EXPLICIT:1C,SEQUENCE:k1rsa\n"),
                     record("", "coa=SEQUENCE:k2coa\ncka=SEQUENCE:k2cka\ntype=EXPLICIT:1C,SEQUENCE:k2rsa\n"),
                     record("IMPLICIT:0C,", "coa=SEQUENCE:k3coa\ncka=SEQUENCE:k3cka\ntype=EXPLICIT:1C,SEQUENCE:k3ec\n")});
        // The bytes stay in the member so that a test can later compare the card's file with what
        // was first put there.
        if (ownPrkdf != nullptr)
            prkdf = *ownPrkdf;
        card.addFile({0x3F00, 0x5015, 0x4402}, prkdf);
        card.addFile({0x3F00, 0x5015, 0x4403},
                     record("", "coa=SEQUENCE:p1coa\ncka=SEQUENCE:p1cka\ntype=EXPLICIT:1C,SEQUENCE:p1rsa\n"));
        card.addFile({0x3F00, 0x5015, 0x4404},
                     record("", "coa=SEQUENCE:c1coa\ncca=SEQUENCE:c1cca\ntype=EXPLICIT:1C,SEQUENCE:c1x\n"));
        // A constructor can't use the fatal ASSERT macros, so a failed read shows only as null
        // handles.
        if (app.ReadProfile(false) != 0)
            return;
        // The first argument holds the new values and the second the mask of flags to change;
        // passing 0 with the same mask clears the flag again.
        app.SetOptionFlags(SCPkcs15App::FLAG_WRITABLE, SCPkcs15App::FLAG_WRITABLE);
        PointerList all(8);
        SCPkcs15ObjectAttributeList none;
        // Without a type in the criteria the search leaves out the PINs, hence the second search
        // below.
        app.FindObjects(&none, all, false);
        // GetNext moves p on as it returns the item, so the loop header has no step of its own.
        for (__ListPosition* p = all.GetHeadPosition(); p != nullptr;) {
            void* h = PointerList::GetNext(p);
            // A label outside the five known ones falls through to pin. With a private-key
            // directory of its own, a test may thus park K4 or KS there for a moment, until the
            // typed search below puts the PIN's handle in its place.
            const std::string l = label(h);
            (l == "K1" ? k1 : l == "K2" ? k2 : l == "K3" ? k3 : l == "P1" ? p1 : l == "C1" ? c1 : pin) = h;
        }
        SCPkcs15ObjectAttributeList auth;
        auth.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x01000700);
        PointerList pins(8);
        app.FindObjects(&auth, pins, false);
        if (pins.GetCount() == 1)
            pin = static_cast<void*>(PointerList::GetAt(pins.GetHeadPosition()));
    }

    // Gives an empty string both when the attribute can't be read and when it has no text. The
    // length comes from GetString, so the result doesn't depend on a terminating zero.
    std::string label(void* h)
    {
        SCPkcs15ObjectAttribute a(SC_ATTR_LABEL);
        if (app.GetObjectAttribute(h, &a) != 0)
            return "";
        unsigned int n = 0;
        const char* s = a.GetString(&n);
        return s != nullptr ? std::string(s, n) : "";
    }
};

// Folds the two outcomes of a search into one number: a negative error code as it is, otherwise
// the length of the result list. Type 0 means that no type criterion is added.
long countFound(SCPkcs15App& app, std::uint32_t type, bool publicOnly)
{
    SCPkcs15ObjectAttributeList criteria;
    if (type != 0)
        criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, type);
    PointerList out(8);
    const long r = app.FindObjects(&criteria, out, publicOnly);
    return r < 0 ? r : out.GetCount();
}

}  // namespace

TEST(Pkcs15Find, ListsChosenByObjectType)
{
    Fixture f;
    ASSERT_NE(f.k1, nullptr);
    ASSERT_NE(f.k2, nullptr);
    ASSERT_NE(f.k3, nullptr);
    ASSERT_NE(f.p1, nullptr);
    ASSERT_NE(f.c1, nullptr);
    ASSERT_NE(f.pin, nullptr);
    // The counts follow from the five records: "any key" is K1, K2, K3 and P1, giving 4, and "RSA
    // private keys" is K1 and K2, since K3 is EC. For public objects only, 3 matches the records
    // that carry flags without the private bit (K1, P1, C1). A class without a list is an error,
    // while a known class with nothing in it counts 0.
    struct Case {
        const char* name;
        std::uint32_t type;
        bool publicOnly;
        long expected;
    } cases[] = {
        {"no type: every list but the PINs", 0, false, 5},
        {"no type, public objects only (K1 is modifiable, not private)", 0, true, 3},
        {"any key", 0x00000100, false, 4},
        {"RSA private keys", 0x01010100, false, 2},
        {"EC private keys", 0x04010100, false, 1},
        {"public keys", 0x01020100, false, 1},
        {"secret keys", 0x05030100, false, 0},
        {"certificates", 0x00000200, false, 1},
        {"data objects", 0x00000600, false, 0},
        {"PIN objects only", 0x01000700, false, 1},
        {"unknown class", 0x00000500, false, SC_E_PKCS15_INVALID_ATTR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(countFound(f.app, c.type, c.publicOnly), c.expected);
    }
    // The lists that find nothing do not hide the counts of the others.
    SCPkcs15ObjectAttributeList byId;
    // K1, P1 and C1 all carry iD 01, yet 2 are expected: the criterion is a key's iD, so the
    // certificate doesn't count. The second call gets the already filled list and must still
    // return only its own single match.
    const unsigned char id1 = 0x01;
    byId.AddBinaryAttribute(SC_ATTR_KEY_ID, &id1, 1);
    PointerList out(8);
    EXPECT_EQ(f.app.FindObjects(&byId, out, false), 2);
    EXPECT_EQ(f.app.FindMatchingPublicKeyObjects(&byId, out, false), 1);
}

TEST(Pkcs15Find, FirstMatchAndHandleLookups)
{
    Fixture f;
    ASSERT_NE(f.k1, nullptr);
    SCPkcs15ObjectAttributeList none;
    TypedPointerList<SCPkcs15PathObjectInfo> empty;
    // Starts as a non-null pointer, so that the check for null proves the failed search cleared
    // it.
    void* found = &f;
    EXPECT_EQ(f.app.FindFirstMatchingObject(empty, &none, &found, false), SC_E_PKCS15_ATTR_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
    // 0xA0 is the tag under which kOdf lists the private-key directory. With no criteria the first
    // record in file order wins, which is K1.
    EXPECT_EQ(f.app.FindFirstMatchingObject(*f.app.GetDirectoryList(0xA0), &none, &found, false), 0);
    EXPECT_EQ(found, f.k1);

    // The address of a local variable is a handle that the application never gave out. It has to
    // be refused by looking it up among the known objects, since treating it as an object would
    // read beyond the int.
    int foreign = 0;
    EXPECT_EQ(f.app.GetObjectType(&foreign), SC_E_PKCS15_INVALID_HANDLE);
    EXPECT_EQ(f.app.GetObjectSize(&foreign), SC_E_PKCS15_INVALID_HANDLE);
    EXPECT_EQ(f.app.GetObjectType(f.k1), 0x01010100);
    EXPECT_EQ(f.app.GetObjectType(f.k3), 0x04010100);
    EXPECT_GT(f.app.GetObjectSize(f.k1), 0);

    // The attribute that a private key can't supply is put last on purpose. The call as a whole
    // returns that failure, while each attribute keeps its own result, so the label is still good
    // with result 0 and the tail holds the same code as the return value.
    SCPkcs15ObjectAttributeList read;
    read.AddNewTail(SC_ATTR_LABEL);
    read.AddNewTail(SC_ATTR_X509_ISSUER);
    const long r = f.app.GetObjectAttributes(f.k1, &read);
    EXPECT_NE(r, 0);
    EXPECT_EQ(static_cast<SCPkcs15ObjectAttribute*>(PointerList::GetAt(read.GetHeadPosition()))->GetReadResult(), 0);
    EXPECT_EQ(static_cast<SCPkcs15ObjectAttribute*>(PointerList::GetAt(read.GetTailPosition()))->GetReadResult(), r);
    EXPECT_EQ(f.app.GetObjectAttributes(&foreign, &read), SC_E_PKCS15_INVALID_HANDLE);
}

TEST(Pkcs15Find, MatchingPublicKeyAndCertificate)
{
    Fixture f;
    ASSERT_NE(f.k1, nullptr);
    // methods is a mask: in these cases 0x8 compares the iD, 0x4 the subject key identifier and
    // 0x2 the public-key hash. With 0xF the methods that need a file from the card yield nothing
    // and the iD match still has to come through. A handle of another kind gives the
    // invalid-handle code here, unlike the key operations, which report a wrong type.
    struct Case {
        const char* name;
        bool certificate;
        void* key;
        unsigned int methods;
        long result;
        void* found;
    } cases[] = {
        {"public key by iD", false, f.k1, 0x8, 0, f.p1},
        {"certificate by iD", true, f.k1, 0x8, 0, f.c1},
        {"all methods: the key file is not on the card, iD decides", true, f.k1, 0xF, 0, f.c1},
        {"subject key identifier selects nothing for public keys", false, f.k1, 0x4, SC_E_PKCS15_ATTR_NOT_FOUND,
         nullptr},
        {"subject key identifier: the certificate file is not on the card", true, f.k1, 0x4,
         SC_E_PKCS15_ATTR_NOT_FOUND, nullptr},
        {"public-key hash: the public key does not give one", false, f.k1, 0x2, SC_E_PKCS15_ATTR_NOT_FOUND, nullptr},
        {"no method", false, f.k1, 0, SC_E_PKCS15_ATTR_NOT_FOUND, nullptr},
        {"another iD", false, f.k2, 0x8, SC_E_PKCS15_ATTR_NOT_FOUND, nullptr},
        {"certificate handle", false, f.c1, 0x8, SC_E_PKCS15_INVALID_HANDLE, nullptr},
        {"public-key handle", true, f.p1, 0x8, SC_E_PKCS15_INVALID_HANDLE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case to a non-null value, so that every failing case also proves that the
        // output is set to null.
        void* found = &f;
        const long r = c.certificate ? f.app.FindMatchingCertificate(c.key, &found, c.methods)
                                     : f.app.FindMatchingPublicKey(c.key, &found, c.methods);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(found, c.found);
    }
}

TEST(Pkcs15Find, OperationsCheckTheKeyType)
{
    Fixture f;
    ASSERT_NE(f.k3, nullptr);
    unsigned char data[32] = {};
    unsigned char out[256];
    unsigned int outLength = sizeof out;
    int foreign = 0;
    // The handles are all genuine but of the wrong kind, so each call must end at the type check,
    // before the key, the data or the card matters. An unknown pointer gives a different code,
    // checked after the loop.
    struct Case {
        const char* name;
        void* handle;
        char op;  // s RsaSign, e EcSign, d RsaDecrypt, x EcDecrypt
    } cases[] = {
        {"RsaSign with an EC key", f.k3, 's'},
        {"RsaSign with a certificate", f.c1, 's'},
        {"RsaSign with a public key", f.p1, 's'},
        {"RsaDecrypt with an EC key", f.k3, 'd'},
        {"EcSign with an RSA key", f.k1, 'e'},
        {"EcDecrypt with a PIN", f.pin, 'x'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long r = 0;
        switch (c.op) {
        case 's': r = f.app.RsaSign(c.handle, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_SHA256, data, 32, out, &outLength); break;
        case 'e': r = f.app.EcSign(c.handle, SC_HASH_ALGO_SHA256, data, 32, out, &outLength); break;
        case 'd': r = f.app.RsaDecrypt(c.handle, SC_RSA_DECRYPT_PKCS1, data, 32, out, &outLength); break;
        default: r = f.app.EcDecrypt(c.handle, data, 32, out, &outLength); break;
        }
        EXPECT_EQ(r, SC_E_PKCS15_WRONG_HANDLE_TYPE);
    }
    EXPECT_EQ(f.app.RsaSign(&foreign, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_SHA256, data, 32, out, &outLength),
              SC_E_PKCS15_INVALID_HANDLE);
    // Four distinct answers: a known object that isn't a private key, K1 with its stored reference
    // 1, K2 whose record has no reference, and an unknown handle. Callers can thus tell a key
    // without a reference from a wrong handle.
    EXPECT_EQ(f.app.GetPrivateKeyReference(f.c1), SC_E_PKCS15_WRONG_HANDLE_TYPE);
    EXPECT_EQ(f.app.GetPrivateKeyReference(f.k1), 1);
    EXPECT_EQ(f.app.GetPrivateKeyReference(f.k2), SC_E_PKCS15_ATTR_NOT_FOUND);
    EXPECT_EQ(f.app.GetPrivateKeyReference(&foreign), SC_E_PKCS15_INVALID_HANDLE);
}

// Which paths the application uses, from its objects: the value files of
// the lists asked about, not those of others, nothing of an excluded record.
TEST(Pkcs15Find, PathsUsedByTheObjects)
{
    Fixture f;
    ASSERT_NE(f.k1, nullptr);
    ASSERT_NE(f.c1, nullptr);
    const Ids k1File{0x3F00, 0x5015, 0x4B01}, certFile{0x3F00, 0x5015, 0x4C01}, pubFile{0x3F00, 0x5015, 0x5501},
        free{0x3F00, 0x5015, 0x4B09}, prkdf{0x3F00, 0x5015, 0x4402};
    // Two things make a path used: being an object's value file or being a directory file. 4402 is
    // no object's value and still counts, while 4B09 is neither. Passing K1 as the exception frees
    // 4B01, because no other record points there.
    struct Case {
        const char* name;
        const Ids& path;
        std::uint32_t lists;
        void* except;
        bool used;
    } cases[] = {
        {"a private key's value file", k1File, SCPkcs15App::LIST_PRIVATE_KEYS, nullptr, true},
        {"... not among the certificates", k1File, SCPkcs15App::LIST_CERTIFICATES, nullptr, false},
        {"... not when its record is excluded", k1File, SCPkcs15App::LIST_PRIVATE_KEYS, f.k1, false},
        {"a certificate's value file", certFile, SCPkcs15App::LIST_CERTIFICATES, nullptr, true},
        {"a public key's value file", pubFile, 0x31FF, nullptr, true},
        {"a directory file", prkdf, SCPkcs15App::LIST_PRIVATE_KEYS, nullptr, true},
        {"a free identifier", free, 0x31FF, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.app.IsPathUsedInThisApp(c.path.data(), static_cast<unsigned short>(c.path.size()), c.lists,
                                            c.except),
                  c.used);
    }
}

// A key excluded from the search does not hide the keys listed after it;
// the card answers from the objects of its applications.
TEST(Pkcs15Find, KeyReferenceUsedAfterTheExcludedKeyAndOnTheCard)
{
    // K1 and then K4, both reference 1 in 4B01.
    const Bytes twoKeys = cat({record("", "coa=SEQUENCE:k1coa\ncka=SEQUENCE:k1cka\ntype=EXPLICIT:1C,SEQUENCE:k1rsa\n"),
                               record("", "coa=SEQUENCE:k4coa\ncka=SEQUENCE:k1cka\ntype=EXPLICIT:1C,SEQUENCE:k1rsa\n"
                                          "[k4coa]\nlabel=UTF8:K4\n")});
    // K4 reuses K1's class and type sections, so it has the same reference 1 and the same file
    // 4B01 and differs only in its label. With K1 excluded, the answer for reference 1 must come
    // from K4; a loop that stopped at the excluded entry would say false. Nobody holds reference
    // 2.
    Fixture f(0, &twoKeys);
    ASSERT_NE(f.k1, nullptr);
    const Ids k1File{0x3F00, 0x5015, 0x4B01};
    EXPECT_TRUE(f.app.IsKeyReferenceUsedInThisApp(1, k1File.data(), 3, SCPkcs15App::LIST_PRIVATE_KEYS, f.k1))
        << "the key after the excluded one holds the reference";
    EXPECT_FALSE(f.app.IsKeyReferenceUsedInThisApp(2, k1File.data(), 3, SCPkcs15App::LIST_PRIVATE_KEYS, f.k1));

    // The same card read through EF.DIR: the card object asks its
    // applications' objects.
    Fixture g;
    // EF.DIR gets the same record that g's application was opened with, so the card object can
    // discover the application by itself. It has to be added before ReadProfileList.
    g.card.addFile({0x3F00, 0x2F00}, suitetest::written(g.dir));
    SCPkcs15Card p15(&g.card);
    ASSERT_EQ(p15.ReadProfileList(), 0);
    ASSERT_NE(p15.GetProfile(0), nullptr);
    EXPECT_TRUE(p15.IsKeyReferenceUsedOnCard(1, k1File.data(), 3, nullptr, 0xF, nullptr));
    EXPECT_FALSE(p15.IsKeyReferenceUsedOnCard(2, k1File.data(), 3, nullptr, 0xF, nullptr));
    // This card has a single application, so leaving it out leaves no objects to search and the
    // reference held by K1 no longer counts.
    EXPECT_FALSE(p15.IsKeyReferenceUsedOnCard(1, k1File.data(), 3, p15.GetProfile(0), 0xF, nullptr))
        << "the asking application is not counted";
}

TEST(Pkcs15Find, KeyReferenceRangesByCardType)
{
    struct Case {
        const char* name;
        int cardType;
        int lowest, highest;
    } cases[] = {
        {"generic", 0, 1, 31},      {"SetCOS 4.4.1", 1, 0, 31}, {"SetCOS 4.3", 2, 1, 31},
        {"CosmopolIC", 3, 1, 30},   {"ClassIC", 4, 1, 31},      {"TMR", 5, 1, 31},
        {"GlobalPlatform", 6, 1, 31}, {"IAS-ECC", 7, 0x81, 0x9F}, {"unknown type", 42, 1, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        card.cardType = c.cardType;
        ASNPkcs15DIRRecord dir;
        SCPkcs15App app(&card, &dir);
        // Start values outside every range in the table, so that an output left unwritten fails
        // the comparison.
        int lo = -1, hi = -1;
        app.GetKeyReferenceRange(&lo, &hi);
        EXPECT_EQ(lo, c.lowest);
        EXPECT_EQ(hi, c.highest);
        const Ids path{0x3F00, 0x5015, 0x4B09};
        // No profile is read here, so no reference is taken and the search returns its own
        // starting point. A start of 0 means the lowest of the range: for IAS-ECC 0 gives 0x81,
        // 0x9F gives 0x9F, and 0xA0, one above the range, is refused. For CosmopolIC the refusal
        // already begins at 31.
        EXPECT_EQ(app.FindFirstUnusedKeyReference(path.data(), 3, 0, false, 0, nullptr), c.lowest);
        EXPECT_EQ(app.FindFirstUnusedKeyReference(path.data(), 3, 0, false, c.highest, nullptr), c.highest);
        EXPECT_EQ(app.FindFirstUnusedKeyReference(path.data(), 3, 0, false, c.highest + 1, nullptr),
                  SC_E_BAD_PARAMS);
    }
}

TEST(Pkcs15Find, FirstUnusedKeyReference)
{
    Fixture f;
    ASSERT_NE(f.k1, nullptr);
    const Ids k1File{0x3F00, 0x5015, 0x4B01}, k2File{0x3F00, 0x5015, 0x4B02}, free{0x3F00, 0x5015, 0x4B09},
        cdf{0x3F00, 0x5015, 0x4404}, prkdf{0x3F00, 0x5015, 0x4402};
    // A reference is taken only together with its file. In 4B01 reference 1 belongs to K1, so the
    // search goes on to 2; with K1 excluded, or in 4B09, it stops at 1. K2 has no reference and so
    // blocks all of 1 to 31 in 4B02, which leaves none to return. The certificate directory is
    // refused because of its file type, before any reference is tried.
    struct Case {
        const char* name;
        const Ids& path;
        int first;
        void* exclude;
        long expected;
    } cases[] = {
        {"reference 1 taken by K1 in its file", k1File, 0, nullptr, 2},
        {"K1 excluded", k1File, 0, f.k1, 1},
        {"another file", free, 0, nullptr, 1},
        {"from 5", k1File, 5, nullptr, 5},
        {"K2 without reference takes every one in its file", k2File, 0, nullptr, SC_E_NO_REFERENCED_DATA},
        {"a directory file of the key lists", prkdf, 0, nullptr, SC_E_NO_REFERENCED_DATA},
        {"a file outside the key lists", cdf, 0, nullptr, SC_E_INVALID_FILE_TYPE},
        {"start above the range", free, 32, nullptr, SC_E_BAD_PARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.app.FindFirstUnusedKeyReference(c.path.data(), static_cast<unsigned short>(c.path.size()), 0,
                                                    false, c.first, c.exclude),
                  c.expected);
        // The flag before the starting reference must not change the outcome in any of these
        // cases.
        EXPECT_EQ(f.app.FindFirstUnusedKeyReference(c.path.data(), static_cast<unsigned short>(c.path.size()), 0,
                                                    true, c.first, c.exclude),
                  c.expected);
    }
    // Reference 0 asks only whether the path is used at all: by a directory
    // file, or by an object's value file.
    EXPECT_TRUE(f.app.IsKeyReferenceUsedInThisApp(0, k1File.data(), 3, 0xF, nullptr));
    EXPECT_FALSE(f.app.IsKeyReferenceUsedInThisApp(0, free.data(), 3, 0xF, nullptr));
    EXPECT_TRUE(f.app.IsKeyReferenceUsedInThisApp(0, cdf.data(), 3, 0xF, nullptr));
    // The mask decides which lists are asked: 0x1 includes the one that holds K1, 0x2 doesn't, so
    // the same reference and path give opposite answers.
    EXPECT_TRUE(f.app.IsKeyReferenceUsedInThisApp(1, k1File.data(), 3, 0x1, nullptr));
    EXPECT_FALSE(f.app.IsKeyReferenceUsedInThisApp(1, k1File.data(), 3, 0x2, nullptr));

    // The range follows the card type even with a profile loaded: nothing uses 4B09, so the search
    // gives the lowest value 0x81, and a start of 0xA0 lies above the top value 0x9F.
    Fixture ias(7);
    ASSERT_NE(ias.k1, nullptr);
    EXPECT_EQ(ias.app.FindFirstUnusedKeyReference(free.data(), 3, 0, true, 0, nullptr), 0x81);
    EXPECT_EQ(ias.app.FindFirstUnusedKeyReference(free.data(), 3, 0, true, 0xA0, nullptr), SC_E_BAD_PARAMS);
}

TEST(Pkcs15Find, ObjectReferences)
{
    // -1 stands for every value that can't serve as a reference: negative, wider than 64 bits or
    // above the maximum. A maximum of 0 sets no limit, as 5 passes with it. A limit is inclusive:
    // 31 passes with 31, and 0x20, which is 32, fails. 00 FF is the positive value 255, not -1,
    // and fails only because it exceeds 0x7F.
    struct Case {
        const char* name;
        const char* integer;
        unsigned long long maximum;
        long expected;
    } cases[] = {
        {"small", "02 01 05", 0, 5},
        {"at the maximum", "02 01 1F", 31, 31},
        {"above the maximum", "02 01 20", 31, -1},
        {"above the maximum unsigned", "02 02 00 FF", 0x7F, -1},
        {"negative", "02 01 FF", 0, -1},
        {"beyond 64 bits", "02 09 01 00 00 00 00 00 00 00 00", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASNinteger v;
        ASSERT_GT(p15test::readHex(v, c.integer), 0);
        EXPECT_EQ(SCPkcs15App::GetObjectReference(v, c.maximum), c.expected);
    }
    ASNinteger v;
    // 0x9F has its top bit set, so the encoding needs a leading zero byte. Without it the integer
    // would read back as negative and GetObjectReference would return -1.
    ASSERT_TRUE(SCPkcs15App::SetObjectReference(v, 0x9F));
    EXPECT_EQ(p15test::hexOut(v), "0202009F");

    FakeCard card;
    ASNPkcs15DIRRecord dir;
    SCPkcs15App app(&card, &dir);
    // The setters work without a profile having been read. 0x81 and 0x82 have the top bit of a
    // byte set and must come back as positive values, not sign-extended.
    app.SetDefaultUserPinReference(0x81);
    app.SetDefaultSOPinReference(0x82);
    app.SetDefaultSysKeyReference(0x03);
    EXPECT_EQ(app.GetSecurityInfo().userPinRef, 0x81);
    EXPECT_EQ(app.GetSecurityInfo().soPinRef, 0x82);
    EXPECT_EQ(app.GetSecurityInfo().getSysKeyRef(), 0x03);
}

TEST(Pkcs15Find, DefaultKeyTypeOnCard)
{
    struct Words {
        std::uint32_t rsa, dsa, ec, secret;
    };
    // A card whose capability words are set by the test. The base class fills the information
    // first and the four words are written over it; in the reverse order the base could overwrite
    // them.
    class CapsCard : public FakeCard {
    public:
        Words w{};
        long GetCardInfo(SCCardInfo_t* info) const override
        {
            FakeCard::GetCardInfo(info);
            // Stores a word in little-endian order at byte 4 * word. For 0x1000 in word 14, the
            // byte 0x10 lands at index 57, which is 4 * 14 + 1.
            auto put = [&](unsigned int word, std::uint32_t v) {
                for (unsigned int b = 0; b < 4; ++b)
                    info->capabilities[4 * word + b] = static_cast<unsigned char>(v >> (8 * b));
            };
            put(3, w.rsa);
            put(6, w.dsa);
            put(11, w.ec);
            put(14, w.secret);
            return 0;
        }
    };
    // The class and the private or public part of the requested type are kept, and the algorithm
    // is chosen from the capabilities. RSA wins over EC when both qualify. Different bits count
    // for each kind of key: for a public key the RSA word 0x02 doesn't qualify, so EC is chosen,
    // while 0x80 does. If nothing qualifies, the RSA type is returned. A class that isn't a key
    // gives 0.
    struct Case {
        const char* name;
        Words w;
        std::uint32_t type;
        long expected;
    } cases[] = {
        {"RSA signing card", {0x10, 0, 0x11, 0}, 0x01010100, 0x01010100},
        {"EC only", {0, 0, 0x11, 0}, 0x04010100, 0x04010100},
        {"DSA only", {0, 0x04, 0, 0}, 0x01010100, 0x02010100},
        {"nothing: RSA", {0, 0, 0, 0}, 0x01010100, 0x01010100},
        {"public, EC verify", {0x02, 0, 0x20, 0}, 0x01020100, 0x04020100},
        {"public, RSA encrypt", {0x80, 0, 0x20, 0}, 0x01020100, 0x01020100},
        {"public, DSA", {0, 0x08, 0, 0}, 0x01020100, 0x02020100},
        {"secret, low word", {0, 0, 0, 0x01}, 0x05030100, 0x05030100},
        {"secret, high word", {0, 0, 0, 0x1000}, 0x05030100, 0x0F030100},
        {"secret, nothing", {0, 0, 0, 0}, 0x05030100, 0x05030100},
        {"certificate class", {0xFF, 0, 0, 0}, 0x00000200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapsCard card;
        card.w = c.w;
        ASNPkcs15DIRRecord dir;
        SCPkcs15App app(&card, &dir);
        EXPECT_EQ(app.GetDefaultKeyTypeOnCard(c.type), c.expected);
    }
    ASNPkcs15DIRRecord dir;
    // With a null card there are no capabilities to ask for, and the RSA public-key type must
    // still come back.
    SCPkcs15App cardless(nullptr, &dir);
    EXPECT_EQ(cardless.GetDefaultKeyTypeOnCard(0x01020100), 0x01020100);
}

TEST(Pkcs15Find, UpdateObjectWritesOrRestores)
{
    // Replaces a two-character label, so the record grows by at least 38 bytes and the directory
    // file has to be resized. "KX" leaves the size as it was and needs no resize.
    const std::string longLabel(40, 'L');
    // labelAfter is null where the new label is expected to stay. The refusal is what the card
    // double answers to the resize request, and the code the caller receives can differ from it. A
    // refusal of 0 keeps the double's own default.
    struct Case {
        const char* name;
        bool writable;
        std::string label;
        bool canResize;
        long refusal;
        long expected;
        const char* labelAfter;
    } cases[] = {
        {"same length", true, "KX", true, 0, 0, "KX"},
        {"longer, resized", true, longLabel, true, 0, 0, nullptr},
        {"no resize: the longer file does not fit", true, longLabel, false, SC_E_UNSUPPORTED_FEATURE,
         SC_E_INVALID_FILE_OFFSET, "K1"},
        {"file lost while resizing", true, longLabel, false, sc_detail::code(0xE000000000000027ULL),
         SC_E_NO_SPACE_ON_CARD, "K1"},
        {"not writable", false, "KX", true, 0, SC_E_WRITE_PROTECTED, "K1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful update changes both the card's file and the objects in memory, so each case
        // starts from a fresh fixture.
        Fixture f;
        ASSERT_NE(f.k1, nullptr);
        if (!c.writable)
            f.app.SetOptionFlags(0, SCPkcs15App::FLAG_WRITABLE);
        f.card.canResize = c.canResize;
        if (c.refusal != 0)
            f.card.resizeRefusal = c.refusal;
        SCPkcs15ObjectAttributeList changes;
        changes.AddStringAttribute(SC_ATTR_LABEL, c.label.data(), static_cast<unsigned int>(c.label.size()));
        EXPECT_EQ(f.app.UpdateObject(f.k1, &changes), c.expected);
        // Checks the object in memory as well as the card: after a failed write the label must be
        // K1 again, or the application would disagree with its own directory file.
        EXPECT_EQ(f.label(f.k1), c.labelAfter != nullptr ? std::string(c.labelAfter) : c.label);
        const FakeCard::File* file = f.card.file({0x3F00, 0x5015, 0x4402});
        ASSERT_NE(file, nullptr);
        // Only as many bytes as the original had are compared, so a file that is longer after the
        // failed attempt still passes if its original content is intact.
        if (c.expected != 0) {
            // The card keeps the directory file as it was.
            EXPECT_EQ(suitetest::hexOf(file->data).substr(0, suitetest::hexOf(f.prkdf).size()),
                      suitetest::hexOf(f.prkdf));
        } else {
            // What the card holds now reads back with the new label.
            Fixture again;
            // The fixture has already read the original directory, so the profile is read again
            // with true after the file is put in. Finding 2 RSA keys shows that the new lists
            // replaced the old ones instead of adding to them. The key is searched for afresh,
            // since handles from the first read no longer apply.
            again.card.addFile({0x3F00, 0x5015, 0x4402}, file->data);
            ASSERT_EQ(again.app.ReadProfile(true), 0);
            SCPkcs15ObjectAttributeList none;
            PointerList keys(8);
            SCPkcs15ObjectAttributeList byType;
            byType.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x01010100);
            ASSERT_EQ(again.app.FindObjects(&byType, keys, false), 2);
            EXPECT_EQ(again.label(static_cast<void*>(PointerList::GetAt(keys.GetHeadPosition()))), c.label);
        }
    }
    // An empty change list and a foreign handle.
    Fixture f;
    // An empty change list succeeds on a known object but not on an unknown handle, so the handle
    // has to be checked before the shortcut for no changes.
    SCPkcs15ObjectAttributeList none;
    EXPECT_EQ(f.app.UpdateObject(f.k1, &none), 0);
    int foreign = 0;
    EXPECT_EQ(f.app.UpdateObject(&foreign, &none), SC_E_PKCS15_INVALID_HANDLE);
}

TEST(Pkcs15Find, UpdateIgnoresSubjectRefusalButKeepsTheLabel)
{
    Fixture f;
    ASSERT_NE(f.k1, nullptr);
    SCPkcs15ObjectAttributeList changes;
    changes.AddStringAttribute(SC_ATTR_LABEL, "KY", 2);
    // An INTEGER is not an X.509 name, so the subject can't be set from it. The update still
    // returns 0, and the label, which comes first in the list, must not be rolled back because of
    // the refused subject.
    ASNinteger notAName;
    notAName = 5ULL;
    changes.AddAsnDerAttribute(SC_ATTR_PRKEY_SUBJECT, notAName);
    EXPECT_EQ(f.app.UpdateObject(f.k1, &changes), 0);
    EXPECT_EQ(f.label(f.k1), "KY");
}

TEST(Pkcs15Find, CompareASNobjects)
{
    // a and b are separate objects with equal content, so the comparison can't rest on addresses.
    // c is 0x85, which differs from 5 both in value and in encoded length.
    ASNinteger a, b, c;
    ASSERT_GT(p15test::readHex(a, "02 01 05"), 0);
    ASSERT_GT(p15test::readHex(b, "02 01 05"), 0);
    ASSERT_GT(p15test::readHex(c, "02 02 00 85"), 0);
    EXPECT_TRUE(SCPkcs15App::compareASNobjects(a, b));
    EXPECT_FALSE(SCPkcs15App::compareASNobjects(a, c));
}

TEST(Pkcs15Find, KeyHeldInTheEntrySignsAndDecryptsForOpenssl)
{
    // OpenSSL makes the key and checks the results, so an error shared by this library's signing
    // and verifying code can't go unnoticed. The -traditional option writes the bare PKCS#1
    // structure that RSAPrivateKey parses, without a PKCS#8 wrapper.
    suitetest::ScratchDir dir;
    ASSERT_TRUE(suitetest::run(dir, "timeout 120 openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out k.pem "
                                    "2>/dev/null && openssl pkey -in k.pem -traditional -outform DER -out k.der && "
                                    "openssl pkey -in k.pem -pubout -out pub.pem"));
    RSAPrivateKey pkcs1;
    ASSERT_GT(p15test::readHex(pkcs1, suitetest::hexOf(suitetest::readFile(dir.file("k.der")))), 0);
    ASNPkcs15PrivateKeyType entry(ASNPkcs15PrivateKeyType::RSA);
    ASSERT_TRUE(entry.rsaKey.commonObjectAttributes.build("KS", 0x2, nullptr, 0, 0));
    const char id = 0x0A;
    ASSERT_EQ(entry.rsaKey.classAttributes.iD.build(&id, 1), 1);
    entry.rsaKey.classAttributes.setKeyUsageFlags(ASNPkcs15CommonKeyAttributes::USAGE_SIGN |
                                                  ASNPkcs15CommonKeyAttributes::USAGE_DECRYPT);
    // The key itself goes into the entry in place of a path to a file. Building the alternative
    // isn't enough: setChosen tells the choice which alternative to encode.
    auto& value = entry.rsaKey.typeAttributes.value;
    ASSERT_TRUE(value.direct.build(pkcs1));
    value.setChosen(&value.direct);
    entry.rsaKey.typeAttributes.modulusLength = 1024ULL;
    const Bytes prkdf = suitetest::written(entry);

    // The label KS matches none of the fixture's names, so k1 stays null and the key is looked up
    // by type below.
    Fixture f(0, &prkdf);
    SCPkcs15ObjectAttributeList byType;
    byType.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x01010100);
    PointerList keys(8);
    ASSERT_EQ(f.app.FindObjects(&byType, keys, false), 1);
    void* key = PointerList::GetAt(keys.GetHeadPosition());
    ASSERT_EQ(f.label(key), "KS");

    // Any 32 bytes can serve as the digest, because the signature is checked against this value
    // and not against a message.
    Bytes hash(32);
    for (size_t i = 0; i < hash.size(); ++i)
        hash[i] = static_cast<unsigned char>(i * 7 + 1);
    // SHA-256 DigestInfo prefix, for the sign type that takes the whole block.
    Bytes digestInfo = suitetest::unhex("3031300d060960864801650304020105000420");
    // The 19 prefix bytes and the 32 hash bytes make a block of 51 bytes.
    digestInfo.insert(digestInfo.end(), hash.begin(), hash.end());
    // With the hash type the library adds the DigestInfo itself, and OpenSSL is told the digest so
    // that it builds the same block from the 32 bytes. With the other type the 51 bytes are signed
    // as given, and without a digest option OpenSSL compares them directly with the recovered
    // block.
    struct Case {
        const char* name;
        SCRsaSignType type;
        const Bytes& data;
        const char* verifyOptions;
    } cases[] = {
        {"hash", SC_RSA_SIGN_PKCS1_HASH, hash, "-pkeyopt digest:sha256"},
        {"DigestInfo", SC_RSA_SIGN_PKCS1, digestInfo, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes sig(256);
        // Carries the buffer's capacity in and the signature's length out, so it is set anew for
        // each case. A 1024-bit modulus gives 128 bytes.
        unsigned int length = static_cast<unsigned int>(sig.size());
        // Drops the reads made while the fixture loaded the profile, which would otherwise break
        // the log check below.
        f.card.clearLog();
        const long r = f.app.RsaSign(key, c.type, SC_HASH_ALGO_SHA256, c.data.data(),
                                     static_cast<unsigned int>(c.data.size()), sig.data(), &length);
        ASSERT_EQ(r, 0) << std::hex << r;
        ASSERT_EQ(length, 128u);
        sig.resize(length);
        // Nothing is read from the card for a key the entry holds.
        EXPECT_EQ(f.card.log().find("READ"), std::string::npos) << f.card.log();
        suitetest::writeFile(dir.file("data.bin"), c.data);
        suitetest::writeFile(dir.file("sig.bin"), sig);
        // pkeyutl reports a failed verification through its exit status, which is what run turns
        // into true or false.
        EXPECT_TRUE(suitetest::run(dir, std::string("openssl pkeyutl -verify -pubin -inkey pub.pem -in data.bin "
                                                    "-sigfile sig.bin ") +
                                            c.verifyOptions + " >/dev/null 2>&1"));
    }

    // Encrypted by OpenSSL with the public key alone. PKCS#1 padding fills the 5 bytes up to 128,
    // and decryption must strip it.
    const Bytes message = {'s', 'e', 's', 'j', 'a'};
    suitetest::writeFile(dir.file("msg.bin"), message);
    ASSERT_TRUE(suitetest::run(dir, "openssl pkeyutl -encrypt -pubin -inkey pub.pem -pkeyopt rsa_padding_mode:pkcs1 "
                                    "-in msg.bin -out ct.bin"));
    const Bytes ct = suitetest::readFile(dir.file("ct.bin"));
    ASSERT_EQ(ct.size(), 128u);
    Bytes plain(128);
    // Capacity on the way in and message length on the way out: 128 becomes 5, and the buffer is
    // cut to that before the comparison.
    unsigned int plainLength = 128;
    ASSERT_EQ(f.app.RsaDecrypt(key, SC_RSA_DECRYPT_PKCS1, ct.data(), 128, plain.data(), &plainLength), 0);
    plain.resize(plainLength);
    EXPECT_EQ(plain, message);
}
