// The path-backed card file over a driver double: which commands each
// operation sends (SELECTs per directory tracker, windows, resizes), what it
// reads and writes, and the refusals that keep a bad path or size off the card.
#include <gtest/gtest.h>

#include <vector>

#include "MemFile.h"
#include "asnpkcs15dirrecord.h"
#include "pkcs15_fakecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15app.h"
#include "scpkcs15pathobjectinfo.h"

namespace {

using p15test::FakeCard;
using Ids = std::vector<unsigned short>;

// Byte i holds i modulo 256, so in the 32-byte files below a byte's value is its own offset, and a
// slice taken from the wrong place shows up.
std::vector<unsigned char> counting(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i);
    return v;
}

// Copies the identifiers into a vector so that EXPECT_EQ can compare them and print them. An AID
// held by the path is not part of the comparison.
Ids idsOf(const SCPath& p) { return Ids(p.GetIds(), p.GetIds() + p.GetLength()); }

TEST(PathObject, SelectWithTrackerTable)
{
    // `start` is both the tracker's content and the directory the card stands in; `after` is
    // compared only in the rows that pass a tracker.
    struct Case {
        const char* name;
        bool tracker;
        Ids start, path;
        std::string commands;
        Ids after;
    } cases[] = {
        {"no tracker", false, {}, {0x3F00, 0x5015, 0x4401}, "SELECT_PATH 3F00 5015 4401", {}},
        {"empty tracker", true, {}, {0x3F00, 0x5015, 0x4401}, "SELECT_PATH 3F00 5015 4401", {0x3F00, 0x5015}},
        {"root tracker", true, {0x3F00}, {0x3F00, 0x5015, 0x4401}, "SELECT_PATH 3F00 5015 4401", {0x3F00, 0x5015}},
        {"already in the directory", true, {0x3F00, 0x5015}, {0x3F00, 0x5015, 0x4401}, "SELECT 4401",
         {0x3F00, 0x5015}},
        {"one directory further", true, {0x3F00, 0x5015}, {0x3F00, 0x5015, 0x4402, 0x0001}, "CD 4402; SELECT 0001",
         {0x3F00, 0x5015, 0x4402}},
        {"beside the tracker", true, {0x3F00, 0x5016}, {0x3F00, 0x5015, 0x4401}, "SELECT_PATH 3F00 5015 4401",
         {0x3F00, 0x5015}},
        {"the tracker itself", true, {0x3F00, 0x5015}, {0x3F00, 0x5015}, "SELECT_PATH 3F00 5015", {0x3F00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        card.addDir({0x3F00, 0x5015});
        card.addDir({0x3F00, 0x5016});
        card.addDir({0x3F00, 0x5015, 0x4402});
        card.addFile({0x3F00, 0x5015, 0x4401}, {1, 2, 3});
        card.addFile({0x3F00, 0x5015, 0x4402, 0x0001}, {4});
        if (!c.start.empty())
            card.cwd = c.start;  // where the tracker says the card stands
        SCPkcs15PathObjectInfo file(&card);
        // data() of an empty vector need not be null, so an empty tracker is built from an
        // explicit null and length 0.
        SCPath tracker(c.start.empty() ? nullptr : c.start.data(), static_cast<unsigned short>(c.start.size()));
        EXPECT_GE(file.SelectFileByPath(c.path.data(), static_cast<unsigned short>(c.path.size()),
                                        c.tracker ? &tracker : nullptr, nullptr),
                  0);
        // With the tracker at 3F00 5015, the path 3F00 5015 4402 0001 leaves 4402 and 0001 to go,
        // hence "CD 4402; SELECT 0001". A tracker that holds just the root, or another directory,
        // gives no shortcut: the whole path is sent.
        EXPECT_EQ(card.log(), c.commands);
        if (c.tracker) {
            // The tracker ends at the path without its last identifier, whatever that one names:
            // selecting 3F00 5015 leaves 3F00, although 5015 is itself a directory.
            EXPECT_EQ(idsOf(tracker), c.after);
        }
    }
}

TEST(PathObject, ChangeDirTable)
{
    struct Case {
        const char* name;
        Ids start, path;
        std::string commands;
    } cases[] = {
        {"already there: no command", {0x3F00, 0x5015}, {0x3F00, 0x5015}, ""},
        {"below the tracker", {0x3F00, 0x5015}, {0x3F00, 0x5015, 0x4402}, "CD 4402"},
        {"root tracker: whole path", {0x3F00}, {0x3F00, 0x5015, 0x4402}, "CD_PATH 3F00 5015 4402"},
        {"elsewhere", {0x3F00, 0x5016}, {0x3F00, 0x5015}, "CD_PATH 3F00 5015"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        card.addDir({0x3F00, 0x5015});
        card.addDir({0x3F00, 0x5016});
        card.addDir({0x3F00, 0x5015, 0x4402});
        // Card and tracker must start in the same directory, because "CD 4402" carries no parent
        // and means something only relative to where the card stands.
        card.cwd = c.start;
        SCPkcs15PathObjectInfo file(&card);
        SCPath tracker(c.start.data(), static_cast<unsigned short>(c.start.size()));
        EXPECT_EQ(file.ChangeDirByPath(c.path.data(), static_cast<unsigned short>(c.path.size()), &tracker, nullptr), 0);
        EXPECT_EQ(card.log(), c.commands);
        // Unlike a file selection, a directory change leaves the tracker at the full path, last
        // identifier included.
        EXPECT_EQ(idsOf(tracker), c.path);
    }
    SCPkcs15PathObjectInfo noCard(nullptr);
    const unsigned short mf = 0x3F00;
    // A missing card is reported as assertion text, which zirizText captures; a fragment is
    // searched for, so the rest of the message may change freely.
    EXPECT_NE(p15test::zirizText([&] { noCard.ChangeDirByPath(&mf, 1, nullptr, nullptr); }).find("Assertion m_pCard"),
              std::string::npos);
}

TEST(PathObject, AidPathSelectsByNameThenBelow)
{
    FakeCard card;
    card.addDir({0x3F00, 0x5015});
    card.addFile({0x3F00, 0x5015, 0x5032}, {9});
    // The directory the double enters when it is selected by name; 5032 is then looked up below
    // it.
    card.aidDir = {0x3F00, 0x5015};
    SCPkcs15PathObjectInfo file(&card);
    // The temporary vector lives until the end of this statement, while `path` is used further
    // down, so the test relies on the constructor having taken the identifiers by then.
    SCPath path(Ids{0x5032}.data(), 1);
    const unsigned char aid[] = {0xA0, 0, 0, 0, 0x63};
    path.SetAid(aid, sizeof aid);
    SCPath tracker;
    EXPECT_EQ(file.SelectFileByPath(path, &tracker, nullptr), 0);
    // The path holds one identifier and no 3F00: the AID stands in for the directories above it.
    // The log shows the length of the name, here 5 bytes, rather than the name itself.
    EXPECT_EQ(card.log(), "CD_NAME 5; SELECT 5032");
    EXPECT_TRUE(tracker.IsAidValid());
}

TEST(PathObject, ReadWindowsTable)
{
    // A length of 0 means up to the end of the file. Where `offsetReads` is false the windowed
    // READ is refused, the whole file is read from 0 and the window is cut out of it. For index 24
    // and length 16 in 32 bytes, 8 bytes remain; index 40 lies past the end and gives 0 bytes, not
    // an error.
    struct Case {
        const char* name;
        size_t fileSize;
        unsigned short index, length;
        bool offsetReads;
        std::string reads;  // the READ commands sent
        size_t from, count;  // the bytes expected, as a slice of the file
    } cases[] = {
        {"whole file", 32, 0, 0, true, "READ 0 32", 0, 32},
        {"window at an offset", 32, 8, 16, true, "READ 8 16", 8, 16},
        {"window, card cannot read at an offset", 32, 8, 16, false, "READ 8 16; READ 0 32", 8, 16},
        {"window past the end, whole-file fallback", 32, 24, 16, false, "READ 24 16; READ 0 32", 24, 8},
        {"window starting after the end", 32, 40, 4, false, "READ 40 4; READ 0 32", 0, 0},
        {"length only", 32, 0, 4, true, "READ 0 4", 0, 4},
        {"empty file", 0, 0, 0, true, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        card.offsetReads = c.offsetReads;
        card.addDir({0x3F00, 0x5015});
        const std::vector<unsigned char> contents = counting(c.fileSize);
        card.addFile({0x3F00, 0x5015, 0x4401}, contents);
        SCPkcs15PathObjectInfo file(&card);
        ASSERT_TRUE(file.SetPath(Ids{0x3F00, 0x5015, 0x4401}.data(), 3, c.index, c.length));
        MemFile out;
        const long r = file.ReadDataFromFile(&out, false);
        // The result is the number of bytes inside the window, even when the fallback has fetched
        // the whole file.
        ASSERT_EQ(r, static_cast<long>(c.count));
        // Selections are left out of the comparison, so a row pins down just the reads and their
        // order.
        std::string reads;
        for (const std::string& cmd : card.commands)
            if (cmd.rfind("READ", 0) == 0)
                reads += (reads.empty() ? "" : "; ") + cmd;
        EXPECT_EQ(reads, c.reads);
        ASSERT_EQ(out.length(), static_cast<long>(c.count));
        for (size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(*out[static_cast<long>(i)], contents[c.from + i]) << "byte " << i;
        // Short and empty results count as a completed read too: the flag is expected in the rows
        // with 0 bytes as well.
        EXPECT_TRUE(file.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_IN_STEP);
    }
}

TEST(PathObject, KnownMissingFileSendsNothing)
{
    FakeCard card;
    SCPkcs15PathObjectInfo file(&card);
    ASSERT_TRUE(file.SetPath(Ids{0x3F00, 0x5015, 0x4401}.data(), 3, 0, 0));
    EXPECT_EQ(file.ReadFromFile(false), SC_E_FILE_NOT_FOUND);
    EXPECT_FALSE(card.commands.empty());
    // Drops the SELECT of the first attempt, so that the empty log below covers the second read
    // and both questions after it.
    card.clearLog();
    EXPECT_EQ(file.ReadFromFile(false), SC_E_FILE_NOT_FOUND);
    EXPECT_EQ(file.GetFileSize(), 0);
    EXPECT_FALSE(file.IsReadable(0));
    EXPECT_EQ(card.log(), "") << "a file known to be missing is not looked for again";
    // The log was empty up to here, so the single SELECT_PATH below comes from this forced read
    // alone.
    EXPECT_EQ(file.ReadFromFile(true), SC_E_FILE_NOT_FOUND);
    EXPECT_EQ(card.log(), "SELECT_PATH 3F00 5015 4401") << "a forced read asks the card";
}

TEST(PathObject, ReadOfDirectoryIsRefused)
{
    FakeCard card;
    card.addDir({0x3F00, 0x5015});
    SCPkcs15PathObjectInfo file(&card);
    ASSERT_TRUE(file.SetPath(Ids{0x3F00, 0x5015}.data(), 2, 0, 0));
    MemFile out;
    EXPECT_EQ(file.ReadDataFromFile(&out, false), SC_E_NOT_FILE);
    EXPECT_EQ(file.GetLastReadResult(), SC_E_NOT_FILE);
    SCPkcs15PathObjectInfo noCard(nullptr);
    EXPECT_EQ(noCard.ReadDataFromFile(&out, false), SC_E_BAD_USAGE);
    // A MemFile laid over the buffer of another one does not own it and could not grow it for the
    // data.
    MemFile view(out.pBuf, 0, 0);
    EXPECT_EQ(file.ReadBinaryFile(&view), SC_E_BAD_USAGE) << "only an owning buffer is read into";
}

TEST(PathObject, AccessDeniedWithoutRememberedPinIsNotRetried)
{
    FakeCard card;
    // Denies one read and lets the next through. Had the first call retried by itself, it would
    // have used up the denial and returned 2.
    card.denyReads = 1;
    card.addDir({0x3F00, 0x5015});
    card.addFile({0x3F00, 0x5015, 0x4401}, {1, 2});
    ASNPkcs15DIRRecord record;
    ASSERT_TRUE(record.build(Ids{0x3F00, 0x5015}.data(), 2, "App"));
    SCPkcs15App app(&card, &record);
    SCPkcs15PathObjectInfo file(&card);
    file.SetPkcs15AppPointer(&app);
    ASSERT_TRUE(file.SetPath(Ids{0x3F00, 0x5015, 0x4401}.data(), 3, 0, 0));
    MemFile out;
    EXPECT_EQ(file.ReadDataFromFile(&out, false), SC_E_ACCESS_DENIED);
    EXPECT_EQ(file.ReadDataFromFile(&out, false), 2) << "a denial is not remembered as missing";
}

// `commands` is compared with CD and SELECT entries filtered out; `sizeAfter` is the size of the
// card's file, which can stay above `length` when the card cannot resize.
struct WriteCase {
    const char* name;
    size_t present;   // size of the file on the card (0: none there)
    bool exists;
    bool canResize;
    size_t length;    // bytes written
    long result;
    std::string commands;  // after the directory change and the SELECT
    size_t sizeAfter;
};

TEST(PathObject, WriteTable)
{
    // When the resize is refused the old size stays: 4 bytes into a file of 16 go out as one WRITE
    // of 16, the data and 12 zeros, and 0 bytes become an ERASE. 65,535 is the largest size
    // accepted; one byte more is refused before any RESIZE or WRITE, so the old 16 bytes remain.
    const WriteCase cases[] = {
        {"same size: no resize", 16, true, true, 16, 0, "WRITE 16", 16},
        {"larger", 16, true, true, 20, 0, "RESIZE 4401 20; WRITE 20", 20},
        {"zero bytes: resized, nothing written", 16, true, true, 0, 0, "RESIZE 4401 0", 0},
        {"zero bytes, cannot resize: erased", 16, true, false, 0, 0, "RESIZE 4401 0; ERASE", 16},
        {"shorter, cannot resize: zero-padded to the size", 16, true, false, 4, 16, "RESIZE 4401 4; WRITE 16", 16},
        {"65,535 bytes", 16, true, true, 65535, 0, "RESIZE 4401 65535; WRITE 65535", 65535},
        {"65,536 bytes: nothing sent", 16, true, true, 65536, SC_E_TOO_MUCH_DATA, "", 16},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCard card;
        card.canResize = c.canResize;
        card.addDir({0x3F00, 0x5015});
        // The old content 0xEE differs from both the data 0x5A and the padding 0x00, so a leftover
        // byte can be told from either.
        card.addFile({0x3F00, 0x5015, 0x4401}, std::vector<unsigned char>(c.present, 0xEE));
        SCPkcs15PathObjectInfo file(&card);
        // The path is the bare identifier 4401; the current path set next supplies the directory
        // it is looked up in.
        ASSERT_TRUE(file.SetPath(Ids{0x4401}.data(), 1, 0, 0));
        ASSERT_TRUE(file.SetCurrentPath(Ids{0x3F00, 0x5015}.data(), 2));
        const std::vector<unsigned char> data(c.length, 0x5A);
        const long r = file.UpdateFile(data.data(), static_cast<unsigned int>(data.size()), nullptr);
        // Success is 0 however many bytes were sent, so a row's `result` is compared as it stands
        // only when it is negative.
        EXPECT_EQ(r, c.result < 0 ? c.result : 0);
        std::string tail;
        for (const std::string& cmd : card.commands)
            if (cmd.rfind("CD", 0) != 0 && cmd.rfind("SELECT", 0) != 0)
                tail += (tail.empty() ? "" : "; ") + cmd;
        EXPECT_EQ(tail, c.commands);
        const FakeCard::File* f = card.file({0x3F00, 0x5015, 0x4401});
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->data.size(), c.sizeAfter);
        // Refused and zero-length writes are judged by size and commands alone. For 4 bytes in a
        // file of 16, bytes 0 to 3 must be 0x5A and bytes 4 to 15 zero.
        if (r == 0 && c.length > 0 && c.length <= f->data.size()) {
            for (size_t i = 0; i < f->data.size(); ++i)
                ASSERT_EQ(f->data[i], i < c.length ? 0x5A : 0x00) << "no old tail is left, byte " << i;
        }
    }
}

TEST(PathObject, GenericCardWithoutResizeIsWrittenInPlace)
{
    FakeCard card;
    card.canResize = false;
    // Another refusal code than in the table above must lead to the same in-place write: 3 data
    // bytes and 5 zeros fill the 8 bytes.
    card.resizeRefusal = SC_E_UNIMPLEMENTED_FEATURE;  // what the generic card answers
    card.addDir({0x3F00, 0x5015});
    card.addFile({0x3F00, 0x5015, 0x5032}, std::vector<unsigned char>(8, 0xEE));
    SCPkcs15PathObjectInfo file(&card);
    ASSERT_TRUE(file.SetPath(Ids{0x3F00, 0x5015, 0x5032}.data(), 3, 0, 0));
    const unsigned char data[] = {1, 2, 3};
    EXPECT_EQ(file.UpdateFile(data, 3, nullptr), 0);
    EXPECT_EQ(card.file({0x3F00, 0x5015, 0x5032})->data, (std::vector<unsigned char>{1, 2, 3, 0, 0, 0, 0, 0}));
}

// A selection the card refuses leaves the directory (or the file before)
// selected: nothing may be written over it.
TEST(PathObject, RefusedSelectionWritesNothing)
{
    FakeCard card;
    card.addDir({0x3F00, 0x5015});
    card.addFile({0x3F00, 0x5015, 0x5032}, std::vector<unsigned char>(8, 0xEE));
    // The file exists but cannot be selected. The denial has to come back as it is and must not be
    // taken for a missing file, which would lead on to creation.
    card.failSelect[{0x3F00, 0x5015, 0x5032}] = SC_E_ACCESS_DENIED;
    SCPkcs15PathObjectInfo file(&card);
    ASSERT_TRUE(file.SetPath(Ids{0x3F00, 0x5015, 0x5032}.data(), 3, 0, 0));
    const unsigned char data[] = {1, 2, 3};
    EXPECT_EQ(file.UpdateFile(data, 3, nullptr), SC_E_ACCESS_DENIED);
    // The directory change succeeded, so a WRITE after the refused SELECT would have hit whatever
    // was selected then; the log has to end here.
    EXPECT_EQ(card.log(), "CD_PATH 3F00 5015; SELECT 5032");
    EXPECT_EQ(card.file({0x3F00, 0x5015, 0x5032})->data, std::vector<unsigned char>(8, 0xEE));
}

TEST(PathObject, CreateNeedsCreationParameters)
{
    FakeCard card;
    card.addDir({0x3F00, 0x5015});
    SCPkcs15PathObjectInfo file(&card);
    ASSERT_TRUE(file.SetPath(Ids{0x3F00, 0x5015, 0x4405}.data(), 3, 0, 0));
    const unsigned char data[] = {1, 2, 3};
    // The SELECT finds no file, and without creation parameters none may be made, so the write
    // ends in an error and the card stays as it was.
    EXPECT_EQ(file.UpdateFile(data, 3, nullptr), SC_E_BAD_USAGE);
    EXPECT_EQ(card.file({0x3F00, 0x5015, 0x4405}), nullptr);
    SCSecurityObjectInfo invalid;
    file.SetCreationParams(SC_FLS_ACTIVATED, 0x1111, invalid);
    EXPECT_EQ(file.UpdateFile(data, 3, nullptr), SC_E_BAD_USAGE) << "no user PIN reference";
    SCSecurityObjectInfo valid(1, 2, 0xFF);
    file.SetCreationParams(SC_FLS_ACTIVATED, 0x1111, valid);
    // Removes the commands of the two refused attempts from the log.
    card.clearLog();
    SCPath tracker;
    EXPECT_EQ(file.UpdateFile(data, 3, &tracker), 0);
    // SELECT comes first to learn whether the file exists. It is then created at the size of the
    // data, 3, so no RESIZE is needed before the WRITE.
    EXPECT_EQ(card.log(), "CD_PATH 3F00 5015; SELECT 4405; CREATE 4405 3; WRITE 3");
    EXPECT_EQ(idsOf(tracker), (Ids{0x3F00, 0x5015}));
    ASSERT_NE(card.file({0x3F00, 0x5015, 0x4405}), nullptr);
    EXPECT_EQ(card.file({0x3F00, 0x5015, 0x4405})->data, (std::vector<unsigned char>{1, 2, 3}));

    // A second file in the same directory with the same tracker: no directory change.
    SCPkcs15PathObjectInfo other(&card);
    other.SetCreationParams(SC_FLS_ACTIVATED, 0x1111, valid);
    ASSERT_TRUE(other.SetPath(Ids{0x3F00, 0x5015, 0x4406}.data(), 3, 0, 0));
    card.clearLog();
    EXPECT_EQ(other.UpdateFile(data, 3, &tracker), 0);
    EXPECT_EQ(card.log(), "SELECT 4406; CREATE 4406 3; WRITE 3");

    EXPECT_EQ(file.RemoveFile(), 0);
    EXPECT_EQ(card.file({0x3F00, 0x5015, 0x4405}), nullptr);
    // A removal leaves the same result behind as a read that found no file.
    EXPECT_EQ(file.GetLastReadResult(), SC_E_FILE_NOT_FOUND);
}

TEST(PathObject, SetPathFromRecordTable)
{
    // In "30 0A 04 02 44 01 02 01 08 80 01 10" the path is 4401, the INTEGER gives index 8 and tag
    // 80 gives length 0x10 = 16. Index, length and their sum may each reach 65,535: index 1 with
    // length 65,535 makes 65,536 and is refused.
    struct Case {
        const char* name;
        std::string der;
        bool ok;
        unsigned int index, length;
    } cases[] = {
        {"plain", "30 04 04 02 44 01", true, 0, 0},
        {"empty path", "30 02 04 00", true, 0, 0},
        {"index and length", "30 0A 04 02 44 01 02 01 08 80 01 10", true, 8, 16},
        {"index 65,535 alone", "30 09 04 02 44 01 02 03 00 FF FF", true, 65535, 0},
        {"length 65,535 alone", "30 0C 04 02 44 01 02 01 00 80 03 00 FF FF", true, 0, 65535},
        {"sum above 65,535", "30 0C 04 02 44 01 02 01 01 80 03 00 FF FF", false, 0, 0},
        {"index 65,536", "30 09 04 02 44 01 02 03 01 00 00", false, 0, 0},
        {"huge length", "30 10 04 02 44 01 02 01 00 80 07 00 FF FF FF FF FF FF", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASNPkcs15Path path;
        ASSERT_GT(p15test::readHex(path, c.der), 0);
        SCPkcs15PathObjectInfo file(nullptr);
        // Starting from index 3 and length 3 shows both outcomes: a refused record leaves the 3,
        // and an accepted one without index or length resets them to 0.
        ASSERT_TRUE(file.SetPath(Ids{0x1234}.data(), 1, 3, 3));
        EXPECT_EQ(file.SetPath(&path), c.ok);
        if (c.ok) {
            EXPECT_EQ(file.GetPathIndex(), c.index);
            EXPECT_EQ(file.GetPathLength(), c.length);
        } else {
            EXPECT_EQ(file.GetPathIndex(), 3u) << "a refused path changes nothing";
        }
    }
    SCPkcs15PathObjectInfo file(nullptr);
    // A path that does not begin at 3F00 is refused, both while no current path is set and when it
    // would replace one.
    EXPECT_FALSE(file.SetCurrentPath(Ids{0x5015}.data(), 1));
    EXPECT_TRUE(file.SetCurrentPath(Ids{0x3F00, 0x5015}.data(), 2));
    EXPECT_FALSE(file.SetCurrentPath(Ids{0x5015}.data(), 1));
    EXPECT_EQ(idsOf(file.GetCurrentPath()), (Ids{0x3F00, 0x5015})) << "unchanged";

    ASNPkcs15Path a, b;
    // An explicit index 0 is not equal to an absent one here, although SetPath gives 0 for both.
    ASSERT_GT(p15test::readHex(a, "30 07 04 02 44 01 02 01 00"), 0);
    ASSERT_GT(p15test::readHex(b, "30 04 04 02 44 01"), 0);
    EXPECT_FALSE(CompareASNPkcs15Paths(a, b));
    EXPECT_TRUE(CompareASNPkcs15Paths(a, a));
}

// An application over 3F00 5015 whose ODF names 3F00 5015 4401.
struct AppFixture {
    FakeCard card;
    ASNPkcs15DIRRecord record;
    // Declared after `card` and `record`, so it is constructed after them and destroyed before
    // them, while it still points to both. The record is attached in the constructor body, once it
    // has been built.
    SCPkcs15App app{&card, nullptr};
    AppFixture()
    {
        record.build(Ids{0x3F00, 0x5015}.data(), 2, "App");
        app.SetDirRecord(&record);
        const unsigned short used = 0x4401;
        app.GetODF().AddNewTail(0xA4, &used, 1);
    }
};

TEST(PathObject, FindUnusedIdTable)
{
    // `card` plays the card's answer to FREE: the first free identifier from the given start, or
    // an error. From 4400 it answers 4401, which the ODF uses, so the search asks again from 4402.
    // A start already in use is skipped before the card is asked. An answer below the start means
    // the card has wrapped round, and the search gives up after that one command.
    struct Case {
        const char* name;
        unsigned short start;
        std::function<long(unsigned short)> card;
        long result;
        unsigned short chosen;
        std::string commands;
    } cases[] = {
        {"card reports a used one, then a free one", 0x4400,
         [](unsigned short s) -> long { return s <= 0x4401 ? 0x4401 : s; }, 0, 0x4402, "FREE 4400; FREE 4402"},
        {"start used by the application", 0x4401, [](unsigned short s) -> long { return s; }, 0, 0x4402, "FREE 4402"},
        {"the card wraps to an identifier below: no endless search", 0x4400,
         [](unsigned short) -> long { return 0x0100; }, SC_E_FILE_NOT_FOUND, 0, "FREE 4400"},
        {"the card wraps to the used one", 0x4402, [](unsigned short) -> long { return 0x4401; },
         SC_E_FILE_NOT_FOUND, 0, "FREE 4402"},
        {"card error passed on", 0x4400, [](unsigned short) -> long { return SC_E_FILE_NOT_FOUND; },
         SC_E_FILE_NOT_FOUND, 0, "FREE 4400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture f;
        f.card.freeId = c.card;
        SCPkcs15PathObjectInfo file(&f.card);
        file.SetPkcs15AppPointer(&f.app);
        const Ids dir{0x3F00, 0x5015};
        EXPECT_EQ(file.FindUnusedIdAndSetPath(c.start, dir.data(), 2), c.result);
        EXPECT_EQ(f.card.log(), c.commands);
        if (c.result == 0) {
            EXPECT_EQ(idsOf(file.GetPath()), (Ids{0x3F00, 0x5015, c.chosen}));
        }
    }
    AppFixture f;
    SCPkcs15PathObjectInfo file(&f.card);
    // The directory is null here as well, but the missing application is what gets reported.
    EXPECT_EQ(file.FindUnusedIdAndSetPath(0x4400, nullptr, 0), SC_E_BAD_USAGE) << "no application";
    file.SetPkcs15AppPointer(&f.app);
    // With the application set, the directory itself is checked: it has to begin at 3F00.
    EXPECT_EQ(file.FindUnusedIdAndSetPath(0x4400, Ids{0x5015}.data(), 1), SC_E_BAD_PARAMS);
}

TEST(PathObject, WritableQuestionNeedsTheCapability)
{
    FakeCard card;
    card.writableCard = false;
    SCPkcs15PathObjectInfo file(&card);
    ASSERT_TRUE(file.SetPath(Ids{0x3F00, 0x4401}.data(), 2, 0, 0));
    // Starts as true so that the false below proves IsWritable has set it.
    bool exists = true;
    EXPECT_FALSE(file.IsWritable(0, &exists));
    EXPECT_FALSE(exists);
    EXPECT_FALSE(file.IsDeletable(0));
    // Both questions are answered from the card's missing capability, without a single command.
    EXPECT_EQ(card.log(), "");
}

}  // namespace
