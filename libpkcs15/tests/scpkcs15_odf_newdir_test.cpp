// Objects placed into an application whose ODF names no directory file of
// their kind yet: a generated key pair gets both key directory files and a
// data object its directory file, the ODF names them on the card (it is
// made when the card has none), so a fresh reading of the card finds the
// records; a refused ODF fails the generation and takes it back. Run over
// the IAS-ECC card simulator behind the scripted reader.
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cardsim_ias.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/tests/scripted_ias.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "pkcs15_testutil.h"
#include "scpkcs15card.h"

namespace {

using p15test::Bytes;

// TokenInfo (serial 010203, label "Card"), an ODF naming only the
// authentication-object file 4401, and that file with the user PIN
// (reference 1).
const char* kTokenInfo = "30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00";
const char* kOdfPinsOnly = "A8 0A 30 08 04 06 3F 00 50 15 44 01";
const char* const kPrvLabel = "EC key";
const char* const kPubLabel = "EC key public";
const unsigned char kId = 0x45;
const char* kUserPinFile =
    "302B300D0C08557365722050494E0401023003040101A1153013030203880A0101020104020108020108800101";

class OdfNamesNewDirectoryFiles : public scripted::IasSimFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        InsertIas(false);
        const unsigned short path[] = {0x3F00, 0x5015};
        record.build(path, 2, "App");
    }
    // A fresh card with the application; its ODF names the PIN file only,
    // or it has none.
    void ResetCard(bool withOdf)
    {
        sim.reset(new cardsim::IasCard(0));
        scripted::script().fallback = [this](const scripted::Bytes& c) { return sim->Process(c); };
        ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK);
        sim->AddFileUnder(0x3F00, 0x5015, {}, true);
        sim->AddFileUnder(0x5015, 0x5032, suitetest::unhex(kTokenInfo), false);
        if (withOdf)
            sim->AddFileUnder(0x5015, 0x5031, suitetest::unhex(kOdfPinsOnly), false);
        sim->AddFileUnder(0x5015, 0x4401, suitetest::unhex(kUserPinFile), false);
        ASSERT_EQ(card->VerifyPin(cardsim::IasCard::kUserPin, cardsim::IasCard::UserPin().c_str(), -1), SC_OK);
    }
    // A P-256 pair with labels and one identifier.
    static void Request(SCPkcs15ObjectAttributeList& prv, SCPkcs15ObjectAttributeList& pub)
    {
        const Bytes p256 = suitetest::unhex("06082A8648CE3D030107");
        prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_EC_KEY);
        prv.AddStringAttribute(SC_ATTR_LABEL, kPrvLabel, static_cast<unsigned int>(std::strlen(kPrvLabel)));
        prv.AddBinaryAttribute(SC_ATTR_KEY_ID, &kId, 1);
        SCPkcs15ObjectAttribute* params = prv.AddNewTail(SC_ATTR_PRKEY_EC_PARAMS);
        ASSERT_TRUE(params != nullptr &&
                    params->SetData(SC_ATTR_PRKEY_EC_PARAMS, p256.data(), static_cast<unsigned int>(p256.size())));
        pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_EC_KEY);
        pub.AddStringAttribute(SC_ATTR_LABEL, kPubLabel, static_cast<unsigned int>(std::strlen(kPubLabel)));
        pub.AddBinaryAttribute(SC_ATTR_KEY_ID, &kId, 1);
    }

    // One object of the application with this label (null when none or more).
    static void* FindByLabel(SCPkcs15App& app, const char* label)
    {
        SCPkcs15ObjectAttributeList criteria;
        criteria.AddStringAttribute(SC_ATTR_LABEL, label, static_cast<unsigned int>(std::strlen(label)));
        PointerList found(4);
        if (app.FindObjects(&criteria, found, false) != 1)
            return nullptr;
        return PointerList::GetAt(found.GetHeadPosition());
    }

    // `attrs` created through a writable reading of the application; a fresh
    // reading of the card finds the object by `label` and gives `wanted`.
    void CreateAndReadBack(SCPkcs15ObjectAttributeList& attrs, const char* label, SCPkcs15ObjectAttribute& wanted)
    {
        {
            SCPkcs15App app(card.get(), &record);
            ASSERT_EQ(app.ReadProfile(false), 0);
            app.SetOptionFlags(SCPkcs15App::FLAG_WRITABLE, SCPkcs15App::FLAG_WRITABLE);
            void* handle = nullptr;
            const long r = app.CreateObject(&attrs, &handle, 0);
            ASSERT_EQ(r, 0) << std::hex << r;
        }
        SCPkcs15App again(card.get(), &record);
        ASSERT_EQ(again.ReadProfile(true), 0);
        void* found = FindByLabel(again, label);
        ASSERT_NE(found, nullptr) << "not reachable: " << scripted::toHex(sim->FileContent(0x5031));
        ASSERT_EQ(again.GetObjectAttribute(found, &wanted), 0);
    }

    ASNPkcs15DIRRecord record;
};

// Both records found by a fresh reading, with their identifier, and the
// point of the public record; the ODF names the new directory files after
// the files it named before.
TEST_F(OdfNamesNewDirectoryFiles, FreshReadingFindsBothRecords)
{
    struct Case {
        const char* name;
        bool odfOnCard;  // else the card has no ODF at all: the generation makes it
    } cases[] = {
        {"ODF naming the PIN file only", true},
        {"no ODF on the card", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCard(c.odfOnCard);
        void* hPrv = nullptr;
        void* hPub = nullptr;
        Bytes point;
        {
            SCPkcs15App app(card.get(), &record);
            ASSERT_EQ(app.ReadProfile(false), 0);
            app.SetOptionFlags(SCPkcs15App::FLAG_WRITABLE, SCPkcs15App::FLAG_WRITABLE);
            if (!c.odfOnCard) {
                // No PIN record either: the user PIN is entered in memory, so
                // that the private key has an authentication object to name.
                SCPkcs15AuthObject* pin = nullptr;
                ASSERT_EQ(app.CreatePinObject("User PIN", cardsim::IasCard::kUserPin, 0x01, 0, 4, 0, &pin, nullptr,
                                              0xFFFF, nullptr),
                          0);
            }
            SCPkcs15ObjectAttributeList prv, pub;
            ASSERT_NO_FATAL_FAILURE(Request(prv, pub));
            const long r = app.EcGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0);
            ASSERT_EQ(r, 0) << std::hex << r;
            ASSERT_NE(hPub, nullptr);
            SCPkcs15ObjectAttribute value(SC_ATTR_PUBKEY_VALUE);
            ASSERT_EQ(app.GetObjectAttribute(hPub, &value), 0);
            point.assign(value.GetData(), value.GetData() + value.GetLength());
        }
        const Bytes odf = sim->FileContent(0x5031);
        ASSERT_FALSE(odf.empty());
        if (c.odfOnCard) {
            const Bytes before = suitetest::unhex(kOdfPinsOnly);
            EXPECT_TRUE(std::equal(before.begin(), before.end(), odf.begin())) << scripted::toHex(odf);
        }

        SCPkcs15App again(card.get(), &record);
        ASSERT_EQ(again.ReadProfile(true), 0);
        void* prvRead = FindByLabel(again, kPrvLabel);
        void* pubRead = FindByLabel(again, kPubLabel);
        ASSERT_NE(prvRead, nullptr) << "the private record is not reachable: " << scripted::toHex(odf);
        ASSERT_NE(pubRead, nullptr) << "the public record is not reachable: " << scripted::toHex(odf);
        for (void* h : {prvRead, pubRead}) {
            SCPkcs15ObjectAttribute keyId(SC_ATTR_KEY_ID);
            ASSERT_EQ(again.GetObjectAttribute(h, &keyId), 0);
            EXPECT_EQ(Bytes(keyId.GetData(), keyId.GetData() + keyId.GetLength()), Bytes{kId});
        }
        SCPkcs15ObjectAttribute value(SC_ATTR_PUBKEY_VALUE);
        ASSERT_EQ(again.GetObjectAttribute(pubRead, &value), 0);
        EXPECT_EQ(Bytes(value.GetData(), value.GetData() + value.GetLength()), point);
    }
}

// The card refuses to write the ODF: the generation fails with the card's
// answer, the application keeps neither record, the generated key is
// deleted and the directory files hold no record of it.
TEST_F(OdfNamesNewDirectoryFiles, RefusedOdfFailsTheGenerationAndTakesItBack)
{
    ResetCard(true);
    unsigned int selected = 0;
    scripted::script().fallback = [this, &selected](const scripted::Bytes& c) {
        if (c.size() >= 7 && c[1] == 0xA4 && c[4] >= 2)
            selected = static_cast<unsigned int>(c[5 + c[4] - 2] << 8 | c[5 + c[4] - 1]);
        if (c.size() >= 4 && c[1] == 0xD6 && selected == 0x5031)
            return scripted::Bytes{0x65, 0x81};
        return sim->Process(c);
    };
    SCPkcs15App app(card.get(), &record);
    ASSERT_EQ(app.ReadProfile(false), 0);
    app.SetOptionFlags(SCPkcs15App::FLAG_WRITABLE, SCPkcs15App::FLAG_WRITABLE);
    SCPkcs15ObjectAttributeList prv, pub;
    ASSERT_NO_FATAL_FAILURE(Request(prv, pub));
    void* hPrv = nullptr;
    void* hPub = nullptr;
    const long r = app.EcGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0);
    EXPECT_EQ(r, sc_detail::code(0xE000000000016581ULL)) << std::hex << r;
    EXPECT_EQ(hPrv, nullptr);
    EXPECT_EQ(hPub, nullptr);
    EXPECT_EQ(FindByLabel(app, kPrvLabel), nullptr);
    EXPECT_EQ(FindByLabel(app, kPubLabel), nullptr);
    for (unsigned int tag = 0xBF9201; tag < 0xBF9280; ++tag)
        EXPECT_FALSE(sim->Generated(tag) != nullptr && sim->HasSdo(tag)) << std::hex << tag << " still on the card";
    const std::string label(kPrvLabel);
    for (unsigned int fid : {0x5300u, 0x5400u}) {
        const Bytes d = sim->FileContent(fid);
        EXPECT_EQ(std::search(d.begin(), d.end(), label.begin(), label.end()), d.end())
            << std::hex << fid << ": " << scripted::toHex(d);
    }
}

// A data object into an application without a data-object directory file:
// a fresh reading finds it with its value.
TEST_F(OdfNamesNewDirectoryFiles, DataObjectIsFoundByAFreshReading)
{
    ResetCard(true);
    const char label[] = "Notes";
    const Bytes value = {'h', 'e', 'l', 'l', 'o'};
    SCPkcs15ObjectAttributeList attrs;
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_OPAQUE_DATA);
    attrs.AddStringAttribute(SC_ATTR_LABEL, label, sizeof label - 1);
    attrs.AddBinaryAttribute(SC_ATTR_DATA_VALUE, value.data(), static_cast<unsigned int>(value.size()));
    SCPkcs15ObjectAttribute read(SC_ATTR_DATA_VALUE);
    ASSERT_NO_FATAL_FAILURE(CreateAndReadBack(attrs, label, read));
    EXPECT_EQ(Bytes(read.GetData(), read.GetData() + read.GetLength()), value);
}

// An RSA public key imported (as a PKCS#15 key file) into an application
// without a public-key directory file: a fresh reading finds it with the
// modulus of the key.
TEST_F(OdfNamesNewDirectoryFiles, ImportedPublicKeyIsFoundByAFreshReading)
{
    ResetCard(true);
    EVP_PKEY* key = cardsim::IasCard::Key(cardsim::IasCard::kRsa1024);
    ASSERT_NE(key, nullptr);
    BIGNUM* bn = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(key, "n", &bn), 1);
    Bytes n(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, n.data());
    BN_free(bn);
    const Bytes e = {0x01, 0x00, 0x01};
    const char label[] = "Imported";
    SCPkcs15ObjectAttributeList attrs;
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
    attrs.AddStringAttribute(SC_ATTR_LABEL, label, sizeof label - 1);
    attrs.AddBooleanAttribute(SC_ATTR_KEY_NATIVE, false);
    attrs.AddIntegerAttribute(SC_ATTR_RSA_PUBKEY_MODULUS, n.data(), static_cast<unsigned int>(n.size()));
    attrs.AddIntegerAttribute(SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT, e.data(), static_cast<unsigned int>(e.size()));
    SCPkcs15ObjectAttribute modulus(SC_ATTR_RSA_PUBKEY_MODULUS);
    ASSERT_NO_FATAL_FAILURE(CreateAndReadBack(attrs, label, modulus));
    Bytes got(modulus.GetData(), modulus.GetData() + modulus.GetLength());
    while (!got.empty() && got[0] == 0)
        got.erase(got.begin());
    EXPECT_EQ(got, n);
}

}  // namespace
