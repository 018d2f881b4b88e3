// Certificates and data objects created from attribute lists on a written
// default profile over the driver double: the record and its value file are
// written and read back by a fresh card object (the certificate file parsed
// by openssl), the refusals, creation in memory, and a refused write that
// leaves the list as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkcs15_profilecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15card.h"

namespace {

using p15test::Bytes;
using p15test::ProfileCard;

// A card refusing to create files once told so.
class RefusingCard : public ProfileCard {
public:
    // Zero lets creation through to the base class. Another value is handed back as the result of
    // the call, so a test sets the very error it expects CreateObject to pass on.
    long createRefusal = 0;
    long CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus ls, unsigned long long t,
                          const SCSecurityObjectInfo& info, SCFileHeader** header) override
    {
        // The refusal comes before the base class is called, so the double holds no new file
        // afterwards, and the log shows that the attempt was made.
        if (createRefusal != 0) {
            commands.push_back("CREATE refused");
            return createRefusal;
        }
        return ProfileCard::CreateBinaryFile(size, fid, ls, t, info, header);
    }
};

// A default profile already written to its own card double. The card is declared before p15, which
// keeps its address: members are built in this order and destroyed in reverse, so the card
// outlives the object using it.
struct Profile {
    RefusingCard card;
    SCPkcs15Card p15{&card};
    SCPkcs15App* app = nullptr;
    // The checks in here are EXPECT, since the ASSERT macros return from the function and can't be
    // used in a constructor. A failed setup is therefore recorded and the test body still runs.
    explicit Profile(unsigned char so = 0x02)
    {
        card.cardType = 1;
        // Whatever identifier the search starts from is reported as free, which makes file names
        // predictable: the certificate test can look for its value file at 9000. Two searches from
        // the same start would get the same answer, so a test needing two such files must set
        // another function.
        card.freeId = [](unsigned short start) { return static_cast<long>(start); };
        SCSecurityObjectInfo info;
        info.soPinRef = so;
        info.userPinRef = 0x01;
        EXPECT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Token"), 0);
        EXPECT_EQ(p15.WriteAllProfiles(), 0) << card.log();
        // Building the profile fills the log with its own commands. Emptied here, the log a test
        // searches for WRITE or CREATE holds just what that test caused.
        card.clearLog();
    }
    // Adds up the objects over the whole directory list of one kind, as a kind may have more than
    // one list. The tests pass A4 for certificates; A8 is the kind that holds the PINs. The
    // application must have a directory list for the kind asked for.
    long count(unsigned char kind)
    {
        long n = 0;
        TypedPointerList<SCPkcs15PathObjectInfo>* l = app->GetDirectoryList(kind);
        for (__ListPosition* p = l->GetHeadPosition(); p != nullptr;)
            n += TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->GetObjectList()->GetCount();
        return n;
    }
};

// Made by openssl on the first call and kept for the rest of the run, as key generation is slow.
// The key is new in every run, so tests compare with these bytes and not with constants. If the
// command fails the result is empty, and stays so for later callers.
const Bytes& certificate()
{
    static const Bytes der = [] {
        suitetest::ScratchDir dir;
        std::string out;
        const bool ok = suitetest::run(dir,
                                       "openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=Create -days 2 "
                                       "-keyout k.pem -outform DER -out c.der",
                                       out);
        return ok ? suitetest::readFile(dir.file("c.der")) : Bytes();
    }();
    return der;
}

// The certificate as the DER attribute the token hands over.
void addCertificate(SCPkcs15ObjectAttributeList& attrs, const Bytes& der)
{
    // An element of unknown type takes the certificate whole, tag and length included; the byte
    // count proves that nothing trails it. A failed ASSERT leaves this helper alone, and the
    // calling test carries on.
    ASNany any(TAG_ANY);
    ASSERT_EQ(suitetest::readAll(any, der), static_cast<long>(der.size()));
    ASSERT_NE(attrs.AddAsnDerAttribute(SC_ATTR_X509_VALUE, any), nullptr);
}

// Finds the list that owns the handle, then asks that list for the attribute. An unknown handle, a
// refused attribute and a present but empty one all give an empty vector, so a caller that must
// tell them apart has to query the list itself.
std::vector<unsigned char> attributeBytes(SCPkcs15App& app, void* handle, SCPkcs15AttributeType type)
{
    SCPkcs15PathObjectInfo* list = app.FindListWithObject(handle);
    SCPkcs15ObjectAttribute a(type);
    if (list == nullptr || list->GetObjectAttribute(handle, &a) != 0)
        return {};
    return std::vector<unsigned char>(a.GetData(), a.GetData() + a.GetLength());
}

TEST(Pkcs15CreateObject, CertificateWrittenAndReadBack)
{
    const Bytes& der = certificate();
    ASSERT_FALSE(der.empty());
    Profile p;
    SCPkcs15ObjectAttributeList attrs;
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_X509_CERTIFICATE);
    attrs.AddStringAttribute(SC_ATTR_LABEL, "Created", 7);
    addCertificate(attrs, der);
    void* handle = nullptr;
    // With 0 as the last argument the object goes to the card at once, unlike SC_CREATE_IN_MEMORY
    // further down.
    ASSERT_EQ(p.app->CreateObject(&attrs, &handle, 0), 0) << p.card.log();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(p.count(0xA4), 1);

    // The value file holds the certificate; openssl reads it.
    const ProfileCard::File* file = p.card.file({0x3F00, 0x5015, 0x5000, 0x9000});
    // The value file sits beside the directory files under 5000 and holds the bare DER, with no
    // wrapping, which is why openssl can read it directly.
    ASSERT_NE(file, nullptr) << p.card.log();
    EXPECT_EQ(file->data, der);
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("onCard.der"), file->data);
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, "openssl x509 -inform DER -in onCard.der -noout -subject", out)) << out;
    // The subject was given as CN=Create; the text searched for has the spaces openssl prints
    // around the equals sign.
    EXPECT_NE(out.find("CN = Create"), std::string::npos) << out;

    // A fresh reader finds it with its label and value.
    SCPkcs15Card again(&p.card);
    // This second object shares the card double but none of the first one's memory, so what it
    // finds must have come from the files. The list of profiles is read first, then the profile
    // taken from it.
    ASSERT_EQ(again.ReadProfileList(), 0);
    SCPkcs15App* read = again.GetProfile(0);
    ASSERT_EQ(read->ReadProfile(true), 0);
    SCPkcs15ObjectAttributeList criteria;
    criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_X509_CERTIFICATE);
    PointerList found(4);
    // The return value is the number of matches, and the handles land in found. They belong to the
    // freshly read application, so the lookups below go through read and not p.app.
    ASSERT_EQ(read->FindObjects(&criteria, found, false), 1);
    void* h = found.GetAt(found.GetHeadPosition());
    EXPECT_EQ(attributeBytes(*read, h, SC_ATTR_X509_VALUE), std::vector<unsigned char>(der.begin(), der.end()));
    const std::vector<unsigned char> label = attributeBytes(*read, h, SC_ATTR_LABEL);
    EXPECT_EQ(std::string(label.begin(), label.end()), "Created");
}

TEST(Pkcs15CreateObject, DataObjectGetsAnEmptyApplicationName)
{
    Profile p;
    SCPkcs15ObjectAttributeList attrs;
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_OPAQUE_DATA);
    attrs.AddStringAttribute(SC_ATTR_LABEL, "Notes", 5);
    const unsigned char value[] = {'h', 'e', 'l', 'l', 'o'};
    attrs.AddBinaryAttribute(SC_ATTR_DATA_VALUE, value, sizeof value);
    void* handle = nullptr;
    ASSERT_EQ(p.app->CreateObject(&attrs, &handle, 0), 0) << p.card.log();
    const std::vector<unsigned char> name = attributeBytes(*p.app, handle, SC_ATTR_DATA_APPLICATION_NAME);
    EXPECT_TRUE(name.empty());
    SCPkcs15PathObjectInfo* list = p.app->FindListWithObject(handle);
    SCPkcs15ObjectAttribute a(SC_ATTR_DATA_APPLICATION_NAME);
    // The empty vector above would also result from a missing attribute. Asking for the result
    // code settles it: 0 means the name is there with length zero, although the attribute list
    // didn't supply one.
    EXPECT_EQ(list->GetObjectAttribute(handle, &a), 0) << "the empty name is present";
    EXPECT_EQ(attributeBytes(*p.app, handle, SC_ATTR_DATA_VALUE), std::vector<unsigned char>(value, value + 5));
    EXPECT_NE(p.card.file({0x3F00, 0x5015, 0x5000, 0x5700}), nullptr);
    EXPECT_GT(p.card.file({0x3F00, 0x5015, 0x5000, 0x5700})->data.size(), 0u);
}

TEST(Pkcs15CreateObject, RefusalsLeaveTheListsAlone)
{
    const Bytes& der = certificate();
    struct Case {
        const char* name;
        std::uint32_t type;  // 0: no type attribute
        bool value;
        std::uint32_t objectFlags;  // applied with mask 1 (private)
        bool dropUserPin;
        long result;
    };
    const Case cases[] = {
        {"no object type", 0, true, 0, false, SC_E_PKCS15_TEMPLATE_INCOMPLETE},
        {"secret keys are not made here", 0x05030100, true, 0, false, SC_E_PKCS15_UNSUPPORTED_TYPE},
        {"certificate without its value", SC_OBJ_X509_CERTIFICATE, false, 0, false, SC_E_PKCS15_TEMPLATE_INCOMPLETE},
        {"private certificate without any PIN", SC_OBJ_X509_CERTIFICATE, true, 1, true,
         SC_E_PKCS15_UNSUPPORTED_OBJECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new profile for each case, so the list and log checks can't be affected by the case
        // before.
        Profile p;
        if (c.dropUserPin) {
            // No PIN protects the certificate list, and there is no user PIN.
            TypedPointerList<SCPkcs15PathObjectInfo>* pins = p.app->GetDirectoryList(0xA8);
            // Emptying the PIN list isn't enough by itself: the lists may still refer to a
            // protecting PIN, so that link is cut as well.
            pins->GetAt(pins->GetHeadPosition())->ClearObjects();
            p.app->SetProtectingAuthObjectInAllLists(nullptr);
        }
        SCPkcs15ObjectAttributeList attrs;
        if (c.type != 0)
            attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, c.type);
        if (c.value)
            addCertificate(attrs, der);
        attrs.AddFlagsAttribute(SC_ATTR_OBJECT_FLAGS, c.objectFlags, 1);
        // Starts as a non-null dummy so that the check below proves CreateObject cleared it on
        // failure.
        void* handle = reinterpret_cast<void*>(1);
        EXPECT_EQ(p.app->CreateObject(&attrs, &handle, 0), c.result);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(p.count(0xA4), 0);
        EXPECT_EQ(p.card.log().find("WRITE"), std::string::npos) << p.card.log();
    }
}

TEST(Pkcs15CreateObject, InMemoryAndRefusedWrites)
{
    const Bytes& der = certificate();
    SCPkcs15ObjectAttributeList attrs;
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_X509_CERTIFICATE);
    addCertificate(attrs, der);
    {
        SCOPED_TRACE("in memory: the record stays, nothing is written");
        Profile p;
        void* handle = nullptr;
        ASSERT_EQ(p.app->CreateObject(&attrs, &handle, SCPkcs15App::SC_CREATE_IN_MEMORY), 0);
        EXPECT_NE(handle, nullptr);
        EXPECT_EQ(p.count(0xA4), 1);
        EXPECT_EQ(p.card.log().find("WRITE"), std::string::npos) << p.card.log();
        EXPECT_EQ(p.card.log().find("CREATE"), std::string::npos) << p.card.log();
    }
    {
        SCOPED_TRACE("the card refuses the value file: the list is as before");
        Profile p;
        // A copy of the certificate directory file's bytes. A reference would follow later changes
        // and end up compared with itself.
        const std::vector<unsigned char> before(p.card.file({0x3F00, 0x5015, 0x5000, 0x5600})->data);
        // Set once the profile stands, so that its own files could still be created and the
        // refusal strikes the value file.
        p.card.createRefusal = SC_E_NO_SPACE_ON_CARD;
        void* handle = reinterpret_cast<void*>(1);
        EXPECT_EQ(p.app->CreateObject(&attrs, &handle, 0), SC_E_NO_SPACE_ON_CARD);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(p.count(0xA4), 0);
        EXPECT_EQ(p.card.file({0x3F00, 0x5015, 0x5000, 0x5600})->data, before);
    }
    {
        SCOPED_TRACE("an application not marked writable");
        ProfileCard card;
        SCPkcs15App app(&card, nullptr);
        void* handle = nullptr;
        EXPECT_EQ(app.CreateObject(&attrs, &handle, 0), SC_E_WRITE_PROTECTED);
        // The empty log shows that the refusal comes before a single command reaches the card.
        EXPECT_EQ(card.log(), "");
    }
}

}  // namespace

namespace {

TEST(Pkcs15CreateObject, FlatLayoutUsesTheOdfEntry)
{
    // A flat profile has ODF entries for lists it did not build: the first
    // certificate takes the entry's file, no second entry is made.
    ProfileCard card;
    // With these card settings the profile is flat: the data-object file 5700 lies directly in
    // 5015, where the tests above find it one level down, under 5000.
    card.cardType = 7;
    card.flagWord = 0x10001;
    card.freeId = [](unsigned short start) { return static_cast<long>(start); };
    SCPkcs15Card p15(&card);
    SCSecurityObjectInfo info;
    info.soPinRef = 0x81;
    info.userPinRef = 0x82;
    SCPkcs15App* app = nullptr;
    ASSERT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Token"), 0);
    ASSERT_EQ(p15.WriteAllProfiles(), 0) << card.log();
    SCPkcs15ObjectAttributeList attrs;
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_OPAQUE_DATA);
    const unsigned char value[] = {1, 2, 3};
    attrs.AddBinaryAttribute(SC_ATTR_DATA_VALUE, value, sizeof value);
    void* handle = nullptr;
    ASSERT_EQ(app->CreateObject(&attrs, &handle, 0), 0) << card.log();
    // A second entry for data objects would make this 6.
    EXPECT_EQ(app->GetODF().GetCount(), 5);
    EXPECT_NE(card.file({0x3F00, 0x5015, 0x5700}), nullptr);
}

}  // namespace
