// The card's applications: EF.DIR in every form cards carry (read, written
// back, read again), the applications listed from it or found by selecting
// identifiers, identifiers unique on the card for new entries, and deleting
// applications with EF.DIR kept in step.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MemFile.h"
#include "pkcs15_fakecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15card.h"

namespace {

using p15test::Bytes;
using p15test::FakeCard;
using Ids = std::vector<unsigned short>;

// Twelve octets, which the command log of a search shows as CD_NAME 12.
const char* kPkcs15Aid = "A000000063504B43532D3135";
// Six octets, shown in the log as CD_NAME 6.
const char* kSigGAid = "D27600006601";

// One element from the openssl generator.
Bytes gen(const std::string& element, const std::string& sections = "")
{
    return p15test::genconf("asn1=" + element + "\n" + sections);
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An application template of the given fields (generator lines).
Bytes dirRecord(const std::string& fields)
{
    // 1A is the application class tag 1, constructed because of the SEQUENCE, so the record starts
    // with 61. The fields may end with further sections, as the ddo of plain2 does.
    return gen("IMPLICIT:1A,SEQUENCE:rec", "[rec]\n" + fields);
}

// Tag 15 of the application class is the octet 4F.
std::string aidLine(const char* hex) { return std::string("aid=IMPLICIT:15A,FORMAT:HEX,OCTETSTRING:") + hex + "\n"; }
// Tag 17 of the application class is the octet 51.
std::string pathLine(const char* hex) { return std::string("path=IMPLICIT:17A,FORMAT:HEX,OCTETSTRING:") + hex + "\n"; }
// Tag 16 of the application class is the octet 50.
std::string labelLine(const char* text) { return std::string("label=IMPLICIT:16A,UTF8String:") + text + "\n"; }

// The building blocks of the EF.DIR files below. The tests join them in different orders, so each
// member is one complete element.
struct Samples {
    Bytes plain1 = dirRecord(aidLine(kPkcs15Aid) + labelLine("App one") + pathLine("3F005015"));
    Bytes plain2 = dirRecord(aidLine(kPkcs15Aid) + pathLine("3F004401") +
                             "ddo=IMPLICIT:19A,SEQUENCE:ddo\n[ddo]\noid=OID:1.3.6.1.4.1.32473.9.2.7.1\n");
    Bytes bareAid = gen(std::string("IMPLICIT:15A,FORMAT:HEX,OCTETSTRING:") + kPkcs15Aid);
    Bytes barePath = gen("IMPLICIT:17A,FORMAT:HEX,OCTETSTRING:3F005015");
    Bytes sigG = dirRecord(aidLine(kSigGAid) + labelLine("SigG") + pathLine("3F00DF01"));
    Bytes sigGNoPath = dirRecord(aidLine(kSigGAid) + labelLine("SigG"));
    // Identifier under 0x50, label under 0x4F.
    Bytes exchanged = gen("IMPLICIT:1A,SEQUENCE:rec",
                          "[rec]\nlabel=IMPLICIT:15A,OCTETSTRING:Crypto\n"
                          "aid=IMPLICIT:16A,FORMAT:HEX,OCTETSTRING:" +
                              std::string(kPkcs15Aid) + "\n" + pathLine("3F005016"));
    Bytes unknown = dirRecord(aidLine("A00000000101") + pathLine("3F005017"));
};

const Samples& samples()
{
    // Built once at the first call, inside a running test, and then shared. The object is const,
    // so a test that needs a damaged record changes a copy.
    static const Samples p;
    return p;
}

long readDir(SCPkcs15CardDir& dir, const Bytes& bytes)
{
    MemFile in;
    if (!bytes.empty())
        in.write(bytes.size(), bytes.data());
    in.set_pos(0);
    return dir.ReadObjects(&in, static_cast<unsigned int>(bytes.size()));
}

Bytes writeDir(const SCPkcs15CardDir& dir)
{
    MemFile out;
    const long n = dir.WriteObjects(&out);
    // Zero is included here: a directory with nothing to write and a failed write both come back
    // as empty bytes.
    if (n <= 0)
        return Bytes();
    return Bytes(out[0], out[0] + out.length());
}

std::string pathOf(const ASNPkcs15DIRRecord& r)
{
    unsigned short ids[8];
    // getPath gives a negative count when the buffer is too small. The loop then does not run and
    // the text stays empty.
    const int n = r.getPath(ids, 8);
    std::string s;
    char cell[8];
    for (int i = 0; i < n; ++i) {
        // The longest text is a space and four digits, 6 characters with the terminator.
        std::snprintf(cell, sizeof cell, "%s%04X", i ? " " : "", ids[i]);
        s += cell;
    }
    return s;
}

std::string paths(const SCPkcs15CardDir& dir)
{
    std::string s;
    // GetNext moves p on, which is why the loop header has no step of its own.
    for (__ListPosition* p = dir.Records().GetHeadPosition(); p != nullptr;)
        s += (s.empty() ? "" : ", ") + pathOf(*TypedPointerList<ASNPkcs15DIRRecord>::GetNext(p));
    return s;
}

TEST(Pkcs15CardDir, EveryFormReadsWritesAndRereads)
{
    const Samples& P = samples();
    ASSERT_FALSE(P.plain1.empty()) << "openssl asn1parse -genconf failed";
    struct Case {
        const char* name;
        Bytes file;
        long result;       // of ReadObjects; -1: the file's size
        std::string paths; // of the application records
        // Elements kept raw next to the records. A bare identifier with its path counts twice here
        // although it gives one record: the record serves the listing, the two raw elements are
        // what is written. A template with exchanged tags is likewise both a record and one raw
        // element, so that its unusual form survives.
        int other;
        bool sigG;
        // Differs from the file where padding follows the records, because padding is not written
        // back.
        Bytes written;     // empty: the file itself
    };
    const Bytes pad2{0x00, 0x00};
    const Case cases[] = {
        {"two records", cat({P.plain1, P.plain2}), -1, "3F00 5015, 3F00 4401", 0, false, {}},
        {"bare identifier and path make one record, written as read", cat({P.bareAid, P.barePath}), -1, "3F00 5015",
         2, false, {}},
        {"bare path without identifier is kept raw", cat({P.barePath, P.plain1}), -1, "3F00 5015", 1, false, {}},
        {"SigG with path", cat({P.plain1, P.sigG}), -1, "3F00 5015", 0, true, {}},
        {"SigG without path is kept raw", cat({P.sigGNoPath, P.plain1}), -1, "3F00 5015", 1, false, {}},
        {"exchanged tags read as an application, written as read", P.exchanged, -1, "3F00 5016", 1, false, {}},
        {"unknown template kept raw", cat({P.unknown, P.plain2}), -1, "3F00 4401", 1, false, {}},
        {"padding after the records", cat({P.plain1, pad2}), -1, "3F00 5015", 0, false, P.plain1},
        {"leading 00: empty", cat({pad2, P.plain1}), 0, "", 0, false, Bytes()},
        {"leading FF: empty", cat({Bytes{0xFF}, P.plain1}), 0, "", 0, false, Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15CardDir dir(nullptr);
        const long r = readDir(dir, c.file);
        // Padding is part of the result, so the row with two zero octets behind its record also
        // returns the full size.
        EXPECT_EQ(r, c.result < 0 ? static_cast<long>(c.file.size()) : c.result);
        EXPECT_EQ(paths(dir), c.paths);
        EXPECT_EQ(dir.OtherRecords().GetCount(), c.other);
        EXPECT_EQ(dir.HasSigG(), c.sigG);
        // A file that starts with 00 or FF counts as empty, whatever follows, so there is nothing
        // to write and compare.
        if (c.result == 0) {
            EXPECT_TRUE(dir.IsEmpty());
            continue;
        }
        const Bytes out = writeDir(dir);
        EXPECT_EQ(suitetest::hexOf(out), suitetest::hexOf(c.written.empty() ? c.file : c.written));
        // The second round shows that the writer's output is stable: read again, it gives the same
        // records and the same octets.
        SCPkcs15CardDir again(nullptr);
        EXPECT_EQ(readDir(again, out), static_cast<long>(out.size()));
        EXPECT_EQ(paths(again), c.paths);
        EXPECT_EQ(suitetest::hexOf(writeDir(again)), suitetest::hexOf(out));
    }
}

TEST(Pkcs15CardDir, RecordContents)
{
    const Samples& P = samples();
    SCPkcs15CardDir dir(nullptr);
    // Of these three templates just the exchanged one becomes an application record. The unknown
    // one stays raw, and the SigG one is held apart from the list.
    ASSERT_GT(readDir(dir, cat({P.exchanged, P.unknown, P.sigG})), 0);
    ASSERT_EQ(dir.Records().GetCount(), 1);
    const ASNPkcs15DIRRecord* r = dir.Records().GetHeadPosition()->pElement
                                      ? static_cast<ASNPkcs15DIRRecord*>(dir.Records().GetHeadPosition()->pElement)
                                      : nullptr;
    ASSERT_NE(r, nullptr);
    // The identifier stood under 50 and the label under 4F; the reader has to swap them for this
    // and the label check to hold.
    EXPECT_TRUE(r->isPkcs15Aid());
    ASSERT_TRUE(r->wasLabel);
    // The label is taken with its length, since its memory is not assumed to end with a zero.
    EXPECT_EQ(std::string(r->label.getMemory(), static_cast<size_t>(r->label.getContentsLength())), "Crypto");
    EXPECT_FALSE(dir.IsEmpty()) << "the unknown template counts";
    // As with the labels, a null buffer asks for the count, and a buffer that is too small gives
    // the needed count negated: 2 identifiers into 1 place give -2.
    EXPECT_EQ(dir.SigG().getPath(nullptr, 0), 2);
    unsigned short ids[1];
    EXPECT_EQ(dir.SigG().getPath(ids, 1), -2);

    // Only an unknown template: no application, yet not empty.
    SCPkcs15CardDir other(nullptr);
    ASSERT_GT(readDir(other, P.unknown), 0);
    // An empty record list does not mean an empty directory: treating this file as empty would
    // lose the unknown template on the next write.
    EXPECT_TRUE(other.Records().IsEmpty());
    EXPECT_FALSE(other.IsEmpty());
}

// The error must leave no records behind, not even those read before the bad place. A half-filled
// directory written back later would delete the other entries from the card.
TEST(Pkcs15CardDir, MalformedFilesLeaveNothing)
{
    const Samples& P = samples();
    Bytes cut = cat({P.plain1, P.plain2});
    // The first record is still complete here, so the test catches a reader that keeps what it had
    // before the error.
    cut.pop_back();
    Bytes longer = P.plain1;
    // plain1 holds 14 + 9 + 6 = 29 octets, so its length octet 1D becomes 21, four more than the
    // file has.
    longer[1] = static_cast<unsigned char>(longer[1] + 4);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"second record cut short", cut},
        {"length beyond the file", longer},
        {"indefinite length", suitetest::unhex("61 80 4F 0C A0 00 00 00 63 50 4B 43 53 2D 31 35 00 00")},
        {"lone tag", Bytes{0x61}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15CardDir dir(nullptr);
        EXPECT_EQ(readDir(dir, c.file), SC_E_INVALID_DATA_FORMAT);
        EXPECT_TRUE(dir.IsEmpty());
        EXPECT_TRUE(dir.Records().IsEmpty());
    }
}

TEST(Pkcs15CardDir, DeletingABarePairRecordTakesItsTlvs)
{
    const Samples& P = samples();
    SCPkcs15CardDir dir(nullptr);
    // The record made from the bare pair comes last in the list, behind the one from plain1, which
    // is why the tail is taken below.
    ASSERT_GT(readDir(dir, cat({P.plain1, P.bareAid, P.barePath, P.unknown})), 0);
    ASSERT_EQ(dir.Records().GetCount(), 2);
    auto* bare = static_cast<ASNPkcs15DIRRecord*>(dir.Records().GetTailPosition()->pElement);
    dir.DeleteRecord(bare);
    // The two raw elements go with their record; left behind, they would bring the application
    // back on the next read. The unknown template has nothing to do with it and stays.
    EXPECT_EQ(suitetest::hexOf(writeDir(dir)), suitetest::hexOf(cat({P.plain1, P.unknown})));
}

// ---- the card ------------------------------------------------------------------------------

const Ids kDir{0x3F00, 0x2F00};

std::string key(const char* hex)
{
    // Built from a range and not from a C string, because the identifiers contain zero octets.
    const Bytes b = suitetest::unhex(hex);
    return std::string(b.begin(), b.end());
}

TEST(Pkcs15Card, ApplicationsFromEfDir)
{
    const Samples& P = samples();
    FakeCard card;
    card.addFile(kDir, cat({P.plain1, P.plain2}));
    SCPkcs15Card p15(&card);
    p15.SetFlags(SCPkcs15Card::FLAG_OPTION_1);
    ASSERT_EQ(p15.ReadProfileList(), 0);
    EXPECT_EQ(p15.GetFlags() & 0xC000u, 0xC000u);
    ASSERT_EQ(p15.GetProfileCount(), 2);
    // The application points to the record inside the directory and holds no copy, so a record
    // must stay in the directory as long as its application is used.
    EXPECT_EQ(p15.GetProfile(0)->GetDirRecord(), p15.GetCardDir().Records().GetHeadPosition()->pElement);
    EXPECT_EQ(pathOf(*p15.GetProfile(1)->GetDirRecord()), "3F00 4401");
    // The card carries both of these bits after listing, an application just the upper one.
    EXPECT_EQ(p15.GetProfile(0)->GetFlags() & 0xC000u, 0x8000u);
    // Listing does not read the profiles; each application is read when its own ReadProfile is
    // called.
    EXPECT_FALSE(p15.GetProfile(0)->GetFlags() & SCPkcs15App::FLAG_PROFILE_READ);
    EXPECT_EQ(p15.GetProfile(2), nullptr);
    EXPECT_EQ(p15.GetProfileIndex(p15.GetProfile(1)), 1);
    EXPECT_EQ(card.log().find("CD_NAME"), std::string::npos) << "no search with a usable EF.DIR";
}

struct SearchCase {
    const char* name;
    std::function<void(FakeCard&)> setup;
    long result;
    std::string paths;
    // Whether the search came to its end, which is not the same as success: SigG alone gives a
    // complete list and still the result SC_E_PKCS15_NO_PROFILES.
    bool complete;
    bool sigG;
};

// The outcomes of a search by identifier when EF.DIR is absent, empty or refused. An absent or
// empty EF.DIR leads to the search, while a refused one ends the call with its error, since
// applications could be listed there.
TEST(Pkcs15Card, ApplicationsFoundBySelection)
{
    const Samples& P = samples();
    const std::string p15 = key(kPkcs15Aid), sigg = key(kSigGAid);
    auto dfs = [](FakeCard& c, std::initializer_list<unsigned short> ids) {
        for (unsigned short id : ids)
            c.addDir({0x3F00, id});
    };
    // Two entries of aidDirs under the same identifier stand for its first and its next occurrence
    // on the card.
    const SearchCase cases[] = {
        {"one DF, then not found",
         [&](FakeCard& c) {
             dfs(c, {0x5015});
             c.aidDirs = {{p15, {0x3F00, 0x5015}}};
         },
         0, "3F00 5015", true, false},
        {"two DFs, then 6A86",
         [&](FakeCard& c) {
             dfs(c, {0x5015, 0x5016});
             c.aidDirs = {{p15, {0x3F00, 0x5015}}, {p15, {0x3F00, 0x5016}}};
             // The answer 6A86 to the request for a further occurrence ends the search just as a
             // plain not found does, and what was found so far stays.
             c.nextAidAnswer = static_cast<long>(0xE000000000016A86ull);
         },
         0, "3F00 5015, 3F00 5016", true, false},
        {"the next occurrence answers the same DF",
         [&](FakeCard& c) {
             dfs(c, {0x5015});
             // A repeated DF has to end the search; counted as new, it would list one application
             // twice.
             c.aidDirs = {{p15, {0x3F00, 0x5015}}, {p15, {0x3F00, 0x5015}}};
         },
         0, "3F00 5015", true, false},
        {"EF.DIR starting with FF",
         [&](FakeCard& c) {
             // A good record follows the FF, but the file counts as empty, so the application
             // comes from the search.
             c.addFile(kDir, cat({Bytes{0xFF}, P.plain1}));
             dfs(c, {0x5015});
             c.aidDirs = {{p15, {0x3F00, 0x5015}}};
         },
         0, "3F00 5015", true, false},
        {"neither application", [&](FakeCard&) {}, SC_E_PKCS15_NO_PROFILES, "", false, false},
        {"SigG alone",
         [&](FakeCard& c) {
             dfs(c, {0xDF01});
             c.aidDirs = {{sigg, {0x3F00, 0xDF01}}};
         },
         SC_E_PKCS15_NO_PROFILES, "", true, true},
        {"PKCS#15 and SigG",
         [&](FakeCard& c) {
             dfs(c, {0x5015, 0xDF01});
             c.aidDirs = {{p15, {0x3F00, 0x5015}}, {sigg, {0x3F00, 0xDF01}}};
         },
         0, "3F00 5015", true, true},
        {"first selection fails otherwise",
         [&](FakeCard& c) {
             c.aidDirs = {{sigg, {0x3F00, 0xDF01}}};
             // An error other than not found on the first selection ends everything: the SigG
             // application on this card is not looked for any more.
             c.firstAidAnswer = SC_E_ACCESS_DENIED;
         },
         SC_E_ACCESS_DENIED, "", false, false},
        {"life status of a ClassIC card without EF.DIR",
         [&](FakeCard& c) {
             c.cardType = 4;
             // With this life status a missing EF.DIR is reported as an unsupported card and no
             // search is made. The later row with the same card type leaves the life status alone
             // and does search.
             c.lifeStatus = 1;
         },
         SC_E_CARD_UNSUPPORTED, "", false, false},
        {"ClassIC answering 6A86 for EF.DIR",
         [&](FakeCard& c) {
             c.cardType = 4;
             // For this card type 6A86 on EF.DIR is handed on as the result and not taken as a
             // missing file.
             c.failSelect[kDir] = static_cast<long>(0xE000000000016A86ull);
         },
         static_cast<long>(0xE000000000016A86ull), "", false, false},
        {"activated ClassIC without EF.DIR searches",
         [&](FakeCard& c) {
             c.cardType = 4;
             dfs(c, {0x5015});
             c.aidDirs = {{p15, {0x3F00, 0x5015}}};
         },
         0, "3F00 5015", true, false},
        {"EF.DIR refused", [&](FakeCard& c) { c.failSelect[kDir] = SC_E_ACCESS_DENIED; }, SC_E_ACCESS_DENIED, "",
         false, false},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        c.setup(card);
        SCPkcs15Card cardApps(&card);
        EXPECT_EQ(cardApps.ReadProfileList(), c.result);
        EXPECT_EQ(cardApps.GetLastResult(), c.result);
        EXPECT_EQ(paths(cardApps.GetCardDir()), c.paths);
        // Each record in the directory has exactly one application object, also when the list is
        // empty.
        EXPECT_EQ(cardApps.GetProfileCount(), cardApps.GetCardDir().Records().GetCount());
        EXPECT_EQ((cardApps.GetFlags() & SCPkcs15Card::FLAG_LIST_COMPLETE) != 0, c.complete);
        // Set after failures too, so a caller can tell a list that was tried from one never asked
        // for.
        EXPECT_TRUE(cardApps.GetFlags() & SCPkcs15Card::FLAG_LIST_TRIED);
        EXPECT_EQ(cardApps.GetCardDir().HasSigG(), c.sigG);
    }
}

TEST(Pkcs15Card, SearchedRecordsAreWrittenAsTemplates)
{
    FakeCard card;
    card.addDir({0x3F00, 0x5015});
    card.aidDirs = {{key(kPkcs15Aid), {0x3F00, 0x5015}}};
    SCPkcs15Card p15(&card);
    ASSERT_EQ(p15.ReadProfileList(), 0);
    // EF.DIR is tried first, then the search starts from the root. After a hit the same identifier
    // is asked for again with NEXT until nothing more is found, and at the end the 6 octets of
    // SigG are tried once.
    EXPECT_EQ(card.log(), "SELECT_PATH 3F00 2F00; ROOT; CD_NAME 12; CD_NAME 12 NEXT; CD_NAME 6")
        << "the exact commands of a search";
    const Bytes out = writeDir(p15.GetCardDir());
    ASSERT_FALSE(out.empty());
    // These records have no octets from a file to reproduce, so the writer has to build the
    // template 61 itself.
    EXPECT_EQ(out[0], 0x61);
    EXPECT_TRUE(p15test::opensslParses(out));
    SCPkcs15CardDir again(nullptr);
    EXPECT_EQ(readDir(again, out), static_cast<long>(out.size()));
    EXPECT_EQ(paths(again), "3F00 5015");
}

TEST(Pkcs15Card, EndlessSearchIsBounded)
{
    FakeCard card;
    // Each DF has its own identifier, so the check for a repeated DF cannot stop the search and
    // the limit has to.
    for (unsigned short i = 0; i < 40; ++i) {
        card.addDir({0x3F00, static_cast<unsigned short>(0x6000 + i)});
        card.aidDirs.push_back({key(kPkcs15Aid), {0x3F00, static_cast<unsigned short>(0x6000 + i)}});
    }
    SCPkcs15Card p15(&card);
    // Reaching the limit is not an error; the applications found up to then are listed.
    EXPECT_EQ(p15.ReadProfileList(), 0);
    EXPECT_EQ(p15.GetProfileCount(), SCPkcs15Card::kMaxSearchedApps);
}

// Identifiers that FindUnusedAidOnCard chooses.
TEST(Pkcs15Card, UniqueApplicationIdentifiers)
{
    const std::string prefix = "E828BD080F";
    auto hexText = [](const char* s) {
        std::string h;
        char cell[4];
        for (; *s; ++s) {
            // Through unsigned char, because a negative char would be widened and printed with
            // more than two digits.
            std::snprintf(cell, sizeof cell, "%02X", static_cast<unsigned char>(*s));
            h += cell;
        }
        return h;
    };
    const std::string k1 = prefix + hexText("KARVEN"), k2 = prefix + hexText("KARVEN2"),
                      k3 = prefix + hexText("KARVEN3");
    struct Case {
        const char* name;
        std::vector<std::string> aids;
        // The excepted record does not count as a user of its identifier, so a record can keep the
        // one it has.
        int except;  // index of the record to ignore, -1 none
        std::string chosen;  // empty: the PKCS#15 identifier
    };
    // The standard identifier is tried first, then the name without a number, then with 2, 3 and
    // so on. The row that lists KARVEN2 first shows that the order of the records plays no part.
    const Case cases[] = {
        {"no records", {}, -1, ""},
        {"only another identifier", {"A00000000101"}, -1, ""},
        {"PKCS#15 taken", {kPkcs15Aid}, -1, k1},
        {"KARVEN taken too", {kPkcs15Aid, k1}, -1, k2},
        {"KARVEN2 taken too", {k2, kPkcs15Aid, k1}, -1, k3},
        {"the one taking it is excepted", {kPkcs15Aid}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15CardDir dir(nullptr);
        std::vector<ASNPkcs15DIRRecord*> recs;
        const unsigned short path[2] = {0x3F00, 0x5015};
        for (const std::string& a : c.aids) {
            const Bytes id = suitetest::unhex(a);
            ASNPkcs15DIRRecord* r =
                ASNPkcs15DIRRecord::createNew(path, 2, nullptr, id.data(), static_cast<unsigned int>(id.size()));
            ASSERT_NE(r, nullptr);
            ASSERT_TRUE(dir.AddRecord(r));
            // recs keeps the pointers just to name the excepted record; the test never deletes
            // them.
            recs.push_back(r);
        }
        unsigned char out[SCPkcs15Card::kMaxAidLength];
        // A length of 0 says that the standard PKCS#15 identifier is free and can be used, so it
        // is not a failure.
        const int n = SCPkcs15Card::FindUnusedAidOnCard(out, dir, c.except < 0 ? nullptr : recs[c.except]);
        EXPECT_EQ(suitetest::hexOf(Bytes(out, out + n)), c.chosen);
        if (n > 0) {
            EXPECT_FALSE(SCPkcs15Card::IsAidUsedOnCard(dir, out, n, nullptr));
        }
        // Callers can therefore pass on the empty result of the search above without a special
        // case.
        EXPECT_FALSE(SCPkcs15Card::IsAidUsedOnCard(dir, out, 0, nullptr)) << "an empty identifier is never used";
    }
}

TEST(Pkcs15Card, NewEntries)
{
    const Samples& P = samples();
    struct Case {
        const char* name;
        int cardType, model;
        // Null lets the card type and model decide the identifier to be written, as the rows with
        // types 7 and 1 show; a given text is written as it stands.
        const char* oid;
        long result;
        std::string aid;
        std::string oidWritten;
    };
    const std::string karven = "E828BD080F4B415256454E";
    // plain1 already takes the standard identifier. The rows with card type 7 therefore get the
    // KARVEN one, while the other successful rows accept a second record with the same identifier.
    const Case cases[] = {
        {"IAS card with the PKCS#15 identifier taken", 7, 1, nullptr, 0, karven, "1.3.6.1.4.1.32473.9.2.7.5"},
        {"IAS card of another version", 7, 0, nullptr, 0, karven, "1.3.6.1.4.1.32473.9.2.7.4"},
        {"other cards keep the PKCS#15 identifier", 1, -1, nullptr, 0, kPkcs15Aid, "1.3.6.1.4.1.32473.9.2.7.1"},
        {"given identifier", 0, -1, "1.2.3.4", 0, kPkcs15Aid, "1.2.3.4"},
        {"no profile for the card", 0, -1, "", SC_E_PKCS15_UNSUPPORTED_PROFILE, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        card.cardType = c.cardType;
        card.model = c.model;
        card.addFile(kDir, P.plain1);
        // The double answers one above the number it is asked to start from. The new path 3F00
        // 5016 below thus shows that the search for a free DF starts at 5015.
        card.freeId = [](unsigned short start) { return static_cast<long>(start + 1); };
        SCPkcs15Card p15(&card);
        ASSERT_EQ(p15.ReadProfileList(), 0);
        // Not null and never followed, so that the check after a failure proves the call resets
        // it.
        ASNPkcs15DIRRecord* rec = reinterpret_cast<ASNPkcs15DIRRecord*>(1);
        EXPECT_EQ(p15.CreateNewPkcs15DirEntry(&rec, "New", c.oid), c.result);
        if (c.result != 0) {
            EXPECT_EQ(rec, nullptr);
            // A failed call must not leave a half-made record in the directory, where the next
            // write would put it on the card.
            EXPECT_EQ(p15.GetCardDir().Records().GetCount(), 1);
            continue;
        }
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(pathOf(*rec), "3F00 5016");
        EXPECT_EQ(suitetest::hexOf(Bytes(reinterpret_cast<const unsigned char*>(rec->aid.getMemory()),
                                         reinterpret_cast<const unsigned char*>(rec->aid.getMemory()) +
                                             rec->aid.getContentsLength())),
                  c.aid);
        ASSERT_TRUE(rec->wasDdo);
        EXPECT_TRUE(rec->ddo.oid == c.oidWritten.c_str());
        // Written and read back: the new record follows the old one.
        ASSERT_GE(p15.WriteCardDir(), 0);
        SCPkcs15CardDir again(nullptr);
        const Bytes& onCard = card.file(kDir)->data;
        EXPECT_GT(readDir(again, onCard), 0);
        EXPECT_EQ(paths(again), "3F00 5015, 3F00 5016");
    }
}

// Two applications on EF.DIR; their DFs exist and are empty.
struct TwoApps {
    FakeCard card;
    // Declared after card and so destroyed before it, which keeps its pointer to the card valid to
    // the end.
    SCPkcs15Card p15{&card};
    TwoApps()
    {
        const Samples& P = samples();
        const Bytes second = dirRecord(aidLine(kPkcs15Aid) + pathLine("3F005016"));
        card.addDir({0x3F00, 0x5015});
        card.addDir({0x3F00, 0x5016});
        card.addFile(kDir, cat({P.plain1, second}));
        // EXPECT and not ASSERT, because the fatal macros return from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(p15.ReadProfileList(), 0);
    }
};

TEST(Pkcs15Card, DeleteProfileKeepsEfDirInStep)
{
    TwoApps t;
    SCPkcs15App* first = t.p15.GetProfile(0);
    SCPkcs15App* second = t.p15.GetProfile(1);
    t.p15.GetCardDir().SetPkcs15AppPointer(first);
    EXPECT_EQ(t.p15.DeleteProfile(nullptr), SC_E_BAD_PARAMS);
    // first is not used after this call. second must stay valid, and the pointer comparisons below
    // hold that the remaining object is kept and not built anew.
    ASSERT_EQ(t.p15.DeleteProfile(first), 0);
    EXPECT_EQ(t.card.file({0x3F00, 0x5015}), nullptr) << "the DF is gone";
    EXPECT_EQ(t.p15.GetProfileCount(), 1);
    EXPECT_EQ(t.p15.GetProfile(0), second);
    EXPECT_EQ(t.p15.GetCardDir().GetPkcs15App(), second) << "the pointer moves to the remaining application";
    // Parsed from the card's file, to show that the deletion also reached EF.DIR and not just the
    // list in memory.
    SCPkcs15CardDir onCard(nullptr);
    EXPECT_GT(readDir(onCard, t.card.file(kDir)->data), 0);
    EXPECT_EQ(paths(onCard), "3F00 5016");
}

TEST(Pkcs15Card, DeleteAllProfiles)
{
    // A refused deletion keeps its application in the list and in EF.DIR, while the other one
    // still goes. A DF that was already missing is dropped from both, but its error remains the
    // result. If EF.DIR itself cannot be updated, no application is left in memory and the card
    // still names both.
    struct Case {
        const char* name;
        std::function<void(TwoApps&)> setup;
        long result;
        int left;
        std::string onCard;
    };
    const Case cases[] = {
        {"both deleted", [](TwoApps&) {}, 0, 0, ""},
        {"second refused", [](TwoApps& t) { t.card.failDelete[0x5016] = SC_E_ACCESS_DENIED; }, SC_E_ACCESS_DENIED,
         1, "3F00 5016"},
        {"a missing DF counts as deleted and is the result",
         [](TwoApps& t) { t.card.fs.erase({0x3F00, 0x5015}); }, SC_E_FILE_NOT_FOUND, 0, ""},
        {"EF.DIR update failing after every deletion",
         [](TwoApps& t) { t.card.failSelect[kDir] = SC_E_ACCESS_DENIED; }, SC_E_ACCESS_DENIED, 0, "3F00 5015, 3F00 5016"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoApps t;
        // The setup runs after the applications were listed, so a refused selection of EF.DIR hits
        // the update and not the first read.
        c.setup(t);
        EXPECT_EQ(t.p15.DeleteAllProfiles(), c.result) << t.card.log();
        EXPECT_EQ(t.p15.GetProfileCount(), c.left);
        SCPkcs15CardDir onCard(nullptr);
        // The result is ignored on purpose: it differs between an emptied file and one with
        // records, and the paths tell what matters.
        readDir(onCard, t.card.file(kDir)->data);
        EXPECT_EQ(paths(onCard), c.onCard);
    }
}

TEST(Pkcs15Card, WithoutACard)
{
    SCPkcs15Card p15(nullptr);
    EXPECT_EQ(p15.ReadProfileList(), SC_E_BAD_USAGE);
    // The last result is recorded even when the call ends before any card access.
    EXPECT_EQ(p15.GetLastResult(), SC_E_BAD_USAGE);
    ASNPkcs15DIRRecord* rec = nullptr;
    EXPECT_EQ(p15.CreateNewPkcs15DirEntry(&rec, nullptr, nullptr), SC_E_BAD_USAGE);
    EXPECT_EQ(p15.DeleteAllProfiles(), SC_E_BAD_USAGE);
}

}  // namespace
