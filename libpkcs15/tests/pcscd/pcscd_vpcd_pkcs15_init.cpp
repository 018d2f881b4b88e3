// A default profile written through a real pcscd and the virtual reader to
// the ClassIC card simulator, the blank SetCOS 4.4.1 card simulator, the
// empty CosmopolIC card simulator and the empty IAS-ECC card simulator (which
// holds the access rules of the files it creates), then read by an
// independent PKCS#15 reader (pkcs15-tool with a private configuration and
// the card's driver or the default one):
// the files of the layout, the PIN objects with their labels, references and
// lengths, the manufacturer and serial number, and the user PIN, which the
// reader verifies. Where pkcs15-tool cannot read a card, openssl asn1parse
// reads the files instead. pcscd, the virtual reader and pkcs15-tool
// are needs of their Debian packages.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15card.h"
#include "sc_card_classic.h"
#include "sc_card_cosmopolic.h"
#include "sc_card_ias.h"
#include "sc_card_setcos441.h"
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

// One pcscd and one card of cardsim (`card`) for the suite; pkcs15-tool
// reads it with the OpenSC card drivers named in `drivers`.
template <class Suite>
class InitSuite : public smoke::PcscdCardSuite<Suite> {
protected:
    using Base = smoke::PcscdCardSuite<Suite>;

    static void Start(const char* prefix, const char* drivers, const char* card)
    {
        // The card's words ("ias 5": the IAS-ECC card's model 5).
        std::vector<std::string> words;
        for (std::string rest = card; !rest.empty();) {
            const std::size_t space = rest.find(' ');
            words.push_back(rest.substr(0, space));
            rest = space == std::string::npos ? "" : rest.substr(space + 1);
        }
        Base::StartSuite(prefix, words, {"/usr/bin/pkcs15-tool"});
        if (Base::Ready())
            std::ofstream(Base::h.dir + "/opensc.conf") << drivers;
    }

    // pkcs15-tool over the first reader; its output, empty when it did not
    // end within 30 s.
    static std::string Tool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"/usr/bin/pkcs15-tool", "--reader", "0"};
        argv.insert(argv.end(), args.begin(), args.end());
        smoke::Proc p;
        if (!p.Start(argv, {"OPENSC_CONF=" + Base::h.dir + "/opensc.conf"}, Base::h.dir + "/tool.log"))
            return "";
        if (!p.Wait(30000))
            return "";
        return p.Output();
    }

    // The card of the reader, connected with our card factory.
    static SCCard* Connect(SCReaderPcsc& reader)
    {
        if (reader.Init(0) != SC_OK || reader.WaitForCardInsert(20000) != SC_OK)
            return nullptr;
        SCReader::SetCardFactory(SCCard::CreateCard);
        if (reader.Connect(SC_RF_SHARED) != SC_OK)
            return nullptr;
        return dynamic_cast<SCCard*>(reader.GetCard());
    }

    // What the card holds after the default profile is written.
    struct Expected {
        std::vector<std::vector<unsigned short>> files;  // paths from the MF
        unsigned int userPinRef;
        std::vector<std::string> dumpTexts;              // besides the serial number
        // Set when pkcs15-tool cannot read the card, with the reason: the
        // files are then parsed by openssl asn1parse instead, whose output
        // must hold dumpTexts and the serial number, and our driver checks
        // the user PIN.
        const char* toolCannotRead = nullptr;
    };

    // Writes the default profile with the user and SO PINs to a card whose
    // MF and SO PIN are set up, then checks it as our reader and pkcs15-tool
    // see it. No PIN may show in clear in the APDU log.
    static void WriteAndCheck(SCCard* card, SCSecurityObjectInfo& info, const Expected& e)
    {
        const std::string apduLog = Base::h.dir + "/apdu.log";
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
        ASSERT_EQ(written, 0) << std::hex << written << "\n" << Base::vicc.Output();
        unsigned char serial[128];
        const long serialLength = card->GetCardSerialNumber(serial, sizeof serial);
        ASSERT_GT(serialLength, 0);
        std::string serialHex;
        for (long i = 0; i < serialLength; ++i) {
            char cell[4];
            std::snprintf(cell, sizeof cell, "%02x", serial[i]);
            serialHex += cell;
        }
        for (const auto& f : e.files)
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
            EXPECT_EQ(again.GetProfile(0)->GetPinReference(pin), e.userPinRef);
        }
        logDelFileLog();
        {
            std::ifstream in(apduLog);
            const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            char verify[16];
            std::snprintf(verify, sizeof verify, "00 20 00 %02X", e.userPinRef);
            EXPECT_NE(log.find(verify), std::string::npos) << "the user PIN's VERIFY is logged";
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
        if (e.toolCannotRead != nullptr) {
            CheckDer(card, e, serialHex);
            return;
        }
        // The other reader reads the card alone.
        SCReader* reader = card->GetReader();
        ASSERT_NE(reader, nullptr);
        reader->Disconnect(0);

        const std::string dump = Tool({"--dump"});
        SCOPED_TRACE(dump);
        EXPECT_NE(dump.find("Serial number  : " + serialHex), std::string::npos) << serialHex;
        for (const std::string& text : e.dumpTexts)
            EXPECT_NE(dump.find(text), std::string::npos) << text;
        // The user PIN as set up verifies in the other reader; a wrong one does not.
        const std::string ok = lower(Tool({"--verify-pin", "--auth-id", "01", "--pin", kUserPin}));
        EXPECT_EQ(ok.find("incorrect"), std::string::npos) << ok;
        EXPECT_EQ(ok.find("error"), std::string::npos) << ok;
        const std::string bad = lower(Tool({"--verify-pin", "--auth-id", "01", "--pin", "0000"}));
        EXPECT_NE(bad.find("incorrect"), std::string::npos) << bad;
    }

    // The DER of every file of the layout as openssl asn1parse shows it, and
    // the user PIN as our driver verifies it.
    static void CheckDer(SCCard* card, const Expected& e, std::string serialHex)
    {
        std::string parsed;
        for (const auto& f : e.files) {
            SCFileHeader* header = nullptr;
            ASSERT_EQ(card->SelectFileByPath(f.data(), static_cast<unsigned short>(f.size()), &header), SC_OK);
            ASSERT_NE(header, nullptr);
            const unsigned short size = header->GetSize();
            SCFileHeader::Destroy(header);
            if (size == 0)
                continue;  // an empty directory file
            std::vector<unsigned char> data(size);
            ASSERT_EQ(card->ReadBinaryFile(data.data(), size), static_cast<long>(size)) << std::hex << f.back();
            char name[16];
            std::snprintf(name, sizeof name, "/%04x.der", f.back());
            const std::string path = Base::h.dir + name;
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                        static_cast<std::streamsize>(data.size()));
            smoke::Proc p;
            ASSERT_TRUE(p.Start({"/usr/bin/openssl", "asn1parse", "-inform", "DER", "-in", path}, {},
                                Base::h.dir + "/asn1parse.log"));
            ASSERT_TRUE(p.Wait(30000));
            const std::string out = p.Output();
            EXPECT_EQ(lower(out).find("error"), std::string::npos) << std::hex << f.back() << "\n" << out;
            parsed += out;
        }
        SCOPED_TRACE(parsed);
        for (char& c : serialHex)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(parsed.find(":" + serialHex), std::string::npos) << serialHex;
        for (const std::string& text : e.dumpTexts)
            EXPECT_NE(parsed.find(text), std::string::npos) << text;
        EXPECT_EQ(card->VerifyPin(static_cast<unsigned char>(e.userPinRef), "0000", -1), SC_E_VERIFY_FAILED);
        EXPECT_EQ(card->VerifyPin(static_cast<unsigned char>(e.userPinRef), kUserPin, -1), SC_OK);
        std::printf("pkcs15-tool not asked: %s\n", e.toolCannotRead);
    }
};

class PcscdPkcs15Init : public InitSuite<PcscdPkcs15Init> {
protected:
    static void SetUpTestSuite()
    {
        Start("pcscd_pkcs15_init",
              "app default { enable_default_driver = true; card_drivers = default; "
              "framework pkcs15 { use_file_caching = no; } }\n",
              "classic-empty");
    }
};

TEST_F(PcscdPkcs15Init, DefaultProfileOnClassICReadsInPkcs15Tool)
{
    std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
    SCCard* connected = Connect(*reader);
    ASSERT_NE(connected, nullptr) << vicc.Output();
    auto* card = dynamic_cast<SCCard_ClassIC*>(connected);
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
    // ClassIC's card information asks for the flat layout, so the PIN file is
    // the only directory file written, in the application DF.
    WriteAndCheck(card, info,
                  {{{0x3F00, 0x2F00}, {0x3F00, 0x5015, 0x5031}, {0x3F00, 0x5015, 0x5032}, {0x3F00, 0x5015, 0x5200}},
                   0x03,
                   {
                       "PKCS#15 Card [Init Token]",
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
                   }});
    reader->Release();
}

// The blank SetCOS 4.4.1 card, read by pkcs15-tool with its SetCOS driver:
// the card gets its MF, authentication key, SO PIN and identification data
// first, then the default profile writes the application and the user PIN.
class PcscdPkcs15InitSetcos : public InitSuite<PcscdPkcs15InitSetcos> {
protected:
    static void SetUpTestSuite()
    {
        Start("pcscd_pkcs15_init_setcos",
              "app default { card_drivers = setcos; framework pkcs15 { use_file_caching = no; } }\n",
              "setcos441-blank");
    }
};

TEST_F(PcscdPkcs15InitSetcos, DefaultProfileOnBlankSetcosReadsInPkcs15Tool)
{
    std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
    SCCard* connected = Connect(*reader);
    ASSERT_NE(connected, nullptr) << vicc.Output();
    auto* card = dynamic_cast<SCCard_SetCOS441*>(connected);
    ASSERT_NE(card, nullptr) << "the card got no SetCOS 4.4.1 driver";

    // User PIN 1, SO PIN 2 and the card's authentication key 3, which the
    // access rules of the files name.
    SCSecurityObjectInfo info(0x01, 0x02, SC_REF_NONE);
    info.extAuthKeyRef = 0x03;
    const unsigned char authKey[16] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                       0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
    SCCard::PinInitParams soInit;
    soInit.pinTryLimit = 3;
    ASSERT_EQ(card->InitializeCard(0x80000020, info, SC_FLS_ACTIVATED, "SMOKE", 5, authKey, sizeof authKey, kSoPin,
                                   &soInit, nullptr, nullptr, nullptr, 0),
              SC_OK)
        << vicc.Output();
    const unsigned char id[16] = {0x53, 0x34, 0x34, 0x31, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
    ASSERT_EQ(card->WriteCardIdData(id, sizeof id), SC_OK);
    WriteAndCheck(card, info,
                  {{{0x3F00, 0x2F00}, {0x3F00, 0x5015, 0x5031}, {0x3F00, 0x5015, 0x5032}},
                   0x01,
                   {
                       "PKCS#15 Card [Init Token]",
                       "Manufacturer ID: Novari TRELK Sp. z o.o.",
                       "PIN [PIN u\xC5\xBCytkownika]",
                       "Auth ID        : 02",
                       "Reference      : 1 (0x01)",
                       "min_len:4, max_len:8",
                       "PIN [PIN administratora]",
                       "Reference      : 2 (0x02)",
                       "soPin",
                       "Path           : 3f00",
                   }});
    reader->Release();
}

// The AuthentIC applet on an empty card. pkcs15-tool's default driver cannot
// read it (the reason is in the expectations below), so openssl asn1parse
// reads the files as our driver reads them back. The SO PIN (reference 4)
// and the user PIN (reference 1) are set up by the profile. With
// `userPinLeft` the user PIN is on the card already, as an earlier
// personalisation left it, with the SO PIN as its unblocking value: the
// profile then re-initialises it by blocking and unblocking it.
template <class Suite>
void CosmopolicProfile(bool userPinLeft)
{
    std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
    SCCard* connected = Suite::Connect(*reader);
    ASSERT_NE(connected, nullptr) << Suite::vicc.Output();
    auto* card = dynamic_cast<SCCard_CosmopolIC*>(connected);
    ASSERT_NE(card, nullptr) << "the card got no CosmopolIC driver";
    if (userPinLeft) {
        SCCard::PinInitParams old;
        old.pinTryLimit = 3;
        old.pukValue = kSoPin;
        old.pukValueLength = -1;
        ASSERT_EQ(card->InitializePin(0x01, old, "1111", -1, nullptr), SC_OK);
    }
    SCSecurityObjectInfo info(0x01, 0x04, SC_REF_NONE);
    // The card's flag word asks for the directory layout: the key, certificate
    // and data object directory files lie in DF 5000 of the application.
    Suite::WriteAndCheck(card, info,
                         {{{0x3F00, 0x2F00},
                           {0x3F00, 0x5015, 0x5031},
                           {0x3F00, 0x5015, 0x5032},
                           {0x3F00, 0x5015, 0x5200},
                           {0x3F00, 0x5015, 0x5000, 0x5300},
                           {0x3F00, 0x5015, 0x5000, 0x5400},
                           {0x3F00, 0x5015, 0x5000, 0x5600},
                           {0x3F00, 0x5015, 0x5000, 0x5700}},
                          0x01,
                          {
                              ":3F005015",
                              ":3F0050155200",
                              ":3F00501550005300",
                              ":3F00501550005400",
                              ":3F00501550005600",
                              ":3F00501550005700",
                              ":Novari TRELK Sp. z o.o.",
                              ":PIN u\xC5\xBCytkownika",
                              ":PIN administratora",
                              // minimum 4, stored 64 (user) and 16 (SO), padded with FF
                              "prim: INTEGER           :04",
                              "prim: INTEGER           :40",
                              "prim: INTEGER           :10",
                              "[HEX DUMP]:FF",
                          },
                          "its default driver finds no file size in the applet's SELECT answers (tag 85, not 80) "
                          "and reads EF.DIR and EF.ODF as empty"});
    std::ifstream in(Suite::h.dir + "/apdu.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A new PIN object for the SO PIN always; for the user PIN only on the
    // empty card, the left one is unblocked with the new value instead.
    EXPECT_NE(log.find("00 24 01 04"), std::string::npos) << "the SO PIN is created";
    EXPECT_NE(log.find("00 24 01 01"), std::string::npos) << "the user PIN's creation is tried";
    EXPECT_EQ(log.find("00 2c 00 01") != std::string::npos, userPinLeft) << "the user PIN is unblocked";
    reader->Release();
}

class PcscdPkcs15InitCosmopolic : public InitSuite<PcscdPkcs15InitCosmopolic> {
protected:
    friend void CosmopolicProfile<PcscdPkcs15InitCosmopolic>(bool);
    static void SetUpTestSuite()
    {
        Start("pcscd_pkcs15_init_cosmopolic",
              "app default { enable_default_driver = true; card_drivers = default; "
              "framework pkcs15 { use_file_caching = no; } }\n",
              "cosmopolic-blank");
    }
};

TEST_F(PcscdPkcs15InitCosmopolic, DefaultProfileOnEmptyCosmopolICReadsBack)
{
    CosmopolicProfile<PcscdPkcs15InitCosmopolic>(false);
}

class PcscdPkcs15InitCosmopolicPinLeft : public InitSuite<PcscdPkcs15InitCosmopolicPinLeft> {
protected:
    friend void CosmopolicProfile<PcscdPkcs15InitCosmopolicPinLeft>(bool);
    static void SetUpTestSuite()
    {
        Start("pcscd_pkcs15_init_cosmopolic_left",
              "app default { enable_default_driver = true; card_drivers = default; "
              "framework pkcs15 { use_file_caching = no; } }\n",
              "cosmopolic-blank");
    }
};

TEST_F(PcscdPkcs15InitCosmopolicPinLeft, UserPinLeftOnTheCardIsReinitialised)
{
    CosmopolicProfile<PcscdPkcs15InitCosmopolicPinLeft>(true);
}

// The empty IAS-ECC card (cardsim's model 5, which holds the access rules
// the driver gives its files and directories): the card is personalised
// first (applet, MF with the default static environments, SO PIN 1), the SO
// logs in, then the default profile writes EF.DIR, the application DF with
// its name and environments, the user PIN (reference 2) and the files.
class PcscdPkcs15InitIas : public InitSuite<PcscdPkcs15InitIas> {
protected:
    static void SetUpTestSuite()
    {
        Start("pcscd_pkcs15_init_ias",
              "app default { enable_default_driver = true; card_drivers = default; "
              "framework pkcs15 { use_file_caching = no; } }\n",
              "ias 5");
    }
};

TEST_F(PcscdPkcs15InitIas, DefaultProfileOnIasEccReadsBack)
{
    std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
    SCCard* connected = Connect(*reader);
    ASSERT_NE(connected, nullptr) << vicc.Output();
    auto* card = dynamic_cast<SCCard_IAS*>(connected);
    ASSERT_NE(card, nullptr) << "the card got no IAS-ECC driver";
    SCSecurityObjectInfo info;
    ASSERT_TRUE(SCPkcs15App::BuildDefaultSecurityInfo(7, info, 0));
    ASSERT_EQ(card->SelectCardManagerApplet(nullptr), SC_OK);
    SCCard::PinInitParams soInit;
    soInit.pinTryLimit = 3;
    ASSERT_EQ(card->InitializeCard(0x80000010ull, info, SC_FLS_ACTIVATED, nullptr, 0, nullptr, 0, kSoPin, &soInit,
                                   nullptr, nullptr, nullptr, 0),
              SC_OK)
        << vicc.Output();
    ASSERT_EQ(card->VerifyPin(0x01, kSoPin, -1), SC_OK);
    WriteAndCheck(card, info,
                  {{{0x3F00, 0x2F00}, {0x3F00, 0x5015, 0x5031}, {0x3F00, 0x5015, 0x5032}, {0x3F00, 0x5015, 0x5200}},
                   0x02,
                   {
                       "PKCS#15 Card [Init Token]",
                       "Manufacturer ID: Novari TRELK Sp. z o.o.",
                       // The user PIN, guarded by the SO PIN (authId 02), global,
                       // of the card's lengths, not padded.
                       "PIN [PIN u\xC5\xBCytkownika]",
                       "Auth ID        : 02",
                       "Flags          : [0x19], case-sensitive, unblock-disabled, initialized\n",
                       "Reference      : 2 (0x02)",
                       "min_len:4, max_len:127, stored_len:0",
                       "Pad char       : 0x00",
                       "Path           : 3f00",
                       "PIN [PIN administratora]",
                       "Flags          : [0x99], case-sensitive, unblock-disabled, initialized, soPin",
                       "Reference      : 1 (0x01)",
                   }});
    reader->Release();

    // The rules the driver gave the files hold on the card: after a reset
    // nobody updates EF.DIR without a PIN, the user PIN does not update the
    // ODF, the SO PIN does.
    std::unique_ptr<SCReaderPcsc> again(new SCReaderPcsc(kReader));
    ASSERT_NE(Connect(*again), nullptr) << vicc.Output();
    ASSERT_EQ(again->Reconnect(SC_RF_SHARED | SC_RF_RESET_CARD), SC_OK);
    auto* fresh = dynamic_cast<SCCard_IAS*>(again->GetCard());
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(fresh->SelectIASApplet(nullptr), SC_OK);
    const struct Row {
        const char* name;
        unsigned char pinRef;  // verified first; 0: none
        const char* pin;
        std::vector<unsigned short> path;
        long expected;
    } rows[] = {
        {"EF.DIR without a PIN", 0, nullptr, {0x3F00, 0x2F00}, SC_E_ACCESS_DENIED},
        {"the ODF after the user PIN", 0x02, kUserPin, {0x3F00, 0x5015, 0x5031}, SC_E_ACCESS_DENIED},
        {"the ODF after the SO PIN", 0x01, kSoPin, {0x3F00, 0x5015, 0x5031}, SC_OK},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.pin != nullptr) {
            ASSERT_EQ(fresh->VerifyPin(r.pinRef, r.pin, -1), SC_OK);
        }
        SCFileHeader* header = nullptr;
        ASSERT_EQ(fresh->SelectFileByPath(r.path.data(), static_cast<unsigned short>(r.path.size()), &header), SC_OK);
        ASSERT_NE(header, nullptr);
        const unsigned short size = header->GetSize();
        SCFileHeader::Destroy(header);
        std::vector<unsigned char> content(size);
        ASSERT_EQ(fresh->ReadBinaryFile(content.data(), size), static_cast<long>(size)) << "anybody reads it";
        EXPECT_EQ(fresh->WriteBinaryFile(content.data(), size), r.expected);
    }
    again->Release();
}

}  // namespace
