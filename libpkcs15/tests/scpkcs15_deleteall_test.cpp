// Deleting the user's objects of an application: on a written default
// profile over the driver double (certificates and data objects, value files
// in the double's file system) and on the ClassIC card simulator (a
// generated RSA key pair and a data object). The directory files and the
// value files go, the PIN list stays unless asked for, a directory file with
// a value file the PIN may not delete stays whole, and a refused removal ends
// the walk with what went before gone.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "classic_sim_fixture.h"
#include "cardsim_classic.h"
#include "libsmartcard/sc_card_classic.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "pkcs15_profilecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15card.h"

namespace {

using p15test::Bytes;
using p15test::ProfileCard;
using Path = p15test::FakeCard::Path;

// A card that allows every operation except on the `locked` files, and
// refuses to delete the files of `refused` (SC_E_UNSUPPORTED_FEATURE).
class DeleteCard : public ProfileCard {
public:
    std::set<Path> locked;
    std::set<unsigned short> refused;
    long AnalyseAccessConditions(const unsigned short* path, unsigned short count, SCAccessInfo* infos, int infoCount,
                                 SCFileHeader**, int, bool, const SCSecurityObjectInfo*) override
    {
        const Path p(path, path + count);
        if (file(p) == nullptr)
            return SC_E_FILE_NOT_FOUND;
        for (int i = 0; i < infoCount; ++i)
            if (!(locked.count(p) != 0 ? infos[i].SetConditionNever() : infos[i].SetConditionAlways()))
                return SC_E_NO_MEMORY;
        return 0;
    }
    long DeleteFileById(unsigned short fid) override
    {
        if (refused.count(fid) != 0) {
            commands.push_back("DELETE refused");
            return SC_E_UNSUPPORTED_FEATURE;
        }
        return ProfileCard::DeleteFileById(fid);
    }
};

struct Profile {
    DeleteCard card;
    SCPkcs15Card p15{&card};
    SCPkcs15App* app = nullptr;
    unsigned short nextId = 0;
    Profile()
    {
        card.cardType = 1;
        // A new identifier for every new file.
        card.freeId = [this](unsigned short start) { return static_cast<long>(start + nextId++); };
        SCSecurityObjectInfo info;
        info.soPinRef = 0x02;
        info.userPinRef = 0x01;
        EXPECT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Token"), 0);
        EXPECT_EQ(p15.WriteAllProfiles(), 0) << card.log();
        card.clearLog();
    }
    void* create(std::uint32_t type, const std::string& label)
    {
        SCPkcs15ObjectAttributeList attrs;
        attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, type);
        attrs.AddStringAttribute(SC_ATTR_LABEL, label.c_str(), static_cast<int>(label.size()));
        if (type == SC_OBJ_X509_CERTIFICATE) {
            ASNany any(TAG_ANY);
            EXPECT_EQ(suitetest::readAll(any, certificate()), static_cast<long>(certificate().size()));
            EXPECT_NE(attrs.AddAsnDerAttribute(SC_ATTR_X509_VALUE, any), nullptr);
        } else {
            attrs.AddBinaryAttribute(SC_ATTR_DATA_VALUE, reinterpret_cast<const unsigned char*>(label.data()),
                                     static_cast<unsigned int>(label.size()));
        }
        void* handle = nullptr;
        EXPECT_EQ(app->CreateObject(&attrs, &handle, 0), 0) << card.log();
        return handle;
    }
    // The absolute path of an object's value file, or of the directory
    // file holding it.
    Path valuePath(void* handle)
    {
        SCPkcs15PathObjectInfo* list = app->FindListWithObject(handle);
        SCPkcs15PathObjectInfo* value = nullptr;
        if (list == nullptr || list->GetObjectValue(handle, &value, true) < 0 || value == nullptr)
            return {};
        return pathOf(*value);
    }
    Path listPath(void* handle)
    {
        SCPkcs15PathObjectInfo* list = app->FindListWithObject(handle);
        return list == nullptr ? Path() : pathOf(*list);
    }
    static Path pathOf(SCPkcs15PathObjectInfo& file)
    {
        unsigned short n = 0;
        const unsigned short* ids = file.GetAbsolutePath(&n);
        return ids == nullptr ? Path() : Path(ids, ids + n);
    }
    SCPkcs15AuthObject* soPin()
    {
        SCPkcs15AuthObject* so = nullptr;
        EXPECT_GE(app->FindAuthObject(1, &so), 0);
        return so;
    }
    // How many objects of `type` a fresh reader of the card finds.
    long onCard(std::uint32_t type)
    {
        SCPkcs15Card again(&card);
        if (again.ReadProfileList() != 0 || again.GetProfile(0) == nullptr || again.GetProfile(0)->ReadProfile(true) != 0)
            return -1;
        SCPkcs15ObjectAttributeList criteria;
        criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, type);
        PointerList found(4);
        return again.GetProfile(0)->FindObjects(&criteria, found, false);
    }
    static const Bytes& certificate()
    {
        static const Bytes der = [] {
            suitetest::ScratchDir dir;
            std::string out;
            const bool ok = suitetest::run(dir,
                                           "openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=DeleteAll -days 2 "
                                           "-keyout k.pem -outform DER -out c.der",
                                           out);
            return ok ? suitetest::readFile(dir.file("c.der")) : Bytes();
        }();
        return der;
    }
};

// Certificates and data objects go with their value files and directory
// files; the directory files stay listed, known missing; the PINs stay.
TEST(Pkcs15DeleteAllUserObjects, ValueFilesAndDirectoryFilesGo)
{
    ASSERT_FALSE(Profile::certificate().empty());
    Profile p;
    void* cert = p.create(SC_OBJ_X509_CERTIFICATE, "Cert");
    void* data1 = p.create(SC_OBJ_OPAQUE_DATA, "One");
    void* data2 = p.create(SC_OBJ_OPAQUE_DATA, "Two");
    ASSERT_TRUE(cert && data1 && data2);
    const std::vector<Path> values{p.valuePath(cert), p.valuePath(data1), p.valuePath(data2)};
    const std::vector<Path> lists{p.listPath(cert), p.listPath(data1)};
    for (const Path& v : values)
        ASSERT_NE(p.card.file(v), nullptr) << p.card.log();
    for (const Path& l : lists)
        ASSERT_NE(p.card.file(l), nullptr) << p.card.log();
    SCPkcs15PathObjectInfo* dataList = p.app->FindListWithObject(data1);
    ASSERT_EQ(p.onCard(SC_OBJ_OPAQUE_DATA), 2);

    ASSERT_EQ(p.app->DeleteAllUserObjects(p.soPin(), false, false), 0) << p.card.log();
    for (const Path& v : values)
        EXPECT_EQ(p.card.file(v), nullptr) << "value file still there";
    for (const Path& l : lists)
        EXPECT_EQ(p.card.file(l), nullptr) << "directory file still there";
    EXPECT_TRUE(dataList->IsKnownMissing());
    EXPECT_EQ(dataList->GetObjectList()->GetCount(), 0);
    EXPECT_EQ(p.app->GetDirectoryList(0xA7)->GetCount(), 1) << "the file stays in its list";
    EXPECT_EQ(p.onCard(SC_OBJ_X509_CERTIFICATE), 0);
    EXPECT_EQ(p.onCard(SC_OBJ_OPAQUE_DATA), 0);
    EXPECT_GE(p.onCard(0x0700), 1) << "PIN objects are kept";
    // A second run finds nothing to do.
    EXPECT_EQ(p.app->DeleteAllUserObjects(p.soPin(), false, false), 0) << p.card.log();
}

// A value file the PIN may not delete keeps its whole directory file; a
// refused removal ends the walk, with what was removed before gone.
TEST(Pkcs15DeleteAllUserObjects, LockedValueAndRefusedRemoval)
{
    struct Case {
        const char* name;
        bool lockCertificate;  // the certificate's value file may not be deleted
        bool refuseData;       // deleting the data object's value file is refused
        long result;
        bool certificateGone, dataGone;
    } cases[] = {
        {"locked certificate file keeps its directory file", true, false, 0, false, true},
        {"refused data removal ends after the certificates", false, true, SC_E_UNSUPPORTED_FEATURE, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile p;
        void* cert = p.create(SC_OBJ_X509_CERTIFICATE, "Cert");
        void* data = p.create(SC_OBJ_OPAQUE_DATA, "Data");
        ASSERT_TRUE(cert && data);
        const Path certValue = p.valuePath(cert), certList = p.listPath(cert);
        const Path dataValue = p.valuePath(data), dataList = p.listPath(data);
        if (c.lockCertificate)
            p.card.locked.insert(certValue);
        if (c.refuseData)
            p.card.refused.insert(dataValue.back());
        EXPECT_EQ(p.app->DeleteAllUserObjects(p.soPin(), false, false), c.result) << p.card.log();
        EXPECT_EQ(p.card.file(certValue) == nullptr, c.certificateGone);
        EXPECT_EQ(p.card.file(certList) == nullptr, c.certificateGone);
        EXPECT_EQ(p.card.file(dataValue) == nullptr, c.dataGone);
        EXPECT_EQ(p.card.file(dataList) == nullptr, c.dataGone);
        EXPECT_EQ(p.onCard(SC_OBJ_X509_CERTIFICATE), c.certificateGone ? 0 : 1);
        EXPECT_EQ(p.onCard(SC_OBJ_OPAQUE_DATA), c.dataGone ? 0 : 1);
    }
}

// With withAuthObjects the PIN directory file goes too.
TEST(Pkcs15DeleteAllUserObjects, AuthObjectsOnlyWhenAsked)
{
    Profile p;
    TypedPointerList<SCPkcs15PathObjectInfo>* pins = p.app->GetDirectoryList(0xA8);
    ASSERT_NE(pins, nullptr);
    ASSERT_NE(pins->GetHeadPosition(), nullptr);
    SCPkcs15PathObjectInfo* aodf = pins->GetAt(pins->GetHeadPosition());
    const Path aodfPath = Profile::pathOf(*aodf);
    ASSERT_NE(p.card.file(aodfPath), nullptr);
    SCPkcs15AuthObject* so = p.soPin();
    const unsigned int reference = p.app->GetPinReference(so);
    ASSERT_EQ(p.app->DeleteAllUserObjects(so, false, false), 0);
    EXPECT_NE(p.card.file(aodfPath), nullptr);
    ASSERT_EQ(p.app->DeleteAllUserObjects(so, false, true), 0) << p.card.log();
    EXPECT_EQ(p.card.file(aodfPath), nullptr) << "reference " << reference;
    EXPECT_TRUE(aodf->IsKnownMissing());
}

// ---- on the ClassIC card simulator ----

class ClassicDeleteAll : public ClassicSimFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachClassicSim());
        info.extAuthKeyRef = 0x01;
        info.soPinRef = 0x02;
        info.userPinRef = 0x03;
        info.admObjectRef = 0x04;
        SCCard::PinInitParams so;
        ASSERT_EQ(card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "DEL", 3, nullptr, 0, "87654321", &so,
                                       nullptr, nullptr, nullptr, 0),
                  SC_OK);
        p15.reset(new SCPkcs15Card(card.get()));
        ASSERT_EQ(p15->CreateNewDefaultPkcs15Profile(&app, info, "Delete"), 0);
        SCCard::PinInitParams user, soParams;
        ASSERT_EQ(p15->WritePkcs15Profile(app, "4711", &user, "87654321", &soParams), 0);
    }
    void TearDown() override
    {
        p15.reset();
        card.reset();
        ReaderFixture::TearDown();
    }
    long onCard(std::uint32_t type)
    {
        SCPkcs15Card reader(card.get());
        if (reader.ReadProfileList() != 0 || reader.GetProfile(0) == nullptr ||
            reader.GetProfile(0)->ReadProfile(true) != 0)
            return -1;
        SCPkcs15ObjectAttributeList criteria;
        criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, type);
        PointerList found(4);
        return reader.GetProfile(0)->FindObjects(&criteria, found, false);
    }
    std::unique_ptr<SCPkcs15Card> p15;
    SCPkcs15App* app = nullptr;
    SCSecurityObjectInfo info;
};

// A generated key pair and a data object are gone for a fresh reader of the
// card; the SO PIN still verifies.
TEST_F(ClassicDeleteAll, KeysAndDataGoPinsStay)
{
    const unsigned char id = 0x45;
    SCPkcs15ObjectAttributeList prv, pub;
    prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
    prv.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
    prv.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 1024);
    pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
    pub.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
    void* hPrv = nullptr;
    void* hPub = nullptr;
    ASSERT_EQ(app->RsaGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0), 0);
    SCPkcs15ObjectAttributeList data;
    data.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_OPAQUE_DATA);
    data.AddStringAttribute(SC_ATTR_LABEL, "Notes", 5);
    const unsigned char value[] = {'n', 'o', 't', 'e', 's'};
    data.AddBinaryAttribute(SC_ATTR_DATA_VALUE, value, sizeof value);
    void* hData = nullptr;
    ASSERT_EQ(app->CreateObject(&data, &hData, 0), 0);
    ASSERT_EQ(onCard(SC_OBJ_PRIVATE_RSA_KEY), 1);
    ASSERT_EQ(onCard(SC_OBJ_PUBLIC_RSA_KEY), 1);
    ASSERT_EQ(onCard(SC_OBJ_OPAQUE_DATA), 1);

    SCPkcs15AuthObject* so = nullptr;
    ASSERT_GE(app->FindAuthObject(1, &so), 0);
    ASSERT_EQ(app->VerifyPin(so, "87654321", true, nullptr), 0);
    const long r = app->DeleteAllUserObjects(so, false, false);
    ASSERT_EQ(r, 0) << std::hex << r;
    EXPECT_EQ(onCard(SC_OBJ_PRIVATE_RSA_KEY), 0);
    EXPECT_EQ(onCard(SC_OBJ_PUBLIC_RSA_KEY), 0);
    EXPECT_EQ(onCard(SC_OBJ_OPAQUE_DATA), 0);
    EXPECT_GE(onCard(0x0700), 2) << "PIN objects are kept";
    EXPECT_EQ(card->VerifyPin(0x02, "87654321", -1), SC_OK);
}

}  // namespace
