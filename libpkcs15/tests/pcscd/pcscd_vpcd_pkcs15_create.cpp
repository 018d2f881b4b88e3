// Objects created from attribute lists on the ClassIC card simulator through
// a real pcscd and the virtual reader, read by an independent PKCS#15 reader
// (pkcs15-tool with a private configuration and its default driver): a
// certificate made by openssl, read back byte for byte, and a data object.
// Without pcscd, the virtual reader or pkcs15-tool the test is skipped with
// the reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "libfmtasn/libasn/asnany.h"
#include "MemFile.h"
#include "sc_card_classic.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;
using smoke::kViccPort;

const char* const kSoPin = "87654321";
const char* const kUserPin = "4711";


class PcscdPkcs15Create : public smoke::PcscdSuite<PcscdPkcs15Create> {
protected:
    static void SetUpTestSuite()
    {
        skipReason = h.Setup("pcscd_pkcs15_create", {"/usr/bin/pkcs15-tool"},
                             "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own", kReader);
        if (!skipReason.empty())
            return;
        std::ofstream(h.dir + "/opensc.conf")
            << "app default { enable_default_driver = true; card_drivers = default; "
               "framework pkcs15 { use_file_caching = no; } }\n";
        if (!h.StartVicc(vicc, kViccPort, {"classic-empty"}, "vicc.log"))
            skipReason = "cannot start the virtual card";
    }

    void SetUp() override
    {
        PcscdSuite::SetUp();
        if (IsSkipped())
            return;
        if (!h.pcscd.Running())
            GTEST_SKIP() << "pcscd is not running";
    }

    // pkcs15-tool over the first reader; its output, empty when it did not
    // end within 30 s.
    static std::string Tool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"/usr/bin/pkcs15-tool", "--reader", "0"};
        argv.insert(argv.end(), args.begin(), args.end());
        smoke::Proc p;
        if (!p.Start(argv, {"OPENSC_CONF=" + h.dir + "/opensc.conf"}, h.dir + "/tool.log"))
            return "";
        if (!p.Wait(30000))
            return "";
        return p.Output();
    }
};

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

TEST_F(PcscdPkcs15Create, CertificateAndDataObjectReadInPkcs15Tool)
{
    const std::string dir = h.dir;
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:1024 -nodes -subj /CN=Created -days 2 -keyout '" + dir +
                           "/k.pem' -outform DER -out '" + dir + "/c.der' >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::vector<unsigned char> der = readBytes(dir + "/c.der");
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
    const unsigned char id[] = {0x45};
    cert.AddBinaryAttribute(SC_ATTR_CERT_ID, id, sizeof id);
    {
        ASNany any(TAG_ANY);
        MemFile in(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0);
        ASSERT_EQ(any.read(&in, static_cast<long>(der.size()), 0), static_cast<long>(der.size()));
        ASSERT_NE(cert.AddAsnDerAttribute(SC_ATTR_X509_VALUE, any), nullptr);
    }
    void* handle = nullptr;
    const long c = app->CreateObject(&cert, &handle, 0);
    ASSERT_EQ(c, 0) << std::hex << c << "\n" << vicc.Output();
    SCPkcs15ObjectAttributeList data;
    data.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_OPAQUE_DATA);
    data.AddStringAttribute(SC_ATTR_LABEL, "Created data", 12);
    data.AddStringAttribute(SC_ATTR_DATA_APPLICATION_NAME, "smoke", 5);
    const unsigned char value[] = {'s', 'm', 'o', 'k', 'e', ' ', 'd', 'a', 't', 'a'};
    data.AddBinaryAttribute(SC_ATTR_DATA_VALUE, value, sizeof value);
    const long d = app->CreateObject(&data, &handle, 0);
    ASSERT_EQ(d, 0) << std::hex << d << "\n" << vicc.Output();
    reader->Disconnect(0);
    reader->Release();

    const std::string certs = Tool({"--list-certificates"});
    EXPECT_NE(certs.find("Created cert"), std::string::npos) << certs;
    const std::string pem = Tool({"--read-certificate", "45"});
    {
        std::ofstream(dir + "/read.pem") << pem;
    }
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

}  // namespace
