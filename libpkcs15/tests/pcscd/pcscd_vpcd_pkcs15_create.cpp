// Objects created from attribute lists on the ClassIC card simulator through
// a real pcscd and the virtual reader, read by an independent PKCS#15 reader
// (pkcs15-tool with a private configuration and its default driver): a
// certificate made by openssl, read back byte for byte, and a data object;
// keys imported from openssl (RSA in the card's format and in PKCS#15 form,
// signing byte for byte as openssl does, EC and DSA), an RSA pair generated
// on the card and a public key from a template, listed by pkcs15-tool and
// read back as openssl writes the key. pcscd, the virtual reader and
// pkcs15-tool are needs of their Debian packages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "libpkcs15/scpkcs15rsaprvkeyobject.h"
#include "libfmtasn/libasn/asnany.h"
#include "MemFile.h"
#include "sc_card_classic.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;
using smoke::kViccPort;

// The SO PIN is given to InitializeCard and later again to WritePkcs15Profile, so both steps must
// use this same value. The user PIN is handed over when the profile is written and verified when
// the profile is found again.
const char* const kSoPin = "87654321";
const char* const kUserPin = "4711";


class PcscdPkcs15Create : public smoke::PcscdSuite<PcscdPkcs15Create> {
protected:
    // Runs once for the whole suite: the tests share one simulated card, and what one of them
    // writes is still there for the next.
    static void SetUpTestSuite()
    {
        if (!SetupOrLack("pcscd_pkcs15_create", {"/usr/bin/pkcs15-tool"},
                         "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
            return;
        // The stream is a temporary, so the file is written out and closed at the end of the
        // statement, before pkcs15-tool can read it. File caching is off so that the tool reads
        // the card itself and not a copy kept from an earlier run.
        std::ofstream(h.dir + "/opensc.conf")
            << "app default { enable_default_driver = true; card_drivers = default; "
               "framework pkcs15 { use_file_caching = no; } }\n";
        StartCardOrLack(vicc, kViccPort, {"classic-empty"});
    }

    void SetUp() override
    {
        PcscdSuite::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be asked for here before going on.
        if (Ended())
            return;
        NeedPcscdRunning();
    }

    // pkcs15-tool over the first reader; its output, empty when it did not
    // end within 30 s.
    static std::string Tool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"/usr/bin/pkcs15-tool", "--reader", "0"};
        argv.insert(argv.end(), args.begin(), args.end());
        smoke::Proc p;
        // The variable makes pkcs15-tool read the private configuration written in SetUpTestSuite
        // instead of the one of the system.
        if (!p.Start(argv, {"OPENSC_CONF=" + h.dir + "/opensc.conf"}, h.dir + "/tool.log"))
            return "";
        if (!p.Wait(30000))
            return "";
        return p.Output();
    }
};

// Gives 0 when the command succeeded. Its output is thrown away, so a failure shows only in the
// result, and since a shell reads the line, callers put their paths in quotes.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

bool writeBytes(const std::string& path, const std::vector<unsigned char>& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that the file is closed also after a short write. Its result counts
    // too, because buffered data may fail to reach the disk only at this point.
    return std::fclose(f) == 0 && ok;
}

std::vector<unsigned char> readBytes(const std::string& path);

// The elements of a DER SEQUENCE: tag and contents (INTEGERs without their
// leading zero octets). Empty for anything that does not read.
std::vector<std::pair<unsigned char, std::vector<unsigned char>>> sequenceElements(const std::vector<unsigned char>& der)
{
    std::vector<std::pair<unsigned char, std::vector<unsigned char>>> out;
    // Reads a DER length at `at` and moves `at` behind it. A byte below 0x80 is the length itself;
    // otherwise its low seven bits tell how many bytes follow, so 82 02 5D gives 605. A count of
    // 0, the indefinite form, is refused, as are more than three bytes.
    auto length = [&](size_t& at, size_t& n) {
        if (at >= der.size())
            return false;
        n = der[at++];
        if (n < 0x80)
            return true;
        const size_t count = n & 0x7F;
        if (count == 0 || count > 3)
            return false;
        // n held the first length byte until here and now collects the value, so it has to start
        // again from zero.
        n = 0;
        for (size_t i = 0; i < count; ++i) {
            if (at >= der.size())
                return false;
            n = (n << 8) | der[at++];
        }
        return true;
    };
    size_t at = 0, n = 0;
    // The order of the tests matters: the empty check guards the first access, and reading the tag
    // moves `at` on to the length. The SEQUENCE has to fill the input exactly, so bytes after its
    // end are refused too.
    if (der.empty() || der[at++] != 0x30 || !length(at, n) || at + n != der.size())
        return {};
    while (at < der.size()) {
        const unsigned char tag = der[at++];
        // An element may not reach past the end of the data. This check must come before the copy
        // below, which trusts `at` and n.
        if (!length(at, n) || at + n > der.size())
            return {};
        std::vector<unsigned char> v(der.begin() + static_cast<long>(at), der.begin() + static_cast<long>(at + n));
        // DER puts a zero octet before a positive INTEGER whose top bit is set, so 00 C1 becomes
        // C1 here. One byte is kept, so that the number zero stays 00. Other types, such as an
        // OCTET STRING, keep their leading zeros.
        if (tag == 0x02)
            while (v.size() > 1 && v[0] == 0)
                v.erase(v.begin());
        out.emplace_back(tag, v);
        at += n;
    }
    return out;
}

// A file that cannot be opened gives the same empty result as an empty file, so callers have to
// check for content where it matters.
std::vector<unsigned char> readBytes(const std::string& path)
{
    std::vector<unsigned char> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// The ClassIC card with a written default profile (made on the first use of
// the card, found again afterwards) and the user PIN verified.
struct ClassicProfile {
    std::unique_ptr<SCReaderPcsc> reader;
    // Borrowed from the reader, which is asked for it in Open; it is not deleted here.
    SCCard_ClassIC* card = nullptr;
    // Works on the reader's card, so it has to go before the reader. Close does that explicitly,
    // and the order of the members gives the same when the struct is destroyed.
    std::unique_ptr<SCPkcs15Card> p15;
    // Comes from p15, is not freed here and is not used after Close.
    SCPkcs15App* app = nullptr;
    std::string error;

    // Leaves app ready for creating objects, or returns false with the reason in error. A card
    // with a readable profile is used as it is; any other is initialised and given a new one.
    bool Open()
    {
        reader.reset(new SCReaderPcsc(kReader));
        if (reader->Init(0) != SC_OK || reader->WaitForCardInsert(20000) != SC_OK)
            return fail("no card in the reader");
        // The factory is set before Connect, so that it is in place when the card object is made
        // and GetCard can return the ClassIC driver.
        SCReader::SetCardFactory(SCCard::CreateCard);
        if (reader->Connect(SC_RF_SHARED) != SC_OK)
            return fail("cannot connect");
        card = dynamic_cast<SCCard_ClassIC*>(reader->GetCard());
        if (card == nullptr)
            return fail("the card got no ClassIC driver");
        p15.reset(new SCPkcs15Card(card));
        // The steps build on each other and stop at the first that fails: app is assigned inside
        // the condition and used only when not null. Any failure here is taken as a card without a
        // profile and leads to the initialisation below.
        if (p15->ReadProfileList() == 0 && (app = p15->GetProfile(0)) != nullptr && app->ReadProfile(true) == 0) {
            void* pin = nullptr;
            SCPkcs15AuthObject* user = nullptr;
            if (app->FindAuthObject(0, &user) != 0 || user == nullptr)
                return fail("no user PIN");
            pin = user;
            // Only a profile found again needs this call. For a new one the PIN is passed to
            // WritePkcs15Profile instead.
            if (app->VerifyPin(pin, kUserPin, true, nullptr) != 0)
                return fail("user PIN refused");
            return true;
        }
        // The same references go to InitializeCard and to CreateNewDefaultPkcs15Profile, so that
        // the profile describes the keys and PINs the card was given.
        SCSecurityObjectInfo info;
        info.extAuthKeyRef = 0x01;
        info.soPinRef = 0x02;
        info.userPinRef = 0x03;
        info.admObjectRef = 0x04;
        SCCard::PinInitParams soInit;
        if (card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "SMOKE", 5, nullptr, 0, kSoPin, &soInit, nullptr,
                                 nullptr, nullptr, 0) != SC_OK)
            return fail("cannot initialise the card");
        // Starts again with a new object, so that nothing gathered from the card before its
        // initialisation is carried into the new profile.
        p15.reset(new SCPkcs15Card(card));
        if (p15->CreateNewDefaultPkcs15Profile(&app, info, "Create Token") != 0)
            return fail("no default profile");
        SCCard::PinInitParams user, so;
        // CreateNewDefaultPkcs15Profile must have filled app before this step can write it to the
        // card.
        if (p15->WritePkcs15Profile(app, kUserPin, &user, kSoPin, &so) != 0)
            return fail("profile not written");
        return true;
    }
    void Close()
    {
        // p15 works on the card that belongs to the reader, so it goes first; then the connection
        // is ended and the reader released. The null check allows a call without an earlier Open.
        p15.reset();
        if (reader) {
            reader->Disconnect(0);
            reader->Release();
        }
    }
    // Returns false so that Open can note the reason and leave in one statement.
    bool fail(const std::string& why)
    {
        error = why;
        return false;
    }
};

TEST_F(PcscdPkcs15Create, CertificateAndDataObjectReadInPkcs15Tool)
{
    const std::string dir = h.dir;
    // openssl makes a self-signed certificate with a new key. The DER file is both the value to be
    // stored and the measure for the one read back at the end.
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=Created -days 2 -keyout '" + dir +
                           "/k.pem' -outform DER -out '" + dir + "/c.der' >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::vector<unsigned char> der = readBytes(dir + "/c.der");
    // Stops here if openssl left nothing, since otherwise the comparison at the end could be one
    // of two empty results.
    ASSERT_FALSE(der.empty());

    std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
    ASSERT_EQ(reader->Init(0), SC_OK);
    ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
    SCReader::SetCardFactory(SCCard::CreateCard);
    ASSERT_EQ(reader->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
    auto* card = dynamic_cast<SCCard_ClassIC*>(reader->GetCard());
    ASSERT_NE(card, nullptr) << "the card got no ClassIC driver";
    SCSecurityObjectInfo info;
    info.extAuthKeyRef = 0x01;
    info.soPinRef = 0x02;
    info.userPinRef = 0x03;
    info.admObjectRef = 0x04;
    SCCard::PinInitParams soInit;
    ASSERT_EQ(card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "SMOKE", 5, nullptr, 0, kSoPin, &soInit,
                                   nullptr, nullptr, nullptr, 0),
              SC_OK)
        << vicc.Output();
    SCPkcs15Card p15(card);
    SCPkcs15App* app = nullptr;
    ASSERT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Create Token"), 0);
    SCCard::PinInitParams user, so;
    ASSERT_EQ(p15.WritePkcs15Profile(app, kUserPin, &user, kSoPin, &so), 0) << vicc.Output();

    SCPkcs15ObjectAttributeList cert;
    cert.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_X509_CERTIFICATE);
    cert.AddStringAttribute(SC_ATTR_LABEL, "Created cert", 12);
    // This ID is what names the certificate to pkcs15-tool below, written there in hex as 45.
    const unsigned char id[] = {0x45};
    cert.AddBinaryAttribute(SC_ATTR_CERT_ID, id, sizeof id);
    {
        // The certificate is read as one DER element of any type, and read has to consume all of
        // it. The attribute keeps its own encoding, so the parser objects may end with this block,
        // before CreateObject uses the list.
        ASNany any(TAG_ANY);
        MemFile in(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0);
        ASSERT_EQ(any.read(&in, static_cast<long>(der.size()), 0), static_cast<long>(der.size()));
        ASSERT_NE(cert.AddAsnDerAttribute(SC_ATTR_X509_VALUE, any), nullptr);
    }
    void* handle = nullptr;
    // 0 means success; other results are printed in hex together with the output of the simulator.
    const long c = app->CreateObject(&cert, &handle, 0);
    ASSERT_EQ(c, 0) << std::hex << c << "\n" << vicc.Output();
    SCPkcs15ObjectAttributeList data;
    data.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_OPAQUE_DATA);
    data.AddStringAttribute(SC_ATTR_LABEL, "Created data", 12);
    data.AddStringAttribute(SC_ATTR_DATA_APPLICATION_NAME, "smoke", 5);
    // A plain array and not a string, so no closing zero gets into the value: it is ten bytes
    // long.
    const unsigned char value[] = {'s', 'm', 'o', 'k', 'e', ' ', 'd', 'a', 't', 'a'};
    data.AddBinaryAttribute(SC_ATTR_DATA_VALUE, value, sizeof value);
    const long d = app->CreateObject(&data, &handle, 0);
    ASSERT_EQ(d, 0) << std::hex << d << "\n" << vicc.Output();
    // The connection is given up before pkcs15-tool starts, so that the tool, as another process,
    // opens the card by itself and sees only what was written to it.
    reader->Disconnect(0);
    reader->Release();

    const std::string certs = Tool({"--list-certificates"});
    EXPECT_NE(certs.find("Created cert"), std::string::npos) << certs;
    const std::string pem = Tool({"--read-certificate", "45"});
    {
        std::ofstream(dir + "/read.pem") << pem;
    }
    // pkcs15-tool prints the certificate as PEM, so openssl turns it back into DER before the
    // bytes can be compared.
    ASSERT_EQ(std::system(("openssl x509 -in '" + dir + "/read.pem' -outform DER -out '" + dir +
                           "/read.der' >/dev/null 2>&1")
                              .c_str()),
              0)
        << pem;
    EXPECT_EQ(readBytes(dir + "/read.der"), der);
    const std::string objects = Tool({"--list-data-objects"});
    EXPECT_NE(objects.find("Created data"), std::string::npos) << objects;
    EXPECT_NE(objects.find("smoke"), std::string::npos) << objects;
}

// An imported RSA key signs as openssl signs with it: through the card, or
// (a key kept in PKCS#15 form) with the key its file holds.
void expectSignsAsOpenssl(SCPkcs15App* app, void* key, const std::string& dir, const std::string& pem, bool inFile)
{
    // A fixed pattern of 20 bytes, 1, 12, 23 and so on. The last is 19 * 11 + 1 = 210, so none
    // wraps around.
    std::vector<unsigned char> data(20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 11 + 1);
    ASSERT_TRUE(writeBytes(dir + "/in.bin", data));
    // PKCS#1 v1.5 signature padding uses no random bytes, so two signers with the same key must
    // give the same result. No digest is named here, and SC_HASH_ALGO_NONE is used below, so both
    // sides pad the 20 bytes as they are.
    ASSERT_EQ(run("openssl pkeyutl -sign -inkey '" + pem + "' -pkeyopt rsa_padding_mode:pkcs1 -in '" + dir +
                  "/in.bin' -out '" + dir + "/sig.bin'"),
              0);
    std::vector<unsigned char> sig(256);
    // Goes in as the room in sig and comes back as the size of the signature, 128 bytes for a
    // 1024-bit key. The buffer is cut to that size before the comparison.
    unsigned int length = static_cast<unsigned int>(sig.size());
    long r = 0;
    if (inFile) {
        SCPkcs15PathObjectInfo* value = nullptr;
        // For a key in PKCS#15 form, the list that holds the object gives its value object.
        // ReadFromFile has to load the key before GetKeyValue can hand it to RsaSoftSign, which
        // signs without an RSA command to the card.
        ASSERT_EQ(app->FindListWithObject(key)->GetObjectValue(key, &value, true), 0);
        auto* file = dynamic_cast<SCPkcs15PrivateRsaKeyObject*>(value);
        ASSERT_NE(file, nullptr);
        r = file->ReadFromFile(true);
        ASSERT_EQ(r, 0) << std::hex << r;
        r = SCPkcs15PrivateRsaKeyObject::RsaSoftSign(file->GetKeyValue(), SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE,
                                                     data.data(), static_cast<unsigned int>(data.size()), sig.data(),
                                                     &length);
    } else {
        r = app->RsaSign(key, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, data.data(), static_cast<unsigned int>(data.size()),
                         sig.data(), &length);
    }
    ASSERT_EQ(r, 0) << std::hex << r;
    sig.resize(length);
    EXPECT_EQ(sig, readBytes(dir + "/sig.bin"));
}

void addInteger(SCPkcs15ObjectAttributeList& attrs, SCPkcs15AttributeType type, const std::vector<unsigned char>& v)
{
    attrs.AddIntegerAttribute(type, v.data(), static_cast<unsigned int>(v.size()));
}

void addRaw(SCPkcs15ObjectAttributeList& attrs, SCPkcs15AttributeType type, const std::vector<unsigned char>& v)
{
    // For values that are already encoded, such as those of derInteger. The attribute is added
    // empty and then filled with the bytes as given. ASSERT_TRUE returns only from this helper, so
    // a caller goes on after a failure, which is still recorded.
    SCPkcs15ObjectAttribute* a = attrs.AddNewTail(type);
    ASSERT_TRUE(a != nullptr && a->SetData(type, v.data(), static_cast<unsigned int>(v.size())));
}

std::vector<unsigned char> derInteger(const std::vector<unsigned char>& v)
{
    std::vector<unsigned char> body = v;
    // A set top bit would make the number negative, so a zero octet goes in front: C1 becomes 02
    // 02 00 C1. An empty value becomes the number 0.
    if (body.empty() || (body[0] & 0x80) != 0)
        body.insert(body.begin(), 0x00);
    // The length is written as a single byte, which holds for bodies of up to 127 bytes. The
    // private values passed here, 32 bytes for P-256 and 20 for DSA with a 160-bit q, stay well
    // below that.
    std::vector<unsigned char> out{0x02, static_cast<unsigned char>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST_F(PcscdPkcs15Create, KeysImportedGeneratedAndReadInPkcs15Tool)
{
    const std::string dir = h.dir;
    ClassicProfile cp;
    ASSERT_TRUE(cp.Open()) << cp.error << "\n" << vicc.Output();
    SCPkcs15App* app = cp.app;

    // RSA keys of openssl in both storage forms.
    struct RsaCase {
        const char* name;
        const char* file;
        unsigned char id;
        // Besides choosing the storage form, a value other than 0 also tells expectSignsAsOpenssl
        // to sign with the key from its file.
        std::uint32_t flags;
    } rsaCases[] = {
        {"card format", "rsa1", 0x61, 0},
        {"PKCS#15 form", "rsa2", 0x62, SCPkcs15App::SC_CREATE_SOFTWARE_KEY},
    };
    for (const RsaCase& c : rsaCases) {
        SCOPED_TRACE(c.name);
        const std::string pem = dir + "/" + c.file + ".pem";
        ASSERT_EQ(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out '" + pem + "'"), 0);
        // The traditional form is the plain PKCS#1 key, a flat SEQUENCE of INTEGERs. The PKCS#8
        // form would wrap it, and sequenceElements would not see the numbers.
        ASSERT_EQ(run("openssl rsa -in '" + pem + "' -traditional -outform DER -out '" + pem + ".der'"), 0);
        const auto parts = sequenceElements(readBytes(pem + ".der"));
        // The version, the modulus, the two exponents, the two primes and the three CRT values
        // make nine.
        ASSERT_EQ(parts.size(), 9u);
        SCPkcs15ObjectAttributeList attrs;
        attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
        attrs.AddStringAttribute(SC_ATTR_LABEL, c.name, static_cast<unsigned int>(std::strlen(c.name)));
        attrs.AddBinaryAttribute(SC_ATTR_KEY_ID, &c.id, 1);
        // Follows the order of the numbers in the PKCS#1 key. The version comes first there and
        // has no attribute, which is why the loop below takes parts[i + 1].
        const SCPkcs15AttributeType order[] = {
            SC_ATTR_RSA_PRKEY_MODULUS,   SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT,
            SC_ATTR_RSA_PRKEY_PRIME1,    SC_ATTR_RSA_PRKEY_PRIME2,          SC_ATTR_RSA_PRKEY_EXPONENT1,
            SC_ATTR_RSA_PRKEY_EXPONENT2, SC_ATTR_RSA_PRKEY_COEFFICIENT,
        };
        for (size_t i = 0; i < 8; ++i)
            addInteger(attrs, order[i], parts[i + 1].second);
        void* key = nullptr;
        const long r = app->CreateObject(&attrs, &key, c.flags);
        ASSERT_EQ(r, 0) << std::hex << r << "\n" << vicc.Output();
        expectSignsAsOpenssl(app, key, dir, pem, c.flags != 0);
    }

    // An EC key of openssl, kept as its private value.
    ASSERT_EQ(run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out '" + dir + "/ec.pem'"), 0);
    ASSERT_EQ(run("openssl ec -in '" + dir + "/ec.pem' -outform DER -out '" + dir + "/ec.der'"), 0);
    const auto ecParts = sequenceElements(readBytes(dir + "/ec.der"));
    // Only the version and the private value are needed; the curve and the public key that may
    // follow are optional in this format.
    ASSERT_GE(ecParts.size(), 2u);
    {
        SCPkcs15ObjectAttributeList attrs;
        attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_EC_KEY);
        attrs.AddStringAttribute(SC_ATTR_LABEL, "EC import", 9);
        // openssl writes the private value as an OCTET STRING, while the attribute gets it as a
        // DER INTEGER. The parameters in the next line have to name the curve chosen in the
        // genpkey command above.
        addRaw(attrs, SC_ATTR_PRKEY_VALUE, derInteger(ecParts[1].second));
        addRaw(attrs, SC_ATTR_PRKEY_EC_PARAMS, {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07});
        void* key = nullptr;
        const long r = app->CreateObject(&attrs, &key, 0);
        EXPECT_EQ(r, 0) << std::hex << r << "\n" << vicc.Output();
    }
    // A key pair generated on the card, with its public key.
    {
        SCPkcs15ObjectAttributeList prv, pub;
        prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
        prv.AddStringAttribute(SC_ATTR_LABEL, "Generated", 9);
        const unsigned char id = 0x63;
        // Both templates carry the same ID, which ties the public key to its private key. The
        // modulus length stands only in the private one.
        prv.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
        prv.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 1024);
        pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
        pub.AddStringAttribute(SC_ATTR_LABEL, "Generated public", 16);
        pub.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
        void* hPrv = nullptr;
        void* hPub = nullptr;
        const long r = app->RsaGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0);
        ASSERT_EQ(r, 0) << std::hex << r << "\n" << vicc.Output();
        ASSERT_NE(hPub, nullptr);
    }

    // A public key from a template: openssl's key, read back by pkcs15-tool.
    const std::string pubPem = dir + "/pub.pem";
    ASSERT_EQ(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out '" + pubPem + "'"), 0);
    ASSERT_EQ(run("openssl rsa -in '" + pubPem + "' -traditional -outform DER -out '" + pubPem + ".der'"), 0);
    // The expected result of the last check: the public key in the form openssl writes it, made
    // from the same file as the numbers in the template.
    ASSERT_EQ(run("openssl pkey -in '" + pubPem + "' -pubout -outform DER -out '" + dir + "/pub.spki'"), 0);
    {
        const auto parts = sequenceElements(readBytes(pubPem + ".der"));
        ASSERT_EQ(parts.size(), 9u);
        SCPkcs15ObjectAttributeList attrs;
        attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
        attrs.AddStringAttribute(SC_ATTR_LABEL, "Template public", 15);
        const unsigned char id = 0x64;
        attrs.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
        // Only the modulus and the public exponent are taken from the key file; the private
        // numbers do not go to the card.
        addInteger(attrs, SC_ATTR_RSA_PUBKEY_MODULUS, parts[1].second);
        addInteger(attrs, SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT, parts[2].second);
        void* key = nullptr;
        const long r = app->CreateObject(&attrs, &key, 0);
        ASSERT_EQ(r, 0) << std::hex << r << "\n" << vicc.Output();
    }
    // A DSA key last: pkcs15-tool lists no key after one it does not know.
    ASSERT_EQ(run("openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -pkeyopt "
                  "dsa_paramgen_q_bits:160 -out '" + dir + "/dsap.pem'"),
              0);
    ASSERT_EQ(run("openssl genpkey -paramfile '" + dir + "/dsap.pem' -out '" + dir + "/dsa.pem'"), 0);
    ASSERT_EQ(run("openssl dsa -in '" + dir + "/dsa.pem' -outform DER -out '" + dir + "/dsa.der'"), 0);
    const auto dsaParts = sequenceElements(readBytes(dir + "/dsa.der"));
    // The version, p, q, g, the public value and the private value. The public value, parts[4], is
    // not passed on.
    ASSERT_EQ(dsaParts.size(), 6u);
    {
        SCPkcs15ObjectAttributeList attrs;
        attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_DSA_KEY);
        attrs.AddStringAttribute(SC_ATTR_LABEL, "DSA import", 10);
        addInteger(attrs, SC_ATTR_DSA_PRKEY_PRIME, dsaParts[1].second);
        addInteger(attrs, SC_ATTR_DSA_PRKEY_SUBPRIME, dsaParts[2].second);
        addInteger(attrs, SC_ATTR_DSA_PRKEY_BASE, dsaParts[3].second);
        // The private value is given as a whole DER INTEGER, like that of the EC key, while p, q
        // and g go in as plain integers.
        addRaw(attrs, SC_ATTR_PRKEY_VALUE, derInteger(dsaParts[5].second));
        void* key = nullptr;
        const long r = app->CreateObject(&attrs, &key, 0);
        EXPECT_EQ(r, 0) << std::hex << r << "\n" << vicc.Output();
    }

    // The card has to be let go before pkcs15-tool opens it from its own process.
    cp.Close();

    const std::string keys = Tool({"--list-keys"});
    // The DSA key is left out of the labels, since pkcs15-tool does not know its type.
    for (const char* label : {"card format", "PKCS#15 form", "EC import", "Generated"})
        EXPECT_NE(keys.find(label), std::string::npos) << label << "\n" << keys;
    const std::string pubs = Tool({"--list-public-keys"});
    for (const char* label : {"Generated public", "Template public"})
        EXPECT_NE(pubs.find(label), std::string::npos) << label << "\n" << pubs;
    // The ID of the template key, 0x64, written in hex.
    const std::string pem = Tool({"--read-public-key", "64"});
    {
        std::ofstream(dir + "/read.pem") << pem;
    }
    ASSERT_EQ(run("openssl pkey -pubin -in '" + dir + "/read.pem' -outform DER -out '" + dir + "/read.spki'"), 0)
        << pem;
    // Both files are openssl's own encoding of a public key, so equal bytes mean that the modulus
    // and exponent came through the card unchanged.
    EXPECT_EQ(readBytes(dir + "/read.spki"), readBytes(dir + "/pub.spki"));
}

}  // namespace
