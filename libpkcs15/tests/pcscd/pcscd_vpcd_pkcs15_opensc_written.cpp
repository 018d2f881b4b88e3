// What an independent PKCS#15 writer puts on the blank SetCOS 4.4.1 card
// simulator (through a real pcscd and the virtual reader), our application
// object reads back: pkcs15-init with its SetCOS driver and profile creates
// the application with SO PIN and PUK, a user PIN, a key generated on the
// card, two certificates, a public key without a private one and a data
// object. Every object pkcs15-tool --dump lists, FindObjects finds with the
// same label, ID, usage, modulus length, authentication ID and path; the
// card's key pairs with its own certificate and public key, not with the
// foreign ones written before them; the certificate bytes are those
// pkcs15-tool reads; and the card key signs for openssl through the
// application. pcscd, the virtual reader and the OpenSC tools are
// needs of their Debian packages.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "sc_card_setcos441.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;
using smoke::kViccPort;
using Bytes = std::vector<unsigned char>;

const char* const kSoPin = "87654321";
const char* const kUserPin = "1234";

Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string hexOf(const unsigned char* p, size_t n)
{
    std::string out;
    char cell[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(cell, sizeof cell, "%02x", p[i]);
        out += cell;
    }
    return out;
}

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// One object of pkcs15-tool --dump: its heading ("Private RSA Key", label)
// and its "Name : value" lines.
struct Dumped {
    std::string kind, label;
    std::map<std::string, std::string> fields;
};

std::vector<Dumped> parseDump(const std::string& dump)
{
    static const char* const kinds[] = {"Private RSA Key", "Public RSA Key", "X.509 Certificate", "Data object", "PIN"};
    std::vector<Dumped> out;
    std::istringstream in(dump);
    std::string line;
    Dumped* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || trim(line).empty()) {
            current = nullptr;
            continue;
        }
        if (line[0] != '\t' && line[0] != ' ') {
            current = nullptr;
            for (const char* k : kinds) {
                const std::string kind(k);
                if (line.compare(0, kind.size() + 1, kind + " ") != 0)
                    continue;
                const std::string rest = line.substr(kind.size() + 1);
                const char open = rest.empty() ? 0 : rest[0];
                const char close = open == '[' ? ']' : '\'';
                const size_t end = rest.rfind(close);
                if ((open != '[' && open != '\'') || end == 0 || end == std::string::npos)
                    continue;
                out.push_back({kind, rest.substr(1, end - 1), {}});
                current = &out.back();
                break;
            }
            continue;
        }
        if (current == nullptr)
            continue;
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            current->fields[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
    }
    return out;
}

class PcscdPkcs15OpenscWritten : public smoke::PcscdSuite<PcscdPkcs15OpenscWritten> {
protected:
    static std::string setupFailure;  // a step of the writer that failed, with its output
    static std::string dump;
    static std::vector<Dumped> objects;

    static std::string Conf() { return h.dir + "/opensc.conf"; }

    // An OpenSC tool with our configuration, bounded in time; its exit
    // status, its output in `*output`.
    static int Tool(const std::string& tool, const std::vector<std::string>& args, std::string* output)
    {
        std::string cmd = "OPENSC_CONF='" + Conf() + "' timeout 120 /usr/bin/" + tool + " --reader 0";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        const std::string log = h.dir + "/tool.log";
        cmd += " >'" + log + "' 2>&1 </dev/null";
        const int status = std::system(cmd.c_str());
        if (output != nullptr)
            *output = smoke::readFile(log);
        return status;
    }

    static bool Openssl(const std::string& args)
    {
        return std::system(("openssl " + args + " >/dev/null 2>&1").c_str()) == 0;
    }

    static std::string Write()
    {
        const std::string d = h.dir;
        // A foreign certificate and public key (an openssl key pair of its own)
        // go on the card before the card key's, so that a match that takes the
        // first object of a list finds the wrong one.
        if (!Openssl("req -x509 -newkey rsa:1024 -nodes -keyout '" + d +
                     "/ext.key' -subj '/CN=External' -days 30 -out '" + d + "/ext.pem'") ||
            !Openssl("pkey -in '" + d + "/ext.key' -pubout -out '" + d + "/ext.pub'") ||
            !Openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out '" + d + "/issuer.key'"))
            return "openssl could not make the keys and the foreign certificate";
        {
            std::ofstream(d + "/data.bin") << "data object of the card\n";
        }
        using Step = std::vector<std::string>;  // the arguments of one pkcs15-init run
        const Step before[] = {
            {"-C", "--so-pin", kSoPin, "--so-puk", "12345678", "--label", "OpenSC written"},
            {"-P", "--auth-id", "01", "--pin", kUserPin, "--puk", "43214321", "--label", "User PIN", "--so-pin",
             kSoPin},
            {"-X", d + "/ext.pem", "--id", "47", "--label", "External certificate", "--so-pin", kSoPin},
            {"--store-public-key", d + "/ext.pub", "--id", "46", "--label", "External public key", "--so-pin",
             kSoPin},
            {"-G", "rsa/1024", "--auth-id", "01", "--pin", kUserPin, "--id", "45", "--label", "Card key",
             "--public-key-label", "Card public key", "--so-pin", kSoPin},
        };
        std::string out;
        for (const Step& s : before)
            if (Tool("pkcs15-init", s, &out) != 0)
                return "pkcs15-init " + s[0] + " failed:\n" + out;
        // The certificate of the card key: its public key as pkcs15-tool reads it.
        if (Tool("pkcs15-tool", {"--read-public-key", "45", "-o", d + "/card.pub"}, &out) != 0)
            return "pkcs15-tool --read-public-key failed:\n" + out;
        if (!Openssl("x509 -new -force_pubkey '" + d + "/card.pub' -key '" + d + "/issuer.key' -subj '/CN=Card key' " +
                     "-days 30 -out '" + d + "/card.pem'") ||
            !Openssl("x509 -in '" + d + "/card.pem' -outform DER -out '" + d + "/card.der'"))
            return "openssl could not make the card key's certificate";
        const Step after[] = {
            {"-X", d + "/card.der", "-f", "DER", "--id", "45", "--label", "Card certificate", "--so-pin", kSoPin},
            {"-W", d + "/data.bin", "--label", "Card data", "--so-pin", kSoPin},
        };
        for (const Step& s : after)
            if (Tool("pkcs15-init", s, &out) != 0)
                return "pkcs15-init " + s[0] + " failed:\n" + out;
        return "";
    }

    static void SetUpTestSuite()
    {
        if (!SetupOrLack("pcscd_pkcs15_opensc",
                         {"/usr/bin/pkcs15-init", "/usr/bin/pkcs15-tool", "/usr/bin/openssl", "/usr/bin/timeout"},
                         "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
            return;
        std::ofstream(Conf()) << "app default { card_drivers = setcos; framework pkcs15 { use_file_caching = no; } }\n";
        if (!StartCardOrLack(vicc, kViccPort, {"setcos441-blank"}))
            return;
        // The card is in the reader when pcscd reports it present.
        {
            SCReaderPcsc reader(kReader);
            if (reader.Init(0) != SC_OK || reader.WaitForCardInsert(20000) != SC_OK) {
                setupFailure = "the blank card did not come up: " + vicc.Output();
                return;
            }
        }
        setupFailure = Write();
        if (!setupFailure.empty())
            return;
        Tool("pkcs15-tool", {"--dump"}, &dump);
        objects = parseDump(dump);
    }

    void SetUp() override
    {
        PcscdSuite::SetUp();
        if (Ended())
            return;
        NeedPcscdRunning();
        if (Ended())
            return;
        ASSERT_TRUE(setupFailure.empty()) << setupFailure << "\n" << vicc.Output();
        reader.reset(new SCReaderPcsc(kReader));
        ASSERT_EQ(reader->Init(0), SC_OK);
        ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
        SCReader::SetCardFactory(SCCard::CreateCard);
        ASSERT_EQ(reader->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
        card = dynamic_cast<SCCard_SetCOS441*>(reader->GetCard());
        ASSERT_NE(card, nullptr) << "the card got no SetCOS 4.4.1 driver";
        p15.reset(new SCPkcs15Card(card));
        ASSERT_EQ(p15->ReadProfileList(), 0) << std::hex << p15->GetLastResult();
        ASSERT_EQ(p15->GetProfileCount(), 1);
        app = p15->GetProfile(0);
        const long read = app->ReadProfile(true);
        ASSERT_EQ(read, 0) << std::hex << read;
    }

    void TearDown() override
    {
        p15.reset();
        if (reader) {
            reader->Disconnect(0);
            reader->Release();
        }
        reader.reset();
    }

    // The objects of `type` labelled `label`.
    std::vector<void*> Find(std::uint32_t type, const std::string& label, bool byLabel = true)
    {
        SCPkcs15ObjectAttributeList criteria;
        criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, type);
        if (byLabel)
            criteria.AddStringAttribute(SC_ATTR_LABEL, label.c_str(), static_cast<unsigned int>(label.size()));
        PointerList found(8);
        const long n = app->FindObjects(&criteria, found, false);
        std::vector<void*> out;
        if (n < 0) {
            ADD_FAILURE() << "FindObjects " << std::hex << type << ": " << n;
            return out;
        }
        for (__ListPosition* p = found.GetHeadPosition(); p != nullptr;)
            out.push_back(PointerList::GetNext(p));
        return out;
    }

    // The card key: the private key of iD 45 (storing its certificate may
    // give it the certificate's label).
    void* CardKey()
    {
        SCPkcs15ObjectAttributeList criteria;
        criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x01010100);
        const unsigned char id = 0x45;
        criteria.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
        PointerList found(8);
        if (app->FindObjects(&criteria, found, false) != 1)
            return nullptr;
        return PointerList::GetAt(found.GetHeadPosition());
    }

    std::string Hex(void* object, SCPkcs15AttributeType type)
    {
        SCPkcs15ObjectAttribute a(type);
        if (app->GetObjectAttribute(object, &a) != 0)
            return "(none)";
        return hexOf(a.GetData(), a.GetLength());
    }

    long Integer(void* object, SCPkcs15AttributeType type)
    {
        SCPkcs15ObjectAttribute a(type);
        std::uint32_t v = 0;
        if (app->GetObjectAttribute(object, &a) != 0 || !a.GetInteger(&v))
            return -1;
        return static_cast<long>(v);
    }

    std::string Label(void* object)
    {
        SCPkcs15ObjectAttribute a(SC_ATTR_LABEL);
        unsigned int n = 0;
        if (app->GetObjectAttribute(object, &a) != 0)
            return "(none)";
        const char* text = a.GetString(&n);
        return text == nullptr ? "(none)" : std::string(text, n);
    }

    // The absolute path of the object's value file, as pkcs15-tool prints it.
    std::string ValuePath(void* object)
    {
        SCPkcs15PathObjectInfo* list = app->FindListWithObject(object);
        SCPkcs15PathObjectInfo* value = nullptr;
        if (list == nullptr || list->GetObjectValue(object, &value, true) < 0 || value == nullptr)
            return "(none)";
        unsigned short count = 0;
        const unsigned short* path = value->GetAbsolutePath(&count);
        std::string out;
        char cell[8];
        for (unsigned short i = 0; path != nullptr && i < count; ++i) {
            std::snprintf(cell, sizeof cell, "%04x", path[i]);
            out += cell;
        }
        return out;
    }

    std::unique_ptr<SCReaderPcsc> reader;
    SCCard_SetCOS441* card = nullptr;
    std::unique_ptr<SCPkcs15Card> p15;
    SCPkcs15App* app = nullptr;
};

std::string PcscdPkcs15OpenscWritten::setupFailure;
std::string PcscdPkcs15OpenscWritten::dump;
std::vector<Dumped> PcscdPkcs15OpenscWritten::objects;

std::uint32_t typeOf(const Dumped& d)
{
    if (d.kind == "Private RSA Key")
        return 0x01010100;
    if (d.kind == "Public RSA Key")
        return 0x01020100;
    if (d.kind == "X.509 Certificate")
        return 0x01000200;
    if (d.kind == "Data object")
        return 0x01000600;
    return 0x01000700;
}

// The hexadecimal number in a dump value such as "[0x04], sign" or "2 (0x02)".
long dumpedHex(const std::string& value)
{
    const size_t at = value.find("0x");
    return at == std::string::npos ? -1 : std::strtol(value.c_str() + at + 2, nullptr, 16);
}

TEST_F(PcscdPkcs15OpenscWritten, EveryDumpedObjectIsFoundWithItsAttributes)
{
    SCOPED_TRACE(dump);
    // What pkcs15-init was asked to write is what the dump shows.
    std::map<std::string, int> kinds;
    for (const Dumped& d : objects)
        ++kinds[d.kind];
    EXPECT_EQ(kinds["PIN"], 2);
    EXPECT_EQ(kinds["Private RSA Key"], 1);
    EXPECT_EQ(kinds["Public RSA Key"], 2);
    EXPECT_EQ(kinds["X.509 Certificate"], 2);
    EXPECT_EQ(kinds["Data object"], 1);

    for (const Dumped& d : objects) {
        SCOPED_TRACE(d.kind + " " + d.label);
        const std::vector<void*> found = Find(typeOf(d), d.label);
        ASSERT_EQ(found.size(), 1u);
        void* o = found[0];
        EXPECT_EQ(static_cast<std::uint32_t>(app->GetObjectType(o)), typeOf(d));
        auto field = [&d](const char* name) {
            auto it = d.fields.find(name);
            return it == d.fields.end() ? std::string() : it->second;
        };
        if (d.kind == "PIN") {
            EXPECT_EQ(Hex(o, SC_ATTR_AUTH_OBJECT_ID), field("ID"));
            EXPECT_EQ(Integer(o, SC_ATTR_PIN_REFERENCE), dumpedHex(field("Reference")));
            const std::string lengths = "min_len:" + std::to_string(Integer(o, SC_ATTR_PIN_MIN_LENGTH)) +
                                        ", max_len:" + std::to_string(Integer(o, SC_ATTR_PIN_MAX_LENGTH)) +
                                        ", stored_len:" + std::to_string(Integer(o, SC_ATTR_PIN_STORED_LENGTH));
            EXPECT_EQ(lengths, field("Length"));
            continue;
        }
        if (d.kind == "Data object") {
            EXPECT_EQ(ValuePath(o), field("Path"));
            // "Data (24 bytes): 6461..."
            std::string value;
            for (const auto& f : d.fields)
                if (f.first.compare(0, 6, "Data (") == 0)
                    value = f.second;
            for (char& c : value)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_FALSE(value.empty());
            EXPECT_EQ(Hex(o, SC_ATTR_ANY_VALUE), value);
            continue;
        }
        EXPECT_EQ(ValuePath(o), field("Path"));
        EXPECT_EQ(Hex(o, SC_ATTR_ANY_ID), field("ID"));
        if (d.kind == "X.509 Certificate")
            continue;
        SCPkcs15ObjectAttribute usage(SC_ATTR_KEY_USAGE);
        std::uint32_t value = 0, mask = 0;
        ASSERT_EQ(app->GetObjectAttribute(o, &usage), 0);
        ASSERT_TRUE(usage.GetFlags(&value, &mask));
        EXPECT_EQ(static_cast<long>(value), dumpedHex(field("Usage")));
        const bool privateKey = d.kind == "Private RSA Key";
        EXPECT_EQ(Integer(o, privateKey ? SC_ATTR_RSA_PRKEY_MODULUS_LENGTH : SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH),
                  std::atol(field("ModLength").c_str()));
        EXPECT_EQ(Integer(o, SC_ATTR_KEY_REFERENCE), dumpedHex(field("Key ref")));
        if (privateKey) {
            EXPECT_EQ(Hex(o, SC_ATTR_AUTH_ID), field("Auth ID"));
        }
    }

    // Nothing more than the dump shows: all objects but the PINs, and the PINs.
    SCPkcs15ObjectAttributeList none;
    PointerList all(8);
    EXPECT_EQ(app->FindObjects(&none, all, false), static_cast<long>(objects.size()) - kinds["PIN"]);
    EXPECT_EQ(Find(0x01000700, "", false).size(), static_cast<size_t>(kinds["PIN"]));
}

TEST_F(PcscdPkcs15OpenscWritten, CardKeyPairsWithItsCertificateAndPublicKey)
{
    void* key = CardKey();
    ASSERT_NE(key, nullptr) << dump;
    struct Case {
        unsigned int methods;
        const char* why;
    };
    // 0x1 compares the card key's modulus and exponent, 0x8 the iD; the
    // foreign objects come first in their lists, so a match that does not
    // compare finds them.
    const Case cases[] = {{0x1, "modulus and exponent"}, {0x8, "key identifier"}, {0x1 | 0x2 | 0x8, "all three"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        void* pub = nullptr;
        ASSERT_EQ(app->FindMatchingPublicKey(key, &pub, c.methods), 0);
        EXPECT_EQ(Label(pub), "Card public key");
        void* cert = nullptr;
        ASSERT_EQ(app->FindMatchingCertificate(key, &cert, c.methods), 0);
        EXPECT_EQ(Label(cert), "Card certificate");
    }
    // The writer records no public-key hash in the private key's identifiers:
    // method 0x2 alone has nothing to compare and finds nothing.
    void* none = nullptr;
    EXPECT_EQ(app->FindMatchingPublicKey(key, &none, 0x2), SC_E_PKCS15_ATTR_NOT_FOUND);
    EXPECT_EQ(app->FindMatchingCertificate(key, &none, 0x2), SC_E_PKCS15_ATTR_NOT_FOUND);
}

TEST_F(PcscdPkcs15OpenscWritten, CertificateBytesAreThoseTheToolReads)
{
    struct Case {
        const char* label;
        const char* id;
    };
    const Case cases[] = {{"Card certificate", "45"}, {"External certificate", "47"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<void*> found = Find(0x01000200, c.label);
        ASSERT_EQ(found.size(), 1u) << dump;
        SCPkcs15ObjectAttribute value(SC_ATTR_ANY_VALUE);
        ASSERT_EQ(app->GetObjectAttribute(found[0], &value), 0);
        const std::string pem = h.dir + "/read.pem", der = h.dir + "/read.der";
        std::string out;
        ASSERT_EQ(Tool("pkcs15-tool", {"--read-certificate", c.id, "-o", pem}, &out), 0) << out;
        ASSERT_TRUE(Openssl("x509 -in '" + pem + "' -outform DER -out '" + der + "'"));
        const Bytes theirs = readBytes(der);
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(hexOf(value.GetData(), value.GetLength()), hexOf(theirs.data(), theirs.size()));
    }
    // And the card key's certificate is the one given to the writer.
    const std::vector<void*> card = Find(0x01000200, "Card certificate");
    ASSERT_EQ(card.size(), 1u);
    SCPkcs15ObjectAttribute value(SC_ATTR_ANY_VALUE);
    ASSERT_EQ(app->GetObjectAttribute(card[0], &value), 0);
    const Bytes given = readBytes(h.dir + "/card.der");
    EXPECT_EQ(hexOf(value.GetData(), value.GetLength()), hexOf(given.data(), given.size()));
}

TEST_F(PcscdPkcs15OpenscWritten, CardKeySignsForItsCertificate)
{
    void* key = CardKey();
    ASSERT_NE(key, nullptr) << dump;
    const std::vector<void*> pins = Find(0x01000700, "User PIN");
    ASSERT_EQ(pins.size(), 1u) << dump;
    ASSERT_EQ(app->VerifyPin(pins[0], kUserPin, false, nullptr), 0);
    Bytes hash(32);
    for (size_t i = 0; i < hash.size(); ++i)
        hash[i] = static_cast<unsigned char>(0xA5 ^ i);
    Bytes sig(256);
    unsigned int length = static_cast<unsigned int>(sig.size());
    const long r = app->RsaSign(key, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(), &length);
    ASSERT_EQ(r, SC_OK) << std::hex << r << "\n" << vicc.Output();
    ASSERT_EQ(length, 128u);
    const std::string d = h.dir;
    {
        std::ofstream(d + "/hash.bin", std::ios::binary).write(reinterpret_cast<const char*>(hash.data()), 32);
        std::ofstream(d + "/sig.bin", std::ios::binary).write(reinterpret_cast<const char*>(sig.data()), length);
    }
    const std::string verify = "pkeyutl -verify -certin -inkey '" + d + "/card.pem' -in '" + d +
                               "/hash.bin' -sigfile '" + d + "/sig.bin' -pkeyopt digest:sha256";
    EXPECT_TRUE(Openssl(verify));
    // The foreign certificate's key does not verify it.
    EXPECT_FALSE(Openssl("pkeyutl -verify -certin -inkey '" + d + "/ext.pem' -in '" + d + "/hash.bin' -sigfile '" + d +
                         "/sig.bin' -pkeyopt digest:sha256"));
}

}  // namespace
