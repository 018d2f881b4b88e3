// The default profile over the driver double: its layout per card kind (ODF
// entries, directory files, PIN objects), writing it (DFs created once,
// PINs set up and verified, every file written and read back by a fresh
// card object, TokenInfo checked by the openssl parser), and a DF the card
// refuses to create failing its file while the others are still written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pkcs15_profilecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15card.h"

namespace {

using p15test::Bytes;
using p15test::ProfileCard;

// An empty path (n of 0) gives an empty string, which is how a PIN object without a path ends in
// pinsText. Otherwise the identifiers are joined by single blanks, as in "3F00 5015 5200".
std::string idsText(const unsigned short* ids, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? " " : "") + ProfileCard::hex4(ids[i]);
    return s;
}

// Keeps the order of the ODF entries, so the expected strings also pin that order: the PIN list
// (A8) comes before the key and certificate lists.
std::string odfText(SCPkcs15App& app)
{
    std::string s;
    // The loop has no step of its own: GetNext returns the entry at p and moves p on, ending with
    // null after the last one. The other list walks here work the same way.
    for (__ListPosition* p = app.GetODF().GetHeadPosition(); p != nullptr;) {
        const SCPkcs15OdfEntry* e = SCPkcs15ODF::GetNext(p);
        unsigned short ids[16];
        const int n = e->inner.getPath(ids, 16);
        // Setting bit 0x20 makes the printed tag independent of whether the entry holds the
        // constructed bit: 0x80 and 0xA0 both print as A0.
        s += (s.empty() ? "" : ", ") + ProfileCard::hex2(static_cast<unsigned char>(e->tag | 0x20)) + ":" +
             idsText(ids, n);
    }
    return s;
}

// The kinds that have a directory-file object, with its creation template.
std::string listsText(SCPkcs15App& app)
{
    std::string s;
    // Walks the kinds in numeric order, not in ODF order, and a kind with an empty list prints
    // nothing. The flat layout therefore yields just "A8/BB01" although its ODF names five files.
    for (unsigned char kind = 0xA0; kind <= 0xA8; ++kind) {
        TypedPointerList<SCPkcs15PathObjectInfo>* l = app.GetDirectoryList(kind);
        for (__ListPosition* p = l->GetHeadPosition(); p != nullptr;) {
            SCPkcs15PathObjectInfo* f = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
            char t[16];
            std::snprintf(t, sizeof t, "%llX", f->GetCreationAccessTemplate());
            s += (s.empty() ? "" : ", ") + ProfileCard::hex2(kind) + "/" + t;
        }
    }
    return s;
}

// Prints the content octets without separators, two digits each, so that a four-octet serial
// number reads "12345678".
std::string bytesHex(const ASNoctstr& o)
{
    std::string s;
    for (long i = 0; i < o.getContentsLength(); ++i)
        s += ProfileCard::hex2(static_cast<unsigned char>(o.getMemory()[i]));
    return s;
}

// label/reference/authId/protecting authId/pinFlags/path per PIN object.
std::string pinsText(SCPkcs15App& app)
{
    // Shows for each PIN who guards it: the fourth field names the authId of the protecting PIN,
    // or "-" when the object has none. The records come from the list object in memory, so a
    // profile read from the card needs its A8 file loaded first.
    std::string s;
    TypedPointerList<SCPkcs15PathObjectInfo>* l = app.GetDirectoryList(0xA8);
    for (__ListPosition* p = l->GetHeadPosition(); p != nullptr;) {
        PointerList* records = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->GetObjectList();
        for (__ListPosition* q = records->GetHeadPosition(); q != nullptr;) {
            const SCPkcs15AuthObject* pin = static_cast<const SCPkcs15AuthObject*>(PointerList::GetNext(q));
            const ASNPkcs15CommonObjectAttributes& co = pin->commonObjectAttributes;
            const ASNPkcs15PinAttributes& a = pin->typeAttributes;
            char flags[16];
            std::snprintf(flags, sizeof flags, "%03X", a.pinFlags.getBitFlags());
            unsigned short ids[16];
            // The path is optional in the PIN attributes; without it n stays 0 and ids is not
            // looked at.
            const int n = a.wasPath ? a.path.getPath(ids, 16) : 0;
            s += (s.empty() ? "" : "; ") +
                 std::string(reinterpret_cast<const char*>(co.label.getMemory()),
                             static_cast<size_t>(co.label.getContentsLength())) +
                 "/" +
                 ProfileCard::hex2(
                     static_cast<unsigned char>(app.GetPinReference(const_cast<SCPkcs15AuthObject*>(pin)))) +
                 "/" + bytesHex(pin->classAttributes.authId) + "/" + (co.wasAuthId ? bytesHex(co.authId) : "-") + "/" +
                 flags + "/" + idsText(ids, n);
        }
    }
    return s;
}

// 0xFF stands for "no such PIN" in the callers: with so at 0xFF the layout gets no administrator
// PIN, and with puk at 0xFF no PUK object.
SCSecurityObjectInfo refs(unsigned char so, unsigned char user, unsigned char puk)
{
    SCSecurityObjectInfo info;
    info.soPinRef = so;
    info.userPinRef = user;
    info.userPukRef = puk;
    return info;
}

// The labels are compared as raw octets, C5 BC being one letter in UTF-8. The escape ends at the
// right place because the "y" after it is not a hexadecimal digit; a letter from a to f there
// would be swallowed by it.
const std::string kUser = "PIN u\xC5\xBCytkownika";
const std::string kPuk = "Kod PUK u\xC5\xBCytkownika";

// Lays the profile out in memory and compares three text pictures of it. Reading them together
// matters: a file can be named in the ODF without having a list object, and the place of the PIN
// list differs between card kinds.
TEST(Pkcs15DefaultProfile, LayoutPerCardKind)
{
    struct Case {
        const char* name;
        int cardType;
        std::uint32_t flagWord;
        unsigned char so, user, puk;
        const char* odf;
        // The A8 template follows the layout: BB01 with an SO PIN, B001 without one, and 88B1
        // where the PIN list itself lies below DF 5000.
        const char* lists;
        // Read "/82/01/02/003/3F00 5015" as reference 82, own authId 01, guarded by authId 02,
        // flags 001 + 002, path of the application DF. The PUK's 065 is 040 + 020 + 004 + 001. A
        // std::string, because the labels are joined in at run time.
        std::string pins;
    };
    // Flags: case-sensitive 001, local 002, needs padding 020, unblocking 040, SO 080, change disabled 004.
    const Case cases[] = {
        {"nested layout, SO PIN, global user PIN", 1, 0x1, 0x02, 0x01, 0xFF,
         "A8:3F00 5015 5200, A0:3F00 5015 5000 5300, A1:3F00 5015 5000 5400, A4:3F00 5015 5000 5600, "
         "A7:3F00 5015 5000 5700",
         "A0/88B1, A1/88B1, A4/88B1, A7/88B1, A8/BB01",
         kUser + "/01/01/02/001/3F00; PIN administratora/02/02/-/081/3F00"},
        {"flat layout: only the PIN list, local PINs in the application DF", 7, 0x10001, 0x81, 0x82, 0xFF,
         "A8:3F00 5015 5200, A0:3F00 5015 5300, A1:3F00 5015 5400, A4:3F00 5015 5600, A7:3F00 5015 5700",
         "A8/BB01",
         kUser + "/82/01/02/003/3F00 5015; PIN administratora/81/02/-/083/3F00 5015"},
        {"ClassIC without SO PIN: PINs below 5000, PUK guards the user PIN", 4, 0x1, 0xFF, 0x03, 0x13,
         "A8:3F00 5015 5000 5200, A0:3F00 5015 5000 5300, A1:3F00 5015 5000 5400, A4:3F00 5015 5000 5600, "
         "A7:3F00 5015 5000 5700",
         "A0/88B1, A1/88B1, A4/88B1, A7/88B1, A8/88B1",
         kUser + "/03/01/0E/021/3F00; " + kPuk + "/13/0E/-/065/3F00"},
        {"no SO PIN elsewhere: the user PIN has no guard", 1, 0x1, 0xFF, 0x01, 0x11,
         "A8:3F00 5015 5200, A0:3F00 5015 5000 5300, A1:3F00 5015 5000 5400, A4:3F00 5015 5000 5600, "
         "A7:3F00 5015 5000 5700",
         "A0/88B1, A1/88B1, A4/88B1, A7/88B1, A8/B001", kUser + "/01/01/-/001/3F00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileCard card;
        card.cardType = c.cardType;
        card.flagWord = c.flagWord;
        // Answers that the first identifier asked for is free, so the application DF is always
        // 5015 and the expected paths can be fixed.
        card.freeId = [](unsigned short start) { return static_cast<long>(start); };
        // Works on the card through a pointer, so the card is declared first and outlives it.
        SCPkcs15Card p15(&card);
        SCSecurityObjectInfo info = refs(c.so, c.user, c.puk);
        SCPkcs15App* app = nullptr;
        ASSERT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Token"), 0);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(odfText(*app), c.odf);
        EXPECT_EQ(listsText(*app), c.lists);
        EXPECT_EQ(pinsText(*app), c.pins);
        // Nothing but the free identifier, the serial number and the card
        // information reached the card.
        EXPECT_EQ(card.log(), "ROOT; FREE 5015");
        const ASNPkcs15TokenInfo& ti = app->GetTokenInfoFile().Record();
        EXPECT_EQ(bytesHex(ti.serialNumber), "12345678");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(ti.manufacturerID.getMemory()),
                              static_cast<size_t>(ti.manufacturerID.getContentsLength())),
                  "Novari TRELK Sp. z o.o.");
    }
}

// A refused creation must leave no half-made application behind, neither in the profile list nor
// among the card directory's records.
TEST(Pkcs15DefaultProfile, CreationOnACardWithoutProfileLeavesNothing)
{
    ProfileCard card;
    card.cardType = 0;  // no profile identifier for a generic card
    SCPkcs15Card p15(&card);
    SCSecurityObjectInfo info = refs(0x02, 0x01, 0xFF);
    // Starts as a non-null dummy, never dereferenced, so that the null check below proves the call
    // itself cleared it.
    SCPkcs15App* app = reinterpret_cast<SCPkcs15App*>(1);
    EXPECT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Token"), SC_E_PKCS15_UNSUPPORTED_PROFILE);
    EXPECT_EQ(app, nullptr);
    EXPECT_EQ(p15.GetProfileCount(), 0);
    EXPECT_EQ(p15.GetCardDir().Records().GetCount(), 0);
}

// A default profile laid out in memory with nothing written yet, the starting point of most write
// tests. The member order matters: p15 takes the address of card, so card must be built before it
// and destroyed after it. The tests use app but do not delete it.
struct Written {
    ProfileCard card;
    SCPkcs15Card p15{&card};
    SCPkcs15App* app = nullptr;
    explicit Written(int cardType = 1, unsigned char so = 0x02)
    {
        // Runs after p15 has been constructed but before the layout is made, which is when the
        // card kind decides the paths.
        card.cardType = cardType;
        card.freeId = [](unsigned short start) { return static_cast<long>(start); };
        SCSecurityObjectInfo info = refs(so, 0x01, 0xFF);
        // EXPECT, since the ASSERT macros return from the function and cannot be used in a
        // constructor. A failure here is reported but does not stop the test.
        EXPECT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Token"), 0);
        // Drops the commands of the creation, so that later counts and searches see only what
        // writing sends.
        card.clearLog();
    }
    // Counts commands that match as a whole, whereas a search in log() also finds parts of a
    // command.
    size_t count(const std::string& command) const
    {
        return static_cast<size_t>(std::count(card.commands.begin(), card.commands.end(), command));
    }
};

// Covers the full round: write, look at the commands and the card's content, read back with a
// second card object, and let an independent parser judge the TokenInfo.
TEST(Pkcs15DefaultProfile, WrittenProfileReadsBack)
{
    Written w;
    SCCard::PinInitParams user, so;
    ASSERT_EQ(w.p15.WritePkcs15Profile(w.app, "1234", &user, "87654321", &so), 0) << w.card.log();
    // The application DF gets the PKCS#15 identifier as its name; DF 5000
    // is created once for the four files below it.
    EXPECT_EQ(w.count("MKDIR 5015 80000021 A000000063504B43532D3135"), 1u) << w.card.log();
    // Four files lie below 5000, yet one creation is expected: the writer must remember a DF it
    // has already made.
    EXPECT_EQ(w.count("MKDIR 5000 80000025 USER DIR"), 1u) << w.card.log();
    // SO PIN first, each set up after its check-only pass, then verified.
    const std::string log = w.card.log();
    // The log joins commands with "; ", so the semicolon in "INIT 02;" picks the real set-up and
    // skips "INIT 02 check". Without it the search would stop at the check pass.
    const size_t soCheck = log.find("INIT 02 check"), soInit = log.find("INIT 02;"),
                 userCheck = log.find("INIT 01 check"), userVerify = log.find("VERIFY 01 4");
    // A command not found gives npos, the largest size_t. The comparisons below thus fail if "INIT
    // 02;" or "INIT 01 check" is missing, as npos is less than nothing.
    ASSERT_NE(soCheck, std::string::npos);
    EXPECT_LT(soCheck, soInit);
    EXPECT_LT(soInit, userCheck);
    EXPECT_LT(userCheck, userVerify);
    EXPECT_TRUE(w.card.pins[0x01].initialised);
    EXPECT_EQ(w.card.pins[0x01].value, "1234");
    EXPECT_EQ(w.card.pins[0x02].value, "87654321");
    // The user PIN ends as the current one; no PIN value reaches the log.
    SCPkcs15AuthObject* current = w.app->GetCurrentAuthObject();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(w.app->GetAuthObjectType(current), 0);
    EXPECT_EQ(log.find("1234"), std::string::npos);
    EXPECT_EQ(log.find("87654321"), std::string::npos);

    // These three sit directly in the application DF, the ones in the next loop in its sub-DF
    // 5000.
    for (const unsigned short id : {0x5031, 0x5032, 0x5200})
        EXPECT_NE(w.card.file({0x3F00, 0x5015, id}), nullptr) << std::hex << id;
    for (const unsigned short id : {0x5300, 0x5400, 0x5600, 0x5700})
        EXPECT_NE(w.card.file({0x3F00, 0x5015, 0x5000, id}), nullptr) << std::hex << id;

    // A fresh card object finds the same application, files and PINs.
    const std::string odf = odfText(*w.app), pins = pinsText(*w.app);
    // Shares the card double but none of the first object's state, so whatever it finds must have
    // come from the files.
    SCPkcs15Card again(&w.card);
    ASSERT_EQ(again.ReadProfileList(), 0);
    ASSERT_EQ(again.GetProfileCount(), 1);
    SCPkcs15App* read = again.GetProfile(0);
    ASSERT_EQ(read->ReadProfile(true), 0);
    EXPECT_EQ(odfText(*read), odf);
    // Loads the PIN records from the first A8 file; pinsText below walks the records of that list.
    read->GetDirectoryList(0xA8)->GetAt(read->GetDirectoryList(0xA8)->GetHeadPosition())->ReadFromFile(false);
    EXPECT_EQ(pinsText(*read), pins);

    // The openssl parser reads the TokenInfo we wrote.
    const ProfileCard::File* ti = w.card.file({0x3F00, 0x5015, 0x5032});
    ASSERT_NE(ti, nullptr);
    suitetest::ScratchDir dir;
    // The command runs in the scratch directory, which is why it can name ti.der without a path.
    suitetest::writeFile(dir.file("ti.der"), ti->data);
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, "openssl asn1parse -inform DER -in ti.der", out)) << out;
    EXPECT_NE(out.find("Novari TRELK Sp. z o.o."), std::string::npos) << out;
    // asn1parse shows octets that are not printable as a hex dump. The label's implicit tag hides
    // its string type, so only its length can be matched: 5 for "Token".
    EXPECT_NE(out.find("[HEX DUMP]:12345678"), std::string::npos) << out;
    // The label, [0] implicit: five octets.
    EXPECT_NE(out.find("l=   5 prim: cont [ 0 ]"), std::string::npos) << out;
}

// The answer to the life status query decides whether PINs are verified after being set up. An
// unsupported query must not block verification, and where none takes place no PIN becomes the
// current one.
TEST(Pkcs15DefaultProfile, IasVerifiesOnlyInOperationalState)
{
    struct Case {
        const char* name;
        // Holds either a state or a negative-style error code, since the double returns it as the
        // answer of the query.
        long lifeStatus;
        bool verified;
    };
    const Case cases[] = {
        {"operational: both PINs verified", 3, true},
        {"personalisation: none verified", 1, false},
        {"life status unknown: verified", SC_E_UNSUPPORTED_FEATURE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Written w(7, 0x81);
        // Set after the layout was made, so only the writing below can be influenced by it.
        w.card.lifeStatus = c.lifeStatus;
        SCCard::PinInitParams user, so;
        ASSERT_EQ(w.app->WriteProfile("1234", &user, "87654321", &so), 0) << w.card.log();
        const std::string log = w.card.log();
        EXPECT_EQ(log.find("VERIFY 81 -1") != std::string::npos, c.verified) << log;
        EXPECT_EQ(log.find("VERIFY 01 -1") != std::string::npos, c.verified) << log;
        EXPECT_EQ(w.app->GetCurrentAuthObject() != nullptr, c.verified);
    }
}

// A PIN is set up when its parameters are given, not when a value is: "1234" without parameters is
// ignored, while parameters with an empty value still send the set-up command.
TEST(Pkcs15DefaultProfile, WritingTheFilesOnly)
{
    struct Case {
        const char* name;
        const char* userPin;
        bool userParams, soParams;
        bool userVerified;
    };
    const Case cases[] = {
        {"no PIN arguments: files only", nullptr, false, false, false},
        {"empty user PIN: set up without a value, not verified", "", true, false, false},
        {"user PIN without its parameters: skipped", "1234", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Written w;
        SCCard::PinInitParams user;
        // The SO PIN has a value but no parameters in each case, so no INIT 02 may appear.
        ASSERT_EQ(w.app->WriteProfile(c.userPin, c.userParams ? &user : nullptr, "87654321", nullptr), 0)
            << w.card.log();
        const std::string log = w.card.log();
        EXPECT_EQ(log.find("INIT 02"), std::string::npos) << log;
        EXPECT_EQ(log.find("INIT 01") != std::string::npos, c.userParams) << log;
        EXPECT_EQ(log.find("VERIFY 01 ") != std::string::npos && log.find("VERIFY 01 status") == std::string::npos,
                  c.userVerified)
            << log;
        EXPECT_NE(w.card.file({0x3F00, 0x5015, 0x5000, 0x5700}), nullptr);
        if (c.userParams) {
            // The set-up command was sent, but without a value the PIN stays uninitialised, and so
            // there is nothing to verify or to make current.
            EXPECT_FALSE(w.card.pins[0x01].initialised);
            EXPECT_EQ(w.app->GetCurrentAuthObject(), nullptr);
        }
    }
}

TEST(Pkcs15DefaultProfile, ExistingDfsAreNotRecreated)
{
    Written w;
    // Added after the layout and before the writing: the layout still names 5015, and the writer
    // meets both DFs as existing ones.
    w.card.addDir({0x3F00, 0x5015});
    w.card.addDir({0x3F00, 0x5015, 0x5000});
    ASSERT_EQ(w.p15.WriteAllProfiles(), 0) << w.card.log();
    EXPECT_EQ(w.card.log().find("MKDIR"), std::string::npos) << w.card.log();
    // WriteAllProfiles also writes the card directory, file 2F00 in the master file, besides the
    // files of the application.
    EXPECT_NE(w.card.file({0x3F00, 0x2F00}), nullptr);
    // Written once more: every file is now in step and rewritten in place.
    w.card.clearLog();
    ASSERT_EQ(w.p15.WriteAllProfiles(), 0) << w.card.log();
    EXPECT_EQ(w.card.log().find("CREATE"), std::string::npos) << w.card.log();
}

// The first error is returned at the end, but it must not cut the writing short for files whose
// own DF is available.
TEST(Pkcs15DefaultProfile, RefusedDfFailsItsFilesOnly)
{
    struct Case {
        const char* name;
        unsigned short refusedDf;
        long refusal;
        long result;
    };
    const Case cases[] = {
        {"sub-DF refused: its four files fail, the rest is written", 0x5000, SC_E_ACCESS_DENIED, SC_E_ACCESS_DENIED},
        {"application DF refused: nothing is written", 0x5015, SC_E_NO_SPACE_ON_CARD, SC_E_NO_SPACE_ON_CARD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Written w;
        w.card.mkdirRefusal[c.refusedDf] = c.refusal;
        EXPECT_EQ(w.app->WriteProfile(nullptr, nullptr, nullptr, nullptr), c.result) << w.card.log();
        // Refusing 5015 takes away the parent of everything, so no file may exist. Refusing 5000
        // leaves the ODF, the TokenInfo and the PIN list in place.
        const bool appDf = c.refusedDf == 0x5015;
        for (const unsigned short id : {0x5031, 0x5032, 0x5200})
            EXPECT_EQ(w.card.file({0x3F00, 0x5015, id}) != nullptr, !appDf) << std::hex << id;
        EXPECT_EQ(w.card.file({0x3F00, 0x5015, 0x5000, 0x5300}), nullptr);
        // Every file under the refused DF was tried: its creation was asked
        // for each of them.
        if (!appDf) {
            // Four requests, one each for 5300, 5400, 5600 and 5700, against a single one when the
            // DF can be made: a refusal is not remembered as a created DF.
            EXPECT_EQ(w.count("MKDIR 5000 80000025 USER DIR"), 4u) << w.card.log();
        }
    }
}

// PINs come before files, so a failed check pass must leave the card as it was: no real set-up
// follows it and no ODF is written.
TEST(Pkcs15DefaultProfile, PinErrorsStopBeforeAnyFile)
{
    Written w;
    w.card.checkAnswer = SC_E_BAD_PARAMS;
    SCCard::PinInitParams so;
    EXPECT_EQ(w.app->WriteProfile(nullptr, nullptr, "87654321", &so), SC_E_BAD_PARAMS);
    EXPECT_EQ(w.card.file({0x3F00, 0x5015, 0x5031}), nullptr);
    EXPECT_EQ(w.card.log().find("INIT 02;"), std::string::npos) << w.card.log();
}

// Both the card and the DIR record are needed for writing. Either one missing gives a usage error
// instead of a null pointer being followed; the second app has a card but no record.
TEST(Pkcs15DefaultProfile, WithoutACard)
{
    SCPkcs15App app(nullptr, nullptr);
    SCSecurityObjectInfo info = refs(0x02, 0x01, 0xFF);
    EXPECT_EQ(app.CreateDefaultProfile("x", info), SC_E_BAD_USAGE);
    EXPECT_EQ(app.WriteProfile(nullptr, nullptr, nullptr, nullptr), SC_E_BAD_USAGE);
    ProfileCard card;
    SCPkcs15App noRecord(&card, nullptr);
    EXPECT_EQ(noRecord.WriteProfile(nullptr, nullptr, nullptr, nullptr), SC_E_BAD_USAGE);
}

}  // namespace

namespace {

// Setting the number with the write flag on a profile that was never written has to bring the
// whole profile to the card, not just TokenInfo.
TEST(Pkcs15DefaultProfile, SerialNumberWrittenWithTheProfile)
{
    Written w;
    const unsigned char serial[] = {0xAB, 0xCD};
    ASSERT_EQ(w.p15.SetCardSerialNumber(serial, sizeof serial, true), 0) << w.card.log();
    // The whole profile went to the card with it: DFs, files, TokenInfo.
    const ProfileCard::File* ti = w.card.file({0x3F00, 0x5015, 0x5032});
    ASSERT_NE(ti, nullptr) << w.card.log();
    SCPkcs15Card again(&w.card);
    // The directory has to be written before the second object reads its profile list, which is
    // how that object learns of the application.
    ASSERT_GE(w.p15.WriteCardDir(), 0);
    ASSERT_EQ(again.ReadProfileList(), 0);
    ASSERT_EQ(again.GetProfile(0)->ReadProfile(true), 0);
    unsigned char out[8];
    // Returns the length of the number, 2, and not the size of the buffer; the new value replaces
    // the four-octet one taken from the card.
    EXPECT_EQ(again.GetProfile(0)->GetProfileSerialNumber(out, sizeof out), 2);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xCD);
    EXPECT_NE(w.card.file({0x3F00, 0x5015, 0x5000, 0x5300}), nullptr);
}

}  // namespace

namespace {

// A directory file the profile did not lay out, at the path given.
void addList(SCPkcs15App& app, ProfileCard& card, unsigned char kind, const std::vector<unsigned short>& path)
{
    SCPkcs15PathObjectInfo* f = NewDirectoryFileOfKind(kind, &card);
    ASSERT_NE(f, nullptr);
    app.GetDirectoryList(kind)->AddTail(f);
    f->SetPkcs15AppPointer(&app);
    f->SetCreationParams(SC_FLS_ACTIVATED, 0x88B1, app.GetSecurityInfo());
    ASSERT_TRUE(f->SetPath(path.data(), static_cast<unsigned short>(path.size()), 0, 0));
    // Gives the object the state of a list already read and in step, although no such file is on
    // the card yet.
    f->SetStateFlags(SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED | SCPkcs15PathObjectInfo::STATE_IN_STEP);
}

// Paths can come from card data, so odd ones must end in an error code or be handled, not in a
// failed assertion.
TEST(Pkcs15DefaultProfile, PathsFromCardDataAreCheckedNotAsserted)
{
    {
        SCOPED_TRACE("a DF left at one level is not met again below");
        Written w;
        w.card.addDir({0x3F00, 0x5016});  // exists: selected, not created
        // Both 5016 and 5015 have a sub-DF 5000. Having passed one must not make the writer think
        // the other exists, so each file has to end up under its own parent.
        addList(*w.app, w.card, 0xA0, {0x3F00, 0x5016, 0x5000, 0x5301});
        ASSERT_EQ(w.app->WriteProfile(nullptr, nullptr, nullptr, nullptr), 0) << w.card.log();
        EXPECT_NE(w.card.file({0x3F00, 0x5016, 0x5000, 0x5301}), nullptr) << w.card.log();
        EXPECT_NE(w.card.file({0x3F00, 0x5015, 0x5000, 0x5300}), nullptr);
    }
    {
        SCOPED_TRACE("a file in the master file fails alone");
        Written w;
        // The path holds the master file's identifier alone and names no file below it. That entry
        // gives the error while the regular A7 file is still written.
        addList(*w.app, w.card, 0xA7, {0x3F00});
        EXPECT_EQ(w.app->WriteProfile(nullptr, nullptr, nullptr, nullptr), SC_E_INVALID_DATA_FORMAT);
        EXPECT_NE(w.card.file({0x3F00, 0x5015, 0x5000, 0x5700}), nullptr);
    }
    {
        SCOPED_TRACE("an application path deeper than the writer tracks");
        ProfileCard card;
        // 45 identifiers, the first replaced by the master file's. The record accepts such a path,
        // as the ASSERT on build shows, so the refusal has to come from WriteProfile.
        std::vector<unsigned short> deep(45, 0x4100);
        deep[0] = 0x3F00;
        ASNPkcs15DIRRecord record(0x61);
        ASSERT_TRUE(record.build(deep.data(), static_cast<int>(deep.size()), "deep"));
        SCPkcs15App app(&card, &record);
        EXPECT_EQ(app.WriteProfile(nullptr, nullptr, nullptr, nullptr), SC_E_INVALID_DATA_FORMAT);
    }
}

}  // namespace
