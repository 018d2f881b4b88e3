// A default profile written through a real pcscd and the virtual reader to
// the ClassIC card simulator, then read by an independent PKCS#15 reader
// (pkcs15-tool with a private configuration and its default driver): the
// files of the layout, the PIN objects with their labels, references and
// lengths, the manufacturer and serial number, and the user PIN, which the
// reader verifies. Without pcscd, the virtual reader or pkcs15-tool the test
// is skipped with the reason.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "libpkcs15/scpkcs15card.h"
#include "sc_card_classic.h"
#include "sc_pcsc.h"
#include "logapi.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;
using smoke::kViccPort;

const char* const kSoPin = "87654321";
const char* const kUserPin = "4711";

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class PcscdPkcs15Init : public smoke::PcscdSuite<PcscdPkcs15Init> {
protected:
    static void SetUpTestSuite()
    {
        skipReason = h.Setup("pcscd_pkcs15_init", {"/usr/bin/pkcs15-tool"},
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

TEST_F(PcscdPkcs15Init, DefaultProfileOnClassICReadsInPkcs15Tool)
{
    std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
    ASSERT_EQ(reader->Init(0), SC_OK);
    ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
    SCReader::SetCardFactory(SCCard::CreateCard);
    ASSERT_EQ(reader->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
    auto* card = dynamic_cast<SCCard_ClassIC*>(reader->GetCard());
    ASSERT_NE(card, nullptr) << "the card got no ClassIC driver";

    // The card set up with its master file and SO PIN, as the token's
    // initialisation leaves it.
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

    // Every command from here on is logged; no PIN may show in clear.
    const std::string apduLog = h.dir + "/apdu.log";
    ASSERT_EQ(logAddFileLog(apduLog.c_str()), 0);
    card->SetLogFlags(SCCard::LOG_APDU | SCCard::LOG_TRANSACTION);
    SCPkcs15Card p15(card);
    SCPkcs15App* app = nullptr;
    const long created = p15.CreateNewDefaultPkcs15Profile(&app, info, "Init Token");
    ASSERT_EQ(created, 0) << std::hex << created;
    SCCard::PinInitParams user, so;
    user.pinTryLimit = 3;
    so.pinTryLimit = 3;
    const long written = p15.WritePkcs15Profile(app, kUserPin, &user, kSoPin, &so);
    ASSERT_EQ(written, 0) << std::hex << written << "\n" << vicc.Output();
    unsigned char serial[128];
    const long serialLength = card->GetCardSerialNumber(serial, sizeof serial);
    ASSERT_GT(serialLength, 0);
    std::string serialHex;
    for (long i = 0; i < serialLength; ++i) {
        char cell[4];
        std::snprintf(cell, sizeof cell, "%02x", serial[i]);
        serialHex += cell;
    }
    // The files of the layout: ClassIC's card information asks for the flat
    // layout, so the PIN file is the only directory file written, in the
    // application DF.
    const std::vector<std::vector<unsigned short>> files = {
        {0x3F00, 0x2F00}, {0x3F00, 0x5015, 0x5031}, {0x3F00, 0x5015, 0x5032}, {0x3F00, 0x5015, 0x5200}};
    for (const auto& f : files)
        EXPECT_EQ(card->SelectFileByPath(f.data(), static_cast<unsigned short>(f.size()), nullptr), SC_OK)
            << std::hex << f.back();
    {
        // Our own reader finds the application and its PINs again.
        SCPkcs15Card again(card);
        ASSERT_EQ(again.ReadProfileList(), 0) << std::hex << again.GetLastResult();
        ASSERT_EQ(again.GetProfileCount(), 1);
        const long read = again.GetProfile(0)->ReadProfile(true);
        ASSERT_EQ(read, 0) << std::hex << read;
        SCPkcs15AuthObject* pin = nullptr;
        EXPECT_EQ(again.GetProfile(0)->FindAuthObject(0, &pin), 0);
        EXPECT_EQ(again.GetProfile(0)->GetPinReference(pin), 0x03u);
    }
    reader->Disconnect(0);
    reader->Release();
    logDelFileLog();
    {
        std::ifstream in(apduLog);
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(log.find("00 20 00 03"), std::string::npos) << "the user PIN's VERIFY is logged";
        for (const char* pin : {kUserPin, kSoPin}) {
            std::string hex;
            for (const char* c = pin; *c != '\0'; ++c) {
                char cell[4];
                std::snprintf(cell, sizeof cell, "%s%02x", hex.empty() ? "" : " ", static_cast<unsigned char>(*c));
                hex += cell;
            }
            EXPECT_EQ(log.find(hex), std::string::npos) << pin << " in clear in the APDU log";
        }
    }

    const std::string dump = Tool({"--dump"});
    SCOPED_TRACE(dump);
    const std::string expected[] = {
        "PKCS#15 Card [Init Token]",
        "Serial number  : " + serialHex,
        "Manufacturer ID: Novari TRELK Sp. z o.o.",
        // The user PIN, guarded by the SO PIN (authId 02), global, padded.
        "PIN [PIN u\xC5\xBCytkownika]",
        "Auth ID        : 02",
        "Reference      : 3 (0x03)",
        "min_len:4, max_len:64, stored_len:64",
        "Pad char       : 0xFF",
        "PIN [PIN administratora]",
        "Reference      : 2 (0x02)",
        "soPin",
        "Path           : 3f00",
    };
    for (const std::string& text : expected)
        EXPECT_NE(dump.find(text), std::string::npos) << text;
    // The user PIN as set up verifies in the other reader; a wrong one does not.
    const std::string ok = lower(Tool({"--verify-pin", "--auth-id", "01", "--pin", kUserPin}));
    EXPECT_EQ(ok.find("incorrect"), std::string::npos) << ok;
    EXPECT_EQ(ok.find("error"), std::string::npos) << ok;
    const std::string bad = lower(Tool({"--verify-pin", "--auth-id", "01", "--pin", "0000"}));
    EXPECT_NE(bad.find("incorrect"), std::string::npos) << bad;
}

}  // namespace
