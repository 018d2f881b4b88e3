// The SigG application over the SetCOS 4.4.1 driver and a stateful card: the
// headers it creates (rule and PIN-definition bytes read back through the
// driver's own header class), the whole profile, the global data object, the
// delete conditions and deletion; card-type and parameter refusals.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libpkcs15/siggapp.h"
#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_card_setcos441.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/sc_fileheader_setcos441.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "libsmartcard/tests/setcos441_cardside.h"
#include "pkcs15_fakecard.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::toHex;

using setcos441sim::kAtr;
// Rule bytes that end the key file's header in every row of KeyFileRules. They are written as
// spaced hex because that is the form toHex gives, so the two parts can be joined with a single
// space.
const std::string kTail = "8A 3A 2A 9E 9A 02 2A 9E 9A 12 81";

// The driver test card, with files that CREATE FILE and DELETE FILE really
// make and remove, and selections that answer with the header as created.
struct SiggCard {
    // Holds file contents, keys and PINs and answers the commands that handle() doesn't take
    // itself. A created file lives both here and in headers, so creation and deletion have to
    // change the two together.
    setcos441sim::Card sim;
    std::map<unsigned short, Bytes> headers;  // created files: their header
    // Grows with each accepted CREATE FILE and isn't shortened by DELETE FILE, so it records the
    // sequence of creations, not the files present now.
    std::vector<unsigned short> order;        // created identifiers, in order

    // The MF answers with a header too: the driver reads it for the delete
    // rules of the files in it.
    SiggCard() { headers[0x3F00] = hex("6F 0E 82 01 38 83 02 3F 00 8A 01 05 86 02 01 01"); }

    // Walks the objects inside the template, assuming one-byte tags and lengths, and returns 0
    // when no identifier is found. For 6F 0E 82 01 38 83 02 3F 00 it starts at index 2, skips the
    // three bytes of object 82, finds 83 02 at index 5 and returns 3F00.
    static unsigned short fidOf(const Bytes& fci)
    {
        // Outer template, then the objects inside: 83 02 is the identifier.
        if (fci.size() < 2)
            return 0;
        size_t i = 2;
        while (i + 2 <= fci.size()) {
            const unsigned char tag = fci[i], len = fci[i + 1];
            // Both value bytes must lie inside the data before they are read; a cut-off identifier
            // is passed over and the walk then ends.
            if (tag == 0x83 && len == 2 && i + 4 <= fci.size())
                return static_cast<unsigned short>(fci[i + 2] << 8 | fci[i + 3]);
            i += 2 + len;
        }
        return 0;
    }

    // Takes CREATE FILE (E0), DELETE FILE (E4) and SELECT (A4) by the instruction byte c[1] and
    // passes other commands to the base card. Data starts at c[5], after four header bytes and the
    // length byte c[4].
    Bytes handle(const Bytes& c)
    {
        if (c.size() >= 4 && c[1] == 0xE0) {
            Bytes fci(c.begin() + 5, c.end());
            const unsigned short fid = fidOf(fci);
            // 0 means that fidOf found no identifier, so the card answers 6A 80, wrong data, and
            // stores nothing.
            if (fid == 0)
                return {0x6A, 0x80};
            // A second creation of the same identifier gets 6A 89, file already exists. Tests that
            // create the same file for several rows must therefore clear headers between them.
            if (headers.count(fid) != 0)
                return {0x6A, 0x89};
            headers[fid] = fci;
            order.push_back(fid);
            // Reading the header with the driver's own class gives the simulated file the
            // properties the driver asked for. A binary file starts as zero bytes of its declared
            // size; other kinds start with no content.
            SCFileHeader_SetCOS441 h;
            h.Read(fci.data(), static_cast<unsigned int>(fci.size()));
            sim.files[fid].data = Bytes(h.IsBinaryFile() ? h.GetSize() : 0);
            sim.files[fid].keyFile = h.IsKeyFile();
            return {0x90, 0x00};
        }
        if (c.size() >= 7 && c[1] == 0xE4) {
            const unsigned short fid = static_cast<unsigned short>(c[5] << 8 | c[6]);
            // erase returns the number of entries removed, so 0 means the file was not there and
            // the answer is 6A 82, file not found.
            if (headers.erase(fid) == 0)
                return {0x6A, 0x82};
            sim.files.erase(fid);
            return {0x90, 0x00};
        }
        if (c.size() >= 7 && c[1] == 0xA4 && c[4] >= 2) {
            // The last two data bytes name the target, which covers a lone identifier as well as a
            // path. With the four data bytes DF 01 C0 00, c[4] is 4, and c[7] and c[8] give C000.
            const unsigned short fid = static_cast<unsigned short>(c[5 + c[4] - 2] << 8 | c[5 + c[4] - 1]);
            auto it = headers.find(fid);
            // A file is known if it was created here or exists on the base card. 3F00 is exempt
            // because tests clear headers, which removes the MF entry too, and the MF must stay
            // selectable.
            if (fid != 0x3F00 && it == headers.end() && sim.files.count(fid) == 0)
                return {0x6A, 0x82};
            Bytes r = sim.handle(c);
            // Just the bare two-byte success of the base card is replaced, by the stored header
            // followed by 90 00. Errors and longer answers go back as they are.
            if (it != headers.end() && r.size() == 2 && r[0] == 0x90) {
                Bytes out = it->second;
                out.push_back(0x90);
                out.push_back(0x00);
                return out;
            }
            return r;
        }
        return sim.handle(c);
    }
};

// Connects the SetCOS 4.4.1 driver to a new SiggCard for each test. Tests act through SiggApp on
// driver and then inspect card, so they check what reached the card and not just the return codes.
class Sigg : public scripted::ReaderFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        card.sim.cardId = hex("63 AA BB CC 53 01 02 03 00 00 00 00 00 00 00 00");
        script().atr = hex(kAtr);
        // The lambda captures the fixture, not a copy of the card, so a test may assign a new
        // SiggCard to card and the reader goes on answering from it.
        script().fallback = [this](const Bytes& c) { return card.handle(c); };
        connect(SC_RF_PROTO_T1, false);
        SCReaderCardLink* link = nullptr;
        ASSERT_EQ(SCCard::CreateCard(m_reader, &link, false, false), SC_OK);
        // The cast yields null if CreateCard picked another driver. A fatal failure in SetUp keeps
        // the test body from running, so tests can use driver without checking it.
        driver = dynamic_cast<SCCard_SetCOS441*>(link);
        ASSERT_NE(driver, nullptr);
    }

    // The header created for `fid`, read back by the driver's header class.
    struct Created {
        bool present = false;
        std::string rules, pinDefs;
        unsigned short type = 0, size = 0, capacity = 0;
        // -1 stays in place when no header was found; the life values that the tests expect are 1,
        // 2 and 3 or named constants.
        int life = -1;
        std::string aid;
    };
    // Returns the defaults, with present false, if the card has no such file. Callers assert
    // present first, so that a missing file isn't reported as a row of wrong fields.
    Created created(unsigned short fid)
    {
        Created c;
        auto it = card.headers.find(fid);
        if (it == card.headers.end())
            return c;
        SCFileHeader_SetCOS441 h;
        EXPECT_EQ(h.Read(it->second.data(), static_cast<unsigned int>(it->second.size())), SC_OK);
        c.present = true;
        unsigned short n = 0;
        // The getters share n, so each result is turned into a string before the next call
        // overwrites the length. A null result becomes an empty string.
        const unsigned char* p = h.GetAccessConditions(&n);
        c.rules = p != nullptr ? toHex(p, n) : "";
        p = h.GetPinDefinitions(&n);
        c.pinDefs = p != nullptr ? toHex(p, n) : "";
        p = h.GetAid(&n);
        c.aid = p != nullptr ? toHex(p, n) : "";
        c.type = h.GetType();
        c.size = h.GetSize();
        c.capacity = static_cast<unsigned short>(h.GetDirCapacity(nullptr));
        c.life = h.GetLifeStatus();
        return c;
    }
    // Counts the CREATE FILE commands sent so far, accepted or not. Comparing two counts shows
    // whether a call tried to create something.
    size_t creates() const
    {
        size_t n = 0;
        for (const Bytes& b : script().sent)
            n += b.size() > 1 && b[1] == 0xE0;
        return n;
    }

    SiggCard card;
    SCCard_SetCOS441* driver = nullptr;  // owned by the reader
};

// Each row creates the directory DF01 from a flag word and a PIN kind, then checks the headers of
// DF01 and of the PIN file EF5F that the same call creates.
TEST_F(Sigg, DirectoryAndPinFileFromFlags)
{
    struct Case {
        const char* what;
        unsigned int flags;
        int pinKind;
        const char* dirRules;
        const char* pinDefs;
        int life;
        const char* pinRules;
        // Number of 28-byte records expected in the PIN file: one per PIN plus one for the extra
        // entry. Two PINs with the extra entry give 3 records, 84 bytes; without it they give 2,
        // 56 bytes.
        unsigned short records;
    } cases[] = {
        {"flags 0: extra PIN entry, base rules", 0, 0, "62 57 21", "C1 01 81 C2 01 81", 2,
         "85 12 DA 01 DA 05 83 11 DA 03", 2},
        {"two PINs, no extra entry, PIN-protected delete", 0x08001011, 0x82, "62 57 21 22 41 21 02 01 82",
         "C1 02 81 82 C2 00", 2, "86 12 DA 01 DA 05 82", 2},
        {"two PINs with extra entry, bit 13 plain rules", 0x00002000, 0x82, "62 57 21", "C1 02 81 82 C2 01 82", 2,
         "85 12 DA 01 DA 05 83 11 DA 03", 3},
        {"creation state, bit 1 only", 0x80000002, 0x81, "22 02 21", "C1 01 81 C2 01 81", 1,
         "85 12 DA 01 DA 05 83 11 DA 03", 2},
        {"bit 30 without bit 1 is dropped", 0x40000001, 0, "62 57 21 22 40 21", "C1 01 81 C2 01 81", 2,
         "85 12 DA 01 DA 05 83 11 DA 03", 2},
        {"bit 30 with bit 1 kept; 22 40 21 never adds the PIN triple", 0x40001003, 0x81, "22 42 21 02 02 81",
         "C1 01 81 C2 01 81", 2, "85 12 DA 01 DA 05 83 11 DA 03", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the files of the previous row; otherwise the card would answer the next CREATE
        // FILE for DF01 with 6A 89.
        card.headers.clear();
        SiggApp app(driver);
        ASSERT_EQ(app.CreateSiggDir(c.flags, c.pinKind), SC_OK);
        Created d = created(0xDF01);
        ASSERT_TRUE(d.present);
        EXPECT_EQ(d.rules, c.dirRules);
        EXPECT_EQ(d.pinDefs, c.pinDefs);
        EXPECT_EQ(d.life, c.life);
        EXPECT_EQ(d.aid, "D2 76 00 00 66 01");
        EXPECT_EQ(d.capacity, 22);
        Created p = created(0xEF5F);
        ASSERT_TRUE(p.present);
        EXPECT_EQ(p.rules, c.pinRules);
        // The PIN file is expected to be activated in each row, even where the directory itself
        // stays in creation state with life 1.
        EXPECT_EQ(p.life, SC_FLS_ACTIVATED);
        EXPECT_EQ(p.size, 28 * c.records);
    }
}

TEST_F(Sigg, DirectoryRefusals)
{
    SiggApp app(driver);
    const size_t before = creates();
    // 0x83 is outside the PIN kinds 0, 0x81 and 0x82 used in the table above. The creation count
    // shows that the parameter is checked before a CREATE FILE goes out.
    EXPECT_EQ(app.CreateSiggDir(0, 0x83), SC_E_BAD_PARAMS);
    EXPECT_EQ(creates(), before) << "nothing created before the refusal";
    ASSERT_EQ(app.CreateSiggDir(0, 0), SC_OK);
    EXPECT_EQ(app.CreateSiggDir(0, 0), SC_E_ALREADY_INITIALIZED);

    // Having no driver is reported as bad usage, which differs from the unsupported-card error for
    // a driver of another type.
    SiggApp none(nullptr);
    EXPECT_EQ(none.CreateSiggDir(0, 0), SC_E_BAD_USAGE);
    EXPECT_FALSE(none.IsCardSetCOS441());
    EXPECT_TRUE(app.IsCardSetCOS441());
}

// The table holds the varying start of the rules. Bit 8 turns 01 into 05 in both places, as 41 01
// .. 01 01 becomes 41 05 .. 01 05. Bit 31 leaves just the last pair and gives life 1; bit 30 keeps
// that pair, adds 22 04 21 and gives life 3.
TEST_F(Sigg, KeyFileRules)
{
    struct Case {
        unsigned int flags;
        std::string begin;
        int life;
    } cases[] = {
        {0, "41 01 62 57 21 01 01", 2},
        {0x100, "41 05 62 57 21 01 05", 2},
        {0x80000100, "01 05", 1},
        {0x40000000, "01 01 22 04 21", 3},
        {0x80000000, "01 01", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        card.headers.clear();
        SiggApp app(driver);
        ASSERT_EQ(app.CreateUserRsaPrivateKeyFile(c.flags), SC_OK);
        Created k = created(0xEFD5);
        ASSERT_TRUE(k.present);
        EXPECT_EQ(k.rules, c.begin + " " + kTail);
        EXPECT_EQ(k.life, c.life);
        EXPECT_EQ(k.type, 0x6F);
    }
}

// The wrappers have their own flag positions, which end up as the low bits of the direct call. Bit
// 6 of the root CA wrapper yields 22 41 21, the same rule that bit 0 yields in the direct
// creation-state row.
TEST_F(Sigg, TransparentFilesAndTheirWrappers)
{
    struct Case {
        const char* what;
        // The methods take different parameters, so each row wraps its call in a function of the
        // application alone and the loop can treat the rows alike.
        std::function<long(SiggApp&)> make;
        unsigned short fid, size;
        const char* rules;
        int life;
    } cases[] = {
        {"GDO, flags 0", [](SiggApp& a) { return a.CreateGDOFile(0); }, 0x2F02, 64, "41 01 62 53 21 01 01", 2},
        {"GDO bits 7 and 11 become 0 and 1", [](SiggApp& a) { return a.CreateGDOFile(0x880); }, 0x2F02, 64,
         "41 01 62 53 21 01 01 22 43 21", 2},
        {"certificate with PIN rules", [](SiggApp& a) { return a.CreateUserCertificateFile(0x1220, 2048, 0x81); },
         0xC000, 2048, "41 01 62 53 21 42 53 81 01 01 22 43 21 02 43 81", 2},
        {"certificate: bit 4 without a PIN adds nothing",
         [](SiggApp& a) { return a.CreateUserCertificateFile(0x1000, 2048, 0); }, 0xC000, 2048,
         "41 01 62 53 21 01 01", 2},
        {"root CA key activated: bit 30 with its bit 1",
         [](SiggApp& a) { return a.CreateRootCaRsaPublicKeyFile(0x40000400, 512); }, 0xB000, 512, "01 01 22 03 21",
         3},
        {"root CA key: bit 30 without bit 1 stays in initialisation",
         [](SiggApp& a) { return a.CreateRootCaRsaPublicKeyFile(0x40000040, 512); }, 0xB000, 512,
         "41 01 62 53 21 01 01 22 41 21", 2},
        {"direct, bit 8 simplified", [](SiggApp& a) { return a.CreateBinaryFile(0x1234, 10, 0x100, 0); }, 0x1234, 10,
         "62 53 21 22 01 21", 2},
        {"direct, creation state", [](SiggApp& a) { return a.CreateBinaryFile(0x1234, 10, 0x80000001, 0); }, 0x1234,
         10, "01 01 22 41 21", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        card.headers.clear();
        SiggApp app(driver);
        ASSERT_EQ(c.make(app), SC_OK);
        Created f = created(c.fid);
        ASSERT_TRUE(f.present);
        EXPECT_EQ(f.rules, c.rules);
        EXPECT_EQ(f.size, c.size);
        EXPECT_EQ(f.life, c.life);
        // Whichever method made the file, the driver's header class must report it as the same
        // type, a transparent file.
        EXPECT_EQ(f.type, 2);
    }
}

TEST_F(Sigg, WholeProfileThenAgain)
{
    SiggApp app(driver);
    ASSERT_EQ(app.CreateProfile(0, 0x81), SC_OK);
    // The global data object comes first, then the directory, then the files that belong in it. A
    // directory has to exist before files can be created inside it.
    EXPECT_EQ(card.order, (std::vector<unsigned short>{0x2F02, 0xDF01, 0xEF5F, 0xEFD5, 0xC000, 0xB000}));
    const Bytes& gdo = card.sim.files[0x2F02].data;
    ASSERT_GE(gdo.size(), 7u);
    // Tag 5A with length 05 and its five value bytes: CreateProfile has filled the file as well as
    // created it.
    EXPECT_EQ(toHex(gdo.data(), 7), "5A 05 D6 16 00 00 07");
    EXPECT_EQ(created(0xC000).size, 2048);
    EXPECT_EQ(created(0xB000).size, 512);

    // The GDO exists: it is kept; the directory then refuses.
    card.sim.files[0x2F02].data[0] = 0xEE;
    // A newly written object starts with 5A, so the 0xEE put there beforehand would be lost if the
    // second run wrote the file again.
    EXPECT_EQ(app.CreateProfile(0, 0x81), SC_E_ALREADY_INITIALIZED);
    EXPECT_EQ(card.sim.files[0x2F02].data[0], 0xEE) << "an existing GDO is left unchanged";
}

TEST_F(Sigg, GlobalDataObjectWithHolderName)
{
    SiggApp app(driver);
    ASSERT_EQ(app.CreateGDOFile(0), SC_OK);
    ASSERT_EQ(app.UpdateGDOFile("Erika Muster"), SC_OK);
    // A reference to the card's own bytes, not a copy, so the check at the end of the test also
    // sees the effect of the refused update.
    const Bytes& gdo = card.sim.files[0x2F02].data;
    // Seven bytes of the number object, three bytes of header 5F 20 0C and the twelve characters
    // (0C) of the name.
    EXPECT_EQ(toHex(gdo.data(), 7 + 3 + 12),
              "5A 05 D6 16 00 00 07 5F 20 0C 45 72 69 6B 61 20 4D 75 73 74 65 72");

    // 7 + 3 + 60 is 70 bytes, more than the 64 the file holds.
    const std::string longName(60, 'x');
    const size_t sent = script().sent.size();
    EXPECT_EQ(app.UpdateGDOFile(longName.c_str()), SC_E_TOO_MUCH_DATA);
    // Looks at just the commands sent since the long name was passed in. D6 is UPDATE BINARY, so
    // selections are allowed but a write is not.
    for (size_t i = sent; i < script().sent.size(); ++i)
        EXPECT_NE(script().sent[i][1], 0xD6) << "nothing written";
    EXPECT_EQ(gdo[7], 0x5F);
}

TEST_F(Sigg, DeleteConditionsAndDeletion)
{
    SiggApp app(driver);
    SCSecurityObjectInfo info;
    // On an empty card both files are missing. The steps below show the parts: creating the global
    // data object clears 0x100 and sets 0x1, giving 0x201, and creating the directory clears
    // 0x200, leaving 0x1.
    EXPECT_EQ(app.CheckDeleteProfileConditions(info), 0x300);

    ASSERT_EQ(app.CreateGDOFile(0x80000000), SC_OK);
    EXPECT_EQ(created(0x2F02).life, SC_FLS_CREATION);
    EXPECT_EQ(app.CheckDeleteProfileConditions(info), 0x201);

    ASSERT_EQ(app.CreateSiggDir(0x80000000, 0), SC_OK);
    EXPECT_EQ(app.CheckDeleteProfileConditions(info), 0x1) << "both in creation state";

    ASSERT_EQ(app.DeleteProfile(), SC_OK);
    EXPECT_EQ(card.headers.count(0x2F02), 0u);
    EXPECT_EQ(card.headers.count(0xDF01), 0u);
    EXPECT_EQ(app.CheckDeleteProfileConditions(info), 0x300);
    // With both files already gone, a second deletion reports that there was nothing to find
    // instead of succeeding.
    EXPECT_EQ(app.DeleteProfile(), SC_E_FILE_NOT_FOUND);
}

TEST_F(Sigg, FileOperationsSelectThenAct)
{
    SiggApp app(driver);
    ASSERT_EQ(app.CreateProfile(0, 0), SC_OK);
    ASSERT_EQ(app.ChangeDirToSigg(), SC_OK);
    unsigned char cert[5] = {0x30, 0x03, 0x02, 0x01, 0x07};
    ASSERT_EQ(app.UpdateUserCertificateFile(cert, sizeof cert), SC_OK);
    EXPECT_EQ(toHex(card.sim.files[0xC000].data.data(), 5), "30 03 02 01 07");
    ASSERT_EQ(app.EraseUserCertificateFile(), SC_OK);
    // The first certificate byte was 30, so reading 00 proves that the erase reached the file
    // content.
    EXPECT_EQ(card.sim.files[0xC000].data[0], 0x00);
    // No file 7777 exists on the card, in headers or in the base card, so the error has to come
    // back to the caller and not be lost.
    EXPECT_EQ(app.UpdateBinaryFile(0x7777, cert, sizeof cert), SC_E_FILE_NOT_FOUND);
    EXPECT_EQ(app.ActivateProfile(true), -1);
}

// Checks the fixed paths, which need no card or application object: the getters are called through
// plain function pointers.
TEST(SiggPaths, StaticLayout)
{
    struct Case {
        const unsigned short* (*get)(unsigned short*);
        std::vector<unsigned short> path;
    } cases[] = {
        {SiggApp::GetSigGAppPath, {0x3F00, 0xDF01}},
        {SiggApp::GetGDOFilePath, {0x3F00, 0x2F02}},
        {SiggApp::GetUserRsaPrivateKeyFilePath, {0x3F00, 0xDF01, 0xEFD5}},
        {SiggApp::GetUserCertificateFilePath, {0x3F00, 0xDF01, 0xC000}},
        {SiggApp::GetRootCaRsaPublicKeyFilePath, {0x3F00, 0xDF01, 0xB000}},
    };
    for (const Case& c : cases) {
        unsigned short n = 0;
        const unsigned short* p = c.get(&n);
        ASSERT_EQ(n, c.path.size());
        EXPECT_EQ(std::vector<unsigned short>(p, p + n), c.path);
        // The count is optional, and a repeated call returns the same pointer, so callers get a
        // shared table that they must not free.
        EXPECT_EQ(c.get(nullptr), p);
    }
}

TEST(SiggOtherCard, RefusedButDeletionIsNotTypeChecked)
{
    // A card object that is not the SetCOS driver. The operations below must be refused from its
    // type alone, which the empty command log confirms.
    p15test::FakeCard other;
    SiggApp app(&other);
    EXPECT_FALSE(app.IsCardSetCOS441());
    EXPECT_EQ(app.CreateProfile(0, 0), SC_E_CARD_UNSUPPORTED);
    EXPECT_EQ(app.GenerateUserRsaPrivateKey(1024, nullptr, 0), SC_E_CARD_UNSUPPORTED);
    EXPECT_EQ(app.VerifySignPin("123456"), SC_E_CARD_UNSUPPORTED);
    EXPECT_EQ(app.InitializeSignPin("123456", 3, "87654321", 3, 10), SC_E_CARD_UNSUPPORTED);
    EXPECT_EQ(other.log(), "") << "no card command for refused operations";
}

}  // namespace

namespace {

TEST_F(Sigg, UserKeyGeneratedWithTheChosenExponent)
{
    struct Case {
        const char* what;
        const unsigned char* exponent;
        // The first two rows pass 0: a null exponent falls back to 01 00 01, and the constant for
        // 3 is recognised by its address, so its length isn't needed.
        int bits;
        const char* e;
    } cases[] = {
        {"default exponent", nullptr, 0, "01 00 01"},
        {"the constant for 3, by address", SiggApp::kExponent3, 0, "03"},
        {"the constant for 65537", SiggApp::kExponent65537, 5, "01 00 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole card is replaced, not just the headers, so the key found below cannot be left
        // over from the previous row. The identifier set in SetUp went with the old card and has
        // to be set again.
        card = SiggCard();
        card.sim.cardId = hex("63 AA BB CC 53 01 02 03 00 00 00 00 00 00 00 00");
        SiggApp app(driver);
        ASSERT_EQ(app.CreateProfile(0, 0x81), SC_OK);
        ASSERT_EQ(app.ChangeDirToSigg(), SC_OK);
        ASSERT_EQ(app.GenerateUserRsaPrivateKey(1024, c.exponent, c.bits), SC_OK);
        EVP_PKEY* key = card.sim.keyOf(0xEFD5);
        ASSERT_NE(key, nullptr);
        // The exponent is read from the key the card ended up with, which tests the complete route
        // from argument to card.
        EXPECT_EQ(toHex(setcos441sim::bnBytes(key, OSSL_PKEY_PARAM_RSA_E)), c.e);
        EXPECT_EQ(EVP_PKEY_get_bits(key), 1024);
    }
}

TEST_F(Sigg, SignPinInitialisedVerifiedAndQueried)
{
    SiggApp app(driver);
    ASSERT_EQ(app.CreateProfile(0, 0x81), SC_OK);
    ASSERT_EQ(app.ChangeDirToSigg(), SC_OK);
    ASSERT_EQ(app.InitializeSignPin("123456", 3, "87654321", 5, 10), SC_OK);
    // PIN kind 0x81 in CreateProfile is also the reference under which the card stores the
    // signature PIN.
    ASSERT_EQ(card.sim.pins.count(0x81), 1u);
    EXPECT_EQ(card.sim.pins[0x81].tries, 3);
    EXPECT_EQ(app.VerifySignPin("000000"), SC_E_VERIFY_FAILED);
    // Three tries were set and one wrong value was given, so 3 - 1 = 2 remain, and the status call
    // reports that number.
    EXPECT_EQ(app.GetSignPinStatus(), 2) << "tries left after one failure";
    EXPECT_EQ(app.VerifySignPin("123456"), SC_OK);
    EXPECT_EQ(app.VerifySignPin(nullptr), SC_E_BAD_PARAMS) << "a null value is no status query";
}

}  // namespace
