// Object directory files and what the application finds in them: records
// read and written back byte for byte (unknown ones kept raw), the lists an
// application builds from its ODF, searches by attributes, handle lookups,
// the PIN finders and deleting the application DF.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "pkcs15_fakecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15app.h"
#include "scpkcs15certificatelist.h"
#include "scpkcs15objectlist.h"

namespace {

using p15test::Bytes;
using p15test::FakeCard;
using Ids = std::vector<unsigned short>;

// The generator's outer SEQUENCE removed: a file of concatenated records.
Bytes recordsOf(const std::string& fields, const std::string& sections)
{
    // The fields come before the sections because they belong to [top]. A line placed after the
    // first section header would be taken as part of that section and not as a record of the file.
    const Bytes outer = p15test::genconf("asn1=SEQUENCE:top\n[top]\n" + fields + sections);
    if (outer.size() < 2)
        return Bytes();
    // A second byte below 0x80 is the length itself, so the header is two bytes. Otherwise its low
    // seven bits count the length bytes that follow: 30 82 01 0A gives 2 + 2 = 4 bytes to drop.
    const size_t hdr = outer[1] < 0x80 ? 2 : 2 + (outer[1] & 0x7F);
    return Bytes(outer.begin() + static_cast<long>(hdr), outer.end());
}

// Passes on what ReadObjects returns: a negative error, or the number of bytes consumed, which the
// tests compare with the file size, padding included.
long readInto(SCPkcs15PathObjectInfo& list, const Bytes& bytes)
{
    MemFile in;
    if (!bytes.empty())
        in.write(bytes.size(), bytes.data());
    // The same MemFile is written and then read, so the position has to go back to the start
    // before the list parses it.
    in.set_pos(0);
    return list.ReadObjects(&in, static_cast<unsigned int>(bytes.size()));
}

// A failed write comes back as an empty vector. The callers compare with a file they know is not
// empty, so the failure shows up as a mismatch.
Bytes writeOf(const SCPkcs15PathObjectInfo& list)
{
    MemFile out;
    if (list.WriteObjects(&out) < 0)
        return Bytes();
    return Bytes(out.pBuf, out.pBuf + out.length());
}

// A PIN object: label, optional protecting authId, own authId, flags as a
// bit list, reference.
std::string pin(const std::string& n, const std::string& label, const std::string& protectedBy,
                const std::string& id, const std::string& bits, int ref, bool priv = false)
{
    // Section names are prefixed with n, which lets several PINs share one configuration text. The
    // order of the lines within a section is the order of the fields in the encoded record, so it
    // must not be changed freely.
    std::string s = "[" + n + "]\ncoa=SEQUENCE:" + n + "_coa\ncaa=SEQUENCE:" + n + "_caa\nta=EXPLICIT:1,SEQUENCE:" + n +
                    "_pin\n[" + n + "_coa]\nlabel=UTF8:" + label + "\n";
    if (priv)
        s += "flags=FORMAT:BITLIST,BITSTRING:0\n";
    // This authId sits in the common object attributes and names the PIN that protects this one.
    // The authId in the _caa section below is the PIN's own identifier. Protecting PINs are found
    // by matching the first against the second.
    if (!protectedBy.empty())
        s += "authId=FORMAT:HEX,OCTETSTRING:" + protectedBy + "\n";
    s += "[" + n + "_caa]\nauthId=FORMAT:HEX,OCTETSTRING:" + id + "\n[" + n +
         "_pin]\npinFlags=FORMAT:BITLIST,BITSTRING:" + bits + "\npinType=ENUMERATED:1\nmin=INTEGER:4\nstored=INTEGER:8\nmax=INTEGER:8\nref=IMPLICIT:0,INTEGER:" +
         std::to_string(ref) + "\n";
    return s;
}

// A private key: [tag] or SEQUENCE of common object, common key and [1]
// type attributes; `priv` sets the private flag.
std::string prkey(const std::string& n, const std::string& field, const std::string& label, bool priv,
                  const std::string& authId, int ref)
{
    // `field` is placed behind the path in the type attributes. The RSA key passes its modulus
    // length there and the EC key passes an empty string, which leaves just the path in that
    // section.
    std::string s = "[" + n + "]\ncoa=SEQUENCE:" + n + "_coa\ncka=SEQUENCE:" + n + "_cka\nta=EXPLICIT:1,SEQUENCE:" + n +
                    "_ta\n[" + n + "_coa]\nlabel=UTF8:" + label + "\n";
    if (priv)
        s += "flags=FORMAT:BITLIST,BITSTRING:0\n";
    if (!authId.empty())
        s += "authId=FORMAT:HEX,OCTETSTRING:" + authId + "\n";
    // The identifier is fixed at 45, the same as that of the certificate in kCdfSections. The
    // search by SC_ATTR_ANY_ID counts on the two keys and the certificate sharing it.
    s += "[" + n + "_cka]\nid=FORMAT:HEX,OCTETSTRING:45\nusage=FORMAT:BITLIST,BITSTRING:2\nref=INTEGER:" +
         std::to_string(ref) + "\n[" + n + "_ta]\nvalue=SEQUENCE:" + n + "_path\n" + field + "\n[" + n +
         "_path]\npath=FORMAT:HEX,OCTETSTRING:3F0050154B01\n";
    return s;
}

// The order matters to the PIN finders: an SO PIN that protects nothing stands first, ahead of the
// user PIN and the SO PIN that protects it. A finder that simply took the first SO PIN would
// return the wrong one for kind 1.
const std::string kAodfFields =
    "a=SEQUENCE:soOther\nb=SEQUENCE:user\nc=SEQUENCE:so\nd=SEQUENCE:puk\ne=IMPLICIT:5,SEQUENCE:odd\n";
std::string aodfSections()
{
    // The user PIN (01) names 02 as its protector, which is the identifier of "SO PIN". Bit 7 in
    // the flag list marks the two SO PINs and bit 6 the PUK; the user PIN has neither.
    return pin("soOther", "Other SO", "", "09", "0,4,7", 5) + pin("user", "User PIN", "02", "01", "0,4", 1) +
           pin("so", "SO PIN", "", "02", "0,4,7", 3) + pin("puk", "PUK", "", "03", "4,6", 4) +
           "[odd]\nx=UTF8:unknown kind\n";
}

// The untagged record is the RSA key and [0] the EC key. Tag [7] is no key kind the list knows, so
// it is not served but must still be written back in its place.
const std::string kPrkdfFields = "a=SEQUENCE:rsa\nb=IMPLICIT:0,SEQUENCE:ec\nc=IMPLICIT:7,SEQUENCE:odd\n";
std::string prkdfSections()
{
    return prkey("rsa", "modlen=INTEGER:2048", "Sign key", true, "01", 2) +
           prkey("ec", "", "Auth key", false, "01", 3) + "[odd]\nx=UTF8:unknown kind\n";
}

// A certificate record (kept encoded) and an attribute certificate [0],
// which the list keeps but does not serve.
const std::string kCdfFields = "a=SEQUENCE:cert\nb=IMPLICIT:0,SEQUENCE:acert\n";
// The record has no flags, so its access answers must come from elsewhere. Its path ends in 4C01,
// a file that App does not create; tests needing a value file have to add one.
const std::string kCdfSections =
    "[cert]\ncoa=SEQUENCE:cert_coa\ncca=SEQUENCE:cert_cca\nta=EXPLICIT:1,SEQUENCE:cert_ta\n"
    "[cert_coa]\nlabel=UTF8:Cert\n[cert_cca]\nid=FORMAT:HEX,OCTETSTRING:45\n"
    "[cert_ta]\nv=SEQUENCE:cert_path\n[cert_path]\npath=FORMAT:HEX,OCTETSTRING:3F0050154C01\n"
    "[acert]\nx=UTF8:attribute certificate\n";

TEST(Pkcs15ObjectLists, RecordsReadAndWriteBackByteForByte)
{
    struct Case {
        const char* name;
        unsigned char kind;
        std::string fields, sections;
        int records;    // served by the list
        int raw;        // kept raw
        long firstType; // object type of the first served record
    };
    const Case cases[] = {
        {"PINs, an unknown auth kind kept raw", 0xA8, kAodfFields, aodfSections(), 4, 1, SC_OBJ_PIN},
        {"RSA and EC keys, an unknown key kind kept raw", 0xA0, kPrkdfFields, prkdfSections(), 2, 1,
         SC_OBJ_PRIVATE_RSA_KEY},
        {"certificates, an attribute certificate kept raw", 0xA4, kCdfFields, kCdfSections, 1, 1,
         SC_OBJ_X509_CERTIFICATE},
        {"trusted certificates", 0xA5, kCdfFields, kCdfSections, 1, 1, SC_OBJ_X509_CERTIFICATE},
        {"public keys by tag", 0xA1, "a=IMPLICIT:0,SEQUENCE:k\nb=SEQUENCE:k\n", "[k]\nx=UTF8:k\n", 2, 0,
         SC_OBJ_PUBLIC_EC_KEY},
        {"data objects, opaque and OID-tagged", 0xA7, "a=SEQUENCE:d\nb=IMPLICIT:1,SEQUENCE:d\n",
         "[d]\ncoa=SEQUENCE:d_coa\ncda=SEQUENCE:d_cda\nta=EXPLICIT:1,SEQUENCE:d_path\n[d_coa]\nlabel=UTF8:Data\n"
         "[d_cda]\nname=UTF8:app\n[d_path]\npath=FORMAT:HEX,OCTETSTRING:3F005015A000\n",
         2, 0, SC_OBJ_OPAQUE_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = recordsOf(c.fields, c.sections);
        ASSERT_FALSE(file.empty());
        // No application is given, so these lists work on bytes alone and have no card behind
        // them.
        std::unique_ptr<SCPkcs15PathObjectInfo> list(NewDirectoryFileOfKind(c.kind, nullptr));
        ASSERT_NE(list, nullptr);
        Bytes padded = file;
        // Two zero bytes stand for the unused tail of a card file. The reader has to consume them,
        // so the return value equals the padded size, yet they must not come back as a record when
        // the list is written.
        padded.insert(padded.end(), {0x00, 0x00});
        EXPECT_EQ(readInto(*list, padded), static_cast<long>(padded.size()));
        PointerList* objects = list->GetObjectList();
        ASSERT_NE(objects, nullptr);
        // Unknown records are missing from this count but present in the bytes compared next.
        // Together the two checks show that such a record is kept without being offered as an
        // object.
        EXPECT_EQ(objects->GetCount(), c.records);
        EXPECT_EQ(suitetest::hexOf(writeOf(*list)), suitetest::hexOf(file)) << "the padding goes, the rest stays";
        __ListPosition* p = objects->GetHeadPosition();
        // GetNext returns the element at the position and moves the position on, so p no longer
        // points at the head after this call.
        void* head = PointerList::GetNext(p);
        EXPECT_EQ(list->GetObjectType(head), c.firstType);
        // The size of a data object or certificate adds its value file,
        // which needs a card.
        if (c.kind == 0xA8 || c.kind == 0xA0 || c.kind == 0xA1) {
            EXPECT_GT(list->GetObjectSize(head), 0);
        }
        // The address of a local variable can't be a handle of this list. The lookup has to
        // compare it with its own records and answer with an error, not read through it.
        int foreign = 0;
        EXPECT_EQ(list->GetObjectType(&foreign), SC_E_PKCS15_INVALID_HANDLE);
        // Read again: the same records, nothing doubled.
        EXPECT_GE(readInto(*list, file), 0);
        // Reading replaces the former contents. Were the records appended, the PIN case would show
        // 8 here instead of 4.
        EXPECT_EQ(objects->GetCount(), c.records);
        EXPECT_EQ(suitetest::hexOf(writeOf(*list)), suitetest::hexOf(file));
    }
}

TEST(Pkcs15ObjectLists, MalformedFilesAreRefused)
{
    // The first record announces 16 content bytes where three follow. The second uses the
    // indefinite length form, which DER does not allow. The third ends before any length byte.
    const struct {
        const char* name;
        const char* hex;
    } cases[] = {
        {"record longer than the file", "30 10 0C 01 41"},
        {"indefinite length", "30 80 0C 01 41 00 00"},
        {"truncated header", "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15AuthObjectList list;
        EXPECT_LT(readInto(list, suitetest::unhex(c.hex)), 0);
    }
}

// An application at 3F00 5015 with PINs, keys and two certificate files, one
// of them missing on the card.
struct App {
    // The application gets pointers to the card and the record, so it is declared last: members
    // are destroyed in reverse order, and it goes while both still exist.
    FakeCard card;
    ASNPkcs15DIRRecord record;
    std::unique_ptr<SCPkcs15App> app;

    explicit App(const std::string& aodfFields = kAodfFields, const std::string& aodfSecs = aodfSections())
    {
        card.addDir({0x3F00, 0x5015});
        // TokenInfo with version 0, serial number 01 02 03 and the label "Card". The length 11
        // covers 3 + 5 + 6 + 3 = 17 bytes and has to be kept right when a field changes.
        card.addFile({0x3F00, 0x5015, 0x5032},
                     suitetest::unhex("30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00"));
        // [8] 4401, [0] 4402, [4] 4403, [4] 4404, [5] 4405 (empty file)
        card.addFile({0x3F00, 0x5015, 0x5031},
                     suitetest::unhex("A8 06 30 04 04 02 44 01 A0 06 30 04 04 02 44 02 A4 06 30 04 04 02 44 03"
                                      " A4 06 30 04 04 02 44 04 A5 06 30 04 04 02 44 05"));
        card.addFile({0x3F00, 0x5015, 0x4401}, recordsOf(aodfFields, aodfSecs));
        card.addFile({0x3F00, 0x5015, 0x4402}, recordsOf(kPrkdfFields, prkdfSections()));
        // 4404 is named in the ODF but deliberately not created, so searches over certificates
        // meet a directory file that the card does not have.
        card.addFile({0x3F00, 0x5015, 0x4403}, recordsOf(kCdfFields, kCdfSections));
        // Eight zero bytes make a file that exists but holds no records. The trusted list thus has
        // one file and contributes no certificate to any search.
        card.addFile({0x3F00, 0x5015, 0x4405}, Bytes(8, 0x00));
        const Ids path{0x3F00, 0x5015};
        record.build(path.data(), 2, "App");
        // Building the application does not fix its lists yet. Tests may still change the card's
        // files before calling ReadProfile, as the one with the missing ODF does.
        app.reset(new SCPkcs15App(&card, &record));
    }

    // Gives the handle of the first served object in the chosen directory file, or null if that
    // file has none. ReadProfile must have run before, and the file index must exist, since the
    // position is used unchecked.
    void* first(unsigned char kind, int file = 0)
    {
        auto* list = app->GetDirectoryList(kind);
        __ListPosition* p = list->FindIndex(file);
        SCPkcs15PathObjectInfo* dirFile = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
        // Directory files other than the PINs' are read when first needed.
        if ((dirFile->GetStateFlags() & SCPkcs15PathObjectInfo::STATE_IN_STEP) == 0)
            dirFile->ReadFromFile(false);
        PointerList* objects = dirFile->GetObjectList();
        __ListPosition* q = objects->GetHeadPosition();
        // An empty list has a null head position, which must not be handed to GetNext.
        return q != nullptr ? PointerList::GetNext(q) : nullptr;
    }
};

std::string labelOf(const SCPkcs15AuthObject* pin)
{
    // The label is taken with its stored length and not as a terminated string. The text "(none)"
    // lets a search without a result fail as an ordinary comparison instead of crashing on the
    // null pointer.
    return pin == nullptr ? "(none)"
                          : std::string(pin->commonObjectAttributes.label.getMemory(),
                                        static_cast<size_t>(pin->commonObjectAttributes.label.getContentsLength()));
}

TEST(Pkcs15AppLists, BuiltFromTheOdfInOrder)
{
    App a;
    ASSERT_EQ(a.app->ReadProfile(false), 0);
    EXPECT_TRUE(a.app->GetFlags() & SCPkcs15App::FLAG_PROFILE_READ);
    EXPECT_EQ(a.app->GetDirectoryList(0xA8)->GetCount(), 1);
    EXPECT_EQ(a.app->GetDirectoryList(0xA0)->GetCount(), 1);
    EXPECT_EQ(a.app->GetDirectoryList(0xA4)->GetCount(), 2) << "two entries of one kind make two files";
    EXPECT_EQ(a.app->GetDirectoryList(0xA5)->GetCount(), 1);
    EXPECT_EQ(a.app->GetDirectoryList(0xA1)->GetCount(), 0);
    auto* certs = a.app->GetDirectoryList(0xA4);
    // The head is the first [4] entry of the ODF, 4403, and the next one 4404. The second gets its
    // list object although the card has no such file, because reading the profile does not need
    // the contents of certificate files.
    __ListPosition* p = certs->GetHeadPosition();
    SCPkcs15PathObjectInfo* c1 = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
    SCPkcs15PathObjectInfo* c2 = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
    unsigned short n = 0;
    const unsigned short* abs = c1->GetAbsolutePath(&n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(abs[2], 0x4403);
    abs = c2->GetAbsolutePath(&n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(abs[2], 0x4404);
    EXPECT_TRUE(dynamic_cast<SCPkcs15CertificateList*>(c1) != nullptr);
    // Both tags, 0xA4 and 0xA5, give the same class; the tag decides whether the list calls its
    // certificates trusted.
    EXPECT_FALSE(static_cast<SCPkcs15CertificateList*>(c1)->IsTrusted());
    auto* trusted = static_cast<SCPkcs15CertificateList*>(a.app->GetDirectoryList(0xA5)->GetHeadPosition()->pElement);
    EXPECT_TRUE(trusted->IsTrusted());

    // The user PIN protects every non-PIN file by default.
    SCPkcs15AuthObject* user = nullptr;
    ASSERT_EQ(a.app->FindAuthObject(0, &user), 0);
    EXPECT_EQ(c1->GetProtectingAuthObject(), user);
    EXPECT_EQ(trusted->GetProtectingAuthObject(), user);
    // The default does not extend to the PIN file itself, which has no protecting PIN.
    auto* aodf = static_cast<SCPkcs15PathObjectInfo*>(a.app->GetDirectoryList(0xA8)->GetHeadPosition()->pElement);
    EXPECT_EQ(aodf->GetProtectingAuthObject(), nullptr);

    // A forced read rebuilds the lists; cleaning empties them.
    EXPECT_EQ(a.app->ReadProfile(true), 0);
    // Still two and not four: the old lists are dropped before the ODF's entries are added again.
    EXPECT_EQ(a.app->GetDirectoryList(0xA4)->GetCount(), 2);
    a.app->CleanProfile(false);
    EXPECT_EQ(a.app->GetDirectoryList(0xA4)->GetCount(), 0);
    EXPECT_EQ(a.app->GetDirectoryList(0xA8)->GetCount(), 0);
}

TEST(Pkcs15AppLists, MissingOdfGivesEmptyListsAndNoReadMark)
{
    App a;
    a.card.fs.erase({0x3F00, 0x5015, 0x5031});
    // A missing ODF is not an error for the caller. The read mark tells the difference: it stays
    // unset, although the call returns 0.
    EXPECT_EQ(a.app->ReadProfile(false), 0);
    EXPECT_FALSE(a.app->GetFlags() & SCPkcs15App::FLAG_PROFILE_READ);
    // The nine kinds from 0xA0 to 0xA8 each have a list object even when the profile names no file
    // for them, so callers can use the result without a null check.
    for (unsigned char k = 0xA0; k <= 0xA8; ++k)
        EXPECT_EQ(a.app->GetDirectoryList(k)->GetCount(), 0);
    // The pointer starts with a value that is neither null nor usable, so finding null afterwards
    // proves that the finder cleared its output on failure.
    SCPkcs15AuthObject* pin = reinterpret_cast<SCPkcs15AuthObject*>(1);
    EXPECT_EQ(a.app->FindAuthObject(0, &pin), SC_E_PKCS15_PIN_NOT_FOUND);
    EXPECT_EQ(pin, nullptr);
    EXPECT_FALSE(a.app->IsSOPinPresent());
}

TEST(Pkcs15AppSearch, FindObjectsByTypeAndAttributes)
{
    App a;
    ASSERT_EQ(a.app->ReadProfile(false), 0);
    struct Case {
        const char* name;
        std::uint32_t type;  // 0: no type criterion
        const char* label;   // null: none
        bool publicOnly;
        // Number of objects found, or a negative error. No match is 0, not an error.
        long result;
        std::vector<std::string> labels;
    };
    // The type is matched by class as well as exactly: 0x00010100 takes in RSA and EC private
    // keys, 0x00000100 keys in general. A class that is not known is refused with an error, so a
    // mistyped criterion does not look like an empty result.
    const Case cases[] = {
        {"certificates over two files, one missing", SC_OBJ_X509_CERTIFICATE, nullptr, false, 1, {"Cert"}},
        {"private keys of any kind", 0x00010100, nullptr, false, 2, {"Sign key", "Auth key"}},
        {"RSA private keys only", SC_OBJ_PRIVATE_RSA_KEY, nullptr, false, 1, {"Sign key"}},
        // The second key has no flags: a private key without them is private.
        {"public only skips the private keys", 0x00010100, nullptr, true, 0, {}},
        {"certificate by label", SC_OBJ_X509_CERTIFICATE, "Cert", false, 1, {"Cert"}},
        {"any key by label", 0x00000100, "Auth key", false, 1, {"Auth key"}},
        {"PINs are searched only by their type", 0, "User PIN", false, 0, {}},
        {"PIN by label", SC_OBJ_PIN, "User PIN", false, 1, {"User PIN"}},
        {"no match", SC_OBJ_PIN, "nobody", false, 0, {}},
        {"unknown class", 0x00000900, nullptr, false, SC_E_PKCS15_INVALID_ATTR, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15ObjectAttributeList criteria;
        // Without this criterion the search leaves out PINs, which is why the case with type 0 and
        // the label "User PIN" finds nothing while the one with SC_OBJ_PIN does.
        if (c.type != 0)
            criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, c.type);
        if (c.label != nullptr)
            criteria.AddStringAttribute(SC_ATTR_LABEL, c.label, static_cast<unsigned int>(strlen(c.label)));
        PointerList out(8);
        EXPECT_EQ(a.app->FindObjects(&criteria, out, c.publicOnly), c.result);
        std::vector<std::string> got;
        for (__ListPosition* p = out.GetHeadPosition(); p != nullptr;) {
            void* h = PointerList::GetNext(p);
            // The search returns bare handles without the file they came from. The owning list has
            // to be looked up before an attribute can be asked for.
            SCPkcs15PathObjectInfo* file = a.app->FindListWithObject(h);
            ASSERT_NE(file, nullptr);
            // The attribute object carries the wanted type in and the value out;
            // GetObjectAttribute fills it.
            SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
            ASSERT_EQ(file->GetObjectAttribute(h, &label), 0);
            unsigned int n = 0;
            const char* s = label.GetString(&n);
            got.emplace_back(s, n);
        }
        // The vectors are compared in order, so the results must also follow the order of the
        // records: "Sign key" before "Auth key".
        EXPECT_EQ(got, c.labels);
    }
}

TEST(Pkcs15AppSearch, HandleLookups)
{
    App a;
    ASSERT_EQ(a.app->ReadProfile(false), 0);
    // first() also makes sure that the directory file has been read. Without that step the key and
    // certificate lists could still be empty when the lookups below go through them.
    void* rsa = a.first(0xA0);
    void* cert = a.first(0xA4);
    void* pin = a.first(0xA8);
    EXPECT_EQ(a.app->GetObjectType(rsa), SC_OBJ_PRIVATE_RSA_KEY);
    EXPECT_EQ(a.app->GetObjectType(cert), SC_OBJ_X509_CERTIFICATE);
    EXPECT_EQ(a.app->GetObjectType(pin), SC_OBJ_PIN);
    int foreign = 0;
    EXPECT_EQ(a.app->GetObjectType(&foreign), SC_E_PKCS15_INVALID_HANDLE);
    EXPECT_EQ(a.app->GetObjectType(nullptr), SC_E_PKCS15_INVALID_HANDLE);
    EXPECT_EQ(a.app->FindListWithObject(cert), a.app->GetDirectoryList(0xA4)->GetHeadPosition()->pElement);
    // Lists answer no value files yet: no object is found for one.
    SCPkcs15PathObjectInfo* list = reinterpret_cast<SCPkcs15PathObjectInfo*>(1);
    EXPECT_EQ(a.app->FindObjectForObjectValue(static_cast<SCPkcs15PathObjectInfo*>(
                                                  a.app->GetDirectoryList(0xA4)->GetHeadPosition()->pElement),
                                              &list),
              nullptr);
    // The output began as a non-null dummy, so this shows it was cleared along with the null
    // result.
    EXPECT_EQ(list, nullptr);

    SCPkcs15ObjectAttributeList criteria;
    criteria.AddStringAttribute(SC_ATTR_LABEL, "nobody", 6);
    // Starting from the address of `foreign` makes it visible that the output is set to null when
    // nothing matches.
    void* found = &foreign;
    // Unlike FindObjects, which answers 0 when nothing matches, this search for a single object
    // reports an error.
    EXPECT_EQ(a.app->FindFirstMatchingObject(*a.app->GetDirectoryList(0xA0), &criteria, &found, false),
              SC_E_PKCS15_ATTR_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
}

TEST(Pkcs15AppPins, FindersByKind)
{
    App a;
    ASSERT_EQ(a.app->ReadProfile(false), 0);
    // Kind 1 goes through the user PIN: its authId 02 leads to the record with identifier 02, "SO
    // PIN", although "Other SO" comes earlier in the file. The last column is the type read from
    // the flags of the PIN found, so kind 7 gives 1 as well.
    const struct {
        int kind;
        long result;
        const char* label;
        int type;
    } cases[] = {
        {0, 0, "User PIN", 0},
        {1, 0, "SO PIN", 1},     // the SO PIN protecting the user PIN, not the first SO PIN
        {2, 0, "PUK", 2},
        {7, 0, "Other SO", 1},   // any other kind: the first SO PIN
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        SCPkcs15AuthObject* pin = nullptr;
        EXPECT_EQ(a.app->FindAuthObject(c.kind, &pin), c.result);
        EXPECT_EQ(labelOf(pin), c.label);
        EXPECT_EQ(SCPkcs15App::GetAuthObjectType(pin), c.type);
        EXPECT_TRUE(a.app->IsValidPinHandle(pin));
    }
    EXPECT_TRUE(a.app->IsSOPinPresent());

    SCPkcs15AuthObject* user = nullptr;
    ASSERT_EQ(a.app->FindAuthObject(0, &user), 0);
    // The value is the reference stored in the PIN's record, not its place in the file, where the
    // user PIN comes second.
    EXPECT_EQ(a.app->GetPinReference(user), 1u);
    EXPECT_FALSE(a.app->IsValidPinHandle(a.first(0xA0)));
    EXPECT_EQ(a.app->GetPinReference(a.first(0xA0)), 0u) << "not a PIN handle";

    // Protecting PINs: the key's authId 01 is the user PIN; the user PIN's 02
    // the SO PIN; an object without authId has none and the output stays.
    SCPkcs15AuthObject* out = nullptr;
    EXPECT_EQ(a.app->FindProtectingAuthObject(a.first(0xA0), &out, false), 0);
    EXPECT_EQ(out, user);
    EXPECT_EQ(a.app->FindProtectingAuthObject(user, &out, false), 0);
    EXPECT_EQ(labelOf(out), "SO PIN");
    // The last argument asks for an unblocking PIN. The authId 02 does lead to a record, but its
    // flags 0,4,7 lack bit 6, so the result is an error even though a protector exists.
    EXPECT_EQ(a.app->FindProtectingAuthObject(user, &out, true), SC_E_PKCS15_ATTR_NOT_FOUND)
        << "the SO PIN is no unblocking PIN";
    // Set to a known value so that the next call can be seen to leave it alone. A result of 0 here
    // does not mean that a protecting PIN was found, so callers should prepare the output
    // themselves.
    out = user;
    EXPECT_EQ(a.app->FindProtectingAuthObject(a.first(0xA4), &out, false), 0);
    EXPECT_EQ(out, user);
    int foreign = 0;
    EXPECT_EQ(a.app->FindProtectingAuthObject(&foreign, &out, false), SC_E_PKCS15_INVALID_HANDLE);
}

TEST(Pkcs15AppPins, ProfileWithoutSoOrUnblockingPin)
{
    // The user PIN names 02 as before, but the record with that identifier has the flags 0,4
    // without bit 7. The user PIN is also marked private, for the search with publicOnly set.
    App a("a=SEQUENCE:user\nb=SEQUENCE:plain\n",
          pin("user", "User PIN", "02", "01", "0,4", 1, true) + pin("plain", "Not SO", "", "02", "0,4", 3));
    ASSERT_EQ(a.app->ReadProfile(false), 0);
    // PINs marked private are still listed to every caller.
    SCPkcs15ObjectAttributeList pins;
    pins.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PIN);
    PointerList all(8);
    EXPECT_EQ(a.app->FindObjects(&pins, all, true), 2);
    SCPkcs15AuthObject* pin = nullptr;
    EXPECT_EQ(a.app->FindAuthObject(1, &pin), SC_E_PKCS15_PIN_NOT_FOUND)
        << "a protecting PIN without the SO flag is not an SO PIN";
    EXPECT_EQ(pin, nullptr);
    EXPECT_EQ(a.app->FindAuthObject(2, &pin), SC_E_PKCS15_PIN_NOT_FOUND);
    EXPECT_FALSE(a.app->IsSOPinPresent());
    // The user PIN is found without any SO or unblocking PIN in the profile, and after two failed
    // searches through the same pointer.
    EXPECT_EQ(a.app->FindAuthObject(0, &pin), 0);
    EXPECT_EQ(labelOf(pin), "User PIN");
}

TEST(Pkcs15AppDelete, DeleteProfile)
{
    struct Case {
        const char* name;
        Ids extra;          // a file the profile does not name
        long result;
        int withContents;   // deletions with contents tried
        bool gone;
    };
    // In the second case 5201 still blocks the first deletion with contents, and the second one
    // succeeds. In the third, 4C01 is named by the certificate record, so one attempt is enough.
    // In the last, both attempts are refused and the DF stays on the card.
    const Case cases[] = {
        {"only the profile's files", {}, 0, 1, true},
        {"a default-profile leftover", {0x3F00, 0x5015, 0x5201}, 0, 2, true},
        {"a certificate's value file goes with its directory file", {0x3F00, 0x5015, 0x4C01}, 0, 1, true},
        {"an unknown file: refused twice", {0x3F00, 0x5015, 0x1234}, SC_E_DIR_NOT_EMPTY, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting changes the card, so each case builds its own. ReadProfile is not called first:
        // DeleteProfile has to learn the profile's files by itself.
        App a;
        if (!c.extra.empty())
            a.card.addFile(c.extra, Bytes(4, 0));
        // Drops what the setup may have logged, so the commands examined below come from
        // DeleteProfile.
        a.card.clearLog();
        EXPECT_EQ(a.app->DeleteProfile(), c.result);
        const std::string log = a.card.log();
        // The plain deletion is tried even when the DF has files in it. The space in the search
        // text keeps this from matching the DELETE_DF_WITH commands counted next.
        EXPECT_NE(log.find("DELETE_DF 5015"), std::string::npos) << log;
        size_t count = 0;
        for (size_t at = log.find("DELETE_DF_WITH"); at != std::string::npos; at = log.find("DELETE_DF_WITH", at + 1))
            ++count;
        EXPECT_EQ(count, static_cast<size_t>(c.withContents)) << log;
        EXPECT_EQ(a.card.file({0x3F00, 0x5015}) == nullptr, c.gone);
    }
    // An empty DF goes at the first command.
    App empty;
    // Paths of three identifiers are the files inside 3F00 5015; the DF itself has two and stays.
    // erase() returns the next position, since the erased iterator must not be advanced.
    for (auto it = empty.card.fs.begin(); it != empty.card.fs.end();)
        it = it->first.size() == 3 ? empty.card.fs.erase(it) : std::next(it);
    empty.card.clearLog();
    EXPECT_EQ(empty.app->DeleteProfile(), 0);
    EXPECT_EQ(empty.card.log().find("DELETE_DF_WITH"), std::string::npos);
    EXPECT_EQ(empty.card.file({0x3F00, 0x5015}), nullptr);
}

}  // namespace

namespace {

// Handles found before a second search or an unforced read stay valid: the
// contents in step are kept, not read and freed again.
TEST(Pkcs15AppSearch, HandlesSurviveRepeatedSearchesAndReads)
{
    App a;
    ASSERT_EQ(a.app->ReadProfile(false), 0);
    SCPkcs15ObjectAttributeList criteria;
    criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_X509_CERTIFICATE);
    PointerList first(8);
    ASSERT_EQ(a.app->FindObjects(&criteria, first, false), 1);
    void* cert = first.GetHeadPosition()->pElement;
    SCPkcs15PathObjectInfo* file = a.app->FindListWithObject(cert);
    ASSERT_NE(file, nullptr);

    // The first search has read the files it needed. With the log emptied here, any READ found
    // later must come from the unforced read or the second search.
    a.card.clearLog();
    EXPECT_EQ(file->ReadFromFile(false), 0);
    PointerList again(8);
    ASSERT_EQ(a.app->FindObjects(&criteria, again, false), 1);
    // The very same pointer is expected, not just an equal record: callers keep handles between
    // searches, and reading the file anew would free the records behind them.
    EXPECT_EQ(again.GetHeadPosition()->pElement, cert);
    EXPECT_EQ(a.card.log().find("READ"), std::string::npos) << a.card.log();
    // The old handle is still the list's record (ASan reports a freed one).
    SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
    ASSERT_EQ(file->GetObjectAttribute(cert, &label), 0);
    unsigned int n = 0;
    const char* s = label.GetString(&n);
    EXPECT_EQ(std::string(s, n), "Cert");

    // A forced read asks the card again.
    EXPECT_EQ(file->ReadFromFile(true), 0);
    EXPECT_NE(a.card.log().find("READ"), std::string::npos);
}

// A file whose contents did not decode is read again next time, not taken
// as in step.
TEST(Pkcs15AppSearch, UndecodableFileIsReadAgain)
{
    App a;
    ASSERT_EQ(a.app->ReadProfile(false), 0);
    // A copy, because the file's contents on the card are replaced below and the good bytes are
    // needed again at the end.
    const Bytes good = a.card.file({0x3F00, 0x5015, 0x4403})->data;
    SCPkcs15PathObjectInfo* file =
        static_cast<SCPkcs15PathObjectInfo*>(a.app->GetDirectoryList(0xA4)->GetHeadPosition()->pElement);
    ASSERT_EQ(file->ReadFromFile(false), 0);
    const int records = file->GetObjectList()->GetCount();
    ASSERT_GT(records, 0);
    // A good record, then one cut short: nothing of the file stays.
    Bytes cut = good;
    // The added record announces five content bytes and has one. The certificate before it is
    // intact, so the reader meets the error after it has already decoded something.
    cut.insert(cut.end(), {0x30, 0x05, 0x01});
    a.card.addFile({0x3F00, 0x5015, 0x4403}, cut);
    EXPECT_LT(file->ReadFromFile(true), 0);
    // Neither the certificate decoded before the error nor the records from the earlier successful
    // read remain, so handles taken before a failed read must no longer be used.
    EXPECT_EQ(file->GetObjectList()->GetCount(), 0);
    EXPECT_EQ(file->GetStateFlags() & SCPkcs15PathObjectInfo::STATE_IN_STEP, 0u);
    a.card.addFile({0x3F00, 0x5015, 0x4403}, good);
    // The read is not forced. It reaches the card just because the failure left the file out of
    // step; with the state flag still set, the list would stay empty.
    EXPECT_EQ(file->ReadFromFile(false), 0);
    EXPECT_EQ(file->GetObjectList()->GetCount(), records);
}

}  // namespace

namespace {

TEST(Pkcs15ObjectLists, AnyObjectTypesMapToTheListsOwn)
{
    struct Case {
        SCPkcs15AttributeType any;
        std::uint32_t objectType;
        SCPkcs15AttributeType own;
    };
    // An `own` value of 0 means that the object type has no counterpart: data objects and PINs
    // have no identifier here, and an EC public key has no modulus. The same generic value
    // attribute maps to three different ones, depending on the type.
    const Case cases[] = {
        {SC_ATTR_ANY_ID, SC_OBJ_PRIVATE_RSA_KEY, SC_ATTR_KEY_ID},
        {SC_ATTR_ANY_ID, SC_OBJ_X509_CERTIFICATE, SC_ATTR_CERT_ID},
        {SC_ATTR_ANY_ID, SC_OBJ_OPAQUE_DATA, 0},
        {SC_ATTR_ANY_VALUE, SC_OBJ_SECRET_KEY, SC_ATTR_SECRET_VALUE},
        {SC_ATTR_ANY_VALUE, SC_OBJ_X509_CERTIFICATE, SC_ATTR_X509_VALUE},
        {SC_ATTR_ANY_VALUE, SC_OBJ_OPAQUE_DATA, SC_ATTR_DATA_VALUE},
        {SC_ATTR_ANY_MODULUS, SC_OBJ_PRIVATE_RSA_KEY, SC_ATTR_RSA_PRKEY_MODULUS},
        {SC_ATTR_ANY_MODULUS, SC_OBJ_PUBLIC_EC_KEY, 0},
        {SC_ATTR_ANY_TRUSTED, SC_OBJ_X509_CERTIFICATE, SC_ATTR_CERT_IMPLICIT_TRUST},
        {SC_ATTR_ANY_ID, SC_OBJ_PIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.any);
        SCOPED_TRACE(c.objectType);
        EXPECT_EQ(MapAnyAttributeForObjectType(c.any, c.objectType), c.own);
    }
}

TEST(Pkcs15AppSearch, CertificateAttributesAndAnyObjectSearch)
{
    App a;
    ASSERT_EQ(a.app->ReadProfile(false), 0);
    void* cert = a.first(0xA4);
    ASSERT_NE(cert, nullptr);
    SCPkcs15PathObjectInfo* file = a.app->FindListWithObject(cert);
    struct Case {
        SCPkcs15AttributeType type;
        long result;
        std::string binaryHex;  // for binary answers
        int boolean;            // -1: not a boolean answer
    };
    // The generic identifier and trust attributes answer just like the certificate's own. The
    // record says nothing about being an authority or trusted, and both come back as a successful
    // false, not as a missing attribute.
    const Case cases[] = {
        {SC_ATTR_CERT_ID, 0, "45", -1},
        {SC_ATTR_ANY_ID, 0, "45", -1},
        {SC_ATTR_CERT_AUTHORITY, 0, "", 0},
        {SC_ATTR_ANY_TRUSTED, 0, "", 0},
        // Not a generic id a certificate resolves.
        {SC_ATTR_ANY_VALUE_LENGTH, SC_E_PKCS15_INVALID_ATTR, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SCPkcs15ObjectAttribute value(c.type);
        ASSERT_EQ(file->GetObjectAttribute(cert, &value), c.result);
        if (c.result != 0)
            continue;
        if (c.boolean >= 0) {
            // Starts as true, so the expected false must have been written by GetBoolean.
            bool b = true;
            ASSERT_TRUE(value.GetBoolean(&b));
            EXPECT_EQ(b, c.boolean != 0);
        } else {
            const unsigned char* d = value.GetData();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(suitetest::hexOf(Bytes(d, d + value.GetLength())), c.binaryHex);
        }
    }
    // A search by the identifier of any object finds the keys and the
    // certificate that share it.
    SCPkcs15ObjectAttributeList criteria;
    const unsigned char id = 0x45;
    // AddNewTail puts an attribute without a value into the list and returns it to be filled in
    // place. The criteria need this for a binary value, as the identifier is bytes and not a
    // number or a string.
    SCPkcs15ObjectAttribute* want = criteria.AddNewTail(SC_ATTR_ANY_ID);
    ASSERT_NE(want, nullptr);
    ASSERT_TRUE(want->SetBinary(&id, 1));
    PointerList found(8);
    // The RSA key, the EC key and the certificate in 4403 carry the identifier 45. The missing
    // 4404 and the empty 4405 add nothing, and PINs are left out because no type asks for them.
    EXPECT_EQ(a.app->FindObjects(&criteria, found, false), 3);
    EXPECT_NE(found.Find(cert), nullptr);
    EXPECT_NE(found.Find(a.first(0xA0)), nullptr);
}

// Certificate entries without flags answer from the card's access
// conditions: a card that tells none makes them private and read-only. An
// existing certificate file given to an entry is read on first use.
TEST(Pkcs15AppCertificates, AccessFromTheFilesAndAnExistingValueFile)
{
    {
        App a;
        ASSERT_EQ(a.app->ReadProfile(false), 0);
        void* cert = a.first(0xA4);
        ASSERT_NE(cert, nullptr);
        SCPkcs15PathObjectInfo* cdf = a.app->FindListWithObject(cert);
        ASSERT_NE(cdf, nullptr);
        EXPECT_EQ(cdf->IsPrivateObject(cert), 1);
        EXPECT_EQ(cdf->IsReadOnlyObject(cert), 1);
        SCPkcs15ObjectAttribute flags(SC_ATTR_OBJECT_FLAGS);
        ASSERT_EQ(cdf->GetObjectAttribute(cert, &flags), 0);
        std::uint32_t v = 0, m = 0;
        ASSERT_TRUE(flags.GetFlags(&v, &m));
        // The value 1 is the private flag alone, which agrees with the two answers above: private,
        // and not modifiable.
        EXPECT_EQ(v, 1u);
    }
    App a;
    // A SEQUENCE holding the integer 7, enough to tell whether the bytes come back unchanged.
    const Bytes der = suitetest::unhex("30 03 02 01 07");
    a.card.addFile({0x3F00, 0x5015, 0x4C09}, der);
    ASSERT_EQ(a.app->ReadProfile(false), 0);
    void* cert = a.first(0xA4);
    auto* cdf = static_cast<SCPkcs15CertificateList*>(a.app->FindListWithObject(cert));
    ASSERT_NE(cdf, nullptr);
    void* fresh = nullptr;
    // The new entry belongs to the same list as the certificate read from the card, but has no
    // value until it is given a path.
    ASSERT_EQ(cdf->CreateNewObject(&fresh, 0), 0);
    SCPath path;
    const Ids at{0x3F00, 0x5015, 0x4C09};
    ASSERT_TRUE(path.Set(at.data(), 3));
    int foreign = 0;
    // The path is good here and the handle is not; in the next check it is the other way round.
    // The two mistakes give different errors, and neither spoils the new entry, which still
    // accepts the path afterwards.
    EXPECT_EQ(cdf->AddNewIndirectCertObjectValue(&path, &foreign), SC_E_BAD_USAGE);
    SCPath none;
    EXPECT_EQ(cdf->AddNewIndirectCertObjectValue(&none, fresh), SC_E_BAD_PARAMS);
    ASSERT_EQ(cdf->AddNewIndirectCertObjectValue(&path, fresh), 0);
    SCPkcs15ObjectAttribute value(SC_ATTR_X509_VALUE);
    // The entry was given a path and no bytes, so the value has to be fetched from 4C09 on the
    // card by this call.
    ASSERT_EQ(cdf->GetObjectAttribute(fresh, &value), 0);
    EXPECT_EQ(Bytes(value.GetData(), value.GetData() + value.GetLength()), der);
}

}  // namespace
